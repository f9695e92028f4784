/*
 * Holds what the dispatcher needs to know about one registered delegate: who it is, its priority,
 * the phases it wants and, for a targeted one, the touches it has claimed. A base handler carries
 * the common part; two subclasses narrow the delegate to its standard or targeted interface and
 * read the phase mask from it. Handlers come from handlerWithDelegate, which creates and
 * initialises in one step.
 */
#pragma once

#include "CCTouchDelegateProtocol.h"
#include "HostTouch.h"
#include "Object.h"
#include "RefPtr.h"

#include <vector>

// One registration of one delegate with the touch dispatcher. The handler
// keeps the delegate alive (when it is a reference-counted object) until it
// is removed.
class CCTouchHandler : public Object {
public:
    // T picks the handler class; initWithDelegate is virtual, so a standard handler also loads its
    // phase mask here.
    template <std::derived_from<CCTouchHandler> T>
    static T* handlerWithDelegate(CCTouchDelegate* delegate, int priority)
    {
        return made<T>([&](T* h) { return h->initWithDelegate(delegate, priority); });
    }
    virtual bool initWithDelegate(CCTouchDelegate* delegate, int priority);

    CCTouchDelegate* delegate() const { return delegate_; }
    // Replaces the delegate and its reference but leaves enabledSelectors_ as the former delegate
    // set it.
    void setDelegate(CCTouchDelegate* delegate);
    int priority() const { return priority_; }
    // Stores the number and nothing more; moving the handler within a sorted list is up to the
    // caller.
    void setPriority(int priority) { priority_ = priority; }
    int enabledSelectors() const { return enabledSelectors_; }
    void setEnabledSelectors(int bits) { enabledSelectors_ = bits; }

    // Whether this handler's delegate is the object `delegate` is part of.
    bool hasDelegate(const CCTouchDelegate* delegate) const;

protected:
    // The pointer used for calls and casts; retainedDelegate_ beside it only manages lifetime.
    CCTouchDelegate* delegate_ = nullptr;
    RefPtr<Object> retainedDelegate_;   // the same object, counted
    int priority_ = 0;
    // One bit per phase; 0 until a subclass has asked its delegate.
    int enabledSelectors_ = 0;
};

class CCStandardTouchHandler : public CCTouchHandler {
public:
    bool initWithDelegate(CCTouchDelegate* delegate, int priority) override;
    // Cast anew on each call; null if the delegate lacks this interface.
    CCStandardTouchDelegate* standardDelegate() const { return dynamic_cast<CCStandardTouchDelegate*>(delegate_); }
};

class CCTargetedTouchHandler : public CCTouchHandler {
public:
    // Hides the two-argument form of the base class, so a targeted handler cannot be made by this
    // name without saying whether it swallows.
    template <std::derived_from<CCTargetedTouchHandler> T>
    static T* handlerWithDelegate(CCTouchDelegate* delegate, int priority, bool swallowsTouches)
    {
        return made<T>([&](T* h) { return h->initWithDelegate(delegate, priority, swallowsTouches); });
    }
    bool initWithDelegate(CCTouchDelegate* delegate, int priority, bool swallowsTouches);
    CCTargetedTouchDelegate* targetedDelegate() const { return dynamic_cast<CCTargetedTouchDelegate*>(delegate_); }

    bool swallowsTouches() const { return swallowsTouches_; }
    void setSwallowsTouches(bool swallows) { swallowsTouches_ = swallows; }
    const std::vector<RefPtr<host::Touch>>& claimedTouches() const { return claimedTouches_; }

    bool hasClaimed(const host::Touch* touch) const;
    void claim(host::Touch* touch);
    void unclaim(const host::Touch* touch);

private:
    bool swallowsTouches_ = false;
    // Counted references, so a claimed touch outlives the event that brought it, until unclaim or
    // the end of the handler.
    std::vector<RefPtr<host::Touch>> claimedTouches_;
};
