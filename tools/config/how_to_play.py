SECTION = "HowToPlay"

# The tutorial scene: the parts of the game that read it add their keys here.
VALUES = {}
