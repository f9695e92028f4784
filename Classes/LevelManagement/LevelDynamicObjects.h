#pragma once

#include "CCArray.h"
#include "CCNode.h"
#include "CGGeometry.h"
#include "Plist.h"
#include "RefPtr.h"

#include <chipmunk/chipmunk.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class Character;
class GameNode;
class LevelContainer;
class LevelVertices;

// The level's moving objects: the characters by name, in the order they were
// added ("vehicle", "Red Computer", "Yellow Computer", "Ghost", "player2",
// "ragDoll%d", "Custom Rider"), the point the camera follows and the speed
// that drives its zoom.
class LevelDynamicObjects : public CCNode {
public:
    LevelDynamicObjects();
    ~LevelDynamicObjects() override;
    bool initWithLevelVertices(LevelVertices* store, LevelContainer* container);
    void setupForNormalRacing();
    void setupForCustomLevelBuilding();
    // The player's vehicle at the start point, child at z 2, with the focus.
    void addDynamicObjectsToTrack();
    // The track builder's still bike and rider, with the focus.
    void createLevelBuilderBikeAndRider();

    // Clears every object's focus, gives it to the named one (if any) and
    // puts the focal point back at the start.
    void setCameraFocusOnDynamicObject(const std::string& name);
    CGPoint cameraFocalPoint() const { return cameraFocalPoint_; }
    void setCameraFocalPoint(CGPoint p) { cameraFocalPoint_ = p; }
    CGPoint mainObjectVelocity() const { return mainObjectVelocity_; }
    void setMainObjectVelocity(CGPoint v) { mainObjectVelocity_ = v; }
    // One step of the camera pan along the ground cover, back and forth.
    void cameraFollowGroundCovering();
    std::uint32_t groundCoverVertIndex() const { return groundCoverVertIndex_; }
    std::int32_t cameraPanDirection() const { return cameraPanDirection_; }

    // True when the player's run is in the ghost file.
    bool saveTheVehicleCoordsToGhostRider();
    void saveTheVehicleCoordsToComputerVehicle();
    void reloadComputerVehicleData();
    // The vehicle's rear wheel loses its grip (nothing calls it).
    void setVehicleToPracticeMode();
    void addRedDotAtPoint(CGPoint) {}
    void initDynamicSpriteBatchNodes() {}

    // ---- The dictionary of characters, in insertion order. Setting a name
    // again replaces its object in place.
    Character* objectForKey(const std::string& name) const;
    void setObject(Character* object, const std::string& name);
    void removeObjectForKey(const std::string& name);
    std::size_t count() const { return dynamicObjects_.size(); }
    std::vector<std::string> allKeys() const;
    // The characters in order into `out` (cleared first; no allocation once
    // it has room).
    void copyObjects(std::vector<RefPtr<Character>>& out) const;

    // Frame lists shared by the level's vehicles, by name ("dynamicDriver":
    // the rider's lean pictures). Setting a name again replaces its list.
    CCArray* animationForKey(const std::string& name) const;
    void setAnimation(CCArray* frames, const std::string& name);
    GameNode* game() const { return game_; }
    LevelContainer* levelContainer() const { return levelContainer_; }

    // The number of the next rag doll's key, counted since launch.
    static unsigned nextRagDollNumber();

private:
    // ---- Calls into the vehicle and rival classes (LevelDynamicObjectsCalls.cpp):
    // they make those objects, and cast the objects they are handed to their
    // own class first; a missing object or one of another class gets no call.
    Character* newPlayerVehicle(CGPoint startPoint);
    Character* newBuilderBikeAndRider(CGPoint startPoint);
    bool vehicleSaveCoordsToGhostRider(Character* vehicle);
    void vehicleSaveCoordsToComputerRacer(Character* vehicle);
    void computerReloadRecording(Character* rival);
    cpShape* vehicleRearWheelShape(Character* vehicle);

    LevelVertices* levelVertices_ = nullptr;    // not retained
    LevelContainer* levelContainer_ = nullptr;  // not retained: the owner
    CGPoint cameraFocalPoint_;
    CGPoint mainObjectVelocity_;
    std::uint32_t groundCoverVertIndex_ = 0;
    std::int32_t cameraPanDirection_ = 1;
    std::vector<std::pair<std::string, RefPtr<Character>>> dynamicObjects_;
    GameNode* game_ = nullptr;  // not retained
    const CGPoint* groundCoveringArray_ = nullptr;
    std::uint32_t groundCoveringArrayCount_ = 0;
    const std::int32_t* typeOfGroundCover_ = nullptr;
    std::vector<std::pair<std::string, RefPtr<CCArray>>> tolvaneAnimations_;
};
