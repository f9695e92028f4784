#include "LevelStaticObjects.h"

#include "GameConfiguration.h"
#include "GameNode.h"
#include "LevelVertices.h"
#include "PhysicsAdapter.h"
#include "Support/GameAppDelegate.h"

LevelStaticObjects::GroundKind LevelStaticObjects::groundKindForVertexType(std::int32_t vertexType)
{
    // Plain and rock ground is what the wheels, rider, rag dolls and cannon
    // ball react to (type 3); a deep crevasse's floor is its own type (17);
    // group 4 keeps the ground apart from the vehicle's group 2.
    switch (vertexType) {
    case LevelVertices::kPlain:
    case LevelVertices::kRock:
        return {3, 4};
    case LevelVertices::kCrevasseFloor:
        return {17, 4};
    case 4:
        return {0, 4};
    default:
        return {0, 0};
    }
}

void LevelStaticObjects::createRaceTrackGroundPhysics()
{
    cpSpace* space = game_ ? game_->space() : nullptr;
    if (!space || !levelVertices_ || physicsVertsTotalCount_ < 3) return;
    const std::vector<std::int32_t>& types = levelVertices_->physicsVertType();
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    PlistDictionary* ground = app ? app->levelGroundConfig() : nullptr;
    const float elasticity = cfgFloat(ground, "elasticityOfGround");
    const float friction = cfgFloat(ground, "frictionOfGround");
    cpBody* world = game_->getWorldStaticBody();

    // Even vertices are the surface, odd ones the bottom 20000 lower: one
    // shape per neighbouring pair of surface points, hanging 1000 deep.
    for (std::uint32_t i = 2; i < physicsVertsTotalCount_; i += 2) {
        const CGPoint a = physicsVerts_[i - 2];
        const CGPoint b = physicsVerts_[i];
        const cpVect quad[4] = {cpv(a.x, a.y), cpv(b.x, b.y), cpv(b.x, b.y - kGroundShapeDepth),
                                cpv(a.x, a.y - kGroundShapeDepth)};
        cpShape* shape = physics::newPolyShape(world, 4, quad, cpvzero, "ground");
        if (!shape) continue;
        const GroundKind kind = groundKindForVertexType(i < types.size() ? types[i] : 0);
        cpShapeSetCollisionType(shape, kind.collisionType);
        physics::setShapeGroup(shape, kind.group);
        physics::setElasticity(shape, elasticity, "elasticityOfGround");
        physics::setFriction(shape, friction, "frictionOfGround");
        game_->chipmunkAddStaticShape(shape);
    }
}
