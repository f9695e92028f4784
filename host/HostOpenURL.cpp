#include "HostOpenURL.h"

#include "Log.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace host {

namespace {

std::vector<std::string>* gRecorder = nullptr;

bool startsWithNoCase(const std::string& text, const char* prefix)
{
    const std::size_t n = std::strlen(prefix);
    if (text.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// A web address with something after the scheme, and no control characters
// (the opener passes the text on to a browser).
bool isWebAddress(const std::string& address)
{
    std::size_t scheme = 0;
    if (startsWithNoCase(address, "http://")) scheme = 7;
    else if (startsWithNoCase(address, "https://")) scheme = 8;
    if (scheme == 0 || address.size() == scheme) return false;
    for (unsigned char c : address)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

// No display a browser could open on: the offscreen or dummy video driver
// (--headless and the tests), or neither an X nor a Wayland display.
bool headless()
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) return true;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return !(x && *x) && !(wayland && *wayland);
}

}  // namespace

void setOpenURLRecorder(std::vector<std::string>* recorder) { gRecorder = recorder; }

bool openURL(const std::string& address)
{
    if (!isWebAddress(address)) {
        CCLog("openURL: only http and https addresses are opened");
        return false;
    }
    if (gRecorder) {
        gRecorder->push_back(address);
        return true;
    }
    if (headless()) {
        CCLog("openURL: no display to open %s on", address.c_str());
        return false;
    }
    std::string program = "xdg-open";
    std::string argument = address;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        CCLog("openURL: cannot start %s", program.c_str());
        return false;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace host
