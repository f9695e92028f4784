#include "CCSpeed.h"

#include "Assert.h"

#include <cfloat>

bool CCSpeed::initWithAction(CCActionInterval* action, float speed)
{
    CCAssert(action != nullptr, "Speed: action must be non-nil");
    other_ = action;
    speed_ = speed;
    return true;
}

void CCSpeed::startWithTarget(Object* target)
{
    CCAction::startWithTarget(target);
    other_->startWithTarget(target);
}

void CCSpeed::stop()
{
    other_->stop();
    CCAction::stop();
}

void CCSpeed::step(float dt)
{
    // A speed that is not a finite number >= 0 holds the action where it is,
    // as speed 0 does, rather than running it backwards or never ending it.
    const float speed = speed_ >= 0 && speed_ <= FLT_MAX ? speed_ : 0;
    other_->step(dt * speed);
}

bool CCSpeed::isDone() const
{
    return other_->isDone();
}

CCSpeed* CCSpeed::reverse() const
{
    auto* inner = dynamic_cast<CCActionInterval*>(other_->reverse());
    return actionWithAction<CCSpeed>(inner, speed_);
}

CCSpeed* CCSpeed::copyWithZone() const
{
    auto* copy = new CCSpeed;
    copy->initWithAction(autoreleased(other_->copyWithZone()), speed_);
    return copy;
}
