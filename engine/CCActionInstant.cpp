/*
 * Carries out one-off changes to a target: visibility, flipping, position or a call to a method or
 * callable. The work happens in startWithTarget(), after the base call has recorded the target,
 * while later steps change nothing. The call actions go through a virtual execute(), which reads
 * the stored callback and, where it needs the node, target_. Actions with parameters copy
 * themselves by running their own initialiser on a new object, so a new parameter has to be added
 * there as well.
 */
#include "CCActionInstant.h"

#include "CCNode.h"
#include "CCProtocols.h"
#include "ClassName.h"
#include "Log.h"

namespace {

using cc::nodeOf;

} // namespace

// ---------------------------------------------------------------- base

bool CCActionInstant::isDone() const
{
    // True even before the start, so whoever runs the action must start it and not rely on this
    // alone.
    return true;
}

void CCActionInstant::step(float)
{
    // The elapsed time is ignored; the fraction is always 1, the end of the action.
    update(1);
}

void CCActionInstant::update(float)
{
    // All the work happens in startWithTarget().
}

CCFiniteTimeAction* CCActionInstant::reverse() const
{
    // The virtual copy keeps the concrete class. For CCToggleVisibility this is a true opposite,
    // since a second toggle restores the first state; for CCPlace it merely places the node at the
    // same point again.
    return autoreleased(copyWithZone());
}

CCActionInstant* CCActionInstant::copyWithZone() const
{
    return new CCActionInstant;
}

// ---------------------------------------------------------------- visibility

void CCShow::startWithTarget(Object* target)
{
    CCActionInstant::startWithTarget(target);
    // A target that yields no node is skipped silently.
    if (CCNode* node = nodeOf(target)) node->setVisible(true);
}

CCFiniteTimeAction* CCShow::reverse() const
{
    // Hides unconditionally: the visibility before the show is not remembered.
    return CCHide::action<CCHide>();
}

void CCHide::startWithTarget(Object* target)
{
    CCActionInstant::startWithTarget(target);
    if (CCNode* node = nodeOf(target)) node->setVisible(false);
}

CCFiniteTimeAction* CCHide::reverse() const
{
    return CCShow::action<CCShow>();
}

void CCToggleVisibility::startWithTarget(Object* target)
{
    CCActionInstant::startWithTarget(target);
    // Reads the state at the moment of starting, so the result depends on what ran before.
    if (CCNode* node = nodeOf(target)) node->setVisible(!node->visible());
}

// ---------------------------------------------------------------- flip

bool CCFlipX::initWithFlipX(bool x)
{
    flipX = x;
    return true;
}

void CCFlipX::startWithTarget(Object* target)
{
    CCActionInstant::startWithTarget(target);
    // Asks for the flip interface, not for a node; targets without it, and a null target, are left
    // alone.
    if (auto* sprite = dynamic_cast<CCFlipProtocol*>(target)) sprite->setFlipX(flipX);
}

CCFiniteTimeAction* CCFlipX::reverse() const
{
    // Flipping sets an absolute state, so the reverse of "flipped" is "not flipped", whatever the
    // sprite showed before.
    return actionWithFlipX<CCFlipX>(!flipX);
}

CCFlipX* CCFlipX::copyWithZone() const
{
    auto* copy = new CCFlipX;
    copy->initWithFlipX(flipX);
    return copy;
}

bool CCFlipY::initWithFlipY(bool y)
{
    flipY = y;
    return true;
}

void CCFlipY::startWithTarget(Object* target)
{
    CCActionInstant::startWithTarget(target);
    if (auto* sprite = dynamic_cast<CCFlipProtocol*>(target)) sprite->setFlipY(flipY);
}

CCFiniteTimeAction* CCFlipY::reverse() const
{
    // Negates the stored flag, so reversing twice gives the original setting.
    return actionWithFlipY<CCFlipY>(!flipY);
}

CCFlipY* CCFlipY::copyWithZone() const
{
    auto* copy = new CCFlipY;
    copy->initWithFlipY(flipY);
    return copy;
}

// ---------------------------------------------------------------- place

bool CCPlace::initWithPosition(CGPoint pos)
{
    position = pos;
    return true;
}

void CCPlace::startWithTarget(Object* target)
{
    CCActionInstant::startWithTarget(target);
    // An absolute position, not an offset; the old one is not kept.
    if (CCNode* node = nodeOf(target)) node->setPosition(position);
}

CCPlace* CCPlace::copyWithZone() const
{
    auto* copy = new CCPlace;
    copy->initWithPosition(position);
    return copy;
}

// ---------------------------------------------------------------- call function

bool CCCallFunc::initWithTarget(Object* target, const SEL_CallFunc& selector)
{
    targetCallback_ = target;
    selector_ = selector;
    selectorName_ = selector.name();
    return true;
}

void CCCallFunc::startWithTarget(Object* target)
{
    CCActionInstant::startWithTarget(target);
    // Being virtual, this reaches the variants' own calls, which therefore need no
    // startWithTarget() of their own. It must follow the base call, because some of them read
    // target_.
    execute();
}

void CCCallFunc::execute()
{
    // Uses the selector without arguments, which the variants never set; each of them has to
    // override this method.
    selector_(targetCallback_);
}

std::string CCCallFunc::description() const
{
    // The address is padded to at least eight hex digits, and a missing selector name prints as
    // empty text, since %s must not get null.
    return stringWithFormat("<%s = %08llX | Tag = %i | target = %s | selector = %s>", classNameOf(this).c_str(),
                            static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)), tag_,
                            classNameOf(targetCallback_).c_str(), selectorName_ ? selectorName_ : "");
}

CCCallFunc* CCCallFunc::copyWithZone() const
{
    auto* copy = new CCCallFunc;
    // The copy calls the same callback object, which is shared and not duplicated.
    copy->initWithTarget(targetCallback_, selector_);
    return copy;
}

bool CCCallFuncN::initWithTarget(Object* target, const SEL_CallFuncN& selector)
{
    targetCallback_ = target;
    selectorN_ = selector;
    selectorName_ = selector.name();
    return true;
}

void CCCallFuncN::execute()
{
    // Two different objects: the method is called on the callback target, and the node the action
    // runs on is its argument.
    selectorN_(targetCallback_, nodeOf(target_));
}

CCCallFuncN* CCCallFuncN::copyWithZone() const
{
    auto* copy = new CCCallFuncN;
    copy->initWithTarget(targetCallback_, selectorN_);
    return copy;
}

bool CCCallFuncND::initWithTarget(Object* target, const SEL_CallFuncND& selector, void* data)
{
    targetCallback_ = target;
    selectorName_ = selector.name();
    callbackMethod_ = selector;
    data_ = data;
    return true;
}

void CCCallFuncND::execute()
{
    // The data pointer goes through untouched, so the caller must keep what it points to alive
    // until the action, and any copy of it, has run.
    callbackMethod_(targetCallback_, nodeOf(target_), data_);
}

CCCallFuncND* CCCallFuncND::copyWithZone() const
{
    auto* copy = new CCCallFuncND;
    copy->initWithTarget(targetCallback_, callbackMethod_, data_);
    return copy;
}

bool CCCallFuncO::initWithTarget(Object* target, const SEL_MenuHandler& selector, Object* object)
{
    targetCallback_ = target;
    selectorO_ = selector;
    selectorName_ = selector.name();
    object_ = object;
    return true;
}

void CCCallFuncO::execute()
{
    // Passes the stored object and not the node; target_ plays no part here.
    selectorO_(targetCallback_, object_);
}

CCCallFuncO* CCCallFuncO::copyWithZone() const
{
    auto* copy = new CCCallFuncO;
    // The copy holds the same object as the original.
    copy->initWithTarget(targetCallback_, selectorO_, object_);
    return copy;
}

// ---------------------------------------------------------------- call block

bool CCCallBlock::initWithBlock(std::function<void()> block)
{
    block_ = std::move(block);
    return true;
}

void CCCallBlock::startWithTarget(Object* target)
{
    CCActionInstant::startWithTarget(target);
    execute();
}

void CCCallBlock::execute()
{
    // Calling an empty std::function would throw, so an action without a block does nothing.
    if (block_) block_();
}

CCCallBlock* CCCallBlock::copyWithZone() const
{
    auto* copy = new CCCallBlock;
    // Copies the callable with its captured values; whatever it captured by pointer or reference
    // stays shared.
    copy->initWithBlock(block_);
    return copy;
}

bool CCCallBlockN::initWithBlock(std::function<void(CCNode*)> block)
{
    block_ = std::move(block);
    return true;
}

void CCCallBlockN::startWithTarget(Object* target)
{
    // Has to come first, as execute() takes the node from target_.
    CCActionInstant::startWithTarget(target);
    execute();
}

void CCCallBlockN::execute()
{
    // The node is looked up at the time of the call, so a copy run on another target passes that
    // target's node.
    if (block_) block_(nodeOf(target_));
}

CCCallBlockN* CCCallBlockN::copyWithZone() const
{
    auto* copy = new CCCallBlockN;
    copy->initWithBlock(block_);
    return copy;
}
