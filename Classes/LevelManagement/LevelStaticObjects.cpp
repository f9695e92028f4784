#include "LevelStaticObjects.h"

#include "GameConfiguration.h"
#include "GameNode.h"
#include "LevelContainer.h"
#include "LevelVertices.h"
#include "RunLoop.h"
#include "SelectLevelNode.h"
#include "Support/GameAppDelegate.h"

LevelStaticObjects::LevelStaticObjects() = default;

LevelStaticObjects::~LevelStaticObjects()
{
    islevelDrawArraysReady_ = false;
    releaseDrawLayers();
}

void LevelStaticObjects::releaseDrawLayers()
{
    for (LevelLayerRecord& layer : groundLayerHandle_)
        if (layer.buffer) glDeleteBuffers(1, &layer.buffer);
    groundLayerHandle_.clear();
    drawLayerCount_ = 0;
}

void LevelStaticObjects::takeLinksAndConfiguration(LevelVertices* store, LevelContainer* container)
{
    levelContainer_ = container;
    levelVertices_ = store;
    currentTerrain_ = static_cast<std::int32_t>(SelectLevelNode::getTerrainNumber());
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    game_ = app ? app->getGameNodePtr() : nullptr;
    levelGroundTypes_ = cfgDict(app ? app->levelGroundConfig() : nullptr, "groundTypes");
    PlistDictionary* groundType = store ? cfgDict(levelGroundTypes_, store->groundType()) : nullptr;
    grassVerticalOffset_ = cfgFloat(groundType, "grassVerticalOffset");
    shouldAddGrass_ = cfgBool(groundType, "shouldAddGrass");
    startTime_ = host::RunLoop::main().now();
}

bool LevelStaticObjects::initWithLevelVertices(LevelVertices* store, LevelContainer* container)
{
    if (!CCNode::init()) return false;
    // 1. Nothing drawn, no editor arrays, no sky box, no layers.
    islevelDrawArraysReady_ = false;
    customLevelCommands_ = nullptr;
    trackPoints2D_.clear();
    for (auto& strip : dynamicLevelBuildingVerts_) strip.clear();
    dlbvIndex_ = {};
    skyBoxData_.clear();
    skyBoxVertCount_ = 0;
    releaseDrawLayers();
    // 2, 3. Terrain, the gameplay layer, the ground type's settings.
    takeLinksAndConfiguration(store, container);
    // 4. The vertex store's arrays, read in place.
    if (store) {
        physicsVerts_ = store->physicsVerts().data();
        physicsVertsTotalCount_ = std::min<std::uint32_t>(store->physicsVertsTotalCount(),
                                                          static_cast<std::uint32_t>(store->physicsVerts().size()));
        groundCoverType_ = store->typeOfGroundCover().data();
        groundCoverVerts_ = store->groundCoverVerts().data();
        totalGroundCoverVerts_ = static_cast<std::int32_t>(std::min<std::size_t>(
            store->groundCoverVertsCount(), store->groundCoverVerts().size()));
    }
    // 5. The ground.
    createRaceTrackGroundPhysics();
    // The sheets, meshes, start line, backgrounds and score board are the
    // scenery part's steps 6 to 11.
    islevelDrawArraysReady_ = true;
    if (game_) game_->setOffsetCameraWhenMovingFast(true);
    return true;
}

bool LevelStaticObjects::initForBuildingCustomLevelWithLevelVertices(LevelVertices* store, LevelContainer* container)
{
    if (!CCNode::init()) return false;
    customLevelCommands_ = nullptr;
    islevelDrawArraysReady_ = false;
    // The builder always edits on this ground type.
    if (store) store->setGroundType("dirt");
    takeLinksAndConfiguration(store, container);
    if (store) groundCoverType_ = store->typeOfGroundCover().data();
    // The editing model (start platform, preview strips, the per-frame
    // segment update) is the track builder's part.
    return true;
}

void LevelStaticObjects::updateSkyBoxWithCharacterPosition(CGPoint)
{
    // No sky box is ever built: nothing to move.
}
