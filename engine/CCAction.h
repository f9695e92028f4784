#pragma once

#include "Object.h"

#include <string>

class CCNode;

// The tag of an action that has none.
inline constexpr int kCCActionTagInvalid = -1;

// An action changes a target over time. It does nothing until the action
// manager runs it: the manager starts it on a target, steps it once a frame,
// asks whether it is done, and stops and releases it when it is. Containers
// drive their inner actions through the same operations.
//
// The target is any object (nodes in practice; the audio faders run on sound
// objects). An action never holds a reference to its target.
//
// Every concrete subclass overrides copyWithZone() to make an object of its
// own class with the same parameters (inner actions copied, not shared).
class CCAction : public Object {
public:
    CCAction() = default;  // no target, tag kCCActionTagInvalid

    // A new action of class T with nothing to initialise, held by the release pool.
    template <std::derived_from<CCAction> T>
    static T* action() { return made<T>([](T*) {}); }

    // Called once when the action starts on a target; subclasses call the
    // base first, then record their start state from the target.
    virtual void startWithTarget(Object* target);
    // Called once when the action ends; the target becomes none, the
    // original target is kept.
    virtual void stop();
    // Asked by the manager after each step. The base is always done.
    virtual bool isDone() const;
    // One frame (dt in seconds, already scaled by the scheduler's time scale).
    virtual void step(float dt);
    // Applies the state at time fraction t (0 at the start, 1 at the end).
    virtual void update(float t);

    // A new, unstarted action with the same parameters, owned by the caller
    // (reference count 1). copy() hands the same to the release pool.
    virtual CCAction* copyWithZone() const;
    CCAction* copy() const;

    virtual std::string description() const;

    Object* target() const { return target_; }
    Object* originalTarget() const { return originalTarget_; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

protected:
    Object* originalTarget_ = nullptr;  // not retained; survives stop()
    Object* target_ = nullptr;          // not retained; none before start and after stop
    int tag_ = kCCActionTagInvalid;
};

// An action with a duration: the base of the instant and interval actions.
class CCFiniteTimeAction : public CCAction {
public:
    CCFiniteTimeAction() = default;

    float duration() const { return duration_; }
    void setDuration(float duration) { duration_ = duration; }

    // The action doing the opposite change, held by the release pool; none
    // for an action that has no reverse.
    virtual CCFiniteTimeAction* reverse() const;

    CCFiniteTimeAction* copyWithZone() const override;

protected:
    float duration_ = 0;
};
