SECTION = "GameHUD"

VALUES = {
    # The HUD's lean controls. The launch writes each "enabled" flag from the
    # player's control choice (tilt, horizontal or vertical slider) before the
    # HUD is built, so these stored values are only starting points.
    "userControls": {
        # The horizontal rider-position slider: shown when enabled.
        "horizontalRiderPositionSlider": {"enabled": False},
        # The vertical rider-position slider: shown when enabled.
        "verticalRiderPositionSlider": {"enabled": False},
    },
    # Animations that teach the chosen slider; enabled with their slider.
    # "name" is what the tutorial finds them by.
    "feedbackObjects": {
        # Character animation beside the vertical slider.
        "verticalRiderPositionSliderAnimatedCharacter": {"enabled": False, "name": "verticalRiderPositionSliderAnimatedCharacter"},
        # Character animation beside the horizontal slider.
        "horizontalRiderPositionSliderAnimatedCharacter": {"enabled": False, "name": "horizontalRiderPositionSliderAnimatedCharacter"},
        # Ring around the horizontal slider's character.
        "horizontalRiderPositionSliderAnimatedCharacterRing": {"enabled": False, "name": "horizontalRiderPositionSliderAnimatedCharacterRing"},
        # The tutorial's go and stop pictures: neither HUD shows them.
        "goButton": {"enabled": False, "levelBuilderEnabled": False, "name": "goButton",
                     "spriteImageFrameName": "goButton.png", "width": 56, "height": 56,
                     "origin_x": 60, "origin_y": 200, "anchor_x": 0.5, "anchor_y": 0.5, "opacity": 255},
        "stopButton": {"enabled": False, "levelBuilderEnabled": False, "name": "stopButton",
                       "spriteImageFrameName": "stopButton.png", "width": 56, "height": 56,
                       "origin_x": 60, "origin_y": 130, "anchor_x": 0.5, "anchor_y": 0.5, "opacity": 255},
    },
    "pauseMenu": {
        # Title of the pause menu's variable button after a finish that
        # offers the next track.
        "nextLevelText": "Next Track",
        # Title of the same button in a race that is still running.
        "continueText": "Continue",
    },
}
