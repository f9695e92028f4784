/*
 * Moves a node's camera over time. Starting an action records the camera's centre, eye and up
 * vectors; the orbit then places the eye on a sphere around that recorded centre at each update,
 * from angles and a radius that change linearly with the time fraction. Angles are given in
 * degrees and turned to radians before use.
 */
#include "CCActionCamera.h"

#include "CCCamera.h"
#include "CCNode.h"

#include <cfloat>
#include <cmath>

namespace {

constexpr float kDegreesToRadians = 0.017453292f;  // pi / 180 in single precision

// Gives null for a target that is no node, and for none at all, as after stop(); callers test for
// it.
CCCamera* cameraOf(Object* target)
{
    CCNode* node = dynamic_cast<CCNode*>(target);
    return node ? node->camera() : nullptr;
}

} // namespace

// ---------------------------------------------------------------- camera base

void CCActionCamera::startWithTarget(Object* target)
{
    CCActionInterval::startWithTarget(target);
    if (CCCamera* camera = cameraOf(target)) {
        camera->centerX(centerXOrig_, centerYOrig_, centerZOrig_);
        camera->eyeX(eyeXOrig_, eyeYOrig_, eyeZOrig_);
        camera->upX(upXOrig_, upYOrig_, upZOrig_);
    }
}

CCFiniteTimeAction* CCActionCamera::reverse() const
{
    // copyWithZone() returns an owned object, so the pool takes that reference over.
    return CCReverseTime::actionWithAction<CCReverseTime>(autoreleased(copyWithZone()));
}

CCActionCamera* CCActionCamera::copyWithZone() const
{
    auto* copy = new CCActionCamera;
    copy->initWithDuration(duration_);
    return copy;
}

// ---------------------------------------------------------------- orbit

bool CCOrbitCamera::initWithDuration(float duration, float radius, float deltaRadius, float angleZ,
                                     float deltaAngleZ, float angleX, float deltaAngleX)
{
    CCActionInterval::initWithDuration(duration);
    radius_ = radius;
    deltaRadius_ = deltaRadius;
    angleZ_ = angleZ;
    deltaAngleZ_ = deltaAngleZ;
    angleX_ = angleX;
    deltaAngleX_ = deltaAngleX;
    radDeltaZ_ = deltaAngleZ * kDegreesToRadians;
    radDeltaX_ = deltaAngleX * kDegreesToRadians;
    return true;
}

void CCOrbitCamera::startWithTarget(Object* target)
{
    CCActionCamera::startWithTarget(target);
    // The orbit starts from the given angles, not from where the eye is.
    radZ_ = angleZ_ * kDegreesToRadians;
    radX_ = angleX_ * kDegreesToRadians;
}

void CCOrbitCamera::update(float t)
{
    CCCamera* camera = cameraOf(target_);
    if (!camera) return;
    // The radius counts in units of the default eye distance: radius 1 with delta 1 is 1.5 of them
    // at t = 0.5.
    const float r = (radius_ + deltaRadius_ * t) * CCCamera::getZEye();
    const float za = radZ_ + radDeltaZ_ * t;
    const float xa = radX_ + radDeltaX_ * t;
    // With za = 0 the eye sits straight out along +z from the centre; za = 90 degrees and xa = 0
    // put it on +x.
    const float i = centerXOrig_ + r * std::sin(za) * std::cos(xa);
    const float j = centerYOrig_ + r * std::sin(za) * std::sin(xa);
    const float k = centerZOrig_ + r * std::cos(za);
    camera->setEyeX(i, j, k);
}

CCOrbitCamera* CCOrbitCamera::copyWithZone() const
{
    auto* copy = new CCOrbitCamera;
    copy->initWithDuration(duration_, radius_, deltaRadius_, angleZ_, deltaAngleZ_, angleX_, deltaAngleX_);
    return copy;
}

void CCOrbitCamera::sphericalRadius(float& radius, float& zenith, float& azimuth) const
{
    float ex = 0, ey = 0, ez = 0, cx = 0, cy = 0, cz = 0;
    if (CCCamera* camera = cameraOf(target_)) {
        camera->eyeX(ex, ey, ez);
        camera->centerX(cx, cy, cz);
    }
    const float x = ex - cx, y = ey - cy, z = ez - cz;

    float r = std::sqrt(x * x + y * y + z * z);
    float s = std::sqrt(x * x + y * y);
    // An eye straight above the centre on the z axis has x = y = 0; the tiny divisor makes the
    // azimuth 0 instead of 0 / 0.
    if (s == 0) s = FLT_EPSILON;
    if (r == 0) r = FLT_EPSILON;

    zenith = std::acos(z / r);
    // asin covers only -90 to 90 degrees, so a negative x is mirrored: x = -1, y = 0 gives pi.
    azimuth = x < 0 ? 3.1415927f - std::asin(y / s) : std::asin(y / s);
    // Undoes the scaling in update(), so the result is in the units initWithDuration() takes.
    radius = r / CCCamera::getZEye();
}
