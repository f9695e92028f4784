// One scheduler tick with 1,000 timers and 1,000 running actions: the time it
// takes and the allocations it makes (none once the tables are built).

#include "BenchSupport.h"
#include "CCAction.h"
#include "CCActionManager.h"
#include "CCScheduler.h"
#include "ReleasePool.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

// The running sum gives the callback a result, which the benchmark reads at its end.
struct Ticker : Object {
    float total = 0;
    void tick(float dt) { total += dt; }
};

// Runs for ever, as the game's looping actions do.
struct Spin : CCAction {
    float angle = 0;
    // A tick of 1/60 s adds 90 / 60 = 1.5.
    void step(float dt) override { angle += dt * 90; }
    // The base answers true, which would end the action after its first step and leave later ticks
    // with nothing to step.
    bool isDone() const override { return false; }
};

constexpr int kTargets = 1000;

struct World {
    std::vector<Ticker*> targets;

    World()
    {
        CCScheduler* scheduler = CCScheduler::sharedScheduler();
        CCActionManager* manager = CCActionManager::sharedManager();
        for (int i = 0; i < kTargets; ++i) {
            auto* t = new Ticker;
            scheduler->scheduleSelector(CC_SELECTOR(&Ticker::tick), t, 0, false);
            auto* spin = new Spin;
            manager->addAction(spin, t, false);
            // Gives up the creating reference, so the action lives on only through the manager.
            spin->release();
            targets.push_back(t);
        }
    }
    ~World()
    {
        // Both singletons go while the targets still exist: actions keep unretained pointers to
        // them. The targets' own references follow, and the drain comes last to free what the
        // teardown left in the pool.
        CCActionManager::purgeSharedManager();
        CCScheduler::purgeSharedScheduler();
        for (Ticker* t : targets) t->release();
        ReleasePool::drain();
    }
};

void BM_SchedulerTick(benchmark::State& state)
{
    World world;
    CCScheduler* scheduler = CCScheduler::sharedScheduler();
    scheduler->tick(1.0f / 60);  // first tick: timers start counting

    // Counting starts after the set-up and the first tick, so neither shows in the per-tick
    // figure.
    const long long before = bench::allocations();
    long long ticks = 0;
    for (auto _ : state) {
        scheduler->tick(1.0f / 60);
        ++ticks;
    }
    const long long allocations = bench::allocations() - before;
    state.counters["timers"] = kTargets;
    state.counters["actions"] = kTargets;
    state.counters["allocs_per_tick"] = ticks ? static_cast<double>(allocations) / ticks : 0;
    benchmark::DoNotOptimize(world.targets.front()->total);
}
BENCHMARK(BM_SchedulerTick)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The same figure without the harness: steady-state ticks allocate nothing.
    long long allocations = 0;
    {
        World world;
        CCScheduler* scheduler = CCScheduler::sharedScheduler();
        // Three uncounted ticks let the new world's tables reach their size before the count
        // begins.
        for (int i = 0; i < 3; ++i) scheduler->tick(1.0f / 60);
        const long long before = bench::allocations();
        for (int i = 0; i < 1000; ++i) scheduler->tick(1.0f / 60);
        allocations = bench::allocations() - before;
    }
    std::printf("steady state: %lld allocations in 1000 ticks of %d timers and %d actions\n", allocations, kTargets,
                kTargets);
    // A single allocation in the 1000 ticks makes the exit status 1, so a script can use the run
    // as a check.
    return allocations == 0 ? 0 : 1;
}
