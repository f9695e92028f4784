#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class PlistDictionary;

// The application's lifecycle as the device reports it. The window's events
// (focus lost and gained, minimised and restored, closed) become calls on one
// application delegate and named notifications on the main run loop.
namespace host {

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    // The first call after the process starts; launch options are empty on
    // this host (nullptr). False stops the launch.
    virtual bool didFinishLaunchingWithOptions(PlistDictionary* launchOptions) { (void)launchOptions; return true; }
    // Remote notifications: nothing sends these on Linux.
    virtual void didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>& token) { (void)token; }
    virtual void didFailToRegisterForRemoteNotificationsWithError(const std::string& error) { (void)error; }
    virtual void didReceiveRemoteNotification(PlistDictionary* userInfo) { (void)userInfo; }
    virtual void applicationWillResignActive() {}
    virtual void applicationDidBecomeActive() {}
    virtual void applicationDidEnterBackground() {}
    virtual void applicationWillEnterForeground() {}
    virtual void applicationWillTerminate() {}
    virtual void applicationDidReceiveMemoryWarning() {}
    virtual void applicationSignificantTimeChange() {}
};

enum class LifecycleEvent {
    WillResignActive,
    DidBecomeActive,
    DidEnterBackground,
    WillEnterForeground,
    WillTerminate,
    DidReceiveMemoryWarning,
    SignificantTimeChange,
};

// The notification posted for each event: "applicationWillResignActive",
// "applicationDidBecomeActive", "applicationDidEnterBackground",
// "applicationWillEnterForeground", "applicationWillTerminate",
// "applicationDidReceiveMemoryWarning", "applicationSignificantTimeChange".
const char* lifecycleNotificationName(LifecycleEvent event);

// How the application entry makes the delegate from its class name, and how
// it disposes of it after the run loop ends (a reference-counted delegate
// releases itself there).
struct ApplicationDelegateClass {
    std::function<ApplicationDelegate*()> make;
    std::function<void(ApplicationDelegate*)> destroy;
    // Asked once the bundle and documents folders are set, before a window
    // opens: why the application cannot start (its bundle lacks what it
    // starts with), or empty. The entry then prints it and exits with 1.
    std::function<std::string()> startProblem;
};
void registerApplicationDelegateClass(const std::string& name, ApplicationDelegateClass cls);
// nullptr when no class of that name was registered.
const ApplicationDelegateClass* applicationDelegateClass(const std::string& name);

// Not retained.
void setApplicationDelegate(ApplicationDelegate* delegate);
ApplicationDelegate* applicationDelegate();

// Calls the delegate at once (main thread) and posts the notification. The
// window path sends these; tests send them directly. Termination also stops
// the main run loop after the current pass.
void sendLifecycleEvent(LifecycleEvent event);

// The window gained or lost the keyboard focus. Losing it cancels the
// touches under way and, unless keep-active is on, resigns active; gaining it
// makes a resigned foreground application active again. Minimising resigns
// whatever the setting (the window's own path).
void windowFocusChanged(bool gained, double timestamp);
// Keep-active: another window taking the focus does not resign the
// application. Two games on one desktop need it, because resigning ends the
// two-player session. Off by default; the entry turns it on for
// `--keep-active` or keepActiveRequestedByEnvironment().
void setKeepActiveOnFocusLoss(bool keep);
bool keepActiveOnFocusLoss();
// SKARVEL_KEEP_ACTIVE=1.
bool keepActiveRequestedByEnvironment();

// Whether the application is active (focus) and in the foreground, and
// whether will-terminate was sent.
bool applicationIsActive();
bool applicationIsInBackground();
bool applicationIsTerminated();
// The network activity indicator: there is no status bar to show it in, so
// the flag is only recorded (main thread).
void setNetworkActivityIndicatorVisible(bool visible);
bool isNetworkActivityIndicatorVisible();
// Tests: active, foreground, not terminated, no delegate, keep-active off,
// indicator hidden.
void resetApplicationState();

// The process entry: reads the command line (--size, --headless, --frames,
// --draw-every, --screenshot, --bundle, --documents, --script, --help), opens the display,
// makes the release pool and the delegate of the class registered as
// "GameAppDelegate", calls its didFinishLaunchingWithOptions, sends
// did-become-active, starts the script runner (--script) and runs the main
// loop. When the loop ends (the last of --frames, quitApplication(), or
// closing the window, which sends will-terminate itself) it writes the
// --screenshot, sends will-terminate if nothing has, destroys the delegate
// and closes the display. Returns the process's exit status: 0, the status
// given to quitApplication(), 1 when the application cannot start (no
// display, no delegate class, launch refused, screenshot not written) and 2
// for a wrong command line or script.
int applicationMain(int argc, char** argv);

// Large blocks (1 MB and more: decoded sounds and pictures) are mapped on
// their own and go back to the system as soon as they are freed, as the
// device's allocator gives them back. Without this the C library raises its
// mapping threshold after the first large block is freed, so the next
// race's decoded music and pictures come from the heap and stay resident
// after the race, and every race after the first grows the process by their
// size. Fixing that threshold also fixes the point at which the heap's free
// top goes back to the system at 128 KB, and a frame's passing allocations
// are larger: the heap then shrank and grew back every frame, two system
// calls and some eighty fresh pages a frame (a fifth of the frame rate in a
// window). The top is kept up to 2 MB. applicationMain calls it first; a
// benchmark that launches the game itself calls it too. No effect where
// another allocator is in place (the sanitizers').
void returnLargeBlocksWhenFreed();

// What the command line of the running applicationMain asked for.
struct ApplicationOptions {
    int windowWidth = 480;    // landscape window
    int windowHeight = 320;
    bool headless = false;
    bool fullscreen = false;  // --fullscreen
    long frames = 0;          // 0: until the window is closed
    std::string screenshot;
    std::string bundle;
    std::string documents;
    std::string script;
    bool keepActive = false;  // --keep-active
    long drawEvery = 1;       // --draw-every
};
const ApplicationOptions& applicationOptions();

// Asked by the director once per frame: whether to draw it. Always, except
// in a headless scripted run with --draw-every N, which draws the first
// frame of every N (the others run the frame's tick without drawing), and
// while drawing is turned off (below).
bool drawsFrame();
// Programs that run the game's frames only for what they compute (the ride
// tool) turn drawing off: every frame's tick runs as before, and nothing is
// drawn or presented until it is turned on again.
void setFramesDrawn(bool drawn);

// Ends the application after the current pass of the main loop, as after the
// last frame (screenshot, will-terminate); applicationMain returns `status`.
void quitApplication(int status);

// The scripted input runner behind --script, which the game provides (it
// reads the running scene, which the host cannot). `load` reads and checks
// the file before anything opens (false: the message, naming the file line;
// applicationMain prints it and returns 2); `start` begins the run once the
// application is active; `finish` lets go of it after the loop has ended.
// With --headless the run is on the manual clock, one pass of the loop per
// 1/60 s of game time, as fast as the machine allows.
struct ScriptRunnerHooks {
    std::function<bool(const std::string& path, std::string& error)> load;
    std::function<void()> start;
    std::function<void()> finish;
};
void setScriptRunner(ScriptRunnerHooks hooks);

}  // namespace host
