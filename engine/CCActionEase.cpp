/*
 * Reshapes the progress of a wrapped interval action: a curve's update() turns the linear fraction
 * t into another fraction and hands it to other_->update(). initWithAction() takes over the inner
 * duration and keeps the action in other_, so it has to run before starting, updating, stopping,
 * reversing or copying, which all go through that pointer. reverse() wraps the inner action's
 * reverse in a matching curve, while copyWithZone() wraps a copy of the inner action in the same
 * curve with the same parameter. The elastic and back curves leave the range 0 to 1 on the way, so
 * an inner action, or another ease inside, must cope with such values.
 */
#include "CCActionEase.h"
#include "ccUtils.h"

#include "Assert.h"

#include <cmath>

namespace {

// Scales t from 0..1 to a quarter turn for the sine curves.
constexpr float kHalfPi = 1.5707964f;
using cc::kPi;

// Owned eases of class T around `inner`; nothing is left behind when the
// initialiser refuses a missing inner action.
template <typename T, typename... Parameter>
T* ease(CCActionInterval* inner, Parameter... parameter)
{
    // The caller owns the result, as copyWithZone() requires; the reverse() methods go through
    // actionWithAction() instead.
    T* e = new T;
    try {
        e->initWithAction(inner, parameter...);
    } catch (...) {
        e->release();
        throw;
    }
    return e;
}

// The inner action is copied too, so an ease and its copy never drive the same inner object. The
// autorelease gives up this function's own reference, leaving the new ease's other_ to keep the
// copy alive.
CCActionInterval* ownedCopy(const RefPtr<CCActionInterval>& inner)
{
    return autoreleased(inner->copyWithZone());
}

// x^e, except that a negative base with a fractional exponent (which has no
// real power) gives -(|x|^e) instead of NaN.
float signSafePow(float x, float e)
{
    // Whole exponents go straight to pow, which handles negative bases: (-0.5)^2 = 0.25. With e =
    // 0.5, x = -0.25 takes the other path and gives -0.5. Negative x can occur when this ease sits
    // inside one that undershoots, such as CCEaseBackIn.
    if (x >= 0 || e == std::trunc(e)) return std::pow(x, e);
    return -std::pow(-x, e);
}

} // namespace

// ---------------------------------------------------------------- base

bool CCActionEase::initWithAction(CCActionInterval* action)
{
    // Must come before the next line, which already dereferences the action. This is also where a
    // failed otherReversed() is caught.
    CCAssert(action != nullptr, "Ease: arguments must be non-nil");
    initWithDuration(action->duration());
    other_ = action;
    return true;
}

// The wrapper starts first, so that target_ is set when it is passed on to the inner action.
void CCActionEase::startWithTarget(Object* target)
{
    CCActionInterval::startWithTarget(target);
    other_->startWithTarget(target_);
}

// Undoes the start in opposite order: the inner action stops while the wrapper is still running.
void CCActionEase::stop()
{
    other_->stop();
    CCActionInterval::stop();
}

void CCActionEase::update(float t)
{
    other_->update(t);
}

// Gives null when the inner reverse is null or not an interval action; initWithAction() then
// refuses it.
CCActionInterval* CCActionEase::otherReversed() const
{
    return dynamic_cast<CCActionInterval*>(other_->reverse());
}

CCFiniteTimeAction* CCActionEase::reverse() const
{
    return actionWithAction<CCActionEase>(otherReversed());
}

// Subclasses have to override this: inheriting it would yield a plain CCActionEase, losing both
// the curve and its parameter.
CCActionEase* CCActionEase::copyWithZone() const
{
    return ease<CCActionEase>(ownedCopy(other_));
}

// ---------------------------------------------------------------- rate

bool CCEaseRateAction::initWithAction(CCActionInterval* action, float rate)
{
    CCActionEase::initWithAction(action);
    setRate(rate);
    return true;
}

// A rate of 2 becomes 0.5, and reversing twice leads back to 2, apart from rounding.
CCFiniteTimeAction* CCEaseRateAction::reverse() const
{
    return actionWithAction<CCEaseRateAction>(otherReversed(), 1 / rate_);
}

CCEaseRateAction* CCEaseRateAction::copyWithZone() const
{
    return ease<CCEaseRateAction>(ownedCopy(other_), rate_);
}

// With rate 2, t = 0.5 gives 0.25: a slow start and a fast end for rates above 1, the other way
// round for rates between 0 and 1.
void CCEaseIn::update(float t)
{
    other_->update(signSafePow(t, rate_));
}

// Stays a CCEaseIn and inverts the rate instead of switching class: t^2 is answered by t^0.5,
// which starts fast and ends slowly.
CCFiniteTimeAction* CCEaseIn::reverse() const
{
    return actionWithAction<CCEaseIn>(otherReversed(), 1 / rate_);
}

CCEaseIn* CCEaseIn::copyWithZone() const
{
    return ease<CCEaseIn>(ownedCopy(other_), rate_);
}

// With rate 2, t = 0.25 gives 0.5, so half the way is covered in the first quarter of the time.
void CCEaseOut::update(float t)
{
    other_->update(signSafePow(t, 1 / rate_));
}

CCFiniteTimeAction* CCEaseOut::reverse() const
{
    return actionWithAction<CCEaseOut>(otherReversed(), 1 / rate_);
}

CCEaseOut* CCEaseOut::copyWithZone() const
{
    return ease<CCEaseOut>(ownedCopy(other_), rate_);
}

void CCEaseInOut::update(float t)
{
    // Doubling t lets each half of the time run its own full power curve, scaled to half the
    // distance; the two meet at 0.5.
    const float u = t * 2;
    float f;
    if (u < 1) {
        f = 0.5f * signSafePow(u, rate_);
    } else if (rate_ == std::trunc(rate_)) {
        // Whole rates: the mirrored power, with the sign worked out from the
        // rate's parity so that (u - 2)^rate is always real.
        const float sign = std::fmod(rate_, 2.0f) != 0 ? 1.0f : -1.0f;
        // With rate 2 and t = 0.75, u is 1.5 and sign is -1: -0.5 * (0.25 - 2) = 0.875, the mirror
        // of 0.125 at t = 0.25. An odd rate keeps the sign of u - 2, so there sign is +1.
        f = sign * 0.5f * (std::pow(u - 2, rate_) + sign * 2);
    } else {
        // Fractional rates: the same mirror, 1 - (2 - u)^rate / 2, without
        // raising a negative number to a fractional power.
        f = 1 - 0.5f * signSafePow(2 - u, rate_);
    }
    other_->update(f);
}

CCFiniteTimeAction* CCEaseInOut::reverse() const
{
    // Since f(1 - t) = 1 - f(t), the unchanged rate around the reversed inner action retraces the
    // motion exactly.
    return actionWithAction<CCEaseInOut>(otherReversed(), rate_);
}

CCEaseInOut* CCEaseInOut::copyWithZone() const
{
    return ease<CCEaseInOut>(ownedCopy(other_), rate_);
}

// ---------------------------------------------------------------- exponential

void CCEaseExponentialIn::update(float t)
{
    // The start is tested apart because the formula gives 2^-10 - 0.001 there, slightly below 0.
    // At t = 0.5 it gives 0.03125 - 0.001 = 0.03025.
    other_->update(t == 0 ? 0 : std::exp2(10 * (t - 1)) - 0.001f);
}

CCFiniteTimeAction* CCEaseExponentialIn::reverse() const
{
    return CCEaseExponentialOut::actionWithAction<CCEaseExponentialOut>(otherReversed());
}

CCEaseExponentialIn* CCEaseExponentialIn::copyWithZone() const
{
    return ease<CCEaseExponentialIn>(ownedCopy(other_));
}

void CCEaseExponentialOut::update(float t)
{
    // The formula only reaches 1 - 2^-10, about 0.999, at t = 1, so the end is set exactly to let
    // the inner action finish. At t = 0.5 it gives 0.96875.
    other_->update(t == 1 ? 1 : 1 - std::exp2(-10 * t));
}

CCFiniteTimeAction* CCEaseExponentialOut::reverse() const
{
    return CCEaseExponentialIn::actionWithAction<CCEaseExponentialIn>(otherReversed());
}

CCEaseExponentialOut* CCEaseExponentialOut::copyWithZone() const
{
    return ease<CCEaseExponentialOut>(ownedCopy(other_));
}

void CCEaseExponentialInOut::update(float t)
{
    // Both branches give 0.5 at u = 1, so there is no jump in the middle. The quarter points are
    // 0.015625 and 0.984375, which add up to 1.
    const float u = t * 2;
    if (u < 1)
        other_->update(0.5f * std::exp2(10 * (u - 1)));
    else
        other_->update(0.5f * (2 - std::exp2(-10 * (u - 1))));
}

CCFiniteTimeAction* CCEaseExponentialInOut::reverse() const
{
    return actionWithAction<CCEaseExponentialInOut>(otherReversed());
}

CCEaseExponentialInOut* CCEaseExponentialInOut::copyWithZone() const
{
    return ease<CCEaseExponentialInOut>(ownedCopy(other_));
}

// ---------------------------------------------------------------- sine

void CCEaseSineIn::update(float t)
{
    // At t = 0.5 this gives about 0.293; CCEaseSineOut gives 0.707 there, the remainder to 1,
    // which makes the two exact opposites.
    other_->update(1 - std::cos(t * kHalfPi));
}

CCFiniteTimeAction* CCEaseSineIn::reverse() const
{
    return CCEaseSineOut::actionWithAction<CCEaseSineOut>(otherReversed());
}

CCEaseSineIn* CCEaseSineIn::copyWithZone() const
{
    return ease<CCEaseSineIn>(ownedCopy(other_));
}

void CCEaseSineOut::update(float t)
{
    other_->update(std::sin(t * kHalfPi));
}

CCFiniteTimeAction* CCEaseSineOut::reverse() const
{
    return CCEaseSineIn::actionWithAction<CCEaseSineIn>(otherReversed());
}

CCEaseSineOut* CCEaseSineOut::copyWithZone() const
{
    return ease<CCEaseSineOut>(ownedCopy(other_));
}

void CCEaseSineInOut::update(float t)
{
    // Half a cosine wave, shifted and scaled to run from 0 to 1; t = 0.25 gives about 0.146.
    other_->update(-0.5f * (std::cos(kPi * t) - 1));
}

CCFiniteTimeAction* CCEaseSineInOut::reverse() const
{
    return actionWithAction<CCEaseSineInOut>(otherReversed());
}

CCEaseSineInOut* CCEaseSineInOut::copyWithZone() const
{
    return ease<CCEaseSineInOut>(ownedCopy(other_));
}

// ---------------------------------------------------------------- elastic

bool CCEaseElastic::initWithAction(CCActionInterval* action)
{
    // Hides the base version, so the one-argument factory, which calls initWithAction() on the
    // concrete type, arrives here and sets the period as well.
    return initWithAction(action, 0.3f);
}

bool CCEaseElastic::initWithAction(CCActionInterval* action, float period)
{
    CCActionEase::initWithAction(action);
    // A 0 is stored as it is; the curves replace it on their first update strictly between the
    // ends.
    period_ = period;
    return true;
}

CCFiniteTimeAction* CCEaseElastic::reverse() const
{
    CCAssert(false, "Override me");
    return nullptr;
}

CCEaseElastic* CCEaseElastic::copyWithZone() const
{
    return ease<CCEaseElastic>(ownedCopy(other_), period_);
}

void CCEaseElasticIn::update(float t)
{
    float f = t;
    // The ends bypass the formula, since the decaying wave is not exactly 0 at t = 0.
    if (t != 0 && t != 1) {
        // A period of 0 would divide by zero: the default period stands in.
        if (period_ == 0) period_ = 0.3f;
        // A quarter period of shift puts the sine at -1 when u = 0, so the curve runs into exactly
        // 1. With period 0.3, t = 0.5 gives -2^-5 * 0.5 = -0.015625, a small swing backwards.
        const float s = period_ / 4;
        const float u = t - 1;
        f = -std::exp2(10 * u) * std::sin((u - s) * kPi * 2 / period_);
    }
    other_->update(f);
}

CCFiniteTimeAction* CCEaseElasticIn::reverse() const
{
    return CCEaseElasticOut::actionWithAction<CCEaseElasticOut>(otherReversed(), period_);
}

CCEaseElasticIn* CCEaseElasticIn::copyWithZone() const
{
    return ease<CCEaseElasticIn>(ownedCopy(other_), period_);
}

void CCEaseElasticOut::update(float t)
{
    float f = t;
    if (t != 0 && t != 1) {
        if (period_ == 0) period_ = 0.3f;
        // Here the shift makes the sine -1 at t = 0, so the wave starts from 0 and settles around
        // 1. With period 0.3, t = 0.5 gives 1.015625, past the goal.
        const float s = period_ / 4;
        f = std::exp2(-10 * t) * std::sin((t - s) * kPi * 2 / period_) + 1;
    }
    other_->update(f);
}

CCFiniteTimeAction* CCEaseElasticOut::reverse() const
{
    return CCEaseElasticIn::actionWithAction<CCEaseElasticIn>(otherReversed(), period_);
}

CCEaseElasticOut* CCEaseElasticOut::copyWithZone() const
{
    return ease<CCEaseElasticOut>(ownedCopy(other_), period_);
}

void CCEaseElasticInOut::update(float t)
{
    float f = t;
    if (t != 0 && t != 1) {
        // This curve falls back to a longer period, 0.45, than the 0.3 of the other two.
        if (period_ == 0) period_ = 0.3f * 1.5f;
        const float s = period_ / 4;
        // u runs from -1 to 1; at u = 0 both branches give 0.5, because the shifted sine is -1
        // there.
        const float u = t * 2 - 1;
        if (u < 0)
            f = -0.5f * std::exp2(10 * u) * std::sin((u - s) * kPi * 2 / period_);
        else
            f = std::exp2(-10 * u) * std::sin((u - s) * kPi * 2 / period_) * 0.5f + 1;
    }
    other_->update(f);
}

CCFiniteTimeAction* CCEaseElasticInOut::reverse() const
{
    return actionWithAction<CCEaseElasticInOut>(otherReversed(), period_);
}

CCEaseElasticInOut* CCEaseElasticInOut::copyWithZone() const
{
    return ease<CCEaseElasticInOut>(ownedCopy(other_), period_);
}

// ---------------------------------------------------------------- bounce

float CCEaseBounce::bounceTime(float t) const
{
    // The segment bounds are compared in double precision.
    const double td = t;
    // Four parabolas of equal steepness, each joining the next at height 1. The later ones have
    // their lowest points at 0.75, 0.9375 and 0.984375, so the bounces get smaller.
    if (td < 1 / 2.75) return 7.5625f * t * t;
    if (td < 2 / 2.75) {
        // For t = 0.5, v is about -0.04545 and the result is 0.015625 + 0.75 = 0.765625.
        const float v = t - 0.54545456f;
        return 7.5625f * v * v + 0.75f;
    }
    if (td < 2.5 / 2.75) {
        const float v = t - 0.8181818f;
        return 7.5625f * v * v + 0.9375f;
    }
    const float v = t - 0.95454544f;
    return 7.5625f * v * v + 0.984375f;
}

CCFiniteTimeAction* CCEaseBounce::reverse() const
{
    // CCEaseBounce has no update() of its own, so this reverse, like the class itself, passes t on
    // unchanged.
    return actionWithAction<CCEaseBounce>(otherReversed());
}

CCEaseBounce* CCEaseBounce::copyWithZone() const
{
    return ease<CCEaseBounce>(ownedCopy(other_));
}

void CCEaseBounceIn::update(float t)
{
    // The bounce curve turned around in both time and value: t = 0.5 gives 1 - 0.765625 =
    // 0.234375.
    other_->update(1 - bounceTime(1 - t));
}

CCFiniteTimeAction* CCEaseBounceIn::reverse() const
{
    return CCEaseBounceOut::actionWithAction<CCEaseBounceOut>(otherReversed());
}

CCEaseBounceIn* CCEaseBounceIn::copyWithZone() const
{
    return ease<CCEaseBounceIn>(ownedCopy(other_));
}

void CCEaseBounceOut::update(float t)
{
    other_->update(bounceTime(t));
}

CCFiniteTimeAction* CCEaseBounceOut::reverse() const
{
    return CCEaseBounceIn::actionWithAction<CCEaseBounceIn>(otherReversed());
}

CCEaseBounceOut* CCEaseBounceOut::copyWithZone() const
{
    return ease<CCEaseBounceOut>(ownedCopy(other_));
}

void CCEaseBounceInOut::update(float t)
{
    // The first half is the "in" form and the second the "out" form, each at half height. t = 0.25
    // gives 0.1171875 and t = 0.75 gives 0.8828125.
    if (t < 0.5f)
        other_->update((1 - bounceTime(1 - t * 2)) * 0.5f);
    else
        other_->update(bounceTime(t * 2 - 1) * 0.5f + 0.5f);
}

CCFiniteTimeAction* CCEaseBounceInOut::reverse() const
{
    return actionWithAction<CCEaseBounceInOut>(otherReversed());
}

CCEaseBounceInOut* CCEaseBounceInOut::copyWithZone() const
{
    return ease<CCEaseBounceInOut>(ownedCopy(other_));
}

// ---------------------------------------------------------------- back

void CCEaseBackIn::update(float t)
{
    const float overshoot = 1.70158f;
    // Negative until t = overshoot / (overshoot + 1), about 0.63; t = 0.5 gives about -0.088. At t
    // = 1 the bracket is 1, so the end is reached.
    other_->update(t * t * ((overshoot + 1) * t - overshoot));
}

CCFiniteTimeAction* CCEaseBackIn::reverse() const
{
    return CCEaseBackOut::actionWithAction<CCEaseBackOut>(otherReversed());
}

CCEaseBackIn* CCEaseBackIn::copyWithZone() const
{
    return ease<CCEaseBackIn>(ownedCopy(other_));
}

void CCEaseBackOut::update(float t)
{
    const float overshoot = 1.70158f;
    // Measuring from the end mirrors CCEaseBackIn: t = 0.5 gives about 1.088, beyond the goal,
    // before returning to 1.
    const float u = t - 1;
    other_->update(u * u * ((overshoot + 1) * u + overshoot) + 1);
}

CCFiniteTimeAction* CCEaseBackOut::reverse() const
{
    return CCEaseBackIn::actionWithAction<CCEaseBackIn>(otherReversed());
}

CCEaseBackOut* CCEaseBackOut::copyWithZone() const
{
    return ease<CCEaseBackOut>(ownedCopy(other_));
}

void CCEaseBackInOut::update(float t)
{
    // A larger overshoot than in the single curves, as each half is scaled down by 2: t = 0.25
    // gives about -0.1 and t = 0.75 about 1.1. The halves still meet at 0.5.
    const float overshoot = 1.70158f * 1.525f;
    const float u = t * 2;
    if (u < 1) {
        other_->update(u * u * ((overshoot + 1) * u - overshoot) / 2);
    } else {
        const float v = u - 2;
        other_->update(v * v * ((overshoot + 1) * v + overshoot) / 2 + 1);
    }
}

CCFiniteTimeAction* CCEaseBackInOut::reverse() const
{
    return actionWithAction<CCEaseBackInOut>(otherReversed());
}

CCEaseBackInOut* CCEaseBackInOut::copyWithZone() const
{
    return ease<CCEaseBackInOut>(ownedCopy(other_));
}
