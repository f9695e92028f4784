#pragma once

#include "Character.h"
#include "RefPtr.h"
#include "VehicleCoords.h"
#include "ccTypes.h"

#include <cstdint>
#include <string>
#include <vector>

class CCArray;
class CharacterShadowGL;
class WheelParticleEmitter;
class CCSpriteBatchNode;
class TolvaneSprite;

// A motorbike with its rider that has no physics: every frame it copies the
// pose of a recorded frame onto its sprites. It plays the two computer rivals
// ("Red Computer", "Yellow Computer") and the ghost ("Ghost") from recording
// files on the race clock, the other device's rider ("player2") from the two
// records its parent vehicle keeps, and the track builder's still picture
// ("Custom Rider").
class ComputerVehicleLayer : public Character {
public:
    // The light chassis picture that takes a replayed rider's tint (the
    // player's own, in a two-player race, too).
    static constexpr const char* kTintedBodyFrame = "fullVehicleBodyLong.png";

    ComputerVehicleLayer();
    ~ComputerVehicleLayer() override;

    // Builds the vehicle hidden and still at (x, y) with depth z. Only the
    // colours' red, green and blue are used; `playerScale` has no effect (the
    // configuration scales the rider), and every number reads "vehicle1".
    bool initVehicle(unsigned vehicleNumber, const std::string& vehicleName, ccVertex3F position,
                     ccColor4B playerColor, ccColor4B vehicleColor, float playerScale);
    void loadVehicleProperitesFile(int vehicleNumber);
    void initCharacterShadowWithZOrder(unsigned zOrder, float shadowScale);
    void setupWheelParticleEmitterWithVehicleZVertex(float zVertex);

    // Loads "<prefix>_<number>_<terrain>_<track>" and shows its first frame;
    // a missing or refused file leaves the vehicle hidden and still.
    void playRecording(const std::string& prefix, unsigned number);
    // Reloads the recording when the options' rival skill has changed since
    // it was loaded; the frame shown stays the same number.
    void reloadRecordingDataAndSetNewSkillLevel();
    // Replays `length` records owned by another object (which must clear
    // them with nullptr before they go); with `controlledByParent` the owner
    // picks the record and there is no clock and no finish report.
    void setComputerVehicleData(const VehicleCoords* data, std::uint32_t length, bool controlledByParent);
    void setVehicleDataIndex(std::uint32_t index);

    bool isVehicleRunning() const { return isVehicleRunning_; }
    // Also starts (running) or stops the wheel spray. A vehicle with no
    // records stays stopped.
    void setIsVehicleRunning(bool running);
    // Hidden whatever is asked once a recording has failed to load.
    void setVehicleVisible(bool visible);
    void setVehicleRiderVisible(bool visible);

    // The track builder's still picture: wheels on the body, placed by hand.
    void makeVehicleSingleStaticImage();
    void setVehiclePosition(CGPoint position, float rotation);

    void updateCharacterGraphics(float dt) override;

    // ---- Accessors.
    const std::string& vehicleName() const { return vehicleName_; }
    const std::string& vehicleCoordDataFileName() const { return vehicleCoordDataFileName_; }
    float vehicleTrackTime() const { return vehicleTrackTime_; }
    std::uint32_t riderLeanFrameIndex() const { return riderLeanFrameIndex_; }
    bool failedToLoadVehicleData() const { return failedToLoadVehicleData_; }
    bool isPassedFinishLine() const { return isPassedFinishLine_; }
    bool isComputerVehicle() const { return isComputerVehicle_; }
    float finishLineX() const { return finishLineX_; }
    float computerRacerSkillLevel() const { return computerRacerSkillLevel_; }
    const VehicleCoords* playVehicleCoords() const { return playVehicleCoords_; }
    std::uint32_t playCoordCount() const { return playCoordCount_; }
    std::uint32_t playVehicleCoordIndex() const { return playVehicleCoordIndex_; }
    CCArray* driverAnimation() const { return driverAnimation_; }
    TolvaneSprite* vehicleRider() const { return vehicleRider_; }
    TolvaneSprite* vehicleSprite() const { return vehicleSprite_; }
    TolvaneSprite* vehicleFrontWheelSprite() const { return vehicleFrontWheelSprite_; }
    TolvaneSprite* vehicleRearWheelSprite() const { return vehicleRearWheelSprite_; }
    TolvaneSprite* vehicleDynamicFrontSuspensionSprite() const { return vehicleDynamicFrontSuspensionSprite_; }
    TolvaneSprite* vehicleDynamicRearSuspensionSprite() const { return vehicleDynamicRearSuspensionSprite_; }
    float wheelRadius() const { return wheelRadius_; }
    float vehicleScale() const { return vehicleScale_; }
    float shadowScale() const { return shadowScale_; }

    // What the wheel spray and the shadow are told (the spray and shadow
    // parts draw them): the spray's rate, angle, place, whether it runs and
    // whether it shows; the shadow's place, depth and whether it shows.
    struct Spray {
        float rate = 0, angle = 0;
        CGPoint position;
        float zVertex = 0;
        bool running = false, visible = true;
    };
    struct Shadow {
        CGPoint position;
        float zVertex = 0, scale = 0;
        bool visible = true;
    };
    const Spray& spray() const { return spray_; }
    const Shadow& shadow() const { return shadow_; }

    // The stretch of a computer rival's time stamps for a skill level.
    static float skillFactor(float skillLevel);

private:
    // ---- Calls into the spray, shadow, HUD and options parts
    // (ComputerVehicleLayerCalls.cpp).
    void sprayChanged();
    void shadowChanged();
    // The seconds the race has run, whichever way its clock counts; a
    // finish after that many seconds, entered as the clock's reading.
    double hudRaceTime() const;
    void hudReportFinish(float seconds);
    unsigned optionsSkillLevel() const;

    bool loadRecordingFile();
    void stretchForSkill();
    void applyFirstRecord();
    void showRiderFrame(std::uint32_t index);
    void moveShadowToBody();

    std::string vehicleCoordDataFileName_;
    bool isVehicleRunning_ = false;
    bool failedToLoadVehicleData_ = false;
    bool isPassedFinishLine_ = false;
    float finishLineX_ = 0;
    bool isComputerVehicle_ = false;
    std::string vehicleName_;
    RefPtr<CCArray> driverAnimation_;
    std::vector<VehicleCoords> ownedCoords_;  // the loaded recording
    const VehicleCoords* playVehicleCoords_ = nullptr;
    std::uint32_t playCoordCount_ = 0;
    std::uint32_t playVehicleCoordIndex_ = 0;
    float wheelRadius_ = 0, vehicleScale_ = 0, shadowScale_ = 0;
    float zVertex_ = 0;
    RefPtr<TolvaneSprite> vehicleRider_, vehicleSprite_, vehicleFrontWheelSprite_, vehicleRearWheelSprite_;
    RefPtr<TolvaneSprite> vehicleDynamicFrontSuspensionSprite_, vehicleDynamicRearSuspensionSprite_;
    CCSpriteBatchNode* batch_ = nullptr;  // the level container holds it
    bool isFramesControledByParent_ = false;
    float computerRacerSkillLevel_ = 0;
    CGPoint lastPosition_, lastPositionFrontWheel_, lastPositionRearWheel_;
    std::uint32_t riderLeanFrameIndex_ = 0;
    CGPoint previousPoint_;
    float vehicleTrackTime_ = 0;
    Spray spray_;
    Shadow shadow_;
    // What draws them (ComputerVehicleLayerEffects.cpp), made at the first change.
    RefPtr<WheelParticleEmitter> sprayEmitter_;
    RefPtr<CharacterShadowGL> shadowNode_;
};
