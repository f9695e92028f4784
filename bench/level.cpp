// The race level: the time from parsing a track's script to a ready race
// scene for track "0_0", for the longest shipped track and for the heaviest
// local and received tracks their caps let in, the time of a
// drawn race frame with the camera held at the start, the middle and the
// finish (no vehicle: the level's own cost), and the allocations per frame
// while the camera pans the whole track (none expected: the scenery windows
// move their sprites instead of making new ones).
//
// The figures are at 480x320; the program then runs itself once more at
// 1024x768 (the tablet layouts).

#include "BenchSupport.h"
#include "CCDirector.h"
#include "CCScene.h"
#include "EncryptedFileManager.h"
#include "GameNode.h"
#include "HostFiles.h"
#include "HostGL.h"
#include "LaunchedGame.h"
#include "LevelManagement/LevelContainer.h"
#include "LevelManagement/LevelDynamicObjects.h"
#include "LevelManagement/LevelScriptReader.h"
#include "LevelManagement/LevelStaticObjects.h"
#include "LevelManagement/LevelVertices.h"
#include "PlistArray.h"
#include "ReleasePool.h"
#include "RunLoop.h"
#include "SelectLevelNode.h"
#include "Support/GameAppDelegate.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr double kFrame = 1.0 / 60;

struct Track {
    std::string name;
    unsigned terrain = 0, level = 0;
};

Track gLongest;

void select(const Track& t)
{
    SelectLevelNode::setTerrain(t.terrain);
    SelectLevelNode::setLevel(t.level);
}

// A race scene of the track, built from its script (released by the caller).
CCScene* buildRace(const Track& t)
{
    select(t);
    return GameNode::scene();
}

void release(RefPtr<CCScene>& scene)
{
    if (scene) scene->cleanup();
    scene = nullptr;
    ReleasePool::drain();
}

// The shipped track whose finish lies furthest from its start.
Track longestTrack()
{
    Track best{"0_0", 0, 0};
    float longest = -1;
    for (unsigned t = 0; t <= 2; ++t)
        for (unsigned l = 0; l <= 9; ++l) {
            const std::string name = std::to_string(t) + "_" + std::to_string(l);
            if (!EncryptedFileManager::loadTextFileFromResourceBundleWithFileName(name)) continue;
            const Track track{name, t, l};
            RefPtr<CCScene> scene = buildRace(track);
            GameNode* game = GameAppDelegate::sharedAppDelegate()->getGameNodePtr();
            if (game && game->levelContainer() && game->levelContainer()->levelVertices()) {
                LevelVertices* store = game->levelContainer()->levelVertices();
                const float length = store->finishPoint().x - store->vehicleStartPoint().x;
                if (length > longest) {
                    longest = length;
                    best = track;
                }
            }
            release(scene);
        }
    return best;
}

void BM_LevelBuild(benchmark::State& state, bool longest)
{
    const Track track = longest ? gLongest : Track{"0_0", 0, 0};
    for (auto _ : state) {
        RefPtr<CCScene> scene = buildRace(track);
        state.PauseTiming();
        if (!scene) state.SkipWithError("no race scene");
        release(scene);
        state.ResumeTiming();
    }
    state.SetLabel(track.name);
}

// The heaviest tracks their caps let in, built as the game builds them.
// Local: a custom slot of a megabyte of signs with three lines of text each
// (about 12,000), a straight between every ten. Received: the other
// player's track as large as its message takes, 16,800 one-field sign
// lines, stored as the joiner stores it.
std::string heavyTrackText(bool received)
{
    std::string text = LevelStaticObjects::customTrackHeader() + "\npoint,2000,0\n";
    if (received) {
        for (int i = 0; i < 16800; ++i) text += "sign,1,0,0,1,1\n";
        return text + "point,2000,0";
    }
    char line[160];
    for (int i = 0;; ++i) {
        std::snprintf(line, sizeof line,
                      "%ssign,%d,0,-300,6,6,Signpost %05d here,the text line two %05d,and line three %05d\n",
                      i % 10 == 0 ? "point,400,0\n" : "", 1 + i % 4, i, i, i);
        if (text.size() + std::strlen(line) + 12 > LevelScriptLimits::kMaxScriptBytes) break;
        text += line;
    }
    return text + "point,2000,0";
}

void BM_HeavyTrackBuild(benchmark::State& state, bool received)
{
    const std::string text = heavyTrackText(received);
    // Slot 9 of the custom tracks, or the received track (level 100 and up).
    const Track track{received ? "received" : "3_9", 3, received ? 109u : 9u};
    const bool stored = received ? EncryptedFileManager::writeStringToEncryptedFile(text, "tmp_0")
                                 : host::writeFileAtomically(host::documentsPath() + "/3_9",
                                                             std::vector<uint8_t>(text.begin(), text.end()));
    if (!stored) {
        state.SkipWithError("cannot store the track");
        return;
    }
    std::size_t signs = 0;
    for (auto _ : state) {
        RefPtr<CCScene> scene = buildRace(track);
        state.PauseTiming();
        GameNode* game = scene ? GameAppDelegate::sharedAppDelegate()->getGameNodePtr() : nullptr;
        if (!game) state.SkipWithError("no race scene");
        PlistArray* placed = game ? game->levelContainer()->levelVertices()->signLocations() : nullptr;
        signs = placed ? placed->count() : 0;
        release(scene);
        state.ResumeTiming();
    }
    state.counters["script_bytes"] = double(text.size());
    state.counters["signs_placed"] = double(signs);
    state.SetLabel(track.name);
}

// A running race scene of "0_0" with no vehicle: the camera goes where the
// benchmark puts its focal point.
class RunningRace {
public:
    bool open()
    {
        scene_ = buildRace({"0_0", 0, 0});
        GameNode* game = scene_ ? GameAppDelegate::sharedAppDelegate()->getGameNodePtr() : nullptr;
        if (!game) return false;
        objects_ = game->levelContainer()->levelDynamicObjects();
        store_ = game->levelContainer()->levelVertices();
        objects_->removeObjectForKey("vehicle");
        CCDirector::sharedDirector()->replaceScene(scene_);
        for (int i = 0; i < 10; ++i) frame(start());
        return true;
    }
    void close()
    {
        CCDirector::sharedDirector()->replaceScene(CCScene::node<CCScene>());
        host::RunLoop::main().advance(kFrame);
        host::RunLoop::main().advance(kFrame);
        objects_ = nullptr;
        release(scene_);
    }
    // One frame (update and draw, finished by the GPU) with the camera's
    // focal point at p.
    void frame(CGPoint p)
    {
        objects_->setCameraFocalPoint(p);
        host::RunLoop::main().advance(kFrame);
        glFinish();
    }
    CGPoint start() const { return store_->vehicleStartPoint(); }
    CGPoint finish() const { return store_->finishPoint(); }

private:
    RefPtr<CCScene> scene_;
    LevelDynamicObjects* objects_ = nullptr;
    LevelVertices* store_ = nullptr;
};

void BM_RaceFrame(benchmark::State& state, double along)
{
    RunningRace race;
    if (!race.open()) {
        state.SkipWithError("no race scene");
        return;
    }
    const CGPoint a = race.start(), b = race.finish();
    const CGPoint p = CGPointMake(a.x + float(along) * (b.x - a.x), a.y + float(along) * (b.y - a.y));
    for (int i = 0; i < 30; ++i) race.frame(p);  // the camera settles there
    ReleasePool::drain();
    const long long before = bench::allocations();
    for (auto _ : state) race.frame(p);
    // Beside the pan's figure: what a frame allocates with the camera still.
    state.counters["allocations_per_frame"] =
        double(bench::allocations() - before) / double(state.iterations() ? state.iterations() : 1);
    race.close();
}

void BM_CameraPanAllocations(benchmark::State& state)
{
    RunningRace race;
    if (!race.open()) {
        state.SkipWithError("no race scene");
        return;
    }
    const CGPoint a = race.start(), b = race.finish();
    constexpr int kPanFrames = 600;
    // One pan to warm the windows up, then the measured ones.
    for (int i = 0; i <= kPanFrames; ++i)
        race.frame(CGPointMake(a.x + (b.x - a.x) * i / kPanFrames, a.y + (b.y - a.y) * i / kPanFrames));
    ReleasePool::drain();
    long long frames = 0;
    const long long before = bench::allocations();
    for (auto _ : state) {
        for (int i = 0; i <= kPanFrames; ++i) {
            race.frame(CGPointMake(a.x + (b.x - a.x) * i / kPanFrames, a.y + (b.y - a.y) * i / kPanFrames));
            ++frames;
        }
    }
    state.counters["allocations_per_frame"] = double(bench::allocations() - before) / double(frames ? frames : 1);
    state.counters["frames"] = double(frames);
    race.close();
}

BENCHMARK_CAPTURE(BM_LevelBuild, track_0_0, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LevelBuild, longest_track, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HeavyTrackBuild, heaviest_local_track, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HeavyTrackBuild, heaviest_received_track, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RaceFrame, at_start, 0.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RaceFrame, in_the_middle, 0.5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RaceFrame, at_finish, 1.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CameraPanAllocations)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    const char* sizeEnv = std::getenv("SKARVEL_BENCH_LEVEL_SIZE");
    const std::string size = sizeEnv ? sizeEnv : "480x320";
    int width = 480, height = 320;
    if (std::sscanf(size.c_str(), "%dx%d", &width, &height) != 2) return 2;
    std::printf("== race level at %dx%d\n", width, height);
    std::fflush(stdout);

    const std::filesystem::path documents =
        std::filesystem::temp_directory_path() / ("skarvel-bench-level-" + std::to_string(::getpid()));
    std::filesystem::create_directories(documents);
    host::setBundlePath(SKARVEL_ASSETS_DIR);
    host::setDocumentsPath(documents.string());
    host::DisplayOptions display;
    display.windowWidth = width;
    display.windowHeight = height;
    display.headless = true;
    std::string error;
    if (!host::GLDisplay::open(display, &error)) {
        std::fprintf(stderr, "bench_level: %s\n", error.c_str());
        return 1;
    }
    host::RunLoop::main().setManualClock(true);
    int status = runLaunchedGame("bench_level", [&] {
        gLongest = longestTrack();
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    });
    host::RunLoop::main().setManualClock(false);
    std::filesystem::remove_all(documents);

    // The tablet size, once, from the phone-size run.
    if (!sizeEnv && status == 0) status = bench::runAgainWith("SKARVEL_BENCH_LEVEL_SIZE", "1024x768") ? 0 : 1;
    return status;
}
