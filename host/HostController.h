#pragma once

#include <SDL.h>

// Keys and game controllers that press the game's pads (HostPads.h) and tilt
// as the arrow keys do. Up holds "throttle", Down holds "footBreak", Escape
// taps "pauseButton"; on a controller the left stick's x axis tilts, the
// right trigger or A holds "throttle", the left trigger or B holds
// "footBreak", Start taps "pauseButton". A pad is held while any of its
// sources holds it. Controllers are opened as they are plugged in.
namespace host {

// True when the event was a key or controller event handled here.
bool padInputEvent(const SDL_Event& e);
// Starts and stops the controller subsystem with the event source; every
// source is released.
void openControllers();
void closeControllers();

}  // namespace host
