/*
 * Checks how Score turns finish times and feats into leaderboard entries and achievements, and how
 * it passes user notices on to the application delegate. The terrain and level held by
 * SelectLevelNode pick the board, plexaPostScore() takes the seconds, and the service keeps the
 * result in "leaderboards.plist" and reports back to Score as its delegate. Those reports arrive
 * through the main run loop, so a test calls settle() before it looks at an outcome. The
 * selection, the service, the picture hook and the player name variable are shared by the whole
 * process, and TearDown resets them for the next test.
 */
#include "../game/GameTestSupport.h"
#include "LeaderboardService.h"
#include "Log.h"
#include "Plist.h"
#include "Score.h"
#include "SelectLevelNode.h"
#include "Support/GameAppDelegate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>

namespace {

using host::LeaderboardService;

// A Score as the launch makes it, against the local service in a fresh
// documents folder and the repository's bundle (its "service.plist"), with
// an application delegate that is not launched.
class ScoreTest : public gametest::FilesFixture {
protected:
    void SetUp() override
    {
        gametest::FilesFixture::SetUp();
        host::setBundlePath(gametest::testData("../../assets"));
        ::unsetenv("SKARVEL_PLAYER_NAME");
        // The fixture owns the reference that new gives and releases it in TearDown, after the
        // Score is gone.
        app_ = new GameAppDelegate;
        host::setApplicationDelegate(app_);
        score_ = Score::node<Score>();
    }
    void TearDown() override
    {
        // The service was given score_ as its delegate, so it goes first, then the work still
        // posted on the run loop, and only then the Score.
        LeaderboardService::purgeSharedService();
        LeaderboardService::setPictureForTesting(nullptr);
        host::RunLoop::main().reset();
        score_ = nullptr;
        app_->release();
        SelectLevelNode::setTerrain(0);
        SelectLevelNode::setLevel(0);
        ::unsetenv("SKARVEL_PLAYER_NAME");
        gametest::FilesFixture::TearDown();
    }
    LeaderboardService* startService()
    {
        // The user delegate is set before the service starts, so the user notice that follows the
        // start finds it. A test that needs a player name must set the variable before calling
        // this.
        LeaderboardService::setUserDelegate(score_);
        host::LeaderboardDelegates d;
        d.main = score_;
        return LeaderboardService::initialize("k", "s", "Skarvel 2012", {}, d, Score::serviceCatalogue());
    }
    void settle()
    {
        // Each pass waits for the service and then delivers what it posted. A delivered notice can
        // start another request, which needs a further pass.
        for (int i = 0; i < 4; ++i) {  // a user notice asks for the picture in turn
            if (auto* s = LeaderboardService::sharedService()) s->waitForIdle();
            host::RunLoop::main().runPosted();
        }
        ReleasePool::drain();
    }
    GameAppDelegate* app_ = nullptr;
    RefPtr<Score> score_;
};

TEST_F(ScoreTest, TheTablesCoverThirtyTracksAndSevenRowsPlusTheFlips)
{
    const host::LeaderboardCatalogue catalogue = Score::serviceCatalogue();
    // Three terrains of ten tracks each.
    ASSERT_EQ(catalogue.leaderboards.size(), 30u);
    EXPECT_EQ(catalogue.leaderboards.front().title, "Green Hills 1");  // as the finish board names it
    EXPECT_EQ(catalogue.leaderboards.back().title, "Snow Peak 10");
    // A lower time is the better one.
    for (const auto& board : catalogue.leaderboards) EXPECT_TRUE(board.ascending) << board.id;
    // Entries 0 to 6 belong to tracks, and the two flips follow at 7 and 8.
    ASSERT_EQ(catalogue.achievements.size(), 9u);
    EXPECT_EQ(catalogue.achievements[7].id, "skarvel.flip.back");
    EXPECT_EQ(catalogue.achievements[8].id, "skarvel.flip.front");

    struct Case {
        int terrain, track;
        bool board, achievement;
    };
    // Indices start at 0. The seven tracks with an achievement are the last of each terrain and
    // (1,4), (1,5), (2,0) and (2,3). Track 10 of terrain 0 has to be refused: a flat index of
    // terrain * 10 + track would take it for (1,0).
    const Case cases[] = {
        {0, 0, true, false}, {0, 9, true, true},  {1, 9, true, true},   {2, 9, true, true},
        {1, 4, true, true},  {1, 5, true, true},  {2, 0, true, true},   {2, 3, true, true},
        {0, 4, true, false}, {1, 0, true, false}, {2, 8, true, false},  {3, 9, false, false},
        {0, 10, false, false}, {-1, 0, false, false}, {0, 104, false, false},
    };
    // Every id the game submits to has its title in the bundle's content.
    std::set<std::string> boardIds, titledAchievements;
    for (const auto& board : catalogue.leaderboards) boardIds.insert(board.id);
    for (const auto& a : catalogue.achievements) {
        EXPECT_FALSE(a.title.empty()) << a.id;
        EXPECT_FALSE(a.description.empty()) << a.id;
        titledAchievements.insert(a.id);
    }
    std::set<std::string> achievementIds;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.terrain << "," << c.track);
        const auto board = Score::leaderboardIdFor(c.terrain, c.track);
        EXPECT_EQ(board.has_value(), c.board);
        if (board) {
            EXPECT_TRUE(boardIds.count(*board)) << *board;
        }
        const auto id = Score::achievementIdFor(c.terrain, c.track);
        EXPECT_EQ(id.has_value(), c.achievement);
        if (id) {
            achievementIds.insert(*id);
            EXPECT_TRUE(titledAchievements.count(*id)) << *id;
        }
    }
    EXPECT_EQ(achievementIds.size(), 7u);  // one distinct id per row
    // A set drops duplicates, so 30 here means that no two boards share an id.
    EXPECT_EQ(boardIds.size(), 30u);
}

TEST_F(ScoreTest, AFinishTimeIsSubmittedAsHundredthsWithItsText)
{
    struct Case {
        double seconds;
        unsigned terrain, level;
        bool sent;
        int64_t score;
        const char* text;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The score is cut to whole hundredths while the text is rounded: 65.239 s gives 6523 but
    // "65.24", and 59.999 s gives 5999 but "60.00". 1e300 is finite, yet its hundredths are far
    // outside the range of int64_t.
    const Case cases[] = {
        {65.239, 0, 0, true, 6523, "65.24"},
        {59.999, 1, 4, true, 5999, "60.00"},
        {0.0, 2, 9, true, 0, "0.00"},
        {65.0, 3, 0, false, 0, ""},    // custom track
        {65.0, 0, 100, false, 0, ""},  // a received track
        {nan, 0, 0, false, 0, ""},
        {-1.0, 0, 0, false, 0, ""},
        {inf, 0, 0, false, 0, ""},
        {1e300, 0, 0, false, 0, ""},
    };
    LeaderboardService* service = startService();
    settle();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << " on " << c.terrain << "," << c.level);
        SelectLevelNode::setTerrain(c.terrain);
        SelectLevelNode::setLevel(c.level);
        std::vector<uint8_t> old;
        // The file's bytes before the finish; a refused time must leave them exactly as they were.
        // The refused rows come after the sent ones, so there are entries to disturb.
        host::readFile(doc("leaderboards.plist"), old);
        score_->plexaPostScore(c.seconds);
        settle();
        std::vector<uint8_t> now;
        host::readFile(doc("leaderboards.plist"), now);
        if (!c.sent) {
            EXPECT_EQ(now, old);
            continue;
        }
        const auto entries = service->entriesForTesting(*Score::leaderboardIdFor(int(c.terrain), int(c.level)));
        // The three sent rows use three different boards, so each board holds just its own entry.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].score, c.score);
        EXPECT_EQ(entries[0].displayText, c.text);
        EXPECT_EQ(entries[0].playerName, "Me");
        EXPECT_EQ(score_->newHighScore(), nullptr);  // its success cleared it
    }
    // The refused times are logged.
    LogCapture log;
    // The last row left track 0,0 selected, which has a board, so the refusal comes from the time
    // alone.
    score_->plexaPostScore(nan);
    EXPECT_TRUE(log.contains("score: a finish time of nan is not submitted"));
}

TEST_F(ScoreTest, OnlyTheHeldSubmissionsResultClearsIt)
{
    startService();
    SelectLevelNode::setTerrain(0);
    SelectLevelNode::setLevel(0);
    // No settle() between the two posts: the first submission's real result must not arrive and
    // clear it before the second replaces it.
    score_->plexaPostScore(70.0);
    // Holding a reference keeps the first object alive after it is replaced, so it can still be
    // passed to the callbacks and its address cannot be reused by the second.
    RefPtr<host::LeaderboardScore> first = score_->newHighScore();
    score_->plexaPostScore(69.0);
    RefPtr<host::LeaderboardScore> second = score_->newHighScore();
    ASSERT_NE(first, second);
    // The replaced submission's result arrives first and leaves the newer one.
    score_->didSubmitScore(first);
    EXPECT_EQ(score_->newHighScore(), second.get());
    // A late failure of the replaced submission is ignored just like its success.
    score_->didFailSubmittingScore(first);
    EXPECT_EQ(score_->newHighScore(), second.get());
    score_->didFailSubmittingScore(second);
    EXPECT_EQ(score_->newHighScore(), nullptr);
    // A track with no leaderboard keeps its score object until the next submission.
    SelectLevelNode::setTerrain(3);
    score_->plexaPostScore(50.0);
    EXPECT_NE(score_->newHighScore(), nullptr);
    // The real results of the 70.0 and 69.0 submissions are still pending; they are delivered
    // here, while the Score exists.
    settle();
}

TEST_F(ScoreTest, AchievementsOfTheRowsAndTheFlipsReachTheFile)
{
    LeaderboardService* service = startService();
    // The terrain index starts at 0 but the number in the id at 1, so terrain 0 gives
    // "skarvel.location.1.done".
    Score::unlockAchievement(*Score::achievementIdFor(0, 9));
    Score::unlockAchievement(Score::kBackFlipAchievement);
    Score::unlockAchievement(Score::kFrontFlipAchievement);
    settle();
    EXPECT_TRUE(service->achievementForTesting("skarvel.location.1.done"));
    EXPECT_TRUE(service->achievementForTesting("skarvel.flip.back"));
    EXPECT_TRUE(service->achievementForTesting("skarvel.flip.front"));
    EXPECT_FALSE(service->achievementForTesting("skarvel.location.2.done"));
    // The front flip was unlocked last, so its banner is the latest of the three.
    EXPECT_EQ(service->lastBannerText(), "Achievement Unlocked: Front Flip");
    EXPECT_EQ(service->bannerCount(), 3u);
}

TEST_F(ScoreTest, UserNoticesSetTheNameAndPicture)
{
    struct Case {
        const char* setting;  // nullptr: unset
        const char* name;
    };
    // "Not Logged In" still yields a user object but is shown as "Me"; an unset variable yields no
    // user at all.
    for (const Case& c : {Case{"Ria", "Ria"}, Case{"Not Logged In", "Me"}, Case{nullptr, "Me"}}) {
        SCOPED_TRACE(c.setting ? c.setting : "(unset)");
        if (c.setting)
            ::setenv("SKARVEL_PLAYER_NAME", c.setting, 1);
        else
            ::unsetenv("SKARVEL_PLAYER_NAME");
        // Clears what the case before left, so "Ria" or its user cannot pass for the result of a
        // later case.
        app_->setCurrentPlexaUserName("Me");
        app_->setCurrentPlexaUser(nullptr);
        startService();
        settle();
        EXPECT_EQ(app_->currentPlexaUserName(), c.name);
        EXPECT_EQ(app_->currentPlexaUser() != nullptr, c.setting != nullptr);
        EXPECT_EQ(app_->profilePicture(), nullptr);  // this machine has no pictures
    }
    // A failed user request gives "Me"; a picture from the hook is kept, a failure clears it.
    app_->setCurrentPlexaUserName("Ria");
    // Called directly, without the service; the name was set to "Ria" just before so that the
    // change to "Me" shows.
    score_->didFailToReceiveUser("x");
    EXPECT_EQ(app_->currentPlexaUserName(), "Me");
    RefPtr<Object> picture(new PlistDictionary);
    // Gives up the reference from new and leaves the RefPtr as the owner. Any object will do as
    // the picture, since only its identity is compared.
    picture->release();
    LeaderboardService::setPictureForTesting(picture);
    ::setenv("SKARVEL_PLAYER_NAME", "Ria", 1);
    // The picture is asked for after a user notice, so the service is started again with a name
    // set and the hook in place.
    startService();
    settle();
    EXPECT_EQ(app_->profilePicture(), picture.get());
    score_->didFailToReceivePicture(nullptr);
    EXPECT_EQ(app_->profilePicture(), nullptr);
    EXPECT_FALSE(score_->showCustomApprovalScreen());
    EXPECT_FALSE(Score::shouldOverrideAllAchievementBrag());
    EXPECT_FALSE(Score::shouldOverrideOneAchievementBrag());
    EXPECT_FALSE(Score::shouldOverrideOneScoreBrag());
    // Drops the user and the picture from the delegate before TearDown purges the service and
    // clears the hook.
    app_->setCurrentPlexaUser(nullptr);
    app_->setProfilePicture(nullptr);
}

}  // namespace
