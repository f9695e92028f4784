#pragma once

// The application's lifecycle as the device reports it. The window's events
// (focus lost and gained, minimised and restored, closed) become calls on one
// application delegate and named notifications on the main run loop.
namespace host {

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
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

// Not retained.
void setApplicationDelegate(ApplicationDelegate* delegate);
ApplicationDelegate* applicationDelegate();

// Calls the delegate at once (main thread) and posts the notification. The
// window path sends these; tests send them directly. Termination also stops
// the main run loop after the current pass.
void sendLifecycleEvent(LifecycleEvent event);

// Whether the application is active (focus) and in the foreground.
bool applicationIsActive();
bool applicationIsInBackground();
// Tests: active, foreground, no delegate.
void resetApplicationState();

}  // namespace host
