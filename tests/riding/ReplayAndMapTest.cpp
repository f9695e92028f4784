// The replayed rivals and ghost, and the race HUD's mini-map.

#include "RideTestSupport.h"

#include "CCDirectorIOS.h"
#include "CCLabelTTF.h"
#include "CCSpriteFrameCache.h"
#include "HostGL.h"
#include "ComputerVehicleLayer.h"
#include "FrontendSupport.h"
#include "LevelManagement/LevelVertices.h"
#include "Log.h"
#include "OptionsNode.h"
#include "RaceTrackGPSMapLayer.h"
#include "Support/GameAppDelegate.h"
#include "Support/OptionsConfiguration.h"
#include "Support/TolvaneSprite.h"
#include "SoundMenuItem.h"
#include "TolvaneGameKitManager.h"
#include "VehicleCoords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>

namespace {

using ridetest::RideFixture;

class Replay : public RideFixture {
protected:
    // A ride of n records 0.1 s apart, 10 units apart, crossing the finish
    // line (at x = finish) at record `crossing`.
    std::vector<VehicleCoords> ride(int n, float finish, int crossing)
    {
        std::vector<VehicleCoords> records(n);
        for (int i = 0; i < n; ++i) {
            VehicleCoords& c = records[i];
            c.pVehicleBody = CGPointMake(finish + 10.0f * (i - crossing) + 5, 500);
            c.pFrontWheel = CGPointMake(c.pVehicleBody.x + 150, 450);
            c.pRearWheel = CGPointMake(c.pVehicleBody.x - 150, 450);
            c.vehicleBodyRotation = float(i);
            c.timeStamp = 0.1f * i;
            c.driverFrameIndex = uint32_t(i % 5);
            c.particleEmitterRate = 50;
        }
        return records;
    }
    void writeRecording(const std::string& name, const std::vector<VehicleCoords>& records)
    {
        gametest::writeAll(doc(name), vehiclecoords::toBytes(records.data(), records.size()));
    }
    float finishX() { return game->levelContainer()->levelVertices()->finishPoint().x; }
    ComputerVehicleLayer* replayed(const std::string& name)
    {
        return dynamic_cast<ComputerVehicleLayer*>(objects->objectForKey(name));
    }
    // One replay frame at race time t.
    void at(ComputerVehicleLayer* v, double t, float dt = 1.0f / 60)
    {
        hud->setLevelTimeDuration(t);
        v->updateCharacterGraphics(dt);
    }
    int boardEntries(const std::string& name)
    {
        int n = 0;
        for (int i = 0; i < 5; ++i) n += hud->placeName(i) == name;
        return n;
    }
    void setSkill(unsigned level) { app->optionsConfig()->setComputerSkillLevel(level); }
};

// Skill 0: the rival eases toward the first record stamped at or after
// t - 0.02; the finish is reported once, with the stamp of the first record
// beyond the line; after it one record a frame.
TEST_F(Replay, EasesTowardTheClockAndReportsTheFinishOnce)
{
    setSkill(0);
    ASSERT_NE(buildRace(), nullptr);
    const std::vector<VehicleCoords> records = ride(300, finishX(), 100);
    vehicle = nullptr;
    scene->cleanup();
    scene = nullptr;
    ReleasePool::drain();
    writeRecording("computer_0_0_0", records);
    ASSERT_NE(buildRace(), nullptr);
    ComputerVehicleLayer* red = replayed("Red Computer");
    ASSERT_FALSE(red->failedToLoadVehicleData());
    EXPECT_TRUE(red->vehicleSprite()->visible());
    EXPECT_EQ(red->vehicleTrackTime(), records.back().timeStamp);
    red->setIsVehicleRunning(true);
    CGPoint last = records[0].pVehicleBody;
    for (double t : {0.05, 0.12, 0.5, 0.51, 2.345, 5.0}) {
        SCOPED_TRACE(t);
        const VehicleCoords& target = records[red->playVehicleCoordIndex()];
        at(red, t);
        const double x = double(target.pVehicleBody.x) * 0.3 + double(last.x) * 0.7;
        EXPECT_EQ(red->vehicleSprite()->position().x, float(x));
        last = red->vehicleSprite()->position();
        // The record shown next: the first stamped at or after t - 0.02.
        const uint32_t i = red->playVehicleCoordIndex();
        EXPECT_GE(double(records[i].timeStamp), t - 0.02 - 1e-6);
        if (i > 0) {
            EXPECT_LT(double(records[i - 1].timeStamp), t - 0.02);
        }
    }
    EXPECT_EQ(boardEntries("Red Computer"), 0);
    at(red, 20.0);
    EXPECT_EQ(red->playVehicleCoordIndex(), 100u);
    EXPECT_TRUE(red->isPassedFinishLine());
    ASSERT_EQ(boardEntries("Red Computer"), 1);
    EXPECT_EQ(hud->placeTime(0), records[100].timeStamp);
    for (uint32_t k = 101; k < 104; ++k) {
        at(red, 20.0);
        EXPECT_EQ(red->playVehicleCoordIndex(), k);
    }
    for (int k = 0; k < 300; ++k) at(red, 40.0);
    EXPECT_EQ(red->playVehicleCoordIndex(), 299u);
    EXPECT_EQ(boardEntries("Red Computer"), 1);
}

// A ride recorded on either clock replays on either: a clock counting down
// reads the seconds left, and a recording made on it holds those readings.
// The rival shows the record of the seconds run since the start, whichever
// way each clock counts, is slowed by its skill over those seconds, and its
// finish is entered as this race's clock reads then, as the player's is.
TEST_F(Replay, ARideRecordedOnEitherClockReplaysOnEither)
{
    struct Case {
        const char* what;
        float recordedFrom;  // the recording's clock at the start: 0 counts up
        bool racedCountingDown;  // from 60 s
        unsigned skill;
    };
    for (const Case& c : {Case{"up, raced up", 0, false, 0}, Case{"down from 120 s, raced down from 60 s", 120, true, 0},
                          Case{"down from 120 s, raced up", 120, false, 0}, Case{"up, raced down from 60 s", 0, true, 0},
                          Case{"down from 120 s, raced down from 60 s, skill 2", 120, true, 2}}) {
        SCOPED_TRACE(c.what);
        setSkill(c.skill);
        PlistDictionary* timer = app->hudConfig()->dictionaryForKey("timer");
        timer->setBool(c.racedCountingDown, "countsDown");
        timer->setReal(60, "countDownFrom");
        ASSERT_NE(buildRace(), nullptr);
        std::vector<VehicleCoords> records = ride(300, finishX(), 100);
        if (c.recordedFrom > 0)
            for (VehicleCoords& r : records) r.timeStamp = c.recordedFrom - r.timeStamp;
        writeRecording("computer_0_0_0", records);
        LogCapture log;
        ASSERT_NE(buildRace(), nullptr);
        EXPECT_TRUE(log.lines().empty()) << testing::PrintToString(log.lines());
        ComputerVehicleLayer* red = replayed("Red Computer");
        ASSERT_FALSE(red->failedToLoadVehicleData());
        const float stretch = ComputerVehicleLayer::skillFactor(float(c.skill));
        EXPECT_NEAR(red->vehicleTrackTime(), 29.9 * stretch, 1e-4);
        red->setIsVehicleRunning(true);
        // The clock's reading after `run` seconds.
        const auto reading = [&](double run) { return c.racedCountingDown ? 60 - run : run; };
        for (double run : {0.05, 0.5, 2.345, 5.0}) {
            SCOPED_TRACE(run);
            at(red, reading(run));
            // The record shown next: the first at or after run - 0.02 s from
            // the start (each record 0.1 s on, slowed by the skill).
            const uint32_t i = red->playVehicleCoordIndex();
            EXPECT_GE(0.1 * i * stretch, run - 0.02 - 1e-4);
            EXPECT_LT(0.1 * (i - 1) * stretch, run - 0.02 + 1e-4);
        }
        at(red, reading(20.0 * stretch));
        EXPECT_EQ(red->playVehicleCoordIndex(), 100u);
        ASSERT_EQ(boardEntries("Red Computer"), 1);
        EXPECT_NEAR(hud->placeTime(0), reading(10.0 * stretch), 1e-4);
        vehicle = nullptr;
        scene->cleanup();
        scene = nullptr;
        ReleasePool::drain();
    }
}

// The rivals and the ghost ride on to their own finish after the run has
// ended, however it ended, whatever came just before and on either clock:
// a rival still on the way at the player's finish, past a count-down's 0 or
// at the try-again menu of a crash reaches the board when it crosses the
// line, entered as this race's clock reads then (below 0 once a count-down
// has run out), also when the game went away and came back meanwhile. The
// player's crash stops none of them: not the crash that ends the run, nor
// one whose second is cut short by the finish or the time-out, nor one
// after the end.
TEST_F(Replay, RivalsAndTheGhostRideOnToTheirFinishAfterTheRunHasEnded)
{
    setSkill(0);
    enum class End { Finished, Crashed, TimedOut };
    struct Case {
        const char* what;
        bool countsDown;  // from 5 s
        End end;
        bool lateCrash;   // the bike crashes after the end
        bool comesBack = false;  // the game loses the focus and comes back after the end
        bool crashFirst = false;  // the bike crashes, and the end comes within the crash's second
    };
    const Case cases[] = {
        {"finished, counting up", false, End::Finished, false},
        {"finished, counting up, then crashed", false, End::Finished, true},
        {"finished, counting up, then away and back", false, End::Finished, false, true},
        {"crashed, then finished at the line, counting up", false, End::Finished, false, false, true},
        {"crashed, counting up", false, End::Crashed, false},
        {"crashed, counting up, then away and back", false, End::Crashed, false, true},
        {"finished with 3 s left", true, End::Finished, false},
        {"finished with 3 s left, then crashed", true, End::Finished, true},
        {"crashed, then finished at the line with 3 s left", true, End::Finished, false, false, true},
        {"crashed with 3 s left", true, End::Crashed, false},
        {"timed out", true, End::TimedOut, false},
        {"timed out, then crashed", true, End::TimedOut, true},
        {"timed out, then away and back", true, End::TimedOut, false, true},
        {"crashed, then timed out", true, End::TimedOut, false, false, true},
    };
    constexpr float kFrame = 1.0f / 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlistDictionary* timer = app->hudConfig()->dictionaryForKey("timer");
        timer->setBool(c.countsDown, "countsDown");
        timer->setReal(5, "countDownFrom");
        ASSERT_NE(buildRace(), nullptr);
        // Each crosses the line 10 s after the start.
        const std::vector<VehicleCoords> records = ride(300, finishX(), 100);
        writeRecording("computer_0_0_0", records);
        writeRecording("ghost_0_0_0", records);
        ASSERT_NE(buildRace(), nullptr);
        ComputerVehicleLayer* red = replayed("Red Computer");
        ComputerVehicleLayer* ghost = replayed("Ghost");
        ASSERT_TRUE(red && ghost);
        frame(kFrame, 120);
        ASSERT_TRUE(red->isVehicleRunning());
        ASSERT_TRUE(ghost->isVehicleRunning());
        if (c.crashFirst) {
            // Half a second before the count-down's 0; a finish after the
            // crash has started, before the bike explodes.
            while (c.end == End::TimedOut && hud->raceSecondsRun() < 4.5) frame(kFrame);
            vehicle->setFrontTopHitCountForTesting(1000);
            frame(kFrame);
            ASSERT_TRUE(vehicle->isExplodingVehicle());
            ASSERT_FALSE(hud->hasRunEnded());
            if (c.end == End::Finished)
                vehicle->setTrackEndPoint(CGPointMake(float(cpBodyGetPosition(vehicle->vehicleBody()).x) - 1, 0));
        } else {
            if (c.end == End::Finished) hud->showPlayNextLevel();
            if (c.end == End::Crashed) vehicle->setFrontTopHitCountForTesting(1000);
        }
        for (int i = 0; i < 600 && !hud->hasRunEnded(); ++i) frame(kFrame);
        ASSERT_EQ(hud->isShowingPlayNextLevel(), c.end == End::Finished);
        ASSERT_EQ(hud->isLevelFailed(), c.end != End::Finished);
        if (c.end == End::TimedOut) {
            ASSERT_EQ(hud->levelTimeDuration(), 0) << "the count-down ran out";
        }
        EXPECT_FALSE(red->isPassedFinishLine());
        EXPECT_FALSE(ghost->isPassedFinishLine());
        if (c.lateCrash) vehicle->setFrontTopHitCountForTesting(1000);
        if (c.comesBack) {
            app->setIsPlaying(true);
            app->applicationWillResignActive();
            app->applicationDidBecomeActive();
            app->setIsPlaying(false);
        }
        frame(kFrame, 60 * 12);
        if (c.lateCrash || c.crashFirst) {
            EXPECT_TRUE(vehicle->isVehicleExploded());
        }
        // The run's end stays as it was: a crash's try-again never replaces it.
        EXPECT_EQ(hud->isShowingPlayNextLevel(), c.end == End::Finished);
        const double reading = c.countsDown ? 5 - 10.0 : 10.0;
        EXPECT_EQ(boardEntries("Ghost"), 1);
        EXPECT_EQ(boardEntries("Red Computer"), 1);
        for (int place = 0; place < 5; ++place) {
            if (hud->placeName(place) == "Ghost" || hud->placeName(place) == "Red Computer") {
                EXPECT_NEAR(hud->placeTime(place), reading, 1e-4) << hud->placeName(place);
            }
        }
    }
}

// A track ridden flat out over a jump to the line, the rider landing on his
// helmet just short of it: the bike, still in the crash's first moments,
// rolls over the line and the run ends as a finish; or a count-down runs out
// in the second between the crash and its try-again menu. Either way the
// two rivals and the ghost, still on the way, reach the board (the crash
// had stopped the rivals for good: the run's end was not the crash's).
TEST_F(Replay, ACrashJustBeforeTheEndOfARiddenTrackLeavesTheRivalsAndTheGhostRiding)
{
    setSkill(0);
    gametest::writeAll(doc("0_0"), gametest::bytesOf("levelGroundType,grass\npoint,1500,0\nsmoothJump,1000,500\n"));
    struct Case {
        const char* what;
        bool countsDown;  // from 3 s
    };
    for (const Case& c : {Case{"the finish in the crash's second", false}, Case{"the time-out in the crash's second", true}}) {
        SCOPED_TRACE(c.what);
        PlistDictionary* timer = app->hudConfig()->dictionaryForKey("timer");
        timer->setBool(c.countsDown, "countsDown");
        timer->setReal(3, "countDownFrom");
        ASSERT_NE(buildRace(), nullptr);
        const float line = finishX();
        // Each crosses the line 10 s after the start.
        const std::vector<VehicleCoords> records = ride(300, line, 100);
        for (const char* name : {"computer_0_0_0", "computer_1_0_0", "ghost_0_0_0"}) writeRecording(name, records);
        ASSERT_NE(buildRace(), nullptr);
        // Full throttle from the start; the helmet meets the ground 0.05 s
        // short of the line, or half a second before the count-down's 0.
        clearPads();
        for (int i = 0; i < 60 * 10 && !vehicle->isExplodingVehicle(); ++i) {
            press("throttle", true);
            const bool helmet = c.countsDown ? hud->raceSecondsRun() >= 2.5
                                             : cpBodyGetPosition(vehicle->vehicleBody()).x >
                                                   line - 0.05 * cpBodyGetVelocity(vehicle->vehicleBody()).x;
            if (helmet) vehicle->setFrontTopHitCountForTesting(1000);
            frame(1.0f / 60);
        }
        ASSERT_TRUE(vehicle->isExplodingVehicle());
        ASSERT_FALSE(hud->hasRunEnded()) << "the crash comes before the end";
        for (int i = 0; i < 60 * 2 && !hud->hasRunEnded(); ++i) frame(1.0f / 60);
        ASSERT_EQ(hud->isShowingPlayNextLevel(), !c.countsDown);
        if (c.countsDown) {
            ASSERT_TRUE(hud->isLevelFailed());
            ASSERT_EQ(hud->levelTimeDuration(), 0) << "the count-down ran out";
        }
        frame(1.0f / 60, 60 * 20);
        for (const char* name : {"Red Computer", "Yellow Computer", "Ghost"}) {
            EXPECT_TRUE(replayed(name)->isPassedFinishLine()) << name;
            EXPECT_EQ(boardEntries(name), 1) << name;
        }
    }
}

// Skill levels stretch the computer rivals' stamps from the recorded ones;
// an unchanged level reloads nothing, the index stays, the ghost never
// stretches.
TEST_F(Replay, SkillLevelsStretchTheRivalsOnly)
{
    setSkill(2);
    const std::vector<VehicleCoords> records = ride(50, 0, 0);
    writeRecording("computer_1_0_0", records);
    writeRecording("ghost_0_0_0", records);
    ASSERT_NE(buildRace(), nullptr);
    ComputerVehicleLayer* yellow = replayed("Yellow Computer");
    ComputerVehicleLayer* ghost = replayed("Ghost");
    EXPECT_FLOAT_EQ(yellow->playVehicleCoords()[10].timeStamp, records[10].timeStamp * 1.15f);
    EXPECT_EQ(ghost->playVehicleCoords()[10].timeStamp, records[10].timeStamp);
    yellow->setVehicleDataIndex(30);
    struct Case {
        unsigned level;
        float factor;
    };
    for (Case c : {Case{1, 1.08f}, Case{2, 1.15f}, Case{0, 1.0f}}) {
        SCOPED_TRACE(c.level);
        setSkill(c.level);
        objects->reloadComputerVehicleData();
        EXPECT_FLOAT_EQ(yellow->playVehicleCoords()[10].timeStamp, records[10].timeStamp * c.factor);
        EXPECT_FLOAT_EQ(yellow->vehicleTrackTime(), records.back().timeStamp * c.factor);
        EXPECT_EQ(yellow->playVehicleCoordIndex(), 30u);
    }
    // Unchanged: the file is not read again.
    writeRecording("computer_1_0_0", ride(10, 0, 0));
    objects->reloadComputerVehicleData();
    EXPECT_EQ(yellow->playCoordCount(), 50u);
    EXPECT_EQ(ComputerVehicleLayer::skillFactor(7), 1.15f);
}

// The options screen over a running race, as the pause menu's "Options"
// opens it: a skill chosen there reaches the rivals when the screen goes,
// not before, and the race under it is the same race.
TEST_F(Replay, ASkillChosenInTheOptionsOverTheRaceReachesTheRivalsOnReturn)
{
    setSkill(0);
    const std::vector<VehicleCoords> records = ride(50, 0, 0);
    writeRecording("computer_0_0_0", records);
    writeRecording("computer_1_0_0", records);
    ASSERT_NE(buildRace(), nullptr);
    director()->replaceScene(scene);
    frames(3);
    ASSERT_EQ(director()->runningScene(), scene.get());
    ComputerVehicleLayer* rivals[] = {replayed("Red Computer"), replayed("Yellow Computer")};
    for (ComputerVehicleLayer* rival : rivals) {
        ASSERT_NE(rival, nullptr);
        EXPECT_FLOAT_EQ(rival->playVehicleCoords()[10].timeStamp, records[10].timeStamp);
    }

    frontend::raceToOptions();
    frames(30);
    OptionsNode* options = nullptr;
    if (CCScene* shown = director()->runningScene(); shown && shown->children())
        for (Object* o : *shown->children())
            if (!options) options = dynamic_cast<OptionsNode*>(o);
    ASSERT_NE(options, nullptr);
    ASSERT_TRUE(options->isPlayerPlayingGame());
    SoundMenuItem* bad = options->buttonInGroup("buttonGroupComputerSkillLevel", "Bad");
    ASSERT_NE(bad, nullptr);
    bad->activate();
    EXPECT_EQ(app->optionsConfig()->computerSkillLevel(), 2u);
    EXPECT_FLOAT_EQ(rivals[1]->playVehicleCoords()[10].timeStamp, records[10].timeStamp);

    options->menuCB(nullptr);
    frames(2);
    EXPECT_EQ(director()->runningScene(), scene.get());
    for (ComputerVehicleLayer* rival : rivals) {
        EXPECT_FLOAT_EQ(rival->playVehicleCoords()[10].timeStamp, records[10].timeStamp * 1.15f);
        EXPECT_FLOAT_EQ(rival->vehicleTrackTime(), records.back().timeStamp * 1.15f);
    }
    EXPECT_EQ(objects, game->levelContainer()->levelDynamicObjects());
}

// 250 hides the rider for good; an index past the pictures the rider leans
// through (the configuration lists fewer light ones than the player's)
// shows the last. (An index past every list refuses the whole recording.)
TEST_F(Replay, RiderFramesAreLimitedToThePictures)
{
    useVehicle([](PlistDictionary* entry) {
        RefPtr<PlistArray> names = PlistArray::array();
        for (int i = 0; i < 5; ++i) names->addString(stringWithFormat("rider_%d.png", i));
        entry->dictionaryForKey("graphics")->dictionaryForKey("dynamicDriver")->setObject(names, "tintedSpriteFrameNames");
    });
    std::vector<VehicleCoords> records = ride(4, 0, 0);
    records[1].driverFrameIndex = 20;
    records[2].driverFrameIndex = 250;
    records[3].driverFrameIndex = 3;
    writeRecording("computer_0_0_0", records);
    ASSERT_NE(buildRace(), nullptr);
    ComputerVehicleLayer* red = replayed("Red Computer");
    ASSERT_FALSE(red->failedToLoadVehicleData());
    const uint32_t frames = red->driverAnimation()->count();
    ASSERT_EQ(frames, 5u);
    red->setIsVehicleRunning(true);
    at(red, 0.1);  // shows record 0
    at(red, 0.2);
    EXPECT_EQ(red->riderLeanFrameIndex(), frames - 1);
    EXPECT_TRUE(red->vehicleRider()->visible());
    at(red, 0.3);
    EXPECT_FALSE(red->vehicleRider()->visible());
    EXPECT_EQ(red->riderLeanFrameIndex(), frames / 2);
    at(red, 0.4);
    EXPECT_EQ(red->riderLeanFrameIndex(), 3u);
    EXPECT_FALSE(red->vehicleRider()->visible());
}

// A rival leans through the light pictures that take its tint, never the
// player's own, which wear a livery (a red rival would show it darkened).
TEST_F(Replay, RivalsLeanThroughTheLightPicturesNotThePlayers)
{
    std::vector<VehicleCoords> records = ride(4, 0, 0);
    records[1].driverFrameIndex = 3;
    writeRecording("computer_0_0_0", records);
    ASSERT_NE(buildRace(), nullptr);
    ComputerVehicleLayer* red = replayed("Red Computer");
    ASSERT_TRUE(red && red->driverAnimation() && red->vehicleRider());
    CCArray* players = game->levelContainer()->levelDynamicObjects()->animationForKey("dynamicDriver");
    ASSERT_NE(players, nullptr);
    ASSERT_EQ(red->driverAnimation()->count(), players->count());
    red->setIsVehicleRunning(true);
    at(red, 0.1);
    at(red, 0.2);
    ASSERT_EQ(red->riderLeanFrameIndex(), 3u);
    CCSpriteFrame* light = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("rider_3.png");
    ASSERT_NE(light, nullptr);
    EXPECT_TRUE(red->vehicleRider()->isFrameDisplayed(light));
    EXPECT_FALSE(red->vehicleRider()->isFrameDisplayed(static_cast<CCSpriteFrame*>(players->objectAtIndex(3))));
}

// A recording that cannot be had leaves the rival hidden and still, and
// reports nothing; a partial last record is ignored.
TEST_F(Replay, UnusableRecordingsLeaveTheRivalHiddenAndStill)
{
    std::vector<VehicleCoords> withNan = ride(5, 0, 0);
    withNan[3].frontWheelRotation = std::numeric_limits<float>::quiet_NaN();
    const std::vector<uint8_t> good = vehiclecoords::toBytes(withNan.data(), 2);
    struct Case {
        const char* what;
        int kind;  // 0 missing, 1 bytes, 2 sparse file of n records
        std::vector<uint8_t> bytes;
        std::size_t records;
    };
    std::vector<uint8_t> partial = good;
    partial.resize(good.size() + 30, 0);
    for (const Case& c : {Case{"missing", 0, {}, 0}, Case{"empty", 1, {}, 0}, Case{"59 bytes", 1, std::vector<uint8_t>(59, 0), 0},
                          Case{"a NaN", 1, vehiclecoords::toBytes(withNan.data(), withNan.size()), 0},
                          Case{"216,001 records", 2, {}, 216001}, Case{"partial last record", 1, partial, 2}}) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(doc("computer_0_0_0"));
        if (c.kind == 1) gametest::writeAll(doc("computer_0_0_0"), c.bytes);
        if (c.kind == 2) {
            gametest::writeAll(doc("computer_0_0_0"), good);
            std::filesystem::resize_file(doc("computer_0_0_0"), c.records * 60);
        }
        ASSERT_NE(buildRace(), nullptr);
        ComputerVehicleLayer* red = replayed("Red Computer");
        const bool usable = c.what == std::string("partial last record");
        EXPECT_EQ(red->failedToLoadVehicleData(), !usable);
        EXPECT_EQ(red->playCoordCount(), usable ? c.records : 0u);
        red->setVehicleVisible(true);
        EXPECT_EQ(red->vehicleSprite()->visible(), usable);
        EXPECT_EQ(red->spray().visible, usable);
        const CGPoint before = red->vehicleSprite()->position();
        red->setIsVehicleRunning(true);
        for (int i = 0; i < 5; ++i) at(red, 100.0);
        if (!usable) {
            EXPECT_EQ(red->vehicleSprite()->position().x, before.x);
            EXPECT_EQ(boardEntries("Red Computer"), 0);
        }
        vehicle = nullptr;
        scene->cleanup();
        scene = nullptr;
        ReleasePool::drain();
    }
}

// A frame of no time keeps the last velocity.
TEST_F(Replay, AFrameOfNoTimeKeepsTheVelocity)
{
    writeRecording("computer_0_0_0", ride(100, 0, 0));
    ASSERT_NE(buildRace(), nullptr);
    ComputerVehicleLayer* red = replayed("Red Computer");
    red->setIsVehicleRunning(true);
    for (double t = 0; t < 1; t += 0.1) at(red, t, 0.1f);
    const CGPoint v = red->velocity();
    EXPECT_GT(v.x, 0);
    at(red, 1.0, 0);
    EXPECT_EQ(red->velocity().x, v.x);
    EXPECT_TRUE(std::isfinite(red->velocity().y));
}

// ---- The mini-map ------------------------------------------------------------------

class MiniMap : public RideFixture {
protected:
    CCDirectorIOS* director() { return static_cast<CCDirectorIOS*>(CCDirector::sharedDirector()); }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) host::RunLoop::main().advance(director()->animationInterval());
    }
    RaceTrackGPSMapLayer* makeMap()
    {
        if (!game) buildRace();
        hud->addGPSMapAfterLevelHasBeenCreated();
        return hud->gpsMap();
    }
    PlistDictionary* mapConfig() { return app->hudConfig()->dictionaryForKey("gpsMap"); }
    // Ground points every 50 units from x 0, all at height h except those
    // the caller changes.
    std::vector<CGPoint> ground(int n, float h = 1000)
    {
        std::vector<CGPoint> g(n);
        for (int i = 0; i < n; ++i) g[i] = CGPointMake(50.0f * i, h);
        return g;
    }
};

TEST_F(MiniMap, TheProfileStartsBehindThePlayerOnAGroundPoint)
{
    RaceTrackGPSMapLayer* map = makeMap();
    ASSERT_NE(map, nullptr);
    EXPECT_FALSE(map->visible());
    EXPECT_EQ(map->parent(), hud);
    EXPECT_EQ(map->totalMapPoints(), 1300);
    std::vector<CGPoint> g = ground(2000);
    g[25].y = 1000 + 100000;  // far above: the ceiling
    g[26].y = 1000 - 100000;  // far below: the floor
    map->setGroundCover(g.data(), uint32_t(g.size()), nullptr);
    map->setVehicleOffsetFromMapLeft(100);
    struct Case {
        float px;
        float startX;
        float referenceX;
    };
    for (Case c : {Case{1024, 900, 900}, Case{1025, 950, 950}, Case{30, -50, 0}, Case{-400, -500, 0}}) {
        SCOPED_TRACE(c.px);
        map->updateGPSMapWithVehiclePosition(CGPointMake(c.px, 1000));
        EXPECT_EQ(map->currentMapStartX(), c.startX);
        EXPECT_EQ(map->referenceX(), c.referenceX);
        // 30000 world units of profile fill the map's 166 points: the
        // points past its right edge are cut there, none is drawn beyond.
        EXPECT_NEAR(map->mapPointIndex(), 2 * 601, 2);  // the 600th point lies on the edge
        for (int k = 0; k < map->mapPointIndex(); ++k) ASSERT_LE(map->mapPoints()[k].x, 166.0f) << k;
        EXPECT_FLOAT_EQ(map->mapPoints()[map->mapPointIndex() - 1].x, 166.0f);
        EXPECT_EQ(map->mapPoints()[0].x, 0);
        EXPECT_EQ(map->mapPoints()[0].y, 40);
        EXPECT_EQ(map->mapPoints()[1].y, 4);
        EXPECT_FLOAT_EQ(map->mapPoints()[2].x, 50 * map->mapScale());
    }
    map->updateGPSMapWithVehiclePosition(CGPointMake(1024, 1000));
    EXPECT_EQ(map->mapPoints()[14].y, 76);  // point 25
    EXPECT_EQ(map->mapPoints()[16].y, 4);   // point 26
    EXPECT_EQ(map->mapPoints()[18].y, 40);
    // What is drawn: the level runs and the two points between them.
    const std::vector<CGPoint> drawn(map->mapPoints(), map->mapPoints() + 20);
    EXPECT_EQ(std::vector<CGPoint>(map->mapFill().begin(), map->mapFill().begin() + 10),
              std::vector<CGPoint>({drawn[0], drawn[1], drawn[12], drawn[13], drawn[14], drawn[15], drawn[16],
                                    drawn[17], drawn[18], drawn[19]}));
    // Near the end the profile stops before the last point.
    map->updateGPSMapWithVehiclePosition(CGPointMake(50.0f * 1990, 1000));
    EXPECT_EQ(map->referenceX(), 50.0f * 1988);
    EXPECT_EQ(map->mapPointIndex(), 2 * (1999 - 1988));
    // No ground: no profile; indexes stay in range.
    map->setGroundCover(nullptr, 0, nullptr);
    map->updateGPSMapWithVehiclePosition(CGPointMake(1024, 1000));
    EXPECT_EQ(map->mapPointIndex(), 0);
    EXPECT_EQ(map->getArrayIndexForXCoord(-1e9f), 0);
    EXPECT_EQ(map->getTrackHeightAtXCoord(1e9f).x, 0);
    EXPECT_EQ(map->trackLabel()->string(), "1");
}

TEST_F(MiniMap, DotsShowRunningRidersInsideTheMapOnly)
{
    std::vector<VehicleCoords> one(1);
    gametest::writeAll(doc("computer_0_0_0"), vehiclecoords::toBytes(one.data(), 1));
    gametest::writeAll(doc("computer_1_0_0"), vehiclecoords::toBytes(one.data(), 1));
    RaceTrackGPSMapLayer* map = makeMap();
    ASSERT_NE(map, nullptr);
    std::vector<CGPoint> g = ground(2000);
    map->setGroundCover(g.data(), uint32_t(g.size()), nullptr);
    auto* red = dynamic_cast<ComputerVehicleLayer*>(objects->objectForKey("Red Computer"));
    auto* yellow = dynamic_cast<ComputerVehicleLayer*>(objects->objectForKey("Yellow Computer"));
    const CGPoint player = CGPointMake(20000, 1000);
    struct Case {
        const char* what;
        CGPoint rival;
        bool running, shown;
    };
    const float scale = map->mapScale();
    for (Case c : {Case{"ahead, inside", CGPointMake(20000 + 20 / scale, 1000 + 10 / scale), true, true},
                   Case{"stopped", CGPointMake(20000 + 20 / scale, 1000), false, false},
                   Case{"beyond the map's width", CGPointMake(20000 + 200 / scale, 1000), true, false},
                   Case{"far above", CGPointMake(20000, 1000 + 50 / scale), true, false}}) {
        SCOPED_TRACE(c.what);
        red->setCurrentPoint(c.rival);
        red->setIsVehicleRunning(c.running);
        map->updateGPSMapWithVehiclePosition(player);
        EXPECT_EQ(map->gpsDotRed()->visible(), c.shown);
        if (c.shown) {
            EXPECT_NEAR(map->gpsDotRed()->position().x, (c.rival.x - map->referenceX()) * scale, 1e-3);
            EXPECT_NEAR(map->gpsDotRed()->position().y, 50, 1e-3);
        }
    }
    (void)yellow;
    EXPECT_FALSE(map->gpsDotBlue()->visible());   // never started
    EXPECT_FALSE(map->gpsDotGreen()->visible());  // no other player
    EXPECT_FALSE(map->gpsDotBlack()->visible());  // no ghost recording
    EXPECT_EQ(map->gpsDotWhite()->position().x, 55);
    EXPECT_EQ(map->gpsDotWhite()->position().y, 40);
    const ccColor3B green = map->gpsDotGreen()->color();
    EXPECT_EQ(green.r, 0);
    EXPECT_EQ(green.g, 255);
}

// At the start of the race only the riders whose recording loaded are set
// running and get a dot. With no ghost saved (a track's first race, a custom
// track, the joining side's screen) or a damaged one set aside, the ghost
// stays hidden and still and the map shows no dot for it; a rival likewise.
TEST_F(MiniMap, OnlyRidersWithARecordingRunAndHaveADot)
{
    ASSERT_NE(buildRace(), nullptr);
    const CGPoint start = game->levelContainer()->levelVertices()->vehicleStartPoint();
    std::vector<VehicleCoords> ride(50);
    for (int i = 0; i < 50; ++i) {
        VehicleCoords& c = ride[i];
        c.pVehicleBody = CGPointMake(start.x + 10.0f * i, start.y);
        c.pFrontWheel = CGPointMake(c.pVehicleBody.x + 150, start.y - 50);
        c.pRearWheel = CGPointMake(c.pVehicleBody.x - 150, start.y - 50);
        c.timeStamp = 0.1f * i;
    }
    std::vector<VehicleCoords> damaged = ride;
    damaged[7].pFrontWheel.x = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<VehicleCoords> ghost;  // none: no file
        bool saved;
    };
    for (const Case& c : {Case{"no ghost saved", {}, false}, Case{"a damaged ghost", damaged, false},
                          Case{"a saved ghost", ride, true}}) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(doc("ghost_0_0_0"));
        if (!c.ghost.empty()) gametest::writeAll(doc("ghost_0_0_0"), vehiclecoords::toBytes(c.ghost.data(), c.ghost.size()));
        gametest::writeAll(doc("computer_0_0_0"), vehiclecoords::toBytes(ride.data(), ride.size()));
        std::filesystem::remove(doc("computer_1_0_0"));
        ASSERT_NE(buildRace(), nullptr);
        hud->addGPSMapAfterLevelHasBeenCreated();
        RaceTrackGPSMapLayer* map = hud->gpsMap();
        ASSERT_NE(map, nullptr);
        // The race timer runs: the first frame starts the riders.
        frame(1.0f / 60, 3);
        auto* ghost = dynamic_cast<ComputerVehicleLayer*>(objects->objectForKey("Ghost"));
        auto* red = dynamic_cast<ComputerVehicleLayer*>(objects->objectForKey("Red Computer"));
        auto* yellow = dynamic_cast<ComputerVehicleLayer*>(objects->objectForKey("Yellow Computer"));
        ASSERT_NE(ghost, nullptr);
        ASSERT_NE(red, nullptr);
        ASSERT_NE(yellow, nullptr);
        EXPECT_EQ(ghost->isVehicleRunning(), c.saved);
        EXPECT_TRUE(red->isVehicleRunning());
        EXPECT_FALSE(yellow->isVehicleRunning()) << "no recording";
        // Every rider at the start, inside the map.
        for (ComputerVehicleLayer* rider : {ghost, red, yellow}) rider->setCurrentPoint(start);
        map->updateGPSMapWithVehiclePosition(start);
        EXPECT_EQ(map->gpsDotBlack()->visible(), c.saved);
        EXPECT_TRUE(map->gpsDotRed()->visible());
        EXPECT_FALSE(map->gpsDotBlue()->visible());
        // A rider that lost its records stops and loses its dot too.
        red->setComputerVehicleData(nullptr, 0, false);
        EXPECT_FALSE(red->isVehicleRunning());
        red->setIsVehicleRunning(true);
        EXPECT_FALSE(red->isVehicleRunning());
        map->updateGPSMapWithVehiclePosition(start);
        EXPECT_FALSE(map->gpsDotRed()->visible());
    }
}

TEST_F(MiniMap, WidthsNotAboveZeroGiveNoMap)
{
    ASSERT_NE(buildRace(), nullptr);
    for (const char* key : {"mapWidthInWorldCoords", "mapWidthInHUDCoords"}) {
        SCOPED_TRACE(key);
        const double kept = mapConfig()->doubleForKey(key);
        mapConfig()->setReal(0, key);
        std::vector<std::string> lines;
        setLogHook([&](const std::string& line) { lines.push_back(line); });
        EXPECT_EQ(makeMap(), nullptr);
        setLogHook(nullptr);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("no map"), std::string::npos);
        mapConfig()->setReal(kept, key);
    }
    EXPECT_NE(makeMap(), nullptr);
}

TEST_F(MiniMap, ColourAndTheBridgeOverlay)
{
    RaceTrackGPSMapLayer* map = makeMap();
    ASSERT_NE(map, nullptr);
    const ccColor4B c = map->mapColor()[map->totalMapPoints() - 1];
    const GLubyte red = GLubyte(mapConfig()->intForKey("mapColor_r"));
    EXPECT_EQ(c.r, red);
    EXPECT_EQ(c.a, GLubyte(mapConfig()->intForKey("mapColor_a")));
    map->setMapColorAlpha(17);
    EXPECT_EQ(map->mapColor()[0].a, 17);
    EXPECT_EQ(map->mapColor()[0].r, red);
    std::vector<CGPoint> g = ground(12);
    const std::vector<int32_t> types = {0, 4, 4, 0, 4, 0, 0, 4, 4, 4, 0, 4};
    map->setGroundCover(g.data(), uint32_t(g.size()), types.data());
    map->calculateBridgeEndPoints();
    EXPECT_EQ(map->bridgeIndex(), 3);
    EXPECT_EQ(map->suspensionBridgeStartIndexes(), (std::vector<int32_t>{1, 4, 7}));
    EXPECT_EQ(map->suspensionBridgeEndIndexes(), (std::vector<int32_t>{3, 5, 10}));
    EXPECT_EQ(map->totalBridgeMapCoords(), 3 * 4 + 2 * 7 + 4);
    EXPECT_EQ(map->visibleBridgeMapCoords(), 0);
}

// The drawn fill keeps the profile's own columns, its first and last, and
// passes within the tolerance of every column it leaves out; smooth ground
// needs few columns, ground that turns at every point keeps them all.
TEST(MiniMapFill, KeepsTheProfilesShapeInFewerColumns)
{
    constexpr float tolerance = RaceTrackGPSMapLayer::kMapFillTolerance;
    struct Case {
        const char* name;
        std::function<float(int)> height;  // of column k, in map units
        int mostColumns;                    // the fill keeps at most this many
    };
    const int n = 600;
    const Case cases[] = {
        {"level", [](int) { return 40.0f; }, 2},
        {"one slope", [](int k) { return 10 + 0.1f * k; }, 2},
        {"rolling hills", [](int k) { return 40 + 30 * std::sin(k / 40.0f); }, n / 4},
        {"under the ceiling", [](int k) { return std::min(76.0f, 20 + 0.3f * k); }, 4},
        {"a spike", [](int k) { return k == 300 ? 76.0f : 40.0f; }, 5},
        {"teeth", [](int k) { return 40.0f + (k % 2 ? 1.0f : -1.0f); }, n},
    };
    std::vector<CGPoint> fill;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CGPoint> strip;
        for (int k = 0; k < n; ++k) {
            strip.push_back(CGPointMake(0.277f * k, c.height(k)));
            strip.push_back(CGPointMake(0.277f * k, 4));
        }
        mapFillStrip(strip.data(), int32_t(strip.size()), tolerance, fill);
        ASSERT_GE(fill.size(), 4u);
        ASSERT_EQ(fill.size() % 2, 0u);
        EXPECT_LE(int(fill.size() / 2), c.mostColumns);
        if (c.mostColumns == n) {
            EXPECT_EQ(fill.size(), strip.size());
        }
        EXPECT_EQ(fill.front().x, strip.front().x);
        EXPECT_EQ(fill.front().y, strip.front().y);
        EXPECT_EQ(fill[fill.size() - 2].x, strip[strip.size() - 2].x);
        EXPECT_EQ(fill[fill.size() - 2].y, strip[strip.size() - 2].y);
        // Every column kept is the profile's, with its floor; each profile
        // column lies within the tolerance of the fill's top edge.
        std::size_t j = 0;
        for (int k = 0; k < n; ++k) {
            const CGPoint top = strip[2 * k];
            while (j + 2 < fill.size() && fill[j + 2].x <= top.x) j += 2;
            if (fill[j].x == top.x) {
                EXPECT_EQ(fill[j].y, top.y) << k;
                EXPECT_EQ(fill[j + 1].x, top.x) << k;
                EXPECT_EQ(fill[j + 1].y, 4) << k;
                continue;
            }
            ASSERT_LT(j + 2, fill.size()) << k;
            const CGPoint a = fill[j], b = fill[j + 2];
            const float y = a.y + (b.y - a.y) * (top.x - a.x) / (b.x - a.x);
            EXPECT_NEAR(y, top.y, tolerance * 1.01f) << k;
        }
    }
    mapFillStrip(nullptr, 0, tolerance, fill);
    EXPECT_TRUE(fill.empty());
    const CGPoint one[2] = {CGPointMake(3, 50), CGPointMake(3, 4)};
    mapFillStrip(one, 2, tolerance, fill);
    EXPECT_EQ(fill.size(), 2u);
}

// The fill over a block covers what the columns down to the floor cover, in
// the same winding, with the columns reaching down only to the lowest top;
// a fill touching the floor, or too short, is left as it is.
TEST(MiniMapFill, StandsOnOneBlockAboveTheFloor)
{
    // The triangles of a strip (degenerate ones left out), each with its
    // winding as GL takes it: +1 or -1.
    struct Tri {
        CGPoint a, b, c;
        int winding;
    };
    auto triangles = [](const std::vector<CGPoint>& strip) {
        std::vector<Tri> out;
        for (std::size_t i = 0; i + 2 < strip.size(); ++i) {
            const CGPoint a = strip[i], b = strip[i + 1], c = strip[i + 2];
            const float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
            if (std::fabs(area) > 1e-6f) out.push_back({a, b, c, (area > 0) != (i % 2 == 1) ? 1 : -1});
        }
        return out;
    };
    // How many triangles hold a point (strictly inside: the grid misses edges).
    auto holding = [](const std::vector<Tri>& tris, CGPoint p) {
        int n = 0;
        for (const Tri& t : tris) {
            const float d1 = (t.b.x - t.a.x) * (p.y - t.a.y) - (p.x - t.a.x) * (t.b.y - t.a.y);
            const float d2 = (t.c.x - t.b.x) * (p.y - t.b.y) - (p.x - t.b.x) * (t.c.y - t.b.y);
            const float d3 = (t.a.x - t.c.x) * (p.y - t.c.y) - (p.x - t.c.x) * (t.a.y - t.c.y);
            if ((d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0)) ++n;
        }
        return n;
    };
    struct Case {
        const char* name;
        std::function<float(int)> height;
        bool block;
    };
    const Case cases[] = {
        {"rolling hills", [](int k) { return 40 + 20 * std::sin(k / 7.0f); }, true},
        {"a step", [](int k) { return k < 20 ? 30.0f : 60.0f; }, true},
        {"down to the floor", [](int k) { return k == 13 ? 4.0f : 40.0f; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CGPoint> fill;
        for (int k = 0; k < 40; ++k) {
            fill.push_back(CGPointMake(4.0f * k, c.height(k)));
            fill.push_back(CGPointMake(4.0f * k, 4));
        }
        const std::vector<CGPoint> before = fill;
        mapFillOverFloor(fill);
        if (!c.block) {
            EXPECT_EQ(fill, before);
            continue;
        }
        ASSERT_EQ(fill.size(), before.size() + 6);
        float lowest = 1e9f;
        for (std::size_t i = 0; i < before.size(); i += 2) lowest = std::min(lowest, before[i].y);
        for (std::size_t i = 6; i < fill.size(); i += 2) {
            EXPECT_EQ(fill[i], before[i - 6]);
            EXPECT_EQ(fill[i + 1].x, before[i - 5].x);
            EXPECT_EQ(fill[i + 1].y, lowest);
        }
        const std::vector<Tri> was = triangles(before), now = triangles(fill);
        EXPECT_LT(now.size(), was.size() + 3);
        for (const Tri& t : now) EXPECT_EQ(t.winding, was.front().winding);
        for (float x = 0.37f; x < 160; x += 1.3f)
            for (float y = 0.21f; y < 80; y += 0.9f)
                ASSERT_EQ(holding(now, CGPointMake(x, y)), holding(was, CGPointMake(x, y))) << x << "," << y;
    }
    std::vector<CGPoint> two = {CGPointMake(0, 50), CGPointMake(0, 4)};
    mapFillOverFloor(two);
    EXPECT_EQ(two.size(), 2u);
}

// Drawn in a running race: the profile's colour fills the map's rectangle
// below the player's height, and the player's white dot sits at (55, 40) of
// the map (the map's origin where the configuration places it).
TEST_F(MiniMap, TheDrawnMapShowsTheProfileAndThePlayersDot)
{
    ASSERT_NE(buildRace(), nullptr);
    director()->replaceScene(scene);
    frames(3);
    RaceTrackGPSMapLayer* map = hud->gpsMap();
    ASSERT_NE(map, nullptr) << "made when the gameplay layer entered";
    // Flat ground at the player's height, so the profile fills map y 4..40.
    const float py = 1000;
    std::vector<CGPoint> g = ground(3000, py);
    map->setGroundCover(g.data(), uint32_t(g.size()), nullptr);
    map->unscheduleAllSelectors();
    CCScheduler::sharedScheduler()->unscheduleAllSelectorsForTarget(map);
    map->updateGPSMapWithVehiclePosition(CGPointMake(40000, py));
    map->setVisible(true);
    frames(2);
    host::PixelImage shot;
    ASSERT_TRUE(host::GLDisplay::shared()->readWindow(shot));
    const CGPoint origin = map->position();  // where the configuration puts the map
    auto at = [&](float mapX, float mapY) {
        const uint32_t p = shot.pixel(int(origin.x + mapX), 320 - int(origin.y + mapY) - 1);
        return ccColor3B{GLubyte(p >> 24), GLubyte(p >> 16), GLubyte(p >> 8)};
    };
    auto near = [](ccColor3B a, ccColor3B b, int d) {
        return std::abs(a.r - b.r) <= d && std::abs(a.g - b.g) <= d && std::abs(a.b - b.b) <= d;
    };
    // The profile lies on the frame's opaque plate: a warm earth there, the
    // plate's dark blue above it.
    const ccColor3B inside = at(100, 20), above = at(100, 60), dot = at(55, 40);
    EXPECT_GT(inside.r, 160) << int(inside.r) << "," << int(inside.g) << "," << int(inside.b);
    EXPECT_GE(inside.r, inside.b + 10);
    EXPECT_FALSE(near(above, inside, 20)) << int(above.r) << "," << int(above.g) << "," << int(above.b);
    EXPECT_TRUE(near(dot, ccColor3B{255, 255, 255}, 24)) << int(dot.r) << "," << int(dot.g) << "," << int(dot.b);
    // The track's number (white, in the map's lower right corner, over the
    // profile) reads on it: its brightest pixel stands out from the profile
    // by a contrast of 3 or more (relative luminance, as for text). On the
    // first sand profile the number was white on cream, a contrast of 1.3.
    ASSERT_NE(map->trackLabel(), nullptr);
    auto luminance = [](ccColor3B c) {
        auto linear = [](GLubyte v) {
            const double s = v / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
    };
    const CGRect label = map->trackLabel()->boundingBox();
    double brightest = 0;
    for (float y = label.origin.y; y < label.origin.y + label.size.height; y += 1)
        for (float x = label.origin.x; x < label.origin.x + label.size.width; x += 1)
            brightest = std::max(brightest, luminance(at(x, y)));
    const double contrast = (brightest + 0.05) / (luminance(inside) + 0.05);
    EXPECT_GE(contrast, 3.0) << "the track number against the profile (" << int(inside.r) << "," << int(inside.g)
                             << "," << int(inside.b) << ")";
    if (const char* out = std::getenv("SKARVEL_SHOT_DIR"))
        host::GLDisplay::shared()->screenshot(std::string(out) + "/minimap.png");
    director()->replaceScene(CCScene::node<CCScene>());
    frames(2);
}

// What a player calls a colour when telling the bikes and the dots apart: its
// hue when it has one, else white or grey.
std::string colourName(ccColor3B c)
{
    const int high = std::max({c.r, c.g, c.b}), low = std::min({c.r, c.g, c.b});
    if (high - low < 60) return high > 200 ? "white" : "grey";
    float hue = 0;
    if (high == c.r)
        hue = 60.0f * float(c.g - c.b) / float(high - low);
    else if (high == c.g)
        hue = 120.0f + 60.0f * float(c.b - c.r) / float(high - low);
    else
        hue = 240.0f + 60.0f * float(c.r - c.g) / float(high - low);
    if (hue < 0) hue += 360;
    if (hue < 25 || hue >= 330) return "red";
    if (hue < 75) return "yellow";
    if (hue < 170) return "green";
    if (hue < 290) return "blue";
    return "magenta";
}

// On either screen of a two-player race every dot of the drawn map has the
// colour of the bike it follows: the player's own (fixed in the middle), the
// other device's rider, both rivals and the ghost. The host rides green on
// both devices and the joiner magenta; on the host's screen his own dot was
// once white and the joiner's green.
TEST_F(MiniMap, EveryDotHasTheColourOfItsBikeOnBothScreens)
{
    std::vector<VehicleCoords> one(1);
    for (const char* name : {"computer_0_0_0", "computer_1_0_0", "ghost_0_0_0"})
        gametest::writeAll(doc(name), vehiclecoords::toBytes(one.data(), 1));
    struct Case {
        const char* screen;
        bool host;
        const char* own;
        const char* other;
    };
    for (Case c : {Case{"the host's", true, "green", "magenta"}, Case{"the joiner's", false, "magenta", "green"}}) {
        SCOPED_TRACE(std::string("on ") + c.screen + " screen");
        RefPtr<TolvaneGameKitManager> manager =
            made<TolvaneGameKitManager>([](TolvaneGameKitManager* m) { return m->init(); });
        app->setTolvaneGameKitManager(manager);
        manager->setIsMultiPlayerActive(true);
        manager->setIsHost(c.host);
        manager->setIsJoiningGame(!c.host);
        manager->setChallengerPeerID("7");
        ASSERT_NE(buildRace(), nullptr);
        director()->replaceScene(scene);
        frames(3);
        hud->hideWaitingPanel();
        RaceTrackGPSMapLayer* map = hud->gpsMap();
        ASSERT_NE(map, nullptr);
        map->unscheduleAllSelectors();
        CCScheduler::sharedScheduler()->unscheduleAllSelectorsForTarget(map);
        const float py = 1000;
        std::vector<CGPoint> g = ground(3000, py);
        map->setGroundCover(g.data(), uint32_t(g.size()), nullptr);
        const CGPoint player = CGPointMake(40000, py);
        map->updateGPSMapWithVehiclePosition(player);

        // Each bike: the dot that follows it and the bike's own colour.
        struct Rider {
            const char* who;
            CCSprite* dot;
            ccColor3B bike;
        };
        std::vector<Rider> riders = {{"the player", map->gpsDotWhite(), vehicle->vehicleSprite()->color()}};
        const std::pair<const char*, CCSprite*> others[] = {{"player2", map->gpsDotGreen()},
                                                            {"Red Computer", map->gpsDotRed()},
                                                            {"Yellow Computer", map->gpsDotBlue()},
                                                            {"Ghost", map->gpsDotBlack()}};
        // Side by side ahead of the player's dot (at map x 55), inside the map.
        float mapX = 80;
        for (const auto& [name, dot] : others) {
            auto* rider = dynamic_cast<ComputerVehicleLayer*>(objects->objectForKey(name));
            ASSERT_NE(rider, nullptr) << name;
            rider->setIsVehicleRunning(true);
            rider->setCurrentPoint(CGPointMake(map->referenceX() + mapX / map->mapScale(), py));
            riders.push_back({name, dot, rider->vehicleSprite()->color()});
            mapX += 20;
        }
        EXPECT_EQ(colourName(riders[0].bike), c.own) << "the player's bike";
        EXPECT_EQ(colourName(riders[1].bike), c.other) << "the other device's bike";
        map->updateGPSMapWithVehiclePosition(player);
        map->setVisible(true);
        frames(2);
        host::PixelImage shot;
        ASSERT_TRUE(host::GLDisplay::shared()->readWindow(shot));
        for (const Rider& r : riders) {
            SCOPED_TRACE(r.who);
            ASSERT_NE(r.dot, nullptr);
            ASSERT_TRUE(r.dot->visible());
            const CGPoint at = map->convertToWorldSpace(r.dot->position());
            const uint32_t p = shot.pixel(int(at.x), 319 - int(at.y));
            const ccColor3B drawn{GLubyte(p >> 24), GLubyte(p >> 16), GLubyte(p >> 8)};
            EXPECT_EQ(colourName(drawn), colourName(r.bike))
                << "dot (" << int(drawn.r) << "," << int(drawn.g) << "," << int(drawn.b) << "), bike ("
                << int(r.bike.r) << "," << int(r.bike.g) << "," << int(r.bike.b) << ")";
        }
        if (const char* out = std::getenv("SKARVEL_SHOT_DIR"))
            host::GLDisplay::shared()->screenshot(std::string(out) + "/minimap-" + (c.host ? "host" : "joiner") + ".png");
        director()->replaceScene(CCScene::node<CCScene>());
        frames(2);
        manager->endTheSession();
    }
}

}  // namespace
