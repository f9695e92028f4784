#pragma once

#include <string>
#include <vector>

namespace host {

// Opens a web address with the desktop's opener (`xdg-open`, the address as
// its one argument, no shell) and waits for the opener to hand it on. Only
// http and https addresses are opened: anything else (a file, a scheme that
// starts a program, an option-like text) is refused with false. With no
// display to open a browser on (headless) the address is only logged, and
// the answer is false. False too when the opener cannot start or fails.
bool openURL(const std::string& address);
// Tests: record the addresses instead of opening them (nullptr: open again).
void setOpenURLRecorder(std::vector<std::string>* recorder);

}  // namespace host
