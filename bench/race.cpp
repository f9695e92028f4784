// A race as the player sees it: the first shipped track of each location
// ridden by the autopilot, each frame drawn and presented through the window
// (the offscreen driver, no vertical sync) by the run loop's own passes, with
// both rivals, the ghost, the HUD and the mini-map. Per track it prints the
// frames per second, the 50th and 99th percentile of the frame time and the
// allocations per frame in steady state (the race's first 30 s, or to the
// finish, from a second after the start lights; there should be none), the
// peak resident memory and the time the race scene takes to load (its build
// and its first frame). Each drawn race is come to as the player comes to
// one, from the main menu (which unloads the sounds of the race before)
// through the level select; a second line per track gives the resident
// memory there, the most it reaches over the race (the kernel's peak, reset
// at the level select) and what stays at the race's end: a race should grow
// it by no more than 20 MB.
//
// The rivals and the ghost replay recordings; the bundle ships none, so a
// first, undrawn race on each track records the autopilot's ride and keeps
// it as both rivals and the ghost, as the game keeps a player's finished run.
//
// The figures are at 480x320; the program then runs itself once more at
// 1024x768 (the tablet layouts). It exits with status 1 when a track cannot
// be raced (the autopilot does not finish it, or crashes) or a steady frame
// allocates.
//
// --window races the same tracks in a real window (an X display is needed:
// run it under xvfb-run on a machine without one) through the game's own
// present path, uncapped and with no drain of the pipeline beyond the
// swap, at 480x320, 960x640 and 1024x768 (or only at --size WxH). Per
// track and per size it prints the frames per second and the process's CPU
// time per frame (all threads, user and system, from getrusage), the heap
// allocations per frame of the whole process (the GL driver's included) and
// the terrain and far picture vertices drawn per frame; the "skarvel WxH:"
// line sums the three tracks in the form the X-Moto anchor prints
// (bench/race-window.sh sets the two side by side). SKARVEL_BENCH_RACE_FRAMES=N measures N frames
// a track instead of 30 s of race.

#include "BenchGame.h"
#include "BenchHeap.h"
#include "BenchMemory.h"
#include "BenchSupport.h"
#include "CCDirector.h"
#include "CCScene.h"
#include "ComputerVehicleLayer.h"
#include "GameHUD.h"
#include "GameNode.h"
#include "HostGL.h"
#include "LevelManagement/LevelContainer.h"
#include "LevelManagement/LevelDynamicObjects.h"
#include "MainMenuNode.h"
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
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// The process's CPU time so far, all threads, user and system, in seconds.
double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) * 1e-6 + double(usage.ru_stime.tv_sec) +
           double(usage.ru_stime.tv_usec) * 1e-6;
}

// The machine's load (the one-, five- and fifteen-minute averages), for
// every figure: the machines are shared.
std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// The windowed run's sums over its tracks.
struct WindowTotals {
    long frames = 0;
    double seconds = 0, cpu = 0;
};
WindowTotals gWindowTotals;
bool gWindow = false;

// The process's peak resident memory before the last reset of the kernel's
// peak (resetResidentPeak), which getrusage forgets too.
double gPeakBeforeReset = 0;

double peakResidentMegabytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return std::max(gPeakBeforeReset, double(usage.ru_maxrss) / 1024.0);
}

// Sets the kernel's peak resident memory (VmHWM) back to the present
// resident memory; false when the kernel does not allow it.
bool resetResidentPeak()
{
    gPeakBeforeReset = peakResidentMegabytes();
    return bench::clearResidentPeak();
}

void runFrames(int count)
{
    for (int i = 0; i < count; ++i) {
        host::RunLoop::main().advance(kFrame);
        host::RunLoop::main().runOnce(0);
        ReleasePool::drain();
    }
}

// The way the player comes to a race: the main menu, then the level select
// (a second of each, drawn). The selection is kept.
void comeToLevelSelect(unsigned terrain, unsigned level)
{
    for (CCScene* (*scene)() : {&MainMenuNode::scene, &SelectLevelNode::scene}) {
        CCDirector::sharedDirector()->replaceScene(scene());
        runFrames(60);
    }
    SelectLevelNode::setTerrain(terrain);
    SelectLevelNode::setLevel(level);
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
    // Nobody watches it: whatever scene runs is not drawn meanwhile.
    host::setFramesDrawn(false);
    struct DrawAgain {
        ~DrawAgain() { host::setFramesDrawn(true); }
    } drawAgain;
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
    comeToLevelSelect(SelectLevelNode::getTerrainNumber(), SelectLevelNode::getLevelNumber());
    const double residentBefore = bench::statusMegabytes("VmRSS");
    const bool peakReset = resetResidentPeak();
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
    long long allocations = 0, heapAllocations = 0;
    std::uint64_t terrainVertices = 0, skyVertices = 0;
    long frames = 0, steadyFrom = -1;
    int riders = 0;
    bool miniMap = false;
    double cpuStart = 0, cpuEnd = 0;
    Clock::time_point wallStart, wallEnd;
    // The window's present numbers of the first and last frame measured:
    // bench/race-window.sh reads Mesa's counters of those frames alone.
    long firstPresent = -1, lastPresent = -1;
    // SKARVEL_BENCH_RACE_FRAMES: fewer measured frames a track, for a quick look.
    const char* framesEnv = std::getenv("SKARVEL_BENCH_RACE_FRAMES");
    const long measured = framesEnv ? std::clamp(std::atol(framesEnv), 60L, kMeasuredFrames) : kMeasuredFrames;
    while (frames < kFrameLimit && !race.over() && long(times.size()) < measured) {
        // The autopilot's pad writes stand for the player's touches: outside
        // the frame.
        pilot.drive(race.game);
        const long long before = bench::allocations();
        const long long heapBefore = bench::heapAllocations();
        const std::uint64_t verticesBefore = LevelContainer::layerVerticesDrawn();
        const std::uint64_t skyBefore = LevelContainer::skyVerticesDrawn();
        const Clock::time_point start = Clock::now();
        loop.advance(kFrame);
        loop.runOnce(0);
        // In a window the swap is the only drain, as in the game: the
        // frames overlap as they do there, and their times sum to the run's.
        if (!gWindow) glFinish();
        const Clock::time_point end = Clock::now();
        const double ms = std::chrono::duration<double, std::milli>(end - start).count();
        ++frames;
        GameHUD* hud = race.game->hud();
        if (steadyFrom < 0 && hud && hud->isGameTimerRunning()) {
            // The start: the rivals and the ghost set off, and the mini-map
            // shows as on the player's first touch of the pads.
            steadyFrom = frames + kSettleFrames;
            if (RaceTrackGPSMapLayer* map = hud->gpsMap()) map->setVisible(true);
        }
        if (steadyFrom < 0 || frames <= steadyFrom) {
            wallStart = end;
            cpuStart = cpuSeconds();
            continue;
        }
        if (race.over()) break;  // the finish frame brings the finish board
        allocations += bench::allocations() - before;
        heapAllocations += bench::heapAllocations() - heapBefore;
        terrainVertices += LevelContainer::layerVerticesDrawn() - verticesBefore;
        skyVertices += LevelContainer::skyVerticesDrawn() - skyBefore;
        times.push_back(ms);
        if (gWindow) {
            lastPresent = host::GLDisplay::shared()->presentedFrames();
            if (firstPresent < 0) firstPresent = lastPresent;
        }
        wallEnd = end;
        cpuEnd = cpuSeconds();
    }
    if (race.game) {
        riders = replayedRiders(race.game);
        RaceTrackGPSMapLayer* map = race.game->hud() ? race.game->hud()->gpsMap() : nullptr;
        miniMap = map && map->visible();
    }
    const bool crashed = race.over() && !race.finished();
    const double residentPeak = bench::statusMegabytes("VmHWM");
    const double residentEnd = bench::statusMegabytes("VmRSS");
    race.drop();
    if (peakReset)
        std::printf("race %s at %s: resident %.1f MB at the level select, at most %.1f MB over the race "
                    "(%+.1f MB), %.1f MB at its end (%+.1f MB)\n",
                    name.c_str(), size.c_str(), residentBefore, residentPeak, residentPeak - residentBefore,
                    residentEnd, residentEnd - residentBefore);
    else
        std::printf("race %s at %s: resident %.1f MB at the level select, %.1f MB at the race's end (%+.1f MB); "
                    "the kernel's peak cannot be reset here\n",
                    name.c_str(), size.c_str(), residentBefore, residentEnd, residentEnd - residentBefore);
    if (crashed || times.empty()) {
        std::printf("race %s at %s: the drawn race %s after %ld frames\n", name.c_str(), size.c_str(),
                    crashed ? "crashed" : "never started", frames);
        return false;
    }

    double total = 0;
    for (double t : times) total += t;
    const double perFrameHeap = double(heapAllocations) / double(times.size());
    const double perFrameVertices = double(terrainVertices) / double(times.size());
    if (gWindow) {
        const double seconds = std::chrono::duration<double>(wallEnd - wallStart).count();
        const double cpu = cpuEnd - cpuStart;
        const double n = double(times.size());
        gWindowTotals.frames += long(times.size());
        gWindowTotals.seconds += seconds;
        gWindowTotals.cpu += cpu;
        std::printf("window race %s at %s: %zu frames, %.1f frames/s, cpu %.2f ms/frame (all threads), "
                    "%.1f heap allocations/frame (whole process), %.3f of ours, %.0f terrain vertices/frame, "
                    "%.0f far picture vertices/frame; load %s\n",
                    name.c_str(), size.c_str(), times.size(), n / seconds, 1000.0 * cpu / n, perFrameHeap,
                    double(allocations) / n, perFrameVertices, double(skyVertices) / n, loadAverage().c_str());
        std::printf("window race %s at %s: presents %ld to %ld measured\n", name.c_str(), size.c_str(), firstPresent,
                    lastPresent);
        std::fflush(stdout);
        return allocations == 0;
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    auto percentile = [&](double p) {
        return sorted[std::min(sorted.size() - 1, std::size_t(p / 100.0 * double(sorted.size())))];
    };
    const double perFrame = double(allocations) / double(times.size());
    std::printf("race %s at %s: %zu frames, %.1f frames/s, frame p50 %.2f ms p99 %.2f ms, %.3f allocations/frame, "
                "%.1f heap allocations/frame (whole process), %.0f terrain vertices/frame, "
                "peak resident %.1f MB, load %.1f ms (build %.1f, first frame %.1f); %d of 3 replayed riders "
                "(2 rivals, ghost), mini-map %s\n",
                name.c_str(), size.c_str(), sorted.size(), 1000.0 * double(times.size()) / total, percentile(50), percentile(99), perFrame,
                perFrameHeap, perFrameVertices, peakResidentMegabytes(), buildMs + firstFrameMs, buildMs, firstFrameMs, riders,
                miniMap ? "shown" : "hidden");
    std::fflush(stdout);
    return allocations == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* sizeEnv = std::getenv("SKARVEL_BENCH_RACE_SIZE");
    std::string size = sizeEnv ? sizeEnv : "480x320";
    bool oneSize = sizeEnv != nullptr;
    gWindow = std::getenv("SKARVEL_BENCH_RACE_WINDOW") != nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--window") {
            gWindow = true;
        } else if (a == "--size" && i + 1 < argc) {
            size = argv[++i];
            oneSize = true;
        } else {
            std::fprintf(stderr, "usage: bench_race [--window] [--size WxH]\n");
            return 2;
        }
    }
    int width = 480, height = 320;
    if (std::sscanf(size.c_str(), "%dx%d", &width, &height) != 2) return 2;
    std::printf("== race at %s%s\n", size.c_str(), gWindow ? " in a window" : "");
    std::fflush(stdout);

    const std::filesystem::path documents =
        std::filesystem::temp_directory_path() / ("skarvel-bench-race-" + std::to_string(::getpid()));
    std::filesystem::remove_all(documents);
    std::filesystem::create_directories(documents);
    GameAppDelegate* app = bench::launchGame("bench_race", documents, width, height, !gWindow);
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
    if (gWindow && gWindowTotals.frames > 0) {
        const WindowTotals& t = gWindowTotals;
        const host::GLDisplay* display = host::GLDisplay::shared();
        const bool glx = display && display->contextAPI() == host::GLContextAPI::GLX;
        std::printf("skarvel %s: %ld frames in %.3f s = %.1f fps; cpu %.3f s = %.2f ms/frame; load %s; context %s\n",
                    size.c_str(), t.frames, t.seconds, double(t.frames) / t.seconds, t.cpu,
                    1000.0 * t.cpu / double(t.frames), loadAverage().c_str(), glx ? "GLX" : "EGL");
        std::fflush(stdout);
    }

    // The other sizes, each in a process of its own, from the phone-size run.
    if (!oneSize) {
        if (gWindow) ::setenv("SKARVEL_BENCH_RACE_WINDOW", "1", 1);
        for (const char* other : gWindow ? std::vector<const char*>{"960x640", "1024x768"}
                                         : std::vector<const char*>{"1024x768"})
            if (!bench::runAgainWith("SKARVEL_BENCH_RACE_SIZE", other)) status = 1;
    }
    return status;
}
