/*
 * Holds the application's state in file-level flags and turns window events into lifecycle events.
 * A focus change is first checked against the flags, so that only a real change of state goes on
 * to sendLifecycleEvent. That updates the flag, calls the delegate if there is one, and then posts
 * the matching notification. The flags are plain variables without locking, so callers stay on the
 * main thread.
 */
#include "HostApplication.h"

#include "HostTouch.h"
#include "NotificationCenter.h"
#include "RunLoop.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

namespace host {

namespace {

ApplicationDelegate* gDelegate = nullptr;
bool gActive = true;
bool gBackground = false;
bool gTerminated = false;
bool gNetworkActivityVisible = false;
bool gKeepActive = false;

}  // namespace

const char* lifecycleNotificationName(LifecycleEvent event)
{
    switch (event) {
    case LifecycleEvent::WillResignActive: return "applicationWillResignActive";
    case LifecycleEvent::DidBecomeActive: return "applicationDidBecomeActive";
    case LifecycleEvent::DidEnterBackground: return "applicationDidEnterBackground";
    case LifecycleEvent::WillEnterForeground: return "applicationWillEnterForeground";
    case LifecycleEvent::WillTerminate: return "applicationWillTerminate";
    case LifecycleEvent::DidReceiveMemoryWarning: return "applicationDidReceiveMemoryWarning";
    case LifecycleEvent::SignificantTimeChange: return "applicationSignificantTimeChange";
    }
    // Reached only by a value outside the enum.
    return "";
}

void setApplicationDelegate(ApplicationDelegate* delegate) { gDelegate = delegate; }
ApplicationDelegate* applicationDelegate() { return gDelegate; }

namespace {
std::map<std::string, ApplicationDelegateClass>& delegateClasses()
{
    // Built on first use, so a static initialiser in another source file can register a class
    // before this file's own globals are set up.
    static std::map<std::string, ApplicationDelegateClass> classes;
    return classes;
}
}  // namespace

void registerApplicationDelegateClass(const std::string& name, ApplicationDelegateClass cls)
{
    delegateClasses()[name] = std::move(cls);
}

const ApplicationDelegateClass* applicationDelegateClass(const std::string& name)
{
    auto it = delegateClasses().find(name);
    // The pointer leads into the map and stays good when other names are added; registering the
    // same name again changes what it points to.
    return it == delegateClasses().end() ? nullptr : &it->second;
}
bool applicationIsActive() { return gActive; }
bool applicationIsInBackground() { return gBackground; }
bool applicationIsTerminated() { return gTerminated; }

void setNetworkActivityIndicatorVisible(bool visible) { gNetworkActivityVisible = visible; }
bool isNetworkActivityIndicatorVisible() { return gNetworkActivityVisible; }

void sendLifecycleEvent(LifecycleEvent event)
{
    ApplicationDelegate* d = gDelegate;
    switch (event) {
    case LifecycleEvent::WillResignActive:
        // The flag changes before the delegate is called, so a delegate that asks
        // applicationIsActive() already gets the new answer. The other state changes below keep
        // the same order.
        gActive = false;
        if (d) d->applicationWillResignActive();
        break;
    case LifecycleEvent::DidBecomeActive:
        gActive = true;
        if (d) d->applicationDidBecomeActive();
        break;
    case LifecycleEvent::DidEnterBackground:
        gBackground = true;
        if (d) d->applicationDidEnterBackground();
        break;
    case LifecycleEvent::WillEnterForeground:
        gBackground = false;
        if (d) d->applicationWillEnterForeground();
        break;
    case LifecycleEvent::WillTerminate:
        gTerminated = true;
        if (d) d->applicationWillTerminate();
        RunLoop::main().stop();
        break;
    case LifecycleEvent::DidReceiveMemoryWarning:
        if (d) d->applicationDidReceiveMemoryWarning();
        break;
    case LifecycleEvent::SignificantTimeChange:
        if (d) d->applicationSignificantTimeChange();
        break;
    }
    // Observers hear of the event after the delegate has handled it, and also when no delegate is
    // set.
    NotificationCenter::shared().post(lifecycleNotificationName(event));
}

void setKeepActiveOnFocusLoss(bool keep) { gKeepActive = keep; }
bool keepActiveOnFocusLoss() { return gKeepActive; }

bool keepActiveRequestedByEnvironment()
{
    const char* value = std::getenv("SKARVEL_KEEP_ACTIVE");
    // Only the exact text "1" counts; "true" or "01" leaves it off.
    return value && std::strcmp(value, "1") == 0;
}

void windowFocusChanged(bool gained, double timestamp)
{
    if (gained) {
        // Focus gained while already active sends nothing twice, and in the background it does not
        // activate: WillEnterForeground has to clear that flag first.
        if (!gActive && !gBackground) sendLifecycleEvent(LifecycleEvent::DidBecomeActive);
        return;
    }
    // The finger that was down belongs to the window that lost the focus.
    TouchInput::cancelAll(timestamp);
    // An application that has already resigned, as after minimising, is not told again.
    if (gActive && !gKeepActive) sendLifecycleEvent(LifecycleEvent::WillResignActive);
}

void resetApplicationState()
{
    // No events are sent for these changes, and the registered delegate classes stay.
    gKeepActive = false;
    gDelegate = nullptr;
    gActive = true;
    gBackground = false;
    gTerminated = false;
    gNetworkActivityVisible = false;
}

}  // namespace host
