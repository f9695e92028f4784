SECTION = "LevelStructure"

VALUES = {
    # Number of terrains: the three shipped locations and the custom tracks.
    "terrainCount": 4,
    # Tracks per terrain, by terrain index (the last is the custom-track
    # slots); progress and the level picker count with these.
    "levelsPerTerrain": [10, 10, 10, 10],
}
