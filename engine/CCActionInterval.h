#pragma once

#include "CCAction.h"
#include "RefPtr.h"

#include <initializer_list>

// An action that lasts a given time. Each frame's delta time is added to the
// elapsed time and turned into a fraction from 0 to 1 for update(). The first
// step after a start does not count its delta time: it applies fraction 0, so
// every interval action shows its start state in the frame after it starts.
class CCActionInterval : public CCFiniteTimeAction {
public:
    CCActionInterval() = default;

    // A new interval action of class T lasting `duration`, held by the
    // release pool: the factory of classes whose only parameter is their
    // duration.
    template <std::derived_from<CCActionInterval> T>
    static T* actionWithDuration(float duration)
    {
        return made<T>([&](T* a) { a->initWithDuration(duration); });
    }

    // A duration of 0 is stored as FLT_EPSILON, so step() never divides by
    // zero and a zero-length action still takes two frames. One that is not a
    // positive finite number (negative, NaN, infinite) is taken as 0.
    bool initWithDuration(float duration);
    // Refused: an interval action needs a duration.
    bool init();

    float elapsed() const { return elapsed_; }

    void startWithTarget(Object* target) override;
    void step(float dt) override;
    bool isDone() const override;
    CCFiniteTimeAction* reverse() const override;
    CCActionInterval* copyWithZone() const override;

    // The multiplier of an effect's amplitude, driven by the amplitude
    // wrappers. Effects with an amplitude override the setter; here both
    // throw EngineException("IntervalAction (Amplitude)", ...).
    virtual void setAmplitudeRate(float amplitudeRate);
    virtual float getAmplitudeRate() const;

protected:
    float elapsed_ = 0;
    bool firstTick_ = true;
};

// Folds a list from the left into pairs made by T::actionOne<T>, up to the
// first null entry.
template <typename T>
CCFiniteTimeAction* foldActions(std::initializer_list<CCFiniteTimeAction*> list)
{
    CCFiniteTimeAction* result = nullptr;
    for (CCFiniteTimeAction* action : list) {
        if (!action) break;
        result = result ? T::template actionOne<T>(result, action) : action;
    }
    return result;
}

// Two actions, one after the other. Only the outermost action is stepped;
// the halves are started, updated and stopped by the sequence itself.
class CCSequence : public CCActionInterval {
public:
    CCSequence() = default;

    template <std::derived_from<CCSequence> T>
    static T* actionOne(CCFiniteTimeAction* one, CCFiniteTimeAction* two)
    {
        return made<T>([&](T* s) { return s->initOne(one, two); });
    }
    // The list folded from the left into nested sequences of class T, up to
    // the first null entry. One action is returned as it is; an empty list
    // (or one that starts with null) gives nullptr.
    template <std::derived_from<CCSequence> T>
    static CCFiniteTimeAction* actions(std::initializer_list<CCFiniteTimeAction*> list) { return foldActions<T>(list); }

    bool initOne(CCFiniteTimeAction* one, CCFiniteTimeAction* two);

    void startWithTarget(Object* target) override;
    void update(float t) override;
    void stop() override;
    CCFiniteTimeAction* reverse() const override;
    CCSequence* copyWithZone() const override;

    CCFiniteTimeAction* first() const { return actions_[0]; }
    CCFiniteTimeAction* second() const { return actions_[1]; }

protected:
    RefPtr<CCFiniteTimeAction> actions_[2];
    float split = 0;  // the first action's share of the whole duration
    int last = -1;    // the half run by the previous update, -1 before the first
};

// Two actions at once; the shorter one is padded with a delay so that both
// last as long as the spawn.
class CCSpawn : public CCActionInterval {
public:
    CCSpawn() = default;

    template <std::derived_from<CCSpawn> T>
    static T* actionOne(CCFiniteTimeAction* one, CCFiniteTimeAction* two)
    {
        return made<T>([&](T* s) { return s->initOne(one, two); });
    }
    // Folded from the left into spawns of class T like CCSequence::actions.
    template <std::derived_from<CCSpawn> T>
    static CCFiniteTimeAction* actions(std::initializer_list<CCFiniteTimeAction*> list) { return foldActions<T>(list); }

    bool initOne(CCFiniteTimeAction* one, CCFiniteTimeAction* two);

    void startWithTarget(Object* target) override;
    void update(float t) override;
    void stop() override;
    CCFiniteTimeAction* reverse() const override;
    CCSpawn* copyWithZone() const override;

    CCFiniteTimeAction* one() const { return one_; }
    CCFiniteTimeAction* two() const { return two_; }

protected:
    RefPtr<CCFiniteTimeAction> one_;  // as run: the shorter of the two is padded
    RefPtr<CCFiniteTimeAction> two_;
};

// An action run a number of times in a row.
class CCRepeat : public CCActionInterval {
public:
    CCRepeat() = default;

    template <std::derived_from<CCRepeat> T>
    static T* actionWithAction(CCFiniteTimeAction* action, unsigned int times)
    {
        return made<T>([&](T* r) { return r->initWithAction(action, times); });
    }
    bool initWithAction(CCFiniteTimeAction* action, unsigned int times);

    void startWithTarget(Object* target) override;
    // `dt` is the fraction of the whole repeat.
    void update(float dt) override;
    bool isDone() const override;
    void stop() override;
    CCFiniteTimeAction* reverse() const override;
    CCRepeat* copyWithZone() const override;

    unsigned int times() const { return times_; }
    unsigned int total() const { return total_; }
    CCFiniteTimeAction* other() const { return other_; }

protected:
    unsigned int times_ = 0;  // runs to make
    unsigned int total_ = 0;  // runs completed
    RefPtr<CCFiniteTimeAction> other_;
};

// An action played backwards: update(t) gives it 1 - t.
class CCReverseTime : public CCActionInterval {
public:
    CCReverseTime() = default;

    template <std::derived_from<CCReverseTime> T>
    static T* actionWithAction(CCFiniteTimeAction* action)
    {
        return made<T>([&](T* r) { return r->initWithAction(action); });
    }
    bool initWithAction(CCFiniteTimeAction* action);

    void startWithTarget(Object* target) override;
    void update(float t) override;
    void stop() override;
    CCFiniteTimeAction* reverse() const override;
    CCReverseTime* copyWithZone() const override;

    CCFiniteTimeAction* other() const { return other_; }

protected:
    RefPtr<CCFiniteTimeAction> other_;
};

// Nothing, for a while.
class CCDelayTime : public CCActionInterval {
public:
    CCDelayTime() = default;

    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCDelayTime* copyWithZone() const override;
};

// The transform and colour actions are interval actions too; whoever needs
// interval actions usually needs those.
#include "CCActionTransform.h"
