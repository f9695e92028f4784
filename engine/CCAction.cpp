/*
 * Supplies the defaults of an action's life cycle: starting records the target in two pointers,
 * stopping clears one of them, and a base action is done at once. Stepping or updating it only
 * logs a reminder to override.
 */
#include "CCAction.h"

#include "ClassName.h"
#include "Log.h"

#include <cstdint>

void CCAction::startWithTarget(Object* target)
{
    originalTarget_ = target_ = target;
}

void CCAction::stop()
{
    target_ = nullptr;
}

bool CCAction::isDone() const
{
    return true;
}

void CCAction::step(float)
{
    CCLog("[Action step]. override me");
}

void CCAction::update(float)
{
    CCLog("[Action update]. override me");
}

CCAction* CCAction::copyWithZone() const
{
    auto* copy = new CCAction;
    copy->setTag(tag_);
    return copy;
}

CCAction* CCAction::copy() const
{
    // The virtual call makes the subclass's own kind of object, so copy() itself needs no
    // override.
    return autoreleased(copyWithZone());
}

std::string CCAction::description() const
{
    return stringWithFormat("<%s = %08llX | Tag = %i>", classNameOf(this).c_str(),
                            static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)), tag_);
}

CCFiniteTimeAction* CCFiniteTimeAction::reverse() const
{
    return nullptr;
}

CCFiniteTimeAction* CCFiniteTimeAction::copyWithZone() const
{
    auto* copy = new CCFiniteTimeAction;
    copy->setTag(tag_);
    return copy;
}
