// The race HUD: the cost and allocations of recomputing 20 pads from 10 held
// touches (what every touch change does), and the time and allocations of
// the HUD's frame update in a running race (clock running, speedometer,
// hints). The HUD's own part of a touch change and its frame update must
// allocate nothing.

#include "BenchSupport.h"
#include "CCDirectorIOS.h"
#include "CCScene.h"
#include "BenchDirector.h"
#include "GameHUD.h"
#include "HostFiles.h"
#include "HostTouch.h"
#include "Plist.h"
#include "ReleasePool.h"
#include "RunLoop.h"
#include "SimpleAudioEngine.h"
#include "Support/GameAppDelegate.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kPads = 20;
constexpr int kTouches = 10;

GameHUD* gHud = nullptr;

// The shipped "GameHUD" section with enough enabled pads for 20 in all,
// laid in a grid over the screen.
PlistDictionary* gridHudSection()
{
    PlistDictionary* all = host::readPlistDictionaryFile(host::joinPath(SKARVEL_ASSETS_DIR, "configuration.plist"));
    PlistDictionary* hud = all ? all->dictionaryForKey("GameHUD") : nullptr;
    PlistDictionary* pads = hud ? hud->dictionaryForKey("userControls") : nullptr;
    if (!pads) return nullptr;
    int enabled = 0;
    for (const std::string& key : pads->allKeys()) {
        if (pads->dictionaryForKey(key)->boolForKey("enabled")) ++enabled;
    }
    for (int i = 0; enabled < kPads; ++i, ++enabled) {
        PlistDictionary* pad = PlistDictionary::dictionary();
        pad->setReal(48.0 * (i % 10), "origin_x");
        pad->setReal(160.0 * (i / 10), "origin_y");
        pad->setReal(48, "width");
        pad->setReal(160, "height");
        pad->setBool(true, "enabled");
        pads->setObject(pad, "benchPad" + std::to_string(i));
    }
    return hud;
}

std::vector<host::TouchPoint> touches(float shift)
{
    std::vector<host::TouchPoint> points;
    for (int i = 0; i < kTouches; ++i)
        points.push_back({uint64_t(i + 1), CGPointMake(20.0f + 28.0f * i + shift, 40.0f + 40.0f * (i % 3))});
    return points;
}

void BM_PadsFromTenTouches(benchmark::State& state)
{
    host::TouchInput::inject(host::TouchPhase::Began, touches(0), host::RunLoop::main().now());
    // Each pass: the host's dispatch of a move of all ten (its touch set and
    // event), then the HUD's recomputing of the pads alone.
    std::vector<host::TouchPoint> moved[2] = {touches(0), touches(1)};
    float shift = 0;
    long long dispatch = 0, recompute = 0;
    for (auto _ : state) {
        shift = shift > 0 ? 0 : 1;
        long long before = bench::allocations();
        host::TouchInput::inject(host::TouchPhase::Moved, moved[shift > 0], host::RunLoop::main().now());
        dispatch += bench::allocations() - before;
        before = bench::allocations();
        gHud->userTouchesChanged();
        recompute += bench::allocations() - before;
        ReleasePool::drain();
    }
    host::TouchInput::inject(host::TouchPhase::Ended, touches(shift), host::RunLoop::main().now());
    const double passes = double(state.iterations() ? state.iterations() : 1);
    state.counters["pads"] = double(gHud->userControls()->count());
    state.counters["allocations_per_touch_change"] = double(dispatch) / passes;
    state.counters["hud_allocations_per_recompute"] = double(recompute) / passes;
}

void BM_RaceFrameUpdate(benchmark::State& state)
{
    gHud->setIsUserControlsEnabled(true);
    gHud->setIsGameTimerRunning(true);
    gHud->update(1.0f / 60);  // the first touch's fades and the first clock step
    ReleasePool::drain();
    const long long before = bench::allocations();
    for (auto _ : state) gHud->update(1.0f / 60);
    state.counters["allocations_per_frame"] =
        double(bench::allocations() - before) / double(state.iterations() ? state.iterations() : 1);
}

BENCHMARK(BM_PadsFromTenTouches)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RaceFrameUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    host::DisplayOptions options;
    options.headless = true;
    std::string error;
    if (!host::GLDisplay::open(options, &error)) {
        std::fprintf(stderr, "bench_hud: %s\n", error.c_str());
        return 1;
    }
    host::setBundlePath(SKARVEL_ASSETS_DIR);
    auto* app = new GameAppDelegate;
    host::setApplicationDelegate(app);
    {
        ScopedReleasePool pool;
        if (!bench::openLandscapeDirector("bench_hud")) return 1;
        auto* director = CCDirector::sharedDirector();
        app->setHudConfig(gridHudSection());
        gHud = made<GameHUD>([](GameHUD* h) { return h->init(); });
        if (!gHud) {
            std::fprintf(stderr, "bench_hud: no HUD\n");
            return 1;
        }
        gHud->retain();
        CCScene* scene = CCScene::node<CCScene>();
        scene->addChild(gHud, 1);
        director->runWithScene(scene);
        director->drawScene();
        director->stopAnimation();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CCDirector::sharedDirector()->end();
    CCDirector::purgeSharedDirector();
    gHud->release();
    ReleasePool::drain();
    SimpleAudioEngine::end();
    app->release();
    host::GLDisplay::close();
    return 0;
}
