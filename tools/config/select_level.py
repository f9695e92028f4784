SECTION = "SelectLevel"

# The level selection and location panel: the parts of the game that read it add their keys here.
VALUES = {}
