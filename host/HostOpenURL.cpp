#include "HostOpenURL.h"

#include "Log.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>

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

// Waits for the opener on a thread of its own (it may be a browser that
// runs until the player closes it) and logs its failure. When no thread can
// be had, the opener is waited for without blocking once now; should it
// still run, it stays unreaped until the game ends.
void reapLater(pid_t pid, const std::string& address)
{
    auto reap = [pid, address] {
        int status = 0;
        pid_t got;
        do got = waitpid(pid, &status, 0);
        while (got < 0 && errno == EINTR);
        if (got == pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
            CCLog("openURL: the opener failed to open %s", address.c_str());
    };
    try {
        std::thread(reap).detach();
    } catch (const std::system_error&) {
        int status = 0;
        waitpid(pid, &status, WNOHANG);
    }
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
    // A browser the opener runs in the foreground reads no keys meant for
    // the game's terminal.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        CCLog("openURL: cannot start %s", program.c_str());
        return false;
    }
    reapLater(pid, address);
    return true;
}

}  // namespace host
