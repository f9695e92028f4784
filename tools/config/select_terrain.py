SECTION = "SelectTerrain"

# The terrain picker and player picker: the parts of the game that read it add their keys here.
VALUES = {}
