#include "CCAction.h"
#include "Log.h"
#include "ReleasePool.h"

#include <gtest/gtest.h>

namespace {

struct Thing : Object {};

TEST(ActionBase, NewActionHasNoTagAndNoTarget)
{
    ScopedReleasePool pool;
    CCAction* action = CCAction::action();
    EXPECT_EQ(action->tag(), kCCActionTagInvalid);
    EXPECT_EQ(action->target(), nullptr);
    EXPECT_EQ(action->originalTarget(), nullptr);
    EXPECT_TRUE(action->isDone());
}
}  // namespace
