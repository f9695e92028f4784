/*
 * Builds one physics ball with its sprite and reuses it for each shot: firing moves the body to
 * the cannon and throws it, and a timer later parks it again. The state goes to 1 on firing and to
 * 2 when a ground contact begins; parking leaves it as it is. Without a space there is no body,
 * and firing, parking and the rolling torque then do nothing.
 */
#include "CannonBall.h"

#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "GameNode.h"
#include "LevelManagement/LevelBuilder.h"
#include "LevelManagement/LevelContainer.h"
#include "Log.h"
#include "PhysicsAdapter.h"
#include "SimpleAudioEngine.h"
#include "Support/GameAppDelegate.h"

bool CannonBall::init()
{
    if (!CCNode::init()) return false;
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    game_ = app ? app->getGameNodePtr() : nullptr;
    space_ = game_ ? game_->space() : nullptr;
    if (CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("cannonBallDark.png")) {
        cannonBallSprite_ = CCSprite::spriteWithSpriteFrameName<CCSprite>("cannonBallDark.png");
        cannonBallSprite_->setVisible(false);
        cannonBallSprite_->setPosition(CGPointZero);
    } else {
        CCLog("CannonBall: no frame cannonBallDark.png");
    }
    if (!space_) return true;
    // The inner radius of 0 makes it a solid disc: 50 * 14 * 14 / 2 = 4900.
    cannonBallBody_ = physics::newBody(kMass, physics::momentForCircle(kMass, 0, kRadius, cpvzero), "cannon ball");
    // The ground handler gets only bodies, so it finds its way back to this object through the
    // owner.
    physics::setBodyOwner(cannonBallBody_, this);
    physics::addBody(space_, cannonBallBody_);
    cpShape* shape = physics::newCircleShape(cannonBallBody_, kRadius, cpvzero, "cannon ball");
    physics::setElasticity(shape, 0.1, "cannon ball");
    physics::setFriction(shape, 0.8, "cannon ball");
    cpShapeSetCollisionType(shape, kCollisionType);
    // The vehicle's group: the ball never hits the motorbike.
    physics::setShapeGroup(shape, 2);
    cpShapeSetUserData(shape, cannonBallSprite_.get());
    game_->chipmunkAddShape(shape);
    initCollisionDetection();
    schedule(CC_SELECTOR(&CannonBall::tick));
    return true;
}

void CannonBall::cleanup()
{
    // The owner goes first, while the body pointer is still at hand; the null body then makes a
    // late timer call return early.
    if (cannonBallBody_) physics::setBodyOwner(cannonBallBody_, nullptr);
    cannonBallBody_ = nullptr;
    space_ = nullptr;
    CCNode::cleanup();
}

void CannonBall::initCollisionDetection()
{
    if (!space_) return;
    // The handler belongs to the pair of collision types, not to one ball, so no ball is passed as
    // its data.
    physics::addCollisionHandler(space_, kCollisionType, kGroundCollisionType, &CannonBall::groundBegin, nullptr, nullptr,
                                 nullptr, nullptr);
}

cpBool CannonBall::groundBegin(cpArbiter* arbiter, cpSpace*, cpDataPointer)
{
    cpBody* ball = nullptr;
    cpBody* ground = nullptr;
    // Chipmunk gives the bodies in the order of the handler's two types, so the ball comes first.
    cpArbiterGetBodies(arbiter, &ball, &ground);
    // After cleanup the owner is null, the cast gives null and the contact changes no state.
    if (auto* owner = dynamic_cast<CannonBall*>(physics::bodyOwner(ball))) owner->setState(2);
    return cpTrue;
}

void CannonBall::fireCannonFromCannonBody(cpBody* cannon)
{
    if (!cannonBallBody_ || !cannon) return;
    state_ = 1;
    physics::setPosition(cannonBallBody_, cpBodyGetPosition(cannon), "cannon position");
    physics::resetForces(cannonBallBody_);
    // This has to come before the impulse, which adds to the velocity; set afterwards, it would
    // wipe out the shot.
    physics::setVelocity(cannonBallBody_, cpBodyGetVelocity(cannon), "cannon velocity");
    if (cannonBallSprite_) cannonBallSprite_->setVisible(true);
    const cpVect rot = cpBodyGetRotation(cannon);
    // The rotation is a unit vector, so a level cannon facing right gives (160000, 4000), which
    // over a mass of 50 adds 3200 across and 80 up.
    physics::applyImpulse(cannonBallBody_, cpv(rot.x * kMuzzleImpulse, rot.y * kMuzzleImpulse + kLiftImpulse),
                          "cannon impulse");
    fireSoundId_ = SimpleAudioEngine::sharedEngine()->playEffect("CannonFire_S08WA.101.caf");
    // Every shot restarts the wait: a timer scheduled again would keep the
    // first shot's elapsed time and park a second ball early.
    unschedule(CC_SELECTOR(&CannonBall::moveCannonBallOffScreen));
    schedule(CC_SELECTOR(&CannonBall::moveCannonBallOffScreen), kParkAfter);
}

void CannonBall::moveCannonBallOffScreen(float)
{
    // Scheduled timers repeat, so it is removed here to park the ball once per shot.
    unschedule(CC_SELECTOR(&CannonBall::moveCannonBallOffScreen));
    if (!cannonBallBody_) return;
    LevelContainer* level = game_ ? game_->levelContainer() : nullptr;
    LevelBuilder* builder = level ? level->levelBuilder() : nullptr;
    // With no level builder the ball is parked at the origin.
    const CGPoint storage = builder ? builder->cannonBallStoragePoint() : CGPointZero;
    physics::setPosition(cannonBallBody_, cpv(storage.x, storage.y), "cannon ball storage point");
    physics::setAngularVelocity(cannonBallBody_, 0);
    physics::setVelocity(cannonBallBody_, cpvzero);
    physics::resetForces(cannonBallBody_);
}

void CannonBall::tick(float)
{
    if (!cannonBallBody_) return;
    // The negative divisor turns the torque against the spin, and the moment cancels out: a spin
    // of 30 slows by 30 / 150 = 0.2 per second.
    physics::setTorque(cannonBallBody_,
                       cpBodyGetAngularVelocity(cannonBallBody_) * cpBodyGetMoment(cannonBallBody_) / kRollingResistance);
}
