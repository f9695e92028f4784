#include "CCRepeatForever.h"

#include "Assert.h"

bool CCRepeatForever::initWithAction(CCActionInterval* action)
{
    CCAssert(action != nullptr, "RepeatForever: action must be non-nil");
    other_ = action;
    return true;
}

void CCRepeatForever::startWithTarget(Object* target)
{
    CCAction::startWithTarget(target);
    other_->startWithTarget(target);
}

void CCRepeatForever::step(float dt)
{
    other_->step(dt);
    if (other_->isDone()) {
        // Restarted, the inner action's first step applies its start state in
        // this same frame; the overshoot of the finished round is dropped.
        const float diff = other_->duration() + dt - other_->elapsed();
        other_->startWithTarget(target_);
        other_->step(diff);
    }
}

bool CCRepeatForever::isDone() const
{
    return false;
}

CCRepeatForever* CCRepeatForever::reverse() const
{
    auto* inner = dynamic_cast<CCActionInterval*>(other_->reverse());
    return actionWithAction<CCRepeatForever>(inner);
}

CCRepeatForever* CCRepeatForever::copyWithZone() const
{
    auto* copy = new CCRepeatForever;
    copy->initWithAction(autoreleased(other_->copyWithZone()));
    return copy;
}
