// The touch dispatcher: priority order, claiming and swallowing, the queues
// that protect the handler arrays during a dispatch, and switching off.

#include "Assert.h"
#include "CCTouchDispatcher.h"
#include "HostTouch.h"
#include "Object.h"
#include "RefPtr.h"
#include "ReleasePool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace {

using Trace = std::vector<std::string>;

// A targeted delegate that records what it is sent and claims as told.
class Targeted : public Object, public CCTargetedTouchDelegate {
public:
    // The trace is held as a raw pointer, so it must outlive the delegate's last callback. The
    // phases mask is separate from the callbacks: all four are overridden here, so a test that
    // narrows the mask shows that the dispatcher obeys the mask.
    Targeted(Trace* trace, std::string name, bool claims = true, int phases = kCCTouchAllBits)
        : trace_(trace), name_(std::move(name)), claims_(claims), phases_(phases)
    {
    }
    // The result is owned by the release pool alone. Unless a handler or a RefPtr has retained it
    // by then, the next drain frees it, so tests register a delegate before they drain.
    static Targeted* make(Trace* trace, const std::string& name, bool claims = true, int phases = kCCTouchAllBits)
    {
        return autoreleased(new Targeted(trace, name, claims, phases));
    }
    // The call is recorded before the hook runs, so the trace shows it even when the hook removes
    // this delegate or throws. The claim is answered after the hook, which means a delegate that
    // re-registers itself in the hook makes its claim under the new registration.
    bool ccTouchBegan(host::Touch*, host::TouchEvent*) override
    {
        note("began");
        if (onBegan) onBegan();
        return claims_;
    }
    void ccTouchMoved(host::Touch*, host::TouchEvent*) override { note("moved"); }
    void ccTouchEnded(host::Touch*, host::TouchEvent*) override
    {
        note("ended");
        if (onEnded) onEnded();
    }
    void ccTouchCancelled(host::Touch*, host::TouchEvent*) override { note("cancelled"); }
    int targetedTouchPhases() const override { return phases_; }

    // Hooks let a test change the dispatcher from inside a dispatch. They run once per touch, not
    // once per injected set, so a hook meant to act once needs its own guard. An empty hook is
    // skipped.
    std::function<void()> onBegan;
    std::function<void()> onEnded;

private:
    // Entries read "name.phase", one for each touch. A null trace turns recording off.
    void note(const char* what)
    {
        if (trace_) trace_->push_back(name_ + "." + what);
    }
    Trace* trace_;
    std::string name_;
    bool claims_;
    int phases_;
};

// A standard delegate that records each call with the number of touches.
class Standard : public Object, public CCStandardTouchDelegate {
public:
    // The trace must not be null, since note() writes to it unchecked.
    Standard(Trace* trace, std::string name) : trace_(trace), name_(std::move(name)) {}
    static Standard* make(Trace* trace, const std::string& name) { return autoreleased(new Standard(trace, name)); }
    void ccTouchesBegan(const host::TouchSet& t, host::TouchEvent*) override { note("began", t); }
    void ccTouchesMoved(const host::TouchSet& t, host::TouchEvent*) override { note("moved", t); }
    void ccTouchesEnded(const host::TouchSet& t, host::TouchEvent*) override { note("ended", t); }
    void ccTouchesCancelled(const host::TouchSet& t, host::TouchEvent*) override { note("cancelled", t); }
    // A copy of the set from the latest call of whichever phase, so that a test can look at the
    // touches after the dispatch has returned.
    host::TouchSet lastSet;

private:
    // One entry covers the whole set: three touches beginning together give "a.began(3)", where a
    // targeted delegate would give three entries.
    void note(const char* what, const host::TouchSet& t)
    {
        lastSet = t;
        trace_->push_back(name_ + "." + what + "(" + std::to_string(t.size()) + ")");
    }
    Trace* trace_;
    std::string name_;
};

// Runs each test against a newly made shared dispatcher fed by the host's touch input, and checks
// that the test leaves as many live objects as it found.
class TouchDispatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Objects still waiting in the pool must go before the baseline is taken. If they were
        // counted and freed later, they could mask a leak of the same size.
        ReleasePool::drain();
        baseline_ = Object::liveObjects();
        host::TouchInput::reset();
        // dispatcher() makes the shared instance on first use, after the baseline, so TearDown has
        // to purge it before it compares the counts.
        host::TouchInput::setDelegate(dispatcher());
    }
    void TearDown() override
    {
        host::TouchInput::reset();
        // Purging releases the handlers and, through them, the delegates. The drain has to follow,
        // because whatever the pool still holds would otherwise be counted as leaked.
        CCTouchDispatcher::purgeSharedDispatcher();
        ReleasePool::drain();
        EXPECT_EQ(Object::liveObjects(), baseline_) << "an object leaked";
    }
    static CCTouchDispatcher* dispatcher() { return CCTouchDispatcher::sharedDispatcher(); }
    // Injects one set in which all touches share a phase. The id names the finger, so the same id
    // in a later call continues that touch. It also fixes the position: id 2 is at (20, 20). A
    // callback may call this too, which nests a dispatch.
    static void touch(host::TouchPhase phase, std::vector<uint64_t> ids)
    {
        std::vector<host::TouchPoint> points;
        for (uint64_t id : ids) points.push_back({id, CGPointMake(10.0f * static_cast<float>(id), 20)});
        host::TouchInput::inject(phase, points, 0);
    }
    long baseline_ = 0;
};

// Lower priorities are asked first, compared as signed values across the whole int range. Ordering
// by subtraction would overflow for INT_MIN against INT_MAX, and an unsigned comparison would put
// -128 after 0; the cases catch both.
TEST_F(TouchDispatcherTest, TargetedDelegatesAreAskedInSignedPriorityOrderLatestFirstAmongEquals)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, int>> registrations;   // in registration order
        Trace expected;
    };
    const Case cases[] = {
        {"the slider's lowest priority precedes the menus",
         {{"menu", -128}, {"slider", -2147483647}, {"layer", 0}},
         {"slider.began", "menu.began", "layer.began"}},
        {"the most negative and most positive values",
         {{"max", INT_MAX}, {"min", INT_MIN}, {"zero", 0}},
         {"min.began", "zero.began", "max.began"}},
        {"equal priorities: the latest registered first",
         {{"first", 5}, {"second", 5}, {"third", 5}, {"low", -5}},
         {"low.began", "third.began", "second.began", "first.began"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Trace trace;
        // The delegates claim nothing and do not swallow, so one touch visits them all and the
        // trace is the complete order.
        for (const auto& [name, priority] : c.registrations)
            dispatcher()->addTargetedDelegate(Targeted::make(&trace, name, false), priority, false);
        touch(host::TouchPhase::Began, {1});
        EXPECT_EQ(trace, c.expected);
        // Lifts the finger so that the next case can begin id 1 afresh.
        touch(host::TouchPhase::Ended, {1});
        // The delegates point to this iteration's trace, so they are unregistered and freed before
        // it goes out of scope.
        dispatcher()->removeAllDelegates();
        ReleasePool::drain();
    }
}

// Targeted delegates are asked touch by touch: both hear about touch 1 before either hears about
// touch 2. What has not been swallowed then goes to the standard delegates as one set. Later
// phases go to a targeted delegate just for touches it claimed, so in the third case "first" hears
// no end at all.
TEST_F(TouchDispatcherTest, SwallowingHidesClaimedTouchesFromLaterAndStandardDelegates)
{
    struct Case {
        const char* what;
        bool firstClaims, firstSwallows;
        Trace expectedBegan;   // began phase, two touches
        Trace expectedEnded;
    };
    const Case cases[] = {
        {"claims and swallows: nothing reaches the rest", true, true,
         {"first.began", "first.began"},
         {"first.ended", "first.ended"}},
        {"claims without swallowing: the rest still see the touches", true, false,
         {"first.began", "second.began", "first.began", "second.began", "layer.began(2)"},
         {"first.ended", "second.ended", "first.ended", "second.ended", "layer.ended(2)"}},
        {"a swallowing delegate that claims nothing hides nothing", false, true,
         {"first.began", "second.began", "first.began", "second.began", "layer.began(2)"},
         {"second.ended", "second.ended", "layer.ended(2)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Trace trace;
        // "second" claims without swallowing, so the standard layer sees what passes it.
        dispatcher()->addTargetedDelegate(Targeted::make(&trace, "second", true), 10, false);
        // Registered after "second" but asked before it, since -128 is below 10.
        dispatcher()->addTargetedDelegate(Targeted::make(&trace, "first", c.firstClaims), -128, c.firstSwallows);
        dispatcher()->addStandardDelegate(Standard::make(&trace, "layer"), 0);
        touch(host::TouchPhase::Began, {1, 2});
        EXPECT_EQ(trace, c.expectedBegan);
        trace.clear();
        touch(host::TouchPhase::Ended, {1, 2});
        EXPECT_EQ(trace, c.expectedEnded);
        dispatcher()->removeAllDelegates();
        ReleasePool::drain();
    }
}

// Swallowing works on single touches, not on the set. Touch 1 stops at "picky"; touch 2 is refused
// there, goes on to "menu", is refused again and reaches the layer in a set of one.
TEST_F(TouchDispatcherTest, OneSwallowedTouchOfTwoLeavesTheOtherForStandardDelegates)
{
    Trace trace;
    // Added below as a swallowing delegate, but it claims nothing and so hides nothing.
    Targeted* menu = Targeted::make(&trace, "menu", false);
    // Claims only the first touch it is asked about.
    class FirstOnly : public Targeted {
    public:
        using Targeted::Targeted;
        bool ccTouchBegan(host::Touch* t, host::TouchEvent* e) override
        {
            // Called for its trace entry; the base's answer is dropped in favour of the count.
            Targeted::ccTouchBegan(t, e);
            return ++count == 1;
        }
        int count = 0;
    };
    FirstOnly* picky = autoreleased(new FirstOnly(&trace, "picky"));
    Standard* layer = Standard::make(&trace, "layer");
    dispatcher()->addTargetedDelegate(picky, -128, true);
    dispatcher()->addTargetedDelegate(menu, 0, true);
    dispatcher()->addStandardDelegate(layer, 0);
    touch(host::TouchPhase::Began, {1, 2});
    EXPECT_EQ(trace, (Trace{"picky.began", "picky.began", "menu.began", "layer.began(1)"}));
    ASSERT_EQ(layer->lastSet.size(), 1u);
    // Shows which touch got through: id 2 lies at x = 10 * 2 = 20, while the swallowed one lay at
    // x = 10.
    EXPECT_EQ(layer->lastSet[0]->locationInView(nullptr), CGPointMake(20, 20));
    touch(host::TouchPhase::Ended, {1, 2});
}

TEST_F(TouchDispatcherTest, WithOnlyStandardDelegatesTheyReceiveTheSetItself)
{
    // A set of three touches arrives as one call with all three.
    Trace trace;
    dispatcher()->addStandardDelegate(Standard::make(&trace, "a"), 0);
    // Priority -1 puts "b" ahead of "a" although it was added later.
    dispatcher()->addStandardDelegate(Standard::make(&trace, "b"), -1);
    touch(host::TouchPhase::Began, {1, 2, 3});
    touch(host::TouchPhase::Moved, {1, 2, 3});
    EXPECT_EQ(trace, (Trace{"b.began(3)", "a.began(3)", "b.moved(3)", "a.moved(3)"}));
    touch(host::TouchPhase::Cancelled, {1, 2, 3});
}

// Claims are bookkeeping of the handler and do not depend on what the delegate implements. A
// delegate that takes only the began phase is not told of the end, yet its claim has to go, or the
// handler would hold on to a finished touch.
TEST_F(TouchDispatcherTest, ClaimedTouchesAreForgottenAtEndAndCancelEvenWithoutTheOperation)
{
    for (host::TouchPhase last : {host::TouchPhase::Ended, host::TouchPhase::Cancelled}) {
        Trace trace;
        Targeted* onlyBegan = Targeted::make(&trace, "d", true, kCCTouchBeganBit);
        dispatcher()->addTargetedDelegate(onlyBegan, 0, false);
        // The sole registration, so index 0 is its handler. The raw pointer is good until
        // removeAllDelegates() below, and its last use comes before that.
        auto* handler = static_cast<CCTargetedTouchHandler*>(dispatcher()->targetedHandlers()[0].get());
        EXPECT_EQ(handler->enabledSelectors(), kCCTouchBeganBit);
        touch(host::TouchPhase::Began, {1});
        // The claim is recorded even though this delegate will not be sent the later phases.
        EXPECT_EQ(handler->claimedTouches().size(), 1u);
        touch(host::TouchPhase::Moved, {1});
        touch(last, {1});
        EXPECT_TRUE(handler->claimedTouches().empty());
        EXPECT_EQ(trace, Trace{"d.began"});   // moved/ended/cancelled not implemented: not sent
        dispatcher()->removeAllDelegates();
        ReleasePool::drain();
    }
}

// Adding or removing a delegate inside a callback must not alter the handler arrays while they are
// being walked. Requests are held until the dispatch ends, and the last one for a delegate
// decides. A removed delegate nevertheless stops hearing at once, while an added one starts with
// the next dispatch.
TEST_F(TouchDispatcherTest, ChangesDuringADispatchWaitUntilItEndsAndFollowTheLastRequest)
{
    struct Case {
        const char* what;
        bool otherRegistered;   // before the first dispatch, at priority 10
        std::function<void(CCTouchDispatcher*, Targeted* self, Targeted* other)> during;
        Trace firstDispatch;
        Trace secondDispatch;
        std::size_t handlersAfter;
    };
    // In the case that removes and re-adds "other" twice, "other" sits at priority 10, behind
    // "self" at 0. It is removed before its turn, so the first trace holds just "self.began"; the
    // second has it back once, not twice.
    const Case cases[] = {
        {"a delegate removed by its own callback: the others still get the dispatch", true,
         [](CCTouchDispatcher* d, Targeted* self, Targeted*) { d->removeDelegate(self); },
         {"self.began", "other.began"},
         {"other.began"},
         1},
        {"a delegate added during a dispatch first receives the next one", false,
         [](CCTouchDispatcher* d, Targeted*, Targeted* other) { d->addTargetedDelegate(other, -10, false); },
         {"self.began"},
         {"other.began", "self.began"},
         2},
        {"added then removed within one dispatch: not registered afterwards", false,
         [](CCTouchDispatcher* d, Targeted*, Targeted* other) {
             d->addTargetedDelegate(other, 10, false);
             d->removeDelegate(other);
         },
         {"self.began"},
         {"self.began"},
         1},
        {"added, removed and added again within one dispatch: registered once", false,
         [](CCTouchDispatcher* d, Targeted*, Targeted* other) {
             d->addTargetedDelegate(other, 10, false);
             d->removeDelegate(other);
             d->addTargetedDelegate(other, 10, false);
         },
         {"self.began"},
         {"self.began", "other.began"},
         2},
        {"registered, then removed and re-added twice within one dispatch: registered once, from the next one",
         true,
         [](CCTouchDispatcher* d, Targeted*, Targeted* other) {
             for (int i = 0; i < 2; ++i) {
                 d->removeDelegate(other);
                 d->addTargetedDelegate(other, 10, false);
             }
         },
         {"self.began"},
         {"self.began", "other.began"},
         2},
        {"removeAllDelegates also drops handlers queued before it in the same dispatch", false,
         [](CCTouchDispatcher* d, Targeted*, Targeted* other) {
             d->addTargetedDelegate(other, 10, false);
             d->removeAllDelegates();
         },
         {"self.began"},
         {},
         0},
        {"a delegate added after removeAllDelegates in the same dispatch is registered", false,
         [](CCTouchDispatcher* d, Targeted*, Targeted* other) {
             d->removeAllDelegates();
             d->addTargetedDelegate(other, 10, false);
         },
         {"self.began"},
         {"other.began"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Trace trace;
        Targeted* self = Targeted::make(&trace, "self", false);
        Targeted* other = Targeted::make(&trace, "other", false);
        if (c.otherRegistered) dispatcher()->addTargetedDelegate(other, 10, false);
        dispatcher()->addTargetedDelegate(self, 0, false);
        // Limits the change to the first dispatch. The second then shows the settled result
        // instead of making the same change again.
        bool once = true;
        self->onBegan = [&] {
            if (once) c.during(dispatcher(), self, other);
            once = false;
        };
        touch(host::TouchPhase::Began, {1});
        EXPECT_EQ(trace, c.firstDispatch);
        // The lock must be gone once the outermost dispatch has returned, or later changes would
        // go on being queued.
        EXPECT_FALSE(dispatcher()->isLocked());
        trace.clear();
        // A new id, because touch 1 is still down.
        touch(host::TouchPhase::Began, {2});
        EXPECT_EQ(trace, c.secondDispatch);
        EXPECT_EQ(dispatcher()->targetedHandlers().size(), c.handlersAfter);
        // The hook refers to locals of this iteration, so it is taken off before they go away.
        self->onBegan = nullptr;
        touch(host::TouchPhase::Ended, {1, 2});
        dispatcher()->removeAllDelegates();
        ReleasePool::drain();
    }
}

// A delegate whose removal waits for the dispatch to end (a layer that
// another delegate of the same touch took off the tree) is asked about no
// more touches of it, swallows none, and is not told that the touches it had
// claimed end: they are forgotten with it. One that its own callback had
// removed and registered again keeps, with its new registration, the touch
// it then claims.
TEST_F(TouchDispatcherTest, ADelegateWhoseRemovalWaitsHearsNothingMoreOfTheDispatch)
{
    // What "first" (asked first) or the victim itself does: as the touches
    // begin or end, once.
    enum Deed { FirstRemovesAsTheyBegin, FirstRemovesAsTheyEnd, FirstRemovesAll, RemovesItself, PutsItselfBack };
    // Both traces are for touches 1 and 2 injected together. Since "first" is asked before the
    // victim for each touch, the place where the victim's entries stop shows when its removal took
    // effect.
    struct Case {
        const char* what;
        bool victimStandard;
        bool victimSwallows;
        Deed deed;
        Trace began, ended;  // touches 1 and 2
    };
    // When the victim puts itself back, touch 1 runs first, then victim, which re-registers and
    // claims. Touch 2 runs first alone, because the new registration has to wait for the next
    // dispatch. At the end the victim is therefore told of touch 1 and not of touch 2. When all
    // are removed, "first" goes too and is not asked about touch 2.
    const Case cases[] = {
        {"removed as the touches begin, before it is asked", false, false, FirstRemovesAsTheyBegin,
         {"first.began", "first.began"},
         {"first.ended", "first.ended"}},
        {"a standard delegate removed as the touches begin", true, false, FirstRemovesAsTheyBegin,
         {"first.began", "first.began"},
         {"first.ended", "first.ended"}},
        {"every delegate removed as the touches begin", true, false, FirstRemovesAll,
         {"first.began"},
         {}},
        {"removed by itself: not asked about the second touch", false, false, RemovesItself,
         {"first.began", "victim.began", "first.began"},
         {"first.ended", "first.ended"}},
        {"removed and registered again by itself: its new registration holds its claim", false, false,
         PutsItselfBack,
         {"first.began", "victim.began", "first.began"},
         {"first.ended", "victim.ended", "first.ended"}},
        {"a swallowing delegate removed hides nothing from the standard ones", false, true, FirstRemovesAsTheyBegin,
         {"first.began", "first.began", "layer.began(2)"},
         {"first.ended", "first.ended", "layer.ended(2)"}},
        {"removed as the touches it claimed end: not told", false, false, FirstRemovesAsTheyEnd,
         {"first.began", "victim.began", "first.began", "victim.began"},
         {"first.ended", "first.ended"}},
        {"a standard delegate removed as the touches end", true, false, FirstRemovesAsTheyEnd,
         {"first.began", "first.began", "victim.began(2)"},
         {"first.ended", "first.ended"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Trace trace;
        Targeted* first = Targeted::make(&trace, "first", true);
        // Claims, so that it also hears the ends, but does not swallow; a victim missing from the
        // trace is thus missing because of its removal.
        dispatcher()->addTargetedDelegate(first, -10, false);
        // Held by the common base, which is what removeDelegate() takes for either kind.
        CCTouchDelegate* victim = nullptr;
        // Stays null for a standard victim. The two deeds done by the victim itself need it, so
        // their cases must use a targeted one.
        Targeted* targeted = nullptr;
        if (c.victimStandard) {
            Standard* standard = Standard::make(&trace, "victim");
            dispatcher()->addStandardDelegate(standard, 0);
            victim = standard;
        } else {
            targeted = Targeted::make(&trace, "victim", true);
            dispatcher()->addTargetedDelegate(targeted, 0, c.victimSwallows);
            victim = targeted;
            // Hears what the swallowing victim would hide.
            if (c.victimSwallows) dispatcher()->addStandardDelegate(Standard::make(&trace, "layer"), 10);
        }
        bool done = false;
        std::function<void()> deed = [&] {
            if (done) return;
            // Set before acting, since the hook runs again for the second touch. The hook holds a
            // copy of this function, but the copy refers to the same flag.
            done = true;
            if (c.deed == FirstRemovesAll)
                dispatcher()->removeAllDelegates();
            else
                dispatcher()->removeDelegate(victim);
            if (c.deed == PutsItselfBack) dispatcher()->addTargetedDelegate(targeted, 0, false);
        };
        // Picks the callback that performs the deed: the victim's own began, or the began or ended
        // of "first", which comes ahead of the victim.
        if (c.deed == RemovesItself || c.deed == PutsItselfBack)
            targeted->onBegan = deed;
        else
            (c.deed == FirstRemovesAsTheyEnd ? first->onEnded : first->onBegan) = deed;

        touch(host::TouchPhase::Began, {1, 2});
        EXPECT_EQ(trace, c.began);
        trace.clear();
        touch(host::TouchPhase::Ended, {1, 2});
        EXPECT_EQ(trace, c.ended);
        const auto& handlers = c.victimStandard ? dispatcher()->standardHandlers() : dispatcher()->targetedHandlers();
        // Looks past the trace at the registrations: the victim has one handler if it put itself
        // back, and otherwise none.
        EXPECT_EQ(std::count_if(handlers.begin(), handlers.end(),
                                [victim](const RefPtr<CCTouchHandler>& h) { return h->hasDelegate(victim); }),
                  c.deed == PutsItselfBack ? 1 : 0);
        // These hooks refer to locals of this iteration and must not outlast them.
        first->onBegan = first->onEnded = nullptr;
        if (targeted) targeted->onBegan = nullptr;
        dispatcher()->removeAllDelegates();
        ReleasePool::drain();
    }
}

// Re-adding is a new registration, not an undone removal: the old handler's claims are lost, and
// among equal priorities the delegate counts as the latest.
TEST_F(TouchDispatcherTest, RemovedAndReaddedWithinADispatchGetsAFreshHandlerAheadOfItsEquals)
{
    Trace trace;
    Targeted* a = Targeted::make(&trace, "a", true);
    Targeted* b = Targeted::make(&trace, "b", false);
    dispatcher()->addTargetedDelegate(a, 0, false);
    touch(host::TouchPhase::Began, {1});   // a claims touch 1
    dispatcher()->addTargetedDelegate(b, 0, false);   // b ahead of a now
    trace.clear();
    // Runs while touch 2 is being dispatched, before "a" has its turn. "a" is removed by then and
    // its new handler is not in place yet, so it does not get to claim touch 2.
    b->onBegan = [&] {
        dispatcher()->removeDelegate(a);
        dispatcher()->addTargetedDelegate(a, 0, false);
    };
    touch(host::TouchPhase::Began, {2});
    b->onBegan = nullptr;
    ASSERT_EQ(dispatcher()->targetedHandlers().size(), 2u);
    // "b" was at index 0 until now. "a" has the same priority but was registered last, so it has
    // moved ahead.
    auto* first = static_cast<CCTargetedTouchHandler*>(dispatcher()->targetedHandlers()[0].get());
    EXPECT_TRUE(first->hasDelegate(a));
    EXPECT_TRUE(first->claimedTouches().empty());
    trace.clear();
    touch(host::TouchPhase::Ended, {1, 2});
    EXPECT_EQ(trace, Trace{});   // the fresh handler claims neither touch
}

// The lock has to count depth. If the end of the inner dispatch simply cleared it, the outer one
// would go on walking arrays that callbacks could then change.
TEST_F(TouchDispatcherTest, ANestedDispatchKeepsTheOuterOneLocked)
{
    Trace trace;
    Targeted* outer = Targeted::make(&trace, "outer", false);
    Targeted* late = Targeted::make(&trace, "late", false);
    dispatcher()->addTargetedDelegate(outer, 0, false);
    bool nested = false;
    outer->onBegan = [&] {
        // The nested touch calls this same hook again; without the guard it would inject touches
        // without end.
        if (nested) return;
        nested = true;
        // A second touch arrives while the first is being dispatched.
        touch(host::TouchPhase::Began, {7});
        // The inner dispatch is over here, but the outer one is still running.
        EXPECT_TRUE(dispatcher()->isLocked());
        dispatcher()->addTargetedDelegate(late, -1, false);
        // The addition is still queued. It shows up after the outer touch() returns, where the
        // count is 2.
        EXPECT_EQ(dispatcher()->targetedHandlers().size(), 1u);
    };
    touch(host::TouchPhase::Began, {1});
    EXPECT_FALSE(dispatcher()->isLocked());
    EXPECT_EQ(dispatcher()->targetedHandlers().size(), 2u);
    outer->onBegan = nullptr;
    touch(host::TouchPhase::Ended, {1, 7});
}

// While switched off, the dispatcher neither passes events on nor updates claims. Touch 1 ends
// unnoticed, so its claim remains, and touch 2 begins unnoticed, so it gains none; that leaves one
// claim.
TEST_F(TouchDispatcherTest, SwitchedOffDropsEveryPhaseAndKeepsClaims)
{
    Trace trace;
    Targeted* d = Targeted::make(&trace, "d", true);
    Standard* s = Standard::make(&trace, "s");
    dispatcher()->addTargetedDelegate(d, 0, false);
    dispatcher()->addStandardDelegate(s, 0);
    touch(host::TouchPhase::Began, {1});
    dispatcher()->setDispatchEvents(false);
    touch(host::TouchPhase::Moved, {1});
    touch(host::TouchPhase::Ended, {1});
    touch(host::TouchPhase::Began, {2});
    EXPECT_EQ(trace, (Trace{"d.began", "s.began(1)"}));
    auto* handler = static_cast<CCTargetedTouchHandler*>(dispatcher()->targetedHandlers()[0].get());
    EXPECT_EQ(handler->claimedTouches().size(), 1u);
    dispatcher()->setDispatchEvents(true);
    // Switched on again, this end reaches no claim, because touch 2 was never offered to "d".
    touch(host::TouchPhase::Ended, {2});
}

// Each misuse throws an AssertionFailure whose text is compared in full, so a changed message
// fails the test. The cases share one dispatcher, and a refused call must leave its registrations
// and its lock as they were.
TEST_F(TouchDispatcherTest, MisuseIsRefusedWithItsMessage)
{
    Trace trace;
    Targeted* d = Targeted::make(&trace, "d");
    dispatcher()->addTargetedDelegate(d, 0, false);
    struct Case {
        const char* message;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"Delegate already added to touch dispatcher.", [&] { dispatcher()->addTargetedDelegate(d, 3, true); }},
        {"Touch delegate may not be nil", [&] { dispatcher()->addStandardDelegate(nullptr, 0); }},
        {"Invalid idx value", [&] { dispatcher()->touches({}, nullptr, 4); }},
        {"Set priority no implemented yet. Don't forget to report this bug!", [&] { dispatcher()->setPriority(1, d); }},
        {"Attempted to allocate a second instance of a singleton.", [] {
             // SetUp has already made the shared dispatcher, so the constructor throws. The
             // release is reached just when it does not, and keeps that failure from being
             // reported as a leak as well.
             CCTouchDispatcher* extra = new CCTouchDispatcher;
             extra->release();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            c.call();
            ADD_FAILURE() << "no assertion";
        } catch (const AssertionFailure& failure) {
            EXPECT_EQ(std::string(failure.what()), c.message);
        }
    }
    // A refused call must not leave the lock held, or the changes below would be queued and the
    // counts would not move.
    EXPECT_FALSE(dispatcher()->isLocked());
    // A delegate may be a targeted and a standard one at once.
    class Both : public Object, public CCTargetedTouchDelegate, public CCStandardTouchDelegate {
    public:
        bool ccTouchBegan(host::Touch*, host::TouchEvent*) override { return false; }
    };
    Both* both = autoreleased(new Both);
    dispatcher()->addTargetedDelegate(both, 0, false);
    dispatcher()->addStandardDelegate(both, 0);
    // Null and unknown delegates change nothing; a known one loses both handlers.
    dispatcher()->removeDelegate(nullptr);
    dispatcher()->removeDelegate(Targeted::make(&trace, "stranger"));
    // "d" from the start of the test and "both".
    EXPECT_EQ(dispatcher()->targetedHandlers().size(), 2u);
    // The conversion compiles because the two delegate interfaces share a single CCTouchDelegate
    // base. Both handlers can therefore be matched by one pointer, and a single removal finds them
    // both.
    CCTouchDelegate& asDelegate = *both;
    dispatcher()->removeDelegate(&asDelegate);
    EXPECT_EQ(dispatcher()->targetedHandlers().size(), 1u);
    EXPECT_TRUE(dispatcher()->standardHandlers().empty());
}

TEST_F(TouchDispatcherTest, StandardDelegatesGetOnlyThePhasesTheyImplement)
{
    class BeganAndEnded : public Standard {
    public:
        using Standard::Standard;
        // Standard overrides all four callbacks, so leaving out moved and cancelled here shows
        // that the dispatcher filters by this mask and not by what is overridden.
        int standardTouchPhases() const override { return kCCTouchBeganBit | kCCTouchEndedBit; }
    };
    Trace trace;
    auto* some = autoreleased(new BeganAndEnded(&trace, "some"));
    dispatcher()->addStandardDelegate(some, 0);
    EXPECT_EQ(dispatcher()->standardHandlers()[0]->enabledSelectors(), kCCTouchBeganBit | kCCTouchEndedBit);
    touch(host::TouchPhase::Began, {1});
    touch(host::TouchPhase::Moved, {1});
    // Touch 1 finishes without an entry, since cancelled is not in the mask. The two began entries
    // in the trace belong to touches 1 and 2.
    touch(host::TouchPhase::Cancelled, {1});
    touch(host::TouchPhase::Began, {2});
    touch(host::TouchPhase::Ended, {2});
    EXPECT_EQ(trace, (Trace{"some.began(1)", "some.began(1)", "some.ended(1)"}));
}

// Outside a dispatch a duplicate is refused by the call that adds it. Inside one, that call
// returns normally and the refusal comes out of the injected touch, once the queue is worked off.
TEST_F(TouchDispatcherTest, ADuplicateRegisteredDuringADispatchIsRefusedWhenItEnds)
{
    Trace trace;
    Targeted* d = Targeted::make(&trace, "d", false);
    dispatcher()->addTargetedDelegate(d, 0, false);
    d->onBegan = [&] {
        // Queued: the duplicate test runs only at insertion.
        dispatcher()->addTargetedDelegate(d, 5, false);
    };
    try {
        touch(host::TouchPhase::Began, {1});
        ADD_FAILURE() << "no assertion";
    } catch (const AssertionFailure& failure) {
        EXPECT_STREQ(failure.what(), "Delegate already added to touch dispatcher.");
    }
    d->onBegan = nullptr;
    EXPECT_EQ(trace, Trace{"d.began"});
    // The exception leaves from the end of the dispatch, so the lock must already be released by
    // then. Otherwise each later change would stay queued.
    EXPECT_FALSE(dispatcher()->isLocked());
    // The original registration survives and the duplicate is not added beside it.
    EXPECT_EQ(dispatcher()->targetedHandlers().size(), 1u);
    host::TouchInput::reset();
}

// A handler owns a reference to its delegate from registration to removal, so a caller may drop
// its own. The pool is drained before each count, because a reference still waiting there would be
// included.
TEST_F(TouchDispatcherTest, HandlersKeepTheirDelegatesAlive)
{
    Trace trace;
    RefPtr<Targeted> d = Targeted::make(&trace, "d");
    ReleasePool::drain();
    // The pool has given up its share, and what remains is the reference held by "d".
    EXPECT_EQ(d->retainCount(), 1u);
    dispatcher()->addTargetedDelegate(d, 0, true);
    ReleasePool::drain();
    EXPECT_EQ(d->retainCount(), 2u);
    dispatcher()->removeDelegate(d.get());
    ReleasePool::drain();
    EXPECT_EQ(d->retainCount(), 1u);
}

} // namespace
