// A race of the test track (tests/data/ride/0_0) ridden by the autopilot:
// frames per second of the race's update (physics, the vehicle, the HUD; no
// drawing) and of whole frames drawn offscreen at 480x320, each with the
// allocations a frame makes. A bike that reaches the finish is put back at
// the start outside the timing.

#include "BenchGame.h"
#include "BenchSupport.h"
#include "CCDirector.h"
#include "CCScene.h"
#include "GameNode.h"
#include "HostApplication.h"
#include "HostFiles.h"
#include "LevelManagement/LevelContainer.h"
#include "LevelManagement/LevelDynamicObjects.h"
#include "ReleasePool.h"
#include "RideAutopilot.h"
#include "RunLoop.h"
#include "SelectLevelNode.h"
#include "Support/GameAppDelegate.h"
#include "VehicleLayer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr double kFrame = 1.0 / 60;

std::string testData(const std::string& name)
{
    const char* root = std::getenv("SKARVEL_TEST_DATA");
    return std::string(root ? root : "tests/data") + "/" + name;
}

// The launched game over the committed bundle, with the test track as track
// 0_0 of a scratch documents folder, on the manual clock.
GameAppDelegate* application()
{
    static GameAppDelegate* app = [] {
        const std::filesystem::path docs = std::filesystem::temp_directory_path() / "skarvel-bench-ride";
        std::filesystem::create_directories(docs);
        std::filesystem::copy_file(testData("ride/0_0"), docs / "0_0", std::filesystem::copy_options::overwrite_existing);
        return bench::launchGame("bench_ride", docs);
    }();
    return app;
}

// One race scene and its vehicle; a new one when the bike is done.
struct Race {
    RefPtr<CCScene> scene;
    GameNode* game = nullptr;
    VehicleLayer* vehicle = nullptr;

    void build(bool drawn)
    {
        drop(drawn);
        scene = GameNode::scene();
        game = application()->getGameNodePtr();
        auto* objects = game->levelContainer()->levelDynamicObjects();
        vehicle = dynamic_cast<VehicleLayer*>(objects->objectForKey("vehicle"));
        if (drawn) {
            CCDirector::sharedDirector()->setAnimationInterval(kFrame);
            CCDirector::sharedDirector()->replaceScene(scene);
            host::RunLoop::main().advance(kFrame);
        }
    }
    void drop(bool drawn)
    {
        if (!scene) return;
        if (drawn) {
            CCDirector::sharedDirector()->replaceScene(CCScene::node<CCScene>());
            host::RunLoop::main().advance(kFrame);
        }
        scene->cleanup();
        scene = nullptr;
        ReleasePool::drain();
    }
    bool done() const { return !vehicle || vehicle->vehicleRaceState() != VehicleLayer::kRacing; }
};

void ride(benchmark::State& state, bool drawn)
{
    application();
    Race race;
    race.build(drawn);
    RideAutopilot pilot(RideAutopilot::Style::Steady);
    // The autopilot's pad writes stand for the player's touches: counted
    // apart from the frame.
    long long allocations = 0;
    auto frame = [&] {
        pilot.drive(race.game);
        const long long before = bench::allocations();
        if (drawn) {
            host::RunLoop::main().advance(kFrame);
        } else {
            race.game->update(static_cast<float>(kFrame));
            race.game->copyBodiesToSprites();
            ReleasePool::drain();
        }
        allocations += bench::allocations() - before;
    };
    for (int i = 0; i < 30; ++i) frame();  // the first frames grow what they keep
    allocations = 0;
    long long frames = 0;
    for (auto _ : state) {
        if (race.done()) {
            state.PauseTiming();
            race.build(drawn);
            const long long kept = allocations;
            for (int i = 0; i < 30; ++i) frame();
            allocations = kept;
            state.ResumeTiming();
        }
        frame();
        ++frames;
    }
    const double perFrame = double(allocations) / double(frames ? frames : 1);
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["allocations/frame"] = perFrame;
    std::fprintf(stderr, "ride %s: %.3f allocations per frame\n", drawn ? "drawn at 480x320" : "update only",
                 perFrame);
    race.drop(drawn);
}

void BM_RideUpdate(benchmark::State& state) { ride(state, false); }
BENCHMARK(BM_RideUpdate)->Unit(benchmark::kMillisecond);

void BM_RideDrawnOffscreen(benchmark::State& state) { ride(state, true); }
BENCHMARK(BM_RideDrawnOffscreen)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
