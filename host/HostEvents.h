#pragma once

// The window's events on the main run loop (installed while the display is open).
namespace host {

void installEventSource();
void removeEventSource();

}  // namespace host
