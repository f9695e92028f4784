// Frames per second of the director's whole frame (tick, switch, turned
// drawing, present) offscreen at 480 x 320 landscape: an empty scene, and
// 500 coloured quads.

#include "CCDirectorIOS.h"
#include "CCScene.h"
#include "Classes/Support/ColorQuad.h"
#include "EAGLView.h"
#include "HostFiles.h"
#include "HostGL.h"
#include "ReleasePool.h"
#include "RunLoop.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Colours and positions follow from the index alone, so each run draws the same picture. Corners
// stay below 440 and 290, which keeps the 40 x 30 quads inside 480 x 320. Quad 10 lands at (90,
// 0).
CCScene* sceneWithQuads(int count)
{
    CCScene* scene = CCScene::node<CCScene>();
    for (int i = 0; i < count; ++i) {
        // The casts wrap at 256: for quad 10, red is 370 - 256 = 114.
        const ccColor4B color = {static_cast<GLubyte>(i * 37), static_cast<GLubyte>(i * 91),
                                 static_cast<GLubyte>(i * 13), 255};
        scene->addChild(ColorQuad::make(color, CGPointMake(static_cast<float>((i * 53) % 440),
                                                           static_cast<float>((i * 29) % 290)),
                                        CGSizeMake(40, 30)));
    }
    return scene;
}

void drawFrames(benchmark::State& state, int quads)
{
    CCDirector* director = CCDirector::sharedDirector();
    director->replaceScene(sceneWithQuads(quads));
    // Done before the loop, so that neither building the scene nor switching to it is timed.
    director->drawScene();   // switches to the scene
    ReleasePool::drain();
    for (auto _ : state) {
        director->drawScene();
        // Draining is part of the timed frame; without it, autoreleased objects would pile up over
        // the run.
        ReleasePool::drain();
    }
    // A rate counter is divided by the elapsed time: 300 frames in 1.5 s show as 200.
    state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                             benchmark::Counter::kIsRate);
}

void BM_EmptyScene(benchmark::State& state) { drawFrames(state, 0); }
void BM_FiveHundredQuads(benchmark::State& state) { drawFrames(state, 500); }

// Real time, not CPU time, so any waiting during a frame counts as well.
BENCHMARK(BM_EmptyScene)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_FiveHundredQuads)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    host::DisplayOptions options;
    options.headless = true;   // 480 x 320
    std::string error;
    if (!host::GLDisplay::open(options, &error)) {
        std::fprintf(stderr, "bench_director: %s\n", error.c_str());
        return 1;
    }
    // The FPS label's image: the bundle is copied beside skarvel, one folder up.
    if (!host::fileExists(host::joinPath(host::bundlePath(), "fps_images.png")))
        host::setBundlePath(host::joinPath(host::bundlePath(), "../../assets"));
    {
        // This pool closes before the benchmarks start, so objects left over from the setup are
        // not released inside a timed frame.
        ScopedReleasePool pool;
        // The type decides which class the shared director is made from, so it must be set before
        // the first sharedDirector call; the cast below relies on it.
        CCDirector::setDirectorType(kCCDirectorTypeTimer);
        auto* director = static_cast<CCDirectorIOS*>(CCDirector::sharedDirector());
        EAGLView* view = EAGLView::viewWithFrame<EAGLView>(CGRectMake(0, 0, 320, 480), kEAGLColorFormatRGB565,
                                                 GL_DEPTH_COMPONENT16_OES);
        if (!view) {
            std::fprintf(stderr, "bench_director: no GL view\n");
            return 1;
        }
        director->setOpenGLView(view);
        director->setDeviceOrientation(kCCDeviceOrientationLandscapeLeft);
        view->layoutSubviews();
        // drawFrames replaces the running scene, so there has to be one already.
        director->runWithScene(CCScene::node<CCScene>());
        director->stopAnimation();   // frames are drawn by the benchmark only
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The director goes first and the pool is drained next, so that GL objects they hold are
    // released while the display is still open.
    CCDirector::sharedDirector()->end();
    CCDirector::purgeSharedDirector();
    ReleasePool::drain();
    host::GLDisplay::close();
    return 0;
}
