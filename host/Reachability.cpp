/*
 * Answers status queries from a setting: the override if there is one, else an environment
 * variable read afresh each time, so the host name plays no part in the result. Started watchers
 * are listed by raw pointer, and the destructor goes through stopNotifier so that no dead watcher
 * stays listed.
 */
#include "Reachability.h"

#include "NotificationCenter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace host {

namespace {

std::optional<NetworkStatus> gStatusOverride;
std::vector<Reachability*> gNotifying;  // not retained: a watcher leaves when it stops or goes

}  // namespace

Reachability* Reachability::reachabilityWithHostName(const std::string& hostName)
{
    auto* watcher = new Reachability;
    watcher->hostName_ = hostName;
    return autoreleased(watcher);
}

Reachability::~Reachability() { stopNotifier(); }

NetworkStatus Reachability::statusFromSetting()
{
    if (gStatusOverride) return *gStatusOverride;
    const char* value = std::getenv("SKARVEL_NETWORK");
    if (!value) return NotReachable;
    if (std::strcmp(value, "wifi") == 0) return ReachableViaWiFi;
    if (std::strcmp(value, "cellular") == 0) return ReachableViaWWAN;
    return NotReachable;
}

NetworkStatus Reachability::currentReachabilityStatus() const { return statusFromSetting(); }

bool Reachability::startNotifier()
{
    if (notifying_) return false;
    // Flag and list are set before the notice goes out, so a handler that starts this watcher
    // again gets false and one that stops it succeeds.
    notifying_ = true;
    gNotifying.push_back(this);
    NotificationCenter::shared().post(kReachabilityChangedNotification, this);
    return true;
}

void Reachability::stopNotifier()
{
    if (!notifying_) return;
    notifying_ = false;
    gNotifying.erase(std::remove(gNotifying.begin(), gNotifying.end(), this), gNotifying.end());
}

void Reachability::setStatusForTesting(std::optional<NetworkStatus> status)
{
    const NetworkStatus before = statusFromSetting();
    gStatusOverride = status;
    // Effective statuses are compared, not overrides: forcing wifi while the environment already
    // says wifi posts nothing.
    if (statusFromSetting() == before) return;
    for (Reachability* watcher : gNotifying)
        NotificationCenter::shared().post(kReachabilityChangedNotification, watcher);
}

}  // namespace host
