#pragma once

#include "CGGeometry.h"

#include <string>

// The game's on-screen pads by name, so keys, a game controller and scripted
// runs can press them as a finger would: each press is a touch that begins at
// the pad's centre, stays, and ends, through the same path as the window's
// touches (an alert on screen therefore takes it, as it takes a finger).
// Rectangles are in view points (the portrait surface, origin top left).
namespace host {

void setPad(const std::string& name, CGRect viewRect);
// Forgets the pad; a held one's touch is cancelled.
void removePad(const std::string& name);
// Forgets every pad without pressing anything (the display closes).
void clearPads();
bool hasPad(const std::string& name);
// Holds (down) or releases the pad; false when no pad has that name. A
// second hold of a held pad, or a release of a free one, does nothing.
bool holdPad(const std::string& name, bool down);
bool isPadHeld(const std::string& name);
// A press and release at once; false when no pad has that name.
bool tapPad(const std::string& name);
// Releases every held pad (focus lost, display closed).
void releaseAllPads();

}  // namespace host
