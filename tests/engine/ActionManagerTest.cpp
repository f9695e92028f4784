/*
 * Checks the action manager's bookkeeping, above all when its table changes while it is being
 * walked. Probe actions and targets log their starts, steps, stops and destruction to a shared
 * journal, and the order of the entries is what most tests compare. Hooks on the probes call back
 * into the manager in the middle of a step, a stop or a destructor. Where a test gives up its own
 * references, the manager's become the last ones, so the journal also shows when it lets go.
 * Retain counts show that it keeps nothing afterwards.
 */
#include "AssertionTestSupport.h"
#include "CoreFixture.h"

#include <algorithm>

namespace core_test {
namespace {

using ActionManagerTest = CoreTest;

// b lasts 0.15 s and a probe counts its first step in full, so b is at 0.1 after one tick and done
// at 0.2 in the second. Its removal shifts the list under the walk, yet c must still be stepped in
// the same frame.
TEST_F(ActionManagerTest, FinishedActionIsStoppedAndRemovedInItsFrame)
{
    Target* t = target("t");
    Probe* a = probe("a", 10);
    Probe* b = probe("b", 0.15f);
    Probe* c = probe("c", 10);
    manager()->addAction(a, t, false);
    manager()->addAction(b, t, false);
    manager()->addAction(c, t, false);
    EXPECT_EQ(journal, (Journal{"a start", "b start", "c start"}));
    scheduler()->tick(0.1f);
    journal.clear();
    scheduler()->tick(0.1f);  // b finishes
    EXPECT_EQ(journal, (Journal{"a step", "a isDone", "b step", "b isDone", "b stop", "c step", "c isDone"}));
    EXPECT_EQ(b->target(), nullptr);
    // Stopping clears the current target only; the original one stays readable.
    EXPECT_EQ(b->originalTarget(), t);
    EXPECT_EQ(manager()->numberOfRunningActionsInTarget(t), 2u);
    journal.clear();
    scheduler()->tick(0.1f);
    EXPECT_EQ(journal, (Journal{"a step", "a isDone", "c step", "c isDone"}));
}

// The hook runs inside a's step, while the manager is still using a and its entry. Other actions
// may be freed at once, but a has to survive until its step returns, which is why "a freed" comes
// after anything else the hook frees. Once removed, a is not asked isDone. An action that stays on
// a target still in the table gets its step in this frame.
TEST_F(ActionManagerTest, ActionsChangingTheTableDuringTheirStep)
{
    struct Case {
        const char* name;
        std::function<void(CCActionManager*, Probe* a, Probe* b, Target* t, Target* u)> hook;  // a's first step
        Journal expected;  // the frame in which the hook runs
        unsigned leftOnT;
    };
    const Case cases[] = {
        {"removes itself: released after its step, neither asked nor stopped",
         [](CCActionManager* m, Probe* a, Probe*, Target*, Target*) { m->removeAction(a); },
         {"a step", "a freed", "b step", "b isDone", "ua step", "ua isDone"}, 1},
        {"removes all of its target: nothing later of that target is stepped",
         [](CCActionManager* m, Probe*, Probe*, Target* t, Target*) { m->removeAllActionsFromTarget(t); },
         {"a step", "b freed", "a freed", "ua step", "ua isDone"}, 0},
        {"removes the next action",
         [](CCActionManager* m, Probe*, Probe* b, Target*, Target*) { m->removeAction(b); },
         {"a step", "b freed", "a isDone", "ua step", "ua isDone"}, 1},
        {"removes the other target",
         [](CCActionManager* m, Probe*, Probe*, Target*, Target* u) { m->removeAllActionsFromTarget(u); },
         {"a step", "ua freed", "u freed", "a isDone", "b step", "b isDone"}, 2},
        {"removes everything",
         [](CCActionManager* m, Probe*, Probe*, Target*, Target*) { m->removeAllActions(); },
         {"a step", "b freed", "ua freed", "u freed", "a freed"}, 0},
        {"removes itself by tag",
         [](CCActionManager* m, Probe*, Probe*, Target* t, Target*) { m->removeActionByTag(7, t); },
         {"a step", "a freed", "b step", "b isDone", "ua step", "ua isDone"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        journal.clear();
        Target* t = target("t");
        // The actions and the second target belong to the manager alone.
        Target* u = new Target("u", &journal);
        auto* a = new Probe("a", &journal, 10);
        auto* b = new Probe("b", &journal, 10);
        auto* ua = new Probe("ua", &journal, 10);
        // Needed by the case that removes a by its tag; the other cases ignore it.
        a->setTag(7);
        a->onStep = [&c, a, b, t, u](Probe*) {
            // steps still reads 0 while the first onStep runs, which limits the hook to one call.
            if (a->steps == 0) c.hook(CCActionManager::sharedManager(), a, b, t, u);
        };
        manager()->addAction(a, t, false);
        manager()->addAction(b, t, false);
        manager()->addAction(ua, u, false);
        // Drops the creation references after the manager has taken its own. From here a removal
        // frees the object, and the journal shows the moment.
        a->release();
        b->release();
        ua->release();
        u->release();
        journal.clear();
        scheduler()->tick(0.1f);
        EXPECT_EQ(journal, c.expected);
        EXPECT_EQ(manager()->numberOfRunningActionsInTarget(t), c.leftOnT);
        manager()->removeAllActions();
        // Only the test's own reference is left, so the manager has given back what it took for t
        // in each case.
        EXPECT_EQ(t->retainCount(), 1u);
    }
}

// Removing a's entry destroys a, whose destructor removes b's entry in the middle of the walk. A
// walk that had already noted b's entry as the next one would then continue from a freed entry.
TEST_F(ActionManagerTest, RemoveAllSurvivesADestructorThatStopsTheNextTarget)
{
    const struct {
        const char* name;
        bool testKeepsB;
    } cases[] = {
        {"the next target lives on", true},
        {"the next target belongs to the manager alone", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        journal.clear();
        // a belongs to the manager alone; its destructor stops b, whose entry
        // follows a's in the walk.
        auto* a = new Target("a", &journal);
        auto* b = new Target("b", &journal);
        RefPtr<Target> keptB;
        // Takes a second reference, so b outlives the release below only in the first case.
        if (c.testKeepsB) keptB = b;
        a->onFreed = [b] { CCActionManager::sharedManager()->removeAllActionsFromTarget(b); };
        auto* pa = new Probe("pa", &journal, 10);
        auto* pb = new Probe("pb", &journal, 10);
        manager()->addAction(pa, a, false);
        manager()->addAction(pb, b, false);
        // The list type is spelled out because the pointers are of two classes and a plain braced
        // list could not deduce a common one.
        for (Object* o : std::initializer_list<Object*>{pa, pb, a, b}) o->release();
        journal.clear();
        manager()->removeAllActions();
        // Sorted because the order of destruction is not part of what is checked, only that each
        // object goes exactly once.
        std::sort(journal.begin(), journal.end());
        Journal freed{"a freed", "pa freed", "pb freed"};
        // Inserting at index 1 keeps the expected list sorted: a, b, pa, pb.
        if (!c.testKeepsB) freed.insert(freed.begin() + 1, "b freed");
        EXPECT_EQ(journal, freed);
        if (keptB) {
            EXPECT_EQ(keptB->retainCount(), 1u);
            EXPECT_EQ(manager()->numberOfRunningActionsInTarget(keptB.get()), 0u);
        }
    }
}

// The hook removes the action while the manager is stopping it in order to remove it itself. The
// one "a freed", after the stop, shows that the two removals together release it once and not too
// early.
TEST_F(ActionManagerTest, StopThatRemovesTheActionLeaksNothing)
{
    Target* t = target("t");
    // At 0.05 s the probe is done within the single 0.1 s tick.
    auto* a = new Probe("a", &journal, 0.05f);
    a->onStop = [](Probe* self) { CCActionManager::sharedManager()->removeAction(self); };
    manager()->addAction(a, t, false);
    a->release();
    scheduler()->tick(0.1f);
    EXPECT_EQ(journal, (Journal{"a start", "a step", "a isDone", "a stop", "a freed"}));
    EXPECT_EQ(t->retainCount(), 1u);
}

// The hook drops the table's entry for t, and with it the last lasting reference. The manager has
// to keep both t and the action alive until the step returns, and "t.tick" in the journal proves
// that t could still be used.
TEST_F(ActionManagerTest, TargetOwnedOnlyByTheManagerSurvivesTheStep)
{
    auto* t = new Target("t", &journal);
    auto* a = new Probe("a", &journal, 10);
    a->onStep = [t](Probe*) {
        CCActionManager::sharedManager()->removeAllActionsFromTarget(t);
        t->tick(0);  // still alive here
    };
    manager()->addAction(a, t, false);
    a->release();
    t->release();
    journal.clear();
    scheduler()->tick(0.1f);
    EXPECT_EQ(journal, (Journal{"a step", "t.tick", "a freed", "t freed"}));
}

// Targets are walked in the order they were added: early, t, then late once it gets an entry.
// addAction starts an action at once, so the three starts are logged inside a's step, before "a
// isDone". Whether a new action is also stepped in this frame depends on whether the walk has yet
// to reach its place.
TEST_F(ActionManagerTest, ActionsAddedDuringTheWalk)
{
    Target* t = target("t");
    Target* late = target("late");
    Target* early = target("early");
    Probe* a = probe("a", 10);
    Probe* same = probe("same", 10);
    Probe* fresh = probe("fresh", 10);
    Probe* passed = probe("passed", 10);
    manager()->addAction(probe("e", 10), early, false);
    manager()->addAction(a, t, false);
    a->onStep = [&](Probe*) {
        // Adds them once only; adding an action that is already running is refused with an
        // assertion.
        if (a->steps > 0) return;
        manager()->addAction(same, t, false);     // the target being walked: this frame
        manager()->addAction(fresh, late, false);  // a new entry: this frame
        manager()->addAction(passed, early, false);  // a target already passed: next frame
    };
    journal.clear();
    scheduler()->tick(0.1f);
    EXPECT_EQ(journal, (Journal{"e step", "e isDone", "a step", "same start", "fresh start", "passed start",
                                "a isDone", "same step", "same isDone", "fresh step", "fresh isDone"}));
    EXPECT_EQ(passed->steps, 0);
    scheduler()->tick(0.1f);
    EXPECT_EQ(passed->steps, 1);
}

// Pausing belongs to the target's entry and not to the single action. Paused actions still start
// when added; they just receive no steps.
TEST_F(ActionManagerTest, PausedTargets)
{
    Target* t = target("t");
    Probe* a = probe("a", 10);
    Probe* b = probe("b", 10);
    manager()->addAction(a, t, true);
    // Passing false here does not wake the target; only resumeTarget does.
    manager()->addAction(b, t, false);  // the entry keeps its paused state
    EXPECT_EQ(journal, (Journal{"a start", "b start"}));
    scheduler()->tick(0.1f);
    EXPECT_EQ(a->steps + b->steps, 0);
    manager()->resumeTarget(t);
    scheduler()->tick(0.1f);
    EXPECT_EQ(a->steps, 1);
    EXPECT_EQ(b->steps, 1);
    manager()->pauseAllActionsForTarget(t);
    scheduler()->tick(0.1f);
    // Still 1 from the tick before the pause.
    EXPECT_EQ(a->steps, 1);

    // Pausing a target without actions leaves nothing behind.
    Target* u = target("u");
    Probe* c = probe("c", 10);
    // u has no entry yet, so there is nowhere to record the pause, and the later addAction with
    // false decides.
    manager()->pauseTarget(u);
    manager()->addAction(c, u, false);
    scheduler()->tick(0.1f);
    EXPECT_EQ(c->steps, 1);
}

TEST_F(ActionManagerTest, TagsAndCounts)
{
    Target* t = target("t");
    Target* u = target("u");
    Probe* a = probe("a", 10);
    Probe* b = probe("b", 10);
    Probe* c = probe("c", 10);
    a->setTag(3);
    b->setTag(3);
    c->setTag(4);
    manager()->addAction(a, t, false);
    manager()->addAction(b, t, false);
    manager()->addAction(c, t, false);
    EXPECT_EQ(manager()->numberOfRunningActionsInTarget(u), 0u);
    EXPECT_EQ(manager()->numberOfRunningActionsInTarget(t), 3u);
    // a and b share tag 3, and the one added first is found. Removing by tag also takes just that
    // one, after which the same lookup returns b.
    EXPECT_EQ(manager()->getActionByTag(3, t), a);
    EXPECT_EQ(manager()->getActionByTag(5, t), nullptr);
    EXPECT_EQ(manager()->getActionByTag(3, u), nullptr);
    // u has no actions; removing from it does nothing and must not affect t, which has actions
    // with the same tag.
    manager()->removeActionByTag(3, u);
    manager()->removeActionByTag(3, t);
    EXPECT_EQ(manager()->getActionByTag(3, t), b);
    EXPECT_EQ(manager()->numberOfRunningActionsInTarget(t), 2u);
    manager()->removeAction(nullptr);
    manager()->removeAction(a);  // no longer held: ignored
    manager()->removeAllActionsFromTarget(u);
    manager()->removeAllActionsFromTarget(nullptr);
    EXPECT_EQ(manager()->numberOfRunningActionsInTarget(t), 2u);
    manager()->removeAllActionsFromTarget(t);
    EXPECT_EQ(manager()->numberOfRunningActionsInTarget(t), 0u);
    EXPECT_EQ(t->retainCount(), 1u);
}

// Each refused call has to leave the table as it was, which the count after the loop confirms. a
// is added beforehand because the "already running" case needs it in the table.
TEST_F(ActionManagerTest, MisuseIsRefused)
{
    Target* t = target("t");
    Probe* a = probe("a", 10);
    manager()->addAction(a, t, false);
    const struct {
        const char* message;
        std::function<void()> call;
    } cases[] = {
        {"Argument action must be non-nil", [&] { manager()->addAction(nullptr, t, false); }},
        {"Argument target must be non-nil", [&] { manager()->addAction(a, nullptr, false); }},
        {"runAction: Action already running", [&] { manager()->addAction(a, t, false); }},
        {"Invalid tag", [&] { manager()->removeActionByTag(kCCActionTagInvalid, t); }},
        {"Target should be ! nil", [&] { manager()->removeActionByTag(1, nullptr); }},
        {"Invalid tag", [&] { manager()->getActionByTag(kCCActionTagInvalid, t); }},
        {"Attempted to allocate a second instance of a singleton.", [&] { delete new CCActionManager; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        expectAssertion(c.call, c.message);
    }
    EXPECT_EQ(manager()->numberOfRunningActionsInTarget(t), 1u);
}

TEST_F(ActionManagerTest, PurgeReleasesEverything)
{
    Target* t = target("t");
    manager()->addAction(probe("a", 10), t, false);
    // Destroys the shared manager, which must release its targets and actions; t is then left with
    // the test's reference alone.
    CCActionManager::purgeSharedManager();
    EXPECT_EQ(t->retainCount(), 1u);
    // A fresh manager registers again, after what is already at priority 0.
    Target* z = target("z");
    // z registers before the new manager exists. Both have priority 0, so the order of
    // registration decides, and z's update has to come before b's step.
    scheduler()->scheduleUpdateForTarget(z, 0, false);
    Probe* b = probe("b", 10);
    manager()->addAction(b, t, false);
    // A probe logs its own step before calling onStep, so "manager" follows "b step".
    b->onStep = [&](Probe*) { journal.push_back("manager"); };
    journal.clear();
    scheduler()->tick(0.1f);
    EXPECT_EQ(journal, (Journal{"z.update", "b step", "manager", "b isDone"}));
}

}  // namespace
}  // namespace core_test
