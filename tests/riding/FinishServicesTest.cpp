// What a finish leaves on the leaderboard service, with the launched
// application's own service: the time on the track's board and the track's
// achievement, and nothing for a custom track.

#include "../Classes/AppDelegateSupport.h"

#include "CCScene.h"
#include "Character.h"
#include "GameHUD.h"
#include "LeaderboardService.h"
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

// A character's terrain-complete step keeps the HUD's time and asks the HUD to
// end the run: pause button hidden, pads off, the time on the track's board
// (none for a custom track).
using TerrainComplete = FinishServices;

TEST_F(TerrainComplete, TheCharacterKeepsTheTimeAndTheHudSubmitsIt)
{
    launch();
    for (const unsigned terrain : {3u, 1u}) {
        SCOPED_TRACE(terrain);
        GameHUD* hud = raceHud(terrain, 4, 42.5);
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
            EXPECT_EQ(boardEntries(), 0u);
        } else {
            const auto board =
                LeaderboardService::sharedService()->entriesForTesting(*Score::leaderboardIdFor(1, 4));
            ASSERT_EQ(board.size(), 1u);
            EXPECT_EQ(board[0].score, 4250);
        }
        app->setGameHudPtr(nullptr);
    }
}

}  // namespace
