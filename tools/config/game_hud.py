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
    "feedbackObjects": {
        # Character animation beside the vertical slider.
        "verticalRiderPositionSliderAnimatedCharacter": {"enabled": False},
        # Character animation beside the horizontal slider.
        "horizontalRiderPositionSliderAnimatedCharacter": {"enabled": False},
        # Ring around the horizontal slider's character.
        "horizontalRiderPositionSliderAnimatedCharacterRing": {"enabled": False},
    },
    "pauseMenu": {
        # Title of the pause menu's variable button after a finish that
        # offers the next track.
        "nextLevelText": "Next Track",
        # Title of the same button in a race that is still running.
        "continueText": "Continue",
    },
}
