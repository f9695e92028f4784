SECTION = "LevelStructure"

VALUES = {
    # Number of terrains: the three shipped locations and the custom tracks.
    "terrainCount": 4,
    # Tracks per terrain, by terrain index (the last is the custom-track
    # slots); progress and the level picker count with these.
    "levelsPerTerrain": [10, 10, 10, 10],
    # The name of each terrain, by index, shown on the loading scene (the
    # last names the player's own tracks).
    "terrainNames": ["Green Hills", "Red Canyon", "Snow Peaks", "My Tracks"],
}
