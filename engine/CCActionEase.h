#pragma once

#include "CCActionInterval.h"
#include "RefPtr.h"

// An ease wraps an interval action and reshapes its time: it lasts as long
// as the inner action and, updated with the linear fraction t, updates the
// inner action with f(t). Only the inner action's update() is driven, never
// its own step(). The curves never hand on a NaN: powers of negative bases
// keep their sign, and a period of 0 is replaced by the default.
class CCActionEase : public CCActionInterval {
public:
    CCActionEase() = default;

    template <std::derived_from<CCActionEase> T>
    static T* actionWithAction(CCActionInterval* action) { return made<T>([&](T* a) { a->initWithAction(action); }); }
    bool initWithAction(CCActionInterval* action);

    void startWithTarget(Object* target) override;
    void stop() override;
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCActionEase* copyWithZone() const override;

    CCActionInterval* other() const { return other_; }

protected:
    // The inner action's reverse, as an interval action.
    CCActionInterval* otherReversed() const;

    RefPtr<CCActionInterval> other_;
};

// An ease with an exponent.
class CCEaseRateAction : public CCActionEase {
public:
    CCEaseRateAction() = default;

    // Without a rate the rate is 0 until setRate() gives one.
    using CCActionEase::actionWithAction;
    template <std::derived_from<CCEaseRateAction> T>
    static T* actionWithAction(CCActionInterval* action, float rate)
    {
        return made<T>([&](T* a) { a->initWithAction(action, rate); });
    }
    using CCActionEase::initWithAction;
    bool initWithAction(CCActionInterval* action, float rate);

    // The same curve with the rate 1 / rate around the inner action's reverse.
    CCFiniteTimeAction* reverse() const override;
    CCEaseRateAction* copyWithZone() const override;

    float rate() const { return rate_; }
    void setRate(float rate) { rate_ = rate; }

protected:
    float rate_ = 0;
};

// t^rate
class CCEaseIn : public CCEaseRateAction {
public:
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCEaseIn* copyWithZone() const override;
};

// t^(1/rate)
class CCEaseOut : public CCEaseRateAction {
public:
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCEaseOut* copyWithZone() const override;
};

class CCEaseInOut : public CCEaseRateAction {
public:
    void update(float t) override;
    // The same rate: the curve is its own opposite.
    CCFiniteTimeAction* reverse() const override;
    CCEaseInOut* copyWithZone() const override;
};

class CCEaseExponentialIn : public CCActionEase {
public:
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCEaseExponentialIn* copyWithZone() const override;
};

class CCEaseExponentialOut : public CCActionEase {
public:
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCEaseExponentialOut* copyWithZone() const override;
};

class CCEaseExponentialInOut : public CCActionEase {
public:
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCEaseExponentialInOut* copyWithZone() const override;
};

class CCEaseSineIn : public CCActionEase {
public:
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCEaseSineIn* copyWithZone() const override;
};

class CCEaseSineOut : public CCActionEase {
public:
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCEaseSineOut* copyWithZone() const override;
};

class CCEaseSineInOut : public CCActionEase {
public:
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCEaseSineInOut* copyWithZone() const override;
};

// An ease with an oscillation period (in units of t), 0.3 by default.
class CCEaseElastic : public CCActionEase {
public:
    CCEaseElastic() = default;

    using CCActionEase::actionWithAction;
    template <std::derived_from<CCEaseElastic> T>
    static T* actionWithAction(CCActionInterval* action, float period)
    {
        return made<T>([&](T* a) { a->initWithAction(action, period); });
    }
    bool initWithAction(CCActionInterval* action);
    bool initWithAction(CCActionInterval* action, float period);

    // Refused: only the concrete curves have an opposite.
    CCFiniteTimeAction* reverse() const override;
    CCEaseElastic* copyWithZone() const override;

    float period() const { return period_; }
    void setPeriod(float period) { period_ = period; }

protected:
    float period_ = 0.3f;
};

class CCEaseElasticIn : public CCEaseElastic {
public:
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCEaseElasticIn* copyWithZone() const override;
};

class CCEaseElasticOut : public CCEaseElastic {
public:
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCEaseElasticOut* copyWithZone() const override;
};

class CCEaseElasticInOut : public CCEaseElastic {
public:
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCEaseElasticInOut* copyWithZone() const override;
};

// The bounce curve b(t) and the eases made of it.
class CCEaseBounce : public CCActionEase {
public:
    float bounceTime(float t) const;
    CCFiniteTimeAction* reverse() const override;
    CCEaseBounce* copyWithZone() const override;
};

class CCEaseBounceIn : public CCEaseBounce {
public:
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCEaseBounceIn* copyWithZone() const override;
};

class CCEaseBounceOut : public CCEaseBounce {
public:
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCEaseBounceOut* copyWithZone() const override;
};

class CCEaseBounceInOut : public CCEaseBounce {
public:
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCEaseBounceInOut* copyWithZone() const override;
};

// Curves that pull back before moving (overshoot 1.70158).
class CCEaseBackIn : public CCActionEase {
public:
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCEaseBackIn* copyWithZone() const override;
};

class CCEaseBackOut : public CCActionEase {
public:
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCEaseBackOut* copyWithZone() const override;
};

class CCEaseBackInOut : public CCActionEase {
public:
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCEaseBackInOut* copyWithZone() const override;
};
