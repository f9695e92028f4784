#pragma once

#include "CCTouchDelegateProtocol.h"
#include "CCTouchHandler.h"
#include "HostTouch.h"
#include "Object.h"
#include "RefPtr.h"

#include <vector>

// Phase indices of a dispatch.
enum : unsigned {
    kCCTouchBegan = 0,
    kCCTouchMoved = 1,
    kCCTouchEnded = 2,
    kCCTouchCancelled = 3,
    kCCTouchMax = 4,
};

// One row of the phase table: which operation a phase sends and its bit.
struct ccTouchHandlerHelperData {
    const char* touchesSel;
    const char* touchSel;
    int type;
};

// The single way touches reach the engine and the game: targeted delegates
// first, in ascending priority (latest registered first among equals), each
// claiming and perhaps swallowing touches, then standard delegates with the
// touches no swallowing delegate took. Registrations and removals made while
// a dispatch runs wait until it ends, and then leave each delegate as its
// last request asked; a delegate whose removal waits hears nothing more of
// the dispatch (a layer taken off the tree by another delegate of the same
// touch), and the touches it had claimed are forgotten with it. A touch that
// a delegate claims after its own callback had it removed and registered
// again goes with its new registration.
class CCTouchDispatcher : public Object, public EAGLTouchDelegate {
public:
    static CCTouchDispatcher* sharedDispatcher();
    // Destroys the shared dispatcher (tests); the next sharedDispatcher()
    // makes a fresh one.
    static void purgeSharedDispatcher();

    CCTouchDispatcher();
    ~CCTouchDispatcher() override;
    bool init();

    void addTargetedDelegate(CCTargetedTouchDelegate* delegate, int priority, bool swallowsTouches);
    void addStandardDelegate(CCStandardTouchDelegate* delegate, int priority);
    void removeDelegate(CCTouchDelegate* delegate);
    void removeAllDelegates();
    void setPriority(int priority, CCTouchDelegate* delegate);

    bool dispatchEvents() const { return dispatchEvents_; }
    void setDispatchEvents(bool dispatch) { dispatchEvents_ = dispatch; }

    // Holds on dispatch, each kept by something that must keep every touch
    // from the delegates for a while: a scene transition from its making to
    // its hand-over, a menu from a press that asks for a screen or overlay
    // that comes later until that has come and gone. The first hold turns
    // dispatch off at once; letting go of the last turns it on again. Counted
    // apart from any one dispatcher, so that a hold taken before the shared
    // dispatcher is purged and made again is still let go once.
    static void holdDispatch();
    static void releaseDispatchHold();
    static int dispatchHolds();

    // EAGLTouchDelegate: what the GL view hands on.
    void touchesBegan(const host::TouchSet& touches, host::TouchEvent* event) override;
    void touchesMoved(const host::TouchSet& touches, host::TouchEvent* event) override;
    void touchesEnded(const host::TouchSet& touches, host::TouchEvent* event) override;
    void touchesCancelled(const host::TouchSet& touches, host::TouchEvent* event) override;

    // One phase (index 0 to 3) of a set of touches.
    void touches(const host::TouchSet& touches, host::TouchEvent* event, unsigned idx);

    // The immediate forms the public operations and the end of a dispatch use.
    void forceAddHandler(CCTouchHandler* handler, std::vector<RefPtr<CCTouchHandler>>& array);
    void forceRemoveDelegate(CCTouchDelegate* delegate);
    void forceRemoveAllDelegates();

    // Read-only views for tests and tools.
    const std::vector<RefPtr<CCTouchHandler>>& targetedHandlers() const { return targetedHandlers_; }
    const std::vector<RefPtr<CCTouchHandler>>& standardHandlers() const { return standardHandlers_; }
    // True while a dispatch runs (nested dispatches count in).
    bool isLocked() const { return locked_ > 0; }
    const ccTouchHandlerHelperData& helperData(unsigned idx) const { return handlerHelperData_[idx]; }

private:
    void dispatchLocked(const host::TouchSet& touches, host::TouchEvent* event, unsigned idx);
    void runDeferredWork();
    // Whether a removal of the handler's delegate (or of every delegate)
    // waits for the dispatch to end.
    bool isLeaving(const CCTouchHandler* handler) const;
    // Records a touch its delegate claimed through the handler.
    void claimFor(CCTargetedTouchHandler* handler, host::Touch* touch);
    void removeQueuedHandlersOf(CCTouchDelegate* delegate);

    struct PendingRemoval {
        CCTouchDelegate* delegate;
        RefPtr<Object> keep;
    };

    std::vector<RefPtr<CCTouchHandler>> targetedHandlers_;
    std::vector<RefPtr<CCTouchHandler>> standardHandlers_;
    // A depth rather than a flag, so that a dispatch started from inside a
    // delegate does not unlock the outer one when it ends.
    int locked_ = 0;
    // The set the standard delegates get once targeted ones have swallowed
    // from it, one per dispatch depth, kept so that a dispatch allocates
    // nothing once they have grown.
    static constexpr int kKeptSets = 4;
    host::TouchSet mutableSets_[kKeptSets];
    bool toAdd_ = false;
    bool toRemove_ = false;
    std::vector<RefPtr<CCTouchHandler>> handlersToAdd_;
    std::vector<PendingRemoval> handlersToRemove_;
    bool toQuit_ = false;
    bool dispatchEvents_ = true;
    ccTouchHandlerHelperData handlerHelperData_[kCCTouchMax] = {};
};

// One hold on touch dispatch (CCTouchDispatcher::holdDispatch), kept by its
// owner for as long as it says, and let go at the latest when it goes.
class CCTouchDispatchHold {
public:
    CCTouchDispatchHold() = default;
    CCTouchDispatchHold(const CCTouchDispatchHold&) = delete;
    CCTouchDispatchHold& operator=(const CCTouchDispatchHold&) = delete;
    ~CCTouchDispatchHold() { set(false); }
    void set(bool hold);
    bool held() const { return held_; }

private:
    bool held_ = false;
};
