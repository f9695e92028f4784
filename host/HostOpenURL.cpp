#include "HostOpenURL.h"

#include "Log.h"

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace host {

namespace {
std::vector<std::string>* gRecorder = nullptr;
}

void setOpenURLRecorder(std::vector<std::string>* recorder) { gRecorder = recorder; }

bool openURL(const std::string& address)
{
    if (address.empty() || address[0] == '-') return false;
    if (gRecorder) {
        gRecorder->push_back(address);
        return true;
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
