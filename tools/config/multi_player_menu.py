SECTION = "MultiPlayerMenu"

# The two-player lobby: the parts of the game that read it add their keys here.
VALUES = {}
