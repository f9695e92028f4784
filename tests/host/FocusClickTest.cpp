// The click that gives the game's window the focus, in a real X window (the
// window suite runs in a virtual display of its own). Apart from the other
// window tests: the X headers' macros (None, Bool, Status) stay in this file.

#include "HostDevice.h"
#include "HostGL.h"
#include "HostTouch.h"
#include "RunLoop.h"
#include "host/RealWindow.h"
#include "host/TouchLog.h"

#include <SDL.h>
#include <gtest/gtest.h>
// After the test framework, whose names the X macros would replace.
#include <SDL_syswm.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A left button press and release at a point of the X window, as the X
// server sends them.
void sendClick(Display* x, Window window, int px, int py)
{
    for (int type : {ButtonPress, ButtonRelease}) {
        XEvent e{};
        e.xbutton.type = type;
        e.xbutton.display = x;
        e.xbutton.window = window;
        e.xbutton.root = DefaultRootWindow(x);
        e.xbutton.subwindow = 0;
        e.xbutton.time = CurrentTime;
        e.xbutton.x = px;
        e.xbutton.y = py;
        e.xbutton.same_screen = True;
        e.xbutton.button = Button1;
        e.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        XSendEvent(x, window, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
    }
}

// With two games on one screen every switch between their windows is a
// click on the window without the focus: the window manager gives it the
// focus, and the game must take that same click as a click, as other
// desktop programs do (SDL drops a click that comes with the focus unless
// told otherwise). Here the focus goes elsewhere and comes back with a
// click, as a window manager's click to focus does it.
TEST(GLDisplayWindow, TheClickThatFocusesTheWindowActsAsAClick)
{
    const char* xdisplay = std::getenv("DISPLAY");
    if (!xdisplay || !*xdisplay) GTEST_SKIP() << "no X display to open a real window on";
    std::string error;
    ASSERT_TRUE(hosttest::openRealWindow(error)) << error;
    struct Close {
        ~Close()
        {
            host::TouchInput::setDelegate(nullptr);
            host::GLDisplay::close();
            host::resetDeviceFacts();
            host::RunLoop::main().reset();
        }
    } close;
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    ASSERT_NE(window, nullptr);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info)) << SDL_GetError();
    Display* x = info.info.x11.display;
    const Window xwindow = info.info.x11.window;

    TouchLog log;
    host::TouchInput::setDelegate(&log);
    auto pump = [] {
        for (int i = 0; i < 5; ++i) host::RunLoop::main().runOnce(0);
    };
    // Mapped and shown before the focus moves.
    XSync(x, False);
    pump();
    XSetInputFocus(x, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(x, False);
    pump();
    log.calls.clear();
    // The focus and the click reach the game together, as they do from a
    // window manager's click to focus.
    XSetInputFocus(x, xwindow, RevertToParent, CurrentTime);
    sendClick(x, xwindow, 240, 160);
    XSync(x, False);
    pump();
    EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS, 0u) << "the window did not get the focus";
    ASSERT_EQ(log.calls.size(), 2u) << "the click that gave the focus was dropped";
    EXPECT_EQ(log.calls[0].first, "began");
    EXPECT_EQ(log.calls[1].first, "ended");
}

}  // namespace
