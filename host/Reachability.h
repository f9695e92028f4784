#pragma once

#include "Object.h"

#include <optional>
#include <string>

namespace host {

// Posted by a started watcher when its status is known or changes; the
// notification's object is the watcher.
inline constexpr const char kReachabilityChangedNotification[] = "kNetworkReachabilityChangedNotification";

enum NetworkStatus { NotReachable = 0, ReachableViaWiFi = 1, ReachableViaWWAN = 2 };

// Watches whether a host can be reached. This machine has no network
// monitor the game could trust, so the status is a setting: SKARVEL_NETWORK
// = none | wifi | cellular (anything else or unset: none). A connection is
// never required first. Main thread.
class Reachability : public Object {
public:
    // Autoreleased.
    static Reachability* reachabilityWithHostName(const std::string& hostName);
    ~Reachability() override;

    const std::string& hostName() const { return hostName_; }
    NetworkStatus currentReachabilityStatus() const;
    bool connectionRequired() const { return false; }

    // Posts the notice once now (the status is known at once) and again
    // whenever the status changes; false when already started.
    bool startNotifier();
    void stopNotifier();
    bool isNotifying() const { return notifying_; }

    // The status every watcher reports, from the setting.
    static NetworkStatus statusFromSetting();
    // Tests: replaces the setting; every started watcher posts its notice.
    // nullopt returns to the setting.
    static void setStatusForTesting(std::optional<NetworkStatus> status);

private:
    std::string hostName_;
    bool notifying_ = false;
};

}  // namespace host
