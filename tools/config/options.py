# The bundle's "options.plist": what a new player starts with. The game copies
# it into the documents folder on the first run and keeps the player's changes
# there.

VALUES = {
    # Tilt sensitivity, on the options screen's 0..1 slider.
    "accelerometerSensitivity": 0.5,
    # How far the race camera may zoom out, on the options screen's 0..1
    # slider (the camera raises it to at least 0.3).
    "cameraMaxZoom": 0.5,
    # Sound-effects and music volume, 0..1.
    "soundEffectsVolume": 0.8,
    # The ghost of the player's best run races along.
    "isPlayGhostRider": True,
    # Lean by tilting: on a desktop the arrow keys tilt, and the mouse (one
    # finger) holds the throttle, so tilt is the control that can be played.
    "isAccelerometerEnabled": True,
    # Lean with the horizontal slider (needs a second finger on a desktop).
    "isHorizontalSliderEnabled": False,
    # Lean with the vertical slider (likewise).
    "isVerticalSliderEnabled": False,
    # Kept in the file only.
    "isMuteAll": False,
    # Music plays at the effects volume (else at 0).
    "isPlayBackgroundMusic": True,
    # Kept in the file only.
    "isFirstTimeRunning": True,
    # Recorded rivals' speed: 0, 1 or 2.
    "computerSkillLevel": 1,
    # Kept in the file only.
    "hudPedalType": 0,
    # Whether race and menu music play.
    "isMusicOn": True,
}
