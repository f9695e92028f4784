#include "Object.h"
#include "RefPtr.h"
#include "ReleasePool.h"

#include "LeakCheckedTest.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class Probe : public Object {
public:
    std::function<void()> onDestroy;
    ~Probe() override
    {
        if (onDestroy) onDestroy();
    }
};

class ObjectModelTest : public LeakCheckedTest {};

TEST_F(ObjectModelTest, RetainReleaseAutoreleaseBalanceThroughDrain)
{
    Probe* p = autoreleased(new Probe);
    EXPECT_EQ(p->retainCount(), 1u);
    p->retain();
    p->autorelease();  // a second pool entry
    EXPECT_EQ(p->retainCount(), 2u);
    EXPECT_EQ(Object::liveObjects(), baseline_ + 1);
    ReleasePool::drain();
    EXPECT_EQ(Object::liveObjects(), baseline_);
}

TEST_F(ObjectModelTest, NestedPoolDrainsOnlyItsOwnObjects)
{
    Probe* outer = autoreleased(new Probe);
    bool innerGone = false;
    {
        ScopedReleasePool pool;
        Probe* inner = autoreleased(new Probe);
        inner->onDestroy = [&] { innerGone = true; };
    }
    EXPECT_TRUE(innerGone);
    EXPECT_EQ(outer->retainCount(), 1u);  // still alive until the outer drain
}

TEST_F(ObjectModelTest, RefPtrAssignmentMoveAndSelfAssignment)
{
    Probe* raw = autoreleased(new Probe);
    {
        RefPtr<Probe> a(raw);
        EXPECT_EQ(raw->retainCount(), 2u);
        RefPtr<Probe> b = a;
        EXPECT_EQ(raw->retainCount(), 3u);
        RefPtr<Probe> c = std::move(b);
        EXPECT_EQ(b.get(), nullptr);
        EXPECT_EQ(raw->retainCount(), 3u);
        a = a;  // self-assignment keeps the count
        EXPECT_EQ(raw->retainCount(), 3u);
        c = std::move(c);
        EXPECT_EQ(raw->retainCount(), 3u);
        a = nullptr;
        EXPECT_EQ(raw->retainCount(), 2u);
    }
    EXPECT_EQ(raw->retainCount(), 1u);
}

TEST_F(ObjectModelTest, AssigningAnObjectToThePointerHoldingItsLastReference)
{
    RefPtr<Probe> p(new Probe);
    p->release();  // the RefPtr now holds the only reference
    Probe* raw = p.get();
    p = raw;
    ASSERT_EQ(p.get(), raw);
    EXPECT_EQ(raw->retainCount(), 1u);
}

TEST_F(ObjectModelTest, ObjectReleasedByItsOwnCallbackDuringDrain)
{
    // A drained object whose destructor releases another pending object and
    // autoreleases a new one: the drain must neither double-release nor leave
    // the newcomer behind.
    Probe* first = autoreleased(new Probe);
    Probe* victim = autoreleased(new Probe);
    victim->retain();  // the reference first's callback gives up
    int destroyed = 0;
    victim->onDestroy = [&] { ++destroyed; };
    first->onDestroy = [&, victim] {
        ++destroyed;
        victim->release();
        Probe* late = autoreleased(new Probe);
        late->onDestroy = [&] { ++destroyed; };
    };
    ReleasePool::drain();
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(ReleasePool::pendingCount(), 0u);
}

}  // namespace
