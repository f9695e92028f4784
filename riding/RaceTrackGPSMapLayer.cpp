/*
 * Draws a small map of the track's profile around the player, with dots for the other riders. init
 * reads the layout and scale, sizes the vertex buffers and schedules updateMap, which passes the
 * player's position to updateGPSMapWithVehiclePosition. That rebuilds the profile from the level's
 * ground points, reduces it to the strip in mapFill_, and places the dots from the same reference
 * point. draw only hands the finished arrays to OpenGL. The ground points and types are borrowed
 * pointers, so they must outlive their use here or be replaced through setGroundCover.
 */
#include "RaceTrackGPSMapLayer.h"

#include "CCLabelTTF.h"
#include "CCScheduler.h"
#include "CCSpriteBatchNode.h"
#include "CCSpriteFrameCache.h"
#include "Character.h"
#include "ComputerVehicleLayer.h"
#include "GameConfiguration.h"
#include "GameHUD.h"
#include "GameNode.h"
#include "LevelManagement/LevelContainer.h"
#include "LevelManagement/LevelDynamicObjects.h"
#include "LevelManagement/LevelStaticObjects.h"
#include "Log.h"
#include "PlistDictionary.h"
#include "SelectLevelNode.h"
#include "TabletLayout.h"
#include "VehicleLayer.h"
#include "Support/GameAppDelegate.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// World distance between neighbouring ground points. The index lookup and the snapping of the
// player's position use a literal 50 for the same step, so all of them must change together.
constexpr float kGroundStep = 50.0f;
constexpr int kSuspensionBridgeType = 4;

// Keys made once, so an update builds no strings.
const std::string& key(int which)
{
    // The place in this list is the number callers pass: 0 in updateMap, 1 to 4 for the dots. The
    // index isn't checked, so a reordering must reach those calls too.
    static const std::string keys[] = {"vehicle", "Red Computer", "Yellow Computer", "Ghost", "player2"};
    return keys[which];
}

// The whole part of x as an int, held inside the int range.
int wholePart(double x)
{
    // Written as negated comparisons so that a NaN, which fails every comparison, returns here
    // instead of reaching the cast, where it would be undefined behaviour.
    if (!(x > std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (!(x < std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(x);
}

}  // namespace

// The strip is a row of columns, each a top vertex followed by its floor vertex. Only the tops go
// to levelKeepOnStraights, and for each column it keeps the callback copies both vertices, so the
// result has the same form. A null or empty strip leaves `out` empty, and an odd last vertex is
// ignored.
void mapFillStrip(const CGPoint* strip, std::int32_t count, float tolerance, std::vector<CGPoint>& out)
{
    out.clear();
    const std::int32_t columns = strip && count > 0 ? count / 2 : 0;
    if (columns == 0) return;
    levelKeepOnStraights(
        std::size_t(columns), [&](std::size_t k) { return strip[2 * k]; }, tolerance,
        std::numeric_limits<std::size_t>::max(), [&](std::size_t k) {
            out.push_back(strip[2 * k]);
            out.push_back(strip[2 * k + 1]);
        });
}

// Splits the fill into one rectangle, from the floor up to the lowest top, and the profile above
// it, covering the same area. With the floor at 4 and tops of 20, 12 and 30, the base is 12: the
// rectangle spans 4 to 12 and the columns then stand on 12. A strip whose lower vertices differ in
// height is left as it was.
void mapFillOverFloor(std::vector<CGPoint>& fill)
{
    if (fill.size() < 4 || fill.size() % 2) return;
    const float floor = fill[1].y;
    float base = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < fill.size(); i += 2) {
        if (fill[i + 1].y != floor) return;  // not of the form
        base = std::min(base, fill[i].y);
    }
    // A top lying on the floor would give a rectangle without height, so the fill stays whole.
    if (!(base > floor)) return;
    const float first = fill.front().x, last = fill[fill.size() - 2].x;
    for (std::size_t i = 1; i < fill.size(); i += 2) fill[i].y = base;
    // The block as two columns, then the last of them again and the first
    // top, so the columns start on an even vertex as before.
    const CGPoint block[] = {CGPointMake(first, base), CGPointMake(first, floor), CGPointMake(last, base),
                             CGPointMake(last, floor), CGPointMake(last, floor), fill.front()};
    // The doubled vertices where the two parts meet make only triangles without area, so a single
    // strip draws both with no visible link between them.
    fill.insert(fill.begin(), std::begin(block), std::end(block));
}

RaceTrackGPSMapLayer::RaceTrackGPSMapLayer() = default;

RaceTrackGPSMapLayer::~RaceTrackGPSMapLayer()
{
    CCScheduler::sharedScheduler()->unscheduleAllSelectorsForTarget(this);
    removeAllChildrenWithCleanup(true);
}

// Returns false when the configuration gives no usable scale. The timer is scheduled last, so a
// map refused that way has none running. A missing game, HUD or level is tolerated: the pointers
// taken from it stay null and the updates check for them.
bool RaceTrackGPSMapLayer::init()
{
    if (!CCSprite::init()) return false;
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    game_ = app ? app->getGameNodePtr() : nullptr;
    GameHUD* hud = game_ ? game_->hud() : nullptr;
    hudSpriteSheetBatchNode_ = hud ? dynamic_cast<CCSpriteBatchNode*>(hud->getChildByTag(GameHUD::kBatchTag)) : nullptr;
    PlistDictionary* config = cfgDict(app ? app->hudConfig() : nullptr, "gpsMap");
    mapX_ = cfgFloat(config, "x");
    mapY_ = cfgFloat(config, "y");
    mapHUDScaleX_ = cfgFloat(config, "scaleX");
    mapHUDScaleY_ = cfgFloat(config, "scaleY");
    LevelContainer* level = game_ ? game_->levelContainer() : nullptr;
    groundTypeArray_ = level ? level->getTypeOfGroundCoverPointer() : nullptr;
    gpsTankDots_ = CCArray::array<CCArray>();
    mapRect_ = CGRectMake(4, 4, 166, 76);
    mapWidthInHUDCoords_ = cfgFloat(config, "mapWidthInHUDCoords");
    mapWidthInWorldCoords_ = cfgFloat(config, "mapWidthInWorldCoords");
    vehicleOffsetFromMapLeft_ = cfgFloat(config, "vehicleOffsetFromMapLeft");
    mapReferenceLocationY_ = cfgFloat(config, "mapReferenceLocationY");
    const ccColor4B color{static_cast<GLubyte>(std::min(cfgUnsigned(config, "mapColor_r"), 255u)),
                          static_cast<GLubyte>(std::min(cfgUnsigned(config, "mapColor_g"), 255u)),
                          static_cast<GLubyte>(std::min(cfgUnsigned(config, "mapColor_b"), 255u)),
                          static_cast<GLubyte>(std::min(cfgUnsigned(config, "mapColor_a"), 255u))};
    // Without both widths there is no scale: no map.
    if (!(mapWidthInHUDCoords_ > 0) || !(mapWidthInWorldCoords_ > 0)) {
        CCLog("mini-map: \"mapWidthInHUDCoords\" and \"mapWidthInWorldCoords\" must be above 0; no map");
        return false;
    }
    // Map points per world unit. A map width of 160 for 3200 world units gives 0.05, so ground
    // points 50 apart lie 2.5 apart on the map.
    mapScale_ = mapWidthInHUDCoords_ / mapWidthInWorldCoords_;
    vehicleOffsetInHUDCoords_ = vehicleOffsetFromMapLeft_ * mapScale_;
    trackHeightAtXCoord_ = level ? level->getGroundCoverVertsPointer() : nullptr;
    // The count is 0 whenever there is no array, so a count above 0 implies a valid pointer.
    trackHeightAtXCoordCount_ = level && trackHeightAtXCoord_ ? level->getGroundCoverVertCount() : 0;
    currentMapStartX_ = 0;
    // Two vertices for each ground step across the map, and 100 spare: 3200 world units give 128 +
    // 100 = 228, or 114 columns. The cap is applied in double, before the cast, so a huge
    // configured width can't overflow the integer.
    const double total = static_cast<double>(mapWidthInWorldCoords_) / kGroundStep * 2 + 100;
    totalMapPoints_ = static_cast<std::int32_t>(std::min(total, static_cast<double>(kMaxMapPoints)));
    mapPoints_.assign(static_cast<std::size_t>(totalMapPoints_), CGPoint{});
    // The fill holds at most every point and the block's six vertices.
    mapColor_.assign(static_cast<std::size_t>(totalMapPoints_) + 6, ccColor4B{});
    mapFill_.reserve(static_cast<std::size_t>(totalMapPoints_) + 6);
    // Must follow the sizing of mapColor_, since it fills only the entries already there.
    setMapColor(color);
    CCSpriteFrameCache* frames = CCSpriteFrameCache::sharedSpriteFrameCache();
    if (!frames->spriteFrameByName("gpsDotA.png")) frames->addSpriteFramesWithFile("buttons.plist");
    struct Dot {
        RefPtr<CCSprite>& sprite;
        const char* frame;
        int z;
    };
    for (Dot d : {Dot{gpsDotRed_, "gpsDotA.png", 10}, Dot{gpsDotBlue_, "gpsDotB.png", 11}, Dot{gpsDotBlack_, "gpsDotD.png", 12},
                  Dot{gpsDotGreen_, "gpsDotC.png", 13}, Dot{gpsDotWhite_, "gpsDotC.png", 14}}) {
        // A missing frame leaves the dot null. placeDot accepts that, so the map works without it.
        d.sprite = frames->spriteFrameByName(d.frame) ? CCSprite::spriteWithSpriteFrameName<CCSprite>(d.frame) : nullptr;
        if (!d.sprite) continue;
        d.sprite->setPosition(CGPointMake(55, 40));
        addChild(d.sprite, d.z);
    }
    // The player's dot and the other device's rider's take the colours of
    // their bikes: the host of a two-player race rides green on both
    // devices, so on his screen his own dot is the green one.
    const VehicleLayer* vehicle = VehicleLayer::playerVehicle(game_);
    if (gpsDotWhite_ && vehicle) gpsDotWhite_->setColor(vehicle->playerTint());
    if (gpsDotGreen_) gpsDotGreen_->setColor(vehicle ? vehicle->player2Tint() : ccColor3B{0, 255, 0});
    initYetiTrackingDots();
    isMapStartPointInitialized_ = false;
    setContentSize(CGSizeMake(170 * mapHUDScaleX_, 80 * mapHUDScaleY_));
    setAnchorPoint(CGPointMake(0, 0));
    // The tablet keeps the map where the phone has it (the top middle), at
    // twice the size.
    const CGRect drawn = tablet::placeRect(
        CGRectMake(mapX_ - 85 * mapHUDScaleX_ + 4, mapY_, 170 * mapHUDScaleX_, 80 * mapHUDScaleY_));
    // mapX_ gives the middle of the map: 85 is half its width of 170. The 4 added matches the
    // plate's offset of -4, so at scale 1 on the phone, with mapX_ at 240, the layer starts at 159
    // and its plate at 155.
    setPosition(drawn.origin);
    setScaleX(mapHUDScaleX_ * tablet::scale());
    setScaleY(mapHUDScaleY_ * tablet::scale());
    back_ = frames->spriteFrameByName("gpsMap.png") ? CCSprite::spriteWithSpriteFrameName<CCSprite>("gpsMap.png") : nullptr;
    if (back_) {
        back_->setAnchorPoint(CGPointMake(0, 0));
        back_->setPosition(CGPointMake(-4, 0));
        // The frame's plate is opaque (the scenery showed through a glass
        // laid over the profile): it goes under the profile, which the layer
        // draws itself, so below z -50.
        addChild(back_, -100);
    }
    trackLabel_ = CCLabelTTF::labelWithString<CCLabelTTF>(stringWithFormat("%d", int(SelectLevelNode::getLevelNumber()) + 1),
                                                         "Helvetica", 12);
    if (trackLabel_) {
        trackLabel_->setPosition(CGPointMake(150, 12));
        addChild(trackLabel_, 10);
    }
    // Runs about twenty times a second, and starts paused if the game is paused.
    CCScheduler::sharedScheduler()->scheduleSelector(CC_SELECTOR(&RaceTrackGPSMapLayer::updateMap), this, 0.05f,
                                                     app && app->isPaused());
    return true;
}

// Keeps the pointers without copying, so the caller must keep both arrays alive, with `types`
// holding at least `count` entries. The bridge runs come from these arrays but aren't recalculated
// here.
void RaceTrackGPSMapLayer::setGroundCover(const CGPoint* points, std::uint32_t count, const std::int32_t* types)
{
    trackHeightAtXCoord_ = points;
    trackHeightAtXCoordCount_ = points ? count : 0;
    groundTypeArray_ = types;
}

void RaceTrackGPSMapLayer::updateMap(float)
{
    // The race this map was made for; a later one has its own map.
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    // Compares the pointer before following it, so a map left over from an earlier race doesn't
    // touch that race's node.
    if (!game_ || !app || app->getGameNodePtr() != game_) return;
    LevelContainer* level = game_->levelContainer();
    LevelDynamicObjects* objects = level ? level->levelDynamicObjects() : nullptr;
    Character* vehicle = objects ? objects->objectForKey(key(0)) : nullptr;
    // Without a vehicle the map is built around the world's origin.
    updateGPSMapWithVehiclePosition(vehicle ? vehicle->currentPoint() : CGPointZero);
}

// Divides by the ground step and holds the result within the array: 1234 gives 24, anything below
// 50 gives 0, and a position past the end gives the last index. It also returns 0 when there is no
// ground, so callers must check the count before using it.
std::int32_t RaceTrackGPSMapLayer::getArrayIndexForXCoord(float x) const
{
    const int whole = wholePart(x);
    if (whole < kGroundStep || trackHeightAtXCoordCount_ == 0) return 0;
    const std::int64_t last = static_cast<std::int64_t>(trackHeightAtXCoordCount_) - 1;
    return static_cast<std::int32_t>(std::min<std::int64_t>(whole / 50, last));
}

// Returns the stored ground point for that step, without interpolating: 1234 gives point 24.
CGPoint RaceTrackGPSMapLayer::getTrackHeightAtXCoord(float x) const
{
    if (!trackHeightAtXCoord_ || trackHeightAtXCoordCount_ == 0) return CGPointZero;
    return trackHeightAtXCoord_[getArrayIndexForXCoord(x)];
}

void RaceTrackGPSMapLayer::updateGPSMapWithVehiclePosition(CGPoint position)
{
    // 1, 2. The map starts on a ground point, the player snapped to the
    // nearest multiple of 50.
    mapPointIndex_ = 0;
    const int n = wholePart(std::floor(static_cast<double>(position.x)));
    const int q = n / 50, r = n - 50 * q;
    // 1234 has remainder 34 and goes up to 1250, while 1210 has 10 and goes down to 1200. The map
    // therefore moves in whole ground steps.
    const double snapped = 50.0 * q + (r >= 25 ? 50 : 0);
    currentMapStartX_ = static_cast<float>(snapped - vehicleOffsetFromMapLeft_);
    // 3, 4.
    referenceX_ = getTrackHeightAtXCoord(currentMapStartX_).x;
    referenceY_ = position.y;
    // The player's height is drawn at 40, midway between the floor at 4 and the ceiling at 76. At
    // a scale of 0.05, ground 100 above the player is drawn at 45, and ground 1000 above would be
    // at 90 and is held to 76.
    mapCeilingHeight_ = 76;
    mapReferenceLocationY_ = 40;
    mapGroundHeight_ = 4;
    // 5, 6. Two vertices a point: the ground's height and the map's floor.
    if (trackHeightAtXCoord_ && trackHeightAtXCoordCount_ > 0) {
        const std::int32_t first = getArrayIndexForXCoord(referenceX_);
        // An exclusive end. Half of totalMapPoints_ columns at two vertices each can't overrun
        // mapPoints_, even when that total is odd. The other limit leaves out the track's last
        // ground point.
        const std::int32_t end =
            static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t(first) + totalMapPoints_ / 2,
                                                             std::int64_t(trackHeightAtXCoordCount_) - 1));
        // The profile ends at the map's right edge (the points run on about
        // a tenth past it): the last point is cut where the edge crosses.
        CGPoint previous = CGPointZero;
        for (std::int32_t k = first; k < end; ++k) {
            const CGPoint g = trackHeightAtXCoord_[k];
            float x = (g.x - referenceX_) * mapScale_;
            float y = std::clamp(mapReferenceLocationY_ + (g.y - position.y) * mapScale_, mapGroundHeight_,
                                 mapCeilingHeight_);
            const bool pastEdge = x > mapWidthInHUDCoords_;
            if (pastEdge) {
                // Without a previous column, or one further left, there is no segment to cut, and
                // the division below could be by zero.
                if (mapPointIndex_ == 0 || !(x > previous.x)) break;
                // The share of the segment that lies inside the map. With an edge at 160, a
                // previous point at (158.5, 40) and the next at (161, 45), it is 1.5 / 2.5 = 0.6,
                // and the profile ends at (160, 43).
                const float t = (mapWidthInHUDCoords_ - previous.x) / (x - previous.x);
                y = previous.y + (y - previous.y) * t;
                x = mapWidthInHUDCoords_;
            }
            // Top first, then floor: mapFillStrip and mapFillOverFloor both depend on this order.
            mapPoints_[static_cast<std::size_t>(mapPointIndex_++)] = CGPointMake(x, y);
            mapPoints_[static_cast<std::size_t>(mapPointIndex_++)] = CGPointMake(x, mapGroundHeight_);
            previous = CGPointMake(x, y);
            if (pastEdge) break;
        }
    }
    // Runs even when no column was made, because it empties mapFill_ and so stops draw from
    // showing the previous profile. The reduction comes first, as mapFillOverFloor then rewrites
    // its result in place.
    mapFillStrip(mapPoints_.data(), mapPointIndex_, kMapFillTolerance, mapFill_);
    mapFillOverFloor(mapFill_);
    // The others' dots; the player's own stays at (55, 40).
    placeDot(gpsDotRed_, key(1), position);
    placeDot(gpsDotBlue_, key(2), position);
    placeDot(gpsDotBlack_, key(3), position);
    placeDot(gpsDotGreen_, key(4), position);
}

// Shows a dot only for a rider who exists under that name, is a ComputerVehicleLayer and is
// running. Unlike the profile, which is held to the map's height, a dot that falls outside the map
// is hidden.
void RaceTrackGPSMapLayer::placeDot(CCSprite* dot, const std::string& name, CGPoint player)
{
    if (!dot) return;
    LevelContainer* level = game_ ? game_->levelContainer() : nullptr;
    LevelDynamicObjects* objects = level ? level->levelDynamicObjects() : nullptr;
    auto* rider = objects ? dynamic_cast<ComputerVehicleLayer*>(objects->objectForKey(name)) : nullptr;
    if (!rider || !rider->isVehicleRunning()) {
        dot->setVisible(false);
        return;
    }
    const CGPoint c = rider->currentPoint();
    // At a scale of 0.05, a rider 600 past referenceX_ and 100 above the player gets (30, 45). One
    // 4000 past it gets x 200, beyond mapRect_, which ends at 170.
    const CGPoint at = CGPointMake((c.x - referenceX_) * mapScale_, 40 + (c.y - player.y) * mapScale_);
    if (CGRectContainsPoint(mapRect_, at)) {
        dot->setPosition(at);
        dot->setVisible(true);
    } else {
        dot->setVisible(false);
    }
}

void RaceTrackGPSMapLayer::draw()
{
    // These vertices carry no texture coordinates, so texturing and its array are switched off
    // here and back on at the end for whatever is drawn next.
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    // The map is of one colour: its colours run as far as the fill can.
    const std::size_t fill = std::min(mapFill_.size(), mapColor_.size());
    glVertexPointer(2, GL_FLOAT, 0, mapFill_.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, mapColor_.data());
    // The smaller of the two sizes is used, so OpenGL never reads past the colours.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(fill));
    glVertexPointer(2, GL_FLOAT, 0, bridgeMapCoords_.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, bridgeMapColorCoords_.data());
    glDrawArrays(GL_TRIANGLE_STRIP, 0, visibleBridgeMapCoords_);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
}

void RaceTrackGPSMapLayer::setMapColor(ccColor4B color)
{
    mapColorValue_ = color;
    // Fills the whole buffer, not just the part in use, because the length of the fill changes
    // from update to update.
    std::fill(mapColor_.begin(), mapColor_.end(), color);
}

void RaceTrackGPSMapLayer::setMapColorAlpha(GLubyte alpha)
{
    // Changes only the buffer. mapColorValue_ keeps the alpha last given to setMapColor, and
    // another call to setMapColor replaces this one.
    for (ccColor4B& c : mapColor_) c.a = alpha;
}

// Every run of suspension-bridge points that ends before the last point:
// its first index and the index after it.
void RaceTrackGPSMapLayer::calculateBridgeEndPoints()
{
    suspensionBridgeStartIndexes_.clear();
    suspensionBridgeEndIndexes_.clear();
    bridgeIndex_ = 0;
    std::int32_t runs = 0, points = 0, start = 0;
    bool inRun = false;
    // For types 0 4 4 0 4 the first run is stored as start 1 and end 3. The second is still open
    // when the loop ends, so it is counted in `runs` and `points` but not stored.
    for (std::uint32_t k = 0; groundTypeArray_ && k < trackHeightAtXCoordCount_; ++k) {
        if (groundTypeArray_[k] == kSuspensionBridgeType) {
            ++points;
            if (!inRun) {
                inRun = true;
                start = static_cast<std::int32_t>(k);
                ++runs;
            }
        } else if (inRun) {
            inRun = false;
            // Start and end are added together, so the same position in both lists describes one
            // run, and bridgeIndex_ equals their length.
            suspensionBridgeStartIndexes_.push_back(start);
            suspensionBridgeEndIndexes_.push_back(static_cast<std::int32_t>(k));
            ++bridgeIndex_;
        }
    }
    // Two vertices for each bridge point, three for each run and four over. The example above,
    // with 2 runs and 3 points, gives 6 + 6 + 4 = 16.
    totalBridgeMapCoords_ = 3 * runs + 2 * points + 4;
    bridgeMapCoords_.assign(static_cast<std::size_t>(totalBridgeMapCoords_), CGPoint{});
    bridgeMapColorCoords_.assign(static_cast<std::size_t>(totalBridgeMapCoords_), ccColor4B{});
    // The buffers have just been cleared, so nothing in them may be drawn yet.
    visibleBridgeMapCoords_ = 0;
    setBridgeMapColor();
    std::printf("Total Map Coords Allocated: %d\n", totalBridgeMapCoords_);
}

void RaceTrackGPSMapLayer::setBridgeMapColor()
{
    // Colours only the entries present, so it has to run again whenever bridgeMapColorCoords_ is
    // resized, as calculateBridgeEndPoints does.
    bridgeColor_ = ccColor4B{68, 68, 68, 255};
    std::fill(bridgeMapColorCoords_.begin(), bridgeMapColorCoords_.end(), bridgeColor_);
}
