// The race level's look: terrain meshes, scenery windows, signs, the start
// lamps, the score board and the race camera.

#include "../Classes/AppDelegateSupport.h"
#include "CCScene.h"
#include "CCFileUtils.h"
#include "CCLabelBMFont.h"
#include "CCLabelTTF.h"
#include "GameHUD.h"
#include "GradientLayer.h"
#include "CCTextureCache.h"
#include "Character.h"
#include "GameConfiguration.h"
#include "GameNode.h"
#include "HostGL.h"
#include "LevelManagement/LevelContainer.h"
#include "LevelManagement/LevelDynamicObjects.h"
#include "LevelManagement/LevelStaticObjects.h"
#include "LevelManagement/LevelVertices.h"
#include "LevelManagement/SignSpacing.h"
#include "LevelManagement/StaticObjectOptimizer.h"
#include "Log.h"
#include "RideAutopilot.h"
#include "SelectLevelNode.h"
#include "Support/OptionsConfiguration.h"
#include "Support/TolvaneSprite.h"
#include "Support/TolvaneSpriteBatchNode.h"
#include "VehicleLayer.h"

#include <gtest/gtest.h>

#include <GLES/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <sstream>

namespace {

// A race over a fixture track with the shipped configuration (a test may
// add its own ground type or change a section before the race is built).
class RaceLevel : public apptest::AppFixture {
protected:
    void SetUp() override
    {
        apptest::AppFixture::SetUp();
        launch();
        SelectLevelNode::setTerrain(1);
        SelectLevelNode::setLevel(0);
    }
    void TearDown() override
    {
        dropScene();
        director()->replaceScene(CCScene::node<CCScene>());
        frames(2);
        ReleasePool::drain();
        apptest::AppFixture::TearDown();
    }
    void dropScene()
    {
        if (scene) scene->cleanup();
        scene = nullptr;
        ReleasePool::drain();
    }
    void useTrackText(const std::string& text)
    {
        gametest::writeAll(doc(trackName()), std::vector<uint8_t>(text.begin(), text.end()));
    }
    static std::string trackName()
    {
        return stringWithFormat("%u_%u", SelectLevelNode::getTerrainNumber(), SelectLevelNode::getLevelNumber());
    }
    // The race scene running, over the fixture's track.
    GameNode* runRace(const std::string& fixture)
    {
        gametest::writeAll(doc(trackName()), gametest::readAll(gametest::testData(fixture)));
        return runCurrentTrack();
    }
    GameNode* runCurrentTrack()
    {
        scene = GameNode::scene();
        if (!scene) return nullptr;
        director()->replaceScene(scene);
        frames(1);
        game = app->getGameNodePtr();
        level = game ? game->levelContainer() : nullptr;
        statics = level ? level->levelStaticObjects() : nullptr;
        objects = level ? level->levelDynamicObjects() : nullptr;
        return game;
    }
    PlistDictionary* ground() { return app->levelGroundConfig(); }
    PlistDictionary* groundTypes() { return cfgDict(ground(), "groundTypes"); }

    // Where screenshots go: the build's artefact folder.
    static std::string artefact(const std::string& name)
    {
        const char* dir = std::getenv("SKARVEL_ARTEFACTS");
        std::filesystem::path folder = dir ? dir : "artefacts";
        std::filesystem::create_directories(folder);
        return (folder / name).string();
    }

    RefPtr<CCScene> scene;
    GameNode* game = nullptr;
    LevelContainer* level = nullptr;
    LevelStaticObjects* statics = nullptr;
    LevelDynamicObjects* objects = nullptr;
};

// ---- Terrain meshes ---------------------------------------------------------

PlistDictionary* colourKeys(PlistDictionary* d, const std::string& name, ccColor4B c)
{
    d->setInteger(c.r, name + "_r");
    d->setInteger(c.g, name + "_g");
    d->setInteger(c.b, name + "_b");
    d->setInteger(c.a, name + "_a");
    return d;
}

// A flat sub-layer of distinct colours: normal top/bottom, start and finish.
PlistDictionary* subLayer(float topZ, float bottomZ, float height, std::uint8_t tag)
{
    PlistDictionary* d = PlistDictionary::dictionary();
    d->setInteger(1, "subSegmentCount");
    d->setReal(height, "height");
    d->setReal(topZ, "topZ");
    d->setReal(bottomZ, "bottomZ");
    d->setReal(-100000, "minBottomZ");
    d->setReal(100000, "maxBottomZ");
    d->setReal(3, "topRandomAmplitude");
    d->setReal(2, "bottomRandomZ");
    colourKeys(d, "topColor", {200, 150, 100, tag});
    colourKeys(d, "bottomColor", {100, 80, 60, tag});
    colourKeys(d, "startLineTopColor", {101, 2, 3, tag});
    colourKeys(d, "startLineBottomColor", {4, 5, 6, tag});
    colourKeys(d, "finishLineTopColor", {151, 8, 9, tag});
    colourKeys(d, "finishLineBottomColor", {10, 11, 12, tag});
    return d;
}

class TerrainMesh : public RaceLevel {
protected:
    // Ground type "probe": back 1, middle 2, front 1 sub-layers, cliff none.
    void addProbeGround()
    {
        PlistDictionary* probe = PlistDictionary::dictionary();
        probe->setString("grassLevel", "levelSpriteBaseFileName");
        auto layers = [&](const char* key, std::initializer_list<PlistDictionary*> subs) {
            PlistArray* a = PlistArray::array();
            for (PlistDictionary* d : subs) a->addObject(d);
            probe->setObject(a, key);
        };
        layers("layersBack", {subLayer(-2500, -9000, -1000, 10)});
        layers("layersMiddle", {subLayer(-1000, -2500, -50, 20), subLayer(0, -1000, 0, 21)});
        layers("layersFront", {subLayer(0, 150, 300, 30)});
        layers("layersCliffSide", {});
        groundTypes()->setObject(probe, "probe");
    }
    static constexpr const char* kTrack =
        "levelGroundType,probe\npoint,2000,0\npoint,1000,-1000\npoint,1000,1000\npoint,3000,0\n";
};

// Per sub-layer 2N vertices, the back hills' one column in eight and their
// last; the road's columns near the start line (start x + 500) and the
// finish take their colours, no other layer does; falling ground is shaded up
// to 20 %; the same random sequence gives the same mesh.
TEST_F(TerrainMesh, ColumnsColoursShadingAndRepeatability)
{
    addProbeGround();
    useTrackText(kTrack);
    ASSERT_NE(runCurrentTrack(), nullptr);
    const std::uint32_t N = level->getGroundCoverVertCount();
    const CGPoint* gc = level->getGroundCoverVertsPointer();
    ASSERT_GT(N, 100u);
    const auto& layers = statics->groundLayerHandle();
    ASSERT_EQ(layers.size(), 4u);
    struct Expect {
        const char* key;
        std::uint32_t subLayers;
    };
    for (Expect e : {Expect{"layersBack", 1}, Expect{"layersMiddle", 2}, Expect{"layersFront", 1},
                     Expect{"layersCliffSide", 0}}) {
        SCOPED_TRACE(e.key);
        const auto it = std::find_if(layers.begin(), layers.end(), [&](const auto& l) { return l.key == e.key; });
        ASSERT_NE(it, layers.end());
        // Columns 1 to N - 1, a leading and an end vertex a sub-layer; the
        // back hills keep columns 1, 9, 17 ... and the last.
        const std::uint32_t steps = N - 1, backColumns = std::uint32_t(levelBackHillsColumns(steps));
        EXPECT_EQ(it->verticesWritten, (e.key == std::string("layersBack") ? 2 * backColumns + 2 : 2 * N) * e.subLayers);
        EXPECT_LE(it->vertexCount, it->verticesWritten);
        EXPECT_EQ(it->byteSize, it->vertexCount * 16);
        EXPECT_EQ(it->buffer != 0, true);
    }

    {
        // The back hills' columns stand over every eighth ground-cover point
        // (their tops jittered up to 1 along x), the last one over the last.
        std::vector<LevelMeshVertex> v;
        statics->setPreviousCustomSegmentHeight(0);
        statics->generateLayerVertices("layersBack", v);
        ASSERT_GE(v.size(), 6u);
        const std::size_t columns = (v.size() - 2) / 2;
        for (std::size_t k = 0; k < columns; ++k) {
            const std::size_t j = k + 1 == columns ? N - 1 : kBackHillsColumnStep * k + 1;  // the ground-cover step
            const LevelMeshVertex& top = v[k == 0 ? 0 : 2 * k + 1];
            EXPECT_NEAR(top.x, gc[j - 1].x, 1.0f) << "column " << k;
            EXPECT_EQ(v[2 * k + 2].x, top.x) << "column " << k;  // the bottom under the top
        }
    }
    const float S = level->getVehicleStartPoint().x + 500, F = level->getVehicleFinishPoint().x;
    for (const char* key : {"layersMiddle", "layersFront"}) {
        SCOPED_TRACE(key);
        std::vector<LevelMeshVertex> v;
        statics->setPreviousCustomSegmentHeight(0);
        statics->generateLayerVertices(key, v);
        const bool road = std::string(key) == "layersMiddle";
        const std::uint32_t subs = road ? 2 : 1;
        ASSERT_EQ(v.size(), 2 * N * subs);
        int starts = 0, finishes = 0, shadedFull = 0, unshadedRise = 0;
        for (std::uint32_t s = 0; s < subs; ++s) {
            const LevelMeshVertex* base = v.data() + s * 2 * N;
            for (std::uint32_t j = 1; j < N; ++j) {
                const LevelMeshVertex& top = base[j == 1 ? 0 : 2 * j - 1];
                const float x = gc[j - 1].x, x2 = gc[j].x;
                // The next point counts for the start only once a line is near.
                const bool nearLine = !(std::fabs(S - x) > 200 && std::fabs(F - x) > 200 && std::fabs(F - x2) > 200);
                const bool nearStart = nearLine && (std::fabs(S - x) <= 200 || std::fabs(S - x2) <= 200);
                const bool nearFinish = nearLine && !nearStart;
                if (road && nearStart) {
                    // 101 shaded by at most 20 %
                    EXPECT_TRUE(top.color.r >= 80 && top.color.r <= 101) << "column " << j;
                    ++starts;
                } else if (road && nearFinish) {
                    EXPECT_TRUE(top.color.r >= 120 && top.color.r <= 151) << "column " << j;
                    ++finishes;
                } else {
                    EXPECT_GE(top.color.r, 160) << "column " << j;  // 200 shaded at most 20 %
                    // Ground falling 50 or more per column: the full 20 %; rising: none.
                    if (j >= 3) {
                        const float fall = gc[j - 2].y - gc[j - 1].y;
                        if (fall >= 50) {
                            EXPECT_EQ(top.color.r, 160);
                            EXPECT_EQ(top.color.g, 120);
                            ++shadedFull;
                        } else if (fall <= 0) {
                            EXPECT_EQ(top.color.r, 200);
                            ++unshadedRise;
                        }
                    }
                }
            }
            // The joining copy is unshaded; the end copy repeats the last vertex.
            EXPECT_EQ(base[1].x, base[0].x);
            EXPECT_EQ(base[2 * N - 1].x, base[2 * N - 2].x);
            EXPECT_EQ(base[2 * N - 1].y, base[2 * N - 2].y);
        }
        if (road) {
            EXPECT_GT(starts, 0);
            EXPECT_GT(finishes, 0);
        } else {
            EXPECT_GT(shadedFull, 10);
            EXPECT_GT(unshadedRise, 10);
        }
    }

    // Two builds from the same point of the random sequence are identical.
    std::vector<LevelMeshVertex> a, b;
    ::srandom(1);
    statics->setPreviousCustomSegmentHeight(0);
    statics->generateLayerVertices("layersBack", a);
    ::srandom(1);
    statics->setPreviousCustomSegmentHeight(0);
    statics->generateLayerVertices("layersBack", b);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(LevelMeshVertex)), 0);
}

// The layers upload their fill (levelFillStrip): a face with a straight top
// edge draws its straights as single quads (its 45-degree slopes too, within
// the fill's tolerance of its columns' jitter), a layer whose top edge is
// jittered beyond the tolerance keeps (nearly) every column (the verge one in
// two), the pieces the fill is culled in reach no further along the track
// than 32 columns, and the columns as written still place the scenery.
TEST_F(TerrainMesh, TheLayersUploadTheirFillWithTheFlatStraightsMerged)
{
    addProbeGround();
    PlistDictionary* front = cfgArray(cfgDict(groundTypes(), "probe"), "layersFront")->dictionaryAtIndex(0);
    front->setReal(0, "topRandomAmplitude");
    front->setReal(0, "bottomRandomZ");
    // The other layers' tops jittered well beyond the fill's tolerance.
    for (const char* key : {"layersBack", "layersMiddle"}) {
        PlistArray* subs = cfgArray(cfgDict(groundTypes(), "probe"), key);
        for (std::size_t s = 0; s < subs->count(); ++s) subs->dictionaryAtIndex(s)->setReal(30, "topRandomAmplitude");
    }
    useTrackText(kTrack);
    ASSERT_NE(runCurrentTrack(), nullptr);
    const std::uint32_t N = level->getGroundCoverVertCount();
    for (const LevelLayerRecord& layer : statics->groundLayerHandle()) {
        SCOPED_TRACE(layer.key);
        if (layer.key == "layersCliffSide") continue;
        EXPECT_GE(layer.verticesWritten, 2 * (layer.key == "layersBack" ? levelBackHillsColumns(N - 1) : N));
        // Its pieces are culled along short stretches.
        for (const LevelLayerPiece& piece : layer.pieces) {
            if (piece.count > 4) {
                EXPECT_LE(piece.max[0] - piece.min[0], 32 * 50.0f);
            }
        }
        if (layer.key == "layersFront") {
            // its slopes too, though each column is jittered along x
            EXPECT_LT(layer.vertexCount, layer.verticesWritten / 8);
        } else if (layer.key == "layersMiddle") {
            // the verge draws one column in two, the road (nearly) all
            EXPECT_GT(layer.vertexCount, layer.verticesWritten * 7 / 10);
            EXPECT_LT(layer.vertexCount, layer.verticesWritten * 8 / 10);
        } else {
            EXPECT_GT(layer.vertexCount, layer.verticesWritten * 9 / 10);
        }
    }
    ASSERT_NE(statics->rocksOptimized(), nullptr);
    EXPECT_GT(statics->rocksOptimized()->sectionLocations().size(), 0u);
}

// Planning without GL or a level container gives the race's layers and
// scenery windows: the same vertex counts, the same vertices from the same
// point of the random sequence, the same window sections, and no sprites.
TEST_F(TerrainMesh, PlanningWithoutGLGivesTheRaceLayersAndWindows)
{
    addProbeGround();
    useTrackText(kTrack);
    ASSERT_NE(runCurrentTrack(), nullptr);
    RefPtr<LevelStaticObjects> plan = LevelStaticObjects::node<LevelStaticObjects>();
    std::array<std::vector<LevelMeshVertex>, 4> layers;
    ::srandom(1);
    plan->planTerrain(level->levelVertices(), statics->levelGroundTypes(), layers);
    const char* keys[] = {"layersBack", "layersMiddle", "layersFront", "layersCliffSide"};
    for (std::size_t i = 0; i < layers.size(); ++i) {
        SCOPED_TRACE(keys[i]);
        const auto& handles = statics->groundLayerHandle();
        const auto it = std::find_if(handles.begin(), handles.end(), [&](const auto& l) { return l.key == keys[i]; });
        ASSERT_NE(it, handles.end());
        EXPECT_EQ(layers[i].size(), it->verticesWritten);
    }
    std::vector<LevelMeshVertex> back;
    ::srandom(1);
    statics->setPreviousCustomSegmentHeight(0);
    statics->generateLayerVertices("layersBack", back);
    ASSERT_EQ(back.size(), layers[0].size());
    EXPECT_EQ(std::memcmp(back.data(), layers[0].data(), back.size() * sizeof(LevelMeshVertex)), 0);
    struct Window {
        const char* name;
        StaticObjectOptimizer* planned;
        StaticObjectOptimizer* raced;
    };
    for (const Window& w : {Window{"trees", plan->treeObjects(), statics->treeObjects()},
                            Window{"clouds", plan->cloudsOptimized(), statics->cloudsOptimized()},
                            Window{"rocks", plan->rocksOptimized(), statics->rocksOptimized()},
                            Window{"back rocks", plan->rocksBackgroundOptimized(), statics->rocksBackgroundOptimized()}}) {
        SCOPED_TRACE(w.name);
        ASSERT_NE(w.planned, nullptr);
        ASSERT_NE(w.raced, nullptr);
        EXPECT_GT(w.planned->sectionLocations().size(), 0u);
        EXPECT_EQ(w.planned->sectionLocations().size(), w.raced->sectionLocations().size());
        EXPECT_EQ(w.planned->sheet(), nullptr);
    }
}

// Colour bytes: truncated, low 8 bits kept, NaN and infinities 0.
TEST(LevelColorByte, TruncatesAndWraps)
{
    const std::pair<double, int> table[] = {{0, 0},     {255.9, 255}, {256, 0},        {300, 44},
                                            {-1, 255},  {-0.9, 0},    {NAN, 0},        {INFINITY, 0},
                                            {1e30, 0},  {511, 255}};
    for (auto [in, out] : table) EXPECT_EQ(levelColorByte(in), out) << in;
}

// A missing ground type builds a level with no sheets, layers or scenery.
TEST_F(TerrainMesh, AMissingGroundTypeBuildsAnEmptyLevel)
{
    useTrackText("levelGroundType,nowhere\npoint,3000,0\n");
    ASSERT_NE(runCurrentTrack(), nullptr);
    EXPECT_EQ(statics->batchSpriteBackground(), nullptr);
    EXPECT_EQ(statics->batchSpriteForeground(), nullptr);
    for (const auto& layer : statics->groundLayerHandle()) EXPECT_EQ(layer.vertexCount, 0u) << layer.key;
    EXPECT_EQ(statics->startLightCount(), 0u);
    frames(3);
}

// After the teardown every layer's buffer is gone.
TEST_F(TerrainMesh, TeardownDeletesEveryLayerBuffer)
{
    ASSERT_NE(runRace("tracks/scenery"), nullptr);
    std::vector<GLuint> buffers;
    for (const auto& layer : statics->groundLayerHandle()) buffers.push_back(layer.buffer);
    ASSERT_EQ(buffers.size(), 4u);
    for (GLuint b : buffers) EXPECT_TRUE(glIsBuffer(b));
    statics = nullptr;
    dropScene();
    director()->replaceScene(CCScene::node<CCScene>());
    frames(2);
    ReleasePool::drain();
    for (GLuint b : buffers) EXPECT_FALSE(glIsBuffer(b));
}


// ---- Scenery windows ---------------------------------------------------------

namespace {

// A plane of columns `step` apart from x0 to x1: top at height 0 and depth
// topZ, bottom at `rise` and depth bottomZ.
std::vector<LevelMeshVertex> plane(float x0, float x1, float topZ = -2500, float bottomZ = -9000, float rise = 1000,
                                   float step = 50)
{
    std::vector<LevelMeshVertex> v;
    for (float x = x0; x <= x1; x += step) {
        v.push_back({x, 0, topZ, {255, 255, 255, 255}});
        v.push_back({x, rise, bottomZ, {255, 255, 255, 255}});
    }
    return v;
}

struct Window {
    ~Window()
    {
        o = nullptr;
        store = nullptr;
        ReleasePool::drain();
    }
    RefPtr<LevelVertices> store = LevelVertices::node<LevelVertices>();
    RefPtr<StaticObjectOptimizer> o = StaticObjectOptimizer::optimizer();
    Window(float finish, int sections, float width, int depth = 2)
    {
        store->setVehicleStartPoint(CGPointZero);
        store->setFinishPoint(CGPointMake(finish, 0));
        o->setLevelVertices(store);
        o->setSectionCount(sections);
        o->setSectionWidth(width);
        o->setObjectsPerSectionDepth(depth);
        o->setObjectsPerSectionHeight(1);
        o->setMinDepth(-2500);
        o->setMaxDepth(-20000);
    }
};

}  // namespace

// The window moves one group per direction per call, only once its leading
// half is used up, and never past either end of the track.
TEST(SceneryWindow, MovesWithTheCameraWithinTheTrack)
{
    Window w(100000, 10, 5000);
    const auto v = plane(-3000, 130000);
    w.o->setupObjectLocationsOnBackgroundVertPlane(v.data(), static_cast<std::uint32_t>(v.size()));
    StaticObjectOptimizer& o = *w.o;
    ASSERT_EQ(o.totalSections(), 25);  // (100000 + 25000 + 1000) / 5000
    ASSERT_EQ(o.sectionLocations().size(), 25u);
    const auto& trigger = o.objectMoveTriggerLocations();

    // Up to the sixth trigger nothing moves; crossing it moves the trailing group.
    for (int s = 0; s < 5; ++s) o.updateActiveWindowWithVehiclePosition(trigger[s] + 1);
    EXPECT_EQ(o.lastTriggerWorldIndex(), 5u);
    EXPECT_EQ(o.worldTrailingSectionIndex(), 0u);
    o.updateActiveWindowWithVehiclePosition(trigger[5] + 1);
    EXPECT_EQ(o.worldTrailingSectionIndex(), 1u);
    EXPECT_EQ(o.activeTrailingSectionIndex(), 1u);
    // One step per call, however far the camera jumps.
    o.updateActiveWindowWithVehiclePosition(1e9f);
    EXPECT_EQ(o.lastTriggerWorldIndex(), 7u);
    for (int i = 0; i < 100; ++i) o.updateActiveWindowWithVehiclePosition(1e9f);
    EXPECT_EQ(o.lastTriggerWorldIndex(), 24u);
    EXPECT_EQ(o.worldTrailingSectionIndex(), 15u) << "never past the last section";
    EXPECT_EQ(o.activeTrailingSectionIndex(), 5u);
    // Back to the start: the leading group goes left, down to section 0.
    for (int i = 0; i < 100; ++i) o.updateActiveWindowWithVehiclePosition(-1e9f);
    EXPECT_EQ(o.lastTriggerWorldIndex(), 0u);
    EXPECT_EQ(o.worldTrailingSectionIndex(), 0u);
    EXPECT_EQ(o.activeTrailingSectionIndex(), 0u);

    // A short track's window never moves.
    Window s(20000, 4, 5000);
    s.o->setIsTrackTooShortToNeedToMoveObjects(true);
    s.o->setupObjectLocationsOnBackgroundVertPlane(v.data(), static_cast<std::uint32_t>(v.size()));
    for (int i = 0; i < 50; ++i) s.o->updateActiveWindowWithVehiclePosition(1e9f);
    EXPECT_EQ(s.o->worldTrailingSectionIndex(), 0u);
    EXPECT_EQ(s.o->lastTriggerWorldIndex(), 0u);
}

// A section's objects stand on the stretch of track the section covers,
// whether its plane has a column every 50 units or, as the back hills keep,
// one every 200.
TEST(SceneryWindow, ObjectsStayOnTheirSectionsStretchWhateverTheColumnSpacing)
{
    for (const float step : {50.0f, 200.0f}) {
        SCOPED_TRACE(step);
        Window w(60000, 3, 5000, 10);
        const auto v = plane(-3000, 100000, -2500, -9000, 1000, step);
        w.o->setupObjectLocationsOnBackgroundVertPlane(v.data(), static_cast<std::uint32_t>(v.size()));
        const auto& sections = w.o->sectionLocations();
        const auto& trigger = w.o->objectMoveTriggerLocations();
        ASSERT_EQ(sections.size(), trigger.size());
        ASSERT_GT(sections.size(), 10u);
        // The section ends at the first column at or past its trigger; its
        // objects stand at most its width back from there.
        for (std::size_t s = 2; s < sections.size(); ++s)
            for (const RefPtr<ObjectLocation>& l : sections[s]) {
                EXPECT_GE(l->position().x, trigger[s] - 5000 - step) << "section " << s;
                EXPECT_LE(l->position().x, trigger[s] + step) << "section " << s;
            }
    }
}

// Placements: within the section's columns and depths, nearer larger, and
// the guards: clamped indices, equal depth bounds, narrow widths, one row.
TEST(SceneryWindow, PlacementsAndTheirGuards)
{
    struct Case {
        const char* name;
        float finish, width, minDepth, maxDepth, minHeight, maxHeight, planeEnd;
        int heightRows;
    };
    const Case cases[] = {
        {"plain", 30000, 5000, -2500, -20000, 0, 0, 60000, 1},
        {"minHeight 0 gives no offset", 30000, 5000, -2500, -20000, 0, 10000, 60000, 1},
        {"height offset", 30000, 5000, -2500, -20000, 8000, 10000, 60000, 1},
        {"plane shorter than the sections", 30000, 5000, -2500, -20000, 0, 0, 100, 1},
        {"equal depth magnitudes", 30000, 5000, -3000, 3000, 0, 0, 60000, 1},
        {"width below 50", 300, 10, -2500, -20000, 0, 0, 60000, 1},
        {"three rows read as one", 30000, 5000, -2500, -20000, 0, 0, 60000, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w(c.finish, 3, c.width, 4);
        w.o->setMinDepth(c.minDepth);
        w.o->setMaxDepth(c.maxDepth);
        w.o->setMinHeight(c.minHeight);
        w.o->setMaxHeight(c.maxHeight);
        w.o->setScaleMin(2);
        w.o->setScaleMax(4);
        w.o->setObjectsPerSectionHeight(c.heightRows);
        const auto v = plane(-2000, c.planeEnd, -2500, -9000, c.minHeight == 0 && c.maxHeight == 10000 ? 0 : 1000);
        w.o->setupObjectLocationsOnBackgroundVertPlane(v.data(), static_cast<std::uint32_t>(v.size()));
        EXPECT_EQ(w.o->objectsPerSectionHeight(), 1);
        EXPECT_GE(w.o->sectionWidth(), 50.0f);
        EXPECT_GE(w.o->segmentCountPerSection(), 1);
        ASSERT_GE(w.o->totalSections(), 1);
        const float lastX = v[v.size() - 2].x;
        for (const auto& section : w.o->sectionLocations()) {
            ASSERT_EQ(section.size(), 4u);
            for (const RefPtr<ObjectLocation>& l : section) {
                const ObjectLocation::Position p = l->position();
                ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
                EXPECT_GE(p.x, -2000.0f);
                EXPECT_LE(p.x, lastX);
                if (std::string(c.name) == "minHeight 0 gives no offset") {
                    EXPECT_EQ(p.y, 0.0f);
                }
                if (std::string(c.name) == "height offset") {
                    EXPECT_GE(p.y, 8000.0f);
                }
                const float scale = l->scaleX();
                if (std::string(c.name) == "equal depth magnitudes") {
                    EXPECT_GE(scale, 2 * 1.5f);
                    EXPECT_LE(scale, 4 * 1.5f);
                } else {
                    EXPECT_GT(scale, 0.0f);
                }
            }
        }
    }
}

// A sheet without the frames gives groups without sprites and no crash; a
// race's windows hold sectionCount x objectsPerSectionDepth sprites however
// long the track.
TEST_F(RaceLevel, WindowSpritesComeFromTheirSheetAndStayFew)
{
    ASSERT_NE(runRace("tracks/scenery"), nullptr);
    CCTexture2D* fire = CCTextureCache::sharedTextureCache()->addImage("fire.png");
    ASSERT_NE(fire, nullptr);
    Window w(30000, 3, 5000, 2);
    w.o->setSheet(TolvaneSpriteBatchNode::batchNodeWithTexture<TolvaneSpriteBatchNode>(fire));
    w.o->setSpriteFrameNames({"tree1.png", "noSuchFrame.png"});
    const auto v = plane(-2000, 60000);
    w.o->setupObjectLocationsOnBackgroundVertPlane(v.data(), static_cast<std::uint32_t>(v.size()));
    for (const auto& group : w.o->sectionSprites())
        for (const auto& sprite : group) EXPECT_EQ(sprite, nullptr);

    struct Expect {
        StaticObjectOptimizer* window;
        int perGroup;
        int zOrder;
    };
    // Terrain 1: ten trees per section; two clouds; one rock each.
    for (Expect e : {Expect{statics->treeObjects(), 10, -10}, Expect{statics->cloudsOptimized(), 2, -10},
                     Expect{statics->rocksOptimized(), 1, 0}, Expect{statics->rocksBackgroundOptimized(), 1, 0}}) {
        ASSERT_NE(e.window, nullptr);
        ASSERT_EQ(e.window->sectionSprites().size(), static_cast<std::size_t>(e.window->sectionCount()));
        for (std::size_t g = 0; g < e.window->sectionSprites().size(); ++g) {
            const auto& group = e.window->sectionSprites()[g];
            ASSERT_EQ(group.size(), static_cast<std::size_t>(e.perGroup));
            for (std::size_t j = 0; j < group.size(); ++j) {
                ASSERT_NE(group[j], nullptr);
                EXPECT_EQ(group[j]->parent(), e.window->sheet());
                // Group g shows section g's placement j.
                const auto p = e.window->sectionLocations()[g][j]->position();
                EXPECT_EQ(group[j]->position().x, p.x);
                EXPECT_EQ(group[j]->vertexZ(), p.z);
            }
        }
    }
}

// ---- Signs, lamps, score board ----------------------------------------------

// Signs stand on the back layer "zVertex" deep, where they are placed even
// between two of its columns; the guards leave out signs beyond the mesh or
// without a frame, and stand signs of a flat column on its top edge. A sign
// placed on the spot of the one before it stands on, clear of it.
TEST_F(RaceLevel, SignsStandOnTheBackLayer)
{
    ASSERT_NE(runRace("tracks/scenery"), nullptr);
    ASSERT_GT(statics->signCount(), 0u);
    // Signs are placed while the level is built; once the race runs, the
    // HUD's entry has emptied the frame cache: the sheet's frames again, on
    // the batch's texture.
    ASSERT_NE(statics->batchSpriteTrackEquipment(), nullptr);
    CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(
        "trackEquipment.plist", statics->batchSpriteTrackEquipment()->texture());
    const auto sloped = plane(0, 5000, -2500, -9000, 1000);
    const auto flat = plane(0, 5000, -2500, -2500, 1000);
    const auto sparse = plane(0, 5000, -2500, -9000, 1000, 400);  // columns 400 apart, as the back hills keep them
    struct Case {
        const char* name;
        const std::vector<LevelMeshVertex>* mesh;
        unsigned number;
        float x, xOffset, zVertex;
        bool stands;
        float y, z;  // where the sign's foot is (its position is 5 lower)
    };
    const float slope = 1000.0f / -6500.0f;
    const Case cases[] = {
        {"on the top edge", &sloped, 1, 1000, 0, 0, true, 0, -2500},
        {"deep into the slope", &sloped, 2, 1000, 200, -500, true, -500 * slope, -3000},
        {"beyond the mesh", &sloped, 1, 9000, 0, -100, false, 0, 0},
        {"no such frame", &sloped, 99, 1000, 0, -100, false, 0, 0},
        {"equal depths", &flat, 1, 1000, 0, -300, true, 0, -2800},
        {"between two columns", &sparse, 2, 1000, 0, -500, true, -500 * slope, -3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlistArray* places = PlistArray::array();
        for (int twice = 0; twice < 2; ++twice) {  // two signs placed at the same x
            PlistDictionary* d = PlistDictionary::dictionary();
            d->setInteger(c.number, "signNumber");
            d->setReal(c.x, "x");
            d->setReal(c.xOffset, "xOffset");
            d->setReal(c.zVertex, "zVertex");
            d->setReal(6, "scaleX");
            d->setReal(4, "scaleY");
            d->setString("Line one", "text1");
            d->setString("two", "text3");
            places->addObject(d);
        }
        level->levelVertices()->setSignLocations(places);
        const unsigned spritesBefore = statics->levelStaticSprites() ? statics->levelStaticSprites()->count() : 0;
        const unsigned childrenBefore = level->children()->count();
        LogCapture log;
        statics->add3DSignsToVertPlane(c.mesh->data(), static_cast<std::uint32_t>(c.mesh->size()));
        const unsigned added = statics->levelStaticSprites()->count() - spritesBefore;
        if (!c.stands) {
            EXPECT_EQ(added, 0u);
            EXPECT_TRUE(log.contains("left out"));
            continue;
        }
        ASSERT_EQ(added, 2u);
        // Two text lines each: labels in the container.
        EXPECT_EQ(level->children()->count() - childrenBefore, 4u);
        // The second stands a sign's width (192 x 9) and the gap on.
        EXPECT_TRUE(log.contains("moved on"));
        for (unsigned i = 0; i < 2; ++i) {
            auto* sign = static_cast<CCSprite*>(statics->levelStaticSprites()->objectAtIndex(spritesBefore + i));
            EXPECT_NEAR(sign->position().x, c.x + c.xOffset + i * (1728 + signspacing::kGap), 1.0f);
            EXPECT_NEAR(sign->position().y, c.y - 5, 0.01f);
            EXPECT_FLOAT_EQ(sign->vertexZ(), c.z);
            EXPECT_FLOAT_EQ(sign->scaleX(), 9);
            EXPECT_FLOAT_EQ(sign->scaleY(), 6);
        }
    }

    // A sheet without sign frames turns every sign off.
    statics->setSignCount(0);
    const unsigned before = statics->levelStaticSprites()->count();
    statics->add3DSignsToVertPlane(sloped.data(), static_cast<std::uint32_t>(sloped.size()));
    EXPECT_EQ(statics->levelStaticSprites()->count(), before);
}

// A player's own track places a plain sign after a segment by chance: the
// first maybe just past the start sign, the next a short segment on. The race
// stands each on along the road until it covers none before it, so that no
// two of the level's signs meet in view as the camera passes them; the start
// sign stays where the start platform puts it.
TEST_F(RaceLevel, APlayersOwnTrackKeepsItsSignsApart)
{
    SelectLevelNode::setTerrain(3);
    SelectLevelNode::setLevel(7);
    std::string text = LevelStaticObjects::customTrackHeader() + "\n";
    for (int i = 0; i < 6; ++i) text += "point,100,0\npoint,300,0\ntrees,800\nsign,1,0,-100,6,6\n";
    text += "point,3000,0\ntrees,800\n";
    useTrackText(text);
    LogCapture log;
    ASSERT_NE(runCurrentTrack(), nullptr);
    EXPECT_TRUE(log.contains("moved on"));
    // The sheet's frames again (the HUD's entry emptied the cache): the
    // level's sprites that show a sign.
    CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
    cache->addSpriteFramesWithFile("trackEquipment.plist", statics->batchSpriteTrackEquipment()->texture());
    std::vector<signspacing::Span> signs;
    for (std::size_t i = 0; i < statics->levelStaticSprites()->count(); ++i) {
        auto* sprite = static_cast<CCSprite*>(statics->levelStaticSprites()->objectAtIndex(i));
        for (unsigned n = 1; n <= statics->signCount(); ++n) {
            CCSpriteFrame* frame = cache->spriteFrameByName(stringWithFormat("sign%u.png", n));
            if (frame && sprite->isFrameDisplayed(frame))
                signs.push_back({sprite->position().x, sprite->contentSize().width * sprite->scaleX(), sprite->vertexZ()});
        }
    }
    ASSERT_EQ(signs.size(), 7u) << "the start sign and the track's six";
    PlistDictionary* start = level->levelVertices()->signLocations()->dictionaryAtIndex(0);
    EXPECT_NEAR(signs[0].x, cfgFloat(start, "x") + cfgFloat(start, "xOffset"), 50) << "the start sign stays";
    for (std::size_t i = 1; i < signs.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_TRUE(signspacing::standClear(signs[i], signs[j]))
                << "sign " << i << " at " << signs[i].x << " over sign " << j << " at " << signs[j].x;
}

// One lamp of each pole shows for states 1-5; other states change nothing;
// a level without a start line has no lamps.
TEST_F(RaceLevel, StartLampStates)
{
    ASSERT_NE(runRace("tracks/scenery"), nullptr);
    ASSERT_EQ(statics->startLightCount(), 10u);
    const char* lamps[5] = {"red", "yellow%d_1", "yellow%d_2", "yellow%d_3", "green"};
    auto lampName = [&](int lamp, int pole) {
        return lamp == 0 || lamp == 4 ? stringWithFormat("%s%d", lamps[lamp], pole)
                                      : stringWithFormat(lamps[lamp], pole);
    };
    auto shown = [&](int pole) {
        std::string s;
        for (int l = 0; l < 5; ++l) s += statics->startLight(lampName(l, pole))->visible() ? '1' : '0';
        return s;
    };
    EXPECT_EQ(shown(1), "11111") << "all lamps start visible";
    // state -> (red, yellow 1, yellow 2, yellow 3, green)
    const std::pair<unsigned, const char*> table[] = {{1, "10000"}, {2, "01000"}, {3, "00100"}, {4, "00010"},
                                                      {5, "00001"}, {0, "00001"}, {6, "00001"}, {2, "01000"},
                                                      {6, "01000"}};
    for (auto [state, want] : table) {
        statics->setStartLight(state);
        EXPECT_EQ(shown(1), want) << "state " << state;
        EXPECT_EQ(shown(2), want) << "state " << state;
    }
    dropScene();
    SelectLevelNode::setTerrain(99);
    ASSERT_NE(runRace("tracks/scenery"), nullptr);
    EXPECT_EQ(statics->startLightCount(), 0u);
    statics->setStartLight(1);  // no lamps: nothing happens
    EXPECT_EQ(statics->groundLayerHandle().size(), 4u) << "everything else is built";
}

// The score board: disabled builds nothing; the title names the terrain
// (an unknown one: no name); places show times with two decimals; a name
// index of 0 makes the title a system-font label.
TEST_F(RaceLevel, ScoreBoardLinesTitlesAndPlaces)
{
    PlistDictionary* board = cfgDict(ground(), "scoreBoard");
    ASSERT_NE(board, nullptr);
    struct Case {
        const char* name;
        unsigned terrain;
        bool enabled;
        unsigned firstNameIndex;
        std::string title;
    };
    const Case cases[] = {
        {"shipped", 1, true, 6, "Red Canyon 1 Race Times"},
        {"custom tracks", 3, true, 6, "My Tracks 1 Race Times"},
        {"no start line", 99, true, 6, " 1 Race Times"},
        {"name on the title line", 1, true, 0, "Red Canyon 1 Race Times"},
        {"disabled", 1, false, 6, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board->setBool(c.enabled, "enabled");
        board->setInteger(c.firstNameIndex, "firstPlaceNameArrayIndex");
        SelectLevelNode::setTerrain(c.terrain);
        ASSERT_NE(runRace("tracks/scenery"), nullptr);
        if (!c.enabled) {
            EXPECT_EQ(statics->scoreBoardLineCount(), 0u);
            EXPECT_EQ(statics->scoreBoardPanel(), nullptr);
            statics->setFirstPlaceScore(1, "x");  // harmless
            statics->setFifthPlaceScore(1, "x");
            dropScene();
            continue;
        }
        ASSERT_EQ(statics->scoreBoardLineCount(), 11u);
        ASSERT_NE(statics->scoreBoardPanel(), nullptr);
        EXPECT_EQ(statics->scoreBoardLineText(0), c.title);
        const bool titleIsTTF = dynamic_cast<CCLabelTTF*>(statics->scoreBoardLineNode(0)) != nullptr;
        EXPECT_EQ(titleIsTTF, c.firstNameIndex == 0);
        statics->setFirstPlaceScore(83.456f, "Ann");
        statics->setThirdPlaceScore(61.0f, "Bo");
        statics->setFifthPlaceScore(120.004f, "Cy");
        EXPECT_EQ(statics->scoreBoardLineText(1), "83.46");
        EXPECT_EQ(statics->scoreBoardLineText(3), "61.00");
        EXPECT_EQ(statics->scoreBoardLineText(5), "120.00");
        EXPECT_EQ(statics->scoreBoardLineText(c.firstNameIndex), "Ann");
        EXPECT_EQ(statics->scoreBoardLineText(8), "Bo");
        EXPECT_EQ(statics->scoreBoardLineText(10), "Cy");
        dropScene();
    }
}

// ---- Race camera --------------------------------------------------------------

class RaceCamera : public RaceLevel {
protected:
    struct View {
        float cx, cy, cz, ex, ey, ez;
    };
    View view() const
    {
        View v{};
        level->camera()->centerX(v.cx, v.cy, v.cz);
        level->camera()->eyeX(v.ex, v.ey, v.ez);
        return v;
    }
};

// One camera step with immediate filters: the zoom target from the speed,
// the centre and eye from the focus, the tablet layout and both guards.
TEST_F(RaceCamera, ZoomCentreAndEye)
{
    app->optionsConfig()->setCameraMaxZoom(0.1f);  // read as 0.3
    ASSERT_NE(runRace("tracks/scenery"), nullptr);
    EXPECT_FLOAT_EQ(game->maxCameraZoomFactor(), 0.3f);
    struct Case {
        const char* name;
        float speed, zoomIn, zoomOutMax, inSpeed, outSpeed, eyeY, startZoom;
        bool tablet;
        float target;  // the zoom after one step (zoomAlpha 1)
        float z;       // the zoom fraction the eye uses
    };
    // Zoom-out limit L = zoomOutMax x 0.3 + 4000.
    const Case cases[] = {
        {"standing still: closer than zoomInMax", 0, 900, 1000, 100, 2500, 600, 3000, false,
         900 + (-100.0f / 2400) * (4300 - 900), (-100.0f / 2400)},
        {"beyond full speed: the limit", 9000, 900, 1000, 100, 2500, 600, 3000, false, 4300, 1},
        {"equal speeds: fully out", 50, 900, 1000, 100, 100, 600, 3000, false, 4300, 1},
        {"limit equal to zoomInMax: no fraction", 9000, 4300, 1000, 100, 2500, 600, 3000, false, 4300, 0},
        // The tablet's camera moves by the difference between its window
        // and the phone's: in a phone-sized window it is the phone's.
        {"tablet flag in a phone-sized window", 9000, 900, 1000, 100, 2500, 300, 5000, true, 4300, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameNode::CameraSettings s;
        s.zoomAlpha = 1;
        s.alphaCamera = 1;
        s.alphaCameraOffset = 1;
        s.zoomInMax = c.zoomIn;
        s.zoomOutMax = c.zoomOutMax;
        s.zoomInFullyAtSpeed = c.inSpeed;
        s.zoomOutFullyAtSpeed = c.outSpeed;
        s.eyeXOffsetFromCenter = 40;
        s.eyeYOffsetFromCenter = c.eyeY;
        s.eyeZOffsetFromCenter = 25;
        game->setCameraSettings(s);
        game->setIsIPAD(c.tablet);
        game->setCurrentZoomValue(c.startZoom);
        const CGPoint F = CGPointMake(31000, 52000);
        objects->setCameraFocalPoint(F);
        objects->setMainObjectVelocity(CGPointMake(c.speed * 0.6f, c.speed * 0.8f));
        game->updateCammera();
        EXPECT_NEAR(game->currentZoomValue(), c.target, 0.01f);
        EXPECT_FLOAT_EQ(game->zoomToScoreBoardTracking(), 4300);
        const View v = view();
        const float cx = F.x - 240, cy = F.y - 160;
        EXPECT_FLOAT_EQ(v.cx, cx);
        EXPECT_FLOAT_EQ(v.cy, cy);
        EXPECT_FLOAT_EQ(v.cz, -500);
        EXPECT_NEAR(v.ex, cx + 0.5f * 40 * (1 + c.z), 0.01f);
        EXPECT_NEAR(v.ey, cy + 0.5f * c.eyeY * (1 + c.z), 0.01f);
        EXPECT_NEAR(v.ez, c.target + 25, 0.01f);
        ASSERT_TRUE(std::isfinite(v.ex) && std::isfinite(v.ey) && std::isfinite(v.ez));
    }

    // The filters: a share of the way per step; the look-ahead leads a
    // moving focus by 1.4 x its lag at 60 frames a second.
    GameNode::CameraSettings s = game->cameraSettings();
    s.alphaCamera = 0.25f;
    s.alphaCameraOffset = 0.5f;
    game->setCameraSettings(s);
    game->setIsIPAD(false);
    game->setAverageFPS(60);
    game->setCameraFocusHistory(CGPointMake(1000, 0));
    objects->setCameraFocalPoint(CGPointMake(1400, 400));
    const CGPoint before = game->offsetHistory();
    game->updateCammera();
    EXPECT_FLOAT_EQ(game->cameraFocusHistory().x, 1100);
    EXPECT_FLOAT_EQ(game->cameraFocusHistory().y, 100);
    EXPECT_NEAR(game->offsetHistory().x, before.x + 0.5f * (300 * 1.4f - before.x), 0.01f);
    EXPECT_FLOAT_EQ(game->offsetHistory().y, 0);

    // The follow factor sets both filters.
    game->setTheCameraFollowSpeedFactor(0.03f);
    EXPECT_FLOAT_EQ(game->cameraSettings().alphaCamera, 0.03f);
    EXPECT_FLOAT_EQ(game->cameraSettings().alphaCameraOffset, 0.15f);
    EXPECT_FLOAT_EQ(game->cameraFollowSpeedFactor(), 0.03f);
}

// The shipped camera values keep both denominators non-zero and the
// deepest background inside the far plane.
TEST_F(RaceCamera, ShippedValuesAreSafe)
{
    PlistDictionary* c = cfgDict(ground(), "camera");
    ASSERT_NE(c, nullptr);
    EXPECT_NE(cfgFloat(c, "zoomInFullyAtSpeed"), cfgFloat(c, "zoomOutFullyAtSpeed"));
    for (float factor : {0.3f, 1.0f}) EXPECT_NE(cfgFloat(c, "zoomOutMax") * factor + 4000, cfgFloat(c, "zoomInMax"));
    const float highestEye = std::max(cfgFloat(c, "zoomOutMax") + 4000, 8100.0f) + cfgFloat(c, "eyeZOffsetFromCenter");
    EXPECT_LT(highestEye + 768 / 1.1566f + 25000, 50000);
}

// The shipped camera, riding on the flat at 2000 units a second (the
// autopilot's pace there): the player's 400-unit bike at least 60 points
// long at 480x320 with the options' default zoom-out factor (0.5), and the
// factor's range (0.3 to 1) changing the view by a fifth or more. The old
// values gave 30 points and a few per cent of change.
TEST_F(RaceCamera, ShippedZoomShowsTheBikeLargeAndTheFactorVisibly)
{
    ASSERT_NE(runRace("tracks/scenery"), nullptr);
    const CGPoint focus = level->getVehicleStartPoint();
    auto settledZoom = [&](float factor) {
        game->setMaxCameraZoomFactor(factor);
        objects->setCameraFocalPoint(focus);
        objects->setMainObjectVelocity(CGPointMake(2000, 0));
        for (int i = 0; i < 2000; ++i) game->updateCammera();  // the zoom filter settles
        return game->currentZoomValue();
    };
    // Points per world unit at the player's depth (-200): the engine's eye
    // stands 320 / 1.1566 points from the screen plane for 60 degrees.
    auto bikePoints = [&](float zoom) {
        const View v = view();
        const float distance = v.ez - (-200.0f);
        EXPECT_NEAR(v.ez, zoom + cfgFloat(cfgDict(ground(), "camera"), "eyeZOffsetFromCenter"), 1.0f);
        return 400.0f * (320 / 1.1566f) / distance;
    };
    const float standard = bikePoints(settledZoom(0.5f));
    const float closest = bikePoints(settledZoom(0.3f));
    const float widest = bikePoints(settledZoom(1.0f));
    EXPECT_GE(standard, 60.0f);
    EXPECT_GT(closest, standard);
    EXPECT_GE(closest / widest, 1.2f) << "the zoom-out option must show";
}

// After the finish: 16 s on the board, 5 s on the vehicle's chassis, the zoom limit climbing 80 a frame into 7900-8100.
TEST_F(RaceCamera, FlyAroundAlternatesOnTheManualClock)
{
    ASSERT_NE(runRace("tracks/scenery"), nullptr);
    const GameNode::CameraSettings before = game->cameraSettings();
    objects->setCameraFocalPoint(level->getVehicleStartPoint());
    game->flyCameraAroundPlayer();
    const LevelPoint3 board = level->levelVertices()->scoreBillBoardPoint();
    EXPECT_EQ(game->helicoptorFlyCamereaIndex(), 1u);
    EXPECT_TRUE(game->isLevelComplete());
    EXPECT_FLOAT_EQ(objects->cameraFocalPoint().x, board.x);
    EXPECT_FLOAT_EQ(objects->cameraFocalPoint().y, board.y + 3500);
    EXPECT_FLOAT_EQ(objects->mainObjectVelocity().x, before.zoomOutFullyAtSpeed);
    EXPECT_FLOAT_EQ(game->cameraSettings().zoomAlpha, before.zoomAlpha * 0.5f);
    EXPECT_FLOAT_EQ(game->cameraSettings().alphaCamera, before.alphaCamera / 6);
    EXPECT_FLOAT_EQ(game->cameraSettings().alphaCameraOffset, before.alphaCameraOffset / 11);

    game->setZoomToScoreBoardTracking(4100);
    frames(1);
    EXPECT_FLOAT_EQ(game->zoomToScoreBoardTracking(), 4180);
    frames(47);
    EXPECT_FLOAT_EQ(game->zoomToScoreBoardTracking(), 7940);
    frames(60);
    EXPECT_FLOAT_EQ(game->zoomToScoreBoardTracking(), 7940) << "settled inside the band";
    game->setZoomToScoreBoardTracking(8500);
    frames(6);
    EXPECT_FLOAT_EQ(game->zoomToScoreBoardTracking(), 8100);

    // 16 s on the board in all (114 frames gone), then the vehicle; long
    // frames keep the test short.
    auto wait = [&](double seconds) { host::RunLoop::main().advance(seconds); };
    wait(16 - 114 / 60.0 - 0.2);
    EXPECT_EQ(game->helicoptorFlyCamereaIndex(), 1u);
    wait(0.4);
    EXPECT_EQ(game->helicoptorFlyCamereaIndex(), 2u);
    auto* vehicle = dynamic_cast<VehicleLayer*>(objects->objectForKey("vehicle"));
    ASSERT_NE(vehicle, nullptr);
    EXPECT_FLOAT_EQ(objects->cameraFocalPoint().y, float(cpBodyGetPosition(vehicle->vehicleBody()).y) + 600)
        << "600 above the chassis";
    wait(4.6);
    EXPECT_EQ(game->helicoptorFlyCamereaIndex(), 2u);
    wait(0.4);
    EXPECT_EQ(game->helicoptorFlyCamereaIndex(), 1u);
    wait(15.5);
    EXPECT_EQ(game->helicoptorFlyCamereaIndex(), 1u);
    wait(0.5);
    EXPECT_EQ(game->helicoptorFlyCamereaIndex(), 2u);
}

// ---- Pictures -------------------------------------------------------------------

// Reads pixels of the frame being drawn at points of the level container's
// space, projected with the matrices the container drew with.
class FrameProbe {
public:
    struct Rgb {
        int r, g, b;
    };
    struct Point {
        float x, y, z;
        int radius;  // a square of pixels around the point
    };
    // Captures the container's matrices while it draws.
    struct Matrices : CCNode {
        GLfloat mv[16]{}, pr[16]{};
        GLint vp[4]{};
        void draw() override
        {
            glGetFloatv(GL_MODELVIEW_MATRIX, mv);
            glGetFloatv(GL_PROJECTION_MATRIX, pr);
            glGetIntegerv(GL_VIEWPORT, vp);
        }
    };
    // Drawn last: reads the points' pixels from the frame.
    struct Reader : CCNode {
        Matrices* m = nullptr;
        std::vector<Point> points;
        std::vector<std::vector<Rgb>> pixels;
        void draw() override
        {
            pixels.clear();
            for (const Point& p : points) {
                float in[4] = {p.x, p.y, p.z, 1}, eye[4]{}, clip[4]{};
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 4; ++c) eye[r] += m->mv[c * 4 + r] * in[c];
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 4; ++c) clip[r] += m->pr[c * 4 + r] * eye[c];
                const int wx = int(m->vp[0] + (clip[0] / clip[3] + 1) / 2 * m->vp[2]);
                const int wy = int(m->vp[1] + (clip[1] / clip[3] + 1) / 2 * m->vp[3]);
                std::vector<Rgb> square;
                for (int dy = -p.radius; dy <= p.radius; ++dy)
                    for (int dx = -p.radius; dx <= p.radius; ++dx) {
                        GLubyte px[4] = {0, 0, 0, 0};
                        glReadPixels(wx + dx, wy + dy, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
                        square.push_back({px[0], px[1], px[2]});
                    }
                pixels.push_back(square);
            }
        }
    };
    FrameProbe(CCNode* container, CCNode* scene)
    {
        matrices = new Matrices;
        matrices->init();
        container->addChild(matrices, 0);
        matrices->release();
        reader = new Reader;
        reader->init();
        reader->m = matrices;
        scene->addChild(reader, 1000);
        reader->release();
    }
    static bool near(Rgb a, Rgb b, int tolerance)
    {
        return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
    }
    // Whether any pixel of point i's square passes.
    template <typename F>
    bool any(std::size_t i, F test) const
    {
        return i < reader->pixels.size() && std::any_of(reader->pixels[i].begin(), reader->pixels[i].end(), test);
    }
    Matrices* matrices = nullptr;
    Reader* reader = nullptr;
};

class RacePictures : public RaceLevel {
protected:
    void machineStandsOut();
    void skyAboveTheBackdrop(const std::string& size);
    void skyOverTheLand(const std::string& size);
    void sceneryWholeOrNotAtAll(const std::string& size);
    void skyCutBehindTheHills(const std::string& size);
    // The header of a location's first track (its pictures and tints), or
    // the player's own tracks' header for location 3.
    static std::string locationHeader(unsigned terrain)
    {
        if (terrain >= 3) return LevelStaticObjects::customTrackHeader() + "\n";
        std::string header;
        const std::vector<uint8_t> shipped =
            gametest::readAll(CCFileUtils::fullPathFromRelativePath(stringWithFormat("%u_0", terrain)));
        std::istringstream lines(std::string(shipped.begin(), shipped.end()));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("levelGroundType,", 0) == 0 || line.rfind("bgImage", 0) == 0) header += line + "\n";
        return header;
    }
    static constexpr const char* kShortRide = "point,3000,0\npoint,2000,0\n";
    // The location's first shipped track as it stands (no copy in the
    // documents), running with the HUD hidden: the probes look at the level
    // only.
    GameNode* runShippedTrack(unsigned terrain)
    {
        dropScene();
        SelectLevelNode::setTerrain(terrain);
        SelectLevelNode::setLevel(0);
        std::filesystem::remove(doc(trackName()));
        GameNode* running = runCurrentTrack();
        if (running) running->hud()->setVisible(false);
        return running;
    }
    // The level's lamps, the road, a tree, the sky and the board, probed in
    // the frame after `settle` frames; a screenshot is kept.
    void startPicture(const std::string& name, bool tablet = false)
    {
        ASSERT_NE(runRace("tracks/scenery"), nullptr);
        game->hud()->setVisible(false);  // the probes look at the level only
        FrameProbe probe(level, scene);
        const CGPoint S = level->getVehicleStartPoint();
        PlistDictionary* grass = cfgDict(groundTypes(), "grass");
        PlistDictionary* road = cfgArray(grass, "layersMiddle")->dictionaryAtIndex(1);
        const float zFar = cfgFloat(road, "bottomZ"), zNear = cfgFloat(road, "topZ");
        // The red lamp's centre: 111 of the pole's 124 pixels up, x 6.
        const float lampY = S.y + 20 + 111 * 6;
        // The road at 300 before the start, halfway into it.
        const CGPoint* gc = level->getGroundCoverVertsPointer();
        const float roadX = S.x - 300;
        const float roadY = gc[LevelVertices::getGroundCoverIndexForXValue(roadX)].y;
        probe.reader->points = {
            {S.x + 1050, lampY, zFar + 2, 2},
            {S.x + 1050, lampY, zNear + 2, 2},
            {roadX, roadY, (zFar + zNear) / 2, 0},
        };
        // The trees, tinted so that they stand out: magenta over their leaves.
        for (const auto& group : statics->treeObjects()->sectionSprites())
            for (const auto& t : group) {
                t->setColor(ccc3(255, 0, 255));
                probe.reader->points.push_back(
                    {t->position().x, t->position().y + t->contentSize().height * t->scaleY() * 0.6f, t->vertexZ(), 1});
            }
        objects->setCameraFocalPoint(S);
        objects->setMainObjectVelocity(CGPointZero);
        // The race's own start sequence would move the lamps on: the first
        // state is held for the pictures.
        CCScheduler::sharedScheduler()->unscheduleSelector(CC_SELECTOR(&GameNode::raceStartSignal), game);
        statics->setStartLight(1);
        frames(200);
        ASSERT_TRUE(host::GLDisplay::shared()->screenshot(artefact(name)));
        ASSERT_EQ(probe.reader->pixels.size(), probe.reader->points.size());
        const FrameProbe::Rgb lampRed{255, 74, 61};
        EXPECT_TRUE(probe.any(0, [&](auto p) { return FrameProbe::near(p, lampRed, 40); })) << "far pole's red lamp";
        // The near pole stands 1050 ahead at the front of the road: out of
        // view from the start; seen once the camera is over the poles.
        // The road: between its near and far edge colours, tinted by the track (235).
        const auto tinted = [&](const char* colour, const char* c) {
            return int(cfgFloat(road, std::string(colour) + c) * 235 / 255);
        };
        const FrameProbe::Rgb roadMid{(tinted("topColor", "_r") + tinted("bottomColor", "_r")) / 2,
                                      (tinted("topColor", "_g") + tinted("bottomColor", "_g")) / 2,
                                      (tinted("topColor", "_b") + tinted("bottomColor", "_b")) / 2};
        // The tablet sees the same view as the phone, in its larger window.
        EXPECT_TRUE(probe.any(2, [&](auto p) { return FrameProbe::near(p, roadMid, 30); }))
            << "road " << probe.reader->pixels[2][0].r << "," << probe.reader->pixels[2][0].g << ","
            << probe.reader->pixels[2][0].b;
        int trees = 0;
        for (std::size_t i = 3; i < probe.reader->pixels.size(); ++i)
            trees += probe.any(i, [](auto p) { return p.g < 40 && p.r > 60 && p.b > 40; });
        EXPECT_GE(trees, 1) << "tree pixels on the hillside";
        // Not a blank frame: the sky shows the background, not the clear colour.
        host::PixelImage shot;
        ASSERT_TRUE(host::GLDisplay::shared()->readWindow(shot));
        const std::uint32_t sky = shot.pixel(shot.width / 2, 2);
        EXPECT_NE(sky >> 8, 0u);
        EXPECT_NE(shot.pixel(5, 2), shot.pixel(shot.width - 5, shot.height - 5));

        // The camera follows nobody: it stays where it is put. Seen from a
        // high, wide eye (the race's own close camera looks along the road,
        // over the near pole's lamps), so both poles are in view.
        GameNode::CameraSettings wide = game->cameraSettings();
        wide.zoomInMax = 1200;
        wide.zoomOutMax = 1000;
        wide.zoomInFullyAtSpeed = 50;
        wide.zoomOutFullyAtSpeed = 2500;
        wide.eyeYOffsetFromCenter = 1200;
        game->setCameraSettings(wide);
        objects->setCameraFocusOnDynamicObject("nobody");
        objects->setCameraFocalPoint(CGPointMake(S.x + 1050, S.y));
        frames(120);
        ASSERT_TRUE(host::GLDisplay::shared()->screenshot(artefact("lamps_" + name)));
        EXPECT_TRUE(probe.any(0, [&](auto p) { return FrameProbe::near(p, lampRed, 40); })) << "far pole's red lamp";
        if (!tablet) {  // the near lamp's probe is checked on the phone's picture only
            EXPECT_TRUE(probe.any(1, [&](auto p) { return FrameProbe::near(p, lampRed, 40); }))
                << "near pole's red lamp";
        }
    }
};

TEST_F(RacePictures, StartSignAndBoard)
{
    startPicture("race_start.png");
    if (HasFatalFailure()) return;

    // The first script sign, seen from the road in front of it.
    PlistDictionary* sign = level->levelVertices()->signLocations()->dictionaryAtIndex(1);
    const float signX = cfgFloat(sign, "x") + cfgFloat(sign, "xOffset");
    const CGPoint* gc = level->getGroundCoverVertsPointer();
    objects->setCameraFocalPoint(CGPointMake(signX, gc[LevelVertices::getGroundCoverIndexForXValue(signX)].y + 500));
    frames(200);
    ASSERT_TRUE(host::GLDisplay::shared()->screenshot(artefact("race_sign.png")));

    // The finish from the fly-around's board target, the places filled.
    FrameProbe probe(level, scene);
    GradientLayer* board = statics->scoreBoardPanel();
    ASSERT_NE(board, nullptr);
    const CGSize size = board->contentSize();
    CCNode* title = statics->scoreBoardLineNode(0);
    probe.reader->points = {
        {board->position().x + size.width * board->scaleX() * 0.8f,
         board->position().y + size.height * board->scaleY() * 0.5f, board->vertexZ(), 1},
        {title->position().x, title->position().y, title->vertexZ(), 12},
    };
    statics->setFirstPlaceScore(83.456f, "Ann");
    statics->setSecondPlaceScore(85.1f, "Bo");
    statics->setThirdPlaceScore(90.0f, "Cy");
    statics->setFourthPlaceScore(101.25f, "Dee");
    statics->setFifthPlaceScore(130.5f, "Ed");
    game->flyCameraAroundPlayer();
    frames(400);
    ASSERT_TRUE(host::GLDisplay::shared()->screenshot(artefact("race_board.png")));
    ASSERT_EQ(probe.reader->pixels.size(), 2u);
    // The panel's gradient lies between its bottom and top colours.
    EXPECT_TRUE(probe.any(0, [](auto p) { return p.r >= 20 && p.r <= 66 && p.b >= 45 && p.b <= 102 && p.b > p.r; }))
        << "board " << probe.reader->pixels[0][0].r << "," << probe.reader->pixels[0][0].g << ","
        << probe.reader->pixels[0][0].b;
    // The title's chalk (yellow) on it.
    EXPECT_TRUE(probe.any(1, [](auto p) { return p.r > 180 && p.g > 160 && p.b < 170; })) << "title ink";
}

// The road and the verge behind it keep their look at the start and finish
// lines in every location: the lines' own colours are never tinted by the
// track, so they are chosen as the tinted ground would show them (the road
// a little chalkier). An opaque white band from under the bikes to the
// start lights, over a bright untinted green one, was a fault.
TEST_F(RacePictures, TheGroundAtTheLinesKeepsItsColoursInEveryLocation)
{
    for (unsigned terrain : {0u, 1u, 2u}) {
        SCOPED_TRACE(stringWithFormat("track %u_0", terrain));
        ASSERT_NE(runShippedTrack(terrain), nullptr);
        LevelVertices* v = level->levelVertices();
        PlistArray* middle = cfgArray(cfgDict(groundTypes(), v->groundType()), "layersMiddle");
        ASSERT_TRUE(middle && middle->count() == 2);
        const float tint[3] = {v->bgImage1_r() / 255, v->bgImage1_g() / 255, v->bgImage1_b() / 255};
        const char* channels[3] = {"_r", "_g", "_b"};
        // Each channel of a pixel of a sub-layer lies between its tinted
        // near- and far-edge colours, give or take the shading.
        const auto looksLike = [&](PlistDictionary* layer) {
            return [&, layer](FrameProbe::Rgb p) {
                const int got[3] = {p.r, p.g, p.b};
                for (int c = 0; c < 3; ++c) {
                    const float a = cfgFloat(layer, std::string("topColor") + channels[c]) * tint[c];
                    const float b = cfgFloat(layer, std::string("bottomColor") + channels[c]) * tint[c];
                    if (got[c] < std::min(a, b) - 40 || got[c] > std::max(a, b) + 40) return false;
                }
                return true;
            };
        };
        const CGPoint* gc = level->getGroundCoverVertsPointer();
        const auto groundY = [&](float x) { return gc[LevelVertices::getGroundCoverIndexForXValue(x)].y; };
        struct Line {
            const char* name;
            float x;  // the middle of the line's band
        };
        const CGPoint S = level->getVehicleStartPoint();
        for (const Line& line : {Line{"start", S.x + 550}, Line{"finish", v->finishPoint().x}}) {
            SCOPED_TRACE(line.name);
            const float y = groundY(line.x);
            FrameProbe probe(level, scene);
            // the road near its near and far edges, the verge halfway back
            probe.reader->points = {{line.x, y, -100, 1}, {line.x, y, -900, 1}, {line.x, y + 28, -1750, 1}};
            objects->setCameraFocusOnDynamicObject("nobody");
            objects->setCameraFocalPoint(CGPointMake(line.x - 300, y));
            objects->setMainObjectVelocity(CGPointZero);
            frames(150);
            ASSERT_EQ(probe.reader->pixels.size(), 3u);
            for (std::size_t i = 0; i < 3; ++i) {
                const FrameProbe::Rgb p = probe.reader->pixels[i][0];
                EXPECT_TRUE(probe.any(i, looksLike(middle->dictionaryAtIndex(i < 2 ? 1 : 0))))
                    << (i < 2 ? "road" : "verge") << " probe " << i << ": " << p.r << "," << p.g << "," << p.b;
            }
            probe.matrices->removeFromParentAndCleanup(true);
            probe.reader->removeFromParentAndCleanup(true);
        }
    }
}

// The start platform's sign names the track as the finish board does, on a
// shipped track and on a custom one (whose script has no sign of its own):
// its header and the line under it are drawn on it.
TEST_F(RacePictures, TheStartSignNamesTheTrack)
{
    struct Case {
        unsigned terrain, level;
        const char* header;
        const char* location;
    };
    for (const Case& c : {Case{0, 0, "Track 1", "Green Hills"}, Case{3, 2, "Track 3", "My Tracks"}}) {
        SCOPED_TRACE(c.location);
        dropScene();
        SelectLevelNode::setTerrain(c.terrain);
        SelectLevelNode::setLevel(c.level);
        ASSERT_NE(runRace("tracks/scenery"), nullptr);
        PlistDictionary* sign = level->levelVertices()->signLocations()->dictionaryAtIndex(0);
        ASSERT_NE(sign, nullptr);
        EXPECT_EQ(cfgUnsigned(sign, "signNumber"), 1u);
        EXPECT_EQ(cfgString(sign, "text1"), c.header);
        EXPECT_EQ(cfgString(sign, "text2"), c.location);
        // Both lines stand on the sign in the level.
        const float signX = cfgFloat(sign, "x") + cfgFloat(sign, "xOffset");
        int onSign = 0;
        for (Object* o : *level->children()) {
            auto* label = dynamic_cast<CCLabelBMFont*>(o);
            if (label && std::fabs(label->position().x - signX) < 200 &&
                (label->string() == c.header || label->string() == c.location))
                ++onSign;
        }
        EXPECT_EQ(onSign, 2);
    }
}

// Along the road's near edge the ground shows its material's lip (grass,
// a sandstone ledge, a snow cornice) in the track's tint, where the front
// face was one flat band of colour up to the road.
TEST_F(RacePictures, TheRoadsNearEdgeShowsTheLocationsLip)
{
    struct Case {
        unsigned terrain;
        FrameProbe::Rgb lip;  // the lip's colour a little below the edge, untinted
    };
    for (const Case& c : {Case{0, {120, 196, 86}}, Case{1, {236, 170, 112}}, Case{2, {252, 253, 255}}}) {
        SCOPED_TRACE(stringWithFormat("track %u_0", c.terrain));
        ASSERT_NE(runShippedTrack(c.terrain), nullptr);
        LevelVertices* v = level->levelVertices();
        const FrameProbe::Rgb expected{int(c.lip.r * v->bgImage1_r() / 255), int(c.lip.g * v->bgImage1_g() / 255),
                                       int(c.lip.b * v->bgImage1_b() / 255)};
        PlistDictionary* face = cfgArray(cfgDict(groundTypes(), v->groundType()), "layersFront")->dictionaryAtIndex(0);
        const float faceTop = cfgFloat(face, "offsetFromPhysics");
        const float slope = (cfgFloat(face, "bottomZ") - cfgFloat(face, "topZ")) / cfgFloat(face, "height");
        const CGPoint* gc = level->getGroundCoverVertsPointer();
        const CGPoint S = level->getVehicleStartPoint();
        FrameProbe probe(level, scene);
        // Eight units down the face, at five places in front of the camera.
        for (int k = 0; k < 5; ++k) {
            const float x = S.x - 400 + 200 * k;
            const float y = gc[LevelVertices::getGroundCoverIndexForXValue(x)].y + faceTop - 8;
            probe.reader->points.push_back({x, y, 8 * slope + 1, 1});
        }
        objects->setCameraFocusOnDynamicObject("nobody");
        objects->setCameraFocalPoint(S);
        objects->setMainObjectVelocity(CGPointZero);
        frames(150);
        ASSERT_EQ(probe.reader->pixels.size(), 5u);
        int lips = 0;
        for (std::size_t i = 0; i < 5; ++i) lips += probe.any(i, [&](auto p) { return FrameProbe::near(p, expected, 30); });
        const FrameProbe::Rgb first = probe.reader->pixels[0][0];
        EXPECT_GE(lips, 3) << "expected about " << expected.r << "," << expected.g << "," << expected.b << "; first "
                           << first.r << "," << first.g << "," << first.b;
        probe.matrices->removeFromParentAndCleanup(true);
        probe.reader->removeFromParentAndCleanup(true);
    }
}

// The player's machine stands out from whatever it is drawn over in every
// location: most of the pixels its bodywork and rider cover differ clearly
// from what lies behind them (the frame drawn with and without them, the
// camera held still). A white bike and rider on snow or pale ground left
// little more than their outlines to be seen.
void RacePictures::machineStandsOut()
{
    for (unsigned terrain : {0u, 1u, 2u}) {
        SCOPED_TRACE(stringWithFormat("track %u_0", terrain));
        ASSERT_NE(runShippedTrack(terrain), nullptr);
        auto* vehicle = VehicleLayer::playerVehicle(game);
        ASSERT_TRUE(vehicle && vehicle->vehicleSprite() && vehicle->dynamicDriver());
        frames(100);
        objects->setCameraFocusOnDynamicObject("nobody");
        objects->setCameraFocalPoint(vehicle->vehicleSprite()->position());
        objects->setMainObjectVelocity(CGPointZero);
        frames(150);
        host::PixelImage with, without;
        ASSERT_TRUE(host::GLDisplay::shared()->readWindow(with));
        for (CCNode* n : {static_cast<CCNode*>(vehicle->vehicleSprite()), static_cast<CCNode*>(vehicle->dynamicDriver())})
            n->setVisible(false);
        frames(1);
        ASSERT_TRUE(host::GLDisplay::shared()->readWindow(without));
        ASSERT_EQ(with.rgba.size(), without.rgba.size());
        // The pixels the bodywork and rider change (a drifting cloud changes
        // a few), and how far each moved.
        const int W = with.width, H = with.height;
        std::vector<double> moved(std::size_t(W) * H, 0);
        for (std::size_t i = 0; i < moved.size(); ++i) {
            double d2 = 0;
            for (int c = 0; c < 3; ++c) d2 += std::pow(double(with.rgba[i * 4 + c]) - without.rgba[i * 4 + c], 2);
            moved[i] = std::sqrt(d2);
        }
        const auto changed = [&](int x, int y) { return x >= 0 && y >= 0 && x < W && y < H && moved[y * W + x] >= 12; };
        // Its paint: pixels inside it (every neighbour changed too: no
        // outline blended with the ground) that are not dark (the outlines,
        // seat, tyres, boots and visor are dark ink in every livery).
        int covered = 0, clear = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                bool inside = true;
                for (int dy = -1; dy <= 1 && inside; ++dy)
                    for (int dx = -1; dx <= 1 && inside; ++dx) inside = changed(x + dx, y + dy);
                if (!inside) continue;
                const uint8_t* p = &with.rgba[(std::size_t(y) * W + x) * 4];
                if (0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2] < 70) continue;
                ++covered;
                clear += moved[y * W + x] >= 90;
            }
        ASSERT_GT(covered, 300 * windowWidth / 480) << "the machine is in view";
        EXPECT_GE(double(clear) / covered, 2.0 / 3) << clear << " of " << covered << " painted pixels stand out";
        for (CCNode* n : {static_cast<CCNode*>(vehicle->vehicleSprite()), static_cast<CCNode*>(vehicle->dynamicDriver())})
            n->setVisible(true);
    }
}

TEST_F(RacePictures, ThePlayersMachineStandsOutInEveryLocation) { machineStandsOut(); }

// Above and beside the far picture the window shows its sky and land, never
// the clear colour: from the finish board's camera and from a camera at the
// top of the world (a high jump), on a location's first track and on a short
// track of each location and of the player's own (whose world is narrower
// than what the far camera sees), and on a track whose header names no far
// picture (it gets its location's). The top third of the window was black.
void RacePictures::skyAboveTheBackdrop(const std::string& size)
{
    enum Track { first, shortOne, headerless };
    struct Case {
        unsigned terrain;
        Track track;
    };
    const char* trackNames[] = {"first", "short", "headerless"};
    for (const Case c : {Case{0, first}, Case{0, shortOne}, Case{1, shortOne}, Case{2, shortOne}, Case{3, shortOne},
                         Case{0, headerless}, Case{2, headerless}}) {
        SCOPED_TRACE(stringWithFormat("location %u, %s track", c.terrain, trackNames[c.track]));
        dropScene();
        SelectLevelNode::setTerrain(c.terrain);
        SelectLevelNode::setLevel(0);
        std::filesystem::remove(doc(trackName()));
        if (c.track != first) {
            // The location's header (or none), a short ride.
            const std::string header = c.track == shortOne     ? locationHeader(c.terrain)
                                       : c.terrain == 2       ? "levelGroundType,snow\n"
                                                              : "levelGroundType,grass\n";
            useTrackText(header + kShortRide);
        }
        ASSERT_NE(runCurrentTrack(), nullptr);
        game->hud()->setVisible(false);
        LevelVertices* v = level->levelVertices();
        struct View {
            const char* name;
            std::function<void()> place;
        };
        const View views[] = {
            {"board", [&] { game->flyCameraAroundPlayer(); }},
            {"top of the world",
             [&] {
                 objects->setCameraFocusOnDynamicObject("nobody");
                 objects->setCameraFocalPoint(CGPointMake(v->finishPoint().x, v->maxWorldCoord().y));
                 objects->setMainObjectVelocity(CGPointMake(6000, 0));  // the widest zoom
             }},
        };
        for (const View& view : views) {
            SCOPED_TRACE(view.name);
            view.place();
            frames(400);
            ASSERT_TRUE(host::GLDisplay::shared()->screenshot(artefact(stringWithFormat(
                "sky_%u_%s_%s_%s.png", c.terrain, trackNames[c.track], view.name, size.c_str()))));
            host::PixelImage shot;
            ASSERT_TRUE(host::GLDisplay::shared()->readWindow(shot));
            int black = 0;
            for (int y = 0; y < shot.height / 3; y += 4)
                for (int x = 0; x < shot.width; x += 2) {
                    const std::uint32_t p = shot.pixel(x, y);
                    black += (p >> 24) < 12 && ((p >> 16) & 255) < 12 && ((p >> 8) & 255) < 12;
                }
            EXPECT_EQ(black, 0) << "clear-colour pixels in the window's top third";
        }
    }
}

TEST_F(RacePictures, TheSkyGoesOnAboveTheBackdrop) { skyAboveTheBackdrop("phone"); }

// The share of the window's top third that is sky-blue: blue over red by
// more than 25 and not below green.
double skyShareOfTopThird(const host::PixelImage& shot)
{
    int sky = 0, all = 0;
    for (int y = 0; y < shot.height / 3; ++y)
        for (int x = 0; x < shot.width; ++x, ++all) {
            const std::uint32_t p = shot.pixel(x, y);
            const int r = int(p >> 24), g = int((p >> 16) & 255), b = int((p >> 8) & 255);
            sky += b - r > 25 && b >= g;
        }
    return all ? double(sky) / all : 0;
}

// The share of the window's top twentieth that is its row's commonest
// colour: a sky's rows are each one colour, ranges' are many.
double evenRowsOfTopTwentieth(const host::PixelImage& shot)
{
    int even = 0, all = 0;
    for (int y = 0; y < shot.height / 20; ++y) {
        std::map<std::uint32_t, int> colours;
        for (int x = 0; x < shot.width; ++x, ++all) ++colours[shot.pixel(x, y)];
        int most = 0;
        for (const auto& [colour, n] : colours) most = std::max(most, n);
        even += most;
    }
    return all ? double(even) / all : 0;
}

// A race shows a sky over its land, as the far pictures are drawn: on each
// location's first track, 5 s into the race (ridden by the autopilot) and
// from the finish board's camera, much of the window's top third is sky,
// and its top rows are a sky's, each of one colour. The ranges stacked over
// every row a race shows filled each view to its top, with no sky anywhere
// (the HUD hidden, none of the top third, or only the snow's blue ranges).
void RacePictures::skyOverTheLand(const std::string& size)
{
    for (unsigned terrain : {0u, 1u, 2u}) {
        SCOPED_TRACE(stringWithFormat("track %u_0", terrain));
        ASSERT_NE(runShippedTrack(terrain), nullptr);
        RideAutopilot pilot;
        for (int frame = 0; frame < 60 * 30 && game->hud()->levelTimeDuration() < 5; ++frame) {
            pilot.drive(game);
            frames(1);
        }
        ASSERT_GE(game->hud()->levelTimeDuration(), 5) << "the race runs";
        struct View {
            const char* name;
            double share;  // of the top third, at least
        };
        for (const View view : {View{"race", 0.3}, View{"board", 0.6}}) {
            SCOPED_TRACE(view.name);
            if (view.share > 0.5) {
                game->flyCameraAroundPlayer();
                frames(400);
            }
            ASSERT_TRUE(host::GLDisplay::shared()->screenshot(
                artefact(stringWithFormat("sky_over_land_%u_%s_%s.png", terrain, view.name, size.c_str()))));
            host::PixelImage shot;
            ASSERT_TRUE(host::GLDisplay::shared()->readWindow(shot));
            EXPECT_GE(skyShareOfTopThird(shot), view.share) << "sky in the window's top third";
            // The top rows are looked at without the trees: where the tall
            // cacti stand, reaching into the top rows or not, changes from
            // run to run, even from one seed of the random sequence.
            director()->pause();
            std::vector<CCNode*> hidden;
            for (const auto& group : statics->treeObjects()->sectionSprites())
                for (const auto& t : group)
                    if (t && t->visible()) {
                        t->setVisible(false);
                        hidden.push_back(t.get());
                    }
            frames(1);
            ASSERT_TRUE(host::GLDisplay::shared()->screenshot(artefact(
                stringWithFormat("sky_over_land_%u_%s_%s_treeless.png", terrain, view.name, size.c_str()))));
            ASSERT_TRUE(host::GLDisplay::shared()->readWindow(shot));
            EXPECT_GE(evenRowsOfTopTwentieth(shot), 0.95) << "the top rows' pixels in their row's one colour";
            for (CCNode* t : hidden) t->setVisible(true);
            director()->resume();
        }
    }
}

TEST_F(RacePictures, TheRaceShowsASkyOverItsLand) { skyOverTheLand("phone"); }

// The far land keeps its horizon level with the eye, as land far off does:
// seen from two heights 4000 apart (over the top of the world, the same
// zoom), the ranges' ridges stand on the same rows of the window. Stretched
// over the world's height where the track put it, the picture's rows
// slid by tens of pixels between the two, and a camera low on a track saw
// other rows of it than one high up.
TEST_F(RacePictures, TheFarLandKeepsItsHorizonLevelWithTheEye)
{
    for (unsigned terrain : {0u, 1u, 2u}) {
        SCOPED_TRACE(stringWithFormat("track %u_0", terrain));
        ASSERT_NE(runShippedTrack(terrain), nullptr);
        LevelVertices* v = level->levelVertices();
        objects->setCameraFocusOnDynamicObject("nobody");
        objects->setMainObjectVelocity(CGPointMake(6000, 0));
        // The median over the window's columns of the first row, from the
        // top, where the colour steps as it does at a ridge (the sky's own
        // steps are a few levels).
        auto ridgeRow = [&](float height) {
            objects->setCameraFocalPoint(CGPointMake(v->finishPoint().x, v->maxWorldCoord().y + height));
            frames(400);
            host::PixelImage shot;
            EXPECT_TRUE(host::GLDisplay::shared()->readWindow(shot));
            std::vector<int> rows;
            for (int x = 0; x < shot.width; x += 4)
                for (int y = 0; y + 1 < shot.height; ++y) {
                    const std::uint32_t a = shot.pixel(x, y), b = shot.pixel(x, y + 1);
                    int d = 0;
                    for (int shift : {24, 16, 8}) d += std::abs(int((a >> shift) & 255) - int((b >> shift) & 255));
                    if (d > 40) {
                        rows.push_back(y);
                        break;
                    }
                }
            if (rows.empty()) return -1;
            std::nth_element(rows.begin(), rows.begin() + rows.size() / 2, rows.end());
            return rows[rows.size() / 2];
        };
        const int low = ridgeRow(0), high = ridgeRow(4000);
        EXPECT_GT(low, 0) << "ridges in view";
        EXPECT_NEAR(high, low, 2) << "the ridges' row from a camera 4000 higher";
    }
}

// The trees and bushes stand on the back hills. One whose feet reached into
// the hills showed cut along the ground drawn in front of it (the verge's
// straight far edge), a wide bush on a slope ending in a straight cut with a
// bit of its outline left under it. Each is drawn whole or not at all: along
// each location's first track (its scenery placed as the run draws it,
// which no seed fixes), the window shows as many of their pixels with the
// ground drawn as with it left out.
void RacePictures::sceneryWholeOrNotAtAll(const std::string& size)
{
    for (unsigned terrain : {0u, 1u, 2u}) {
        ASSERT_NE(runShippedTrack(terrain), nullptr);
        auto* vehicle = VehicleLayer::playerVehicle(game);
        ASSERT_TRUE(vehicle && vehicle->vehicleSprite() && vehicle->dynamicDriver());
        const std::vector<CCNode*> riders = {vehicle->vehicleSprite()->parent(), vehicle->dynamicDriver()};
        for (CCNode* n : riders) n->setVisible(false);
        LevelVertices* v = level->levelVertices();
        const CGPoint* ground = level->getGroundCoverVertsPointer();
        ASSERT_NE(ground, nullptr);
        objects->setCameraFocusOnDynamicObject("nobody");
        objects->setMainObjectVelocity(CGPointMake(2000, 0));  // a race's zoom
        int seen = 0;
        for (float along = 4000; along < v->finishPoint().x - v->vehicleStartPoint().x; along += 10000) {
            const float x = v->vehicleStartPoint().x + along;
            SCOPED_TRACE(stringWithFormat("track %u_0, %.0f past the start", terrain, along));
            objects->setCameraFocalPoint(CGPointMake(x, ground[LevelVertices::getGroundCoverIndexForXValue(x)].y));
            frames(100);
            // The trees magenta, so that their pixels stand out; one moment.
            for (const auto& group : statics->treeObjects()->sectionSprites())
                for (const auto& t : group)
                    if (t) t->setColor(ccc3(255, 0, 255));
            director()->pause();
            // A picture's own pixel has no green left; one blended at its
            // edge with what lies behind it (never without green) has some.
            auto treePixels = [&] {
                frames(1);
                host::PixelImage shot;
                EXPECT_TRUE(host::GLDisplay::shared()->readWindow(shot));
                int n = 0;
                for (int y = 0; y < shot.height; ++y)
                    for (int x2 = 0; x2 < shot.width; ++x2) {
                        const std::uint32_t p = shot.pixel(x2, y);
                        n += ((p >> 16) & 255) == 0 && (p >> 24) + ((p >> 8) & 255) > 40;
                    }
                return n;
            };
            const int withGround = treePixels();
            host::GLDisplay::shared()->screenshot(
                artefact(stringWithFormat("scenery_whole_%u_%.0f_%s.png", terrain, along, size.c_str())));
            // Without the ground, the far picture shows behind the trees
            // (nothing is cut off it: a node drawn before it says so).
            std::vector<std::uint32_t> counts;
            for (LevelLayerRecord& layer : statics->groundLayerHandle()) {
                counts.push_back(layer.vertexCount);
                layer.vertexCount = 0;
            }
            auto* before = CCNode::node<CCNode>();
            level->addChild(before, -60);
            const int withoutGround = treePixels();
            level->removeChild(before, true);
            for (std::size_t k = 0; k < counts.size(); ++k) statics->groundLayerHandle()[k].vertexCount = counts[k];
            director()->resume();
            seen += withoutGround;
            // (a picture's foot cut by less than one of its pixels is let be:
            // up to about 1 % of the pixels; the old placements hid up to 9 %)
            EXPECT_LE(withoutGround - withGround, withoutGround / 50) << "tree pixels hidden by the ground";
        }
        EXPECT_GT(seen, 0) << "trees in view";
        for (CCNode* n : riders) n->setVisible(true);
    }
}

TEST_F(RacePictures, SceneryOnTheHillsIsDrawnWholeOrNotAtAll) { sceneryWholeOrNotAtAll("phone"); }

// A race shows about a sixth of its far picture's width (the picture spans
// the whole track): a frame hands GL only the picture's pieces on the
// screen, a small part of its shapes, on each location's first track. The
// whole strip went to GL every frame. (The pieces on the screen come to a
// quarter to a third of the far land's 3 000-odd vertices, by where the
// race stands: its shapes are few and wide.)
TEST_F(RacePictures, AFrameDrawsOnlyTheFarPicturesPiecesOnTheScreen)
{
    for (unsigned terrain : {0u, 1u, 2u}) {
        SCOPED_TRACE(stringWithFormat("location %u", terrain));
        dropScene();
        SelectLevelNode::setTerrain(terrain);
        SelectLevelNode::setLevel(0);
        std::filesystem::remove(doc(trackName()));
        ASSERT_NE(runCurrentTrack(), nullptr);
        frames(120);
        const std::uint64_t before = LevelContainer::skyVerticesDrawn();
        frames(1);
        const std::uint64_t drawn = LevelContainer::skyVerticesDrawn() - before;
        const std::size_t whole = level->levelStaticObjects()->skyBoxData().size();
        EXPECT_GT(drawn, 0u) << "the far picture is drawn";
        EXPECT_LT(drawn, whole / 2) << "of the far picture's " << whole << " vertices";
    }
}

// A far picture's shapes are read as a file of the bundle is: a FIFO at
// the name is refused without being opened (the race loads with the
// picture stretched, as without shapes), where the whole loading hung on
// it waiting for a writer.
TEST_F(RacePictures, AFarPictureThatIsNoFileIsRefused)
{
    const std::filesystem::path shipped = apptest::assetsFolder();
    const std::filesystem::path bundle = std::filesystem::path(docs).parent_path() / "fifo-bundle";
    std::filesystem::create_directories(bundle);
    for (const auto& entry : std::filesystem::directory_iterator(shipped))
        if (entry.path().filename() != "grassRaceBackground.far")
            std::filesystem::create_symlink(entry.path(), bundle / entry.path().filename());
    ASSERT_EQ(::mkfifo((bundle / "grassRaceBackground.far").c_str(), 0600), 0);
    host::setBundlePath(bundle.string());
    ASSERT_NE(runShippedTrack(0), nullptr);
    frames(2);
    EXPECT_TRUE(level->levelStaticObjects()->skyBoxData().empty()) << "no shapes from a FIFO";
    dropScene();
    host::setBundlePath(shipped.string());
}

// The back hills hide the sky box below their upper edge, so a frame leaves
// that part out: on each location's first track, from the race's own camera,
// the finish board's and the widest one from the top of the world, the frame
// is the same, pixel for pixel, as with the whole sky box drawn (which a node
// drawn before the sky forces: the sky shows through what it leaves without
// colour), and the race's own view is cut, its far picture's pieces below
// the cut left out.
void RacePictures::skyCutBehindTheHills(const std::string& size)
{
    // Asks the container for its cut under the container's own transform.
    struct CutProbe : CCNode {
        LevelContainer* level = nullptr;
        bool cut = false;
        void draw() override
        {
            GLfloat pr[16], mv[16], mvp[16], plane[4];
            glGetFloatv(GL_PROJECTION_MATRIX, pr);
            glGetFloatv(GL_MODELVIEW_MATRIX, mv);
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r) {
                    mvp[c * 4 + r] = 0;
                    for (int k = 0; k < 4; ++k) mvp[c * 4 + r] += pr[k * 4 + r] * mv[c * 4 + k];
                }
            cut = level->skyCutPlane(mvp, plane);
        }
    };
    for (unsigned terrain : {0u, 1u, 2u}) {
        ASSERT_NE(runShippedTrack(terrain), nullptr);
        auto* probe = new CutProbe;
        probe->init();
        probe->level = level;
        level->addChild(probe, 0);
        probe->release();
        LevelVertices* v = level->levelVertices();
        struct View {
            const char* name;
            bool cut;  // the back hills' edge runs across the window, above its foot
            std::function<void()> place;
        };
        const View views[] = {
            {"race", true, [] {}},
            {"board", false, [&] { game->flyCameraAroundPlayer(); }},
            {"top of the world", false,
             [&] {
                 objects->setCameraFocusOnDynamicObject("nobody");
                 objects->setCameraFocalPoint(CGPointMake(v->finishPoint().x, v->maxWorldCoord().y));
                 objects->setMainObjectVelocity(CGPointMake(6000, 0));
             }},
        };
        for (const View& view : views) {
            SCOPED_TRACE(stringWithFormat("track %u_0, %s view", terrain, view.name));
            view.place();
            frames(200);
            // The frames below show one moment; the riders, whose pictures
            // follow their bodies between steps, are left out.
            director()->pause();
            std::uint64_t drawn = LevelContainer::skyVerticesDrawn();
            auto* vehicle = VehicleLayer::playerVehicle(game);
            ASSERT_TRUE(vehicle && vehicle->vehicleSprite() && vehicle->dynamicDriver());
            CCNode* machine = vehicle->vehicleSprite()->parent();  // its batch: body and wheels
            ASSERT_TRUE(machine && machine != level);
            const std::vector<CCNode*> riders = {machine, vehicle->dynamicDriver()};
            for (CCNode* n : riders) n->setVisible(false);
            frames(1);
            const std::uint64_t cutVertices = LevelContainer::skyVerticesDrawn() - drawn;
            host::PixelImage cut, whole;
            ASSERT_TRUE(host::GLDisplay::shared()->readWindow(cut));
            if (view.cut) {
                EXPECT_TRUE(probe->cut);
            }
            const bool wasCut = probe->cut;
            auto* before = CCNode::node<CCNode>();
            level->addChild(before, -60);
            drawn = LevelContainer::skyVerticesDrawn();
            frames(1);
            const std::uint64_t wholeVertices = LevelContainer::skyVerticesDrawn() - drawn;
            EXPECT_FALSE(probe->cut);
            // The far picture's pieces wholly below the cut are not handed to GL.
            if (view.cut) {
                EXPECT_LT(cutVertices, wholeVertices);
            }
            ASSERT_TRUE(host::GLDisplay::shared()->readWindow(whole));
            level->removeChild(before, true);
            for (CCNode* n : riders) n->setVisible(true);
            director()->resume();
            ASSERT_EQ(cut.rgba.size(), whole.rgba.size());
            // Where the ground's edges meet on a steep drop, a pixel may fall
            // between them: it showed the sky box and shows the clear colour
            // now. Those few dark pinholes apart, nothing changes; a cut a
            // few pixels too high takes the sky off where the hills' edge
            // dips lowest.
            int differ = 0, pinholes = 0;
            for (int y = 0; y < cut.height; ++y)
                for (int x = 0; x < cut.width; ++x) {
                    const std::uint32_t a = cut.pixel(x, y);
                    if (a == whole.pixel(x, y)) continue;
                    ++differ;
                    pinholes += (a >> 24) < 48 && ((a >> 16) & 255) < 48 && ((a >> 8) & 255) < 48;
                }
            EXPECT_LE(differ, 4) << "pixels changed by the cut (cut: " << wasCut << ")";
            EXPECT_EQ(pinholes, differ) << "changed pixels that are not pinholes";
            if (differ)
                host::GLDisplay::shared()->screenshot(
                    artefact(stringWithFormat("sky_cut_%u_%s_%s.png", terrain, view.name, size.c_str())));
        }
    }
}

TEST_F(RacePictures, TheSkyBoxIsLeftOutOnlyWhereTheBackHillsHideIt) { skyCutBehindTheHills("phone"); }

class TabletPictures : public RacePictures {
protected:
    TabletPictures()
    {
        windowWidth = 1024;
        windowHeight = 768;
    }
};

TEST_F(TabletPictures, Start) { startPicture("race_start_tablet.png", true); }

TEST_F(TabletPictures, ThePlayersMachineStandsOutInEveryLocation) { machineStandsOut(); }

TEST_F(TabletPictures, TheSkyGoesOnAboveTheBackdrop) { skyAboveTheBackdrop("tablet"); }

TEST_F(TabletPictures, TheRaceShowsASkyOverItsLand) { skyOverTheLand("tablet"); }

TEST_F(TabletPictures, SceneryOnTheHillsIsDrawnWholeOrNotAtAll) { sceneryWholeOrNotAtAll("tablet"); }

TEST_F(TabletPictures, TheSkyBoxIsLeftOutOnlyWhereTheBackHillsHideIt) { skyCutBehindTheHills("tablet"); }

// The far picture keeps sharp edges on the tablet, where a race stretches
// it most: seen from high up, the mesas' and peaks' edges against the sky
// change colour from one row of the window to the next, never over a ramp
// of rows. The stretched picture blurred each edge over ten rows and more.
TEST_F(TabletPictures, TheFarPictureKeepsSharpEdges)
{
    for (unsigned terrain : {1u, 2u}) {
        SCOPED_TRACE(stringWithFormat("location %u", terrain));
        dropScene();
        SelectLevelNode::setTerrain(terrain);
        SelectLevelNode::setLevel(0);
        useTrackText(locationHeader(terrain) + kShortRide);
        ASSERT_NE(runCurrentTrack(), nullptr);
        game->hud()->setVisible(false);
        LevelVertices* v = level->levelVertices();
        objects->setCameraFocusOnDynamicObject("nobody");
        objects->setCameraFocalPoint(CGPointMake(v->finishPoint().x, v->maxWorldCoord().y));
        objects->setMainObjectVelocity(CGPointMake(6000, 0));
        frames(400);
        ASSERT_TRUE(
            host::GLDisplay::shared()->screenshot(artefact(stringWithFormat("far_edges_%u_tablet.png", terrain))));
        host::PixelImage shot;
        ASSERT_TRUE(host::GLDisplay::shared()->readWindow(shot));
        auto step = [&](int x, int y) {
            const std::uint32_t a = shot.pixel(x, y), b = shot.pixel(x, y + 1);
            int sum = 0;
            for (int shift : {24, 16, 8}) sum += std::abs(int((a >> shift) & 255) - int((b >> shift) & 255));
            return sum;
        };
        // The longest run of rows down a column each changing visibly but
        // by less than an edge does (a ramp: a thin landmark, a row or two
        // high, is crossed by edges on neighbouring rows), and how many
        // edges were crossed.
        int longest = 0, edges = 0;
        for (int x = 0; x < shot.width; x += 8) {
            int run = 0;
            for (int y = 0; y + 1 < shot.height; ++y) {
                const int d = step(x, y);
                run = d > 6 && d <= 60 ? run + 1 : 0;
                longest = std::max(longest, run);
                edges += d > 60;
            }
        }
        EXPECT_GT(edges, 20) << "the landmarks' edges are in view";
        EXPECT_LE(longest, 2) << "rows in one blurred edge";
    }
}

}  // namespace
