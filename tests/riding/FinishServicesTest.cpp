// What a finish leaves on the leaderboard service, with the launched
// application's own service: the time on the track's board and the track's
// achievement, and nothing for a custom track.

#include "../Classes/AppDelegateSupport.h"

#include "CCScene.h"
#include "Character.h"
#include "GameHUD.h"
#include "LeaderboardService.h"
#include "PeerPacketSupport.h"
#include "PlistDictionary.h"
#include "RunLoop.h"
#include "Score.h"
#include "SelectLevelNode.h"

#include <gtest/gtest.h>

namespace {

using host::LeaderboardService;

struct Case {
    unsigned terrain, track;
    double seconds;
    int64_t score;            // -1: no board entry anywhere
    const char* achievement;  // nullptr: none unlocked
};

void PrintTo(const Case& c, std::ostream* os) { *os << "terrain " << c.terrain << " track " << c.track; }

class FinishServices : public apptest::AppFixture, public testing::WithParamInterface<Case> {
protected:
    void TearDown() override
    {
        if (scene) scene->cleanup();
        scene = nullptr;
        director()->replaceScene(CCScene::node<CCScene>());
        frames(2);
        ReleasePool::drain();
        SelectLevelNode::resetSelectionForTesting();
        apptest::AppFixture::TearDown();
        LeaderboardService::purgeSharedService();
    }
    // A HUD alone in a running scene, its clock at `seconds`.
    GameHUD* raceHud(unsigned terrain, unsigned track, double seconds)
    {
        SelectLevelNode::setTerrain(terrain);
        SelectLevelNode::setLevel(track);
        SelectLevelNode::setCountOfLevels(10);
        RefPtr<GameHUD> hud = made<GameHUD>([](GameHUD* h) { return h->init(); });
        scene = CCScene::node<CCScene>();
        scene->addChild(hud.get(), 1);
        director()->replaceScene(scene);
        frames(2);
        hud->setLevelTimeDuration(seconds);
        return hud.get();
    }
    // The HUD crosses the line after `seconds`.
    void finish(unsigned terrain, unsigned track, double seconds)
    {
        GameHUD* hud = raceHud(terrain, track, seconds);
        hud->showPlayNextLevel();
        hud->showPlayNextLevel();  // a second crossing changes nothing
        settle();
    }
    // The service's answers delivered.
    static void settle()
    {
        LeaderboardService* service = LeaderboardService::sharedService();
        for (int i = 0; i < 3; ++i) {
            service->waitForIdle();
            host::RunLoop::main().runPosted();
        }
    }
    static std::size_t boardEntries()
    {
        LeaderboardService* service = LeaderboardService::sharedService();
        std::size_t entries = 0;
        for (const auto& board : Score::serviceCatalogue().leaderboards)
            entries += service->entriesForTesting(board.id).size();
        return entries;
    }
    RefPtr<CCScene> scene;
};

TEST_P(FinishServices, TheTimeGoesToTheTracksBoardAndTheTrackUnlocksItsAchievement)
{
    const Case& c = GetParam();
    launch();
    finish(c.terrain, c.track, c.seconds);
    LeaderboardService* service = LeaderboardService::sharedService();
    ASSERT_NE(service, nullptr);
    const host::LeaderboardCatalogue catalogue = Score::serviceCatalogue();
    const std::size_t entries = boardEntries();
    if (c.score < 0) {
        EXPECT_EQ(entries, 0u);
    } else {
        const auto board = service->entriesForTesting(*Score::leaderboardIdFor(int(c.terrain), int(c.track)));
        ASSERT_EQ(board.size(), 1u);
        EXPECT_EQ(board[0].score, c.score);
        EXPECT_EQ(entries, 1u) << "one submission for one finish";
    }
    for (const auto& achievement : catalogue.achievements) {
        const bool expected = c.achievement && achievement.id == c.achievement;
        EXPECT_EQ(service->achievementForTesting(achievement.id).has_value(), expected) << achievement.id;
    }
}

INSTANTIATE_TEST_SUITE_P(Tracks, FinishServices,
                         testing::Values(Case{0, 0, 65.239, 6523, nullptr},
                                         Case{0, 9, 59.999, 5999, "skarvel.location.1.done"},
                                         Case{2, 0, 12.5, 1250, "skarvel.location.3.track.1"},
                                         Case{3, 0, 40.0, -1, nullptr}),  // a custom track has no board
                         [](const testing::TestParamInfo<Case>& info) {
                             return "terrain" + std::to_string(info.param.terrain) + "track" +
                                    std::to_string(info.param.track);
                         });

// A character's terrain-complete step keeps the HUD's time ridden and asks
// the HUD to end the run: pause button hidden, pads off, the time ridden on
// the track's board (none for a custom track), on either clock.
using TerrainComplete = FinishServices;

TEST_F(TerrainComplete, TheCharacterKeepsTheTimeAndTheHudSubmitsIt)
{
    launch();
    PlistDictionary* timer = app->hudConfig()->dictionaryForKey("timer");
    timer->setReal(90, "countDownFrom");
    for (const bool countsDown : {false, true}) {
        timer->setBool(countsDown, "countsDown");
        // Each clock's run on a track of its own.
        const unsigned track = countsDown ? 5 : 4;
        for (const unsigned terrain : {3u, 1u}) {
            SCOPED_TRACE(testing::Message() << "terrain " << terrain << (countsDown ? ", counting down" : ""));
            const std::size_t before = boardEntries();
            GameHUD* hud = raceHud(terrain, track, countsDown ? 90 - 42.5 : 42.5);
            ASSERT_EQ(hud->raceTimerCountsDown(), countsDown);
            app->setGameHudPtr(hud);
            hud->setIsUserControlsEnabled(true);
            RefPtr<Character> rider = made<Character>([](Character* c) { return c->init(); });
            ASSERT_EQ(rider->hud(), hud);
            rider->showTerrainComplete();
            settle();
            EXPECT_DOUBLE_EQ(rider->levelTime(), 42.5);
            EXPECT_FALSE(hud->isUserControlsEnabled());
            EXPECT_FALSE(hud->pauseButton()->visible());
            if (terrain == 3) {
                EXPECT_EQ(boardEntries(), before);
            } else {
                const auto board =
                    LeaderboardService::sharedService()->entriesForTesting(*Score::leaderboardIdFor(1, int(track)));
                ASSERT_EQ(board.size(), 1u);
                EXPECT_EQ(board[0].score, 4250);
            }
            app->setGameHudPtr(nullptr);
        }
    }
}

// On either clock a run's time kept or compared as a record is the time
// ridden, so that runs on the two clocks compare: the track's board ranks
// the quicker of two runs first (on a count-down clock it ranked the one
// that had less time left first), the finish sent to the other player is
// the time ridden, and the other player's time ridden goes on this race's
// board as this clock read then, ahead of a slower run.
using RunRecords = FinishServices;

TEST_F(RunRecords, OnEitherClockARunsTimeIsTheTimeRidden)
{
    launch();
    PlistDictionary* timer = app->hudConfig()->dictionaryForKey("timer");
    timer->setReal(90, "countDownFrom");
    struct Case {
        const char* what;
        bool countsDown;
        unsigned track;  // each clock's runs on a track of its own
    };
    for (const Case& c : {Case{"counting up", false, 0}, Case{"counting down from 90 s", true, 1}}) {
        SCOPED_TRACE(c.what);
        timer->setBool(c.countsDown, "countsDown");
        const auto reading = [&](double ridden) { return c.countsDown ? 90 - ridden : ridden; };
        RefPtr<peertest::PacketRecordingManager> manager = peertest::hostTwoPlayerRace(app);
        // Two runs of the track, the second 15 s slower.
        GameHUD* hud = nullptr;
        for (double ridden : {37.75, 52.75}) {
            hud = raceHud(0, c.track, reading(ridden));
            ASSERT_EQ(hud->raceTimerCountsDown(), c.countsDown);
            hud->showPlayNextLevel();
            settle();
        }
        const auto board = LeaderboardService::sharedService()->entriesForTesting(*Score::leaderboardIdFor(0, int(c.track)));
        ASSERT_EQ(board.size(), 2u);
        EXPECT_EQ(board[0].score, 3775);
        EXPECT_EQ(board[0].displayText, "37.75");
        EXPECT_EQ(board[1].score, 5275);
        const auto finishes = manager->sentOfType(peerpacket::kFinishedRace);
        ASSERT_EQ(finishes.size(), 2u);
        EXPECT_EQ(finishes[0].trackTime, 37.75f);
        EXPECT_EQ(finishes[1].trackTime, 52.75f);

        // The other player, whichever way its clock counts, crossed the line
        // 45.5 s after the start: ahead of the slower run.
        ASSERT_EQ(manager->tolvaneGameKitManagerHudDelegate(), hud);
        PlistDictionary* finish = PlistDictionary::dictionary();
        finish->setReal(45.5, "trackTime");
        finish->setString("Other", "userName");
        const std::vector<uint8_t> packet = peertest::packetFromTheOtherDevice(peerpacket::kFinishedRace, finish);
        manager->receiveData(packet.data(), packet.size(), "7", nullptr);
        EXPECT_EQ(hud->placeName(0), "Other");
        EXPECT_EQ(hud->placeTime(0), float(reading(45.5)));
        EXPECT_EQ(hud->placeTime(1), float(reading(52.75)));
        app->setTolvaneGameKitManager(nullptr);
    }
}

}  // namespace
