// A touch change, from the host's touch input through the dispatcher to a
// swallowing targeted delegate and a standard one, allocates nothing once
// the first changes have grown the buffers it reuses: a finger held on a pad
// moves every frame.

#include "CountingAllocator.h"

#include "CCTouchDispatcher.h"
#include "HostTouch.h"
#include "Object.h"
#include "ReleasePool.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using allocationcount::gAllocations;
using allocationcount::gCounting;

// Claims the touches that begin on the left and counts what it hears.
class Claiming : public Object, public CCTargetedTouchDelegate {
public:
    bool ccTouchBegan(host::Touch* t, host::TouchEvent*) override { return t->locationInView(nullptr).x < 140; }
    void ccTouchMoved(host::Touch*, host::TouchEvent*) override { ++moved; }
    int moved = 0;
};

class Counting : public Object, public CCStandardTouchDelegate {
public:
    void ccTouchesMoved(const host::TouchSet& t, host::TouchEvent* e) override
    {
        touches += int(t.size());
        all = int(e->allTouches().size());
    }
    int touches = 0;
    int all = 0;
};

TEST(TouchAllocations, AMoveOfTenFingersAllocatesNothingOnItsWayToTheDelegates)
{
    host::TouchInput::reset();
    CCTouchDispatcher* dispatcher = CCTouchDispatcher::sharedDispatcher();
    host::TouchInput::setDelegate(dispatcher);
    Claiming* claiming = autoreleased(new Claiming);
    Counting* counting = autoreleased(new Counting);
    dispatcher->addTargetedDelegate(claiming, 0, true);
    dispatcher->addStandardDelegate(counting, 0);

    auto points = [](float shift, int from, int to) {
        std::vector<host::TouchPoint> p;
        for (int i = from; i < to; ++i) p.push_back({uint64_t(i + 1), CGPointMake(30.0f * i + shift, 100 + shift)});
        return p;
    };
    // Ten fingers: the targeted delegate claims (and swallows) the five on
    // the left, the standard one gets the other five.
    host::TouchInput::inject(host::TouchPhase::Began, points(0, 0, 10), 0);
    ReleasePool::drain();
    const std::vector<host::TouchPoint> moves[2] = {points(1, 0, 10), points(2, 0, 10)};
    host::TouchInput::inject(host::TouchPhase::Moved, moves[0], 0.1);
    ReleasePool::drain();

    gAllocations = 0;
    gCounting = true;
    for (int i = 0; i < 50; ++i) host::TouchInput::inject(host::TouchPhase::Moved, moves[i % 2], 0.2 + 0.01 * i);
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);
    // Each move went where it belongs, with every finger in the event.
    EXPECT_EQ(claiming->moved, 51 * 5);
    EXPECT_EQ(counting->touches, 51 * 5);
    EXPECT_EQ(counting->all, 10);

    host::TouchInput::inject(host::TouchPhase::Ended, moves[0], 1);
    host::TouchInput::reset();
    CCTouchDispatcher::purgeSharedDispatcher();
    ReleasePool::drain();
}

}  // namespace
