/*
 * Builds a ten-part doll out of physics bodies held together by nine joints, and throws it when
 * its rider leaves the vehicle. Building parks the doll hidden and asleep in the gameplay layer's
 * space; a throw wakes it, places it, gives it speed and angle, and starts a timer that keeps
 * changing the limb springs so that it flails. Ground contacts come back through a collision
 * handler that finds the doll from the touching body. The space, not the doll, keeps the bodies,
 * so the throws, the timer and the destructor first ask spaceAlive().
 */
#include "BearRagDoll.h"

#include "CCNode.h"
#include "CCScheduler.h"
#include "CCSpriteFrameCache.h"
#include "GameNode.h"
#include "LevelManagement/LevelBuilder.h"
#include "LevelManagement/LevelContainer.h"
#include "LevelManagement/LevelDynamicObjects.h"
#include "Log.h"
#include "PhysicsAdapter.h"
#include "RunLoop.h"
#include "SimpleAudioEngine.h"
#include "Support/GameAppDelegate.h"
#include "Support/TolvaneSprite.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Goes up only when a doll is completely built; it numbers the doll's key and its parking place.
unsigned ragDollsCreated = 0;

constexpr double kPi = 3.14159265358979323846;
// The longest sub-step the gameplay layer takes.
constexpr double kLongestSubStep = 0.01;

// Indexed by part, like the tables below; the two arms share their pictures, and so do the two
// legs.
const char* const kFrameNames[BearRagDoll::kPartCount] = {
    "bearRagDoll-head.png",     "bearRagDoll-torso.png",    "bearRagDoll-upperArm.png", "bearRagDoll-lowerArm.png",
    "bearRagDoll-upperArm.png", "bearRagDoll-lowerArm.png", "bearRagDoll-upperLeg.png", "bearRagDoll-lowerLeg.png",
    "bearRagDoll-upperLeg.png", "bearRagDoll-lowerLeg.png"};
// Drawing depth above the doll's base, per part: arm 1 and leg 1 in front of
// the torso, arm 2 and leg 2 behind it.
const float kZOffsets[BearRagDoll::kPartCount] = {5, 0, 10, 15, -10, -15, 6, 8, -6, -4};
const float kMasses[BearRagDoll::kPartCount] = {13, 20, 4, 11, 4, 11, 5, 9, 5, 9};
const float kFrictions[BearRagDoll::kPartCount] = {0.6f, 0.6f, 0.6f, 0.4f, 0.6f, 0.4f, 0.6f, 0.4f, 0.6f, 0.4f};

// random() gives 0 to 2^31 - 1, so the result is at least 0 and stays below 1.
double uniform31() { return static_cast<double>(random()) / 2147483648.0; }

cpVect throwVelocity(cpVect v)
{
    // Checked before the clamp, which scales by the length and would pass a NaN on to every body
    // of the doll.
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) return cpvzero;
    return cpvclamp(v, BearRagDoll::kMaxThrowSpeed);
}

// An angle into one turn, (-pi, pi]: the doll's joints turn its parts
// within a turn of each other, and a part set many turns away from the
// rest is torn back by them at a speed the solver cannot hold.
double oneTurn(double angle)
{
    // For example 7 becomes 0.717 and -4 becomes 2.283. std::remainder may give either end of the
    // range, so -pi is moved to pi.
    if (!std::isfinite(angle)) return 0;
    const double a = std::remainder(angle, 2 * kPi);
    return a <= -kPi ? a + 2 * kPi : a;
}


}  // namespace

unsigned BearRagDoll::getNumberOfRagDollsCreated() { return ragDollsCreated; }

// The space keeps the bodies; nothing in it may reach this doll afterwards.
BearRagDoll::~BearRagDoll()
{
    CCScheduler::sharedScheduler()->unscheduleAllSelectorsForTarget(this);
    if (spaceAlive()) {
        for (cpBody* body : bodies_) physics::setBodyOwner(body, nullptr);
        // Adding a handler for a pair of types that already has one returns the existing one, so
        // this is a lookup. Its data belongs to the doll that registered last and is cleared only
        // if that is this one; groundBegin copes with null.
        cpCollisionHandler* handler = cpSpaceAddCollisionHandler(space_, kCollisionType, 3);
        if (handler->userData == this) handler->userData = nullptr;
    }
    for (RefPtr<TolvaneSprite>& sprite : sprites_) {
        if (sprite && sprite->parent()) sprite->removeFromParentAndCleanup(true);
        sprite = nullptr;
    }
    removeAllChildrenWithCleanup(true);
}

// The bodies and joints live as long as the gameplay layer's space that
// holds them; a doll that outlives its race touches none of them.
bool BearRagDoll::spaceAlive() const
{
    // The order matters: game_ is compared with the application's current game node before it is
    // dereferenced, since a finished race may have taken the node with it.
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    return inSpace_ && game_ && app && app->getGameNodePtr() == game_ && game_->space() == space_;
}

// Needs game_ set beforehand, for the space comes from it. Each failing return comes before the
// first body is made, so a refused doll leaves nothing in the space.
bool BearRagDoll::initWithZVertex(float zVertex, float dollScale, ccColor3B color, unsigned collisionGroup,
                                  const std::string& pictures)
{
    // 1.
    if (!Character::init()) return false;
    space_ = game_ ? game_->space() : nullptr;
    groundBody_ = space_ ? physics::staticBody(space_) : nullptr;
    LevelContainer* level = game_ ? game_->levelContainer() : nullptr;
    CCNode* batch = level ? level->getChildByTag(4) : nullptr;
    // 2. Without its pictures the doll has no size: nothing is built.
    CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
    for (const char* name : kFrameNames)
        if (!cache->spriteFrameByName(name)) {
            CCLog("rag doll: picture %s missing; no doll", name);
            return false;
        }
    if (!space_ || !std::isfinite(dollScale) || dollScale <= 0) return false;
    // The light pictures are named kFrameNames; another set shares their
    // sizes (the physics is made from them) and names but for the prefix.
    const std::string light = kLightPictures;
    for (int i = 0; i < kPartCount; ++i) {
        const std::string other = pictures + std::string(kFrameNames[i]).substr(light.size());
        // The fallback is per part: a set that lacks one picture shows the light one there and its
        // own elsewhere.
        frameNames_[i] = pictures != light && cache->spriteFrameByName(other) ? other : kFrameNames[i];
        sprites_[i] = TolvaneSprite::spriteWithSpriteFrameName<TolvaneSprite>(frameNames_[i]);
        if (!sprites_[i]) return false;
        sprites_[i]->setScale(dollScale);
        sprites_[i]->setColor(color);
    }
    // 3.
    for (int i = 0; i < kPartCount; ++i) {
        // With zVertex 0 the head lies at 35, the torso at 30 and lower arm 2 at 15. The same
        // value, cut to a whole number, orders the sprites in the batch.
        const float z = zVertex + 30 + kZOffsets[i];
        sprites_[i]->setVertexZ(z);
        if (batch) batch->addChild(sprites_[i], static_cast<int>(z));
    }
    // 4.
    for (int i = 0; i < kPartCount; ++i) {
        const CGSize c = sprites_[i]->contentSize();
        sizes_[i] = CGSizeMake(dollScale * c.width, dollScale * c.height);
    }
    headRadius_ = sizes_[kHead].width * 0.5f;
    // Written as a negation so that a NaN size is refused too; moments and shapes made from an
    // empty size would be useless to the solver.
    for (const CGSize& s : sizes_)
        if (!(s.width > 0 && s.height > 0)) return false;
    // 5.
    for (int i = 0; i < kPartCount; ++i) {
        // The head's moment is taken for a disc of half its radius while its shape below has the
        // full one, so it turns more easily than a solid disc of that size would.
        const cpFloat moment = i == kHead ? physics::momentForCircle(kMasses[i], 0, headRadius_ * 0.5, cpvzero)
                                          : physics::momentForBox(kMasses[i], sizes_[i].width, sizes_[i].height);
        bodies_[i] = physics::newBody(kMasses[i], moment, kFrameNames[i]);
    }
    // 6.
    landMineImpulseMagnitude_ = 29999;
    crashSoundPlayStartedAtTime_ = 0;
    // The owner is how groundBegin gets from a touching body to its doll.
    for (cpBody* body : bodies_) physics::setBodyOwner(body, this);
    setBearPosition(CGPointZero);
    for (cpBody* body : bodies_) game_->chipmunkAddDynamicBody(body);
    // From here spaceAlive() can be true, and the destructor has owners to clear.
    inSpace_ = true;
    // 7. Joints, anchors in each body's own frame.
    auto h = [this](Part p) { return static_cast<cpFloat>(sizes_[p].height); };
    // An anchor a tenth of the height inside the part's end: for a height of 50, 20 from the
    // centre. Neighbouring limbs therefore overlap at the joint.
    auto four = [](cpFloat height) { return height / 2 - height / 10; };
    const cpFloat tH = h(kTorso), hR = headRadius_;
    // The pivot pair and the pair a, b may name the same bodies in opposite order. The limit
    // measures b's angle minus a's, the spring's rest angle a's minus b's. So upper leg 1, limited
    // to 0 to pi/2 with a rest of -pi/8, rests at pi/8 ahead of the torso, inside its limit.
    // Swapping a and b would flip both.
    struct Joint {
        Part pivotA, pivotB;
        cpVect anchorA, anchorB;
        Part a, b;  // limit and spring
        cpFloat min, max, rest;
    };
    // The row order is the joint numbering bearSetLimbParameters uses, with the neck as 0.
    const Joint joints[kJointCount] = {
        {kTorso, kHead, cpv(0, tH / 2), cpv(0, -hR / 2), kTorso, kHead, -kPi / 8, kPi / 8, 0},
        {kTorso, kUpperArm1, cpv(0, four(tH)), cpv(0, four(h(kUpperArm1))), kTorso, kUpperArm1, -kPi / 2, kPi / 2, -kPi / 4},
        {kLowerArm1, kUpperArm1, cpv(0, four(h(kLowerArm1))), cpv(0, -four(h(kUpperArm1))), kUpperArm1, kLowerArm1, 0,
         2 * kPi / 3, 0},
        {kTorso, kUpperArm2, cpv(0, four(tH)), cpv(0, four(h(kUpperArm2))), kTorso, kUpperArm2, -kPi / 2, kPi / 2, -kPi / 4},
        {kLowerArm2, kUpperArm2, cpv(0, four(h(kLowerArm2))), cpv(0, -four(h(kUpperArm2))), kUpperArm2, kLowerArm2, 0,
         2 * kPi / 3, 0},
        {kTorso, kUpperLeg1, cpv(0, -four(tH)), cpv(0, four(h(kUpperLeg1))), kTorso, kUpperLeg1, 0, kPi / 2, -kPi / 8},
        {kLowerLeg1, kUpperLeg1, cpv(0, four(h(kLowerLeg1))), cpv(0, -four(h(kUpperLeg1))), kUpperLeg1, kLowerLeg1,
         -kPi / 2, 0, 0},
        {kTorso, kUpperLeg2, cpv(0, -four(tH)), cpv(0, four(h(kUpperLeg2))), kTorso, kUpperLeg2, 0, kPi / 2, -kPi / 8},
        {kLowerLeg2, kUpperLeg2, cpv(0, four(h(kLowerLeg2))), cpv(0, -four(h(kUpperLeg2))), kUpperLeg2, kLowerLeg2,
         -kPi / 2, 0, 0},
    };
    for (int j = 0; j < kJointCount; ++j) {
        const Joint& jt = joints[j];
        // Joint j takes three places in a row: pivot, limit, spring. setSpring finds the spring at
        // 3 * j + 2, so joint 4 has its spring at 14.
        constraints_[3 * j] = cpPivotJointNew2(bodies_[jt.pivotA], bodies_[jt.pivotB], jt.anchorA, jt.anchorB);
        constraints_[3 * j + 1] = cpRotaryLimitJointNew(bodies_[jt.a], bodies_[jt.b], jt.min, jt.max);
        // These values hold until the first throw; startFlopping then sets the limb springs anew,
        // and only the neck keeps them.
        constraints_[3 * j + 2] = cpDampedRotarySpringNew(bodies_[jt.a], bodies_[jt.b], jt.rest, 150, 30);
    }
    for (cpConstraint* c : constraints_) physics::addConstraint(space_, c);
    // 8.
    for (int i = 0; i < kPartCount; ++i) {
        cpShape* shape = i == kHead ? physics::newCircleShape(bodies_[i], headRadius_, cpvzero, kFrameNames[i])
                                    : physics::newBoxShape(bodies_[i], sizes_[i].width, sizes_[i].height, kFrameNames[i]);
        physics::setElasticity(shape, 0.1, "rag doll elasticity");
        physics::setFriction(shape, kFrictions[i], "rag doll friction");
        cpShapeSetCollisionType(shape, kCollisionType);
        // Shapes sharing a non-zero group do not collide with each other, which lets the
        // overlapping parts of a doll turn freely at the joints.
        cpShapeSetFilter(shape, cpShapeFilterNew(collisionGroup, CP_ALL_CATEGORIES, CP_ALL_CATEGORIES));
        // The cast fixes the type behind the untyped pointer: whoever reads it must cast back to
        // Object*, not to the sprite class.
        cpShapeSetUserData(shape, static_cast<Object*>(sprites_[i].get()));
        shapes_[i] = shape;
        game_->chipmunkAddShape(shape);
    }
    // 9. Parked beside the start, each doll 150 right of and 100 above the last.
    setBearVisible(false);
    // Read before the count goes up, so the first doll is "ragDoll0" and is parked at the storage
    // point less 400 in x.
    const unsigned n = ragDollsCreated;
    LevelBuilder* builder = level ? level->levelBuilder() : nullptr;
    const CGPoint storage = builder ? builder->bearRagDollStoragePoint() : CGPointZero;
    setBearPosition(CGPointMake(storage.x - 400 + 150.0f * n, storage.y + 100.0f * n));
    // 10.
    if (levelDynamicObjects_) {
        char key[32];
        std::snprintf(key, sizeof key, "ragDoll%u", n);
        levelDynamicObjects_->setObject(this, key);
    }
    ++ragDollsCreated;
    // 11. Asleep as one group: joined bodies asleep apart would leave the
    // library's graph of touching bodies inconsistent once one wakes.
    if (cpSpaceIsLocked(space_)) {
        for (cpBody* body : bodies_) physics::sleepBody(body);
    } else {
        // Chipmunk does not let a body be put to sleep directly while the space is locked, hence
        // the other branch. The head goes first because a group can only be joined through a body
        // already asleep.
        cpBodySleep(bodies_[kHead]);
        for (int i = 1; i < kPartCount; ++i) cpBodySleepWithGroup(bodies_[i], bodies_[kHead]);
    }
    return true;
}

// Stacks the parts on one vertical line through p.x, with p.y at the torso's lower edge, and stops
// them. Needs the sizes and the head radius worked out beforehand. Angles are left as they are.
void BearRagDoll::setBearPosition(CGPoint p)
{
    if (!bodies_[kTorso]) return;
    const cpFloat x = p.x, y = p.y;
    const cpFloat tH = sizes_[kTorso].height, hR = headRadius_, uaH = sizes_[kUpperArm1].height;
    // With y 0, torso height 60, head radius 20 and upper arm height 30, the head is at 170, the
    // torso at 30, the upper arms at 140 and 150 and the lower arms at 120 and 130.
    const cpFloat headY = y + tH + hR / 2 + 100;
    const cpFloat upperArm1Y = headY - hR - 10, upperArm2Y = headY - hR / 2 - 10;
    // The legs start at the arms' heights; the joints pull them into place
    // in the first steps after a throw.
    const cpFloat ys[kPartCount] = {headY,      y + tH / 2,          upperArm1Y, upperArm1Y - uaH + 10,
                                    upperArm2Y, upperArm2Y - uaH + 10, headY - hR - 10, upperArm1Y - uaH + 10,
                                    headY - hR / 2 - 10, upperArm2Y - uaH + 10};
    for (int i = 0; i < kPartCount; ++i) physics::setPosition(bodies_[i], cpv(x, ys[i]), "rag doll position");
    // Drops whatever motion the doll had; a throw must therefore set its velocity after this call.
    for (cpBody* body : bodies_) {
        physics::setAngularVelocity(body, 0);
        physics::setVelocity(body, cpvzero);
    }
}

void BearRagDoll::setBearVisible(bool visible)
{
    for (RefPtr<TolvaneSprite>& sprite : sprites_)
        if (sprite) sprite->setVisible(visible);
}

// The stiffest spring one sub-step can carry between two bodies. The reduced moment is what the
// spring has to turn: two moments of 1000 give 500, and with a 0.01 s step the limit is
// 10,000,000. At the limit, a pair at rest and off by some angle swings to the same angle on the
// other side in one step; a stiffer spring would throw it further out than it began.
double BearRagDoll::stiffnessLimit(cpBody* a, cpBody* b)
{
    const double ia = cpBodyGetMoment(a), ib = cpBodyGetMoment(b);
    // A body without a finite, positive moment gives a limit of 0, which switches the spring off.
    if (!(ia > 0) || !(ib > 0) || !std::isfinite(ia + ib)) return 0;
    const double reduced = ia * ib / (ia + ib);
    return 2 * reduced / (kLongestSubStep * kLongestSubStep);
}

void BearRagDoll::setSpring(int joint, float restAngle, float stiffness)
{
    cpConstraint* spring = constraints_[3 * joint + 2];
    if (!spring) return;
    double k = stiffness;
    const double limit = stiffnessLimit(cpConstraintGetBodyA(spring), cpConstraintGetBodyB(spring));
    // The negation also turns a NaN stiffness into the limit. The huge values of the flop rows
    // rely on this cap.
    if (!(k <= limit)) k = limit;
    cpDampedRotarySpringSetRestAngle(spring, restAngle);
    cpDampedRotarySpringSetStiffness(spring, k);
    cpDampedRotarySpringSetDamping(spring, 100);
}

// Angles come in degrees. The rest angles of the two sides have opposite signs, except for the
// lower arms, which always get -pi/8. A rest angle outside the joint's limit is allowed: the
// spring then presses the limb against its stop.
void BearRagDoll::bearSetLimbParameters(float armStiffness, float armAngle, float legStiffness, float legAngle)
{
    const double a = armAngle, l = legAngle;
    // Joints: 1 upper arm 1, 2 lower arm 1, 3 upper arm 2, 4 lower arm 2,
    // 5 upper leg 1, 6 lower leg 1, 7 upper leg 2, 8 lower leg 2. The two
    // legs use different divisors.
    setSpring(1, static_cast<float>(-a * kPi / 180), armStiffness);
    setSpring(3, static_cast<float>(a * kPi / 180), armStiffness);
    setSpring(5, static_cast<float>(-l * kPi / 200), legStiffness);
    setSpring(7, static_cast<float>(l * kPi / 180), legStiffness);
    setSpring(2, static_cast<float>(-kPi / 8), armStiffness);
    setSpring(4, static_cast<float>(-kPi / 8), armStiffness);
    // For a leg angle of 60, joints 5 and 7 get -0.942 and 1.047, and joints 6 and 8 get -3.770
    // and 1.885.
    setSpring(6, static_cast<float>(-2 * kPi * l / 100), legStiffness);
    setSpring(8, static_cast<float>(2 * kPi * l / 200), legStiffness);
}

// Throws the doll with the vehicle's own speed and angle. Does nothing once the race's space is
// gone.
void BearRagDoll::ejectBearFromVehicleAtPosition(CGPoint position, cpBody* vehicleBody)
{
    if (!spaceAlive() || !vehicleBody) return;
    for (cpBody* body : bodies_) physics::activateBody(body);
    // Has to come before the velocities below, which it would otherwise reset to zero.
    setBearPosition(position);
    setBearVisible(true);
    const cpVect v = throwVelocity(cpBodyGetVelocity(vehicleBody));
    static constexpr Part order[kPartCount] = {kTorso, kHead, kUpperArm1, kLowerArm1, kUpperArm2,
                                               kLowerArm2, kUpperLeg1, kLowerLeg1, kUpperLeg2, kLowerLeg2};
    for (Part p : order) physics::setVelocity(bodies_[p], v, "rag doll velocity");
    // Only the torso takes the vehicle's angle; the head and limbs keep their own, and the joints
    // pull them in line.
    physics::setAngle(bodies_[kTorso], oneTurn(cpBodyGetAngle(vehicleBody)), "rag doll angle");
    foldPartsToTorso();
    startFlopping();
}

// The same throw with the speed and angle (radians) given by the caller. Here the head is turned
// with the torso, so it starts straight on the neck.
void BearRagDoll::ejectBearFromVehicleAtPosition(CGPoint position, CGPoint velocity, float angle)
{
    if (!spaceAlive()) return;
    for (cpBody* body : bodies_) physics::activateBody(body);
    setBearPosition(position);
    setBearVisible(true);
    const cpVect v = throwVelocity(cpv(velocity.x, velocity.y));
    for (cpBody* body : bodies_) physics::setVelocity(body, v, "rag doll velocity");
    const double a = oneTurn(angle);
    physics::setAngle(bodies_[kTorso], a, "rag doll angle");
    physics::setAngle(bodies_[kHead], a, "rag doll angle");
    foldPartsToTorso();
    startFlopping();
}

// Each other part keeps the way it points but is set within half a turn of
// the torso: the turns a tumbling doll piled up before are dropped.
void BearRagDoll::foldPartsToTorso()
{
    const double torso = cpBodyGetAngle(bodies_[kTorso]);
    for (int i = 0; i < kPartCount; ++i) {
        if (i == kTorso) continue;
        const double a = cpBodyGetAngle(bodies_[i]);
        // With the torso at 0.5, a part at 13 is 12.5 away, which folds to -0.066, so it is set to
        // 0.434: the same direction, two turns less.
        if (std::isfinite(a)) physics::setAngle(bodies_[i], torso + oneTurn(a - torso), "rag doll angle");
    }
}

void BearRagDoll::startFlopping()
{
    // Begins with soft springs and zero leg and arm angles until the timer's first tick.
    bearSetLimbParameters(150, 0, 150, 0);
    bearFlopAroundcount_ = 0;
    CCScheduler* scheduler = CCScheduler::sharedScheduler();
    // Taken off first so that a second throw starts the interval afresh; the new timer starts
    // paused if the game is.
    scheduler->unscheduleSelector(CC_SELECTOR(&BearRagDoll::bearFlopAround), this);
    scheduler->scheduleSelector(CC_SELECTOR(&BearRagDoll::bearFlopAround), this, kFlopInterval, gamePaused());
    // Registered anew at each throw, which makes the doll thrown last the handler's fallback.
    initCollisionDetection();
}

// Each row holds arm stiffness, arm angle, leg stiffness and leg angle; a leg stiffness of -1 asks
// bearFlopAround for a random one. The double remainder keeps a negative count in range: -3 picks
// row 7.
BearRagDoll::FlopRow BearRagDoll::flopRow(int countModTen)
{
    static constexpr FlopRow rows[10] = {
        {85500000, 60, -1, 0},  {150, -30, 150, -60}, {85500000, 90, -1, 5},  {150, -30, 150, -45},
        {85500000, 20, -1, -20}, {150, 10, 150, 20},  {85500000, 0, -1, -15}, {85500000, -55, -1, -5},
        {150, 0, 150, -35},     {150, 20, 150, 60}};
    return rows[((countModTen % 10) + 10) % 10];
}

void BearRagDoll::bearFlopAround(float)
{
    // The race may end while the timer still runs; it then removes itself instead of touching
    // springs that went with the space.
    if (!spaceAlive()) {
        CCScheduler::sharedScheduler()->unscheduleSelector(CC_SELECTOR(&BearRagDoll::bearFlopAround), this);
        return;
    }
    // From 42,750,000 up to just under 897,750,000, before setSpring's cap.
    const float r = static_cast<float>(42750000.0 + 855000000.0 * uniform31());
    // Counted before the row is chosen: the first tick uses row 1, and row 0 comes on the tenth.
    ++bearFlopAroundcount_;
    FlopRow row = flopRow(bearFlopAroundcount_ % 10);
    if (row.legStiffness < 0) row.legStiffness = r;
    bearSetLimbParameters(row.armStiffness, row.armAngle, row.legStiffness, row.legAngle);
}

void BearRagDoll::initCollisionDetection()
{
    if (!space_) return;
    physics::addCollisionHandler(space_, kCollisionType, 3, &BearRagDoll::groundBegin, nullptr, nullptr, nullptr, this);
}

// The doll that owns the touching part acts, whichever doll was thrown last.
cpBool BearRagDoll::groundBegin(cpArbiter* arbiter, cpSpace*, cpDataPointer data)
{
    cpBody* part = nullptr;
    cpBody* ground = nullptr;
    // Chipmunk hands the bodies over in the order of the handler's two types, so the doll's part
    // is first.
    cpArbiterGetBodies(arbiter, &part, &ground);
    auto* doll = dynamic_cast<BearRagDoll*>(physics::bodyOwner(part));
    if (!doll) doll = static_cast<BearRagDoll*>(data);
    // With no doll to act for, the contact is treated as an ordinary one.
    if (!doll || !doll->bodies_[kTorso]) return cpTrue;
    const cpVect n = cpArbiterGetNormal(arbiter);
    // The normal points from the part to the ground, so a part resting on the ground has a
    // negative y. Zero or more means the ground is beside or above the part: the torso gets a kick
    // along the normal, 29999 / 20 or about 1500 units a second, and cpFalse makes the solver
    // ignore this contact until the shapes part.
    if (n.y >= 0) {
        doll->playGroundImpactSound();
        cpBody* torso = doll->bodies_[kTorso];
        const cpVect kick = cpvmult(n, doll->landMineImpulseMagnitude_ / cpBodyGetMass(torso));
        physics::setVelocity(torso, cpvadd(cpBodyGetVelocity(torso), kick), "rag doll kick");
        return cpFalse;
    }
    // An ordinary landing is solved as usual and cries out only when the touching part itself is
    // faster than 2000.
    const cpFloat s = cpvlength(cpBodyGetVelocity(part));
    if (s > 2000) doll->playCrashSoundWithVelocity(static_cast<float>(s));
    return cpTrue;
}

void BearRagDoll::playGroundImpactSound() { SimpleAudioEngine::sharedEngine()->playEffect("impact.m4v"); }

void BearRagDoll::playCrashSoundWithVelocity(float speed)
{
    const double now = host::RunLoop::main().now();
    // A tumbling doll lands many parts in quick succession; one cry a second at most is played for
    // them.
    if (now - crashSoundPlayStartedAtTime_ <= 1.0) return;
    // Full gain from a speed of 15000 on; 6000 gives 0.4.
    float g = std::min(1.0f, speed / 15000.0f);
    if (!(g >= 0.05f)) g = 0.05f;
    SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine();
    static const char* const cries[3] = {"bear1.m4v", "bear2.m4v", "bear3.m4v"};
    // The index relies on the random number being 1 to 3 here, and 1 to 5 for the second table,
    // where bearOuch1 holds two of the five places.
    audio->playEffect(cries[GameAppDelegate::getRandWithMin(1, 3) - 1], 1, 0, g);
    static const char* const ouches[5] = {"bearOuch1.m4v", "bearOuch1.m4v", "bearOuch2.m4v", "bearOuch3.m4v",
                                          "bearOuch4.m4v"};
    // Between a third of the cry's gain and all of it: for 0.4, from 0.133 to 0.4.
    const float ouchGain = static_cast<float>(g / 3 + (2 * g / 3) * uniform31());
    audio->playEffect(ouches[GameAppDelegate::getRandWithMin(1, 5) - 1], 1, 0, ouchGain);
    crashSoundPlayStartedAtTime_ = now;
}

void BearRagDoll::updateCharacterGraphics(float dt)
{
    // The torso stands for the whole doll. Its position and velocity are copied before the base
    // class runs, so that it works with this frame's values.
    if (cpBody* torso = bodies_[kTorso]) {
        const cpVect p = cpBodyGetPosition(torso), v = cpBodyGetVelocity(torso);
        currentPoint_ = CGPointMake(static_cast<float>(p.x), static_cast<float>(p.y));
        velocity_ = CGPointMake(static_cast<float>(v.x), static_cast<float>(v.y));
    }
    Character::updateCharacterGraphics(dt);
}
