#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace host {

// Seconds and microseconds since the epoch, as the director reads the clock.
struct WallTime {
    long seconds = 0;
    long microseconds = 0;
};

// The one main run loop, on the main thread. Each pass (runOnce) pumps the
// window's events, runs the calls posted from any thread, fires the timers that
// are due and drains the release pool. Timers fire by deadline: a repeating
// timer that is late fires once and is rescheduled from now, never in a burst.
// With the manual clock (tests) time moves only through advance().
class RunLoop {
public:
    static RunLoop& main();

    using TimerId = uint64_t;
    // A timer firing `fn` after `intervalSeconds`, again every interval when
    // `repeats`. Returns an id that is never 0.
    TimerId addTimer(double intervalSeconds, bool repeats, std::function<void()> fn);
    // Removing a timer, also from inside any timer's callback, stops it at once:
    // a removed timer that was due in the same pass does not fire.
    void removeTimer(TimerId id);
    bool hasTimer(TimerId id) const;
    std::size_t timerCount() const;

    // Thread-safe; runs on the main loop's next pass, in posting order.
    void post(std::function<void()> fn);
    // Runs the posted calls waiting now (the main thread only); returns how many ran.
    std::size_t runPosted();

    // Seconds: monotonic, or the manual clock's time.
    double now() const;
    // Seconds on the monotonic clock, whatever the manual clock says: for
    // waits on another process, whose own clock the manual one knows nothing of.
    double monotonicNow() const;
    // Manual clock on: time stands still at its current value until advance().
    void setManualClock(bool on);
    bool isManualClock() const;
    // Manual mode: moves time forward by `seconds` and fires the due timers in
    // deadline order, each at most once.
    void advance(double seconds);

    // One pass. Waits at most `maxWaitSeconds` for something to do (never with
    // the manual clock). Returns false once stop() was called.
    bool runOnce(double maxWaitSeconds);
    // Passes until stop(); a call from a timer or posted call ends the loop
    // after the current pass.
    void run();
    // With the manual clock: passes until stop(), each after moving time
    // forward by `secondsPerPass`, as fast as the machine allows (a headless
    // scripted run: one frame per pass). Like run() with the real clock.
    void runStepping(double secondsPerPass);
    void stop();
    bool isStopped() const;

    // The window's event source: `pump` dispatches the events waiting (waiting
    // at most the given seconds for the first) and `wake` interrupts that wait
    // from any thread. Installed by the display; empty functions remove it.
    void setEventSource(std::function<void(double maxWaitSeconds)> pump, std::function<void()> wake);
    // Called once per pass after timers, before the release pool drains (the
    // view layout and the accelerometer sampling hook in here).
    using PassObserverId = uint64_t;
    PassObserverId addPassObserver(std::function<void()> fn);
    void removePassObserver(PassObserverId id);

    // Forgets every timer, posted call, observer and stop request and returns
    // to the real clock (tests start from a clean loop).
    void reset();

private:
    RunLoop();
    // Callables are shared so a pass can hold one while it runs (its timer or
    // observer may be removed meanwhile) without copying it: a pass of the
    // loop makes no heap allocation of its own.
    using Callable = std::shared_ptr<std::function<void()>>;
    struct Timer {
        double interval = 0;
        double deadline = 0;
        bool repeats = false;
        Callable fn;
    };
    void fireDueTimers();
    double secondsToNextTimer() const;

    mutable std::mutex mutex_;
    std::condition_variable wakeup_;
    std::deque<std::function<void()>> posted_;
    std::map<TimerId, Timer> timers_;
    TimerId nextTimerId_ = 1;
    bool manual_ = false;
    double manualTime_ = 0;
    bool stopped_ = false;
    std::shared_ptr<std::function<void(double)>> pump_;
    std::function<void()> wake_;
    std::vector<std::pair<PassObserverId, Callable>> passObservers_;
    // Kept between passes so their storage is reused (taken out while a pass
    // uses them, so a nested pass starts a list of its own).
    std::vector<std::pair<double, TimerId>> dueScratch_;
    std::vector<Callable> observerScratch_;
    PassObserverId nextObserverId_ = 1;
};

// The wall clock the director measures frames with. With the manual clock it
// follows the run loop's manual time (from a fixed start), so frame tests are
// deterministic. False when the clock cannot be read.
bool wallClock(WallTime& out);
// Tests: replaces the wall clock (a failing or backward-running clock); an
// empty function restores the normal one.
void setWallClockOverride(std::function<bool(WallTime&)> clock);

// Calendar dates (a leaderboard entry's, a damaged file's name) in seconds
// since 1970: the system's time whatever clock the run loop follows, so a
// headless run on game time dates what it keeps today. Durations stay on the
// run loop's clock.
double calendarSeconds();
// Tests: fixes the calendar; an empty function restores the system's.
void setCalendarClockForTesting(std::function<double()> clock);

}  // namespace host
