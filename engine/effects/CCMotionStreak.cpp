/*
 * Feeds a ribbon child with the streak's world positions. Each update first realigns the ribbon,
 * then adds a point if the streak has moved far enough, and last advances the ribbon.
 */
#include "CCMotionStreak.h"

#include "CGPointExtension.h"

bool CCMotionStreak::initWithFade(float fade, float minSeg, const std::string& image, float width, float length,
                                  ccColor4B color)
{
    if (!CCNode::init()) return false;
    segThreshold_ = minSeg;
    width_ = width;
    lastLocation_ = CGPointZero;
    CCRibbon* ribbon = CCRibbon::ribbonWithWidth<CCRibbon>(width_, image, length, color, fade);
    // A refused ribbon ends here, before any child is added or update scheduled.
    if (!ribbon) return false;
    ribbon_ = ribbon;
    addChild(ribbon_);
    scheduleUpdate();
    return true;
}

void CCMotionStreak::update(float dt)
{
    if (!ribbon_) return;
    const CGPoint location = convertToWorldSpace(CGPointZero);
    // Cancels the streak's translation so that the ribbon's world-space
    // points are drawn where they were laid down.
    ribbon_->setPosition(CGPointMake(-location.x, -location.y));
    const CGPoint moved = CGPointMake(lastLocation_.x - location.x, lastLocation_.y - location.y);
    // Distance counts from the last point laid, not the last frame: with a threshold of 3 and 2
    // units a frame in a straight line, every second frame adds a point.
    if (ccPointLength(moved) > segThreshold_) {
        ribbon_->addPointAt(location, width_);
        lastLocation_ = location;
    }
    ribbon_->update(dt);
}
