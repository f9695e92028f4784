// The vehicle described entirely by data, and the cannon ball, in a race
// scene over the ride test track.

#include "RideTestSupport.h"

#include "CannonBall.h"
#include "CCSprite.h"
#include "Plist.h"
#include "LevelManagement/LevelBuilder.h"
#include "LevelManagement/LevelVertices.h"
#include "Log.h"
#include "VehicleContainer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using ridetest::RideFixture;

// Fixture for a container built from an edited description. Each call of place() puts the changed
// entry into the application's vehicle configuration and then creates the container. A test that
// goes through several cases calls TearDown() and SetUp() itself between them, so that no case
// sees the race or configuration edits of the one before.
class DataDrivenVehicle : public RideFixture {
protected:
    // The fixture's "vehicle2", changed by `edit`, beside the shipped
    // entries; the race is built first (its player's bike reads "vehicle1").
    VehicleContainer* place(const std::function<void(PlistDictionary* entry)>& edit = {})
    {
        // A race that already stands is reused. Every failure in here returns nullptr, which the
        // tests stop on with an ASSERT.
        if (!game && !buildRace()) return nullptr;
        PlistDictionary* fixture = host::readPlistDictionaryFile(gametest::testData("vehicles/datadriven.plist"));
        EXPECT_NE(fixture, nullptr);
        if (!fixture) return nullptr;
        // The edit is made on a copy of the entry, so it reaches the vehicle under test but not
        // the dictionary read from the file.
        PlistDictionary* entry = deepCopy(fixture->dictionaryForKey("vehicle2"));
        if (edit) edit(entry);
        // The new configuration must be in place before the container is created: node() is given
        // no description, so the application's configuration is the way the edited entry gets to
        // it.
        PlistDictionary* vehicles = deepCopy(app->vehicleConfig());
        vehicles->setObject(entry, "vehicle2");
        app->setVehicleConfig(vehicles);
        container = Character::node<VehicleContainer>();
        if (container) objects->setObject(container, "datadriven");
        return container;
    }
    // Follows the keys down through nested dictionaries. Once a key is missing the result stays
    // nullptr for the rest of the path. The edits use the result unchecked, so the paths they name
    // have to exist in the fixture's entry.
    static PlistDictionary* at(PlistDictionary* d, std::initializer_list<const char*> path)
    {
        for (const char* key : path) d = d ? d->dictionaryForKey(key) : nullptr;
        return d;
    }
    CGPoint start() const { return game->levelContainer()->levelVertices()->vehicleStartPoint(); }

    void TearDown() override
    {
        container = nullptr;
        // A null game is also what makes the next place() build a new race.
        game = nullptr;
        RideFixture::TearDown();
    }

    // Holds a reference, so the plain pointer that place() returns stays good until TearDown().
    RefPtr<VehicleContainer> container;
};

cpFloat circleRadius(cpShape* s) { return cpCircleShapeGetRadius(s); }

// Everything the description gives, at scale 1 and 2: lengths, offsets,
// mounts, rest lengths and masses follow the scale; stiffness, damping and
// the motor's rate do not.
TEST_F(DataDrivenVehicle, BodiesShapesJointsAndSpritesAreBuiltAsDescribed)
{
    // Scale 1 alone could not tell a scaled value from one left as it was; the round at 2 does.
    for (const double s : {1.0, 2.0}) {
        SCOPED_TRACE(s);
        TearDown();
        SetUp();
        VehicleContainer* v = place([s](PlistDictionary* e) { e->setReal(s, "scale"); });
        ASSERT_NE(v, nullptr);
        VehiclePhysics* p = v->physics();
        const CGPoint at0 = start();
        // Bodies are placed this far above the start point on top of their own offset. At scale 2
        // the main body is expected 75 * 2 + 200 = 350 above it.
        const cpFloat lift = 100 * s;

        struct BodyCase {
            const char* name;
            cpFloat radius;  // 0: a box
            cpFloat width, height, mass, moment;
            cpFloat x, y;
            cpCollisionType type;
        };
        // Values are for scale 1. Moments grow with the cube of the scale, as mass grows with it
        // and area with its square. A wheel counts only 0.05 of its mass: 6 * 0.05 * 55 * 55 / 2 =
        // 453.75 at scale 1, and eight times that, 3630, at scale 2.
        const BodyCase bodies[] = {
            {"mainBody", 0, 260, 50, 30, cpMomentForBox(30 * s, 260 * s, 50 * s), 0, 75, 20},
            {"frontWheel", 55, 0, 0, 6, cpMomentForCircle(6 * s * 0.05, 0, 55 * s, cpvzero), 150, 0, 21},
            {"rearWheel", 55, 0, 0, 6, cpMomentForCircle(6 * s * 0.05, 0, 55 * s, cpvzero), -140, 0, 22},
            {"rider", 0, 30, 60, 2, cpMomentForBox(2 * s, 30 * s, 60 * s), -20, 130, 23},
        };
        ASSERT_EQ(p->bodies().size(), 6u) << "four bodies and two extra shapes";
        for (const BodyCase& c : bodies) {
            SCOPED_TRACE(c.name);
            ChipmunkBody* h = p->bodies().find(c.name);
            ASSERT_NE(h, nullptr);
            EXPECT_NEAR(cpBodyGetMass(h->body()), c.mass * s, 1e-9);
            // The tolerance is a fraction of the moment because the moments differ widely in size
            // between the bodies and the two scales.
            EXPECT_NEAR(cpBodyGetMoment(h->body()), c.moment, 1e-6 * c.moment);
            const cpVect pos = cpBodyGetPosition(h->body());
            EXPECT_NEAR(pos.x, at0.x + c.x * s, 1e-3);
            EXPECT_NEAR(pos.y, at0.y + c.y * s + lift, 1e-3);
            EXPECT_EQ(cpShapeGetCollisionType(h->shape()), c.type);
            // Chipmunk lets no two shapes of the same non-zero group collide, so the overlapping
            // parts of one vehicle do not push each other apart.
            EXPECT_EQ(cpShapeGetFilter(h->shape()).group, cpGroup(2));
            if (c.radius > 0) {
                EXPECT_NEAR(circleRadius(h->shape()), c.radius * s, 1e-9);
            } else {
                // The bounding box has the box's own width and height only while the body is not
                // rotated, so this also relies on the bodies being placed upright.
                const cpBB bb = cpShapeGetBB(h->shape());
                EXPECT_NEAR(bb.r - bb.l, c.width * s, 1e-6);
                EXPECT_NEAR(bb.t - bb.b, c.height * s, 1e-6);
            }
        }
        EXPECT_EQ(v->vehicleMainBody(), p->bodies().find("mainBody")->body());
        // The extra shapes have holders of their own among the bodies, but the holder's body is
        // the chassis. They add nothing to its mass, which was found above to be just 30 * s.
        for (const char* bumper : {"frontBumper", "rearBumper"}) {
            ChipmunkBody* h = p->bodies().find(bumper);
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(h->body(), v->vehicleMainBody());
            EXPECT_NEAR(circleRadius(h->shape()), 25 * s, 1e-9);
            EXPECT_NEAR(std::fabs(cpCircleShapeGetOffset(h->shape()).x), 130 * s, 1e-9);
            EXPECT_EQ(cpShapeGetCollisionType(h->shape()), cpCollisionType(20));
        }

        // Joints: their kind, bodies, anchors and lengths.
        ASSERT_EQ(p->constraints().size(), 7u);
        auto joint = [&](const char* name) { return p->constraints().find(name)->constraint(); };
        auto scaled = [s](cpVect v) { return cpvmult(v, s); };
        auto near = [](cpVect a, cpVect b) { return cpvdist(a, b) < 1e-6; };
        // The groove's ends are in the coordinates of its first body. The front wheel, as second
        // body, is held to the line between them and so can only travel along it.
        cpConstraint* groove = joint("frontGroove");
        ASSERT_TRUE(cpConstraintIsGrooveJoint(groove));
        EXPECT_TRUE(near(cpGrooveJointGetGrooveA(groove), scaled(cpv(110, -30))));
        EXPECT_TRUE(near(cpGrooveJointGetGrooveB(groove), scaled(cpv(150, -75))));
        EXPECT_EQ(cpConstraintGetBodyB(groove), p->bodies().find("frontWheel")->body());
        struct SpringCase {
            const char* name;
            cpVect mountA;
            double rest;
        };
        // The rest lengths match the distances between mounts and wheel centres as placed. The
        // rear mount is at (-60, 75) from the vehicle's origin and the wheel at (-140, 0), so 80
        // across and 75 down give 109.66; in front 40 and 75 give 85. The springs therefore start
        // practically unloaded.
        for (const SpringCase c : {SpringCase{"frontSpring", cpv(110, 0), 85}, SpringCase{"rearSpring", cpv(-60, 0), 109.66}}) {
            cpConstraint* spring = joint(c.name);
            ASSERT_TRUE(cpConstraintIsDampedSpring(spring));
            EXPECT_TRUE(near(cpDampedSpringGetAnchorA(spring), scaled(c.mountA)));
            EXPECT_NEAR(cpDampedSpringGetRestLength(spring), c.rest * s, 1e-4);
            EXPECT_EQ(cpDampedSpringGetStiffness(spring), 3000);
            EXPECT_EQ(cpDampedSpringGetDamping(spring), 120);
        }
        cpConstraint* pin = joint("riderSeat");
        ASSERT_TRUE(cpConstraintIsPinJoint(pin));
        EXPECT_TRUE(near(cpPinJointGetAnchorA(pin), scaled(cpv(-35, 25))));
        EXPECT_TRUE(near(cpPinJointGetAnchorB(pin), scaled(cpv(-15, -20))));
        // At scale 1 the chassis mount is at (0, 75) + (-35, 25) = (-35, 100) and the rider's at
        // (-20, 130) + (-15, -20) = (-35, 110), which are 10 apart.
        EXPECT_NEAR(cpPinJointGetDist(pin), 10 * s, 1e-6) << "measured between the mounts as placed";
        ChipmunkConstraint* motor = p->constraints().find("rearMotor");
        ASSERT_TRUE(cpConstraintIsSimpleMotor(motor->constraint()));
        EXPECT_EQ(cpSimpleMotorGetRate(motor->constraint()), 0);
        // The described limits are kept on the holder. The joint itself starts at rate 0 and with
        // no limit on its force, as the checks around this one show.
        EXPECT_EQ(motor->maxForce(), 1e6f);
        EXPECT_EQ(motor->maxRate(), 60.0f);
        EXPECT_EQ(cpConstraintGetMaxForce(motor->constraint()), INFINITY) << "the library's default limit";
        for (const auto& [name, holder] : p->constraints().items())
            EXPECT_EQ(cpConstraintGetSpace(holder->constraint()), game->space()) << name;

        // Sprites: top-level ones scaled and carried by their bodies' shapes,
        // the fork on the chassis sprite, not scaled.
        VehicleGraphics* g = v->graphics();
        CCNode* batch = game->levelContainer()->getChildByTag(VehicleGraphics::kBatchTag);
        ASSERT_NE(batch, nullptr);
        for (const char* name : {"body", "frontWheel", "rearWheel", "rider"}) {
            TolvaneSprite* sprite = g->sprites().find(name);
            ASSERT_NE(sprite, nullptr) << name;
            EXPECT_EQ(sprite->parent(), batch) << name;
            EXPECT_FLOAT_EQ(sprite->scale(), float(s)) << name;
        }
        EXPECT_EQ(cpShapeGetUserData(p->bodies().find("mainBody")->shape()), g->sprites().find("body"));
        EXPECT_EQ(cpShapeGetUserData(p->bodies().find("rearWheel")->shape()), g->sprites().find("rearWheel"));
        // A bumper moves with the chassis body, whose main shape already carries the sprite, so
        // its own shape has none.
        EXPECT_EQ(cpShapeGetUserData(p->bodies().find("frontBumper")->shape()), nullptr);
        TolvaneSprite* fork = g->sprites().find("fork");
        ASSERT_NE(fork, nullptr);
        EXPECT_EQ(fork->parent(), g->sprites().find("body"));
        // The fork is a child of the chassis sprite and takes on its parent's scale when drawn.
        // Scaling its own size or position too would count the scale twice, so the values here are
        // the same in both rounds.
        EXPECT_FLOAT_EQ(fork->scaleX(), 1.0f);
        EXPECT_EQ(fork->position(), CGPointMake(262, 56));
        EXPECT_FLOAT_EQ(fork->initialX(), 262);
        EXPECT_FLOAT_EQ(fork->rotation(), -23);
        EXPECT_FLOAT_EQ(fork->vertexZ(), -205);
        ASSERT_EQ(g->dynamicSprites().size(), 1u);
        EXPECT_EQ(fork->bodyA(), v->vehicleMainBody());
        EXPECT_EQ(fork->bodyB(), p->bodies().find("frontWheel")->body());
        // Also as described in both rounds, unlike the joint anchors, which were multiplied by the
        // scale.
        EXPECT_FLOAT_EQ(fork->offsetFromBodyAx(), 110);
        EXPECT_TRUE(fork->isDynamicScale());
    }
}

// What cannot be built is left out with a log line; the rest still is.
TEST_F(DataDrivenVehicle, UnusableEntriesAreLeftOutAndLogged)
{
    // The counts are what remains of six body holders and seven joints. A body that is left out
    // takes the joints that need it along: without the front wheel there are five holders and five
    // joints. Its sprite stays, since sprites are built from their own entries.
    struct Case {
        const char* name;
        std::function<void(PlistDictionary*)> edit;
        const char* logged;
        std::size_t bodies, constraints;
        std::vector<std::string> sprites;
    } const cases[] = {
        {"constraint naming a missing body",
         [](PlistDictionary* e) { at(e, {"physics", "constraints", "riderSeat"})->setString("nobody", "bodyB"); },
         "riderSeat", 6, 6, {"body", "frontWheel", "rearWheel", "rider", "fork"}},
        {"circle without inertiaScale",
         [](PlistDictionary* e) { at(e, {"physics", "vehicleBodyPhysics", "frontWheel"})->removeObjectForKey("inertiaScale"); },
         "frontWheel", 5, 5, {"body", "frontWheel", "rearWheel", "rider", "fork"}},
        {"body of no mass",
         [](PlistDictionary* e) { at(e, {"physics", "vehicleBodyPhysics", "rider"})->setReal(0, "mass"); },
         "rider", 5, 5, {"body", "frontWheel", "rearWheel", "rider", "fork"}},
        {"shape on a missing body",
         [](PlistDictionary* e) { at(e, {"physics", "additionalShapes", "rearBumper"})->setString("wing", "bodyName"); },
         "rearBumper", 5, 7, {"body", "frontWheel", "rearWheel", "rider", "fork"}},
        {"orphan child sprite",
         [](PlistDictionary* e) { at(e, {"graphics", "sprites", "fork"})->setString("frame", "parentName"); },
         "fork", 6, 7, {"body", "frontWheel", "rearWheel", "rider"}},
        {"unknown joint type and entries that are not dictionaries",
         [](PlistDictionary* e) {
             // Three edits in one case, of which only the unknown type costs anything: riderKnee
             // is lost, so seven joints become six. The two "spare" entries are a string and a
             // number where a dictionary belongs, and must be passed over without changing either
             // count.
             at(e, {"physics", "constraints", "riderKnee"})->setString("weld", "type");
             at(e, {"physics", "vehicleBodyPhysics"})->setString("wheel", "spare");
             at(e, {"physics", "constraints"})->setReal(1, "spare");
         },
         "weld", 6, 6, {"body", "frontWheel", "rearWheel", "rider", "fork"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // Capturing starts after SetUp() and before place(), so that the messages written while
        // the vehicle is built are among those searched.
        LogCapture log;
        VehicleContainer* v = place(c.edit);
        ASSERT_NE(v, nullptr);
        EXPECT_TRUE(log.contains(c.logged));
        EXPECT_EQ(v->physics()->bodies().size(), c.bodies);
        EXPECT_EQ(v->physics()->constraints().size(), c.constraints);
        std::vector<std::string> sprites;
        for (const auto& [name, sprite] : v->graphics()->sprites().items()) sprites.push_back(name);
        // Order counts as well as names: the fork comes last, after the sprite it is a child of.
        EXPECT_EQ(sprites, c.sprites);
    }
    // Without a fork body the fork sprite cannot stretch.
    TearDown();
    SetUp();
    // No body is called "none", so the fork has nothing to stretch towards. The sprite itself must
    // still be there, as the check below looks it up and uses it.
    VehicleContainer* v = place([](PlistDictionary* e) {
        at(e, {"graphics", "dynamicSpriteSettings", "fork"})->setString("none", "physicsBodyB");
    });
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(v->graphics()->sprites().find("fork")->isDynamicScale());
}

// Left alone on the track's start platform the bike settles on its wheels
// and stays there; its sprites follow the bodies and the fork stretches
// between the chassis and the front wheel.
TEST_F(DataDrivenVehicle, StandsOnFlatGroundWithItsSpritesFollowing)
{
    VehicleContainer* v = place();
    ASSERT_NE(v, nullptr);
    // Copied once before any physics step, so the sprite must match the body's starting position
    // exactly and not just closely.
    game->copyBodiesToSprites();
    VehicleGraphics* g = v->graphics();
    auto bodyOf = [&](const char* name) { return v->physics()->bodies().find(name)->body(); };
    auto spriteAt = [&](const char* name) { return g->sprites().find(name)->position(); };
    const cpVect chassis0 = cpBodyGetPosition(bodyOf("mainBody"));
    EXPECT_EQ(spriteAt("body"), CGPointMake(float(chassis0.x), float(chassis0.y)));

    // Each frame draws, which copies the bodies' poses onto their sprites.
    for (int i = 0; i < 600; ++i) {
        // 600 frames of 1/60 s make ten seconds, time for the drop from the placing height and the
        // swinging of the springs to die down.
        frame(1.0f / 60);
        game->copyBodiesToSprites();
    }
    const cpVect chassis = cpBodyGetPosition(bodyOf("mainBody"));
    for (const char* wheel : {"frontWheel", "rearWheel"}) {
        // A wheel of radius 55 resting on ground at the start point's height has its centre 55
        // above it. The margin of 20 accepts centres between 35 and 75 above.
        const cpVect w = cpBodyGetPosition(bodyOf(wheel));
        // The wheels stand about on the start point's height, not below it.
        EXPECT_GT(w.y, start().y + 55 - 20) << wheel;
        EXPECT_LT(w.y, start().y + 55 + 20) << wheel;
        EXPECT_LT(cpvlength(cpBodyGetVelocity(bodyOf(wheel))), 5) << wheel;
    }
    EXPECT_GT(chassis.y, cpBodyGetPosition(bodyOf("frontWheel")).y) << "upright";
    // In radians, about 17 degrees either way.
    EXPECT_LT(std::fabs(cpBodyGetAngle(bodyOf("mainBody"))), 0.3);
    const CGPoint shown = spriteAt("body");
    EXPECT_NEAR(shown.x, chassis.x, 1.0);
    EXPECT_NEAR(shown.y, chassis.y, 1.0);
    EXPECT_EQ(v->currentPoint(), CGPointMake(float(chassis.x), float(chassis.y)));

    TolvaneSprite* fork = g->sprites().find("fork");
    const cpFloat distance = cpvdist(chassis, cpBodyGetPosition(bodyOf("frontWheel")));
    // The stretch is the distance between the two body centres divided by the picture's height. As
    // placed, 150 across and 75 down make that distance about 167.7; the settled one is measured
    // here.
    EXPECT_NEAR(fork->scaleY(), distance / fork->contentSize().height, 1e-4);
    // A sprite that was never stretched would still be at exactly 1.
    EXPECT_NE(fork->scaleY(), 1.0f);
}

// ---- The cannon ball ------------------------------------------------------

class Cannon : public RideFixture {
protected:
    CannonBall* makeBall()
    {
        if (!buildRace()) return nullptr;
        ball = CCNode::node<CannonBall>();
        if (!ball) return nullptr;
        // As in a running race: the ball's timers run once it has entered.
        game->addChild(ball);
        ball->onEnter();
        return ball;
    }
    // A cannon body outside the space, at `p`, pointing along `angle`.
    cpBody* cannon(cpVect p, double angle, cpVect v)
    {
        cpBody* body = physics::newBody(100, 100, "cannon");
        physics::setPosition(body, p);
        physics::setAngle(body, angle);
        physics::setVelocity(body, v);
        // The body is in no space, so the fixture keeps it and frees it in TearDown().
        cannons.push_back(body);
        return body;
    }
    void TearDown() override
    {
        for (cpBody* c : cannons) physics::freeBody(c);
        ball = nullptr;
        RideFixture::TearDown();
    }
    RefPtr<CannonBall> ball;
    std::vector<cpBody*> cannons;
};

TEST_F(Cannon, AShotAddsTheMuzzleVelocityToTheCannonsOwn)
{
    ASSERT_NE(makeBall(), nullptr);
    EXPECT_EQ(ball->state(), 0);
    EXPECT_FALSE(ball->cannonBallSprite()->visible());
    EXPECT_EQ(cpBodyGetMass(ball->cannonBallBody()), 50);
    EXPECT_EQ(cpBodyGetMoment(ball->cannonBallBody()), 4900);
    // Each expected velocity is the cannon's own, plus 3200 along its angle, plus 80 straight up
    // whatever the angle. Moving and pointing up: (300, -50) + (0, 3200) + (0, 80) = (300, 3230).
    // Pointing down, the 80 works against the shot: -3200 + 80 = -3120.
    struct Case {
        const char* name;
        double angle;
        cpVect cannonVelocity, expected;
    } const cases[] = {
        {"still, straight up", M_PI / 2, cpvzero, cpv(0, 3280)},
        {"moving, straight up", M_PI / 2, cpv(300, -50), cpv(300, 3230)},
        {"still, level", 0, cpvzero, cpv(3200, 80)},
        {"moving, straight down", -M_PI / 2, cpv(-20, 0), cpv(-20, -3120)},
    };
    unsigned lastSound = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cpBody* body = cannon(cpv(500, 900), c.angle, c.cannonVelocity);
        // The same ball is fired again while it still has the speed of the last shot. The exact
        // values below therefore also show that a shot replaces the ball's velocity and does not
        // add to it.
        ball->fireCannonFromCannonBody(body);
        const cpVect v = cpBodyGetVelocity(ball->cannonBallBody());
        EXPECT_NEAR(v.x, c.expected.x, 1e-6);
        EXPECT_NEAR(v.y, c.expected.y, 1e-6);
        EXPECT_EQ(cpBodyGetPosition(ball->cannonBallBody()), cpv(500, 900));
        EXPECT_EQ(ball->state(), 1);
        EXPECT_TRUE(ball->cannonBallSprite()->visible());
        // One boom per shot, each its own sound.
        EXPECT_NE(ball->fireSoundId(), 0u);
        EXPECT_NE(ball->fireSoundId(), lastSound);
        lastSound = ball->fireSoundId();
    }
}

// Fired at the ground it notes the contact; 4 s after the last shot it is
// parked, still, with its state kept; the rolling torque follows the spin.
TEST_F(Cannon, GroundContactParkingAndRollingResistance)
{
    ASSERT_NE(makeBall(), nullptr);
    const CGPoint s = game->levelContainer()->levelVertices()->vehicleStartPoint();
    // Aimed down, the ball leaves at 3120 and covers the 400 to the start point's height in about
    // 0.13 s, well within the one second of frames that follows.
    cpBody* down = cannon(cpv(s.x + 300, s.y + 400), -M_PI / 2, cpvzero);
    ball->fireCannonFromCannonBody(down);
    frame(1.0f / 60, 60);
    EXPECT_EQ(ball->state(), 2) << "touched the ground";

    // A second shot 2 s after the first restarts the 4 s wait.
    frame(1.0f / 60, 60);
    ball->fireCannonFromCannonBody(cannon(cpv(s.x + 300, s.y + 400), M_PI / 2, cpvzero));
    EXPECT_EQ(ball->state(), 1);
    // 150 frames are 2.5 s. By then 4.5 s have passed since the first shot, so a wait still
    // counted from that one would already have parked the ball.
    frame(1.0f / 60, 150);
    EXPECT_GT(cpvdist(cpBodyGetPosition(ball->cannonBallBody()), cpvzero), 100) << "not parked 2.5 s after the shot";
    LevelBuilder* builder = game->levelContainer()->levelBuilder();
    const CGPoint storage = builder ? builder->cannonBallStoragePoint() : CGPointZero;
    bool parked = false;
    // Runs from 2.5 s to at most 4.5 s after the second shot and stops at the frame that parks the
    // ball, expected after about 90 frames.
    for (int i = 0; i < 120 && !parked; ++i) {
        frame(1.0f / 60);
        parked = cpvdist(cpBodyGetPosition(ball->cannonBallBody()), cpv(storage.x, storage.y)) < 1;
    }
    ASSERT_TRUE(parked) << "at the storage point within a frame of 4 s after the second shot";
    // The second shot had set the state back to 1, so 2 means that the ball made contact again
    // before it was parked.
    EXPECT_EQ(ball->state(), 2) << "the state is kept";
    // Parked once more by hand, so that the exact zeros below are read before another physics step
    // can act on the ball.
    ball->moveCannonBallOffScreen(0);
    EXPECT_EQ(cpBodyGetVelocity(ball->cannonBallBody()), cpvzero);
    EXPECT_EQ(cpBodyGetAngularVelocity(ball->cannonBallBody()), 0);
    EXPECT_EQ(physics::force(ball->cannonBallBody()), cpvzero);
    EXPECT_EQ(physics::torque(ball->cannonBallBody()), 0);

    // The rolling torque is set from the spin each frame and acts in every
    // sub-step of the physics.
    cpBody* b = ball->cannonBallBody();
    // High above the track, so that no contact changes the spin while it is measured.
    physics::setPosition(b, cpv(s.x + 300, s.y + 5000));
    physics::setAngularVelocity(b, 30);
    ball->tick(0);
    // 30 * 4900 / -150 = -980. The sign is opposite to the spin, so the torque slows the ball, and
    // more strongly the faster it turns.
    EXPECT_DOUBLE_EQ(physics::torque(b), 30 * 4900 / -150.0);
    // A third of a 1/60 s frame, so the three steps below make up one frame with a single tick
    // before them.
    const cpFloat h = 1.0 / 180;
    for (int i = 0; i < 3; ++i) {
        const cpFloat w0 = cpBodyGetAngularVelocity(b);
        physics::step(game->space(), h);
        // Chipmunk multiplies the spin by damping to the power of the step's length and then adds
        // torque / moment * step. Here the torque takes off 980 / 4900 = 0.2 per second, about
        // 0.0011 a step. Chipmunk's standard velocity update clears the torque after each step, so
        // steps two and three show that it is still applied.
        const cpFloat kept = w0 * std::pow(cpSpaceGetDamping(game->space()), h);
        EXPECT_NEAR(cpBodyGetAngularVelocity(b), kept + 30 * 4900 / -150.0 / 4900 * h, 1e-9) << "sub-step " << i;
    }
    // The spin has dropped since the last tick, so the torque must be worked out anew from the
    // lower value and not stay at -980.
    ball->tick(0);
    EXPECT_DOUBLE_EQ(physics::torque(b), cpBodyGetAngularVelocity(b) * 4900 / -150.0);
}

}  // namespace
