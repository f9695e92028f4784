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
    // What drawing does first: each body's position and angle onto the
    // sprite its shapes carry (a headless run calls it without drawing).
    void copyBodiesToSprites();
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
    // The start lights' steps and the start's needle (scheduled callbacks).
    void raceStartSignal(float dt);
    void startTackometer(float dt);

    // ---- The race camera (GameNodeCamera.cpp).
    // The settings of "LevelGround" -> "camera", as the camera uses them.
    struct CameraSettings {
        float zoomAlpha = 0, alphaCamera = 0, alphaCameraOffset = 0;
        float zoomInMax = 0, zoomOutMax = 0;
        float zoomInFullyAtSpeed = 0, zoomOutFullyAtSpeed = 0;
        float eyeXOffsetFromCenter = 0, eyeYOffsetFromCenter = 0, eyeZOffsetFromCenter = 0;
    };
    const CameraSettings& cameraSettings() const { return camera_; }
    void setCameraSettings(const CameraSettings& s) { camera_ = s; }
    // Follow factor f: the focus filter f, the look-ahead filter 5 f.
    void setTheCameraFollowSpeedFactor(float f);
    // After the finish: the camera eases between the score board (16 s) and
    // the vehicle (5 s), zoomed out.
    void flyCameraAroundPlayer();
    void helicoptorFlyCamaeraAroundPlayer(float dt);
    void transitionFocalPointToScoreBoard(float) {}
    float currentZoomValue() const { return currentZoomValue_; }
    void setCurrentZoomValue(float z) { currentZoomValue_ = z; }
    CGPoint cameraFocusHistory() const { return cameraFocusHistory_; }
    void setCameraFocusHistory(CGPoint p) { cameraFocusHistory_ = p; }
    CGPoint offsetHistory() const { return offsetHistory_; }
    float zoomToScoreBoardTracking() const { return zoomToScoreBoardTracking_; }
    void setZoomToScoreBoardTracking(float z) { zoomToScoreBoardTracking_ = z; }
    unsigned helicoptorFlyCamereaIndex() const { return helicoptorFlyCamereaIndex_; }
    CGPoint desiredNewCameraFocalPoint() const { return desiredNewCameraFocalPoint_; }
    bool isLevelComplete() const { return isLevelComplete_; }
    void setIsLevelComplete(bool v) { isLevelComplete_ = v; }
    void setIsIPAD(bool v) { isIPAD_ = v; }
    void setAverageFPS(float fps) { averageFPS_ = fps; }
    void setMaxCameraZoomFactor(float f) { maxCameraZoomFactor_ = f; }
    // One frame of the camera (the frame update's camera step).
    void updateCammera();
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

    // ---- The camera's settings and the scenery windows (GameNodeCamera.cpp).
    void readCameraSettings();
    void updateSceneryWindows();
    // ---- Calls into the HUD, the player's vehicle and the two-player
    // session manager (GameNodeCalls.cpp); each does nothing when that object
    // is missing (no HUD, no vehicle yet, no session).
    // The player's vehicle's body position, when there is a vehicle.
    bool vehicleBodyPosition(CGPoint& out) const;
    void hudUpdate(float dt);
    void hudAddGPSMapAfterLevelHasBeenCreated();
    void vehicleStopEngine();
    bool sessionIsHost() const;
    bool sessionIsJoiningGame() const;
    void sessionHostGame();
    void sessionSetGameDelegate(TolvaneGameKitManagerGameDelegate* delegate);
    void sessionSendReadyToStartRace();
    void sessionSendGetReadyToStartRace();

    // Fields, in the order the layer declares them; the camera's follow.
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
    // Not retained: the scene holds the HUD beside this layer (and outlives
    // both); taken from the application delegate at init, cleared at exit.
    GameHUD* hud_ = nullptr;
    bool isIPAD_ = false;
    RefPtr<LevelContainer> levelContainer_;
    unsigned dynamicBodyCount_ = 0;
    std::vector<cpBody*> dynamicBodies_;  // in the space; the space's teardown frees them
    bool isShowingOptionsMenu_ = false;
    float cameraFollowSpeedFactor_ = 1.0f;
    bool offsetCameraWhenMovingFast_ = false;
    bool isBuildingCustomLevel_ = false;
    float cameraZoomValue_ = 0;
    bool isLevelComplete_ = false;

    // ---- Camera state.
    CameraSettings camera_;
    float currentZoomValue_ = 0;
    CGPoint cameraFocusHistory_;  // the filtered focus point
    CGPoint offsetHistory_;       // the filtered look-ahead (x only)
    float zoomToScoreBoardTracking_ = 0;
    unsigned helicoptorFlyCamereaIndex_ = 0;
    CGPoint desiredNewCameraFocalPoint_;

    // The dynamic objects of this frame, kept between frames so that taking
    // it allocates nothing once it has grown.
    std::vector<RefPtr<Character>> snapshot_;
};
