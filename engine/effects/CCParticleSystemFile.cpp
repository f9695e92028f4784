// Building a particle system from a particle file.

#include "CCFileUtils.h"
#include "CCParticleFile.h"
#include "CCParticleSystem.h"
#include "CCTextureCache.h"
#include "HostFiles.h"
#include "Log.h"
#include "Plist.h"

bool CCParticleSystem::initWithFile(const std::string& file)
{
    const std::string path = file.empty() ? std::string() : CCFileUtils::fullPathFromRelativePath(file);
    PlistDictionary* dictionary = path.empty() ? nullptr : host::readPlistDictionaryFile(path);
    if (!dictionary) {
        CCLog("Particles: file not found");
        return false;
    }
    return initWithDictionary(dictionary, path);
}

bool CCParticleSystem::initWithDictionary(PlistDictionary* dictionary) { return initWithDictionary(dictionary, ""); }

bool CCParticleSystem::initWithDictionary(PlistDictionary* dictionary, const std::string& namingFile)
{
    CCParticleFileSettings s;
    if (!dictionary || !ccReadParticleFileSettings(*dictionary, s)) return false;

    // The receiving class's initialiser: a renderer allocates its buffers, a
    // preset applies its own settings, which the file then overwrites.
    if (!initWithTotalParticles(static_cast<unsigned>(s.maxParticles))) return false;

    angle_ = s.angle;
    angleVar_ = s.angleVariance;
    duration_ = s.duration;
    blendFunc_ = s.blendFunc;
    startColor_ = s.startColor;
    startColorVar_ = s.startColorVariance;
    endColor_ = s.finishColor;
    endColorVar_ = s.finishColorVariance;
    startSize_ = s.startParticleSize;
    startSizeVar_ = s.startParticleSizeVariance;
    endSize_ = s.finishParticleSize;
    endSizeVar_ = s.finishParticleSizeVariance;
    setPosition(s.sourcePosition);
    posVar_ = s.sourcePositionVariance;
    emitterMode_ = s.emitterType;
    if (emitterMode_ == kCCParticleModeGravity) {
        mode_[kGravityX] = s.gravity.x;
        mode_[kGravityY] = s.gravity.y;
        mode_[kSpeed] = s.speed;
        mode_[kSpeedVar] = s.speedVariance;
        mode_[kRadialAccel] = s.radialAcceleration;
        mode_[kRadialAccelVar] = s.radialAccelVariance;
        mode_[kTangentialAccel] = s.tangentialAcceleration;
        mode_[kTangentialAccelVar] = s.tangentialAccelVariance;
    } else {
        // Particles start on the larger radius and end on the smaller one.
        mode_[kStartRadius] = s.maxRadius;
        mode_[kStartRadiusVar] = s.maxRadiusVariance;
        mode_[kEndRadius] = s.minRadius;
        mode_[kEndRadiusVar] = 0;
        mode_[kRotatePerSecond] = s.rotatePerSecond;
        mode_[kRotatePerSecondVar] = s.rotatePerSecondVariance;
    }
    life_ = s.particleLifespan;
    lifeVar_ = s.particleLifespanVariance;
    // As many particles per second as keep the pool full at the average life.
    emissionRate_ = static_cast<float>(totalParticles_) / life_;

    // The named image, looked up safely beside the file or in the bundle; its
    // texture replaces any the receiving class set.
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    const std::string& name = s.textureFileName;
    const bool safeName = CCFileUtils::isSafeDataFileName(name);
    CCTexture2D* texture = nullptr;
    if (safeName) {
        const std::string path = CCFileUtils::fullPathFromDataFileName(name, namingFile);
        if (!path.empty() && host::fileExists(path)) texture = cache->addImage(path);
    } else if (!name.empty()) {
        CCLog("Particles: refused the texture name \"%s\"", name.c_str());
    }
    setTexture(texture);

    if (!texture_ && s.hasTextureImageData) {
        std::optional<host::Image> image = ccDecodeParticleImageData(s.textureImageData);
        // Cached under the file's name, so a later look-up of that name finds it.
        if (image) setTexture(cache->addCGImage(*image, safeName ? name : std::string()));
    }

    if (!texture_) {
        CCLog("CCParticleSystem: error loading the texture");
        // Not left registered with the scheduler, which does not own it.
        unscheduleUpdate();
        return false;
    }
    return true;
}
