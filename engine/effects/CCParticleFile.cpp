/*
 * Turns a particle file's property list into checked settings, and its embedded image text into a
 * decoded image. The two functions are separate steps: the first only copies the image text into
 * the settings. The second takes such text through base64, inflation and image decoding, each
 * stage working on the output of the one before and stopping at the first failure.
 */
#include "CCParticleFile.h"

#include "Log.h"
#include "Plist.h"
#include "ZipUtils.h"
#include "base64.h"

#include <vector>

namespace {

// Joins the prefix and a channel name into a key: "startColor" reads "startColorRed",
// "startColorGreen" and so on.
ccColor4F colorForKeys(const PlistDictionary& d, const std::string& prefix)
{
    return ccColor4F{d.floatForKey(prefix + "Red"), d.floatForKey(prefix + "Green"), d.floatForKey(prefix + "Blue"),
                     d.floatForKey(prefix + "Alpha")};
}

} // namespace

bool ccReadParticleFileSettings(const PlistDictionary& d, CCParticleFileSettings& s)
{
    // Starts from defaults, so that nothing from an earlier read stays in the fields of the
    // emitter mode this file does not use.
    s = CCParticleFileSettings{};
    s.maxParticles = d.intForKey("maxParticles");
    // Checked before the other keys are read. A missing key reads as 0 and is refused here too; 1
    // and 16384 are both accepted.
    if (s.maxParticles <= 0 || s.maxParticles > kCCParticleFileMaxParticles) {
        CCLog("Particles: maxParticles %d is outside 1 to %d", s.maxParticles, kCCParticleFileMaxParticles);
        return false;
    }
    s.angle = d.floatForKey("angle");
    s.angleVariance = d.floatForKey("angleVariance");
    s.duration = d.floatForKey("duration");
    s.blendFunc.src = static_cast<GLenum>(d.intForKey("blendFuncSource"));
    s.blendFunc.dst = static_cast<GLenum>(d.intForKey("blendFuncDestination"));
    s.startColor = colorForKeys(d, "startColor");
    s.startColorVariance = colorForKeys(d, "startColorVariance");
    s.finishColor = colorForKeys(d, "finishColor");
    s.finishColorVariance = colorForKeys(d, "finishColorVariance");
    s.startParticleSize = d.floatForKey("startParticleSize");
    s.startParticleSizeVariance = d.floatForKey("startParticleSizeVariance");
    s.finishParticleSize = d.floatForKey("finishParticleSize");
    s.finishParticleSizeVariance = d.floatForKey("finishParticleSizeVariance");
    s.sourcePosition = CGPointMake(d.floatForKey("sourcePositionx"), d.floatForKey("sourcePositiony"));
    s.sourcePositionVariance =
        CGPointMake(d.floatForKey("sourcePositionVariancex"), d.floatForKey("sourcePositionVariancey"));

    s.emitterType = d.intForKey("emitterType");
    // A file without the key reads as 0 and so takes gravity mode. Only the chosen mode's keys are
    // read.
    if (s.emitterType == 0) {
        s.gravity = CGPointMake(d.floatForKey("gravityx"), d.floatForKey("gravityy"));
        s.speed = d.floatForKey("speed");
        s.speedVariance = d.floatForKey("speedVariance");
        s.radialAcceleration = d.floatForKey("radialAcceleration");
        s.radialAccelVariance = d.floatForKey("radialAccelVariance");
        s.tangentialAcceleration = d.floatForKey("tangentialAcceleration");
        s.tangentialAccelVariance = d.floatForKey("tangentialAccelVariance");
    } else if (s.emitterType == 1) {
        s.maxRadius = d.floatForKey("maxRadius");
        s.maxRadiusVariance = d.floatForKey("maxRadiusVariance");
        s.minRadius = d.floatForKey("minRadius");
        s.rotatePerSecond = d.floatForKey("rotatePerSecond");
        s.rotatePerSecondVariance = d.floatForKey("rotatePerSecondVariance");
    } else {
        CCLog("Invalid emitterType in config file");
        // The fields read so far stay filled in, so callers must go by the return value.
        return false;
    }

    s.particleLifespan = d.floatForKey("particleLifespan");
    s.particleLifespanVariance = d.floatForKey("particleLifespanVariance");
    s.textureFileName = d.stringForKey("textureFileName");
    // Kept apart from the text, so that an image key with empty text can be told from no key at
    // all.
    s.hasTextureImageData = d.hasKey("textureImageData");
    if (s.hasTextureImageData) s.textureImageData = d.stringForKey("textureImageData");
    return true;
}

std::optional<host::Image> ccDecodeParticleImageData(const std::string& text)
{
    std::vector<uint8_t> decoded;
    if (base64DecodeAlloc(reinterpret_cast<const uint8_t*>(text.data()), text.size(), decoded) == 0) {
        CCLog("CCParticleSystem: error decoding textureImageData");
        return std::nullopt;
    }
    std::vector<uint8_t> inflated;
    const std::size_t length = ccInflateData(decoded.data(), decoded.size(), inflated);
    // The compressed bytes are no longer needed; giving them back before the image is decoded
    // lowers the peak memory use.
    decoded.clear();
    decoded.shrink_to_fit();
    if (length == 0) {
        CCLog("CCParticleSystem: error ungzipping textureImageData");
        return std::nullopt;
    }
    std::optional<host::Image> image = host::decodeImage(inflated, "textureImageData");
    if (!image) CCLog("CCParticleSystem: textureImageData holds no image");
    return image;
}
