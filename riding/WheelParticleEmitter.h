#pragma once

#include "CCParticleSystemQuad.h"

#include <cstdint>

class GameNode;
class PlistDictionary;

// The dirt a wheel throws up when it spins against the ground. Its look
// (colour, gravity, speeds, life, size, capacity) comes from the current
// track's ground type; the vehicle moves it, turns it and sets its rate every
// frame from how much the wheel spins against the ground.
class WheelParticleEmitter : public CCParticleSystemQuad {
public:
    // Autoreleased; nullptr when the emitter cannot be built.
    static WheelParticleEmitter* emitterWithPosition(CGPoint position);

    bool initWithPosition(CGPoint position);
    using CCParticleSystemQuad::initWithTotalParticles;
    // The count is not used: the ground type's "numberOfParticles" is.
    bool initWithTotalParticles(unsigned count, CGPoint position);
    // Start and end colour the given one; the start colour varies by 20 in
    // red, green and blue.
    void setParticleColorsWithRed(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha);

    float emissionScaleFactor() const { return emissionScaleFactor_; }
    void setEmissionScaleFactor(float f) { emissionScaleFactor_ = f; }
    float wheelSpinThresholdScale() const { return wheelSpinThresholdScale_; }
    void setWheelSpinThresholdScale(float s) { wheelSpinThresholdScale_ = s; }

    // The "wheelParticleEmitters" entry of the running track's ground type
    // (nullptr outside a race or when the type has none).
    static PlistDictionary* groundTypeLook(const GameNode* game);

private:
    GameNode* game_ = nullptr;  // not retained
    float emissionScaleFactor_ = 0;
    float wheelSpinThresholdScale_ = 0;
};
