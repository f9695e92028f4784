// Feeds arbitrary bytes to the track builder as a custom-track slot file and
// loads it, with no display and no rider, then checks what the builder
// holds: a finite chain inside the race's caps, preview strips of the sizes
// their counts say, three equal counts, and end records inside the chain.
#include "HostFiles.h"
#include "LevelScriptReader.h"
#include "LevelStaticObjects.h"
#include "LevelVertices.h"
#include "Log.h"
#include "PlistArray.h"
#include "RefPtr.h"
#include "ReleasePool.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

struct Builder {
    std::string documents;
    RefPtr<LevelVertices> store;
    RefPtr<LevelStaticObjects> objects;

    Builder()
    {
        char folder[] = "/tmp/skarvel-customtrack-fuzz-XXXXXX";
        require(::mkdtemp(folder) != nullptr);
        documents = folder;
        host::setDocumentsPath(documents);
        ScopedReleasePool pool;
        store = LevelVertices::node<LevelVertices>();
        objects = made<LevelStaticObjects>(
            [&](LevelStaticObjects* o) { return o->initForBuildingCustomLevelWithLevelVertices(store.get(), nullptr); });
        require(objects != nullptr);
    }
};

void check(const LevelStaticObjects& o)
{
    namespace L = LevelScriptLimits;
    const std::uint32_t n = o.trackPoints2DIndex();
    require(n <= o.trackPoints2D().size());
    require(n <= L::kMaxTrackPoints + 1000);
    for (std::uint32_t i = 0; i < n; ++i) {
        const CGPoint p = o.trackPoints2D()[i];
        require(std::isfinite(p.x) && std::isfinite(p.y));
        require(p.x <= L::kMaxX + 50000 && std::fabs(p.y) <= L::kMaxAbsY + 60000);
    }
    for (int slot = 0; slot < 3; ++slot) {
        require(o.dlbvIndex()[slot] == o.dynamicLevelBuildingVerts()[slot].size());
        require(o.dlbvIndex()[slot] == o.dlbvIndex()[0]);
    }
    require(o.dlbvIndex()[0] == 2 * (n - 1));
    require(o.segmentIndex2D() == o.trackSegment2DEndIndex().size());
    require(o.segmentIndex3D() == o.trackSegment3DEndIndex().size());
    for (std::uint32_t end : o.trackSegment2DEndIndex()) require(end < n);
    require(o.customLevelCommands() && o.customLevelCommands()->count() >= 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static Builder* builder = [] {
        setLogHook([](const std::string&) {});
        return new Builder;
    }();
    ScopedReleasePool pool;
    {
        std::ofstream file(builder->documents + "/" + LevelStaticObjects::customTrackName(0), std::ios::binary);
        file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    builder->objects->loadSavedTrackNumber(0);
    check(*builder->objects);
    return 0;
}
