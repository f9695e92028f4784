// A race as the player sees it: the first shipped track of each location
// ridden by the autopilot, each frame drawn and presented through the window
// (the offscreen driver, no vertical sync) by the run loop's own passes, with
// both rivals, the ghost, the HUD and the mini-map. Per track it prints the
// frames per second, the 50th and 99th percentile of the frame time and the
// allocations per frame in steady state (the race's first 30 s, or to the
// finish, from a second after the start lights; there should be none), the
// peak resident memory and the time the race scene takes to load (its build
// and its first frame).
//
// The rivals and the ghost replay recordings; the bundle ships none, so a
// first, undrawn race on each track records the autopilot's ride and keeps
// it as both rivals and the ghost, as the game keeps a player's finished run.
//
// The figures are at 480x320; the program then runs itself once more at
// 1024x768 (the tablet layouts). It exits with status 1 when a track cannot
// be raced (the autopilot does not finish it, or crashes) or a steady frame
// allocates.

#include "BenchGame.h"
#include "BenchSupport.h"
#include "CCDirector.h"
#include "CCScene.h"
#include "ComputerVehicleLayer.h"
#include "GameHUD.h"
#include "GameNode.h"
#include "LevelManagement/LevelContainer.h"
#include "LevelManagement/LevelDynamicObjects.h"
#include "RaceTrackGPSMapLayer.h"
#include "ReleasePool.h"
#include "RideAutopilot.h"
#include "RunLoop.h"
#include "SelectLevelNode.h"
#include "Support/GameAppDelegate.h"
#include "Support/OptionsConfiguration.h"
#include "VehicleLayer.h"

#include <GLES/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr double kFrame = 1.0 / 60;
constexpr long kSettleFrames = 60;          // after the start lights: the first of everything
constexpr long kMeasuredFrames = 60L * 30;  // at most the first 30 s of the race
constexpr long kFrameLimit = 60L * 60 * 5;  // the undrawn race: not finished in 5 minutes

struct Track {
    unsigned terrain, level;
};
constexpr Track kTracks[] = {{0, 0}, {1, 0}, {2, 0}};

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double peakResidentMegabytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// A race scene of the selected track with its gameplay layer and bike.
struct Race {
    RefPtr<CCScene> scene;
    GameNode* game = nullptr;
    VehicleLayer* vehicle = nullptr;

    bool build()
    {
        scene = GameNode::scene();
        game = scene ? GameAppDelegate::sharedAppDelegate()->getGameNodePtr() : nullptr;
        LevelDynamicObjects* objects = game ? game->levelContainer()->levelDynamicObjects() : nullptr;
        vehicle = objects ? dynamic_cast<VehicleLayer*>(objects->objectForKey("vehicle")) : nullptr;
        return vehicle != nullptr;
    }
    void drop()
    {
        if (scene && scene->isRunning()) {
            CCDirector::sharedDirector()->replaceScene(CCScene::node<CCScene>());
            host::RunLoop::main().advance(kFrame);
            host::RunLoop::main().runOnce(0);
        }
        if (scene) scene->cleanup();
        scene = nullptr;
        game = nullptr;
        vehicle = nullptr;
        ReleasePool::drain();
    }
    bool finished() const { return vehicle->vehicleRaceState() == VehicleLayer::kFinished; }
    bool over() const { return vehicle->vehicleRaceState() != VehicleLayer::kRacing; }
};

// The undrawn race that makes the recordings: the director's frames tick the
// race (no scene runs, so nothing is drawn); the finished ride is saved as
// the ghost and as both rivals through the game's own calls.
bool recordRivals()
{
    Race race;
    if (!race.build()) return false;
    RideAutopilot pilot(RideAutopilot::Style::Steady);
    for (long i = 0; i < kFrameLimit && !race.over(); ++i) {
        pilot.drive(race.game);
        host::RunLoop::main().advance(kFrame);
        race.game->copyBodiesToSprites();
        ReleasePool::drain();
    }
    const bool finished = race.finished();
    if (finished) {
        race.vehicle->saveVehicleCoordsToGhostRider();
        race.vehicle->saveVehicleCoordsToComputerRacer();  // the second rival's file first,
        race.vehicle->saveVehicleCoordsToComputerRacer();  // then the first's
    }
    race.drop();
    return finished;
}

// Replayed riders in the race that loaded their recording.
int replayedRiders(GameNode* game)
{
    LevelDynamicObjects* objects = game->levelContainer()->levelDynamicObjects();
    int count = 0;
    for (const char* name : {"Red Computer", "Yellow Computer", "Ghost"}) {
        auto* rider = dynamic_cast<ComputerVehicleLayer*>(objects->objectForKey(name));
        if (rider && !rider->failedToLoadVehicleData() && rider->isVehicleRunning()) ++count;
    }
    return count;
}

// One drawn race of the selected track; false when it cannot be run, crashes
// or allocates in steady state.
bool measureRace(const std::string& name, const std::string& size)
{
    if (!recordRivals()) {
        std::printf("race %s at %s: the autopilot does not finish the track\n", name.c_str(), size.c_str());
        return false;
    }
    host::RunLoop& loop = host::RunLoop::main();
    Race race;
    const Clock::time_point loadStart = Clock::now();
    if (!race.build()) {
        std::printf("race %s at %s: no race scene\n", name.c_str(), size.c_str());
        return false;
    }
    const double buildMs = millisecondsSince(loadStart);
    CCDirector::sharedDirector()->replaceScene(race.scene);
    const Clock::time_point firstFrame = Clock::now();
    loop.advance(kFrame);
    loop.runOnce(0);
    glFinish();
    const double firstFrameMs = millisecondsSince(firstFrame);

    RideAutopilot pilot(RideAutopilot::Style::Steady);
    std::vector<double> times;
    times.reserve(kMeasuredFrames);
    long long allocations = 0;
    long frames = 0, steadyFrom = -1;
    int riders = 0;
    bool miniMap = false;
    while (frames < kFrameLimit && !race.over() && long(times.size()) < kMeasuredFrames) {
        // The autopilot's pad writes stand for the player's touches: outside
        // the frame.
        pilot.drive(race.game);
        const long long before = bench::allocations();
        const Clock::time_point start = Clock::now();
        loop.advance(kFrame);
        loop.runOnce(0);
        glFinish();
        const double ms = millisecondsSince(start);
        ++frames;
        GameHUD* hud = race.game->hud();
        if (steadyFrom < 0 && hud && hud->isGameTimerRunning()) {
            // The start: the rivals and the ghost set off, and the mini-map
            // shows as on the player's first touch of the pads.
            steadyFrom = frames + kSettleFrames;
            if (RaceTrackGPSMapLayer* map = hud->gpsMap()) map->setVisible(true);
        }
        if (steadyFrom < 0 || frames <= steadyFrom) continue;
        if (race.over()) break;  // the finish frame brings the finish board
        allocations += bench::allocations() - before;
        times.push_back(ms);
    }
    if (race.game) {
        riders = replayedRiders(race.game);
        RaceTrackGPSMapLayer* map = race.game->hud() ? race.game->hud()->gpsMap() : nullptr;
        miniMap = map && map->visible();
    }
    const bool crashed = race.over() && !race.finished();
    race.drop();
    if (crashed || times.empty()) {
        std::printf("race %s at %s: the drawn race %s after %ld frames\n", name.c_str(), size.c_str(),
                    crashed ? "crashed" : "never started", frames);
        return false;
    }

    double total = 0;
    for (double t : times) total += t;
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    auto percentile = [&](double p) {
        return sorted[std::min(sorted.size() - 1, std::size_t(p / 100.0 * double(sorted.size())))];
    };
    const double perFrame = double(allocations) / double(times.size());
    std::printf("race %s at %s: %zu frames, %.1f frames/s, frame p50 %.2f ms p99 %.2f ms, %.3f allocations/frame, "
                "peak resident %.1f MB, load %.1f ms (build %.1f, first frame %.1f); %d of 3 replayed riders "
                "(2 rivals, ghost), mini-map %s\n",
                name.c_str(), size.c_str(), sorted.size(), 1000.0 * double(times.size()) / total, percentile(50), percentile(99), perFrame,
                peakResidentMegabytes(), buildMs + firstFrameMs, buildMs, firstFrameMs, riders,
                miniMap ? "shown" : "hidden");
    std::fflush(stdout);
    return allocations == 0;
}

}  // namespace

int main()
{
    const char* sizeEnv = std::getenv("SKARVEL_BENCH_RACE_SIZE");
    const std::string size = sizeEnv ? sizeEnv : "480x320";
    int width = 480, height = 320;
    if (std::sscanf(size.c_str(), "%dx%d", &width, &height) != 2) return 2;
    std::printf("== race at %s\n", size.c_str());
    std::fflush(stdout);

    const std::filesystem::path documents =
        std::filesystem::temp_directory_path() / ("skarvel-bench-race-" + std::to_string(::getpid()));
    std::filesystem::remove_all(documents);
    std::filesystem::create_directories(documents);
    GameAppDelegate* app = bench::launchGame("bench_race", documents, width, height);
    if (OptionsConfiguration* options = app->optionsConfig()) options->setIsPlayGhostRider(true);
    CCDirector::sharedDirector()->setAnimationInterval(kFrame);

    int status = 0;
    for (const Track& track : kTracks) {
        SelectLevelNode::setTerrain(track.terrain);
        SelectLevelNode::setLevel(track.level);
        const std::string name = std::to_string(track.terrain) + "_" + std::to_string(track.level);
        if (!measureRace(name, size)) status = 1;
    }
    std::filesystem::remove_all(documents);

    // The tablet size, once, from the phone-size run.
    if (!sizeEnv && !bench::runAgainWith("SKARVEL_BENCH_RACE_SIZE", "1024x768")) status = 1;
    return status;
}
