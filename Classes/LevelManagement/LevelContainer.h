#pragma once

#include "CCNode.h"
#include "CGGeometry.h"
#include "RefPtr.h"

#include <cstdint>
#include <initializer_list>
#include <utility>

class LevelBuilder;
class LevelDynamicObjects;
class LevelStaticObjects;
class LevelVertices;
struct LevelMeshVertex;

// True when the box (level coordinates) lies wholly outside the clip volume
// of the given model-view-projection matrix (column major, as GL keeps it),
// so nothing of it can be seen.
bool levelBoxOffScreen(const float modelViewProjection[16], const float min[3], const float max[3]);

// One level: the node that owns the level's vertex store, its script parser,
// its static content (child at z 0) and its moving objects (child at z 1),
// and that draws the terrain layers through the node's draw hooks.
class LevelContainer : public CCNode {
public:
    LevelContainer();
    ~LevelContainer() override;
    bool init() override;

    // A race: the selected track's script, the static content, the moving objects.
    void loadLevelForGamePlay();
    // The track builder: no script; the builder's static content and rider.
    void loadForCustomLevelBuilding();
    // Developer entries (nothing in the game calls them).
    void generateEncryptedLevelScripts();
    void loadLevelMapForTrackSelection();

    CGPoint getVehicleStartPoint() const;
    CGPoint getVehicleFinishPoint() const;
    const CGPoint* getGroundCoverVertsPointer() const;
    const std::int32_t* getTypeOfGroundCoverPointer() const;
    std::uint32_t getGroundCoverVertCount() const;

    // Everything with z below -d is cut while the container draws; the plane
    // is set in the container's own coordinates and switched off after it.
    void enableClipPlaneWithClipDistance(float d);
    bool isClipPlaneEnabled() const { return clipPlaneEnabled_; }
    float clipDistance() const { return clipDistance_; }

    void visit() override;
    void drawBack() override;
    void drawMiddle() override;
    void drawFront() override;
    void drawGroundLip();
    void drawCliff() override;
    // Terrain layer vertices handed to GL since the process began (the
    // benchmarks and tests read how many a frame draws).
    static std::uint64_t layerVerticesDrawn();
    // Far picture (sky box) vertices handed to GL since the process began.
    static std::uint64_t skyVerticesDrawn();
    // The sky box shows only above the back hills' upper edge where that
    // runs across the whole window: the plane (for glClipPlanef, in the
    // container's coordinates under the model view `mvp` was made with) that
    // keeps the part above the edge's lowest point on the screen. False when
    // the whole sky box may show.
    bool skyCutPlane(const float mvp[16], float plane[4]) const;

    LevelVertices* levelVertices() const { return levelVertices_; }
    void setLevelVertices(LevelVertices* v);
    LevelBuilder* levelBuilder() const { return levelBuilder_; }
    void setLevelBuilder(LevelBuilder* b);
    LevelStaticObjects* levelStaticObjects() const { return levelStaticObjects_; }
    void setLevelStaticObjects(LevelStaticObjects* s);
    LevelDynamicObjects* levelDynamicObjects() const { return levelDynamicObjects_; }
    void setLevelDynamicObjects(LevelDynamicObjects* d);

private:
    void addLevelObjects(bool building);
    // The race terrain layers and the builder's strips are drawn only once
    // the static objects say their arrays are ready (the strips: flagged).
    bool arraysReady() const;
    bool builderStripsFlagged() const;
    // winding: GL_CW or GL_CCW, or 0 to keep the current one.
    void drawLayer(std::uint32_t index, unsigned winding);
    void drawStrip(const LevelMeshVertex* vertices, std::uint32_t count, bool clockwise);
    // The sky box, behind everything (drawBack's first part).
    void drawSky();
    // The builder's strips (slot, winding) when flagged, then a race layer
    // when the arrays are ready.
    void drawStripsAndLayer(std::initializer_list<std::pair<int, unsigned>> strips, std::uint32_t layer,
                            unsigned layerWinding);

    RefPtr<LevelVertices> levelVertices_;
    RefPtr<LevelBuilder> levelBuilder_;
    RefPtr<LevelStaticObjects> levelStaticObjects_;
    RefPtr<LevelDynamicObjects> levelDynamicObjects_;
    bool clipPlaneEnabled_ = false;
    float clipDistance_ = 0;
};
