#pragma once

// The game's display opened as a real window, whatever SDL_VIDEODRIVER says
// (the tests otherwise run on the offscreen driver): for the window suite,
// which CTest runs in a virtual X display of its own.

#include "HostDevice.h"
#include "HostGL.h"
#include "RunLoop.h"

#include <cstdlib>
#include <string>

namespace hosttest {

// A fixed-size real window, opened on fresh device facts and run loop; the
// variable is as it was afterwards. False with the reason in `error`.
inline bool openRealWindow(std::string& error)
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const std::string savedDriver = driver ? driver : "";
    unsetenv("SDL_VIDEODRIVER");
    host::resetDeviceFacts();
    host::RunLoop::main().reset();
    host::DisplayOptions options;
    options.resizable = false;
    const bool opened = host::GLDisplay::open(options, &error);
    if (!savedDriver.empty()) setenv("SDL_VIDEODRIVER", savedDriver.c_str(), 1);
    return opened;
}

}  // namespace hosttest
