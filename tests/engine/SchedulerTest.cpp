/*
 * Drives the shared CCScheduler tick by tick with chosen deltas and checks who is called, in what
 * order and with what argument. A test registers updates and timers for Targets, calls tick, and
 * reads the calls back from the shared journal or from a target's args and calls. Hooks such as
 * onTick run inside the callback and can change the scheduler while it walks its tables. When a
 * hook runs, the target has journalled its line and stored its argument but not yet raised calls,
 * so calls == 0 in a hook means the first call.
 */
#include "AssertionTestSupport.h"
#include "CoreFixture.h"
#include "Log.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace core_test {
namespace {

using SchedulerTest = CoreTest;

// An action that journals each step under its own name.
struct Marker : CCAction {
    Marker(Journal* j) : journal(j) {}
    void step(float) override { journal->push_back("actions"); }
    bool isDone() const override { return false; }
    Journal* journal;
};

TEST_F(SchedulerTest, TickOrder)
{
    // Updates at 5, -3, 0 (before the action manager exists), -3, 1, 0 (after),
    // and the extremes the game uses; then timers of three targets.
    const struct {
        const char* name;
        int priority;
    } updates[] = {{"p5", 5}, {"n3a", -3}, {"z0a", 0}, {"manager", 0}, {"n3b", -3},
                   {"p1", 1}, {"z0b", 0}, {"min", -2147483647}, {"max", INT_MAX}};
    Target* withAction = target("withAction");
    for (const auto& u : updates) {
        // The manager row is no update of its own: it marks the point at which the first action is
        // added, and the action manager then joins the zero priorities between z0a and z0b.
        if (std::string(u.name) == "manager") {
            auto* marker = new Marker(&journal);
            manager()->addAction(marker, withAction, false);
            // The manager holds its own reference by now; this gives up the one from new.
            marker->release();
            continue;
        }
        scheduler()->scheduleUpdateForTarget(target(u.name), u.priority, false);
    }
    Target* t1 = target("t1");
    Target* t2 = target("t2");
    scheduler()->scheduleSelector(tickSel(), t1, 0, false);
    scheduler()->scheduleSelector(tickSel(), t2, 0, false);
    // Added after t2's timer but fired before it: timers run target by target, in the order the
    // targets came, and within a target in the order they were added.
    scheduler()->scheduleSelector(tockSel(), t1, 0, false);

    journal.clear();
    scheduler()->tick(0.1f);
    EXPECT_EQ(journal, (Journal{"min.update", "n3a.update", "n3b.update", "z0a.update", "actions", "z0b.update",
                                "p1.update", "p5.update", "max.update", "t1.tick", "t1.tock", "t2.tick"}));
}

TEST_F(SchedulerTest, SecondUpdateRegistrationIsIgnored)
{
    Target* a = target("a");
    scheduler()->scheduleUpdateForTarget(a, 0, false);
    // The update is registered already, so the new priority is dropped too. A second entry would
    // give two calls in the tick, and a second reference would show in the retain count at the
    // end.
    scheduler()->scheduleUpdateForTarget(a, 3, false);
    scheduler()->tick(0.1f);
    EXPECT_EQ(journal, (Journal{"a.update"}));
    scheduler()->unscheduleUpdateForTarget(a);
    scheduler()->tick(0.1f);
    EXPECT_EQ(a->calls, 1);
    EXPECT_EQ(a->retainCount(), 1u);
}

TEST_F(SchedulerTest, TimerFiring)
{
    // The first tick only starts a timer that has an interval, and leaves its count at 0. At 0.5 s
    // under 0.2 s ticks the count then goes 0.2, 0.4, 0.6, fires with 0.6 and returns to 0, which
    // puts the calls at ticks 4 and 7. Time past the interval is dropped: after the 2 s stall it
    // takes three more ticks to fire again.
    const struct {
        const char* name;
        float interval;
        std::vector<float> ticks;
        std::vector<float> fired;  // arguments, one per tick (-1: no call)
    } cases[] = {
        {"interval 0 fires every tick, first with 0", 0, {0.1f, 0.2f, 0.3f}, {0, 0.2f, 0.3f}},
        {"0.5 s under 0.2 s ticks", 0.5f, {0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f}, {-1, -1, -1, 0.6f, -1, -1, 0.6f}},
        {"a 2 s stall fires once with the elapsed time", 0.5f, {0.2f, 2.0f, 0.2f}, {-1, 2.0f, -1}},
        {"no catch-up after the stall", 0.5f, {0.2f, 2.0f, 0.2f, 0.2f, 0.2f}, {-1, 2.0f, -1, -1, 0.6f}},
        // An interval that is not a positive finite number acts as 0.
        {"NaN interval fires every tick", NAN, {0.2f, 0.2f}, {0, 0.2f}},
        {"negative interval fires every tick", -1, {0.2f, 0.2f}, {0, 0.2f}},
        {"infinite interval fires every tick", INFINITY, {0.2f, 0.2f}, {0, 0.2f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Target* t = target("t");
        scheduler()->scheduleSelector(tickSel(), t, c.interval, false);
        std::vector<float> fired;
        for (float dt : c.ticks) {
            // One tick may add one argument at most, whatever the delta; -1 can stand for no call
            // because no timer here is passed a negative time.
            const size_t before = t->args.size();
            scheduler()->tick(dt);
            fired.push_back(t->args.size() > before ? t->args.back() : -1);
            EXPECT_LE(t->args.size(), before + 1);
        }
        ASSERT_EQ(fired.size(), c.fired.size());
        for (size_t i = 0; i < fired.size(); ++i) EXPECT_NEAR(fired[i], c.fired[i], 1e-5) << "tick " << i;
        scheduler()->unscheduleAllSelectorsForTarget(t);
    }
}

TEST_F(SchedulerTest, TimeScaleScalesUpdatesAndTimers)
{
    Target* t = target("t");
    scheduler()->scheduleUpdateForTarget(t, 0, false);
    scheduler()->scheduleSelector(tickSel(), t, 0, false);
    scheduler()->setTimeScale(0.5f);
    scheduler()->tick(0.1f);  // update 0.05, the new timer starts with 0
    scheduler()->tick(0.1f);
    // Halving a float is exact here, so 0.1f * 0.5f equals 0.05f and the lists can be compared
    // without a tolerance. Each pair is the update, then the timer.
    EXPECT_EQ(t->args, (std::vector<float>{0.05f, 0.0f, 0.05f, 0.05f}));
}

// A time scale or a delta that is not a finite number >= 0 makes a tick of
// 0: updates are passed 0, no timer moves, and the next good tick carries on
// as though the odd one had been a tick of 0 (a NaN kept in a timer's count
// would stop it for good; a negative one would hold it back).
TEST_F(SchedulerTest, AnOddTimeScaleOrDeltaMakesATickOfZero)
{
    const float nan = std::nanf(""), inf = INFINITY;
    // The first row is a true tick of 0 and sets the pattern for the others. In the last row both
    // numbers are finite, but their product, 1e60, passes the largest float and becomes infinite.
    const struct {
        const char* what;
        float scale, dt;
    } cases[] = {
        {"a tick of 0 (the reference)", 1, 0},
        {"time scale NaN", nan, 1.0f / 60},
        {"time scale -1", -1, 1.0f / 60},
        {"time scale infinite", inf, 1.0f / 60},
        {"time scale minus infinity", -inf, 1.0f / 60},
        {"delta NaN", 1, nan},
        {"delta -0.5", 1, -0.5f},
        {"delta infinite", 1, inf},
        {"delta NaN at time scale 0.5", 0.5f, nan},
        {"a scaled delta past the largest float", 1e30f, 1e30f},
    };
    std::vector<int> reference;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        journal.clear();
        Target* t = target("t");
        scheduler()->scheduleUpdateForTarget(t, 0, false);
        scheduler()->scheduleSelector(tockSel(), t, 1.0f, false);
        std::vector<float> tocks;
        t->onTock = [&tocks](Target* self) { tocks.push_back(self->args.back()); };
        scheduler()->tick(1.0f / 60);  // the timer's count starts

        scheduler()->setTimeScale(c.scale);
        // Emptied so that args holds the odd tick alone: one 0 from the update and nothing from
        // the timer.
        t->args.clear();
        scheduler()->tick(c.dt);
        EXPECT_EQ(t->args, std::vector<float>{0.0f}) << "the update is passed 0";
        scheduler()->setTimeScale(1);

        std::vector<int> firedAt;
        // 130 ticks of 1/60 s are about 2.17 s, enough for two calls of a 1 s timer. Rounding in
        // the sum can move a call by a tick, so the tick numbers are compared with the first row's
        // and not with 60 and 120.
        for (int tick = 1; tick <= 130; ++tick) {
            const size_t before = tocks.size();
            scheduler()->tick(1.0f / 60);
            if (tocks.size() > before) firedAt.push_back(tick);
        }
        EXPECT_EQ(firedAt.size(), 2u);
        for (float arg : tocks) EXPECT_NEAR(arg, 1.0f, 0.02f);
        if (reference.empty()) reference = firedAt;
        EXPECT_EQ(firedAt, reference);
        // tocks is gone when the pass ends, while the hook still refers to it, so the timer must
        // not run again.
        scheduler()->unscheduleAllSelectors();
    }
}

TEST_F(SchedulerTest, PauseKeepsElapsedTime)
{
    Target* t = target("t");
    scheduler()->scheduleSelector(tickSel(), t, 0.5f, false);
    scheduler()->scheduleUpdateForTarget(t, 0, false);
    scheduler()->tick(0.2f);  // starts: elapsed 0
    scheduler()->tick(0.2f);  // 0.2
    scheduler()->pauseTarget(t);
    // Three seconds pass here. Were they counted, the timer would stand at 3.2 and fire on the
    // first tick after the resume, not on the second with 0.6.
    for (int i = 0; i < 3; ++i) scheduler()->tick(1.0f);
    EXPECT_EQ(t->calls, 2);  // the two updates before the pause
    scheduler()->resumeTarget(t);
    t->args.clear();
    scheduler()->tick(0.2f);  // 0.4
    scheduler()->tick(0.2f);  // 0.6: fires
    ASSERT_EQ(t->args.size(), 3u);  // update, update, tick
    EXPECT_NEAR(t->args[2], 0.6f, 1e-5);
}

TEST_F(SchedulerTest, PausingATargetWithoutEntriesCreatesNothing)
{
    Target* t = target("t");
    // A pause with nothing to pause is not remembered. A paused entry left behind would make the
    // scheduling below an assertion, as its pause value would differ, or keep the timer from
    // firing.
    scheduler()->pauseTarget(t);
    scheduler()->scheduleSelector(tickSel(), t, 0, false);
    scheduler()->tick(0.1f);
    EXPECT_EQ(t->calls, 1);
}

TEST_F(SchedulerTest, ReschedulingOnlyChangesTheInterval)
{
    Target* t = target("t");
    scheduler()->scheduleSelector(tickSel(), t, 1.0f, false);
    scheduler()->tick(0.3f);  // starts
    scheduler()->tick(0.3f);  // 0.3
    // The timer keeps its count of 0.3 and takes the new interval, so the next 0.3 brings it to
    // 0.6 and past 0.5. A restarted count would not fire there.
    scheduler()->scheduleSelector(tickSel(), t, 0.5f, false);
    EXPECT_EQ(t->calls, 0);
    scheduler()->tick(0.3f);  // 0.6 >= 0.5
    EXPECT_EQ(t->calls, 1);
    EXPECT_NEAR(t->args.back(), 0.6f, 1e-5);
    // A target's timers are paused together, so one cannot be added in a state that differs from
    // its entry's.
    expectAssertion([&] { scheduler()->scheduleSelector(tockSel(), t, 0.5f, true); },
                    "CCScheduler. Trying to schedule a selector with a pause value different than the target");
}

TEST_F(SchedulerTest, MisuseIsRefused)
{
    Target* t = target("t");
    // unscheduleSelector refuses one null argument, but with both null it returns quietly, as the
    // calls after the loop show.
    const struct {
        const char* message;
        std::function<void()> call;
    } cases[] = {
        {"Argument selector must be non-nil", [&] { scheduler()->scheduleSelector(SEL_SCHEDULE(), t, 0, false); }},
        {"Argument target must be non-nil", [&] { scheduler()->scheduleSelector(tickSel(), nullptr, 0, false); }},
        {"Target MUST not be nil", [&] { scheduler()->unscheduleSelector(tickSel(), nullptr); }},
        {"Selector MUST not be NULL", [&] { scheduler()->unscheduleSelector(SEL_SCHEDULE(), t); }},
        {"target must be non nil", [&] { scheduler()->pauseTarget(nullptr); }},
        {"target must be non nil", [&] { scheduler()->resumeTarget(nullptr); }},
        {"Not implemented. Use scheduleSelector:forTarget:", [&] { scheduler()->scheduleTimer(nullptr); }},
        {"Not implemented. Use unscheduleSelector:forTarget:", [&] { scheduler()->unscheduleTimer(nullptr); }},
        {"Not implemented. Use unscheduleAllSelectors", [&] { scheduler()->unscheduleAllTimers(); }},
        {"Attempted to allocate a second instance of a singleton.", [&] { delete new CCScheduler; }},
        {"CCTimer: Init not supported.", [&] { RefPtr<CCTimer> timer = new CCTimer; timer->release(); timer->init(); }},
    };
    // Makes the shared scheduler, so that the new CCScheduler in the table really is a second
    // instance.
    scheduler();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        expectAssertion(c.call, c.message);
    }
    // Ignored quietly.
    scheduler()->unscheduleSelector(SEL_SCHEDULE(), nullptr);
    scheduler()->unscheduleSelector(tickSel(), t);
    scheduler()->unscheduleUpdateForTarget(nullptr);
    scheduler()->unscheduleUpdateForTarget(t);
    scheduler()->unscheduleAllSelectorsForTarget(nullptr);
}

TEST_F(SchedulerTest, TimerDescription)
{
    Target* t = target("t");
    CCTimer* timer = CCTimer::timerWithTarget<CCTimer>(t, tickSel(), 2);
    EXPECT_FLOAT_EQ(timer->interval(), 2);
    const std::string d = timer->description();
    EXPECT_EQ(d.front(), '<');
    EXPECT_EQ(d.back(), '>');
    EXPECT_NE(d.find("CCTimer = "), std::string::npos) << d;
    EXPECT_NE(d.find("target:core_test::Target selector:(tick)"), std::string::npos) << d;
}

// ---------------------------------------------------------------------------
// Re-entrancy: what a timer callback does to the table while it is walked.

TEST_F(SchedulerTest, TimerCallbacksChangingTheTable)
{
    // The journal runs on between the two ticks, so expected covers both in one list. The third
    // target has no timer until a hook gives it one.
    struct Case {
        const char* name;
        std::function<void(CCScheduler*, Target* a, Target* b, Target* c)> hook;  // run by a.tick
        Journal expected;  // the second tick
    };
    // When a.tick removes itself, tock and tack must still run in the same tick, so the walk may
    // not lose its place. A timer removed ahead of the walk is not called, and one added during it
    // waits for the next tick. When a gives up all its timers and takes tock again, it still comes
    // before b in the second tick: its entry keeps its place while the walk is at it.
    const Case cases[] = {
        {"unschedules itself",
         [](CCScheduler* s, Target* a, Target*, Target*) { s->unscheduleSelector(tickSel(), a); },
         {"a.tick", "a.tock", "a.tack", "b.tick", "a.tock", "a.tack", "b.tick"}},
        {"unschedules the next timer",
         [](CCScheduler* s, Target* a, Target*, Target*) { s->unscheduleSelector(tockSel(), a); },
         {"a.tick", "a.tack", "b.tick", "a.tick", "a.tack", "b.tick"}},
        {"unschedules all of its target",
         [](CCScheduler* s, Target* a, Target*, Target*) { s->unscheduleAllSelectorsForTarget(a); },
         {"a.tick", "b.tick", "b.tick"}},
        {"unschedules another target",
         [](CCScheduler* s, Target*, Target* b, Target*) { s->unscheduleAllSelectorsForTarget(b); },
         {"a.tick", "a.tock", "a.tack", "a.tick", "a.tock", "a.tack"}},
        {"unschedules everything",
         [](CCScheduler* s, Target*, Target*, Target*) { s->unscheduleAllSelectors(); },
         {"a.tick"}},
        {"schedules a new target, which first fires on the next tick",
         [](CCScheduler* s, Target*, Target*, Target* c) { s->scheduleSelector(tickSel(), c, 0, false); },
         {"a.tick", "a.tock", "a.tack", "b.tick", "a.tick", "a.tock", "a.tack", "b.tick", "c.tick"}},
        {"removes all of its timers and schedules one again",
         [](CCScheduler* s, Target* a, Target*, Target*) {
             s->unscheduleAllSelectorsForTarget(a);
             s->scheduleSelector(tockSel(), a, 0, false);
         },
         {"a.tick", "b.tick", "a.tock", "b.tick"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        journal.clear();
        Target* a = target("a");
        Target* b = target("b");
        Target* t3 = target("c");
        a->onTick = [&, a, b, t3](Target*) {
            if (a->calls == 0) c.hook(CCScheduler::sharedScheduler(), a, b, t3);  // the first call only
        };
        scheduler()->scheduleSelector(tickSel(), a, 0, false);
        scheduler()->scheduleSelector(tockSel(), a, 0, false);
        scheduler()->scheduleSelector(tackSel(), a, 0, false);
        scheduler()->scheduleSelector(tickSel(), b, 0, false);
        scheduler()->tick(0.1f);
        scheduler()->tick(0.1f);
        EXPECT_EQ(journal, c.expected);
        scheduler()->unscheduleAllSelectors();
        // Only the test holds the targets now: the scheduler gave up its references.
        EXPECT_EQ(a->retainCount(), 1u);
        EXPECT_EQ(b->retainCount(), 1u);
        EXPECT_EQ(t3->retainCount(), 1u);
    }
}

// A callback that schedules itself again (or a new timer or update) from
// inside the tick is called once a tick, from the next tick on, and the
// tick returns. A broken scheduler would call it again and again within one
// tick: each callback stops re-arming after kLimit calls, so that a failure
// ends and shows as too many calls in one tick.
TEST_F(SchedulerTest, ACallbackThatSchedulesItselfAgainIsCalledOnceATick)
{
    constexpr int kLimit = 50;
    struct Case {
        const char* name;
        bool update;  // re-arms its per-frame update rather than a timer
        std::function<void(CCScheduler*, Target* self, Target* other)> rearm;
    };
    // The last case moves the update from priority 0 to 7, past the other target's 5, to a place
    // the walk has yet to reach in this tick; it must be left for the next.
    const Case cases[] = {
        {"an interval-0 timer unschedules and schedules itself", false,
         [](CCScheduler* s, Target* t, Target*) {
             s->unscheduleSelector(tickSel(), t);
             s->scheduleSelector(tickSel(), t, 0, false);
         }},
        {"an interval-0 timer unschedules its target and schedules itself", false,
         [](CCScheduler* s, Target* t, Target*) {
             s->unscheduleAllSelectorsForTarget(t);
             s->scheduleSelector(tickSel(), t, 0, false);
         }},
        {"an interval-0 timer schedules a new one beside it", false,
         [](CCScheduler* s, Target* t, Target*) {
             s->unscheduleSelector(tickSel(), t);
             s->scheduleSelector(tockSel(), t, 0, false);
         }},
        {"a per-frame update unschedules and registers itself", true,
         [](CCScheduler* s, Target* t, Target*) {
             s->unscheduleUpdateForTarget(t);
             s->scheduleUpdateForTarget(t, 0, false);
         }},
        {"a per-frame update registers itself again at a later priority", true,
         [](CCScheduler* s, Target* t, Target*) {
             s->unscheduleUpdateForTarget(t);
             s->scheduleUpdateForTarget(t, 7, false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        journal.clear();
        Target* t = target("t");
        Target* other = target("o");
        auto hook = [&c, other](Target* self) {
            if (self->calls < kLimit) c.rearm(CCScheduler::sharedScheduler(), self, other);
        };
        // One hook for all three, as the third case moves from tick to tock. From then on it
        // unschedules a tick that is gone, which is ignored, and schedules a tock that exists,
        // which only sets its interval.
        t->onUpdate = t->onTick = t->onTock = hook;
        // Another entry after it, so that a re-registered update would lie ahead of the walk.
        scheduler()->scheduleUpdateForTarget(other, 5, false);
        scheduler()->scheduleSelector(tickSel(), other, 0, false);
        if (c.update) scheduler()->scheduleUpdateForTarget(t, 0, false);
        else scheduler()->scheduleSelector(tickSel(), t, 0, false);
        for (int tick = 1; tick <= 3; ++tick) {
            scheduler()->tick(0.1f);
            // Checked after each tick and not once at the end, since a callback run twice in one
            // tick and left out of the next would still give the right total.
            EXPECT_EQ(t->calls, tick) << "calls after tick " << tick;
        }
        scheduler()->unscheduleAllSelectors();
    }
}

// A timer added during a tick counts from that tick, whether an update or a
// timer added it, and whether its target is new or one the timer walk has
// already passed in that tick: one of 0.25 s under ticks of 0.1 s fires
// three ticks later, with 0.3.
TEST_F(SchedulerTest, ATimerAddedDuringATickCountsFromThatTick)
{
    enum class By { Update, Timer, TimerAfterTheTarget };
    const struct {
        const char* what;
        By by;
    } cases[] = {
        {"added by an update", By::Update},
        {"added by a timer to a new target", By::Timer},
        {"added by a timer to a target whose timers already fired", By::TimerAfterTheTarget},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        journal.clear();
        Target* a = target("a");
        Target* b = target("b");
        auto add = [b](Target* self) {
            // Added once, in tick 1 for all three rows, so the count begins there.
            if (self->calls == 0) CCScheduler::sharedScheduler()->scheduleSelector(tickSel(), b, 0.25f, false);
        };
        // b's entry comes first in the walk, with a timer of its own.
        if (c.by == By::TimerAfterTheTarget) scheduler()->scheduleSelector(tockSel(), b, 100, false);
        if (c.by == By::Update) {
            a->onUpdate = add;
            scheduler()->scheduleUpdateForTarget(a, 0, false);
        } else {
            a->onTick = add;
            scheduler()->scheduleSelector(tickSel(), a, 0, false);
        }
        std::vector<int> firedAt;
        std::vector<float> args;
        b->onTick = [&args](Target* self) { args.push_back(self->args.back()); };
        for (int tick = 1; tick <= 5; ++tick) {
            const size_t before = args.size();
            scheduler()->tick(0.1f);
            if (args.size() > before) firedAt.push_back(tick);
        }
        // Added in tick 1, the timer counts 0.1, 0.2, 0.3 and passes 0.25 in tick 4. If tick 2
        // only started the count, as the first tick does for a timer added between ticks, the call
        // would come in tick 5. The next one is due in tick 7, after the loop.
        EXPECT_EQ(firedAt, std::vector<int>{4});
        ASSERT_FALSE(args.empty());
        EXPECT_NEAR(args.front(), 0.3f, 1e-5);
        scheduler()->unscheduleAllSelectors();
    }
}

// A target paused by a callback fires no more timers in that tick; resumed,
// it goes on from the next.
TEST_F(SchedulerTest, ATargetPausedDuringTheTickFiresNoMoreTimers)
{
    Target* a = target("a");
    a->onTick = [](Target* self) {
        if (self->calls == 0) CCScheduler::sharedScheduler()->pauseTarget(self);
    };
    scheduler()->scheduleSelector(tickSel(), a, 0, false);
    scheduler()->scheduleSelector(tockSel(), a, 0, false);
    scheduler()->tick(0.1f);
    // tock follows tick in the same target and does not run, since the hook paused the target in
    // between. The next tick, still paused, adds nothing.
    EXPECT_EQ(journal, (Journal{"a.tick"}));
    scheduler()->tick(0.1f);
    EXPECT_EQ(journal, (Journal{"a.tick"}));
    scheduler()->resumeTarget(a);
    scheduler()->tick(0.1f);
    EXPECT_EQ(journal, (Journal{"a.tick", "a.tick", "a.tock"}));
    scheduler()->unscheduleAllSelectors();
}

TEST_F(SchedulerTest, TargetOwnedOnlyByTheSchedulerSurvivesItsOwnCallback)
{
    const struct {
        const char* name;
        bool update;
        std::function<void(CCScheduler*, Target*)> remove;
    } cases[] = {
        {"timer unschedules itself", false, [](CCScheduler* s, Target* t) { s->unscheduleSelector(tickSel(), t); }},
        {"timer unschedules its target", false, [](CCScheduler* s, Target* t) { s->unscheduleAllSelectorsForTarget(t); }},
        {"timer unschedules everything", false, [](CCScheduler* s, Target*) { s->unscheduleAllSelectors(); }},
        {"update unschedules itself", true, [](CCScheduler* s, Target* t) { s->unscheduleUpdateForTarget(t); }},
        {"update unschedules its target", true, [](CCScheduler* s, Target* t) { s->unscheduleAllSelectorsForTarget(t); }},
        {"update unschedules everything", true, [](CCScheduler* s, Target*) { s->unscheduleAllSelectors(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        journal.clear();
        // Made with new and not through the fixture's target(), so that after the release below no
        // reference is left but the scheduler's.
        auto* t = new Target("t", &journal);
        auto hook = [&c](Target* self) { c.remove(CCScheduler::sharedScheduler(), self); };
        if (c.update) {
            t->onUpdate = hook;
            scheduler()->scheduleUpdateForTarget(t, -1, false);
        } else {
            t->onTick = hook;
            scheduler()->scheduleSelector(tickSel(), t, 0, false);
        }
        // From here the test must not touch t: the tick frees it, and the journal is what can
        // still be read.
        t->release();  // the scheduler's reference is the only one left
        scheduler()->tick(0.1f);
        // The target raises its own calls after the hook returns, so the scheduler has to hold it
        // until the callback is over, even when the hook removed its last entry, and has to let go
        // before tick returns.
        EXPECT_EQ(journal, (Journal{c.update ? "t.update" : "t.tick", "t freed"}));
    }
}

TEST_F(SchedulerTest, UpdateCallbacksChangingTheLists)
{
    struct Case {
        const char* name;
        std::function<void(CCScheduler*, Target* a, Target* b, Target* c)> hook;  // run by a.update
        Journal expected;  // two ticks
    };
    // The removed b is the very entry that follows a. Added again at priority 9, it must not run
    // in this tick, though its new place is still ahead of the walk; in the second tick it comes
    // after c, which is at 0.
    const Case cases[] = {
        {"removes the next update",
         [](CCScheduler* s, Target*, Target* b, Target*) { s->unscheduleUpdateForTarget(b); },
         {"a.update", "c.update", "a.update", "c.update"}},
        {"removes the next and adds it again at a later priority: it runs from the next tick",
         [](CCScheduler* s, Target*, Target* b, Target*) {
             s->unscheduleUpdateForTarget(b);
             s->scheduleUpdateForTarget(b, 9, false);
         },
         {"a.update", "c.update", "a.update", "c.update", "b.update"}},
        {"removes every update",
         [](CCScheduler* s, Target*, Target*, Target*) { s->unscheduleAllSelectors(); },
         {"a.update"}},
        {"removes itself and all others, and a timer target's update",
         [](CCScheduler* s, Target* a, Target* b, Target* c) {
             // The target being called, the last one and then the next go in turn, so whichever
             // entry the walk would have gone on to, it must not run.
             s->unscheduleUpdateForTarget(a);
             s->unscheduleAllSelectorsForTarget(c);
             s->unscheduleAllSelectorsForTarget(b);
         },
         {"a.update"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        journal.clear();
        Target* a = target("a");
        Target* b = target("b");
        Target* t3 = target("c");
        a->onUpdate = [&, a, b, t3](Target*) {
            if (a->calls == 0) c.hook(CCScheduler::sharedScheduler(), a, b, t3);  // the first call only
        };
        scheduler()->scheduleUpdateForTarget(a, -5, false);
        scheduler()->scheduleUpdateForTarget(b, -5, false);
        scheduler()->scheduleUpdateForTarget(t3, 0, false);
        scheduler()->tick(0.1f);
        scheduler()->tick(0.1f);
        EXPECT_EQ(journal, c.expected);
        scheduler()->unscheduleAllSelectors();
        // An entry removed during the walk has to give up its reference exactly once: one kept
        // would leave the count above 1.
        EXPECT_EQ(a->retainCount(), 1u);
        EXPECT_EQ(b->retainCount(), 1u);
        EXPECT_EQ(t3->retainCount(), 1u);
    }
}

TEST_F(SchedulerTest, UnscheduleAllSurvivesADestructorThatUnschedulesTheNextTarget)
{
    struct Case {
        const char* name;
        std::function<void(CCScheduler*, Target*)> schedule;   // a, then b, the same way
    };
    const Case cases[] = {
        {"timers", [](CCScheduler* s, Target* t) { s->scheduleSelector(tickSel(), t, 0, false); }},
        {"updates", [](CCScheduler* s, Target* t) { s->scheduleUpdateForTarget(t, 0, false); }},
        {"a timer and an update", [](CCScheduler* s, Target* t) {
             s->scheduleSelector(tickSel(), t, 0, false);
             s->scheduleUpdateForTarget(t, 0, false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        journal.clear();
        // Both belong to the scheduler alone; a's destructor unschedules b,
        // whose entry follows a's in the walk.
        auto* a = new Target("a", &journal);
        auto* b = new Target("b", &journal);
        // b may lose its last reference here, in the middle of unscheduleAllSelectors, so the walk
        // must not go on from an entry it noted before a was freed.
        a->onFreed = [b] { CCScheduler::sharedScheduler()->unscheduleAllSelectorsForTarget(b); };
        c.schedule(scheduler(), a);
        c.schedule(scheduler(), b);
        a->release();
        b->release();
        scheduler()->unscheduleAllSelectors();
        // Which target goes first is left open; after sorting, the check is that both are freed,
        // once each.
        std::sort(journal.begin(), journal.end());
        EXPECT_EQ(journal, (Journal{"a freed", "b freed"}));
        journal.clear();
        scheduler()->tick(0.1f);
        EXPECT_EQ(journal, Journal{});
    }
}

TEST_F(SchedulerTest, UnscheduleAllStopsTheActionManager)
{
    Target* t = target("t");
    Probe* p = probe("p", 10);
    manager()->addAction(p, t, false);
    scheduler()->tick(0.1f);
    EXPECT_EQ(p->steps, 1);
    // The action manager is driven by an update in the scheduler, so removing everything stops the
    // actions too: p keeps its one step.
    scheduler()->unscheduleAllSelectors();
    scheduler()->tick(0.1f);
    EXPECT_EQ(p->steps, 1);
}

TEST_F(SchedulerTest, PurgeGivesAFreshScheduler)
{
    Target* t = target("t");
    scheduler()->scheduleSelector(tickSel(), t, 0, false);
    scheduler()->scheduleUpdateForTarget(t, 0, false);
    // One for the test, one for the timer entry and one for the update.
    EXPECT_EQ(t->retainCount(), 3u);
    CCScheduler::purgeSharedScheduler();
    EXPECT_EQ(t->retainCount(), 1u);
    // The call works on a new scheduler, without the old registrations and with the time scale at
    // 1.
    scheduler()->tick(0.1f);
    EXPECT_EQ(t->calls, 0);
    EXPECT_FLOAT_EQ(scheduler()->timeScale(), 1.0f);
}

// Random changes to the timers and updates of six targets (added with odd
// intervals among good ones, removed one by one or all at once, paused,
// resumed), made between ticks and from inside both walks, under deltas and
// time scales odd and good. Each tick calls every timer and update at most
// once, all updates before any timer, and every timer of interval 0 and
// every update that nothing changed in that tick exactly once, unless its
// target is paused.
TEST_F(SchedulerTest, RandomChangesDuringTheWalksKeepEachCallOnceATick)
{
    constexpr int kTargets = 6;
    std::vector<Target*> targets;
    for (int i = 0; i < kTargets; ++i) targets.push_back(target("t" + std::to_string(i)));
    const SEL_SCHEDULE sels[] = {tickSel(), tockSel(), tackSel()};
    const char* selNames[] = {"tick", "tock", "tack"};
    // 0 is listed twice, and the NaN, -1 and infinite entries act as 0 too, so five of the seven
    // give a timer that fires on each tick, the kind whose calls can be checked exactly.
    const float intervals[] = {0, 0, 0.05f, 0.1f, std::nanf(""), -1, INFINITY};
    const float dts[] = {1.0f / 60, 0.1f, 0, std::nanf(""), -1, 3};

    // What the scheduler should hold for each target: its timers' intervals
    // (as the timer takes them) by method, whether its timer entry is
    // paused, and its update.
    struct Expected {
        std::map<int, float> timers;
        bool timersPaused = false;
        bool update = false, updatePaused = false;
    };
    std::vector<Expected> expected(kTargets);
    std::set<int> changed;  // targets changed during the tick
    bool inTick = false;
    // A fixed seed repeats the same run. The standard fixes mt19937's output, and a plain
    // remainder avoids the library distributions, whose results may differ between
    // implementations.
    std::mt19937 rng(20261217);
    auto pick = [&rng](unsigned n) { return static_cast<unsigned>(rng() % n); };
    auto change = [&] {
        CCScheduler* s = CCScheduler::sharedScheduler();
        const int ti = static_cast<int>(pick(kTargets));
        Target* t = targets[ti];
        Expected& e = expected[ti];
        // Which calls a target changed during the tick should still get depends on where the walk
        // was, so the exact checks leave it out.
        if (inTick) changed.insert(ti);
        const int si = static_cast<int>(pick(3));
        switch (pick(8)) {
        case 0:
        case 1: {
            const float interval = intervals[pick(std::size(intervals))];
            // A target's timers are all paused or all not: a timer is added
            // as its entry stands (which a pause may have left in place
            // while the walk is at that target).
            bool paused = false;
            // Tries the unpaused state and, when the scheduler asserts that the entry differs, the
            // paused one; in this way the model learns the entry's state from the scheduler
            // instead of guessing it.
            try {
                s->scheduleSelector(sels[si], t, interval, false);
            } catch (const AssertionFailure&) {
                paused = true;
                s->scheduleSelector(sels[si], t, interval, true);
            }
            if (e.timers.empty()) e.timersPaused = paused;
            // NaN and -1 fail the first comparison and infinity the second, so the model keeps 0
            // for them, as TimerFiring expects of the timer.
            e.timers[si] = interval > 0 && interval <= FLT_MAX ? interval : 0;
            break;
        }
        case 2:
            s->unscheduleSelector(sels[si], t);
            e.timers.erase(si);
            break;
        case 3:
            // The call drops the target's update along with its timers, so the model does too.
            s->unscheduleAllSelectorsForTarget(t);
            e.timers.clear();
            e.update = false;
            break;
        case 4:
        case 5: {
            const bool pause = pick(2) == 0;
            if (pause) s->pauseTarget(t);
            else s->resumeTarget(t);
            // A pause or resume reaches only entries that exist, so a flag moves only where the
            // model has one; PausingATargetWithoutEntriesCreatesNothing shows the same for a lone
            // pause.
            if (!e.timers.empty()) e.timersPaused = pause;
            if (e.update) e.updatePaused = pause;
            break;
        }
        case 6:
            s->scheduleUpdateForTarget(t, static_cast<int>(pick(3)) - 1, false);
            // A second registration is ignored, which leaves a paused update paused; only a new
            // one starts unpaused.
            if (!e.update) e.updatePaused = false;
            e.update = true;
            break;
        default:
            s->unscheduleUpdateForTarget(t);
            e.update = false;
            break;
        }
    };
    std::map<std::string, int> calls;
    for (Target* t : targets) {
        // The last journal line names the call now running, such as t3.tock, and serves as the
        // key. About one call in three then makes a change, to this target or another, from inside
        // the walk.
        t->onTick = t->onTock = t->onTack = t->onUpdate = [&](Target* self) {
            ++calls[self->journal->back()];
            if (pick(3) == 0) change();
        };
    }

    for (int n = 0; n < 3000; ++n) {
        SCOPED_TRACE(n);
        for (unsigned r = pick(3); r > 0; --r) change();
        // Taken after the changes between ticks and before the tick, since the hooks go on
        // altering expected while it runs.
        const std::vector<Expected> before = expected;
        calls.clear();
        changed.clear();
        journal.clear();
        // A NaN scale turns the tick into one of 0, in which updates and interval-0 timers are
        // still called, so the checks below hold for it unchanged.
        scheduler()->setTimeScale(pick(10) == 0 ? std::nanf("") : 1);
        inTick = true;
        scheduler()->tick(dts[pick(std::size(dts))]);
        inTick = false;

        for (const auto& [call, count] : calls) ASSERT_LE(count, 1) << call;
        const auto firstTimer = std::find_if(journal.begin(), journal.end(), [](const std::string& line) {
            return line.find(".update") == std::string::npos;
        });
        ASSERT_TRUE(std::none_of(firstTimer, journal.end(), [](const std::string& line) {
            return line.find(".update") != std::string::npos;
        })) << "an update after a timer";
        for (int ti = 0; ti < kTargets; ++ti) {
            if (changed.count(ti)) continue;
            const Expected& e = before[ti];
            const std::string name = "t" + std::to_string(ti);
            for (int si = 0; si < 3; ++si) {
                const std::string call = name + "." + selNames[si];
                // A timer that was not called has no key in calls yet; the lookup adds it with 0,
                // which is the count wanted here. Timers of 0.05 and 0.1 s get no exact check when
                // running, as whether they are due depends on the deltas so far.
                if (!e.timers.count(si) || e.timersPaused) {
                    ASSERT_EQ(calls[call], 0) << call;
                } else if (e.timers.at(si) == 0) {
                    ASSERT_EQ(calls[call], 1) << call;
                }
            }
            ASSERT_EQ(calls[name + ".update"], e.update && !e.updatePaused ? 1 : 0) << name;
        }
    }
    scheduler()->unscheduleAllSelectors();
    // The hooks refer to locals of this test, and the targets, which come from the fixture, may
    // outlive them.
    for (Target* t : targets) t->onTick = t->onTock = t->onTack = t->onUpdate = nullptr;
}

}  // namespace
}  // namespace core_test
