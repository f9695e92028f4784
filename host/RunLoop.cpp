/*
 * Runs the passes of the main loop: wait or pump events, run posted calls, fire due timers, call
 * observers, drain the release pool. One mutex guards the loop's state, and callbacks run with it
 * released so that they can post, add or remove while a pass is under way. Waiting ends early
 * through the condition variable or, when an event source is installed, through its wake function.
 * The free functions at the end read the wall clock and the calendar, each with a replaceable
 * source behind a separate mutex.
 */
#include "RunLoop.h"

#include "ReleasePool.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <sys/time.h>

namespace host {

namespace {

// The manual wall clock starts at a fixed date so frame tests read the same
// seconds and microseconds on every run.
constexpr double kManualWallClockStart = 1'300'000'000.0;

std::mutex gWallClockMutex;
std::function<bool(WallTime&)> gWallClockOverride;
std::function<double()> gCalendarOverride;

}  // namespace

RunLoop& RunLoop::main()
{
    static RunLoop loop;
    return loop;
}

RunLoop::RunLoop() = default;

// Takes no lock, so methods already holding mutex_ can call it; now() locks the mutex, which is
// not recursive, and would deadlock there.
double RunLoop::monotonicNow() const
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double RunLoop::now() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return manual_ ? manualTime_ : monotonicNow();
}

void RunLoop::setManualClock(bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Without this return, switching on twice would set the manual time back to 0.
    if (on == manual_) return;
    // Keep every pending timer's remaining time across the switch.
    const double from = manual_ ? manualTime_ : monotonicNow();
    // Manual time starts at 0. With the monotonic clock at 100, a deadline of 103 moves by -100 to
    // 3, still three seconds away.
    const double to = on ? 0.0 : monotonicNow();
    for (auto& [id, timer] : timers_) timer.deadline += to - from;
    manual_ = on;
    manualTime_ = 0.0;
}

bool RunLoop::isManualClock() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return manual_;
}

RunLoop::TimerId RunLoop::addTimer(double intervalSeconds, bool repeats, std::function<void()> fn)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Negative, infinite and NaN intervals become 0, which makes the timer due on the next check
    // of the timers.
    const double interval = std::isfinite(intervalSeconds) ? std::max(0.0, intervalSeconds) : 0.0;
    const TimerId id = nextTimerId_++;
    Timer& t = timers_[id];
    t.interval = interval;
    t.deadline = (manual_ ? manualTime_ : monotonicNow()) + interval;
    t.repeats = repeats;
    t.fn = std::make_shared<std::function<void()>>(std::move(fn));
    return id;
}

void RunLoop::removeTimer(TimerId id)
{
    Callable doomed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = timers_.find(id);
        if (it == timers_.end()) return;
        // The callable may own objects whose destruction calls back in here:
        // destroy it outside the lock.
        doomed = std::move(it->second.fn);
        timers_.erase(it);
    }
}

bool RunLoop::hasTimer(TimerId id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return timers_.count(id) != 0;
}

std::size_t RunLoop::timerCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return timers_.size();
}

void RunLoop::post(std::function<void()> fn)
{
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        posted_.push_back(std::move(fn));
        // Copied under the lock and called after it, so wake may call back into the loop. Both
        // signals are needed: notify_all ends the condition wait, wake ends a wait inside the
        // pump.
        wake = wake_;
    }
    wakeup_.notify_all();
    if (wake) wake();
}

std::size_t RunLoop::runPosted()
{
    // Only the calls waiting now: a call that posts another leaves it for the
    // next pass instead of spinning here.
    std::unique_lock<std::mutex> lock(mutex_);
    // An empty deque allocates: none is made on a pass with nothing posted.
    if (posted_.empty()) return 0;
    // The batch owns the calls while they run unlocked, so a callback can post again without
    // disturbing this iteration.
    std::deque<std::function<void()>> batch;
    batch.swap(posted_);
    lock.unlock();
    for (auto& fn : batch) {
        if (fn) fn();
    }
    return batch.size();
}

void RunLoop::fireDueTimers()
{
    std::vector<std::pair<double, TimerId>> due;
    double t;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Taking the scratch list leaves an empty one behind, so a callback that runs a nested
        // pass cannot overwrite the list being walked here.
        due.swap(dueScratch_);
        due.clear();
        t = manual_ ? manualTime_ : monotonicNow();
        for (const auto& [id, timer] : timers_) {
            if (timer.deadline <= t) due.emplace_back(timer.deadline, id);
        }
    }
    // Equal deadlines are ordered by id, so timers due together fire in the order they were added.
    std::sort(due.begin(), due.end());
    for (const auto& [deadline, id] : due) {
        // Declared outside the locked block so that the callable runs, and its last reference may
        // go, with the mutex free.
        Callable fn;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = timers_.find(id);
            // Removed (or rescheduled) by an earlier callback of this pass.
            if (it == timers_.end() || it->second.deadline != deadline) continue;
            Timer& timer = it->second;
            if (timer.repeats) {
                fn = timer.fn;
                // On time: keep the rhythm; late: once, then from now.
                double next = timer.deadline + timer.interval;
                // With interval 1 and deadline 5, firing at 5.2 gives 6, but firing at 7.5 gives
                // 8.5, skipping the missed beats. An interval of 0 keeps its deadline and fires
                // once per pass.
                if (next <= t && timer.interval > 0) next = t + timer.interval;
                timer.deadline = next;
            } else {
                // A one-shot timer leaves the map before it runs, so inside its own callback
                // hasTimer is false and removeTimer does nothing.
                fn = std::move(timer.fn);
                timers_.erase(it);
            }
        }
        if (fn && *fn) (*fn)();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (due.capacity() > dueScratch_.capacity()) due.swap(dueScratch_);
}

// The caller must hold mutex_. Returns -1 when there are no timers and 0 when one is overdue.
double RunLoop::secondsToNextTimer() const
{
    double next = -1;
    const double t = manual_ ? manualTime_ : monotonicNow();
    for (const auto& [id, timer] : timers_) {
        const double left = std::max(0.0, timer.deadline - t);
        if (next < 0 || left < next) next = left;
    }
    return next;
}

void RunLoop::advance(double seconds)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!manual_) return;
        // A zero, negative or non-finite step leaves the time alone, yet timers already due still
        // fire below.
        if (seconds > 0 && std::isfinite(seconds)) manualTime_ += seconds;
    }
    fireDueTimers();
}

bool RunLoop::runOnce(double maxWaitSeconds)
{
    std::shared_ptr<std::function<void(double)>> pump;
    double wait = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pump = pump_;
        // The wait stays 0 on the manual clock, with calls pending or after a stop. Otherwise the
        // nearest timer shortens it: a limit of 1.0 with a timer due in 0.25 waits 0.25.
        if (!manual_ && posted_.empty() && !stopped_) {
            wait = std::max(0.0, maxWaitSeconds);
            const double timer = secondsToNextTimer();
            if (timer >= 0) wait = std::min(wait, timer);
        }
    }
    if (pump && *pump) {
        (*pump)(wait);
    } else if (wait > 0) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate is checked under the lock before sleeping, so a post or stop that arrived
        // since the wait was computed is not missed.
        wakeup_.wait_for(lock, std::chrono::duration<double>(wait),
                         [this] { return !posted_.empty() || stopped_; });
    }
    runPosted();
    fireDueTimers();
    std::vector<Callable> observers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        observers.swap(observerScratch_);
        observers.clear();
        // Shared references are copied, so an observer removed by an earlier one still runs in
        // this pass, and one added now waits for the next.
        for (const auto& entry : passObservers_) observers.push_back(entry.second);
    }
    for (const Callable& fn : observers) {
        if (fn && *fn) (*fn)();
    }
    // Drops the references while unlocked but keeps the storage for the next pass.
    observers.clear();
    ReleasePool::drain();
    // Locked only after the drain, since destructors it runs may call removeTimer, which takes the
    // same mutex.
    std::lock_guard<std::mutex> lock(mutex_);
    if (observers.capacity() > observerScratch_.capacity()) observers.swap(observerScratch_);
    return !stopped_;
}

void RunLoop::run()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Discards an earlier stop: only one requested after this point ends the loop.
        stopped_ = false;
    }
    while (runOnce(1.0)) {
    }
}

void RunLoop::runStepping(double secondsPerPass)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = false;
    }
    const double step = std::isfinite(secondsPerPass) ? std::max(0.0, secondsPerPass) : 0.0;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Time moves before the pass, and the pass itself fires the timers, so the first one
            // already sees one step elapsed.
            if (manual_) manualTime_ += step;
        }
        if (!runOnce(1.0)) break;
    }
}

void RunLoop::stop()
{
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        wake = wake_;
    }
    wakeup_.notify_all();
    if (wake) wake();
}

bool RunLoop::isStopped() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return stopped_;
}

void RunLoop::setEventSource(std::function<void(double)> pump, std::function<void()> wake)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Held by shared pointer so runOnce can keep the pump alive if it is replaced while running.
    // An empty function becomes null, and passes fall back to the condition wait.
    pump_ = pump ? std::make_shared<std::function<void(double)>>(std::move(pump)) : nullptr;
    wake_ = std::move(wake);
}

RunLoop::PassObserverId RunLoop::addPassObserver(std::function<void()> fn)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const PassObserverId id = nextObserverId_++;
    passObservers_.emplace_back(id, std::make_shared<std::function<void()>>(std::move(fn)));
    return id;
}

void RunLoop::removePassObserver(PassObserverId id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(passObservers_, [id](const auto& entry) { return entry.first == id; });
}

void RunLoop::reset()
{
    // These locals outlive the locked block, so the callables are destroyed after the mutex is
    // free. The id counters are not reset, so an old id cannot match a new timer.
    std::map<TimerId, Timer> timers;
    std::deque<std::function<void()>> posted;
    std::vector<std::pair<PassObserverId, Callable>> observers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        timers.swap(timers_);
        posted.swap(posted_);
        observers.swap(passObservers_);
        manual_ = false;
        manualTime_ = 0;
        stopped_ = false;
    }
}

bool wallClock(WallTime& out)
{
    {
        std::lock_guard<std::mutex> lock(gWallClockMutex);
        // The replacement runs with gWallClockMutex held, so it must not call wallClock or install
        // another clock.
        if (gWallClockOverride) return gWallClockOverride(out);
    }
    RunLoop& loop = RunLoop::main();
    if (loop.isManualClock()) {
        // Whole microseconds, as the device's clock gives them.
        const double t = kManualWallClockStart + loop.now();
        // Rounding the total before splitting keeps microseconds below 1,000,000. Loop time 0.25
        // gives 1300000000 seconds and 250000 microseconds.
        const long long micros = std::llround(t * 1e6);
        out.seconds = static_cast<long>(micros / 1'000'000);
        out.microseconds = static_cast<long>(micros % 1'000'000);
        return true;
    }
    timeval tv{};
    if (::gettimeofday(&tv, nullptr) != 0) return false;
    out.seconds = tv.tv_sec;
    out.microseconds = tv.tv_usec;
    return true;
}

void setWallClockOverride(std::function<bool(WallTime&)> clock)
{
    std::lock_guard<std::mutex> lock(gWallClockMutex);
    gWallClockOverride = std::move(clock);
}

double calendarSeconds()
{
    {
        std::lock_guard<std::mutex> lock(gWallClockMutex);
        if (gCalendarOverride) return gCalendarOverride();
    }
    timespec now{};
    // A failed read returns 0, which a caller cannot tell from the start of 1970.
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return 0;
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void setCalendarClockForTesting(std::function<double()> clock)
{
    std::lock_guard<std::mutex> lock(gWallClockMutex);
    gCalendarOverride = std::move(clock);
}

}  // namespace host
