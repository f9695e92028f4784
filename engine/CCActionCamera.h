#pragma once

#include "CCActionInterval.h"

// The base of actions that move a node's camera: at start it records the
// camera's centre, eye and up vector.
class CCActionCamera : public CCActionInterval {
public:
    CCActionCamera() = default;


    void startWithTarget(Object* target) override;
    // The action played backwards (through a copy, so the two can run apart).
    CCFiniteTimeAction* reverse() const override;
    CCActionCamera* copyWithZone() const override;

protected:
    float centerXOrig_ = 0, centerYOrig_ = 0, centerZOrig_ = 0;
    float eyeXOrig_ = 0, eyeYOrig_ = 0, eyeZOrig_ = 0;
    float upXOrig_ = 0, upYOrig_ = 0, upZOrig_ = 0;
};

// Moves the camera's eye on a sphere around the recorded centre. The radius
// (in units of CCCamera::getZEye()), the zenith angle (degrees from +z) and
// the azimuth (degrees in the x-y plane from +x toward +y) each change
// linearly over the duration, from the given start values.
class CCOrbitCamera : public CCActionCamera {
public:
    CCOrbitCamera() = default;

    template <std::derived_from<CCOrbitCamera> T>
    static T* actionWithDuration(float duration, float radius, float deltaRadius, float angleZ, float deltaAngleZ,
                                 float angleX, float deltaAngleX)
    {
        return made<T>([&](T* a) {
            a->initWithDuration(duration, radius, deltaRadius, angleZ, deltaAngleZ, angleX, deltaAngleX);
        });
    }
    bool initWithDuration(float duration, float radius, float deltaRadius, float angleZ, float deltaAngleZ,
                          float angleX, float deltaAngleX);

    void startWithTarget(Object* target) override;
    void update(float t) override;
    CCOrbitCamera* copyWithZone() const override;

    // Where the target's camera eye now is, relative to its centre.
    void sphericalRadius(float& radius, float& zenith, float& azimuth) const;

protected:
    float radius_ = 0;
    float deltaRadius_ = 0;
    float angleZ_ = 0;
    float deltaAngleZ_ = 0;
    float angleX_ = 0;
    float deltaAngleX_ = 0;
    float radZ_ = 0;
    float radDeltaZ_ = 0;
    float radX_ = 0;
    float radDeltaX_ = 0;
};
