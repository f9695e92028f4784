/*
 * Builds the data-described vehicle from its physics, then its graphics, then the links between
 * the two. Each frame the main body's position becomes the character's current point before the
 * base class updates, and the sprites tied to two bodies are updated last.
 */
#include "VehicleContainer.h"

bool VehicleAudio::initWithGame(GameNode* game)
{
    game_ = game;
    return true;
}

bool VehicleContainer::init()
{
    if (!Character::init()) return false;
    physics_ = made<VehiclePhysics>([this](VehiclePhysics* p) { return p->initWithGame(game_); });
    physics_->setupVehicleForTrack();
    vehicleMainBody_ = physics_->vehicleMainBody();
    graphics_ = made<VehicleGraphics>([this](VehicleGraphics* g) { return g->initWithGame(game_); });
    // Both calls match sprites to bodies by name, so the sprites made in initWithGame must exist
    // by now.
    graphics_->assignGraphicsToPhysicsShapesWithBodyAndShapeDict(physics_->bodies());
    graphics_->associateDynamicSpritesToPhysicsObjectsWithBodyAndShapeDict(physics_->bodies());
    audio_ = made<VehicleAudio>([this](VehicleAudio* a) { return a->initWithGame(game_); });
    return true;
}

void VehicleContainer::updateCharacterGraphics(float dt)
{
    if (vehicleMainBody_) {
        const cpVect p = cpBodyGetPosition(vehicleMainBody_);
        currentPoint_ = CGPointMake(static_cast<float>(p.x), static_cast<float>(p.y));
    }
    Character::updateCharacterGraphics(dt);
    if (!graphics_) return;
    for (const auto& [name, sprite] : graphics_->dynamicSprites().items()) sprite->updateDynamicSprite();
}
