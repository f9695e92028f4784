/*
 * Checks how interval actions and the composites built from them turn frame times into start,
 * update and stop calls, and how they copy, reverse and refuse bad arguments. The timing tables go
 * through runRows, which puts an action on a fresh node, feeds it the row's ticks and compares the
 * journal its recorders filled, entry by entry. The other tests tick by hand or look at the
 * objects that a factory, copy or reverse returns. An interval action's first tick only starts its
 * clock, which is why so many tick lists open with 0. The journal is shared, so old entries must
 * be cleared before it is searched or compared again.
 */
#include "ActionTestSupport.h"

#include "Assert.h"
#include "CCActionInstant.h"
#include "CCActionTransform.h"
#include "CCRepeatForever.h"
#include "CCSpeed.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <typeinfo>

using namespace action_test;

namespace {

struct TimingRow {
    const char* name;
    // A factory and not a ready action: runRows calls it after clearing the journal and hands it
    // the journal that the recorders must write to.
    std::function<CCAction*(Journal*)> make;
    std::vector<float> dts;    // one tick each, the first being the action's first frame
    Journal expected;          // the journal after all ticks
    int doneAfterTick;         // 1-based tick after which the manager no longer holds it; 0: never
};

class ActionTiming : public ActionFixture {
protected:
    // Plays the rows one after another, each on its own node. Taking the node away at the end
    // matters for rows that never finish, such as the endless repeat, which must not write into
    // the next row's journal.
    void runRows(const std::vector<TimingRow>& rows)
    {
        for (const TimingRow& row : rows) {
            SCOPED_TRACE(row.name);
            journal.clear();
            TestNode* n = node();
            n->runAction(row.make(&journal));
            int doneAt = 0;
            // Ticks go on after the action has finished, so a late update or an extra stop would
            // show up as a surplus journal entry.
            for (size_t i = 0; i < row.dts.size(); ++i) {
                tick(row.dts[i]);
                // Keeps the first tick that leaves the node without a running action. The index
                // starts at 0 and doneAfterTick at 1, so i = 4 is reported as 5; an action still
                // running leaves 0.
                if (doneAt == 0 && running(n) == 0) doneAt = static_cast<int>(i) + 1;
            }
            // Compared before the cleanup below, so that nothing written while stopping an
            // unfinished action can enter the result.
            EXPECT_EQ(journal, row.expected);
            EXPECT_EQ(doneAt, row.doneAfterTick);
            n->stopAllActions();
            n->removeFromParentAndCleanup(true);
        }
    }
};

Recorder* rec(Journal* j, const char* name, float d) { return Recorder::make(j, name, d); }

} // namespace

TEST_F(ActionTiming, IntervalFirstTickAndZeroDuration)
{
    // In the first row the five ticks add up to 1.25 s, but the first counts as 0, so the 1 s
    // action ends on tick 5 and not on tick 4. The delay row has no recorder: its empty journal is
    // expected, and the finishing tick is what it really checks, with 0, 0.25 and 0.5 s reached on
    // ticks 1 to 3.
    runRows({
        {"quarters of a second: the first tick applies 0 and does not count",
         [](Journal* j) { return rec(j, "A", 1); },
         {0.25f, 0.25f, 0.25f, 0.25f, 0.25f},
         {"A start", "A 0", "A 0.25", "A 0.5", "A 0.75", "A 1", "A stop"},
         5},
        {"zero duration takes two frames: 0, then 1",
         [](Journal* j) { return rec(j, "A", 0); },
         {0.016f, 0.016f, 0.016f},
         {"A start", "A 0", "A 1", "A stop"},
         2},
        {"a long frame is clamped to 1",
         [](Journal* j) { return rec(j, "A", 1); },
         {0.1f, 5.0f},
         {"A start", "A 0", "A 1", "A stop"},
         2},
        {"delay does nothing for its time",
         [](Journal*) { return CCDelayTime::actionWithDuration<CCDelayTime>(0.5f); },
         {0.25f, 0.25f, 0.25f},
         {},
         3},
    });
}

// A sequence gives each half a share of 0 to 1 in proportion to its duration and rescales the time
// within that share. For 1 s and 3 s the split is 1/4: at 0.4 s the time is 0.1, and 0.1/0.25 =
// 0.4 for A; at 2 s it is 0.5, and (0.5 - 0.25)/0.75 = 0.3333 for B.
TEST_F(ActionTiming, SequenceHalves)
{
    // Stopping a finished sequence stops both halves, so "A stop" comes a second time after A was
    // already stopped at the split. A time equal to the split belongs to the second half: in the
    // three-action row, 1 s is 0.5 of the inner pair, which ends A and starts B at 0 in one frame.
    runRows({
        {"1 s then 3 s: split 0.25; at 0.1 the first gets 0.4, at 0.5 the second gets 1/3",
         [](Journal* j) { return CCSequence::actionOne<CCSequence>(rec(j, "A", 1), rec(j, "B", 3)); },
         {0, 0.4f, 1.6f},
         {"A start", "A 0", "A 0.4", "A 1", "A stop", "B start", "B 0.3333"},
         0},
        {"a frame from 0.1 straight to the end finishes the first and runs the second to 1",
         [](Journal* j) { return CCSequence::actionOne<CCSequence>(rec(j, "A", 1), rec(j, "B", 3)); },
         {0, 0.4f, 3.6f},
         {"A start", "A 0", "A 0.4", "A 1", "A stop", "B start", "B 1", "A stop", "B stop"},
         3},
        {"an instant first action runs whole in the first frame and the second starts",
         [](Journal* j) {
             // The block copies the pointer j, because it runs during the first tick, when the
             // enclosing lambda has already returned.
             return CCSequence::actionOne<CCSequence>(CCCallBlock::actionWithBlock<CCCallBlock>([j] { j->push_back("I call"); }),
                                          rec(j, "B", 1));
         },
         {0},
         {"I call", "B start", "B 0"},
         0},
        {"played backwards, the sequence goes back from the second half to the first",
         [](Journal* j) {
             // The sequence is handed 1, 0.5 and 0 in turn. The 1 runs A through and starts B; 0.5
             // is the split itself, so B gets 0; at 0 the sequence leaves B with the same closing
             // update of 1 and a stop as it gives when going forwards, then starts A again at 0.
             return CCReverseTime::actionWithAction<CCReverseTime>(CCSequence::actionOne<CCSequence>(rec(j, "A", 1), rec(j, "B", 1)));
         },
         {0, 1, 1},
         {"A start", "A 1", "A stop", "B start", "B 1", "B 0", "B 1", "B stop", "A start", "A 0", "A stop",
          "B stop"},
         3},
        {"three actions fold from the left",
         [](Journal* j) { return CCSequence::actions<CCSequence>({rec(j, "A", 1), rec(j, "B", 1), rec(j, "C", 2)}); },
         {0, 1, 1, 2},
         {"A start", "A 0", "A 1", "A stop", "B start", "B 0", "B 1", "A stop", "B stop", "C start", "C 0", "C 1",
          "A stop", "B stop", "C stop"},
         4},
    });
}

TEST_F(ActionTiming, RepeatCountsEveryRunBoundary)
{
    // A run that ends exactly on a frame stays open until time moves past it, so in the boundary
    // row the next frame writes "A 1" again before the stop and the restart. Played backwards over
    // 2 runs, the inner times are 2, 1.5, 1, 0.5 and 0. With one run counted, 1.5 gives 0.5 and 1
    // gives 0, and going below 1 writes neither a stop nor a start.
    runRows({
        {"1 s three times: the boundary at 1.5 restarts, the end gives 1",
         [](Journal* j) { return CCRepeat::actionWithAction<CCRepeat>(rec(j, "A", 1), 3); },
         {0, 1.5f, 1.0f, 0.5f},
         {"A start", "A 0", "A 1", "A stop", "A start", "A 0.5", "A 1", "A stop", "A start", "A 0.5", "A 1",
          "A stop"},
         4},
        {"one frame passing two boundaries finishes both runs; the inner action never sees more than 1",
         [](Journal* j) { return CCRepeat::actionWithAction<CCRepeat>(rec(j, "A", 1), 3); },
         {0, 2.5f, 0.5f},
         {"A start", "A 0", "A 1", "A stop", "A start", "A 1", "A stop", "A start", "A 0.5", "A 1", "A stop"},
         3},
        {"a frame that ends exactly on a boundary shows the run's end, not its start",
         [](Journal* j) { return CCRepeat::actionWithAction<CCRepeat>(rec(j, "A", 1), 3); },
         {0, 1, 1, 1},
         {"A start", "A 0", "A 1", "A 1", "A stop", "A start", "A 1", "A 1", "A stop", "A start", "A 1",
          "A stop"},
         4},
        {"one frame over the whole repeat finishes in that frame",
         [](Journal* j) { return CCRepeat::actionWithAction<CCRepeat>(rec(j, "A", 1), 3); },
         {0, 10},
         {"A start", "A 0", "A 1", "A stop", "A start", "A 1", "A stop", "A start", "A 1", "A stop"},
         2},
        {"played backwards, the time goes back below the runs counted and stays within a run",
         [](Journal* j) { return CCReverseTime::actionWithAction<CCReverseTime>(CCRepeat::actionWithAction<CCRepeat>(rec(j, "A", 1), 2)); },
         {0, 0.5f, 0.5f, 0.5f, 0.5f},
         {"A start", "A 1", "A stop", "A start", "A 1", "A 0.5", "A 0", "A 0.5", "A 0", "A stop"},
         5},
        {"times 0 lasts FLT_EPSILON: started, updated with 0, done in the first frame",
         [](Journal* j) { return CCRepeat::actionWithAction<CCRepeat>(rec(j, "A", 1), 0); },
         {0, 0},
         {"A start", "A 0", "A stop"},
         1},
    });
}

TEST_F(ActionTiming, RepeatForeverRestartsInTheFrameItFinishes)
{
    // In the third frame the clock stands at 1.2 s, so the recorder gets 1 and is started again at
    // once. The extra 0.2 s is dropped: the fourth frame shows 0.6, not 0.8. With speed 2 each
    // 0.125 s frame counts as 0.25 s, so four frames after the first make up the second.
    runRows({
        {"1 s in 0.6 s frames: 0, 0.6, 1 then 0 again, 0.6; never done, never stopped",
         [](Journal* j) { return CCRepeatForever::actionWithAction<CCRepeatForever>(rec(j, "A", 1)); },
         {0.6f, 0.6f, 0.6f, 0.6f},
         {"A start", "A 0", "A 0.6", "A 1", "A start", "A 0", "A 0.6"},
         0},
        {"speed 2: done after half the time of frames (plus the first frame)",
         [](Journal* j) { return CCSpeed::actionWithAction<CCSpeed>(rec(j, "A", 1), 2); },
         {0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f},
         {"A start", "A 0", "A 0.25", "A 0.5", "A 0.75", "A 1", "A stop"},
         5},
    });
}

TEST_F(ActionTiming, SpeedChangeTakesEffectNextFrame)
{
    TestNode* n = node();
    Recorder* a = rec(&journal, "A", 1);
    CCSpeed* speed = CCSpeed::actionWithAction<CCSpeed>(a, 2);
    n->runAction(speed);
    tick(0.125f);
    tick(0.125f);
    EXPECT_FLOAT_EQ(a->last, 0.25f);
    // Time already played is kept and not rescaled: 0.25 from the frame at speed 2, plus 0.125 * 4
    // = 0.5, gives the 0.75 expected below.
    speed->setSpeed(4);
    tick(0.125f);
    EXPECT_FLOAT_EQ(a->last, 0.75f);
    EXPECT_EQ(running(n), 1u);
}

// A speed that is not a finite number >= 0 holds the action where it is, as
// speed 0 does (it would run a move backwards past its start, send it to
// minus infinity or never let it end); a good speed carries on from there.
TEST_F(ActionTiming, AnOddSpeedHoldsTheActionWhereItIs)
{
    for (const float odd : {0.0f, -1.0f, -INFINITY, INFINITY, std::nanf("")}) {
        SCOPED_TRACE(odd);
        TestNode* n = node();
        auto* move = CCMoveTo::actionWithDuration<CCMoveTo>(1, CGPointMake(100, 0));
        CCSpeed* speed = CCSpeed::actionWithAction<CCSpeed>(move, 1);
        n->runAction(speed);
        tick(0.25f);  // the first frame only starts the clock
        tick(0.25f);
        EXPECT_FLOAT_EQ(n->position().x, 25);
        speed->setSpeed(odd);
        // Eight frames make 2 s, twice the length of the move, so a speed that still let time
        // through would show as a changed position or a finished action.
        for (int i = 0; i < 8; ++i) {
            tick(0.25f);
            EXPECT_FLOAT_EQ(n->position().x, 25) << "frame " << i;
        }
        EXPECT_EQ(running(n), 1u);
        speed->setSpeed(1);
        // The move stands at 25 of 100 after a quarter of its second; three more quarters add 75
        // and end it exactly at 100.
        for (int i = 0; i < 3; ++i) tick(0.25f);
        EXPECT_FLOAT_EQ(n->position().x, 100);
        EXPECT_EQ(running(n), 0u) << "done at the end of its second";
        n->removeFromParentAndCleanup(true);
    }
}

TEST_F(ActionTiming, SpawnPadsTheShorterAction)
{
    TestNode* n = node();
    n->setOpacity(0);
    // The fade lasts 0.5 s of the spawn's 2 s, so it fills the first quarter and a delay fills the
    // rest. Opacity therefore climbs four times as fast as the move, 255 * 0.125 * 4 at f = 0.125,
    // and stays at 255 from f = 0.25.
    auto* spawn = CCSpawn::actionOne<CCSpawn>(CCMoveBy::actionWithDuration<CCMoveBy>(2, CGPointMake(200, 0)), CCFadeIn::actionWithDuration<CCFadeIn>(0.5f));
    EXPECT_FLOAT_EQ(spawn->duration(), 2);
    runThrough(n, spawn, {0.125f, 0.25f, 0.5f, 1}, [&](float f) {
        EXPECT_FLOAT_EQ(n->position().x, 200 * f) << f;
        EXPECT_EQ(n->opacity(), f >= 0.25f ? 255 : ccLowByte(255 * f * 4)) << f;
    });

    // Reversed, the padding delay comes first: the short action runs last.
    journal.clear();
    // A needs 2 s of padding to match B's 3 s. In the reverse those 2 s come first, so A' starts
    // at 2/3 of the time, and at f = 0.9 it has reached (0.9 - 0.6667) / 0.3333 = 0.7.
    auto* padded = CCSpawn::actionOne<CCSpawn>(rec(&journal, "A", 1), rec(&journal, "B", 3));
    CCFiniteTimeAction* reversed = padded->reverse();
    TestNode* m = node();
    runThrough(m, reversed, {0.5f, 0.9f}, [&](float f) {
        bool started = std::find(journal.begin(), journal.end(), "A' start") != journal.end();
        EXPECT_EQ(started, f > 2.0f / 3) << f;
    });
    EXPECT_NE(std::find(journal.begin(), journal.end(), "A' 0.7"), journal.end());
}

// The first null ends the list and whatever follows it is ignored. A list with one action returns
// that very action without a wrapper, and one with none returns null, so callers can't assume they
// get a composite back.
TEST_F(ActionTiming, ListsEndingInNull)
{
    Recorder* a = rec(&journal, "A", 1);
    Recorder* b = rec(&journal, "B", 1);
    EXPECT_EQ(CCSequence::actions<CCSequence>({a}), a);
    EXPECT_EQ(CCSequence::actions<CCSequence>({a, nullptr, b}), a);
    EXPECT_EQ(CCSequence::actions<CCSequence>({nullptr, a}), nullptr);
    EXPECT_EQ(CCSequence::actions<CCSequence>({}), nullptr);
    EXPECT_EQ(CCSpawn::actions<CCSpawn>({b}), b);

    // Three actions nest as ((A, B), C), so first() is itself a sequence. The cast is checked
    // because the list factory may return a plain action.
    auto* seq = dynamic_cast<CCSequence*>(CCSequence::actions<CCSequence>({a, b, rec(&journal, "C", 2)}));
    ASSERT_NE(seq, nullptr);
    EXPECT_FLOAT_EQ(seq->duration(), 4);
    auto* inner = dynamic_cast<CCSequence*>(seq->first());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->first(), a);
    EXPECT_EQ(inner->second(), b);

    auto* spawn = dynamic_cast<CCSpawn*>(CCSpawn::actions<CCSpawn>({a, b, rec(&journal, "C", 2)}));
    ASSERT_NE(spawn, nullptr);
    EXPECT_FLOAT_EQ(spawn->duration(), 2);
}

// The originals share a and b, which does no harm as nothing here is run. A copy must own separate
// inner actions, since otherwise running it would disturb the state of the original.
TEST_F(ActionTiming, CompositeCopiesHoldCopiesOfTheirInnerActions)
{
    Recorder* a = rec(&journal, "A", 1);
    Recorder* b = rec(&journal, "B", 3);

    struct Row {
        const char* name;
        CCFiniteTimeAction* original;
        // Returns the inner actions in a fixed order, so that those of the original and of the
        // copy can be compared index by index.
        std::function<std::vector<CCFiniteTimeAction*>(CCFiniteTimeAction*)> inner;
    };
    auto seqInner = [](CCFiniteTimeAction* x) {
        auto* s = static_cast<CCSequence*>(x);
        return std::vector<CCFiniteTimeAction*>{s->first(), s->second()};
    };
    auto spawnInner = [](CCFiniteTimeAction* x) {
        auto* s = static_cast<CCSpawn*>(x);
        return std::vector<CCFiniteTimeAction*>{s->one(), s->two()};
    };
    const Row rows[] = {
        {"sequence", CCSequence::actionOne<CCSequence>(a, b), seqInner},
        {"spawn", CCSpawn::actionOne<CCSpawn>(a, b), spawnInner},
        {"repeat", CCRepeat::actionWithAction<CCRepeat>(a, 4),
         [](CCFiniteTimeAction* x) { return std::vector<CCFiniteTimeAction*>{static_cast<CCRepeat*>(x)->other()}; }},
        {"reverse time", CCReverseTime::actionWithAction<CCReverseTime>(b),
         [](CCFiniteTimeAction* x) {
             return std::vector<CCFiniteTimeAction*>{static_cast<CCReverseTime*>(x)->other()};
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A tag is set on purpose: without it, the check that the copy has none would pass even if
        // copying carried tags over.
        row.original->setTag(5);
        auto* copy = static_cast<CCFiniteTimeAction*>(row.original->copy());
        EXPECT_EQ(typeid(*copy), typeid(*row.original));
        EXPECT_EQ(copy->tag(), kCCActionTagInvalid);
        EXPECT_FLOAT_EQ(copy->duration(), row.original->duration());
        auto mine = row.inner(row.original);
        auto theirs = row.inner(copy);
        ASSERT_EQ(mine.size(), theirs.size());
        for (size_t i = 0; i < mine.size(); ++i) {
            EXPECT_NE(mine[i], theirs[i]);
            EXPECT_EQ(typeid(*mine[i]), typeid(*theirs[i]));
            EXPECT_FLOAT_EQ(mine[i]->duration(), theirs[i]->duration());
        }
    }

    // Repeat-forever and speed: the copy holds a copy of the inner action and no tag.
    auto* forever = CCRepeatForever::actionWithAction<CCRepeatForever>(a);
    forever->setTag(3);
    auto* foreverCopy = static_cast<CCRepeatForever*>(forever->copy());
    EXPECT_EQ(foreverCopy->tag(), kCCActionTagInvalid);
    EXPECT_NE(foreverCopy->other(), a);
    EXPECT_EQ(static_cast<Recorder*>(foreverCopy->other())->name(), "A");

    auto* speed = CCSpeed::actionWithAction<CCSpeed>(a, 3);
    speed->setTag(3);
    auto* speedCopy = static_cast<CCSpeed*>(speed->copy());
    EXPECT_EQ(speedCopy->tag(), kCCActionTagInvalid);
    EXPECT_NE(speedCopy->other(), a);
    EXPECT_FLOAT_EQ(speedCopy->speed(), 3);
}

// The recorder marks its reverse with an apostrophe in its name, which shows whether a composite
// reversed its inner action or merely kept it. A sequence also swaps its halves, while the repeat
// count and the speed stay as they were.
TEST_F(ActionTiming, CompositeReverses)
{
    Recorder* a = rec(&journal, "A", 1);
    Recorder* b = rec(&journal, "B", 3);

    auto* seq = static_cast<CCSequence*>(CCSequence::actionOne<CCSequence>(a, b)->reverse());
    EXPECT_EQ(static_cast<Recorder*>(seq->first())->name(), "B'");
    EXPECT_EQ(static_cast<Recorder*>(seq->second())->name(), "A'");

    auto* repeat = static_cast<CCRepeat*>(CCRepeat::actionWithAction<CCRepeat>(a, 2)->reverse());
    EXPECT_EQ(repeat->times(), 2u);
    EXPECT_EQ(static_cast<Recorder*>(repeat->other())->name(), "A'");

    // The reverse of a reverse-time is a copy of its action, not the action itself.
    CCFiniteTimeAction* back = CCReverseTime::actionWithAction<CCReverseTime>(a)->reverse();
    EXPECT_NE(back, a);
    EXPECT_EQ(static_cast<Recorder*>(back)->name(), "A");

    auto* delay = CCDelayTime::actionWithDuration<CCDelayTime>(2)->reverse();
    EXPECT_EQ(typeid(*delay), typeid(CCDelayTime));
    EXPECT_FLOAT_EQ(delay->duration(), 2);

    auto* forever = CCRepeatForever::actionWithAction<CCRepeatForever>(a)->reverse();
    EXPECT_EQ(static_cast<Recorder*>(forever->other())->name(), "A'");
    auto* speed = CCSpeed::actionWithAction<CCSpeed>(a, 2)->reverse();
    EXPECT_EQ(static_cast<Recorder*>(speed->other())->name(), "A'");
    EXPECT_FLOAT_EQ(speed->speed(), 2);
}

TEST_F(ActionTiming, RefusalsCarryTheirMessages)
{
    struct Row {
        const char* message;
        // Wrapped in a function so that the faulty call happens inside the try block below and not
        // while the table is being built.
        std::function<void()> misuse;
    };
    Recorder* a = rec(&journal, "A", 1);
    const Row rows[] = {
        {"IntervalActionInit: Init not supported. Use InitWithDuration",
         [] { RefPtr<CCActionInterval> x = autoreleased(new CCActionInterval); x->init(); }},
        {"CCIntervalAction: reverse not implemented.", [] { CCMoveTo::actionWithDuration<CCMoveTo>(1, CGPointZero)->reverse(); }},
        {"Sequence: argument one must be non-nil", [a] { CCSequence::actionOne<CCSequence>(nullptr, a); }},
        {"Sequence: argument two must be non-nil", [a] { CCSequence::actionOne<CCSequence>(a, nullptr); }},
        {"Spawn: argument one must be non-nil", [a] { CCSpawn::actionOne<CCSpawn>(nullptr, a); }},
        {"Spawn: argument two must be non-nil", [a] { CCSpawn::actionOne<CCSpawn>(a, nullptr); }},
        {"CCIntervalAction: reverse not implemented.",
         [a] { CCSequence::actionOne<CCSequence>(a, CCRotateTo::actionWithDuration<CCRotateTo>(1, 0))->reverse(); }},
    };
    for (const Row& row : rows) {
        // The message is compared as a whole string. In the last row the refusal comes from the
        // inner CCRotateTo and passes through the sequence's reverse unchanged.
        try {
            row.misuse();
            ADD_FAILURE() << "no assertion for: " << row.message;
        } catch (const AssertionFailure& e) {
            EXPECT_STREQ(e.what(), row.message);
        }
    }
}

TEST_F(ActionTiming, StopClearsTheTargetAndKeepsTheOriginal)
{
    TestNode* n = node();
    auto* move = CCMoveBy::actionWithDuration<CCMoveBy>(0.5f, CGPointMake(1, 0));
    EXPECT_EQ(move->tag(), kCCActionTagInvalid);
    EXPECT_EQ(move->target(), nullptr);
    // Holds a reference of its own, because the manager lets go of the finished action and the
    // test still reads it and runs it again.
    RefPtr<CCMoveBy> keep = move;
    n->runAction(move);
    EXPECT_EQ(move->target(), n);
    tick(0);
    tick(0.5f);
    EXPECT_EQ(running(n), 0u);
    EXPECT_EQ(move->target(), nullptr);
    EXPECT_EQ(move->originalTarget(), n);

    // Started again, an interval action starts over.
    n->runAction(move);
    tick(0);
    tick(0.25f);
    EXPECT_FLOAT_EQ(n->position().x, 1.5f);
}
