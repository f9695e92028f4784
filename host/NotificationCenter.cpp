/*
 * Queues posted notifications under a mutex and hands them to observers in batches from the main
 * run loop. The first post into an idle queue schedules deliverPending(), and later ones join that
 * batch. Observers are called with the mutex released, so they may post, register or remove from
 * inside a call.
 */
#include "NotificationCenter.h"

#include "Object.h"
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
    // Wrapped in the object form so that one list serves both kinds of observer; an empty function
    // is tolerated.
    return addObserver(name, ObjectObserver([fn = std::move(fn)](const std::string& n, Object*) {
                           if (fn) fn(n);
                       }));
}

NotificationCenter::ObserverId NotificationCenter::addObserver(const std::string& name, ObjectObserver fn)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const ObserverId id = nextId_++;
    observers_.push_back(Entry{id, name, std::make_shared<ObjectObserver>(std::move(fn))});
    return id;
}

void NotificationCenter::removeObserver(ObserverId id)
{
    // Declared before the lock, so it is destroyed after the unlock. Destroying what the function
    // captured may call back into this class, and the mutex is not recursive.
    std::shared_ptr<ObjectObserver> doomed;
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

void NotificationCenter::post(const std::string& name) { post(name, nullptr); }

void NotificationCenter::post(const std::string& name, Object* object)
{
    bool schedule = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.push_back(Pending{name, RefPtr<Object>(object)});
        if (!deliveryPosted_) {
            deliveryPosted_ = true;
            schedule = true;
        }
    }
    if (schedule) RunLoop::main().post([this] { deliverPending(); });
}

void NotificationCenter::deliverPending()
{
    std::deque<Pending> batch;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Taking the whole queue and clearing the flag together means that a post made by an
        // observer starts a new batch with its own scheduled pass.
        batch.swap(pending_);
        deliveryPosted_ = false;
    }
    for (const Pending& notice : batch) {
        const std::string& name = notice.name;
        // A copy, since observers_ may change during the calls. The shared pointer keeps a
        // function alive even while it removes itself.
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
                // Checked again before each call, because an earlier observer of the same notice
                // may have removed this one.
                stillThere = std::any_of(observers_.begin(), observers_.end(),
                                         [&](const Entry& e) { return e.id == target.id; });
            }
            if (stillThere && *target.fn) (*target.fn)(name, notice.object.get());
        }
    }
}

void NotificationCenter::reset()
{
    // The old contents are swapped into locals that outlive the lock, so their destructors run
    // unlocked. nextId_ is kept, so an id from before the reset cannot match a new observer.
    std::vector<Entry> observers;
    std::deque<Pending> pending;
    std::lock_guard<std::mutex> lock(mutex_);
    observers.swap(observers_);
    pending.swap(pending_);
    deliveryPosted_ = false;
}

}  // namespace host
