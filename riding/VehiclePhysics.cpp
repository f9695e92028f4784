/*
 * Builds the motorbike's physics from the "vehicle2" configuration entry: bodies with their
 * shapes, further circles on those bodies, then the joints, springs and motors between them. Setup
 * must run in that order, because shapes and constraints refer to bodies by name through the
 * shared holder tables. Lengths and masses are multiplied by one vehicle scale, and positions are
 * counted from the level's start point. An entry with unusable numbers or an unknown body is
 * logged and left out while the rest is still built, so a part may be absent and lookups by name
 * may give null.
 */
#include "VehiclePhysics.h"

#include "GameConfiguration.h"
#include "GameNode.h"
#include "LevelManagement/LevelContainer.h"
#include "LevelManagement/LevelVertices.h"
#include "Log.h"
#include "PhysicsAdapter.h"
#include "PlistDictionary.h"
#include "Support/GameAppDelegate.h"

#include <cmath>
#include <initializer_list>

PlistDictionary* dataDrivenVehicleEntry()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    return app ? cfgDict(app->vehicleConfig(), "vehicle2") : nullptr;
}

namespace {

// The entry's number under `key`, or nothing (logged) when it is not finite:
// the physics library would stop the process on it.
bool finiteValue(const PlistDictionary* entry, const std::string& name, const char* key, float& out)
{
    // Written even when the number is not finite, so callers must go by the result and not by the
    // value.
    out = cfgFloat(entry, key);
    if (std::isfinite(out)) return true;
    CCLog("vehicle2: %s: %s is not a finite number; left out", name.c_str(), key);
    return false;
}

// Every key of `keys` finite, each multiplied by `scale`, into `out` in order.
bool finiteValues(const PlistDictionary* entry, const std::string& name, std::initializer_list<const char*> keys,
                  float scale, float* out)
{
    // Stops at the first bad key, with the earlier values already written and scaled. The caller's
    // array needs room for one float per key.
    for (const char* key : keys) {
        if (!finiteValue(entry, name, key, *out)) return false;
        *out++ *= scale;
    }
    return true;
}

void applySurface(cpShape* shape, const PlistDictionary* entry)
{
    physics::setElasticity(shape, cfgFloat(entry, "elasticity"), "elasticity");
    physics::setFriction(shape, cfgFloat(entry, "friction"), "friction");
    // Shapes sharing a non-zero group do not collide with each other, which lets overlapping parts
    // of the bike pass through one another. With all categories open, the group is the only filter
    // set here.
    cpShapeSetFilter(shape, cpShapeFilterNew(static_cast<cpGroup>(cfgUnsigned(entry, "collisionGroup")),
                                             CP_ALL_CATEGORIES, CP_ALL_CATEGORIES));
    cpShapeSetCollisionType(shape, static_cast<cpCollisionType>(cfgUnsigned(entry, "collisionType")));
}

// Turns away zero, negative, infinite and NaN values alike.
bool usable(cpFloat v) { return std::isfinite(v) && v > 0; }

}  // namespace

bool VehiclePhysics::initWithGame(GameNode* game)
{
    game_ = game;
    return true;
}

void VehiclePhysics::setupVehicleForTrack()
{
    LevelContainer* level = game_ ? game_->levelContainer() : nullptr;
    LevelVertices* store = level ? level->levelVertices() : nullptr;
    vehicleStartPoint_ = store ? store->vehicleStartPoint() : CGPointZero;
    PlistDictionary* entry = dataDrivenVehicleEntry();
    physicsConfig_ = cfgDict(entry, "physics");
    vehicleScale_ = cfgFloat(entry, "scale");
    // A scale of 0 makes each mass 0, so initBodies leaves out every body, and the shapes and
    // constraints then find nothing to attach to.
    if (!std::isfinite(vehicleScale_)) vehicleScale_ = 0;
    // The tables are emptied first so that no name from an earlier setup can be found while the
    // new parts are joined.
    bodies_.clear();
    constraints_.clear();
    initBodies();
    initAdditionalShapes();
    initConstraints();
}

cpBody* VehiclePhysics::bodyNamed(const std::string& name) const
{
    ChipmunkBody* holder = bodies_.find(name);
    return holder ? holder->body() : nullptr;
}

// An additional shape is held under its own name together with the body it sits on, so bodyNamed
// also answers to a shape's name.
void VehiclePhysics::holdBody(const std::string& name, cpBody* body, cpShape* shape)
{
    bodies_.set(name, made<ChipmunkBody>([&](ChipmunkBody* holder) {
                    holder->setBody(body);
                    holder->setShape(shape);
                }));
}

void VehiclePhysics::initBodies()
{
    PlistDictionary* list = cfgDict(physicsConfig_, "vehicleBodyPhysics");
    if (!game_ || !list) return;
    const float s = vehicleScale_;
    const float startOffsetY = cfgFloat(physicsConfig_, "startOffsetY") * s;
    for (const std::string& name : list->allKeys()) {
        PlistDictionary* entry = list->dictionaryForKey(name);
        if (!entry) continue;
        float mass = 0, initial[2] = {};
        if (!finiteValue(entry, name, "mass", mass) || !finiteValues(entry, name, {"initialX", "initialY"}, s, initial))
            continue;
        mass *= s;
        // The presence of "radius" alone decides the form: with it the body is a circle, otherwise
        // a box that needs "length" and "height".
        const bool circle = entry->hasKey("radius");
        float size[2] = {};
        cpFloat moment = 0;
        if (circle) {
            float inertiaScale = 0;
            if (!finiteValues(entry, name, {"radius"}, s, size) || !finiteValue(entry, name, "inertiaScale", inertiaScale))
                continue;
            // inertiaScale changes only the resistance to turning: a mass of 2 with a scale of 1.5
            // counts as 3 here, while the body itself still weighs 2.
            moment = physics::momentForCircle(static_cast<cpFloat>(mass) * inertiaScale, 0, size[0], cpvzero);
        } else {
            if (!finiteValues(entry, name, {"length", "height"}, s, size)) continue;
            moment = physics::momentForBox(mass, size[0], size[1]);
        }
        // Tested after scaling and before anything is created, so a rejected entry leaves nothing
        // behind in the space.
        if (!usable(mass) || !usable(moment)) {
            CCLog("vehicle2: body %s has mass %g and moment %g; left out", name.c_str(), static_cast<double>(mass),
                  static_cast<double>(moment));
            continue;
        }
        cpBody* body = physics::newBody(mass, moment, name.c_str());
        // With the start at (100, 200), a scale of 2, initialX 5, initialY 3 and startOffsetY 10,
        // the body lands at (110, 226).
        physics::setPosition(body, cpv(vehicleStartPoint_.x + initial[0], vehicleStartPoint_.y + initial[1] + startOffsetY));
        cpShape* shape = circle ? physics::newCircleShape(body, size[0], cpvzero, name.c_str())
                                : physics::newBoxShape(body, size[0], size[1], name.c_str());
        applySurface(shape, entry);
        game_->chipmunkAddDynamicBody(body);
        game_->chipmunkAddShape(shape);
        holdBody(name, body, shape);
        if (name == "mainBody") vehicleMainBody_ = body;
    }
}

void VehiclePhysics::initAdditionalShapes()
{
    PlistDictionary* list = cfgDict(physicsConfig_, "additionalShapes");
    if (!game_ || !list) return;
    for (const std::string& name : list->allKeys()) {
        PlistDictionary* entry = list->dictionaryForKey(name);
        if (!entry) continue;
        // A body that initBodies left out takes its additional shapes with it.
        cpBody* body = bodyNamed(cfgString(entry, "bodyName"));
        if (!body) {
            CCLog("vehicle2: shape %s is on body \"%s\", which does not exist; left out", name.c_str(),
                  cfgString(entry, "bodyName").c_str());
            continue;
        }
        float v[3] = {};
        if (!finiteValues(entry, name, {"radius", "offsetX", "offsetY"}, vehicleScale_, v)) continue;
        // The offset is in the body's own coordinates, so the circle moves and turns with the
        // body.
        cpShape* shape = physics::newCircleShape(body, v[0], cpv(v[1], v[2]), name.c_str());
        applySurface(shape, entry);
        game_->chipmunkAddShape(shape);
        holdBody(name, body, shape);
    }
}

void VehiclePhysics::initConstraints()
{
    PlistDictionary* list = cfgDict(physicsConfig_, "constraints");
    cpSpace* space = game_ ? game_->space() : nullptr;
    if (!space || !list) return;
    const float s = vehicleScale_;
    for (const std::string& name : list->allKeys()) {
        PlistDictionary* entry = list->dictionaryForKey(name);
        if (!entry) continue;
        cpBody* a = bodyNamed(cfgString(entry, "bodyA"));
        cpBody* b = bodyNamed(cfgString(entry, "bodyB"));
        if (!a || !b) {
            CCLog("vehicle2: constraint %s joins \"%s\" and \"%s\", which are not both bodies; left out", name.c_str(),
                  cfgString(entry, "bodyA").c_str(), cfgString(entry, "bodyB").c_str());
            continue;
        }
        const std::string type = cfgString(entry, "type");
        // v takes lengths, which grow with the vehicle scale; k takes stiffness, damping, rates
        // and forces, which are read with a factor of 1.
        float v[6] = {}, k[3] = {};
        cpConstraint* c = nullptr;
        if (type == "groove") {
            // The groove is a line fixed to body A, along which the mount point of body B can
            // slide.
            if (finiteValues(entry, name,
                             {"bodyAGrooveStartX", "bodyAGrooveStartY", "bodyAGrooveEndX", "bodyAGrooveEndY",
                              "bodyBMountPointX", "bodyBMountPointY"},
                             s, v))
                c = cpGrooveJointNew(a, b, cpv(v[0], v[1]), cpv(v[2], v[3]), cpv(v[4], v[5]));
        } else if (type == "spring") {
            if (finiteValues(entry, name,
                             {"bodyAMountPointX", "bodyAMountPointY", "bodyBMountPointX", "bodyBMountPointY", "restLength"},
                             s, v) &&
                finiteValues(entry, name, {"kConstanant", "kDamping"}, 1, k))
                c = cpDampedSpringNew(a, b, cpv(v[0], v[1]), cpv(v[2], v[3]), v[4], k[0], k[1]);
        } else if (type == "pin") {
            // A pin joint takes its length from the distance between the two mount points at this
            // moment, so the bodies must already be in their starting positions.
            if (finiteValues(entry, name, {"bodyAMountPointX", "bodyAMountPointY", "bodyBMountPointX", "bodyBMountPointY"},
                             s, v))
                c = cpPinJointNew(a, b, cpv(v[0], v[1]), cpv(v[2], v[3]));
        } else if (type == "simpleMotor") {
            // All three numbers must be finite, though only the rate goes in here; the two limits
            // are set through the holder below.
            if (finiteValues(entry, name, {"rate", "maxForce", "maxRate"}, 1, k)) c = cpSimpleMotorNew(a, b, k[0]);
        } else {
            CCLog("vehicle2: constraint %s has the unknown type \"%s\"; left out", name.c_str(), type.c_str());
        }
        // Null after an unknown type as well as after a bad number; both have been logged by now.
        if (!c) continue;
        physics::addConstraint(space, c);
        constraints_.set(name, made<ChipmunkConstraint>([&](ChipmunkConstraint* holder) {
                             holder->setConstraint(c);
                             // For a spring k[1] holds the damping, and for grooves and pins it is
                             // 0, so without this test those values would be set as a maximum
                             // force.
                             if (type != "simpleMotor") return;
                             holder->setMaxForce(k[1]);
                             holder->setMaxRate(k[2]);
                         }));
    }
}
