#pragma once

#include "CCActionInterval.h"

// Moves a progress timer's percentage to a value over time. A timer that is
// full when the action starts runs again from empty.
class CCProgressTo : public CCActionInterval {
public:
    CCProgressTo() = default;

    template <std::derived_from<CCProgressTo> T>
    static T* actionWithDuration(float duration, float percent)
    {
        return made<T>([&](T* a) { a->initWithDuration(duration, percent); });
    }
    bool initWithDuration(float duration, float percent);

    void startWithTarget(Object* target) override;
    void update(float t) override;
    CCProgressTo* copyWithZone() const override;

    float to() const { return to_; }
    float from() const { return from_; }

protected:
    float to_ = 0;
    float from_ = 0;
};

// Moves a progress timer's percentage from one value to another over time.
class CCProgressFromTo : public CCActionInterval {
public:
    CCProgressFromTo() = default;

    template <std::derived_from<CCProgressFromTo> T>
    static T* actionWithDuration(float duration, float fromPercentage, float toPercentage)
    {
        return made<T>([&](T* a) { a->initWithDuration(duration, fromPercentage, toPercentage); });
    }
    bool initWithDuration(float duration, float fromPercentage, float toPercentage);

    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCProgressFromTo* copyWithZone() const override;

    float to() const { return to_; }
    float from() const { return from_; }

protected:
    float to_ = 0;
    float from_ = 0;
};
