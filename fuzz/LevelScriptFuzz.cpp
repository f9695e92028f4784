// Feeds arbitrary bytes to the level builder as a track script, through both
// passes, the ground cover and the world bounds, and checks what it built:
// the counting pass sized the arrays exactly and every point is finite and
// inside the caps (the finish platform may go on past the last line).
#include "LevelBuilder.h"
#include "LevelVertices.h"
#include "Log.h"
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
