#pragma once

#include "CCActionInterval.h"
#include "RefPtr.h"

// Runs an interval action faster or slower: each frame's delta time is
// multiplied by the speed in force at that frame.
class CCSpeed : public CCAction {
public:
    CCSpeed() = default;

    template <std::derived_from<CCSpeed> T>
    static T* actionWithAction(CCActionInterval* action, float speed)
    {
        return made<T>([&](T* a) { a->initWithAction(action, speed); });
    }
    bool initWithAction(CCActionInterval* action, float speed);

    void startWithTarget(Object* target) override;
    void stop() override;
    void step(float dt) override;
    bool isDone() const override;
    virtual CCSpeed* reverse() const;
    CCSpeed* copyWithZone() const override;

    float speed() const { return speed_; }
    void setSpeed(float speed) { speed_ = speed; }
    CCActionInterval* other() const { return other_; }

protected:
    RefPtr<CCActionInterval> other_;
    float speed_ = 1;
};
