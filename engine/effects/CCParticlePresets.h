#pragma once

#include "CCParticleSystemQuad.h"

#include <string>

// The settings every ready-made emitter is made of, and their application;
// the game's own presets use them too.
namespace particle_preset {

// How a preset's emission rate follows from its pool.
enum class Rate { PerLife, PerDuration, Fixed };

// One preset's settings; every preset runs in gravity mode.
struct Preset {
    float duration;
    float life, lifeVar;
    float angle, angleVar;
    CGPoint gravity;
    float speed, speedVar;
    float radialAccel, radialAccelVar;
    bool setsTangential;
    float tangentialAccel, tangentialAccelVar;
    float startSize, startSizeVar;
    ccColor4F startColor, startColorVar, endColor, endColorVar;
    Rate rate;
    float fixedRate;
    bool additive;
};

// Applies a preset after the quad renderer's initialiser, in the order the
// emitters have always been set up: timing and gravity mode, placement, the
// plain fields, the rate and the texture "fire.png" (not the blend).
void apply(CCParticleSystem* system, const Preset& p, CGPoint position, CGPoint posVar);

}  // namespace particle_preset

// Ready-made emitters: quad-rendered systems that only set the emitter's
// fields in their initialiser, textured with the bundle's "fire.png". `init`
// uses the preset's own pool size; initWithTotalParticles takes another.
// Positions follow the director's window size at creation. particleWithFile
// makes the preset itself from a particle file: its own settings first, then
// the file's over them.

class CCParticleFireworks : public CCParticleSystemQuad {
public:
    bool init() override;
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};

class CCParticleFire : public CCParticleSystemQuad {
public:
    bool init() override;
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};

class CCParticleSun : public CCParticleSystemQuad {
public:
    bool init() override;
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};

class CCParticleGalaxy : public CCParticleSystemQuad {
public:
    bool init() override;
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};

class CCParticleFlower : public CCParticleSystemQuad {
public:
    bool init() override;
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};

class CCParticleMeteor : public CCParticleSystemQuad {
public:
    bool init() override;
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};

class CCParticleSpiral : public CCParticleSystemQuad {
public:
    bool init() override;
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};

class CCParticleExplosion : public CCParticleSystemQuad {
public:
    bool init() override;
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};

class CCParticleSmoke : public CCParticleSystemQuad {
public:
    bool init() override;
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};

class CCParticleSnow : public CCParticleSystemQuad {
public:
    bool init() override;
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};

class CCParticleRain : public CCParticleSystemQuad {
public:
    bool init() override;
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};
