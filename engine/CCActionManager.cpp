#include "CCActionManager.h"

#include "Assert.h"
#include "CCAction.h"
#include "CCArray.h"
#include "CCScheduler.h"
#include "RefPtr.h"

#include <uthash.h>
#include <vector>

struct _hashElement {
    ccArray* actionArray = nullptr;  // the target's actions in the order they were added
    Object* target = nullptr;        // key; retained
    unsigned int stepIndex = 0;
    CCAction* steppingAction = nullptr;
    bool steppingActionKept = false;
    bool paused = false;
    UT_hash_handle hh;
};

namespace {

CCActionManager* gSharedManager = nullptr;

_hashElement* findElement(_hashElement* table, Object* target)
{
    _hashElement* found = nullptr;
    HASH_FIND_PTR(table, &target, found);
    return found;
}

}  // namespace

CCActionManager* CCActionManager::sharedManager()
{
    if (!gSharedManager) gSharedManager = new CCActionManager;
    return gSharedManager;
}

void CCActionManager::purgeSharedManager()
{
    CCActionManager* manager = gSharedManager;
    if (!manager) return;
    CCScheduler::sharedScheduler()->unscheduleUpdateForTarget(manager);
    manager->release();
    if (gSharedManager == manager) gSharedManager = nullptr;
}

CCActionManager::CCActionManager()
{
    CCAssert(gSharedManager == nullptr, "Attempted to allocate a second instance of a singleton.");
    deferredReleases_ = ccArrayNew(8);
    CCScheduler::sharedScheduler()->scheduleUpdateForTarget(this, 0, false);
}

CCActionManager::~CCActionManager()
{
    removeAllActions();
    ccArrayFree(deferredReleases_);
    if (gSharedManager == this) gSharedManager = nullptr;
}

// Entries -------------------------------------------------------------------

void CCActionManager::deleteHashElement(_hashElement* element)
{
    // Out of the table first: releasing the actions or the target may run
    // destructors that call back into the manager.
    HASH_DEL(targets, element);
    ccArrayFree(element->actionArray);
    Object* target = element->target;
    delete element;
    target->release();
}

void CCActionManager::actionAllocWithHashElement(_hashElement* element)
{
    if (!element->actionArray) {
        element->actionArray = ccArrayNew(4);
    } else if (element->actionArray->count == element->actionArray->capacity) {
        ccArrayDoubleCapacity(element->actionArray);
    }
}

void CCActionManager::removeActionAtIndex(unsigned int index, _hashElement* element)
{
    Object* action = element->actionArray->items[index];
    if (action == element->steppingAction && !element->steppingActionKept) {
        action->retain();
        element->steppingActionKept = true;
    }
    ccArrayRemoveObjectAtIndex(element->actionArray, index);
    // The walk goes on with the action that followed (wraps from 0 on purpose).
    if (element->stepIndex >= index) element->stepIndex--;

    if (element->actionArray->count == 0) {
        if (currentTarget == element) {
            currentTargetSalvaged = true;
        } else {
            deleteHashElement(element);
        }
    }
}

// Adding and removing ---------------------------------------------------------

void CCActionManager::addAction(CCAction* action, Object* target, bool paused)
{
    CCAssert(action != nullptr, "Argument action must be non-nil");
    CCAssert(target != nullptr, "Argument target must be non-nil");

    _hashElement* element = findElement(targets, target);
    if (!element) {
        element = new _hashElement;
        element->paused = paused;
        element->target = target;
        target->retain();
        HASH_ADD_PTR(targets, target, element);
    }
    actionAllocWithHashElement(element);

    CCAssert(!ccArrayContainsObject(element->actionArray, action), "runAction: Action already running");
    ccArrayAppendObject(element->actionArray, action);
    action->startWithTarget(target);
}

void CCActionManager::removeAllActions()
{
    // Every target is held until the walk is over: a target (or an action)
    // whose last reference goes here may have a destructor that removes other
    // targets' actions, which would free the entry the walk reads next. The
    // walk therefore goes over a list of the targets, not over the entries.
    std::vector<RefPtr<Object>> held;
    for (auto* element = targets; element; element = static_cast<_hashElement*>(element->hh.next))
        held.emplace_back(element->target);
    for (const RefPtr<Object>& target : held) removeAllActionsFromTarget(target.get());
}

void CCActionManager::removeAllActionsFromTarget(Object* target)
{
    if (!target) return;
    _hashElement* element = findElement(targets, target);
    if (!element) return;

    if (element->actionArray) {
        if (element->steppingAction && !element->steppingActionKept &&
            ccArrayContainsObject(element->actionArray, element->steppingAction)) {
            element->steppingAction->retain();
            element->steppingActionKept = true;
        }
        ccArrayRemoveAllObjects(element->actionArray);
    }
    if (currentTarget == element) {
        currentTargetSalvaged = true;
    } else {
        deleteHashElement(element);
    }
}

void CCActionManager::removeAction(CCAction* action)
{
    if (!action) return;
    _hashElement* element = findElement(targets, action->originalTarget());
    if (!element || !element->actionArray) return;
    const unsigned int index = ccArrayGetIndexOfObject(element->actionArray, action);
    if (index != CC_INVALID_INDEX) removeActionAtIndex(index, element);
}

void CCActionManager::removeActionByTag(int tag, Object* target)
{
    CCAssert(tag != kCCActionTagInvalid, "Invalid tag");
    CCAssert(target != nullptr, "Target should be ! nil");

    _hashElement* element = findElement(targets, target);
    if (!element || !element->actionArray) return;
    for (unsigned int i = 0; i < element->actionArray->count; ++i) {
        auto* action = static_cast<CCAction*>(element->actionArray->items[i]);
        if (action->tag() == tag && action->originalTarget() == target) {
            removeActionAtIndex(i, element);
            return;
        }
    }
}

CCAction* CCActionManager::getActionByTag(int tag, Object* target)
{
    CCAssert(tag != kCCActionTagInvalid, "Invalid tag");
    _hashElement* element = findElement(targets, target);
    if (!element || !element->actionArray) return nullptr;
    for (unsigned int i = 0; i < element->actionArray->count; ++i) {
        auto* action = static_cast<CCAction*>(element->actionArray->items[i]);
        if (action->tag() == tag) return action;
    }
    return nullptr;
}

unsigned int CCActionManager::numberOfRunningActionsInTarget(Object* target)
{
    _hashElement* element = findElement(targets, target);
    if (!element || !element->actionArray) return 0;
    return element->actionArray->count;
}

void CCActionManager::pauseTarget(Object* target)
{
    if (_hashElement* element = findElement(targets, target)) element->paused = true;
}

void CCActionManager::resumeTarget(Object* target)
{
    if (_hashElement* element = findElement(targets, target)) element->paused = false;
}

// The frame -------------------------------------------------------------------

void CCActionManager::update(float dt)
{
    _hashElement* element = targets;
    while (element) {
        currentTarget = element;
        currentTargetSalvaged = false;

        if (!element->paused) {
            for (element->stepIndex = 0; element->stepIndex < element->actionArray->count; element->stepIndex++) {
                auto* action = static_cast<CCAction*>(element->actionArray->items[element->stepIndex]);
                element->steppingAction = action;
                element->steppingActionKept = false;

                action->step(dt);

                if (!element->steppingActionKept && action->isDone()) {
                    action->stop();
                    // stop() may itself have removed the action, keeping it
                    // alive for us; otherwise drop it here (which may free it).
                    if (!element->steppingActionKept) {
                        element->steppingAction = nullptr;
                        removeAction(action);
                    }
                }
                // Removed during its own step or stop: give up the reference
                // the removal kept for us.
                if (element->steppingActionKept) action->release();
                element->steppingAction = nullptr;
            }
        }

        // After the steps: they may have removed the entries that followed.
        auto* next = static_cast<_hashElement*>(element->hh.next);
        if (currentTargetSalvaged && element->actionArray->count == 0) {
            // The target's last reference may go with the entry, and its
            // destructor may remove other targets' actions (the one read as
            // next among them): hold it until the walk is over.
            ccArrayAppendObject(deferredReleases_, element->target);
            deleteHashElement(element);
        }
        element = next;
    }
    currentTarget = nullptr;
    ccArrayRemoveAllObjects(deferredReleases_);
}
