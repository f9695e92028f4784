#include "CCScheduler.h"

#include "Assert.h"
#include "CCArray.h"
#include "ClassName.h"
#include "Log.h"
#include "RefPtr.h"

#include <cfloat>
#include <cstdint>
#include <uthash.h>
#include <vector>

// ---------------------------------------------------------------------------
// CCTimer

bool CCTimer::initWithTarget(Object* target, const SEL_SCHEDULE& selector)
{
    return initWithTarget(target, selector, 0);
}

bool CCTimer::initWithTarget(Object* target, const SEL_SCHEDULE& selector, float seconds)
{
    target_ = target;
    selector_ = selector;
    setInterval(seconds);
    elapsed_ = -1;
    return true;
}

void CCTimer::setInterval(float interval) { interval_ = interval > 0 && interval <= FLT_MAX ? interval : 0; }

bool CCTimer::init()
{
    CCAssert(false, "CCTimer: Init not supported.");
    return false;
}

void CCTimer::update(float dt)
{
    if (elapsed_ == -1) {
        elapsed_ = 0;
    } else {
        elapsed_ += dt;
    }
    if (elapsed_ >= interval_) {
        selector_(target_, elapsed_);
        elapsed_ = 0;
    }
}

std::string CCTimer::description() const
{
    return stringWithFormat("<%s = %08llX | target:%s selector:(%s)>", classNameOf(this).c_str(),
                            static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)),
                            classNameOf(target_).c_str(), selector_.name());
}

// ---------------------------------------------------------------------------
// Tables

// One per-frame update registration, linked into one of the three lists.
// The list's head points back at its tail through `previous`.
struct _listEntry {
    _listEntry* previous = nullptr;
    _listEntry* next = nullptr;
    SEL_SCHEDULE updateFunction;
    Object* target = nullptr;  // the reference is the registration's (see _hashUpdateEntry)
    int priority = 0;
    bool paused = false;
    // Removed while the lists were being walked: skipped, and freed (giving up
    // the target's reference) once the walk is over.
    bool markedForDeletion = false;
    // The walk during which it was registered (0: none): that walk passes it over.
    uint64_t addedInWalk = 0;
    _hashUpdateEntry* hashEntry = nullptr;
};

struct _hashUpdateEntry {
    _listEntry** list = nullptr;
    _listEntry* entry = nullptr;
    Object* target = nullptr;  // key; retained for as long as the registration lives
    UT_hash_handle hh;
};

struct _hashSelectorEntry {
    ccArray* timers = nullptr;  // the only references to the target's timers
    Object* target = nullptr;   // key; retained
    unsigned int firingIndex = 0;
    CCTimer* firingTimer = nullptr;
    bool firingTimerKept = false;
    bool paused = false;
    UT_hash_handle hh;
};

namespace {

CCScheduler* gSharedScheduler = nullptr;

void listAppend(_listEntry** head, _listEntry* add)
{
    add->next = nullptr;
    if (!*head) {
        add->previous = add;
        *head = add;
    } else {
        add->previous = (*head)->previous;
        (*head)->previous->next = add;
        (*head)->previous = add;
    }
}

void listInsertBefore(_listEntry** head, _listEntry* position, _listEntry* add)
{
    add->next = position;
    add->previous = position->previous;
    if (position == *head) {
        *head = add;
    } else {
        position->previous->next = add;
    }
    position->previous = add;
}

void listDelete(_listEntry** head, _listEntry* del)
{
    if (del->previous == del) {
        *head = nullptr;
    } else if (del == *head) {
        del->next->previous = del->previous;
        *head = del->next;
    } else {
        del->previous->next = del->next;
        if (del->next) {
            del->next->previous = del->previous;
        } else {
            (*head)->previous = del->previous;
        }
    }
    del->next = del->previous = nullptr;
}

template <typename Entry>
Entry* findByTarget(Entry* table, Object* target)
{
    Entry* found = nullptr;
    HASH_FIND_PTR(table, &target, found);
    return found;
}

}  // namespace

// ---------------------------------------------------------------------------
// CCScheduler

CCScheduler* CCScheduler::sharedScheduler()
{
    if (!gSharedScheduler) gSharedScheduler = new CCScheduler;
    return gSharedScheduler;
}

void CCScheduler::purgeSharedScheduler()
{
    CCScheduler* scheduler = gSharedScheduler;
    if (!scheduler) return;
    scheduler->release();
    // Someone else may still hold it; the class no longer hands it out.
    if (gSharedScheduler == scheduler) gSharedScheduler = nullptr;
}

CCScheduler::CCScheduler()
{
    CCAssert(gSharedScheduler == nullptr, "Attempted to allocate a second instance of a singleton.");
    deferredReleases_ = ccArrayNew(8);
}

CCScheduler::~CCScheduler()
{
    unscheduleAllSelectors();
    purgeDeadUpdateEntries();
    ccArrayFree(deferredReleases_);
    if (gSharedScheduler == this) gSharedScheduler = nullptr;
}

void CCScheduler::scheduleTimer(CCTimer*)
{
    CCAssert(false, "Not implemented. Use scheduleSelector:forTarget:");
}

void CCScheduler::unscheduleTimer(CCTimer*)
{
    CCAssert(false, "Not implemented. Use unscheduleSelector:forTarget:");
}

void CCScheduler::unscheduleAllTimers()
{
    CCAssert(false, "Not implemented. Use unscheduleAllSelectors");
}

// Timers -------------------------------------------------------------------

void CCScheduler::removeHashElement(_hashSelectorEntry* element)
{
    // Out of the table first: releasing the timers or the target may run
    // destructors that call back into the scheduler.
    HASH_DEL(hashForSelectors, element);
    ccArrayFree(element->timers);
    Object* target = element->target;
    delete element;
    target->release();
}

void CCScheduler::scheduleSelector(const SEL_SCHEDULE& selector, Object* target, float interval, bool paused)
{
    CCAssert(!selector.isNull(), "Argument selector must be non-nil");
    CCAssert(target != nullptr, "Argument target must be non-nil");

    _hashSelectorEntry* element = findByTarget(hashForSelectors, target);
    if (!element) {
        element = new _hashSelectorEntry;
        element->target = target;
        target->retain();
        element->paused = paused;
        HASH_ADD_PTR(hashForSelectors, target, element);
    } else {
        CCAssert(element->paused == paused,
                 "CCScheduler. Trying to schedule a selector with a pause value different than the target");
    }

    if (!element->timers) {
        element->timers = ccArrayNew(10);
    } else {
        for (unsigned int i = 0; i < element->timers->count; ++i) {
            auto* timer = static_cast<CCTimer*>(element->timers->items[i]);
            if (timer->selector() == selector) {
                timer->setInterval(interval);
                return;
            }
        }
    }

    auto* timer = new CCTimer;
    timer->initWithTarget(target, selector, interval);
    // Added while the timers fire, it first fires on the next tick, but its
    // count starts in this one (as a timer's first update does), whether or
    // not the walk has yet to reach its target.
    if (timersWalked_) {
        timer->addedInWalk_ = timerWalk_;
        if (!element->paused) timer->elapsed_ = 0;
    }
    ccArrayAppendObject(element->timers, timer);
    timer->release();
}

void CCScheduler::unscheduleSelector(const SEL_SCHEDULE& selector, Object* target)
{
    if (selector.isNull() && target == nullptr) return;
    CCAssert(target != nullptr, "Target MUST not be nil");
    CCAssert(!selector.isNull(), "Selector MUST not be NULL");

    _hashSelectorEntry* element = findByTarget(hashForSelectors, target);
    if (!element || !element->timers) return;

    for (unsigned int i = 0; i < element->timers->count; ++i) {
        auto* timer = static_cast<CCTimer*>(element->timers->items[i]);
        if (timer->selector() != selector) continue;

        if (timer == element->firingTimer && !element->firingTimerKept) {
            timer->retain();
            element->firingTimerKept = true;
        }
        ccArrayRemoveObjectAtIndex(element->timers, i);
        // The walk goes on with the timer that followed (wraps from 0 on purpose).
        if (element->firingIndex >= i) element->firingIndex--;

        if (element->timers->count == 0) {
            if (currentTarget == element) {
                currentTargetSalvaged = true;
            } else {
                removeHashElement(element);
            }
        }
        return;
    }
}

// Per-frame updates ----------------------------------------------------------

void CCScheduler::addUpdateHashEntry(_listEntry** list, _listEntry* entry, Object* target)
{
    if (updateListsLocked_) entry->addedInWalk = updateWalk_;
    auto* hashElement = new _hashUpdateEntry;
    hashElement->list = list;
    hashElement->entry = entry;
    hashElement->target = target;
    target->retain();
    entry->hashEntry = hashElement;
    HASH_ADD_PTR(hashForUpdates, target, hashElement);
}

void CCScheduler::priorityIn(_listEntry** list, Object* target, const SEL_SCHEDULE& updateSelector, int priority,
                             bool paused)
{
    auto* entry = new _listEntry;
    entry->updateFunction = updateSelector;
    entry->target = target;
    entry->priority = priority;
    entry->paused = paused;

    // Before the first entry of greater priority: equal priorities keep their
    // registration order. Signed comparison (the game uses -2147483647).
    _listEntry* position = *list;
    while (position && !(position->priority > priority)) position = position->next;
    if (position) {
        listInsertBefore(list, position, entry);
    } else {
        listAppend(list, entry);
    }
    addUpdateHashEntry(list, entry, target);
}

void CCScheduler::appendIn(_listEntry** list, Object* target, const SEL_SCHEDULE& updateSelector, bool paused)
{
    auto* entry = new _listEntry;
    entry->updateFunction = updateSelector;
    entry->target = target;
    entry->paused = paused;
    listAppend(list, entry);
    addUpdateHashEntry(list, entry, target);
}

void CCScheduler::scheduleUpdateForTarget(Object* target, const SEL_SCHEDULE& updateSelector, int priority,
                                          bool paused)
{
    CCAssert(target != nullptr, "Argument target must be non-nil");
    // One registration per target: a second one would run update twice a frame.
    if (findByTarget(hashForUpdates, target)) return;

    if (priority == 0) {
        appendIn(&updates0, target, updateSelector, paused);
    } else if (priority < 0) {
        priorityIn(&updatesNeg, target, updateSelector, priority, paused);
    } else {
        priorityIn(&updatesPos, target, updateSelector, priority, paused);
    }
}

void CCScheduler::removeUpdateEntry(_hashUpdateEntry* element)
{
    _listEntry* entry = element->entry;
    _listEntry** list = element->list;
    Object* target = element->target;

    HASH_DEL(hashForUpdates, element);
    delete element;
    entry->hashEntry = nullptr;

    if (updateListsLocked_) {
        // The lists are being walked and the walk may hold this entry as its
        // next step: unlink and free it (and give up the target) afterwards.
        entry->markedForDeletion = true;
        hasDeadUpdateEntries_ = true;
        return;
    }
    listDelete(list, entry);
    delete entry;
    target->release();
}

void CCScheduler::purgeDeadUpdateEntries()
{
    if (!hasDeadUpdateEntries_) return;
    hasDeadUpdateEntries_ = false;
    for (_listEntry** list : {&updatesNeg, &updates0, &updatesPos}) {
        _listEntry* entry = *list;
        while (entry) {
            _listEntry* next = entry->next;
            if (entry->markedForDeletion) {
                listDelete(list, entry);
                Object* target = entry->target;
                delete entry;
                target->release();
            }
            entry = next;
        }
    }
}

void CCScheduler::unscheduleUpdateForTarget(Object* target)
{
    if (!target) return;
    _hashUpdateEntry* element = findByTarget(hashForUpdates, target);
    if (element) removeUpdateEntry(element);
}

// All -------------------------------------------------------------------------

void CCScheduler::unscheduleAllSelectorsForTarget(Object* target)
{
    if (!target) return;

    _hashSelectorEntry* element = findByTarget(hashForSelectors, target);
    if (element) {
        if (element->timers) {
            if (element->firingTimer && !element->firingTimerKept &&
                ccArrayContainsObject(element->timers, element->firingTimer)) {
                element->firingTimer->retain();
                element->firingTimerKept = true;
            }
            ccArrayRemoveAllObjects(element->timers);
        }
        if (currentTarget == element) {
            currentTargetSalvaged = true;
        } else {
            removeHashElement(element);
        }
    }

    unscheduleUpdateForTarget(target);
}

void CCScheduler::unscheduleAllSelectors()
{
    // Every target is held until the walk is over: a target whose last
    // reference goes with its entries may have a destructor that unschedules
    // other targets, which would free the entry the walk reads next. The walk
    // therefore goes over a list of the targets, not over the entries.
    std::vector<RefPtr<Object>> targets;
    for (auto* element = hashForSelectors; element; element = static_cast<_hashSelectorEntry*>(element->hh.next))
        targets.emplace_back(element->target);
    for (_listEntry** list : {&updates0, &updatesNeg, &updatesPos}) {
        for (_listEntry* entry = *list; entry; entry = entry->next)
            if (entry->hashEntry) targets.emplace_back(entry->target);
    }
    for (const RefPtr<Object>& target : targets) unscheduleAllSelectorsForTarget(target.get());
}

// Pause ---------------------------------------------------------------------

void CCScheduler::pauseTarget(Object* target)
{
    CCAssert(target != nullptr, "target must be non nil");
    if (_hashSelectorEntry* element = findByTarget(hashForSelectors, target)) element->paused = true;
    if (_hashUpdateEntry* element = findByTarget(hashForUpdates, target)) {
        CCAssert(element->entry != nullptr, "pauseTarget: unknown error");
        element->entry->paused = true;
    }
}

void CCScheduler::resumeTarget(Object* target)
{
    CCAssert(target != nullptr, "target must be non nil");
    if (_hashSelectorEntry* element = findByTarget(hashForSelectors, target)) element->paused = false;
    if (_hashUpdateEntry* element = findByTarget(hashForUpdates, target)) {
        CCAssert(element->entry != nullptr, "resumeTarget: unknown error");
        element->entry->paused = false;
    }
}

// The tick ------------------------------------------------------------------

void CCScheduler::tick(float dt)
{
    if (timeScale_ != 1.0f) dt *= timeScale_;
    // A delta or time scale that is not a finite number >= 0 (NaN, a
    // negative delta, an overflowing product) makes a tick of 0: kept in a
    // timer's count it would stop the timer for good or hold it back, and
    // the next good tick carries on as after a tick of 0.
    if (!(dt >= 0 && dt <= FLT_MAX)) dt = 0;

    // Per-frame updates. Entries removed meanwhile are only marked, so the
    // successor read before each call stays valid.
    updateListsLocked_ = true;
    ++updateWalk_;
    for (_listEntry** list : {&updatesNeg, &updates0, &updatesPos}) {
        _listEntry* entry = *list;
        while (entry) {
            _listEntry* next = entry->next;
            if (!entry->paused && !entry->markedForDeletion && entry->addedInWalk != updateWalk_)
                entry->updateFunction(entry->target, dt);
            entry = next;
        }
    }
    updateListsLocked_ = false;
    purgeDeadUpdateEntries();

    // Timers, target by target in insertion order.
    timersWalked_ = true;
    ++timerWalk_;
    _hashSelectorEntry* element = hashForSelectors;
    while (element) {
        currentTarget = element;
        currentTargetSalvaged = false;

        if (!element->paused) {
            for (element->firingIndex = 0; element->firingIndex < element->timers->count && !element->paused;
                 element->firingIndex++) {
                element->firingTimer = static_cast<CCTimer*>(element->timers->items[element->firingIndex]);
                // Added by a callback of this walk: its count starts here, as
                // on any timer's first update, but it first fires on the next
                // tick (with the time since this one).
                if (element->firingTimer->addedInWalk_ == timerWalk_) {
                    if (element->firingTimer->elapsed_ == -1) element->firingTimer->elapsed_ = 0;
                    element->firingTimer = nullptr;
                    continue;
                }
                element->firingTimerKept = false;
                element->firingTimer->update(dt);
                if (element->firingTimerKept) element->firingTimer->release();
                element->firingTimer = nullptr;
            }
        }

        // After the timers: they may have removed the entries that followed.
        auto* next = static_cast<_hashSelectorEntry*>(element->hh.next);
        if (currentTargetSalvaged && element->timers->count == 0) {
            // The target's last reference may go with the entry, and its
            // destructor may unschedule other targets (the one read as next
            // among them): hold it until the walk is over.
            ccArrayAppendObject(deferredReleases_, element->target);
            removeHashElement(element);
        }
        element = next;
    }
    currentTarget = nullptr;
    timersWalked_ = false;
    ccArrayRemoveAllObjects(deferredReleases_);
}
