// The builder's calls into the still bike and rider ("Custom Rider"). The
// part that builds the rider's class casts the object it is handed to that
// class and places it; until then there is nothing to place.

#include "LevelStaticObjects.h"

#include "Character.h"

void LevelStaticObjects::riderSetVehiclePosition(Character* rider, CGPoint position, float rotation)
{
    (void)rider;
    (void)position;
    (void)rotation;
}
