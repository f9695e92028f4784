// Loading a level from its script: both passes of the builder, the vertex
// store and the ground cover, for a track of 150,000 units between the
// platforms. Prints the time of one load and the allocations it makes.

#include "BenchSupport.h"
#include "LevelManagement/LevelBuilder.h"
#include "LevelManagement/LevelVertices.h"
#include "Log.h"
#include "ReleasePool.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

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
    return builder->refusals().empty() ? 0 : 1;
}
