/*
 * Checks how window points, touches, focus changes, lifecycle events, arrow keys and layout
 * requests travel through the host layer. Mapping and window-size tests are plain tables of input
 * and expected result, while the others attach a recording delegate, drive the shared host objects
 * by hand and compare what was recorded. Touch times are passed in as numbers, and the
 * accelerometer and view tests put the main run loop on a manual clock, so results don't depend on
 * real time. The touch input, run loop, accelerometer, keys and application state outlive a single
 * test, so tests that use them reset them first and usually again at the end.
 */
#include "HostAccelerometer.h"
#include "HostApplication.h"
#include "HostGL.h"
#include "HostKeys.h"
#include "HostTouch.h"
#include "HostView.h"
#include "NotificationCenter.h"
#include "ReleasePool.h"
#include "RunLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using host::TouchPhase;

// The window point lands on the view point, and back.
void expectMapsBothWays(const host::ScreenMapping& map, CGPoint window, CGPoint view)
{
    // The way back starts from the computed v, not from the expected view point, so the second
    // half checks that viewToWindow() undoes windowToView() even if the first half failed. The
    // tolerance of 1e-3 allows for float rounding in scales such as 2/3.
    const CGPoint v = map.windowToView(window);
    EXPECT_NEAR(v.x, view.x, 1e-3) << "orientation " << map.orientation() << " window " << window.x << "," << window.y;
    EXPECT_NEAR(v.y, view.y, 1e-3) << "orientation " << map.orientation() << " window " << window.x << "," << window.y;
    const CGPoint back = map.viewToWindow(v);
    EXPECT_NEAR(back.x, window.x, 1e-3);
    EXPECT_NEAR(back.y, window.y, 1e-3);
}

TEST(ScreenMapping, WindowCornersLandOnTheRightViewCorners)
{
    // 480x320 window over the 320x480 view. Orientation 3 (home button on the
    // right): the view's top edge is the window's left edge. Orientation 1:
    // upright, scaled by 2/3 and centred with bars left and right.
    const float s = 320.0f / 480.0f, bar = (480.0f - 320.0f * s) / 2;
    // Here bar is (480 - 213.33) / 2 = 133.33 window pixels. In orientation 3 the expected view
    // point is (320 - window y, window x), so window (480, 320) gives (0, 480). Orientation 4 is
    // the opposite turn, (window y, 480 - window x), which sends the same corner to (320, 0).
    // Orientation 2 is orientation 1 turned by half a circle, so its left bar edge meets the
    // view's right side.
    struct Case {
        int orientation;
        CGPoint window;
        CGPoint view;
    };
    const Case cases[] = {
        {3, {0, 0}, {320, 0}},       {3, {480, 0}, {320, 480}}, {3, {0, 320}, {0, 0}},
        {3, {480, 320}, {0, 480}},   {3, {240, 160}, {160, 240}},
        {4, {0, 0}, {0, 480}},       {4, {480, 320}, {320, 0}},
        {1, {bar, 0}, {0, 0}},       {1, {480 - bar, 0}, {320, 0}}, {1, {bar, 320}, {0, 480}},
        {1, {480 - bar, 320}, {320, 480}},
        {2, {bar, 0}, {320, 480}},   {2, {480 - bar, 320}, {0, 0}},
    };
    // A fresh mapping is built for each row because the orientation is fixed at construction.
    for (const Case& c : cases)
        expectMapsBothWays(host::ScreenMapping(c.orientation, CGSizeMake(480, 320), CGSizeMake(320, 480)), c.window,
                           c.view);
    // Portrait leaves bars.
    EXPECT_NEAR(host::ScreenMapping(1, CGSizeMake(480, 320), CGSizeMake(320, 480)).contentRect().origin.x, bar, 1e-3);
}

TEST(ScreenMapping, TheLargeWindowShowsTheSmallPhonesPointsTwiceAsLarge)
{
    // 960x640 shows the same 320x480-point view as 480x320, each point two
    // window pixels: the window maps to the view as 480x320 does, halved.
    int sw = 0, sh = 0;
    // The view size comes back through sw and sh, and the mappings below are built from it, so the
    // test stops here if the size is refused.
    ASSERT_TRUE(host::surfaceSizeForWindow(960, 640, sw, sh));
    const CGSize view = CGSizeMake(float(sw), float(sh));
    EXPECT_EQ(view, CGSizeMake(320, 480));
    const host::ScreenMapping large(3, CGSizeMake(960, 640), view);
    const host::ScreenMapping small(3, CGSizeMake(480, 320), view);
    // Exact comparison works here because 960/480 and 640/320 are both exactly 2, which leaves no
    // bars and no rounding.
    EXPECT_EQ(large.contentRect(), CGRectMake(0, 0, 960, 640));
    EXPECT_EQ(large.scale(), 2.0f);
    // For orientation 3 at scale 2, window (2, 4) gives x = 320 - 4/2 = 318 and y = 2/2 = 1.
    // Window (959, 1) lands on half points, which shows that view coordinates are not rounded to
    // whole points. In the portrait row the picture is 320 * 4/3 = 426.67 wide, so its right edge
    // is at 960 - 266.67 = 693.33.
    struct Case {
        int orientation;
        CGPoint window;
        CGPoint view;
    } const cases[] = {
        {3, {0, 0}, {320, 0}},      {3, {960, 640}, {0, 480}},   {3, {480, 320}, {160, 240}},
        {3, {2, 4}, {318, 1}},      {3, {959, 1}, {319.5f, 479.5f}},
        {4, {0, 0}, {0, 480}},      {4, {960, 640}, {320, 0}},
        // Portrait: 4/3 of a pixel per point, bars of 266.67 pixels each side.
        {1, {480, 320}, {160, 240}}, {1, {960 - 800.0f / 3, 640}, {320, 480}},
    };
    for (const Case& c : cases) {
        expectMapsBothWays(host::ScreenMapping(c.orientation, CGSizeMake(960, 640), view), c.window, c.view);
        // The small mapping was built for orientation 3 only, so other rows can't be compared with
        // it. Halving the window point must give the same view point: (2, 4) in the large window
        // is (1, 2) in the small one, and both mean (318, 1).
        if (c.orientation == 3) expectMapsBothWays(small, CGPointMake(c.window.x / 2, c.window.y / 2), c.view);
    }
}

TEST(ScreenMapping, AResizedWindowKeepsTheViewsShapeWithBars)
{
    // The game's landscape orientation (3) in windows of any size: the
    // picture is scaled to fit, centred, with bars where the shapes differ;
    // window points on it map back exactly, those in the bars are off it and
    // are held to its edge.
    struct Case {
        // In orientation 3 the view's height runs along the window's width, so the scale is the
        // smaller of window width / view height and window height / view width. For 960x480 that
        // is min(960/480, 480/320) = 1.5, giving a 720x480 picture and bars of (960 - 720) / 2 =
        // 120.
        CGSize window, view;
        CGRect content;
        // Window (150, 30) in the 960x480 window gives x = 320 - 30/1.5 = 300 and y = (150 -
        // 120)/1.5 = 20. Window (900, 100) lies in the right bar, is held to (840, 100) and so
        // gives y = 720/1.5 = 480.
        CGPoint windowPoint, viewPoint;  // the point as clampToContent() holds it
        bool onPicture;
    } const cases[] = {
        // the device's own size: no bars
        {{480, 320}, {320, 480}, {0, 0, 480, 320}, {240, 160}, {160, 240}, true},
        {{480, 320}, {320, 480}, {0, 0, 480, 320}, {480, 320}, {0, 480}, true},
        // wider: bars left and right (1.5 times the picture)
        {{960, 480}, {320, 480}, {120, 0, 720, 480}, {120, 0}, {320, 0}, true},
        {{960, 480}, {320, 480}, {120, 0, 720, 480}, {840, 480}, {0, 480}, true},
        {{960, 480}, {320, 480}, {120, 0, 720, 480}, {480, 240}, {160, 240}, true},
        {{960, 480}, {320, 480}, {120, 0, 720, 480}, {150, 30}, {300, 20}, true},
        {{960, 480}, {320, 480}, {120, 0, 720, 480}, {119, 240}, {160, 0}, false},
        {{960, 480}, {320, 480}, {120, 0, 720, 480}, {0, 0}, {320, 0}, false},
        {{960, 480}, {320, 480}, {120, 0, 720, 480}, {900, 100}, {320 - 100 / 1.5f, 480}, false},
        // taller: bars above and below
        {{480, 480}, {320, 480}, {0, 80, 480, 320}, {0, 80}, {320, 0}, true},
        {{480, 480}, {320, 480}, {0, 80, 480, 320}, {240, 240}, {160, 240}, true},
        {{480, 480}, {320, 480}, {0, 80, 480, 320}, {240, 79}, {320, 240}, false},
        {{480, 480}, {320, 480}, {0, 80, 480, 320}, {240, 470}, {0, 240}, false},
        // the tablet's surface on a wide desktop: 1.40625 times, bars of 240
        {{1920, 1080}, {768, 1024}, {240, 0, 1440, 1080}, {960, 540}, {384, 512}, true},
        {{1920, 1080}, {768, 1024}, {240, 0, 1440, 1080}, {1680, 1080}, {0, 1024}, true},
        {{1920, 1080}, {768, 1024}, {240, 0, 1440, 1080}, {1700, 540}, {384, 1024}, false},
        // shrunk below the device's size
        {{240, 240}, {320, 480}, {0, 40, 240, 160}, {120, 120}, {160, 240}, true},
    };
    for (const Case& c : cases) {
        const host::ScreenMapping map(3, c.window, c.view);
        const std::string where = std::to_string(int(c.window.width)) + "x" + std::to_string(int(c.window.height)) +
                                  " at " + std::to_string(c.windowPoint.x) + "," + std::to_string(c.windowPoint.y);
        const CGRect r = map.contentRect();
        EXPECT_NEAR(r.origin.x, c.content.origin.x, 1e-3) << where;
        EXPECT_NEAR(r.origin.y, c.content.origin.y, 1e-3) << where;
        EXPECT_NEAR(r.size.width, c.content.size.width, 1e-3) << where;
        EXPECT_NEAR(r.size.height, c.content.size.height, 1e-3) << where;
        // The picture's edges count as part of it, the far ones included: (840, 480) is expected
        // to be on the picture, while (119, 240), one pixel outside the left edge, is not.
        EXPECT_EQ(map.showsView(c.windowPoint), c.onPicture) << where;
        const CGPoint held = map.clampToContent(c.windowPoint);
        // A held point must itself pass showsView(). This depends on the inclusive far edges,
        // since a point from the right bar is held exactly on the right edge.
        EXPECT_TRUE(map.showsView(held)) << where;
        if (c.onPicture) {
            // Clamping must leave a point on the picture exactly as it was, so there is no
            // tolerance here.
            EXPECT_EQ(held, c.windowPoint) << where;
        }
        const CGPoint v = map.windowToView(held);
        EXPECT_NEAR(v.x, c.viewPoint.x, 1e-3) << where;
        EXPECT_NEAR(v.y, c.viewPoint.y, 1e-3) << where;
        // The round trip is compared with the held point, not the original one: a point in a bar
        // can't be recovered once it has been moved to the edge.
        const CGPoint back = map.viewToWindow(v);
        EXPECT_NEAR(back.x, held.x, 1e-3) << where;
        EXPECT_NEAR(back.y, held.y, 1e-3) << where;
    }
}

TEST(WindowSize, OnlyTheThreeDeviceSizesAreAccepted)
{
    // These are shared by all the rows. w and h are read only after a successful parse, and error
    // is cleared before each one so that a message left by an earlier row can't satisfy the check
    // for a later one.
    int w = 0, h = 0;
    std::string error;
    struct Case {
        const char* text;
        bool ok;
        // Surface sizes are upright while the window sizes are landscape, so 1024x768 gives
        // 768x1024. That is also why the text 320x480 is refused although it is a valid surface
        // size.
        int surfaceWidth, surfaceHeight;
    } const cases[] = {{"480x320", true, 320, 480}, {"960x640", true, 320, 480}, {"1024x768", true, 768, 1024},
                       {"320x480", false, 0, 0},    {"800x600", false, 0, 0},   {"480x320x2", false, 0, 0},
                       {"", false, 0, 0},           {"big", false, 0, 0}};
    for (const auto& c : cases) {
        error.clear();
        EXPECT_EQ(host::parseWindowSize(c.text, w, h, error), c.ok) << c.text;
        if (c.ok) {
            int sw = 0, sh = 0;
            ASSERT_TRUE(host::surfaceSizeForWindow(w, h, sw, sh));
            EXPECT_EQ(sw, c.surfaceWidth);
            EXPECT_EQ(sh, c.surfaceHeight);
        } else {
            // A refusal must list the accepted sizes, even for empty text or text that holds no
            // numbers.
            EXPECT_NE(error.find("480x320, 960x640 or 1024x768"), std::string::npos) << error;
        }
    }
}

// Keeps one entry per delivery, in order, so tests can check both what arrived and how many
// deliveries an injection caused.
struct Recorder : host::TouchDelegate {
    struct Call {
        std::string phase;
        host::TouchSet touches;
        // The number of touches in the whole event, read during the callback. It can be larger
        // than the delivered set: moving one of three held fingers gives a set of 1 and an event
        // of 3.
        std::size_t all;
    };
    std::vector<Call> calls;
    void touchesBegan(const host::TouchSet& t, host::TouchEvent* e) override { calls.push_back({"began", t, e->allTouches().size()}); }
    void touchesMoved(const host::TouchSet& t, host::TouchEvent* e) override { calls.push_back({"moved", t, e->allTouches().size()}); }
    void touchesEnded(const host::TouchSet& t, host::TouchEvent* e) override { calls.push_back({"ended", t, e->allTouches().size()}); }
    void touchesCancelled(const host::TouchSet& t, host::TouchEvent* e) override { calls.push_back({"cancelled", t, e->allTouches().size()}); }
};

class TouchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Touches still down from another test would change the active count and make a new began
        // with the same id be ignored, so they are dropped before the recorder is attached.
        host::TouchInput::reset();
        host::TouchInput::setDelegate(&recorder);
    }
    void TearDown() override
    {
        host::TouchInput::reset();
        // Empties the pool so that autoreleased objects, such as the child view made in a test,
        // don't stay on into the next one.
        ReleasePool::drain();
    }
    Recorder recorder;
};

TEST_F(TouchTest, FingersKeepTheirTouchObjectsAndArriveAsSets)
{
    // One inject() call with three fingers must give one callback with a set of three, in the
    // order given, not three callbacks.
    host::TouchInput::inject(TouchPhase::Began, {{1, {10, 20}}, {2, {100, 200}}, {3, {300, 400}}}, 1.0);
    ReleasePool::drain();   // the touches outlive the pass they began in
    ASSERT_EQ(recorder.calls.size(), 1u);
    ASSERT_EQ(recorder.calls[0].touches.size(), 3u);
    host::Touch* first = recorder.calls[0].touches[0];
    // The touch pointers are kept to check identity later: a finger must be represented by the
    // same object from began until ended.
    host::Touch* second = recorder.calls[0].touches[1];

    host::TouchInput::inject(TouchPhase::Moved, {{2, {110, 190}}}, 1.1);
    ASSERT_EQ(recorder.calls.size(), 2u);
    ASSERT_EQ(recorder.calls[1].touches.size(), 1u);
    EXPECT_EQ(recorder.calls[1].touches[0], second);
    // Only finger 2 moved, but fingers 1 and 3 are still down and belong to the event.
    EXPECT_EQ(recorder.calls[1].all, 3u);
    // With a null view the location is the injected point unchanged. The previous location is the
    // one from the began call, so a move has to save the old point before storing the new one.
    EXPECT_EQ(second->locationInView(nullptr), CGPointMake(110, 190));
    EXPECT_EQ(second->previousLocationInView(nullptr), CGPointMake(100, 200));
    EXPECT_EQ(second->timestamp(), 1.1);
    EXPECT_EQ(second->phase(), TouchPhase::Moved);

    // A view's own origin is taken off.
    host::View* child = autoreleased(new host::View());
    // The child's origin is (5, 10), so (110, 190) becomes (105, 180). The point is outside the
    // 50x50 frame, which shows that locations are converted without being clipped to the view.
    child->initWithFrame(CGRectMake(5, 10, 50, 50));
    EXPECT_EQ(second->locationInView(child), CGPointMake(105, 180));

    host::TouchInput::inject(TouchPhase::Ended, {{1, {12, 22}}, {3, {300, 400}}}, 1.2);
    EXPECT_EQ(recorder.calls.back().phase, "ended");
    EXPECT_EQ(recorder.calls.back().touches[0], first);
    // Fingers 1 and 3 have been lifted, so finger 2 is the one left.
    EXPECT_EQ(host::TouchInput::activeCount(), 1u);
    // Unknown ids and a second began for a finger that is down change nothing.
    host::TouchInput::inject(TouchPhase::Moved, {{9, {0, 0}}}, 1.3);
    host::TouchInput::inject(TouchPhase::Began, {{2, {0, 0}}}, 1.3);
    // The three calls are began, moved and ended. The two ignored injections must not reach the
    // delegate even with an empty set.
    EXPECT_EQ(recorder.calls.size(), 3u);
    host::TouchInput::cancelAll(1.4);
    EXPECT_EQ(recorder.calls.back().phase, "cancelled");
    EXPECT_EQ(host::TouchInput::activeCount(), 0u);
}

// A handler that injects touches while it is being handed some (deeper than
// the levels of buffers kept, too): each delivery keeps its own set and
// event, and the outer ones go on as they were.
TEST_F(TouchTest, ADeliveryFromInsideADeliveryLeavesTheOuterOneAsItWas)
{
    struct Nesting : host::TouchDelegate {
        // Counts the nested fingers started so far and is never lowered, so it caps the total at
        // six as well as ending the recursion.
        int depth = 0;
        std::vector<std::string> log;
        void note(const char* what, const host::TouchSet& t, host::TouchEvent* e)
        {
            // A copy of the set, compared again after the nested injections. If deliveries shared
            // one buffer, the inner ones would have overwritten t by then.
            const host::TouchSet before = t;
            const std::size_t all = e->allTouches().size();
            // Logged before anything is injected, so an outer delivery's entry comes ahead of
            // those it causes.
            log.push_back(std::string(what) + " " + std::to_string(t.size()) + "/" + std::to_string(all));
            if (depth < 6) {
                ++depth;
                // Ids run from 101 to 106, so a nested finger never matches one that is down; a
                // repeated id would be ignored as a second began.
                const uint64_t id = 100 + uint64_t(depth);
                host::TouchInput::inject(TouchPhase::Began, {{id, {float(id), 1}}}, 2.0);
                host::TouchInput::inject(TouchPhase::Ended, {{id, {float(id), 1}}}, 2.0);
            }
            EXPECT_EQ(t, before);
            EXPECT_EQ(e->allTouches().size(), all);
        }
        void touchesBegan(const host::TouchSet& t, host::TouchEvent* e) override { note("began", t, e); }
        void touchesMoved(const host::TouchSet& t, host::TouchEvent* e) override { note("moved", t, e); }
        void touchesEnded(const host::TouchSet& t, host::TouchEvent* e) override { note("ended", t, e); }
        void touchesCancelled(const host::TouchSet& t, host::TouchEvent* e) override { note("cancelled", t, e); }
    } nesting;
    host::TouchInput::setDelegate(&nesting);
    host::TouchInput::inject(TouchPhase::Began, {{1, {10, 20}}, {2, {30, 40}}}, 1.0);
    host::TouchInput::inject(TouchPhase::Moved, {{1, {11, 21}}, {2, {31, 41}}}, 1.1);
    // The six nested fingers all start within the first began, each inside the one before. The
    // moved delivery then finds depth at 6 and injects nothing, which makes it the last log entry.
    EXPECT_EQ(nesting.depth, 6);
    ASSERT_GE(nesting.log.size(), 3u);
    EXPECT_EQ(nesting.log[0], "began 2/2");
    EXPECT_EQ(nesting.log[1], "began 1/3") << "the nested finger, with the two held";
    EXPECT_EQ(nesting.log.back(), "moved 2/2");
    // Each nested finger was ended by the handler that began it, leaving fingers 1 and 2.
    EXPECT_EQ(host::TouchInput::activeCount(), 2u);
}

TEST_F(TouchTest, QuickTapsNearbyCountUp)
{
    // The second tap is 0.2 seconds later and only (5, 2) away, so it counts as 2. The tap at 1.5
    // comes 1.1 seconds after the last and starts again at 1. The one at 1.6 is soon enough but
    // 150 points to the right and 250 down, so it starts again too.
    struct Step {
        double time;
        CGPoint at;
        int tapCount;
    } const steps[] = {{0.0, {50, 50}, 1}, {0.2, {55, 52}, 2}, {0.4, {50, 50}, 3},
                       {1.5, {50, 50}, 1},  {1.6, {200, 300}, 1}};
    for (const Step& s : steps) {
        host::TouchInput::inject(TouchPhase::Began, {{host::TouchInput::kMouseTouchId, s.at}}, s.time);
        // The count is read while the finger is still down, so it must already be set when began
        // is delivered.
        EXPECT_EQ(recorder.calls.back().touches[0]->tapCount(), s.tapCount) << s.time;
        host::TouchInput::inject(TouchPhase::Ended, {{host::TouchInput::kMouseTouchId, s.at}}, s.time + 0.05);
    }
}

struct AppRecorder : host::ApplicationDelegate {
    // Each callback adds a word and a space, so a single string comparison checks which calls
    // came, in what order and that there were no extra ones.
    std::string log;
    void applicationWillResignActive() override { log += "resign "; }
    void applicationDidBecomeActive() override { log += "active "; }
    void applicationDidEnterBackground() override { log += "background "; }
    void applicationWillEnterForeground() override { log += "foreground "; }
    void applicationWillTerminate() override { log += "terminate "; }
    void applicationDidReceiveMemoryWarning() override { log += "memory "; }
};

TEST(Lifecycle, EventsReachTheDelegateAndAreNotified)
{
    host::RunLoop::main().reset();
    host::NotificationCenter::shared().reset();
    host::resetApplicationState();
    AppRecorder app;
    host::setApplicationDelegate(&app);
    std::string notified;
    using host::LifecycleEvent;
    // WillTerminate has to stay last: it stops the run loop, and the check after the sending loop
    // relies on that having happened.
    const struct {
        LifecycleEvent event;
        const char* call;
    } cases[] = {{LifecycleEvent::WillResignActive, "resign "},     {LifecycleEvent::DidEnterBackground, "background "},
                 {LifecycleEvent::WillEnterForeground, "foreground "}, {LifecycleEvent::DidBecomeActive, "active "},
                 {LifecycleEvent::DidReceiveMemoryWarning, "memory "}, {LifecycleEvent::WillTerminate, "terminate "}};
    for (const auto& c : cases) {
        host::NotificationCenter::shared().addObserver(host::lifecycleNotificationName(c.event),
                                                       [&](const std::string& name) { notified += name + " "; });
    }
    std::string expectedNotes;
    for (const auto& c : cases) {
        // Cleared for each event, so the comparison also fails if one event causes two callbacks.
        app.log.clear();
        host::sendLifecycleEvent(c.event);
        EXPECT_EQ(app.log, c.call);
        expectedNotes += std::string(host::lifecycleNotificationName(c.event)) + " ";
    }
    EXPECT_TRUE(notified.empty());   // delivered on the loop, not at once
    EXPECT_TRUE(host::RunLoop::main().isStopped());   // terminating stops the loop
    // One pass delivers the queued notifications in the order they were sent, even though the loop
    // is already marked as stopped.
    host::RunLoop::main().runOnce(0);
    EXPECT_EQ(notified, expectedNotes);
    // app is local to this test, so the application must let go of it before it is destroyed.
    host::setApplicationDelegate(nullptr);
    host::resetApplicationState();
    host::RunLoop::main().reset();
}

// Focus loss always cancels the finger that was down; it resigns active only
// without keep-active.
TEST_F(TouchTest, FocusLossResignsUnlessKeptActive)
{
    host::RunLoop::main().reset();
    host::NotificationCenter::shared().reset();
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep-active" : "default");
        host::resetApplicationState();
        AppRecorder app;
        host::setApplicationDelegate(&app);
        // This has to follow resetApplicationState(), which puts the setting back to false, as the
        // check after the loop shows.
        host::setKeepActiveOnFocusLoss(keep);
        // The recorder is shared by both passes. Clearing it makes the expected count two: the
        // began and its cancellation.
        recorder.calls.clear();
        host::TouchInput::inject(TouchPhase::Began, {{1, {10, 20}}}, 1.0);
        host::windowFocusChanged(false, 1.5);
        ASSERT_EQ(recorder.calls.size(), 2u);
        EXPECT_EQ(recorder.calls[1].phase, "cancelled");
        EXPECT_EQ(host::TouchInput::activeCount(), 0u);
        EXPECT_EQ(app.log, keep ? "" : "resign ");
        // In the keep-active pass nothing has told the application to become active, so this also
        // shows that a reset leaves it in the active state.
        EXPECT_EQ(host::applicationIsActive(), keep);
        host::windowFocusChanged(true, 2.0);
        // Regaining focus sends active only if losing it sent resign. With keep-active neither is
        // sent.
        EXPECT_EQ(app.log, keep ? "" : "resign active ");
        EXPECT_TRUE(host::applicationIsActive());
        host::setApplicationDelegate(nullptr);
    }
    host::resetApplicationState();
    // The last pass left the setting on, so this proves that the reset turns it off.
    EXPECT_FALSE(host::keepActiveOnFocusLoss());
    host::RunLoop::main().reset();
}

TEST(Lifecycle, KeepActiveFromTheEnvironment)
{
    // Of these values only the exact text 1 turns it on. A null value means that the variable is
    // unset, which is tested apart from a variable set to empty text.
    const struct {
        const char* value;
        bool keep;
    } cases[] = {{nullptr, false}, {"1", true}, {"0", false}, {"yes", false}, {"", false}};
    for (const auto& c : cases) {
        if (c.value)
            ::setenv("SKARVEL_KEEP_ACTIVE", c.value, 1);
        else
            ::unsetenv("SKARVEL_KEEP_ACTIVE");
        EXPECT_EQ(host::keepActiveRequestedByEnvironment(), c.keep) << (c.value ? c.value : "(unset)");
    }
    ::unsetenv("SKARVEL_KEEP_ACTIVE");
}

struct Samples : host::AccelerometerDelegate {
    // Samples in order of arrival, so back() is the newest.
    std::vector<host::Acceleration> got;
    void accelerometer(host::Accelerometer*, const host::Acceleration& a) override { got.push_back(a); }
};

TEST(Accelerometer, ArrowKeysLeanAlongYAndEaseBackToLevel)
{
    auto& loop = host::RunLoop::main();
    loop.reset();
    // With a manual clock time moves only through advance(), so the number of samples can be
    // predicted exactly.
    loop.setManualClock(true);
    host::Accelerometer* acc = host::Accelerometer::sharedAccelerometer();
    acc->reset();
    Samples samples;
    loop.advance(1.0);
    EXPECT_EQ(loop.timerCount(), 0u);   // no delegate, no sampling

    acc->setDelegate(&samples);
    acc->setUpdateInterval(1.0 / 30);
    const double step = 1.0 / 30;
    // Three advances of one update interval each must give exactly three samples.
    for (int i = 0; i < 3; ++i) loop.advance(step);
    ASSERT_EQ(samples.got.size(), 3u);
    EXPECT_EQ(samples.got.back().y, 0.0);

    acc->setKeys(true, false);   // left: toward +y
    double last = 0;
    // Thirty steps are one second. The lean must grow with each sample yet end within 0.01 of
    // full, so it has to be eased and not jump to its target.
    for (int i = 0; i < 30; ++i) {
        loop.advance(step);
        EXPECT_GT(samples.got.back().y, last);
        last = samples.got.back().y;
    }
    EXPECT_NEAR(last, host::Accelerometer::kFullLean, 0.01);
    EXPECT_LT(samples.got.back().z, 0);

    acc->setKeys(false, false);   // released: back to level, smoothly
    loop.advance(step);
    // One step after release the lean must lie strictly between level and its old value, which
    // rules out a jump straight back to 0.
    EXPECT_GT(samples.got.back().y, 0.0);
    EXPECT_LT(samples.got.back().y, last);
    for (int i = 0; i < 60; ++i) loop.advance(step);
    EXPECT_NEAR(samples.got.back().y, 0.0, 1e-3);

    acc->setKeys(false, true);    // right: toward -y
    for (int i = 0; i < 60; ++i) loop.advance(step);
    EXPECT_NEAR(samples.got.back().y, -host::Accelerometer::kFullLean, 0.01);

    const std::size_t before = samples.got.size();
    // An injected sample reaches the delegate at once, without the clock moving, and its values
    // arrive as given and are not eased from the current lean.
    acc->inject(host::Acceleration{7.0, 0.1, 0.2, -0.9});
    ASSERT_EQ(samples.got.size(), before + 1);
    EXPECT_EQ(samples.got.back().y, 0.2);

    acc->setDelegate(nullptr);
    // A full second would bring about 30 more samples if the timer were still running, so the
    // unchanged count shows that removing the delegate stops delivery.
    loop.advance(1.0);
    EXPECT_EQ(samples.got.size(), before + 1);
    acc->reset();
    loop.reset();
}

TEST(Accelerometer, KeysByNameAndAHeldTiltLeanItTogether)
{
    auto& loop = host::RunLoop::main();
    loop.reset();
    loop.setManualClock(true);
    host::resetKeys();
    host::Accelerometer* acc = host::Accelerometer::sharedAccelerometer();
    acc->reset();
    Samples samples;
    acc->setDelegate(&samples);
    acc->setUpdateInterval(1.0 / 30);
    // Runs three seconds of samples so that the easing has all but finished, then returns the
    // resting y. A shorter run could miss the 1e-3 tolerance used below.
    auto settle = [&] {
        for (int i = 0; i < 90; ++i) loop.advance(1.0 / 30);
        return samples.got.back().y;
    };

    host::Key key{};
    // Names are matched with case, so Left is refused while left is accepted.
    EXPECT_FALSE(host::keyForName("Left", key));
    EXPECT_FALSE(host::keyForName("", key));
    EXPECT_EQ(host::keyNames(), (std::vector<std::string>{"left", "right"}));
    ASSERT_TRUE(host::keyForName("left", key));
    // The key is set through the key functions and not through setKeys(), so the lean that follows
    // shows that the accelerometer takes account of their state.
    host::setKeyDown(key, true);
    EXPECT_TRUE(host::isKeyDown(host::Key::Left));
    EXPECT_NEAR(settle(), host::Accelerometer::kFullLean, 0.01);
    host::setKeyDown(key, false);
    EXPECT_NEAR(settle(), 0.0, 1e-3);

    // A held tilt and a held key add up, and right counts as negative: 0.3 with right rests at 0.3
    // - kFullLean. The -0.8 row needs kFullLean to be at least about 0.2, or the sum would not
    // reach the limit of -1.
    const struct {
        double tilt;
        bool right;      // the right arrow held as well
        double lean;
    } cases[] = {
        {0.3, false, 0.3},
        {-0.25, false, -0.25},
        {0.3, true, 0.3 - host::Accelerometer::kFullLean},
        {-0.8, true, -1.0},          // the sum is held within -1..1
        {5.0, false, 1.0},           // so is the tilt itself
        {std::nan(""), false, 0.0},  // and a non-number is level
    };
    // The rows run on from one another without a reset. The last starts from a lean of 1.0, so
    // reaching 0.0 shows that a non-number takes the place of the earlier tilt instead of being
    // ignored.
    for (const auto& c : cases) {
        acc->setTilt(c.tilt);
        ASSERT_TRUE(host::keyForName("right", key));
        host::setKeyDown(key, c.right);
        EXPECT_NEAR(settle(), c.lean, 1e-3) << c.tilt << (c.right ? " with right" : "");
        EXPECT_LE(std::fabs(samples.got.back().y), 1.0);
    }
    host::setKeyDown(key, false);
    acc->reset();
    EXPECT_EQ(acc->tilt(), 0.0);
    loop.reset();
}

struct LayoutView : host::View {
    // The number of layout passes this view has been given.
    int layouts = 0;
    void layoutSubviews() override { ++layouts; }
};

TEST(Views, WindowLaysOutAddedViewsOnTheNextPass)
{
    auto& loop = host::RunLoop::main();
    loop.reset();
    loop.setManualClock(true);
    {
        host::Window* window = host::Window::makeMainWindow();
        EXPECT_EQ(window->bounds(), CGRectMake(0, 0, 320, 480));
        // The RefPtr holds its own reference beside the autoreleased one, so the view stays alive
        // if the pool is drained while the loop runs.
        RefPtr<LayoutView> view(autoreleased(new LayoutView()));
        view->initWithFrame(window->bounds());
        EXPECT_EQ(view->superview(), nullptr);
        window->addSubview(view);
        EXPECT_EQ(view->superview(), window);
        EXPECT_EQ(view->window(), window);
        // Adding a view only marks it for layout. The work waits for the next loop pass, so
        // several changes before that pass need not cause several layouts.
        EXPECT_EQ(view->layouts, 0);
        loop.runOnce(0);
        EXPECT_EQ(view->layouts, 1);
        loop.runOnce(0);
        EXPECT_EQ(view->layouts, 1);   // only when needed
        window->setNeedsLayoutRecursively();
        loop.runOnce(0);
        // Marking the window recursively must reach the subview, although nothing about the
        // subview itself has changed.
        EXPECT_EQ(view->layouts, 2);
        view->removeFromSuperview();
        EXPECT_EQ(view->superview(), nullptr);
        EXPECT_EQ(view->window(), nullptr);
        EXPECT_TRUE(window->subviews().empty());
        host::Window::purgeMainWindow();
    }
    // The inner scope has ended, so the RefPtr has already given up its reference and the drain
    // can release the one held by the pool.
    ReleasePool::drain();
    loop.reset();
}

}  // namespace
