#include "PhysicsAdapter.h"

#include "Log.h"

#include <chipmunk/chipmunk_structs.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace physics {

bool isSaneVelocity(cpVect v);

namespace {

constexpr unsigned kRecordMagic = 0x5C0DB0D1u;

bool finite(cpFloat v) { return std::isfinite(v); }
bool finite(cpVect v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// A value that must be finite and above 0 (mass, moment, sizes): 1 otherwise.
cpFloat positiveOrOne(cpFloat v, const char* what, const char* key)
{
    if (finite(v) && v > 0) return v;
    CCLog("physics: %s %g for \"%s\" refused (must be finite and above 0); 1 used", what, static_cast<double>(v),
          key ? key : "?");
    return 1;
}

void reportOutOfBounds(cpBody* body, const char* what, const char* how)
{
    BodyRecord* record = bodyRecord(body);
    if (record && record->reportedOutOfBounds) return;
    if (record) record->reportedOutOfBounds = true;
    CCLog("physics: a body's %s was %s and was brought back", what, how);
}

// The last guard before the library's step: a velocity or spin that is not
// finite (the solver can make one) is set to 0, and one beyond the speed or
// spin limit is held at the limit, before the library's own checks see it.
// Joints pulled far apart (a body thrown at an absurd angle, say) drive the
// solver to such values, and from there to positions whose bounding boxes
// the spatial hash walks cell by cell for good.
void holdWithinLimits(cpBody* body)
{
    const cpVect v = cpBodyGetVelocity(body);
    if (!finite(v)) {
        reportOutOfBounds(body, "velocity", "not finite");
        cpBodySetVelocity(body, cpvzero);
    } else if (!isSaneVelocity(v)) {
        reportOutOfBounds(body, "velocity", "beyond the speed limit");
        cpBodySetVelocity(body,
                          cpv(std::clamp(v.x, -kSpeedLimit, kSpeedLimit), std::clamp(v.y, -kSpeedLimit, kSpeedLimit)));
    }
    const cpFloat w = cpBodyGetAngularVelocity(body);
    if (!finite(w)) {
        reportOutOfBounds(body, "spin", "not finite");
        cpBodySetAngularVelocity(body, 0);
    } else if (std::fabs(w) > kSpinLimit) {
        reportOutOfBounds(body, "spin", "beyond the spin limit");
        cpBodySetAngularVelocity(body, std::copysign(kSpinLimit, w));
    }
}

// Held force and torque in every sub-step, then the limits. The force goes
// in as extra acceleration and the torque as a spin change of our own, so
// that a body left alone is never woken by this function and can fall asleep.
// The library stops the process when a body's velocity or spin is not
// finite after its own update, so the state going in and the result are
// checked first: a value that is or would become non-finite is set to 0.
void velocityUpdate(cpBody* body, cpVect gravity, cpFloat damping, cpFloat dt)
{
    BodyRecord* record = bodyRecord(body);
    holdWithinLimits(body);
    cpVect g = gravity;
    if (record && (record->force.x != 0 || record->force.y != 0))
        g = cpvadd(g, cpvmult(record->force, 1.0 / cpBodyGetMass(body)));
    const cpVect next = cpvadd(cpvmult(cpBodyGetVelocity(body), damping), cpvmult(g, dt));
    if (!finite(next)) {
        // The library would make the same non-finite sum and stop.
        reportOutOfBounds(body, "velocity", "not finite");
        cpBodySetVelocity(body, cpvzero);
        g = cpvzero;
    }
    cpBodyUpdateVelocity(body, g, damping, dt);
    if (!record) return;

    cpFloat torque = record->torque;
    if (record->subStepTorque) {
        const cpFloat extra = record->subStepTorque(body, record->subStepTorqueData);
        if (finite(extra)) torque += extra;
    }
    cpFloat w = cpBodyGetAngularVelocity(body);
    if (torque != 0) {
        w += torque / cpBodyGetMoment(body) * dt;
        if (!finite(w)) {
            reportOutOfBounds(body, "spin", "not finite");
            w = 0;
        }
    }
    if (std::fabs(w) > record->angularVelocityLimit) w = std::copysign(record->angularVelocityLimit, w);
    if (w != cpBodyGetAngularVelocity(body)) cpBodySetAngularVelocity(body, w);

    const cpVect v = cpBodyGetVelocity(body);
    if (cpvlength(v) > record->velocityLimit) cpBodySetVelocity(body, cpvclamp(v, record->velocityLimit));
}

// The positions moved here are the ones the library then hashes: a body
// that would leave the world stops at its edge.
void positionUpdate(cpBody* body, cpFloat dt)
{
    holdWithinLimits(body);
    cpBodyUpdatePosition(body, dt);
    const cpVect p = cpBodyGetPosition(body);
    if (isInWorld(p)) return;
    reportOutOfBounds(body, "position", finite(p) ? "outside the world" : "not finite");
    const auto inWorld = [](cpFloat c) { return std::isnan(c) ? 0 : std::clamp(c, -kWorldLimit, kWorldLimit); };
    cpBodySetPosition(body, cpv(inWorld(p.x), inWorld(p.y)));
    cpBodySetVelocity(body, cpvzero);
    cpBodySetAngularVelocity(body, 0);
}

// Runs `fn` now when the space is free, else once the step ends. The key
// makes each deferred call unique per object.
void whenUnlocked(cpSpace* space, void* key, cpPostStepFunc fn)
{
    if (!space || !key) return;
    if (cpSpaceIsLocked(space))
        cpSpaceAddPostStepCallback(space, fn, key, nullptr);
    else
        fn(space, key, nullptr);
}

}  // namespace

// ---- the space ----------------------------------------------------------

cpSpace* newSpace() { return cpSpaceNew(); }

void freeSpaceChildren(cpSpace* space)
{
    if (!space) return;
    std::vector<cpConstraint*> constraints;
    std::vector<cpShape*> shapes;
    std::vector<cpBody*> bodies;
    // A sleeping body's joints are out of the space's list until it wakes
    // (woken after the walk: waking changes the lists walked).
    cpSpaceEachBody(
        space, [](cpBody* b, void* out) { static_cast<std::vector<cpBody*>*>(out)->push_back(b); }, &bodies);
    for (cpBody* b : bodies)
        if (cpBodyIsSleeping(b)) cpBodyActivate(b);
    bodies.clear();
    cpSpaceEachConstraint(
        space, [](cpConstraint* c, void* out) { static_cast<std::vector<cpConstraint*>*>(out)->push_back(c); },
        &constraints);
    cpSpaceEachShape(
        space, [](cpShape* s, void* out) { static_cast<std::vector<cpShape*>*>(out)->push_back(s); }, &shapes);
    cpSpaceEachBody(
        space, [](cpBody* b, void* out) { static_cast<std::vector<cpBody*>*>(out)->push_back(b); }, &bodies);
    for (cpConstraint* c : constraints) {
        cpSpaceRemoveConstraint(space, c);
        cpConstraintFree(c);
    }
    for (cpShape* s : shapes) {
        cpSpaceRemoveShape(space, s);
        cpShapeFree(s);
    }
    cpBody* world = cpSpaceGetStaticBody(space);
    for (cpBody* b : bodies) {
        if (b == world) continue;
        cpSpaceRemoveBody(space, b);
        freeBody(b);
    }
}

void freeSpace(cpSpace* space)
{
    if (!space) return;
    freeSpaceChildren(space);
    cpSpaceFree(space);
}

cpBody* staticBody(cpSpace* space) { return space ? cpSpaceGetStaticBody(space) : nullptr; }

void setIterations(cpSpace* space, int iterations, const char* key)
{
    if (iterations < 1) {
        CCLog("physics: iterations %d for \"%s\" refused (must be at least 1); 1 used", iterations, key);
        iterations = 1;
    }
    cpSpaceSetIterations(space, iterations);
}

void setDamping(cpSpace* space, cpFloat damping, const char* key)
{
    if (!finite(damping) || damping < 0) {
        CCLog("physics: damping %g for \"%s\" refused; 1 used", static_cast<double>(damping), key);
        damping = 1;
    }
    cpSpaceSetDamping(space, damping);
}

void setGravity(cpSpace* space, cpVect gravity, const char* key)
{
    if (!finite(gravity)) {
        CCLog("physics: gravity for \"%s\" is not finite; none used", key);
        gravity = cpvzero;
    }
    cpSpaceSetGravity(space, gravity);
}

void setSleepTimeThreshold(cpSpace* space, cpFloat seconds)
{
    cpSpaceSetSleepTimeThreshold(space, finite(seconds) || seconds == INFINITY ? seconds : INFINITY);
}

cpFloat collisionBiasForStepsPerFrame(int stepsPerFrame)
{
    return std::pow(0.9, 60.0 * (stepsPerFrame < 1 ? 1 : stepsPerFrame));
}

void setCollisionBiasForStepsPerFrame(cpSpace* space, int stepsPerFrame)
{
    cpSpaceSetCollisionBias(space, collisionBiasForStepsPerFrame(stepsPerFrame));
}

void useSpatialHash(cpSpace* space, cpFloat cellSize, int shapeCount)
{
    cpSpaceUseSpatialHash(space, positiveOrOne(cellSize, "cell size", "spatial hash"), shapeCount < 1 ? 1 : shapeCount);
}

// The library sizes both hashes alike; the moving shapes' one is then sized
// on its own. It is cleared and filled again every step, so a table sized
// for the whole track's ground costs a walk over every cell of it each step.
void useSpatialHashes(cpSpace* space, cpFloat staticCellSize, int staticCells, cpFloat activeCellSize, int activeCells)
{
    useSpatialHash(space, staticCellSize, staticCells);
    cpSpaceHashResize(reinterpret_cast<cpSpaceHash*>(space->dynamicShapes),
                      positiveOrOne(activeCellSize, "cell size", "active spatial hash"),
                      activeCells < 1 ? 1 : activeCells);
    // Resizing empties the table: the moving shapes go back in now, not
    // only at the next step, so queries before it still find them.
    cpSpatialIndexReindex(space->dynamicShapes);
}

int shapeCount(cpSpace* space, bool staticShapes)
{
    struct Count {
        bool wantStatic;
        int n;
    } count{staticShapes, 0};
    cpSpaceEachShape(
        space,
        [](cpShape* s, void* data) {
            auto* c = static_cast<Count*>(data);
            const bool isStatic = cpBodyGetType(cpShapeGetBody(s)) == CP_BODY_TYPE_STATIC;
            if (isStatic == c->wantStatic) ++c->n;
        },
        &count);
    return count.n;
}

SubSteps subStepsForFrame(float dt, unsigned stepsPerFrame, float longest)
{
    SubSteps s;
    if (stepsPerFrame == 0) return s;
    s.count = stepsPerFrame;
    if (!(dt > 0) || !std::isfinite(dt)) return s;
    // The sub-steps a 1/60 s frame takes, each as long as it has them there.
    const double perSecond = 60.0 * stepsPerFrame;
    const double wanted = std::round(static_cast<double>(dt) * perSecond);
    s.count = static_cast<unsigned>(
        std::clamp(wanted, static_cast<double>(stepsPerFrame), static_cast<double>(kMostFramesStepped * stepsPerFrame)));
    s.length = std::min(dt / static_cast<float>(s.count), longest);
    return s;
}

void step(cpSpace* space, cpFloat dt)
{
    if (!space || !finite(dt) || dt <= 0) return;
    cpSpaceStep(space, dt);
    // The solver runs after the velocity update: what it left is held too,
    // so the game never reads a speed the next step would refuse.
    eachAwakeDynamicBody(space, holdWithinLimits);
}

void eachAwakeDynamicBody(cpSpace* space, const std::function<void(cpBody*)>& fn)
{
    if (!space) return;
    cpSpaceEachBody(
        space,
        [](cpBody* body, void* data) {
            if (cpBodyGetType(body) != CP_BODY_TYPE_DYNAMIC || cpBodyIsSleeping(body)) return;
            (*static_cast<const std::function<void(cpBody*)>*>(data))(body);
        },
        const_cast<std::function<void(cpBody*)>*>(&fn));
}

void eachAwakeDynamicShape(cpSpace* space, const std::function<void(cpShape*)>& fn)
{
    eachAwakeDynamicBody(space, [&fn](cpBody* body) {
        cpBodyEachShape(
            body,
            [](cpBody*, cpShape* shape, void* data) {
                (*static_cast<const std::function<void(cpShape*)>*>(data))(shape);
            },
            const_cast<std::function<void(cpShape*)>*>(&fn));
    });
}

// ---- bodies -------------------------------------------------------------

cpBody* newBody(cpFloat mass, cpFloat moment, const char* key)
{
    cpBody* body = cpBodyNew(positiveOrOne(mass, "mass", key), positiveOrOne(moment, "moment", key));
    auto* record = new BodyRecord;
    record->magic = kRecordMagic;
    cpBodySetUserData(body, record);
    cpBodySetVelocityUpdateFunc(body, velocityUpdate);
    cpBodySetPositionUpdateFunc(body, positionUpdate);
    return body;
}

void freeBody(cpBody* body)
{
    if (!body) return;
    if (BodyRecord* record = bodyRecord(body)) {
        record->magic = 0;
        delete record;
        cpBodySetUserData(body, nullptr);
    }
    cpBodyFree(body);
}

BodyRecord* bodyRecord(const cpBody* body)
{
    if (!body) return nullptr;
    auto* record = static_cast<BodyRecord*>(cpBodyGetUserData(body));
    return record && record->magic == kRecordMagic ? record : nullptr;
}

Object* bodyOwner(const cpBody* body)
{
    BodyRecord* record = bodyRecord(body);
    return record ? record->owner : nullptr;
}

void setBodyOwner(cpBody* body, Object* owner)
{
    if (BodyRecord* record = bodyRecord(body)) record->owner = owner;
}

cpFloat momentForBox(cpFloat mass, cpFloat width, cpFloat height) { return cpMomentForBox(mass, width, height); }

cpFloat momentForCircle(cpFloat mass, cpFloat innerRadius, cpFloat outerRadius, cpVect offset)
{
    return cpMomentForCircle(mass, innerRadius, outerRadius, offset);
}

bool isInWorld(cpVect p) { return finite(p) && std::fabs(p.x) <= kWorldLimit && std::fabs(p.y) <= kWorldLimit; }

bool isSaneVelocity(cpVect v) { return finite(v) && std::fabs(v.x) <= kSpeedLimit && std::fabs(v.y) <= kSpeedLimit; }

void setPosition(cpBody* body, cpVect p, const char* key)
{
    if (!isInWorld(p)) {
        CCLog("physics: %s (%g, %g) is %s; kept as it was", key, static_cast<double>(p.x), static_cast<double>(p.y),
              finite(p) ? "outside the world" : "not finite");
        return;
    }
    cpBodySetPosition(body, p);
}

void setVelocity(cpBody* body, cpVect v, const char* key)
{
    if (!isSaneVelocity(v)) {
        CCLog("physics: %s (%g, %g) is %s; kept as it was", key, static_cast<double>(v.x), static_cast<double>(v.y),
              finite(v) ? "beyond the speed limit" : "not finite");
        return;
    }
    cpBodySetVelocity(body, v);
}

void setAngle(cpBody* body, cpFloat a, const char* key)
{
    if (!finite(a)) {
        CCLog("physics: %s %g is not finite; kept as it was", key, static_cast<double>(a));
        return;
    }
    cpBodySetAngle(body, a);
}

void setAngularVelocity(cpBody* body, cpFloat w, const char* key)
{
    if (!finite(w)) {
        CCLog("physics: %s %g is not finite; kept as it was", key, static_cast<double>(w));
        return;
    }
    cpBodySetAngularVelocity(body, w);
}

void setForce(cpBody* body, cpVect f)
{
    BodyRecord* record = bodyRecord(body);
    if (!record) return;
    record->force = finite(f) ? f : cpvzero;
}

cpVect force(const cpBody* body)
{
    BodyRecord* record = bodyRecord(body);
    return record ? record->force : cpvzero;
}

void setTorque(cpBody* body, cpFloat t)
{
    BodyRecord* record = bodyRecord(body);
    if (!record) return;
    record->torque = finite(t) ? t : 0;
}

void addTorque(cpBody* body, cpFloat t) { setTorque(body, torque(body) + t); }

cpFloat torque(const cpBody* body)
{
    BodyRecord* record = bodyRecord(body);
    return record ? record->torque : 0;
}

void resetForces(cpBody* body)
{
    setForce(body, cpvzero);
    setTorque(body, 0);
    if (cpBodyGetForce(body).x != 0 || cpBodyGetForce(body).y != 0) cpBodySetForce(body, cpvzero);
    if (cpBodyGetTorque(body) != 0) cpBodySetTorque(body, 0);
}

void setSubStepTorque(cpBody* body, SubStepTorqueFunc fn, void* data)
{
    if (BodyRecord* record = bodyRecord(body)) {
        record->subStepTorque = fn;
        record->subStepTorqueData = fn ? data : nullptr;
    }
}

void setVelocityLimit(cpBody* body, cpFloat limit)
{
    if (BodyRecord* record = bodyRecord(body)) record->velocityLimit = std::isnan(limit) ? INFINITY : std::fabs(limit);
}

void setAngularVelocityLimit(cpBody* body, cpFloat limit)
{
    if (BodyRecord* record = bodyRecord(body))
        record->angularVelocityLimit = std::isnan(limit) ? INFINITY : std::fabs(limit);
}

void applyImpulse(cpBody* body, cpVect impulse, const char* key)
{
    if (!finite(impulse)) {
        CCLog("physics: %s is not finite; not applied", key);
        return;
    }
    cpBodyApplyImpulseAtLocalPoint(body, impulse, cpvzero);
}

namespace {
void sleepNow(cpSpace*, void* key, void*)
{
    auto* body = static_cast<cpBody*>(key);
    // The body may have left the space before the step ended.
    if (cpBodyGetSpace(body) && cpBodyGetType(body) == CP_BODY_TYPE_DYNAMIC && !cpBodyIsSleeping(body))
        cpBodySleep(body);
}
}  // namespace

void sleepBody(cpBody* body)
{
    if (!body) return;
    cpSpace* space = cpBodyGetSpace(body);
    if (!space || cpBodyGetType(body) != CP_BODY_TYPE_DYNAMIC) {
        CCLog("physics: only a moving body in a space can sleep; left as it is");
        return;
    }
    if (cpBodyIsSleeping(body)) return;
    if (cpSpaceIsLocked(space))
        cpSpaceAddPostStepCallback(space, sleepNow, body, nullptr);
    else
        sleepNow(space, body, nullptr);
}

void activateBody(cpBody* body)
{
    if (body && cpBodyGetType(body) == CP_BODY_TYPE_DYNAMIC) cpBodyActivate(body);
}

// ---- shapes -------------------------------------------------------------

cpShape* newCircleShape(cpBody* body, cpFloat radius, cpVect offset, const char* key)
{
    if (!finite(offset)) {
        CCLog("physics: circle offset for \"%s\" is not finite; none used", key);
        offset = cpvzero;
    }
    if (finite(radius) && radius < 0) {
        cpShape* shape = cpCircleShapeNew(body, -radius, offset);
        cpShapeSetFilter(shape, cpShapeFilterNew(CP_NO_GROUP, 0, 0));
        return shape;
    }
    return cpCircleShapeNew(body, finite(radius) ? radius : positiveOrOne(radius, "radius", key), offset);
}

cpShape* newBoxShape(cpBody* body, cpFloat width, cpFloat height, const char* key)
{
    return cpBoxShapeNew(body, positiveOrOne(width, "width", key), positiveOrOne(height, "height", key), 0);
}

cpShape* newPolyShape(cpBody* body, int count, const cpVect* verts, cpVect offset, const char* key)
{
    bool ok = count >= 1 && verts && finite(offset);
    for (int i = 0; ok && i < count; ++i) ok = finite(verts[i]);
    if (!ok) {
        CCLog("physics: polygon for \"%s\" refused (no vertices or a number not finite)", key);
        return nullptr;
    }
    return cpPolyShapeNew(body, count, verts, cpTransformTranslate(offset), 0);
}

void freeShape(cpShape* shape)
{
    if (shape) cpShapeFree(shape);
}

void setShapeGroup(cpShape* shape, cpGroup group)
{
    cpShapeFilter filter = cpShapeGetFilter(shape);
    filter.group = group;
    cpShapeSetFilter(shape, filter);
}

cpGroup shapeGroup(const cpShape* shape) { return cpShapeGetFilter(shape).group; }

namespace {
cpFloat notNegative(cpFloat v, const char* what, const char* key)
{
    if (finite(v) && v >= 0) return v;
    CCLog("physics: %s %g for \"%s\" refused (must be finite and at least 0); 0 used", what, static_cast<double>(v),
          key ? key : "?");
    return 0;
}
}  // namespace

void setElasticity(cpShape* shape, cpFloat elasticity, const char* key)
{
    cpShapeSetElasticity(shape, notNegative(elasticity, "elasticity", key));
}

void setFriction(cpShape* shape, cpFloat friction, const char* key)
{
    cpShapeSetFriction(shape, notNegative(friction, "friction", key));
}

bool shapeCollides(const cpShape* shape)
{
    const cpShapeFilter filter = cpShapeGetFilter(shape);
    return filter.categories != 0 && filter.mask != 0;
}

// ---- constraints ----------------------------------------------------------

void setConstraintMaxForce(cpConstraint* constraint, cpFloat maxForce, const char* key)
{
    if (!constraint) return;
    cpConstraintSetMaxForce(constraint, maxForce == INFINITY ? INFINITY : notNegative(maxForce, "max force", key));
}

// ---- adding and removing ------------------------------------------------

void addBody(cpSpace* space, cpBody* body)
{
    whenUnlocked(space, body, [](cpSpace* s, void* key, void*) {
        cpSpaceAddBody(s, static_cast<cpBody*>(key));
    });
}

void addShape(cpSpace* space, cpShape* shape)
{
    if (!shape) return;
    whenUnlocked(space, shape, [](cpSpace* s, void* key, void*) {
        cpSpaceAddShape(s, static_cast<cpShape*>(key));
    });
}

void addConstraint(cpSpace* space, cpConstraint* constraint)
{
    whenUnlocked(space, constraint, [](cpSpace* s, void* key, void*) {
        cpSpaceAddConstraint(s, static_cast<cpConstraint*>(key));
    });
}

void addStaticShape(cpSpace* space, cpShape* shape) { addShape(space, shape); }

void removeAndFreeShape(cpSpace* space, cpShape* shape)
{
    if (!shape) return;
    whenUnlocked(space, shape, [](cpSpace* s, void* key, void*) {
        auto* sh = static_cast<cpShape*>(key);
        if (cpSpaceContainsShape(s, sh)) cpSpaceRemoveShape(s, sh);
        cpShapeFree(sh);
    });
}

// ---- collisions ---------------------------------------------------------

cpCollisionHandler* addCollisionHandler(cpSpace* space, cpCollisionType a, cpCollisionType b,
                                        cpCollisionBeginFunc begin, cpCollisionPreSolveFunc preSolve,
                                        cpCollisionPostSolveFunc postSolve, cpCollisionSeparateFunc separate,
                                        void* data)
{
    cpCollisionHandler* handler = cpSpaceAddCollisionHandler(space, a, b);
    if (begin) handler->beginFunc = begin;
    if (preSolve) handler->preSolveFunc = preSolve;
    if (postSolve) handler->postSolveFunc = postSolve;
    if (separate) handler->separateFunc = separate;
    handler->userData = data;
    return handler;
}

}  // namespace physics
