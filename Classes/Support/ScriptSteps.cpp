// The steps every script has. Coordinates are window points (what the mouse
// reports), times are seconds of the run loop's clock.

#include "ScriptRunner.h"
#include "SceneReader.h"

#include "AlertView.h"
#include "HostAccelerometer.h"
#include "HostApplication.h"
#include "HostGL.h"
#include "HostKeys.h"
#include "HostPads.h"
#include "HostTouch.h"
#include "Log.h"
#include "PickerView.h"
#include "RunLoop.h"

#include <algorithm>
#include <cstdint>

namespace {

using State = ScriptStep::State;

// The one finger a script uses (apart from the mouse's and the window's fingers).
constexpr uint64_t kScriptTouchId = ~uint64_t(0) - 0x5C;

// Longest wait a script may ask for, and the largest window coordinate.
constexpr double kMaxSeconds = 24 * 60 * 60;
constexpr double kMaxCoordinate = 100000;
// Most taps one step makes at once.
constexpr long kMaxTapsAtOnce = 10;

// Takes view points, the kind touchPointOfItem() returns, so no window is needed. touchWindow() is
// the counterpart for coordinates written in a script.
void touchView(host::TouchPhase phase, CGPoint viewPoint)
{
    host::TouchInput::inject(phase, {host::TouchPoint{kScriptTouchId, viewPoint}}, host::RunLoop::main().now());
}

// A touch at window points; false when there is no window.
bool touchWindow(host::TouchPhase phase, CGPoint windowPoint)
{
    host::GLDisplay* display = host::GLDisplay::shared();
    if (!display) return false;
    // Script coordinates are window points, while injectWindow() is given pixels, so the display
    // converts them first.
    host::TouchInput::injectWindow(phase, {host::TouchPoint{kScriptTouchId, display->pixelsForWindowPoint(windowPoint)}},
                                   host::RunLoop::main().now());
    return true;
}

// Sets the reason and gives the state in one expression, so a step can return the result directly.
State failed(ScriptContext& context, const std::string& why)
{
    context.failure = why;
    return State::Failed;
}

// A step that is a single action done at once.
class ActionStep : public ScriptStep {
public:
    explicit ActionStep(std::function<State(ScriptContext&)> action) : action_(std::move(action)) {}
    // The action's own result ends the step, normally on its first pass; the default timeout of -1
    // sets no limit.
    State run(ScriptContext& context) override { return action_(context); }

private:
    std::function<State(ScriptContext&)> action_;
};

// A step that waits, up to a timeout, until a condition holds.
class WaitStep : public ScriptStep {
public:
    // The condition may keep state of its own between passes, as the wall clock wait does. A
    // negative timeout waits for as long as it takes.
    WaitStep(std::function<bool(ScriptContext&)> condition, double timeout)
        : condition_(std::move(condition)), timeout_(timeout)
    {
    }
    // Asked once per pass, the first one included, so a condition that already holds costs a
    // single pass.
    State run(ScriptContext& context) override { return condition_(context) ? State::Done : State::Running; }
    double timeout() const override { return timeout_; }

private:
    std::function<bool(ScriptContext&)> condition_;
    double timeout_;
};

class DragStep : public ScriptStep {
public:
    DragStep(CGPoint from, CGPoint to, double seconds) : from_(from), to_(to), seconds_(seconds) {}
    State run(ScriptContext& context) override
    {
        // The first pass only puts the finger down. Even a drag of 0 seconds therefore takes two
        // passes: one for the press, one for the move and release.
        if (context.firstPass)
            return touchWindow(host::TouchPhase::Began, from_) ? State::Running : failed(context, "there is no window");
        // The share of the way covered, capped at 1 so that a late pass does not overshoot.
        // Dragging from x 100 to 300 in 2 seconds, at 0.5 seconds t is 0.25 and x is 150. A
        // duration of 0 skips the division and goes straight to the end.
        const double t = seconds_ > 0 ? std::min(1.0, context.elapsed / seconds_) : 1.0;
        const CGPoint at = CGPointMake(from_.x + float(t) * (to_.x - from_.x), from_.y + float(t) * (to_.y - from_.y));
        // Sent on the last pass too, so the finger is moved to the end point before it is lifted
        // there.
        touchWindow(host::TouchPhase::Moved, at);
        if (t < 1) return State::Running;
        touchWindow(host::TouchPhase::Ended, to_);
        return State::Done;
    }

private:
    CGPoint from_, to_;
    double seconds_;
};

std::unique_ptr<ScriptStep> action(std::function<State(ScriptContext&)> fn)
{
    return std::make_unique<ActionStep>(std::move(fn));
}

}  // namespace

// Each factory below runs while the script is being read and checks its arguments there; the step
// it returns acts later. The arguments object is gone by then, which is why the lambdas capture
// copies of the texts and numbers.
void registerBuiltInScriptSteps()
{
    ScriptRunner::registerStep("wait-label", [](ScriptArguments& a) -> std::unique_ptr<ScriptStep> {
        double seconds = 0;
        // The count is checked first, so that text(0) further down is known to exist.
        if (!a.expect({"TEXT", "SECONDS"}) || !a.number(1, "SECONDS", 0, kMaxSeconds, seconds)) return nullptr;
        // SECONDS is the timeout, not a fixed delay: the step ends as soon as the label shows, and
        // fails the run if it does not show in time.
        return std::make_unique<WaitStep>([text = a.text(0)](ScriptContext&) { return SceneReader::hasVisibleLabel(text); },
                                          seconds);
    });
    ScriptRunner::registerStep("tap-label", [](ScriptArguments& a) -> std::unique_ptr<ScriptStep> {
        if (!a.expect({"TEXT"})) return nullptr;
        return action([text = a.text(0)](ScriptContext& context) {
            // Looked up once, when the step runs. An item that has not appeared yet is a failure,
            // so a script puts wait-label before this step when a scene is still on its way.
            CCMenuItem* item = SceneReader::visibleMenuItem(text);
            if (!item) return failed(context, "no visible menu item is titled \"" + text + "\"");
            const CGPoint at = SceneReader::touchPointOfItem(item);
            // Press and release go in during the same pass at the same point, which was worked out
            // before either of them.
            touchView(host::TouchPhase::Began, at);
            touchView(host::TouchPhase::Ended, at);
            return State::Done;
        });
    });
    // A tap on the picker row of that title, as a finger on the window.
    ScriptRunner::registerStep("tap-row", [](ScriptArguments& a) -> std::unique_ptr<ScriptStep> {
        if (!a.expect({"TEXT"})) return nullptr;
        return action([text = a.text(0)](ScriptContext& context) {
            int row = -1;
            // The search also fills in the row's number, which the next call needs to find its
            // place in the window.
            host::PickerView* picker = host::PickerView::visiblePickerWithRow(text, row);
            if (!picker) return failed(context, "no visible picker has a row titled \"" + text + "\"");
            CGPoint at = CGPointZero;
            // A row can exist and still be out of reach, hence a message of its own.
            if (!picker->windowPointOfRow(row, at))
                return failed(context, "the row \"" + text + "\" is scrolled out of its picker");
            // This step injects its touches directly instead of through touchWindow(), so it has
            // to test for the window itself.
            if (!host::GLDisplay::shared()) return failed(context, "there is no window");
            const double now = host::RunLoop::main().now();
            // The point goes to injectWindow() as the picker gives it, without the conversion from
            // window points that touchWindow() makes.
            host::TouchInput::injectWindow(host::TouchPhase::Began, {host::TouchPoint{kScriptTouchId, at}}, now);
            host::TouchInput::injectWindow(host::TouchPhase::Ended, {host::TouchPoint{kScriptTouchId, at}}, now);
            return State::Done;
        });
    });
    ScriptRunner::registerStep("tap-alert", [](ScriptArguments& a) -> std::unique_ptr<ScriptStep> {
        if (!a.expect({"TEXT"})) return nullptr;
        return action([text = a.text(0)](ScriptContext& context) {
            host::AlertView* alert = host::AlertView::visibleAlert();
            if (!alert) return failed(context, "no alert is on screen");
            for (int i = 0; i < alert->numberOfButtons(); ++i) {
                // Titles must match exactly, and if two buttons share a title the first one is
                // pressed.
                if (alert->buttonTitleAtIndex(i) != text) continue;
                // The rectangle is in window pixels: touched as they are.
                const CGRect r = alert->buttonRectInWindow(i);
                // Worked out before the first touch, so the alert is not consulted again once its
                // button has been pressed.
                const host::TouchPoint at{kScriptTouchId, CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r))};
                for (host::TouchPhase phase : {host::TouchPhase::Began, host::TouchPhase::Ended})
                    host::TouchInput::injectWindow(phase, {at}, host::RunLoop::main().now());
                return State::Done;
            }
            return failed(context, "the alert has no button titled \"" + text + "\"");
        });
    });
    // TIMES taps at once reach the game in one frame, as when a frame is
    // slow or the window was held still while the player tapped.
    ScriptRunner::registerStep("tap", [](ScriptArguments& a) -> std::unique_ptr<ScriptStep> {
        double x = 0, y = 0;
        long times = 1;
        // expect() knows only a fixed number of arguments, so the optional TIMES needs its own
        // count and message.
        if (a.count() < 2 || a.count() > 3) {
            a.fail(stringWithFormat("expects 2 or 3 arguments (X Y [TIMES]), but %zu %s given", a.count(),
                                    a.count() == 1 ? "is" : "are"));
            return nullptr;
        }
        // Without a third argument times keeps its value of 1.
        if (a.count() == 3 && !a.whole(2, "TIMES", 1, kMaxTapsAtOnce, times)) return nullptr;
        if (!a.number(0, "X", 0, kMaxCoordinate, x) || !a.number(1, "Y", 0, kMaxCoordinate, y)) return nullptr;
        return action([at = CGPointMake(float(x), float(y)), times](ScriptContext& context) {
            // Every tap is a full press and release: "tap 10 20 3" sends six touches in one pass,
            // in the order down, up, down, up, down, up.
            for (long i = 0; i < times; ++i) {
                if (!touchWindow(host::TouchPhase::Began, at)) return failed(context, "there is no window");
                touchWindow(host::TouchPhase::Ended, at);
            }
            return State::Done;
        });
    });
    ScriptRunner::registerStep("drag", [](ScriptArguments& a) -> std::unique_ptr<ScriptStep> {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0, seconds = 0;
        // The checks stop at the first argument that is wrong, and that one is named in the
        // message.
        if (!a.expect({"X1", "Y1", "X2", "Y2", "SECONDS"}) || !a.number(0, "X1", 0, kMaxCoordinate, x1) ||
            !a.number(1, "Y1", 0, kMaxCoordinate, y1) || !a.number(2, "X2", 0, kMaxCoordinate, x2) ||
            !a.number(3, "Y2", 0, kMaxCoordinate, y2) || !a.number(4, "SECONDS", 0, kMaxSeconds, seconds))
            return nullptr;
        return std::make_unique<DragStep>(CGPointMake(float(x1), float(y1)), CGPointMake(float(x2), float(y2)), seconds);
    });
    ScriptRunner::registerStep("key", [](ScriptArguments& a) -> std::unique_ptr<ScriptStep> {
        if (!a.expect({"NAME", "down|up"})) return nullptr;
        host::Key key{};
        // Checked while the script is read, so a misspelt key is reported before the game has been
        // given any input, together with the names that are known.
        if (!host::keyForName(a.text(0), key)) {
            std::string known;
            for (const std::string& name : host::keyNames()) known += (known.empty() ? "" : ", ") + name;
            a.fail("unknown key \"" + a.text(0) + "\" (the keys are: " + known + ")");
            return nullptr;
        }
        std::size_t which = 0;
        if (!a.choice(1, {"down", "up"}, which)) return nullptr;
        // choice() gives 0 for "down" and 1 for "up". The step sets the key's state once and ends,
        // so releasing a held key takes a second step with "up".
        return action([key, down = which == 0](ScriptContext&) {
            host::setKeyDown(key, down);
            return State::Done;
        });
    });
    // A pad of the race HUD held or released as a finger would press it.
    for (const auto& step : {std::pair{"hold-pad", true}, std::pair{"release-pad", false}}) {
        const bool down = step.second;  // a plain copy: lambdas capture it with every compiler
        ScriptRunner::registerStep(step.first, [down](ScriptArguments& a) -> std::unique_ptr<ScriptStep> {
            if (!a.expect({"NAME"})) return nullptr;
            return action([name = a.text(0), down](ScriptContext& context) {
                // Unlike a key's name, a pad's name is checked only when the step runs, and an
                // unknown one fails the run at that point.
                if (!host::holdPad(name, down)) return failed(context, "no pad is named \"" + name + "\"");
                return State::Done;
            });
        });
    }
    ScriptRunner::registerStep("tilt", [](ScriptArguments& a) -> std::unique_ptr<ScriptStep> {
        double value = 0;
        if (!a.expect({"VALUE"}) || !a.number(0, "VALUE", -1, 1, value)) return nullptr;
        return action([value](ScriptContext&) {
            // Set once and left in place: returning to level takes another tilt step with 0.
            host::Accelerometer::sharedAccelerometer()->setTilt(value);
            return State::Done;
        });
    });
    // "wait SECONDS wall" waits wall time, whatever the game's clock does:
    // a player of a headless game who answers another game late.
    ScriptRunner::registerStep("wait", [](ScriptArguments& a) -> std::unique_ptr<ScriptStep> {
        double seconds = 0;
        // Only a place for choice() to write to. "wall" is its single word, so the result says
        // nothing new; the number of arguments decides which clock is used.
        std::size_t clock = 0;
        if (a.count() < 1 || a.count() > 2) {
            a.fail(stringWithFormat("expects 1 or 2 arguments (SECONDS [wall]), but %zu %s given", a.count(),
                                    a.count() == 1 ? "is" : "are"));
            return nullptr;
        }
        if (a.count() == 2 && !a.choice(1, {"wall"}, clock)) return nullptr;
        if (!a.number(0, "SECONDS", 0, kMaxSeconds, seconds)) return nullptr;
        // Measured on the run loop's clock since the step began. There is no timeout, because the
        // wait ends by itself; "wait 0" is done on its first pass.
        if (a.count() == 1)
            return std::make_unique<WaitStep>([seconds](ScriptContext& context) { return context.elapsed >= seconds; },
                                              -1);
        return std::make_unique<WaitStep>(
            [seconds, start = -1.0](ScriptContext&) mutable {
                const double now = host::RunLoop::main().monotonicNow();
                // A negative start means the wait has not begun. The time is taken on the first
                // pass rather than in the factory, which runs at load time and would count all the
                // steps before this one. The lambda is mutable so that it can keep the value from
                // pass to pass.
                if (start < 0) start = now;
                return now - start >= seconds;
            },
            -1);
    });
    ScriptRunner::registerStep("screenshot", [](ScriptArguments& a) -> std::unique_ptr<ScriptStep> {
        if (!a.expect({"FILE"})) return nullptr;
        // Quotes can give an empty argument that expect() still counts, so it is refused here,
        // before the run starts.
        if (a.text(0).empty()) {
            a.fail("FILE is empty");
            return nullptr;
        }
        return action([file = a.text(0)](ScriptContext& context) {
            host::GLDisplay* display = host::GLDisplay::shared();
            // A missing window and a file that cannot be written end in the same failure.
            if (!display || !display->screenshot(file)) return failed(context, "cannot write the screenshot " + file);
            // Logged after the file has been written, so the line can serve as a sign that the
            // picture is there.
            CCLog("screenshot written to %s", file.c_str());
            return State::Done;
        });
    });
    ScriptRunner::registerStep("expect-log", [](ScriptArguments& a) -> std::unique_ptr<ScriptStep> {
        double seconds = 0;
        if (!a.expect({"TEXT", "SECONDS"}) || !a.number(1, "SECONDS", 0, kMaxSeconds, seconds)) return nullptr;
        return std::make_unique<WaitStep>(
            [text = a.text(0)](ScriptContext& context) { return context.runner && context.runner->log().take(text); },
            seconds);
    });
    ScriptRunner::registerStep("quit", [](ScriptArguments& a) -> std::unique_ptr<ScriptStep> {
        long status = 0;
        // 0 to 255 is the range that a process's exit status can carry on POSIX systems.
        if (!a.expect({"STATUS"}) || !a.whole(0, "STATUS", 0, 255, status)) return nullptr;
        return action([status](ScriptContext& context) {
            // Going through the runner also marks the run as finished, so steps after this one do
            // not run even if the main loop makes further passes. Without a runner the host is
            // asked directly.
            if (context.runner) context.runner->quit(static_cast<int>(status));
            else host::quitApplication(static_cast<int>(status));
            return State::Done;
        });
    });
}
