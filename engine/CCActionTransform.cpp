/*
 * Animates a target's rotation, position, scale, visibility, opacity and colour. In general
 * initWithDuration() stores the goal or the change, startWithTarget() records the target's present
 * state, and update() computes start plus change times the fraction. Nothing accumulates between
 * updates, so the fraction may skip, repeat or run backwards, but an action that records a start
 * must be started before it is updated. Actions with an absolute goal work out their change afresh
 * at each start, while relative ones keep the change they were given. A target without the needed
 * interface is left untouched.
 */
#include "CCActionTransform.h"

#include "CCNode.h"
#include "CCProtocols.h"

#include <cmath>

namespace {

using cc::nodeOf;

// Gives null for a null target or one that does not implement the protocol, so callers test the
// result before use. Object and the protocol need not be related: the dynamic cast looks at the
// target's real class.
CCRGBAProtocol* rgbaOf(Object* target)
{
    return dynamic_cast<CCRGBAProtocol*>(target);
}

// Builds the result of copyWithZone(). The new object is not handed to the release pool, so its
// first reference belongs to the caller; the containers wrap such copies in autoreleased()
// themselves. Only the initial parameters are passed on, so a copy of a running action begins
// unstarted.
template <typename T, typename... Args>
T* makeOwned(Args... args)
{
    T* action = new T;
    action->initWithDuration(args...);
    return action;
}

} // namespace

// Wraps instead of clamping: 300 gives 44, and -1.5 is cut to -1 and gives 255. Fractions are
// dropped towards zero, so 127.5 gives 127.
GLubyte ccLowByte(float value)
{
    const float truncated = std::trunc(value);
    // NaN and the infinities have no integer value, and converting them to int would be undefined.
    if (!std::isfinite(truncated)) return 0;
    // The low byte of the integer, for negative values too (two's complement).
    const double wrapped = std::fmod(static_cast<double>(truncated), 256.0);
    // The remainder lies strictly between -256 and 256, so this cast cannot overflow, however
    // large the input was.
    const int byte = static_cast<int>(wrapped);
    return static_cast<GLubyte>(byte < 0 ? byte + 256 : byte);
}

// ---------------------------------------------------------------- rotate

bool CCRotateTo::initWithDuration(float duration, float angle)
{
    CCActionInterval::initWithDuration(duration);
    dstAngle = angle;
    return true;
}

// Picks the shorter way round. From 350 to 10 the raw difference is -340, which becomes 20, so the
// node turns on through 360 instead of back.
void CCRotateTo::startWithTarget(Object* target)
{
    CCActionInterval::startWithTarget(target);
    CCNode* node = nodeOf(target);
    const float rotation = node ? node->rotation() : 0;
    // The remainder keeps the rotation's sign.
    startAngle = rotation > 0 ? std::fmod(rotation, 360.0f) : std::fmod(rotation, -360.0f);
    diffAngle = dstAngle - startAngle;
    // A single correction by one turn: it brings the difference within -180 to 180 when the raw
    // value lies within -540 to 540. A difference of exactly 180 either way is kept as it is.
    if (diffAngle > 180) diffAngle -= 360;
    if (diffAngle < -180) diffAngle += 360;
}

void CCRotateTo::update(float t)
{
    if (CCNode* node = nodeOf(target_)) node->setRotation(startAngle + diffAngle * t);
}

CCRotateTo* CCRotateTo::copyWithZone() const { return makeOwned<CCRotateTo>(duration_, dstAngle); }

// Unlike CCRotateTo, the angle is not reduced, so 720 makes two full turns and the sign sets the
// direction.
bool CCRotateBy::initWithDuration(float duration, float deltaAngle)
{
    CCActionInterval::initWithDuration(duration);
    angle = deltaAngle;
    return true;
}

void CCRotateBy::startWithTarget(Object* target)
{
    CCActionInterval::startWithTarget(target);
    CCNode* node = nodeOf(target);
    startAngle = node ? node->rotation() : 0;
}

void CCRotateBy::update(float t)
{
    if (CCNode* node = nodeOf(target_)) node->setRotation(startAngle + angle * t);
}

CCFiniteTimeAction* CCRotateBy::reverse() const { return CCRotateBy::actionWithDuration<CCRotateBy>(duration_, -angle); }

CCRotateBy* CCRotateBy::copyWithZone() const { return makeOwned<CCRotateBy>(duration_, angle); }

// ---------------------------------------------------------------- move

bool CCMoveTo::initWithDuration(float duration, CGPoint position)
{
    CCActionInterval::initWithDuration(duration);
    endPosition = position;
    return true;
}

// The change is measured from where the node stands now, so restarting the action from another
// place still ends at endPosition.
void CCMoveTo::startWithTarget(Object* target)
{
    CCActionInterval::startWithTarget(target);
    CCNode* node = nodeOf(target);
    startPosition = node ? node->position() : CGPointZero;
    delta = CGPointMake(endPosition.x - startPosition.x, endPosition.y - startPosition.y);
}

void CCMoveTo::update(float t)
{
    if (CCNode* node = nodeOf(target_))
        node->setPosition(CGPointMake(startPosition.x + delta.x * t, startPosition.y + delta.y * t));
}

CCMoveTo* CCMoveTo::copyWithZone() const { return makeOwned<CCMoveTo>(duration_, endPosition); }

bool CCMoveBy::initWithDuration(float duration, CGPoint offset)
{
    CCActionInterval::initWithDuration(duration);
    delta = offset;
    return true;
}

// CCMoveTo's start overwrites delta with a value based on endPosition, which this class's
// initWithDuration() does not set. The offset is therefore saved and put back, which also keeps
// reverse() and copyWithZone() right after a start.
void CCMoveBy::startWithTarget(Object* target)
{
    const CGPoint offset = delta;
    CCMoveTo::startWithTarget(target);
    delta = offset;
}

CCFiniteTimeAction* CCMoveBy::reverse() const { return CCMoveBy::actionWithDuration<CCMoveBy>(duration_, CGPointMake(-delta.x, -delta.y)); }

CCMoveBy* CCMoveBy::copyWithZone() const { return makeOwned<CCMoveBy>(duration_, delta); }

// ---------------------------------------------------------------- jump

bool CCJumpBy::initWithDuration(float duration, CGPoint position, float height_, int jumps_)
{
    CCActionInterval::initWithDuration(duration);
    delta = position;
    height = height_;
    jumps = jumps_;
    return true;
}

void CCJumpBy::startWithTarget(Object* target)
{
    CCActionInterval::startWithTarget(target);
    CCNode* node = nodeOf(target);
    startPosition = node ? node->position() : CGPointZero;
}

// Adds a row of equal parabolas to a straight line along delta.
void CCJumpBy::update(float t)
{
    CCNode* node = nodeOf(target_);
    if (!node) return;
    // The position within the current hop, from 0 up to 1. With 2 jumps, t = 0.25 gives 0.5, where
    // 4 * frac * (1 - frac) is 1 and the hop is at its full height. At t = 1 the remainder is 0,
    // so the node lands exactly on the start plus delta.
    const float frac = std::fmod(t * static_cast<float>(jumps), 1.0f);
    const float y = height * 4 * frac * (1 - frac) + delta.y * t;
    const float x = delta.x * t;
    node->setPosition(CGPointMake(startPosition.x + x, startPosition.y + y));
}

CCFiniteTimeAction* CCJumpBy::reverse() const
{
    return CCJumpBy::actionWithDuration<CCJumpBy>(duration_, CGPointMake(-delta.x, -delta.y), height, jumps);
}

CCJumpBy* CCJumpBy::copyWithZone() const { return makeOwned<CCJumpBy>(duration_, delta, height, jumps); }

// The goal is kept apart in endPosition_ because each start replaces delta with an offset.
bool CCJumpTo::initWithDuration(float duration, CGPoint position, float height_, int jumps_)
{
    CCJumpBy::initWithDuration(duration, position, height_, jumps_);
    endPosition_ = position;
    return true;
}

void CCJumpTo::startWithTarget(Object* target)
{
    CCJumpBy::startWithTarget(target);
    // Needs the startPosition that the base call has just recorded, so it must come after it.
    delta = CGPointMake(endPosition_.x - startPosition.x, endPosition_.y - startPosition.y);
}

CCFiniteTimeAction* CCJumpTo::reverse() const
{
    return CCJumpTo::actionWithDuration<CCJumpTo>(duration_, CGPointMake(-delta.x, -delta.y), height, jumps);
}

// Passes endPosition_, not delta: once started, delta is relative and would send the copy
// elsewhere.
CCJumpTo* CCJumpTo::copyWithZone() const { return makeOwned<CCJumpTo>(duration_, endPosition_, height, jumps); }

// ---------------------------------------------------------------- bezier

namespace {

// One coordinate of a cubic Bezier curve from a = 0.
float bezierAt(float b, float c, float d, float t)
{
    const float a = 0;
    // The four weights add up to 1. At t = 0.5 they are 0.125, 0.375, 0.375 and 0.125, so b = 0, c
    // = 100, d = 100 gives 50. The curve gives 0 at t = 0 and d at t = 1.
    return std::pow(1 - t, 3.0f) * a + 3 * t * std::pow(1 - t, 2.0f) * b + 3 * std::pow(t, 2.0f) * (1 - t) * c +
           std::pow(t, 3.0f) * d;
}

CGPoint minus(CGPoint p, CGPoint q)
{
    return CGPointMake(p.x - q.x, p.y - q.y);
}

// The reverse curve: from the end back to the start, control points swapped.
ccBezierConfig reversed(const ccBezierConfig& c)
{
    // All points are offsets from the curve's start, so they are rebased on the old end. With end
    // (100, 0) and control points (20, 50) and (80, 50), the result ends at (-100, 0) with control
    // points (-20, 50) and (-80, 50).
    ccBezierConfig r;
    r.endPosition = CGPointMake(-c.endPosition.x, -c.endPosition.y);
    r.controlPoint_1 = minus(c.controlPoint_2, c.endPosition);
    r.controlPoint_2 = minus(c.controlPoint_1, c.endPosition);
    return r;
}

} // namespace

bool CCBezierBy::initWithDuration(float duration, const ccBezierConfig& c)
{
    CCActionInterval::initWithDuration(duration);
    config = c;
    return true;
}

void CCBezierBy::startWithTarget(Object* target)
{
    CCActionInterval::startWithTarget(target);
    CCNode* node = nodeOf(target);
    startPosition = node ? node->position() : CGPointZero;
}

void CCBezierBy::update(float t)
{
    CCNode* node = nodeOf(target_);
    if (!node) return;
    const float x = bezierAt(config.controlPoint_1.x, config.controlPoint_2.x, config.endPosition.x, t);
    const float y = bezierAt(config.controlPoint_1.y, config.controlPoint_2.y, config.endPosition.y, t);
    node->setPosition(CGPointMake(startPosition.x + x, startPosition.y + y));
}

CCFiniteTimeAction* CCBezierBy::reverse() const
{
    return CCBezierBy::actionWithDuration<CCBezierBy>(duration_, reversed(config));
}

CCBezierBy* CCBezierBy::copyWithZone() const
{
    // The argument types are spelled out so that the config travels by reference; deduction would
    // take it by value.
    return makeOwned<CCBezierBy, float, const ccBezierConfig&>(duration_, config);
}

// Keeps the points as given, since startWithTarget() overwrites config with offsets from the node.
// Every restart and copy works from absoluteConfig_.
bool CCBezierTo::initWithDuration(float duration, const ccBezierConfig& c)
{
    CCBezierBy::initWithDuration(duration, c);
    absoluteConfig_ = c;
    return true;
}

void CCBezierTo::startWithTarget(Object* target)
{
    // Must run first: it sets the startPosition subtracted below.
    CCBezierBy::startWithTarget(target);
    config.controlPoint_1 = minus(absoluteConfig_.controlPoint_1, startPosition);
    config.controlPoint_2 = minus(absoluteConfig_.controlPoint_2, startPosition);
    config.endPosition = minus(absoluteConfig_.endPosition, startPosition);
}

CCFiniteTimeAction* CCBezierTo::reverse() const
{
    return CCBezierTo::actionWithDuration<CCBezierTo>(duration_, reversed(config));
}

CCBezierTo* CCBezierTo::copyWithZone() const
{
    return makeOwned<CCBezierTo, float, const ccBezierConfig&>(duration_, absoluteConfig_);
}

// ---------------------------------------------------------------- scale

bool CCScaleTo::initWithDuration(float duration, float scale)
{
    return initWithDuration(duration, scale, scale);
}

bool CCScaleTo::initWithDuration(float duration, float scaleX, float scaleY)
{
    CCActionInterval::initWithDuration(duration);
    endScaleX = scaleX;
    endScaleY = scaleY;
    return true;
}

void CCScaleTo::startWithTarget(Object* target)
{
    CCActionInterval::startWithTarget(target);
    CCNode* node = nodeOf(target);
    startScaleX = node ? node->scaleX() : 0;
    startScaleY = node ? node->scaleY() : 0;
    deltaX = endScaleX - startScaleX;
    deltaY = endScaleY - startScaleY;
}

void CCScaleTo::update(float t)
{
    CCNode* node = nodeOf(target_);
    if (!node) return;
    node->setScaleX(startScaleX + deltaX * t);
    node->setScaleY(startScaleY + deltaY * t);
}

CCScaleTo* CCScaleTo::copyWithZone() const { return makeOwned<CCScaleTo>(duration_, endScaleX, endScaleY); }

// Here the end scales are factors. A node at scale 2 with factor 3 gets a delta of 2 * 3 - 2 = 4
// and ends at 6. The base call supplies the start scales, and its deltas, which treat the factors
// as absolute scales, are replaced.
void CCScaleBy::startWithTarget(Object* target)
{
    CCScaleTo::startWithTarget(target);
    deltaX = startScaleX * endScaleX - startScaleX;
    deltaY = startScaleY * endScaleY - startScaleY;
}

CCFiniteTimeAction* CCScaleBy::reverse() const
{
    // Undoing a factor means dividing by it: a factor of 4 is reversed by 0.25.
    return CCScaleBy::actionWithDuration<CCScaleBy>(duration_, 1 / endScaleX, 1 / endScaleY);
}

CCScaleBy* CCScaleBy::copyWithZone() const { return makeOwned<CCScaleBy>(duration_, endScaleX, endScaleY); }

// ---------------------------------------------------------------- blink

bool CCBlink::initWithDuration(float duration, unsigned int blinks)
{
    CCActionInterval::initWithDuration(duration);
    times = static_cast<int>(blinks);
    return true;
}

void CCBlink::update(float t)
{
    // Run on its own, the final update comes when the time is already up and
    // changes nothing: the node keeps the visibility of the frame before.
    if (isDone()) return;
    // A container calls update() without step(), so elapsed_ stays 0, isDone() is false and even
    // the update at t = 1 gets this far.
    CCNode* node = nodeOf(target_);
    if (!node) return;
    // Each blink takes an equal slice, hidden in its first half and visible in its second. With 2
    // blinks the slice is 0.5: t = 0.1 hides the node, t = 0.3 shows it and t = 0.6 hides it
    // again.
    const float slice = 1.0f / static_cast<float>(times);
    const float m = std::fmod(t, slice);
    node->setVisible(m > slice / 2.0f);
}

// Not mirrored in time: the result blinks in the same hidden-then-visible order.
CCFiniteTimeAction* CCBlink::reverse() const
{
    return CCBlink::actionWithDuration<CCBlink>(duration_, static_cast<unsigned int>(times));
}

CCBlink* CCBlink::copyWithZone() const { return makeOwned<CCBlink>(duration_, static_cast<unsigned int>(times)); }

// ---------------------------------------------------------------- fade

void CCFadeIn::update(float t)
{
    // Starts from 0 whatever the target's opacity was. A fraction above 1, as from an overshooting
    // ease, wraps: t = 1.1 gives 280 and so an opacity of 24.
    if (CCRGBAProtocol* rgba = rgbaOf(target_)) rgba->setOpacity(ccLowByte(255 * t));
}

CCFiniteTimeAction* CCFadeIn::reverse() const { return CCFadeOut::actionWithDuration<CCFadeOut>(duration_); }

CCFadeIn* CCFadeIn::copyWithZone() const { return makeOwned<CCFadeIn>(duration_); }

void CCFadeOut::update(float t)
{
    if (CCRGBAProtocol* rgba = rgbaOf(target_)) rgba->setOpacity(ccLowByte(255 * (1 - t)));
}

CCFiniteTimeAction* CCFadeOut::reverse() const { return CCFadeIn::actionWithDuration<CCFadeIn>(duration_); }

CCFadeOut* CCFadeOut::copyWithZone() const { return makeOwned<CCFadeOut>(duration_); }

bool CCFadeTo::initWithDuration(float duration, GLubyte opacity)
{
    CCActionInterval::initWithDuration(duration);
    toOpacity = opacity;
    return true;
}

void CCFadeTo::startWithTarget(Object* target)
{
    CCActionInterval::startWithTarget(target);
    CCRGBAProtocol* rgba = rgbaOf(target);
    fromOpacity = rgba ? rgba->opacity() : 0;
}

void CCFadeTo::update(float t)
{
    // The subtraction is done in int, so fading down works: from 200 to 50 the change is -150, and
    // t = 0.5 gives 125.
    if (CCRGBAProtocol* rgba = rgbaOf(target_))
        rgba->setOpacity(ccLowByte(fromOpacity + (toOpacity - fromOpacity) * t));
}

CCFadeTo* CCFadeTo::copyWithZone() const { return makeOwned<CCFadeTo>(duration_, toOpacity); }

// ---------------------------------------------------------------- tint

bool CCTintTo::initWithDuration(float duration, GLubyte red, GLubyte green, GLubyte blue)
{
    CCActionInterval::initWithDuration(duration);
    to = ccc3(red, green, blue);
    return true;
}

void CCTintTo::startWithTarget(Object* target)
{
    CCActionInterval::startWithTarget(target);
    CCRGBAProtocol* rgba = rgbaOf(target);
    // The black fallback is never written anywhere, because update() repeats the cast and skips
    // such a target.
    from = rgba ? rgba->color() : ccBLACK;
}

void CCTintTo::update(float t)
{
    if (CCRGBAProtocol* rgba = rgbaOf(target_))
        rgba->setColor(ccc3(ccLowByte(from.r + (to.r - from.r) * t), ccLowByte(from.g + (to.g - from.g) * t),
                            ccLowByte(from.b + (to.b - from.b) * t)));
}

CCTintTo* CCTintTo::copyWithZone() const { return makeOwned<CCTintTo>(duration_, to.r, to.g, to.b); }

// The deltas are signed, so a channel can be lowered as well as raised.
bool CCTintBy::initWithDuration(float duration, int16_t deltaRed, int16_t deltaGreen, int16_t deltaBlue)
{
    CCActionInterval::initWithDuration(duration);
    deltaR = deltaRed;
    deltaG = deltaGreen;
    deltaB = deltaBlue;
    return true;
}

void CCTintBy::startWithTarget(Object* target)
{
    CCActionInterval::startWithTarget(target);
    CCRGBAProtocol* rgba = rgbaOf(target);
    const ccColor3B color = rgba ? rgba->color() : ccBLACK;
    fromR = color.r;
    fromG = color.g;
    fromB = color.b;
}

void CCTintBy::update(float t)
{
    // Each channel wraps on its own when the sum leaves 0 to 255: 250 with a delta of 20 ends at
    // 14, not at 255.
    if (CCRGBAProtocol* rgba = rgbaOf(target_))
        rgba->setColor(ccc3(ccLowByte(fromR + deltaR * t), ccLowByte(fromG + deltaG * t), ccLowByte(fromB + deltaB * t)));
}

CCFiniteTimeAction* CCTintBy::reverse() const
{
    // Negating an int16_t yields an int, hence the casts back to the parameter type.
    return CCTintBy::actionWithDuration<CCTintBy>(duration_, static_cast<int16_t>(-deltaR), static_cast<int16_t>(-deltaG),
                          static_cast<int16_t>(-deltaB));
}

CCTintBy* CCTintBy::copyWithZone() const { return makeOwned<CCTintBy>(duration_, deltaR, deltaG, deltaB); }
