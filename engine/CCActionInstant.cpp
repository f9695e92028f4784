#include "CCActionInstant.h"

#include "CCNode.h"
#include "CCProtocols.h"
#include "ClassName.h"
#include "Log.h"

namespace {

CCNode* nodeOf(Object* target)
{
    return dynamic_cast<CCNode*>(target);
}

} // namespace

// ---------------------------------------------------------------- base

bool CCActionInstant::isDone() const
{
    return true;
}

void CCActionInstant::step(float)
{
    update(1);
}

void CCActionInstant::update(float)
{
    // All the work happens in startWithTarget().
}

CCFiniteTimeAction* CCActionInstant::reverse() const
{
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
    if (CCNode* node = nodeOf(target)) node->setVisible(true);
}

CCFiniteTimeAction* CCShow::reverse() const
{
    return CCHide::action();
}

void CCHide::startWithTarget(Object* target)
{
    CCActionInstant::startWithTarget(target);
    if (CCNode* node = nodeOf(target)) node->setVisible(false);
}

CCFiniteTimeAction* CCHide::reverse() const
{
    return CCShow::action();
}

void CCToggleVisibility::startWithTarget(Object* target)
{
    CCActionInstant::startWithTarget(target);
    if (CCNode* node = nodeOf(target)) node->setVisible(!node->visible());
}

// ---------------------------------------------------------------- flip

CCFlipX* CCFlipX::actionWithFlipX(bool x)
{
    auto* action = new CCFlipX;
    action->initWithFlipX(x);
    return autoreleased(action);
}

bool CCFlipX::initWithFlipX(bool x)
{
    flipX = x;
    return true;
}

void CCFlipX::startWithTarget(Object* target)
{
    CCActionInstant::startWithTarget(target);
    if (auto* sprite = dynamic_cast<CCFlipProtocol*>(target)) sprite->setFlipX(flipX);
}

CCFiniteTimeAction* CCFlipX::reverse() const
{
    return actionWithFlipX(!flipX);
}

CCFlipX* CCFlipX::copyWithZone() const
{
    auto* copy = new CCFlipX;
    copy->initWithFlipX(flipX);
    return copy;
}

CCFlipY* CCFlipY::actionWithFlipY(bool y)
{
    auto* action = new CCFlipY;
    action->initWithFlipY(y);
    return autoreleased(action);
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
    return actionWithFlipY(!flipY);
}

CCFlipY* CCFlipY::copyWithZone() const
{
    auto* copy = new CCFlipY;
    copy->initWithFlipY(flipY);
    return copy;
}

// ---------------------------------------------------------------- place

CCPlace* CCPlace::actionWithPosition(CGPoint pos)
{
    auto* action = new CCPlace;
    action->initWithPosition(pos);
    return autoreleased(action);
}

bool CCPlace::initWithPosition(CGPoint pos)
{
    position = pos;
    return true;
}

void CCPlace::startWithTarget(Object* target)
{
    CCActionInstant::startWithTarget(target);
    if (CCNode* node = nodeOf(target)) node->setPosition(position);
}

CCPlace* CCPlace::copyWithZone() const
{
    auto* copy = new CCPlace;
    copy->initWithPosition(position);
    return copy;
}

// ---------------------------------------------------------------- call function

CCCallFunc* CCCallFunc::actionWithTarget(Object* target, const SEL_CallFunc& selector)
{
    auto* action = new CCCallFunc;
    action->initWithTarget(target, selector);
    return autoreleased(action);
}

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
    execute();
}

void CCCallFunc::execute()
{
    selector_(targetCallback_);
}

std::string CCCallFunc::description() const
{
    return stringWithFormat("<%s = %08llX | Tag = %i | target = %s | selector = %s>", classNameOf(this).c_str(),
                            static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)), tag_,
                            classNameOf(targetCallback_).c_str(), selectorName_ ? selectorName_ : "");
}

CCCallFunc* CCCallFunc::copyWithZone() const
{
    auto* copy = new CCCallFunc;
    copy->initWithTarget(targetCallback_, selector_);
    return copy;
}

CCCallFuncN* CCCallFuncN::actionWithTarget(Object* target, const SEL_CallFuncN& selector)
{
    auto* action = new CCCallFuncN;
    action->initWithTarget(target, selector);
    return autoreleased(action);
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
    selectorN_(targetCallback_, nodeOf(target_));
}

CCCallFuncN* CCCallFuncN::copyWithZone() const
{
    auto* copy = new CCCallFuncN;
    copy->initWithTarget(targetCallback_, selectorN_);
    return copy;
}

CCCallFuncND* CCCallFuncND::actionWithTarget(Object* target, const SEL_CallFuncND& selector, void* data)
{
    auto* action = new CCCallFuncND;
    action->initWithTarget(target, selector, data);
    return autoreleased(action);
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
    callbackMethod_(targetCallback_, nodeOf(target_), data_);
}

CCCallFuncND* CCCallFuncND::copyWithZone() const
{
    auto* copy = new CCCallFuncND;
    copy->initWithTarget(targetCallback_, callbackMethod_, data_);
    return copy;
}

CCCallFuncO* CCCallFuncO::actionWithTarget(Object* target, const SEL_MenuHandler& selector, Object* object)
{
    auto* action = new CCCallFuncO;
    action->initWithTarget(target, selector, object);
    return autoreleased(action);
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
    selectorO_(targetCallback_, object_);
}

CCCallFuncO* CCCallFuncO::copyWithZone() const
{
    auto* copy = new CCCallFuncO;
    copy->initWithTarget(targetCallback_, selectorO_, object_);
    return copy;
}

// ---------------------------------------------------------------- call block

CCCallBlock* CCCallBlock::actionWithBlock(std::function<void()> block)
{
    auto* action = new CCCallBlock;
    action->initWithBlock(std::move(block));
    return autoreleased(action);
}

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
    if (block_) block_();
}

CCCallBlock* CCCallBlock::copyWithZone() const
{
    auto* copy = new CCCallBlock;
    copy->initWithBlock(block_);
    return copy;
}

CCCallBlockN* CCCallBlockN::actionWithBlock(std::function<void(CCNode*)> block)
{
    auto* action = new CCCallBlockN;
    action->initWithBlock(std::move(block));
    return autoreleased(action);
}

bool CCCallBlockN::initWithBlock(std::function<void(CCNode*)> block)
{
    block_ = std::move(block);
    return true;
}

void CCCallBlockN::startWithTarget(Object* target)
{
    CCActionInstant::startWithTarget(target);
    execute();
}

void CCCallBlockN::execute()
{
    if (block_) block_(nodeOf(target_));
}

CCCallBlockN* CCCallBlockN::copyWithZone() const
{
    auto* copy = new CCCallBlockN;
    copy->initWithBlock(block_);
    return copy;
}
