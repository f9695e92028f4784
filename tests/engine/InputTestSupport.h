#pragma once

// Fixture for the layer and menu tests: a 480 x 320 window (the game's
// landscape size) whose GL y runs up from the bottom, a fresh touch
// dispatcher that receives the host's injected touches, a level
// accelerometer with no delegate, and no object left alive afterwards.

#include "CCTouchDispatcher.h"
#include "HostAccelerometer.h"
#include "HostTouch.h"
#include "NodeTestSupport.h"
#include "RunLoop.h"

#include <algorithm>

namespace input_test {

class InputFixture : public node_test::NodeFixture {
protected:
    static constexpr float kWidth = 480, kHeight = 320;

    void SetUp() override
    {
        node_test::NodeFixture::SetUp();
        director_link::install({[] { return CGSizeMake(kWidth, kHeight); },
                                [](CGPoint p) { return CGPointMake(p.x, kHeight - p.y); }, nullptr});
        host::TouchInput::reset();
        host::TouchInput::setDelegate(CCTouchDispatcher::sharedDispatcher());
        host::Accelerometer::sharedAccelerometer()->reset();
    }
    void TearDown() override
    {
        host::TouchInput::setDelegate(nullptr);
        host::TouchInput::reset();
        host::Accelerometer::sharedAccelerometer()->reset();
        host::RunLoop::main().reset();
        CCTouchDispatcher::purgeSharedDispatcher();
        node_test::NodeFixture::TearDown();
    }

    CCTouchDispatcher* dispatcher() { return CCTouchDispatcher::sharedDispatcher(); }

    // Whether `delegate` has a handler of the kind, and which one.
    static CCTouchHandler* handlerOf(const std::vector<RefPtr<CCTouchHandler>>& handlers, const CCTouchDelegate* d)
    {
        auto it = std::find_if(handlers.begin(), handlers.end(),
                               [d](const RefPtr<CCTouchHandler>& h) { return h->hasDelegate(d); });
        return it == handlers.end() ? nullptr : it->get();
    }
    CCTouchHandler* standardHandler(const CCTouchDelegate* d) { return handlerOf(dispatcher()->standardHandlers(), d); }
    CCTouchHandler* targetedHandler(const CCTouchDelegate* d) { return handlerOf(dispatcher()->targetedHandlers(), d); }

    // A finger (id) touching at a point given in GL coordinates.
    static void touch(host::TouchPhase phase, uint64_t id, float x, float y)
    {
        host::TouchInput::inject(phase, {{id, CGPointMake(x, kHeight - y)}}, 0);
    }
    static void began(uint64_t id, float x, float y) { touch(host::TouchPhase::Began, id, x, y); }
    static void moved(uint64_t id, float x, float y) { touch(host::TouchPhase::Moved, id, x, y); }
    static void ended(uint64_t id, float x, float y) { touch(host::TouchPhase::Ended, id, x, y); }
    static void cancelled(uint64_t id, float x, float y) { touch(host::TouchPhase::Cancelled, id, x, y); }
};

}  // namespace input_test
