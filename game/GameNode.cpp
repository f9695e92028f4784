#include "GameNode.h"

#include "CCDirector.h"
#include "CCScene.h"
#include "CCScheduler.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "CCTextureCache.h"
#include "Character.h"
#include "EncryptedFileManager.h"
#include "GameConfiguration.h"
#include "HostAccelerometer.h"
#include "LevelManagement/LevelBuilder.h"
#include "LevelManagement/LevelContainer.h"
#include "LevelManagement/LevelDynamicObjects.h"
#include "LevelManagement/LevelStaticObjects.h"
#include "Log.h"
#include "PhysicsAdapter.h"
#include "SelectLevelNode.h"
#include "Support/GameAppDelegate.h"
#include "GameHUD.h"
#include "Support/OptionsConfiguration.h"

#include <algorithm>
#include <cmath>

namespace {

PlistDictionary* levelGroundConfig()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    return app ? app->levelGroundConfig() : nullptr;
}

// The layer is made here and handed to the application delegate before it
// initialises, so the level it builds finds it there.
CCScene* sceneWith(bool building)
{
    CCScene* scene = CCScene::node<CCScene>();
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    // The gameplay layer is allocated first so the HUD can start its lights;
    // the HUD is initialised first: the gameplay layer and the vehicle find
    // it through the delegate while they build.
    auto* layer = new GameNode;
    if (app) app->setGameNodePtr(layer);
    auto* hud = new GameHUD;
    if (app) app->setGameHudPtr(hud);
    const bool hudMade = building ? hud->initForCustomLevelBuilding() : hud->init();
    if (!hudMade) {
        if (app) app->setGameHudPtr(nullptr);
        hud->release();
        layer->release();
        return nullptr;
    }
    hud->setGameNodePtr(layer);
    const bool made = building ? layer->initForCustomLevelBuilding() : layer->init();
    if (!made) {
        if (app) app->setGameHudPtr(nullptr);
        layer->release();
        hud->release();
        return nullptr;
    }
    scene->addChild(layer, 0);
    scene->addChild(hud, 1);
    layer->release();
    hud->release();
    return scene;
}

}  // namespace

GameNode::GameNode() = default;

// Teardown: nothing runs any more, nobody points here, the level (whose
// characters hold bodies and shapes) goes, and only then the space.
GameNode::~GameNode()
{
    unscheduleAllSelectors();
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    // Only while this layer is still the delegate's: Clear Track builds the
    // next builder before this one goes, and its flags are the new layer's.
    if (app && app->getGameNodePtr() == this) {
        app->setGameNodePtr(nullptr);
        app->setIsPaused(false);
        app->setIsPlaying(false);
    }
    hud_ = nullptr;
    sessionSetGameDelegate(nullptr);
    snapshot_.clear();
    levelContainer_ = nullptr;
    removeAllChildrenWithCleanup(true);
    dynamicBodies_.clear();
    freeSpace();
}

void GameNode::freeSpace()
{
    if (!space_) return;
    physics::freeSpace(space_);
    space_ = nullptr;
    staticBody_ = nullptr;
}

CCScene* GameNode::scene() { return sceneWith(false); }

CCScene* GameNode::sceneForCustomLevelBuilding() { return sceneWith(true); }

std::vector<std::string> GameNode::textureNames()
{
    std::vector<std::string> names;
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    // The ground type the race will be built on.
    const unsigned level = SelectLevelNode::getLevelNumber();
    const std::string track =
        level >= 100 ? "tmp_0" : stringWithFormat("%u_%u", SelectLevelNode::getTerrainNumber(), level);
    std::string groundType;
    if (auto text = LevelBuilder::loadLevelScriptText(track)) groundType = LevelBuilder::groundTypeOfScript(*text);
    PlistDictionary* type = cfgDict(cfgDict(levelGroundConfig(), "groundTypes"), groundType);
    names.push_back(cfgString(type, "levelSpriteBaseFileName") + ".png");
    names.push_back(cfgString(type, "animatedCharacterBaseFileName") + ".png");
    PlistDictionary* vehicle = cfgDict(app ? app->vehicleConfig() : nullptr,
                                       stringWithFormat("vehicle%u", SelectLevelNode::getVehicleNumber()));
    names.push_back(cfgString(cfgDict(vehicle, "graphics"), "image_png"));
    return names;
}

bool GameNode::init()
{
    if (!CCLayer::init()) return false;
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    if (app) app->unloadSoundEffects();
    takeSharedState();
    initChipmunk();
    initLevelForCustomLevelBuilding(false);
    initBackground();
    updateChipmunkHashValues();
    // Every sprite shows its body from the first frame on: what is read off
    // them before the first draw (the first position packet to the other
    // player) showed the bike at the origin, a jump no ride makes.
    copyBodiesToSprites();
    startRunning();
    CCTextureCache::sharedTextureCache()->removeAllTextures();
    return true;
}

bool GameNode::initForCustomLevelBuilding()
{
    if (!CCLayer::init()) return false;
    isBuildingCustomLevel_ = true;
    takeSharedState();
    initLevelForCustomLevelBuilding(true);
    initBackground();
    startRunning();
    return true;
}

// Step 2 of both initialisers.
void GameNode::takeSharedState()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    cameraFollowSpeedFactor_ = 1.0f;
    CCSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFrames();
    dynamicBodyCount_ = 0;
    hud_ = app ? app->getGameHudPtr() : nullptr;
    isIPAD_ = app && app->deviceType() == 3;
}

// The frame update (paused while the game is), the session, the playing flag.
void GameNode::startRunning()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    CCScheduler::sharedScheduler()->scheduleSelector(CC_SELECTOR(&GameNode::update), this, 0,
                                                     app && app->isPaused());
    if (sessionIsHost()) sessionHostGame();
    if (app) app->setIsPlaying(true);
    sessionSetGameDelegate(this);
}

void GameNode::initChipmunk()
{
    PlistDictionary* ground = levelGroundConfig();
    kCpSpaceStepCount_ = unsigned(cfgBounded(ground, configrange::kCpSpaceStepCount));
    kSpaceElasticIterations_ = unsigned(cfgBounded(ground, configrange::kSpaceElasticIterations));
    kSpaceInterations_ = unsigned(cfgBounded(ground, configrange::kSpaceInterations));
    kSpaceDamping_ = cfgFloat(ground, "kSpaceDamping");
    kGravity_x_ = cfgFloat(ground, "kGravity_x");
    kGravity_y_ = cfgFloat(ground, "kGravity_y");

    space_ = physics::newSpace();
    staticBody_ = physics::staticBody(space_);
    physics::setIterations(space_, static_cast<int>(std::min(kSpaceInterations_, 1000u)), "kSpaceInterations");
    physics::setDamping(space_, kSpaceDamping_, "kSpaceDamping");
    physics::setGravity(space_, cpv(kGravity_x_, kGravity_y_), "kGravity");
    physics::setSleepTimeThreshold(space_, 5.0);
    physics::setCollisionBiasForStepsPerFrame(space_, static_cast<int>(kCpSpaceStepCount_));
}

void GameNode::initLevelForCustomLevelBuilding(bool building)
{
    levelContainer_ = LevelContainer::node<LevelContainer>();
    if (levelContainer_) {
        if (building)
            levelContainer_->loadForCustomLevelBuilding();
        else
            levelContainer_->loadLevelForGamePlay();
    }
    cameraZoomValue_ = 5000;
    if (levelContainer_) addChild(levelContainer_, 0);
    windFluidResistanceCoefficient_ = cfgFloat(levelGroundConfig(), "windFluidResistanceCoefficient");
    readCameraSettings();
    averageFPS_ = kStartFPS;
}

void GameNode::setLevelContainer(LevelContainer* container) { levelContainer_ = container; }

// ---- Physics services ------------------------------------------------------

void GameNode::chipmunkAddStaticShape(cpShape* shape) { addShapeCounted(shape, staticShapeCount_); }

void GameNode::chipmunkAddShape(cpShape* shape) { addShapeCounted(shape, dynamicShapeCount_); }

void GameNode::addShapeCounted(cpShape* shape, unsigned& count)
{
    if (!shape) return;
    if (!space_) {  // the builder: nothing to add to, and nobody else frees it
        physics::freeShape(shape);
        return;
    }
    // A shape on the static body is static: one call adds either kind.
    physics::addShape(space_, shape);
    ++count;
}

void GameNode::chipmunkAddDynamicBody(cpBody* body)
{
    if (!body) return;
    if (!space_) {
        physics::freeBody(body);
        return;
    }
    physics::addBody(space_, body);
    dynamicBodies_.push_back(body);
    ++dynamicBodyCount_;
}

void GameNode::updateChipmunkHashValues()
{
    if (!space_) return;
    physics::useSpatialHashes(space_, 1000, static_cast<int>(10 * staticShapeCount_), 3000,
                              static_cast<int>(10 * dynamicShapeCount_));
}

void GameNode::updateWindResistanceOnAllBodies()
{
    const cpFloat c = windFluidResistanceCoefficient_;
    physics::eachAwakeDynamicBody(space_, [c](cpBody* body) {
        const cpFloat m = cpBodyGetMass(body);
        const cpVect v = cpBodyGetVelocity(body);
        physics::setForce(body, cpv(-m * v.x * std::fabs(v.x) * c, -m * v.y * std::fabs(v.y) * c));
    });
}

// ---- The frame -------------------------------------------------------------

void GameNode::update(float dt)
{
    // 1. The frame-rate average; a frame of no time (or no number) counts as 45.
    const float sample = dt >= 0.001f ? 1.0f / dt : kStartFPS;
    averageFPS_ += (sample - averageFPS_) * 0.01f;

    // 2. The scenery windows follow the camera's focal point.
    updateSceneryWindows();

    // 3. The objects of this frame: one added during it is updated from the next.
    LevelDynamicObjects* objects = levelContainer_ ? levelContainer_->levelDynamicObjects() : nullptr;
    if (objects)
        objects->copyObjects(snapshot_);
    else
        snapshot_.clear();

    // 4. Physics: sub-steps of the length they have at 60 frames a second
    // (n to a 1/60 s frame, more to a longer one), at most 0.01 s each, the
    // drag after each. No accumulator: a very long frame advances the world
    // by only what its sub-steps cover, and that is the frame's game time
    // (the race clock counts it). The bike rides alike at 30 and 60 frames a
    // second: with n sub-steps of at most 0.01 s whatever the frame, a 30 fps
    // world ran slower and on longer sub-steps, and stalled on climbs and
    // fell short of crevasses that the same bike clears at 60.
    float gameTime = dt;
    if (!isBuildingCustomLevel_ && space_) {
        const physics::SubSteps steps = physics::subStepsForFrame(dt, kCpSpaceStepCount_, kMaxSubStep);
        for (unsigned i = 0; i < steps.count; ++i) {
            physics::step(space_, steps.length);
            updateWindResistanceOnAllBodies();
        }
        gameTime = steps.length * static_cast<float>(steps.count);
    }

    // 5. Every object's graphics, in the dictionary's order.
    for (const RefPtr<Character>& character : snapshot_) character->updateCharacterGraphics(dt);
    snapshot_.clear();

    // 6, 7.
    updateCammera();
    hudUpdate(gameTime);
}

void GameNode::draw() { copyBodiesToSprites(); }

void GameNode::copyBodiesToSprites()
{
    if (isBuildingCustomLevel_ || !space_) return;
    // A shape's user data is nothing or the sprite that shows its body.
    physics::eachAwakeDynamicShape(space_, [](cpShape* shape) {
        auto* sprite = dynamic_cast<CCSprite*>(static_cast<Object*>(cpShapeGetUserData(shape)));
        if (!sprite) return;
        cpBody* body = cpShapeGetBody(shape);
        const cpVect p = cpBodyGetPosition(body);
        sprite->setPosition(CGPointMake(static_cast<float>(p.x), static_cast<float>(p.y)));
        sprite->setRotation(static_cast<float>(-cpBodyGetAngle(body) * 57.29578));
    });
}

// ---- Entering and leaving ------------------------------------------------

void GameNode::onEnter()
{
    CCLayer::onEnter();
    if (!isBuildingCustomLevel_) {
        GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
        OptionsConfiguration* options = app ? app->optionsConfig() : nullptr;
        maxCameraZoomFactor_ = std::max(options ? options->cameraMaxZoom() : 0.0f, 0.3f);
        if (!std::isfinite(maxCameraZoomFactor_)) maxCameraZoomFactor_ = 0.3f;
        hudAddGPSMapAfterLevelHasBeenCreated();
    }
    host::Accelerometer::sharedAccelerometer()->setUpdateInterval(1.0 / 30);
}

void GameNode::onExit() { CCLayer::onExit(); }

void GameNode::onEnterTransitionDidFinish()
{
    CCLayer::onEnterTransitionDidFinish();
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    if (isShowingOptionsMenu_) {
        // Back from the options screen: the race stays paused with its menu,
        // unless the other player resumed it meanwhile.
        if (app) app->pauseGamePlay(true);
        isShowingOptionsMenu_ = false;
        if (app) app->raceShownAgain();
    } else if (sessionIsJoiningGame()) {
        sessionSendReadyToStartRace();
    } else if (sessionIsHost()) {
        sessionSendGetReadyToStartRace();
    }
    if (app) app->setVolumes();
}

void GameNode::gameWillEnterBackground() { vehicleStopEngine(); }
