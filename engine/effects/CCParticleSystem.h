#pragma once

#include "CCNode.h"
#include "CCProtocols.h"
#include "CGGeometry.h"
#include "RefPtr.h"
#include "ccTypes.h"

#include <cstdint>
#include <string>

class CCTexture2D;
class PlistDictionary;

// Emitter modes, position types and the -1 markers of the emitter's fields.
inline constexpr int kCCParticleModeGravity = 0;
inline constexpr int kCCParticleModeRadius = 1;
inline constexpr int kCCPositionTypeFree = 0;
inline constexpr int kCCPositionTypeRelative = 1;
inline constexpr int kCCPositionTypeGrouped = 2;
inline constexpr float kCCParticleDurationInfinity = -1;
inline constexpr float kCCParticleStartSizeEqualToEndSize = -1;
inline constexpr float kCCParticleStartRadiusEqualToEndRadius = -1;

// One slot of the particle pool. Positions, sizes, speeds and radii are in
// pixels. The mode part is one block of four floats that the active emitter
// mode reads through its own names: gravity mode (velocity x, velocity y,
// radial pull, tangential pull) or radius mode (orbit angle, orbit speed,
// orbit radius, orbit radius step). Switching the emitter's mode therefore
// reinterprets the block, as the emitter's own mode settings are.
struct sCCParticle {
    CGPoint location;
    CGPoint birthOrigin;
    ccColor4F currentColor;
    ccColor4F colorStep;
    float currentSize;
    float sizeStep;
    float currentSpin;
    float spinStep;
    float lifeLeft;
    float modeData[4];

    // Gravity mode.
    CGPoint velocity() const { return CGPoint{modeData[0], modeData[1]}; }
    void setVelocity(CGPoint v) { modeData[0] = v.x; modeData[1] = v.y; }
    float& radialPull() { return modeData[2]; }
    float& tangentialPull() { return modeData[3]; }
    // Radius mode.
    float& orbitAngle() { return modeData[0]; }
    float& orbitSpeed() { return modeData[1]; }
    float& orbitRadius() { return modeData[2]; }
    float& orbitRadiusStep() { return modeData[3]; }
};

// The particle emitter node: a fixed pool of particles born at a rate, moved,
// coloured, sized and spun every frame, and handed one by one to the
// renderer subclass's per-particle hook. It draws nothing itself.
class CCParticleSystem : public CCNode, public CCTextureProtocol {
public:
    CCParticleSystem();
    ~CCParticleSystem() override;

    // The designated initialiser: a zero-filled pool of `numberOfParticles`,
    // defaults, and a per-frame update at priority 1 (paused until the node
    // runs). False when the pool cannot be allocated.
    virtual bool initWithTotalParticles(unsigned numberOfParticles);
    // Refused: a system needs its pool size.
    bool init() override;

    // Particle files (property lists of emitter settings, optionally with
    // the image embedded). The receiving class's initWithTotalParticles runs
    // first, so a preset applies its own settings and the file overwrites
    // them. A file is outside data: a bad one gives false (nullptr from the
    // factory) with a log line, never an assertion.
    template <std::derived_from<CCParticleSystem> T>
    static T* particleWithFile(const std::string& file) { return made<T>([&](T* p) { return p->initWithFile(file); }); }
    virtual bool initWithFile(const std::string& file);
    virtual bool initWithDictionary(PlistDictionary* dictionary);

    bool addParticle();
    virtual void initParticle(sCCParticle* particle);
    bool isFull() const;
    void stopSystem();
    void resetSystem();

    void update(float dt) override;
    // Hooks of the renderers: the per-particle hook receives each living
    // particle with its draw position (pixels, node space); postStep runs
    // after each update that did not remove the system.
    virtual void updateQuadWithParticle(sCCParticle* particle, CGPoint newPosition);
    virtual void postStep();

    // Texture and blend.
    CCTexture2D* texture() const override;
    void setTexture(CCTexture2D* texture) override;
    ccBlendFunc blendFunc() const override { return blendFunc_; }
    void setBlendFunc(ccBlendFunc blendFunc) override { blendFunc_ = blendFunc; }
    bool blendAdditive() const;
    void setBlendAdditive(bool additive);

    // Gravity mode settings (assert the mode).
    CGPoint gravity() const;
    void setGravity(CGPoint gravity);
    float speed() const;
    void setSpeed(float speed);
    float speedVar() const;
    void setSpeedVar(float speedVar);
    float tangentialAccel() const;
    void setTangentialAccel(float accel);
    float tangentialAccelVar() const;
    void setTangentialAccelVar(float accelVar);
    float radialAccel() const;
    void setRadialAccel(float accel);
    float radialAccelVar() const;
    void setRadialAccelVar(float accelVar);

    // Radius mode settings (assert the mode).
    float startRadius() const;
    void setStartRadius(float radius);
    float startRadiusVar() const;
    void setStartRadiusVar(float radiusVar);
    float endRadius() const;
    void setEndRadius(float radius);
    float endRadiusVar() const;
    void setEndRadiusVar(float radiusVar);
    float rotatePerSecond() const;
    void setRotatePerSecond(float degrees);
    float rotatePerSecondVar() const;
    void setRotatePerSecondVar(float degreesVar);

    // Plain settings.
    bool active() const { return active_; }
    unsigned particleCount() const { return particleCount_; }
    float duration() const { return duration_; }
    void setDuration(float duration) { duration_ = duration; }
    CGPoint sourcePosition() const { return sourcePosition_; }
    void setSourcePosition(CGPoint position) { sourcePosition_ = position; }
    CGPoint posVar() const { return posVar_; }
    void setPosVar(CGPoint posVar) { posVar_ = posVar; }
    float life() const { return life_; }
    void setLife(float life) { life_ = life; }
    float lifeVar() const { return lifeVar_; }
    void setLifeVar(float lifeVar) { lifeVar_ = lifeVar; }
    float angle() const { return angle_; }
    void setAngle(float angle) { angle_ = angle; }
    float angleVar() const { return angleVar_; }
    void setAngleVar(float angleVar) { angleVar_ = angleVar; }
    ccColor4F startColor() const { return startColor_; }
    void setStartColor(ccColor4F color) { startColor_ = color; }
    ccColor4F startColorVar() const { return startColorVar_; }
    void setStartColorVar(ccColor4F color) { startColorVar_ = color; }
    ccColor4F endColor() const { return endColor_; }
    void setEndColor(ccColor4F color) { endColor_ = color; }
    ccColor4F endColorVar() const { return endColorVar_; }
    void setEndColorVar(ccColor4F color) { endColorVar_ = color; }
    float startSpin() const { return startSpin_; }
    virtual void setStartSpin(float spin) { startSpin_ = spin; }
    float startSpinVar() const { return startSpinVar_; }
    virtual void setStartSpinVar(float spinVar) { startSpinVar_ = spinVar; }
    float endSpin() const { return endSpin_; }
    virtual void setEndSpin(float spin) { endSpin_ = spin; }
    float endSpinVar() const { return endSpinVar_; }
    virtual void setEndSpinVar(float spinVar) { endSpinVar_ = spinVar; }
    float emissionRate() const { return emissionRate_; }
    void setEmissionRate(float rate) { emissionRate_ = rate; }
    unsigned totalParticles() const { return totalParticles_; }
    // Never above the pool allocated at initialisation: a larger count is
    // clamped to it.
    void setTotalParticles(unsigned count);
    float startSize() const { return startSize_; }
    virtual void setStartSize(float size) { startSize_ = size; }
    float startSizeVar() const { return startSizeVar_; }
    void setStartSizeVar(float sizeVar) { startSizeVar_ = sizeVar; }
    float endSize() const { return endSize_; }
    virtual void setEndSize(float size) { endSize_ = size; }
    float endSizeVar() const { return endSizeVar_; }
    void setEndSizeVar(float sizeVar) { endSizeVar_ = sizeVar; }
    int positionType() const { return positionType_; }
    void setPositionType(int type) { positionType_ = type; }
    bool autoRemoveOnFinish() const { return autoRemoveOnFinish_; }
    void setAutoRemoveOnFinish(bool autoRemove) { autoRemoveOnFinish_ = autoRemove; }
    int emitterMode() const { return emitterMode_; }
    void setEmitterMode(int mode) { emitterMode_ = mode; }

    // During an update the index of the particle being processed; after it,
    // the number of particles the renderers draw.
    unsigned particleIdx() const { return particleIdx_; }
    // The pool, `totalParticles` records; the first `particleCount` live.
    const sCCParticle* particles() const { return particles_; }

protected:
    // A texture named by the dictionary is looked up beside `namingFile`
    // (a full path; empty: in the bundle).
    bool initWithDictionary(PlistDictionary* dictionary, const std::string& namingFile);

    // The mode settings: one block of eight floats read through the active
    // mode's names. Gravity mode: gravity x, gravity y, speed, speed var,
    // tangential accel, its var, radial accel, its var. Radius mode: start
    // radius, its var, end radius, its var, rotate per second, its var.
    enum ModeSlot : int {
        kGravityX = 0, kGravityY, kSpeed, kSpeedVar, kTangentialAccel, kTangentialAccelVar, kRadialAccel,
        kRadialAccelVar,
        kStartRadius = 0, kStartRadiusVar, kEndRadius, kEndRadiusVar, kRotatePerSecond, kRotatePerSecondVar,
    };

    // The pool size allocated at initialisation; `totalParticles_` never
    // counts above it when particles are added.
    unsigned capacity() const { return totalParticles_ < allocatedParticles_ ? totalParticles_ : allocatedParticles_; }
    unsigned allocatedCount() const { return allocatedParticles_; }

    bool active_ = true;
    float duration_ = 0;
    float elapsed_ = 0;
    CGPoint sourcePosition_;
    CGPoint posVar_;
    float angle_ = 0;
    float angleVar_ = 0;
    int emitterMode_ = kCCParticleModeGravity;
    float mode_[8] = {};
    float startSize_ = 0;
    float startSizeVar_ = 0;
    float endSize_ = 0;
    float endSizeVar_ = 0;
    float life_ = 0;
    float lifeVar_ = 0;
    ccColor4F startColor_;
    ccColor4F startColorVar_;
    ccColor4F endColor_;
    ccColor4F endColorVar_;
    float startSpin_ = 0;
    float startSpinVar_ = 0;
    float endSpin_ = 0;
    float endSpinVar_ = 0;
    sCCParticle* particles_ = nullptr;  // owned
    unsigned totalParticles_ = 0;
    unsigned particleCount_ = 0;
    float emissionRate_ = 0;
    float emitCounter_ = 0;
    RefPtr<CCTexture2D> texture_;
    ccBlendFunc blendFunc_{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    int positionType_ = kCCPositionTypeFree;
    bool autoRemoveOnFinish_ = false;
    unsigned particleIdx_ = 0;

private:
    unsigned allocatedParticles_ = 0;
};
