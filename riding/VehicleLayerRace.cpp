// The motorbike's build order, frame update and race state, and the rider and
// suspension pictures.

#include "BearRagDoll.h"
#include "CCArray.h"
#include "CCScheduler.h"
#include "CCSpriteFrame.h"
#include "CCSpriteFrameCache.h"
#include "CharacterShadowGL.h"
#include "GameConfiguration.h"
#include "GameHUD.h"
#include "GameNode.h"
#include "LevelManagement/LevelContainer.h"
#include "LevelManagement/LevelDynamicObjects.h"
#include "LevelManagement/LevelVertices.h"
#include "PhysicsAdapter.h"
#include "PlistArray.h"
#include "PlistDictionary.h"
#include "SelectLevelNode.h"
#include "Support/GameAppDelegate.h"
#include "Support/OptionsConfiguration.h"
#include "Support/TolvaneSprite.h"
#include "VehicleLayer.h"
#include "WheelParticleEmitter.h"

#include <algorithm>
#include <cmath>

VehicleLayer::VehicleLayer() = default;

// The space frees the bodies, shapes and joints; the vehicle only the rider
// circle once it has been taken out of the space. While the space lives on,
// nothing in it may reach back to this object.
VehicleLayer::~VehicleLayer()
{
    // The scheduler does not hold its targets: pending crash steps and the
    // engine update go with the vehicle.
    CCScheduler::sharedScheduler()->unscheduleAllSelectorsForTarget(this);
    releaseRemotePlayer();
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    const bool spaceAlive = space_ && game_ && app && app->getGameNodePtr() == game_ && game_->space() == space_;
    if (spaceAlive) {
        for (cpBody* body : {vehicleBody_, frontWheelBody_, rearWheelBody_}) physics::setBodyOwner(body, nullptr);
        physics::setSubStepTorque(vehicleBody_, nullptr, nullptr);
        for (cpCollisionType type : {6, 10, 11})
            physics::addCollisionHandler(space_, type, 3, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    // Only a live space says whether it still holds the rider circle; a freed
    // space took its shapes with it.
    if (spaceAlive && driverShape_ && !cpShapeGetSpace(driverShape_)) physics::freeShape(driverShape_);
    removeAllChildrenWithCleanup(true);
    dynamicDriver_ = nullptr;
    dynamicFrontSuspensionSprite_ = nullptr;
    dynamicRearSuspensionSprite_ = nullptr;
    riderFrames_ = nullptr;
    CCSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFrames();
}

bool VehicleLayer::initVehicleWithStartPoint(CGPoint startPoint)
{
    // 1.
    if (!Character::init()) return false;
    // 2.
    flipCount_ = 0;
    previousRotation_ = 0;
    LevelContainer* level = game_ ? game_->levelContainer() : nullptr;
    LevelVertices* store = level ? level->levelVertices() : nullptr;
    vehicleStartX_ = store ? store->vehicleStartPoint().x : 0;
    applyParkingBreak_ = false;
    didGameHudTimerStart_ = false;
    // 3.
    currentTerrain_ = SelectLevelNode::getTerrainNumber();
    currentTrack_ = SelectLevelNode::getLevelNumber();
    startPoint_ = startPoint;
    levelContainer_ = level;
    // 4.
    if (sessionIsMultiPlayerActive()) {
        isPlayer2Racing_ = true;
        zVertexRedComputer_ = -600;
    }
    // The player's colour, before the pictures that take it are made: in a
    // two-player race the one the other screen shows this bike in.
    playerTint_ = isPlayer2Racing_ ? twoPlayerTint(sessionIsHost()) : ccColor3B{255, 255, 255};
    // 5.
    zVertexPlayer1_ = -200;
    zVertexPlayer2_ = -400;
    zVertexPlayer1Ghost_ = -250;
    if (!isPlayer2Racing_) zVertexRedComputer_ = -500;
    zVertexGreyComputer_ = -800;
    vehicleRaceState_ = kRacing;
    trackEndPoint_ = level ? level->getVehicleFinishPoint() : CGPointZero;
    // 6.
    initVehiclePhysics();
    // 7.
    if (props_.dynamicDriver) createDynamicDriverWithConfigDict(props_.dynamicDriver);
    props_.dynamicDriver = nullptr;
    // 8.
    scheduleVehicleSounds();
    isVehicleEngineRunning_ = false;
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    OptionsConfiguration* options = app ? app->optionsConfig() : nullptr;
    engineSoundVolume_ = options ? options->soundEffectsVolumeLevel() : 0;
    // The engine's pitch is its speed's share of the highest seen: counted
    // from the top speed the throttle drives the wheel to, the pitch climbs
    // as the engine winds up from a standstill, instead of every new high
    // being the top (and the pitch sitting there from the first moment).
    maxRPMs_ = std::max(40.0f, kEngineSpeedPerWheelRate * std::fabs(props_.maxWheelRate * props_.maxForwardWheelSpeedScale));
    // 9.
    if (props_.dynamicSuspension) createDynamicSuspension();
    props_.dynamicSuspension = nullptr;
    // 10 to 13.
    createShadow();
    if (makesRivalsAndGhost()) {
        initComputerVehicles();
        playVehicleGhost();
    }
    initRecorder();
    if (isPlayer2Racing_) playPlayer2();
    // 14.
    isCameraShowFinishInited_ = false;
    trackTimeThisVehicle_ = 0;
    previousRiderPositionValue_ = 0;
    // 15. The player's colour (a two-player race's host rides green, its
    // joiner magenta).
    for (CCSprite* sprite : {static_cast<CCSprite*>(vehicleSprite_), static_cast<CCSprite*>(dynamicFrontSuspensionSprite_.get()),
                             static_cast<CCSprite*>(dynamicDriver_.get())})
        if (sprite) sprite->setColor(playerTint_);
    return true;
}

void VehicleLayer::onEnter() { Character::onEnter(); }

void VehicleLayer::onEnterTransitionDidFinish()
{
    Character::onEnterTransitionDidFinish();
    startVehicle();
    playMusic();
}

// Leaving the scene or being covered by one pushed over the race (the
// options) both exit it. The recording stops only when the race is left
// (cleanup, below): covered, the race's frame update waits with its other
// timers, so the recording and the race's clock wait together and go on
// when it comes back.
void VehicleLayer::onExit()
{
    stopVehicleEngine();
    Character::onExit();
}

void VehicleLayer::cleanup()
{
    stopRecording();
    Character::cleanup();
}

void VehicleLayer::updateCharacterPhysics(float dt) { Character::updateCharacterPhysics(dt); }

void VehicleLayer::updateCharacterGraphics(float dt)
{
    if (!vehicleBody_) {
        Character::updateCharacterGraphics(dt);
        return;
    }
    // 1, 2.
    updateRaceState();
    if (!didGameHudTimerStart_ && hud_ && hud_->isGameTimerRunning()) {
        didGameHudTimerStart_ = true;
        startTheComputerVehiclesAndGhostRecorder();
    }
    // 3.
    updateShadow();
    // 4. A wheel counts as touching for nine 1/60 s frames after its last
    // contact: in time, so that it touches as long at any frame rate (nine
    // frames were 0.3 s at 30 frames a second).
    const float frame = std::isfinite(dt) && dt > 0 ? dt : 0.0f;
    secondsSinceFrontWheelStoppedContactingTrack_ =
        std::min(secondsSinceFrontWheelStoppedContactingTrack_ + frame, kWheelContactSeconds);
    secondsSinceRearWheelStoppedContactingTrack_ =
        std::min(secondsSinceRearWheelStoppedContactingTrack_ + frame, kWheelContactSeconds);
    frontWheelTrackContact_ = secondsSinceFrontWheelStoppedContactingTrack_ < kWheelContactSeconds;
    rearWheelTrackContact_ = secondsSinceRearWheelStoppedContactingTrack_ < kWheelContactSeconds;
    // 5. The chassis, or the thrown rider once the bike has exploded.
    cpVect p = cpBodyGetPosition(vehicleBody_), v = cpBodyGetVelocity(vehicleBody_);
    if (vehicleRaceState_ == kExploded) ragDollTorso(p, v);
    currentPoint_ = CGPointMake(static_cast<float>(p.x), static_cast<float>(p.y));
    velocity_ = CGPointMake(static_cast<float>(v.x), static_cast<float>(v.y));
    // 6.
    updateWheelParticleEmitters(dt);
    updateFireParticleEmitters(dt);
    // 7. Engine speed.
    float target = 0;
    if (vehicleSpeedCommand_ != 0)
        target = kEngineSpeedPerWheelRate * static_cast<float>(std::max(std::fabs(cpBodyGetAngularVelocity(frontWheelBody_)),
                                                    std::fabs(cpBodyGetAngularVelocity(rearWheelBody_))));
    if (std::fabs(target - vehicleRPMs_) <= 15.0f || vehicleRPMs_ < 0)
        vehicleRPMs_ = target;
    else if (target > vehicleRPMs_)
        vehicleRPMs_ = std::min(target, vehicleRPMs_ + props_.rpmRollUpFactor);
    else
        vehicleRPMs_ = std::max(target, vehicleRPMs_ - props_.rpmRollOffFactor);
    maxRPMs_ = std::max(maxRPMs_, vehicleRPMs_);
    // 8 to 14.
    updateVehicleControls(dt);
    recordVehicleFrame();
    updateDynamicSuspensionSprites();
    Character::updateCharacterGraphics(dt);
    updatePlayer2Data();
    updateMusicGain();
    checkForAchievements();
}

void VehicleLayer::updateRaceState()
{
    if (!vehicleBody_) return;
    const cpVect p = cpBodyGetPosition(vehicleBody_), v = cpBodyGetVelocity(vehicleBody_);
    const bool beyond = p.x > trackEndPoint_.x;
    if (vehicleRaceState_ == kRacing && beyond) {
        showPlayNextLevel();
        trackTimeThisVehicle_ = hud_ ? static_cast<float>(hud_->levelTimeDuration()) : 0;
        vehicleRaceState_ = kFinished;
        variableMaxWheelTorque_ = props_.maxWheelTorque;
        applyParkingBreak_ = true;
    } else if (beyond && v.x < 200 && !isCameraShowFinishInited_) {
        isCameraShowFinishInited_ = true;
        if (game_) game_->flyCameraAroundPlayer();
    }
}

// ---- Rider and suspension pictures --------------------------------------

void VehicleLayer::createDynamicDriverWithConfigDict(PlistDictionary* config)
{
    if (!config) return;
    riderScaleX_ = config->floatForKey("scaleX");
    riderScaleY_ = config->floatForKey("scaleY");
    // Only the pictures the cache has: a missing one would show nothing.
    std::string first;
    auto frames = [&first](PlistArray* names) {
        CCArray* found = CCArray::array<CCArray>();
        for (std::size_t i = 0; names && i < names->count(); ++i) {
            const std::string name = names->stringAtIndex(i);
            if (CCSpriteFrame* frame = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name)) {
                if (first.empty()) first = name;
                found->addObject(frame);
            }
        }
        return found;
    };
    // The player's pictures wear a livery; the replayed riders (rivals, the
    // ghost, the other player) lean through light ones that take their tint,
    // where the configuration names them. In a two-player race the player
    // leans through the light ones too, in the colour the other screen
    // shows this rider in.
    PlistArray* tinted = config->arrayForKey("tintedSpriteFrameNames");
    CCArray* tintedFrames = tinted ? frames(tinted) : nullptr;
    const std::string firstTinted = first;
    if (tintedFrames && levelDynamicObjects_) levelDynamicObjects_->setAnimation(tintedFrames, "tintedDriver");
    first.clear();
    if (isPlayer2Racing_ && tintedFrames && tintedFrames->count() > 0) {
        riderFrames_ = tintedFrames;
        first = firstTinted;
    } else {
        riderFrames_ = frames(config->arrayForKey("spriteFrameNames"));
    }
    dynamicDriverFrameCount_ = static_cast<int>(riderFrames_->count());
    if (levelDynamicObjects_) levelDynamicObjects_->setAnimation(riderFrames_, "dynamicDriver");
    // No pictures: no rider (and no thrown rider); the camera stays on the
    // chassis.
    if (dynamicDriverFrameCount_ == 0 || !vehicleSprite_) return;
    dynamicDriver_ = TolvaneSprite::spriteWithSpriteFrameName<TolvaneSprite>(first);
    if (!dynamicDriver_) return;
    createPlayerRagDoll();
    dynamicDriver_->setRotation(config->floatForKey("angle"));
    dynamicDriver_->setPosition(CGPointMake(config->floatForKey("offsetX"), config->floatForKey("offsetY")));
    dynamicDriver_->setAnchorPoint(CGPointMake(config->floatForKey("anchor_x"), config->floatForKey("anchor_y")));
    dynamicDriver_->setVertexZ(zVertexPlayer1_ + 10);
    dynamicDriver_->setScaleX(riderScaleX_);
    dynamicDriver_->setScaleY(riderScaleY_);
    vehicleSprite_->addChild(dynamicDriver_, 1);
    dynamicDriverCurrentFrameIndex_ = dynamicDriverFrameCount_ / 2;
    showRiderFrame(dynamicDriverCurrentFrameIndex_);
}

void VehicleLayer::createDynamicSuspension()
{
    PlistDictionary* config = props_.dynamicSuspension;
    if (!config || !vehicleSprite_) return;
    auto make = [](const std::string& name) -> TolvaneSprite* {
        if (name.empty() || !CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name)) return nullptr;
        return TolvaneSprite::spriteWithSpriteFrameName<TolvaneSprite>(name);
    };
    frontSuspensionSpriteDynamicScaleFactor_ = config->floatForKey("frontSuspensionSpriteDynamicScaleFactor");
    rearSuspensionSpriteDynamicScaleFactor_ = config->floatForKey("rearSuspensionSpriteDynamicScaleFactor");
    rearSuspensionDefaultAngle_ = config->floatForKey("rearAngle");
    rearSweepAngle_ = config->floatForKey("rearSweepAngle");
    if (TolvaneSprite* fork = make(config->stringForKey("frontSuspensionSpriteFrameName"))) {
        dynamicFrontSuspensionSprite_ = fork;
        fork->setPosition(CGPointMake(config->floatForKey("frontSuspensionX"), config->floatForKey("frontSuspensionY")));
        fork->setAnchorPoint(
            CGPointMake(config->floatForKey("frontSuspensionAnchorX"), config->floatForKey("frontSuspensionAnchorY")));
        fork->setRotation(config->floatForKey("frontAngle"));
        fork->setScaleY(frontSuspensionSpriteDynamicScaleFactor_);
        fork->setVertexZ(zVertexPlayer1_ + 15);
        vehicleSprite_->addChild(fork, 3);
    }
    if (TolvaneSprite* arm = make(config->stringForKey("rearSuspensionSpriteFrameName"))) {
        dynamicRearSuspensionSprite_ = arm;
        arm->setPosition(CGPointMake(config->floatForKey("rearSuspensionX"), config->floatForKey("rearSuspensionY")));
        arm->setAnchorPoint(
            CGPointMake(config->floatForKey("rearSuspensionAnchorX"), config->floatForKey("rearSuspensionAnchorY")));
        arm->setRotation(rearSuspensionDefaultAngle_);
        arm->setScaleY(1.2f);
        arm->setVertexZ(zVertexPlayer1_ + 15);
        vehicleSprite_->addChild(arm, 0);
    }
}

void VehicleLayer::updateDynamicSuspensionSprites()
{
    // The distance from the groove's chassis end to the wheel centre, over
    // the spring's rest length.
    auto ratio = [this](cpConstraint* groove, cpBody* wheel, float restLength) {
        if (!groove || !wheel || restLength <= 0) return 1.0;
        const cpVect start = cpBodyLocalToWorld(vehicleBody_, cpGrooveJointGetGrooveA(groove));
        return cpvdist(start, cpBodyGetPosition(wheel)) / restLength;
    };
    if (dynamicFrontSuspensionSprite_) {
        const double q = ratio(frontSuspensionGrooveJoint_, frontWheelBody_, frontSuspensionRestLength_);
        dynamicFrontSuspensionSprite_->setScaleY(static_cast<float>(frontSuspensionSpriteDynamicScaleFactor_ * (1 + q)));
    }
    if (dynamicRearSuspensionSprite_) {
        const double q = ratio(rearSuspensionGrooveJoint_, rearWheelBody_, rearSuspensionRestLength_);
        dynamicRearSuspensionSprite_->setRotation(static_cast<float>(rearSuspensionDefaultAngle_ + (1 - q) * rearSweepAngle_));
    }
}

void VehicleLayer::updateDriverMoveTest()
{
    if (dynamicDriverFrameCount_ <= 0) return;
    testIncrementDriver_ += testDirection_;
    if (testIncrementDriver_ >= dynamicDriverFrameCount_ - 1) {
        testIncrementDriver_ = dynamicDriverFrameCount_ - 1;
        testDirection_ = -1;
    } else if (testIncrementDriver_ <= 0) {
        testIncrementDriver_ = 0;
        testDirection_ = 1;
    }
    showRiderFrame(testIncrementDriver_);
}
