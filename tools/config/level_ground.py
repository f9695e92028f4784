SECTION = "LevelGround"

# The physics space, camera, ground, scenery and vehicle set-up: the parts of the game that read it add their keys here.
VALUES = {}
