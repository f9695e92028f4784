// The gameplay layer's frame on the longest fixture track with 20 wheels
// driven along it: the time of one update (3 physics sub-steps with the wind
// drag, every character's update) and the allocations it makes, with the
// one spatial hash the layer uses; and, for comparison, the same physics
// frame on a space left with the library's default tree.

#include "BenchSupport.h"
#include "CCScene.h"
#include "GameNode.h"
#include "HostFiles.h"
#include "LevelManagement/LevelContainer.h"
#include "LevelManagement/LevelStaticObjects.h"
#include "LevelManagement/LevelVertices.h"
#include "PhysicsAdapter.h"
#include "Plist.h"
#include "ReleasePool.h"
#include "SelectLevelNode.h"
#include "Support/GameAppDelegate.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int kBodies = 20;
constexpr float kFrame = 1.0f / 60;

std::string testData(const std::string& name)
{
    const char* root = std::getenv("SKARVEL_TEST_DATA");
    return std::string(root ? root : "tests/data") + "/" + name;
}

// The application delegate with the test's "LevelGround" settings; the
// longest fixture track ("jump") is track "0_1" of a scratch documents folder.
GameAppDelegate* application()
{
    static GameAppDelegate* app = [] {
        auto* delegate = new GameAppDelegate;
        host::setApplicationDelegate(delegate);
        const std::filesystem::path docs = std::filesystem::temp_directory_path() / "skarvel-bench-gameplay";
        std::filesystem::create_directories(docs);
        std::filesystem::copy_file(testData("tracks/jump"), docs / "0_1",
                                   std::filesystem::copy_options::overwrite_existing);
        host::setDocumentsPath(docs.string());
        host::setBundlePath(docs.string());
        delegate->setLevelGroundConfig(host::readPlistDictionaryFile(testData("gameplay/level_ground.plist")));
        SelectLevelNode::setTerrain(0);
        SelectLevelNode::setLevel(1);
        return delegate;
    }();
    return app;
}

cpBody* addWheel(cpSpace* space, cpVect at, GameNode* game)
{
    cpBody* body = physics::newBody(1, physics::momentForCircle(1, 0, 30, cpvzero), "wheel");
    physics::setPosition(body, at);
    cpShape* shape = physics::newCircleShape(body, 30, cpvzero, "wheel");
    cpShapeSetCollisionType(shape, 10);
    physics::setShapeGroup(shape, 2);
    physics::setFriction(shape, 0.9, "wheel");
    // A held driving torque keeps every wheel rolling (and awake) along the
    // track, as the race's wheels are.
    physics::setTorque(body, -5e4);
    if (game) {
        game->chipmunkAddDynamicBody(body);
        game->chipmunkAddShape(shape);
    } else {
        physics::addBody(space, body);
        physics::addShape(space, shape);
    }
    return body;
}

cpVect wheelPlace(CGPoint start, int i) { return cpv(start.x + 200.0 * i, start.y + 300); }

void BM_UpdateSpatialHash(benchmark::State& state)
{
    application();
    RefPtr<CCScene> scene = GameNode::scene();
    GameNode* game = application()->getGameNodePtr();
    const CGPoint start = game->levelContainer()->getVehicleStartPoint();
    for (int i = 0; i < kBodies; ++i) addWheel(game->space(), wheelPlace(start, i), game);
    game->updateChipmunkHashValues();
    for (int i = 0; i < 60; ++i) game->update(kFrame);  // settle, and let the snapshot grow
    long long frames = 0;
    const long long before = bench::allocations();
    for (auto _ : state) {
        game->update(kFrame);
        ++frames;
    }
    const double perFrame = double(bench::allocations() - before) / double(frames ? frames : 1);
    state.counters["allocations/frame"] = perFrame;
    std::fprintf(stderr, "gameplay update, spatial hash: %.3f allocations per frame\n", perFrame);
    scene->cleanup();
    scene = nullptr;
    ReleasePool::drain();
}
BENCHMARK(BM_UpdateSpatialHash)->Unit(benchmark::kMillisecond);

// The same ground and wheels in a space of its own on the default tree, one
// frame of 3 sub-steps with the drag after each.
void BM_PhysicsFrameDefaultTree(benchmark::State& state)
{
    application();
    RefPtr<CCScene> scene = GameNode::scene();
    GameNode* game = application()->getGameNodePtr();
    LevelVertices* store = game->levelContainer()->levelVertices();
    const CGPoint start = game->levelContainer()->getVehicleStartPoint();
    cpSpace* space = physics::newSpace();
    physics::setIterations(space, 10, "iterations");
    physics::setDamping(space, 0.9, "damping");
    physics::setGravity(space, cpv(0, -1000), "gravity");
    physics::setSleepTimeThreshold(space, 5.0);
    physics::setCollisionBiasForStepsPerFrame(space, 3);
    const auto& v = store->physicsVerts();
    for (std::uint32_t i = 2; i < store->physicsVertsTotalCount(); i += 2) {
        const cpVect quad[4] = {cpv(v[i - 2].x, v[i - 2].y), cpv(v[i].x, v[i].y), cpv(v[i].x, v[i].y - 1000),
                                cpv(v[i - 2].x, v[i - 2].y - 1000)};
        if (cpShape* shape = physics::newPolyShape(physics::staticBody(space), 4, quad, cpvzero, "ground")) {
            physics::setFriction(shape, 0.9, "ground");
            physics::addStaticShape(space, shape);
        }
    }
    for (int i = 0; i < kBodies; ++i) addWheel(space, wheelPlace(start, i), nullptr);
    const cpFloat c = game->windFluidResistanceCoefficient();
    auto frame = [&] {
        for (int s = 0; s < 3; ++s) {
            physics::step(space, kFrame / 3);
            physics::eachAwakeDynamicBody(space, [c](cpBody* body) {
                const cpVect vel = cpBodyGetVelocity(body);
                const cpFloat m = cpBodyGetMass(body);
                physics::setForce(body, cpv(-m * vel.x * std::fabs(vel.x) * c, -m * vel.y * std::fabs(vel.y) * c));
            });
        }
    };
    for (int i = 0; i < 60; ++i) frame();
    for (auto _ : state) frame();
    physics::freeSpace(space);
    scene->cleanup();
    scene = nullptr;
    ReleasePool::drain();
}
BENCHMARK(BM_PhysicsFrameDefaultTree)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
