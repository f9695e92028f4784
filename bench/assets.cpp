// Loading the bundle: for every sprite sheet of assets/, the time to load
// its page into a texture and the time to read its frames into the frame
// cache (each screen registers its sheets again when it is built), and the
// time to read "configuration.plist" when the bundle has one.

#include "BenchSupport.h"
#include "CCSpriteFrameCache.h"
#include "CCTextureCache.h"
#include "HostFiles.h"
#include "Plist.h"
#include "ReleasePool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string kAssets = SKARVEL_ASSETS_DIR;

struct Sheet {
    std::string plist;
    std::string page;
};

// Only a plist with a "frames" dictionary counts as a sheet; other property lists are passed over.
// The error code makes a folder that cannot be opened yield an empty list instead of an exception.
std::vector<Sheet> sheets()
{
    std::vector<Sheet> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(kAssets, ec)) {
        if (entry.path().extension() != ".plist") continue;
        // What is autoreleased while reading one plist goes before the next is read; the Sheet
        // keeps strings of its own.
        ScopedReleasePool pool;
        PlistDictionary* root = host::readPlistDictionaryFile(entry.path().string());
        if (!root || !root->dictionaryForKey("frames")) continue;
        PlistDictionary* meta = root->dictionaryForKey("metadata");
        std::string page = meta ? meta->stringForKey("textureFileName") : "";
        // Without a page name in the metadata, the page is taken to share the plist's stem:
        // "menu.plist" gives "menu.png".
        if (page.empty()) page = entry.path().stem().string() + ".png";
        found.push_back({entry.path().filename().string(), page});
    }
    // Directory order is unspecified, so sorting keeps the benchmarks in the same order from run
    // to run.
    std::sort(found.begin(), found.end(), [](const Sheet& a, const Sheet& b) { return a.plist < b.plist; });
    return found;
}

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void loadSheet(benchmark::State& state, Sheet sheet, bench::OffscreenSurface* surface)
{
    (void)surface;
    double textureMs = 0, framesMs = 0;
    long long frames = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(sheet.page);
        // GL may still be working when addImage returns; waiting here puts the upload into this
        // sheet's texture time.
        glFinish();
        textureMs += msSince(t0);
        if (!texture) {
            state.SkipWithError(("cannot load " + sheet.page).c_str());
            break;
        }
        const auto t1 = std::chrono::steady_clock::now();
        CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(sheet.plist);
        framesMs += msSince(t1);
        // Both caches are emptied off the clock, so the next pass loads the sheet anew instead of
        // finding it cached.
        state.PauseTiming();
        CCSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFrames();
        CCTextureCache::sharedTextureCache()->removeAllTextures();
        ReleasePool::drain();
        ++frames;
        state.ResumeTiming();
    }
    // The counters are means per completed pass: 20 ms over 4 passes gives 5. A sheet that fails
    // on its first pass has none and reports no counters.
    if (frames) {
        state.counters["texture_ms"] = textureMs / double(frames);
        state.counters["frames_ms"] = framesMs / double(frames);
    }
}

void readConfiguration(benchmark::State& state)
{
    const std::string path = host::joinPath(kAssets, "configuration.plist");
    for (auto _ : state) {
        ScopedReleasePool pool;
        benchmark::DoNotOptimize(host::readPlistDictionaryFile(path));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Declared first so that it is destroyed last, after the caches below have let go of their
    // textures.
    bench::OffscreenSurface surface;
    std::string error;
    if (!surface.open(480, 320, &error)) {
        std::fprintf(stderr, "bench_assets: %s\n", error.c_str());
        return 1;
    }
    // Sheets and pages are passed on as bare file names, so the bundle path must be set before the
    // benchmarks run.
    host::setBundlePath(kAssets);
    // The sheets are known only at run time, hence no BENCHMARK macro. Each registration holds its
    // own copy of the Sheet, which outlives this loop's list.
    for (const Sheet& sheet : sheets())
        benchmark::RegisterBenchmark(("LoadSheet/" + sheet.plist).c_str(), loadSheet, sheet, &surface)
            ->Unit(benchmark::kMillisecond);
    if (std::filesystem::exists(host::joinPath(kAssets, "configuration.plist")))
        benchmark::RegisterBenchmark("ReadConfiguration", readConfiguration)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    CCTextureCache::purgeSharedTextureCache();
    ReleasePool::drain();
    return 0;
}
