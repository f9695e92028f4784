SECTION = "LevelStructure"

VALUES = {
    # Number of terrains: the three shipped locations and the custom tracks.
    "terrainCount": 4,
    # Tracks per terrain, by terrain index (the last is the custom-track
    # slots); progress and the level picker count with these.
    "levelsPerTerrain": [10, 10, 10, 10],
    # Name of each terrain by index, shown on the finish-line board
    # ("<name> <track> Race Times") and on the loading screen
    # ("Loading <name> <track>"): the grassland, the desert canyon, the
    # snowy mountain, and the player's own tracks. Printable ASCII only (the
    # board draws them in the bitmap font).
    "terrainNames": ["Green Hills", "Red Canyon", "Snow Peak", "My Tracks"],
}
