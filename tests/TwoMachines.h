#pragma once

// Two machines on a LAN, as two network namespaces of this one joined by a
// veth pair: 10.231.7.1/24 and 10.231.7.2/24, each with its loopback up.
// What is sent between them goes nowhere else. Made with `ip` (root only),
// and removed with everything in them when this goes.

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

class TwoMachines {
public:
    static bool canMake() { return ::geteuid() == 0; }

    TwoMachines()
    {
        static std::atomic<int> made{0};
        const std::string stem = "skarvel-" + std::to_string(::getpid()) + "-" + std::to_string(made++);
        names_[0] = stem + "-a";
        names_[1] = stem + "-b";
        home_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        ok_ = home_ >= 0;
        for (int i = 0; i < 2 && ok_; ++i) ok_ = made_[i] = run("ip netns add " + names_[i]);
        ok_ = ok_ && run("ip -n " + names_[0] + " link add lan0 type veth peer name lan0 netns " + names_[1]);
        for (int i = 0; i < 2 && ok_; ++i) {
            const std::string in = "ip -n " + names_[i] + " ";
            ok_ = run(in + "addr add 10.231.7." + std::to_string(i + 1) + "/24 brd + dev lan0") &&
                  run(in + "link set lan0 up") && run(in + "link set lo up");
        }
    }
    ~TwoMachines()
    {
        enter(-1);
        for (int i = 0; i < 2; ++i)
            if (made_[i]) run("ip netns del " + names_[i]);
        if (home_ >= 0) ::close(home_);
    }
    TwoMachines(const TwoMachines&) = delete;
    TwoMachines& operator=(const TwoMachines&) = delete;

    bool ok() const { return ok_; }
    const std::string& name(int machine) const { return names_[machine]; }
    // Moves the calling thread onto machine 0 or 1, or back where it was
    // (-1): the sockets it opens meanwhile, and the interfaces it sees, are
    // that machine's.
    bool enter(int machine)
    {
        if (machine < 0) return home_ >= 0 && ::setns(home_, CLONE_NEWNET) == 0;
        const int fd = ::open(("/run/netns/" + names_[machine]).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool in = ::setns(fd, CLONE_NEWNET) == 0;
        ::close(fd);
        return in;
    }

private:
    static bool run(const std::string& command) { return std::system((command + " 2>&1").c_str()) == 0; }

    std::string names_[2];
    bool made_[2] = {false, false};
    int home_ = -1;
    bool ok_ = false;
};
