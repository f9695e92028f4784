/*
 * Checks the adapters that sit between the leaderboard service and the game: what they log, which
 * alert they raise for a refused notice, and which share texts they supply. The tests run against
 * the real service with a small local catalogue, and a helper unlocks an achievement to obtain a
 * genuine notice object. Service, alerts and main run loop are reached through static calls, so
 * the fixture sets up and clears that shared state around each test.
 */
#include "AlertView.h"
#include "GameTestSupport.h"
#include "LeaderboardService.h"
#include "Log.h"
#include "TolvanePlexaAdapters.h"

#include <gtest/gtest.h>

namespace {

using host::LeaderboardService;

class PlexaAdapters : public gametest::FilesFixture {
protected:
    void SetUp() override
    {
        gametest::FilesFixture::SetUp();
        LeaderboardService::initialize("k", "s", "Skarvel 2012", {}, {}, {});
    }
    // The base fixture goes last, mirroring SetUp. An alert, service or posted task left behind
    // would otherwise carry over into the next test, since all three are shared by the whole
    // process.
    void TearDown() override
    {
        host::AlertView::reset();
        LeaderboardService::purgeSharedService();
        host::RunLoop::main().reset();
        gametest::FilesFixture::TearDown();
    }
};

// A notice as the service makes it: an achievement unlocked, with the
// notification adapter capturing what the service asks of it.
struct Notice : host::LeaderboardNotificationDelegate {
    // Holds a reference, so the notice outlives the callback that delivered it.
    RefPtr<host::LeaderboardNotification> notice;
    bool isNotificationAllowed(host::LeaderboardNotification* n) override
    {
        notice = n;
        return false;
    }
};

// Runs one real unlock and returns the notice it produced, or null if the delegate was not asked.
// It initializes the service twice, so a logging level or delegate a test needs must be set after
// this call.
RefPtr<host::LeaderboardNotification> unlockNotice(const std::string& title)
{
    Notice catcher;
    host::LeaderboardCatalogue catalogue;
    catalogue.achievements = {{"a", title, ""}};
    host::LeaderboardDelegates d;
    d.notification = &catcher;
    LeaderboardService* s = LeaderboardService::initialize("k", "s", "Skarvel 2012", {}, d, catalogue);
    s->unlockAchievement("a", nullptr);
    // The unlock's work has to finish before the main loop is run, or its posted tasks might not
    // be there yet.
    s->waitForIdle();
    host::RunLoop::main().runPosted();
    // The catcher is a local that the service was given by address, so the delegates are replaced
    // with empty ones before it goes out of scope.
    LeaderboardService::initialize("k", "s", "Skarvel 2012", {}, {}, {});
    return catcher.notice;
}

TEST_F(PlexaAdapters, LogLinesAppearOnlyAtLoggingLevelHundredOrMore)
{
    RefPtr<host::LeaderboardNotification> notice = unlockNotice("Back Flip");
    ASSERT_TRUE(notice);
    RefPtr<TolvanePlexaChallengeDelegate> challenge = TolvanePlexaChallengeDelegate::create();
    RefPtr<TolvanePlexaNotificationDelegate> notifications = TolvanePlexaNotificationDelegate::create();
    struct Case {
        int level;
        bool logs;
    };
    // 99 and 100 sit on either side of the threshold.
    for (const Case& c : {Case{0, false}, Case{99, false}, Case{100, true}, Case{250, true}}) {
        SCOPED_TRACE(c.level);
        LeaderboardService::sharedService()->setLoggingLevel(c.level);
        // A new capture for each level keeps one case's lines out of the next comparison, which is
        // on the exact list and order.
        LogCapture log;
        challenge->userLaunchedChallenge("Beat 60 s", {});
        challenge->userRestartedChallenge();
        notifications->notificationWillShow(notice);
        const std::vector<std::string> expected =
            c.logs ? std::vector<std::string>{"Launched Challenge: Beat 60 s", "Ignoring challenge restart.",
                                              "An Plexa notification is about to pop-up: Achievement Unlocked: Back Flip"}
                   : std::vector<std::string>{};
        EXPECT_EQ(log.lines(), expected);
    }
    // With no client there is no level, so nothing is logged.
    LeaderboardService::purgeSharedService();
    // The last level set was 250, so an empty log here comes from the purged service, not from a
    // low level.
    LogCapture log;
    challenge->userRestartedChallenge();
    EXPECT_TRUE(log.lines().empty());
}

// The host's alert goes up with the notice's title as its message and one
// "Ok" button and no delegate; a second notice waits behind the first.
TEST_F(PlexaAdapters, ADisallowedNotificationShowsTheHostAlertWithTheTitle)
{
    RefPtr<host::LeaderboardNotification> notice = unlockNotice("Front Flip");
    RefPtr<TolvanePlexaNotificationDelegate> notifications = TolvanePlexaNotificationDelegate::create();
    // The adapter itself allows the notice, so the refused path is called directly below.
    EXPECT_TRUE(notifications->isPlexaNotificationAllowed(notice));
    notifications->handleDisallowedNotification(notice);
    host::AlertView* alert = host::AlertView::visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Achievement Unlocked!");
    EXPECT_EQ(alert->message(), "Front Flip");
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "Ok");
    EXPECT_EQ(alert->delegate(), nullptr);

    notifications->handleDisallowedNotification(unlockNotice("Wheelie"));
    EXPECT_EQ(host::AlertView::visibleAlert(), alert);
    EXPECT_EQ(host::AlertView::queuedAlertCount(), 1u);
    // Closing it brings up the next notice's alert.
    alert->dismissWithClickedButtonIndex(0, false);
    ASSERT_NE(host::AlertView::visibleAlert(), nullptr);
    EXPECT_EQ(host::AlertView::visibleAlert()->message(), "Wheelie");
}

TEST_F(PlexaAdapters, ShareTextsStayTheServicesOwnSinceScoreAsksForNone)
{
    // One strings object goes through all three calls, so a change made by any of them would show
    // in the checks after.
    RefPtr<TolvanePlexaBragDelegate> brag = TolvanePlexaBragDelegate::create();
    host::BragStrings strings{"own title", "own message"};
    brag->bragAboutAchievement("a", strings);
    brag->bragAboutAllAchievements(9, 2, strings);
    brag->bragAboutHighScore(nullptr, nullptr, strings);
    EXPECT_EQ(strings.title, "own title");
    EXPECT_EQ(strings.message, "own message");
    // The replacement pairs each would give.
    struct Case {
        host::BragStrings strings;
        const char* title;
        const char* message;
    };
    const Case cases[] = {
        {TolvanePlexaBragDelegate::achievementStrings(), "Skarvel 2012 Achievement", "Check out my achievement!"},
        {TolvanePlexaBragDelegate::allAchievementsStrings(), "Skarvel 2012 Achievements", "Check out my achievements!"},
        {TolvanePlexaBragDelegate::highScoreStrings(), "Skarvel 2012 Best Track Time", "Check out my track time!"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.strings.title, c.title);
        EXPECT_EQ(c.strings.message, c.message);
    }
}

}  // namespace
