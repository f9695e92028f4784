// The crash: the damage check and its timers, the explosion that throws the
// rider off, the rag doll itself, the other device's crash, and the engine
// sound's pitch and gain.

#include "RideTestSupport.h"
#include "PeerPacketSupport.h"

#include "BearRagDoll.h"
#include "CCSpriteFrameCache.h"
#include "CCScheduler.h"
#include "LevelManagement/LevelBuilder.h"
#include "HostGL.h"
#include "Log.h"
#include "ComputerVehicleLayer.h"
#include "EncryptedFileManager.h"
#include "PeerPacket.h"
#include "Support/GameAppDelegate.h"
#include "Support/TolvaneSprite.h"
#include "TolvaneGameKitManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

using peertest::hostTwoPlayerRace;
using peertest::PacketRecordingManager;
using ridetest::RideFixture;

class VehicleCrash : public RideFixture {
protected:
    // Frames through the scheduler, which runs the gameplay layer's update
    // and the vehicle's one-shot timers alike.
    void tick(float dt, int n = 1)
    {
        for (int i = 0; i < n; ++i) CCScheduler::sharedScheduler()->tick(dt);
    }

    // Turns the whole bike half a turn about the chassis and lifts it, so it
    // falls onto the rider's helmet.
    void turnOver(double lift)
    {
        cpBody* chassis = vehicle->vehicleBody();
        const cpVect c = cpBodyGetPosition(chassis);
        for (cpBody* body : {chassis, vehicle->frontWheelBody(), vehicle->rearWheelBody()}) {
            const cpVect d = cpvsub(cpBodyGetPosition(body), c);
            physics::setPosition(body, cpv(c.x - d.x, c.y - d.y + lift));
            physics::setAngle(body, cpBodyGetAngle(body) + M_PI);
            physics::setVelocity(body, cpv(0, -400));
            physics::setAngularVelocity(body, 0);
        }
    }

    // Ticks until the crash sequence starts; the number of ticks it took.
    int untilCrash(float dt, int most)
    {
        for (int i = 1; i <= most; ++i) {
            tick(dt);
            if (vehicle->isExplodingVehicle()) return i;
        }
        return -1;
    }
};

// Explosion 0.1 s after the sequence starts, the try-again menu 1.0 s after;
// the rider circle leaves the space, the camera follows the torso.
TEST_F(VehicleCrash, AHelmetLandingExplodesTheBikeAndOffersToTryAgain)
{
    ASSERT_NE(buildRace(), nullptr);
    ASSERT_NE(vehicle->player1RagDoll(), nullptr);
    tick(1.0f / 60, 60);
    EXPECT_FALSE(vehicle->isExplodingVehicle());
    turnOver(250);
    ASSERT_GT(untilCrash(1.0f / 60, 240), 0);
    const int shapes = physics::shapeCount(game->space(), false);
    EXPECT_FALSE(vehicle->isVehicleExploded());

    // The scheduler counts a timer from its first tick, one frame late at most.
    const float dt = 1.0f / 60;
    double t = 0;
    while (!vehicle->isVehicleExploded() && t < 1) {
        tick(dt);
        t += dt;
    }
    EXPECT_GE(t, 0.1 - 1e-4);
    EXPECT_LE(t, 0.1 + 2 * dt + 1e-4);
    EXPECT_EQ(vehicle->vehicleRaceState(), VehicleLayer::kExploded);
    EXPECT_EQ(vehicle->driverShape(), nullptr);
    EXPECT_EQ(physics::shapeCount(game->space(), false), shapes - 1);
    EXPECT_FALSE(hud->isUserControlsEnabled());
    EXPECT_FALSE(vehicle->dynamicDriver()->visible());
    EXPECT_FALSE(vehicle->isVehicleEngineRunning());
    EXPECT_FALSE(cpBodyIsSleeping(vehicle->player1RagDoll()->bearTorso()));
    EXPECT_TRUE(vehicle->player1RagDoll()->sprite(BearRagDoll::kHead)->visible());

    while (!hud->isLevelFailed() && t < 2) {
        tick(dt);
        t += dt;
    }
    EXPECT_GE(t, 1.0 - 1e-4);
    EXPECT_LE(t, 1.0 + 2 * dt + 1e-4);

    // The camera's point is the torso's.
    tick(1.0f / 60);
    const cpVect torso = cpBodyGetPosition(vehicle->player1RagDoll()->bearTorso());
    EXPECT_NEAR(vehicle->currentPoint().x, torso.x, 1e-3);
    EXPECT_NEAR(vehicle->currentPoint().y, torso.y, 1e-3);
    // Two more seconds: nothing else happens twice, every number stays one.
    tick(1.0f / 60, 120);
    EXPECT_EQ(physics::shapeCount(game->space(), false), shapes - 1);
    EXPECT_TRUE(std::isfinite(cpBodyGetPosition(vehicle->player1RagDoll()->bearTorso()).y));
}

// A throttle held down when the bike blows up: switching the pads off lets
// go of it, and the riderless bike rolls on without drive.
TEST_F(VehicleCrash, APedalHeldAtTheExplosionIsLetGoAndTheBikeCoasts)
{
    ASSERT_NE(buildRace(), nullptr);
    hud->setIsUserControlsEnabled(true);
    // The pad as the HUD keeps it (this fixture's HUD may start without one).
    PlistDictionary* pads = hud->userControls();
    if (!pads->dictionaryForKey("throttle")) pads->setObject(PlistDictionary::dictionary(), "throttle");
    PlistDictionary* throttle = pads->dictionaryForKey("throttle");
    throttle->setBool(true, "touchDown");
    tick(1.0f / 60, 10);
    ASSERT_GT(vehicle->vehicleSpeedCommand(), 0);
    vehicle->explodeVehicleConstraints(0);
    ASSERT_TRUE(vehicle->isVehicleExploded());
    EXPECT_FALSE(throttle->boolForKey("touchDown"));
    tick(1.0f / 60, 10);
    EXPECT_EQ(vehicle->vehicleSpeedCommand(), 0);
    EXPECT_EQ(vehicle->gasPedalValue(), 0);
    EXPECT_FALSE(vehicle->isGasPedal());
}

TEST_F(VehicleCrash, WithTheRandomDelayTheBikeExplodesWithinElevenSecondsAndNoMenuComes)
{
    useVehicle([](PlistDictionary* entry) {
        entry->dictionaryForKey("physics")->dictionaryForKey("damage")->setBool(true, "isRandomDelayToExplodeAfterCrash");
    });
    ASSERT_NE(buildRace(), nullptr);
    tick(1.0f / 60, 60);
    turnOver(250);
    ASSERT_GT(untilCrash(1.0f / 60, 240), 0);
    tick(0.99f);
    EXPECT_FALSE(vehicle->isVehicleExploded());
    double waited = 0.99;
    while (!vehicle->isVehicleExploded() && waited < 12) {
        tick(0.1f);
        waited += 0.1;
    }
    EXPECT_TRUE(vehicle->isVehicleExploded());
    EXPECT_LT(waited, 11.1);
    tick(0.5f, 4);
    EXPECT_FALSE(hud->isLevelFailed());
}

// The rider-impact lock runs out after half a second, thirty frames at 60
// frames a second and fifteen at 30: a gentle touch does not make the rider
// crash-proof, and shields it as long at either rate (thirty frames were a
// whole second at 30).
TEST_F(VehicleCrash, TheRiderImpactLockRunsOutAfterHalfASecondAtEitherRate)
{
    for (float dt : {1.0f / 60, 1.0f / 30}) {
        SCOPED_TRACE(dt);
        TearDown();
        SetUp();
        ASSERT_NE(buildRace(), nullptr);
        tick(dt, static_cast<int>(0.5f / dt + 0.5f));
        turnOver(250);
        int frames = 0;
        for (int i = 0; i < 240 && vehicle->secondsCannotHitFrontTop() == 0; ++i) tick(dt);
        ASSERT_GT(vehicle->secondsCannotHitFrontTop(), 0);
        // Locked in the frame of the touch and on until half a second of
        // frames has passed, counted from the touch.
        while (vehicle->secondsCannotHitFrontTop() > 0 && frames < 240) {
            tick(dt);
            ++frames;
        }
        EXPECT_EQ(frames, static_cast<int>(0.5f / dt + 0.5f) - 1);
    }
}

// The doll comes out 100 above an upright bike and 120 behind one on its
// back, with the chassis velocity; the torso takes the chassis angle.
TEST_F(VehicleCrash, TheDollIsThrownFromBesideTheChassisWithItsVelocity)
{
    for (bool upright : {true, false}) {
        SCOPED_TRACE(upright);
        ASSERT_NE(buildRace(), nullptr);
        cpBody* chassis = vehicle->vehicleBody();
        physics::setAngle(chassis, upright ? 0.3 : 2.0);
        physics::setVelocity(chassis, cpv(700, -50));
        vehicle->explodeVehicle(0);
        BearRagDoll* doll = vehicle->player1RagDoll();
        ASSERT_NE(doll, nullptr);
        const cpVect c = cpBodyGetPosition(chassis);
        const cpVect from = upright ? cpv(c.x, c.y + 100) : cpv(c.x - 120, c.y);
        const cpVect torso = cpBodyGetPosition(doll->bearTorso());
        EXPECT_NEAR(torso.x, from.x, 1e-3);
        EXPECT_NEAR(torso.y, from.y + doll->partSize(BearRagDoll::kTorso).height / 2, 1e-3);
        for (int p = 0; p < BearRagDoll::kPartCount; ++p) {
            const cpVect v = cpBodyGetVelocity(doll->body(static_cast<BearRagDoll::Part>(p)));
            EXPECT_DOUBLE_EQ(v.x, 700);
            EXPECT_DOUBLE_EQ(v.y, -50);
        }
        EXPECT_DOUBLE_EQ(cpBodyGetAngle(doll->bearTorso()), cpBodyGetAngle(chassis));
        // A second explosion changes nothing.
        vehicle->explodeVehicle(0);
        EXPECT_NEAR(cpBodyGetPosition(doll->bearTorso()).x, from.x, 1e-3);
        vehicle = nullptr;
        scene->cleanup();
        scene = nullptr;
        ReleasePool::drain();
    }
}

TEST_F(VehicleCrash, TheOtherDevicesCrashThrowsItsDollAndANonNumberChangesNothing)
{
    ASSERT_NE(buildRace(), nullptr);
    RefPtr<BearRagDoll> remote =
        made<BearRagDoll>([](BearRagDoll* d) { return d->initWithZVertex(-385, 1, ccColor3B{255, 255, 255}, 2); });
    ASSERT_NE(remote, nullptr);
    vehicle->setPlayer2RagDoll(remote);
    const cpVect parked = cpBodyGetPosition(remote->bearTorso());
    {
        LogCapture log;
        vehicle->player2CrashedWithPosition(CGPointMake(NAN, 0), CGPointMake(1, 1), 0);
        vehicle->player2CrashedWithPosition(CGPointMake(0, 0), CGPointMake(1, 1), INFINITY);
        EXPECT_TRUE(log.contains("refused"));
        // Finite but far outside the world: the doll would fly off for good.
        log.clear();
        vehicle->player2CrashedWithPosition(CGPointMake(3.0e38f, 0), CGPointMake(1, 1), 0);
        vehicle->player2CrashedWithPosition(CGPointMake(900, 400), CGPointMake(-3.0e38f, 1), 0);
        vehicle->player2CrashedWithPosition(CGPointMake(900, 400), CGPointMake(1, 1), 1.0e30f);
        EXPECT_EQ(log.lines().size(), 3u);
        EXPECT_TRUE(log.contains("outside the world"));
    }
    EXPECT_TRUE(cpBodyIsSleeping(remote->bearTorso()));
    EXPECT_EQ(cpBodyGetPosition(remote->bearTorso()).x, parked.x);

    vehicle->player2CrashedWithPosition(CGPointMake(900, 400), CGPointMake(300, 20), 0.5f);
    EXPECT_FALSE(cpBodyIsSleeping(remote->bearTorso()));
    EXPECT_NEAR(cpBodyGetPosition(remote->bearTorso()).x, 900, 1e-3);
    EXPECT_DOUBLE_EQ(cpBodyGetVelocity(remote->bearTorso()).x, 300);
    EXPECT_NEAR(cpBodyGetAngle(remote->bearTorso()), 0.5, 1e-6);
    EXPECT_NEAR(cpBodyGetAngle(remote->body(BearRagDoll::kHead)), 0.5, 1e-6);
    EXPECT_FALSE(vehicle->isVehicleExploded());
}

// A crash message as the other device sends it.
std::vector<uint8_t> crashPacket(double px, double py, double vx, double vy, double angle)
{
    PlistDictionary* d = PlistDictionary::dictionary();
    d->setReal(px, "px");
    d->setReal(py, "py");
    d->setReal(vx, "vx");
    d->setReal(vy, "vy");
    d->setReal(angle, "angle");
    return peertest::packetFromTheOtherDevice(peerpacket::kPlayer2Crashed, d);
}

// The player's thrown rider wears what the rider on the bike wears: the
// player's livery alone; in a two-player race the light pictures in the
// player's colour, as the other screen throws it, and the other player's
// doll the light pictures in that player's colour. (The player's doll was
// once thrown in the light pictures.)
TEST_F(VehicleCrash, ThePlayersThrownRiderWearsWhatTheRiderWears)
{
    struct Case {
        const char* who;
        bool twoPlayers;
        bool player;  // the player's doll, or the other player's
        std::string pictures;
        ccColor3B colour;
    };
    const ccColor3B white{255, 255, 255};
    for (const Case& c : {Case{"player alone", false, true, BearRagDoll::kLiveryPictures, white},
                          Case{"host", true, true, BearRagDoll::kLightPictures, VehicleLayer::twoPlayerTint(true)},
                          Case{"other player", true, false, BearRagDoll::kLightPictures, VehicleLayer::twoPlayerTint(false)}}) {
        SCOPED_TRACE(c.who);
        RefPtr<PacketRecordingManager> manager = c.twoPlayers ? hostTwoPlayerRace(app) : nullptr;
        ASSERT_NE(buildRace(), nullptr);
        BearRagDoll* doll = c.player ? vehicle->player1RagDoll() : vehicle->player2RagDoll();
        ASSERT_NE(doll, nullptr);
        for (int p = 0; p < BearRagDoll::kPartCount; ++p) {
            const auto part = static_cast<BearRagDoll::Part>(p);
            const std::string& name = doll->frameName(part);
            EXPECT_EQ(name.rfind(c.pictures + "-", 0), 0u) << name;
            CCSpriteFrame* frame = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name);
            ASSERT_NE(frame, nullptr) << name;
            EXPECT_TRUE(doll->sprite(part)->isFrameDisplayed(frame)) << name;
            const ccColor3B got = doll->sprite(part)->color();
            EXPECT_TRUE(got.r == c.colour.r && got.g == c.colour.g && got.b == c.colour.b) << name;
        }
    }
}

// In a two-player race: the other device's crash (message 25) hides its
// rider, throws its doll and tells the HUD, while one with a value that is
// not a number changes nothing; the local crash goes out exactly once.
TEST_F(VehicleCrash, InATwoPlayerRaceEachCrashCrossesOnce)
{
    RefPtr<PacketRecordingManager> manager = hostTwoPlayerRace(app);
    ASSERT_NE(buildRace(), nullptr);
    ComputerVehicleLayer* remote = vehicle->player2ComputerVehicle();
    BearRagDoll* doll = vehicle->player2RagDoll();
    ASSERT_NE(remote, nullptr);
    ASSERT_NE(doll, nullptr);
    ASSERT_NE(hud, nullptr);
    tick(1.0f / 60, 30);
    ASSERT_TRUE(remote->vehicleRider()->visible());
    const cpVect parked = cpBodyGetPosition(doll->bearTorso());

    for (double bad : {double(NAN), double(INFINITY)}) {
        const std::vector<uint8_t> p = crashPacket(900, 400, bad, 20, 0.5);
        manager->receiveData(p.data(), p.size(), "7", nullptr);
    }
    tick(1.0f / 60);
    EXPECT_TRUE(remote->vehicleRider()->visible());
    EXPECT_FALSE(hud->isPlayer2Crashed());
    EXPECT_TRUE(cpBodyIsSleeping(doll->bearTorso()));
    EXPECT_EQ(cpBodyGetPosition(doll->bearTorso()).x, parked.x);

    const std::vector<uint8_t> crash = crashPacket(900, 400, 300, 20, 0.5);
    manager->receiveData(crash.data(), crash.size(), "7", nullptr);
    EXPECT_FALSE(remote->vehicleRider()->visible());
    EXPECT_TRUE(hud->isPlayer2Crashed());
    EXPECT_FALSE(cpBodyIsSleeping(doll->bearTorso()));
    EXPECT_NEAR(cpBodyGetPosition(doll->bearTorso()).x, 900, 1e-3);
    EXPECT_DOUBLE_EQ(cpBodyGetVelocity(doll->bearTorso()).x, 300);
    // The other device's crash is not this one's.
    EXPECT_FALSE(vehicle->isExplodingVehicle());
    EXPECT_TRUE(manager->sentOfType(peerpacket::kPlayer2Crashed).empty());

    // The local rider lands on the helmet: one message, with where and how
    // fast the bike was when it blew up, however long the wreck lies there.
    turnOver(250);
    ASSERT_GT(untilCrash(1.0f / 60, 240), 0);
    for (int i = 0; i < 60 && !vehicle->isVehicleExploded(); ++i) tick(1.0f / 60);
    ASSERT_TRUE(vehicle->isVehicleExploded());
    auto out = manager->sentOfType(peerpacket::kPlayer2Crashed);
    ASSERT_EQ(out.size(), 1u);
    // Taken in the frame of the explosion: within a frame's travel of the
    // chassis now.
    const cpVect at = cpBodyGetPosition(vehicle->vehicleBody()), v = cpBodyGetVelocity(vehicle->vehicleBody());
    const double reach = (cpvlength(v) + std::hypot(out[0].velocity.x, out[0].velocity.y)) / 60 + 1;
    EXPECT_NEAR(out[0].position.x, at.x, reach);
    EXPECT_NEAR(out[0].position.y, at.y, reach);
    tick(1.0f / 60, 3 * 60);
    vehicle->explodeVehicle(0);
    vehicle->explodeVehicleConstraints(0);
    EXPECT_EQ(manager->sentOfType(peerpacket::kPlayer2Crashed).size(), 1u);
}

// A crash message the reader lets through (every value within what it
// accepts) but no crash can send: an angle of many turns, a speed at the
// reader's limit. Each throws the other player's doll, and the race goes on
// stepping: the doll is given an angle within one turn and at most a
// throw's speed, and stays in the world. (The old doll took the angle as
// it came; its joints then flung it until the library's spatial hash
// walked cells for good, so this suite has a CTest timeout of its own.)
class HostileCrash : public VehicleCrash {};

TEST_F(HostileCrash, EveryValueAPeerMaySendLeavesTheRaceStepping)
{
    RefPtr<PacketRecordingManager> manager = hostTwoPlayerRace(app);
    ASSERT_NE(buildRace(), nullptr);
    BearRagDoll* doll = vehicle->player2RagDoll();
    ASSERT_NE(doll, nullptr);
    tick(1.0f / 60, 30);

    struct Case {
        double px, py, vx, vy, angle;
        const char* why;
    };
    const double s = physics::kSpeedLimit;
    const Case cases[] = {
        {900, 400, 300, 20, 5.0e4, "an angle of eight thousand turns"},
        {900, 400, 300, 20, 1.0e5, "the largest angle the reader takes"},
        {900, 400, 300, 20, -1.0e5, "the same the other way"},
        {900, 400, 300, 20, 2.0e4, "an angle that held before"},
        {900, 400, s, -s, 0.5, "the reader's largest speed"},
        {900, 400, -s, s, -1.0e5, "the largest speed and angle together"},
        {900, 400, 0, 0, 7.0e4, "an angle at rest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::vector<uint8_t> p = crashPacket(c.px, c.py, c.vx, c.vy, c.angle);
        manager->receiveData(p.data(), p.size(), "7", nullptr);
        ASSERT_TRUE(hud->isPlayer2Crashed());
        ASSERT_FALSE(cpBodyIsSleeping(doll->bearTorso()));
        EXPECT_NEAR(cpBodyGetPosition(doll->bearTorso()).x, c.px, 1e-3);
        // Given within one turn, every part within half a turn of the torso,
        // at no more than a throw's speed.
        const double torso = cpBodyGetAngle(doll->bearTorso());
        EXPECT_LE(std::fabs(torso), M_PI);
        EXPECT_NEAR(std::remainder(torso - c.angle, 2 * M_PI), 0, 1e-3);
        for (int part = 0; part < BearRagDoll::kPartCount; ++part) {
            cpBody* body = doll->body(static_cast<BearRagDoll::Part>(part));
            EXPECT_LE(std::fabs(cpBodyGetAngle(body) - torso), M_PI + 1e-9);
            EXPECT_LE(cpvlength(cpBodyGetVelocity(body)), BearRagDoll::kMaxThrowSpeed + 1e-6);
        }
        // Two seconds of the race.
        tick(1.0f / 60, 120);
        for (int part = 0; part < BearRagDoll::kPartCount; ++part) {
            cpBody* body = doll->body(static_cast<BearRagDoll::Part>(part));
            EXPECT_TRUE(physics::isInWorld(cpBodyGetPosition(body)));
            EXPECT_TRUE(physics::isSaneVelocity(cpBodyGetVelocity(body)));
        }
    }
}

// ---- The rag doll ----------------------------------------------------------

class RagDoll : public VehicleCrash {};

TEST_F(RagDoll, TenBodiesAndTwentySevenJointsParkedAsleepStayExactlyInPlace)
{
    const unsigned before = BearRagDoll::getNumberOfRagDollsCreated();
    ASSERT_NE(buildRace(), nullptr);
    BearRagDoll* doll = vehicle->player1RagDoll();
    ASSERT_NE(doll, nullptr);
    EXPECT_EQ(BearRagDoll::getNumberOfRagDollsCreated(), before + 1);
    char key[32];
    std::snprintf(key, sizeof key, "ragDoll%u", before);
    EXPECT_EQ(objects->objectForKey(key), doll);

    for (int j = 0; j < BearRagDoll::kJointCount; ++j) {
        EXPECT_TRUE(cpConstraintIsPivotJoint(doll->constraint(3 * j)));
        EXPECT_TRUE(cpConstraintIsRotaryLimitJoint(doll->constraint(3 * j + 1)));
        EXPECT_TRUE(cpConstraintIsDampedRotarySpring(doll->constraint(3 * j + 2)));
        EXPECT_EQ(cpDampedRotarySpringGetStiffness(doll->constraint(3 * j + 2)), 150);
    }
    for (int p = 0; p < BearRagDoll::kPartCount; ++p) {
        const auto part = static_cast<BearRagDoll::Part>(p);
        EXPECT_TRUE(cpBodyIsSleeping(doll->body(part)));
        EXPECT_EQ(cpShapeGetCollisionType(doll->shape(part)), BearRagDoll::kCollisionType);
        EXPECT_EQ(cpShapeGetFilter(doll->shape(part)).group, 2u);
        EXPECT_FALSE(doll->sprite(part)->visible());
        EXPECT_GT(doll->partSize(part).width, 0);
    }
    // Parked at the count's place beside the start.
    const CGPoint storage = game->levelContainer()->levelBuilder()->bearRagDollStoragePoint();
    const cpVect torso = cpBodyGetPosition(doll->bearTorso());
    EXPECT_NEAR(torso.x, storage.x - 400 + 150.0 * before, 1e-3);
    EXPECT_NEAR(torso.y, storage.y + 100.0 * before + doll->partSize(BearRagDoll::kTorso).height / 2, 1e-3);

    cpVect at[BearRagDoll::kPartCount];
    for (int p = 0; p < BearRagDoll::kPartCount; ++p) at[p] = cpBodyGetPosition(doll->body(static_cast<BearRagDoll::Part>(p)));
    tick(1.0f / 60, 600);
    for (int p = 0; p < BearRagDoll::kPartCount; ++p) {
        const cpVect now = cpBodyGetPosition(doll->body(static_cast<BearRagDoll::Part>(p)));
        EXPECT_EQ(now.x, at[p].x);
        EXPECT_EQ(now.y, at[p].y);
    }
}

// Row 1 first, row 0 every tenth step; the legs' different divisors; the
// stiff rows held below the limit the sub-step allows.
TEST_F(RagDoll, FlopStepsWalkTheTableAndStiffSpringsAreHeldBelowTheLimit)
{
    ASSERT_NE(buildRace(), nullptr);
    BearRagDoll* doll = vehicle->player1RagDoll();
    ASSERT_NE(doll, nullptr);
    doll->ejectBearFromVehicleAtPosition(CGPointMake(1000, 800), vehicle->vehicleBody());
    EXPECT_EQ(doll->bearFlopAroundcount(), 0);
    auto rest = [doll](int joint) { return cpDampedRotarySpringGetRestAngle(doll->constraint(3 * joint + 2)); };
    auto stiffness = [doll](int joint) { return cpDampedRotarySpringGetStiffness(doll->constraint(3 * joint + 2)); };

    doll->bearFlopAround(0);  // row 1: arms 150 at -30, legs 150 at -60
    EXPECT_EQ(doll->bearFlopAroundcount(), 1);
    EXPECT_NEAR(rest(1), 30 * M_PI / 180, 1e-6);
    EXPECT_NEAR(rest(3), -30 * M_PI / 180, 1e-6);
    EXPECT_NEAR(rest(5), 60 * M_PI / 200, 1e-6);
    EXPECT_NEAR(rest(7), -60 * M_PI / 180, 1e-6);
    EXPECT_NEAR(rest(2), -M_PI / 8, 1e-6);
    EXPECT_NEAR(rest(6), 2 * M_PI * 60 / 100, 1e-6);
    EXPECT_NEAR(rest(8), -2 * M_PI * 60 / 200, 1e-6);
    EXPECT_EQ(stiffness(1), 150);
    EXPECT_EQ(cpDampedRotarySpringGetDamping(doll->constraint(3 * 1 + 2)), 100);
    EXPECT_EQ(cpDampedRotarySpringGetDamping(doll->constraint(2)), 30);  // the neck keeps its own

    for (int i = 2; i <= 10; ++i) doll->bearFlopAround(0);  // row 0: arms 85,500,000 at 60
    EXPECT_NEAR(rest(1), -60 * M_PI / 180, 1e-6);
    for (int joint = 1; joint < BearRagDoll::kJointCount; ++joint) {
        cpConstraint* spring = doll->constraint(3 * joint + 2);
        const double limit = BearRagDoll::stiffnessLimit(cpConstraintGetBodyA(spring), cpConstraintGetBodyB(spring));
        EXPECT_GT(limit, 150);
        EXPECT_NEAR(stiffness(joint), limit, limit * 1e-6);
    }
}

// A doll of the shipped size thrown at 1,600 units a second flops for a
// minute without any speed leaving the numbers or the torso sinking.
TEST_F(RagDoll, AThrownDollStaysFiniteAndAboveGroundForAMinuteAt60And30Fps)
{
    for (float fps : {60.0f, 30.0f}) {
        SCOPED_TRACE(fps);
        ASSERT_NE(buildRace(), nullptr);
        BearRagDoll* doll = vehicle->player1RagDoll();
        ASSERT_NE(doll, nullptr);
        cpBody* chassis = vehicle->vehicleBody();
        physics::setVelocity(chassis, cpv(1600, 0));
        const cpVect c = cpBodyGetPosition(chassis);
        doll->ejectBearFromVehicleAtPosition(CGPointMake(static_cast<float>(c.x), static_cast<float>(c.y + 100)),
                                             chassis);
        // Keep the bike out of the way.
        physics::setVelocity(chassis, cpvzero);
        double fastest = 0, lowest = INFINITY;
        bool finite = true;
        const int frames = static_cast<int>(60 * fps);
        for (int i = 0; i < frames && finite; ++i) {
            tick(1.0f / fps);
            for (int p = 0; p < BearRagDoll::kPartCount; ++p) {
                const cpVect v = cpBodyGetVelocity(doll->body(static_cast<BearRagDoll::Part>(p)));
                finite = finite && std::isfinite(v.x) && std::isfinite(v.y);
                fastest = std::max(fastest, cpvlength(v));
            }
            lowest = std::min(lowest, cpBodyGetPosition(doll->bearTorso()).y);
        }
        EXPECT_TRUE(finite);
        // The test track's ground lies nowhere more than its 300-deep
        // crevasse below the start.
        EXPECT_GT(lowest, vehicle->startPoint().y - 300);
        std::printf("rag doll at %g fps: largest speed %.0f, lowest torso %.0f, flop steps %d\n", fps, fastest,
                    lowest, doll->bearFlopAroundcount());
        vehicle = nullptr;
        scene->cleanup();
        scene = nullptr;
        ReleasePool::drain();
    }
}

// Two seconds after the explosion, in the running race scene: the doll is
// drawn near the bike and nobody sits on it.
TEST_F(VehicleCrash, TwoSecondsAfterTheExplosionTheDollLiesNearTheEmptyBike)
{
    ASSERT_NE(buildRace(), nullptr);
    director()->replaceScene(scene);
    frame(1.0f / 60, 60);
    turnOver(250);
    for (int i = 0; i < 300 && !vehicle->isVehicleExploded(); ++i) frame(1.0f / 60);
    ASSERT_TRUE(vehicle->isVehicleExploded());
    frame(1.0f / 60, 120);

    BearRagDoll* doll = vehicle->player1RagDoll();
    const cpVect torso = cpBodyGetPosition(doll->bearTorso());
    const cpVect chassis = cpBodyGetPosition(vehicle->vehicleBody());
    EXPECT_LT(cpvdist(torso, chassis), 1500) << "near the bike";
    // Nothing moves from here: each picture differs from the first only by
    // what the test hides or shows. The try-again menu is put aside.
    ASSERT_TRUE(hud->isLevelFailed());
    hud->setVisible(false);
    director()->pause();
    TolvaneSprite::setAllSpritesPaused(true);
    auto picture = [this]() {
        host::RunLoop::main().advance(director()->animationInterval());
        host::PixelImage image;
        EXPECT_TRUE(host::GLDisplay::shared()->readWindow(image));
        return image;
    };
    auto changed = [](const host::PixelImage& a, const host::PixelImage& b) {
        int n = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) n += a.pixel(x, y) != b.pixel(x, y);
        return n;
    };
    const host::PixelImage crashed = picture();
    if (const char* dir = std::getenv("SKARVEL_KEEP_TEST_IMAGES"))
        host::GLDisplay::shared()->screenshot(std::string(dir) + "/crash-doll.png");
    EXPECT_EQ(changed(crashed, picture()), 0) << "a still picture";
    doll->setBearVisible(false);
    EXPECT_GT(changed(crashed, picture()), 100) << "the doll is drawn";
    doll->setBearVisible(true);
    ASSERT_FALSE(vehicle->dynamicDriver()->visible());
    vehicle->dynamicDriver()->setVisible(true);
    EXPECT_GT(changed(crashed, picture()), 100) << "a rider on the bike would show";
    vehicle->dynamicDriver()->setVisible(false);
    TolvaneSprite::setAllSpritesPaused(false);
    director()->resume();
}

// ---- Engine sound ----------------------------------------------------------

TEST_F(VehicleCrash, EnginePitchAndGainFollowTheEngineSpeed)
{
    ASSERT_NE(buildRace(), nullptr);
    const VehicleProperties& p = vehicle->properties();
    float pitch = 0, gain = 0;
    // Idle: r lifts the pitch by at most 0.1, capped at 2.
    vehicle->setVehicleRPMs(0);
    vehicle->engineSoundFor(1, false, 0.5, pitch, gain);
    EXPECT_NEAR(pitch, std::min(p.enginePitch + 0.05f, 2.0f), 1e-5);
    // Driving at the top speed seen: pitch capped at 1.5; off the ground more.
    vehicle->setVehicleRPMs(vehicle->maxRPMs());
    vehicle->engineSoundFor(3, false, 0.5, pitch, gain);
    EXPECT_NEAR(pitch, std::min(p.enginePitch + p.pitchRange, 1.5f), 1e-5);
    EXPECT_LE(gain, 1.0f);
    float offPitch = 0;
    vehicle->engineSoundFor(3, true, 0.5, offPitch, gain);
    EXPECT_NEAR(offPitch, pitch + p.pitchStepWhenWheelOffGrond * 1.5f, 1e-5);
    if (p.pitchStepWhenWheelOffGrond > 0 && p.enginePitch + p.pitchRange >= 1.5f) {
        EXPECT_GT(offPitch, 1.5f);
    }

    // Stopped: the 0.1 s update reports state 0.
    tick(1.0f / 60);
    vehicle->stopVehicleEngine();
    EXPECT_EQ(vehicle->vehicleEngineState(), 5);
    tick(0.11f);
    EXPECT_EQ(vehicle->vehicleEngineState(), 0);
}

}  // namespace
