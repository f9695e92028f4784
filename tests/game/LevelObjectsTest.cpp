#include "GameplayTestSupport.h"

#include "CCDirector.h"
#include "HostGL.h"

#include <gtest/gtest.h>

#include <GLES/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <utility>
#include <vector>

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
    // The race on the slope track, with its level's draw arrays ready. Call
    // it under ASSERT_NO_FATAL_FAILURE.
    void raceOnTheSlope(LevelContainer*& level, LevelStaticObjects*& objects)
    {
        useTrack("gameplay/slope");
        GameNode* game = buildRace();
        ASSERT_NE(game, nullptr);
        level = game->levelContainer();
        objects = level->levelStaticObjects();
        ASSERT_TRUE(objects->islevelDrawArraysReady());
    }
    // Deletes the ground layers the builder made, for a test to lay its own.
    static void dropGroundLayers(LevelStaticObjects* objects)
    {
        for (LevelLayerRecord& layer : objects->groundLayerHandle())
            if (layer.buffer) glDeleteBuffers(1, &layer.buffer);
        objects->groundLayerHandle().clear();
    }
};

// After any of the container's hooks the scene's draw state is back: texture
// and texture coordinates on, no buffer bound, counter-clockwise front faces,
// and the clip plane off (it is on only while the container draws).
TEST_F(ContainerHooks, DrawStateIsRestoredAfterTheHooks)
{
    LevelContainer* level = nullptr;
    LevelStaticObjects* objects = nullptr;
    ASSERT_NO_FATAL_FAILURE(raceOnTheSlope(level, objects));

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
    // Only the markers: the race's own vehicle and its rag doll leave the
    // dictionary.
    for (const std::string& key : objects->allKeys()) objects->removeObjectForKey(key);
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

namespace {

// A box is off the screen only when all of it lies beyond one side of the
// clip volume; a box across an edge, or around the eye of a perspective, is
// kept.
TEST(LevelBoxOffScreen, OnlyBoxesWhollyBeyondOneSideAreOff)
{
    // Orthographic: x 0..100, y 0..50, z -10..10 is the clip volume.
    const GLfloat ortho[16] = {2.0f / 100, 0, 0, 0, 0, 2.0f / 50, 0, 0, 0, 0, -2.0f / 20, 0, -1, -1, 0, 1};
    struct Case {
        const char* what;
        GLfloat min[3], max[3];
        bool off;
    };
    const Case cases[] = {
        {"inside", {10, 10, 0}, {20, 20, 0}, false},
        {"around the whole volume", {-500, -500, -50}, {500, 500, 50}, false},
        {"across the left edge", {-30, 10, 0}, {5, 20, 0}, false},
        {"across the right edge", {95, 10, 0}, {130, 20, 0}, false},
        {"touching the right edge", {100, 10, 0}, {130, 20, 0}, false},
        {"left of it", {-30, 10, 0}, {-1, 20, 0}, true},
        {"right of it", {101, 10, 0}, {5000, 20, 0}, true},
        {"below it", {10, -90, 0}, {20, -1, 0}, true},
        {"above it", {10, 51, 0}, {20, 90, 0}, true},
        {"beyond the far plane", {10, 10, -40}, {20, 20, -11}, true},
        {"left and above, but across each edge alone", {-30, 10, 0}, {20, 90, 0}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(levelBoxOffScreen(ortho, c.min, c.max), c.off) << c.what;

    // Perspective looking down -z from the origin (60 degrees, near 1, far
    // 100): a box in front of the eye is kept, one behind it is off (its w
    // is negative), one around the eye is kept.
    const float f = 1.0f / std::tan(float(M_PI) / 6), n = 1, far = 100;
    const GLfloat perspective[16] = {f, 0, 0, 0, 0, f, 0, 0, 0, 0, (far + n) / (n - far), -1,
                                     0, 0, 2 * far * n / (n - far), 0};
    const GLfloat aheadMin[3] = {-1, -1, -20}, aheadMax[3] = {1, 1, -10};
    const GLfloat behindMin[3] = {-1, -1, 10}, behindMax[3] = {1, 1, 20};
    const GLfloat aroundMin[3] = {-1, -1, -20}, aroundMax[3] = {1, 1, 20};
    const GLfloat besideMin[3] = {30, -1, -20}, besideMax[3] = {40, 1, -10};
    EXPECT_FALSE(levelBoxOffScreen(perspective, aheadMin, aheadMax));
    EXPECT_TRUE(levelBoxOffScreen(perspective, behindMin, behindMax));
    EXPECT_FALSE(levelBoxOffScreen(perspective, aroundMin, aroundMax));
    EXPECT_TRUE(levelBoxOffScreen(perspective, besideMin, besideMax));
}

// The pieces of a strip draw its triangles exactly once each, in the strip's
// own winding (each starts on an even vertex), and each knows its box; with
// a span, no piece of more than four vertices reaches further along x.
TEST(LevelLayerPieces, PiecesCoverTheStripsTrianglesWithTheirBoxes)
{
    for (const float span : {std::numeric_limits<float>::infinity(), 4.5f, 2.0f}) {
        for (std::uint32_t count : {0u, 2u, 3u, 4u, 10u, 11u, 12u, 13u, 1000u}) {
            SCOPED_TRACE(count);
            SCOPED_TRACE(span);
            std::vector<LevelMeshVertex> strip(count);
            for (std::uint32_t i = 0; i < count; ++i)
                strip[i] = LevelMeshVertex{float(i), (i % 2) ? -1.0f : float(i % 7), float(i % 3), {}};
            const std::vector<LevelLayerPiece> pieces = levelLayerPieces(strip.data(), count, 6, span);
            std::vector<int> drawn(count > 2 ? count - 2 : 0, 0);  // triangle i: vertices i..i+2
            for (const LevelLayerPiece& p : pieces) {
                EXPECT_EQ(p.first % 2, 0u);
                EXPECT_LE(p.count, 6u);
                if (p.count > 4) {
                    EXPECT_LE(p.max[0] - p.min[0], span);
                }
                ASSERT_LE(p.first + p.count, count);
                for (std::uint32_t t = p.first; t + 2 < p.first + p.count; ++t) ++drawn[t];
                for (std::uint32_t i = p.first; i < p.first + p.count; ++i) {
                    EXPECT_GE(strip[i].x, p.min[0]);
                    EXPECT_LE(strip[i].x, p.max[0]);
                    EXPECT_GE(strip[i].y, p.min[1]);
                    EXPECT_LE(strip[i].y, p.max[1]);
                    EXPECT_GE(strip[i].z, p.min[2]);
                    EXPECT_LE(strip[i].z, p.max[2]);
                }
                EXPECT_EQ(p.min[0], strip[p.first].x);
                EXPECT_EQ(p.max[0], strip[p.first + p.count - 1].x);
            }
            for (std::size_t t = 0; t < drawn.size(); ++t) EXPECT_EQ(drawn[t], 1) << "triangle " << t;
        }
    }
}

namespace fillcheck {

// A strip in the layers' form: a joining copy of the first top, the columns
// as top and bottom pairs, an end copy of the last bottom.
std::vector<LevelMeshVertex> layerStrip(const std::vector<LevelMeshVertex>& tops,
                                        const std::vector<LevelMeshVertex>& bottoms)
{
    std::vector<LevelMeshVertex> strip{tops.front()};
    for (std::size_t k = 0; k < tops.size(); ++k) {
        strip.push_back(tops[k]);
        strip.push_back(bottoms[k]);
    }
    strip.push_back(bottoms.back());
    return strip;
}

struct Tri {
    LevelMeshVertex v[3];
    double area2;  // twice the signed area seen from +z, in the strip's winding
};

// The triangles a strip draws (degenerate ones left out), each in the winding
// GL gives it: every odd one turned round.
std::vector<Tri> triangles(const std::vector<LevelMeshVertex>& strip)
{
    std::vector<Tri> out;
    for (std::size_t i = 0; i + 2 < strip.size(); ++i) {
        Tri t{{strip[i], strip[i + 1], strip[i + 2]}, 0};
        if (i % 2) std::swap(t.v[0], t.v[1]);
        t.area2 = (double(t.v[1].x) - t.v[0].x) * (double(t.v[2].y) - t.v[0].y) -
                  (double(t.v[2].x) - t.v[0].x) * (double(t.v[1].y) - t.v[0].y);
        if (std::fabs(t.area2) > 1e-3) out.push_back(t);
    }
    return out;
}

// The red of the first triangle holding (x, y), interpolated; -1 outside.
double redAt(const std::vector<Tri>& tris, double x, double y)
{
    for (const Tri& t : tris) {
        const double w0 = ((double(t.v[1].x) - x) * (double(t.v[2].y) - y) - (double(t.v[2].x) - x) * (double(t.v[1].y) - y)) / t.area2;
        const double w1 = ((double(t.v[2].x) - x) * (double(t.v[0].y) - y) - (double(t.v[0].x) - x) * (double(t.v[2].y) - y)) / t.area2;
        const double w2 = 1 - w0 - w1;
        if (w0 >= 0 && w1 >= 0 && w2 >= 0) return w0 * t.v[0].color.r + w1 * t.v[1].color.r + w2 * t.v[2].color.r;
    }
    return -1;
}

}  // namespace fillcheck

// Keeping one column in `step` of a sub-layer: the first, every step-th and
// the last stay, their bottoms as they were; the near edge between two kept
// tops never passes over a left-out column's top (no gap opens under the
// layer in front where the ground steps), and what follows the sub-layer is
// kept behind it.
TEST(LevelKeepEveryColumn, KeepsEveryStepthColumnWithTheNearEdgeUnderTheOthers)
{
    struct Case {
        const char* name;
        std::size_t step;
        std::vector<float> tops;   // column k's top y (x = 50 k)
        std::vector<int> kept;     // the columns that stay
    };
    const Case cases[] = {
        {"level ground, every second", 2, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 2, 4, 6, 8}},
        {"a step down and up, every second", 2, {0, 0, 0, -40, -40, 0, 0, 0}, {0, 2, 4, 6, 7}},
        {"a pit, every fourth", 4, {10, 10, 10, 10, 10, -80, 10, 10, 10, 10}, {0, 4, 8, 9}},
        {"a spike, every eighth", 8, {0, 0, 0, 90, 0, 0, 0, 0, 0, 0, 0}, {0, 8, 10}},
    };
    auto vertex = [](float x, float y, float z) {
        LevelMeshVertex v;
        v.x = x;
        v.y = y;
        v.z = z;
        return v;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two vertices of something else before, the sub-layer, two after.
        std::vector<LevelMeshVertex> strip = {vertex(-9, -9, 0), vertex(-8, -8, 0), vertex(0, c.tops[0], -1000)};
        for (std::size_t k = 0; k < c.tops.size(); ++k) {
            strip.push_back(vertex(50.0f * k, c.tops[k], -1000));
            strip.push_back(vertex(50.0f * k, 100.0f + k, -2500));
        }
        strip.push_back(vertex(7, 7, 0));
        strip.push_back(vertex(8, 8, 0));
        levelKeepEveryColumn(strip, 2, c.tops.size(), c.step);
        ASSERT_EQ(strip.size(), 2 + 1 + 2 * c.kept.size() + 2);
        EXPECT_EQ(strip[0].x, -9);
        EXPECT_EQ(strip[1].x, -8);
        EXPECT_EQ(strip[strip.size() - 2].x, 7);
        EXPECT_EQ(strip.back().x, 8);
        EXPECT_EQ(strip[2].y, strip[3].y) << "the leading vertex stays on the first column";
        for (std::size_t m = 0; m < c.kept.size(); ++m) {
            const LevelMeshVertex &top = strip[3 + 2 * m], &bottom = strip[4 + 2 * m];
            EXPECT_EQ(top.x, 50.0f * c.kept[m]) << m;
            EXPECT_EQ(top.z, -1000) << m;
            EXPECT_LE(top.y, c.tops[c.kept[m]]) << m;
            EXPECT_EQ(bottom.x, 50.0f * c.kept[m]) << m;
            EXPECT_EQ(bottom.y, 100.0f + c.kept[m]) << m;
        }
        for (std::size_t k = 0; k < c.tops.size(); ++k) {
            std::size_t m = 0;
            while (m + 1 < c.kept.size() && std::size_t(c.kept[m + 1]) < k) ++m;
            const LevelMeshVertex &a = strip[3 + 2 * m], &b = strip[3 + 2 * std::min(m + 1, c.kept.size() - 1)];
            const float x = 50.0f * k;
            const float edge = b.x == a.x ? a.y : a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
            EXPECT_LE(edge, c.tops[k] + 1e-4f) << "column " << k;
        }
    }
    // One in one, or no columns: nothing changes.
    std::vector<LevelMeshVertex> strip = {vertex(0, 0, 0), vertex(0, 0, 0), vertex(0, 1, 0)};
    const std::vector<LevelMeshVertex> before = strip;
    levelKeepEveryColumn(strip, 0, 1, 1);
    levelKeepEveryColumn(strip, 0, 0, 2);
    ASSERT_EQ(strip.size(), before.size());
    EXPECT_EQ(std::memcmp(strip.data(), before.data(), strip.size() * sizeof(LevelMeshVertex)), 0);
}

// The fill of a layer covers exactly what its columns cover, in the same
// colours and winding, with two triangles for a straight of one colour (up
// to 32 columns), and leaves ragged or bent columns as they are; a cliff of
// one colour is one body over a band of its ragged ends. Read on a grid of
// points in the layers' planes (seen from the front, z going into depth).
TEST(LevelFillStrip, CoversTheColumnsAreaInTheirColoursWithFewTrianglesOnStraights)
{
    using fillcheck::layerStrip;
    struct Case {
        const char* name;
        // Column k's top and bottom.
        std::function<LevelMeshVertex(int)> top, bottom;
        int columns;
        std::size_t mostTriangles;  // the fill's, not counting degenerate ones
    };
    auto col = [](float x, float y, float z, GLubyte red) { return LevelMeshVertex{x, y, z, {red, 0, 0, 255}}; };
    // A straight of 120 columns, then a slope, then a hill.
    auto ground = [](int k) {
        const float x = 50.0f * float(k);
        if (k < 120) return 300.0f;
        if (k < 200) return 300.0f + 0.5f * (x - 6000.0f);
        return 2300.0f + 200.0f * std::sin(float(k - 200) / 5.0f);
    };
    const Case cases[] = {
        // The front face, leaning toward the viewer, two colours.
        {"face on straights", [&](int k) { return col(50.0f * float(k), ground(k) + 2, 0, 200); },
         [&](int k) { return col(50.0f * float(k), ground(k) - 300, 150, 100); }, 240, 2 * (4 + 3 + 40) + 8},
        // Falling ground shaded column by column: every shade its own run.
        {"shaded columns", [&](int k) { return col(50.0f * float(k), 0, 0, GLubyte(200 - (k / 7) * 5)); },
         [&](int k) { return col(50.0f * float(k), -300, 150, 100); }, 140, 2 * 40 + 8},
        // A cliff of one colour with ragged ends, 4000 down less up to 300.
        {"ragged cliff", [&](int k) { return col(50.0f * float(k), ground(k) - 300, 150, 120); },
         [&](int k) { return col(50.0f * float(k), ground(k) - 4300 + float((k * 7919) % 300), 150, 120); }, 240,
         2 * (4 + 3 + 40) + 2 * 240 + 8},
        // Jittered tops: nothing to merge.
        {"jittered tops", [&](int k) { return col(50.0f * float(k), 3.0f * float((k * 37) % 5), -2500, 200); },
         [&](int k) { return col(50.0f * float(k), 1400, -9000, 150); }, 100, 2 * 100 + 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<LevelMeshVertex> tops, bottoms;
        for (int k = 0; k < c.columns; ++k) {
            tops.push_back(c.top(k));
            bottoms.push_back(c.bottom(k));
        }
        const std::vector<LevelMeshVertex> strip = layerStrip(tops, bottoms);
        const std::vector<LevelMeshVertex> fill = levelFillStrip(strip);
        const std::vector<fillcheck::Tri> before = fillcheck::triangles(strip), after = fillcheck::triangles(fill);
        EXPECT_LE(after.size(), c.mostTriangles);
        // One winding throughout, the strip's.
        ASSERT_FALSE(before.empty());
        const bool front = before.front().area2 > 0;
        for (const auto& t : before) ASSERT_EQ(t.area2 > 0, front);
        for (const auto& t : after) EXPECT_EQ(t.area2 > 0, front) << t.v[0].x << "," << t.v[0].y;
        // The same points covered, in the same red.
        float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
        for (const auto& v : strip) {
            minX = std::min(minX, v.x);
            maxX = std::max(maxX, v.x);
            minY = std::min(minY, v.y);
            maxY = std::max(maxY, v.y);
        }
        int covered = 0, wrong = 0;
        for (int i = 0; i < 400; ++i)
            for (int j = 0; j < 160; ++j) {
                const double x = minX + (maxX - minX) * (i + 0.3183) / 400, y = minY + (maxY - minY) * (j + 0.5772) / 160;
                const double want = fillcheck::redAt(before, x, y), got = fillcheck::redAt(after, x, y);
                if (want >= 0) ++covered;
                if ((want < 0) != (got < 0) || std::fabs(want - got) > 0.01) ++wrong;
            }
        EXPECT_GT(covered, 1000);
        EXPECT_EQ(wrong, 0);
    }
}

// With a tolerance, a straight whose columns are jittered along it (as the
// face's are, up to 1 along x, which on a slope moves each top off the line
// by the slope times that) merges too: every vertex the fill keeps is one of
// the strip's, every column left out lies within the tolerance of the edges
// drawn over it, and a bend beyond the tolerance is kept.
TEST(LevelFillStrip, MergesAJitteredStraightWithinTheTolerance)
{
    using fillcheck::layerStrip;
    const float tolerance = 1.0f;
    // A slope of 0.4 for 60 columns, a bend of 3 units at column 30, then
    // level ground; each top moved along x by up to 1 (column 30 excepted).
    auto ground = [](float x) { return x < 3000 ? 0.4f * x + (x == 1500 ? 3.0f : 0.0f) : 1200.0f; };
    std::vector<LevelMeshVertex> tops, bottoms;
    for (int k = 0; k < 100; ++k) {
        const float x = 50.0f * float(k), jitter = k == 30 ? 0.0f : float((k * 7919) % 201 - 100) / 100.0f;
        tops.push_back({x + jitter, ground(x), 0, {200, 0, 0, 255}});
        bottoms.push_back({x + jitter, ground(x) - 300, 150, {150, 0, 0, 255}});
    }
    const std::vector<LevelMeshVertex> strip = layerStrip(tops, bottoms);
    const std::vector<LevelMeshVertex> exact = levelFillStrip(strip), fill = levelFillStrip(strip, tolerance);
    EXPECT_GT(fillcheck::triangles(exact).size(), 80u) << "exactly, the jittered slope keeps its columns";
    EXPECT_LE(fillcheck::triangles(fill).size(), 2u * (2 + 2 + 4) + 8);
    // The tops the fill keeps, in order along the track.
    std::vector<LevelMeshVertex> kept;
    for (std::size_t i = 1; i + 1 < fill.size(); i += 2) {
        const auto same = [&](const LevelMeshVertex& v) {
            return v.x == fill[i].x && v.y == fill[i].y && v.z == fill[i].z;
        };
        ASSERT_TRUE(std::any_of(tops.begin(), tops.end(), same)) << "vertex " << i;
        ASSERT_TRUE(std::any_of(bottoms.begin(), bottoms.end(), [&](const LevelMeshVertex& v) {
            return v.x == fill[i + 1].x && v.y == fill[i + 1].y && v.z == fill[i + 1].z;
        })) << "vertex " << i + 1;
        if (kept.empty() || fill[i].x > kept.back().x) kept.push_back(fill[i]);
    }
    EXPECT_TRUE(std::any_of(kept.begin(), kept.end(), [](const LevelMeshVertex& v) { return v.x == 1500; }))
        << "the bend is kept";
    for (const LevelMeshVertex& top : tops) {
        std::size_t m = 0;
        while (m + 2 < kept.size() && kept[m + 1].x < top.x) ++m;
        const LevelMeshVertex &a = kept[m], &b = kept[m + 1];
        // The distance of the top from the straight a-b.
        const float dx = b.x - a.x, dy = b.y - a.y;
        const float off = std::fabs((top.x - a.x) * dy - (top.y - a.y) * dx) / std::hypot(dx, dy);
        EXPECT_LE(off, tolerance + 1e-3f) << "column at " << top.x;
    }
}

// The lip keeps a column where the ground bends and leaves out those on a
// straight (up to 32 columns a straight): its picture lies as before, every
// ground point's column within the tolerance of the edge drawn, its texture
// coordinates those of the column's place along the track.
TEST(LevelLipStrip, LeavesOutTheColumnsOnAStraight)
{
    PlistDictionary* face = PlistDictionary::dictionary();
    face->setReal(4, "offsetFromPhysics");
    face->setReal(0, "topZ");
    face->setReal(150, "bottomZ");
    face->setReal(302, "height");
    PlistDictionary* lip = PlistDictionary::dictionary();
    lip->setReal(28, "rise");
    lip->setReal(100, "depth");
    lip->setReal(512, "repeat");
    // 40 level points, 30 on a slope, 40 on rolling ground; one unreadable.
    std::vector<CGPoint> ground;
    for (int k = 0; k < 110; ++k) {
        const float x = 50000.0f + 50.0f * float(k);
        float y = 100;
        if (k >= 40) y = 100 + 0.3f * (x - 52000.0f);
        if (k >= 70) y = 100 + 0.3f * 1500.0f + 60.0f * std::sin(float(k - 70) / 3.0f);
        ground.push_back(CGPointMake(x, y));
    }
    ground.insert(ground.begin() + 20, CGPointMake(std::nanf(""), 100));
    const std::vector<LevelLipVertex> strip = levelLipStrip(ground.data(), std::uint32_t(ground.size()), face, lip);
    ASSERT_EQ(strip.size() % 2, 0u);
    ground.erase(ground.begin() + 20);
    std::vector<CGPoint> kept;
    for (std::size_t i = 0; i < strip.size(); i += 2) {
        const LevelLipVertex &top = strip[i], &bottom = strip[i + 1];
        EXPECT_EQ(top.x, bottom.x);
        EXPECT_FLOAT_EQ(top.y - bottom.y, 128);
        EXPECT_EQ(top.z, 1);
        EXPECT_FLOAT_EQ(bottom.z, 100 * 150 / 302.0f + 1);
        EXPECT_EQ(top.u, top.x / 512);
        EXPECT_EQ(bottom.u, top.u);
        EXPECT_EQ(top.v, 0);
        EXPECT_EQ(bottom.v, 1);
        const auto at = std::find_if(ground.begin(), ground.end(), [&](CGPoint g) { return g.x == top.x; });
        ASSERT_NE(at, ground.end()) << top.x;
        EXPECT_EQ(top.y, at->y + 32);
        if (!kept.empty()) {
            EXPECT_GT(top.x, kept.back().x);
            EXPECT_LE(top.x - kept.back().x, 32 * 50.0f);
        }
        kept.push_back(CGPointMake(top.x, top.y));
    }
    ASSERT_GE(kept.size(), 2u);
    EXPECT_EQ(kept.front().x, ground.front().x);
    EXPECT_EQ(kept.back().x, ground.back().x);
    auto columnsIn = [&](float from, float to) {
        return std::count_if(kept.begin(), kept.end(), [&](CGPoint p) { return p.x >= from && p.x <= to; });
    };
    EXPECT_LE(columnsIn(50000, 51950), 3) << "the level stretch";
    EXPECT_LE(columnsIn(52000, 53450), 3) << "the slope";
    EXPECT_GE(columnsIn(53500, 55450), 20) << "the rolling ground";
    for (const CGPoint g : ground) {
        std::size_t m = 0;
        while (m + 2 < kept.size() && kept[m + 1].x < g.x) ++m;
        const CGPoint a = kept[m], b = kept[m + 1];
        const float y = a.y + (b.y - a.y) * (g.x - a.x) / (b.x - a.x);
        EXPECT_NEAR(y, g.y + 32, kLipTolerance * 1.01f) << g.x;
    }
}

// A layer along a long track draws only its pieces on the screen, and the
// picture is the one the whole layer gives.
TEST_F(ContainerHooks, ALayerDrawsOnlyItsPiecesOnTheScreenAndLooksTheSame)
{
    LevelContainer* level = nullptr;
    LevelStaticObjects* objects = nullptr;
    ASSERT_NO_FATAL_FAILURE(raceOnTheSlope(level, objects));
    dropGroundLayers(objects);

    // A ground 100 000 wide: columns every 10, a hill every 640; green on
    // top, brown below.
    std::vector<LevelMeshVertex> strip;
    for (int x = 0; x <= 100000; x += 10) {
        const float top = 200 + 100 * std::sin(float(x) * float(M_PI) / 320);
        strip.push_back({float(x), top, 0, {40, 200, 40, 255}});
        strip.push_back({float(x), 0, 0, {120, 80, 20, 255}});
    }
    for (const char* key : {"layersBack", "layersMiddle", "layersFront", "layersCliffSide"}) {
        LevelLayerRecord layer;
        glGenBuffers(1, &layer.buffer);
        glBindBuffer(GL_ARRAY_BUFFER, layer.buffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(strip.size() * sizeof(LevelMeshVertex)), strip.data(),
                     GL_STATIC_DRAW);
        layer.vertexCount = layer.verticesWritten = std::uint32_t(strip.size());
        layer.byteSize = std::uint32_t(strip.size() * sizeof(LevelMeshVertex));
        layer.key = key;
        layer.pieces = levelLayerPieces(strip.data(), layer.vertexCount, 64);
        objects->groundLayerHandle().push_back(layer);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    glViewport(0, 0, 320, 480);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrthof(0, 320, 0, 480, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // The camera 50 000 along, over the middle of the ground.
    auto draw = [&](std::uint64_t& vertices) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glLoadIdentity();
        glTranslatef(-50000, 0, 0);
        const std::uint64_t before = LevelContainer::layerVerticesDrawn();
        level->drawBack();
        level->drawMiddle();
        level->drawFront();
        level->drawCliff();
        vertices = LevelContainer::layerVerticesDrawn() - before;
        std::vector<uint8_t> pixels(320 * 480 * 4);
        glReadPixels(0, 0, 320, 480, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    };
    std::uint64_t culled = 0, whole = 0;
    const std::vector<uint8_t> seen = draw(culled);
    // The same layers with no pieces known are drawn whole.
    for (LevelLayerRecord& layer : objects->groundLayerHandle()) layer.pieces.clear();
    const std::vector<uint8_t> all = draw(whole);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glEnable(GL_DEPTH_TEST);

    const std::size_t pieces = levelLayerPieces(strip.data(), std::uint32_t(strip.size())).size();
    EXPECT_EQ(whole, 4 * (strip.size() + 2 * (pieces - 1))) << "drawn whole, the pieces overlap by two";
    EXPECT_GT(culled, 0u);
    EXPECT_LE(culled, 4u * 2 * 1024) << "at most two pieces a layer cover 320 wide";
    // The pieces on the screen (several, 31 columns each) follow on in the
    // strip: they are drawn as one run, the two vertices each shares with
    // the next drawn once.
    std::uint32_t from = std::numeric_limits<std::uint32_t>::max(), to = 0;
    for (const LevelLayerPiece& p : levelLayerPieces(strip.data(), std::uint32_t(strip.size()), 64))
        if (p.max[0] >= 50000 && p.min[0] <= 50320) {
            from = std::min(from, p.first);
            to = std::max(to, p.first + p.count);
        }
    ASSERT_LT(from, to);
    EXPECT_EQ(culled, 4u * (to - from));
    EXPECT_TRUE(seen == all) << "the picture is the same";
    const std::size_t below = std::size_t(4) * (320 * 50 + 160);
    EXPECT_GT(seen[below], 100) << "the ground is drawn";
}

}  // namespace

namespace {

// The shipped ground layers are opaque, and an opaque layer is drawn with
// blending off: under a standing blend that keeps what is behind (a stand-in
// that shows whether blending is on) it shows, while a layer with a
// see-through vertex blends and leaves the black behind. Blending is on again
// after the draw.
TEST_F(ContainerHooks, OpaqueLayersAreDrawnWithoutBlending)
{
    LevelContainer* level = nullptr;
    LevelStaticObjects* objects = nullptr;
    ASSERT_NO_FATAL_FAILURE(raceOnTheSlope(level, objects));
    for (const LevelLayerRecord& layer : objects->groundLayerHandle())
        if (layer.vertexCount) {
            EXPECT_TRUE(layer.opaque) << layer.key;
        }
    dropGroundLayers(objects);

    // A green band over the whole view.
    const std::vector<LevelMeshVertex> strip = {
        {-10, -10, 0, {40, 200, 40, 255}}, {-10, 500, 0, {40, 200, 40, 255}},
        {330, -10, 0, {40, 200, 40, 255}}, {330, 500, 0, {40, 200, 40, 255}}};
    LevelLayerRecord layer;
    glGenBuffers(1, &layer.buffer);
    glBindBuffer(GL_ARRAY_BUFFER, layer.buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(strip.size() * sizeof(LevelMeshVertex)), strip.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    layer.vertexCount = layer.verticesWritten = std::uint32_t(strip.size());
    layer.byteSize = std::uint32_t(strip.size() * sizeof(LevelMeshVertex));
    layer.key = "layersBack";
    objects->groundLayerHandle().push_back(layer);

    host::setSurfaceViewport(0, 0, 320, 480);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(0, 320, 0, 480, -1000, 1000);
    host::surfaceProjectionChanged();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    for (bool opaque : {true, false}) {
        objects->groundLayerHandle()[0].opaque = opaque;
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ZERO, GL_ONE);
        level->drawBack();
        EXPECT_TRUE(glIsEnabled(GL_BLEND));
        host::PixelImage surface;
        ASSERT_TRUE(host::GLDisplay::shared()->readSurface(surface));
        const uint32_t shown = surface.pixel(160, 240);
        EXPECT_EQ(((shown >> 16) & 0xFF) > 150 && (shown >> 24) < 80, opaque) << std::hex << shown;
    }
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glPopMatrix();
    glEnable(GL_DEPTH_TEST);
    CCDirector::sharedDirector()->setProjection(CCDirector::sharedDirector()->projection());
}

}  // namespace
