/*
 * Starts the app delegate in the test process and checks how it is wired to the leaderboard
 * client, the reachability watcher and the network activity indicator. Settings are environment
 * variables, so a test sets them before launch(). Many effects then travel through queued work,
 * the main run loop and the notification center; settle() pumps all three, and an expectation
 * placed before it sees the state that queued work has not touched yet. The environment, the
 * forced network status and the selected level are process-wide, so what one test sets could reach
 * the next.
 */
#include "AppDelegateSupport.h"
#include "Assert.h"
#include "HostApplication.h"
#include "LeaderboardService.h"
#include "Plist.h"
#include "ProductSettings.h"
#include "Reachability.h"
#include "Score.h"
#include "SelectLevelNode.h"
#include "TolvanePlexaAdapters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

using apptest::AppFixture;
using host::LeaderboardService;
using host::Reachability;

// The launched game with its services; the network and player settings are
// the test's.
class Services : public AppFixture {
protected:
    void SetUp() override
    {
        ::unsetenv("SKARVEL_NETWORK");
        ::unsetenv("SKARVEL_PLAYER_NAME");
        // The variables are cleared before the base fixture runs, so a value left in the shell
        // that starts the tests cannot choose the player or the network.
        AppFixture::SetUp();
    }
    void TearDown() override
    {
        AppFixture::TearDown();
        // The forced status is static and would outlive the fixture; nullopt removes it for the
        // next test.
        Reachability::setStatusForTesting(std::nullopt);
        ::unsetenv("SKARVEL_NETWORK");
        ::unsetenv("SKARVEL_PLAYER_NAME");
    }
    // Runs the service's queued work and every notice it posted.
    void settle()
    {
        // One stage can feed the next: finished work may post to the run loop, a posted block may
        // send a notice, and a notice may start new work. Four rounds let such a chain run out.
        // The service is looked up again in each round because it can be null, as it is after
        // quit().
        for (int i = 0; i < 4; ++i) {
            if (auto* s = LeaderboardService::sharedService()) s->waitForIdle();
            host::RunLoop::main().runPosted();
            host::NotificationCenter::shared().deliverPending();
        }
        ReleasePool::drain();
    }
};

TEST_F(Services, TheLaunchSetsUpTheClientWithItsReceiversAndSettings)
{
    launch();
    LeaderboardService* client = LeaderboardService::sharedService();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->displayName(), "Skarvel 2012");
    EXPECT_EQ(client->settings().shortDisplayName, "KV 2012");
    EXPECT_EQ(client->settings().dashboardOrientation, 3);
    EXPECT_TRUE(client->settings().pushNotificationsEnabled);
    EXPECT_EQ(client->settings().presentationWindow, app->window());
    EXPECT_EQ(client->loggingLevel(), 0);
    ASSERT_NE(app->score(), nullptr);
    // One Score object fills three roles. Each role is a base class of its own, so the casts name
    // the interface whose pointer is expected.
    EXPECT_EQ(client->delegates().main, static_cast<host::LeaderboardMainDelegate*>(app->score()));
    EXPECT_EQ(LeaderboardService::userDelegate(), static_cast<host::LeaderboardUserDelegate*>(app->score()));
    EXPECT_EQ(LeaderboardService::scoreDelegate(), static_cast<host::LeaderboardScoreDelegate*>(app->score()));
    EXPECT_EQ(client->delegates().challenge, app->plexaChallengeDelegate());
    EXPECT_EQ(client->delegates().notification, app->plexaNotificationDelegate());
    EXPECT_EQ(client->delegates().brag, app->plexaBragDelegate());
    EXPECT_EQ(app->currentPlexaUserName(), "Me");
    settle();
    EXPECT_EQ(app->currentPlexaUserName(), "Me");  // nobody signed in by default

    // The remote-notification callbacks hand their arguments over.
    app->didRegisterForRemoteNotificationsWithDeviceToken({1, 2, 3});
    app->didFailToRegisterForRemoteNotificationsWithError("no service");
    app->didReceiveRemoteNotification(PlistDictionary::dictionary());
    EXPECT_EQ(client->deviceToken(), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(client->registrationError(), "no service");
    EXPECT_EQ(client->remoteNotificationCount(), 1u);
}

TEST_F(Services, ANamedPlayerIsSignedInAfterStartUp)
{
    ::setenv("SKARVEL_PLAYER_NAME", "Ria", 1);
    launch();
    // Queued work finishes the sign-in, so right after launch the name is still the fallback "Me";
    // the given name shows once settle() has run.
    EXPECT_EQ(app->currentPlexaUserName(), "Me");
    settle();
    EXPECT_EQ(app->currentPlexaUserName(), "Ria");
    EXPECT_NE(app->currentPlexaUser(), nullptr);
    EXPECT_EQ(app->profilePicture(), nullptr);
}

TEST_F(Services, AFinishOnTheFirstTrackIsKeptAcrossRelaunches)
{
    launch();
    SelectLevelNode::setTerrain(0);
    SelectLevelNode::setLevel(0);
    // The slower time is posted first, so the order on the board proves sorting and not mere
    // insertion. 65.239 s is 6523.9 hundredths and is kept as 6523, cut and not rounded; 61.5 s is
    // written out as "61.50". Terrain 0 and level 0 count from zero, while the board's key counts
    // from one.
    app->score()->plexaPostScore(65.239);
    app->score()->plexaPostScore(61.5);
    quit();  // the client finishes its writes as the delegate goes
    EXPECT_EQ(LeaderboardService::sharedService(), nullptr);  // and is not left running past its owner
    RefPtr<PlistDictionary> root = host::readPlistDictionaryFile(doc("leaderboards.plist"));
    ASSERT_TRUE(root);
    PlistArray* board = root->dictionaryForKey("leaderboards")->arrayForKey("skarvel.track.1.1");
    ASSERT_NE(board, nullptr);
    ASSERT_EQ(board->count(), 2u);
    EXPECT_EQ(board->dictionaryAtIndex(0)->stringForKey("text"), "61.50");
    EXPECT_EQ(board->dictionaryAtIndex(1)->int64ForKey("score"), 6523);
    SelectLevelNode::setLevel(0);
}

TEST_F(Services, TheDashboardPausesAndOutsideARaceResumesWhenClosed)
{
    launch();
    settle();
    Score::openDashboard();
    // Opening is only a request, so nothing pauses until the queued work has run. Closing, further
    // down, takes effect at once and needs no settle().
    EXPECT_FALSE(app->isPaused());
    settle();
    EXPECT_TRUE(LeaderboardService::sharedService()->isDashboardOpen());
    EXPECT_TRUE(app->isPaused());
    EXPECT_DOUBLE_EQ(director()->animationInterval(), 0.1);
    LeaderboardService::sharedService()->closeDashboard();
    EXPECT_FALSE(app->isPaused());
    EXPECT_DOUBLE_EQ(director()->animationInterval(), 1.0 / 60);
    // Without a HUD no race is under way, which is the case where closing the dashboard resumes
    // the game.
    EXPECT_EQ(app->score()->gameHUD(), nullptr);
}

TEST_F(Services, ReachabilityFlagsFollowTheWatchersStatus)
{
    // The flags are expected straight after launch, before any notice is delivered. "cellular"
    // raises the WiMax flag, and the Apple host counts as accessible when either flag is up.
    struct Case {
        const char* setting;
        bool wimax, wifi;
    };
    for (const Case& c : {Case{"none", false, false}, Case{"wifi", false, true}, Case{"cellular", true, false}}) {
        SCOPED_TRACE(c.setting);
        ::setenv("SKARVEL_NETWORK", c.setting, 1);
        launch();
        EXPECT_EQ(app->hostReach()->hostName(), product::kReachabilityHostName);
        EXPECT_EQ(app->networkReachableViaWiMax(), c.wimax);
        EXPECT_EQ(app->networkReachableViaWiFi(), c.wifi);
        EXPECT_EQ(app->appleHostAccessible(), c.wimax || c.wifi);
        settle();  // the notifier's first notice changes nothing
        EXPECT_EQ(app->networkReachableViaWiFi(), c.wifi);
        quit();
        // quit() ends the app of this round, so a new one is made for the next launch; the one
        // left by the last round serves the launch after the loop.
        app = newApp();
    }
    ::unsetenv("SKARVEL_NETWORK");
    launch();
    // Changes arrive as the watcher's notices; a set flag stays set until none.
    Reachability::setStatusForTesting(host::ReachableViaWiFi);
    settle();
    // A new status raises its own flag without lowering the other: Wi-Fi followed by cellular
    // leaves both up, and NotReachable lowers both together.
    Reachability::setStatusForTesting(host::ReachableViaWWAN);
    settle();
    EXPECT_TRUE(app->networkReachableViaWiFi());
    EXPECT_TRUE(app->networkReachableViaWiMax());
    Reachability::setStatusForTesting(host::NotReachable);
    settle();
    EXPECT_FALSE(app->networkReachableViaWiFi());
    EXPECT_FALSE(app->networkReachableViaWiMax());
    // Another watcher's notice is ignored (the delegate's own watcher is quiet
    // here), its own is not.
    app->hostReach()->stopNotifier();
    // With the delegate's watcher stopped, the new status alone brings no notice. The two notices
    // posted by hand differ only in their object, so the Wi-Fi flag tells whose notice the
    // delegate took.
    Reachability::setStatusForTesting(host::ReachableViaWiFi);
    RefPtr<Reachability> other = Reachability::reachabilityWithHostName("elsewhere");
    host::NotificationCenter::shared().post(host::kReachabilityChangedNotification, other);
    host::NotificationCenter::shared().deliverPending();
    EXPECT_FALSE(app->networkReachableViaWiFi());
    host::NotificationCenter::shared().post(host::kReachabilityChangedNotification, app->hostReach());
    host::NotificationCenter::shared().deliverPending();
    EXPECT_TRUE(app->networkReachableViaWiFi());
    // A notice whose object is not a watcher fails the assertion.
    RefPtr<PlistDictionary> notAWatcher = PlistDictionary::dictionary();
    // Caught by hand because the message is compared too, which EXPECT_THROW cannot do.
    try {
        app->reachabilityChanged(notAWatcher);
        FAIL() << "a notice without a watcher must fail the assertion";
    } catch (const AssertionFailure& failure) {
        EXPECT_STREQ(failure.what(), "reachabilityChanged: the notice's object is not a reachability watcher");
    }
    EXPECT_THROW(app->reachabilityChanged(nullptr), AssertionFailure);
}

TEST_F(Services, TheActivityIndicatorShowsWhileNetworkingIsUnderWay)
{
    // Starts and stops are counted. After the unmatched stop the count runs 0, 1, 2, 1, 0. Had
    // that stop made it -1, two starts would reach only 1 and the next stop would already put the
    // indicator out.
    launch();
    app->didStopNetworking();  // unmatched: the count stays 0 and the indicator off
    EXPECT_FALSE(host::isNetworkActivityIndicatorVisible());
    app->didStartNetworking();
    app->didStartNetworking();
    EXPECT_TRUE(host::isNetworkActivityIndicatorVisible());
    app->didStopNetworking();
    EXPECT_TRUE(host::isNetworkActivityIndicatorVisible());
    app->didStopNetworking();
    EXPECT_FALSE(host::isNetworkActivityIndicatorVisible());
    EXPECT_EQ(app->networkingCount(), 0);
}

}  // namespace
