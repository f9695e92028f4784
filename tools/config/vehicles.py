SECTION = "Vehicles"

# The player's motorbike ("vehicle1": the only entry the game builds; the
# replayed rivals read it too). Numbers marked "x s" are multiplied by the
# vehicle scale s ("graphics" -> "scale") when read.
#
# Rules these values keep (a test of the shipped file checks them):
# | rule                                   | why                                               |
# |----------------------------------------|---------------------------------------------------|
# | masses, moments, radius, lengths > 0   | the physics library stops the process otherwise   |
# | maxForwardWheelSpeedScale x            | below 7 the throttle counts as nothing; top speed |
# |   maxWheelRate >= 7                    | on the flat is about this rate x wheelRadius      |
# | 5 x maxWheelTorque / wheelRadius >=    | the rear drive must lift the whole bike up the    |
# |   (vehicleMass + 2 wheelMass) x |g| x  | steepest climb of a track (0.45: a 50 % slope)    |
# |   sin(steepest climb)                  |                                                   |
# | I = M (L^2 + H^2) / 3 <= 3.2e6         | a full lean settles the spin at (g - 0.5) x       |
# |                                        | 1.2952e7 / I, which must reach the 2.0 rad/s limit|
# | stiffness x groove length >= the      | the springs hold the bike up inside the grooves   |
# |   wheel's share of the weight          |                                                   |
# | stiffness x 0.01^2 / wheelMass < 1     | an explicit spring stays stable at the longest    |
# |                                        | sub-step (0.01 s)                                 |
# The rider's rag doll (crash work) is sized from its sheet frames times the
# vehicle scale x "scaleX" of the rider.

# The player's own pictures: in a livery of their own (the rivals, the ghost
# and the other player are drawn from the light "rider_10.png" and
# "fullVehicleBodyLong.png", which the game tints).
RIDER_FRAMES = ["playerRider_%d.png" % i for i in range(21)]
TINTED_RIDER_FRAMES = ["rider_%d.png" % i for i in range(21)]

VALUES = {
    "vehicle1": {
        "graphics": {
            # The vehicle sheet (tools/make_vehicle_sheet.py).
            "image_plist": "vehicle1.plist",
            "image_png": "vehicle1.png",
            # Wheels sit one step behind the chassis in the sheet's batch.
            "wheelZOrder": -1,
            # The vehicle scale s.
            "scale": 1.0,
            # Shadow outline scale of the replayed vehicles.
            "shadowScale": 1.0,
            "frontWheelSpriteName": "vehicleWheel.png",
            "rearWheelSpriteName": "vehicleWheelPaddles.png",
            "vehicleBodySpriteName": "playerVehicleBodyLong.png",
            # The rider on the chassis picture: 21 lean pictures from fully
            # back to fully forward, "playerRider_10.png" upright in the middle.
            "dynamicDriver": {
                "spriteFrameNames": RIDER_FRAMES,
                # The same leans in light pictures: the replayed riders (the
                # rivals, the ghost, the other player) lean through these,
                # which take their tint.
                "tintedSpriteFrameNames": TINTED_RIDER_FRAMES,
                # Rider scale (and, times s, the rag doll's).
                "scaleX": 1.0,
                "scaleY": 1.0,
                # Rotation in degrees.
                "angle": 0.0,
                # Where the rider picture's anchor sits in the chassis
                # picture (its lower-left corner is 0, 0; the body's centre
                # 150, 60): the hip on the seat, the feet on the pegs, the
                # hands on the bar.
                "offsetX": 200.0,
                "offsetY": 24.0,
                # The rider picture's anchor: bottom middle.
                "anchor_x": 0.5,
                "anchor_y": 0.0,
            },
            # Fork and swing arm on the chassis picture.
            "dynamicSuspension": {
                "frontSuspensionSpriteFrameName": "frontSuspension.png",
                # Fork top at the steering head of the chassis picture.
                "frontSuspensionX": 262.0,
                "frontSuspensionY": 76.0,
                "frontSuspensionAnchorX": 0.5,
                "frontSuspensionAnchorY": 1.0,
                # Fork rake in degrees (counter-clockwise: its foot forward
                # to the front wheel's centre).
                "frontAngle": -23.0,
                # Fork length = this x (1 + spring ratio) of its picture.
                "frontSuspensionSpriteDynamicScaleFactor": 0.5,
                "rearSuspensionSpriteFrameName": "rearSuspension.png",
                # Swing-arm pivot under the seat.
                "rearSuspensionX": 100.0,
                "rearSuspensionY": 50.0,
                "rearSuspensionAnchorX": 1.0,
                "rearSuspensionAnchorY": 0.5,
                # Angle at spring ratio 1, and how far it turns over the
                # spring's travel: at the bike's rest ratio (0.84) it points
                # at the rear wheel's centre.
                "rearAngle": -41.0,
                "rearSweepAngle": 30.0,
                # Kept only: the swing arm's scale does not change.
                "rearSuspensionSpriteDynamicScaleFactor": 1.0,
            },
        },
        "physics": {
            "vehicleBodyPhysics": {
                # Chassis mass; its moment is M (L^2 + H^2) / 3 = 7.0e5.
                "vehicleMass": 30.0,
                # Chassis box (x s); the bumper circles have radius H / 2
                # at each end.
                "vehicleLength": 260.0,
                "vehicleHeight": 50.0,
                # Bounce and grip of the rider and bumper circles (x s).
                "vehicleElasticity": 0.1,
                "vehicleFriction": 0.6,
                # Kept only.
                "rollCageMass": 0.0,
                "rollCageXoffset": 0.0,
                "rollCageLength": 0.0,
                "rollCageHeight": 0.0,
            },
            "wheelPhysics": {
                # Rear-wheel drive (5 T); the front motor only brakes.
                "frontWheelDriveEnabled": False,
                "rearWheelDriveEnabled": True,
                # Both wheels (x s); the wheel pictures are scaled to it.
                "wheelRadius": 55.0,
                "wheelMass": 6.0,
                "wheelElasticity": 0.1,
                "frontWheelFriction": 1.2,
                "rearWheelFriction": 1.5,
                # Motor force scale T: drive 5 T on the rear, braking 52 T.
                # 2e5 stalls on a 25 % climb; 1e6 rides through.
                "maxWheelTorque": 1.0e6,
                # Full-throttle wheel rate (rad/s): top speed on the flat is
                # about 60 x 55 = 3300 units a second.
                "maxWheelRate": 60.0,
                # Spring anchors on the chassis and the wheels' rest
                # positions (x s); each groove runs from 30 below the anchor
                # to the wheel's rest position.
                "frontSuspensionMountOffsetOnVehicleX": 110.0,
                "frontSuspensionMountOffsetOnVehicleY": 0.0,
                "frontWheelOffsetX": 150.0,
                "frontWheelOffsetY": -75.0,
                "rearSuspensionMountOffsetOnVehicleX": -60.0,
                "rearSuspensionMountOffsetOnVehicleY": 0.0,
                "rearWheelOffsetX": -140.0,
                "rearWheelOffsetY": -75.0,
                # Springs: 3000 x 0.01^2 / 6 = 0.05, well inside stability;
                # 3000 x 85 holds far more than a wheel's share of the weight.
                "springConstantFrontWheel": 3000.0,
                "springConstantRearWheel": 3000.0,
                "springDampingFrontWheel": 120.0,
                "springDampingRearWheel": 120.0,
                # Kept only.
                "explosionRemovesWheels": False,
                # Throttle fraction of the full rate.
                "maxForwardWheelSpeedScale": 1.0,
                # Kept only.
                "maxReverseWheelSpeedScale": 0.0,
            },
            "staticDriver": {
                # The rider circle: radius driverHeight (x s) at
                # (driverSeatX, driverHeight + 20) on the chassis.
                "driverHeight": 40.0,
                "driverSeatX": -20.0,
                # Kept only.
                "driverMass": 0.0,
                "driverLength": 0.0,
                "driverSeatY": 0.0,
                "driverMaxVertBounce": 0.0,
                "driverSuspensionConstant": 0.0,
                "driverSuspensionDamping": 0.0,
                "driverSuspensionRotConstant": 0.0,
                "driverSuspensionRotDamping": 0.0,
            },
            "cannon": {
                # No gun exists: must stay off.
                "vehicleHasACannon": False,
                # Kept only.
                "numberOfCannonBalls": 0.0,
                "cannonRotarySpringConstant": 0.0,
                "cannonRotarySpringDamping": 0.0,
                "cannonMass": 0.0,
                "cannonXOffsetToPivotPoint": 0.0,
                "cannonXOffsetFromVehicleCenter": 0.0,
                "cannonYOffsetFromVehicleCenter": 0.0,
            },
            "damage": {
                # Rider hits: faster than catastrophicDamageSpeed adds
                # catastrophicDamageNumberOfHits, faster than
                # minimumDamageSpeed adds 1 (speeds kept as whole numbers).
                "minimumDamageSpeed": 0.0,
                "catastrophicDamageSpeed": 1500.0,
                "catastrophicDamageNumberOfHits": 3,
                # The crash starts once the hit count exceeds this.
                "startFireHitLimit": 0,
                "startSmokeHitLimit": 0,
                "minimumExplosionSpeed": 0.0,
                "frontTopHitLimit": 0,
                # Kept only.
                "frontBumperHitLimit": 0,
                "rearBumperHitLimit": 0,
                "topHitLimit": 0,
                # Off: the explosion follows the crash at once and the
                # try-again menu comes up.
                "isRandomDelayToExplodeAfterCrash": False,
            },
        },
        "sounds": {
            # Engine loop pitch: enginePitch at idle, plus pitchRange times
            # the engine speed's share of the highest seen (counted from the
            # top the throttle drives the wheel to), at most 1.5 on the
            # ground: 0.8 to 1.45 from a standstill to full speed, the
            # off-the-ground howl above it.
            "enginePitch": 0.8,
            "pitchRange": 0.65,
            "pitchStepWhenWheelOffGrond": 0.05,
            "idleSoundGain": 0.4,
            "drivingSoundGain": 0.8,
            "startEnginePitch": 0.8,
            # Engine speed (5 x the faster wheel's rate) change per frame.
            # The throttle spins the rear wheel to its top rate at once, so
            # the engine winds up from idle to the top over some two seconds
            # at 60 frames a second, as the bike gathers speed, and falls
            # back in half a second when the throttle is let go.
            "rpmRollOffFactor": 10.0,
            "rpmRollUpFactor": 2.5,
            # Kept only.
            "engineType": 0,
        },
    },
}
