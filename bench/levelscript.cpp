// Loading a level from its script: both passes of the builder, the vertex
// store and the ground cover, for a track of 150,000 units between the
// platforms. Prints the time of one load and the allocations it makes.
//
// Then the work budget: the longest shipped track (by bytes) beside the
// worst scripts within the size cap that the budget has to hold (lines that
// walk the last addition, hill runs computed and refused, blank lines, a bad
// line flood), at the cap (1 MiB) and at the peer's track cap (256 KiB),
// each as a multiple of the shipped track's load.

#include "BenchSupport.h"
#include "LevelManagement/LevelBuilder.h"
#include "LevelManagement/LevelVertices.h"
#include "Log.h"
#include "ReleasePool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A long track of the shipped kind: the header, then straights, hill runs,
// jumps and crevasses with trees and now and then a sign, every step a
// multiple of 50.
std::string longTrack(int length)
{
    std::string script = "levelGroundType,green\nbgImage1,\nbgImage1VertScale,0.5\nbgImage1VertPos,-12000\n"
                         "bgImage1Z,-20000\nbgImage1_r,155\nbgImage1_g,155\nbgImage1_b,175\nbgImage1_a,255\n"
                         "bgImage2,sky.png\nbgImage2VertScale,5\nbgImage2VertPos,-80000\nbgImage2Z,-25000\n"
                         "bgImage2_r,155\nbgImage2_g,155\nbgImage2_b,200\nbgImage2_a,255\n";
    int x = 0;
    for (int segment = 0; x < length; ++segment) {
        switch (segment % 5) {
        case 0:
            script += "point,1500,100\ntrees,800\n";
            x += 1500;
            break;
        case 1:
            script += "hillSegments,60,0.02,120~12,40~5,0~0,0~0,30~7,0~0,0~0,0~0\ntrees,600\n";
            x += 2950;
            break;
        case 2:
            script += "point,100,0\nsmoothJump,1200,500\ntrees,800\npoint,100,0\n";
            x += 1350;
            break;
        case 3:
            script += "crevas,700,50,300\nrockGround\n";
            x += 600 + 650;
            break;
        default:
            script += "sign,1,0,-100,6,6,Keep,going,on\nhillSegments,40,-0.05,80~10,0~0,0~0,0~0,0~0,0~0,0~0,0~0\n";
            x += 1950;
            break;
        }
    }
    return script;
}

const std::string& track()
{
    static const std::string script = longTrack(150000);
    return script;
}

void load(const std::string& script)
{
    ScopedReleasePool pool;
    RefPtr<LevelVertices> store = LevelVertices::node<LevelVertices>();
    RefPtr<LevelBuilder> builder = LevelBuilder::builderWithLevelVertices(store.get(), nullptr, false);
    builder->loadLevelWithScript("bench", script);
    benchmark::DoNotOptimize(store->groundCoverVertsCount());
}

void BM_LoadLevelScript(benchmark::State& state)
{
    const std::string& script = track();
    long long loads = 0;
    const long long before = bench::allocations();
    for (auto _ : state) {
        load(script);
        ++loads;
    }
    const long long allocations = bench::allocations() - before;
    state.counters["script_bytes"] = static_cast<double>(script.size());
    state.counters["allocs_per_load"] = loads ? static_cast<double>(allocations) / loads : 0;
}
BENCHMARK(BM_LoadLevelScript)->Unit(benchmark::kMillisecond);

// The shipped track with the most bytes, read from the bundle in place.
std::string longestShippedTrack(std::string& name)
{
    std::string best;
    for (int t = 0; t <= 2; ++t)
        for (int l = 0; l <= 9; ++l) {
            const std::string n = std::to_string(t) + "_" + std::to_string(l);
            std::ifstream in(std::string(SKARVEL_ASSETS_DIR) + "/" + n, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            if (text.str().size() > best.size()) {
                best = text.str();
                name = n;
            }
        }
    return best;
}

// `line` repeated after `head` up to `bytes`.
std::string filled(const std::string& head, const std::string& line, std::size_t bytes)
{
    std::string script = head;
    while (script.size() + line.size() <= bytes)
        script += line;
    return script;
}

struct Worst {
    const char* what;
    std::string script;
};

std::vector<Worst> worstScripts(std::size_t bytes)
{
    // The longest hill run that fits the world: every later line walks it.
    const std::string hills = "hillSegments,19000,0,5~3,0~0,0~0,0~0,0~0,0~0,0~0,0~0\n";
    return {
        {"trees over a 19000-point run", filled(hills, "trees,900000\n", bytes)},
        {"treeOffsetToLeft over the run", filled(hills, "treeOffsetToLeft,900000\n", bytes)},
        {"rockGround over the run", filled(hills, "rockGround\n", bytes)},
        {"hill runs climbing out of the world", filled("", "hillSegments,19000,60,1~1,1~1,1~1,1~1,1~1,1~1,1~1,1~1\n", bytes)},
        {"one-step points up to the track point cap", filled("", "point,0,1\n", bytes)},
        {"blank lines", std::string(bytes, '\n')},
        {"refused lines", filled("", "point,-1,0\n", bytes)},
    };
}

// This thread's processor seconds: on a machine shared with other work the
// wall clock measures the others too.
double threadSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Processor seconds of the fastest of `runs` loads.
double secondsPerLoad(const std::string& script, int runs)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const double start = threadSeconds();
        load(script);
        best = std::min(best, threadSeconds() - start);
    }
    return best;
}

void printWorkBudget()
{
    std::string name;
    const std::string shipped = longestShippedTrack(name);
    const double base = secondsPerLoad(shipped, 50);
    std::printf("work budget (processor time, fastest of several loads): longest shipped track %s (%zu bytes) "
                "loads in %.2f ms\n", name.c_str(), shipped.size(),
                base * 1e3);
    for (std::size_t bytes : {std::size_t{256} * 1024, LevelScriptLimits::kMaxScriptBytes}) {
        for (const Worst& w : worstScripts(bytes)) {
            const long long before = bench::allocations();
            const double t = secondsPerLoad(w.script, 5);
            const long long allocations = (bench::allocations() - before) / 5;
            std::printf("  %4zu KiB %-42s %8.2f ms  %6.1fx the shipped track  %lld allocations a load\n",
                        w.script.size() / 1024, w.what, t * 1e3, t / base, allocations);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    setLogHook([](const std::string&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The figures of one load without the harness.
    RefPtr<LevelVertices> store = LevelVertices::node<LevelVertices>();
    RefPtr<LevelBuilder> builder = LevelBuilder::builderWithLevelVertices(store.get(), nullptr, false);
    const long long before = bench::allocations();
    builder->loadLevelWithScript("bench", track());
    const long long allocations = bench::allocations() - before;
    std::printf("one load of a %zu-byte script: %u track points, %u ground-cover points, %u trees, "
                "%zu refused lines, %lld allocations\n",
                track().size(), store->physicsVertsIndex() / 2, store->groundCoverVertsCount(), store->totalTrees(),
                builder->refusals().size(), allocations);
    printWorkBudget();
    return builder->refusals().empty() ? 0 : 1;
}
