# Each ground type's look: its sheets (base name B of B.plist/B.png and
# B + "Rocks"), layers, scenery and background; and the race camera.
VALUES = {
    # Named by each track script's first line, "levelGroundType,<name>".
    "groundTypes": {
        # Meadows of the first location.
        "grass": {"levelSpriteBaseFileName": "grassLevel"},
        # Red rock of the second location.
        "canyon": {"levelSpriteBaseFileName": "canyonLevel"},
        # Snowfields of the third location.
        "snow": {"levelSpriteBaseFileName": "snowLevel"},
        # Bare earth: the custom tracks' ground.
        "dirt": {"levelSpriteBaseFileName": "dirtLevel"},
    },
}
