#include "NotificationCenter.h"

#include "RunLoop.h"

#include <algorithm>

namespace host {

NotificationCenter& NotificationCenter::shared()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::ObserverId NotificationCenter::addObserver(const std::string& name, Observer fn)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const ObserverId id = nextId_++;
    observers_.push_back(Entry{id, name, std::make_shared<Observer>(std::move(fn))});
    return id;
}

void NotificationCenter::removeObserver(ObserverId id)
{
    std::shared_ptr<Observer> doomed;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(observers_.begin(), observers_.end(), [id](const Entry& e) { return e.id == id; });
    if (it == observers_.end()) return;
    doomed = it->fn;
    observers_.erase(it);
}

std::size_t NotificationCenter::observerCount(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(observers_.begin(), observers_.end(), [&](const Entry& e) { return e.name == name; }));
}

void NotificationCenter::post(const std::string& name)
{
    bool schedule = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.push_back(name);
        if (!deliveryPosted_) {
            deliveryPosted_ = true;
            schedule = true;
        }
    }
    if (schedule) RunLoop::main().post([this] { deliverPending(); });
}

void NotificationCenter::deliverPending()
{
    std::deque<std::string> batch;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        batch.swap(pending_);
        deliveryPosted_ = false;
    }
    for (const std::string& name : batch) {
        std::vector<Entry> targets;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (const Entry& e : observers_) {
                if (e.name == name) targets.push_back(e);
            }
        }
        for (const Entry& target : targets) {
            bool stillThere;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                stillThere = std::any_of(observers_.begin(), observers_.end(),
                                         [&](const Entry& e) { return e.id == target.id; });
            }
            if (stillThere && *target.fn) (*target.fn)(name);
        }
    }
}

void NotificationCenter::reset()
{
    std::vector<Entry> observers;
    std::lock_guard<std::mutex> lock(mutex_);
    observers.swap(observers_);
    pending_.clear();
    deliveryPosted_ = false;
}

}  // namespace host
