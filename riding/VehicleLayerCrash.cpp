// The motorbike's crash: the damage check, the crash sequence, the explosion
// that throws the rider off as a rag doll, the other device's crash, and the
// flip achievements checked at the end of each frame.

#include "BearRagDoll.h"
#include "CCScheduler.h"
#include "GameHUD.h"
#include "GameNode.h"
#include "LevelManagement/LevelDynamicObjects.h"
#include "Log.h"
#include "PeerPacket.h"
#include "PhysicsAdapter.h"
#include "Support/GameAppDelegate.h"
#include "Support/TolvaneSprite.h"
#include "VehicleLayer.h"

#include <cmath>
#include <cstdlib>

namespace {

// A one-shot timer: the selector removes its own schedule when it runs.
void scheduleOnce(const SEL_SCHEDULE& selector, Object* target, float delay)
{
    CCScheduler::sharedScheduler()->scheduleSelector(selector, target, delay, gamePaused());
}

}  // namespace

// ---- The rider's doll ----------------------------------------------------

void VehicleLayer::createPlayerRagDoll()
{
    const float scale = props_.vehicleScale * riderScaleX_;
    // The player's rider is thrown as it rode: in the player's livery, or in
    // a two-player race in the light pictures in the player's colour, as the
    // other screen throws it.
    const char* pictures = isPlayer2Racing_ ? BearRagDoll::kLightPictures : BearRagDoll::kLiveryPictures;
    player1RagDoll_ = made<BearRagDoll>([&](BearRagDoll* d) {
        return d->initWithZVertex(zVertexPlayer1_ + 35, scale, playerTint_, 2, pictures);
    });
}

void VehicleLayer::setPlayer2RagDoll(BearRagDoll* doll) { player2RagDoll_ = doll; }

bool VehicleLayer::ragDollTorso(cpVect& position, cpVect& velocity) const
{
    cpBody* torso = isVehicleExploded_ && player1RagDoll_ ? player1RagDoll_->bearTorso() : nullptr;
    if (!torso) return false;
    position = cpBodyGetPosition(torso);
    velocity = cpBodyGetVelocity(torso);
    return true;
}

// ---- Damage and the crash sequence ---------------------------------------

void VehicleLayer::clearFireAndSmokeEmitters() { isVehicleOnFire_ = false; }
void VehicleLayer::startSmoke() {}
void VehicleLayer::stopSmoke() {}
void VehicleLayer::startFire() { isVehicleOnFire_ = true; }
void VehicleLayer::stopFire() {}

void VehicleLayer::explosionStopFire(float)
{
    unschedule(CC_SELECTOR(&VehicleLayer::explosionStopFire));
    scheduleOnce(CC_SELECTOR(&VehicleLayer::explosionStopSmoke), this, 3.0f);
}

void VehicleLayer::explosionStopSmoke(float) { unschedule(CC_SELECTOR(&VehicleLayer::explosionStopSmoke)); }

void VehicleLayer::resetVehicleDamageToNewVehicle()
{
    frontTopHitCount_ = centerHitCount_ = frontBumperHitCount_ = rearBumperHitCount_ = 0;
    isFrontTopCrashed_ = false;
    stopSmoke();
    stopFire();
    isVehicleOnFire_ = false;
    isExplodingVehicle_ = false;
    unschedule(CC_SELECTOR(&VehicleLayer::explodeVehicle));
    variableMaxWheelTorque_ = props_.maxWheelTorque;
}

void VehicleLayer::updateVehicleCrashImage(float)
{
    if (countCannotHitCenter_ > 0) --countCannotHitCenter_;
}

void VehicleLayer::updateFireParticleEmitters(float dt)
{
    // The rider-impact lock runs out: a gentle touch of the helmet shields
    // the rider for half a second (thirty 1/60 s frames, at any frame rate),
    // not for the rest of the run. What a frame count leaves over is not a
    // lock: within a hundredth of a frame of the end it is over.
    if (secondsCannotHitFrontTop_ > 0 && std::isfinite(dt) && dt > 0) {
        secondsCannotHitFrontTop_ -= dt;
        if (secondsCannotHitFrontTop_ < 1.0f / 6000) secondsCannotHitFrontTop_ = 0;
    }
    // A limit is passed when it is below any damage count, as unsigned numbers.
    auto exceeded = [this](unsigned limit) {
        for (int count : {frontTopHitCount_, centerHitCount_, frontBumperHitCount_, rearBumperHitCount_})
            if (limit < static_cast<unsigned>(count)) return true;
        return false;
    };
    // 1. The smoke emitter does not exist, so it is never active.
    if (vehicleBody_ && exceeded(props_.startSmokeHitLimit) &&
        cpvlength(cpBodyGetVelocity(vehicleBody_)) > props_.minimumExplosionSpeed)
        startSmoke();
    // 2.
    if (exceeded(props_.startFireHitLimit) && !isExplodingVehicle_) {
        isExplodingVehicle_ = true;
        if (props_.isRandomDelayToExplodeAfterCrash) {
            const double r = static_cast<double>(random()) / 2147483648.0;
            scheduleOnce(CC_SELECTOR(&VehicleLayer::explodeVehicle), this, static_cast<float>(1 + 10 * r));
        } else {
            scheduleOnce(CC_SELECTOR(&VehicleLayer::explodeVehicle), this, 0.1f);
            scheduleOnce(CC_SELECTOR(&Character::showTryAgain), this, 1.0f);
        }
        // The rivals ride on. A crash is not yet the run's end (the finish
        // or a count-down's 0 can still come in its second), and however
        // the run ends, the rivals and the ghost go on to their own finish
        // and the board.
    }
    // 4.
    if (props_.frontTopHitLimit < static_cast<unsigned>(frontTopHitCount_)) isFrontTopCrashed_ = true;
}

// ---- The explosion ---------------------------------------------------------

void VehicleLayer::explodeVehicle(float)
{
    unschedule(CC_SELECTOR(&VehicleLayer::explodeVehicle));
    if (isVehicleExploded_) return;
    if (dynamicDriver_) dynamicDriver_->setVisible(false);
    stopVehicleEngine();
    vehicleRaceState_ = kExploded;
    isFrontTopCrashed_ = true;
    explodeVehicleConstraints(0);
}

bool VehicleLayer::physicsAlive() const
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    return space_ && game_ && app && app->getGameNodePtr() == game_ && game_->space() == space_;
}

void VehicleLayer::explodeVehicleConstraints(float)
{
    if (isVehicleExploded_ || !vehicleBody_ || !physicsAlive()) return;
    const cpVect p = cpBodyGetPosition(vehicleBody_), v = cpBodyGetVelocity(vehicleBody_);
    // 1.
    sessionSendPlayer2Crashed(CGPointMake(static_cast<float>(p.x), static_cast<float>(p.y)),
                              CGPointMake(static_cast<float>(v.x), static_cast<float>(v.y)),
                              static_cast<float>(cpBodyGetAngle(vehicleBody_)));
    // 2.
    isVehicleExploded_ = true;
    if (hud_) hud_->setIsUserControlsEnabled(false);
    // 3. Once only: the circle is gone from then on.
    if (driverShape_) {
        physics::removeAndFreeShape(space_, driverShape_);
        driverShape_ = nullptr;
    }
    // 4. Above an upright bike, behind one on its back.
    if (player1RagDoll_) {
        const cpVect rot = cpBodyGetRotation(vehicleBody_);
        const CGPoint from = rot.x >= 0 ? CGPointMake(static_cast<float>(p.x), static_cast<float>(p.y + 100))
                                        : CGPointMake(static_cast<float>(p.x - 120), static_cast<float>(p.y));
        player1RagDoll_->ejectBearFromVehicleAtPosition(from, vehicleBody_);
    }
}

// Values that are not numbers, or far outside the world, would stop or
// stall the physics library: refused (the message reader refuses them
// first; this is the doll's own guard).
void VehicleLayer::player2CrashedWithPosition(CGPoint position, CGPoint velocity, float angle)
{
    if (!physics::isInWorld(cpv(position.x, position.y)) || !physics::isSaneVelocity(cpv(velocity.x, velocity.y)) ||
        !std::isfinite(angle) || std::fabs(angle) > peerpacket::kMaxAngle) {
        CCLog("vehicle: crash message from the other device refused: a value is not a number or outside the world");
        return;
    }
    hideRemoteRider();
    if (player2RagDoll_) player2RagDoll_->ejectBearFromVehicleAtPosition(position, velocity, angle);
    hudSetIsPlayer2Crashed(true);
}

// ---- Flips -----------------------------------------------------------------

// Compared between checks made with the rear wheel on the track, at least
// 60 frames apart: more than half a turn backwards (counter-clockwise) is a
// back flip, forwards a front flip; two whole turns count as nothing.
void VehicleLayer::checkForAchievements()
{
    ++checkForAchievementCount_;
    if (checkForAchievementCount_ < 60 || !rearWheelTrackContact_ || isVehicleExploded_ || !vehicleBody_) return;
    checkForAchievementCount_ = 0;
    const double angle = cpBodyGetAngle(vehicleBody_) * 180.0 / M_PI;
    const double d = angle - previousVehicleRotation_;
    if (d > 180 && d <= 540)
        unlockAchievement(kBackFlipAchievement);
    else if (d >= -540 && d < -180)
        unlockAchievement(kFrontFlipAchievement);
    previousVehicleRotation_ = static_cast<float>(angle);
}
