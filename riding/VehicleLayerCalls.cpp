// The motorbike's calls into the parts the crash, sound, spray, shadow,
// rivals, recordings and flips work builds, and into the two-player session
// manager. Each part fills its functions here; until then each does nothing,
// as a message to an object that does not exist yet.

#include "VehicleLayer.h"

// ---- Wheel spray.
void VehicleLayer::initWheelParticleEmitters() {}
void VehicleLayer::recordSprayGroundDirection(cpArbiter* arbiter, bool rear) { (void)arbiter, (void)rear; }
void VehicleLayer::updateWheelParticleEmitters(float dt) { (void)dt; }

// ---- Crash, damage and explosion.
void VehicleLayer::clearFireAndSmokeEmitters() {}
void VehicleLayer::updateFireParticleEmitters(float dt) { (void)dt; }
void VehicleLayer::createPlayerRagDoll() {}
bool VehicleLayer::ragDollTorso(cpVect& position, cpVect& velocity) const { return (void)position, (void)velocity, false; }

// ---- Engine, crash sounds and music.
void VehicleLayer::playCrashSound() {}
void VehicleLayer::scheduleVehicleSounds() {}
void VehicleLayer::startVehicle() {}
void VehicleLayer::playMusic() {}
void VehicleLayer::stopVehicleEngine() {}
void VehicleLayer::updateMusicGain() {}

// ---- Shadow.
void VehicleLayer::createShadow() {}
void VehicleLayer::updateShadow() {}

// ---- Rivals, ghost, remote player and recordings.
void VehicleLayer::initComputerVehicles() {}
void VehicleLayer::initRecorder() {}
void VehicleLayer::playPlayer2() {}
void VehicleLayer::stopRecording() {}
void VehicleLayer::startTheComputerVehiclesAndGhostRecorder() {}
void VehicleLayer::recordVehicleFrame() {}
void VehicleLayer::updatePlayer2Data() {}

// ---- Flip achievements.
void VehicleLayer::checkForAchievements() {}

// ---- Cannon: no gun exists, so the request does nothing.
void VehicleLayer::pointCannon(bool forward) { (void)forward; }

// ---- Two-player session.
bool VehicleLayer::sessionIsMultiPlayerActive() const { return false; }
bool VehicleLayer::sessionIsHost() const { return false; }
