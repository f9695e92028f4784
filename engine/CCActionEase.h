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

    static CCActionEase* actionWithAction(CCActionInterval* action);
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
    static CCEaseRateAction* actionWithAction(CCActionInterval* action);
    static CCEaseRateAction* actionWithAction(CCActionInterval* action, float rate);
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
    static CCEaseIn* actionWithAction(CCActionInterval* action);
    static CCEaseIn* actionWithAction(CCActionInterval* action, float rate);
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCEaseIn* copyWithZone() const override;
};

// t^(1/rate)
class CCEaseOut : public CCEaseRateAction {
public:
    static CCEaseOut* actionWithAction(CCActionInterval* action);
    static CCEaseOut* actionWithAction(CCActionInterval* action, float rate);
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCEaseOut* copyWithZone() const override;
};

class CCEaseInOut : public CCEaseRateAction {
public:
    static CCEaseInOut* actionWithAction(CCActionInterval* action);
    static CCEaseInOut* actionWithAction(CCActionInterval* action, float rate);
    void update(float t) override;
    // The same rate: the curve is its own opposite.
    CCFiniteTimeAction* reverse() const override;
    CCEaseInOut* copyWithZone() const override;
};

class CCEaseExponentialIn : public CCActionEase {
public:
    static CCEaseExponentialIn* actionWithAction(CCActionInterval* action);
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCEaseExponentialIn* copyWithZone() const override;
};

class CCEaseExponentialOut : public CCActionEase {
public:
    static CCEaseExponentialOut* actionWithAction(CCActionInterval* action);
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCEaseExponentialOut* copyWithZone() const override;
};

class CCEaseExponentialInOut : public CCActionEase {
public:
    static CCEaseExponentialInOut* actionWithAction(CCActionInterval* action);
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCEaseExponentialInOut* copyWithZone() const override;
};

class CCEaseSineIn : public CCActionEase {
public:
    static CCEaseSineIn* actionWithAction(CCActionInterval* action);
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCEaseSineIn* copyWithZone() const override;
};

class CCEaseSineOut : public CCActionEase {
public:
    static CCEaseSineOut* actionWithAction(CCActionInterval* action);
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCEaseSineOut* copyWithZone() const override;
};

class CCEaseSineInOut : public CCActionEase {
public:
    static CCEaseSineInOut* actionWithAction(CCActionInterval* action);
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCEaseSineInOut* copyWithZone() const override;
};

// An ease with an oscillation period (in units of t), 0.3 by default.
class CCEaseElastic : public CCActionEase {
public:
    CCEaseElastic() = default;

    static CCEaseElastic* actionWithAction(CCActionInterval* action);
    static CCEaseElastic* actionWithAction(CCActionInterval* action, float period);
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
    static CCEaseElasticIn* actionWithAction(CCActionInterval* action);
    static CCEaseElasticIn* actionWithAction(CCActionInterval* action, float period);
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCEaseElasticIn* copyWithZone() const override;
};

class CCEaseElasticOut : public CCEaseElastic {
public:
    static CCEaseElasticOut* actionWithAction(CCActionInterval* action);
    static CCEaseElasticOut* actionWithAction(CCActionInterval* action, float period);
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCEaseElasticOut* copyWithZone() const override;
};

class CCEaseElasticInOut : public CCEaseElastic {
public:
    static CCEaseElasticInOut* actionWithAction(CCActionInterval* action);
    static CCEaseElasticInOut* actionWithAction(CCActionInterval* action, float period);
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCEaseElasticInOut* copyWithZone() const override;
};

// The bounce curve b(t) and the eases made of it.
class CCEaseBounce : public CCActionEase {
public:
    static CCEaseBounce* actionWithAction(CCActionInterval* action);
    float bounceTime(float t) const;
    CCFiniteTimeAction* reverse() const override;
    CCEaseBounce* copyWithZone() const override;
};

class CCEaseBounceIn : public CCEaseBounce {
public:
    static CCEaseBounceIn* actionWithAction(CCActionInterval* action);
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCEaseBounceIn* copyWithZone() const override;
};

class CCEaseBounceOut : public CCEaseBounce {
public:
    static CCEaseBounceOut* actionWithAction(CCActionInterval* action);
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCEaseBounceOut* copyWithZone() const override;
};

class CCEaseBounceInOut : public CCEaseBounce {
public:
    static CCEaseBounceInOut* actionWithAction(CCActionInterval* action);
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCEaseBounceInOut* copyWithZone() const override;
};

// Curves that pull back before moving (overshoot 1.70158).
class CCEaseBackIn : public CCActionEase {
public:
    static CCEaseBackIn* actionWithAction(CCActionInterval* action);
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCEaseBackIn* copyWithZone() const override;
};

class CCEaseBackOut : public CCActionEase {
public:
    static CCEaseBackOut* actionWithAction(CCActionInterval* action);
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCEaseBackOut* copyWithZone() const override;
};

class CCEaseBackInOut : public CCActionEase {
public:
    static CCEaseBackInOut* actionWithAction(CCActionInterval* action);
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCEaseBackInOut* copyWithZone() const override;
};
