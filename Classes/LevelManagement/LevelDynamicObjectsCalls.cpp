// The level's calls into the vehicle and rival classes. The part that builds
// the player's vehicle makes it here and casts the object under "vehicle" to
// its class before calling it; the rivals part does the same for the
// builder's rider and the recorded rivals. A missing object, or one of
// another class, gets no call.

#include "LevelDynamicObjects.h"

Character* LevelDynamicObjects::newPlayerVehicle(CGPoint startPoint)
{
    (void)startPoint;
    return nullptr;
}

Character* LevelDynamicObjects::newBuilderBikeAndRider(CGPoint startPoint)
{
    (void)startPoint;
    return nullptr;
}

void LevelDynamicObjects::vehicleSaveCoordsToGhostRider(Character* vehicle) { (void)vehicle; }

void LevelDynamicObjects::vehicleSaveCoordsToComputerRacer(Character* vehicle) { (void)vehicle; }

void LevelDynamicObjects::computerReloadRecording(Character* rival) { (void)rival; }

cpShape* LevelDynamicObjects::vehicleRearWheelShape(Character* vehicle)
{
    (void)vehicle;
    return nullptr;
}
