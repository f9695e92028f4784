#pragma once

// The game launched as a program runs it, for the tools and benchmarks that
// drive it on an open display: the application delegate made and launched,
// `body` run while it is active, then terminated, destroyed and the display
// closed. Returns body's status, or 1 (logged with `who`) when the game did
// not start.

#include "HostApplication.h"
#include "HostGL.h"
#include "HostView.h"
#include "ReleasePool.h"
#include "Support/GameAppDelegate.h"

#include <cstdio>
#include <functional>

inline int runLaunchedGame(const char* who, const std::function<int()>& body)
{
    registerGameAppDelegateClass();
    const host::ApplicationDelegateClass* cls = host::applicationDelegateClass("GameAppDelegate");
    int status = 1;
    {
        ScopedReleasePool pool;
        host::ApplicationDelegate* delegate = cls && cls->make ? cls->make() : nullptr;
        host::setApplicationDelegate(delegate);
        if (!delegate || !delegate->didFinishLaunchingWithOptions(nullptr)) {
            std::fprintf(stderr, "%s: the game did not start\n", who);
        } else {
            host::sendLifecycleEvent(host::LifecycleEvent::DidBecomeActive);
            status = body();
            host::GLDisplay::shared()->makeMainContextCurrent();
            if (!host::applicationIsTerminated()) host::sendLifecycleEvent(host::LifecycleEvent::WillTerminate);
        }
        host::GLDisplay::shared()->makeMainContextCurrent();
        host::setApplicationDelegate(nullptr);
        if (delegate) {
            if (cls->destroy)
                cls->destroy(delegate);
            else
                delete delegate;
        }
    }
    ReleasePool::drain();
    host::Window::purgeMainWindow();
    host::GLDisplay::close();
    return status;
}
