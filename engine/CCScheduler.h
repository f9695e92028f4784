#pragma once

#include "Object.h"
#include "Selector.h"

#include <cstdint>
#include <string>

struct ccArray;

// One scheduled timer of one target. The timer holds no reference to its
// target: the scheduler's entry for the target does.
class CCTimer : public Object {
public:
    CCTimer() = default;

    // Held by the release pool.
    template <std::derived_from<CCTimer> T>
    static T* timerWithTarget(Object* target, const SEL_SCHEDULE& selector)
    {
        return timerWithTarget<T>(target, selector, 0);
    }
    template <std::derived_from<CCTimer> T>
    static T* timerWithTarget(Object* target, const SEL_SCHEDULE& selector, float seconds)
    {
        return made<T>([&](T* t) { t->initWithTarget(target, selector, seconds); });
    }

    bool initWithTarget(Object* target, const SEL_SCHEDULE& selector);  // interval 0
    bool initWithTarget(Object* target, const SEL_SCHEDULE& selector, float seconds);
    // Refused: a timer needs a target and a method.
    bool init();

    // One tick: the first call only starts the count; the callback fires with
    // the time since it last fired once that reaches the interval (at most
    // once a tick, the time beyond the interval is dropped).
    void update(float dt);

    // An interval that is not a positive finite number (negative, NaN,
    // infinite) is taken as 0: the timer fires on every tick.
    float interval() const { return interval_; }
    void setInterval(float interval);
    const SEL_SCHEDULE& selector() const { return selector_; }
    Object* target() const { return target_; }

    std::string description() const;

private:
    friend class CCScheduler;
    Object* target_ = nullptr;  // not retained
    SEL_SCHEDULE selector_;     // the method, resolved once
    float elapsed_ = -1;        // -1 until the first update
    float interval_ = 0;
    // The scheduler's timer walk during which this timer was added (0: none):
    // that walk passes it over.
    uint64_t addedInWalk_ = 0;
};

struct _listEntry;
struct _hashUpdateEntry;
struct _hashSelectorEntry;

// The engine's single clock. Once a frame tick() calls the per-frame updates
// (priority below 0, then 0 in registration order, then above 0) and then the
// timers, target by target in the order each target got its first timer.
// Callbacks may schedule and unschedule anything, including themselves; a
// target stays alive until the callback that unscheduled it has returned.
// A per-frame update registered while the updates are called first runs on
// the next tick, and so does a timer added while the timers fire (one added
// by an update, an action's end for one, fires in the same tick): so a
// callback that schedules itself again is called once a tick, and every
// tick returns. A target paused by a callback fires no more timers in it.
class CCScheduler : public Object {
public:
    static CCScheduler* sharedScheduler();
    static void purgeSharedScheduler();

    // Refuses a second instance while the shared one exists.
    CCScheduler();
    ~CCScheduler() override;

    float timeScale() const { return timeScale_; }
    void setTimeScale(float timeScale) { timeScale_ = timeScale; }

    void tick(float dt);

    // Adds a timer, or changes the interval of the target's timer with the
    // same method name (its elapsed time is kept).
    void scheduleSelector(const SEL_SCHEDULE& selector, Object* target, float interval, bool paused);
    void unscheduleSelector(const SEL_SCHEDULE& selector, Object* target);

    // Registers the target's per-frame update(float). A target already
    // registered keeps its one registration (a second one is ignored).
    void scheduleUpdateForTarget(Object* target, const SEL_SCHEDULE& updateSelector, int priority, bool paused);
    template <typename T>
    void scheduleUpdateForTarget(T* target, int priority, bool paused)
    {
        scheduleUpdateForTarget(target, SEL_SCHEDULE("update", [](Object* t, float dt) { static_cast<T*>(t)->update(dt); }),
                                priority, paused);
    }
    void unscheduleUpdateForTarget(Object* target);

    void unscheduleAllSelectorsForTarget(Object* target);
    void unscheduleAllSelectors();

    void pauseTarget(Object* target);
    void resumeTarget(Object* target);

    // Withdrawn: they only fail their assertions.
    void scheduleTimer(CCTimer* timer);
    void unscheduleTimer(CCTimer* timer);
    void unscheduleAllTimers();

private:
    void priorityIn(_listEntry** list, Object* target, const SEL_SCHEDULE& updateSelector, int priority, bool paused);
    void appendIn(_listEntry** list, Object* target, const SEL_SCHEDULE& updateSelector, bool paused);
    void addUpdateHashEntry(_listEntry** list, _listEntry* entry, Object* target);
    void removeUpdateEntry(_hashUpdateEntry* element);
    void purgeDeadUpdateEntries();
    void removeHashElement(_hashSelectorEntry* element);

    float timeScale_ = 1.0f;
    _listEntry* updatesNeg = nullptr;
    _listEntry* updates0 = nullptr;
    _listEntry* updatesPos = nullptr;
    _hashUpdateEntry* hashForUpdates = nullptr;
    _hashSelectorEntry* hashForSelectors = nullptr;
    _hashSelectorEntry* currentTarget = nullptr;
    bool currentTargetSalvaged = false;
    // True while the update lists are walked: removals only mark entries then.
    bool updateListsLocked_ = false;
    bool hasDeadUpdateEntries_ = false;
    // Counts the walks over the update lists and over the timers; an entry
    // or timer added during a walk carries that walk's number.
    uint64_t updateWalk_ = 0;
    uint64_t timerWalk_ = 0;
    bool timersWalked_ = false;
    // Targets whose entries the timer walk removed, released when it ends.
    ccArray* deferredReleases_ = nullptr;
};
