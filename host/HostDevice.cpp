/*
 * Holds the device facts as process-wide values that start as a portrait 320x480 screen and
 * version 4.3. The version and the screen size share a mutex, while the orientation is atomic and
 * is read without it. Changing the orientation also tells the display code that its surface
 * mapping is out of date.
 */
#include "HostDevice.h"

#include "HostGL.h"

#include <atomic>
#include <mutex>

namespace host {

namespace {

std::mutex gMutex;
std::string gSystemVersion = "4.3";
std::atomic<int> gOrientation{1};
CGSize gScreenSize{320, 480};

}  // namespace

std::string systemVersion()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return gSystemVersion;
}

void setSystemVersion(const std::string& version)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gSystemVersion = version;
}

float screenScale() { return 1.0f; }

int statusBarOrientation() { return gOrientation.load(); }

void setStatusBarOrientation(int orientation, bool /*animated: nothing to animate here*/)
{
    // A refused value such as 0 or 5 returns before the mapping is told, so nothing is recomputed
    // for it.
    if (orientation < 1 || orientation > 4) return;
    gOrientation.store(orientation);
    // The window shows the surface turned the new way from the next drawing on.
    surfaceMappingChanged();
}

CGRect statusBarFrame() { return CGRectZero; }

CGRect screenBounds()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return CGRect{{0, 0}, gScreenSize};
}

void setScreenSize(CGSize size)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gScreenSize = size;
}

void resetDeviceFacts()
{
    std::lock_guard<std::mutex> lock(gMutex);
    gSystemVersion = "4.3";
    gOrientation.store(1);
    gScreenSize = CGSize{320, 480};
    surfaceMappingChanged();
}

}  // namespace host
