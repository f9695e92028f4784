/*
 * Keeps a level's characters in a small list by name, and holds the point the camera looks at.
 * Initialisation stores the vertex store that both setups read, so it has to come first. A setup
 * then empties the list, creates its character, files it under a name and gives that name the
 * focus. The save, reload and friction calls look characters up by the same names and hand the
 * result to helpers that accept null.
 */
#include "LevelDynamicObjects.h"

#include "Character.h"
#include "LevelContainer.h"
#include "LevelVertices.h"
#include "Support/GameAppDelegate.h"

#include <algorithm>

LevelDynamicObjects::LevelDynamicObjects() = default;

LevelDynamicObjects::~LevelDynamicObjects()
{
    // The list lets go of its references before the children are removed, so a lookup by name
    // during their cleanup finds nothing.
    dynamicObjects_.clear();
    removeAllChildrenWithCleanup(true);
    tolvaneAnimations_.clear();
}

bool LevelDynamicObjects::initWithLevelVertices(LevelVertices* store, LevelContainer* container)
{
    if (!CCNode::init()) return false;
    levelVertices_ = store;
    levelContainer_ = container;
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    game_ = app ? app->getGameNodePtr() : nullptr;
    tolvaneAnimations_.clear();
    return true;
}

void LevelDynamicObjects::setupForNormalRacing()
{
    groundCoverVertIndex_ = 0;
    cameraPanDirection_ = 1;
    dynamicObjects_.clear();
    if (levelVertices_) {
        // These are borrowed pointers into the store's arrays, not copies. The store must be
        // filled before this runs, and if its arrays are reallocated the setup has to run again.
        groundCoveringArray_ = levelVertices_->groundCoverVerts().data();
        // The smaller of the stated count and the real array size bounds the camera pan: a count
        // of 500 over 400 points gives 400.
        groundCoveringArrayCount_ = std::min<std::uint32_t>(
            levelVertices_->groundCoverVertsCount(), static_cast<std::uint32_t>(levelVertices_->groundCoverVerts().size()));
        typeOfGroundCover_ = levelVertices_->typeOfGroundCover().data();
    }
    initDynamicSpriteBatchNodes();
    addDynamicObjectsToTrack();
}

void LevelDynamicObjects::setupForCustomLevelBuilding()
{
    groundCoverVertIndex_ = 0;
    cameraPanDirection_ = 1;
    dynamicObjects_.clear();
    groundCoveringArray_ = nullptr;
    groundCoveringArrayCount_ = 0;
    typeOfGroundCover_ = levelVertices_ ? levelVertices_->typeOfGroundCover().data() : nullptr;
    initDynamicSpriteBatchNodes();
    if (levelVertices_) cameraFocalPoint_ = levelVertices_->vehicleStartPoint();
    createLevelBuilderBikeAndRider();
}

void LevelDynamicObjects::addDynamicObjectsToTrack()
{
    const CGPoint start = levelVertices_ ? levelVertices_->vehicleStartPoint() : CGPointZero;
    if (Character* vehicle = newPlayerVehicle(start)) {
        addChild(vehicle, 2);
        setObject(vehicle, "vehicle");
    }
    // Focus is given by name, so this has to follow setObject.
    setCameraFocusOnDynamicObject("vehicle");
}

void LevelDynamicObjects::createLevelBuilderBikeAndRider()
{
    const CGPoint start = levelVertices_ ? levelVertices_->vehicleStartPoint() : CGPointZero;
    // Unlike the race vehicle, the rider is not added as a child here; the list entry keeps the
    // reference to it.
    if (Character* rider = newBuilderBikeAndRider(start)) setObject(rider, "Custom Rider");
    setCameraFocusOnDynamicObject("Custom Rider");
}

void LevelDynamicObjects::setCameraFocusOnDynamicObject(const std::string& name)
{
    // Clearing all of them first means that an unknown name leaves no listed character with the
    // focus.
    for (auto& entry : dynamicObjects_) entry.second->setHasCameraFocus(false);
    if (Character* focused = objectForKey(name)) focused->setHasCameraFocus(true);
    cameraFocalPoint_ = levelVertices_ ? levelVertices_->vehicleStartPoint() : CGPointZero;
    mainObjectVelocity_ = CGPointZero;
}

void LevelDynamicObjects::cameraFollowGroundCovering()
{
    // No ground cover (the builder clears it): nothing to follow.
    if (!groundCoveringArray_ || groundCoveringArrayCount_ == 0) return;
    // The steps that turn the pan round leave the focal point alone. With 3 points, starting from
    // index 0, the index runs 1, 2, 3 (turn), 2, 1, 0 (turn), and the camera gets points 1, 2, 2,
    // 1.
    if (cameraPanDirection_ >= 0) {
        ++groundCoverVertIndex_;
        if (groundCoverVertIndex_ >= groundCoveringArrayCount_) {
            cameraPanDirection_ = -1;
            return;
        }
    } else {
        // The index is unsigned, so the test keeps it from wrapping below zero.
        if (groundCoverVertIndex_ > 0) --groundCoverVertIndex_;
        if (groundCoverVertIndex_ == 0) {
            cameraPanDirection_ = 1;
            return;
        }
    }
    // The index may sit at the end after a turn: stay inside the array.
    cameraFocalPoint_ = groundCoveringArray_[std::min(groundCoverVertIndex_, groundCoveringArrayCount_ - 1)];
}

bool LevelDynamicObjects::saveTheVehicleCoordsToGhostRider()
{
    return vehicleSaveCoordsToGhostRider(objectForKey("vehicle"));
}

void LevelDynamicObjects::saveTheVehicleCoordsToComputerVehicle()
{
    vehicleSaveCoordsToComputerRacer(objectForKey("vehicle"));
}

void LevelDynamicObjects::reloadComputerVehicleData()
{
    computerReloadRecording(objectForKey("Red Computer"));
    computerReloadRecording(objectForKey("Yellow Computer"));
}

void LevelDynamicObjects::setVehicleToPracticeMode()
{
    if (cpShape* wheel = vehicleRearWheelShape(objectForKey("vehicle"))) cpShapeSetFriction(wheel, 0);
}

Character* LevelDynamicObjects::objectForKey(const std::string& name) const
{
    for (const auto& entry : dynamicObjects_)
        if (entry.first == name) return entry.second;
    return nullptr;
}

void LevelDynamicObjects::setObject(Character* object, const std::string& name)
{
    // Setting null removes the name, so setObject never stores an empty entry.
    if (!object) {
        removeObjectForKey(name);
        return;
    }
    for (auto& entry : dynamicObjects_)
        if (entry.first == name) {
            // Replacing in place keeps the entry's position, and so the order that allKeys and
            // copyObjects report.
            entry.second = object;
            return;
        }
    dynamicObjects_.emplace_back(name, object);
}

void LevelDynamicObjects::removeObjectForKey(const std::string& name)
{
    // The remaining entries keep their order. Only the list entry goes; a character that is also a
    // child node stays in the scene.
    dynamicObjects_.erase(std::remove_if(dynamicObjects_.begin(), dynamicObjects_.end(),
                                         [&](const auto& entry) { return entry.first == name; }),
                          dynamicObjects_.end());
}

std::vector<std::string> LevelDynamicObjects::allKeys() const
{
    std::vector<std::string> keys;
    for (const auto& entry : dynamicObjects_) keys.push_back(entry.first);
    return keys;
}

void LevelDynamicObjects::copyObjects(std::vector<RefPtr<Character>>& out) const
{
    out.clear();
    // Each copy holds its own reference, so a caller can walk `out` while the list itself changes.
    for (const auto& entry : dynamicObjects_) out.push_back(entry.second);
}

CCArray* LevelDynamicObjects::animationForKey(const std::string& name) const
{
    for (const auto& entry : tolvaneAnimations_)
        if (entry.first == name) return entry.second;
    return nullptr;
}

void LevelDynamicObjects::setAnimation(CCArray* frames, const std::string& name)
{
    for (auto& entry : tolvaneAnimations_)
        if (entry.first == name) {
            // A null list overwrites an existing entry but adds no new one; animationForKey
            // returns null in both cases.
            entry.second = frames;
            return;
        }
    if (frames) tolvaneAnimations_.emplace_back(name, frames);
}

unsigned LevelDynamicObjects::nextRagDollNumber()
{
    // The counter is shared by all instances and is not reset by a setup, so numbers run 0, 1, 2
    // across levels.
    static unsigned count = 0;
    return count++;
}
