#pragma once

#include "Object.h"

class CCAction;
struct ccArray;
struct _hashElement;

// Holds every running action of every target and steps them once a frame
// (it is the scheduler's per-frame update target at priority 0). Only
// update() stops an action, when it finishes; the removals just drop it.
class CCActionManager : public Object {
public:
    static CCActionManager* sharedManager();
    static void purgeSharedManager();

    // Refuses a second instance while the shared one exists; registers with
    // the shared scheduler.
    CCActionManager();
    ~CCActionManager() override;

    // Adds the action and starts it on the target at once. `paused` applies
    // only when the target has no entry yet.
    void addAction(CCAction* action, Object* target, bool paused);

    void removeAllActions();
    void removeAllActionsFromTarget(Object* target);
    void removeAction(CCAction* action);
    void removeActionByTag(int tag, Object* target);
    CCAction* getActionByTag(int tag, Object* target);
    // Actions held for the target (running, paused or finished this frame).
    unsigned int numberOfRunningActionsInTarget(Object* target);

    void pauseTarget(Object* target);
    void resumeTarget(Object* target);
    void pauseAllActionsForTarget(Object* target) { pauseTarget(target); }
    void resumeAllActionsForTarget(Object* target) { resumeTarget(target); }

    // One frame, called by the scheduler.
    void update(float dt);

private:
    void actionAllocWithHashElement(_hashElement* element);
    void removeActionAtIndex(unsigned int index, _hashElement* element);
    void deleteHashElement(_hashElement* element);

    _hashElement* targets = nullptr;
    _hashElement* currentTarget = nullptr;
    bool currentTargetSalvaged = false;
    // Targets whose entries the walk removed, released when it ends.
    ccArray* deferredReleases_ = nullptr;
};
