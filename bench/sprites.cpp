// 1,000 moving sprites in one batch node, drawn offscreen into a 480x320
// frame buffer: frames per second and allocations per frame (none in the
// steady state: every frame moves each sprite and draws the batch).

#include "CCSprite.h"
#include "CCSpriteBatchNode.h"
#include "CCTexture2D.h"
#include "HostGL.h"
#include "ReleasePool.h"

#include <benchmark/benchmark.h>

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {
std::atomic<long long> gAllocations{0};
}

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int kWidth = 480, kHeight = 320, kSprites = 1000;
constexpr long long kWarmUpFrames = 30;

void BM_BatchOfMovingSprites(benchmark::State& state)
{
    host::DisplayOptions options;
    options.headless = true;
    std::string error;
    if (!host::GLDisplay::open(options, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    host::GLDisplay::shared()->makeMainContextCurrent();
    const host::GLFramebufferFunctions& fbo = host::glFramebufferFunctions();
    GLuint target = 0, framebuffer = 0;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    fbo.genFramebuffers(1, &framebuffer);
    fbo.bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer);
    fbo.framebufferTexture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, target, 0);
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(0, kWidth, 0, kHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    {
        std::vector<unsigned char> pixels(64 * 64 * 4, 200);
        RefPtr<CCTexture2D> texture = autoreleased(new CCTexture2D);
        texture->initWithData(pixels.data(), kCCTexture2DPixelFormat_RGBA8888, 64, 64, CGSizeMake(64, 64));
        RefPtr<CCSpriteBatchNode> batch = CCSpriteBatchNode::batchNodeWithTexture(texture, kSprites);
        std::vector<CCSprite*> sprites;
        for (int i = 0; i < kSprites; ++i) {
            CCSprite* s = CCSprite::spriteWithTexture(texture, CGRectMake((i % 4) * 16.0f, (i / 4 % 4) * 16.0f, 16, 16));
            s->setRotation(static_cast<float>(i % 360));
            batch->addChild(s);
            sprites.push_back(s);
        }
        ReleasePool::drain();

        long long frames = 0, allocations = 0;
        float t = 0;
        for (auto _ : state) {
            const long long before = gAllocations.load(std::memory_order_relaxed);
            t += 1.0f / 60;
            for (int i = 0; i < kSprites; ++i)
                sprites[i]->setPosition(CGPointMake(240 + 200 * std::sin(t + i * 0.01f), 160 + 140 * std::cos(t * 1.3f + i * 0.02f)));
            glClear(GL_COLOR_BUFFER_BIT);
            batch->visit();
            glFinish();
            // The first frames warm up the GL (llvmpipe compiles its shaders
            // with a C++ JIT); the steady state is what is reported.
            if (++frames > kWarmUpFrames) allocations += gAllocations.load(std::memory_order_relaxed) - before;
        }
        state.counters["sprites"] = kSprites;
        state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
        const long long steady = frames - kWarmUpFrames;
        state.counters["allocs_per_frame"] = steady > 0 ? static_cast<double>(allocations) / steady : 0;
    }
    ReleasePool::drain();
    fbo.deleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &target);
    host::GLDisplay::close();
}
BENCHMARK(BM_BatchOfMovingSprites)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
