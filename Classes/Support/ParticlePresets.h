#pragma once

#include "CCParticleSystemQuad.h"

// Three ready-made emitters on the quad renderer, textured with "fire.png":
// a flame, a column of smoke and a rocket jet. They set the emitter's fields
// in their initialisers and nothing else; a position handed to them is
// replaced by the preset's own.

class FireParticleEmitter : public CCParticleSystemQuad {
public:
    template <typename T = FireParticleEmitter>
    static T* emitterWithPosition(CGPoint position)
    {
        return made<T>([&](T* e) { return e->initWithPosition(position); });
    }
    // A pool of 1250.
    bool initWithPosition(CGPoint position);
    bool initWithTotalParticles(unsigned count, CGPoint position);
    bool initWithTotalParticles(unsigned count) override;
};

class SmokeParticleEmitter : public CCParticleSystemQuad {
public:
    template <typename T = SmokeParticleEmitter>
    static T* emitterWithPosition(CGPoint position)
    {
        return made<T>([&](T* e) { return e->initWithPosition(position); });
    }
    using CCParticleSystemQuad::initWithTotalParticles;
    // A pool of 1200.
    bool initWithPosition(CGPoint position);
    bool initWithTotalParticles(unsigned count, CGPoint position);
};

class RocketParticleSystem : public CCParticleSystemQuad {
public:
    template <typename T = RocketParticleSystem>
    static T* rocketWithTotalParticles(unsigned count, bool isRedJet)
    {
        return made<T>([&](T* e) { return e->initWithTotalParticles(count, isRedJet); });
    }
    using CCParticleSystemQuad::initWithTotalParticles;
    // A red jet of 150.
    bool init() override;
    // A red jet, or a blue one of longer life.
    bool initWithTotalParticles(unsigned count, bool isRedJet);
};
