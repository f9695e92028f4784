// Feeds arbitrary bytes to the TMX reader as a map file (beside it one
// external tile set, so that file references, cycles and nesting are
// reached) and reads every tile of every layer it accepts.
#include "CCTMXMapInfo.h"
#include "HostFiles.h"
#include "Log.h"
#include "ReleasePool.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string folder;

bool setUp()
{
    // The trailing XXXXXX is required by mkdtemp, which writes the unique part into this array, so
    // it cannot be a string literal.
    char pattern[] = "/tmp/tmx-fuzz-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    folder = pattern;
    // The tile set names map.tmx, the path each input is written to, as its own nested source, so
    // an input that refers to t.tsx closes a cycle. It is written once, as only the map changes
    // between inputs.
    host::writeFileAtomically(host::joinPath(folder, "t.tsx"),
                              std::string("<tileset name=\"t\" firstgid=\"1\" tilewidth=\"8\" tileheight=\"8\">"
                                          "<image source=\"t.png\"/><tileset source=\"map.tmx\"/></tileset>"));
    setLogHook([](const std::string&) {});
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const bool ready = setUp();
    (void)ready;

    const std::string path = host::joinPath(folder, "map.tmx");
    if (!host::writeFileAtomically(path, std::vector<uint8_t>(data, data + size))) return 0;
    {
        ScopedReleasePool pool;
        if (CCTMXMapInfo* info = CCTMXMapInfo::formatWithTMXFile<CCTMXMapInfo>(path)) {
            uint64_t sum = 0;
            for (Object* object : *info->layers()) {
                auto* layer = static_cast<CCTMXLayerInfo*>(object);
                // Both sides are widened before the product, so it is formed in 64 bits and cannot
                // wrap to a small count.
                const uint64_t cells = static_cast<uint64_t>(layer->layerSize().width) *
                                       static_cast<uint64_t>(layer->layerSize().height);
                if (!layer->tiles() || cells == 0) std::abort();
                for (uint64_t i = 0; i < cells; ++i) sum += layer->tiles()[i];
            }
            for (Object* object : *info->tilesets()) {
                auto* tileset = static_cast<CCTMXTilesetInfo*>(object);
                tileset->setImageSize(CGSizeMake(64, 64));
                // With the 64 by 64 image set above, a set of plain 8 by 8 tiles has 8 x 8 = 64 of
                // them, so firstGid + 100 lies beyond the image. Gids 0 and 1 may lie below
                // firstGid, and the sum wraps harmlessly in unsigned arithmetic.
                for (uint32_t gid : {0u, 1u, tileset->firstGid(), tileset->firstGid() + 100, 0xFFFFFFFFu})
                    sum += static_cast<uint64_t>(tileset->rectForGID(gid).origin.x);
            }
            if (sum == 1) std::abort();  // keep the reads
        }
    }
    return 0;
}
