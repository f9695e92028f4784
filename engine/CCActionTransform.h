#pragma once

#include "CCActionInterval.h"
#include "CGGeometry.h"
#include "ccTypes.h"

#include <cstdint>

// Interval actions that change one property of a node over their duration.
// The To-forms read the target when they start and move it towards a fixed
// value; the By-forms add a change to the value at start, so they accumulate
// when restarted. Rotation, position, scale and visibility are node
// properties; opacity and colour belong to CCRGBAProtocol. A target that
// lacks the property an action writes is left alone.

class CCRotateTo : public CCActionInterval {
public:
    CCRotateTo() = default;
    template <std::derived_from<CCRotateTo> T>
    static T* actionWithDuration(float duration, float angle)
    {
        return made<T>([&](T* a) { a->initWithDuration(duration, angle); });
    }
    bool initWithDuration(float duration, float angle);
    void startWithTarget(Object* target) override;
    void update(float t) override;
    CCRotateTo* copyWithZone() const override;

protected:
    float dstAngle = 0;
    float startAngle = 0;
    float diffAngle = 0;
};

class CCRotateBy : public CCActionInterval {
public:
    CCRotateBy() = default;
    template <std::derived_from<CCRotateBy> T>
    static T* actionWithDuration(float duration, float deltaAngle)
    {
        return made<T>([&](T* a) { a->initWithDuration(duration, deltaAngle); });
    }
    bool initWithDuration(float duration, float deltaAngle);
    void startWithTarget(Object* target) override;
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCRotateBy* copyWithZone() const override;

protected:
    float angle = 0;
    float startAngle = 0;
};

class CCMoveTo : public CCActionInterval {
public:
    CCMoveTo() = default;
    template <std::derived_from<CCMoveTo> T>
    static T* actionWithDuration(float duration, CGPoint position)
    {
        return made<T>([&](T* a) { a->initWithDuration(duration, position); });
    }
    bool initWithDuration(float duration, CGPoint position);
    void startWithTarget(Object* target) override;
    void update(float t) override;
    CCMoveTo* copyWithZone() const override;

protected:
    CGPoint endPosition;
    CGPoint startPosition;
    CGPoint delta;
};

// The offset is kept in `delta`; endPosition is not used.
class CCMoveBy : public CCMoveTo {
public:
    CCMoveBy() = default;
    bool initWithDuration(float duration, CGPoint offset);
    void startWithTarget(Object* target) override;
    CCFiniteTimeAction* reverse() const override;
    CCMoveBy* copyWithZone() const override;
};

// Parabolic jumps: `jumps` arcs of `height` along the straight line to the
// offset `delta`.
class CCJumpBy : public CCActionInterval {
public:
    CCJumpBy() = default;
    template <std::derived_from<CCJumpBy> T>
    static T* actionWithDuration(float duration, CGPoint position, float height, int jumps)
    {
        return made<T>([&](T* a) { a->initWithDuration(duration, position, height, jumps); });
    }
    bool initWithDuration(float duration, CGPoint position, float height, int jumps);
    void startWithTarget(Object* target) override;
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCJumpBy* copyWithZone() const override;

protected:
    CGPoint startPosition;
    CGPoint delta;
    float height = 0;
    int jumps = 0;
};

// Jumps to an end point. The end point is kept apart from the offset worked
// out at each start, so restarting or copying the action still jumps to it.
class CCJumpTo : public CCJumpBy {
public:
    CCJumpTo() = default;
    bool initWithDuration(float duration, CGPoint position, float height, int jumps);
    void startWithTarget(Object* target) override;
    CCFiniteTimeAction* reverse() const override;
    CCJumpTo* copyWithZone() const override;

protected:
    CGPoint endPosition_;  // absolute, as given
};

// A cubic Bezier curve: control points and end relative to the start.
struct ccBezierConfig {
    CGPoint endPosition;
    CGPoint controlPoint_1;
    CGPoint controlPoint_2;
};

class CCBezierBy : public CCActionInterval {
public:
    CCBezierBy() = default;
    template <std::derived_from<CCBezierBy> T>
    static T* actionWithDuration(float duration, const ccBezierConfig& config)
    {
        return made<T>([&](T* a) { a->initWithDuration(duration, config); });
    }
    bool initWithDuration(float duration, const ccBezierConfig& config);
    void startWithTarget(Object* target) override;
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCBezierBy* copyWithZone() const override;

protected:
    ccBezierConfig config;
    CGPoint startPosition;
};

// A Bezier curve given in absolute points. As with CCJumpTo, the given points
// are kept, and the offsets are worked out afresh at every start.
class CCBezierTo : public CCBezierBy {
public:
    CCBezierTo() = default;
    bool initWithDuration(float duration, const ccBezierConfig& config);
    void startWithTarget(Object* target) override;
    CCFiniteTimeAction* reverse() const override;
    CCBezierTo* copyWithZone() const override;

protected:
    ccBezierConfig absoluteConfig_;  // as given
};

class CCScaleTo : public CCActionInterval {
public:
    CCScaleTo() = default;
    template <std::derived_from<CCScaleTo> T>
    static T* actionWithDuration(float duration, float scale)
    {
        return made<T>([&](T* a) { a->initWithDuration(duration, scale); });
    }
    template <std::derived_from<CCScaleTo> T>
    static T* actionWithDuration(float duration, float scaleX, float scaleY)
    {
        return made<T>([&](T* a) { a->initWithDuration(duration, scaleX, scaleY); });
    }
    bool initWithDuration(float duration, float scale);
    bool initWithDuration(float duration, float scaleX, float scaleY);
    void startWithTarget(Object* target) override;
    void update(float t) override;
    CCScaleTo* copyWithZone() const override;

protected:
    float startScaleX = 0, startScaleY = 0;
    float endScaleX = 0, endScaleY = 0;
    float deltaX = 0, deltaY = 0;
};

// The factors are kept in endScaleX and endScaleY.
class CCScaleBy : public CCScaleTo {
public:
    CCScaleBy() = default;
    void startWithTarget(Object* target) override;
    CCFiniteTimeAction* reverse() const override;
    CCScaleBy* copyWithZone() const override;
};

class CCBlink : public CCActionInterval {
public:
    CCBlink() = default;
    template <std::derived_from<CCBlink> T>
    static T* actionWithDuration(float duration, unsigned int blinks)
    {
        return made<T>([&](T* a) { a->initWithDuration(duration, blinks); });
    }
    bool initWithDuration(float duration, unsigned int blinks);
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCBlink* copyWithZone() const override;

protected:
    int times = 0;
};

class CCFadeIn : public CCActionInterval {
public:
    CCFadeIn() = default;
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCFadeIn* copyWithZone() const override;
};

class CCFadeOut : public CCActionInterval {
public:
    CCFadeOut() = default;
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCFadeOut* copyWithZone() const override;
};

class CCFadeTo : public CCActionInterval {
public:
    CCFadeTo() = default;
    template <std::derived_from<CCFadeTo> T>
    static T* actionWithDuration(float duration, GLubyte opacity)
    {
        return made<T>([&](T* a) { a->initWithDuration(duration, opacity); });
    }
    bool initWithDuration(float duration, GLubyte opacity);
    void startWithTarget(Object* target) override;
    void update(float t) override;
    CCFadeTo* copyWithZone() const override;

protected:
    GLubyte toOpacity = 0;
    GLubyte fromOpacity = 0;
};

class CCTintTo : public CCActionInterval {
public:
    CCTintTo() = default;
    template <std::derived_from<CCTintTo> T>
    static T* actionWithDuration(float duration, GLubyte red, GLubyte green, GLubyte blue)
    {
        return made<T>([&](T* a) { a->initWithDuration(duration, red, green, blue); });
    }
    bool initWithDuration(float duration, GLubyte red, GLubyte green, GLubyte blue);
    void startWithTarget(Object* target) override;
    void update(float t) override;
    CCTintTo* copyWithZone() const override;

protected:
    ccColor3B to;
    ccColor3B from;
};

class CCTintBy : public CCActionInterval {
public:
    CCTintBy() = default;
    template <std::derived_from<CCTintBy> T>
    static T* actionWithDuration(float duration, int16_t deltaRed, int16_t deltaGreen, int16_t deltaBlue)
    {
        return made<T>([&](T* a) { a->initWithDuration(duration, deltaRed, deltaGreen, deltaBlue); });
    }
    bool initWithDuration(float duration, int16_t deltaRed, int16_t deltaGreen, int16_t deltaBlue);
    void startWithTarget(Object* target) override;
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCTintBy* copyWithZone() const override;

protected:
    int16_t deltaR = 0, deltaG = 0, deltaB = 0;
    int16_t fromR = 0, fromG = 0, fromB = 0;
};

// A colour or opacity value: truncated toward zero, then its low byte, so
// values beyond 0..255 (an overshooting ease, a tint past a channel's end)
// wrap round as the engine has always drawn them.
GLubyte ccLowByte(float value);
