#pragma once

#include "CCActionInterval.h"
#include "CCAnimation.h"
#include "CCSpriteFrame.h"
#include "RefPtr.h"

// Shows the frames of an animation on a sprite, spread evenly over the
// action's duration; optionally puts back the frame the sprite showed when
// the action started.
class CCAnimate : public CCActionInterval {
public:
    CCAnimate() = default;

    // Held by the release pool.
    template <std::derived_from<CCAnimate> T>
    static T* actionWithAnimation(CCAnimation* animation)
    {
        return made<T>([&](T* a) { a->initWithAnimation(animation, true); });
    }
    template <std::derived_from<CCAnimate> T>
    static T* actionWithAnimation(CCAnimation* animation, bool restoreOriginalFrame)
    {
        return made<T>([&](T* a) { a->initWithAnimation(animation, restoreOriginalFrame); });
    }
    template <std::derived_from<CCAnimate> T>
    static T* actionWithDuration(float duration, CCAnimation* animation, bool restoreOriginalFrame)
    {
        return made<T>([&](T* a) { a->initWithDuration(duration, animation, restoreOriginalFrame); });
    }

    bool initWithAnimation(CCAnimation* animation);
    // Duration = number of frames x delay.
    bool initWithAnimation(CCAnimation* animation, bool restoreOriginalFrame);
    bool initWithDuration(float duration, CCAnimation* animation, bool restoreOriginalFrame);

    void startWithTarget(Object* target) override;
    void stop() override;
    void update(float t) override;
    // Copies of the frames in reverse order, same delay and duration.
    CCFiniteTimeAction* reverse() const override;
    // Shares the animation.
    CCAnimate* copyWithZone() const override;

    CCAnimation* animation() const { return animation_; }
    void setAnimation(CCAnimation* animation) { animation_ = animation; }
    bool restoresOriginalFrame() const { return restoreOriginalFrame; }

protected:
    RefPtr<CCAnimation> animation_;  // retained
    RefPtr<CCSpriteFrame> origFrame;  // retained
    bool restoreOriginalFrame = true;
};
