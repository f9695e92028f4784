#include "Support/DemoScene.h"
#include "Support/SceneReader.h"
#include "Support/ScriptRunner.h"

#include "CCMenu.h"
#include "CCMenuItem.h"
#include "HostAccelerometer.h"
#include "HostKeys.h"
#include "Log.h"
#include "engine/platform/DirectorTestSupport.h"
#include "host/TouchLog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace {

// The demo scene in landscape on the manual clock; scripts run in the process
// as --script runs them, one pass of the loop per 1/60 s.
class ScriptRunnerTest : public director_test::DirectorFixture {
protected:
    void SetUp() override
    {
        DirectorFixture::SetUp();
        director->setDeviceOrientation(kCCDeviceOrientationLandscapeLeft);
        director->runWithScene(makeDemoScene());
        // The scene runs from the next frame on.
        EXPECT_FALSE(SceneReader::hasVisibleLabel("Options"));
        frame();
        ReleasePool::drain();
    }
    void TearDown() override
    {
        host::resetKeys();
        host::Accelerometer::sharedAccelerometer()->reset();
        DirectorFixture::TearDown();
    }

    // Runs a script until it quits (or a long stop, so a fault fails instead of hanging).
    void runScript(ScriptRunner& runner, const std::string& text)
    {
        std::string error;
        ASSERT_TRUE(runner.parse(text, "t.script", error)) << error;
        host::RunLoop& loop = host::RunLoop::main();
        int passes = 0;
        const auto guard = loop.addPassObserver([&] {
            if (++passes > 60 * 60) loop.stop();
        });
        runner.start();
        loop.runStepping(1.0 / 60);
        runner.finish();
        loop.removePassObserver(guard);
        EXPECT_LE(passes, 60 * 60) << "the script did not end";
    }

    CCMenu* demoMenu()
    {
        for (const RefPtr<Object>& child : director->runningScene()->children()->getNSArray())
            if (auto* menu = dynamic_cast<CCMenu*>(child.get())) return menu;
        return nullptr;
    }
};

TEST_F(ScriptRunnerTest, AMenuItemIsTappedByItsTitle)
{
    LogCapture log;
    ScriptRunner runner;
    runScript(runner,
              "wait-label Options 5\n"
              "tap-label \"Options\"\n"
              "expect-log \"menu: Options clicked\" 1\n"
              "quit 0\n");
    EXPECT_TRUE(runner.isFinished());
    EXPECT_EQ(runner.currentStep(), 4u);
    // The log still reached where it was going, once.
    int clicks = 0;
    for (const std::string& line : log.lines()) clicks += line == "menu: Options clicked";
    EXPECT_EQ(clicks, 1);
    EXPECT_LT(host::RunLoop::main().now(), 0.5);
}

TEST_F(ScriptRunnerTest, ATimedOutOrFailedStepIsNamedWithItsLine)
{
    const struct {
        const char* script;
        const char* message;
        double seconds;   // game time when it ended
    } cases[] = {
        {"wait 0.25\nwait-label Nope 0.5\nquit 0\n", "script: t.script:2: wait-label Nope 0.5: timed out after 0.5 s",
         0.75},
        {"# tap\ntap-label   \"Nowhere\"  # here\n",
         "script: t.script:2: tap-label   \"Nowhere\": no visible menu item is titled \"Nowhere\"", 0},
        // A log line before the script began does not count.
        {"expect-log \"menu: Play clicked\" 0.5\n",
         "script: t.script:1: expect-log \"menu: Play clicked\" 0.5: timed out after 0.5 s", 0.5},
    };
    for (const auto& c : cases) {
        CCLog("menu: Play clicked");
        LogCapture log;
        const double began = host::RunLoop::main().now();
        ScriptRunner runner;
        runScript(runner, c.script);
        EXPECT_TRUE(runner.isFinished());
        EXPECT_TRUE(log.contains(c.message)) << c.script;
        EXPECT_NEAR(host::RunLoop::main().now() - began, c.seconds, 3.0 / 60) << c.script;
    }
}

// "wait SECONDS wall" waits wall time: the game's clock running far ahead
// (a minute of game time a pass) does not end it.
TEST_F(ScriptRunnerTest, AWallWaitOutlastsTheGameClock)
{
    ScriptRunner runner;
    std::string error;
    ASSERT_TRUE(runner.parse("wait 0.2 wall\nquit 0\n", "t.script", error)) << error;
    host::RunLoop& loop = host::RunLoop::main();
    const auto start = std::chrono::steady_clock::now();
    const double began = loop.now();
    const auto guard = loop.addPassObserver([&] {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30)) loop.stop();
    });
    runner.start();
    loop.runStepping(60.0);
    runner.finish();
    loop.removePassObserver(guard);
    EXPECT_TRUE(runner.isFinished());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_GT(loop.now() - began, 60.0) << "game time ran on meanwhile";
}

TEST_F(ScriptRunnerTest, OnlyVisibleLabelsAndItemsAreFound)
{
    CCMenu* menu = demoMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(SceneReader::hasVisibleLabel("Options"));
    EXPECT_FALSE(SceneReader::hasVisibleLabel("Option"));
    CCMenuItem* item = SceneReader::visibleMenuItem("Credits");
    ASSERT_NE(item, nullptr);
    // Landscape: the menu is centred in the 480x320 window, "Credits" below
    // the middle; in the portrait view that is left of the centre.
    const CGPoint at = SceneReader::touchPointOfItem(item);
    EXPECT_LT(at.x, 160);
    EXPECT_NEAR(at.y, 240, 1);

    item->setVisible(false);
    EXPECT_EQ(SceneReader::visibleMenuItem("Credits"), nullptr);
    EXPECT_FALSE(SceneReader::hasVisibleLabel("Credits"));
    menu->setVisible(false);
    EXPECT_FALSE(SceneReader::hasVisibleLabel("Options"));
    EXPECT_EQ(SceneReader::visibleMenuItem("Options"), nullptr);
}

TEST_F(ScriptRunnerTest, TapsDragsKeysAndTiltReachTheHost)
{
    TouchLog touches;
    host::TouchDelegate* view = host::TouchInput::delegate();
    host::TouchInput::setDelegate(&touches);
    ScriptRunner runner;
    runScript(runner,
              "tap 240 160\n"
              "drag 0 0 100 50 0.5\n"
              "key left down\n"
              "tilt 0.25\n"
              "quit 0\n");
    host::TouchInput::setDelegate(view);

    ASSERT_GE(touches.calls.size(), 4u);
    // Window points, turned into the portrait view: (x, y) -> (320 - y, x).
    EXPECT_EQ(touches.calls[0], std::make_pair(std::string("began"), CGPointMake(160, 240)));
    EXPECT_EQ(touches.calls[1], std::make_pair(std::string("ended"), CGPointMake(160, 240)));
    EXPECT_EQ(touches.calls[2], std::make_pair(std::string("began"), CGPointMake(320, 0)));
    EXPECT_EQ(touches.calls.back(), std::make_pair(std::string("ended"), CGPointMake(270, 100)));
    // Half a second of moves, one a frame, each further along the line.
    const std::size_t moves = touches.calls.size() - 4;
    EXPECT_NEAR(double(moves), 30, 1);
    for (std::size_t i = 3; i + 1 < touches.calls.size(); ++i) {
        EXPECT_EQ(touches.calls[i].first, "moved");
        EXPECT_GT(touches.calls[i].second.y, touches.calls[i - 1].second.y);
    }
    EXPECT_TRUE(host::isKeyDown(host::Key::Left));
    EXPECT_EQ(host::Accelerometer::sharedAccelerometer()->tilt(), 0.25);
}

// "tap X Y TIMES" makes its taps in one pass of the loop: they reach the
// game in one frame, as taps do when a frame is slow.
TEST_F(ScriptRunnerTest, TapsMadeAtOnceReachTheGameInOneFrame)
{
    struct TimedTouchLog : TouchLog {
        std::vector<double> times;
        void touchesBegan(const host::TouchSet& t, host::TouchEvent* e) override
        {
            times.push_back(host::RunLoop::main().now());
            TouchLog::touchesBegan(t, e);
        }
        void touchesEnded(const host::TouchSet& t, host::TouchEvent* e) override
        {
            times.push_back(host::RunLoop::main().now());
            TouchLog::touchesEnded(t, e);
        }
    } touches;
    host::TouchDelegate* view = host::TouchInput::delegate();
    host::TouchInput::setDelegate(&touches);
    ScriptRunner runner;
    runScript(runner, "tap 240 160 3\ntap 240 160\nquit 0\n");
    host::TouchInput::setDelegate(view);

    ASSERT_EQ(touches.calls.size(), 8u);
    for (std::size_t i = 0; i < touches.calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(touches.calls[i], std::make_pair(std::string(i % 2 ? "ended" : "began"), CGPointMake(160, 240)));
        // The first step's three taps in one frame, the next step's in the next.
        EXPECT_EQ(touches.times[i], touches.times[i < 6 ? 0 : 6]);
    }
    EXPECT_NEAR(touches.times[6] - touches.times[0], 1.0 / 60, 1e-9);
}

TEST_F(ScriptRunnerTest, LaterPartsAddStepsOfTheirOwn)
{
    // A step that holds for a number of passes, registered as a later part
    // of the game registers its own.
    struct HoldStep : ScriptStep {
        explicit HoldStep(long passes, int* held) : passes_(passes), held_(held) {}
        State run(ScriptContext&) override { return ++*held_ >= passes_ ? State::Done : State::Running; }
        long passes_;
        int* held_;
    };
    static int held = 0;
    ScriptRunner::registerStep("test-hold", [](ScriptArguments& a) -> std::unique_ptr<ScriptStep> {
        long passes = 0;
        if (!a.expect({"PASSES"}) || !a.whole(0, "PASSES", 1, 100, passes)) return nullptr;
        return std::make_unique<HoldStep>(passes, &held);
    });
    EXPECT_TRUE(ScriptRunner::hasStep("test-hold"));
    ScriptRunner bad;
    std::string error;
    EXPECT_FALSE(bad.parse("test-hold 0\n", "t.script", error));
    EXPECT_NE(error.find("t.script:1: test-hold: PASSES must be from 1 to 100, not 0"), std::string::npos) << error;

    ScriptRunner runner;
    runScript(runner, "test-hold 12\nquit 0\n");
    EXPECT_EQ(held, 12);
    EXPECT_TRUE(runner.isFinished());
}

}  // namespace
