#pragma once

#include "CCAction.h"
#include "CCActionManager.h"
#include "CCScheduler.h"
#include "RefPtr.h"
#include "ReleasePool.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace core_test {

// Everything a test did, in order.
using Journal = std::vector<std::string>;

// A scheduling target with three timer methods and a per-frame update; each
// call is written to the journal and may run a hook (the re-entrancy cases).
struct Target : Object {
    Target(std::string n, Journal* j) : name(std::move(n)), journal(j) {}
    ~Target() override
    {
        if (journal) journal->push_back(name + " freed");
        if (onFreed) onFreed();
    }

    void record(const char* what, float dt, const std::function<void(Target*)>& hook)
    {
        journal->push_back(name + "." + what);
        args.push_back(dt);
        if (hook) hook(this);
        // Touch the object after the hook: a target freed by its own callback
        // is a use after free under the address sanitizer.
        calls++;
    }
    void update(float dt) { record("update", dt, onUpdate); }
    void tick(float dt) { record("tick", dt, onTick); }
    void tock(float dt) { record("tock", dt, onTock); }
    void tack(float dt) { record("tack", dt, onTack); }

    std::string name;
    Journal* journal;
    std::vector<float> args;
    int calls = 0;
    std::function<void(Target*)> onUpdate, onTick, onTock, onTack;
    std::function<void()> onFreed;   // run by the destructor
};

inline SEL_SCHEDULE tickSel() { return CC_SELECTOR(&Target::tick); }
inline SEL_SCHEDULE tockSel() { return CC_SELECTOR(&Target::tock); }
inline SEL_SCHEDULE tackSel() { return CC_SELECTOR(&Target::tack); }

// An action of a given duration that journals its contract calls; hooks let
// a step or a stop reach back into the manager.
struct Probe : CCFiniteTimeAction {
    Probe(std::string n, Journal* j, float d) : name(std::move(n)), journal(j) { duration_ = d; }
    ~Probe() override
    {
        if (journal) journal->push_back(name + " freed");
    }

    void startWithTarget(Object* target) override
    {
        CCFiniteTimeAction::startWithTarget(target);
        elapsed = 0;
        journal->push_back(name + " start");
    }
    void step(float dt) override
    {
        journal->push_back(name + " step");
        elapsed += dt;
        if (onStep) onStep(this);
        steps++;
    }
    bool isDone() const override
    {
        journal->push_back(name + " isDone");
        return elapsed >= duration_;
    }
    void stop() override
    {
        journal->push_back(name + " stop");
        if (onStop) onStop(this);
        CCFiniteTimeAction::stop();
    }

    std::string name;
    Journal* journal;
    float elapsed = 0;
    int steps = 0;
    std::function<void(Probe*)> onStep, onStop;
};

// Starts and ends every test with no shared scheduler or action manager and
// checks that nothing was leaked or freed twice.
class CoreTest : public ::testing::Test {
protected:
    // What an earlier test of the process left in the release pool is not this test's.
    void SetUp() override
    {
        ReleasePool::drain();
        baseline_ = Object::liveObjects();
    }
    void TearDown() override
    {
        CCActionManager::purgeSharedManager();
        CCScheduler::purgeSharedScheduler();
        ReleasePool::drain();
        owned_.clear();
        EXPECT_EQ(Object::liveObjects(), baseline_);
    }

    // A target the test keeps (released at the end of the test).
    Target* target(const std::string& name)
    {
        auto* t = new Target(name, &journal);
        owned_.emplace_back(t);
        t->release();
        return t;
    }
    Probe* probe(const std::string& name, float duration)
    {
        auto* p = new Probe(name, &journal, duration);
        owned_.emplace_back(p);
        p->release();
        return p;
    }
    // Journal lines that start with `prefix`... of the given names only.
    Journal only(const std::vector<std::string>& wanted) const
    {
        Journal out;
        for (const auto& line : journal)
            for (const auto& w : wanted)
                if (line == w) out.push_back(line);
        return out;
    }

    CCScheduler* scheduler() { return CCScheduler::sharedScheduler(); }
    CCActionManager* manager() { return CCActionManager::sharedManager(); }

    Journal journal;
    std::vector<RefPtr<Object>> owned_;
    long baseline_ = 0;
};

}  // namespace core_test
