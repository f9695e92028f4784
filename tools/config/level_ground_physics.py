# The physics world every race runs in: gravity, drag, the solver and the
# ground's surface. The vehicle's tuning depends on these values: the rules
# its values keep are in vehicles.py; change both together and ride every
# track with tools' skarvel-ride --all at 60 and 30 frames a second.
VALUES = {
    # Physics sub-steps per frame, each at most 0.01 s: at 60 frames a second
    # 3 steps of 1/180 s keep the world at real time (1 step would run it at
    # 60 % speed); at 30 frames a second the race runs slightly slow.
    "kCpSpaceStepCount": 3,
    # Solver passes per sub-step: enough to keep the wheels on their grooves.
    "kSpaceInterations": 10,
    # Kept for older tuning files; the solver has no separate elastic passes.
    "kSpaceElasticIterations": 0,
    # Share of its velocity a body keeps each second: 1, all of it (the wind
    # drag below is the only loss).
    "kSpaceDamping": 1.0,
    # Gravity in world units per second squared (track units: the bike is
    # 260 long).
    "kGravity_x": 0.0,
    "kGravity_y": -2500.0,
    # Quadratic drag: force = -mass x v x |v| x this, per axis; with the
    # gravity above a free fall levels off at 5000 units a second.
    "windFluidResistanceCoefficient": 0.0001,
    # Bounce and grip of every ground shape.
    "elasticityOfGround": 0.1,
    "frictionOfGround": 1.0,
    # Frames a run's recording holds (60 a second, 60 bytes each): ten
    # minutes, beyond one and a half times the slowest shipped track's
    # autopilot ride. A longer run keeps its first ten minutes.
    "maxVehicleGhostCoords": 36000,
}
