// The front end's scenes: how long each takes to build and show its first
// frame (what a scene change costs before its fade can run), how long the
// race scene of track "0_0" takes to build (the loading scene's stall), and
// the location panel's frame with its swinging signs (time and allocations).

#include "BenchGame.h"
#include "BenchSupport.h"
#include "CCDirector.h"
#include "CCScene.h"
#include "GameNode.h"
#include "HostApplication.h"
#include "HostFiles.h"
#include "IntroNode.h"
#include "LoadNextScene.h"
#include "MainMenuNode.h"
#include "OptionsNode.h"
#include "ReleasePool.h"
#include "RunLoop.h"
#include "SelectLevelNode.h"
#include "Support/GameAppDelegate.h"
#include "WexoPanelScene.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr double kFrame = 1.0 / 60;

// The game launched as `main` launches it, on the shipped bundle, a scratch
// documents folder and the manual clock, with track "0_0" selected.
GameAppDelegate* application()
{
    static GameAppDelegate* app = [] {
        const std::filesystem::path docs = std::filesystem::temp_directory_path() / "skarvel-bench-frontend";
        std::filesystem::remove_all(docs);
        std::filesystem::create_directories(docs);
        GameAppDelegate* delegate = bench::launchGame("bench_frontend", docs);
        SelectLevelNode::setCountOfLevels(10);
        return delegate;
    }();
    return app;
}

void frame() { host::RunLoop::main().advance(kFrame); }

// Leaves the scene on screen for an empty one, and lets it go.
void dropScene(RefPtr<CCScene>& scene)
{
    CCDirector::sharedDirector()->replaceScene(CCScene::node<CCScene>());
    frame();
    if (scene) scene->cleanup();
    scene = nullptr;
    ReleasePool::drain();
}

// A scene made and shown for one frame (the frame that enters it), without a
// transition: its build and its entry, which a fade waits for.
template <CCScene* (*Make)()>
void BM_SceneBuildAndFirstFrame(benchmark::State& state)
{
    application();
    for (auto _ : state) {
        RefPtr<CCScene> scene = Make();
        CCDirector::sharedDirector()->replaceScene(scene.get());
        frame();
        state.PauseTiming();
        dropScene(scene);
        state.ResumeTiming();
    }
}
BENCHMARK_TEMPLATE(BM_SceneBuildAndFirstFrame, IntroNode::scene)->Name("build/intro")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_SceneBuildAndFirstFrame, MainMenuNode::scene)
    ->Name("build/main_menu")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_SceneBuildAndFirstFrame, OptionsNode::scene)->Name("build/options")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_SceneBuildAndFirstFrame, WexoPanelScene::scene)
    ->Name("build/location_panel")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_SceneBuildAndFirstFrame, SelectLevelNode::scene)
    ->Name("build/level_picker")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_SceneBuildAndFirstFrame, LoadNextScene::sceneWithNextScene)
    ->Name("build/loading")
    ->Unit(benchmark::kMillisecond);

// The race scene of track "0_0" as the loading scene builds it: the one long
// frame the loading scene stalls for.
void BM_RaceSceneBuild(benchmark::State& state)
{
    application();
    for (auto _ : state) {
        RefPtr<CCScene> scene = GameNode::scene();
        state.PauseTiming();
        if (scene) scene->cleanup();
        scene = nullptr;
        ReleasePool::drain();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RaceSceneBuild)->Name("build/race_0_0")->Unit(benchmark::kMillisecond);

// A frame of the location panel: the signs' physics, the backgrounds'
// cross-fade and the drawing, over the panel's first 2 s (the signs settle).
void BM_PanelFrame(benchmark::State& state)
{
    application();
    RefPtr<CCScene> scene = WexoPanelScene::scene();
    CCDirector::sharedDirector()->replaceScene(scene.get());
    for (int i = 0; i < 120; ++i) frame();
    const long long before = bench::allocations();
    long long frames = 0;
    for (auto _ : state) {
        frame();
        ++frames;
    }
    const double perFrame = double(bench::allocations() - before) / double(frames ? frames : 1);
    state.counters["allocations/frame"] = perFrame;
    std::fprintf(stderr, "location panel: %.3f allocations per frame\n", perFrame);
    dropScene(scene);
}
BENCHMARK(BM_PanelFrame)->Name("frame/location_panel")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
