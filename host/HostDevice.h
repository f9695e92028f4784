#pragma once

#include "CGGeometry.h"

#include <string>

// Facts about the device the engine and game ask the platform for.
namespace host {

// The system version text ("4.3" unless set; a setting for tests and for
// trying version-dependent paths).
std::string systemVersion();
void setSystemVersion(const std::string& version);

// The main screen's scale: this host shows points as pixels.
float screenScale();

// The status-bar orientation (1 portrait, 2 upside down, 3 landscape left,
// 4 landscape right), set by the director; it also decides how the device
// surface is turned into the window and how window input is turned back.
// Values outside 1 to 4 are refused (the orientation stays as it was).
int statusBarOrientation();
void setStatusBarOrientation(int orientation, bool animated = false);
// There is no status bar: its frame is empty.
CGRect statusBarFrame();

// The main screen's bounds: the device's portrait surface (320x480 unless the
// display was opened for another device type), origin zero.
CGRect screenBounds();
// Sets the portrait screen size (the display does this when it opens).
void setScreenSize(CGSize size);

// Back to the defaults (tests).
void resetDeviceFacts();

}  // namespace host
