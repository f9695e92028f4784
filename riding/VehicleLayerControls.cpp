// The motorbike's controls: the pads and the rider position turned into the
// wheel motors, the lean torque and the rider picture.

#include "AccelerometerValues.h"
#include "CCArray.h"
#include "CCSpriteFrame.h"
#include "GameHUD.h"
#include "PhysicsAdapter.h"
#include "PlistArray.h"
#include "PlistDictionary.h"
#include "Support/TolvaneSprite.h"
#include "VehicleLayer.h"

#include <algorithm>
#include <cmath>

namespace {
// The pad and slider keys, made once: a frame's reads allocate nothing.
const std::string kThrottle = "throttle";
const std::string kFootBreak = "footBreak";
const std::string kHorizontalSlider = "horizontalRiderPositionSlider";
const std::string kVerticalSlider = "verticalRiderPositionSlider";
const std::string kOriginX = "origin_x", kOriginY = "origin_y";
const std::string kWidth = "width", kHeight = "height";
const std::string kTouchX = "currentTouch_x", kTouchY = "currentTouch_y";
}  // namespace

bool VehicleLayer::padTouched(const std::string& name) { return hud_ && hud_->readPad(name); }

void VehicleLayer::updateVehicleControls(float dt)
{
    // 1. Pedals: the throttle wins over the foot brake; the parking brake
    // wins over the throttle.
    const bool throttle = padTouched(kThrottle);
    const bool brake = padTouched(kFootBreak);
    if (throttle && !applyParkingBreak_) {
        setDirection(1.0f);
        updateVehicleSpeed(props_.maxForwardWheelSpeedScale);
        updateVehicleBreakPedalWithStatus(false);
    } else if (brake || applyParkingBreak_) {
        setDirection(1.0f);
        updateVehicleSpeed(0);
        updateVehicleBreakPedalWithStatus(true);
    } else {
        updateVehicleSpeed(0);
        updateVehicleBreakPedalWithStatus(false);
    }

    // 3 to 5. Rider position, picture and lean.
    double g = 0.5;
    const bool active = readRiderPosition(g, dt);
    addLeanTorque(g, active);
}

bool VehicleLayer::readRiderPosition(double& g, float dt)
{
    PlistDictionary* pads = hud_ ? hud_->userControls() : nullptr;
    PlistDictionary* horizontal = pads ? pads->dictionaryForKey(kHorizontalSlider) : nullptr;
    PlistDictionary* vertical = pads ? pads->dictionaryForKey(kVerticalSlider) : nullptr;
    bool active = false;
    if (horizontal || vertical) {
        PlistDictionary* slider = horizontal ? horizontal : vertical;
        const std::string& originKey = horizontal ? kOriginX : kOriginY;
        const std::string& sizeKey = horizontal ? kWidth : kHeight;
        const std::string& touchKey = horizontal ? kTouchX : kTouchY;
        active = hud_->readPad(horizontal ? kHorizontalSlider : kVerticalSlider);
        const double size = slider->doubleForKey(sizeKey);
        g = (slider->doubleForKey(touchKey) - slider->doubleForKey(originKey)) / size;
        // A slider of no size gives no number: it counts as not touched, so
        // no torque that is not a number reaches the physics.
        if (!std::isfinite(g) || size == 0) {
            active = false;
            g = 0.5;
        }
    } else {
        AccelerometerValues* tilt = hud_ ? hud_->accelValues() : nullptr;
        const double y = tilt ? tilt->accelY() : 0.0;
        const double k = tilt ? tilt->accelerometerSensitivity() : 0.0;
        const double v = 0.5 - y * (k + 0.2);
        // The filter moves 0.2 of the way a 1/60 s frame; a longer frame
        // moves as the 1/60 s frames in it would (one of 1/30 s as two),
        // so the rider follows the tilt as fast at 30 frames a second as at
        // 60 (a step a frame followed it half as fast at 30). A frame of
        // less than one, or of no number, moves as one.
        const long frames = std::isfinite(dt) ? std::clamp(std::lround(static_cast<double>(dt) * 60), 1L, 60L) : 1L;
        for (long f = 0; f < frames; ++f)
            previousRiderPositionValue_ = static_cast<float>(0.2 * v + 0.8 * previousRiderPositionValue_);
        if (!std::isfinite(previousRiderPositionValue_)) previousRiderPositionValue_ = 0.5f;
        g = previousRiderPositionValue_;
        active = true;
    }
    g = std::clamp(g, 0.0, 1.0);
    riderPositionValue_ = static_cast<float>(g);
    isRiderControlActive_ = active;
    return active;
}

void VehicleLayer::addLeanTorque(double g, bool active)
{
    const int count = dynamicDriverFrameCount_;
    if (vehicleRaceState_ != kExploded && active) {
        desiredDynamicDriverFrameIndex_ = static_cast<int>(std::floor(g * count));
        if (++updateFrameDivisor_ >= 2) updateFrameDivisor_ = 0;
        if (updateFrameDivisor_ == 0) {
            if (dynamicDriverCurrentFrameIndex_ < desiredDynamicDriverFrameIndex_)
                ++dynamicDriverCurrentFrameIndex_;
            else if (dynamicDriverCurrentFrameIndex_ > desiredDynamicDriverFrameIndex_)
                --dynamicDriverCurrentFrameIndex_;
        }
        showRiderFrame(dynamicDriverCurrentFrameIndex_);
        previousDynamicDriverFrameIndex_ = dynamicDriverCurrentFrameIndex_;
        physics::setTorque(vehicleBody_, (g - 0.5) * kLeanTorqueScale);
    } else {
        desiredDynamicDriverFrameIndex_ = count / 2;
        if (dynamicDriverCurrentFrameIndex_ < desiredDynamicDriverFrameIndex_)
            ++dynamicDriverCurrentFrameIndex_;
        else if (dynamicDriverCurrentFrameIndex_ > desiredDynamicDriverFrameIndex_)
            --dynamicDriverCurrentFrameIndex_;
        showRiderFrame(dynamicDriverCurrentFrameIndex_);
        physics::setTorque(vehicleBody_, 0);
    }
    // 5. The spin damping is added in every sub-step (initVehiclePhysics).
}

void VehicleLayer::showRiderFrame(int index)
{
    // No pictures: nothing to show.
    if (dynamicDriverFrameCount_ <= 0) return;
    index = std::clamp(index, 0, dynamicDriverFrameCount_ - 1);
    dynamicDriverCurrentFrameIndex_ = index;
    if (dynamicDriver_ && riderFrames_ && static_cast<unsigned>(index) < riderFrames_->count())
        dynamicDriver_->setDisplayFrame(static_cast<CCSpriteFrame*>(riderFrames_->objectAtIndex(index)));
}

void VehicleLayer::updateVehicleSpeed(float fraction)
{
    gasPedalValue_ = fraction > 0.2f ? 1.0f : 0.0f;
    vehicleSpeedCommand_ = fraction * props_.maxWheelRate;
    isGasPedal_ = std::fabs(vehicleSpeedCommand_) >= 7.0f;
    updateVehicleMotorState();
}

void VehicleLayer::updateVehicleBreakPedalWithStatus(bool braking)
{
    isBreaking_ = braking;
    breakPedalValue_ = braking ? 1.0f : 0.0f;
    updateVehicleMotorState();
}

void VehicleLayer::updateVehicleMotorState()
{
    if (!frontWheelDriveMotorJoint_ || !rearWheelDriveMotorJoint_) return;
    const float T = variableMaxWheelTorque_, S = vehicleSpeedCommand_, D = direction_;
    float frontForce = 1000.0f, frontRate = 0, rearForce = 1000.0f, rearRate = 0;
    if (isBreaking_ && isGasPedal_) {
        if (D == 1.0f) {
            frontForce = 3 * T;
            rearForce = 2 * T;
            rearRate = 0.5f * S * D;
        } else {
            frontForce = 2 * T;
            frontRate = 0.5f * S * D;
            rearForce = 3 * T;
        }
    } else if (isBreaking_) {
        frontForce = rearForce = 52 * T;
    } else if (isGasPedal_) {
        frontForce = props_.frontWheelDriveEnabled ? 3 * T : 0;
        frontRate = props_.frontWheelDriveEnabled ? S * D : 0;
        rearForce = props_.rearWheelDriveEnabled ? 5 * T : 0;
        rearRate = props_.rearWheelDriveEnabled ? S * D : 0;
    }
    physics::setConstraintMaxForce(frontWheelDriveMotorJoint_, frontForce, "front motor");
    cpSimpleMotorSetRate(frontWheelDriveMotorJoint_, std::isfinite(frontRate) ? frontRate : 0);
    physics::setConstraintMaxForce(rearWheelDriveMotorJoint_, rearForce, "rear motor");
    cpSimpleMotorSetRate(rearWheelDriveMotorJoint_, std::isfinite(rearRate) ? rearRate : 0);
}

void VehicleLayer::setDirection(float direction)
{
    direction_ = direction;
    // No gun exists: the request to point it does nothing.
    if (props_.vehicleHasACannon) pointCannon(direction >= 1);
}

void VehicleLayer::updateVehicleFlightControlStabilization(float)
{
    if (!vehicleBody_) return;
    if (vehicleRaceState_ == kExploded) {
        physics::setTorque(vehicleBody_, 0);
        return;
    }
    const bool front = frontWheelTrackContact_, rear = rearWheelTrackContact_;
    if (front && rear) return;
    const bool braking = breakPedalValue_ > 0.125f, gas = gasPedalValue_ > 0.125f;
    float sign = 0, pedal = 0;
    if (braking) {
        pedal = breakPedalValue_;
        sign = rear && !front ? -1.0f : (front && !rear ? 1.0f : -1.0f);
    } else if (gas) {
        pedal = gasPedalValue_;
        sign = rear && !front ? -1.0f : 1.0f;
    }
    physics::setTorque(vehicleBody_, pedal * sign * 6000.0f * 160.0f);
}
