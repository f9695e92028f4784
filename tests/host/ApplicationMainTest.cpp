/*
 * Calls the host's application main inside the test process with made-up command lines, and checks
 * the exit status, the messages and the order of the application's life. The fixture registers
 * functions that check, make and destroy a recording delegate; they and the delegate write into
 * one shared trace, which the tests compare as a whole. The delegate is destroyed before the call
 * returns, so what it saw is copied into a result first. Tests set up configure, startProblem or a
 * script runner before they call run(), since these are used during that call.
 */
#include "HostApplication.h"
#include "HostFiles.h"
#include "HostGL.h"
#include "HostImage.h"
#include "RunLoop.h"
#include "URLConnection.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Trace = std::vector<std::string>;

// A delegate that writes down what happens to it and presents a frame every
// pass (a stand-in for the director's frames); `onFrame` runs after each.
class RecordingDelegate : public host::ApplicationDelegate {
public:
    RecordingDelegate(Trace& trace) : trace_(trace) {}
    // With launches turned off it reports failure before the timer is made, so no frame is
    // presented and timer_ stays 0.
    bool didFinishLaunchingWithOptions(PlistDictionary* options) override
    {
        trace_.push_back(options ? "launch with options" : "launch");
        bundleAtLaunch = host::bundlePath();
        if (!launches) return false;
        // Repeats at 1 ms, shorter than the 1/60 s step of a headless scripted run. The frame is
        // presented first, so onFrame gets a count that includes it. The function captures this,
        // so the timer must be gone before the delegate is.
        timer_ = host::RunLoop::main().addTimer(0.001, true, [this] {
            host::GLDisplay::shared()->present();
            if (onFrame) onFrame(host::GLDisplay::shared()->presentedFrames());
        });
        return true;
    }
    void applicationDidBecomeActive() override { trace_.push_back("active"); }
    void applicationWillTerminate() override
    {
        trace_.push_back("terminate");
        // Read here because the display is closed by the time run() returns. The clock and the
        // screenshot's existence are noted at the same moment, which lets a test prove what came
        // before termination.
        framesAtTerminate = host::GLDisplay::shared()->presentedFrames();
        clockAtTerminate = host::RunLoop::main().now();
        screenshotAtTerminate = !screenshot.empty() && host::fileExists(screenshot);
        host::RunLoop::main().removeTimer(timer_);
    }
    ~RecordingDelegate() override
    {
        // Removed here as well as at termination, since a delegate can be destroyed without being
        // terminated, as after a failed launch.
        host::RunLoop::main().removeTimer(timer_);
        trace_.push_back("destroy");
    }

    bool launches = true;
    std::function<void(long frames)> onFrame;
    std::string screenshot;
    std::string bundleAtLaunch;
    // Stays -1 if termination never came, which no real count of frames can be.
    long framesAtTerminate = -1;
    double clockAtTerminate = -1;
    bool screenshotAtTerminate = false;

private:
    // Refers to the fixture's trace, which outlives the delegate and can still be read after it is
    // gone.
    Trace& trace_;
    host::RunLoop::TimerId timer_ = 0;
};

class ApplicationMainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::RunLoop::main().reset();
        // The process id keeps test processes that run side by side out of each other's folder.
        folder = std::filesystem::temp_directory_path() / ("skarvel-app-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        // Three functions make up the class: one makes the delegate, one destroys it, one checks
        // whether the start may go ahead. They capture the fixture, so TearDown replaces them with
        // an empty class.
        host::registerApplicationDelegateClass("GameAppDelegate", {[this] {
                                                                       trace.push_back("make");
                                                                       delegate = new RecordingDelegate(trace);
                                                                       // Runs while the delegate is being made, so the
                                                                       // test's settings are in place before the launch
                                                                       // reads them.
                                                                       if (configure) configure(*delegate);
                                                                       return delegate;
                                                                   },
                                                                   [this](host::ApplicationDelegate* d) {
                                                                       // The facts are copied out before the delete,
                                                                       // because tests look at them after the delegate is
                                                                       // gone.
                                                                       result = *static_cast<RecordingDelegate*>(d);
                                                                       delete d;
                                                                   },
                                                                   [this] {
                                                                       trace.push_back("check");
                                                                       // An empty text lets the start go ahead; anything
                                                                       // else stops it and becomes part of the message.
                                                                       return startProblem;
                                                                   }});
    }
    void TearDown() override
    {
        // A runner set by a test captures that test's locals by reference, so it must not stay
        // registered for the next one.
        host::setScriptRunner({});
        host::registerApplicationDelegateClass("GameAppDelegate", {});
        host::setBundlePath("");
        host::setDocumentsPath("");
        host::resetApplicationState();
        host::RunLoop::main().reset();
        std::filesystem::remove_all(folder);
    }

    // Builds argc and argv as a C main gets them: run({"--headless"}) passes 2 and {"skarvel",
    // "--headless", null}, the closing null not being counted.
    int run(std::vector<std::string> arguments)
    {
        // Inserted before any pointer is taken, since inserting moves the strings and would leave
        // earlier pointers invalid. The vector is the function's own copy, so the pointers stay
        // good for the whole call.
        arguments.insert(arguments.begin(), "skarvel");
        std::vector<char*> argv;
        for (std::string& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        return host::applicationMain(static_cast<int>(arguments.size()), argv.data());
    }

    // What the delegate knew when it was destroyed.
    struct Result {
        std::string bundleAtLaunch;
        long framesAtTerminate = -1;
        double clockAtTerminate = -1;
        bool screenshotAtTerminate = false;
        // Takes over just the facts the tests compare; the delegate's timer and functions stay
        // behind.
        Result& operator=(const RecordingDelegate& d)
        {
            bundleAtLaunch = d.bundleAtLaunch;
            framesAtTerminate = d.framesAtTerminate;
            clockAtTerminate = d.clockAtTerminate;
            screenshotAtTerminate = d.screenshotAtTerminate;
            return *this;
        }
    };

    Trace trace;
    // Valid only during run(): the destroy function frees the object it points to. Read result
    // afterwards.
    RecordingDelegate* delegate = nullptr;
    std::function<void(RecordingDelegate&)> configure;
    std::string startProblem;  // what the class's start check answers
    Result result;
    std::filesystem::path folder;
};

TEST_F(ApplicationMainTest, AWrongCommandLineStopsBeforeAnythingIsMade)
{
    // The pairs cover an unknown flag, a missing value, a number out of range, a number with
    // something after it ("3x", "2.5"), a size not on offer and a folder that does not exist.
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"--bogus"}, "unknown option \"--bogus\""},
        {{"--frames", "0"}, "--frames needs a whole number above 0"},
        {{"--frames", "3x"}, "--frames needs a whole number above 0"},
        {{"--frames"}, "--frames needs a value"},
        {{"--size", "640x960"}, "use 480x320, 960x640 or 1024x768"},
        {{"--bundle", "/no/such/folder"}, "--bundle: no such folder"},
        {{"--script"}, "--script needs a value"},
        {{"--draw-every", "0"}, "--draw-every needs a whole number from 1 to 1000"},
        {{"--draw-every", "2.5"}, "--draw-every needs a whole number from 1 to 1000"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        // Status 2 stands for a command line that cannot be used; failures to start give 1 in the
        // tests below. The message and the usage text both go to standard error.
        EXPECT_EQ(run(c.arguments), 2) << c.message;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_NE(err.find("usage: skarvel"), std::string::npos) << err;
    }
    testing::internal::CaptureStdout();
    // Help that was asked for is not an error: its text goes to standard output and the status is
    // 0.
    EXPECT_EQ(run({"--headless", "--help"}), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    for (const char* flag :
         {"--size", "--fullscreen", "--headless", "--frames", "--draw-every", "--screenshot", "--bundle", "--documents",
          "--script"})
        EXPECT_NE(out.find(flag), std::string::npos) << flag;
    // Not even the start check was asked, so the command line is judged before the delegate class
    // is touched.
    EXPECT_TRUE(trace.empty());
}

TEST_F(ApplicationMainTest, FramesEndWithTheScreenshotThenWillTerminate)
{
    const std::string shot = (folder / "shot.png").string();
    // The delegate gets the same path as the flag, so that it can look for the file when it is
    // told to terminate.
    configure = [&](RecordingDelegate& d) { d.screenshot = shot; };
    testing::internal::CaptureStderr();
    const int status = run({"--headless", "--size", "960x640", "--frames", "3", "--screenshot", shot, "--bundle",
                            folder.string()});
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(trace, (Trace{"check", "make", "launch", "active", "terminate", "destroy"}));
    EXPECT_EQ(result.framesAtTerminate, 3);
    // The file was already there at termination, which proves that the screenshot is written
    // first.
    EXPECT_TRUE(result.screenshotAtTerminate);
    EXPECT_EQ(result.bundleAtLaunch, folder.string());
    // The parsed options can still be read after the run has ended.
    EXPECT_EQ(host::applicationOptions().windowWidth, 960);
    EXPECT_EQ(host::applicationOptions().frames, 3);
    // Everything is closed again.
    EXPECT_EQ(host::GLDisplay::shared(), nullptr);
    EXPECT_EQ(host::applicationDelegate(), nullptr);
}

TEST_F(ApplicationMainTest, ClosingTheWindowTerminatesOnce)
{
    configure = [](RecordingDelegate& d) {
        d.onFrame = [](long frames) {
            // Pushes the event on one frame only. The frames that may follow before it is handled
            // push no second one.
            if (frames != 2) return;
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        };
    };
    EXPECT_EQ(run({"--headless"}), 0);
    EXPECT_EQ(trace, (Trace{"check", "make", "launch", "active", "terminate", "destroy"}));
    // At least 2, not exactly 2: the event is queued during the second frame, and the test leaves
    // open how soon the loop takes it.
    EXPECT_GE(result.framesAtTerminate, 2);
}

TEST_F(ApplicationMainTest, QuitEndsWithItsStatus)
{
    const std::string shot = (folder / "quit.png").string();
    configure = [&](RecordingDelegate& d) {
        d.screenshot = shot;
        d.onFrame = [](long frames) {
            // Unlike a closed window, this is held to an exact count: frame 4 is the last one. The
            // 7 must come back unchanged as the status of the run.
            if (frames == 4) host::quitApplication(7);
        };
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"--headless", "--screenshot", shot}), 7);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(trace, (Trace{"check", "make", "launch", "active", "terminate", "destroy"}));
    EXPECT_EQ(result.framesAtTerminate, 4);
    EXPECT_TRUE(result.screenshotAtTerminate);
}

TEST_F(ApplicationMainTest, FullscreenStartsFullScreenWithTheBundlesIconAndDeviceSizedScreenshots)
{
    // The bundle's icon is the window's; F11 in the run leaves full screen.
    host::PixelImage icon;
    icon.width = icon.height = 8;
    // Four bytes a pixel, 8 * 8 * 4 = 256 in all, each of them 90: one flat colour is enough, as
    // the test asks only whether an icon was set.
    icon.rgba.assign(8 * 8 * 4, 90);
    ASSERT_TRUE(host::writePNG((folder / "icon.png").string(), icon));
    const std::string shot = (folder / "full.png").string();
    std::vector<bool> fullscreen;
    bool hadIcon = false;
    configure = [&](RecordingDelegate& d) {
        d.onFrame = [&](long frames) {
            host::GLDisplay* display = host::GLDisplay::shared();
            // Noted before the key is pushed, so the first two entries belong to full screen. With
            // four frames in the run, the last entry shows the state after the key was handled.
            fullscreen.push_back(display->isFullscreen());
            hadIcon = display->hasIcon();
            if (frames != 2) return;
            SDL_Event key{};
            key.type = SDL_KEYDOWN;
            key.key.keysym.scancode = SDL_SCANCODE_F11;
            SDL_PushEvent(&key);
        };
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"--headless", "--fullscreen", "--frames", "4", "--screenshot", shot, "--bundle", folder.string()}),
              0);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(host::applicationOptions().fullscreen);
    // Checked before back() is used, and to be sure that a frame after the key press was recorded.
    ASSERT_GE(fullscreen.size(), 3u);
    EXPECT_TRUE(fullscreen[0]);
    EXPECT_FALSE(fullscreen.back());
    EXPECT_TRUE(hadIcon);
    const std::optional<host::Image> image = host::decodeImageFile(shot);
    ASSERT_TRUE(image.has_value());
    // The picture has the size of the 480 x 320 device surface, not that of the screen the window
    // filled.
    EXPECT_EQ(std::make_pair(image->width, image->height), std::make_pair(480, 320));
}

TEST_F(ApplicationMainTest, ALaunchThatFailsIsNeitherActiveNorTerminated)
{
    configure = [](RecordingDelegate& d) { d.launches = false; };
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"--headless", "--frames", "5"}), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("did not finish launching"), std::string::npos);
    // The delegate was made, so it is destroyed, but neither "active" nor "terminate" may come for
    // an application that never launched.
    EXPECT_EQ(trace, (Trace{"check", "make", "launch", "destroy"}));
}

TEST_F(ApplicationMainTest, AStartProblemEndsWithStatusOneBeforeAnythingOpens)
{
    startProblem = "no bundle (a folder with configuration.plist) in /nowhere; give --bundle DIR";
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"--headless", "--frames", "5", "--documents", folder.string()}), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("skarvel: cannot start: " + startProblem), std::string::npos);
    // Only the check ran: no delegate was made, and the display is still closed.
    EXPECT_EQ(trace, (Trace{"check"}));
    EXPECT_EQ(host::GLDisplay::shared(), nullptr);
    // It is asked with the folders the command line set.
    startProblem.clear();
    trace.clear();
    EXPECT_EQ(run({"--headless", "--frames", "1", "--bundle", folder.string()}), 0);
    EXPECT_EQ(trace.front(), "check");
    EXPECT_EQ(result.bundleAtLaunch, folder.string());
}

TEST_F(ApplicationMainTest, WithoutTheDelegateClassNothingOpens)
{
    // Replaces the class that SetUp registered with an empty one, which counts as no class at all.
    host::registerApplicationDelegateClass("GameAppDelegate", {});
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"--headless", "--frames", "1"}), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no application delegate class \"GameAppDelegate\""),
              std::string::npos);
    EXPECT_EQ(host::GLDisplay::shared(), nullptr);
}

TEST_F(ApplicationMainTest, TheScriptIsReadFirstAndRunsOnGameTimeWhileActive)
{
    // No runner: the flag is refused.
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"--headless", "--script", "a.script"}), 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no script runner"), std::string::npos);

    // A script the runner refuses: its message, status 2, nothing made.
    std::string loaded;
    bool manualClockWhileRunning = false;
    // The runner's three functions load the script, start it and finish it. Loading fails with
    // false and a text in error, which becomes the message the user sees.
    host::setScriptRunner({[&](const std::string& path, std::string& error) {
                               loaded = path;
                               trace.push_back("script-load");
                               if (path == "bad.script") error = "bad.script:3: unknown step \"x\"";
                               return error.empty();
                           },
                           [&] {
                               trace.push_back("script-start");
                               manualClockWhileRunning = host::RunLoop::main().isManualClock();
                           },
                           [&] { trace.push_back("script-finish"); }});
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"--headless", "--script", "bad.script"}), 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("skarvel: bad.script:3: unknown step \"x\""),
              std::string::npos);
    // Loading comes before the start check, so a bad script is reported without the check or the
    // delegate being involved.
    EXPECT_EQ(trace, (Trace{"script-load"}));

    // A good one starts once the application is active and stops before it terminates.
    trace.clear();
    // Enough frames to measure the clock: 120 steps of 1/60 s are 2 s of game time, however
    // quickly they run.
    EXPECT_EQ(run({"--headless", "--frames", "120", "--script", "good.script"}), 0);
    EXPECT_EQ(loaded, "good.script");
    EXPECT_EQ(trace, (Trace{"script-load", "check", "make", "launch", "active", "script-start", "script-finish", "terminate",
                            "destroy"}));
    // Headless, the loop stepped the manual clock 1/60 s a pass, as fast as it could.
    EXPECT_TRUE(manualClockWhileRunning);
    // Back to the real clock after the run, so the manual one does not carry over into the next.
    EXPECT_FALSE(host::RunLoop::main().isManualClock());
    EXPECT_EQ(result.framesAtTerminate, 120);
    // The tolerance is one and a half steps, 0.025 s, so one step more or less around the first or
    // last frame still passes.
    EXPECT_NEAR(result.clockAtTerminate, 2.0, 1.5 / 60);
}

// --draw-every N draws the first frame of every N, and only in a headless
// scripted run (a window or a run without a script draws every frame);
// with drawing turned off no frame is drawn.
TEST_F(ApplicationMainTest, DrawEveryLeavesFramesUndrawnOnlyInAHeadlessScriptedRun)
{
    std::vector<bool> drawn;
    host::setScriptRunner({[](const std::string&, std::string&) { return true; },
                           [&] {
                               // Each call moves the count on by one frame, so seven calls in a
                               // row show the pattern without needing seven presented frames. With
                               // 3 the frames numbered 0, 3 and 6 are drawn.
                               for (int i = 0; i < 7; ++i) drawn.push_back(host::drawsFrame());
                           },
                           [] {}});
    EXPECT_EQ(run({"--headless", "--frames", "2", "--draw-every", "3", "--script", "s"}), 0);
    EXPECT_EQ(drawn, (std::vector<bool>{true, false, false, true, false, false, true}));

    // Without a runner the next runs have no script, so the same --draw-every 3 must leave none of
    // their frames out.
    host::setScriptRunner({});
    configure = [&](RecordingDelegate& d) {
        d.onFrame = [&](long) { drawn.push_back(host::drawsFrame()); };
    };
    drawn.clear();
    EXPECT_EQ(run({"--headless", "--frames", "3", "--draw-every", "3"}), 0);
    EXPECT_EQ(drawn, (std::vector<bool>{true, true, true}));

    // Drawing turned off (a ride nobody watches): no frame is drawn in any
    // run until it is turned on again.
    drawn.clear();
    host::setFramesDrawn(false);
    EXPECT_EQ(run({"--headless", "--frames", "3"}), 0);
    // The setting belongs to the process and not to a run, so it is turned on again here before
    // other tests draw.
    host::setFramesDrawn(true);
    EXPECT_EQ(drawn, (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(host::drawsFrame());
}

// A transfer still under way when the game ends: its thread is stopped and
// joined before applicationMain returns, never left to run on into the
// process's end (where it would outlive the run loop and the libraries it
// uses). The server takes the connection and never answers.
class UploadsAtExit : public ApplicationMainTest {
protected:
    // Counts whatever the connection reports, a failure included, so that the test can require
    // complete silence.
    struct Silent : host::URLConnectionDelegate {
        int heard = 0;
        void connectionDidReceiveResponse(host::URLConnection*, long) override { ++heard; }
        void connectionDidReceiveData(host::URLConnection*, const std::vector<std::uint8_t>&) override { ++heard; }
        void connectionDidFailWithError(host::URLConnection*, const std::string&) override { ++heard; }
        void connectionDidFinishLoading(host::URLConnection*) override { ++heard; }
    };
};

TEST_F(UploadsAtExit, AnUploadInFlightIsStoppedAndJoinedBeforeTheGameReturns)
{
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(server, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(server, 4), 0);
    socklen_t length = sizeof address;
    // The port was left at 0, which lets the system choose a free one at bind. getsockname reads
    // back which it was, for the address below.
    ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/upload";

    // The owner keeps its connection past the end, as a service that lives
    // as long as the process does; the game quits once the server has it.
    Silent silent;
    RefPtr<host::URLConnection> upload;
    bool reached = false;
    configure = [&](RecordingDelegate& d) {
        d.onFrame = [&](long frames) {
            // True on the first frame only, so one transfer is started and later frames just wait
            // for it.
            if (!upload) {
                host::URLRequest request;
                request.url = url;
                upload = host::URLConnection::connectionWithRequest(request, &silent);
            }
            pollfd waiting{server, POLLIN, 0};
            // Returns at once. The listening socket becomes readable when a connection is waiting
            // to be accepted, and the test never accepts it, so the transfer cannot finish.
            reached = ::poll(&waiting, 1, 0) == 1;
            // The limit of 20000 frames ends the run if no connection ever comes; reached is then
            // false and the check after the run fails instead of the test hanging.
            if (reached || frames > 20000) host::quitApplication(0);
        };
    };
    EXPECT_EQ(run({"--headless"}), 0);
    ASSERT_TRUE(reached);
    // The test still holds the connection here, so the worker was stopped by the end of the run
    // and not by the connection being released.
    EXPECT_EQ(host::URLConnection::runningWorkers(), 0);
    // Stopping the transfer is not reported as a failure either: a delegate hears nothing from a
    // connection ended this way.
    EXPECT_EQ(silent.heard, 0);
    upload = nullptr;
    ::close(server);
}

}  // namespace
