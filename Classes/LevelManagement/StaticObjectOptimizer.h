#pragma once

#include "ObjectLocation.h"
#include "Object.h"
#include "Plist.h"
#include "RefPtr.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

class GameNode;
class LevelVertices;
class TolvaneSprite;
class TolvaneSpriteBatchNode;
struct LevelMeshVertex;

// Scenery along a whole track with only a few screens' worth of sprites.
// The placements (trees, clouds, rocks) are computed once for every world
// section of the track and kept as plain records; sprites exist for a small
// window of sections only. As the camera moves on, the group of sprites left
// behind on one side takes the next section's placements on the other side.
class StaticObjectOptimizer : public Object {
public:
    StaticObjectOptimizer();
    ~StaticObjectOptimizer() override;
    bool init();
    static StaticObjectOptimizer* optimizer();  // autoreleased, initialised

    // Computes the placements of every world section along a mesh whose
    // columns are a top vertex followed by its bottom vertex, then makes the
    // window's sprites. Called once, after the settings.
    void setupObjectLocationsOnBackgroundVertPlane(const LevelMeshVertex* verts, std::uint32_t count);
    // Only makes the sprites (no placements).
    void setupObjectLocationsOnForegroundVertPlane(const LevelMeshVertex* verts, std::uint32_t count);
    // The placements alone: no sheet or GL needed.
    void placeObjectLocations(const LevelMeshVertex* verts, std::uint32_t count);
    void createSpritesToFillActiveSections();
    void moveSpritesToInitialLocations();
    void moveSpritesToLeftSideOfActiveLocations();
    void moveSpritesToRightSideOfActiveLocations();
    // Every frame, with the camera's focal point x: at most one group moves
    // each way.
    void updateActiveWindowWithVehiclePosition(float x);

    // ---- Settings.
    bool isTrackTooShortToNeedToMoveObjects() const { return isTrackTooShortToNeedToMoveObjects_; }
    void setIsTrackTooShortToNeedToMoveObjects(bool v) { isTrackTooShortToNeedToMoveObjects_ = v; }
    TolvaneSpriteBatchNode* sheet() const { return sheet_; }
    void setSheet(TolvaneSpriteBatchNode* sheet);
    std::vector<std::string>& spriteFrameNames() { return spriteFrameNames_; }
    void setSpriteFrameNames(std::vector<std::string> names) { spriteFrameNames_ = std::move(names); }
    // The store that bounds the placements; by default the current
    // gameplay layer's level's.
    void setLevelVertices(LevelVertices* store) { levelVertices_ = store; }
    void setSectionCount(std::int32_t n) { sectionCount_ = n; }
    std::int32_t sectionCount() const { return sectionCount_; }
    void setObjectsPerSectionDepth(std::int32_t n) { objectsPerSectionDepth_ = n; }
    std::int32_t objectsPerSectionDepth() const { return objectsPerSectionDepth_; }
    void setObjectsPerSectionHeight(std::int32_t n) { objectsPerSectionHeight_ = n; }
    std::int32_t objectsPerSectionHeight() const { return objectsPerSectionHeight_; }
    void setSectionWidth(float w) { sectionWidth_ = w; }
    float sectionWidth() const { return sectionWidth_; }
    void setSectionHeight(float h) { sectionHeight_ = h; }
    void setTopOffsetFromGround(float v) { topOffsetFromGround_ = v; }
    void setBottomOffsetFromGround(float v) { bottomOffsetFromGround_ = v; }
    void setMinDepth(float z) { minDepth_ = z; }
    float minDepth() const { return minDepth_; }
    void setMaxDepth(float z) { maxDepth_ = z; }
    float maxDepth() const { return maxDepth_; }
    void setColor_r(std::int32_t v) { color_r_ = v; }
    void setColor_g(std::int32_t v) { color_g_ = v; }
    void setColor_b(std::int32_t v) { color_b_ = v; }
    void setMinHeight(float v) { minHeight_ = v; }
    void setMaxHeight(float v) { maxHeight_ = v; }
    void setScaleMin(float v) { scaleMin_ = v; }
    void setScaleMax(float v) { scaleMax_ = v; }
    void setScaleExtraX(float v) { scaleExtraX_ = v; }
    void setScaleExtraY(float v) { scaleExtraY_ = v; }
    void setShouldRotateToGroundAngle(bool v) { shouldRotateToGroundAngle_ = v; }
    bool shouldRotateToGroundAngle() const { return shouldRotateToGroundAngle_; }
    void setClosesZOrderForObjects(std::int32_t z) { closesZOrderForObjects_ = z; }
    std::int32_t closesZOrderForObjects() const { return closesZOrderForObjects_; }
    // Objects on the plane are shown whole or not at all: a picture whose
    // feet reach into the plane (a wide bush on a slope) shows cut flat
    // along the ground drawn in front of it, so such an object is hidden
    // where it stands. The pictures' feet are read from the sheet's image
    // (`sheetImage`, a bundle file); set before the plane's placements.
    void setShowsObjectsWholeOnPlane(const std::string& sheetImage) { sheetImage_ = sheetImage; }
    // The ground drawn in front of the plane, whose far edge stands up to
    // `rise` over the track's ground at depth z: an object whose feet it
    // would hide from the race's camera is hidden too.
    void setGroundInFront(float z, float rise)
    {
        groundInFront_ = true;
        groundInFrontZ_ = z;
        groundInFrontRise_ = rise;
    }

    // ---- State, for the level and its tests.
    std::int32_t totalObjects() const { return totalObjects_; }
    std::int32_t totalSections() const { return totalSections_; }
    std::int32_t segmentCountPerSection() const { return segmentCountPerSection_; }
    std::uint32_t activeTrailingSectionIndex() const { return activeTrailingSectionIndex_; }
    std::uint32_t worldTrailingSectionIndex() const { return worldTrailingSectionIndex_; }
    std::uint32_t lastTriggerWorldIndex() const { return lastTriggerWorldIndex_; }
    const std::vector<float>& objectMoveTriggerLocations() const { return objectMoveTriggerLocations_; }
    const std::vector<std::vector<RefPtr<ObjectLocation>>>& sectionLocations() const { return sectionLocations_; }
    // Per sprite group, its sprites (null where a frame was missing).
    const std::vector<std::vector<RefPtr<TolvaneSprite>>>& sectionSprites() const { return sectionSprites_; }

private:
    // The height of the plane under (x, z), as its triangles lie (on past
    // its near and far edges); -infinity beside it or without one.
    float planeHeightAt(float x, float z) const;
    // The settings made safe for use: a width of at least 50, one object
    // per section in height.
    void sanitizeSettings();
    // A picture's feet: for each of its columns holding any of it, where
    // the column's lowest pixel ends, in points from the picture's bottom
    // middle (x right, y up).
    using Footprint = std::vector<std::pair<float, float>>;
    void readFootprints();
    // Whether a picture with these feet, placed as `sprite` is at depth z,
    // would show cut: a foot in the plane, or behind the ground in front.
    bool showsCut(const Footprint& feet, const TolvaneSprite& sprite, float z) const;
    // The track's ground under x (its cover line); -infinity off its ends.
    float groundHeightAt(float x) const;
    // Group g shows world section w.
    void showWorldSection(std::uint32_t group, std::uint32_t world);

    bool isTrackTooShortToNeedToMoveObjects_ = false;
    RefPtr<TolvaneSpriteBatchNode> sheet_;
    RefPtr<PlistDictionary> levelGroundTypes_;
    GameNode* game_ = nullptr;                  // not retained
    LevelVertices* levelVertices_ = nullptr;    // not retained
    std::vector<std::string> spriteFrameNames_;
    std::int32_t totalObjects_ = 0;
    std::vector<std::vector<RefPtr<ObjectLocation>>> sectionLocations_;
    std::vector<std::vector<RefPtr<TolvaneSprite>>> sectionSprites_;
    std::uint32_t activeTrailingSectionIndex_ = 0;
    std::uint32_t worldTrailingSectionIndex_ = 0;
    std::int32_t totalSections_ = 0;
    std::int32_t sectionCount_ = 0;
    std::int32_t objectsPerSectionDepth_ = 0;
    std::int32_t objectsPerSectionHeight_ = 0;
    float sectionWidth_ = 0;
    float sectionHeight_ = 0, topOffsetFromGround_ = 0, bottomOffsetFromGround_ = 0;  // kept, not used
    float minDepth_ = 0, maxDepth_ = 0;
    std::int32_t color_r_ = 255, color_g_ = 255, color_b_ = 255;
    float minHeight_ = 0, maxHeight_ = 0;
    float scaleMin_ = 1, scaleMax_ = 1;
    float scaleExtraX_ = 1, scaleExtraY_ = 1;
    std::uint32_t lastTriggerWorldIndex_ = 0;
    std::vector<float> objectMoveTriggerLocations_;
    std::int32_t segmentCountPerSection_ = 0;
    bool isUpdatingActiveWindow_ = false;
    bool shouldRotateToGroundAngle_ = false;
    std::int32_t closesZOrderForObjects_ = 0;
    // Showing objects whole: the sheet's image, the plane's columns (x, near
    // y and z, far y and z), each frame's feet and each sprite's frame.
    struct PlaneColumn {
        float x, nearY, nearZ, farY, farZ;
    };
    std::string sheetImage_;
    std::vector<PlaneColumn> plane_;
    std::vector<Footprint> footprints_;                 // by frame name
    float footPixel_ = 1;                               // a picture's pixel, in points
    bool groundInFront_ = false;
    float groundInFrontZ_ = 0, groundInFrontRise_ = 0;
    std::vector<std::vector<int>> sectionSpriteFrames_;  // by sprite; -1: none
};

namespace level {
// A random number in [0, 1) from the C library's random(): the terrain and
// the scenery windows draw from the same sequence.
inline float unitRandom() { return static_cast<float>(static_cast<double>(::random()) / 2147483648.0); }
}  // namespace level
