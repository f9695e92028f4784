// skarvel-ride: rides a race of a track with the game's own code, headless,
// on the manual clock at a fixed frame rate, with the autopilot at the pads.
//
//   skarvel-ride --track T_L [options]   one track ("0_0": terrain 0, level 0)
//   skarvel-ride --all [options]         every track the bundle ships
//
// Options:
//   --bundle DIR, --documents DIR   where the game looks for its files (a
//                                   track in the documents folder wins);
//                                   without --bundle, as the game finds it,
//                                   beside this tool or one folder up
//   --fps N                         frames a second (60; 10 to 240)
//   --style steady|fast|late        the autopilot's style (steady); late leans
//                                   only once the bike is well off the slope
//   --set PATH=VALUE                overrides a number of "Vehicles" ->
//                                   "vehicle1" (PATH with dots, for example
//                                   physics.wheelPhysics.maxWheelTorque=1e6);
//                                   repeatable
//   --frames N                      stops after N frames (default: five
//                                   minutes of race)
//   --screenshot FILE               draws every frame offscreen at 480x320 and
//                                   writes the last one as a PNG
//   --manual                        opens a window and leaves the pads to the
//                                   player (no autopilot, real time)
//   --report FILE                   writes the report lines to FILE as well
//                                   (the physics library prints a banner on
//                                   standard output)
//   --rival N --rivals-out DIR      after each finish rides on until the run's
//                                   recording stops (10 s) and writes it as
//                                   DIR/computer_N_T_L, the rival recording
//                                   of that track (N 0 or 1)
//   --extra datadriven[=FILE]       also places the vehicle described by the
//                                   "vehicle2" entry of FILE (default: the
//                                   test fixture) at the track's start
//   --extra cannon                  also fires a cannon ball every 5 s from a
//                                   still cannon beside the start
//
// One line per track: finished, crashed or neither, the race clock's time,
// frames, the largest chassis spin, frames and seconds with both wheels in
// the air, rider contacts and the autopilot's lean corrections; where the bike ended when it did not finish; after a crash
// (ridden on for 3 s) where the thrown rider's torso lies from the bike and
// whether the try-again menu came. Exit status 0 when every track ridden
// finished, 1 when one did not (or nothing could be ridden), 2 for a wrong
// command line.

#include "AccelerometerValues.h"
#include "BearRagDoll.h"
#include "CannonBall.h"
#include "CCDirector.h"
#include "CCScene.h"
#include "CCScheduler.h"
#include "EncryptedFileManager.h"
#include "GameHUD.h"
#include "GameNode.h"
#include "HostApplication.h"
#include "HostFiles.h"
#include "HostGL.h"
#include "HostView.h"
#include "LaunchedGame.h"
#include "LevelManagement/LevelContainer.h"
#include "LevelManagement/LevelDynamicObjects.h"
#include "LevelManagement/LevelVertices.h"
#include "Log.h"
#include "PhysicsAdapter.h"
#include "Plist.h"
#include "PlistDictionary.h"
#include "ReleasePool.h"
#include "RideAutopilot.h"
#include "RunLoop.h"
#include "SelectLevelNode.h"
#include "Support/GameAppDelegate.h"
#include "VehicleCoords.h"
#include "VehicleContainer.h"
#include "VehicleLayer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Options {
    std::vector<std::string> tracks;
    bool all = false;
    std::string bundle, documents, screenshot, report;
    double fps = 60;
    RideAutopilot::Style style = RideAutopilot::Style::Steady;
    std::vector<std::pair<std::string, double>> sets;
    long frames = 0;
    bool manual = false;
    int rival = -1;
    std::string rivalsOut;
    enum class Extra { None, DataDriven, Cannon } extra = Extra::None;
    std::string extraFile = SKARVEL_VEHICLE_FIXTURE;
};

struct Result {
    bool finished = false;
    bool exploded = false;
    double raceTime = 0;
    long frames = 0;
    double largestSpin = 0;
    long framesInAir = 0;
    int riderContacts = 0;
    int leanCorrections = 0;
    bool tryAgain = false;
    cpVect dollOffset = cpvzero;  // the thrown rider's torso from the chassis
    cpVect endOffset = cpvzero;   // where the chassis ended, from the start
    double trackLength = 0;       // start to finish line along x
    std::string extra;            // how the extra object fared
};

// Seconds between two cannon shots.
constexpr double kCannonInterval = 5.0;

// How long a crashed ride goes on: the explosion and the try-again menu come
// within 1.1 s of the crash.
constexpr double kSecondsAfterCrash = 3.0;

int usage(const std::string& error)
{
    if (!error.empty()) std::fprintf(stderr, "skarvel-ride: %s\n", error.c_str());
    std::fprintf(stderr,
                 "usage: skarvel-ride (--track T_L | --all) [--bundle DIR] [--documents DIR] [--fps N]\n"
                 "                    [--style steady|fast|late] [--set PATH=VALUE]... [--frames N]\n"
                 "                    [--screenshot FILE] [--manual] [--report FILE]\n"
                 "                    [--extra datadriven[=FILE] | --extra cannon]\n");
    return 2;
}

bool trackName(const std::string& name, unsigned& terrain, unsigned& level)
{
    char* end = nullptr;
    const unsigned long t = std::strtoul(name.c_str(), &end, 10);
    if (end == name.c_str() || *end != '_') return false;
    const char* rest = end + 1;
    const unsigned long l = std::strtoul(rest, &end, 10);
    if (end == rest || *end != '\0' || t > 99 || l > 99) return false;
    terrain = static_cast<unsigned>(t);
    level = static_cast<unsigned>(l);
    return true;
}

bool parse(int argc, char** argv, Options& o, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = a + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--track") {
            unsigned t = 0, l = 0;
            if (!value(v)) return false;
            if (!trackName(v, t, l)) {
                error = "--track wants T_L, as 0_3";
                return false;
            }
            o.tracks.push_back(v);
        } else if (a == "--all") {
            o.all = true;
        } else if (a == "--bundle") {
            if (!value(o.bundle)) return false;
        } else if (a == "--documents") {
            if (!value(o.documents)) return false;
        } else if (a == "--screenshot") {
            if (!value(o.screenshot)) return false;
        } else if (a == "--report") {
            if (!value(o.report)) return false;
        } else if (a == "--fps") {
            if (!value(v)) return false;
            char* end = nullptr;
            o.fps = std::strtod(v.c_str(), &end);
            if (*end != '\0' || !(o.fps >= 10 && o.fps <= 240)) {
                error = "--fps wants a number from 10 to 240";
                return false;
            }
        } else if (a == "--frames") {
            if (!value(v)) return false;
            char* end = nullptr;
            o.frames = std::strtol(v.c_str(), &end, 10);
            if (*end != '\0' || o.frames < 1 || o.frames > 100000000) {
                error = "--frames wants a whole number above 0";
                return false;
            }
        } else if (a == "--style") {
            if (!value(v)) return false;
            if (v == "steady")
                o.style = RideAutopilot::Style::Steady;
            else if (v == "fast")
                o.style = RideAutopilot::Style::Fast;
            else if (v == "late")
                o.style = RideAutopilot::Style::Late;
            else {
                error = "--style wants steady, fast or late";
                return false;
            }
        } else if (a == "--set") {
            if (!value(v)) return false;
            const std::size_t eq = v.find('=');
            char* end = nullptr;
            const double number = eq == std::string::npos ? 0 : std::strtod(v.c_str() + eq + 1, &end);
            if (eq == std::string::npos || eq == 0 || !end || *end != '\0' || end == v.c_str() + eq + 1 ||
                !std::isfinite(number)) {
                error = "--set wants PATH=NUMBER, as physics.wheelPhysics.maxWheelTorque=1e6";
                return false;
            }
            o.sets.emplace_back(v.substr(0, eq), number);
        } else if (a == "--rival") {
            if (!value(v)) return false;
            if (v != "0" && v != "1") {
                error = "--rival wants 0 or 1";
                return false;
            }
            o.rival = v[0] - '0';
        } else if (a == "--rivals-out") {
            if (!value(o.rivalsOut)) return false;
        } else if (a == "--extra") {
            std::string what;
            if (!value(what)) return false;
            if (what == "cannon") {
                o.extra = Options::Extra::Cannon;
            } else if (what.rfind("datadriven", 0) == 0 && (what.size() == 10 || what[10] == '=')) {
                o.extra = Options::Extra::DataDriven;
                if (what.size() > 11) o.extraFile = what.substr(11);
            } else {
                error = "--extra wants datadriven[=FILE] or cannon";
                return false;
            }
        } else if (a == "--manual") {
            o.manual = true;
        } else {
            error = "unknown argument " + a;
            return false;
        }
    }
    if (o.tracks.empty() && !o.all) {
        error = "name a track (--track T_L) or --all";
        return false;
    }
    if ((o.rival >= 0) != !o.rivalsOut.empty()) {
        error = "--rival and --rivals-out go together";
        return false;
    }
    if (o.manual && (o.all || o.tracks.size() != 1)) {
        error = "--manual rides one track";
        return false;
    }
    return true;
}

// Every track the bundle ships, in terrain and level order.
std::vector<std::string> shippedTracks()
{
    std::vector<std::string> names;
    for (unsigned t = 0; t <= 2; ++t)
        for (unsigned l = 0; l <= 9; ++l) {
            const std::string name = stringWithFormat("%u_%u", t, l);
            if (EncryptedFileManager::loadTextFileFromResourceBundleWithFileName(name) ||
                EncryptedFileManager::loadEncryptedFileWithFileName(name))
                names.push_back(name);
        }
    return names;
}

// Applies the --set overrides to "vehicle1"; false with a message for a
// path that names no number there.
bool applySets(const Options& o, std::string& error)
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    PlistDictionary* vehicle = app && app->vehicleConfig() ? app->vehicleConfig()->dictionaryForKey("vehicle1") : nullptr;
    for (const auto& [path, number] : o.sets) {
        PlistDictionary* d = vehicle;
        std::size_t from = 0, dot = 0;
        while (d && (dot = path.find('.', from)) != std::string::npos) {
            d = d->dictionaryForKey(path.substr(from, dot - from));
            from = dot + 1;
        }
        const std::string key = path.substr(from);
        if (!d || !d->hasKey(key) || d->dictionaryForKey(key)) {
            error = "--set " + path + ": \"vehicle1\" has no such number";
            return false;
        }
        d->setReal(number, key);
    }
    return true;
}

// A still cannon beside the start that fires a ball every 5 s, the first
// shot at once.
class CannonRange : public CCNode {
public:
    ~CannonRange() override
    {
        if (cannon_) physics::freeBody(cannon_);
    }
    bool initAt(GameNode* game, CGPoint start)
    {
        if (!CCNode::init()) return false;
        ball_ = CCNode::node<CannonBall>();
        if (!ball_ || !ball_->cannonBallBody()) return false;
        addChild(ball_);
        if (CCSprite* sprite = ball_->cannonBallSprite()) {
            sprite->setVertexZ(-200);
            if (CCNode* batch = game->levelContainer()->getChildByTag(VehicleGraphics::kBatchTag))
                batch->addChild(sprite);
        }
        // 300 units ahead of the start, 150 up, aimed 60 degrees up.
        cannon_ = physics::newBody(100, 100, "cannon");
        physics::setPosition(cannon_, cpv(start.x + 300, start.y + 150));
        physics::setAngle(cannon_, M_PI / 3);
        schedule(CC_SELECTOR(&CannonRange::fire), static_cast<float>(kCannonInterval));
        return true;
    }
    void fire(float)
    {
        ball_->fireCannonFromCannonBody(cannon_);
        ++shots_;
    }
    CannonBall* ball() const { return ball_; }
    int shots() const { return shots_; }

private:
    RefPtr<CannonBall> ball_;
    cpBody* cannon_ = nullptr;  // outside the space: only its pose and velocity count
    int shots_ = 0;
};

// The "vehicle2" entry of the description file in place of the shipped one.
bool useVehicleDescription(const std::string& file)
{
    PlistDictionary* d = host::readPlistDictionaryFile(file);
    PlistDictionary* entry = d ? d->dictionaryForKey("vehicle2") : nullptr;
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    if (!entry || !app || !app->vehicleConfig()) {
        std::fprintf(stderr, "skarvel-ride: %s has no \"vehicle2\" entry\n", file.c_str());
        return false;
    }
    PlistDictionary* vehicles = app->vehicleConfig()->copy();
    vehicles->setObject(entry, "vehicle2");
    app->setVehicleConfig(vehicles);
    return true;
}

// Moves the manual clock on to its next whole second and starts the
// director's frames afresh there, as the launch starts them at zero. The
// director measures a frame in whole microseconds of a clock that reads
// about 1.3e9 s, so frames of 1/60 s last 16666 or 16667 us in a pattern set
// by where in its second the clock stands: a race begun where the one before
// it ended would ride on other frame lengths, and its bike on other physics.
// From a whole second every race meets the frames a game's first race meets.
void startFramesOnWholeSecond()
{
    host::RunLoop& loop = host::RunLoop::main();
    const double now = loop.now();
    if (const double next = std::ceil(now); next > now) loop.advance(next - now);
    CCDirector* director = CCDirector::sharedDirector();
    director->stopAnimation();
    director->startAnimation();
}

class Rider {
public:
    explicit Rider(const Options& o) : o_(o) {}

    bool ride(const std::string& track, Result& r)
    {
        // Each race as if it were the game's first (the one the stored ride
        // figures and the rival recordings ride): whatever was ridden before
        // it in this process leaves its physics alone.
        if (!o_.manual) startFramesOnWholeSecond();
        unsigned terrain = 0, level = 0;
        trackName(track, terrain, level);
        SelectLevelNode::setTerrain(terrain);
        SelectLevelNode::setLevel(level);
        GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
        RefPtr<CCScene> scene = GameNode::scene();
        GameNode* game = scene ? app->getGameNodePtr() : nullptr;
        LevelDynamicObjects* objects = game ? game->levelContainer()->levelDynamicObjects() : nullptr;
        RefPtr<VehicleLayer> vehicle = objects ? dynamic_cast<VehicleLayer*>(objects->objectForKey("vehicle")) : nullptr;
        if (!vehicle || !vehicle->vehicleBody()) {
            std::fprintf(stderr, "skarvel-ride: %s: no race could be built\n", track.c_str());
            return false;
        }
        const CGPoint start = game->levelContainer()->levelVertices()->vehicleStartPoint();
        RefPtr<VehicleContainer> described;
        RefPtr<CannonRange> range;
        if (o_.extra == Options::Extra::DataDriven) {
            if (useVehicleDescription(o_.extraFile)) described = Character::node<VehicleContainer>();
            if (!described || !described->vehicleMainBody()) {
                std::fprintf(stderr, "skarvel-ride: the described vehicle could not be built\n");
                return false;
            }
            objects->setObject(described, "datadriven");
        } else if (o_.extra == Options::Extra::Cannon) {
            range = made<CannonRange>([&](CannonRange* c) { return c->initAt(game, start); });
            if (!range) {
                std::fprintf(stderr, "skarvel-ride: no cannon ball could be made\n");
                return false;
            }
            game->addChild(range);
            // Its timers run once it has entered: the director's scene
            // enters when drawing, else nothing does.
            if (o_.screenshot.empty() && !o_.manual) range->onEnter();
            range->fire(0);
        }
        const bool drawing = !o_.screenshot.empty() || o_.manual;
        // A ride nobody watches draws nothing: the frames tick the race and
        // the scene the launch left running, undrawn.
        host::setFramesDrawn(drawing);
        const double dt = 1.0 / o_.fps;
        CCDirector* director = CCDirector::sharedDirector();
        // The director's frames at the ride's rate, drawn or not: at its
        // own 1/60 s a ride above 60 frames a second ticked only on some of
        // its frames, with frame lengths that wandered.
        director->setAnimationInterval(dt);
        if (drawing) director->replaceScene(scene);
        RefPtr<AccelerometerValues> tilt;
        if (o_.manual) {
            // The player leans with the arrow keys: tilt, with no slider.
            tilt = AccelerometerValues::node<AccelerometerValues>();
            game->hud()->setAccelValues(tilt);
            tilt->enableAccelerometer(true);
            game->hud()->userControls()->removeObjectForKey("horizontalRiderPositionSlider");
            game->hud()->userControls()->removeObjectForKey("verticalRiderPositionSlider");
            host::RunLoop::main().run();
        }
        // Each race gets its own autopilot, so its lean corrections are this
        // race's.
        RideAutopilot pilot(o_.style);
        long crashFrame = -1;
        const long limit = o_.frames > 0 ? o_.frames : static_cast<long>(o_.fps * 300);
        cpBody* chassis = vehicle->vehicleBody();
        while (!o_.manual && r.frames < limit) {
            pilot.drive(game);
            if (drawing) {
                host::RunLoop::main().advance(dt);
            } else {
                // The manual clock moves and the director's frame ticks the
                // scheduler: the start lights, the frame update (and with it
                // the race clock) and the crash's timers. No scene runs, so
                // nothing is drawn.
                host::RunLoop::main().advance(dt);
                game->copyBodiesToSprites();
                ReleasePool::drain();
            }
            ++r.frames;
            r.largestSpin = std::max(r.largestSpin, std::fabs(cpBodyGetAngularVelocity(chassis)));
            if (!vehicle->frontWheelTrackContact() && !vehicle->rearWheelTrackContact()) ++r.framesInAir;
            // A crash is ridden on for a while: the explosion, the thrown
            // rider and the try-again menu come after it.
            if (vehicle->isExplodingVehicle() && crashFrame < 0) crashFrame = r.frames;
            if (crashFrame >= 0 && r.frames - crashFrame >= static_cast<long>(o_.fps * kSecondsAfterCrash)) break;
            if (vehicle->vehicleRaceState() == VehicleLayer::kFinished) break;
        }
        r.tryAgain = game->hud()->isLevelFailed();
        if (BearRagDoll* doll = vehicle->player1RagDoll(); doll && vehicle->isVehicleExploded()) {
            const cpVect t = cpBodyGetPosition(doll->bearTorso()), c = cpBodyGetPosition(chassis);
            r.dollOffset = cpvsub(t, c);
        }
        r.finished = vehicle->vehicleRaceState() == VehicleLayer::kFinished;
        r.endOffset = cpvsub(cpBodyGetPosition(chassis), cpv(start.x, start.y));
        r.trackLength = game->levelContainer()->levelVertices()->finishPoint().x - start.x;
        r.exploded = vehicle->vehicleRaceState() == VehicleLayer::kExploded;
        r.raceTime = game->hud()->secondsRidden();
        r.riderContacts = vehicle->riderContactCount();
        r.leanCorrections = pilot.leanCorrections();
        if (described) {
            const cpVect p = cpBodyGetPosition(described->vehicleMainBody());
            r.extra = stringWithFormat("described vehicle's main body at (%+.0f, %+.0f) from the start, %.2f rad",
                                       p.x - start.x, p.y - start.y, cpBodyGetAngle(described->vehicleMainBody()));
        }
        if (range) {
            const cpVect p = cpBodyGetPosition(range->ball()->cannonBallBody());
            r.extra = stringWithFormat("%d cannon shots, ball state %d at (%+.0f, %+.0f) from the start", range->shots(),
                                       range->ball()->state(), p.x - start.x, p.y - start.y);
        }
        bool ok = true;
        if (o_.rival >= 0 && r.finished) {
            // The rival rolls out past the line as the bike did: the
            // recording runs on for 10 s of race time.
            // Hands off the pads: the parking brake holds the bike.
            if (PlistDictionary* pads = game->hud()->userControls())
                for (const std::string& pad : pads->allKeys())
                    if (PlistDictionary* entry = pads->dictionaryForKey(pad)) entry->setBool(false, "touchDown");
            for (long extra = 0; vehicle->isRecordVehicleGhost() && extra < static_cast<long>(o_.fps * 11); ++extra) {
                host::RunLoop::main().advance(dt);
                game->copyBodiesToSprites();
                ReleasePool::drain();
            }
            const std::string name = vehicle->recordingFileName("computer", static_cast<unsigned>(o_.rival));
            const std::vector<uint8_t> bytes =
                vehiclecoords::toBytes(vehicle->vehicleRecordGhostCoords(), vehicle->vehicleGhostCoordIndex());
            std::ofstream out(o_.rivalsOut + "/" + name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            if (!out || bytes.empty()) {
                std::fprintf(stderr, "skarvel-ride: cannot write %s/%s\n", o_.rivalsOut.c_str(), name.c_str());
                ok = false;
            }
        }
        if (!o_.screenshot.empty()) {
            ok = host::GLDisplay::shared()->screenshot(o_.screenshot);
            if (!ok) std::fprintf(stderr, "skarvel-ride: cannot write the screenshot %s\n", o_.screenshot.c_str());
        }
        if (tilt) {
            tilt->enableAccelerometer(false);
            game->hud()->setAccelValues(nullptr);
        }
        vehicle = nullptr;
        if (drawing) {
            director->replaceScene(CCScene::node<CCScene>());
            host::RunLoop::main().advance(dt);
            host::RunLoop::main().advance(dt);
        }
        scene->cleanup();
        scene = nullptr;
        ReleasePool::drain();
        host::setFramesDrawn(true);
        return ok;
    }

private:
    const Options& o_;
};

std::string reportLine(const std::string& track, const Options& o, const Result& r)
{
    const char* outcome = r.finished ? "finished in" : r.exploded ? "crashed after" : "did not finish in";
    std::string line = stringWithFormat("%s: %s %.2f s race time, %ld frames at %g fps, largest spin %.2f rad/s, "
                                        "%ld frames (%.2f s) with both wheels in the air, %d rider contacts, "
                                        "%d lean corrections",
                                        track.c_str(), outcome, r.raceTime, r.frames, o.fps, r.largestSpin,
                                        r.framesInAir, r.framesInAir / o.fps, r.riderContacts, r.leanCorrections);
    if (!r.finished)
        line += stringWithFormat("; the bike at (%+.0f, %+.0f) from the start, %.0f %% of the way to the finish",
                                 r.endOffset.x, r.endOffset.y,
                                 r.trackLength > 0 ? 100 * r.endOffset.x / r.trackLength : 0.0);
    if (r.exploded)
        line += stringWithFormat("; rider thrown, torso at (%+.0f, %+.0f) from the bike; try-again %s", r.dollOffset.x,
                                 r.dollOffset.y, r.tryAgain ? "shown" : "not shown");
    if (!r.extra.empty()) line += "; " + r.extra;
    return line;
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    std::string error;
    if (!parse(argc, argv, o, error)) return usage(error);
    if (!o.bundle.empty()) host::setBundlePath(o.bundle);
    if (!host::useToolBundle("skarvel-ride")) return 2;
    if (!o.documents.empty()) host::setDocumentsPath(o.documents);

    host::DisplayOptions display;
    display.windowWidth = 480;
    display.windowHeight = 320;
    display.headless = !o.manual;
    if (!host::GLDisplay::open(display, &error)) {
        std::fprintf(stderr, "skarvel-ride: %s\n", error.c_str());
        return 1;
    }
    host::RunLoop& loop = host::RunLoop::main();
    if (!o.manual) loop.setManualClock(true);

    std::vector<std::string> lines;
    const int status = runLaunchedGame("skarvel-ride", [&] {
        int result = 0;
        std::vector<std::string> tracks = o.tracks;
        if (o.all)
            for (const std::string& t : shippedTracks()) tracks.push_back(t);
        if (tracks.empty()) {
            lines.push_back("no shipped track to ride");
            result = 1;
        }
        if (!applySets(o, error)) {
            std::fprintf(stderr, "skarvel-ride: %s\n", error.c_str());
            result = 2;
            tracks.clear();
        }
        Rider rider(o);
        for (const std::string& track : tracks) {
            Result r;
            const bool ridden = rider.ride(track, r);
            if (!ridden || !r.finished) result = 1;
            lines.push_back(ridden ? reportLine(track, o, r) : track + ": no race");
            std::printf("%s\n", lines.back().c_str());
            std::fflush(stdout);
        }
        return result;
    });
    if (!o.manual) loop.setManualClock(false);

    if (!o.report.empty()) {
        std::ofstream out(o.report);
        for (const std::string& line : lines) out << line << "\n";
        if (!out) {
            std::fprintf(stderr, "skarvel-ride: cannot write %s\n", o.report.c_str());
            return status ? status : 1;
        }
    }
    return status;
}
