#pragma once

// The one door to the physics library. The game's physics was tuned for an
// older rigid-body model that kept forces and torques until changed, limited
// a body's spin, and never stopped the process on a bad number. The library
// in use clears forces after every step, has no spin limit, and aborts on a
// non-finite or non-positive mass, moment, radius or velocity. Everything the
// game does with bodies, shapes and the space goes through here, so those
// differences are handled once:
//  - every body carries a record as its user data: its owner, a held force
//    and torque applied in every sub-step, and velocity and spin limits;
//  - numbers from configuration, scripts, recordings and peers are checked
//    before the library sees them; a refused value is logged with the
//    caller's name for it (usually its configuration key) and a safe value
//    is used instead;
//  - adding or removing while the space is locked (inside a step, a
//    collision callback or a walk) is deferred to the end of the step.

#include <chipmunk/chipmunk.h>

#include <functional>

class Object;

namespace physics {

// The world's bounds. A track reaches at most a million units right and up or
// down (the level script's limits) plus its platforms; a free fall levels off
// at a few thousand units a second. A position or velocity set from outside
// beyond these is refused: the library's spatial hash and solver do not come
// back from a body placed near the float limit or flung at such a speed.
inline constexpr cpFloat kWorldLimit = 1.0e7;   // |x| and |y| of a position
inline constexpr cpFloat kSpeedLimit = 1.0e5;   // |vx| and |vy| of a velocity, units a second
// A spin no body of the game comes near (a wheel at the speed limit turns a
// few thousand radians a second); the step holds a body's spin within it.
inline constexpr cpFloat kSpinLimit = 1.0e4;    // |spin|, radians a second
// Finite and within the bounds above.
bool isInWorld(cpVect p);
bool isSaneVelocity(cpVect v);

// A torque worked out afresh in every sub-step from the body's state then
// (the vehicle's spin damping), added to the held torque.
using SubStepTorqueFunc = cpFloat (*)(cpBody* body, void* data);

// What the game keeps with every body it makes.
struct BodyRecord {
    Object* owner = nullptr;      // not retained: the character or node the body belongs to
    cpVect force = cpvzero;       // applied in every sub-step until changed
    cpFloat torque = 0;           // likewise
    cpFloat velocityLimit = INFINITY;
    cpFloat angularVelocityLimit = INFINITY;
    SubStepTorqueFunc subStepTorque = nullptr;
    void* subStepTorqueData = nullptr;
    bool reportedOutOfBounds = false;  // one log line per body for a value the step brought back
    unsigned magic = 0;
};

// ---- the space ----------------------------------------------------------

cpSpace* newSpace();
// Removes and frees every constraint, shape and body of the space (their
// records too), but never the space's own static body.
void freeSpaceChildren(cpSpace* space);
// The children, then the space itself. Null does nothing.
void freeSpace(cpSpace* space);
// The world's static body: the space's own, never freed by the game.
cpBody* staticBody(cpSpace* space);

void setIterations(cpSpace* space, int iterations, const char* key);
// Velocity kept per second (1: none lost).
void setDamping(cpSpace* space, cpFloat damping, const char* key);
void setGravity(cpSpace* space, cpVect gravity, const char* key);
void setSleepTimeThreshold(cpSpace* space, cpFloat seconds);
// The overlap correction of the older model: 10 % per step at 60 frames a
// second of `stepsPerFrame` sub-steps, given to the library as the share of
// overlap left after one second.
cpFloat collisionBiasForStepsPerFrame(int stepsPerFrame);
void setCollisionBiasForStepsPerFrame(cpSpace* space, int stepsPerFrame);
// One spatial hash for static and moving shapes, with room for
// `shapeCount` shapes (cell size `cellSize`).
void useSpatialHash(cpSpace* space, cpFloat cellSize, int shapeCount);
// Spatial hashes sized apart: the static shapes' (`staticCells` cells of
// `staticCellSize`) and the moving shapes' (`activeCells` of `activeCellSize`).
void useSpatialHashes(cpSpace* space, cpFloat staticCellSize, int staticCells, cpFloat activeCellSize, int activeCells);
int shapeCount(cpSpace* space, bool staticShapes);

// How a frame of dt seconds is stepped when `stepsPerFrame` sub-steps make a
// frame of 1/60 s: sub-steps of about the length they have then, so a world
// ridden at 30 frames a second (or 45, or 24) moves as it does at 60. At 60
// and above it is `stepsPerFrame` sub-steps of dt / `stepsPerFrame`; a longer
// frame takes more, up to six frames' worth; each is at most `longest`, so a
// frame longer still advances the world by only that much. No sub-steps for
// a count of 0; none of any length for a dt that is not a number above 0.
struct SubSteps {
    unsigned count = 0;
    float length = 0;
};
inline constexpr unsigned kMostFramesStepped = 6;
SubSteps subStepsForFrame(float dt, unsigned stepsPerFrame, float longest);

// A step of dt seconds; dt <= 0 or not finite does nothing. Within it every
// body made here is held inside the world and the speed and spin limits,
// whatever the solver made of its joints (one log line per body).
void step(cpSpace* space, cpFloat dt);

// Calls fn for every awake dynamic body (sleeping and static bodies are left
// out, so setting a force on them cannot wake them).
void eachAwakeDynamicBody(cpSpace* space, const std::function<void(cpBody*)>& fn);
// Calls fn for every shape of every awake dynamic body.
void eachAwakeDynamicShape(cpSpace* space, const std::function<void(cpShape*)>& fn);

// ---- bodies -------------------------------------------------------------

// A dynamic body with its record. A mass or moment that is not finite and
// above 0 is refused with a log line naming `key`, and 1 is used.
cpBody* newBody(cpFloat mass, cpFloat moment, const char* key);
// Frees the body and its record; the body must be out of the space first.
void freeBody(cpBody* body);
// nullptr for a body not made here (the static body).
BodyRecord* bodyRecord(const cpBody* body);
Object* bodyOwner(const cpBody* body);
void setBodyOwner(cpBody* body, Object* owner);

cpFloat momentForBox(cpFloat mass, cpFloat width, cpFloat height);
cpFloat momentForCircle(cpFloat mass, cpFloat innerRadius, cpFloat outerRadius, cpVect offset);

// Setters refuse a non-finite value, a position outside the world and a
// velocity beyond the speed limit (logged with `key`) and keep the old one.
void setPosition(cpBody* body, cpVect p, const char* key = "position");
void setVelocity(cpBody* body, cpVect v, const char* key = "velocity");
void setAngle(cpBody* body, cpFloat a, const char* key = "angle");
void setAngularVelocity(cpBody* body, cpFloat w, const char* key = "angular velocity");

// The held force and torque, applied in every sub-step until changed.
void setForce(cpBody* body, cpVect f);
cpVect force(const cpBody* body);
void setTorque(cpBody* body, cpFloat t);
void addTorque(cpBody* body, cpFloat t);
cpFloat torque(const cpBody* body);
// Force and torque to 0, held and pending alike.
void resetForces(cpBody* body);

// A torque computed in every sub-step and added to the held one; null
// removes it. A non-finite result counts as 0.
void setSubStepTorque(cpBody* body, SubStepTorqueFunc fn, void* data);

// Speed and spin limits (infinite by default), applied after each velocity
// update.
void setVelocityLimit(cpBody* body, cpFloat limit);
void setAngularVelocityLimit(cpBody* body, cpFloat limit);

void applyImpulse(cpBody* body, cpVect impulse, const char* key = "impulse");

// Sends a dynamic body in a space to sleep. Asked while the space is locked,
// it happens at the end of the step; asked of a static body or one outside a
// space, it does nothing (logged).
void sleepBody(cpBody* body);
void activateBody(cpBody* body);

// ---- shapes -------------------------------------------------------------
// A shape's user data is nothing or the engine object (the sprite) that shows
// its body: the gameplay layer copies the body's pose onto it when it draws.

// A circle. A negative radius made no contact in the older model: such a
// circle is made with the radius' size and collides with nothing. A
// non-finite radius is refused (logged) and 1 used.
cpShape* newCircleShape(cpBody* body, cpFloat radius, cpVect offset, const char* key);
cpShape* newBoxShape(cpBody* body, cpFloat width, cpFloat height, const char* key);
// A convex polygon (the library takes the hull: winding is free) moved by
// offset. Vertices that are not finite refuse the whole shape (nullptr).
cpShape* newPolyShape(cpBody* body, int count, const cpVect* verts, cpVect offset, const char* key);
void freeShape(cpShape* shape);

// 0 is no group; shapes of one group never collide with each other. The
// shape's categories and mask are kept.
void setShapeGroup(cpShape* shape, cpGroup group);
cpGroup shapeGroup(const cpShape* shape);
// Elasticity and friction must be finite and at least 0: anything else is
// refused (logged with `key`) and 0 used.
void setElasticity(cpShape* shape, cpFloat elasticity, const char* key);
void setFriction(cpShape* shape, cpFloat friction, const char* key);
// Whether the shape can collide at all (a negative-radius circle cannot).
bool shapeCollides(const cpShape* shape);

// ---- constraints ----------------------------------------------------------
// The largest force a joint or motor may use: a value from configuration that
// is negative or not finite is refused (logged with `key`) and 0 used; an
// infinite one means no limit.
void setConstraintMaxForce(cpConstraint* constraint, cpFloat maxForce, const char* key);

// ---- adding and removing ------------------------------------------------
// Each is done at once when the space is free, else at the end of the step.
void addBody(cpSpace* space, cpBody* body);
void addShape(cpSpace* space, cpShape* shape);
void addConstraint(cpSpace* space, cpConstraint* constraint);
// A shape of the space's static body.
void addStaticShape(cpSpace* space, cpShape* shape);
// Removes the shape from its space and frees it.
void removeAndFreeShape(cpSpace* space, cpShape* shape);

// ---- collisions ---------------------------------------------------------
// Installs the functions given (null ones are left as they are) and the data
// on the pair's handler; installing again for the same pair replaces them.
cpCollisionHandler* addCollisionHandler(cpSpace* space, cpCollisionType a, cpCollisionType b,
                                        cpCollisionBeginFunc begin, cpCollisionPreSolveFunc preSolve,
                                        cpCollisionPostSolveFunc postSolve, cpCollisionSeparateFunc separate,
                                        void* data);

}  // namespace physics
