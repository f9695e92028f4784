#include "LevelStaticObjects.h"

#include "GameConfiguration.h"
#include "GameNode.h"
#include "LevelVertices.h"
#include "PhysicsAdapter.h"
#include "Support/GameAppDelegate.h"
#include "CCSpriteFrameCache.h"
#include "LevelContainer.h"
#include "TolvaneSpriteBatchNode.h"

#include <algorithm>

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
    // The race looks its shapes up in a spatial hash (the game node sets its
    // size once every shape is in); the ground goes straight into one. The
    // space's first index, a bounding-box tree, fed the ground in track order
    // grows into a chain as deep as the track is long, which made adding the
    // ground cost the square of its length, only to be copied out and thrown
    // away. The hash hands its shapes on in the order they were added, as the
    // tree does, so the race's final index and its physics are the same.
    const std::uint32_t shapes = std::min<std::uint32_t>(physicsVertsTotalCount_ / 2, 1u << 24);
    physics::useSpatialHash(space, 1000, static_cast<int>(10 * shapes));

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

// ---- Start and finish ------------------------------------------------------

namespace {

// The lamp frames, in the order of the names below: green, the three
// yellows (3, 2, 1) and red.
constexpr const char* kLampFrames[5] = {"startLightGreen.png", "startLightRed3.png", "startLightRed2.png",
                                        "startLightRed1.png", "startLightRed.png"};
constexpr const char* kLampNames[2][5] = {{"green1", "yellow1_3", "yellow1_2", "yellow1_1", "red1"},
                                          {"green2", "yellow2_3", "yellow2_2", "yellow2_1", "red2"}};
// Which lamp (index into the lists above) a state lights.
constexpr int kLitLampOfState[6] = {-1, 4, 3, 2, 1, 0};

// A smoothed sprite of a frame of the loaded sheets, or nullptr when the
// frame is missing.
TolvaneSprite* frameSprite(const std::string& name)
{
    CCSpriteFrame* frame = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name);
    return frame ? TolvaneSprite::spriteWithSpriteFrame<TolvaneSprite>(frame) : nullptr;
}

// The pole and the signs are drawn six times their frame.
void scaleBy6(CCNode* node)
{
    node->setScaleX(node->scaleX() * 6);
    node->setScaleY(node->scaleY() * 6);
}

// A node of the equipment sheet goes into its batch; without one, into the
// container.
void addToBatchOr(CCNode* batch, CCNode* container, CCNode* child, int z)
{
    if (batch)
        batch->addChild(child, z);
    else if (container)
        container->addChild(child, z);
}

}  // namespace

TolvaneSprite* LevelStaticObjects::startLight(const std::string& name) const
{
    for (const auto& [key, lamp] : startLights_)
        if (key == name) return lamp;
    return nullptr;
}

void LevelStaticObjects::addStartAndFinishLine()
{
    // The poles and signs stand on the road's far and near edges: entry 1
    // of the middle layers. Without it there is nothing to stand on.
    PlistArray* middle = cfgArray(groundTypeEntry(), "layersMiddle");
    if (!middle || middle->count() < 2 || !levelVertices_ || !levelContainer_) return;
    PlistDictionary* road = middle->dictionaryAtIndex(1);
    const float zFar = cfgFloat(road, "bottomZ");
    const float zNear = cfgFloat(road, "topZ");
    const CGPoint S = levelVertices_->vehicleStartPoint();
    const CGPoint F = levelVertices_->finishPoint();
    startLights_.clear();
    CCNode* equipment = batchSpriteTrackEquipment_;

    struct Pole {
        float poleZ, lampZ;
        int lampOrder;
    };
    const Pole poles[2] = {{zFar, zFar + 2, 1}, {zNear + 1, zNear + 2, 10}};
    for (int p = 0; p < 2; ++p) {
        TolvaneSprite* pole = frameSprite("startLightTall.png");
        if (!pole) continue;
        pole->setAnchorPoint(CGPointMake(0.5f, 0));
        pole->setPosition(CGPointMake(S.x + 1050, S.y + 20));
        scaleBy6(pole);
        pole->setVertexZ(poles[p].poleZ);
        for (int l = 0; l < 5; ++l) {
            TolvaneSprite* lamp = frameSprite(kLampFrames[l]);
            if (!lamp) continue;
            // The lamps' depth is a world depth. A batch places each sprite
            // at its own depth; outside a batch a child's depth adds to its
            // parent's, so the far pole's lamps take the difference.
            lamp->setVertexZ(p == 0 ? poles[p].lampZ - poles[p].poleZ : poles[p].lampZ);
            pole->addChild(lamp, poles[p].lampOrder);
            startLights_.emplace_back(kLampNames[p][l], lamp);
        }
        // The far pole stands in front of the foreground rocks' batch; the
        // near one is drawn with the equipment.
        if (p == 0)
            levelContainer_->addChild(pole, 105);
        else
            addToBatchOr(equipment, levelContainer_, pole, 0);
    }

    // A sign on each edge of the road at the start and at the finish.
    struct Sign {
        CGPoint at;
        float z;
        bool nearEdge;
    };
    for (const Sign& s : {Sign{S, zFar, false}, Sign{S, zNear + 10, true}, Sign{F, zFar, false},
                          Sign{F, zNear + 10, true}}) {
        TolvaneSprite* sign = frameSprite("startFinishSign.png");
        if (!sign) continue;
        sign->setAnchorPoint(CGPointMake(0.5f, 0));
        scaleBy6(sign);
        sign->setPosition(s.at);
        sign->setVertexZ(s.z);
        if (s.nearEdge)
            addToBatchOr(equipment, levelContainer_, sign, 0);
        else
            levelContainer_->addChild(sign, 105);
    }
}

void LevelStaticObjects::setStartLight(unsigned state)
{
    if (state < 1 || state > 5) return;
    const int lit = kLitLampOfState[state];
    for (const auto& names : kLampNames)
        for (int l = 0; l < 5; ++l)
            if (TolvaneSprite* lamp = startLight(names[l])) lamp->setVisible(l == lit);
}

void LevelStaticObjects::addRedDotsToCrevasVerticies()
{
    if (!batchSpriteForeground_ || !groundCoverVerts_ || !groundCoverType_) return;
    for (std::int32_t i = 0; i < totalGroundCoverVerts_; ++i) {
        if (groundCoverType_[i] != LevelVertices::kCrevasseFloor) continue;
        TolvaneSprite* dot = frameSprite("redDot-10x10.png");
        if (!dot || dot->texture() != batchSpriteForeground_->texture()) continue;
        dot->setPosition(groundCoverVerts_[i]);
        batchSpriteForeground_->addChild(dot, 15);
    }
}
