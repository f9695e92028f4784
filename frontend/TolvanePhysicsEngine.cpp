/*
 * Runs a small Chipmunk world and copies its motion onto sprites. initChipmunkDefaultValues has to
 * come first, because without a space the add, update and draw work is skipped. Shapes are added
 * next, then startSimulation sizes the hash from their counts and starts the timer. Each timer
 * call applies drag and steps the space, and draw moves the sprites afterwards. A shape's user
 * data is read as a CCSprite pointer, so it must hold that or null.
 */
#include "TolvanePhysicsEngine.h"

#include "CCScheduler.h"
#include "CCSprite.h"
#include "GameAppDelegate.h"
#include "GameConfiguration.h"
#include "PhysicsAdapter.h"
#include "TolvanePhysicsConstraint.h"

#include <algorithm>
#include <cmath>

TolvanePhysicsConstraint* TolvanePhysicsConstraint::constraint()
{
    return made<TolvanePhysicsConstraint>([](TolvanePhysicsConstraint*) { return true; });
}

TolvanePhysicsEngine::~TolvanePhysicsEngine()
{
    // The scheduler holds its targets, so no timer is left by now.
    // Constraints, shapes and bodies go before the space; the static body is
    // the space's own.
    physics::freeSpace(space_);
}

bool TolvanePhysicsEngine::init()
{
    if (!CCNode::init()) return false;
    dynamicBodies_.clear();
    isSimulationRunning_ = false;
    return true;
}

void TolvanePhysicsEngine::initChipmunkDefaultValues()
{
    // A second call keeps the existing space and its bodies, and does not read the settings again.
    if (space_) return;
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    PlistDictionary* ground = app ? app->levelGroundConfig() : nullptr;
    kCpSpaceStepCount_ = unsigned(cfgBounded(ground, configrange::kCpSpaceStepCount));
    kSpaceElasticIterations_ =
        unsigned(cfgBounded(ground, configrange::kSpaceElasticIterations));  // the library has none
    // A configured 10 gives 30 solver iterations.
    kSpaceInterations_ = unsigned(cfgBounded(ground, configrange::kSpaceInterations)) * 3;
    kSpaceDamping_ = kDamping;
    kGravity_x_ = cfgFloat(ground, "kGravity_x");
    kGravity_y_ = cfgFloat(ground, "kGravity_y");
    windFluidResistanceCoefficient_ = cfgFloat(ground, "windFluidResistanceCoefficient") * 10;
    space_ = physics::newSpace();
    staticBody_ = physics::staticBody(space_);
    physics::setIterations(space_, int(kSpaceInterations_), "kSpaceInterations");
    // Chipmunk's damping is the share of velocity kept per second, so 0.01 leaves about 1 percent
    // after a second, before drag is counted.
    physics::setDamping(space_, kSpaceDamping_, "damping");
    physics::setGravity(space_, cpv(kGravity_x_, kGravity_y_), "kGravity");
    // Bodies at rest for 5 seconds may fall asleep. The drag and draw loops visit awake ones only,
    // so a sleeping sign's sprite stays where it was last put.
    physics::setSleepTimeThreshold(space_, 5.0);
}

void TolvanePhysicsEngine::updateChipmunkHashValues()
{
    if (!space_) return;
    // The counts are passed times ten, so 4 static shapes give 40. Shapes added later are not
    // reflected until this runs again.
    physics::useSpatialHashes(space_, 1000, int(staticShapeCount_) * 10, 3000, int(dynamicShapeCount_) * 10);
}

void TolvanePhysicsEngine::startSimulation()
{
    if (isSimulationRunning_) return;
    updateChipmunkHashValues();
    isSimulationRunning_ = true;
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    // If the app is already paused, the timer is registered as paused and does not step the signs
    // yet.
    CCScheduler::sharedScheduler()->scheduleSelector(CC_SELECTOR(&TolvanePhysicsEngine::update), this, 1.0f / 60,
                                                     app && app->isPaused());
}

void TolvanePhysicsEngine::stopSimulation()
{
    if (!isSimulationRunning_) return;
    // Needed before the engine can be destroyed, as the scheduler holds it while the timer is
    // registered.
    CCScheduler::sharedScheduler()->unscheduleSelector(CC_SELECTOR(&TolvanePhysicsEngine::update), this);
    isSimulationRunning_ = false;
}

void TolvanePhysicsEngine::chipmunkAddStaticShape(cpShape* shape)
{
    if (!space_ || !shape) return;
    physics::addStaticShape(space_, shape);
    ++staticShapeCount_;
}

void TolvanePhysicsEngine::chipmunkAddShape(cpShape* shape)
{
    if (!space_ || !shape) return;
    physics::addShape(space_, shape);
    ++dynamicShapeCount_;
}

void TolvanePhysicsEngine::chipmunkAddDynamicBody(cpBody* body)
{
    if (!space_ || !body) return;
    physics::addBody(space_, body);
    dynamicBodies_.push_back(body);
}

void TolvanePhysicsEngine::updateWindResistanceOnAllBodies()
{
    if (!space_) return;
    const float c = windFluidResistanceCoefficient_;
    physics::eachAwakeDynamicBody(space_, [c](cpBody* body) {
        const cpFloat m = cpBodyGetMass(body);
        const cpVect v = cpBodyGetVelocity(body);
        // The minus sign and the absolute value make the force oppose the motion on each axis:
        // mass 2, velocity -3 and c 0.5 give 2 * 3 * 3 * 0.5 = 9, pushing towards positive x.
        physics::setForce(body, cpv(m * -v.x * std::fabs(v.x) * c, m * -v.y * std::fabs(v.y) * c));
    });
}

void TolvanePhysicsEngine::update(float dt)
{
    // The step count stays 0 until the settings or setStepCount provide one.
    if (!space_ || kCpSpaceStepCount_ == 0) return;
    // Sub-steps as long as at 60 frames a second, as the race's.
    const physics::SubSteps steps = physics::subStepsForFrame(dt, kCpSpaceStepCount_, kMaxSubStep);
    for (unsigned i = 0; i < steps.count; ++i) {
        // Repeated for each sub-step because the drag depends on the velocity the previous one
        // left.
        updateWindResistanceOnAllBodies();
        physics::step(space_, steps.length);
    }
}

void TolvanePhysicsEngine::draw()
{
    if (space_) {
        physics::eachAwakeDynamicShape(space_, [](cpShape* shape) {
            auto* sprite = static_cast<CCSprite*>(cpShapeGetUserData(shape));
            // Shapes without a picture still collide but have nothing to move.
            if (!sprite) return;
            cpBody* body = cpShapeGetBody(shape);
            const cpVect p = cpBodyLocalToWorld(body, cpvzero);
            sprite->setPosition(CGPointMake(float(p.x), float(p.y)));
            // Chipmunk angles are radians growing counter-clockwise, sprite rotation is degrees
            // growing clockwise: 0.5 rad becomes about -28.65.
            sprite->setRotation(float(-cpBodyGetAngle(body) * 57.29578));
        });
    }
    CCNode::draw();
}
