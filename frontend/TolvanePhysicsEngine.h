#pragma once

#include "CCNode.h"

#include <chipmunk/chipmunk.h>

#include <vector>

// A small physics world of its own for the location panel's swinging signs:
// it steps its space on a 1/60 s timer in a configured number of sub-steps,
// applies a quadratic drag before each sub-step, and puts every sprite
// carried by a shape on its body when it draws.
class TolvanePhysicsEngine : public CCNode {
public:
    ~TolvanePhysicsEngine() override;
    bool init() override;
    // The space from the "LevelGround" section (iterations tripled, damping
    // 0.01, drag ten times the configured coefficient).
    void initChipmunkDefaultValues();
    // One spatial hash sized from the shapes added so far.
    void updateChipmunkHashValues();
    void startSimulation();
    void stopSimulation();
    bool isSimulationRunning() const { return isSimulationRunning_; }
    void chipmunkAddStaticShape(cpShape* shape);
    void chipmunkAddShape(cpShape* shape);
    void chipmunkAddDynamicBody(cpBody* body);
    // Sets (not adds) each awake body's force to m * -v|v| * c per axis.
    void updateWindResistanceOnAllBodies();
    // Sub-steps as long as at 60 frames a second (physics::subStepsForFrame),
    // each at most 0.01 s; no time is carried over.
    void update(float dt);
    void draw() override;

    cpSpace* space() const { return space_; }
    // The space's own static body: the fixed end of the joints.
    cpBody* staticBody() const { return staticBody_; }
    unsigned staticShapeCount() const { return staticShapeCount_; }
    unsigned dynamicShapeCount() const { return dynamicShapeCount_; }
    unsigned kCpSpaceStepCount() const { return kCpSpaceStepCount_; }
    void setStepCount(unsigned n) { kCpSpaceStepCount_ = n; }
    float dragCoefficient() const { return windFluidResistanceCoefficient_; }
    const std::vector<cpBody*>& dynamicBodies() const { return dynamicBodies_; }

    static constexpr float kMaxSubStep = 0.01f;
    static constexpr float kDamping = 0.01f;

private:
    cpSpace* space_ = nullptr;
    cpBody* staticBody_ = nullptr;
    unsigned staticShapeCount_ = 0;
    unsigned dynamicShapeCount_ = 0;
    unsigned kCpSpaceStepCount_ = 0;
    unsigned kSpaceElasticIterations_ = 0;
    unsigned kSpaceInterations_ = 0;
    float kSpaceDamping_ = 0;
    float kGravity_x_ = 0;
    float kGravity_y_ = 0;
    float windFluidResistanceCoefficient_ = 0;
    std::vector<cpBody*> dynamicBodies_;
    bool isSimulationRunning_ = false;
};
