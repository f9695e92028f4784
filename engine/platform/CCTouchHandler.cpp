/*
 * Sets up touch registrations and keeps each targeted one's list of claimed touches. Initialising
 * stores the delegate and priority in the base class, then the standard or targeted variant asks
 * the delegate which phases it wants and keeps the answer as a bit mask. Claimed touches are
 * compared by address and held by reference until they are unclaimed.
 */
#include "CCTouchHandler.h"

#include "Assert.h"

#include <algorithm>

bool CCTouchHandler::initWithDelegate(CCTouchDelegate* delegate, int priority)
{
    CCAssert(delegate != nullptr, "Touch delegate may not be nil");
    setDelegate(delegate);
    priority_ = priority;
    enabledSelectors_ = 0;
    return true;
}

void CCTouchHandler::setDelegate(CCTouchDelegate* delegate)
{
    delegate_ = delegate;
    // Null when the delegate is not an Object: nothing here then keeps it alive, so it has to be
    // removed before it dies. This comes after delegate_ is set because dropping the old reference
    // may destroy the old delegate.
    retainedDelegate_ = dynamic_cast<Object*>(delegate);
}

bool CCTouchHandler::hasDelegate(const CCTouchDelegate* delegate) const
{
    // The same object may be reached through either delegate interface:
    // compare whole objects, not interface addresses.
    if (!delegate || !delegate_) return false;
    // A cast to void* gives the address of the complete object. A layer that is both a standard
    // and a targeted delegate has two interface addresses but one such address, so either pointer
    // matches.
    return dynamic_cast<const void*>(delegate) == dynamic_cast<const void*>(delegate_);
}

bool CCStandardTouchHandler::initWithDelegate(CCTouchDelegate* delegate, int priority)
{
    if (!CCTouchHandler::initWithDelegate(delegate, priority)) return false;
    // A delegate without the standard interface gives null here and keeps the mask at 0, so no
    // phase is enabled.
    if (CCStandardTouchDelegate* d = standardDelegate()) enabledSelectors_ = d->standardTouchPhases() & kCCTouchAllBits;
    return true;
}

bool CCTargetedTouchHandler::initWithDelegate(CCTouchDelegate* delegate, int priority, bool swallowsTouches)
{
    if (!CCTouchHandler::initWithDelegate(delegate, priority)) return false;
    claimedTouches_.clear();
    claimedTouches_.reserve(2);
    swallowsTouches_ = swallowsTouches;
    if (CCTargetedTouchDelegate* d = targetedDelegate()) enabledSelectors_ = d->targetedTouchPhases() & kCCTouchAllBits;
    return true;
}

bool CCTargetedTouchHandler::hasClaimed(const host::Touch* touch) const
{
    return std::any_of(claimedTouches_.begin(), claimedTouches_.end(),
                       [touch](const RefPtr<host::Touch>& t) { return t.get() == touch; });
}

void CCTargetedTouchHandler::claim(host::Touch* touch)
{
    // A touch claimed twice is stored once.
    if (!hasClaimed(touch)) claimedTouches_.emplace_back(touch);
}

void CCTargetedTouchHandler::unclaim(const host::Touch* touch)
{
    claimedTouches_.erase(std::remove_if(claimedTouches_.begin(), claimedTouches_.end(),
                                         [touch](const RefPtr<host::Touch>& t) { return t.get() == touch; }),
                          claimedTouches_.end());
}
