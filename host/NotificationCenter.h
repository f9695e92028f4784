#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace host {

// Named notifications on the main run loop: observers register by name; a
// post from any thread is queued and delivered on the main loop's next pass
// (or at once by deliverPending() on the main thread).
class NotificationCenter {
public:
    static NotificationCenter& shared();

    using ObserverId = uint64_t;
    using Observer = std::function<void(const std::string& name)>;
    ObserverId addObserver(const std::string& name, Observer fn);
    // Safe from inside a delivery: a removed observer receives nothing more.
    void removeObserver(ObserverId id);
    // Any thread; delivered on the main run loop.
    void post(const std::string& name);
    // Tests (main thread): delivers every queued notification now, in posting order.
    void deliverPending();
    std::size_t observerCount(const std::string& name) const;
    // Forgets every observer and queued notification.
    void reset();

private:
    NotificationCenter() = default;
    struct Entry {
        ObserverId id;
        std::string name;
        std::shared_ptr<Observer> fn;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> observers_;
    std::deque<std::string> pending_;
    ObserverId nextId_ = 1;
    bool deliveryPosted_ = false;
};

}  // namespace host
