/*
 * Simulates particles kept in one allocated pool. The living records fill the front of particles_,
 * from 0 to particleCount_ - 1. initParticle draws a new record's values around the configured
 * means; update emits, ages, moves and removes records, hands each survivor to the renderer
 * through updateQuadWithParticle and then calls postStep. initWithTotalParticles has to succeed
 * first, since it allocates the pool and schedules the update.
 */
#include "CCParticleSystem.h"
#include "ccUtils.h"

#include "Assert.h"
#include "CCTexture2D.h"
#include "CGPointExtension.h"
#include "ContentScaleFactor.h"
#include "Log.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Degrees to radians as the emitter has always converted them (the
// single-precision value of pi / 180).

// One spread draw in -1..1 from the C library's never-seeded random(), so an
// emitter's particles come out the same on every launch.
inline float randomMinus1To1()
{
    // random() returns 0 to 2147483647; scaling by 1/2^30 gives 0 to 2 and the subtraction centres
    // it: 0 becomes -1 and 1073741824 becomes 0.
    return static_cast<float>(random()) * (1.0f / 1073741824.0f) - 1.0f;
}

inline float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

inline CGPoint scaled(CGPoint p, float s) { return CGPoint{p.x * s, p.y * s}; }

} // namespace

CCParticleSystem::CCParticleSystem() = default;

CCParticleSystem::~CCParticleSystem() { std::free(particles_); }

bool CCParticleSystem::init()
{
    CCAssert(false, "CCParticleSystem: Init not supported.");
    return false;
}

bool CCParticleSystem::initWithTotalParticles(unsigned numberOfParticles)
{
    if (!CCNode::init()) return false;

    // calloc keeps the records zero and reports failure instead of throwing;
    // one record is asked for even for an empty pool so that a null result
    // always means failure.
    particles_ = static_cast<sCCParticle*>(std::calloc(std::max(1u, numberOfParticles), sizeof(sCCParticle)));
    if (!particles_) {
        CCLog("Particle system: not enough memory");
        return false;
    }
    totalParticles_ = numberOfParticles;
    allocatedParticles_ = numberOfParticles;

    active_ = true;
    // The pair for premultiplied textures. setTexture takes it to mean that no other blend was
    // chosen, and may replace it.
    blendFunc_ = ccBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    positionType_ = kCCPositionTypeFree;
    emitterMode_ = kCCParticleModeGravity;
    autoRemoveOnFinish_ = false;

    // The per-particle hook is the renderer's virtual override, bound once by
    // the class; the update itself runs after the actions (priority 1).
    scheduleUpdateWithPriority(1);
    return true;
}

// Moves the limit only within the memory allocated at init: with a pool of 100, asking for 500
// gives 100.
void CCParticleSystem::setTotalParticles(unsigned count) { totalParticles_ = std::min(count, allocatedParticles_); }

bool CCParticleSystem::isFull() const { return particleCount_ >= capacity(); }

bool CCParticleSystem::addParticle()
{
    if (isFull()) return false;
    initParticle(&particles_[particleCount_]);
    ++particleCount_;
    return true;
}

// Spread values are mean + variance * draw. The draws come from one shared sequence, so adding,
// dropping or reordering one changes those that follow.
void CCParticleSystem::initParticle(sCCParticle* particle)
{
    const float s = ccContentScaleFactor();

    // A life clamped to 0 makes the divisions below infinite or NaN, but update drops such a
    // record before it uses the steps.
    particle->lifeLeft = std::max(0.0f, life_ + lifeVar_ * randomMinus1To1());

    const float x = sourcePosition_.x + posVar_.x * randomMinus1To1();
    const float y = sourcePosition_.y + posVar_.y * randomMinus1To1();
    particle->location = CGPoint{x * s, y * s};

    ccColor4F start;
    start.r = clamp01(startColor_.r + startColorVar_.r * randomMinus1To1());
    start.g = clamp01(startColor_.g + startColorVar_.g * randomMinus1To1());
    start.b = clamp01(startColor_.b + startColorVar_.b * randomMinus1To1());
    start.a = clamp01(startColor_.a + startColorVar_.a * randomMinus1To1());
    ccColor4F end;
    end.r = clamp01(endColor_.r + endColorVar_.r * randomMinus1To1());
    end.g = clamp01(endColor_.g + endColorVar_.g * randomMinus1To1());
    end.b = clamp01(endColor_.b + endColorVar_.b * randomMinus1To1());
    end.a = clamp01(endColor_.a + endColorVar_.a * randomMinus1To1());
    const float life = particle->lifeLeft;
    particle->currentColor = start;
    // Change per second, so that the end colour is reached as life runs out: red from 0.2 to 0.8
    // over 3 seconds is a step of 0.2.
    particle->colorStep.r = (end.r - start.r) / life;
    particle->colorStep.g = (end.g - start.g) / life;
    particle->colorStep.b = (end.b - start.b) / life;
    particle->colorStep.a = (end.a - start.a) / life;

    const float startSize = std::max(0.0f, startSize_ + startSizeVar_ * randomMinus1To1()) * s;
    particle->currentSize = startSize;
    if (endSize_ == kCCParticleStartSizeEqualToEndSize) {
        particle->sizeStep = 0;
    } else {
        const float endSize = std::max(0.0f, endSize_ + endSizeVar_ * randomMinus1To1()) * s;
        particle->sizeStep = (endSize - startSize) / life;
    }

    const float startSpin = startSpin_ + startSpinVar_ * randomMinus1To1();
    const float endSpin = endSpin_ + endSpinVar_ * randomMinus1To1();
    particle->currentSpin = startSpin;
    particle->spinStep = (endSpin - startSpin) / life;

    // Remembers where the emitter was at birth, in world space or in its parent's space, so that
    // update can cancel later movement. Other position types do not set it, and update does not
    // read it for them.
    if (positionType_ == kCCPositionTypeFree)
        particle->birthOrigin = scaled(convertToWorldSpace(CGPointZero), s);
    else if (positionType_ == kCCPositionTypeRelative)
        particle->birthOrigin = scaled(position_, s);

    const float a = (angle_ + angleVar_ * randomMinus1To1()) * cc::kParticleDegreesToRadians;

    if (emitterMode_ == kCCParticleModeGravity) {
        const float speed = (mode_[kSpeed] + mode_[kSpeedVar] * randomMinus1To1()) * s;
        particle->setVelocity(CGPoint{std::cos(a) * speed, std::sin(a) * speed});
        particle->radialPull() = (mode_[kRadialAccel] + mode_[kRadialAccelVar] * randomMinus1To1()) * s;
        particle->tangentialPull() = (mode_[kTangentialAccel] + mode_[kTangentialAccelVar] * randomMinus1To1()) * s;
    } else {
        const float startRadius = mode_[kStartRadius] + mode_[kStartRadiusVar] * randomMinus1To1();
        const float endRadius = mode_[kEndRadius] + mode_[kEndRadiusVar] * randomMinus1To1();
        particle->orbitRadius() = startRadius * s;
        // The test uses the configured radius, not the drawn one, since the variance could hide
        // the marker value.
        if (mode_[kEndRadius] == kCCParticleStartRadiusEqualToEndRadius)
            particle->orbitRadiusStep() = 0;
        else
            particle->orbitRadiusStep() = (endRadius * s - startRadius * s) / life;
        particle->orbitAngle() = a;
        particle->orbitSpeed() =
            (mode_[kRotatePerSecond] + mode_[kRotatePerSecondVar] * randomMinus1To1()) * cc::kParticleDegreesToRadians;
    }
}

// Ends emission only; living particles run out their life in update.
void CCParticleSystem::stopSystem()
{
    active_ = false;
    elapsed_ = duration_;
    emitCounter_ = 0;
}

void CCParticleSystem::resetSystem()
{
    active_ = true;
    elapsed_ = 0;
    // Kills by life, not by count: the records stay in the pool until the next update finds them
    // dead and removes them.
    for (particleIdx_ = 0; particleIdx_ < particleCount_; ++particleIdx_) particles_[particleIdx_].lifeLeft = 0;
}

void CCParticleSystem::update(float dt)
{
    // A rate of 0 would divide by zero below. Skipping the block also holds elapsed_ still, so the
    // duration does not run out.
    if (active_ && emissionRate_ != 0) {
        // Seconds per particle, despite the name. An emission rate of 100 gives 0.01, so a step of
        // 0.035 emits 3 and carries 0.005 over to the next frame.
        const float rate = 1.0f / emissionRate_;
        emitCounter_ += dt;
        while (particleCount_ < capacity() && emitCounter_ > rate) {
            addParticle();
            emitCounter_ -= rate;
        }
        elapsed_ += dt;
        if (duration_ != kCCParticleDurationInfinity && duration_ < elapsed_) stopSystem();
    }

    particleIdx_ = 0;
    const float s = ccContentScaleFactor();
    CGPoint current = CGPointZero;
    if (positionType_ == kCCPositionTypeFree)
        current = scaled(convertToWorldSpace(CGPointZero), s);
    else if (positionType_ == kCCPositionTypeRelative)
        current = scaled(position_, s);

    // The index moves on only past a living record. With 5 records and number 1 dead, record 4 is
    // copied to 1, the count drops to 4 and index 1 is handled again.
    while (particleIdx_ < particleCount_) {
        sCCParticle* p = &particles_[particleIdx_];
        p->lifeLeft -= dt;

        if (p->lifeLeft > 0) {
            if (emitterMode_ == kCCParticleModeGravity) {
                CGPoint radial = CGPointZero;
                // The pulls act relative to the emitter's origin. A particle exactly there has no
                // direction, and normalising a zero vector would divide by zero.
                if (p->location.x != 0 || p->location.y != 0) radial = ccPointUnitVector(p->location);
                // The radial direction turned a quarter counterclockwise, (1, 0) to (0, 1). It
                // must be taken before the next line scales radial by its own pull.
                CGPoint tangential{-radial.y * p->tangentialPull(), radial.x * p->tangentialPull()};
                radial = CGPoint{radial.x * p->radialPull(), radial.y * p->radialPull()};
                const CGPoint accel{radial.x + tangential.x + mode_[kGravityX],
                                    radial.y + tangential.y + mode_[kGravityY]};
                CGPoint velocity = p->velocity();
                velocity.x += accel.x * dt;
                velocity.y += accel.y * dt;
                p->setVelocity(velocity);
                p->location.x += velocity.x * dt;
                p->location.y += velocity.y * dt;
            } else {
                p->orbitAngle() += p->orbitSpeed() * dt;
                p->orbitRadius() += p->orbitRadiusStep() * dt;
                // Recomputed from angle and radius, so the location drawn at birth has no effect
                // in this mode. Angle 0 and radius 10 give (-10, 0).
                p->location.x = -std::cos(p->orbitAngle()) * p->orbitRadius();
                p->location.y = -std::sin(p->orbitAngle()) * p->orbitRadius();
            }

            p->currentColor.r += p->colorStep.r * dt;
            p->currentColor.g += p->colorStep.g * dt;
            p->currentColor.b += p->colorStep.b * dt;
            p->currentColor.a += p->colorStep.a * dt;
            p->currentSize = std::max(0.0f, p->currentSize + p->sizeStep * dt);
            p->currentSpin += p->spinStep * dt;

            CGPoint newPosition = p->location;
            if (positionType_ == kCCPositionTypeFree || positionType_ == kCCPositionTypeRelative) {
                // Undoes the emitter's movement since birth. If it went from 100 to 130, a
                // particle at 5 gets 5 - 30 = -25, which drawn from 130 is 105, where it would be
                // without the move.
                newPosition.x -= current.x - p->birthOrigin.x;
                newPosition.y -= current.y - p->birthOrigin.y;
            }
            updateQuadWithParticle(p, newPosition);
            ++particleIdx_;
        } else {
            // The last living record fills the hole and is processed next.
            if (particleIdx_ != particleCount_ - 1) particles_[particleIdx_] = particles_[particleCount_ - 1];
            --particleCount_;

            if (particleCount_ == 0 && autoRemoveOnFinish_) {
                // The parent's reference may be the last one: keep this
                // system alive until the removal has fully returned.
                RefPtr<CCParticleSystem> hold(this);
                unscheduleUpdate();
                if (parent_) parent_->removeChild(this, true);
                return;
            }
        }
    }
    postStep();
}

void CCParticleSystem::updateQuadWithParticle(sCCParticle*, CGPoint) {}

void CCParticleSystem::postStep() {}

CCTexture2D* CCParticleSystem::texture() const { return texture_; }

void CCParticleSystem::setTexture(CCTexture2D* texture)
{
    texture_ = texture;
    // A texture without premultiplied alpha needs its colour multiplied by alpha when blended.
    // Only the default pair is replaced, so another blend set earlier survives.
    if (texture && !texture->hasPremultipliedAlpha() && blendFunc_.src == GL_ONE &&
        blendFunc_.dst == GL_ONE_MINUS_SRC_ALPHA) {
        blendFunc_ = ccBlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    }
}

bool CCParticleSystem::blendAdditive() const { return blendFunc_.src == GL_SRC_ALPHA && blendFunc_.dst == GL_ONE; }

// Turning it off picks by the texture set at that moment. With none, the premultiplied pair is
// used, and setTexture can still adjust it.
void CCParticleSystem::setBlendAdditive(bool additive)
{
    if (additive)
        blendFunc_ = ccBlendFunc{GL_SRC_ALPHA, GL_ONE};
    else if (!texture_ || texture_->hasPremultipliedAlpha())
        blendFunc_ = ccBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    else
        blendFunc_ = ccBlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
}

// ---- mode settings ---------------------------------------------------------

#define CC_GRAVITY_ONLY() CCAssert(emitterMode_ == kCCParticleModeGravity, "Particle Mode should be Gravity")
#define CC_RADIUS_ONLY() CCAssert(emitterMode_ == kCCParticleModeRadius, "Particle Mode should be Radius")

CGPoint CCParticleSystem::gravity() const
{
    CC_GRAVITY_ONLY();
    return CGPoint{mode_[kGravityX], mode_[kGravityY]};
}
void CCParticleSystem::setGravity(CGPoint gravity)
{
    CC_GRAVITY_ONLY();
    mode_[kGravityX] = gravity.x;
    mode_[kGravityY] = gravity.y;
}

// Writes a getter and a setter over one mode_ slot. check is the name of a macro, expanded in both
// bodies, so using a setting in the wrong mode asserts.
#define CC_MODE_FLOAT(getter, setter, slot, check) \
    float CCParticleSystem::getter() const         \
    {                                              \
        check();                                   \
        return mode_[slot];                        \
    }                                              \
    void CCParticleSystem::setter(float value)     \
    {                                              \
        check();                                   \
        mode_[slot] = value;                       \
    }

// The emitter mode must be set before these are used. A setting added here needs its own slot and
// the check of the mode that reads it.
CC_MODE_FLOAT(speed, setSpeed, kSpeed, CC_GRAVITY_ONLY)
CC_MODE_FLOAT(speedVar, setSpeedVar, kSpeedVar, CC_GRAVITY_ONLY)
CC_MODE_FLOAT(tangentialAccel, setTangentialAccel, kTangentialAccel, CC_GRAVITY_ONLY)
CC_MODE_FLOAT(tangentialAccelVar, setTangentialAccelVar, kTangentialAccelVar, CC_GRAVITY_ONLY)
CC_MODE_FLOAT(radialAccel, setRadialAccel, kRadialAccel, CC_GRAVITY_ONLY)
CC_MODE_FLOAT(radialAccelVar, setRadialAccelVar, kRadialAccelVar, CC_GRAVITY_ONLY)
CC_MODE_FLOAT(startRadius, setStartRadius, kStartRadius, CC_RADIUS_ONLY)
CC_MODE_FLOAT(startRadiusVar, setStartRadiusVar, kStartRadiusVar, CC_RADIUS_ONLY)
CC_MODE_FLOAT(endRadius, setEndRadius, kEndRadius, CC_RADIUS_ONLY)
CC_MODE_FLOAT(endRadiusVar, setEndRadiusVar, kEndRadiusVar, CC_RADIUS_ONLY)
CC_MODE_FLOAT(rotatePerSecond, setRotatePerSecond, kRotatePerSecond, CC_RADIUS_ONLY)
CC_MODE_FLOAT(rotatePerSecondVar, setRotatePerSecondVar, kRotatePerSecondVar, CC_RADIUS_ONLY)
