// The builder's calls into the still bike and rider ("Custom Rider"), a
// replayed vehicle shown as one picture.

#include "LevelStaticObjects.h"

#include "Character.h"
#include "ComputerVehicleLayer.h"

void LevelStaticObjects::riderSetVehiclePosition(Character* rider, CGPoint position, float rotation)
{
    if (auto* vehicle = dynamic_cast<ComputerVehicleLayer*>(rider)) vehicle->setVehiclePosition(position, rotation);
}
