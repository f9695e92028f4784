// The motorbike in a race: collision handlers, pads and lean, spin damping,
// race state and frame bookkeeping.

#include "RideTestSupport.h"

#include "AccelerometerValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using ridetest::RideFixture;

class VehicleRide : public RideFixture {
protected:
    void SetUp() override
    {
        RideFixture::SetUp();
        useVehicle([](PlistDictionary* entry) {
            PlistDictionary* damage = entry->dictionaryForKey("physics")->dictionaryForKey("damage");
            damage->setReal(300, "minimumDamageSpeed");
            damage->setReal(1500, "catastrophicDamageSpeed");
            damage->setInteger(3, "catastrophicDamageNumberOfHits");
        });
        ASSERT_NE(buildRace(), nullptr);
        chassis = vehicle->vehicleBody();
        front = vehicle->frontWheelBody();
        rear = vehicle->rearWheelBody();
        space = game->space();
    }
    // No gravity: the bike hangs where it was built.
    void weightless() { physics::setGravity(space, cpvzero, "test"); }
    // A static block of track ground (type 3) over the given box of chassis
    // coordinates.
    void groundBlock(cpFloat l, cpFloat b, cpFloat r, cpFloat t)
    {
        const cpVect c = cpBodyGetPosition(chassis);
        const cpVect quad[4] = {{c.x + l, c.y + b}, {c.x + r, c.y + b}, {c.x + r, c.y + t}, {c.x + l, c.y + t}};
        cpShape* shape = physics::newPolyShape(physics::staticBody(space), 4, quad, cpvzero, "test ground");
        cpShapeSetCollisionType(shape, 3);
        physics::setShapeGroup(shape, 4);
        game->chipmunkAddStaticShape(shape);
    }
    // The three bodies move freely: the joints leave the space.
    void freeTheWheels()
    {
        for (cpConstraint* c : {vehicle->frontSuspensionGrooveJoint(), vehicle->frontSuspensionSpringJoint(),
                                vehicle->rearSuspensionGrooveJoint(), vehicle->rearSuspensionSpringJoint(),
                                vehicle->frontWheelDriveMotorJoint(), vehicle->rearWheelDriveMotorJoint()}) {
            cpSpaceRemoveConstraint(space, c);
            cpConstraintFree(c);
        }
    }
    struct Motor {
        float force, rate;
    };
    Motor motor(cpConstraint* m) const
    {
        return {float(cpConstraintGetMaxForce(m)), float(cpSimpleMotorGetRate(m))};
    }
    // Puts the chassis (and its wheels with it) at a height above its start.
    void lift(cpFloat dy)
    {
        for (cpBody* b : {chassis, front, rear}) {
            physics::setPosition(b, cpvadd(cpBodyGetPosition(b), cpv(0, dy)));
            physics::setVelocity(b, cpvzero);
        }
    }

    cpBody* chassis = nullptr;
    cpBody* front = nullptr;
    cpBody* rear = nullptr;
    cpSpace* space = nullptr;
};

// ---- Handlers -------------------------------------------------------------

// Ground that touches a wheel from above or exactly from the side is not
// solved: each body gets 100 along the normal, divided by its mass, and no
// spin.
TEST_F(VehicleRide, GroundFromAboveOrTheSideIsIgnoredWithAPushOff)
{
    struct Case {
        const char* what;
        cpFloat l, b, r, t;  // chassis coordinates; the front wheel is at (150, -75), radius 55
        bool upward;         // the normal points up, else exactly sideways
    };
    for (Case c : {Case{"above", 160, -30, 200, -22, true}, Case{"side", 200, -85, 210, -65, false}}) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        weightless();
        freeTheWheels();
        groundBlock(c.l, c.b, c.r, c.t);
        physics::step(space, 1.0 / 180);
        const cpVect vc = cpBodyGetVelocity(chassis), vf = cpBodyGetVelocity(front), vr = cpBodyGetVelocity(rear);
        const cpVect n = cpvmult(vf, 6.0 / 100);
        EXPECT_NEAR(cpvlength(n), 1.0, 1e-9);
        if (c.upward) {
            EXPECT_GT(n.y, 0.5);
        } else {
            EXPECT_NEAR(n.x, 1.0, 1e-12);
            EXPECT_EQ(n.y, 0.0);
        }
        EXPECT_NEAR(vc.x, 100 * n.x / 30, 1e-9);
        EXPECT_NEAR(vc.y, 100 * n.y / 30, 1e-9);
        EXPECT_NEAR(vr.x, vf.x, 1e-9);
        EXPECT_NEAR(vr.y, vf.y, 1e-9);
        for (cpBody* b : {chassis, front, rear}) EXPECT_EQ(cpBodyGetAngularVelocity(b), 0);
        // The contact stays ignored while the shapes overlap.
        physics::step(space, 1.0 / 180);
        EXPECT_NEAR(cpBodyGetVelocity(front).y, vf.y, 1e-9);
        EXPECT_EQ(vehicle->secondsSinceFrontWheelStoppedContactingTrack(), VehicleLayer::kWheelContactSeconds);
    }
}

// The rider's first accepted touch of the track counts damage by the
// chassis speed and locks out later counting; the lock is half a second.
TEST_F(VehicleRide, TheRidersTouchCountsDamageBySpeedOnce)
{
    struct Case {
        cpFloat speed;
        int hits;
    };
    for (Case c : {Case{2000, 3}, Case{800, 1}, Case{200, 0}}) {
        SCOPED_TRACE(c.speed);
        TearDown();
        SetUp();
        weightless();
        EXPECT_EQ(vehicle->secondsCannotHitFrontTop(), 0);
        // Under the rider circle (centre (-20, 60), radius 40), so the ground
        // touches it from below.
        groundBlock(-40, 21, 0, 24);
        for (cpBody* b : {chassis, front, rear}) physics::setVelocity(b, cpv(c.speed, 0));
        physics::step(space, 1.0 / 180);
        EXPECT_TRUE(vehicle->vehicleBodyTrackContact());
        EXPECT_EQ(vehicle->frontTopHitCount(), c.hits);
        EXPECT_EQ(vehicle->secondsCannotHitFrontTop(), 0.5f);
        // A second touch while locked adds nothing.
        groundBlock(-12, 21, -2, 24);
        for (cpBody* b : {chassis, front, rear}) physics::setVelocity(b, cpv(3000, 0));
        physics::step(space, 1.0 / 180);
        EXPECT_EQ(vehicle->frontTopHitCount(), c.hits);
    }
}

// Each wheel's clock is set to 0 by every track contact in the physics and
// moved on by the frame's length once a frame; a wheel touches for nine
// 1/60 s frames, F..F+8, and for as long at 30 frames a second to within a
// frame, F..F+3 (nine frames there were 0.3 s: the autopilot, the spray and
// the engine's sound took a bike 0.15 s into a jump as still on the ground).
TEST_F(VehicleRide, AWheelCountsAsTouchingForNineSixtiethsOfASecondAfterItsLastContact)
{
    struct Case {
        float dt;
        int framesAfter;  // the frames after F that still touch
    };
    for (Case c : {Case{1.0f / 60, 8}, Case{1.0f / 30, 3}}) {
        SCOPED_TRACE(c.dt);
        TearDown();
        SetUp();
        // Settled on the start, the rider centred by a slider nobody touches.
        // (With no slider the rider follows the tilt, whose filter starts at
        // 0: a full lean back for the first frames while the bike drops from
        // its spawn height, so it lands on its rear wheel and rocks for
        // about two seconds before the front wheel comes down.)
        slide(0, 100, 50, false);
        frame(c.dt, static_cast<int>(2 / c.dt + 0.5f));
        for (int i = 0; i < 10; ++i) {
            frame(c.dt);
            EXPECT_NEAR(vehicle->secondsSinceFrontWheelStoppedContactingTrack(), c.dt, 1e-5);
            EXPECT_NEAR(vehicle->secondsSinceRearWheelStoppedContactingTrack(), c.dt, 1e-5);
            EXPECT_TRUE(vehicle->frontWheelTrackContact() && vehicle->rearWheelTrackContact());
        }
        // Lifted clear: the frame of the last contact was F = the last above.
        weightless();
        lift(400);
        for (int k = 1; k <= 12; ++k) {
            SCOPED_TRACE(k);
            frame(c.dt);
            EXPECT_EQ(vehicle->frontWheelTrackContact(), k <= c.framesAfter);
            EXPECT_EQ(vehicle->rearWheelTrackContact(), k <= c.framesAfter);
        }
    }
}

// ---- Pedals and motors ----------------------------------------------------

TEST_F(VehicleRide, PadsSetTheMotors)
{
    const float T = vehicle->properties().maxWheelTorque;
    const float S = vehicle->properties().maxWheelRate * vehicle->properties().maxForwardWheelSpeedScale;
    struct Case {
        const char* what;
        bool throttle, brake, parked;
        Motor front, rear;
    };
    for (Case c : {Case{"nothing: a light engine brake", false, false, false, {1000, 0}, {1000, 0}},
                   Case{"throttle: rear drive only", true, false, false, {0, 0}, {5 * T, S}},
                   Case{"throttle wins over the brake", true, true, false, {0, 0}, {5 * T, S}},
                   Case{"brake", false, true, false, {52 * T, 0}, {52 * T, 0}},
                   Case{"parking brake wins over the throttle", true, false, true, {52 * T, 0}, {52 * T, 0}}}) {
        SCOPED_TRACE(c.what);
        press("throttle", c.throttle);
        press("footBreak", c.brake);
        if (c.parked) {
            vehicle->setTrackEndPoint(CGPointMake(float(cpBodyGetPosition(chassis).x) - 1, 0));
            vehicle->updateRaceState();
            ASSERT_TRUE(vehicle->applyParkingBreak());
        }
        vehicle->updateVehicleControls();
        const Motor f = motor(vehicle->frontWheelDriveMotorJoint()), r = motor(vehicle->rearWheelDriveMotorJoint());
        EXPECT_FLOAT_EQ(f.force, c.front.force);
        EXPECT_FLOAT_EQ(f.rate, c.front.rate);
        EXPECT_FLOAT_EQ(r.force, c.rear.force);
        EXPECT_FLOAT_EQ(r.rate, c.rear.rate);
        EXPECT_EQ(vehicle->isBreaking(), (c.brake && !c.throttle) || c.parked);
        EXPECT_EQ(vehicle->gasPedalValue(), c.throttle && !c.parked ? 1.0f : 0.0f);
        EXPECT_EQ(vehicle->direction(), 1.0f);
    }
}

TEST_F(VehicleRide, BrakeAndGasTogetherAndTheFrontDrive)
{
    const float T = vehicle->properties().maxWheelTorque, S = vehicle->properties().maxWheelRate;
    // Between the two calls of a pedal update: braking and gas at once.
    vehicle->updateVehicleBreakPedalWithStatus(true);
    vehicle->updateVehicleSpeed(1.0f);
    EXPECT_FLOAT_EQ(motor(vehicle->frontWheelDriveMotorJoint()).force, 3 * T);
    EXPECT_FLOAT_EQ(motor(vehicle->frontWheelDriveMotorJoint()).rate, 0);
    EXPECT_FLOAT_EQ(motor(vehicle->rearWheelDriveMotorJoint()).force, 2 * T);
    EXPECT_FLOAT_EQ(motor(vehicle->rearWheelDriveMotorJoint()).rate, 0.5f * S);
    vehicle->setDirection(-1.0f);
    vehicle->updateVehicleMotorState();
    EXPECT_FLOAT_EQ(motor(vehicle->frontWheelDriveMotorJoint()).force, 2 * T);
    EXPECT_FLOAT_EQ(motor(vehicle->frontWheelDriveMotorJoint()).rate, -0.5f * S);
    EXPECT_FLOAT_EQ(motor(vehicle->rearWheelDriveMotorJoint()).force, 3 * T);
    EXPECT_FLOAT_EQ(motor(vehicle->rearWheelDriveMotorJoint()).rate, 0);
    // A throttle below 7 rad/s counts as nothing.
    vehicle->updateVehicleBreakPedalWithStatus(false);
    vehicle->setDirection(1.0f);
    vehicle->updateVehicleSpeed(6.9f / S);
    EXPECT_FALSE(vehicle->isGasPedal());
    EXPECT_FLOAT_EQ(motor(vehicle->rearWheelDriveMotorJoint()).force, 1000);

    // Front drive on: 3T at the full rate on the front as well.
    TearDown();
    SetUp();
    useVehicle([](PlistDictionary* entry) {
        entry->dictionaryForKey("physics")->dictionaryForKey("wheelPhysics")->setBool(true, "frontWheelDriveEnabled");
    });
    ASSERT_NE(buildRace(), nullptr);
    press("throttle", true);
    vehicle->updateVehicleControls();
    EXPECT_FLOAT_EQ(motor(vehicle->frontWheelDriveMotorJoint()).force, 3 * T);
    EXPECT_FLOAT_EQ(motor(vehicle->frontWheelDriveMotorJoint()).rate, S);
    EXPECT_FLOAT_EQ(motor(vehicle->rearWheelDriveMotorJoint()).force, 5 * T);
}

// ---- Rider position and lean ----------------------------------------------

TEST_F(VehicleRide, SlidersGiveTheRiderPositionWithinTheirEnds)
{
    struct Case {
        double origin, width, touch;
        bool down;
        bool horizontal;
        bool active;
        double g;
    };
    for (Case c : {Case{100, 200, 100, true, true, true, 0.0}, Case{100, 200, 300, true, true, true, 1.0},
                   Case{100, 200, 150, true, true, true, 0.25}, Case{100, 200, 40, true, true, true, 0.0},
                   Case{100, 200, 400, true, true, true, 1.0}, Case{100, 200, 250, false, true, false, 0.75},
                   Case{100, 0, 150, true, true, false, 0.5}, Case{100, 0, 100, true, true, false, 0.5},
                   Case{20, 80, 80, true, false, true, 0.75}}) {
        SCOPED_TRACE(testing::Message() << c.touch << " on " << c.origin << "+" << c.width);
        clearPads();
        slide(c.origin, c.width, c.touch, c.down, c.horizontal);
        vehicle->updateVehicleControls();
        EXPECT_EQ(vehicle->isRiderControlActive(), c.active);
        EXPECT_NEAR(vehicle->riderPositionValue(), c.g, 1e-6);
        const double torque = physics::torque(chassis);
        EXPECT_TRUE(std::isfinite(torque));
        EXPECT_NEAR(torque, c.active ? (c.g - 0.5) * VehicleLayer::kLeanTorqueScale : 0.0, 1.0);
    }
}

// Leaning forward (g = 1) turns the bike nose-down: clockwise, a negative
// spin; the spin settles at the 2.0 rad/s limit. The limit holds after each
// velocity update; the joints' solver that follows may add a little.
TEST_F(VehicleRide, AFullLeanTurnsTheBikeUpToTheSpinLimit)
{
    weightless();
    for (double g : {1.0, 0.0}) {
        SCOPED_TRACE(g);
        slide(0, 100, 100 * g, true);
        double most = 0;
        for (int i = 0; i < 60; ++i) {
            frame(1.0f / 60);
            most = std::max(most, std::fabs(cpBodyGetAngularVelocity(chassis)));
        }
        EXPECT_LE(most, 2.05);
        EXPECT_NEAR(cpBodyGetAngularVelocity(chassis), g > 0.5 ? -2.0 : 2.0, 0.05);
    }
}

// The spin damping acts in every sub-step: a centred rider's spin dies away
// at 60 and 30 frames a second instead of reversing frame after frame.
TEST_F(VehicleRide, ACentredRidersSpinDecaysAtBothFrameRates)
{
    for (float dt : {1.0f / 60, 1.0f / 30}) {
        SCOPED_TRACE(dt);
        weightless();
        slide(0, 100, 50, false);
        for (cpBody* b : {chassis, front, rear}) physics::setAngularVelocity(b, 0.5);
        double previous = 0.5;
        for (int i = 0; i < 8; ++i) {
            frame(dt);
            const double w = cpBodyGetAngularVelocity(chassis);
            EXPECT_GE(w, -0.05) << "frame " << i;
            EXPECT_LE(std::fabs(w), std::fabs(previous) + 0.005) << "frame " << i;
            previous = w;
        }
        EXPECT_LT(std::fabs(previous), 0.05);
    }
}

// The tilt's filter follows the tilt by the frame's length: half a second
// of frames brings the rider as far at 30 frames a second as at 60 (at 0.2
// of the way a frame whatever its length, 30 frames came within 0.04 % of
// the tilt and 15 within 3.5 %).
TEST_F(VehicleRide, TiltLeansTheRiderAsFastAtEitherFrameRate)
{
    double after[2] = {};
    int i = 0;
    for (float dt : {1.0f / 60, 1.0f / 30}) {
        SCOPED_TRACE(dt);
        TearDown();
        SetUp();
        clearPads();
        RefPtr<AccelerometerValues> tilt = AccelerometerValues::node<AccelerometerValues>();
        ASSERT_NE(tilt, nullptr);
        hud->setAccelValues(tilt);
        ASSERT_EQ(vehicle->previousRiderPositionValue(), 0.0f);
        for (int f = 0; f < static_cast<int>(0.5f / dt + 0.5f); ++f) vehicle->updateVehicleControls(dt);
        after[i++] = vehicle->previousRiderPositionValue();
        hud->setAccelValues(nullptr);
    }
    EXPECT_NEAR(after[0], 0.5 * (1 - std::pow(0.8, 30)), 1e-5);
    EXPECT_FLOAT_EQ(after[1], after[0]);
}

TEST_F(VehicleRide, TiltLeansTheRiderThroughTheFilter)
{
    clearPads();
    RefPtr<AccelerometerValues> tilt = AccelerometerValues::node<AccelerometerValues>();
    ASSERT_NE(tilt, nullptr);
    hud->setAccelValues(tilt);
    // Flat: the filtered position settles at 0.5 from its start at 0.
    EXPECT_EQ(vehicle->previousRiderPositionValue(), 0.0f);
    for (int i = 0; i < 80; ++i) vehicle->updateVehicleControls();
    EXPECT_NEAR(vehicle->previousRiderPositionValue(), 0.5, 1e-4);
    EXPECT_NEAR(physics::torque(chassis), 0, 2e5);
    EXPECT_TRUE(vehicle->isRiderControlActive());
    // Tilted toward -y (the right arrow) the rider leans forward, nose-down.
    tilt->enableAccelerometer(true);
    for (int i = 0; i < 20; ++i) host::Accelerometer::sharedAccelerometer()->inject({0, 0, -1, -1});
    for (int i = 0; i < 80; ++i) vehicle->updateVehicleControls();
    EXPECT_GT(vehicle->riderPositionValue(), 0.5);
    EXPECT_LT(physics::torque(chassis), 0);
    tilt->enableAccelerometer(false);
    hud->setAccelValues(nullptr);
}

// ---- Race state -----------------------------------------------------------

TEST_F(VehicleRide, TheFinishIsTakenOnceOnTheFirstFrameStrictlyBeyondTheLine)
{
    weightless();
    const cpFloat x = cpBodyGetPosition(chassis).x;
    vehicle->setTrackEndPoint(CGPointMake(float(x), 0));
    hud->setLevelTimeDuration(12.5);
    vehicle->updateRaceState();
    EXPECT_EQ(vehicle->vehicleRaceState(), int(VehicleLayer::kRacing));
    EXPECT_FALSE(hud->isShowingPlayNextLevel());

    // Beyond at 300 points a second: finished, the camera still follows.
    physics::setPosition(chassis, cpv(x + 1, cpBodyGetPosition(chassis).y));
    physics::setVelocity(chassis, cpv(300, 0));
    vehicle->setVariableMaxWheelTorque(5);
    vehicle->updateRaceState();
    EXPECT_EQ(vehicle->vehicleRaceState(), int(VehicleLayer::kFinished));
    EXPECT_TRUE(hud->isShowingPlayNextLevel());
    EXPECT_FLOAT_EQ(vehicle->trackTimeThisVehicle(), 12.5f);
    EXPECT_TRUE(vehicle->applyParkingBreak());
    EXPECT_FLOAT_EQ(vehicle->variableMaxWheelTorque(), vehicle->properties().maxWheelTorque);
    EXPECT_FALSE(vehicle->isCameraShowFinishInited());
    hud->setLevelTimeDuration(20);
    vehicle->updateRaceState();
    EXPECT_FLOAT_EQ(vehicle->trackTimeThisVehicle(), 12.5f);
    EXPECT_FALSE(vehicle->isCameraShowFinishInited());
    // Slowed below 200: the fly-around is asked for, once.
    physics::setVelocity(chassis, cpv(199, 0));
    vehicle->updateRaceState();
    EXPECT_TRUE(vehicle->isCameraShowFinishInited());
}

TEST_F(VehicleRide, AnExplodedBikeNeverFinishes)
{
    vehicle->setVehicleRaceState(VehicleLayer::kExploded);
    vehicle->setTrackEndPoint(CGPointMake(float(cpBodyGetPosition(chassis).x) - 100, 0));
    vehicle->updateRaceState();
    EXPECT_EQ(vehicle->vehicleRaceState(), int(VehicleLayer::kExploded));
    EXPECT_FALSE(hud->isShowingPlayNextLevel());
    EXPECT_FALSE(vehicle->applyParkingBreak());
}

// With no speed command the engine speed falls by the roll-off each frame
// until it is within 15 of 0, then drops to 0.
TEST_F(VehicleRide, EngineSpeedRollsOffThenJumpsToZero)
{
    weightless();
    clearPads();
    ASSERT_EQ(vehicle->properties().rpmRollOffFactor, 10.0f);
    for (cpBody* b : {front, rear}) physics::setAngularVelocity(b, 40);
    vehicle->setVehicleRPMs(100);
    std::vector<float> seen;
    for (int i = 0; i < 10; ++i) {
        vehicle->updateCharacterGraphics(1.0f / 60);
        seen.push_back(vehicle->vehicleRPMs());
    }
    EXPECT_EQ(seen, (std::vector<float>{90, 80, 70, 60, 50, 40, 30, 20, 10, 0}));
}

// A frame puts the chassis in the character's point and velocity, which the
// camera follows while the bike has the focus.
TEST_F(VehicleRide, TheFrameFeedsTheCameraFromTheChassis)
{
    EXPECT_TRUE(vehicle->hasCameraFocus());
    frame(1.0f / 60, 3);
    const cpVect p = cpBodyGetPosition(chassis);
    EXPECT_FLOAT_EQ(vehicle->currentPoint().x, float(p.x));
    EXPECT_FLOAT_EQ(objects->cameraFocalPoint().y, float(p.y));
    EXPECT_TRUE(vehicle->didGameHudTimerStart());
}

}  // namespace
