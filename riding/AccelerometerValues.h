#pragma once

#include "CCLayer.h"

// Smoothed tilt: each sample moves the kept value 55 % of the way toward it,
// per axis. The HUD owns one for the rider's lean; the vehicle reads accelY
// and the player's sensitivity every frame.
class AccelerometerValues : public CCLayer {
public:
    ~AccelerometerValues() override;
    bool init() override;
    void onExit() override;

    // Copies the sensitivity from the options record (again each time the
    // HUD enters the scene, so a change made in the options takes effect).
    void setAccelerometerSensitivity();
    // On: this object becomes the accelerometer's delegate, sampled every
    // 1/30 s. Off: it stops being the delegate (only if it is the one) and
    // the interval goes back to 1 s. The kept values stay either way.
    void enableAccelerometer(bool on);
    void accelerometer(host::Accelerometer* accelerometer, const host::Acceleration& sample) override;

    float accelX() const { return accelX_; }
    float accelY() const { return accelY_; }
    float accelZ() const { return accelZ_; }
    float accelerometerSensitivity() const { return accelerometerSensitivity_; }

    static constexpr double kOnInterval = 1.0 / 30;
    static constexpr double kOffInterval = 1.0;

private:
    // Lets go of the accelerometer only when this object holds it: another
    // object that took it since keeps it.
    void releaseAccelerometer();

    float accelX_ = 0;
    float accelY_ = 0;
    float accelZ_ = 0;
    float accelerometerSensitivity_ = 0;
};
