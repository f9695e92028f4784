#pragma once

#include "CCSprite.h"

#include <chipmunk/chipmunk.h>

// A sprite that follows a physics body smoothly: each new position or
// rotation it is given moves what it shows only a share of the way there, so
// the small jolts of the physics steps do not show. While every such sprite
// is paused (the race is paused) it holds still however often its owner
// keeps setting it. Setting its depth also sets its drawing order.
class TolvaneSprite : public CCSprite {
public:
    bool init() override;

    // Holds every smoothed sprite still (the race pause).
    static void setAllSpritesPaused(bool paused);
    static bool allSpritesPaused();

    void setPosition(CGPoint position) override;
    void setRotation(float rotation) override;
    // Shows the value at once, paused or not; the first-value marks stay.
    void forceToPosition(CGPoint position);
    void forceToRotation(float rotation);
    // The depth, and the drawing order as the whole part of depth / 2; the
    // parent's children are not sorted again.
    void setVertexZ(float vertexZ) override;
    // Stretches the sprite between its two bodies (when both are set and
    // dynamic scale is on).
    void updateDynamicSprite();

    CGPoint previousPosition() const { return previousPosition_; }
    void setPreviousPosition(CGPoint p) { previousPosition_ = p; }
    float previousRotation() const { return previousRotation_; }
    void setPreviousRotation(float r) { previousRotation_ = r; }
    bool isPositionInitialized() const { return isPositionInitialized_; }
    void setIsPositionInitialized(bool v) { isPositionInitialized_ = v; }
    bool isRotationInitialized() const { return isRotationInitialized_; }
    void setIsRotationInitialized(bool v) { isRotationInitialized_ = v; }
    float dynamicRange() const { return dynamicRange_; }
    void setDynamicRange(float v) { dynamicRange_ = v; }
    float initialX() const { return initialX_; }
    void setInitialX(float v) { initialX_ = v; }
    float initialY() const { return initialY_; }
    void setInitialY(float v) { initialY_ = v; }
    float initialAngle() const { return initialAngle_; }
    void setInitialAngle(float v) { initialAngle_ = v; }
    cpBody* bodyA() const { return bodyA_; }
    void setBodyA(cpBody* body) { bodyA_ = body; }
    cpBody* bodyB() const { return bodyB_; }
    void setBodyB(cpBody* body) { bodyB_ = body; }
    float offsetFromBodyAx() const { return offsetFromBodyAx_; }
    void setOffsetFromBodyAx(float v) { offsetFromBodyAx_ = v; }
    float offsetFromBodyAy() const { return offsetFromBodyAy_; }
    void setOffsetFromBodyAy(float v) { offsetFromBodyAy_ = v; }
    float offsetFromBodyBx() const { return offsetFromBodyBx_; }
    void setOffsetFromBodyBx(float v) { offsetFromBodyBx_ = v; }
    float offsetFromBodyBy() const { return offsetFromBodyBy_; }
    void setOffsetFromBodyBy(float v) { offsetFromBodyBy_ = v; }
    bool isDynamicScale() const { return isDynamicScale_; }
    void setIsDynamicScale(bool v) { isDynamicScale_ = v; }
    bool isDynamicRotation() const { return isDynamicRotation_; }
    void setIsDynamicRotation(bool v) { isDynamicRotation_ = v; }
    float positionAlpha() const { return positionAlpha_; }
    void setPositionAlpha(float v) { positionAlpha_ = v; }
    float rotationAlpha() const { return rotationAlpha_; }
    void setRotationAlpha(float v) { rotationAlpha_ = v; }

private:
    CGPoint previousPosition_;
    float previousRotation_ = 0;
    bool isPositionInitialized_ = false;
    bool isRotationInitialized_ = false;
    float dynamicRange_ = 0;
    float initialX_ = 0;
    float initialY_ = 0;
    float initialAngle_ = 0;
    cpBody* bodyA_ = nullptr;  // not owned
    cpBody* bodyB_ = nullptr;  // not owned
    float offsetFromBodyAx_ = 0;
    float offsetFromBodyAy_ = 0;
    float offsetFromBodyBx_ = 0;
    float offsetFromBodyBy_ = 0;
    bool isDynamicScale_ = false;
    bool isDynamicRotation_ = false;
    float positionAlpha_ = 0.25f;
    float rotationAlpha_ = 0.35f;
};
