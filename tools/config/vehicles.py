SECTION = "Vehicles"

# The player vehicle and recorded rivals: the parts of the game that read it add their keys here.
VALUES = {}
