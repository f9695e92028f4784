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

// Whether the application is active (focus) and in the foreground.
bool applicationIsActive();
bool applicationIsInBackground();
// Tests: active, foreground, no delegate, keep-active off.
void resetApplicationState();

}  // namespace host
