#pragma once

#include "CCNode.h"
#include "RefPtr.h"

#include <chipmunk/chipmunk.h>

class CCSprite;
class GameNode;

// A heavy ball fired from a track cannon's body: it rolls with some
// resistance, notes when it first touches the track ground and is parked
// beside the start platform 4 s after the last shot. Its creator adds the
// ball to a running node (for its timers) and its sprite to the scene.
class CannonBall : public CCNode {
public:
    bool init() override;
    // Lets go of the physics before the space goes: the body no longer
    // points at this ball and the ground handler no longer reaches it.
    void cleanup() override;

    // Fires from the cannon's position along its direction, on top of the
    // cannon's own velocity, with the boom.
    void fireCannonFromCannonBody(cpBody* cannon);
    // Parks the ball, still, at the level builder's storage point.
    void moveCannonBallOffScreen(float dt);
    // Rolling resistance: the held torque follows the spin.
    void tick(float dt);
    void initCollisionDetection();

    cpBody* cannonBallBody() const { return cannonBallBody_; }
    void setCannonBallBody(cpBody* body) { cannonBallBody_ = body; }
    int state() const { return state_; }
    void setState(int state) { state_ = state; }
    CCSprite* cannonBallSprite() const { return cannonBallSprite_; }
    void setCannonBallSprite(CCSprite* sprite) { cannonBallSprite_ = sprite; }
    // The sound source of the last shot's boom (0 before the first shot).
    unsigned fireSoundId() const { return fireSoundId_; }

    static constexpr cpFloat kMass = 50;
    static constexpr cpFloat kRadius = 14;
    static constexpr cpFloat kMuzzleImpulse = 160000;
    static constexpr cpFloat kLiftImpulse = 4000;
    static constexpr cpFloat kRollingResistance = -150;
    static constexpr float kParkAfter = 4.0f;
    static constexpr cpCollisionType kCollisionType = 12;
    static constexpr cpCollisionType kGroundCollisionType = 3;

private:
    static cpBool groundBegin(cpArbiter* arbiter, cpSpace* space, cpDataPointer data);

    GameNode* game_ = nullptr;  // not retained
    cpSpace* space_ = nullptr;  // the gameplay layer's
    RefPtr<CCSprite> cannonBallSprite_;
    cpBody* cannonBallBody_ = nullptr;  // the space's
    int state_ = 0;
    unsigned fireSoundId_ = 0;
};
