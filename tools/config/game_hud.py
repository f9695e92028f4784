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


def _builder_pad(x, y):
    # The builder's editing pads are 50 x 50 squares, on from the start.
    return _pad(x, y, 50, 50, builder=True, init_enabled=True)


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
        # The vertical rider-position slider up the middle; "enabled" as above.
        "verticalRiderPositionSlider": _pad(215, 60, 50, 160),
        # The track builder's fourteen pads: a column of zoom, hill count,
        # length and height buttons on the right, the segment type and the
        # four move arrows on the left.
        "zoomInTouchPad": _builder_pad(430, 260),
        "zoomOutTouchPad": _builder_pad(380, 260),
        "hillCountIncTouchPad": _builder_pad(430, 200),
        "hillCountDecTouchPad": _builder_pad(380, 200),
        "lengthDecTouchPad": _builder_pad(380, 140),
        "lengthIncTouchPad": _builder_pad(430, 140),
        "heightIncTouchPad": _builder_pad(430, 80),
        "heightDecTouchPad": _builder_pad(380, 80),
        "previousTrackSegmentTypeTouchPad": _builder_pad(0, 260),
        "nextTrackSegmentTypeTouchPad": _builder_pad(50, 260),
        "moveLeftTouchPad": _builder_pad(0, 60),
        "moveRightTouchPad": _builder_pad(100, 60),
        "moveUpTouchPad": _builder_pad(50, 110),
        "moveDownTouchPad": _builder_pad(50, 10),
    },
    # Hint pictures by name; the race HUD makes those with "enabled" YES.
    "feedbackObjects": {
        # Over the throttle pad until the first touch.
        "forwardPad": _hint("hintGas.png", 420, 70, 64, 66, name="forwardPad"),
        # Over the brake pad until the first touch.
        "breakAndReversePad": _hint("hintBrake.png", 60, 70, 64, 66, name="breakAndReversePad"),
        # "Tilt to balance", in the middle, until the first touch.
        "tiltToBalanceTruck": _hint("hintTilt.png", 240, 150, 96, 52, name="tiltToBalanceTruck"),
        # The speedometer dial in the top right corner; its needle turns from
        # its start angle by 150 degrees at 9500 points per second.
        "speedometer-analog": _hint(
            "speedometer.png",
            430,
            265,
            80,
            80,
            name="speedometer-analog",
            opacity=220,
            childObjects=[
                {
                    "name": "speedometerNeedle",
                    "spriteImageFrameName": "speedometerNeedle.png",
                    "width": 8.0,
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
        # Character animation beside the vertical slider; enabled with it.
        "verticalRiderPositionSliderAnimatedCharacter": _hint(
            "sliderVertical.png", 240, 140, 38, 158, name="verticalRiderPositionSliderAnimatedCharacter", enabled=False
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
                     "origin_x": 60, "origin_y": 200, "anchor_x": 0.5, "anchor_y": 0.5, "opacity": 255},
        "stopButton": {"enabled": False, "levelBuilderEnabled": False, "name": "stopButton",
                       "spriteImageFrameName": "stopButton.png", "width": 56, "height": 56,
                       "origin_x": 60, "origin_y": 130, "anchor_x": 0.5, "anchor_y": 0.5, "opacity": 255},
    },
    # Seconds between the second, third and fourth start lights.
    "startCountDownStepDuration": 1.0,
    # The race clock.
    "timer": {
        # NO: it counts the race time up from 0.
        "countsDown": False,
        # Decimals shown ("%.2f").
        "decimalPoints": 2,
        # The clock's centre: top middle of the screen.
        "x": 240.0,
        "y": 300.0,
        # Seconds a counting-down clock starts from.
        "countDownFrom": 120.0,
    },
    # The pause button's centre: top left corner.
    "pauseButton_x": 28.0,
    "pauseButton_y": 292.0,
    # The pause, finish, try-again and time-out menu: one column of buttons
    # in the middle of the screen.
    "pauseMenu": {
        "buttons": [
            # Back to the main menu.
            _button("Menu", "Menu", "iconMenu.png", 240, 250),
            # The same track again.
            _button("Restart", "Restart", "iconRestart.png", 240, 206),
            # The options screen over the paused race.
            _button("Options", "Options", "iconOptions.png", 240, 162),
            # The leaderboard dashboard (kept at full opacity).
            _button("Plexa", "Scores", "iconTrophy.png", 240, 118),
            # Continue, or the next track after a finish.
            _button("variable", "Continue", "iconPlay.png", 240, 74),
            # Keep this run as the track's ghost; name and title alike.
            _button("Save Ghost", "Save Ghost", "iconGhost.png", 240, 30),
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
    # centred at the top of the screen.
    "gpsMap": {
        # Top centre: the map's 170 x 80 area starts at x - 85 x scaleX + 4.
        "x": 240.0,
        "y": 236.0,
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
        # The profile's colour: light sand, slightly see-through.
        "mapColor_r": 240,
        "mapColor_g": 226,
        "mapColor_b": 190,
        "mapColor_a": 220,
    },
}
