// The level's calls into the vehicle and rival classes, kept here so that the
// level's objects need not know those classes: the player's vehicle, the
// builder's still rider and the recorded rivals are made here, and each call
// casts the object it is given to its class first. A missing object, or one
// of another class, gets no call.

#include "LevelDynamicObjects.h"

#include "ComputerVehicleLayer.h"
#include "VehicleLayer.h"

Character* LevelDynamicObjects::newPlayerVehicle(CGPoint startPoint)
{
    return made<VehicleLayer>([&](VehicleLayer* v) { return v->initVehicleWithStartPoint(startPoint); });
}

// A white still bike and rider at the start, depth -500.
Character* LevelDynamicObjects::newBuilderBikeAndRider(CGPoint startPoint)
{
    const ccColor4B white{255, 255, 255, 255};
    ComputerVehicleLayer* rider = made<ComputerVehicleLayer>([&](ComputerVehicleLayer* c) {
        return c->initVehicle(5, "Custom Rider", ccVertex3F{startPoint.x, startPoint.y, -500}, white, white, 0);
    });
    if (rider) rider->makeVehicleSingleStaticImage();
    return rider;
}

bool LevelDynamicObjects::vehicleSaveCoordsToGhostRider(Character* vehicle)
{
    auto* bike = dynamic_cast<VehicleLayer*>(vehicle);
    return bike && bike->saveVehicleCoordsToGhostRider();
}

void LevelDynamicObjects::vehicleSaveCoordsToComputerRacer(Character* vehicle)
{
    if (auto* bike = dynamic_cast<VehicleLayer*>(vehicle)) bike->saveVehicleCoordsToComputerRacer();
}

void LevelDynamicObjects::computerReloadRecording(Character* rival)
{
    if (auto* replayed = dynamic_cast<ComputerVehicleLayer*>(rival)) replayed->reloadRecordingDataAndSetNewSkillLevel();
}

cpShape* LevelDynamicObjects::vehicleRearWheelShape(Character* vehicle)
{
    auto* bike = dynamic_cast<VehicleLayer*>(vehicle);
    return bike ? bike->rearWheelShape() : nullptr;
}
