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
    // Held by the release pool; nullptr when refused.
    static CCParticleFireworks* node() { return newNode<CCParticleFireworks>(); }
    static CCParticleFireworks* particleWithFile(const std::string& file)
    {
        return CCParticleSystem::particleWithFile<CCParticleFireworks>(file);
    }
    bool init() override;
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};

class CCParticleFire : public CCParticleSystemQuad {
public:
    // Held by the release pool; nullptr when refused.
    static CCParticleFire* node() { return newNode<CCParticleFire>(); }
    static CCParticleFire* particleWithFile(const std::string& file)
    {
        return CCParticleSystem::particleWithFile<CCParticleFire>(file);
    }
    bool init() override;
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};

class CCParticleSun : public CCParticleSystemQuad {
public:
    // Held by the release pool; nullptr when refused.
    static CCParticleSun* node() { return newNode<CCParticleSun>(); }
    static CCParticleSun* particleWithFile(const std::string& file)
    {
        return CCParticleSystem::particleWithFile<CCParticleSun>(file);
    }
    bool init() override;
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};

class CCParticleGalaxy : public CCParticleSystemQuad {
public:
    // Held by the release pool; nullptr when refused.
    static CCParticleGalaxy* node() { return newNode<CCParticleGalaxy>(); }
    static CCParticleGalaxy* particleWithFile(const std::string& file)
    {
        return CCParticleSystem::particleWithFile<CCParticleGalaxy>(file);
    }
    bool init() override;
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};

class CCParticleFlower : public CCParticleSystemQuad {
public:
    // Held by the release pool; nullptr when refused.
    static CCParticleFlower* node() { return newNode<CCParticleFlower>(); }
    static CCParticleFlower* particleWithFile(const std::string& file)
    {
        return CCParticleSystem::particleWithFile<CCParticleFlower>(file);
    }
    bool init() override;
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};

class CCParticleMeteor : public CCParticleSystemQuad {
public:
    // Held by the release pool; nullptr when refused.
    static CCParticleMeteor* node() { return newNode<CCParticleMeteor>(); }
    static CCParticleMeteor* particleWithFile(const std::string& file)
    {
        return CCParticleSystem::particleWithFile<CCParticleMeteor>(file);
    }
    bool init() override;
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};

class CCParticleSpiral : public CCParticleSystemQuad {
public:
    // Held by the release pool; nullptr when refused.
    static CCParticleSpiral* node() { return newNode<CCParticleSpiral>(); }
    static CCParticleSpiral* particleWithFile(const std::string& file)
    {
        return CCParticleSystem::particleWithFile<CCParticleSpiral>(file);
    }
    bool init() override;
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};

class CCParticleExplosion : public CCParticleSystemQuad {
public:
    // Held by the release pool; nullptr when refused.
    static CCParticleExplosion* node() { return newNode<CCParticleExplosion>(); }
    static CCParticleExplosion* particleWithFile(const std::string& file)
    {
        return CCParticleSystem::particleWithFile<CCParticleExplosion>(file);
    }
    bool init() override;
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};

class CCParticleSmoke : public CCParticleSystemQuad {
public:
    // Held by the release pool; nullptr when refused.
    static CCParticleSmoke* node() { return newNode<CCParticleSmoke>(); }
    static CCParticleSmoke* particleWithFile(const std::string& file)
    {
        return CCParticleSystem::particleWithFile<CCParticleSmoke>(file);
    }
    bool init() override;
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};

class CCParticleSnow : public CCParticleSystemQuad {
public:
    // Held by the release pool; nullptr when refused.
    static CCParticleSnow* node() { return newNode<CCParticleSnow>(); }
    static CCParticleSnow* particleWithFile(const std::string& file)
    {
        return CCParticleSystem::particleWithFile<CCParticleSnow>(file);
    }
    bool init() override;
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};

class CCParticleRain : public CCParticleSystemQuad {
public:
    // Held by the release pool; nullptr when refused.
    static CCParticleRain* node() { return newNode<CCParticleRain>(); }
    static CCParticleRain* particleWithFile(const std::string& file)
    {
        return CCParticleSystem::particleWithFile<CCParticleRain>(file);
    }
    bool init() override;
    bool initWithTotalParticles(unsigned numberOfParticles) override;
};
