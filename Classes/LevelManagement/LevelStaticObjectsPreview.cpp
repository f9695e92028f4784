// The track builder's preview: three coloured strips that grow by one column
// for every point appended to the chain (the road's top, a second surface
// 200 lower, and the front face below the near edge), drawn from client
// memory by the level container.

#include "LevelStaticObjects.h"

#include "GameConfiguration.h"
#include "LevelVertices.h"
#include "PlistArray.h"

#include <cmath>

namespace {

constexpr float kBottomStripOffset = -200;
constexpr float kFrontFaceDepth = 200;
constexpr float kStartLineReach = 100;

// A column's top and bottom colours: the start-line set near the start, the
// shadow colours where the ground falls from the point before.
template <class Layer>
void columnColours(const Layer& c, bool startLine, bool rising, ccColor4B& top, ccColor4B& bottom)
{
    top = startLine ? (rising ? c.startLineTopColor : c.startLineShadowTopColor)
                    : (rising ? c.topColor : c.shadowTopColor);
    bottom = startLine ? (rising ? c.startLineBottomColor : c.startLineShadowBottomColor)
                       : (rising ? c.bottomColor : c.shadowBottomColor);
}

}  // namespace

void LevelStaticObjects::add3DTrackTrianglesForSingleSegment()
{
    drawDynamicLevelBuildingVerts_ = false;
    const std::uint32_t n = trackPoints2DIndex_;
    // The calling segment builder shows the strips again when it is done.
    if (n < 2) return;
    createSingleTriangleMeshSegmentForLayerName("middleTop", n - 2, n - 1);
    createSingleTriangleMeshSegmentForLayerName("middleBottom", n - 2, n - 1);
    addFrontToDynamicTrack();
    previousCustomSegmentHeight_ = trackPoints2D_[n - 2].y;
    drawDynamicLevelBuildingVerts_ = true;
}

void LevelStaticObjects::createSingleTriangleMeshSegmentForLayerName(const std::string& name, std::uint32_t start,
                                                                     std::uint32_t end)
{
    std::uint32_t slot = 0;
    float offset = 0;
    bool startLineAllowed = true;
    std::string key = "layersMiddle";
    if (name == "middleBottom") {
        slot = 1;
        offset = kBottomStripOffset;
    } else if (name != "middleTop") {
        key = name;
        startLineAllowed = false;
    }
    lastProcessed3dLayer_ = slot;
    // Entry 1 of the layer list; a list without it reads every value as 0.
    PlistArray* entries = cfgArray(groundTypeEntry(), key);
    updateLayerConfigWithConfigDict(entries && entries->count() > 1 ? entries->dictionaryAtIndex(1) : nullptr);
    std::vector<LevelMeshVertex>& strip = dynamicLevelBuildingVerts_[slot];
    strip.resize(dlbvIndex_[slot]);
    const SubLayer& c = layerConfig_;
    const float S = levelVertices_ ? levelVertices_->vehicleStartPoint().x : 0;
    const float wave = static_cast<float>(start);
    for (std::uint32_t i = start; i < end && i < trackPoints2DIndex_; ++i) {
        const float x = trackPoints2D_[i].x, y = trackPoints2D_[i].y;
        const float d = x < 1000 ? 1000 : std::fabs(S - x);
        const bool startLine = startLineAllowed && currentTerrain_ != 99 && d <= kStartLineReach;
        const bool rising = previousCustomSegmentHeight_ <= y;
        LevelMeshVertex top;
        top.x = x;
        top.y = y + c.topSinusoidAmplitude * std::sin(wave / (c.topSinusoidFrequency + 1)) + c.offsetFromPhysics + offset;
        top.z = c.topZ + c.topSinusoidZ * std::sin(wave / (c.topZSinusoidFrequency + 1));
        LevelMeshVertex bottom;
        columnColours(c, startLine, rising, top.color, bottom.color);
        bottom.x = x;
        bottom.y = top.y - c.layerHeight + c.bottomSinusoidAmplitude * std::sin(wave / (c.bottomSinusoidFrequency + 1));
        bottom.z = c.bottomZ + c.bottomSinusoidZ * std::sin(wave / (c.bottomZSinusoidFrequency + 1));
        if (bottom.z < c.minBottomZ)
            bottom.z = c.minBottomZ;
        else if (bottom.z > c.maxBottomZ)
            bottom.z = c.maxBottomZ;
        strip.push_back(top);
        strip.push_back(bottom);
    }
    dlbvIndex_[slot] = static_cast<std::uint32_t>(strip.size());
}

// The face below the road's near edge: from the bottom of the top strip's
// newest column straight down.
void LevelStaticObjects::addFrontToDynamicTrack()
{
    lastProcessed3dLayer_ = 2;
    const std::uint32_t n = trackPoints2DIndex_;
    if (n < 2) return;
    std::vector<LevelMeshVertex>& front = dynamicLevelBuildingVerts_[2];
    front.resize(dlbvIndex_[2]);
    const std::size_t topIndex = dlbvIndex_[2] + 1;
    const std::vector<LevelMeshVertex>& road = dynamicLevelBuildingVerts_[0];
    if (topIndex >= road.size()) return;
    const SubLayer& c = layerConfig_;
    const float x = trackPoints2D_[n - 2].x, y = trackPoints2D_[n - 2].y;
    const float S = levelVertices_ ? levelVertices_->vehicleStartPoint().x : 0;
    const float d = x < 1000 ? 1000 : std::fabs(S - x);
    const bool startLine = currentTerrain_ != 99 && d <= kStartLineReach;
    const bool rising = previousCustomSegmentHeight_ <= y;
    LevelMeshVertex top = road[topIndex];
    LevelMeshVertex bottom = top;
    bottom.y = top.y - kFrontFaceDepth;
    columnColours(c, startLine, rising, top.color, bottom.color);
    front.push_back(top);
    front.push_back(bottom);
    dlbvIndex_[2] = static_cast<std::uint32_t>(front.size());
}
