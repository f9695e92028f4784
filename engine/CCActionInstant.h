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

    static CCActionInstant* action() { return autoreleased(new CCActionInstant); }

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
    static CCShow* action() { return autoreleased(new CCShow); }
    void startWithTarget(Object* target) override;
    CCFiniteTimeAction* reverse() const override;
    CCShow* copyWithZone() const override { return new CCShow; }
};

class CCHide : public CCActionInstant {
public:
    static CCHide* action() { return autoreleased(new CCHide); }
    void startWithTarget(Object* target) override;
    CCFiniteTimeAction* reverse() const override;
    CCHide* copyWithZone() const override { return new CCHide; }
};

class CCToggleVisibility : public CCActionInstant {
public:
    static CCToggleVisibility* action() { return autoreleased(new CCToggleVisibility); }
    void startWithTarget(Object* target) override;
    CCToggleVisibility* copyWithZone() const override { return new CCToggleVisibility; }
};

// Flips a sprite (any target implementing CCFlipProtocol) horizontally.
class CCFlipX : public CCActionInstant {
public:
    static CCFlipX* actionWithFlipX(bool x);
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
    static CCFlipY* actionWithFlipY(bool y);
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
    static CCPlace* actionWithPosition(CGPoint pos);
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
    static CCCallFunc* actionWithTarget(Object* target, const SEL_CallFunc& selector);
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
    static CCCallFuncN* actionWithTarget(Object* target, const SEL_CallFuncN& selector);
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
    static CCCallFuncND* actionWithTarget(Object* target, const SEL_CallFuncND& selector, void* data);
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
    static CCCallFuncO* actionWithTarget(Object* target, const SEL_MenuHandler& selector, Object* object);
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
    static CCCallBlock* actionWithBlock(std::function<void()> block);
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
    static CCCallBlockN* actionWithBlock(std::function<void(CCNode*)> block);
    bool initWithBlock(std::function<void(CCNode*)> block);
    void startWithTarget(Object* target) override;
    virtual void execute();
    CCCallBlockN* copyWithZone() const override;

protected:
    std::function<void(CCNode*)> block_;
};
