#pragma once

#include "RunLoop.h"

// The accelerometer stand-in. One shared accelerometer with one delegate;
// while a delegate is set it samples at the update interval on the main run
// loop. Samples are in the device's own axes, in g: a phone held in landscape
// leans along its y axis. Here the keyboard leans it: the left arrow tilts
// toward +y, the right arrow toward -y, and releasing eases it back to level.
namespace host {

class Accelerometer;

struct Acceleration {
    double timestamp = 0;
    double x = 0, y = 0, z = -1;
};

class AccelerometerDelegate {
public:
    virtual ~AccelerometerDelegate() = default;
    virtual void accelerometer(Accelerometer* accelerometer, const Acceleration& acceleration) = 0;
};

class Accelerometer {
public:
    static Accelerometer* sharedAccelerometer();

    // Not retained; nullptr stops the samples.
    void setDelegate(AccelerometerDelegate* delegate);
    AccelerometerDelegate* delegate() const { return delegate_; }
    // Seconds between samples (values below 1/100 s are raised to it).
    void setUpdateInterval(double seconds);
    double updateInterval() const { return interval_; }

    // The arrow keys held now.
    void setKeys(bool left, bool right);
    // A lean (y, in g) held until changed, as a scripted run tilts the device;
    // a held arrow key adds its lean to it. Clamped to -1..1; not finite: 0.
    void setTilt(double g);
    double tilt() const { return tilt_; }
    // The lean (y, in g) the next samples ease from; read by tests.
    double lean() const { return lean_; }
    // Tests: delivers one sample to the delegate now.
    void inject(const Acceleration& sample);
    // Tests: no delegate, level, keys up, the default interval.
    void reset();

    // How far a held arrow leans the device, in g, and how fast the lean
    // follows the keys (seconds to cover about two thirds of the way).
    static constexpr double kFullLean = 0.5;
    static constexpr double kEaseSeconds = 0.12;

private:
    Accelerometer() = default;
    void restartTimer();
    void sample();

    AccelerometerDelegate* delegate_ = nullptr;
    double interval_ = 0.1;
    RunLoop::TimerId timer_ = 0;
    bool left_ = false, right_ = false;
    double lean_ = 0;
    double tilt_ = 0;
};

}  // namespace host
