#pragma once

#include "CCAction.h"
#include "CGGeometry.h"
#include "RefPtr.h"
#include "Selector.h"

#include <functional>

class CCNode;

// Actions that do their whole work when they start and are done at once.
// Their duration is 0; step() calls update(1), which does nothing.
class CCActionInstant : public CCFiniteTimeAction {
public:
    CCActionInstant() = default;

    bool isDone() const override;
    void step(float dt) override;
    void update(float t) override;
    // A copy of the action (members with a real opposite override it).
    CCFiniteTimeAction* reverse() const override;
    // A plain new action of the same class; no tag and no parameter is
    // copied (members with parameters override it).
    CCActionInstant* copyWithZone() const override;
};

class CCShow : public CCActionInstant {
public:
    void startWithTarget(Object* target) override;
    CCFiniteTimeAction* reverse() const override;
    CCShow* copyWithZone() const override { return new CCShow; }
};

class CCHide : public CCActionInstant {
public:
    void startWithTarget(Object* target) override;
    CCFiniteTimeAction* reverse() const override;
    CCHide* copyWithZone() const override { return new CCHide; }
};

class CCToggleVisibility : public CCActionInstant {
public:
    void startWithTarget(Object* target) override;
    CCToggleVisibility* copyWithZone() const override { return new CCToggleVisibility; }
};

// Flips a sprite (any target implementing CCFlipProtocol) horizontally.
class CCFlipX : public CCActionInstant {
public:
    template <std::derived_from<CCFlipX> T>
    static T* actionWithFlipX(bool x) { return made<T>([&](T* a) { a->initWithFlipX(x); }); }
    bool initWithFlipX(bool x);
    void startWithTarget(Object* target) override;
    CCFiniteTimeAction* reverse() const override;
    CCFlipX* copyWithZone() const override;
    bool isFlipX() const { return flipX; }

protected:
    bool flipX = false;
};

class CCFlipY : public CCActionInstant {
public:
    template <std::derived_from<CCFlipY> T>
    static T* actionWithFlipY(bool y) { return made<T>([&](T* a) { a->initWithFlipY(y); }); }
    bool initWithFlipY(bool y);
    void startWithTarget(Object* target) override;
    CCFiniteTimeAction* reverse() const override;
    CCFlipY* copyWithZone() const override;
    bool isFlipY() const { return flipY; }

protected:
    bool flipY = false;
};

class CCPlace : public CCActionInstant {
public:
    template <std::derived_from<CCPlace> T>
    static T* actionWithPosition(CGPoint pos) { return made<T>([&](T* a) { a->initWithPosition(pos); }); }
    bool initWithPosition(CGPoint pos);
    void startWithTarget(Object* target) override;
    CCPlace* copyWithZone() const override;
    CGPoint placePosition() const { return position; }

protected:
    CGPoint position;
};

// Calls a method of a callback target, which the action holds from its
// initialisation until it is freed.
class CCCallFunc : public CCActionInstant {
public:
    template <std::derived_from<CCCallFunc> T>
    static T* actionWithTarget(Object* target, const SEL_CallFunc& selector)
    {
        return made<T>([&](T* a) { a->initWithTarget(target, selector); });
    }
    bool initWithTarget(Object* target, const SEL_CallFunc& selector);

    void startWithTarget(Object* target) override;
    virtual void execute();
    std::string description() const override;
    CCCallFunc* copyWithZone() const override;

    Object* targetCallback() const { return targetCallback_; }
    // The name of the method called.
    const char* selectorName() const { return selectorName_; }

protected:
    RefPtr<Object> targetCallback_;
    const char* selectorName_ = nullptr;

private:
    SEL_CallFunc selector_;
};

// Calls the method with the node the action runs on.
class CCCallFuncN : public CCCallFunc {
public:
    template <std::derived_from<CCCallFuncN> T>
    static T* actionWithTarget(Object* target, const SEL_CallFuncN& selector)
    {
        return made<T>([&](T* a) { a->initWithTarget(target, selector); });
    }
    bool initWithTarget(Object* target, const SEL_CallFuncN& selector);
    void execute() override;
    CCCallFuncN* copyWithZone() const override;

private:
    SEL_CallFuncN selectorN_;
};

// Calls the method with the node and a pointer of the caller's, which is
// passed through and not owned.
class CCCallFuncND : public CCCallFuncN {
public:
    template <std::derived_from<CCCallFuncND> T>
    static T* actionWithTarget(Object* target, const SEL_CallFuncND& selector, void* data)
    {
        return made<T>([&](T* a) { a->initWithTarget(target, selector, data); });
    }
    bool initWithTarget(Object* target, const SEL_CallFuncND& selector, void* data);
    void execute() override;
    CCCallFuncND* copyWithZone() const override;

    const SEL_CallFuncND& callbackMethod() const { return callbackMethod_; }
    void setCallbackMethod(const SEL_CallFuncND& method) { callbackMethod_ = method; }

protected:
    void* data_ = nullptr;
    SEL_CallFuncND callbackMethod_;
};

// Calls the method with an object, which the action holds.
class CCCallFuncO : public CCCallFunc {
public:
    template <std::derived_from<CCCallFuncO> T>
    static T* actionWithTarget(Object* target, const SEL_MenuHandler& selector, Object* object)
    {
        return made<T>([&](T* a) { a->initWithTarget(target, selector, object); });
    }
    bool initWithTarget(Object* target, const SEL_MenuHandler& selector, Object* object);
    void execute() override;
    CCCallFuncO* copyWithZone() const override;

    Object* object() const { return object_; }

protected:
    RefPtr<Object> object_;

private:
    SEL_MenuHandler selectorO_;
};

// Calls a callable with no argument; the action keeps its own copy.
class CCCallBlock : public CCActionInstant {
public:
    template <std::derived_from<CCCallBlock> T>
    static T* actionWithBlock(std::function<void()> block)
    {
        return made<T>([&](T* a) { a->initWithBlock(std::move(block)); });
    }
    bool initWithBlock(std::function<void()> block);
    void startWithTarget(Object* target) override;
    virtual void execute();
    CCCallBlock* copyWithZone() const override;

protected:
    std::function<void()> block_;
};

// Calls a callable with the node the action runs on.
class CCCallBlockN : public CCActionInstant {
public:
    template <std::derived_from<CCCallBlockN> T>
    static T* actionWithBlock(std::function<void(CCNode*)> block)
    {
        return made<T>([&](T* a) { a->initWithBlock(std::move(block)); });
    }
    bool initWithBlock(std::function<void(CCNode*)> block);
    void startWithTarget(Object* target) override;
    virtual void execute();
    CCCallBlockN* copyWithZone() const override;

protected:
    std::function<void(CCNode*)> block_;
};
