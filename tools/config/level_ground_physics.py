# The physics world every race runs in: gravity, drag, the solver and the
# ground's surface. The vehicle's tuning depends on these values.
VALUES = {
    # Physics sub-steps per frame, each at most 0.01 s: at 60 frames a second
    # 3 steps of 1/180 s keep the world at real time (1 step would run it at
    # 60 % speed); at 30 frames a second the race runs slightly slow.
    "kCpSpaceStepCount": 3,
    # Solver passes per sub-step: enough to keep the wheels on their grooves.
    "kSpaceInterations": 10,
    # Kept for older tuning files; the solver has no separate elastic passes.
    "kSpaceElasticIterations": 0,
    # Share of its velocity a body keeps each second (air and rolling losses
    # beyond the wind drag).
    "kSpaceDamping": 0.9,
    # Gravity in world units per second squared (track units: a vehicle is
    # about 150 long).
    "kGravity_x": 0.0,
    "kGravity_y": -1800.0,
    # Quadratic drag: force = -mass x v x |v| x this, per axis; with the
    # gravity above a free fall levels off near 6000 units a second.
    "windFluidResistanceCoefficient": 0.00005,
    # Bounce and grip of every ground shape.
    "elasticityOfGround": 0.1,
    "frictionOfGround": 0.9,
}
