#include "BackgroundThreads.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The threads not joined yet, each with whether its work has ended. Never
// destroyed: a thread still listed when a library ends the process with
// exit() would make a destructor terminate it.
struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
};
std::mutex gWorkersMutex;
std::vector<Worker>& workers()
{
    static auto* list = new std::vector<Worker>();
    return *list;
}

// Takes the threads out of the list, all of them or only those that have
// ended, and joins them (outside the lock: a thread still working may start
// another).
void joinWorkers(bool all)
{
    std::vector<Worker> joining;
    {
        std::lock_guard<std::mutex> lock(gWorkersMutex);
        auto& list = workers();
        for (auto it = list.begin(); it != list.end();) {
            if (all || it->ended->load()) {
                joining.push_back(std::move(*it));
                it = list.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (Worker& worker : joining) worker.thread.join();
}

}  // namespace

namespace cc {

void startBackgroundThread(std::function<void()> work)
{
    joinWorkers(false);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard<std::mutex> lock(gWorkersMutex);
    workers().push_back({std::thread([work = std::move(work), ended]() mutable {
                             work();
                             // What it captured goes before it counts as ended.
                             work = nullptr;
                             ended->store(true);
                         }),
                         ended});
}

void joinBackgroundThreads() { joinWorkers(true); }

}  // namespace cc
