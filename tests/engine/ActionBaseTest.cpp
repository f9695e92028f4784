/*
 * Checks what the base action classes do by themselves: starting sets both targets, stopping
 * clears just the current one, copies keep class and tag but no target, and the default step() and
 * update() do nothing but log. The fixture checks for leaks, so objects made here belong to the
 * pool, to a RefPtr or to the stack, or are released by hand.
 */
#include "CCAction.h"
#include "Log.h"
#include "RefPtr.h"
#include "ReleasePool.h"

#include "LeakCheckedTest.h"

#include <gtest/gtest.h>

namespace {

struct Thing : Object {};

class ActionBase : public LeakCheckedTest {};

TEST_F(ActionBase, TargetLifecycle)
{
    RefPtr<Thing> node = autoreleased(new Thing);
    // Taken as a baseline because the pool may still hold a reference besides the one in node.
    const unsigned held = node->retainCount();
    for (CCAction* action : {CCAction::action<CCAction>(), static_cast<CCAction*>(CCFiniteTimeAction::action<CCFiniteTimeAction>())}) {
        EXPECT_EQ(action->tag(), kCCActionTagInvalid);
        EXPECT_EQ(action->target(), nullptr);
        EXPECT_EQ(action->originalTarget(), nullptr);
        EXPECT_TRUE(action->isDone());
        action->startWithTarget(node);
        EXPECT_EQ(action->target(), node.get());
        EXPECT_EQ(action->originalTarget(), node.get());
        action->stop();
        EXPECT_EQ(action->target(), nullptr);
        EXPECT_EQ(action->originalTarget(), node.get());
        EXPECT_EQ(node->retainCount(), held);  // an action never holds its target
    }
}

TEST_F(ActionBase, CopiesKeepClassAndTagButNotTarget)
{
    // An object on the stack will do as the target, since the action neither retains nor releases
    // it.
    Thing node;
    CCFiniteTimeAction* action = CCFiniteTimeAction::action<CCFiniteTimeAction>();
    action->setTag(42);
    action->setDuration(3);
    action->startWithTarget(&node);
    CCAction* copy = action->copy();
    EXPECT_NE(copy, action);
    EXPECT_NE(dynamic_cast<CCFiniteTimeAction*>(copy), nullptr);
    EXPECT_EQ(copy->tag(), 42);
    EXPECT_EQ(copy->target(), nullptr);
    EXPECT_EQ(copy->originalTarget(), nullptr);
    EXPECT_EQ(action->reverse(), nullptr);

    // copyWithZone() hands the caller a reference to release, unlike copy(), whose result is left
    // alone above.
    CCAction* owned = CCAction::action<CCAction>()->copyWithZone();
    EXPECT_EQ(owned->retainCount(), 1u);
    owned->release();
}

TEST_F(ActionBase, UnimplementedStepAndUpdateOnlyLog)
{
    LogCapture log;
    CCAction* action = CCAction::action<CCAction>();
    action->step(0.1f);
    action->update(0.5f);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"[Action step]. override me", "[Action update]. override me"}));
}

TEST_F(ActionBase, Description)
{
    CCFiniteTimeAction* action = CCFiniteTimeAction::action<CCFiniteTimeAction>();
    action->setTag(7);
    const std::string d = action->description();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(d.rfind("<CCFiniteTimeAction = ", 0), 0u) << d;
    EXPECT_NE(d.find("| Tag = 7>"), std::string::npos) << d;
}

}  // namespace
