#pragma once

#include "CCNode.h"
#include "CCProtocols.h"
#include "CCRibbon.h"

#include <string>

// Follows its own position in the world every frame and lays a fading ribbon
// behind it, one point whenever it has moved farther than a threshold since
// the last. The ribbon is its child; it draws the world-space points where
// they were laid down by cancelling the streak's own translation.
class CCMotionStreak : public CCNode, public CCTextureProtocol {
public:
    CCMotionStreak() = default;

    // Held by the release pool; nullptr when the ribbon is refused.
    template <std::derived_from<CCMotionStreak> T>
    static T* streakWithFade(float fade, float minSeg, const std::string& image, float width, float length,
                             ccColor4B color)
    {
        return made<T>([&](T* s) { return s->initWithFade(fade, minSeg, image, width, length, color); });
    }
    // Registers the streak for per-frame updates.
    bool initWithFade(float fade, float minSeg, const std::string& image, float width, float length,
                      ccColor4B color);

    void update(float dt) override;

    CCRibbon* ribbon() const { return ribbon_; }
    CCTexture2D* texture() const override { return ribbon_ ? ribbon_->texture() : nullptr; }
    void setTexture(CCTexture2D* texture) override
    {
        if (ribbon_) ribbon_->setTexture(texture);
    }
    ccBlendFunc blendFunc() const override { return ribbon_ ? ribbon_->blendFunc() : ccBlendFunc{0, 0}; }
    void setBlendFunc(ccBlendFunc blendFunc) override
    {
        if (ribbon_) ribbon_->setBlendFunc(blendFunc);
    }

protected:
    CCRibbon* ribbon_ = nullptr;  // not retained: a child
    float segThreshold_ = 0;
    float width_ = 0;
    CGPoint lastLocation_ = CGPointZero;
};
