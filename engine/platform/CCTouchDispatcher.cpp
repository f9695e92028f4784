#include "CCTouchDispatcher.h"

#include "Assert.h"

#include <algorithm>
#include <mutex>

namespace {

std::mutex gSingletonLock;
CCTouchDispatcher* gSharedDispatcher = nullptr;
// Main thread only, as every dispatch is.
int gDispatchHolds = 0;

void removeFirstHandlerOf(std::vector<RefPtr<CCTouchHandler>>& array, CCTouchDelegate* delegate)
{
    for (auto it = array.begin(); it != array.end(); ++it) {
        if ((*it)->hasDelegate(delegate)) {
            array.erase(it);
            return;
        }
    }
}

} // namespace

CCTouchDispatcher* CCTouchDispatcher::sharedDispatcher()
{
    std::lock_guard<std::mutex> lock(gSingletonLock);
    if (!gSharedDispatcher) {
        CCTouchDispatcher* dispatcher = new CCTouchDispatcher;
        dispatcher->init();
        gSharedDispatcher = dispatcher;
    }
    return gSharedDispatcher;
}

void CCTouchDispatcher::purgeSharedDispatcher()
{
    CCTouchDispatcher* dispatcher = nullptr;
    {
        std::lock_guard<std::mutex> lock(gSingletonLock);
        dispatcher = gSharedDispatcher;
        gSharedDispatcher = nullptr;
    }
    if (dispatcher) dispatcher->release();
}

void CCTouchDispatcher::holdDispatch()
{
    ++gDispatchHolds;
    sharedDispatcher()->setDispatchEvents(false);
}

void CCTouchDispatcher::releaseDispatchHold()
{
    if (gDispatchHolds == 0 || --gDispatchHolds > 0) return;
    // A dispatcher made after the hold (or none at all) dispatches already.
    CCTouchDispatcher* dispatcher = nullptr;
    {
        std::lock_guard<std::mutex> lock(gSingletonLock);
        dispatcher = gSharedDispatcher;
    }
    if (dispatcher) dispatcher->setDispatchEvents(true);
}

int CCTouchDispatcher::dispatchHolds() { return gDispatchHolds; }

void CCTouchDispatchHold::set(bool hold)
{
    if (hold == held_) return;
    held_ = hold;
    if (hold)
        CCTouchDispatcher::holdDispatch();
    else
        CCTouchDispatcher::releaseDispatchHold();
}

CCTouchDispatcher::CCTouchDispatcher()
{
    CCAssert(gSharedDispatcher == nullptr, "Attempted to allocate a second instance of a singleton.");
}

CCTouchDispatcher::~CCTouchDispatcher()
{
    if (gSharedDispatcher == this) gSharedDispatcher = nullptr;
}

bool CCTouchDispatcher::init()
{
    dispatchEvents_ = true;
    targetedHandlers_.clear();
    targetedHandlers_.reserve(8);
    standardHandlers_.clear();
    standardHandlers_.reserve(4);
    handlersToAdd_.clear();
    handlersToAdd_.reserve(8);
    handlersToRemove_.clear();
    handlersToRemove_.reserve(8);
    toAdd_ = toRemove_ = toQuit_ = false;
    locked_ = 0;
    handlerHelperData_[kCCTouchBegan] = {"ccTouchesBegan:withEvent:", "ccTouchBegan:withEvent:", kCCTouchBeganBit};
    handlerHelperData_[kCCTouchMoved] = {"ccTouchesMoved:withEvent:", "ccTouchMoved:withEvent:", kCCTouchMovedBit};
    handlerHelperData_[kCCTouchEnded] = {"ccTouchesEnded:withEvent:", "ccTouchEnded:withEvent:", kCCTouchEndedBit};
    handlerHelperData_[kCCTouchCancelled] = {"ccTouchesCancelled:withEvent:", "ccTouchCancelled:withEvent:",
                                             kCCTouchCancelledBit};
    return true;
}

void CCTouchDispatcher::forceAddHandler(CCTouchHandler* handler, std::vector<RefPtr<CCTouchHandler>>& array)
{
    // Signed comparison, so the most negative priorities come first; the new
    // handler goes ahead of those of equal priority.
    std::size_t index = 0;
    for (const RefPtr<CCTouchHandler>& h : array) {
        if (h->priority() < handler->priority()) ++index;
        CCAssert(!h->hasDelegate(handler->delegate()), "Delegate already added to touch dispatcher.");
    }
    array.insert(array.begin() + static_cast<std::ptrdiff_t>(index), RefPtr<CCTouchHandler>(handler));
}

void CCTouchDispatcher::addTargetedDelegate(CCTargetedTouchDelegate* delegate, int priority, bool swallowsTouches)
{
    CCTouchHandler* handler = CCTargetedTouchHandler::handlerWithDelegate<CCTargetedTouchHandler>(delegate, priority, swallowsTouches);
    if (locked_ > 0) {
        handlersToAdd_.emplace_back(handler);
        toAdd_ = true;
    } else {
        forceAddHandler(handler, targetedHandlers_);
    }
}

void CCTouchDispatcher::addStandardDelegate(CCStandardTouchDelegate* delegate, int priority)
{
    CCTouchHandler* handler = CCStandardTouchHandler::handlerWithDelegate<CCStandardTouchHandler>(delegate, priority);
    if (locked_ > 0) {
        handlersToAdd_.emplace_back(handler);
        toAdd_ = true;
    } else {
        forceAddHandler(handler, standardHandlers_);
    }
}

void CCTouchDispatcher::forceRemoveDelegate(CCTouchDelegate* delegate)
{
    removeFirstHandlerOf(targetedHandlers_, delegate);
    removeFirstHandlerOf(standardHandlers_, delegate);
}

void CCTouchDispatcher::removeDelegate(CCTouchDelegate* delegate)
{
    if (!delegate) return;
    if (locked_ > 0) {
        // The last request wins: a removal cancels what this delegate queued
        // for addition earlier in the dispatch, and a later addition is queued
        // after it, so an added-then-removed delegate is not left registered
        // and a removed-then-readded one is registered once.
        removeQueuedHandlersOf(delegate);
        handlersToRemove_.push_back({delegate, RefPtr<Object>(dynamic_cast<Object*>(delegate))});
        toRemove_ = true;
    } else {
        forceRemoveDelegate(delegate);
    }
}

void CCTouchDispatcher::claimFor(CCTargetedTouchHandler* handler, host::Touch* touch)
{
    if (!isLeaving(handler)) {
        handler->claim(touch);
        return;
    }
    // Its callback had the delegate taken away and registered again before it
    // claimed: the claim goes with the registration it has now. One taken
    // away for good is forgotten with its handler.
    for (auto it = handlersToAdd_.rbegin(); it != handlersToAdd_.rend(); ++it) {
        if (!(*it)->hasDelegate(handler->delegate())) continue;
        if (auto* next = dynamic_cast<CCTargetedTouchHandler*>(it->get())) next->claim(touch);
        return;
    }
}

bool CCTouchDispatcher::isLeaving(const CCTouchHandler* handler) const
{
    if (toQuit_) return true;
    return std::any_of(handlersToRemove_.begin(), handlersToRemove_.end(),
                       [handler](const PendingRemoval& r) { return handler->hasDelegate(r.delegate); });
}

void CCTouchDispatcher::removeQueuedHandlersOf(CCTouchDelegate* delegate)
{
    std::erase_if(handlersToAdd_, [delegate](const RefPtr<CCTouchHandler>& h) { return h->hasDelegate(delegate); });
    toAdd_ = !handlersToAdd_.empty();
}

void CCTouchDispatcher::forceRemoveAllDelegates()
{
    // Moved out first: a delegate released here may unregister itself again.
    std::vector<RefPtr<CCTouchHandler>> targeted, standard;
    targeted.swap(targetedHandlers_);
    standard.swap(standardHandlers_);
}

void CCTouchDispatcher::removeAllDelegates()
{
    if (locked_ > 0) {
        // Drops what was queued so far; what is added after this call in the
        // same dispatch is registered when the dispatch ends.
        handlersToAdd_.clear();
        toAdd_ = false;
        toQuit_ = true;
    } else {
        forceRemoveAllDelegates();
    }
}

void CCTouchDispatcher::setPriority(int, CCTouchDelegate*)
{
    CCAssert(false, "Set priority no implemented yet. Don't forget to report this bug!");
}

void CCTouchDispatcher::touches(const host::TouchSet& touches, host::TouchEvent* event, unsigned idx)
{
    CCAssert(idx < kCCTouchMax, "Invalid idx value");

    RefPtr<CCTouchDispatcher> keep(this);
    {
        ++locked_;
        // Unlocks also when a delegate's assertion unwinds through here.
        struct Unlock {
            int& depth;
            ~Unlock() { --depth; }
        } unlock{locked_};
        dispatchLocked(touches, event, idx);
    }
    // A nested dispatch leaves the queued work to the outer one.
    if (locked_ == 0) runDeferredWork();
}

void CCTouchDispatcher::dispatchLocked(const host::TouchSet& touches, host::TouchEvent* event, unsigned idx)
{
    const std::size_t targetedCount = targetedHandlers_.size();
    const std::size_t standardCount = standardHandlers_.size();
    // Only when both kinds exist can swallowing change what the standard
    // delegates see.
    const bool needsMutableSet = targetedCount > 0 && standardCount > 0;
    host::TouchSet local;
    host::TouchSet& copy = locked_ >= 1 && locked_ <= kKeptSets ? mutableSets_[locked_ - 1] : local;
    struct Clear {
        host::TouchSet& set;
        ~Clear() { set.clear(); }
    } clear{copy};
    if (needsMutableSet) copy.assign(touches.begin(), touches.end());
    const host::TouchSet& mutableTouches = needsMutableSet ? copy : touches;

    const ccTouchHandlerHelperData& helper = handlerHelperData_[idx];

    if (targetedCount > 0) {
        for (host::Touch* touch : touches) {
            for (const RefPtr<CCTouchHandler>& h : targetedHandlers_) {
                auto* handler = static_cast<CCTargetedTouchHandler*>(h.get());
                // Its claims go with it when the dispatch ends; until then it
                // neither claims nor swallows.
                if (isLeaving(handler)) continue;
                CCTargetedTouchDelegate* delegate = handler->targetedDelegate();
                bool claimed = false;
                if (idx == kCCTouchBegan) {
                    claimed = delegate && delegate->ccTouchBegan(touch, event);
                    if (claimed) claimFor(handler, touch);
                } else if (handler->hasClaimed(touch)) {
                    claimed = true;
                    if ((handler->enabledSelectors() & helper.type) && delegate) {
                        switch (idx) {
                        case kCCTouchMoved: delegate->ccTouchMoved(touch, event); break;
                        case kCCTouchEnded: delegate->ccTouchEnded(touch, event); break;
                        case kCCTouchCancelled: delegate->ccTouchCancelled(touch, event); break;
                        default: break;
                        }
                    }
                    // Forgotten whether or not the delegate implements the phase.
                    if (helper.type & (kCCTouchEndedBit | kCCTouchCancelledBit)) handler->unclaim(touch);
                }
                if (claimed && handler->swallowsTouches()) {
                    if (needsMutableSet) copy.erase(std::remove(copy.begin(), copy.end(), touch), copy.end());
                    break;
                }
            }
        }
    }

    if (standardCount > 0 && !mutableTouches.empty()) {
        for (const RefPtr<CCTouchHandler>& h : standardHandlers_) {
            auto* handler = static_cast<CCStandardTouchHandler*>(h.get());
            if (!(handler->enabledSelectors() & helper.type) || isLeaving(handler)) continue;
            CCStandardTouchDelegate* delegate = handler->standardDelegate();
            if (!delegate) continue;
            switch (idx) {
            case kCCTouchBegan: delegate->ccTouchesBegan(mutableTouches, event); break;
            case kCCTouchMoved: delegate->ccTouchesMoved(mutableTouches, event); break;
            case kCCTouchEnded: delegate->ccTouchesEnded(mutableTouches, event); break;
            case kCCTouchCancelled: delegate->ccTouchesCancelled(mutableTouches, event); break;
            default: break;
            }
        }
    }
}

void CCTouchDispatcher::runDeferredWork()
{
    // The removal of everything first (it dropped the additions queued before
    // it), then removals (they dropped the additions of their delegates queued
    // before them), then additions: the same result as running the requests
    // in call order.
    if (toQuit_) {
        toQuit_ = false;
        forceRemoveAllDelegates();
    }
    if (toRemove_) {
        toRemove_ = false;
        std::vector<PendingRemoval> removals;
        removals.swap(handlersToRemove_);
        for (const PendingRemoval& r : removals) forceRemoveDelegate(r.delegate);
    }
    if (toAdd_) {
        toAdd_ = false;
        std::vector<RefPtr<CCTouchHandler>> additions;
        additions.swap(handlersToAdd_);
        for (const RefPtr<CCTouchHandler>& handler : additions) {
            if (dynamic_cast<CCTargetedTouchHandler*>(handler.get()))
                forceAddHandler(handler, targetedHandlers_);
            else
                forceAddHandler(handler, standardHandlers_);
        }
    }
}

void CCTouchDispatcher::touchesBegan(const host::TouchSet& set, host::TouchEvent* event)
{
    if (dispatchEvents_) touches(set, event, kCCTouchBegan);
}

void CCTouchDispatcher::touchesMoved(const host::TouchSet& set, host::TouchEvent* event)
{
    if (dispatchEvents_) touches(set, event, kCCTouchMoved);
}

void CCTouchDispatcher::touchesEnded(const host::TouchSet& set, host::TouchEvent* event)
{
    if (dispatchEvents_) touches(set, event, kCCTouchEnded);
}

void CCTouchDispatcher::touchesCancelled(const host::TouchSet& set, host::TouchEvent* event)
{
    if (dispatchEvents_) touches(set, event, kCCTouchCancelled);
}
