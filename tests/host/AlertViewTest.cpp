/*
 * Shows alerts on a headless display, feeds them injected touches or direct clicks, and checks the
 * delegate's log, the touches that still reach the engine and the pixels read back. A click closes
 * an alert at once, but its answer comes on the next run loop pass, so tests call pass() before
 * reading the log. Display, touch input, overlay and run loop are shared by the process, so the
 * fixture resets them around a test and compares the count of live objects at the end. Two small
 * overlay panels check how touches and drawing order are shared with an alert.
 */
#include "AlertView.h"
#include "HostDevice.h"
#include "HostFiles.h"
#include "HostGL.h"
#include "HostTouch.h"
#include "RefPtr.h"
#include "ReleasePool.h"
#include "RunLoop.h"
#include "host/TouchLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using host::AlertView;
using host::TouchPhase;

// The environment variable names a data folder, and the assets lie two levels above it. Without it
// the path comes from this source file: three parent_path() steps go from
// tests/host/AlertViewTest.cpp to tests/host, to tests, to the project's root.
std::string bundlePath()
{
    if (const char* data = std::getenv("SKARVEL_TEST_DATA")) return std::string(data) + "/../../assets";
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().string() + "/assets";
}

// Writes down every answer: the alert's tag and the button index.
struct Answers : host::AlertViewDelegate {
    // Borrowed, not owned: the vector must outlive this delegate and any alert that may still
    // answer through it.
    std::vector<std::pair<int, int>>* into = nullptr;
    explicit Answers(std::vector<std::pair<int, int>>* log) : into(log) {}
    void alertView(AlertView* alert, int index) override { into->emplace_back(alert->tag(), index); }
};

// Pixels are packed as 0xRRGGBBAA, so shift 24 gives red, 16 green, 8 blue and 0 alpha. For the
// green surface, 0x00FF00FF, shift 16 gives 255 and shift 24 gives 0.
uint8_t channel(uint32_t pixel, int shift) { return uint8_t((pixel >> shift) & 0xFF); }

// The offscreen window in landscape with the device surface filled green, the
// bundle's fonts, the manual clock and a touch log standing for the engine.
class AlertViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pool is emptied before counting, so that objects an earlier test left in it are not
        // part of the baseline. Were they counted here and freed later, the comparison in TearDown
        // would come out too low.
        ReleasePool::drain();
        baseline_ = Object::liveObjects();
        host::resetDeviceFacts();
        host::RunLoop::main().reset();
        host::RunLoop::main().setManualClock(true);
        host::TouchInput::reset();
        host::Overlay::reset();
        host::setBundlePath(bundlePath());
        host::DisplayOptions options;
        options.headless = true;
        std::string error;
        // A failure here skips the test's body, but gtest still runs TearDown; display is then
        // still null, which is why TearDown asks before closing.
        ASSERT_TRUE(host::GLDisplay::open(options, &error)) << error;
        display = host::GLDisplay::shared();
        host::setStatusBarOrientation(3);
        const auto& fbo = host::glFramebufferFunctions();
        fbo.genFramebuffers(1, &framebuffer);
        // The framebuffer is bound before its storage is attached, because OpenGL attaches to
        // whichever framebuffer is bound at the time.
        fbo.bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer);
        ASSERT_TRUE(display->attachColorStorage());
        host::setSurfaceViewport(0, 0, display->surfaceWidth(), display->surfaceHeight());
        // The clear colour is standing GL state: shown() calls glClear without setting it again
        // and relies on this green, which reads back as 0x00FF00FF.
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // Touches that no overlay panel takes end up in engine.calls, so the length of that list
        // tells whether an alert held them back.
        host::TouchInput::setDelegate(&engine);
    }
    void TearDown() override
    {
        // Visible and waiting alerts are held by the host, so they are let go first. Draining the
        // pool further down can then free them before the objects are counted.
        AlertView::reset();
        host::TouchInput::reset();
        host::RunLoop::main().reset();
        if (display) {
            // Deleting the framebuffer needs the GL context, so it comes before the display
            // closes.
            host::glFramebufferFunctions().deleteFramebuffers(1, &framebuffer);
            host::GLDisplay::close();
        }
        host::setBundlePath("");
        host::resetDeviceFacts();
        ReleasePool::drain();
        EXPECT_EQ(Object::liveObjects(), baseline_) << "an object leaked";
    }

    // The caller does not own the returned alert. Unless it is shown, queued or put in a RefPtr,
    // it lives until the release pool drains, so a test that uses it beyond its closing needs a
    // RefPtr. The tag becomes the first number of a logged answer: button 2 of a default alert
    // logs {7, 2}.
    AlertView* alert(const std::string& cancel, const std::vector<std::string>& others, int tag = 7)
    {
        AlertView* a = AlertView::alertWithTitle("Title", "First line\nSecond line", &answers, cancel, others);
        a->setTag(tag);
        return a;
    }
    static CGPoint centre(CGRect r) { return CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r)); }
    // Sends one finger's event in window pixels, stamped with the manual clock. The id ties the
    // events of a finger together, so a Moved or Ended must carry the id of its Began.
    static void window(TouchPhase phase, CGPoint p, uint64_t id = 1)
    {
        host::TouchInput::injectWindow(phase, {{id, p}}, host::RunLoop::main().now());
    }
    // Runs the loop once, which is when the answer to an earlier click reaches the delegate.
    static void pass() { host::RunLoop::main().runOnce(0); }
    // A frame as the engine draws it (the surface cleared green, the clear
    // colour of SetUp) and shows it: the overlay goes over each frame.
    host::PixelImage shown()
    {
        host::PixelImage image;
        glClear(GL_COLOR_BUFFER_BIT);
        // EXPECT rather than ASSERT, since gtest's fatal checks return without a value and cannot
        // stand in a function that returns an image.
        EXPECT_TRUE(display->present());
        EXPECT_TRUE(display->readWindow(image));
        return image;
    }

    host::GLDisplay* display = nullptr;
    GLuint framebuffer = 0;
    TouchLog engine;
    std::vector<std::pair<int, int>> log;
    // Alerts made by alert() point at this member. TearDown resets the alerts before the fixture's
    // members are destroyed, so none outlives its delegate.
    Answers answers{&log};
    long baseline_ = 0;
};

// The cancel title takes index 0 and moves the others up by one: with "Cancel" the button "Load"
// has index 2, without it index 1. An empty cancel title makes no button, and the cancel index is
// then -1.
TEST_F(AlertViewTest, ButtonIndicesPutTheCancelButtonFirst)
{
    struct Case {
        std::string cancel;
        std::vector<std::string> others;
        std::vector<std::string> titles;
        int cancelIndex;
    } const cases[] = {
        {"Cancel", {"Save", "Load"}, {"Cancel", "Save", "Load"}, 0},
        {"", {"Save", "Load"}, {"Save", "Load"}, -1},
        {"Ok", {}, {"Ok"}, 0},
        {"", {}, {}, -1},
    };
    for (const Case& c : cases) {
        AlertView* a = alert(c.cancel, c.others);
        // Fatal on purpose: the loop below uses the alert's own count to index c.titles, so a
        // larger count would read past its end.
        ASSERT_EQ(a->numberOfButtons(), int(c.titles.size())) << c.cancel;
        for (int i = 0; i < a->numberOfButtons(); ++i) EXPECT_EQ(a->buttonTitleAtIndex(i), c.titles[std::size_t(i)]);
        // One step outside the range on either side gives an empty title. For the alert without
        // buttons that means -1 and 0.
        EXPECT_EQ(a->buttonTitleAtIndex(-1), "");
        EXPECT_EQ(a->buttonTitleAtIndex(a->numberOfButtons()), "");
        EXPECT_EQ(a->cancelButtonIndex(), c.cancelIndex);
    }
}

TEST_F(AlertViewTest, TwoButtonsSitSideBySideAndMoreInAColumn)
{
    // The number counts the buttons besides Cancel, so the three rounds show two, three and four
    // buttons.
    for (int others : {1, 2, 3}) {
        std::vector<std::string> titles;
        for (int i = 0; i < others; ++i) titles.push_back("B" + std::to_string(i));
        AlertView* a = alert("Cancel", titles);
        a->show();
        const CGRect first = a->buttonRectInWindow(0), second = a->buttonRectInWindow(1);
        ASSERT_GT(first.size.width, 0);
        // With one other button there are two in all, which share a row: same y, growing x. From
        // three on they share a column: same x, growing y.
        if (others + 1 <= 2) {
            EXPECT_EQ(first.origin.y, second.origin.y);
            EXPECT_LT(first.origin.x, second.origin.x);
        } else {
            EXPECT_EQ(first.origin.x, second.origin.x);
            EXPECT_LT(first.origin.y, second.origin.y);
        }
        // Inside the window, and nothing for an index beyond the buttons.
        const CGRect last = a->buttonRectInWindow(others);
        // Cancel is index 0, so the last button's index equals the number of others: with three,
        // B0 to B2 have indices 1 to 3, and 4 is the first index without a rectangle. The window
        // is 320 high.
        EXPECT_LE(CGRectGetMaxY(last), 320);
        EXPECT_EQ(a->buttonRectInWindow(others + 1).size.width, 0);
        // The next round needs this alert gone. While one is up, another that is shown only waits,
        // and it has no rectangles to measure.
        a->dismissWithClickedButtonIndex(0, false);
        EXPECT_EQ(AlertView::visibleAlert(), nullptr);
    }
    // Answers arrive on a pass, so the empty log proves something only after one has run.
    pass();
    EXPECT_TRUE(log.empty()) << "a dismissal is no answer";
}

// The host's panels take the share of the window they take on a phone: a
// tablet-sized device surface draws them twice as large at the window's
// scale; a phone's keeps the window's scale (two pixels a point at 960 x 640).
TEST_F(AlertViewTest, HostPanelsAreTwiceAsLargeOnATabletSurface)
{
    struct Case {
        CGSize surface;
        float windowScale, panelScale;
    };
    // A 320 x 480 surface passes the window's scale through, 1 to 1 and 2 to 2. A 768 x 1024
    // surface turns 1 into 2, whichever side is the longer.
    const Case cases[] = {{{320, 480}, 1, 1}, {{320, 480}, 2, 2}, {{768, 1024}, 1, 2}, {{1024, 768}, 1, 2}};
    AlertView* a = alert("Cancel", {"Ok"});
    a->show();
    // Measured before the loop changes the screen size, as the phone's value to compare with.
    const CGRect phone = a->buttonRectInWindow(0);
    for (const Case& c : cases) {
        host::setScreenSize(c.surface);
        EXPECT_FLOAT_EQ(host::Overlay::panelScale(c.windowScale), c.panelScale)
            << c.surface.width << " x " << c.surface.height << " at " << c.windowScale;
    }
    // The loop's last case, 1024 x 768, is still in force here. Reordering the cases so that a
    // phone comes last would break this check.
    EXPECT_FLOAT_EQ(a->buttonRectInWindow(0).size.height, 2 * phone.size.height) << "the alert's buttons follow";
    host::setScreenSize(CGSizeMake(320, 480));
    a->dismissWithClickedButtonIndex(0, false);
}

TEST_F(AlertViewTest, AClickClosesTheAlertAtOnceAndAnswersOnTheNextPass)
{
    // The RefPtr keeps the alert alive for the last check, which comes after the alert has closed
    // and the host no longer holds it.
    RefPtr<AlertView> a(alert("Cancel", {"One", "Two"}, 33));
    EXPECT_EQ(a->buttonRectInWindow(0).size.width, 0) << "no rectangles before it shows";
    a->show();
    EXPECT_EQ(AlertView::visibleAlert(), a);
    // The buttons are Cancel 0, One 1 and Two 2, so 3 is the first index out of range. The click
    // is refused and the alert stays up for the next one.
    EXPECT_FALSE(a->clickButtonAtIndex(3));
    ASSERT_TRUE(a->clickButtonAtIndex(2));
    EXPECT_EQ(AlertView::visibleAlert(), nullptr);
    // The alert is already gone but its delegate has heard nothing: the answer is never given from
    // inside the click.
    EXPECT_TRUE(log.empty());
    pass();
    EXPECT_EQ(log, (std::vector<std::pair<int, int>>{{33, 2}}));
    EXPECT_FALSE(a->clickButtonAtIndex(0)) << "closed";
}

TEST_F(AlertViewTest, TouchesPressButtonsAndOnlyAReleaseOnAButtonAnswers)
{
    // Stands for a point at the top of the window, (240, 4), away from the buttons. It shares the
    // value -1 with "no button pressed".
    enum Where { kOff = -1 };
    struct Case {
        const char* name;
        std::vector<std::pair<TouchPhase, int>> steps;  // phase and the button under the touch (or kOff)
        // Holds one entry per step, since the loop indexes it with the step's number; -1 means no
        // button is lit. For "slide on" the touch begins beside the buttons (-1), moves onto
        // button 2 (2) and lifts there (-1, answer 2), so a press need not begin on a button.
        std::vector<int> pressedAfterEach;
        int answer;  // or -1
        bool viewPoints;  // injected in view coordinates instead of window pixels
    } const cases[] = {
        {"tap", {{TouchPhase::Began, 1}, {TouchPhase::Ended, 1}}, {1, -1}, 1, false},
        {"slide off", {{TouchPhase::Began, 0}, {TouchPhase::Moved, kOff}, {TouchPhase::Ended, kOff}}, {0, -1, -1}, -1,
         false},
        {"slide on", {{TouchPhase::Began, kOff}, {TouchPhase::Moved, 2}, {TouchPhase::Ended, 2}}, {-1, 2, -1}, 2,
         false},
        {"cancelled", {{TouchPhase::Began, 0}, {TouchPhase::Cancelled, 0}}, {0, -1}, -1, false},
        {"view tap", {{TouchPhase::Began, 2}, {TouchPhase::Ended, 2}}, {2, -1}, 2, true},
    };
    for (const Case& c : cases) {
        log.clear();
        AlertView* a = alert("Cancel", {"One", "Two"});
        a->show();
        const host::ScreenMapping map = display->mapping();
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const auto [phase, button] = c.steps[i];
            const CGPoint p = button == kOff ? CGPointMake(240, 4) : centre(a->buttonRectInWindow(button));
            // The view case sends the same window point through the display's mapping first, so
            // the same button must be hit whichever way the touch comes in.
            if (c.viewPoints) host::TouchInput::inject(phase, {{5, map.windowToView(p)}}, 0);
            else window(phase, p, 5);
            EXPECT_EQ(a->pressedButtonIndex(), c.pressedAfterEach[i]) << c.name << " step " << i;
        }
        pass();
        if (c.answer >= 0) {
            EXPECT_EQ(log, (std::vector<std::pair<int, int>>{{7, c.answer}})) << c.name;
        } else {
            EXPECT_TRUE(log.empty()) << c.name;
            EXPECT_EQ(AlertView::visibleAlert(), a) << c.name << ": still up";
            // A case without an answer leaves its alert up. It has to go, or the next case's alert
            // would wait behind it instead of showing.
            a->dismissWithClickedButtonIndex(0, false);
        }
    }
    EXPECT_TRUE(engine.calls.empty()) << "no touch reached the engine";
}

TEST_F(AlertViewTest, WhileUpNoTouchReachesTheEngineAndItsHeldTouchesAreCancelled)
{
    window(TouchPhase::Began, CGPointMake(400, 300), 1);  // a finger held on a pad
    ASSERT_EQ(engine.calls.size(), 1u);
    AlertView* a = alert("Ok", {});
    a->show();
    // No pass runs between show() and this check: the engine's held touch is cancelled during
    // show() itself.
    ASSERT_EQ(engine.calls.size(), 2u);
    EXPECT_EQ(engine.calls[1].first, "cancelled");
    // The held finger moving and lifting, and new touches anywhere, stay with the alert.
    window(TouchPhase::Moved, CGPointMake(410, 300), 1);
    window(TouchPhase::Ended, CGPointMake(410, 300), 1);
    window(TouchPhase::Began, CGPointMake(400, 300), 2);
    window(TouchPhase::Ended, CGPointMake(400, 300), 2);
    // Still two calls, "began" and "cancelled". Finger 1 was already cancelled for the engine, so
    // its later move and lift must not arrive as a second ending.
    EXPECT_EQ(engine.calls.size(), 2u);
    EXPECT_EQ(AlertView::visibleAlert(), a);
    ASSERT_TRUE(a->clickButtonAtIndex(0));
    pass();
    // Answered: touches reach the engine again.
    window(TouchPhase::Began, CGPointMake(400, 300), 3);
    ASSERT_EQ(engine.calls.size(), 3u);
    EXPECT_EQ(engine.calls[2].first, "began");
}

// An engine that shows an alert when a touch lifts, while another finger is down.
struct AlertingEngine : TouchLog {
    AlertView* toShow = nullptr;
    void touchesEnded(const host::TouchSet& t, host::TouchEvent* e) override
    {
        // Logged before the alert is shown, so "ended" is in the list before any cancellation the
        // alert causes.
        TouchLog::touchesEnded(t, e);
        if (toShow) toShow->show();
        // Cleared so that a later lift does not show the alert again.
        toShow = nullptr;
    }
};

// Fingers 1 and 2 go down, then finger 1 lifts and the engine shows the alert from inside that
// delivery. The lift is still delivered as an end, and finger 2, which had no event of its own, is
// cancelled afterwards.
TEST_F(AlertViewTest, AnAlertShownDuringATouchDeliveryCancelsTheOtherTouchesAfterIt)
{
    AlertingEngine alerting;
    host::TouchInput::setDelegate(&alerting);
    window(TouchPhase::Began, CGPointMake(100, 100), 1);
    window(TouchPhase::Began, CGPointMake(400, 300), 2);
    alerting.toShow = alert("Ok", {});
    window(TouchPhase::Ended, CGPointMake(100, 100), 1);
    std::vector<std::string> phases;
    for (const auto& call : alerting.calls) phases.push_back(call.first);
    EXPECT_EQ(phases, (std::vector<std::string>{"began", "began", "ended", "cancelled"}));
    EXPECT_EQ(host::TouchInput::activeCount(), 0u);
    // The delegate is a local of this test, so the fixture's engine is put back before it goes out
    // of scope.
    host::TouchInput::setDelegate(&engine);
}

TEST_F(AlertViewTest, ASecondAlertWaitsUntilTheFirstIsAnswered)
{
    AlertView* first = alert("Ok", {}, 1);
    AlertView* second = alert("Ok", {"Again"}, 2);
    AlertView* third = alert("Ok", {}, 3);
    first->show();
    second->show();
    second->show();  // already waiting: not queued twice
    third->show();
    EXPECT_EQ(AlertView::visibleAlert(), first);
    // Counts the second and third alerts; the visible one is not part of the queue.
    EXPECT_EQ(AlertView::queuedAlertCount(), 2u);
    third->dismissWithClickedButtonIndex(0, false);  // taken out of the queue
    EXPECT_EQ(AlertView::queuedAlertCount(), 1u);
    ReleasePool::drain();  // shown and waiting alerts are held by the host

    ASSERT_TRUE(first->clickButtonAtIndex(0));
    // The next alert comes up within the click, before the first one's answer has been delivered
    // by a pass.
    EXPECT_EQ(AlertView::visibleAlert(), second);
    EXPECT_EQ(AlertView::queuedAlertCount(), 0u);
    pass();
    ASSERT_TRUE(second->clickButtonAtIndex(1));
    EXPECT_EQ(AlertView::visibleAlert(), nullptr);
    pass();
    // The tags show the order of the answers, and that the third alert, dismissed while waiting,
    // gave none.
    EXPECT_EQ(log, (std::vector<std::pair<int, int>>{{1, 0}, {2, 1}}));
}

TEST_F(AlertViewTest, ADelegateThatGoesAwayIsNeverCalled)
{
    struct Case {
        const char* name;
        bool clickFirst;      // the delegate goes between the click and the answer
        bool explicitly;      // unregisters through the alert, or by being destroyed
    } const cases[] = {
        {"gone while up", false, false},
        {"gone before the answer's pass", true, false},
        {"unregistered while up", false, true},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<int, int>> heard;
        // Held by pointer so that it can be destroyed in the middle of the test. The vector it
        // writes to is declared before it and stays readable afterwards.
        auto gone = std::make_unique<Answers>(&heard);
        AlertView* a = AlertView::alertWithTitle("Title", "", gone.get(), "Ok", {});
        a->show();
        if (c.clickFirst) {
            ASSERT_TRUE(a->clickButtonAtIndex(0));
        }
        // Unregistering leaves the delegate alive, while reset() destroys it without telling the
        // alert here. In both cases the alert may no longer call it.
        if (c.explicitly) a->setDelegate(nullptr);
        else gone.reset();
        if (!c.clickFirst) {
            ASSERT_TRUE(a->clickButtonAtIndex(0));
        }
        pass();
        EXPECT_TRUE(heard.empty()) << c.name;
        // The click still closes an alert that has nobody to answer to.
        EXPECT_EQ(AlertView::visibleAlert(), nullptr) << c.name;
    }
}

TEST_F(AlertViewTest, DrawnOverThePresentedSurfaceWithTheEnginesStateLeftAlone)
{
    host::PixelImage before = shown();
    ASSERT_EQ(before.pixel(10, 10), 0x00FF00FFu);
    AlertView* a = alert("Cancel", {"One", "Two"});
    a->show();

    // The engine's standing state, which presenting must leave as it is.
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(0, 320, 0, 480, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glColor4f(0.25f, 0.5f, 0.75f, 1);

    GLint windowFramebuffer = -1, windowViewport[4] = {0};
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &windowFramebuffer);
    glGetIntegerv(GL_VIEWPORT, windowViewport);
    host::PixelImage image = shown();
    GLint fb = -1, tb = -1, mode = 0, vp[4] = {0};
    GLfloat proj[16], color[4];
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &fb);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &tb);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glGetIntegerv(GL_VIEWPORT, vp);
    glGetFloatv(GL_PROJECTION_MATRIX, proj);
    glGetFloatv(GL_CURRENT_COLOR, color);
    EXPECT_EQ(fb, windowFramebuffer);
    EXPECT_TRUE(host::surfaceBound());
    EXPECT_EQ(tb, GLint(tex));
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_EQ(std::vector<GLint>(vp, vp + 4), std::vector<GLint>(windowViewport, windowViewport + 4));
    // An orthographic projection's first entry is 2 / (right - left), here 2 / 320 = 0.00625. A
    // projection left behind by the overlay with another width would give another number.
    EXPECT_FLOAT_EQ(proj[0], 2.0f / 320);
    EXPECT_FLOAT_EQ(color[2], 0.75f);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
    glDeleteTextures(1, &tex);
    // The surface is the window: its read-back shows the veil over it too.
    host::PixelImage surface;
    ASSERT_TRUE(display->readSurface(surface));
    EXPECT_LT(channel(surface.pixel(10, 10), 24), 40);

    // The veil (the menus' dark sky, see-through) dims the corners; the
    // panel is light paper; the title is dark text.
    const uint32_t corner = image.pixel(5, 5);
    EXPECT_LT(channel(corner, 24), 40);
    // Bare green reads 255 in this channel, so the upper bound fails if the veil is missing and
    // the lower one if it lets too little of the frame through.
    EXPECT_GT(channel(corner, 16), 120);
    EXPECT_LT(channel(corner, 16), 180);
    const CGRect button = a->buttonRectInWindow(0);
    // Slightly right of the first button's left edge and 20 pixels above its top, which is on the
    // panel and clear of the buttons.
    const uint32_t panel = image.pixel(int(button.origin.x) + 6, int(button.origin.y) - 20);
    for (int shift : {24, 16, 8}) EXPECT_GT(channel(panel, shift), 220) << std::hex << panel;
    // Counts dark pixels above the first button. The limit of 80 in green lies below both the
    // veiled frame (over 120) and the panel (over 220), so neither is taken for text.
    int dark = 0;
    const CGRect last = a->buttonRectInWindow(2);
    for (int x = int(button.origin.x); x < int(CGRectGetMaxX(last)); ++x)
        for (int y = 0; y < int(button.origin.y); ++y)
            if (channel(image.pixel(x, y), 16) < 80) ++dark;
    EXPECT_GT(dark, 30) << "title and message text";

    // A pressed button lights up (the menus' lit orange) beside its
    // neighbour; the window read-back and the screenshot see it. The
    // buttons are slabs inset in their rectangles: probe inside the slab.
    window(TouchPhase::Began, centre(a->buttonRectInWindow(1)), 9);
    image = shown();
    const CGRect pressed = a->buttonRectInWindow(1), other = a->buttonRectInWindow(2);
    // Both probes use the same offset from their button's corner, 14 across and 10 down, so a
    // difference in colour comes from the lit state and not from the place.
    const uint32_t p = image.pixel(int(pressed.origin.x) + 14, int(pressed.origin.y) + 10);
    const uint32_t o = image.pixel(int(other.origin.x) + 14, int(other.origin.y) + 10);
    EXPECT_GT(channel(p, 16), channel(o, 16)) << std::hex << p << " " << o;
    // The variable does two things: it names the folder for the picture, and while it is set the
    // file is kept after the test.
    const std::string dir = std::getenv("SKARVEL_KEEP_TEST_IMAGES") ? std::getenv("SKARVEL_KEEP_TEST_IMAGES")
                                                                    : ::testing::TempDir();
    const std::string path = dir + "/alert-pressed.png";
    ASSERT_TRUE(display->screenshot(path));
    EXPECT_TRUE(std::filesystem::file_size(path) > 0);
    if (!std::getenv("SKARVEL_KEEP_TEST_IMAGES")) std::filesystem::remove(path);
    // Cancelled rather than ended, because lifting on the button would answer the alert and the
    // click below would be refused.
    window(TouchPhase::Cancelled, centre(pressed), 9);

    // Closed: the window shows the surface alone again.
    ASSERT_TRUE(a->clickButtonAtIndex(0));
    image = shown();
    EXPECT_EQ(image.pixel(5, 5), 0x00FF00FFu);
    EXPECT_EQ(image.pixel(240, 160), 0x00FF00FFu);
}

// A banner across the window's top 40 pixels that is not modal.
struct Banner : host::OverlayPanel {
    std::vector<std::string> heard;
    // Tested where a touch begins; a finger that began inside stays with the banner after leaving
    // these 40 pixels.
    bool containsWindowPoint(CGPoint p, CGSize window, float) const override { return p.y < 40 && p.x < window.width; }
    void draw(host::OverlayCanvas& canvas, CGSize window, float) override
    {
        canvas.fill(CGRectMake(0, 0, window.width, 40), 0xFF0000FF);
    }
    void touchBegan(uint64_t, CGPoint) override { heard.push_back("began"); }
    void touchMoved(uint64_t, CGPoint) override { heard.push_back("moved"); }
    void touchEnded(uint64_t, CGPoint) override { heard.push_back("ended"); }
};

TEST_F(AlertViewTest, APanelThatIsNotModalTakesOnlyTheTouchesBeginningInIt)
{
    // The pool takes over the reference that new made and the RefPtr holds one of its own, so the
    // banner outlives a drain while the test uses it.
    RefPtr<Banner> banner(autoreleased(new Banner));
    host::Overlay::addPanel(banner.get());
    window(TouchPhase::Began, CGPointMake(100, 20), 1);   // on the banner
    window(TouchPhase::Moved, CGPointMake(100, 200), 1);  // followed off it
    window(TouchPhase::Began, CGPointMake(300, 200), 2);  // on the game
    window(TouchPhase::Ended, CGPointMake(100, 200), 1);
    window(TouchPhase::Ended, CGPointMake(300, 200), 2);
    EXPECT_EQ(banner->heard, (std::vector<std::string>{"began", "moved", "ended"}));
    // Finger 2 began at y = 200, outside the banner, so its two events are the engine's. Finger 1
    // belongs to the banner even when it lifts at that same height.
    ASSERT_EQ(engine.calls.size(), 2u);
    EXPECT_EQ(engine.calls[0].first, "began");
    EXPECT_EQ(engine.calls[1].first, "ended");
    const host::PixelImage image = shown();
    EXPECT_EQ(image.pixel(240, 10), 0xFF0000FFu);
    EXPECT_EQ(image.pixel(240, 100), 0x00FF00FFu);
    host::Overlay::removePanel(banner.get());
    EXPECT_EQ(shown().pixel(240, 10), 0x00FF00FFu);
}

// A panel painting the window's lower half red, put up after an alert (as
// the lobby's racer list is when the lobby comes back under a "Race
// Cancelled" alert): the alert, its buttons included, stays over it.
struct LowerHalf : host::OverlayPanel {
    // Set by the test before the panel is added, so that one type covers both kinds.
    bool modal = false;
    bool isModal() const override { return modal; }
    bool containsWindowPoint(CGPoint p, CGSize window, float) const override { return p.y >= window.height / 2; }
    void draw(host::OverlayCanvas& canvas, CGSize window, float) override
    {
        canvas.fill(CGRectMake(0, window.height / 2, window.width, window.height / 2), 0xFF0000FFu);
    }
};

TEST_F(AlertViewTest, APanelPutUpAfterTheAlertStaysUnderIt)
{
    for (bool modal : {false, true}) {
        SCOPED_TRACE(modal ? "a modal panel" : "a panel that is not modal");
        AlertView* a = alert("", {"Ok"});
        a->show();
        RefPtr<LowerHalf> list(autoreleased(new LowerHalf));
        list->modal = modal;
        host::Overlay::addPanel(list.get());
        const std::vector<host::OverlayPanel*> panels = host::Overlay::panels();
        // The list is in drawing order with the topmost panel at the back. The alert was added
        // first, yet has to come last.
        ASSERT_EQ(panels.size(), 2u);
        EXPECT_EQ(panels.back(), a) << "the alert is not the top panel";

        const host::PixelImage image = shown();
        const CGRect ok = a->buttonRectInWindow(0);
        // Guards the colour check below: a button in the upper half would never be covered by the
        // list, and the check would pass without proving anything.
        ASSERT_GT(CGRectGetMidY(ok), image.height / 2) << "the probe must lie in the list's half";
        const uint32_t onOk = image.pixel(int(CGRectGetMidX(ok)), int(ok.origin.y) + 10);
        EXPECT_NE(onOk, 0xFF0000FFu) << "the list is drawn over the alert's button";
        // The alert's veil dims the list where the panel leaves it showing.
        const uint32_t corner = image.pixel(5, image.height - 5);
        // Bare list red reads 255, so a value under 200 shows that the alert's veil lies over the
        // list as well.
        EXPECT_LT(channel(corner, 24), 200) << std::hex << corner;

        // The Ok button answers the alert, and the list is left alone.
        window(TouchPhase::Began, centre(ok), 3);
        window(TouchPhase::Ended, centre(ok), 3);
        pass();
        ASSERT_EQ(log.size(), 1u);
        // The log lives as long as the test, so it is emptied for the second round to find exactly
        // one answer again.
        log.clear();
        EXPECT_TRUE(host::Overlay::isShowing(list.get()));
        EXPECT_EQ(shown().pixel(5, image.height - 5), 0xFF0000FFu);
        host::Overlay::removePanel(list.get());
    }
}

}  // namespace
