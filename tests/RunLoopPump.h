#pragma once

#include "RunLoop.h"

#include <chrono>
#include <functional>

// Runs the main loop on the real clock until `done` holds or `seconds` pass
// (network tests on loopback: every wait is bounded).
inline bool pumpMainLoopUntil(const std::function<bool()>& done, double seconds = 5.0)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        host::RunLoop::main().runOnce(0.01);
        if (done()) return true;
    }
    return done();
}
