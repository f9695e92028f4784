// A 1,500-particle quad emitter updated and drawn at 60 Hz offscreen: frames
// per second (update, upload, draw and a GL finish each frame) and the
// allocations a frame makes once the pool is full (none expected).

#include "BenchSupport.h"
#include "CCActionManager.h"
#include "CCConfiguration.h"
#include "CCParticleSystemQuad.h"
#include "CCScheduler.h"
#include "CCTexture2D.h"
#include "ReleasePool.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr unsigned kParticles = 1500;
constexpr float kFrame = 1.0f / 60;
constexpr int kSurface = 480;

// An offscreen display drawing into a 480x480 texture-backed frame buffer
// with the engine's standing draw state, and a wheel-spray-like emitter kept
// full: 1,500 particles of one-second life, spinning, fading and shrinking.
struct Stage {
    bench::OffscreenSurface surface;  // closed after the emitter is released
    CCParticleSystemQuad* emitter = nullptr;
    CCTexture2D* texture = nullptr;

    bool open()
    {
        std::string error;
        if (!surface.open(kSurface, kSurface, &error)) {
            std::fprintf(stderr, "no GL display: %s\n", error.c_str());
            return false;
        }

        // A soft 32x32 dot.
        std::vector<uint8_t> dot(32 * 32 * 4);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const int dx = x - 16, dy = y - 16;
                const int a = dx * dx + dy * dy < 256 ? 255 - (dx * dx + dy * dy) : 0;
                uint8_t* p = &dot[static_cast<size_t>(y * 32 + x) * 4];
                p[0] = p[1] = p[2] = 255;
                p[3] = static_cast<uint8_t>(a);
            }
        texture = new CCTexture2D;
        texture->initWithData(dot.data(), kCCTexture2DPixelFormat_RGBA8888, 32, 32, CGSizeMake(32, 32));

        emitter = new CCParticleSystemQuad;
        if (!emitter->initWithTotalParticles(kParticles)) return false;
        emitter->setDuration(kCCParticleDurationInfinity);
        emitter->setLife(1);
        emitter->setLifeVar(0.2f);
        emitter->setEmissionRate(kParticles / 0.8f);  // keeps the pool full
        emitter->setAngle(60);
        emitter->setAngleVar(30);
        emitter->setSpeed(150);
        emitter->setSpeedVar(50);
        emitter->setGravity(CGPointMake(0, -300));
        emitter->setPosVar(CGPointMake(20, 5));
        emitter->setStartSize(12);
        emitter->setStartSizeVar(4);
        emitter->setEndSize(2);
        emitter->setStartSpin(0);
        emitter->setEndSpin(360);
        emitter->setStartColor(ccColor4F{0.5f, 0.35f, 0.2f, 1});
        emitter->setStartColorVar(ccColor4F{0.1f, 0.1f, 0.1f, 0});
        emitter->setEndColor(ccColor4F{0.4f, 0.3f, 0.2f, 0});
        emitter->setTexture(texture);
        emitter->setPosition(CGPointMake(kSurface / 2.0f, kSurface / 4.0f));
        emitter->onEnter();
        return true;
    }

    void frame()
    {
        CCScheduler::sharedScheduler()->tick(kFrame);
        glClear(GL_COLOR_BUFFER_BIT);
        emitter->visit();
        glFinish();
        ReleasePool::drain();
    }

    ~Stage()
    {
        if (emitter) {
            emitter->onExit();
            emitter->cleanup();
            emitter->release();
        }
        if (texture) texture->release();
        CCActionManager::purgeSharedManager();
        CCScheduler::purgeSharedScheduler();
        CCConfiguration::purgeSharedConfiguration();
        ReleasePool::drain();
    }
};

void BM_QuadEmitterFrame(benchmark::State& state)
{
    Stage stage;
    if (!stage.open()) {
        state.SkipWithError("no GL display");
        return;
    }
    for (int i = 0; i < 120; ++i) stage.frame();  // fill the pool

    const long long before = bench::allocations();
    long long frames = 0;
    for (auto _ : state) {
        stage.frame();
        ++frames;
    }
    state.counters["particles"] = stage.emitter->particleCount();
    state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["allocs_per_frame"] =
        frames ? static_cast<double>(bench::allocations() - before) / static_cast<double>(frames) : 0;
}
BENCHMARK(BM_QuadEmitterFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The same figures without the harness, over 600 frames (ten seconds of play).
    Stage stage;
    if (!stage.open()) return 1;
    for (int i = 0; i < 120; ++i) stage.frame();
    const long long before = bench::allocations();
    const auto start = std::chrono::steady_clock::now();
    constexpr int kFrames = 600;
    for (int i = 0; i < kFrames; ++i) stage.frame();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long long allocations = bench::allocations() - before;
    std::printf("%u-particle quad emitter (%u alive): %.1f frames per second, %.3f allocations per frame\n",
                kParticles, stage.emitter->particleCount(), kFrames / seconds,
                static_cast<double>(allocations) / kFrames);
    return 0;
}
