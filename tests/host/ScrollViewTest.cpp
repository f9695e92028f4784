// Views over the GL view: hit testing from the main window, touches held by
// the view they began in, the paging scroll view's drag, flick, bounce and
// settle on the manual clock, and the link opener.

#include "HostOpenURL.h"
#include "HostScrollView.h"
#include "HostTouch.h"
#include "HostView.h"
#include "Log.h"
#include "ReleasePool.h"
#include "RunLoop.h"
#include "TouchLog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// A view that writes down the touches its touch methods get.
struct LoggingView : host::View {
    std::vector<std::string> calls;
    void touchesBegan(const host::TouchSet& t, host::TouchEvent*) override { calls.push_back("began" + n(t)); }
    void touchesMoved(const host::TouchSet& t, host::TouchEvent*) override { calls.push_back("moved" + n(t)); }
    void touchesEnded(const host::TouchSet& t, host::TouchEvent*) override { calls.push_back("ended" + n(t)); }
    void touchesCancelled(const host::TouchSet& t, host::TouchEvent*) override { calls.push_back("cancelled" + n(t)); }
    static std::string n(const host::TouchSet& t) { return t.size() == 1 ? "" : std::to_string(t.size()); }
};

struct LoggingScrollView : host::ScrollView, host::ScrollViewDelegate {
    std::vector<std::string> calls;
    std::vector<CGPoint> offsets;
    void touchesBegan(const host::TouchSet&, host::TouchEvent*) override { calls.push_back("began"); }
    void touchesMoved(const host::TouchSet&, host::TouchEvent*) override { calls.push_back("moved"); }
    void touchesEnded(const host::TouchSet&, host::TouchEvent*) override { calls.push_back("ended"); }
    void touchesCancelled(const host::TouchSet&, host::TouchEvent*) override { calls.push_back("cancelled"); }
    void scrollViewDidScroll(host::ScrollView* v) override { offsets.push_back(v->contentOffset()); }
    void scrollViewWillBeginDragging(host::ScrollView*) override { calls.push_back("willDrag"); }
    void scrollViewWillBeginDecelerating(host::ScrollView*) override { calls.push_back("willDecelerate"); }
};

// Stands for the GL view: a view that is also the touch input's delegate.
struct FakeGLView : host::View, TouchLog {
    void touchesBegan(const host::TouchSet& t, host::TouchEvent* e) override { TouchLog::touchesBegan(t, e); }
    void touchesMoved(const host::TouchSet& t, host::TouchEvent* e) override { TouchLog::touchesMoved(t, e); }
    void touchesEnded(const host::TouchSet& t, host::TouchEvent* e) override { TouchLog::touchesEnded(t, e); }
    void touchesCancelled(const host::TouchSet& t, host::TouchEvent* e) override { TouchLog::touchesCancelled(t, e); }
};

class ViewTouchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        loop.reset();
        loop.setManualClock(true);
        host::TouchInput::reset();
        window = host::Window::makeMainWindow();
        glView = autoreleased(new FakeGLView());
        glView->initWithFrame(window->bounds());
        window->addSubview(glView);
        host::TouchInput::setDelegate(glView);
    }
    void TearDown() override
    {
        host::TouchInput::reset();
        host::Window::purgeMainWindow();
        ReleasePool::drain();
        loop.reset();
    }
    // A page of 200 x 100 points on a content of three pages along y.
    LoggingScrollView* addScrollView(bool paging = true)
    {
        auto* s = autoreleased(new LoggingScrollView());
        s->initWithFrame(CGRectMake(0, 0, 200, 100));
        s->setContentSize(CGSizeMake(200, 300));
        s->setPagingEnabled(paging);
        s->setDelegate(s);
        glView->addSubview(s);
        return s;
    }
    // A finger at (x, y) of the view, moved along y in steps of `step`
    // points every `dt` seconds, then lifted.
    void drag(float x, float y, float dy, int steps, double dt)
    {
        touch(host::TouchPhase::Began, x, y);
        for (int i = 1; i <= steps; ++i) {
            loop.advance(dt);
            touch(host::TouchPhase::Moved, x, y + dy * float(i) / float(steps));
        }
        loop.advance(dt);
        touch(host::TouchPhase::Ended, x, y + dy);
    }
    void touch(host::TouchPhase phase, float x, float y)
    {
        host::TouchInput::inject(phase, {{1, CGPointMake(x, y)}}, loop.now());
    }
    // The 0.3 s settle and more, in run-loop passes of 1/60 s.
    void settle()
    {
        for (int i = 0; i < 30; ++i) loop.advance(1.0 / 60);
    }

    host::RunLoop& loop = host::RunLoop::main();
    host::Window* window = nullptr;
    FakeGLView* glView = nullptr;
};

TEST_F(ViewTouchTest, ATouchStaysWithTheViewItBeganInAndTheRestGoToTheGLView)
{
    auto* front = autoreleased(new LoggingView());
    front->initWithFrame(CGRectMake(100, 100, 50, 50));
    glView->addSubview(front);
    auto* off = autoreleased(new LoggingView());
    off->initWithFrame(CGRectMake(0, 0, 50, 50));
    off->setUserInteractionEnabled(false);
    glView->addSubview(off);

    EXPECT_EQ(window->hitTest(CGPointMake(120, 120), nullptr), front);
    EXPECT_EQ(window->hitTest(CGPointMake(20, 20), nullptr), glView);   // the view that takes no touches is skipped
    EXPECT_EQ(window->hitTest(CGPointMake(400, 20), nullptr), nullptr);

    touch(host::TouchPhase::Began, 120, 120);
    touch(host::TouchPhase::Moved, 300, 300);   // left the view: still its touch
    touch(host::TouchPhase::Ended, 300, 300);
    EXPECT_EQ(front->calls, (std::vector<std::string>{"began", "moved", "ended"}));
    EXPECT_TRUE(glView->calls.empty());

    touch(host::TouchPhase::Began, 20, 20);
    touch(host::TouchPhase::Ended, 20, 20);
    ASSERT_EQ(glView->calls.size(), 2u);
    EXPECT_EQ(glView->calls[0].first, "began");

    // Without its own touch methods a view hands the touch to its superview.
    auto* plain = autoreleased(new host::View());
    plain->initWithFrame(CGRectMake(0, 0, 30, 30));
    front->addSubview(plain);
    touch(host::TouchPhase::Began, 110, 110);
    EXPECT_EQ(front->calls.back(), "began");

    // A view taken out of the window gets no more of its touch.
    front->removeFromSuperview();
    touch(host::TouchPhase::Ended, 110, 110);
    EXPECT_EQ(front->calls.back(), "began");
}

TEST_F(ViewTouchTest, ATapReachesTheScrollViewsTouchMethodsAtOnceAndScrollsNothing)
{
    LoggingScrollView* s = addScrollView();
    touch(host::TouchPhase::Began, 50, 50);
    EXPECT_EQ(s->calls, std::vector<std::string>{"began"});   // no delay
    touch(host::TouchPhase::Moved, 50, 58);                     // under 10 points: still a tap
    touch(host::TouchPhase::Ended, 50, 58);
    EXPECT_EQ(s->calls, (std::vector<std::string>{"began", "moved", "ended"}));
    EXPECT_TRUE(s->offsets.empty());
    EXPECT_FALSE(s->isDragging());
}

TEST_F(ViewTouchTest, ADragCancelsTheContentTouchFollowsTheFingerAndSettlesOnAPage)
{
    LoggingScrollView* s = addScrollView();
    touch(host::TouchPhase::Began, 50, 90);
    loop.advance(0.2);
    touch(host::TouchPhase::Moved, 50, 80);   // 10 points: the drag starts
    EXPECT_TRUE(s->isDragging());
    EXPECT_EQ(s->calls, (std::vector<std::string>{"began", "willDrag", "cancelled"}));
    EXPECT_EQ(s->contentOffset(), CGPointMake(0, 10));
    loop.advance(0.2);
    touch(host::TouchPhase::Moved, 50, 30);   // the offset follows the finger
    EXPECT_EQ(s->contentOffset(), CGPointMake(0, 60));
    loop.advance(0.2);
    touch(host::TouchPhase::Ended, 50, 30);   // slow release past half a page
    EXPECT_EQ(s->calls.back(), "willDecelerate");
    EXPECT_FALSE(s->isDragging());
    EXPECT_EQ(s->calls.size(), 4u);           // nothing more reached the touch methods
    for (int i = 0; i < 6; ++i) loop.advance(1.0 / 60);
    EXPECT_GT(s->contentOffset().y, 60);
    EXPECT_LT(s->contentOffset().y, 100);
    settle();
    EXPECT_EQ(s->contentOffset(), CGPointMake(0, 100));
    EXPECT_FALSE(s->isDecelerating());

    // A slow short drag back settles on the nearest page: the same one.
    s->calls.clear();
    drag(50, 50, 30, 3, 0.2);
    settle();
    EXPECT_EQ(s->contentOffset(), CGPointMake(0, 100));
    // A flick of 30 points in 0.04 s goes on to the next page.
    drag(50, 50, -30, 3, 0.01);
    settle();
    EXPECT_EQ(s->contentOffset(), CGPointMake(0, 200));
    drag(50, 50, 30, 3, 0.01);
    settle();
    EXPECT_EQ(s->contentOffset(), CGPointMake(0, 100));
}

TEST_F(ViewTouchTest, BouncingMovesHalfAsFarBeyondAnEdgeAndSettlesBackAtBothEnds)
{
    LoggingScrollView* s = addScrollView();
    touch(host::TouchPhase::Began, 50, 20);
    touch(host::TouchPhase::Moved, 50, 60);   // 40 points before the first page
    EXPECT_EQ(s->contentOffset(), CGPointMake(0, -20));
    touch(host::TouchPhase::Ended, 50, 60);
    settle();
    EXPECT_EQ(s->contentOffset(), CGPointMake(0, 0));

    s->setContentOffset(CGPointMake(0, 200), false);
    EXPECT_EQ(s->offsets.back(), CGPointMake(0, 200));
    loop.advance(1);
    touch(host::TouchPhase::Began, 50, 90);
    touch(host::TouchPhase::Moved, 50, 10);   // 80 points past the last page
    EXPECT_EQ(s->contentOffset(), CGPointMake(0, 240));
    loop.advance(1);
    touch(host::TouchPhase::Ended, 50, 10);
    settle();
    EXPECT_EQ(s->contentOffset(), CGPointMake(0, 200));

    // Without bouncing the offset stops at the edge.
    s->setBounces(false);
    touch(host::TouchPhase::Began, 50, 10);
    touch(host::TouchPhase::Moved, 50, 0);
    touch(host::TouchPhase::Moved, 50, -50);
    EXPECT_EQ(s->contentOffset(), CGPointMake(0, 200));
    touch(host::TouchPhase::Ended, 50, -50);
}

// A paging view comes to rest on a page whatever touches arrive while it
// moves: each sequence of fingers (on a view whose pages are 100 points apart
// along y) ends with the view still on the page it was going to, or on the
// nearest one when nothing was under way.
TEST_F(ViewTouchTest, APagingViewComesToRestOnAPageWhateverTouchesArriveWhileItMoves)
{
    enum Kind { Down, Move, Up, Cancel, Wait, Animate };
    struct Step {
        Kind kind;
        uint64_t finger = 1;
        float y = 50;          // the finger's point; Wait: seconds; Animate: the offset asked for
    };
    // A flick from page 0 towards page 1 (50 points in 0.03 s), let go.
    const std::vector<Step> flick = {{Down, 1, 90}, {Wait, 0, 0.01f}, {Move, 1, 75}, {Wait, 0, 0.01f},
                                     {Move, 1, 55}, {Wait, 0, 0.01f}, {Move, 1, 40}, {Up, 1, 40}};
    struct Case {
        const char* name;
        std::vector<Step> steps;   // after `startsWithFlick` when set
        bool startsWithFlick;
        float page;                // the offset it comes to rest at
    };
    const Case cases[] = {
        {"a tap as the slide begins", {{Down}, {Up}}, true, 100},
        {"a tap during the slide", {{Wait, 0, 0.05f}, {Down}, {Wait, 0, 0.05f}, {Up}}, true, 100},
        {"a tap just after a short flick, nearer the page it left",
         {{Down, 1, 90}, {Wait, 0, 0.01f}, {Move, 1, 78}, {Wait, 0, 0.01f}, {Move, 1, 70}, {Up, 1, 70}, {Down}, {Up}}, false,
         100},
        {"a touch held still, then lifted", {{Wait, 0, 0.1f}, {Down}, {Wait, 0, 2}, {Up}}, true, 100},
        {"a touch cancelled", {{Wait, 0, 0.05f}, {Down}, {Wait, 0, 0.2f}, {Cancel}}, true, 100},
        {"a touch that moves less than a drag", {{Wait, 0, 0.05f}, {Down}, {Move, 1, 45}, {Up, 1, 45}}, true, 100},
        {"two fingers, the first lifted first",
         {{Wait, 0, 0.05f}, {Down, 1}, {Down, 2, 60}, {Up, 1}, {Wait, 0, 0.05f}, {Up, 2, 60}}, true, 100},
        {"two fingers, the second lifted first",
         {{Wait, 0, 0.05f}, {Down, 1}, {Down, 2, 60}, {Up, 2, 60}, {Wait, 0, 0.05f}, {Up, 1}}, true, 100},
        {"two fingers, the second dragging", {{Wait, 0, 0.05f}, {Down, 1}, {Down, 2, 90}, {Move, 2, 30}, {Up, 2, 30}, {Up, 1}},
         true, 100},
        {"a tap in each of two slides",
         {{Wait, 0, 0.05f}, {Down}, {Up}, {Wait, 0, 0.05f}, {Down}, {Wait, 0, 0.05f}, {Up}}, true, 100},
        {"a second flick during the slide, then a tap",
         {{Wait, 0, 0.05f}, {Down, 1, 90}, {Wait, 0, 0.01f}, {Move, 1, 60}, {Wait, 0, 0.01f}, {Move, 1, 40}, {Up, 1, 40},
          {Wait, 0, 0.05f}, {Down}, {Up}},
         true, 200},
        {"a drag let go exactly between two pages",
         {{Down, 1, 90}, {Wait, 0, 0.2f}, {Move, 1, 70}, {Wait, 0, 0.2f}, {Move, 1, 40}, {Wait, 0, 0.5f}, {Up, 1, 40}},
         false, 100},
        {"a drag cancelled between two pages",
         {{Down, 1, 90}, {Wait, 0, 0.2f}, {Move, 1, 70}, {Wait, 0, 0.2f}, {Move, 1, 60}, {Wait, 0, 0.5f}, {Cancel, 1, 60}},
         false, 0},
        {"a tap while it bounces back from before the first page",
         {{Down, 1, 20}, {Move, 1, 60}, {Up, 1, 60}, {Wait, 0, 0.05f}, {Down}, {Up}}, false, 0},
        {"a tap during an animated move", {{Animate, 0, 200}, {Wait, 0, 0.05f}, {Down}, {Wait, 0, 0.05f}, {Up}}, false, 200},
        {"a tap during an animated move to between two pages", {{Animate, 0, 130}, {Wait, 0, 0.05f}, {Down}, {Up}}, false, 100},
    };
    LoggingScrollView* s = addScrollView();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s->setContentOffset(CGPointMake(0, 0), false);
        std::vector<Step> steps = c.steps;
        if (c.startsWithFlick) steps.insert(steps.begin(), flick.begin(), flick.end());
        bool moved = false;
        for (const Step& step : steps) {
            const host::TouchPhase phase[] = {host::TouchPhase::Began, host::TouchPhase::Moved, host::TouchPhase::Ended,
                                              host::TouchPhase::Cancelled};
            switch (step.kind) {
            case Down: case Move: case Up: case Cancel:
                host::TouchInput::inject(phase[step.kind], {{step.finger, CGPointMake(50, step.y)}}, loop.now());
                break;
            case Wait:
                for (double t = 0; t < step.y - 1e-9; t += 1.0 / 60) loop.advance(std::min(1.0 / 60, step.y - t));
                break;
            case Animate:
                s->setContentOffset(CGPointMake(0, step.y), true);
                break;
            }
            moved = moved || (s->contentOffset().y != 0 && s->contentOffset().y != 100 && s->contentOffset().y != 200);
        }
        EXPECT_TRUE(moved) << "the sequence catches the view between pages";
        for (int i = 0; i < 120; ++i) loop.advance(1.0 / 60);
        EXPECT_EQ(s->contentOffset().y, c.page);
        EXPECT_EQ(s->contentOffset().x, 0);
        EXPECT_FALSE(s->isDecelerating());
        EXPECT_FALSE(s->isDragging());
    }
}

TEST_F(ViewTouchTest, ARemovedScrollViewStopsTrackingAndSettling)
{
    LoggingScrollView* s = addScrollView();
    RefPtr<LoggingScrollView> keep(s);
    s->setContentOffset(CGPointMake(0, 200), true);
    for (int i = 0; i < 6; ++i) loop.advance(1.0 / 60);
    const size_t moves = s->offsets.size();
    EXPECT_GT(moves, 0u);
    s->removeFromSuperview();
    EXPECT_FALSE(s->isDecelerating());
    loop.advance(1);
    EXPECT_EQ(s->offsets.size(), moves);

    glView->addSubview(s);
    touch(host::TouchPhase::Began, 50, 90);
    touch(host::TouchPhase::Moved, 50, 60);
    EXPECT_TRUE(s->isDragging());
    s->removeFromSuperview();
    EXPECT_FALSE(s->isDragging());
    touch(host::TouchPhase::Moved, 50, 20);
    touch(host::TouchPhase::Ended, 50, 20);
    loop.advance(1);
    EXPECT_EQ(s->offsets.size(), moves + 1);
}

// The environment of one case, put back afterwards.
struct Env {
    const char* name;
    std::string saved;
    bool had;
    explicit Env(const char* n) : name(n), had(getenv(n) != nullptr) { if (had) saved = getenv(n); }
    ~Env() { had ? (void)setenv(name, saved.c_str(), 1) : (void)unsetenv(name); }
};

TEST(OpenURL, OpensOnlyWebAddressesAndLogsThemWhenHeadless)
{
    std::vector<std::string> opened;
    host::setOpenURLRecorder(&opened);
    struct Case {
        const char* address;
        bool opened;
    };
    const Case cases[] = {
        {"https://example.org/games", true}, {"HTTP://example.org/", true},   {"--help", false},
        {"", false},                         {"file:///etc/passwd", false},   {"javascript:alert(1)", false},
        {"mailto:a@example.org", false},     {"https://", false},             {"https://example.org/a\nb", false},
        {"https://example.org/a b", true},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        EXPECT_EQ(host::openURL(c.address), c.opened) << c.address;
        if (c.opened) expected.push_back(c.address);
    }
    EXPECT_EQ(opened, expected);
    host::setOpenURLRecorder(nullptr);

    Env driver("SDL_VIDEODRIVER"), display("DISPLAY"), wayland("WAYLAND_DISPLAY"), path("PATH");
    LogCapture capture;

    // Headless (the offscreen driver, or no display at all): only logged.
    setenv("PATH", "/nonexistent", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("DISPLAY", ":5", 1);
    EXPECT_FALSE(host::openURL("https://example.org/headless"));
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_FALSE(host::openURL("https://example.org/nodisplay"));
    EXPECT_TRUE(capture.contains("https://example.org/headless"));
    EXPECT_TRUE(capture.contains("https://example.org/nodisplay"));

    // With a display but no opener on the search path: false, and no shell
    // ever reads the text.
    setenv("DISPLAY", ":5", 1);
    capture.clear();
    EXPECT_FALSE(host::openURL("https://example.org/a;touch /tmp/x"));
    EXPECT_TRUE(capture.contains("cannot start"));
}

// An opener that stays in the foreground (a browser run by it) does not hold
// the caller: openURL returns while the opener still runs, and once the
// opener ends it is reaped, leaving no zombie. The stand-in opener writes its
// process id and the address it was given, then waits for the test's word
// (a file) before it ends; if the word never comes it gives up after a
// minute and says so, which is what a caller that waits for it would see.
TEST(OpenURL, ReturnsWhileTheOpenerRunsAndReapsItAfterwards)
{
    char folderTemplate[] = "/tmp/skarvel-opener-XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    const std::string folder = folderTemplate;
    {
        std::ofstream opener(folder + "/xdg-open");
        opener << "#!/bin/sh\n"
                  "echo $$ > \"" << folder << "/pid.tmp\"\n"
                  "mv \"" << folder << "/pid.tmp\" \"" << folder << "/pid\"\n"
                  "printf '%s' \"$1\" > \"" << folder << "/address\"\n"
                  "n=0\n"
                  "while [ ! -e \"" << folder << "/go\" ]; do\n"
                  "  n=$((n + 1))\n"
                  "  if [ $n -gt 600 ]; then touch \"" << folder << "/gave-up\"; exit 0; fi\n"
                  "  sleep 0.1\n"
                  "done\n";
    }
    ASSERT_EQ(chmod((folder + "/xdg-open").c_str(), 0755), 0);
    Env driver("SDL_VIDEODRIVER"), display("DISPLAY"), path("PATH");
    unsetenv("SDL_VIDEODRIVER");
    setenv("DISPLAY", ":5", 1);
    setenv("PATH", (folder + ":/usr/bin:/bin").c_str(), 1);

    const std::string address = "https://example.org/more-games";
    EXPECT_TRUE(host::openURL(address));
    const bool gaveUp = std::filesystem::exists(folder + "/gave-up");
    EXPECT_FALSE(gaveUp) << "openURL waited for the opener to end";

    // A bounded wait for a file the opener writes (it runs on its own).
    auto waitFor = [](const std::function<bool()>& done) {
        for (int i = 0; i < 6000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return done();
    };
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(folder + "/pid"); }));
    pid_t pid = 0;
    std::ifstream(folder + "/pid") >> pid;
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(folder + "/address"); }));
    std::string given;
    std::getline(std::ifstream(folder + "/address"), given);
    EXPECT_EQ(given, address);
    if (!gaveUp) {
        EXPECT_EQ(kill(pid, 0), 0) << "the opener still runs";
    }

    // The word: the opener ends, and nothing of it is left (a zombie would
    // still answer kill 0 until its parent waits for it).
    std::ofstream(folder + "/go").put('\n');
    EXPECT_TRUE(waitFor([&] { return kill(pid, 0) != 0 && errno == ESRCH; })) << "the opener was not reaped";
    std::filesystem::remove_all(folder);
}

}  // namespace
