// Feeds arbitrary bytes to the level builder as a track script, through both
// passes, the ground cover and the world bounds, and checks what it built:
// the counting pass sized the arrays exactly and every point is finite and
// inside the caps (the finish platform may go on past the last line). A race
// build then goes on to the terrain meshes and the scenery placement (no GL)
// on the shipped ground types: every vertex and every scenery location is a
// finite number, and each layer has two vertices per ground-cover point per
// sub-layer (the columns, the joining copy and the end copy).
#include "GameConfiguration.h"
#include "LevelBuilder.h"
#include "LevelStaticObjects.h"
#include "LevelVertices.h"
#include "Log.h"
#include "Plist.h"
#include "PlistArray.h"
#include "PlistDictionary.h"
#include "StaticObjectOptimizer.h"
#include "RefPtr.h"
#include "ReleasePool.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

// The shipped "LevelGround" -> "groundTypes".
PlistDictionary* groundTypes()
{
    static RefPtr<PlistDictionary> types = [] {
        PlistDictionary* config = host::readPlistDictionaryFile(SKARVEL_CONFIGURATION);
        return RefPtr<PlistDictionary>(cfgDict(cfgDict(config, "LevelGround"), "groundTypes"));
    }();
    return types.get();
}

bool finite(const LevelMeshVertex& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void planTerrain(LevelVertices* store)
{
    RefPtr<LevelStaticObjects> objects = LevelStaticObjects::node<LevelStaticObjects>();
    std::array<std::vector<LevelMeshVertex>, 4> layers;
    objects->planTerrain(store, groundTypes(), layers);
    PlistDictionary* type = cfgDict(groundTypes(), store->groundType());
    const char* keys[] = {"layersBack", "layersMiddle", "layersFront", "layersCliffSide"};
    const std::size_t n = store->groundCoverVertsCount();
    for (std::size_t i = 0; i < layers.size(); ++i) {
        PlistArray* subLayers = cfgArray(type, keys[i]);
        const std::size_t count = subLayers ? subLayers->count() : 0;
        // A sub-layer: a leading and an end vertex about its columns, one a
        // ground-cover step; the back hills keep one column in eight and
        // their last.
        const std::size_t steps = n >= 2 ? n - 1 : 0;
        const std::size_t columns = i == 0 ? levelBackHillsColumns(steps) : steps;
        require(layers[i].size() == (n >= 2 ? count * (2 * columns + 2) : 0));
        for (const LevelMeshVertex& v : layers[i]) require(finite(v));
    }
    for (StaticObjectOptimizer* window : {objects->treeObjects(), objects->cloudsOptimized(), objects->rocksOptimized(),
                                          objects->rocksBackgroundOptimized()}) {
        if (!window) continue;
        for (const auto& section : window->sectionLocations())
            for (const auto& location : section) {
                const ObjectLocation::Position p = location->position();
                require(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
                require(std::isfinite(location->scaleX()) && std::isfinite(location->scaleY()));
            }
    }
}

void build(const std::string& text, bool map)
{
    ScopedReleasePool pool;
    RefPtr<LevelVertices> store = LevelVertices::node<LevelVertices>();
    RefPtr<LevelBuilder> builder = LevelBuilder::builderWithLevelVertices(store.get(), nullptr, map);
    builder->loadLevelWithScript("fuzz", text);

    require(store->physicsVertsIndex() == store->physicsVertsTotalCount());
    require(store->physicsVerts().size() == store->physicsVertsTotalCount());
    require(store->physicsVertType().size() == store->physicsVertsTotalCount());
    require(store->physicsVertsIndex() / 2 <= LevelScriptLimits::kMaxTrackPoints + 200);
    for (const CGPoint& p : store->physicsVerts()) {
        require(std::isfinite(p.x) && std::isfinite(p.y));
        require(p.x >= 0 && p.x <= LevelScriptLimits::kMaxX + 80000);
        require(std::fabs(p.y) <= LevelScriptLimits::kMaxAbsY + 80000);
    }
    require(store->groundCoverVertsCount() == store->groundCoverVerts().size());
    require(store->typeOfGroundCover().size() == store->groundCoverVerts().size());
    for (const CGPoint& p : store->groundCoverVerts())
        require(std::isfinite(p.x) && std::isfinite(p.y));
    const CGPoint lo = store->getMinWorldCoords(), hi = store->getMaxWorldCoords();
    require(std::isfinite(lo.x) && std::isfinite(lo.y) && std::isfinite(hi.x) && std::isfinite(hi.y));
    require(store->totalTrees() == store->treeLocations().size());
    require(store->totalTrees() <= LevelScriptLimits::kMaxTreePlacements);
    if (!map) planTerrain(store.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const bool quiet = [] {
        setLogHook([](const std::string&) {});
        return true;
    }();
    (void)quiet;

    const std::string text(reinterpret_cast<const char*>(data), size);
    build(text, false);
    // The track-selection map build on every other input.
    if (size % 2 == 1)
        build(text, true);
    return 0;
}
