// The review prompt a finish raises on the launched application: when it
// comes, its texts, and what each answer leaves in "stats.plist" and opens.

#include "../Classes/AppDelegateSupport.h"

#include "AlertView.h"
#include "CCScene.h"
#include "GameHUD.h"
#include "GameStats.h"
#include "HostOpenURL.h"
#include "LeaderboardService.h"
#include "Log.h"
#include "Plist.h"
#include "RunLoop.h"
#include "SelectLevelNode.h"

#include <gtest/gtest.h>

namespace {

// A HUD whose review page is set (the shipped build setting is empty).
class LinkedHUD : public GameHUD {
public:
    std::string link;

protected:
    std::string reviewLink() const override { return link; }
};

// Every finish() makes a new HUD in a new scene, but the count and the reviewed version stay in
// the application's GameStats and in "stats.plist", so two finishes in one test count on from each
// other.
class ReviewPrompt : public apptest::AppFixture {
protected:
    void SetUp() override
    {
        apptest::AppFixture::SetUp();
        // The recorder keeps the address of this fixture's vector, so TearDown has to take it back
        // before the vector goes away.
        host::setOpenURLRecorder(&opened);
    }
    void TearDown() override
    {
        host::setOpenURLRecorder(nullptr);
        // A test may end with its prompt still showing, as the eighth-finish test does; it must
        // not be the visible alert of the next test.
        host::AlertView::reset();
        if (scene) scene->cleanup();
        scene = nullptr;
        if (app) {
            // An empty scene takes the finish scene's place, and two frames let the director
            // switch to it before the pool drains and the application is torn down.
            director()->replaceScene(CCScene::node<CCScene>());
            frames(2);
        }
        ReleasePool::drain();
        SelectLevelNode::resetSelectionForTesting();
        apptest::AppFixture::TearDown();
        host::LeaderboardService::purgeSharedService();
        ::unsetenv("SKARVEL_NETWORK");
    }
    void launchWithNetwork(const char* network)
    {
        ::setenv("SKARVEL_NETWORK", network, 1);
        // The variable is set first, so the launch already runs with the chosen network.
        launch();
        app->setAppVersionString("1.0");  // the bundle's version: the source tree has no Info.plist
    }
    // The counted finishes so far, as a fixture file would hold them.
    void setCount(unsigned count)
    {
        // The next finish adds to the number in memory. It is written to disk as well because the
        // offline test reads 7 back after a finish that counts nothing.
        GameStats* stats = app->gameStats();
        stats->stats()->setInteger(count, "completeTrackCount");
        ASSERT_TRUE(stats->writeStatsToFile());
    }
    // A HUD alone in a running scene crosses the line of track 1, 1.
    void finish(const std::string& link = "")
    {
        if (scene) scene->cleanup();
        // Both indices start at 0, so 0 and 0 are track 1, 1; with ten levels it has a next one to
        // offer.
        SelectLevelNode::setTerrain(0);
        SelectLevelNode::setLevel(0);
        SelectLevelNode::setCountOfLevels(10);
        RefPtr<LinkedHUD> hud = made<LinkedHUD>([](LinkedHUD* h) { return h->init(); });
        // reviewLink() reads the field when it is called, so setting it after init() still reaches
        // the answer to the prompt.
        hud->link = link;
        scene = CCScene::node<CCScene>();
        scene->addChild(hud.get(), 1);
        director()->replaceScene(scene);
        frames(2);
        hud->setLevelTimeDuration(30);
        hud->showPlayNextLevel();
        // Runs what the finish posted, so the tests can look for the alert and the saved count as
        // soon as finish() returns.
        host::RunLoop::main().runPosted();
    }
    void answer(int button)
    {
        host::AlertView* alert = host::AlertView::visibleAlert();
        // A failed ASSERT leaves only this helper; the calling test runs on and fails at its own
        // checks.
        ASSERT_NE(alert, nullptr);
        ASSERT_TRUE(alert->clickButtonAtIndex(button));
        host::RunLoop::main().runPosted();  // the answer arrives on the next pass
    }
    std::string reviewedOnDisk()
    {
        PlistDictionary* stats = host::readPlistDictionaryFile(doc("stats.plist"));
        // The fallback text equals neither "0" nor a version, so an unreadable file fails both the
        // marked and the unmarked expectation.
        return stats ? stats->stringForKey("reviewedVersionString") : std::string("(unreadable)");
    }
    unsigned countOnDisk()
    {
        PlistDictionary* stats = host::readPlistDictionaryFile(doc("stats.plist"));
        // An unreadable file gives 0, which differs from the 7, 8 and 16 the tests expect.
        return stats ? unsigned(stats->intForKey("completeTrackCount")) : 0;
    }
    std::vector<std::string> opened;
    RefPtr<CCScene> scene;
};

TEST_F(ReviewPrompt, TheEighthCountedFinishAsksWithThePromptsTexts)
{
    launchWithNetwork("wifi");
    // Two short of the prompt: 6 + 1 = 7 stays silent, 7 + 1 = 8 asks.
    setCount(6);
    finish();
    EXPECT_EQ(host::AlertView::visibleAlert(), nullptr) << "the seventh finish asks nothing";
    finish();
    host::AlertView* alert = host::AlertView::visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->tag(), GameHUD::kRateAppAlertTag);
    EXPECT_EQ(alert->title(), "Like Skarvel?\nRate it on the App Store!");
    EXPECT_EQ(alert->message(), "\n\n");
    ASSERT_EQ(alert->numberOfButtons(), 3);
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "No Thanks");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "Rate It");
    EXPECT_EQ(alert->buttonTitleAtIndex(2), "Remind Me");
    EXPECT_EQ(countOnDisk(), 8u);
}

TEST_F(ReviewPrompt, EachAnswerMarksTheVersionOrNotAndOpensTheReviewPage)
{
    struct Case {
        int button;
        const char* link;
        bool marked;
        std::vector<std::string> opened;
        const char* logged;  // nullptr: nothing to look for
    };
    // "No Thanks" and "Rate It" both mark the version, the latter even with no page to open;
    // "Remind Me" leaves it unmarked.
    const Case cases[] = {
        {0, "https://reviews.example.org/skarvel", true, {}, nullptr},
        {1, "https://reviews.example.org/skarvel", true, {"https://reviews.example.org/skarvel"}, nullptr},
        {1, "", true, {}, "no review page"},
        {2, "https://reviews.example.org/skarvel", false, {}, nullptr},
    };
    launchWithNetwork("wifi");
    const std::string version = app->appVersionString();
    ASSERT_FALSE(version.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << c.button << " link '" << c.link << "'");
        opened.clear();
        // The row before may have marked this version, which would silence the prompt. setCount()
        // then writes the cleared mark to disk together with the count.
        app->gameStats()->stats()->setString("0", "reviewedVersionString");
        setCount(7);
        LogCapture log;
        finish(c.link);
        answer(c.button);
        EXPECT_EQ(host::AlertView::visibleAlert(), nullptr);
        // The mark is on disk at once: quitting now cannot lose it.
        EXPECT_EQ(reviewedOnDisk(), c.marked ? version : "0");
        EXPECT_EQ(opened, c.opened);
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged));
        }
    }
}

TEST_F(ReviewPrompt, AfterNoThanksARelaunchAsksNoMoreUntilANewVersion)
{
    launchWithNetwork("wifi");
    setCount(7);
    finish();
    answer(0);
    if (scene) scene->cleanup();
    scene = nullptr;
    quit();
    // The shared service is not part of the application object, so the relaunch purges it by hand,
    // as TearDown does.
    host::LeaderboardService::purgeSharedService();

    app = newApp();
    // SKARVEL_NETWORK is still "wifi" from the first launch, so a plain launch() is enough; only
    // the version has to be set again.
    launch();
    app->setAppVersionString("1.0");
    setCount(15);
    finish();
    EXPECT_EQ(host::AlertView::visibleAlert(), nullptr) << "no prompt at 16 for this version";
    EXPECT_EQ(countOnDisk(), 16u);

    // "1.0" becomes "1.0.1", which no longer matches the version marked by the first answer.
    app->setAppVersionString(app->appVersionString() + ".1");
    setCount(23);
    finish();
    EXPECT_NE(host::AlertView::visibleAlert(), nullptr) << "a new version asks at 24";
}

TEST_F(ReviewPrompt, OfflineNothingIsCountedOrAsked)
{
    launchWithNetwork("none");
    // One short of the prompt, the same start that does ask when the network is "wifi".
    setCount(7);
    finish();
    EXPECT_EQ(host::AlertView::visibleAlert(), nullptr);
    EXPECT_EQ(countOnDisk(), 7u);
}

}  // namespace
