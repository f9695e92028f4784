// The screen recorder's two costs at the movie's size, 480 x 320: frames
// encoded per second (RGBA converted and H.264-encoded into the mov file)
// and the time a snapshot takes to read the surface back and turn it as the
// window shows it.

#include "BenchSupport.h"
#include "HostDevice.h"
#include "MovieWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr int kWidth = 480, kHeight = 320;

// A picture that changes every frame, as a running game's would.
host::PixelImage frameImage(int n)
{
    host::PixelImage image;
    image.width = kWidth;
    image.height = kHeight;
    image.rgba.resize(std::size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &image.rgba[(std::size_t(y) * kWidth + std::size_t(x)) * 4];
            p[0] = uint8_t(x + n * 3);
            p[1] = uint8_t(y * 2 + n);
            p[2] = uint8_t((x ^ y) + n * 5);
            p[3] = 255;
        }
    return image;
}

void BM_EncodeFrame(benchmark::State& state)
{
    const std::string path = (std::filesystem::temp_directory_path() / "skarvel-bench-recorder.mp4").string();
    std::string error;
    auto writer = host::MovieWriter::create(path, {}, &error);
    if (!writer) {
        state.SkipWithError(("no movie writer: " + error).c_str());
        return;
    }
    // A few pictures in turn, made before the clock runs.
    std::vector<host::PixelImage> images;
    for (int i = 0; i < 8; ++i) images.push_back(frameImage(i));
    std::int64_t ms = 0;
    for (auto _ : state) {
        ms += 33;
        writer->appendImage(images[std::size_t(ms / 33) % images.size()], ms);
    }
    writer->finish();
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(writer->framesWritten()), benchmark::Counter::kIsRate);
    std::filesystem::remove(path);
}
BENCHMARK(BM_EncodeFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The device's portrait surface (320 x 480) read back and turned to the
// landscape picture.
void BM_SnapshotReadBack(benchmark::State& state)
{
    host::DisplayOptions options;
    options.headless = true;
    std::string error;
    if (!host::GLDisplay::open(options, &error) || !host::GLDisplay::shared()->makeMainContextCurrent()) {
        state.SkipWithError(("no GL display: " + error).c_str());
        return;
    }
    const host::GLFramebufferFunctions& fbo = host::glFramebufferFunctions();
    GLuint framebuffer = 0;
    fbo.genFramebuffers(1, &framebuffer);
    fbo.bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer);
    // The game's landscape: the picture comes out turned, 480 x 320.
    host::setStatusBarOrientation(3);
    if (!host::GLDisplay::shared()->attachColorStorage()) {
        state.SkipWithError("no surface");
    } else {
        glClearColor(0.2f, 0.4f, 0.6f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        host::PixelImage shot;
        for (auto _ : state) {
            if (!host::readSurfaceAsShown(shot)) state.SkipWithError("read-back failed");
            benchmark::DoNotOptimize(shot.rgba.data());
        }
        state.counters["width"] = shot.width;
        state.counters["height"] = shot.height;
    }
    fbo.deleteFramebuffers(1, &framebuffer);
    host::GLDisplay::close();
}
BENCHMARK(BM_SnapshotReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
