#pragma once

#include "CCNode.h"
#include "CGGeometry.h"
#include "PlistArray.h"
#include "PlistDictionary.h"
#include "RefPtr.h"

#include <cstdint>
#include <string>
#include <vector>

// A placement record of the level script's track objects: the start
// platform adds one (type 8); nothing reads them back.
struct LevelTrackObject {
    CGPoint p1;
    CGPoint p2;
    std::int32_t objectMetaData = 0;
    std::int32_t type = 0;
};

// A point of the level in three dimensions (the score board's place has a
// z of 0).
struct LevelPoint3 {
    float x = 0, y = 0, z = 0;
};

// Everything the level script makes for one level: the terrain as pairs of
// physics vertices (a track point's top vertex, then its bottom vertex 20000
// lower) with one type per vertex, the ground surface resampled at most 50
// apart, the world bounds, the start, finish and score-board points, the
// ground type, the two backgrounds and the placements of signs, animated
// characters, trees and track objects. It draws nothing.
//
// The store owns its arrays; the parser fills them in place (the tree and
// track-object arrays grow as it appends).
class LevelVertices : public CCNode {
public:
    // Vertex types.
    enum : std::int32_t { kPlain = 0, kCrevasseFloor = 1, kRock = 2, kMapMarker = 5 };
    // The ground cover's spacing in x, and its index rule.
    static constexpr float kGroundCoverStep = 50.0f;

    bool init() override;

    // Frees the vertex array and allocates it and the type array anew for
    // physicsVertsTotalCount vertices, all zero.
    void reinitializeVerticyArraysIfNotCalculatingArraySizes();
    // The ground cover and the world bounds from the vertices written.
    void createGroundCoveringArray();
    // x / 50 rounded down, as an unsigned index: negative x and NaN give 0,
    // beyond the unsigned range gives its largest value. Callers check the
    // index against groundCoverVertsCount.
    static std::uint32_t getGroundCoverIndexForXValue(float x);
    CGPoint getMaxWorldCoords() const { return maxWorldCoord_; }
    CGPoint getMinWorldCoords() const { return minWorldCoord_; }

    // Properties.
    CGPoint vehicleStartPoint() const { return vehicleStartPoint_; }
    void setVehicleStartPoint(CGPoint p) { vehicleStartPoint_ = p; }
    CGPoint finishPoint() const { return finishPoint_; }
    void setFinishPoint(CGPoint p) { finishPoint_ = p; }
    LevelPoint3 scoreBillBoardPoint() const { return scoreBillBoardPoint_; }
    void setScoreBillBoardPoint(LevelPoint3 p) { scoreBillBoardPoint_ = p; }
    const std::string& groundType() const { return groundType_; }
    void setGroundType(const std::string& name) { groundType_ = name; }
    std::uint32_t previousTrackAdditionStartIndex() const { return previousTrackAdditionStartIndex_; }
    void setPreviousTrackAdditionStartIndex(std::uint32_t i) { previousTrackAdditionStartIndex_ = i; }

    std::vector<CGPoint>& physicsVerts() { return physicsVerts_; }
    const std::vector<CGPoint>& physicsVerts() const { return physicsVerts_; }
    void setPhysicsVerts(std::vector<CGPoint> v) { physicsVerts_ = std::move(v); }
    std::uint32_t physicsVertsIndex() const { return physicsVertsIndex_; }
    void setPhysicsVertsIndex(std::uint32_t i) { physicsVertsIndex_ = i; }
    std::vector<std::int32_t>& physicsVertType() { return physicsVertType_; }
    const std::vector<std::int32_t>& physicsVertType() const { return physicsVertType_; }
    void setPhysicsVertType(std::vector<std::int32_t> v) { physicsVertType_ = std::move(v); }
    std::uint32_t physicsVertsTotalCount() const { return physicsVertsTotalCount_; }
    void setPhysicsVertsTotalCount(std::uint32_t n) { physicsVertsTotalCount_ = n; }

    const std::vector<CGPoint>& groundCoverVerts() const { return groundCoverVerts_; }
    void setGroundCoverVerts(std::vector<CGPoint> v) { groundCoverVerts_ = std::move(v); }
    std::uint32_t groundCoverVertsCount() const { return groundCoverVertsCount_; }
    void setGroundCoverVertsCount(std::uint32_t n) { groundCoverVertsCount_ = n; }
    const std::vector<std::int32_t>& typeOfGroundCover() const { return typeOfGroundCover_; }
    void setTypeOfGroundCover(std::vector<std::int32_t> v) { typeOfGroundCover_ = std::move(v); }
    // Reserved: nothing allocates it.
    const std::vector<std::int32_t>& groundObjectType() const { return groundObjectType_; }
    void setGroundObjectType(std::vector<std::int32_t> v) { groundObjectType_ = std::move(v); }

    CGPoint maxWorldCoord() const { return maxWorldCoord_; }
    void setMaxWorldCoord(CGPoint p) { maxWorldCoord_ = p; }
    CGPoint minWorldCoord() const { return minWorldCoord_; }
    void setMinWorldCoord(CGPoint p) { minWorldCoord_ = p; }

    std::vector<LevelTrackObject>& trackObjects() { return trackObjects_; }
    const std::vector<LevelTrackObject>& trackObjects() const { return trackObjects_; }
    void setTrackObjects(std::vector<LevelTrackObject> v) { trackObjects_ = std::move(v); }
    std::uint32_t totalTrackObjects() const { return totalTrackObjects_; }
    void setTotalTrackObjects(std::uint32_t n) { totalTrackObjects_ = n; }
    std::vector<CGPoint>& treeLocations() { return treeLocations_; }
    const std::vector<CGPoint>& treeLocations() const { return treeLocations_; }
    void setTreeLocations(std::vector<CGPoint> v) { treeLocations_ = std::move(v); }
    std::uint32_t totalTrees() const { return totalTrees_; }
    void setTotalTrees(std::uint32_t n) { totalTrees_ = n; }

    // Dictionaries with the keys of the parser's placements; null until the
    // first placement.
    PlistArray* signLocations() const { return signLocations_.get(); }
    void setSignLocations(PlistArray* a) { signLocations_ = a; }
    PlistArray* animatedCharacterPlacement() const { return animatedCharacterPlacement_.get(); }
    void setAnimatedCharacterPlacement(PlistArray* a) { animatedCharacterPlacement_ = a; }

    const std::string& bgImage1() const { return bgImage1_; }
    void setBgImage1(const std::string& name) { bgImage1_ = name; }
    const std::string& bgImage2() const { return bgImage2_; }
    void setBgImage2(const std::string& name) { bgImage2_ = name; }
    float bgImage1Z() const { return bgImage1Z_; }
    void setBgImage1Z(float v) { bgImage1Z_ = v; }
    float bgImage2Z() const { return bgImage2Z_; }
    void setBgImage2Z(float v) { bgImage2Z_ = v; }
    float bgImage1VertScale() const { return bgImage1VertScale_; }
    void setBgImage1VertScale(float v) { bgImage1VertScale_ = v; }
    float bgImage2VertScale() const { return bgImage2VertScale_; }
    void setBgImage2VertScale(float v) { bgImage2VertScale_ = v; }
    float bgImage1VertPos() const { return bgImage1VertPos_; }
    void setBgImage1VertPos(float v) { bgImage1VertPos_ = v; }
    float bgImage2VertPos() const { return bgImage2VertPos_; }
    void setBgImage2VertPos(float v) { bgImage2VertPos_ = v; }
    float bgImage1_r() const { return bgImage1_r_; }
    void setBgImage1_r(float v) { bgImage1_r_ = v; }
    float bgImage1_g() const { return bgImage1_g_; }
    void setBgImage1_g(float v) { bgImage1_g_ = v; }
    float bgImage1_b() const { return bgImage1_b_; }
    void setBgImage1_b(float v) { bgImage1_b_ = v; }
    float bgImage1_a() const { return bgImage1_a_; }
    void setBgImage1_a(float v) { bgImage1_a_ = v; }
    float bgImage2_r() const { return bgImage2_r_; }
    void setBgImage2_r(float v) { bgImage2_r_ = v; }
    float bgImage2_g() const { return bgImage2_g_; }
    void setBgImage2_g(float v) { bgImage2_g_ = v; }
    float bgImage2_b() const { return bgImage2_b_; }
    void setBgImage2_b(float v) { bgImage2_b_ = v; }
    float bgImage2_a() const { return bgImage2_a_; }
    void setBgImage2_a(float v) { bgImage2_a_ = v; }

    // Nothing fills these.
    PlistArray* signTextLine1() const { return signTextLine1_.get(); }
    void setSignTextLine1(PlistArray* a) { signTextLine1_ = a; }
    PlistArray* signTextLine2() const { return signTextLine2_.get(); }
    void setSignTextLine2(PlistArray* a) { signTextLine2_ = a; }

private:
    CGPoint vehicleStartPoint_;
    CGPoint finishPoint_;
    LevelPoint3 scoreBillBoardPoint_;
    std::string groundType_;
    std::uint32_t previousTrackAdditionStartIndex_ = 0;
    std::vector<CGPoint> physicsVerts_;
    std::uint32_t physicsVertsIndex_ = 0;
    std::vector<std::int32_t> physicsVertType_;
    std::uint32_t physicsVertsTotalCount_ = 0;
    std::vector<CGPoint> groundCoverVerts_;
    std::uint32_t groundCoverVertsCount_ = 0;
    std::vector<std::int32_t> typeOfGroundCover_;
    std::vector<std::int32_t> groundObjectType_;
    CGPoint maxWorldCoord_;
    CGPoint minWorldCoord_;
    std::vector<LevelTrackObject> trackObjects_;
    std::uint32_t totalTrackObjects_ = 0;
    std::vector<CGPoint> treeLocations_;
    std::uint32_t totalTrees_ = 0;
    RefPtr<PlistArray> signLocations_;
    RefPtr<PlistArray> animatedCharacterPlacement_;
    std::string bgImage1_, bgImage2_;
    float bgImage1Z_ = 0, bgImage2Z_ = 0;
    float bgImage1VertScale_ = 0, bgImage2VertScale_ = 0;
    float bgImage1VertPos_ = 0, bgImage2VertPos_ = 0;
    float bgImage1_r_ = 255, bgImage1_g_ = 255, bgImage1_b_ = 255, bgImage1_a_ = 255;
    float bgImage2_r_ = 255, bgImage2_g_ = 255, bgImage2_b_ = 255, bgImage2_a_ = 255;
    RefPtr<PlistArray> signTextLine1_;
    RefPtr<PlistArray> signTextLine2_;
};
