#include "GameplayTestSupport.h"

#include <gtest/gtest.h>

#include <GLES/gl.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace {

using gameplaytest::GameplayFixture;

class GroundShapes : public GameplayFixture {};

struct ReadShape {
    unsigned type;
    unsigned group;
    std::set<std::pair<double, double>> corners;
};

std::vector<ReadShape> staticShapes(cpSpace* space)
{
    std::vector<ReadShape> out;
    cpSpaceEachShape(
        space,
        [](cpShape* shape, void* data) {
            if (cpBodyGetType(cpShapeGetBody(shape)) != CP_BODY_TYPE_STATIC) return;
            ReadShape r{unsigned(cpShapeGetCollisionType(shape)), unsigned(physics::shapeGroup(shape)), {}};
            for (int i = 0; i < cpPolyShapeGetCount(shape); ++i) {
                const cpVect v = cpPolyShapeGetVert(shape, i);
                r.corners.insert({v.x, v.y});
            }
            static_cast<std::vector<ReadShape>*>(data)->push_back(r);
        },
        &out);
    return out;
}

// The ground read back from the space: one shape per pair of neighbouring
// surface points, hanging 1000 deep, typed by the right-hand point.
TEST_F(GroundShapes, EachPairOfSurfacePointsGivesOneShapeOfTheRightTypeAndGroup)
{
    // Vertex type -> (collision type, group); 0 group = none.
    const std::map<int, std::pair<unsigned, unsigned>> table = {
        {0, {3, 4}}, {1, {17, 4}}, {2, {3, 4}}, {3, {0, 0}}, {4, {0, 4}}, {5, {0, 0}}};
    struct Fixture {
        const char* track;
        bool hasRock;
        bool hasCrevasseFloor;
    };
    for (Fixture f : {Fixture{"tracks/rockground", true, false}, Fixture{"tracks/crevasse_deep", false, true},
                      Fixture{"tracks/crevasse_shallow", false, false}}) {
        SCOPED_TRACE(f.track);
        useTrack(f.track);
        GameNode* game = buildRace();
        ASSERT_NE(game, nullptr);
        LevelVertices* store = game->levelContainer()->levelVertices();
        const std::uint32_t total = store->physicsVertsTotalCount();
        const auto& verts = store->physicsVerts();
        const auto& types = store->physicsVertType();
        std::vector<ReadShape> shapes = staticShapes(game->space());
        ASSERT_EQ(shapes.size(), total / 2 - 1);
        EXPECT_EQ(game->staticShapeCount(), shapes.size());

        // Match each pair's corners to a shape; its type and group follow
        // the right-hand vertex.
        std::multiset<std::pair<unsigned, unsigned>> want, got;
        for (const ReadShape& s : shapes) got.insert({s.type, s.group});
        bool sawRock = false, sawFloor = false;
        for (std::uint32_t i = 2; i < total; i += 2) {
            const auto kind = table.at(types[i]);
            want.insert(kind);
            sawRock |= types[i] == 2;
            sawFloor |= kind.first == 17;
            const CGPoint a = verts[i - 2], b = verts[i];
            // The library keeps the hull: a vertical pair (the same x) gives
            // a two-cornered shape from the top point to the lowest.
            const std::set<std::pair<double, double>> quad = {
                {a.x, a.y}, {b.x, b.y}, {b.x, b.y - 1000.0}, {a.x, a.y - 1000.0}};
            const auto top = std::make_pair(double(a.y > b.y ? a.x : b.x), double(std::max(a.y, b.y)));
            const auto bottom = std::make_pair(double(a.y > b.y ? b.x : a.x), std::min(a.y, b.y) - 1000.0);
            const bool found = std::any_of(shapes.begin(), shapes.end(), [&](const ReadShape& s) {
                const bool inside = std::includes(quad.begin(), quad.end(), s.corners.begin(), s.corners.end());
                return inside && s.corners.count(top) && s.corners.count(bottom) &&
                       (a.x == b.x || s.corners.size() == 4) && s.type == kind.first && s.group == kind.second;
            });
            EXPECT_TRUE(found) << "no shape for surface points " << i - 2 << " and " << i;
        }
        EXPECT_EQ(got, want);
        EXPECT_EQ(sawRock, f.hasRock);
        EXPECT_EQ(sawFloor, f.hasCrevasseFloor);
        // Bottom vertices (20000 down) are never corners.
        for (const ReadShape& s : shapes)
            for (const auto& c : s.corners)
                for (std::uint32_t i = 1; i < total; i += 2)
                    EXPECT_FALSE(c.first == verts[i].x && c.second == verts[i].y);
        dropScene();
    }
}

TEST_F(GroundShapes, FewerThanThreeVerticesGiveNoGroundAndThreeOrFourGiveOne)
{
    for (std::uint32_t count : {2u, 3u, 4u}) {
        SCOPED_TRACE(count);
        useTrack("gameplay/slope");
        GameNode* game = buildRace();
        ASSERT_NE(game, nullptr);
        cpSpace* space = game->space();
        const int before = physics::shapeCount(space, true);
        RefPtr<LevelVertices> store = LevelVertices::node<LevelVertices>();
        store->setPhysicsVerts({{0, 0}, {0, -20000}, {100, 10}, {100, -19990}});
        store->setPhysicsVertType({0, 0, 1, 1});
        store->setPhysicsVertsTotalCount(count);
        RefPtr<LevelStaticObjects> objects = new LevelStaticObjects;
        objects->release();
        ASSERT_TRUE(objects->initWithLevelVertices(store, nullptr));
        EXPECT_EQ(physics::shapeCount(space, true) - before, count < 3 ? 0 : 1);
        objects = nullptr;
        dropScene();
    }
}

class ContainerHooks : public GameplayFixture {
protected:
    // A child that records whether the clip plane is on while it draws.
    struct Probe : CCNode {
        bool sawClip = false;
        void draw() override { sawClip = glIsEnabled(GL_CLIP_PLANE0); }
    };
};

// After any of the container's hooks the scene's draw state is back: texture
// and texture coordinates on, no buffer bound, counter-clockwise front faces,
// and the clip plane off (it is on only while the container draws).
TEST_F(ContainerHooks, DrawStateIsRestoredAfterTheHooks)
{
    useTrack("gameplay/slope");
    GameNode* game = buildRace();
    ASSERT_NE(game, nullptr);
    LevelContainer* level = game->levelContainer();
    LevelStaticObjects* objects = level->levelStaticObjects();
    ASSERT_TRUE(objects->islevelDrawArraysReady());

    // Four layers with a buffer each, and the builder's three strips.
    const LevelMeshVertex quad[4] = {{0, 0, 0, {255, 0, 0, 255}}, {0, -10, 0, {255, 0, 0, 255}},
                                     {10, 0, 0, {255, 0, 0, 255}}, {10, -10, 0, {255, 0, 0, 255}}};
    for (const char* key : {"layersBack", "layersMiddle", "layersFront", "layersCliffSide"}) {
        LevelLayerRecord layer;
        glGenBuffers(1, &layer.buffer);
        glBindBuffer(GL_ARRAY_BUFFER, layer.buffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        layer.byteSize = sizeof quad;
        layer.vertexCount = 4;
        layer.key = key;
        objects->groundLayerHandle().push_back(layer);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    for (int slot = 0; slot < 3; ++slot) {
        objects->dynamicLevelBuildingVerts()[slot].assign(quad, quad + 4);
        objects->dlbvIndex()[slot] = 4;
    }
    objects->setDrawDynamicLevelBuildingVerts(true);
    auto* probe = new Probe;
    probe->init();
    level->addChild(probe, 10);
    probe->release();
    level->enableClipPlaneWithClipDistance(200000);

    auto expectRestored = [](const char* after) {
        SCOPED_TRACE(after);
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
        GLint buffer = -1, face = 0;
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
        glGetIntegerv(GL_FRONT_FACE, &face);
        EXPECT_EQ(buffer, 0);
        EXPECT_EQ(face, GL_CCW);
        EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    };
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glGetError();
    level->drawBack();
    expectRestored("drawBack");
    level->drawMiddle();
    expectRestored("drawMiddle");
    level->drawFront();
    expectRestored("drawFront");
    level->drawCliff();
    expectRestored("drawCliff");
    level->visit();
    expectRestored("visit");
    EXPECT_TRUE(probe->sawClip) << "the clip plane is on while the container draws";

    // Not ready: the hooks draw no ground, and still restore the state.
    objects->setIslevelDrawArraysReady(false);
    objects->setDrawDynamicLevelBuildingVerts(false);
    level->visit();
    expectRestored("visit, not ready");

    // The teardown deletes the layers' buffers.
    const GLuint first = objects->groundLayerHandle()[0].buffer;
    EXPECT_TRUE(glIsBuffer(first));
    dropScene();
    EXPECT_FALSE(glIsBuffer(first));
}

class DynamicObjects : public GameplayFixture {
protected:
    struct Marker : Character {
        std::string* log = nullptr;
        std::string name;
        void updateCharacterGraphics(float dt) override
        {
            *log += name;
            Character::updateCharacterGraphics(dt);
        }
    };
    Marker* marker(const std::string& name, std::string* log)
    {
        auto* m = new Marker;
        m->init();
        m->name = name;
        m->log = log;
        return autoreleased(m);
    }
};

TEST_F(DynamicObjects, ObjectsUpdateInInsertionOrderAndFocusGoesToOneAtATime)
{
    useTrack("gameplay/slope");
    GameNode* game = buildRace();
    ASSERT_NE(game, nullptr);
    LevelDynamicObjects* objects = game->levelContainer()->levelDynamicObjects();
    // Only the markers: the race's own vehicle, its rag doll, the rivals and
    // the ghost leave the dictionary.
    for (const char* name : {"vehicle", "ragDoll0", "Red Computer", "Yellow Computer", "Ghost"})
        objects->removeObjectForKey(name);
    std::string log;
    for (const char* name : {"c", "a", "b"}) objects->setObject(marker(name, &log), name);
    game->update(1.0f / 60);
    EXPECT_EQ(log, "cab");
    EXPECT_EQ(objects->allKeys(), (std::vector<std::string>{"c", "a", "b"}));

    objects->setCameraFocusOnDynamicObject("a");
    EXPECT_TRUE(objects->objectForKey("a")->hasCameraFocus());
    EXPECT_FALSE(objects->objectForKey("c")->hasCameraFocus());
    objects->objectForKey("a")->setCurrentPoint(CGPointMake(5, 6));
    objects->objectForKey("c")->setCurrentPoint(CGPointMake(-1, -1));
    game->update(1.0f / 60);
    EXPECT_TRUE(CGPointEqualToPoint(objects->cameraFocalPoint(), CGPointMake(5, 6)));

    // A missing name clears every focus and puts the point back at the start.
    objects->setCameraFocusOnDynamicObject("missing");
    for (const char* name : {"a", "b", "c"}) EXPECT_FALSE(objects->objectForKey(name)->hasCameraFocus());
    EXPECT_TRUE(CGPointEqualToPoint(objects->cameraFocalPoint(), game->levelContainer()->getVehicleStartPoint()));
    game->update(1.0f / 60);
    EXPECT_TRUE(CGPointEqualToPoint(objects->cameraFocalPoint(), game->levelContainer()->getVehicleStartPoint()));

    // An object added while the frame runs is updated from the next frame.
    struct Adder : Marker {
        LevelDynamicObjects* objects = nullptr;
        Marker* late = nullptr;
        void updateCharacterGraphics(float dt) override
        {
            if (late) objects->setObject(late, "late");
            late = nullptr;
            Marker::updateCharacterGraphics(dt);
        }
    };
    auto* adder = new Adder;
    adder->init();
    adder->name = "+";
    adder->log = &log;
    adder->objects = objects;
    adder->late = marker("L", &log);
    objects->setObject(adder, "adder");
    adder->release();
    log.clear();
    game->update(1.0f / 60);
    EXPECT_EQ(log, "cab+");
    log.clear();
    game->update(1.0f / 60);
    EXPECT_EQ(log, "cab+L");
}

TEST_F(DynamicObjects, TheGroundPanTurnsAtBothEndsAndDoesNothingWithoutPoints)
{
    useTrack("gameplay/slope");
    GameNode* game = buildRace();
    ASSERT_NE(game, nullptr);
    LevelContainer* level = game->levelContainer();
    LevelDynamicObjects* objects = level->levelDynamicObjects();
    const std::uint32_t n = level->getGroundCoverVertCount();
    ASSERT_GT(n, 2u);
    const CGPoint* cover = level->getGroundCoverVertsPointer();
    objects->cameraFollowGroundCovering();
    EXPECT_TRUE(CGPointEqualToPoint(objects->cameraFocalPoint(), cover[1]));
    for (std::uint32_t i = 2; i < n; ++i) objects->cameraFollowGroundCovering();
    EXPECT_TRUE(CGPointEqualToPoint(objects->cameraFocalPoint(), cover[n - 1]));
    objects->cameraFollowGroundCovering();  // reaches the count: turns, point kept
    EXPECT_EQ(objects->cameraPanDirection(), -1);
    EXPECT_TRUE(CGPointEqualToPoint(objects->cameraFocalPoint(), cover[n - 1]));
    objects->cameraFollowGroundCovering();
    EXPECT_TRUE(CGPointEqualToPoint(objects->cameraFocalPoint(), cover[n - 1]));
    for (std::uint32_t i = n - 1; i > 1; --i) objects->cameraFollowGroundCovering();
    EXPECT_TRUE(CGPointEqualToPoint(objects->cameraFocalPoint(), cover[1]));
    objects->cameraFollowGroundCovering();  // falls from 1 to 0: turns, point kept
    EXPECT_EQ(objects->cameraPanDirection(), 1);
    EXPECT_TRUE(CGPointEqualToPoint(objects->cameraFocalPoint(), cover[1]));
    dropScene();

    // The builder has no ground cover: the pan leaves everything alone, and
    // there is no script parser.
    scene = GameNode::sceneForCustomLevelBuilding();
    ASSERT_NE(scene, nullptr);
    LevelContainer* builder = app->getGameNodePtr()->levelContainer();
    EXPECT_EQ(builder->levelBuilder(), nullptr);
    LevelDynamicObjects* still = builder->levelDynamicObjects();
    const CGPoint focal = still->cameraFocalPoint();
    for (int i = 0; i < 5; ++i) still->cameraFollowGroundCovering();
    EXPECT_TRUE(CGPointEqualToPoint(still->cameraFocalPoint(), focal));
    EXPECT_EQ(still->groundCoverVertIndex(), 0u);
    EXPECT_TRUE(builder->isClipPlaneEnabled());
    EXPECT_FLOAT_EQ(builder->clipDistance(), 200000);
}

}  // namespace

namespace {

// With a clip distance d, what lies just below z -d is cut and what lies just
// above it is drawn; outside the container nothing is cut.
TEST_F(ContainerHooks, TheClipPlaneCutsBelowMinusTheDistanceOnlyInsideTheContainer)
{
    // A 64 x 64 orthographic corner of the surface, colour only.
    glViewport(0, 0, 64, 64);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrthof(0, 64, 0, 64, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    auto redAt = [](CCNode* parent, float z) {
        CCLayerColor* red = CCLayerColor::layerWithColor<CCLayerColor>(ccColor4B{255, 0, 0, 255}, 64, 64);
        red->setVertexZ(z);
        parent->addChild(red);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        parent->visit();
        parent->removeChild(red, true);
        uint8_t pixel[4] = {};
        glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        return pixel[0] > 200;
    };
    RefPtr<LevelContainer> level = LevelContainer::node<LevelContainer>();
    level->enableClipPlaneWithClipDistance(100);
    EXPECT_FALSE(redAt(level, -101)) << "just below -d: cut";
    EXPECT_TRUE(redAt(level, -99)) << "just above -d: drawn";
    RefPtr<CCNode> outside = CCNode::node<CCNode>();
    EXPECT_TRUE(redAt(outside, -101)) << "outside the container nothing is cut";
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glEnable(GL_DEPTH_TEST);
}

}  // namespace
