#pragma once

#include "CCParticleSystemQuad.h"

// Ready-made emitters: quad-rendered systems that only set the emitter's
// fields in their initialiser, textured with the bundle's "fire.png". `init`
// uses the preset's own pool size; initWithTotalParticles takes another.
// Positions follow the director's window size at creation.

class CCParticleFireworks : public CCParticleSystemQuad {
public:
    // Held by the release pool; nullptr when refused.
    static CCParticleFireworks* node() { return newNode<CCParticleFireworks>(); }
    bool init() override;
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};

class CCParticleFire : public CCParticleSystemQuad {
public:
    // Held by the release pool; nullptr when refused.
    static CCParticleFire* node() { return newNode<CCParticleFire>(); }
    bool init() override;
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};

class CCParticleSun : public CCParticleSystemQuad {
public:
    // Held by the release pool; nullptr when refused.
    static CCParticleSun* node() { return newNode<CCParticleSun>(); }
    bool init() override;
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};

class CCParticleGalaxy : public CCParticleSystemQuad {
public:
    // Held by the release pool; nullptr when refused.
    static CCParticleGalaxy* node() { return newNode<CCParticleGalaxy>(); }
    bool init() override;
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};

class CCParticleFlower : public CCParticleSystemQuad {
public:
    // Held by the release pool; nullptr when refused.
    static CCParticleFlower* node() { return newNode<CCParticleFlower>(); }
    bool init() override;
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};

class CCParticleMeteor : public CCParticleSystemQuad {
public:
    // Held by the release pool; nullptr when refused.
    static CCParticleMeteor* node() { return newNode<CCParticleMeteor>(); }
    bool init() override;
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};

class CCParticleSpiral : public CCParticleSystemQuad {
public:
    // Held by the release pool; nullptr when refused.
    static CCParticleSpiral* node() { return newNode<CCParticleSpiral>(); }
    bool init() override;
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};

class CCParticleExplosion : public CCParticleSystemQuad {
public:
    // Held by the release pool; nullptr when refused.
    static CCParticleExplosion* node() { return newNode<CCParticleExplosion>(); }
    bool init() override;
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};

class CCParticleSmoke : public CCParticleSystemQuad {
public:
    // Held by the release pool; nullptr when refused.
    static CCParticleSmoke* node() { return newNode<CCParticleSmoke>(); }
    bool init() override;
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};

class CCParticleSnow : public CCParticleSystemQuad {
public:
    // Held by the release pool; nullptr when refused.
    static CCParticleSnow* node() { return newNode<CCParticleSnow>(); }
    bool init() override;
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};

class CCParticleRain : public CCParticleSystemQuad {
public:
    // Held by the release pool; nullptr when refused.
    static CCParticleRain* node() { return newNode<CCParticleRain>(); }
    bool init() override;
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};
