// Feeds arbitrary bytes to the particle-file reader: the property list
// (XML or binary), the checks of the emitter settings and the embedded
// image's base64, inflating and image decoding. Everything it accepts must
// be within the limits the engine relies on.
#include "CCParticleFile.h"
#include "Log.h"
#include "Plist.h"
#include "ReleasePool.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static bool quiet = [] {
        setLogHook([](const std::string&) {});
        return true;
    }();
    (void)quiet;

    std::vector<uint8_t> bytes(data, data + size);
    if (PlistDictionary* dictionary = host::readPlistDictionary(bytes, "fuzz")) {
        CCParticleFileSettings settings;
        if (ccReadParticleFileSettings(*dictionary, settings)) {
            if (settings.maxParticles <= 0 || settings.maxParticles > kCCParticleFileMaxParticles) std::abort();
            if (settings.emitterType != 0 && settings.emitterType != 1) std::abort();
            if (settings.hasTextureImageData) {
                std::optional<host::Image> image = ccDecodeParticleImageData(settings.textureImageData);
                if (image && image->rgba.size() != static_cast<std::size_t>(image->width) * image->height * 4)
                    std::abort();
            }
        }
    }
    ReleasePool::drain();
    return 0;
}
