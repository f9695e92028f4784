#pragma once

#include "CCLayer.h"
#include "CGGeometry.h"
#include "RefPtr.h"
#include "TolvaneGameKitManagerDelegates.h"

#include <chipmunk/chipmunk.h>

#include <cstdint>
#include <string>
#include <vector>

class CCScene;
class Character;
class GameHUD;
class LevelContainer;

// The gameplay layer of a race and of the track builder. In a race it owns
// the physics space and the level, steps the physics a few sub-steps per
// frame with a quadratic wind drag after each, updates every moving object,
// and copies each body's pose onto its sprite when it draws. In the track
// builder there is no physics: only the level, the camera and the HUD run.
class GameNode : public CCLayer, public TolvaneGameKitManagerGameDelegate {
public:
    GameNode();
    ~GameNode() override;

    // The race scene and the builder scene, with this layer at z 0.
    static CCScene* scene();
    static CCScene* sceneForCustomLevelBuilding();
    // The texture files the current track needs (nothing calls it).
    static std::vector<std::string> textureNames();

    bool init() override;
    bool initForCustomLevelBuilding();

    void onEnter() override;
    void onExit() override;
    void onEnterTransitionDidFinish() override;
    void draw() override;
    void update(float dt) override;

    // ---- Physics services (while the level is built, and for characters).
    void chipmunkAddStaticShape(cpShape* shape);
    void chipmunkAddShape(cpShape* shape);
    void chipmunkAddDynamicBody(cpBody* body);
    cpBody* getWorldStaticBody() const { return staticBody_; }
    cpSpace* getChipmunkSpace() const { return space_; }
    cpSpace* space() const { return space_; }
    // One spatial hash for every shape, ten cells per shape.
    void updateChipmunkHashValues();
    // Sets each awake moving body's force to the drag of its velocity.
    void updateWindResistanceOnAllBodies();

    // ---- Race services.
    void startRace() override;
    void flyCameraAroundPlayer();
    void gameWillEnterBackground();

    LevelContainer* levelContainer() const { return levelContainer_; }
    void setLevelContainer(LevelContainer* container);
    GameHUD* hud() const { return hud_; }
    void setHud(GameHUD* hud) { hud_ = hud; }
    bool isBuildingCustomLevel() const { return isBuildingCustomLevel_; }
    void setIsBuildingCustomLevel(bool on) { isBuildingCustomLevel_ = on; }
    bool isShowingOptionsMenu() const { return isShowingOptionsMenu_; }
    void setIsShowingOptionsMenu(bool on) { isShowingOptionsMenu_ = on; }
    float cameraFollowSpeedFactor() const { return cameraFollowSpeedFactor_; }
    void setCameraFollowSpeedFactor(float f) { cameraFollowSpeedFactor_ = f; }
    bool offsetCameraWhenMovingFast() const { return offsetCameraWhenMovingFast_; }
    void setOffsetCameraWhenMovingFast(bool on) { offsetCameraWhenMovingFast_ = on; }
    float cameraZoomValue() const { return cameraZoomValue_; }
    void setCameraZoomValue(float z) { cameraZoomValue_ = z; }

    float averageFPS() const { return averageFPS_; }
    float maxCameraZoomFactor() const { return maxCameraZoomFactor_; }
    unsigned stepCount() const { return kCpSpaceStepCount_; }
    float windFluidResistanceCoefficient() const { return windFluidResistanceCoefficient_; }
    unsigned staticShapeCount() const { return staticShapeCount_; }
    unsigned dynamicShapeCount() const { return dynamicShapeCount_; }
    unsigned dynamicBodyCount() const { return dynamicBodyCount_; }
    const std::vector<cpBody*>& dynamicBodies() const { return dynamicBodies_; }
    bool isIPAD() const { return isIPAD_; }

    // The longest sub-step, whatever the frame time.
    static constexpr float kMaxSubStep = 0.01f;
    // The frame-rate average's starting value, and the sample a frame of
    // (almost) no time counts as.
    static constexpr float kStartFPS = 45.0f;

private:
    void initChipmunk();
    void initLevelForCustomLevelBuilding(bool building);
    void initBackground() {}
    void takeSharedState();
    void startRunning();
    void addShapeCounted(cpShape* shape, unsigned& count);
    void freeSpace();

    // ---- Calls into the camera, HUD, mini-map, vehicle and session
    // manager (GameNodeCalls.cpp), which the parts that build them fill.
    void readCameraSettings();
    void updateSceneryWindows();
    void updateCammera();
    void hudUpdate(float dt);
    void hudAddGPSMapAfterLevelHasBeenCreated();
    void vehicleStopEngine();
    bool sessionIsHost() const;
    bool sessionIsJoiningGame() const;
    void sessionHostGame();
    void sessionSetGameDelegate(TolvaneGameKitManagerGameDelegate* delegate);
    void sessionSendReadyToStartRace();
    void sessionSendGetReadyToStartRace();

    // Fields, in the order the layer declares them (the camera's are the
    // camera part's).
    cpSpace* space_ = nullptr;     // owned; none in the builder
    cpBody* staticBody_ = nullptr;  // the space's own: never freed here
    unsigned staticShapeCount_ = 0;
    unsigned dynamicShapeCount_ = 0;
    unsigned kCpSpaceStepCount_ = 0;
    unsigned kSpaceElasticIterations_ = 0;  // read and kept: the library has no such setting
    unsigned kSpaceInterations_ = 0;
    float kSpaceDamping_ = 1;
    float kGravity_x_ = 0;
    float kGravity_y_ = 0;
    float windFluidResistanceCoefficient_ = 0;
    float maxCameraZoomFactor_ = 0.3f;
    float cameraStartZoomValue_ = 0;
    float averageFPS_ = kStartFPS;
    GameHUD* hud_ = nullptr;  // the HUD part holds it retained once the class exists
    bool isIPAD_ = false;
    RefPtr<LevelContainer> levelContainer_;
    unsigned dynamicBodyCount_ = 0;
    std::vector<cpBody*> dynamicBodies_;  // in the space; the space's teardown frees them
    bool isShowingOptionsMenu_ = false;
    float cameraFollowSpeedFactor_ = 1.0f;
    bool offsetCameraWhenMovingFast_ = false;
    bool isBuildingCustomLevel_ = false;
    float cameraZoomValue_ = 0;
    [[maybe_unused]] bool isLevelComplete_ = false;

    // The dynamic objects of this frame, kept between frames so that taking
    // it allocates nothing once it has grown.
    std::vector<RefPtr<Character>> snapshot_;
};
