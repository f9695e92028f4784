#pragma once

#include "Character.h"
#include "RefPtr.h"
#include "VehicleGraphics.h"
#include "VehiclePhysics.h"

// Sounds of the data-described vehicle: none yet.
class VehicleAudio : public Object {
public:
    bool initWithGame(GameNode* game);

private:
    GameNode* game_ = nullptr;  // not retained
};

// A vehicle assembled entirely from the "Vehicles" -> "vehicle2"
// description (bodies, extra shapes, joints, sprites and which sprite each
// body carries), so a new vehicle needs no code. It is placed at the level's
// vehicle start point; nothing in a race makes one.
class VehicleContainer : public Character {
public:
    bool init() override;
    // The camera focus follows the main body, and the stretched sprites
    // follow their bodies.
    void updateCharacterGraphics(float dt) override;

    VehicleGraphics* graphics() const { return graphics_; }
    void setGraphics(VehicleGraphics* g) { graphics_ = g; }
    VehiclePhysics* physics() const { return physics_; }
    void setPhysics(VehiclePhysics* p) { physics_ = p; }
    VehicleAudio* audio() const { return audio_; }
    void setAudio(VehicleAudio* a) { audio_ = a; }
    cpBody* vehicleMainBody() const { return vehicleMainBody_; }

private:
    RefPtr<VehicleGraphics> graphics_;
    RefPtr<VehiclePhysics> physics_;
    RefPtr<VehicleAudio> audio_;
    cpBody* vehicleMainBody_ = nullptr;  // not owned: the space's
};
