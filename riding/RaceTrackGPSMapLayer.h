#pragma once

#include "CCArray.h"
#include "CCSprite.h"
#include "RefPtr.h"
#include "ccTypes.h"

#include <cstdint>
#include <vector>

class CCLabelTTF;
class CCSpriteBatchNode;
class GameNode;

// The map's profile strip (a ground point and the floor under it, a pair a
// point, x rising) with the columns left out that lie within `tolerance` of
// the straight run between the columns kept on either side: the profile has
// a point every third of a HUD unit, so drawn whole it is a comb of slivers
// the rasteriser sets up and shades many times over its area, while the
// ground it shows is smooth. The first and last columns are kept; the floor
// is taken as level. Written into `out` (emptied first; its room is kept).
void mapFillStrip(const CGPoint* strip, std::int32_t count, float tolerance, std::vector<CGPoint>& out);

// A fill of mapFillStrip's form whose columns all stand above the floor
// becomes, covering the same area, one block from the floor up to the lowest
// column top, joined by repeated vertices to the columns, which then reach
// down to the block only: the tall columns' long sides are what the
// rasteriser shades twice, and the block has none. The columns keep their
// winding. Nothing changes when a column's top is on the floor.
void mapFillOverFloor(std::vector<CGPoint>& fill);

// The race HUD's mini-map: the ground ahead of the player drawn as a filled
// side view (a coloured triangle strip, no texture), a dot for each rival,
// the ghost and the other device's rider, the player's own dot fixed at
// (55, 40), and the track number. Each dot has the colour of the bike it
// follows: in a two-player race the "white" dot (the player's) and the
// "green" one (the other device's) are tinted as the two bikes are. It
// follows the player every 0.05 s on its own timer, which a race pause does
// not stop.
class RaceTrackGPSMapLayer : public CCSprite {
public:
    RaceTrackGPSMapLayer();
    ~RaceTrackGPSMapLayer() override;

    // False, with one log line, when either configured width is not above 0.
    bool init() override;

    void updateMap(float dt);
    void updateGPSMapWithVehiclePosition(CGPoint position);
    // The ground-cover point numbered (whole part of x) / 50, limited to the
    // points there are; (0, 0) without any.
    CGPoint getTrackHeightAtXCoord(float x) const;
    // That number, limited to 0 .. count - 1.
    std::int32_t getArrayIndexForXCoord(float x) const;
    void draw() override;
    void setMapColor(ccColor4B color);
    void setMapColorAlpha(GLubyte alpha);
    // The suspension bridges' overlay (nothing calls it).
    void calculateBridgeEndPoints();
    void setBridgeMapColor();
    void initYetiTrackingDots() {}

    // The most strip vertices a map may have.
    static constexpr std::int32_t kMaxMapPoints = 20000;
    // How far (in HUD units) the drawn profile may stray from the ground's
    // own points: well under a pixel in any window.
    static constexpr float kMapFillTolerance = 0.05f;

    // ---- Accessors.
    CCSprite* back() const { return back_; }
    void setBack(CCSprite* s) { back_ = s; }
    CCSprite* gpsDotRed() const { return gpsDotRed_; }
    CCSprite* gpsDotBlue() const { return gpsDotBlue_; }
    CCSprite* gpsDotWhite() const { return gpsDotWhite_; }
    CCSprite* gpsDotGreen() const { return gpsDotGreen_; }
    CCSprite* gpsDotBlack() const { return gpsDotBlack_; }
    void setGpsDotRed(CCSprite* s) { gpsDotRed_ = s; }
    void setGpsDotBlue(CCSprite* s) { gpsDotBlue_ = s; }
    void setGpsDotWhite(CCSprite* s) { gpsDotWhite_ = s; }
    void setGpsDotGreen(CCSprite* s) { gpsDotGreen_ = s; }
    void setGpsDotBlack(CCSprite* s) { gpsDotBlack_ = s; }
    CCLabelTTF* trackLabel() const { return trackLabel_; }
    const CGPoint* mapPoints() const { return mapPoints_.data(); }
    const ccColor4B* mapColor() const { return mapColor_.data(); }
    std::int32_t totalMapPoints() const { return totalMapPoints_; }
    std::int32_t mapPointIndex() const { return mapPointIndex_; }
    // What draw() fills: the profile's columns that a straight run between
    // its neighbours does not already cover (see mapFillStrip), over a block
    // (see mapFillOverFloor).
    const std::vector<CGPoint>& mapFill() const { return mapFill_; }
    float mapScale() const { return mapScale_; }
    float currentMapStartX() const { return currentMapStartX_; }
    float referenceX() const { return referenceX_; }
    float referenceY() const { return referenceY_; }
    CGRect mapRect() const { return mapRect_; }
    std::int32_t totalBridgeMapCoords() const { return totalBridgeMapCoords_; }
    std::int32_t visibleBridgeMapCoords() const { return visibleBridgeMapCoords_; }
    std::int32_t bridgeIndex() const { return bridgeIndex_; }
    const std::vector<std::int32_t>& suspensionBridgeStartIndexes() const { return suspensionBridgeStartIndexes_; }
    const std::vector<std::int32_t>& suspensionBridgeEndIndexes() const { return suspensionBridgeEndIndexes_; }
    // The ground cover the map reads (tests set their own).
    void setGroundCover(const CGPoint* points, std::uint32_t count, const std::int32_t* types);
    void setVehicleOffsetFromMapLeft(float v) { vehicleOffsetFromMapLeft_ = v; }

private:
    void placeDot(CCSprite* dot, const std::string& name, CGPoint player);

    GameNode* game_ = nullptr;                            // not retained
    CCSpriteBatchNode* hudSpriteSheetBatchNode_ = nullptr;  // kept, not used
    RefPtr<CCArray> gpsTankDots_;
    float mapX_ = 0, mapY_ = 0, mapHUDScaleX_ = 0, mapHUDScaleY_ = 0;
    float mapWidthInHUDCoords_ = 0, mapWidthInWorldCoords_ = 0, mapScale_ = 0;
    float vehicleOffsetFromMapLeft_ = 0, vehicleOffsetInHUDCoords_ = 0;
    float mapReferenceLocationY_ = 0, mapCeilingHeight_ = 76, mapGroundHeight_ = 4;
    CGRect mapRect_;
    ccColor4B mapColorValue_;
    std::vector<CGPoint> mapPoints_;
    std::vector<CGPoint> mapFill_;
    std::vector<ccColor4B> mapColor_;
    std::int32_t totalMapPoints_ = 0;
    std::int32_t mapPointIndex_ = 0;
    float currentMapStartX_ = 0, referenceX_ = 0, referenceY_ = 0;
    const CGPoint* trackHeightAtXCoord_ = nullptr;  // borrowed from the level
    std::uint32_t trackHeightAtXCoordCount_ = 0;
    const std::int32_t* groundTypeArray_ = nullptr;  // borrowed
    RefPtr<CCSprite> gpsDotRed_, gpsDotBlue_, gpsDotWhite_, gpsDotGreen_, gpsDotBlack_, back_;
    RefPtr<CCLabelTTF> trackLabel_;
    bool isMapStartPointInitialized_ = false;
    // The bridge overlay.
    std::vector<std::int32_t> suspensionBridgeStartIndexes_, suspensionBridgeEndIndexes_;
    std::int32_t bridgeIndex_ = 0, totalBridgeMapCoords_ = 0, visibleBridgeMapCoords_ = 0;
    std::vector<CGPoint> bridgeMapCoords_;
    std::vector<ccColor4B> bridgeMapColorCoords_;
    ccColor4B bridgeColor_;
};
