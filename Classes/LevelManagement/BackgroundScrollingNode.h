#pragma once

#include "CCNode.h"
#include "CCSprite.h"
#include "CCTexture2D.h"
#include "CGGeometry.h"
#include "RefPtr.h"

// A two-layer parallax background: two mountain pictures side by side that
// move a fraction of the vehicle's movement, and two cloud pictures that
// drift on their own, each pair wrapping round so that the screen stays
// covered. Both pictures come from one sheet, "<imageName>-per-4.pvr", named
// by the current ground type's "background" settings.
class BackgroundScrollingNode : public CCNode {
public:
    template <typename T = BackgroundScrollingNode>
    static T* nodeWithRaceTrackNumber(int raceTrackNumber)
    {
        return made<T>([&](T* n) { return n->initWithRaceTrackNumber(raceTrackNumber); });
    }
    ~BackgroundScrollingNode() override;

    // The track number is not used: the current level's ground type chooses.
    bool initWithRaceTrackNumber(int raceTrackNumber);

    void updateBackgroundScrollerWithVehiclePosition(CGPoint p);
    void updateCloudPosition();
    // The opacity of both mountain pictures.
    void setBackgroundLighting(GLubyte opacity);

    CCSprite* mountain1() const { return mountain1_; }
    CCSprite* mountain2() const { return mountain2_; }
    CCSprite* clouds1() const { return clouds1_; }
    CCSprite* clouds2() const { return clouds2_; }
    CGPoint scrollFactor() const { return scrollFactor_; }
    CGPoint cloudSpeed() const { return cloudSpeed_; }
    float frameWidth() const { return frameWidth_; }

    // The sheet's regions: 900 x 500 each, clouds above the mountains.
    static constexpr float kFrameWidth = 900, kFrameHeight = 500;
    static constexpr CGPoint kCloudsOrigin{62, 0}, kMountainsOrigin{62, 524};

private:
    // One wrap step over a pair lying side by side.
    void wrap(CCSprite* a, CCSprite* b) const;

    RefPtr<CCSprite> mountain1_, mountain2_, clouds1_, clouds2_;
    RefPtr<CCTexture2D> imageTexture_;  // not used
    CGPoint previousPosition_;
    CGPoint scrollFactor_;
    CGPoint cloudSpeed_;
    float frameWidth_ = 0;
};
