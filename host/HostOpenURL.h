#pragma once

#include <string>
#include <vector>

namespace host {

// Opens a web address with the desktop's opener (`xdg-open`, the address as
// its one argument, no shell) and waits for the opener to hand it on; false
// when the address is refused (empty, or beginning with '-', which the
// opener would read as an option), the opener cannot start, or it fails.
bool openURL(const std::string& address);
// Tests: record the addresses instead of opening them (nullptr: open again).
void setOpenURLRecorder(std::vector<std::string>* recorder);

}  // namespace host
