#include "PhysicsAdapter.h"

#include <chipmunk/chipmunk_structs.h>

#include "Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// A space that frees itself and everything in it.
struct Space {
    cpSpace* space = physics::newSpace();
    Space() { physics::setSleepTimeThreshold(space, 5.0); }
    ~Space() { physics::freeSpace(space); }
    operator cpSpace*() const { return space; }

    cpBody* addBody(cpFloat mass, cpFloat moment)
    {
        cpBody* body = physics::newBody(mass, moment, "test");
        physics::addBody(space, body);
        return body;
    }
    cpShape* addCircle(cpBody* body, cpFloat radius, cpCollisionType type, cpGroup group)
    {
        cpShape* shape = physics::newCircleShape(body, radius, cpvzero, "test");
        cpShapeSetCollisionType(shape, type);
        physics::setShapeGroup(shape, group);
        physics::addShape(space, shape);
        return shape;
    }
    // A long flat static ground at y = 0 of the given collision type.
    cpShape* addGround(cpCollisionType type)
    {
        const cpVect quad[4] = {{-5000, -100}, {5000, -100}, {5000, 0}, {-5000, 0}};
        cpShape* shape = physics::newPolyShape(physics::staticBody(space), 4, quad, cpvzero, "ground");
        cpShapeSetCollisionType(shape, type);
        cpShapeSetFriction(shape, 1);
        physics::addStaticShape(space, shape);
        return shape;
    }
    // One frame of n sub-steps of h, the wind drag after each.
    void frame(int n, cpFloat h, cpVect drag = cpvzero)
    {
        for (int i = 0; i < n; ++i) {
            physics::step(space, h);
            physics::eachAwakeDynamicBody(space, [&](cpBody* b) { physics::setForce(b, drag); });
        }
    }
};

TEST(PhysicsAdapter, SpinNeverPassesTheLimitWhateverTheTorque)
{
    struct Case {
        cpFloat torque;
        bool reachesLimit;
    };
    for (Case c : {Case{1e3, false}, Case{1e6, true}, Case{-1e6, true}, Case{1e9, true}, Case{-1e12, true}}) {
        const cpFloat t = c.torque;
        SCOPED_TRACE(t);
        Space space;
        cpBody* chassis = space.addBody(10, physics::momentForBox(10, 100, 30));
        physics::setAngularVelocityLimit(chassis, 2.0);
        cpFloat most = 0;
        for (int f = 0; f < 120; ++f) {
            physics::setTorque(chassis, t);
            space.frame(3, 1.0 / 180);
            most = std::max(most, std::fabs(cpBodyGetAngularVelocity(chassis)));
        }
        EXPECT_LE(most, 2.0 + 1e-9);
        if (c.reachesLimit) {
            EXPECT_NEAR(most, 2.0, 1e-9);
        }
    }
}

// The older model kept a torque until it was changed, so one torque set per
// frame acted on every sub-step of that frame.
TEST(PhysicsAdapter, AHeldTorqueActsOnEverySubStep)
{
    struct Case {
        int steps;
        cpFloat h;
    };
    for (Case c : {Case{1, 0.01}, Case{3, 1.0 / 180}, Case{3, 0.01}, Case{5, 0.002}}) {
        SCOPED_TRACE(c.steps);
        Space space;
        const cpFloat moment = 50;
        cpBody* body = space.addBody(2, moment);
        physics::setTorque(body, 1000);
        space.frame(c.steps, c.h);
        EXPECT_NEAR(cpBodyGetAngularVelocity(body), c.steps * 1000 / moment * c.h, 1e-9);
    }
}

TEST(PhysicsAdapter, AHeldForceActsOnEverySubStepAndLimitsHoldTheSpeed)
{
    Space space;
    cpBody* body = space.addBody(4, 10);
    physics::setForce(body, cpv(40, 0));
    for (int i = 0; i < 3; ++i) physics::step(space, 0.01);
    EXPECT_NEAR(cpBodyGetVelocity(body).x, 3 * 10 * 0.01, 1e-9);

    physics::setVelocityLimit(body, 0.1);
    physics::step(space, 0.01);
    EXPECT_NEAR(cpvlength(cpBodyGetVelocity(body)), 0.1, 1e-9);

    physics::resetForces(body);
    EXPECT_EQ(physics::torque(body), 0);
    EXPECT_TRUE(cpveql(physics::force(body), cpvzero));
}

TEST(PhysicsAdapter, AParkedSleepingBodyStaysAsleepUnderTheDrag)
{
    Space space;
    physics::setGravity(space, cpv(0, -600), "gravity");
    space.addGround(3);
    cpBody* parked = space.addBody(1, physics::momentForCircle(1, 0, 10, cpvzero));
    space.addCircle(parked, 10, 20, 2);
    physics::setPosition(parked, cpv(0, 10));
    physics::sleepBody(parked);
    ASSERT_TRUE(cpBodyIsSleeping(parked));

    cpBody* moving = space.addBody(1, 10);
    for (int f = 0; f < 600; ++f) space.frame(3, 1.0 / 180, cpv(-0.2, 0));
    EXPECT_TRUE(cpBodyIsSleeping(parked));
    EXPECT_TRUE(cpveql(cpBodyGetPosition(parked), cpv(0, 10)));
    EXPECT_TRUE(cpveql(physics::force(parked), cpvzero)) << "the drag must not reach a sleeping body";
    EXPECT_TRUE(cpveql(physics::force(moving), cpv(-0.2, 0)));
}

TEST(PhysicsAdapter, ABodyRestingOnTheGroundFallsAsleepByItself)
{
    Space space;
    physics::setGravity(space, cpv(0, -600), "gravity");
    space.addGround(3);
    cpBody* box = space.addBody(1, physics::momentForBox(1, 20, 20));
    cpShape* shape = physics::newBoxShape(box, 20, 20, "box");
    cpShapeSetFriction(shape, 1);
    physics::addShape(space, shape);
    physics::setPosition(box, cpv(0, 10.5));
    for (int f = 0; f < 60 * 8; ++f) space.frame(3, 1.0 / 180);
    EXPECT_TRUE(cpBodyIsSleeping(box));
}

struct NormalCase {
    cpCollisionType first, second, wheel;
    cpVect normal;
};

// The normal points from the handler's first shape to its second.
TEST(PhysicsAdapter, ContactNormalPointsFromTheHandlersFirstShapeToItsSecond)
{
    for (NormalCase c : {NormalCase{10, 3, 10, cpv(0, -1)}, NormalCase{3, 11, 11, cpv(0, 1)}}) {
        SCOPED_TRACE(c.first);
        Space space;
        physics::setGravity(space, cpv(0, -600), "gravity");
        space.addGround(3);
        cpBody* wheel = space.addBody(1, physics::momentForCircle(1, 0, 30, cpvzero));
        space.addCircle(wheel, 30, c.wheel, 2);
        physics::setPosition(wheel, cpv(0, 31));
        std::vector<cpVect> normals;
        physics::addCollisionHandler(
            space, c.first, c.second,
            [](cpArbiter* arb, cpSpace*, void* data) -> cpBool {
                static_cast<std::vector<cpVect>*>(data)->push_back(cpArbiterGetNormal(arb));
                return cpTrue;
            },
            nullptr, nullptr, nullptr, &normals);
        for (int f = 0; f < 30; ++f) space.frame(3, 1.0 / 180);
        ASSERT_FALSE(normals.empty());
        EXPECT_NEAR(normals.front().x, c.normal.x, 1e-6);
        EXPECT_NEAR(normals.front().y, c.normal.y, 1e-6);
    }
}

TEST(PhysicsAdapter, ShapesOfOneGroupNeverCollide)
{
    struct Case {
        cpGroup a, b;
        bool collide;
    };
    for (Case c : {Case{2, 2, false}, Case{0, 0, true}, Case{2, 4, true}, Case{2, 0, true}}) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
        Space space;
        cpBody* one = space.addBody(1, 100);
        cpBody* two = space.addBody(1, 100);
        space.addCircle(one, 10, 4, c.a);
        space.addCircle(two, 10, 4, c.b);
        physics::setPosition(two, cpv(5, 0));
        for (int f = 0; f < 10; ++f) space.frame(3, 1.0 / 180);
        const bool pushedApart = cpvdist(cpBodyGetPosition(one), cpBodyGetPosition(two)) > 5.5;
        EXPECT_EQ(pushedApart, c.collide);
    }
}

// Finite but far outside the world: refused with the caller's key like a
// number that is not one, so a body never reaches the float limit, and a
// step after the refusals runs as usual.
TEST(PhysicsAdapter, PositionsAndVelocitiesOutsideTheWorldAreRefusedWithTheCallersKey)
{
    Space space;
    cpBody* body = space.addBody(1, 10);
    physics::setPosition(body, cpv(100, 200));
    physics::setVelocity(body, cpv(30, -40));
    struct Case {
        cpVect v;
        bool position;  // else a velocity
        bool refused;
        const char* why;
    };
    const double w = physics::kWorldLimit, s = physics::kSpeedLimit;
    const Case cases[] = {
        {cpv(3.0e38, 0), true, true, "a position near the float limit"},
        {cpv(0, -1.0e12), true, true, "far below the world"},
        {cpv(w * 1.01, 0), true, true, "just past the bound"},
        {cpv(-w, w), true, false, "on the bound"},
        {cpv(0, 3.0e38), false, true, "a speed near the float limit"},
        {cpv(-s * 1.01, 0), false, true, "just past the speed limit"},
        {cpv(s, -s), false, false, "at the speed limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        LogCapture log;
        const cpVect before = c.position ? cpBodyGetPosition(body) : cpBodyGetVelocity(body);
        if (c.position)
            physics::setPosition(body, c.v, "peer position");
        else
            physics::setVelocity(body, c.v, "peer velocity");
        const cpVect after = c.position ? cpBodyGetPosition(body) : cpBodyGetVelocity(body);
        if (c.refused) {
            EXPECT_TRUE(cpveql(after, before));
            EXPECT_TRUE(log.contains(c.position ? "peer position" : "peer velocity"));
        } else {
            EXPECT_TRUE(cpveql(after, c.v));
            EXPECT_FALSE(log.contains("kept as it was"));
        }
    }
    EXPECT_FALSE(physics::isInWorld(cpv(NAN, 0)));
    EXPECT_FALSE(physics::isSaneVelocity(cpv(0, INFINITY)));
    physics::setPosition(body, cpv(0, 0));
    physics::setVelocity(body, cpv(0, 0));
    space.frame(3, 0.01);
    EXPECT_TRUE(physics::isInWorld(cpBodyGetPosition(body)));
}

// Two parts of a doll, joined as its limbs are (a pivot, a rotation limit
// and a stiff spring), the second set many turns from the first: the
// joints tear it back at speeds the solver does not hold, and the step
// keeps every body inside the world and the speed and spin limits, so the
// spatial hash never walks a box of cells the size of the float range.
// (Before, the step never came back: this suite has a CTest timeout.)
TEST(PhysicsAdapterStepGuard, JointsTornManyTurnsApartNeverLeaveTheWorldOrTheLimits)
{
    for (double turned : {5.0e4, 1.0e5, -1.0e5, 1.0e9}) {
        SCOPED_TRACE(turned);
        LogCapture log;
        Space space;
        physics::setGravity(space, cpv(0, -2500), "gravity");
        space.addGround(3);
        cpBody* torso = space.addBody(20, physics::momentForBox(20, 20, 40));
        cpBody* arm = space.addBody(4, physics::momentForBox(4, 8, 30));
        for (cpBody* b : {torso, arm}) {
            cpShape* box = physics::newBoxShape(b, 10, 30, "part");
            physics::addShape(space, box);
        }
        physics::setPosition(torso, cpv(0, 300));
        physics::setPosition(arm, cpv(0, 280));
        physics::setAngle(arm, turned);
        physics::addConstraint(space, cpPivotJointNew2(torso, arm, cpv(0, 15), cpv(0, 12)));
        physics::addConstraint(space, cpRotaryLimitJointNew(torso, arm, -M_PI / 2, M_PI / 2));
        physics::addConstraint(space, cpDampedRotarySpringNew(torso, arm, 0, 3.0e5, 100));
        physics::useSpatialHash(space, 1000, 40);
        for (int f = 0; f < 120; ++f) {
            space.frame(3, 1.0 / 180);
            for (cpBody* b : {torso, arm}) {
                ASSERT_TRUE(physics::isInWorld(cpBodyGetPosition(b)));
                ASSERT_TRUE(physics::isSaneVelocity(cpBodyGetVelocity(b)));
                ASSERT_LE(std::fabs(cpBodyGetAngularVelocity(b)), physics::kSpinLimit);
            }
        }
        EXPECT_LE(log.lines().size(), 6u);
    }
}

// The static and the moving shapes' hashes are sized apart. Resizing the
// moving shapes' hash empties it: a query before the next step must still
// find them, and contacts across the two hashes must still be made.
TEST(PhysicsAdapter, HashesSizedApartStillFindEveryShape)
{
    Space space;
    physics::setGravity(space, cpv(0, -1000), "gravity");
    space.addGround(3);
    cpBody* ball = space.addBody(1, physics::momentForBox(1, 20, 20));
    physics::setPosition(ball, cpv(100, 50));
    space.addCircle(ball, 10, 4, 0);
    physics::useSpatialHashes(space, 1000, 10, 3000, 10);

    int found = 0;
    cpSpacePointQuery(space, cpv(100, 50), 0, CP_SHAPE_FILTER_ALL,
                      [](cpShape*, cpVect, cpFloat, cpVect, void* n) { ++*static_cast<int*>(n); }, &found);
    EXPECT_EQ(found, 1);

    for (int f = 0; f < 120; ++f) space.frame(1, 1.0 / 60);
    EXPECT_NEAR(cpBodyGetPosition(ball).y, 10, 2);
}

TEST(PhysicsAdapter, BadNumbersAreRefusedWithAMessageInsteadOfStoppingTheProcess)
{
    LogCapture log;
    Space space;

    cpBody* zero = physics::newBody(0, 10, "vehicleMass");
    EXPECT_EQ(cpBodyGetMass(zero), 1);
    EXPECT_TRUE(log.contains("vehicleMass"));
    cpBody* nan = physics::newBody(1, NAN, "wheelMass");
    EXPECT_EQ(cpBodyGetMoment(nan), 1);
    EXPECT_TRUE(log.contains("wheelMass"));
    physics::addBody(space, zero);
    physics::addBody(space, nan);

    physics::setPosition(zero, cpv(NAN, 0));
    physics::setVelocity(zero, cpv(INFINITY, 0));
    physics::setAngle(zero, NAN);
    EXPECT_TRUE(cpveql(cpBodyGetPosition(zero), cpvzero));

    cpShape* circle = physics::newCircleShape(zero, INFINITY, cpvzero, "wheelRadius");
    EXPECT_EQ(cpCircleShapeGetRadius(circle), 1);
    physics::addShape(space, circle);
    const cpVect bad[3] = {{0, 0}, {NAN, 1}, {1, 0}};
    EXPECT_EQ(physics::newPolyShape(physics::staticBody(space), 3, bad, cpvzero, "ground"), nullptr);
    EXPECT_EQ(physics::newPolyShape(physics::staticBody(space), 0, bad, cpvzero, "ground"), nullptr);

    // A spin that became infinite is put back to 0 with one line.
    physics::setTorque(nan, INFINITY);
    EXPECT_EQ(physics::torque(nan), 0);
    log.clear();
    space.frame(3, 0.01);
    EXPECT_TRUE(std::isfinite(cpBodyGetAngularVelocity(nan)));

    physics::step(space, NAN);
    physics::step(space, 0);

    // Values the library would stop the process on: negative or not finite
    // grip, bounce and joint force.
    log.clear();
    cpShape* ground = space.addGround(3);
    physics::setFriction(ground, -1, "frictionOfGround");
    physics::setElasticity(ground, NAN, "elasticityOfGround");
    EXPECT_EQ(cpShapeGetFriction(ground), 0);
    EXPECT_EQ(cpShapeGetElasticity(ground), 0);
    EXPECT_TRUE(log.contains("frictionOfGround"));
    EXPECT_TRUE(log.contains("elasticityOfGround"));
    physics::setFriction(ground, 0.7, "frictionOfGround");
    EXPECT_DOUBLE_EQ(cpShapeGetFriction(ground), 0.7);
    cpConstraint* pin = cpPinJointNew(zero, nan, cpvzero, cpvzero);
    physics::addConstraint(space, pin);
    physics::setConstraintMaxForce(pin, -5, "maxWheelTorque");
    EXPECT_EQ(cpConstraintGetMaxForce(pin), 0);
    EXPECT_TRUE(log.contains("maxWheelTorque"));
    physics::setConstraintMaxForce(pin, INFINITY, "maxWheelTorque");
    EXPECT_EQ(cpConstraintGetMaxForce(pin), INFINITY);
    physics::setConstraintMaxForce(pin, 3e4, "maxWheelTorque");
    EXPECT_EQ(cpConstraintGetMaxForce(pin), 3e4);
}

TEST(PhysicsAdapter, ANegativeRadiusCircleTouchesNothing)
{
    Space space;
    physics::setGravity(space, cpv(0, -600), "gravity");
    space.addGround(3);
    cpBody* body = space.addBody(1, 100);
    cpShape* bumper = space.addCircle(body, -10, 4, 2);
    EXPECT_FALSE(physics::shapeCollides(bumper));
    EXPECT_EQ(physics::shapeGroup(bumper), 2);
    EXPECT_EQ(cpCircleShapeGetRadius(bumper), 10);
    physics::setPosition(body, cpv(0, 5));
    for (int f = 0; f < 30; ++f) space.frame(3, 1.0 / 180);
    EXPECT_LT(cpBodyGetPosition(body).y, 0) << "it falls through the ground";
}

// Adding, removing and sleeping inside a collision callback would stop the
// process: they happen once the step ends.
TEST(PhysicsAdapter, ChangesAskedDuringAStepHappenWhenItEnds)
{
    Space space;
    physics::setGravity(space, cpv(0, -600), "gravity");
    cpShape* ground = space.addGround(3);
    cpBody* ball = space.addBody(1, physics::momentForCircle(1, 0, 5, cpvzero));
    space.addCircle(ball, 5, 12, 2);
    physics::setPosition(ball, cpv(0, 4.9));

    struct Seen {
        cpSpace* space;
        cpBody* ball;
        cpShape* ground;
        cpBody* extra = nullptr;
        bool hit = false;
    } seen{space, ball, ground};
    physics::addCollisionHandler(
        space, 12, 3,
        [](cpArbiter*, cpSpace* s, void* data) -> cpBool {
            auto* seen = static_cast<Seen*>(data);
            if (seen->hit) return cpTrue;
            seen->hit = true;
            seen->extra = physics::newBody(1, 1, "extra");
            physics::addBody(s, seen->extra);
            physics::removeAndFreeShape(s, seen->ground);
            physics::sleepBody(seen->ball);
            return cpTrue;
        },
        nullptr, nullptr, nullptr, &seen);
    space.frame(3, 1.0 / 180);
    ASSERT_TRUE(seen.hit);
    EXPECT_TRUE(cpSpaceContainsBody(space, seen.extra));
    EXPECT_EQ(physics::shapeCount(space, true), 0);
    EXPECT_TRUE(cpBodyIsSleeping(ball));
}

TEST(PhysicsAdapter, InstallingAHandlerAgainReplacesItsDataAndKeepsItsFunctions)
{
    Space space;
    int first = 1, second = 2;
    auto begin = [](cpArbiter*, cpSpace*, void*) -> cpBool { return cpFalse; };
    cpCollisionHandler* a = physics::addCollisionHandler(space, 20, 3, begin, nullptr, nullptr, nullptr, &first);
    cpCollisionHandler* b = physics::addCollisionHandler(space, 20, 3, nullptr, nullptr, nullptr, nullptr, &second);
    EXPECT_EQ(a, b);
    EXPECT_EQ(b->userData, &second);
    EXPECT_EQ(b->beginFunc, static_cast<cpCollisionBeginFunc>(begin));
    EXPECT_NE(b->preSolveFunc, nullptr) << "a function not given keeps the library's default";
}

TEST(PhysicsAdapter, FreeingTheChildrenLeavesTheStaticBodyAndNothingElse)
{
    Space space;
    space.addGround(3);
    cpBody* a = space.addBody(1, 10);
    cpBody* b = space.addBody(1, 10);
    space.addCircle(a, 5, 10, 2);
    space.addCircle(b, 5, 11, 2);
    physics::setPosition(b, cpv(20, 0));
    physics::addConstraint(space, cpPinJointNew(a, b, cpvzero, cpvzero));
    physics::addConstraint(space, cpDampedSpringNew(a, b, cpvzero, cpvzero, 10, 5, 1));
    int owner = 0;
    physics::setBodyOwner(a, reinterpret_cast<Object*>(&owner));
    EXPECT_EQ(physics::bodyOwner(a), reinterpret_cast<Object*>(&owner));
    EXPECT_EQ(physics::bodyOwner(physics::staticBody(space)), nullptr);

    physics::freeSpaceChildren(space);
    int bodies = 0;
    cpSpaceEachBody(space, [](cpBody*, void* n) { ++*static_cast<int*>(n); }, &bodies);
    EXPECT_EQ(bodies, 0);
    EXPECT_EQ(physics::shapeCount(space, true) + physics::shapeCount(space, false), 0);
    // The space's own static body is still there and usable.
    space.addGround(3);
    EXPECT_EQ(physics::shapeCount(space, true), 1);
}

TEST(PhysicsAdapter, CollisionBiasGivesTenPercentCorrectionPerSubStep)
{
    struct Case {
        int steps;
        double bias;
    };
    for (Case c : {Case{1, std::pow(0.9, 60)}, Case{3, std::pow(0.9, 180)}, Case{0, std::pow(0.9, 60)}}) {
        EXPECT_DOUBLE_EQ(physics::collisionBiasForStepsPerFrame(c.steps), c.bias);
        // One sub-step at 60 frames a second leaves 90 % of the overlap.
        const int steps = c.steps < 1 ? 1 : c.steps;
        EXPECT_NEAR(std::pow(c.bias, 1.0 / (60.0 * steps)), 0.9, 1e-12);
    }
}

}  // namespace

namespace {
// A spin damping of -k x I x w worked out from the spin at each sub-step.
cpFloat spinDamping(cpBody* body, void* data)
{
    const cpFloat k = *static_cast<const cpFloat*>(data);
    return -k * cpBodyGetMoment(body) * cpBodyGetAngularVelocity(body);
}
}  // namespace

// The hook sees the spin of the sub-step it acts in: each sub-step takes its
// share off what the one before left, so the spin decays instead of
// reversing, and it is added to the held torque.
TEST(PhysicsAdapter, ASubStepTorqueIsWorkedOutFromTheSpinOfEachSubStep)
{
    struct Case {
        int steps;
        cpFloat h;
    };
    for (Case c : {Case{3, 1.0 / 180}, Case{3, 0.01}, Case{1, 0.01}}) {
        SCOPED_TRACE(c.h);
        Space space;
        cpFloat k = 100;
        cpBody* body = space.addBody(2, 50);
        physics::setAngularVelocity(body, 0.5);
        physics::setSubStepTorque(body, spinDamping, &k);
        cpFloat expected = 0.5;
        for (int i = 0; i < c.steps; ++i) expected *= 1 - k * c.h;
        space.frame(c.steps, c.h);
        EXPECT_NEAR(cpBodyGetAngularVelocity(body), expected, 1e-12);
        // With a held torque beside it: both act.
        physics::setTorque(body, 1000);
        const cpFloat before = cpBodyGetAngularVelocity(body);
        space.frame(1, c.h);
        EXPECT_NEAR(cpBodyGetAngularVelocity(body), before + (1000 / 50.0 - k * before) * c.h, 1e-9);
        physics::setSubStepTorque(body, nullptr, &k);
        physics::setTorque(body, 0);
        const cpFloat kept = cpBodyGetAngularVelocity(body);
        space.frame(1, c.h);
        EXPECT_DOUBLE_EQ(cpBodyGetAngularVelocity(body), kept);
    }
}

// A velocity the solver made non-finite must not reach the library's own
// checks, which stop the process: it is set to 0 with one line per body.
TEST(PhysicsAdapter, ANonFiniteVelocityIsResetAndLoggedOnce)
{
    for (bool spin : {false, true}) {
        SCOPED_TRACE(spin);
        LogCapture log;
        Space space;
        cpBody* body = space.addBody(2, 50);
        // Written past the setters, as the solver would.
        if (spin)
            body->w = NAN;
        else
            body->v = cpv(INFINITY, NAN);
        space.frame(3, 0.01);
        EXPECT_TRUE(std::isfinite(cpBodyGetVelocity(body).x) && std::isfinite(cpBodyGetVelocity(body).y));
        EXPECT_TRUE(std::isfinite(cpBodyGetAngularVelocity(body)));
        EXPECT_TRUE(log.contains("was not finite"));
        if (spin)
            body->w = INFINITY;
        else
            body->v = cpv(NAN, 0);
        log.clear();
        space.frame(1, 0.01);
        EXPECT_FALSE(log.contains("was not finite"));
        // A finite force that would make the velocity overflow.
        physics::setForce(body, cpv(1e308, 0));
        body->v = cpvzero;
        space.frame(1, 10);
        EXPECT_TRUE(std::isfinite(cpBodyGetVelocity(body).x));
    }
}

// A frame is stepped in sub-steps of about the length a 1/60 s frame gives
// them, whatever the frame rate, so the world moves alike at 30 and 60
// frames a second; a count of 0 freezes it, and a frame longer than six
// 1/60 s frames is cut short by the longest sub-step.
TEST(PhysicsAdapter, AFrameIsSteppedInSubStepsOfItsLengthAtSixtyFramesASecond)
{
    struct Row {
        float dt;
        unsigned steps;
        unsigned count;
        float length;
    };
    const Row rows[] = {
        {1.0f / 60, 3, 3, 1.0f / 180},  {0.016666f, 3, 3, 0.016666f / 3}, {0.016667f, 3, 3, 0.016667f / 3},
        {1.0f / 30, 3, 6, 1.0f / 180},  {1.0f / 45, 3, 4, 1.0f / 180},    {1.0f / 20, 3, 9, 1.0f / 180},
        {1.0f / 120, 3, 3, 1.0f / 360}, {0.25f, 3, 18, 0.01f},            {0.1f, 3, 18, 0.1f / 18},
        {1.0f / 60, 1, 1, 0.01f},       {1.0f / 30, 1, 2, 0.01f},         {1.0f / 30, 0, 0, 0},
        {0, 3, 3, 0},                   {-1, 3, 3, 0},                    {NAN, 3, 3, 0},
        {INFINITY, 3, 3, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "dt " << row.dt << ", " << row.steps << " steps");
        const physics::SubSteps s = physics::subStepsForFrame(row.dt, row.steps, 0.01f);
        EXPECT_EQ(s.count, row.count);
        EXPECT_FLOAT_EQ(s.length, row.length);
    }
}
