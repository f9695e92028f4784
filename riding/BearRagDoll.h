#pragma once

#include "Character.h"
#include "RefPtr.h"
#include "ccTypes.h"

#include <chipmunk/chipmunk.h>

#include <string>

class TolvaneSprite;

// The rider thrown off a crashed motorbike: ten bodies (head, torso, two arms
// and two legs of two parts each) joined at nine joints, each a pivot, a
// rotation limit and a damped rotary spring. It is made at the start of a
// race, parked asleep beside the start, and thrown at the crash; from then on
// it flops about every 0.6 s and cries out when it slams into the ground.
//
// The bodies, shapes and joints belong to the gameplay layer's space once
// added; the doll owns only its sprites.
class BearRagDoll : public Character {
public:
    enum Part { kHead, kTorso, kUpperArm1, kLowerArm1, kUpperArm2, kLowerArm2,
                kUpperLeg1, kLowerLeg1, kUpperLeg2, kLowerLeg2, kPartCount };
    static constexpr int kJointCount = 9;
    static constexpr cpCollisionType kCollisionType = 20;
    static constexpr float kFlopInterval = 0.6f;
    // The doll is thrown with the bike's speed: the motor and the longest
    // drops of a track give a few thousand units a second; a throw is held
    // to this speed.
    static constexpr double kMaxThrowSpeed = 20000;

    ~BearRagDoll() override;
    // The doll's pictures on the vehicle sheet, "<pictures>-head.png",
    // "-torso.png" and so on: the light ones, which take a rider's tint, or
    // the player's livery.
    static constexpr const char* kLightPictures = "bearRagDoll";
    static constexpr const char* kLiveryPictures = "playerRagDoll";
    // Builds the doll parked and asleep, registered as "ragDoll<n>" in the
    // level's dynamic objects; false (nothing added to the space) when the
    // vehicle sheet's doll pictures are missing. Pictures the sheet lacks are
    // the light ones.
    bool initWithZVertex(float zVertex, float dollScale, ccColor3B color, unsigned collisionGroup,
                         const std::string& pictures = kLightPictures);
    static unsigned getNumberOfRagDollsCreated();

    // All ten bodies in the standing pose at p, at rest (angles kept).
    void setBearPosition(CGPoint p);
    void setBearVisible(bool visible);
    // Retunes the eight limb springs (angles in degrees); damping 100.
    void bearSetLimbParameters(float armStiffness, float armAngle, float legStiffness, float legAngle);
    // The player's rider, with the chassis' velocity and the torso at its
    // angle. What the doll is given is held to what a crash can give: the
    // angle folded into one turn (the other parts within half a turn of the
    // torso), the speed within a throw's.
    void ejectBearFromVehicleAtPosition(CGPoint position, cpBody* vehicleBody);
    // The remote rider, from the values of the other device's crash message,
    // held likewise.
    void ejectBearFromVehicleAtPosition(CGPoint position, CGPoint velocity, float angle);
    void bearFlopAround(float dt);
    void playCrashSoundWithVelocity(float speed);
    void initCollisionDetection();
    void updateCharacterGraphics(float dt) override;

    cpBody* bearTorso() const { return bodies_[kTorso]; }
    cpBody* getTorsoBody() const { return bodies_[kTorso]; }
    cpBody* body(Part p) const { return bodies_[p]; }
    cpShape* shape(Part p) const { return shapes_[p]; }
    TolvaneSprite* sprite(Part p) const { return sprites_[p].get(); }
    // The picture the part shows.
    const std::string& frameName(Part p) const { return frameNames_[p]; }
    // The constraints in the order they were added: per joint pivot, limit, spring.
    cpConstraint* constraint(int index) const { return constraints_[index]; }
    int bearFlopAroundcount() const { return bearFlopAroundcount_; }
    double crashSoundPlayStartedAtTime() const { return crashSoundPlayStartedAtTime_; }
    float landMineImpulseMagnitude() const { return landMineImpulseMagnitude_; }
    float bearHeadRadius() const { return headRadius_; }
    CGSize partSize(Part p) const { return sizes_[p]; }

    // The largest stiffness a rotary spring between two bodies may have: past
    // it the spring overshoots within one 0.01 s sub-step and feeds itself
    // until the speeds are no longer numbers.
    static double stiffnessLimit(cpBody* a, cpBody* b);
    // One row of the flop table: arm stiffness, arm angle, leg stiffness
    // (-1 for the random one), leg angle.
    struct FlopRow { float armStiffness, armAngle, legStiffness, legAngle; };
    static FlopRow flopRow(int countModTen);

private:
    bool spaceAlive() const;
    void setSpring(int joint, float restAngle, float stiffness);
    void startFlopping();
    void foldPartsToTorso();
    void playGroundImpactSound();
    static cpBool groundBegin(cpArbiter* arbiter, cpSpace* space, cpDataPointer data);

    int bearFlopAroundcount_ = 0;
    float headRadius_ = 0;
    CGSize sizes_[kPartCount] = {};
    float landMineImpulseMagnitude_ = 29999;
    double crashSoundPlayStartedAtTime_ = 0;
    RefPtr<TolvaneSprite> sprites_[kPartCount];
    std::string frameNames_[kPartCount];
    cpSpace* space_ = nullptr;
    cpBody* groundBody_ = nullptr;
    cpBody* bodies_[kPartCount] = {};
    cpShape* shapes_[kPartCount] = {};
    cpConstraint* constraints_[kJointCount * 3] = {};
    bool inSpace_ = false;
};
