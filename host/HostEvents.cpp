/*
 * Feeds SDL's events to the main run loop through two functions installed there: pump, which waits
 * and dispatches, and wake, which cuts a wait short. Dispatch sends window and application events
 * to the lifecycle, mouse and fingers to touch input, and the remaining keys and controller events
 * to the pads. Mouse state is reset at each installation, and removal clears the pads and closes
 * the controllers before the run loop lets go of both functions.
 */
#include "HostEvents.h"

#include "HostAccelerometer.h"
#include "HostApplication.h"
#include "HostGL.h"
#include "HostController.h"
#include "HostKeys.h"
#include "HostPads.h"
#include "HostTouch.h"
#include "RunLoop.h"

#include <SDL.h>

#include <cmath>

namespace host {

namespace {

Uint32 gWakeEvent = 0;
bool gMouseDown = false;

// Mouse positions come in window points; the mapping works in drawable pixels.
CGPoint mouseToPixels(int x, int y)
{
    const CGPoint point{float(x), float(y)};
    GLDisplay* display = GLDisplay::shared();
    return display ? display->pixelsForWindowPoint(point) : point;
}

void windowTouch(TouchPhase phase, uint64_t id, CGPoint pixels)
{
    TouchInput::injectWindow(phase, {TouchPoint{id, pixels}}, RunLoop::main().now());
}

void fingerTouch(TouchPhase phase, const SDL_TouchFingerEvent& f)
{
    GLDisplay* display = GLDisplay::shared();
    if (!display) return;
    // SDL gives finger positions as fractions of the window from 0 to 1: 0.5 across a width of 480
    // becomes 240.
    const CGPoint pixels{f.x * float(display->windowWidth()), f.y * float(display->windowHeight())};
    // Finger ids are unique per touch device only.
    const uint64_t id = (uint64_t(f.touchId) << 32) ^ uint64_t(f.fingerId);
    // A finger whose combined id happens to equal the mouse's is moved down by one, so the two are
    // not taken for the same touch.
    windowTouch(phase, id == TouchInput::kMouseTouchId ? id - 1 : id, pixels);
}

void windowEvent(const SDL_WindowEvent& w)
{
    switch (w.event) {
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // The button may be released where this window does not hear of it. With the flag cleared,
        // a late release is ignored and the next press begins a new touch.
        gMouseDown = false;
        windowFocusChanged(false, RunLoop::main().now());
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        windowFocusChanged(true, RunLoop::main().now());
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        // Resigning comes before entering the background, and each step is skipped if already
        // made, for instance when the application is inactive by the time the window is minimized.
        if (applicationIsActive()) sendLifecycleEvent(LifecycleEvent::WillResignActive);
        if (!applicationIsInBackground()) sendLifecycleEvent(LifecycleEvent::DidEnterBackground);
        break;
    case SDL_WINDOWEVENT_RESTORED:
        if (applicationIsInBackground()) {
            sendLifecycleEvent(LifecycleEvent::WillEnterForeground);
            if (!applicationIsActive()) sendLifecycleEvent(LifecycleEvent::DidBecomeActive);
        }
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        if (GLDisplay* display = GLDisplay::shared()) display->windowSizeChanged();
        break;
    default:
        break;
    }
}

void dispatch(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_QUIT:
        sendLifecycleEvent(LifecycleEvent::WillTerminate);
        break;
    case SDL_APP_LOWMEMORY:
        sendLifecycleEvent(LifecycleEvent::DidReceiveMemoryWarning);
        break;
    case SDL_WINDOWEVENT:
        windowEvent(e.window);
        break;
    case SDL_MOUSEBUTTONDOWN:
        // Skips mouse events that SDL made from touches, other buttons, and a second press while
        // one is under way, so each Began is for a new touch.
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || gMouseDown) break;
        gMouseDown = true;
        windowTouch(TouchPhase::Began, TouchInput::kMouseTouchId, mouseToPixels(e.button.x, e.button.y));
        break;
    case SDL_MOUSEMOTION:
        // Movement counts only while the button is down; hovering is no touch.
        if (e.motion.which == SDL_TOUCH_MOUSEID || !gMouseDown) break;
        windowTouch(TouchPhase::Moved, TouchInput::kMouseTouchId, mouseToPixels(e.motion.x, e.motion.y));
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !gMouseDown) break;
        gMouseDown = false;
        windowTouch(TouchPhase::Ended, TouchInput::kMouseTouchId, mouseToPixels(e.button.x, e.button.y));
        break;
    case SDL_FINGERDOWN:
        fingerTouch(TouchPhase::Began, e.tfinger);
        break;
    case SDL_FINGERMOTION:
        fingerTouch(TouchPhase::Moved, e.tfinger);
        break;
    case SDL_FINGERUP:
        fingerTouch(TouchPhase::Ended, e.tfinger);
        break;
    case SDL_KEYDOWN:
        if (e.key.keysym.scancode == SDL_SCANCODE_F11) {
            GLDisplay* display = GLDisplay::shared();
            if (display && !e.key.repeat) display->toggleFullscreen();
            // F11 is consumed here, repeats included, but a held key toggles once.
            break;
        }
        padInputEvent(e);
        break;
    default:
        padInputEvent(e);
        break;
    }
}

void pump(double maxWaitSeconds)
{
    SDL_Event e;
    bool have = false;
    if (maxWaitSeconds > 0) {
        // Rounded up so that a short wait does not become zero and spin: 0.0004 seconds waits 1
        // ms, and 0.0162 waits 17.
        const int ms = static_cast<int>(std::ceil(maxWaitSeconds * 1000.0));
        have = SDL_WaitEventTimeout(&e, ms) != 0;
    } else {
        have = SDL_PollEvent(&e) != 0;
    }
    // After the first event the queue is drained without waiting, including events pushed while
    // another is dispatched.
    while (have) {
        dispatch(e);
        have = SDL_PollEvent(&e) != 0;
    }
}

void wake()
{
    // Zero means that no event type was registered. Otherwise the pushed event ends the wait in
    // pump, and its type matches no case in dispatch, so it has no other effect.
    if (!gWakeEvent) return;
    SDL_Event e{};
    e.type = gWakeEvent;
    SDL_PushEvent(&e);
}

}  // namespace

void installEventSource()
{
    // Mouse and fingers are told apart here, so SDL must not fake one from the other.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (!gWakeEvent) {
        const Uint32 type = SDL_RegisterEvents(1);
        // SDL returns the largest Uint32 when it has no types left; wake then stays a no-op. A
        // type once registered is reused by later installations.
        if (type != Uint32(-1)) gWakeEvent = type;
    }
    gMouseDown = false;
    resetKeys();
    openControllers();
    RunLoop::main().setEventSource(pump, wake);
}

void removeEventSource()
{
    clearPads();
    closeControllers();
    RunLoop::main().setEventSource({}, {});
}

}  // namespace host
