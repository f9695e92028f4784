// The player's shadow: made with the vehicle, laid under the chassis every
// frame.

#include "CharacterShadowGL.h"
#include "LevelManagement/LevelDynamicObjects.h"
#include "Support/TolvaneSprite.h"
#include "VehicleLayer.h"

void VehicleLayer::createShadow()
{
    characterShadow_ = CharacterShadowGL::node<CharacterShadowGL>();
    if (!characterShadow_) return;
    // The negative order puts the shadow behind siblings added at zero or above.
    if (levelDynamicObjects_) levelDynamicObjects_->addChild(characterShadow_.get(), -5);
    characterShadow_->loadShadowVertsWithFileName("shadow", props_.vehicleScale);
}

void VehicleLayer::updateShadow()
{
    // The sprite is preferred because it carries its own depth; with a body alone the depth is
    // zVertexPlayer1_. With neither, the shadow stays where it was last laid.
    if (!characterShadow_) return;
    if (vehicleSprite_) {
        const CGPoint p = vehicleSprite_->position();
        characterShadow_->updateShadowPosition(ccVertex3F{p.x, p.y, vehicleSprite_->vertexZ()});
    } else if (vehicleBody_) {
        const cpVect p = cpBodyGetPosition(vehicleBody_);
        characterShadow_->updateShadowPosition(
            ccVertex3F{static_cast<float>(p.x), static_cast<float>(p.y), zVertexPlayer1_});
    }
}
