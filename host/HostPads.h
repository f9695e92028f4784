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
// A pad switched off presses nothing (a menu over it: its finger would press
// what lies under the pad); it stays held or free as its key is, its
// finger lifted by a cancel, and put down again when the pad is switched
// back on. Pads are made switched on.
void setPadEnabled(const std::string& name, bool enabled);
bool isPadEnabled(const std::string& name);
// Forgets every pad without pressing anything (the display closes).
void clearPads();
bool hasPad(const std::string& name);
// Holds (down) or releases the pad; false when no pad has that name. A
// second hold of a held pad, or a release of a free one, does nothing; nor
// does a switched-off pad press anything, though it is held.
bool holdPad(const std::string& name, bool down);
bool isPadHeld(const std::string& name);
// A press and release at once (none on a switched-off pad); false when no
// pad has that name.
bool tapPad(const std::string& name);
// Releases every held pad (focus lost, display closed).
void releaseAllPads();

}  // namespace host
