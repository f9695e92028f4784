#pragma once

#include <string>
#include <vector>

namespace host {

// Opens a web address with the desktop's opener (`xdg-open`, the address as
// its one argument, no shell, standard input from /dev/null) and returns as
// soon as the opener has started: the opener may run a browser in the
// foreground until it is closed, and the game goes on meanwhile. A thread of
// its own waits for the opener to end, so that it leaves no zombie, and logs
// a line when the opener failed. Only http and https addresses are opened:
// anything else (a file, a scheme that starts a program, an option-like
// text) is refused with false. With no display to open a browser on
// (headless) the address is only logged, and the answer is false. False too
// when the opener cannot start.
bool openURL(const std::string& address);
// Tests: record the addresses instead of opening them (nullptr: open again).
void setOpenURLRecorder(std::vector<std::string>* recorder);

}  // namespace host
