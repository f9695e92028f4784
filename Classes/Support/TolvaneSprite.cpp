/*
 * Eases toward each value given: a setter moves the remembered value by a fixed share of the gap
 * and shows the result, so settling speed depends on how often it is called, not on elapsed time.
 * One flag for all sprites gates both setters. The force methods skip that gate but write the same
 * remembered values, so easing goes on from there.
 */
#include "TolvaneSprite.h"

#include <algorithm>

namespace {
bool gAllSpritesPaused = false;
}

bool TolvaneSprite::init()
{
    if (!CCSprite::init()) return false;
    bodyA_ = nullptr;
    bodyB_ = nullptr;
    positionAlpha_ = 0.25f;
    rotationAlpha_ = 0.35f;
    return true;
}

void TolvaneSprite::setAllSpritesPaused(bool paused) { gAllSpritesPaused = paused; }

bool TolvaneSprite::allSpritesPaused() { return gAllSpritesPaused; }

void TolvaneSprite::setPosition(CGPoint position)
{
    if (gAllSpritesPaused) {
        CCSprite::setPosition(previousPosition_);
        return;
    }
    // The first position is taken whole, so the sprite does not glide in from elsewhere. After
    // that, at share 0.25, a sprite at 0 given 100 twice shows 25, then 43.75.
    if (!isPositionInitialized_) {
        previousPosition_ = position;
        isPositionInitialized_ = true;
    } else {
        previousPosition_.x += (position.x - previousPosition_.x) * positionAlpha_;
        previousPosition_.y += (position.y - previousPosition_.y) * positionAlpha_;
    }
    CCSprite::setPosition(previousPosition_);
}

void TolvaneSprite::setRotation(float rotation)
{
    if (gAllSpritesPaused) {
        CCSprite::setRotation(previousRotation_);
        return;
    }
    if (!isRotationInitialized_) {
        previousRotation_ = rotation;
        initialAngle_ = rotation;
        isRotationInitialized_ = true;
    } else {
        // A plain number: no wrap at 360.
        previousRotation_ += (rotation - previousRotation_) * rotationAlpha_;
    }
    CCSprite::setRotation(previousRotation_);
}

void TolvaneSprite::forceToPosition(CGPoint position)
{
    previousPosition_ = position;
    CCSprite::setPosition(position);
}

void TolvaneSprite::forceToRotation(float rotation)
{
    previousRotation_ = rotation;
    CCSprite::setRotation(rotation);
}

void TolvaneSprite::setVertexZ(float vertexZ)
{
    CCSprite::setVertexZ(vertexZ);
    // The whole part of z, then halved in whole numbers toward zero: -35.7
    // gives -17. Depths outside an int's range (or NaN) are held in range so
    // the conversion stays defined.
    long long whole = 0;
    if (vertexZ == vertexZ) whole = static_cast<long long>(std::clamp(vertexZ, -2.0e9f, 2.0e9f));
    _setZOrder(static_cast<int>(whole / 2));
}

void TolvaneSprite::updateDynamicSprite()
{
    if (!bodyA_ || !bodyB_ || !isDynamicScale_) return;
    const float height = contentSize().height;
    if (height <= 0) return;
    const float rotation = CCSprite::rotation();
    // Turned and restored through CCSprite, so neither the easing nor the pause interferes. Bodies
    // 120 apart and a height of 40 give a scale of 3.
    CCSprite::setRotation(0);
    const cpFloat distance = cpvdist(cpBodyGetPosition(bodyA_), cpBodyGetPosition(bodyB_));
    setScaleY(static_cast<float>(distance / height));
    CCSprite::setRotation(rotation);
}
