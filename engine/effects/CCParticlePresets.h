#pragma once

#include "CCParticleSystemQuad.h"

#include <string>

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
