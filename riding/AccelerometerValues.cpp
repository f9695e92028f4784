/*
 * Keeps a smoothed reading of the device's tilt beside a copy of the player's sensitivity.
 * Enabling makes the layer the shared accelerometer's delegate, samples then arrive through
 * accelerometer(), and switching off, leaving the scene or destruction gives the delegate's place
 * back.
 */
#include "AccelerometerValues.h"

#include "Support/GameAppDelegate.h"
#include "Support/OptionsConfiguration.h"

AccelerometerValues::~AccelerometerValues() { releaseAccelerometer(); }

bool AccelerometerValues::init()
{
    if (!CCLayer::init()) return false;
    accelX_ = accelY_ = accelZ_ = 0;
    setAccelerometerSensitivity();
    return true;
}

// Leaving the scene lets go of the accelerometer only if this object holds it.
void AccelerometerValues::onExit()
{
    // The flag reads false only while the base class's onExit runs and gets its value back before
    // the release, which goes by the delegate and not by the flag.
    const bool on = isAccelerometerEnabled_;
    isAccelerometerEnabled_ = false;
    CCLayer::onExit();
    isAccelerometerEnabled_ = on;
    releaseAccelerometer();
}

void AccelerometerValues::setAccelerometerSensitivity()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    OptionsConfiguration* options = app ? app->optionsConfig() : nullptr;
    accelerometerSensitivity_ = options ? options->accelerometerSensitivity() : 0;
}

void AccelerometerValues::enableAccelerometer(bool on)
{
    host::Accelerometer* accelerometer = host::Accelerometer::sharedAccelerometer();
    isAccelerometerEnabled_ = on;
    if (on) {
        accelerometer->setDelegate(this);
        accelerometer->setUpdateInterval(kOnInterval);
    } else {
        releaseAccelerometer();
        accelerometer->setUpdateInterval(kOffInterval);
    }
}

void AccelerometerValues::releaseAccelerometer()
{
    host::Accelerometer* accelerometer = host::Accelerometer::sharedAccelerometer();
    if (accelerometer->delegate() == this) accelerometer->setDelegate(nullptr);
}

void AccelerometerValues::accelerometer(host::Accelerometer*, const host::Acceleration& sample)
{
    // From 0, a steady sample of 1 gives 0.55, then 0.7975, closing in on 1.
    accelX_ = accelX_ * 0.45f + static_cast<float>(sample.x) * 0.55f;
    accelY_ = accelY_ * 0.45f + static_cast<float>(sample.y) * 0.55f;
    accelZ_ = accelZ_ * 0.45f + static_cast<float>(sample.z) * 0.55f;
}
