#pragma once

#include "Character.h"
#include "ComputerVehicleLayer.h"
#include "RefPtr.h"
#include "VehicleCoords.h"
#include "ccTypes.h"

#include <chipmunk/chipmunk.h>

#include <array>
#include <string>
#include <vector>

class BearRagDoll;
class CharacterShadowGL;
class CCArray;
class CCSpriteBatchNode;
class LevelContainer;
class PlistDictionary;
class TolvaneSprite;
class WheelParticleEmitter;

// Everything a "Vehicles" entry says about a motorbike. Lengths are stored
// multiplied by the vehicle scale s; the rest as read.
struct VehicleProperties {
    // graphics
    std::string imagePlist, imagePng;
    int wheelZOrder = 0;
    float vehicleScale = 0;
    std::string frontWheelSpriteName, rearWheelSpriteName, vehicleBodySpriteName;
    RefPtr<PlistDictionary> dynamicDriver, dynamicSuspension;
    // vehicleBodyPhysics
    float vehicleMass = 0, vehicleLength = 0, vehicleHeight = 0, vehicleElasticity = 0, vehicleFriction = 0;
    float rollCageMass = 0, rollCageXoffset = 0, rollCageLength = 0, rollCageHeight = 0;
    // wheelPhysics
    bool frontWheelDriveEnabled = false, rearWheelDriveEnabled = false;
    float wheelRadius = 0, wheelMass = 0, wheelElasticity = 0, frontWheelFriction = 0, rearWheelFriction = 0;
    float maxWheelTorque = 0, maxWheelRate = 0;
    float frontSuspensionMountOffsetOnVehicleX = 0, frontSuspensionMountOffsetOnVehicleY = 0;
    float frontWheelOffsetX = 0, frontWheelOffsetY = 0;
    float rearSuspensionMountOffsetOnVehicleX = 0, rearSuspensionMountOffsetOnVehicleY = 0;
    float rearWheelOffsetX = 0, rearWheelOffsetY = 0;
    float springConstantFrontWheel = 0, springConstantRearWheel = 0;
    float springDampingFrontWheel = 0, springDampingRearWheel = 0;
    bool explosionRemovesWheels = false;
    float maxForwardWheelSpeedScale = 0, maxReverseWheelSpeedScale = 0;
    // staticDriver
    float driverMass = 0, driverLength = 0, driverHeight = 0, driverSeatX = 0, driverSeatY = 0;
    float driverMaxVertBounce = 0, driverSuspensionConstant = 0, driverSuspensionDamping = 0;
    float driverSuspensionRotConstant = 0, driverSuspensionRotDamping = 0;
    // cannon
    bool vehicleHasACannon = false;
    unsigned numberOfCannonBalls = 0;
    float cannonRotarySpringConstant = 0, cannonRotarySpringDamping = 0, cannonMass = 0;
    float cannonXOffsetToPivotPoint = 0, cannonXOffsetFromVehicleCenter = 0, cannonYOffsetFromVehicleCenter = 0;
    // damage
    float minimumExplosionSpeed = 0;
    int minimumDamageSpeed = 0, catastrophicDamageSpeed = 0;
    int catastrophicDamageNumberOfHits = 0;
    unsigned startSmokeHitLimit = 0, startFireHitLimit = 0, frontTopHitLimit = 0;
    unsigned frontBumperHitLimit = 0, rearBumperHitLimit = 0, topHitLimit = 0;
    bool isRandomDelayToExplodeAfterCrash = false;
    // sounds
    float enginePitch = 0, pitchRange = 0, pitchStepWhenWheelOffGrond = 0, idleSoundGain = 0, drivingSoundGain = 0;
    float startEnginePitch = 0, rpmRollOffFactor = 0, rpmRollUpFactor = 0;
    unsigned engineType = 0;

    // Reads one entry of the "Vehicles" section (a missing key reads 0).
    static VehicleProperties read(const PlistDictionary* entry);
    // The keys whose values the physics library would refuse: masses,
    // moments, radius, lengths and scale must be finite and above 0, the
    // throttle's wheel rate finite, every physics number finite.
    std::vector<std::string> faults() const;
    // Replaces each value `faults` names with 1.
    void replaceFaults();
    // The chassis moment: four times a box's.
    float chassisMoment() const;
};

// The entry for a vehicle number: "vehicle2" to "vehicle5" for 2..5, else
// "vehicle1". An entry that is missing or fails the checks is replaced by
// "vehicle1"; when that fails too, its refused values become 1. Each
// replacement is logged with the key it concerns.
VehicleProperties vehiclePropertiesForNumber(const PlistDictionary* vehicles, unsigned number);

// The player's motorbike with its rider: three bodies (chassis, front and
// rear wheel) on grooves and springs, two wheel motors, the pads and tilt
// that drive them, the rider and suspension pictures, and the race state.
class VehicleLayer : public Character {
public:
    VehicleLayer();
    ~VehicleLayer() override;

    // The race's "vehicle" object when it is a motorbike; nullptr outside a race.
    static VehicleLayer* playerVehicle(const GameNode* game);
    // A two-player race's bike colours, the same on both screens: the
    // host's green, the joiner's magenta (the colour of the livery it rides
    // alone). Both players' bikes, riders and dolls are then drawn from the
    // light pictures in these tints, and each mini-map dot takes its bike's.
    static ccColor3B twoPlayerTint(bool host);

    // Builds the vehicle whose chassis starts 300 above the given point.
    bool initVehicleWithStartPoint(CGPoint startPoint);

    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;
    void cleanup() override;
    void updateCharacterPhysics(float dt) override;
    void updateCharacterGraphics(float dt) override;
    void updateRaceState();

    // ---- Crash, damage and explosion (VehicleLayerCrash.cpp).
    // The per-frame damage check: past the limit it starts the crash sequence.
    void updateFireParticleEmitters(float dt);
    void explodeVehicle(float dt);
    void explodeVehicleConstraints(float dt);
    // The other device's rider crashed: its doll flies off here too.
    void player2CrashedWithPosition(CGPoint position, CGPoint velocity, float angle) override;
    // The fire and smoke emitters are never made: these act on nothing.
    void startSmoke();
    void stopSmoke();
    void startFire();
    void stopFire();
    void explosionStopFire(float dt);
    void explosionStopSmoke(float dt);
    void resetVehicleDamageToNewVehicle();
    void updateVehicleCrashImage(float dt);
    void checkForAchievements();
    bool isExplodingVehicle() const { return isExplodingVehicle_; }
    bool isVehicleExploded() const { return isVehicleExploded_; }
    bool isFrontTopCrashed() const { return isFrontTopCrashed_; }
    BearRagDoll* player1RagDoll() const { return player1RagDoll_.get(); }
    BearRagDoll* player2RagDoll() const { return player2RagDoll_.get(); }
    void setPlayer2RagDoll(BearRagDoll* doll);
    unsigned checkForAchievementCount() const { return checkForAchievementCount_; }
    float previousVehicleRotation() const { return previousVehicleRotation_; }
    static constexpr const char* kBackFlipAchievement = "skarvel.flip.back";
    static constexpr const char* kFrontFlipAchievement = "skarvel.flip.front";

    // ---- Engine, crash sounds and music (VehicleLayerSound.cpp).
    void startVehicle();
    void stopVehicleEngine();
    void updateVehicleSoundsWithDeltaTime(float dt);
    void playCrashSound();
    void playMusic();
    void playMusicLoopNumber(std::uint32_t loopNumber) override;
    void stopMusicLoop(float dt = 0);
    void updateMusicGain();
    void playC5_1(float), playC5_2(float), playC5_3(float);
    void playE5_1(float), playE5_2(float), playE5_3(float);
    void playG5_1(float), playG5_2(float), playG5_3(float);
    void noLongerPlayingLogCabinImpactSount(float dt);
    unsigned engineSoundID() const { return engineSoundID_; }
    int vehicleEngineState() const { return vehicleEngineState_; }
    bool isVehicleEngineRunning() const { return isVehicleEngineRunning_; }
    bool isPlayingMusicLoop() const { return isPlayingMusicLoop_; }
    float musicLoopGain() const { return musicLoopGain_; }
    unsigned thisTrackMusicLoopNumber() const { return thisTrackMusicLoopNumber_; }
    // The engine speed is this many times the faster wheel's rate.
    static constexpr float kEngineSpeedPerWheelRate = 5.0f;
    float maxRPMs() const { return maxRPMs_; }
    double crashSoundPlayStartedAtTime() const { return crashSoundPlayStartedAtTime_; }
    // The engine pitch and gain for a state, from the "sounds" values; r is
    // the random draw in [0, 1).
    void engineSoundFor(int state, bool rearWheelOffTrack, double r, float& pitch, float& gain) const;

    // ---- Wheel spray (VehicleLayerSpray.cpp) and shadow (VehicleLayerShadow.cpp).
    // Frame step 6: moves the rear wheel's spray under the wheel, turns it
    // back along the ground and sets its rate from the wheel's spin.
    void updateWheelParticleEmitters(float dt);
    WheelParticleEmitter* rearWheelParticleEmitter() const { return rearWheelParticleEmitter_.get(); }
    // The ground directions under the wheels from their last contacts.
    CGPoint frontWheelParticleEmitterRot() const { return frontWheelParticleEmitterRot_; }
    CGPoint rearWheelParticleEmitterRot() const { return rearWheelParticleEmitterRot_; }
    CharacterShadowGL* characterShadow() const { return characterShadow_.get(); }

    // ---- Recordings and the two-player position stream
    // (VehicleLayerRecording.cpp).
    void initVehicleGhostCoordRecorder();
    void updateGhostRiderData();
    void stopRecordingGhost(float dt = 0);
    // The run so far as the track's ghost, once per run; never an empty file.
    // True when the ghost file holds this run (written now or by an earlier
    // call); false when nothing was recorded or the write failed.
    bool saveVehicleCoordsToGhostRider();
    // The run so far as a computer rival's recording (never on the joining
    // device): rival 1 when it has none, else rival 0, else the older one.
    void saveVehicleCoordsToComputerRacer();
    std::vector<std::uint8_t> getCharacterDataToSendToRemotePeer() override;
    // Exactly two sound records (120 bytes) replace the pair shown; anything
    // else is refused.
    void recievedData(const std::uint8_t* data, std::size_t size, std::uint32_t packetType) override;
    const VehicleCoords* vehicleRecordGhostCoords() const { return vehicleRecordGhostCoords_.data(); }
    unsigned maxVehicleGhostChords() const { return maxVehicleGhostChords_; }
    unsigned vehicleGhostCoordIndex() const { return vehicleGhostCoordIndex_; }
    bool isRecordVehicleGhost() const { return isRecordVehicleGhost_; }
    bool isScheduledToStopRecording() const { return isScheduledToStopRecording_; }
    bool alreadySavedTheGhostCoords() const { return alreadySavedTheGhostCoords_; }
    bool isPlayer2Racing() const { return isPlayer2Racing_; }
    // The tints of the player's bike and of the other device's: the host of
    // a two-player race rides green on both devices, the joiner white; a
    // race alone is white (and has no other device's bike).
    ccColor3B playerTint() const { return playerTint_; }
    ccColor3B player2Tint() const { return player2Tint_; }
    const std::array<VehicleCoords, 2>& player2DataToSend() const { return player2DataToSend_; }
    const std::array<VehicleCoords, 2>& player2DataToPlay() const { return player2DataToPlay_; }
    unsigned player2PlayDataIndex() const { return player2PlayDataIndex_; }
    unsigned player2SendDataIndex() const { return player2SendDataIndex_; }
    // The recording files of this track.
    std::string recordingFileName(const char* prefix, unsigned number) const;

    // ---- Rivals, ghost and the remote player (VehicleLayerRivals.cpp).
    void initComputerVehicles();
    void playVehicleGhost();
    // The ghost shows while the options say so.
    void updateVehicleGhostVisibility();
    void playPlayer2();
    void startTheComputerVehiclesAndGhostRecorder();
    // Stops "Red Computer" and "Yellow Computer". The player's crash no
    // longer calls it: the rivals ride on to the board however the run ends.
    void stopComputerWheelParticleEmitters();
    ComputerVehicleLayer* player2ComputerVehicle() const { return player2ComputerVehicle_.get(); }
    bool isGhostRiderRacing() const { return isGhostRiderRacing_; }

    // ---- Construction.
    void loadVehicleProperitesFile(unsigned vehicleNumber);
    void initVehiclePhysics();
    void initCollisionDetection();
    const VehicleProperties& properties() const { return props_; }

    // ---- Controls and motors.
    // The pads and the rider position for a frame of dt seconds (the tilt's
    // filter moves by the frame's length).
    void updateVehicleControls(float dt = 1.0f / 60);
    void updateVehicleSpeed(float fraction);
    void updateVehicleBreakPedalWithStatus(bool braking);
    void updateVehicleMotorState();
    void setDirection(float direction);
    // The air-control torque; nothing calls it.
    void updateVehicleFlightControlStabilization(float dt);

    // ---- Rider and suspension pictures.
    void createDynamicDriverWithConfigDict(PlistDictionary* config);
    void createDynamicSuspension();
    void updateDynamicSuspensionSprites();
    // A test walk through the rider pictures; nothing calls it.
    void updateDriverMoveTest();

    // ---- State.
    enum RaceState { kRacing = 3, kExploded = 4, kFinished = 5 };
    int vehicleRaceState() const { return vehicleRaceState_; }
    void setVehicleRaceState(int s) { vehicleRaceState_ = s; }
    float trackTimeThisVehicle() const { return trackTimeThisVehicle_; }
    CGPoint trackEndPoint() const { return trackEndPoint_; }
    void setTrackEndPoint(CGPoint p) { trackEndPoint_ = p; }
    bool applyParkingBreak() const { return applyParkingBreak_; }
    bool isCameraShowFinishInited() const { return isCameraShowFinishInited_; }
    bool didGameHudTimerStart() const { return didGameHudTimerStart_; }
    float vehicleRPMs() const { return vehicleRPMs_; }
    void setVehicleRPMs(float r) { vehicleRPMs_ = r; }
    bool frontWheelTrackContact() const { return frontWheelTrackContact_; }
    bool rearWheelTrackContact() const { return rearWheelTrackContact_; }
    float secondsSinceFrontWheelStoppedContactingTrack() const { return secondsSinceFrontWheelStoppedContactingTrack_; }
    float secondsSinceRearWheelStoppedContactingTrack() const { return secondsSinceRearWheelStoppedContactingTrack_; }
    bool vehicleBodyTrackContact() const { return vehicleBodyTrackContact_; }
    // Accepted rider touches of the track this run (for ride reports).
    int riderContactCount() const { return riderContactCount_; }
    int frontTopHitCount() const { return frontTopHitCount_; }
    // The rider's hits so far, as a crash leaves them (tests).
    void setFrontTopHitCountForTesting(int hits) { frontTopHitCount_ = hits; }
    // Seconds left of the rider-impact lock (0: a touch counts damage).
    float secondsCannotHitFrontTop() const { return secondsCannotHitFrontTop_; }
    bool isVehicleOnFire() const { return isVehicleOnFire_; }
    float landMineImpulseMagnitude() const { return landMineImpulseMagnitude_; }
    void setLandMineImpulseMagnitude(float m) { landMineImpulseMagnitude_ = m; }
    float variableMaxWheelTorque() const { return variableMaxWheelTorque_; }
    void setVariableMaxWheelTorque(float t) { variableMaxWheelTorque_ = t; }
    float kMaxLinearVelocity() const { return kMaxLinearVelocity_; }
    void setKMaxLinearVelocity(float v) { kMaxLinearVelocity_ = v; }
    bool shoudMoveVehicleOutOfCrevas() const { return shoudMoveVehicleOutOfCrevas_; }
    void setShoudMoveVehicleOutOfCrevas(bool v) { shoudMoveVehicleOutOfCrevas_ = v; }

    float gasPedalValue() const { return gasPedalValue_; }
    void setGasPedalValue(float v) { gasPedalValue_ = v; }
    float breakPedalValue() const { return breakPedalValue_; }
    void setBreakPedalValue(float v) { breakPedalValue_ = v; }
    float vehicleSpeedCommand() const { return vehicleSpeedCommand_; }
    void setVehicleSpeedCommand(float v) { vehicleSpeedCommand_ = v; }
    float direction() const { return direction_; }
    bool isGasPedal() const { return isGasPedal_; }
    bool isBreaking() const { return isBreaking_; }
    float previousRiderPositionValue() const { return previousRiderPositionValue_; }
    // The rider position of the last controls update (0 back .. 1 forward)
    // and whether the rider control was held then.
    float riderPositionValue() const { return riderPositionValue_; }
    bool isRiderControlActive() const { return isRiderControlActive_; }
    int dynamicDriverCurrentFrameIndex() const { return dynamicDriverCurrentFrameIndex_; }
    int desiredDynamicDriverFrameIndex() const { return desiredDynamicDriverFrameIndex_; }
    int dynamicDriverFrameCount() const { return dynamicDriverFrameCount_; }

    // ---- Physics objects (the space frees them).
    cpSpace* space() const { return space_; }
    cpBody* vehicleBody() const { return vehicleBody_; }
    cpBody* frontWheelBody() const { return frontWheelBody_; }
    cpBody* rearWheelBody() const { return rearWheelBody_; }
    cpBody* driverBody() const { return nullptr; }
    cpShape* frontWheelShape() const { return frontWheelShape_; }
    cpShape* rearWheelShape() const { return rearWheelShape_; }
    cpShape* driverShape() const { return driverShape_; }
    cpConstraint* frontSuspensionGrooveJoint() const { return frontSuspensionGrooveJoint_; }
    cpConstraint* rearSuspensionGrooveJoint() const { return rearSuspensionGrooveJoint_; }
    cpConstraint* frontSuspensionSpringJoint() const { return frontSuspensionSpringJoint_; }
    cpConstraint* rearSuspensionSpringJoint() const { return rearSuspensionSpringJoint_; }
    cpConstraint* frontWheelDriveMotorJoint() const { return frontWheelDriveMotorJoint_; }
    cpConstraint* rearWheelDriveMotorJoint() const { return rearWheelDriveMotorJoint_; }
    float frontSuspensionRestLength() const { return frontSuspensionRestLength_; }
    float rearSuspensionRestLength() const { return rearSuspensionRestLength_; }

    // ---- Sprites (the batch holds them).
    TolvaneSprite* vehicleSprite() const { return vehicleSprite_; }
    TolvaneSprite* frontWheelSprite() const { return frontWheelSprite_; }
    TolvaneSprite* rearWheelSprite() const { return rearWheelSprite_; }
    TolvaneSprite* dynamicDriver() const { return dynamicDriver_; }
    TolvaneSprite* dynamicFrontSuspensionSprite() const { return dynamicFrontSuspensionSprite_; }
    TolvaneSprite* dynamicRearSuspensionSprite() const { return dynamicRearSuspensionSprite_; }
    CCSpriteBatchNode* vehicleBatch() const { return vehicleBatch_; }
    const std::string& frontWheelSpriteName() const { return props_.frontWheelSpriteName; }
    const std::string& rearWheelSpriteName() const { return props_.rearWheelSpriteName; }
    const std::string& vehicleBodySpriteName() const { return props_.vehicleBodySpriteName; }

    // Drawing depths.
    float zVertexPlayer1() const { return zVertexPlayer1_; }

    // The lean torque at rider position g (0 back, 1 forward): nose-down
    // (clockwise, negative) for g above the middle.
    static constexpr double kLeanTorqueScale = -1295200000.0;
    // The chassis spin damping: torque = this x moment x spin.
    static constexpr double kSpinDamping = -100.0;
    static constexpr double kMaxChassisSpin = 2.0;
    // The windows the race keeps in time, not in frames, so they last as
    // long at 30 frames a second as at 60: a wheel counts as touching the
    // track for nine 1/60 s frames after its last contact (half a frame's
    // room for frame lengths that wobble), and a rider's touch locks out
    // the next one's damage for thirty.
    static constexpr float kWheelContactSeconds = 9.5f / 60;
    static constexpr float kRiderHitLockSeconds = 30.0f / 60;
    // The sprite batch's tag in the level container.
    static constexpr int kBatchTag = 4;

private:
    friend struct VehicleHandlers;

    // ---- Steps of the frame and the build, each in the file of its concern
    // (VehicleLayerCrash, -Sound, -Spray, -Shadow, -Rivals and
    // -Recording.cpp), and the calls into the HUD, the leaderboard service
    // and the two-player session (VehicleLayerCalls.cpp).
    void initWheelParticleEmitters();
    void clearFireAndSmokeEmitters();
    void recordSprayGroundDirection(cpArbiter* arbiter, bool rear);
    void scheduleVehicleSounds();
    void createShadow();
    // Rivals and ghost are made unless this is the joining device of a
    // two-player race on a custom track.
    bool makesRivalsAndGhost() const;
    void initRecorder();
    void stopRecording();
    // Before the vehicle goes: the remote vehicle lets go of its records and
    // the session of this receiver.
    void releaseRemotePlayer();
    void updateShadow();
    // The rear spray's emission rate (particles a second) and angle (degrees).
    void rearSprayRateAndAngle(float& rate, float& angle) const;
    void recordVehicleFrame();
    void updatePlayer2Data();
    // Whether the gameplay layer that holds the bodies is still the game's.
    bool physicsAlive() const;
    // Hooks into the remote vehicle, the HUD and the leaderboard service.
    void hideRemoteRider();
    void hudSetIsPlayer2Crashed(bool crashed);
    void unlockAchievement(const char* identifier);
    void sessionSendPlayer2Crashed(CGPoint position, CGPoint velocity, float angle);
    void createPlayerRagDoll();
    void pointCannon(bool forward);
    // The thrown rider's torso once the bike has exploded; false without one.
    bool ragDollTorso(cpVect& position, cpVect& velocity) const;
    bool sessionIsMultiPlayerActive() const;
    bool sessionIsHost() const;
    bool sessionIsJoiningGame() const;
    void sessionSetRaceDataReceiver(bool receive);

    // The pose shown now, as a recording or the stream keeps it.
    void currentCoords(VehicleCoords& c) const;
    // The record of the frame that finished the run: the chassis and the
    // wheels of `c` where the race judged them (their sprites show them a
    // few frames behind), the chassis past the line.
    void finishingCoords(VehicleCoords& c) const;
    ComputerVehicleLayer* makeReplayedVehicle(const std::string& name, CGPoint at, float z, ccColor4B color);

    // ---- Pads and tilt.
    // The pad as a frame reads it (GameHUD::readPad): held, or pressed
    // since the last frame.
    bool padTouched(const std::string& name);
    // The rider position from a slider or the tilt; false when the control
    // is not held (or a slider cannot give a number).
    bool readRiderPosition(double& g, float dt);
    void showRiderFrame(int index);
    void addLeanTorque(double g, bool active);
    static cpFloat chassisSpinDamping(cpBody* body, void* data);

    void addSprites();
    void makeBodies();
    void makeShapes();
    void makeSuspension();

    VehicleProperties props_;

    // Physics (added to the space, which frees them).
    cpSpace* space_ = nullptr;
    cpBody* vehicleBody_ = nullptr;
    cpBody* frontWheelBody_ = nullptr;
    cpBody* rearWheelBody_ = nullptr;
    cpShape* frontWheelShape_ = nullptr;
    cpShape* rearWheelShape_ = nullptr;
    cpShape* driverShape_ = nullptr;
    cpConstraint* frontSuspensionGrooveJoint_ = nullptr;
    cpConstraint* frontSuspensionSpringJoint_ = nullptr;
    cpConstraint* rearSuspensionGrooveJoint_ = nullptr;
    cpConstraint* rearSuspensionSpringJoint_ = nullptr;
    cpConstraint* frontWheelDriveMotorJoint_ = nullptr;
    cpConstraint* rearWheelDriveMotorJoint_ = nullptr;
    float frontSuspensionRestLength_ = 0;
    float rearSuspensionRestLength_ = 0;
    float landMineImpulseMagnitude_ = 0;

    // Sprites.
    CCSpriteBatchNode* vehicleBatch_ = nullptr;  // the level container holds it
    TolvaneSprite* vehicleSprite_ = nullptr;     // the batch holds the three
    TolvaneSprite* frontWheelSprite_ = nullptr;
    TolvaneSprite* rearWheelSprite_ = nullptr;
    RefPtr<TolvaneSprite> dynamicDriver_;
    RefPtr<TolvaneSprite> dynamicFrontSuspensionSprite_;
    RefPtr<TolvaneSprite> dynamicRearSuspensionSprite_;
    RefPtr<CCArray> riderFrames_;  // also the level's "dynamicDriver" animation
    float riderScaleX_ = 0, riderScaleY_ = 0;
    int dynamicDriverFrameCount_ = 0;
    float frontSuspensionSpriteDynamicScaleFactor_ = 0;
    float rearSuspensionSpriteDynamicScaleFactor_ = 0;
    float rearSuspensionDefaultAngle_ = 0;
    float rearSweepAngle_ = 0;
    int testIncrementDriver_ = 0;
    int testDirection_ = 1;

    // Controls.
    float gasPedalValue_ = 0;
    float breakPedalValue_ = 0;
    float vehicleSpeedCommand_ = 0;
    float direction_ = 1;
    bool isGasPedal_ = false;
    bool isBreaking_ = false;
    bool applyParkingBreak_ = false;
    float previousRiderPositionValue_ = 0;
    float riderPositionValue_ = 0.5f;
    bool isRiderControlActive_ = false;
    int desiredDynamicDriverFrameIndex_ = 0;
    int dynamicDriverCurrentFrameIndex_ = 0;
    int previousDynamicDriverFrameIndex_ = 0;
    unsigned updateFrameDivisor_ = 0;
    float variableMaxWheelTorque_ = 0;

    // Race state.
    int vehicleRaceState_ = kRacing;
    CGPoint trackEndPoint_;
    float vehicleStartX_ = 0;
    float trackTimeThisVehicle_ = 0;
    bool didGameHudTimerStart_ = false;
    bool isCameraShowFinishInited_ = false;
    float vehicleRPMs_ = 0;
    float maxRPMs_ = 0;
    bool frontWheelTrackContact_ = false;
    bool rearWheelTrackContact_ = false;
    float secondsSinceFrontWheelStoppedContactingTrack_ = kWheelContactSeconds;
    float secondsSinceRearWheelStoppedContactingTrack_ = kWheelContactSeconds;
    bool vehicleBodyTrackContact_ = false;
    int riderContactCount_ = 0;
    int frontTopHitCount_ = 0;
    float secondsCannotHitFrontTop_ = 0;
    bool isVehicleOnFire_ = false;
    bool isVehicleEngineRunning_ = false;
    float engineSoundVolume_ = 0;
    float kMaxLinearVelocity_ = 0;
    bool shoudMoveVehicleOutOfCrevas_ = false;
    int flipCount_ = 0;
    float previousRotation_ = 0;
    // Spray and shadow; the front wheel's spray is never made.
    RefPtr<WheelParticleEmitter> frontWheelParticleEmitter_;
    RefPtr<WheelParticleEmitter> rearWheelParticleEmitter_;
    CGPoint frontWheelParticleEmitterRot_, rearWheelParticleEmitterRot_;
    RefPtr<CharacterShadowGL> characterShadow_;
    // Crash.
    RefPtr<BearRagDoll> player1RagDoll_;
    RefPtr<BearRagDoll> player2RagDoll_;
    int centerHitCount_ = 0, frontBumperHitCount_ = 0, rearBumperHitCount_ = 0;
    int countCannotHitCenter_ = 0;
    bool isExplodingVehicle_ = false;
    bool isVehicleExploded_ = false;
    bool isFrontTopCrashed_ = false;
    unsigned checkForAchievementCount_ = 0;
    float previousVehicleRotation_ = 0;
    // Sound.
    unsigned engineSoundID_ = 0;
    int vehicleEngineState_ = 0;
    double crashSoundPlayStartedAtTime_ = 0;
    bool isPlayingMusicLoop_ = false;
    float musicLoopGain_ = 0.3f;
    unsigned thisTrackMusicLoopNumber_ = 0;
    bool isPlayingLogCabinImpactSound_ = false, didPlayLogCabinImpactSound_ = false;
    bool isPlayer2Racing_ = false;
    ccColor3B playerTint_{255, 255, 255};
    ccColor3B player2Tint_{0, 255, 0};
    unsigned currentTerrain_ = 0;
    unsigned currentTrack_ = 0;
    LevelContainer* levelContainer_ = nullptr;  // not retained
    float zVertexPlayer1_ = -200;
    float zVertexPlayer2_ = -400;
    float zVertexPlayer1Ghost_ = -250;
    float zVertexRedComputer_ = -500;
    float zVertexGreyComputer_ = -800;
    // Recordings.
    std::vector<VehicleCoords> vehicleRecordGhostCoords_;
    unsigned maxVehicleGhostChords_ = 0;
    unsigned vehicleGhostCoordIndex_ = 0;
    bool initedRecordGhostCordBuffer_ = false;
    bool isRecordVehicleGhost_ = false;
    bool isScheduledToStopRecording_ = false;
    bool alreadySavedTheGhostCoords_ = false;
    bool ghostCoordsWritten_ = false;
    std::array<VehicleCoords, 2> player2DataToSend_{};
    unsigned player2SendDataIndex_ = 0;
    std::array<VehicleCoords, 2> player2DataToPlay_{};
    unsigned player2PlayDataIndex_ = 0;
    // The other player's stream as one ride, and the packets it refused.
    vehiclecoords::RideCheck player2Stream_;
    std::uint64_t refusedPackets_ = 0;
    std::uint64_t nextRefusedPacketsLine_ = 10;
    // Rivals.
    RefPtr<ComputerVehicleLayer> player2ComputerVehicle_;
    bool isGhostRiderRacing_ = false;
};
