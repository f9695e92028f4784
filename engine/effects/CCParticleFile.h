#pragma once

#include "CGGeometry.h"
#include "HostImage.h"
#include "ccTypes.h"

#include <optional>
#include <string>

class PlistDictionary;

// The largest pool a particle file may ask for (a quad system's 16-bit
// indices address no more).
inline constexpr int kCCParticleFileMaxParticles = 16384;

// The emitter settings of a particle file: a property list whose root
// dictionary holds them under fixed keys, optionally with the particle image
// embedded (zlib or gzip, then base64). The file is outside data: reading it
// checks what could hurt (the pool size, the emitter type) and never
// asserts. Numbers may be stored as integers, reals or numeric strings; a
// missing key reads as 0. Points and sizes in points, angles in degrees,
// times in seconds.
struct CCParticleFileSettings {
    int maxParticles = 0;
    float angle = 0, angleVariance = 0;
    float duration = 0;
    ccBlendFunc blendFunc{0, 0};
    ccColor4F startColor, startColorVariance;
    ccColor4F finishColor, finishColorVariance;
    float startParticleSize = 0, startParticleSizeVariance = 0;
    float finishParticleSize = 0, finishParticleSizeVariance = 0;
    CGPoint sourcePosition, sourcePositionVariance;
    int emitterType = 0;
    // Gravity mode (emitter type 0).
    CGPoint gravity;
    float speed = 0, speedVariance = 0;
    float radialAcceleration = 0, radialAccelVariance = 0;
    float tangentialAcceleration = 0, tangentialAccelVariance = 0;
    // Radius mode (emitter type 1).
    float maxRadius = 0, maxRadiusVariance = 0, minRadius = 0;
    float rotatePerSecond = 0, rotatePerSecondVariance = 0;
    float particleLifespan = 0, particleLifespanVariance = 0;
    std::string textureFileName;
    bool hasTextureImageData = false;
    std::string textureImageData;
};

// Reads the settings; false (with a log line) for a pool size outside
// 1..kCCParticleFileMaxParticles or an emitter type other than 0 and 1.
bool ccReadParticleFileSettings(const PlistDictionary& dictionary, CCParticleFileSettings& settings);

// The embedded image: base64 text of a zlib or gzip stream of an image
// file. Nothing (with a log line) for bad base64, corrupt, truncated or
// oversized compressed data, or bytes that are no image.
std::optional<host::Image> ccDecodeParticleImageData(const std::string& text);
