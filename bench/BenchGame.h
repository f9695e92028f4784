#pragma once

// The game launched once for a benchmark and kept for the process: a
// headless display (480x320 unless asked otherwise; or a real window), the committed bundle, a
// documents folder of the benchmark's own, the manual clock, the application active on the first
// track of the first location. Exits with a message when it cannot start.

#include "HostApplication.h"
#include "HostFiles.h"
#include "HostGL.h"
#include "RunLoop.h"
#include "SelectLevelNode.h"
#include "Support/GameAppDelegate.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench {

inline GameAppDelegate* launchGame(const char* who, const std::filesystem::path& documents, int width = 480,
                                   int height = 320, bool headless = true)
{
    host::returnLargeBlocksWhenFreed();  // as the game's start does
    host::setDocumentsPath(documents.string());
    host::setBundlePath(SKARVEL_ASSETS_DIR);
    host::DisplayOptions display;
    display.headless = headless;
    display.windowWidth = width;
    display.windowHeight = height;
    std::string error;
    if (!host::GLDisplay::open(display, &error)) {
        std::fprintf(stderr, "%s: %s\n", who, error.c_str());
        std::exit(1);
    }
    host::RunLoop::main().setManualClock(true);
    auto* delegate = new GameAppDelegate;
    host::setApplicationDelegate(delegate);
    if (!delegate->didFinishLaunchingWithOptions(nullptr)) {
        std::fprintf(stderr, "%s: the game did not start\n", who);
        std::exit(1);
    }
    host::sendLifecycleEvent(host::LifecycleEvent::DidBecomeActive);
    SelectLevelNode::setTerrain(0);
    SelectLevelNode::setLevel(0);
    return delegate;
}

}  // namespace bench
