SECTION = "LevelGround"

# The physics space, camera, ground, scenery and vehicle set-up, kept in one
# file per concern and merged here in this order.
from config import level_ground_physics, level_ground_scenery

VALUES = {}
for part in (level_ground_physics, level_ground_scenery):
    for key in part.VALUES:
        if key in VALUES:
            raise SystemExit("LevelGround key %s defined twice" % key)
    VALUES.update(part.VALUES)
