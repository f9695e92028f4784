// The dirt the rear wheel throws up: the emitter at the wheel, the ground
// direction from each wheel's contact, and the per-frame rate and angle.

#include "LevelManagement/LevelContainer.h"
#include "VehicleLayer.h"
#include "WheelParticleEmitter.h"

#include <cmath>

void VehicleLayer::initWheelParticleEmitters()
{
    frontWheelParticleEmitterRot_ = CGPointZero;
    rearWheelParticleEmitterRot_ = CGPointZero;
    if (!rearWheelBody_) return;
    const cpVect at = cpBodyGetPosition(rearWheelBody_);
    rearWheelParticleEmitter_ =
        WheelParticleEmitter::emitterWithPosition(CGPointMake(static_cast<float>(at.x), static_cast<float>(at.y)));
    if (!rearWheelParticleEmitter_) return;
    if (levelContainer_) levelContainer_->addChild(rearWheelParticleEmitter_.get(), 10);
    rearWheelParticleEmitter_->setEmissionRate(0);
    rearWheelParticleEmitter_->setVertexZ(zVertexPlayer1_);
    rearWheelParticleEmitter_->resetSystem();
}

// The contact normal points from the wheel into the ground; turned a quarter
// turn it runs along the surface, forward along the track: (1, 0) on flat
// ground, so the spray's 160 degrees send it up and back.
void VehicleLayer::recordSprayGroundDirection(cpArbiter* arbiter, bool rear)
{
    const cpVect n = cpArbiterGetNormal(arbiter);
    const CGPoint t = CGPointMake(static_cast<float>(-n.y), static_cast<float>(n.x));
    (rear ? rearWheelParticleEmitterRot_ : frontWheelParticleEmitterRot_) = t;
}

void VehicleLayer::updateWheelParticleEmitters(float)
{
    if (!vehicleBody_) return;
    const double v = cpvlength(cpBodyGetVelocity(vehicleBody_));
    struct Wheel {
        WheelParticleEmitter* emitter;
        cpBody* body;
        CGPoint rot;
        bool touching;
    };
    const Wheel wheels[2] = {
        {frontWheelParticleEmitter_.get(), frontWheelBody_, frontWheelParticleEmitterRot_, frontWheelTrackContact_},
        {rearWheelParticleEmitter_.get(), rearWheelBody_, rearWheelParticleEmitterRot_, rearWheelTrackContact_},
    };
    for (const Wheel& w : wheels) {
        if (!w.emitter || !w.body) continue;
        const cpVect p = cpBodyGetPosition(w.body);
        const double spin = cpBodyGetAngularVelocity(w.body);
        w.emitter->setPosition(CGPointMake(static_cast<float>(p.x), static_cast<float>(p.y - props_.wheelRadius)));
        const double mismatch = std::fabs(v - std::fabs(spin * props_.wheelRadius)) * w.emitter->wheelSpinThresholdScale();
        const double angle = std::atan2(w.rot.y, w.rot.x) * 57.2957763671875 + (direction_ == 1 ? 160 : 20);
        w.emitter->setAngle(static_cast<float>(angle));
        const bool spraying = w.touching && mismatch > 50 && std::fabs(spin) > 5;
        w.emitter->setEmissionRate(spraying ? static_cast<float>(mismatch * w.emitter->emissionScaleFactor()) : 0);
    }
}

// What a recording keeps of the rear spray: its rate and angle as set this
// frame (none before the emitter exists).
void VehicleLayer::rearSprayRateAndAngle(float& rate, float& angle) const
{
    rate = rearWheelParticleEmitter_ ? rearWheelParticleEmitter_->emissionRate() : 0;
    angle = rearWheelParticleEmitter_ ? rearWheelParticleEmitter_->angle() : 0;
}
