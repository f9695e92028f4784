/*
 * Turns held arrow keys and a set tilt into a stream of accelerometer samples. The setters only
 * store their inputs; a repeating main-loop timer, present only while a delegate is set, eases the
 * lean toward them and hands over each sample.
 */
#include "HostAccelerometer.h"

#include <algorithm>
#include <cmath>

namespace host {

Accelerometer* Accelerometer::sharedAccelerometer()
{
    static Accelerometer accelerometer;
    return &accelerometer;
}

void Accelerometer::setDelegate(AccelerometerDelegate* delegate)
{
    delegate_ = delegate;
    restartTimer();
}

void Accelerometer::setUpdateInterval(double seconds)
{
    interval_ = std::isfinite(seconds) ? std::max(seconds, 0.01) : 0.1;
    restartTimer();
}

void Accelerometer::restartTimer()
{
    // The old timer goes first, so at most one runs; a new interval or delegate starts a fresh
    // wait.
    RunLoop& loop = RunLoop::main();
    if (timer_) loop.removeTimer(timer_);
    timer_ = 0;
    if (delegate_) timer_ = loop.addTimer(interval_, true, [this] { sample(); });
}

void Accelerometer::setKeys(bool left, bool right)
{
    left_ = left;
    right_ = right;
}

void Accelerometer::setTilt(double g) { tilt_ = std::isfinite(g) ? std::clamp(g, -1.0, 1.0) : 0.0; }

void Accelerometer::sample()
{
    const double keys = (left_ == right_) ? 0.0 : (left_ ? kFullLean : -kFullLean);
    const double target = std::clamp(tilt_ + keys, -1.0, 1.0);
    // The step depends on the interval, so the easing speed does not: at 0.1 s it covers about
    // 0.565 of the gap, taking 0 to 0.283 toward 0.5.
    lean_ += (target - lean_) * (1.0 - std::exp(-interval_ / kEaseSeconds));
    if (std::fabs(lean_ - target) < 1e-4) lean_ = target;
    Acceleration a;
    a.timestamp = RunLoop::main().now();
    a.x = 0;
    a.y = lean_;
    a.z = -std::sqrt(std::max(0.0, 1.0 - lean_ * lean_));
    inject(a);
}

void Accelerometer::inject(const Acceleration& sample)
{
    if (delegate_) delegate_->accelerometer(this, sample);
}

void Accelerometer::reset()
{
    delegate_ = nullptr;
    interval_ = 0.1;
    left_ = right_ = false;
    lean_ = 0;
    tilt_ = 0;
    restartTimer();
}

}  // namespace host
