#pragma once

#include "CCActionInterval.h"
#include "RefPtr.h"

// Runs an interval action over and over until it is removed from the action
// manager; it is never done.
class CCRepeatForever : public CCAction {
public:
    CCRepeatForever() = default;

    template <std::derived_from<CCRepeatForever> T>
    static T* actionWithAction(CCActionInterval* action) { return made<T>([&](T* a) { a->initWithAction(action); }); }
    bool initWithAction(CCActionInterval* action);

    void startWithTarget(Object* target) override;
    void step(float dt) override;
    bool isDone() const override;
    virtual CCRepeatForever* reverse() const;
    CCRepeatForever* copyWithZone() const override;

    CCActionInterval* other() const { return other_; }

protected:
    RefPtr<CCActionInterval> other_;
};
