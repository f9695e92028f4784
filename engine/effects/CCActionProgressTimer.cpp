/*
 * Moves a progress timer's percentage in a straight line as an interval action runs. One action
 * reads its start value from the timer in startWithTarget, so that must run before update; the
 * other is given both ends and can therefore be reversed. Targets of another type are left alone,
 * because the cast gives null.
 */
#include "CCActionProgressTimer.h"

#include "CCProgressTimer.h"

namespace {

CCProgressTimer* timerOf(Object* target) { return dynamic_cast<CCProgressTimer*>(target); }

} // namespace

bool CCProgressTo::initWithDuration(float duration, float percent)
{
    CCActionInterval::initWithDuration(duration);
    to_ = percent;
    return true;
}

CCProgressTo* CCProgressTo::copyWithZone() const
{
    auto* copy = new CCProgressTo;
    copy->initWithDuration(duration_, to_);
    return copy;
}

void CCProgressTo::startWithTarget(Object* target)
{
    CCActionInterval::startWithTarget(target);
    CCProgressTimer* timer = timerOf(target);
    from_ = timer ? timer->percentage() : 0;
    // A full timer runs again from empty.
    if (from_ == 100) from_ = 0;
}

void CCProgressTo::update(float t)
{
    // From 20 to 80, t = 0.5 sets 20 + 60 * 0.5 = 50.
    if (CCProgressTimer* timer = timerOf(target_)) timer->setPercentage(from_ + (to_ - from_) * t);
}

bool CCProgressFromTo::initWithDuration(float duration, float fromPercentage, float toPercentage)
{
    CCActionInterval::initWithDuration(duration);
    to_ = toPercentage;
    from_ = fromPercentage;
    return true;
}

CCProgressFromTo* CCProgressFromTo::copyWithZone() const
{
    auto* copy = new CCProgressFromTo;
    copy->initWithDuration(duration_, from_, to_);
    return copy;
}

CCFiniteTimeAction* CCProgressFromTo::reverse() const { return actionWithDuration<CCProgressFromTo>(duration_, to_, from_); }

void CCProgressFromTo::update(float t)
{
    if (CCProgressTimer* timer = timerOf(target_)) timer->setPercentage(from_ + (to_ - from_) * t);
}
