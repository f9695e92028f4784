#pragma once

// Starting another program (or this test again) with an environment of its
// own, and ending it.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace childprocess {

// The environment of this process with `replaced` set in it (NAME=value).
inline std::vector<std::string> environmentWith(const std::vector<std::string>& replaced)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool keep = true;
        for (const std::string& r : replaced)
            if (entry.compare(0, r.find('=') + 1, r, 0, r.find('=') + 1) == 0) keep = false;
        if (keep) env.push_back(entry);
    }
    env.insert(env.end(), replaced.begin(), replaced.end());
    return env;
}

// Starts `args` with `env`, its standard output into `out` (when not empty)
// and its standard error into `err`; 0 when it could not be started.
inline pid_t spawn(std::vector<std::string> args, std::vector<std::string> env, const std::string& out = {},
                   const std::string& err = {})
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!out.empty()) posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!err.empty()) posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : 0;
}

// Ends `pid` with `signal` and waits for it; its exit status.
inline int endProcess(pid_t& pid, int signal = SIGTERM)
{
    if (pid <= 0) return -1;
    ::kill(pid, signal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = 0;
    return status;
}

}  // namespace childprocess
