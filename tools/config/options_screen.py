SECTION = "Options"

# The options screen: the parts of the game that read it add their keys here.
VALUES = {}
