#pragma once

#include "CGGeometry.h"
#include "Object.h"
#include "RefPtr.h"

#include <chipmunk/chipmunk.h>

#include <string>
#include <utility>
#include <vector>

class GameNode;
#include "PlistArray.h"
#include "PlistDictionary.h"

// A body and one of its shapes, held by name (neither owned: the gameplay
// layer's space frees them).
class ChipmunkBody : public Object {
public:
    cpBody* body() const { return body_; }
    void setBody(cpBody* body) { body_ = body; }
    cpShape* shape() const { return shape_; }
    void setShape(cpShape* shape) { shape_ = shape; }

private:
    cpBody* body_ = nullptr;
    cpShape* shape_ = nullptr;
};

// A joint or motor held by name, with the limits a motor was described with
// (kept here only: the motor itself keeps the library's default limit).
class ChipmunkConstraint : public Object {
public:
    cpConstraint* constraint() const { return constraint_; }
    void setConstraint(cpConstraint* c) { constraint_ = c; }
    float maxForce() const { return maxForce_; }
    void setMaxForce(float f) { maxForce_ = f; }
    float maxRate() const { return maxRate_; }
    void setMaxRate(float r) { maxRate_ = r; }

private:
    cpConstraint* constraint_ = nullptr;
    float maxForce_ = 0;
    float maxRate_ = 0;
};

// A name-to-holder list in the order the description gives the names.
template <class T>
class NamedList {
public:
    T* find(const std::string& name) const
    {
        for (const auto& [key, value] : items_)
            if (key == name) return value.get();
        return nullptr;
    }
    void set(const std::string& name, T* value)
    {
        for (auto& [key, held] : items_)
            if (key == name) {
                held = value;
                return;
            }
        items_.emplace_back(name, RefPtr<T>(value));
    }
    void clear() { items_.clear(); }
    std::size_t size() const { return items_.size(); }
    const std::vector<std::pair<std::string, RefPtr<T>>>& items() const { return items_; }

private:
    std::vector<std::pair<std::string, RefPtr<T>>> items_;
};

// The bodies, extra shapes and joints of a vehicle described entirely by the
// "Vehicles" -> "vehicle2" entry, built into the gameplay layer's space at
// the level's vehicle start point. Every length, offset, mount point and
// mass is multiplied by the entry's scale; spring stiffness and damping are
// not. Values the physics library would stop the process on are refused
// here, with a log line, before it sees them.
class VehiclePhysics : public Object {
public:
    bool initWithGame(GameNode* game);
    void setupVehicleForTrack();
    void initBodies();
    void initAdditionalShapes();
    void initConstraints();

    NamedList<ChipmunkBody>& bodies() { return bodies_; }
    NamedList<ChipmunkConstraint>& constraints() { return constraints_; }
    cpBody* vehicleMainBody() const { return vehicleMainBody_; }
    void setVehicleMainBody(cpBody* body) { vehicleMainBody_ = body; }
    float vehicleScale() const { return vehicleScale_; }
    CGPoint vehicleStartPoint() const { return vehicleStartPoint_; }

private:
    cpBody* bodyNamed(const std::string& name) const;
    void holdBody(const std::string& name, cpBody* body, cpShape* shape);

    NamedList<ChipmunkBody> bodies_;
    NamedList<ChipmunkConstraint> constraints_;
    GameNode* game_ = nullptr;  // not retained
    RefPtr<PlistDictionary> physicsConfig_;
    float vehicleScale_ = 0;
    CGPoint vehicleStartPoint_;
    cpBody* vehicleMainBody_ = nullptr;
};

// The "vehicle2" entry of the "Vehicles" section the application holds
// (nullptr when there is none).
PlistDictionary* dataDrivenVehicleEntry();
