#include "CountingAllocator.h"
#include "HostView.h"
#include "NotificationCenter.h"
#include "Object.h"
#include "ReleasePool.h"
#include "RunLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using host::RunLoop;

class RunLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RunLoop::main().reset();
        host::NotificationCenter::shared().reset();
        RunLoop::main().setManualClock(true);
    }
    void TearDown() override
    {
        RunLoop::main().reset();
        host::NotificationCenter::shared().reset();
        ReleasePool::drain();
    }
    RunLoop& loop = RunLoop::main();
};

TEST_F(RunLoopTest, DueTimersFireInDeadlineOrder)
{
    struct Case {
        const char* name;
        std::vector<double> intervals;   // timer i is named by its index
        double advanceBy;
        std::string expected;
    };
    const Case cases[] = {
        {"ascending", {0.1, 0.2, 0.3}, 1.0, "012"},
        {"descending", {0.3, 0.2, 0.1}, 1.0, "210"},
        {"ties keep creation order", {0.2, 0.1, 0.2}, 0.5, "102"},
        {"only those due", {0.5, 2.0, 0.25}, 0.5, "20"},
        {"nothing due yet", {0.5, 0.6}, 0.4, ""},
    };
    for (const Case& c : cases) {
        loop.reset();
        loop.setManualClock(true);
        std::string fired;
        for (std::size_t i = 0; i < c.intervals.size(); ++i)
            loop.addTimer(c.intervals[i], false, [&fired, i] { fired += char('0' + i); });
        loop.advance(c.advanceBy);
        EXPECT_EQ(fired, c.expected) << c.name;
    }
}

TEST_F(RunLoopTest, RepeatingTimerKeepsItsRhythmAndFiresOnceAfterAStall)
{
    int count = 0;
    const RunLoop::TimerId id = loop.addTimer(0.25, true, [&] { ++count; });
    for (int i = 0; i < 8; ++i) loop.advance(0.25);
    EXPECT_EQ(count, 8);

    // A three-second stall: one firing, no burst of twelve.
    loop.advance(3.0);
    EXPECT_EQ(count, 9);
    // Rescheduled from the late firing: nothing before a whole interval more.
    loop.advance(0.2);
    EXPECT_EQ(count, 9);
    loop.advance(0.05);
    EXPECT_EQ(count, 10);

    // runOnce with nothing due fires nothing.
    loop.runOnce(0);
    EXPECT_EQ(count, 10);
    loop.removeTimer(id);
    loop.advance(1.0);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(loop.timerCount(), 0u);
}

TEST_F(RunLoopTest, OneShotTimerFiresOnceAndIsGone)
{
    int count = 0;
    const RunLoop::TimerId id = loop.addTimer(0.5, false, [&] { ++count; });
    EXPECT_NE(id, 0u);
    loop.advance(0.49);
    EXPECT_EQ(count, 0);
    loop.advance(0.01);
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(loop.hasTimer(id));
    loop.advance(5);
    EXPECT_EQ(count, 1);
}

TEST_F(RunLoopTest, TimerRemovedFromAnotherTimersCallbackDoesNotFire)
{
    std::string fired;
    RunLoop::TimerId victim = 0;
    RunLoop::TimerId self = 0;
    // Both are due in the same pass; the earlier one removes the later one and itself.
    self = loop.addTimer(0.1, true, [&] {
        fired += "a";
        loop.removeTimer(victim);
        loop.removeTimer(self);
    });
    victim = loop.addTimer(0.2, true, [&] { fired += "b"; });
    // A timer added from a callback does not fire in the pass that added it.
    loop.addTimer(0.05, false, [&] {
        fired += "c";
        loop.addTimer(0.0, false, [&] { fired += "d"; });
    });
    loop.advance(1.0);
    EXPECT_EQ(fired, "ca");
    EXPECT_FALSE(loop.hasTimer(victim));
    loop.advance(1.0);
    EXPECT_EQ(fired, "cad");
}

TEST_F(RunLoopTest, CallsPostedFromAnotherThreadRunOnTheMainLoopInOrder)
{
    loop.setManualClock(false);
    const std::thread::id mainThread = std::this_thread::get_id();
    constexpr int kCalls = 200;
    std::vector<int> order;
    bool allOnMain = true;
    std::thread worker([&] {
        for (int i = 0; i < kCalls; ++i) {
            loop.post([&, i] {
                order.push_back(i);
                allOnMain = allOnMain && std::this_thread::get_id() == mainThread;
            });
        }
    });
    // Each pass waits for posted calls instead of spinning; the bound only
    // guards against a hang.
    for (int pass = 0; pass < 100000 && static_cast<int>(order.size()) < kCalls; ++pass) loop.runOnce(1.0);
    worker.join();
    loop.runOnce(0);
    ASSERT_EQ(static_cast<int>(order.size()), kCalls);
    for (int i = 0; i < kCalls; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    EXPECT_TRUE(allOnMain);
}

TEST_F(RunLoopTest, EachPassDrainsTheReleasePoolAndStopEndsRun)
{
    const long before = Object::liveObjects();
    loop.post([] { autoreleased(new Object()); });
    loop.runOnce(0);
    EXPECT_EQ(Object::liveObjects(), before);

    int passes = 0;
    const RunLoop::PassObserverId observer = loop.addPassObserver([&] { ++passes; });
    loop.addTimer(0, true, [&] {
        if (passes == 3) loop.stop();
    });
    loop.run();
    EXPECT_EQ(passes, 4);
    EXPECT_TRUE(loop.isStopped());
    loop.removePassObserver(observer);
}

TEST_F(RunLoopTest, SteppingMovesTheManualClockOneStepEveryPass)
{
    // A frame timer of the stepping interval fires once in every pass, also
    // where the sums of 1/60 round apart; the clock reads game time.
    int frames = 0, passes = 0;
    loop.advance(0.3);   // a timer made after the clock has moved
    loop.addTimer(1.0 / 60, true, [&] { ++frames; });
    const RunLoop::PassObserverId observer = loop.addPassObserver([&] {
        if (++passes == 600) loop.stop();
    });
    loop.runStepping(1.0 / 60);
    EXPECT_EQ(passes, 600);
    EXPECT_GE(frames, 599);
    EXPECT_NEAR(loop.now(), 0.3 + 10.0, 1e-9);
    loop.removePassObserver(observer);

    // The real clock is not stepped.
    loop.setManualClock(false);
    const double before = loop.now();
    loop.addTimer(0, false, [&] { loop.stop(); });
    loop.runStepping(100);
    EXPECT_LT(loop.now() - before, 50.0);
}

// The loop's own work on a frame allocates nothing once running: the game's
// frames make none, so any the loop made would show in every frame. Callables
// too big to be stored inline in a std::function (as the director's frame
// timer is) catch a copy made per firing; the main window's views are laid
// out by a pass observer.
TEST_F(RunLoopTest, APassWithDueTimersObserversAndTheWindowAllocatesNothing)
{
    struct Big {
        long a = 0, b = 0, c = 0, d = 0;
    };
    struct CountingView : host::View {
        int layouts = 0;
        void layoutSubviews() override { ++layouts; }
    };
    int fired = 0, observed = 0, pumped = 0;
    loop.addTimer(1.0 / 60, true, [&fired, big = Big{}] { fired += 1 + int(big.a); });
    loop.addTimer(1.0 / 30, true, [&fired, big = Big{}] { fired += 1 + int(big.b); });
    const RunLoop::PassObserverId observer = loop.addPassObserver([&observed, big = Big{}] { observed += 1 + int(big.c); });
    loop.setEventSource([&pumped, big = Big{}](double) { pumped += 1 + int(big.d); }, [] {});
    host::Window* window = host::Window::makeMainWindow();
    auto* view = autoreleased(new CountingView());
    view->initWithFrame(window->bounds());
    window->addSubview(view);
    window->makeKeyAndVisible();
    auto pass = [&] {
        loop.advance(1.0 / 60);
        loop.runOnce(0);
    };
    for (int i = 0; i < 4; ++i) pass();  // the first passes size the loop's lists
    EXPECT_EQ(view->layouts, 1);
    const int firedBefore = fired;
    allocationcount::gAllocations = 0;
    allocationcount::gCounting = true;
    for (int i = 0; i < 120; ++i) pass();
    allocationcount::gCounting = false;
    EXPECT_EQ(allocationcount::gAllocations, 0);
    EXPECT_GE(fired - firedBefore, 179) << "both timers kept firing";
    EXPECT_EQ(observed, 124);
    EXPECT_EQ(pumped, 124);
    // A view that asks for a layout still gets one, once.
    view->setNeedsLayout();
    pass();
    pass();
    EXPECT_EQ(view->layouts, 2);
    host::Window::purgeMainWindow();
    loop.setEventSource(nullptr, nullptr);
    loop.removePassObserver(observer);
}

TEST_F(RunLoopTest, WallClockFollowsTheManualClock)
{
    host::WallTime a, b;
    ASSERT_TRUE(host::wallClock(a));
    loop.advance(1.75);
    ASSERT_TRUE(host::wallClock(b));
    EXPECT_EQ((b.seconds - a.seconds) * 1000000 + (b.microseconds - a.microseconds), 1750000);
    EXPECT_GE(b.microseconds, 0);
    EXPECT_LT(b.microseconds, 1000000);

    host::setWallClockOverride([](host::WallTime&) { return false; });
    EXPECT_FALSE(host::wallClock(a));
    host::setWallClockOverride({});
    loop.setManualClock(false);
    EXPECT_TRUE(host::wallClock(a));
    EXPECT_GT(a.seconds, 1500000000);
}

TEST_F(RunLoopTest, NotificationsPostedAnywhereAreDeliveredOnTheMainLoop)
{
    auto& center = host::NotificationCenter::shared();
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<std::string> got;
    bool onMain = true;
    host::NotificationCenter::ObserverId second = 0;
    center.addObserver("cdbadalcontext", [&](const std::string& name) {
        got.push_back("first " + name);
        onMain = onMain && std::this_thread::get_id() == mainThread;
        center.removeObserver(second);   // removed during a delivery: gets nothing
    });
    second = center.addObserver("cdbadalcontext", [&](const std::string& name) { got.push_back("second " + name); });
    center.addObserver("other", [&](const std::string& name) { got.push_back(name); });

    std::thread poster([&] { center.post("cdbadalcontext"); });
    poster.join();
    center.post("unobserved");
    center.post("other");
    EXPECT_TRUE(got.empty());   // nothing before the loop runs
    loop.runOnce(0);
    EXPECT_EQ(got, (std::vector<std::string>{"first cdbadalcontext", "other"}));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(center.observerCount("cdbadalcontext"), 1u);

    center.post("other");
    center.deliverPending();
    EXPECT_EQ(got.size(), 3u);
    loop.runOnce(0);   // the queued delivery finds nothing left
    EXPECT_EQ(got.size(), 3u);
}

}  // namespace
