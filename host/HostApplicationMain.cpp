/*
 * Takes the program from its command line to its exit status. applicationMain() resets the run's
 * state, parses the arguments into gOptions and passes them to runApplication(), which opens the
 * display, launches the registered delegate, runs the loop and takes everything down in a fixed
 * order. Code elsewhere reaches the run through shared variables: quitApplication() leaves a
 * request there and stops the loop, and drawsFrame() decides from the stepping state whether a
 * frame is drawn. Script hooks must be set before applicationMain(), because a script is loaded
 * before the display opens.
 */
#include "HostApplication.h"

#include "Assert.h"
#include "HostFiles.h"
#include "HostGL.h"
#include "HostView.h"
#include "Log.h"
#include "ReleasePool.h"
#include "RunLoop.h"
#include "URLConnection.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace host {

namespace {

// Printed on stdout for --help and on stderr after a bad option. The options themselves are
// matched in parseArguments(), so the two change together.
const char* const kUsage =
    "usage: skarvel [options]\n"
    "  --size WxH         window size: 480x320 (default), 960x640 (the same 320x480\n"
    "                     points shown twice as large) or 1024x768\n"
    "  --fullscreen       start full screen (F11 switches between full screen and\n"
    "                     the window)\n"
    "  --headless         draw offscreen, with no window (no display needed)\n"
    "  --frames N         quit after N frames\n"
    "  --screenshot FILE  write the window as a PNG file after the last frame\n"
    "  --bundle DIR       read the game's data from DIR (default: $SKARVEL_BUNDLE,\n"
    "                     else the assets folder beside the executable, else\n"
    "                     ../share/skarvel/assets from the executable's folder)\n"
    "  --documents DIR    keep the player's files in DIR (default: $SKARVEL_DOCUMENTS,\n"
    "                     else $XDG_DATA_HOME/skarvel, else ~/.local/share/skarvel)\n"
    "  --script FILE      play the scripted input in FILE (with --headless on game\n"
    "                     time, as fast as the machine allows)\n"
    "  --draw-every N     with --headless --script: draw one frame in N (the others\n"
    "                     run the game's frame without drawing it)\n"
    "  --keep-active      stay active when another window takes the focus (two\n"
    "                     games on one desktop; also SKARVEL_KEEP_ACTIVE=1)\n"
    "  --help             show this text\n";

// The window's icon, in the bundle.
const char* const kIconFile = "icon.png";

// A game second of a headless scripted run is 60 passes of the loop.
constexpr double kSteppedFrameSeconds = 1.0 / 60.0;

ApplicationOptions gOptions;
// Frames asked about since the run began (drawsFrame()).
long gFramesAsked = 0;
// Set while runApplication() steps a headless script; --draw-every has no effect otherwise.
bool gStepping = false;
// When false, this overrides --draw-every. applicationMain() does not reset it.
bool gFramesDrawn = true;
ScriptRunnerHooks gScriptRunner;
// Remembers a quit asked for before the loop starts, during launch or the script's start, when
// stopping the loop alone could be lost.
bool gQuitRequested = false;
int gQuitStatus = 0;

// Parses the command line; false with a message in `error`, or with an empty
// error when --help was asked for.
bool parseArguments(int argc, char** argv, ApplicationOptions& options, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Moves i onto the option's value, so the loop's own ++i then goes past it: with "--size
        // 960x640" the second word is never read as an option.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--help" || arg == "-h") {
            error.clear();
            return false;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--fullscreen") {
            options.fullscreen = true;
        } else if (arg == "--keep-active") {
            options.keepActive = true;
        } else if (arg == "--size") {
            if (!value(text)) return false;
            if (!parseWindowSize(text, options.windowWidth, options.windowHeight, error)) return false;
        } else if (arg == "--frames") {
            if (!value(text)) return false;
            char* end = nullptr;
            // strtol leaves errno alone on success, so an old error would otherwise reject a good
            // number.
            errno = 0;
            const long n = std::strtol(text.c_str(), &end, 10);
            // Rejects a number too big for long (errno), text with no digits (end has not moved),
            // trailing characters (for "10x", end stops at the x), and zero or less.
            if (errno != 0 || end == text.c_str() || *end != '\0' || n <= 0) {
                error = "--frames needs a whole number above 0, not \"" + text + "\"";
                return false;
            }
            options.frames = n;
        } else if (arg == "--draw-every") {
            if (!value(text)) return false;
            char* end = nullptr;
            errno = 0;
            const long n = std::strtol(text.c_str(), &end, 10);
            if (errno != 0 || end == text.c_str() || *end != '\0' || n <= 0 || n > 1000) {
                error = "--draw-every needs a whole number from 1 to 1000, not \"" + text + "\"";
                return false;
            }
            options.drawEvery = n;
        } else if (arg == "--screenshot") {
            if (!value(options.screenshot)) return false;
        } else if (arg == "--bundle") {
            if (!value(options.bundle)) return false;
            // The bundle folder must exist already; the --documents folder is accepted without
            // this test.
            if (!isDirectory(options.bundle)) {
                error = "--bundle: no such folder \"" + options.bundle + "\"";
                return false;
            }
        } else if (arg == "--documents") {
            if (!value(options.documents)) return false;
        } else if (arg == "--script") {
            if (!value(options.script)) return false;
        } else {
            error = "unknown option \"" + arg + "\"";
            return false;
        }
    }
    return true;
}

// The run after a good command line: launch, loop, terminate.
int runApplication(const ApplicationOptions& options)
{
    // A script is read before anything opens, so a wrong one costs nothing.
    if (!options.script.empty()) {
        if (!gScriptRunner.load) {
            std::fprintf(stderr, "skarvel: --script: this program has no script runner\n");
            return 2;
        }
        std::string error;
        if (!gScriptRunner.load(options.script, error)) {
            std::fprintf(stderr, "skarvel: %s\n", error.c_str());
            return 2;
        }
    }
    // Looked up before the display opens. A class must supply make; startProblem and destroy are
    // optional.
    const ApplicationDelegateClass* cls = applicationDelegateClass("GameAppDelegate");
    if (!cls || !cls->make) {
        std::fprintf(stderr, "skarvel: no application delegate class \"GameAppDelegate\" is registered\n");
        return 1;
    }

    // Set before startProblem() runs and before the icon's path is built from bundlePath(). An
    // empty option leaves the path as it was.
    if (!options.bundle.empty()) setBundlePath(options.bundle);
    if (!options.documents.empty()) setDocumentsPath(options.documents);
    if (cls->startProblem) {
        const std::string problem = cls->startProblem();
        if (!problem.empty()) {
            std::fprintf(stderr, "skarvel: cannot start: %s\n", problem.c_str());
            return 1;
        }
    }
    if (!options.headless && !GLDisplay::displayAvailable()) {
        std::fprintf(stderr,
                     "skarvel: no display to open a window on; use --headless, or run it under a virtual "
                     "display: xvfb-run -a skarvel\n");
        return 1;
    }
    DisplayOptions display;
    display.windowWidth = options.windowWidth;
    display.windowHeight = options.windowHeight;
    display.headless = options.headless;
    display.fullscreen = options.fullscreen;
    display.iconPath = joinPath(bundlePath(), kIconFile);
    std::string error;
    if (!GLDisplay::open(display, &error)) {
        std::fprintf(stderr, "skarvel: %s\n", error.c_str());
        return 1;
    }
    RunLoop& loop = RunLoop::main();
    // Both conditions are needed: a script in a window, or a headless run without a script, goes
    // through loop.run() instead.
    const bool stepping = options.headless && !options.script.empty();
    if (stepping) loop.setManualClock(true);
    gStepping = stepping;
    gFramesAsked = 0;

    int status = 0;
    {
        ScopedReleasePool pool;
        ApplicationDelegate* delegate = cls->make();
        setApplicationDelegate(delegate);
        // A null delegate counts as a failed launch; the cleanup below still runs.
        const bool launched = delegate && delegate->didFinishLaunchingWithOptions(nullptr);
        if (!launched) {
            std::fprintf(stderr, "skarvel: the application did not finish launching\n");
            status = 1;
        } else {
            sendLifecycleEvent(LifecycleEvent::DidBecomeActive);
            RunLoop::PassObserverId frameCounter = 0;
            if (options.frames > 0) {
                // Counts frames presented, not passes of the loop. The test is >= so that a count
                // that jumps past the limit still stops the loop.
                frameCounter = loop.addPassObserver([&loop, frames = options.frames] {
                    if (GLDisplay::shared()->presentedFrames() >= frames) loop.stop();
                });
            }
            if (!options.script.empty() && gScriptRunner.start) gScriptRunner.start();
            // Closing the window terminates the application, which stops the loop.
            if (!gQuitRequested && !applicationIsTerminated()) {
                // Stepped time does not depend on how long a pass takes: 600 passes are 10 game
                // seconds.
                if (stepping) loop.runStepping(kSteppedFrameSeconds);
                else loop.run();
            }
            if (frameCounter) loop.removePassObserver(frameCounter);
            if (!options.script.empty() && gScriptRunner.finish) gScriptRunner.finish();
            if (gQuitRequested) status = gQuitStatus;

            // Taken before WillTerminate and the delegate's teardown, while what was drawn still
            // has its owners. A failed write turns status 0 into 1 but keeps a nonzero status from
            // quitApplication().
            if (!options.screenshot.empty()) {
                if (GLDisplay::shared()->screenshot(options.screenshot)) {
                    CCLog("screenshot written to %s", options.screenshot.c_str());
                } else {
                    std::fprintf(stderr, "skarvel: cannot write the screenshot %s\n", options.screenshot.c_str());
                    if (status == 0) status = 1;
                }
            }
            // The delegate's teardown may free GL objects.
            GLDisplay::shared()->makeMainContextCurrent();
            // Closing the window has already terminated the application, so the event is not sent
            // a second time.
            if (!applicationIsTerminated()) sendLifecycleEvent(LifecycleEvent::WillTerminate);
        }
        // Needed again: a failed launch skips the call above, and WillTerminate handlers may have
        // changed the context.
        GLDisplay::shared()->makeMainContextCurrent();
        // Cleared first, so that nothing can look up the delegate while it is being destroyed.
        setApplicationDelegate(nullptr);
        if (delegate) {
            if (cls->destroy) cls->destroy(delegate);
            else delete delegate;
        }
    }
    // Transfers still under way (an upload whose owner lives on, or one
    // let go of a moment ago) are stopped and their threads joined: none
    // may run on into the process's end.
    URLConnection::finishAll();

    if (Window* window = Window::mainWindow()) {
        // Iterates over a copy, since removing a child changes the window's own list; the RefPtrs
        // keep each child alive meanwhile.
        for (const auto& child : std::vector<RefPtr<View>>(window->subviews())) child->removeFromSuperview();
    }
    Window::purgeMainWindow();
    // Releases what the steps above let go of before the display closes, while any GL objects
    // still have a context.
    ReleasePool::drain();
    GLDisplay::close();
    if (stepping) loop.setManualClock(false);
    gStepping = false;
    return status;
}

}  // namespace

const ApplicationOptions& applicationOptions() { return gOptions; }

void setFramesDrawn(bool drawn) { gFramesDrawn = drawn; }

// Ask once per frame: in a stepped run with drawEvery above 1, each call that gets to the counter
// advances it.
bool drawsFrame()
{
    if (!gFramesDrawn) return false;
    if (!gStepping || gOptions.drawEvery <= 1) return true;
    // With drawEvery 3 the counter reads 0, 1, 2, 3, so the first and fourth calls draw.
    return gFramesAsked++ % gOptions.drawEvery == 0;
}

// Does not end the process: the loop returns and runApplication() goes on through the screenshot
// and teardown. A later call replaces the status.
void quitApplication(int status)
{
    gQuitRequested = true;
    gQuitStatus = status;
    RunLoop::main().stop();
}

void setScriptRunner(ScriptRunnerHooks hooks) { gScriptRunner = std::move(hooks); }

// Blocks of 1 MiB (1 << 20 bytes) or more get their own mapping, which free() hands back to the
// system at once. Does nothing without glibc.
void returnLargeBlocksWhenFreed()
{
#if defined(__GLIBC__)
    // A fixed threshold also turns off the C library's raising of it.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // Free memory at the top of the heap is given back once it passes 2 MiB.
    mallopt(M_TRIM_THRESHOLD, 2 << 20);
#endif
}

int applicationMain(int argc, char** argv)
{
    returnLargeBlocksWhenFreed();
    // Starts afresh, so a second call in the same process inherits no options or quit request.
    gOptions = ApplicationOptions{};
    gQuitRequested = false;
    gQuitStatus = 0;
    resetApplicationState();
    std::string error;
    if (!parseArguments(argc, argv, gOptions, error)) {
        if (error.empty()) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        std::fprintf(stderr, "skarvel: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    setKeepActiveOnFocusLoss(gOptions.keepActive || keepActiveRequestedByEnvironment());
    try {
        return runApplication(gOptions);
    } catch (const AssertionFailure& failure) {
        // Logs the message, then aborts without the ordered teardown in runApplication(). Other
        // exception types are not caught here.
        CCLog("%s", failure.what());
        std::abort();
    }
}

}  // namespace host
