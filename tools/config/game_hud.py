SECTION = "GameHUD"

# Every rectangle and position is in GL points of the 480 x 320 landscape
# screen, origin at the lower left.


def _pad(x, y, w, h, enabled=False, builder=False, init_enabled=False):
    """A touch pad: its rectangle, whether the race HUD tracks it, whether the
    track builder tracks it, and the builder's starting switch."""
    pad = {"origin_x": float(x), "origin_y": float(y), "width": float(w), "height": float(h), "enabled": enabled}
    if builder:
        pad["levelBuilderEnabled"] = True
        pad["initEnabled"] = init_enabled
    return pad


# The track builder's screen, one row per picture: hint-object name, frame,
# centre, size, the pad under it (or None) and whether the starting mode
# (straight) shows it. The pads' rectangles are the pictures' own, so they
# cannot drift apart. The add and delete buttons sit at (430, 220) and
# (50, 220) and the back button at the top left; families that are never
# shown together (editing and moving) share places.
_BUILDER_LAYOUT = [
    # Zoom, on the left below the delete button: shown in every editing mode.
    ("zoom", "captionZoom.png", 67, 116, 96, 24, None, True),
    ("zoomOut", "builderZoomOut.png", 40, 82, 44, 44, "zoomOutTouchPad", True),
    ("zoomIn", "builderZoomIn.png", 95, 82, 44, 44, "zoomInTouchPad", True),
    # Hill count, above zoom: hills only.
    ("hillCount", "captionHills.png", 67, 184, 96, 24, None, False),
    ("hillCountMinus", "builderMinus.png", 40, 150, 44, 44, "hillCountDecTouchPad", False),
    ("hillCountPlus", "builderPlus.png", 95, 150, 44, 44, "hillCountIncTouchPad", False),
    # Height and length, on the right below the add button.
    ("height", "captionHeight.png", 412, 184, 96, 24, None, True),
    ("heightMinus", "builderMinus.png", 385, 150, 44, 44, "heightDecTouchPad", True),
    ("heightPlus", "builderPlus.png", 440, 150, 44, 44, "heightIncTouchPad", True),
    ("length", "captionLength.png", 412, 116, 96, 24, None, True),
    ("lengthMinus", "builderMinus.png", 385, 82, 44, 44, "lengthDecTouchPad", True),
    ("lengthPlus", "builderPlus.png", 440, 82, 44, 44, "lengthIncTouchPad", True),
    # Pan view: a cross of arrows where height and length are.
    ("moveUp", "builderUp.png", 412, 150, 44, 44, "moveUpTouchPad", False),
    ("moveDown", "builderDown.png", 412, 50, 44, 44, "moveDownTouchPad", False),
    ("moveLeft", "builderLeft.png", 362, 100, 44, 44, "moveLeftTouchPad", False),
    ("moveRight", "builderRight.png", 462, 100, 44, 44, "moveRightTouchPad", False),
    ("useArrowsToMove", "captionUseArrows.png", 240, 20, 180, 24, None, False),
]
# The segment-type picture at the top middle; its left half steps to the
# previous mode, its right half to the next.
_SEGMENT_DISPLAY = (240, 290, 120, 48)
_SEGMENT_FRAMES = ["segStraight.png", "segJump.png", "segHills.png", "segPan.png", "segLoadSave.png", "segSave.png"]


def _builder_pad(x, y, w, h, init_enabled):
    # A builder pad: "enabled" NO (not the race's), its starting switch.
    return _pad(x, y, w, h, builder=True, init_enabled=init_enabled)


def _builder_pads():
    pads = {}
    for _name, _frame, cx, cy, w, h, pad, shown in _BUILDER_LAYOUT:
        if pad:
            pads[pad] = _builder_pad(cx - w / 2, cy - h / 2, w, h, shown)
    cx, cy, w, h = _SEGMENT_DISPLAY
    pads["previousTrackSegmentTypeTouchPad"] = _builder_pad(cx - w / 2, cy - h / 2, w / 2, h, True)
    pads["nextTrackSegmentTypeTouchPad"] = _builder_pad(cx, cy - h / 2, w / 2, h, True)
    # The order the builder's pads were always listed in.
    order = ["zoomInTouchPad", "zoomOutTouchPad", "hillCountIncTouchPad", "hillCountDecTouchPad",
             "lengthDecTouchPad", "lengthIncTouchPad", "heightIncTouchPad", "heightDecTouchPad",
             "previousTrackSegmentTypeTouchPad", "nextTrackSegmentTypeTouchPad", "moveLeftTouchPad",
             "moveRightTouchPad", "moveUpTouchPad", "moveDownTouchPad"]
    return {key: pads[key] for key in order}


# What every animated picture is read for beside its frame and place: not
# mirrored, no child pictures, no animations (each entry may give its own).
_PICTURE_DEFAULTS = {"flipX": False, "flipY": False, "childObjects": [], "animations": []}


def _builder_picture(name, frame, cx, cy, w, h, shown, **more):
    """A picture of the track builder's HUD (batch of the builder sheet)."""
    entry = {
        "name": name,
        "spriteImageFrameName": frame,
        "origin_x": float(cx),
        "origin_y": float(cy),
        "width": float(w),
        "height": float(h),
        "anchor_x": 0.5,
        "anchor_y": 0.5,
        "angle": 0.0,
        "opacity": 255,
        "initHidden": not shown,
        "enabled": False,
        "levelBuilderEnabled": True,
        "isLevelBuilderSprite": True,
        **_PICTURE_DEFAULTS,
    }
    entry.update(more)
    return entry


def _builder_pictures():
    pictures = {}
    for name, frame, cx, cy, w, h, _pad, shown in _BUILDER_LAYOUT:
        pictures[name] = _builder_picture(name, frame, cx, cy, w, h, shown)
    cx, cy, w, h = _SEGMENT_DISPLAY
    # One frame per builder mode: 0 straight, 1 jump, 2 hills, 3 pan view,
    # 4 load or save, 5 save screen.
    pictures["segmentTypeDisplay"] = _builder_picture(
        "segmentTypeDisplay", _SEGMENT_FRAMES[0], cx, cy, w, h, True,
        animations=[{"animationName": "segmentType", "frameNames": list(_SEGMENT_FRAMES)}])
    return pictures


def _slot_buttons():
    """The ten save/load slots: two rows of five in the middle of the screen,
    titled "1" to "10", with the empty / saved icon in the top right corner."""
    return [
        {
            "normalImage": "bSlotNormal.png",
            "selectedImage": "bSlotSelected.png",
            "disabledImage": "bSlotDisabled.png",
            "icon": ["slotEmpty.png", "slotSaved.png"],
            "title": str(i + 1),
            "icon_x": 54.0,
            "icon_y": 38.0,
            "button_x": float(70 * (i % 5)),
            "button_y": float(-60 * (i // 5)),
        }
        for i in range(10)
    ]


def _hint(frame, x, y, w, h, **more):
    """A hint picture of the race HUD (an animated object of one frame)."""
    entry = {
        "spriteImageFrameName": frame,
        "origin_x": float(x),
        "origin_y": float(y),
        "width": float(w),
        "height": float(h),
        "anchor_x": 0.5,
        "anchor_y": 0.5,
        "angle": 0.0,
        "opacity": 255,
        "enabled": True,
        "levelBuilderEnabled": False,
        "isLevelBuilderSprite": False,
        "initHidden": False,
        **_PICTURE_DEFAULTS,
    }
    entry.update(more)
    return entry


def _button(name, title, icon, x, y):
    """A pause-menu button: the medium button frames, an icon left of the
    title ("text": none; its offset is from the button's lower left corner),
    the button's centre."""
    return {
        "name": name,
        "title": title,
        "normalImage": "bMediumNormal.png",
        "selectedImage": "bMediumSelected.png",
        "icon": icon,
        "icon_x": 15.0,
        "icon_y": 21.0,
        "button_x": float(x),
        "button_y": float(y),
    }


def _line(text, size, x, y):
    """A white line of the two-player waiting panel, centred on (x, y)."""
    return {
        "text": text,
        "fontSize": float(size),
        "x": float(x),
        "y": float(y),
        "anchor_x": 0.5,
        "anchor_y": 0.5,
        "fontColor_r": 255,
        "fontColor_g": 255,
        "fontColor_b": 255,
        "shadowColor_r": 0,
        "shadowColor_g": 0,
        "shadowColor_b": 0,
    }


def _answer(name, icon, x):
    """A connection-prompt button under the prompt line, named and titled
    alike."""
    return _button(name, name, icon, x, 50)


# The vertical rider-position slider's pad: x, y, width, height. From the
# brake pad's top (170) to below the pause button (its 40 points from 272).
_VERTICAL_SLIDER = (2, 172, 48, 96)


VALUES = {
    # The control pads, visited in this order (it decides nothing any more:
    # tilt is off exactly when a rider-position slider is enabled). Each is
    # copied into the live pad the vehicle or the builder reads.
    "userControls": {
        # Right half of the lower screen: hold to accelerate.
        "throttle": _pad(300, 0, 180, 170, enabled=True),
        # Left half of the lower screen: hold to brake and, stopped, reverse.
        "footBreak": _pad(0, 0, 180, 170, enabled=True),
        # The horizontal rider-position slider along the bottom centre. The
        # launch writes "enabled" from the player's control choice.
        "horizontalRiderPositionSlider": _pad(160, 0, 160, 50),
        # The vertical rider-position slider at the left edge, between the
        # brake pad and the pause button, where the left thumb holds it (the
        # right one holds the throttle): behind the bike, which the camera
        # keeps in the middle, clear of the road ahead, the pads, the dial
        # and the map. "enabled" as above.
        "verticalRiderPositionSlider": _pad(*_VERTICAL_SLIDER),
        # The track builder's fourteen pads, under their pictures.
        **_builder_pads(),
    },
    # Hint pictures by name; the race HUD makes those with "enabled" YES.
    "feedbackObjects": {
        # Over the throttle pad until the first touch.
        "forwardPad": _hint("hintGas.png", 420, 70, 64, 66, name="forwardPad"),
        # Over the brake pad until the first touch.
        "breakAndReversePad": _hint("hintBrake.png", 60, 70, 64, 66, name="breakAndReversePad"),
        # "Tilt to balance", at the top middle (clear of the bike), until the
        # first touch.
        "tiltToBalanceTruck": _hint("hintTilt.png", 240, 268, 96, 52, name="tiltToBalanceTruck"),
        # The speedometer dial at the bottom, between the brake pad and the
        # map (the top of the screen stays clear for the track's signs); its
        # needle turns from its start angle by 150 degrees at 9500 points per
        # second.
        "speedometer-analog": _hint(
            "speedometer.png",
            133,
            46,
            80,
            80,
            name="speedometer-analog",
            opacity=255,  # opaque: the ground's rocks showed through the face
            childObjects=[
                {
                    "name": "speedometerNeedle",
                    "spriteImageFrameName": "speedometerNeedle.png",
                    "width": 14.0,
                    "height": 44.0,
                    "angle": -75.0,
                    # The dial's centre, in the dial picture's own points.
                    "origin_x": 46.0,
                    "origin_y": 46.0,
                    "anchor_x": 0.5,
                    "anchor_y": 0.1,
                }
            ],
        ),
        # The vertical slider's picture over its pad, three fifths of the
        # picture's size (the room between the brake pad and the pause
        # button); enabled with it.
        "verticalRiderPositionSliderAnimatedCharacter": _hint(
            "sliderVertical.png", _VERTICAL_SLIDER[0] + _VERTICAL_SLIDER[2] / 2,
            _VERTICAL_SLIDER[1] + _VERTICAL_SLIDER[3] / 2, 24, 96,
            name="verticalRiderPositionSliderAnimatedCharacter", enabled=False
        ),
        # Character animation beside the horizontal slider; enabled with it.
        "horizontalRiderPositionSliderAnimatedCharacter": _hint(
            "sliderHorizontal.png", 240, 25, 158, 38, name="horizontalRiderPositionSliderAnimatedCharacter", enabled=False
        ),
        # Ring around the horizontal slider's character; enabled with it.
        "horizontalRiderPositionSliderAnimatedCharacterRing": _hint(
            "sliderRing.png", 240, 25, 44, 44, name="horizontalRiderPositionSliderAnimatedCharacterRing", enabled=False
        ),
        # The tutorial's go and stop pictures: neither HUD shows them.
        "goButton": {"enabled": False, "levelBuilderEnabled": False, "name": "goButton",
                     "spriteImageFrameName": "goButton.png", "width": 56, "height": 56,
                     "origin_x": 60, "origin_y": 200, "anchor_x": 0.5, "anchor_y": 0.5, "opacity": 255,
                     "angle": 0.0, "initHidden": False, **_PICTURE_DEFAULTS},
        "stopButton": {"enabled": False, "levelBuilderEnabled": False, "name": "stopButton",
                       "spriteImageFrameName": "stopButton.png", "width": 56, "height": 56,
                       "origin_x": 60, "origin_y": 130, "anchor_x": 0.5, "anchor_y": 0.5, "opacity": 255,
                       "angle": 0.0, "initHidden": False, **_PICTURE_DEFAULTS},
        # The track builder's pictures over its pads and the segment type.
        **_builder_pictures(),
    },
    # The track builder's slot menu: ten buttons in slot order; every
    # button's position is added to the common offset, and scaled.
    "saveOrLoadTrackButtons": _slot_buttons(),
    "saveOrLoadButtonOffsetX": 100.0,
    "saveOrLoadButtonOffsetY": 240.0,
    "saveOrLoadButtonScaleX": 1.0,
    "saveOrLoadButtonScaleY": 1.0,
    # Seconds between the second, third and fourth start lights.
    "startCountDownStepDuration": 1.0,
    # The race clock.
    "timer": {
        # NO: it counts the race time up from 0.
        "countsDown": False,
        # Decimals shown ("%.2f").
        "decimalPoints": 2,
        # The clock's centre: top left, between the pause button and the
        # mini-map, which takes the top middle (six digits fit).
        "x": 102.0,
        "y": 300.0,
        # Seconds a counting-down clock starts from.
        "countDownFrom": 120.0,
    },
    # The pause button's centre: top left corner.
    "pauseButton_x": 28.0,
    "pauseButton_y": 292.0,
    # The pause, finish, try-again and time-out menu: one column of buttons
    # on the left, like the main menu's, so that the finish-line score board,
    # which the camera brings in right of the middle, stays readable.
    "pauseMenu": {
        "buttons": [
            # Back to the main menu.
            _button("Menu", "Menu", "iconMenu.png", 112, 250),
            # The same track again.
            _button("Restart", "Restart", "iconRestart.png", 112, 206),
            # The options screen over the paused race.
            _button("Options", "Options", "iconOptions.png", 112, 162),
            # The leaderboard dashboard (kept at full opacity).
            _button("Plexa", "Scores", "iconTrophy.png", 112, 118),
            # Continue, or the next track after a finish.
            _button("variable", "Continue", "iconPlay.png", 112, 74),
            # Keep this run as the track's ghost; name and title alike.
            _button("Save Ghost", "Save Ghost", "iconGhost.png", 112, 30),
        ],
        # Title size (bitmap font drawn at fontSize / 32).
        "fontSize": 19.0,
        # System font kept for the unused system-font title.
        "fontType": "Helvetica",
        # Opacity of every button but the fifth (0 to 255).
        "pauseButtonOpacity": 230,
        # Title of the variable button in a race that is still running.
        "continueText": "Continue",
        # Title of the same button after a finish that offers the next track.
        "nextLevelText": "Next Track",
    },
    # The track builder's menu (built hidden; nothing shows it).
    "levelBuilderPauseMenu": {
        "buttons": [
            # Back to the main menu.
            _button("Menu", "Menu", "iconMenu.png", 240, 200),
            # An empty track builder.
            _button("Clear Track", "Clear Track", "iconRestart.png", 240, 150),
        ],
        # Title size.
        "fontSize": 22.0,
        # System font kept for the unused system-font title.
        "fontType": "Helvetica",
    },
    # The host's panel over the race while the challenger loads the track
    # (the first start light takes it away), and the connection prompt
    # that shares it.
    "waitingForPlayerToJoin": {
        # Build the panel and its lines on the host.
        "enabled": True,
        # Panel colours (0-255): dark blue, a little lighter at the top,
        # nearly opaque so the track behind shows only faintly.
        "topColor_r": 38,
        "topColor_g": 62,
        "topColor_b": 112,
        "topColor_a": 230,
        "bottomColor_r": 12,
        "bottomColor_g": 20,
        "bottomColor_b": 44,
        "bottomColor_a": 230,
        # The panel's lower-left corner and size: the whole screen.
        "x": 0.0,
        "y": 0.0,
        "width": 480.0,
        "height": 320.0,
        # Lines of text on the panel (bitmap font drawn at fontSize / 32),
        # centred on (x, y) by their anchors; the shadow colours are read
        # and not drawn.
        "messageTextLines": [
            _line("Waiting for your challenger", 36, 240, 200),
            _line("to load the track", 36, 240, 160),
            # The connection prompt's line (empty until a prompt sets it).
            _line("", 28, 240, 100),
        ],
        # Which line above is the connection prompt.
        "indexOfAcceptConnectionPromptText": 2,
        # The prompt's answers (built hidden on every race HUD).
        "buttons": [
            _answer("Yes", "iconYes.png", 150),
            _answer("No", "iconNo.png", 330),
        ],
    },
    # The two-line "next track" text (nothing shows it).
    "playNextLevel": {
        "messageLine1": "Track complete!",
        "messageLine2": "Tap to play the next track",
        # System font of both lines and its size.
        "fontType": "Helvetica-Bold",
        "fontSize": 24.0,
        # Where both lines go.
        "messageLine1_x": 240.0,
        "messageLine1_y": 200.0,
        # Offset of the shadow copy.
        "fontShadowOffset_x": 2.0,
        "fontShadowOffset_y": -2.0,
        # Text colour: white.
        "fontcolor_r": 255,
        "fontcolor_g": 255,
        "fontcolor_b": 255,
        # Shadow colour: black.
        "shadowColor_r": 0,
        "shadowColor_g": 0,
        "shadowColor_b": 0,
    },
    # The mini-map: a side view of the track ahead with the riders' dots,
    # at the bottom between the dial and the throttle pad, over the ground's
    # front face (the top of the screen stays clear for the track's signs).
    "gpsMap": {
        # The map's 170 x 80 area starts at x - 85 x scaleX + 4; y is its
        # lower edge.
        "x": 264.0,
        "y": 6.0,
        "scaleX": 1.0,
        "scaleY": 1.0,
        # The profile's width on the map and the world width it shows: one
        # map point for about 180 world units.
        "mapWidthInHUDCoords": 166.0,
        "mapWidthInWorldCoords": 30000.0,
        # How far behind the player the map begins (world units): 55 map
        # points, where the player's own dot stays.
        "vehicleOffsetFromMapLeft": 9940.0,
        # Height on the map of the player's height (every update sets 40).
        "mapReferenceLocationY": 40.0,
        # The profile's colour: warm earth, opaque, between the plate's dark
        # blue and the white of the track's number and the player's dot,
        # which lie over it and read on it.
        "mapColor_r": 166,
        "mapColor_g": 110,
        "mapColor_b": 68,
        "mapColor_a": 255,
    },
}
