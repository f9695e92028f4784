// 1,000 moving sprites in one batch node, drawn offscreen into a 480x320
// frame buffer: frames per second and allocations per frame (none in the
// steady state: every frame moves each sprite and draws the batch).

#include "BenchSupport.h"
#include "CCSprite.h"
#include "CCSpriteBatchNode.h"
#include "CCTexture2D.h"
#include "ReleasePool.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 480, kHeight = 320, kSprites = 1000;
constexpr long long kWarmUpFrames = 30;

void BM_BatchOfMovingSprites(benchmark::State& state)
{
    bench::OffscreenSurface surface;
    std::string error;
    if (!surface.open(kWidth, kHeight, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }

    {
        std::vector<unsigned char> pixels(64 * 64 * 4, 200);
        RefPtr<CCTexture2D> texture = autoreleased(new CCTexture2D);
        texture->initWithData(pixels.data(), kCCTexture2DPixelFormat_RGBA8888, 64, 64, CGSizeMake(64, 64));
        RefPtr<CCSpriteBatchNode> batch = CCSpriteBatchNode::batchNodeWithTexture<CCSpriteBatchNode>(texture, kSprites);
        std::vector<CCSprite*> sprites;
        for (int i = 0; i < kSprites; ++i) {
            CCSprite* s = CCSprite::spriteWithTexture<CCSprite>(texture, CGRectMake((i % 4) * 16.0f, (i / 4 % 4) * 16.0f, 16, 16));
            s->setRotation(static_cast<float>(i % 360));
            batch->addChild(s);
            sprites.push_back(s);
        }
        ReleasePool::drain();

        long long frames = 0, allocations = 0;
        float t = 0;
        for (auto _ : state) {
            const long long before = bench::allocations();
            t += 1.0f / 60;
            for (int i = 0; i < kSprites; ++i)
                sprites[i]->setPosition(CGPointMake(240 + 200 * std::sin(t + i * 0.01f), 160 + 140 * std::cos(t * 1.3f + i * 0.02f)));
            glClear(GL_COLOR_BUFFER_BIT);
            batch->visit();
            glFinish();
            // The first frames warm up the GL (llvmpipe compiles its shaders
            // with a C++ JIT); the steady state is what is reported.
            if (++frames > kWarmUpFrames) allocations += bench::allocations() - before;
        }
        state.counters["sprites"] = kSprites;
        state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
        const long long steady = frames - kWarmUpFrames;
        state.counters["allocs_per_frame"] = steady > 0 ? static_cast<double>(allocations) / steady : 0;
    }
    ReleasePool::drain();
}
BENCHMARK(BM_BatchOfMovingSprites)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
