// Feeds arbitrary bytes to the PVR header and level parser, both as they
// are and through the CCZ container, and checks that every level it accepts
// lies inside the bytes given.
#include "CCConfiguration.h"
#include "CCTexturePVR.h"
#include "Log.h"
#include "RefPtr.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void checkLevels(const CCTexturePVR& pvr, const uint8_t* data, std::size_t size)
{
    for (int i = 0; i < pvr.numberOfMipmaps(); ++i) {
        const CCPVRMipmap& level = pvr.mipmap(i);
        if (level.address < data || level.address + level.len > data + size) std::abort();
    }
}

void parse(const uint8_t* data, std::size_t size)
{
    CCTexturePVR* pvr = new CCTexturePVR;
    if (pvr->unpackPVRData(data, size)) checkLevels(*pvr, data, size);
    pvr->release();  // never uploaded: no GL name to delete
}

bool setUp()
{
    // No GL here: the configuration is given, BGRA8888 on so that path runs.
    CCConfiguration::Facts facts;
    facts.extensions = "GL_APPLE_texture_format_BGRA8888";
    facts.maxTextureSize = 4096;
    facts.maxModelviewStackDepth = 16;
    facts.maxSamples = 0;
    facts.systemVersion = "4.3";
    CCConfiguration::setFactsForTesting(facts);
    CCConfiguration::sharedConfiguration();
    setLogHook([](const std::string&) {});
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const bool ready = setUp();
    (void)ready;

    // Exact-size copy so reads past the end are caught.
    std::vector<uint8_t> bytes(data, data + size);
    parse(bytes.data(), bytes.size());

    std::vector<uint8_t> inflated;
    if (ccInflateCCZData(bytes.data(), bytes.size(), inflated) >= 0) {
        std::vector<uint8_t> exact(inflated);
        parse(exact.data(), exact.size());
    }
    return 0;
}
