#pragma once

#include "RefPtr.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class Object;

namespace host {

// Named notifications on the main run loop: observers register by name; a
// post from any thread is queued and delivered on the main loop's next pass
// (or at once by deliverPending() on the main thread). A notification may
// carry an object (the reachability watcher that changed): it is retained from
// the post until every observer has had it.
class NotificationCenter {
public:
    static NotificationCenter& shared();

    using ObserverId = uint64_t;
    using Observer = std::function<void(const std::string& name)>;
    using ObjectObserver = std::function<void(const std::string& name, Object* object)>;
    ObserverId addObserver(const std::string& name, Observer fn);
    ObserverId addObserver(const std::string& name, ObjectObserver fn);
    // Safe from inside a delivery: a removed observer receives nothing more.
    void removeObserver(ObserverId id);
    // Any thread; delivered on the main run loop.
    void post(const std::string& name);
    void post(const std::string& name, Object* object);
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
        std::shared_ptr<ObjectObserver> fn;
    };
    struct Pending {
        std::string name;
        RefPtr<Object> object;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> observers_;
    std::deque<Pending> pending_;
    ObserverId nextId_ = 1;
    bool deliveryPosted_ = false;
};

}  // namespace host
