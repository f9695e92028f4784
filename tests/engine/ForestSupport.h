#pragma once

#include "Assert.h"
#include "CCActionManager.h"
#include "CCNode.h"
#include "CCScheduler.h"
#include "RefPtr.h"
#include "ReleasePool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace forest_test {

// The bookkeeping of random trees whose nodes change them from their own
// callbacks, for one seed: the random draws, the members alive (not held
// here: each leaves the list as it goes), the faults seen and the bounds on
// the changes a callback makes.
//
// A member `M` names its node (`CCNode* self()`), says whether it is a root
// of the forest (`bool root`: never moved, never taken away), has an `int id`
// and points back to its forest (`forest`), which it leaves as it goes.
template <class M>
struct ForestBase {
    std::mt19937 rng;
    std::vector<M*> live;
    std::vector<std::string> faults;
    std::string frame;  // the seed and frame, for the faults
    int depth = 0;
    int budget = 0;
    bool quiet = true;
    int made = 0;

    explicit ForestBase(unsigned seed) : rng(seed) {}
    bool coin() { return rng() % 2 == 0; }
    int z() { return static_cast<int>(rng() % 3) - 1; }

    // A new member joins the live ones.
    void enlist(M* m)
    {
        m->id = made++;
        live.push_back(m);
    }
    // A member goes.
    void leave(M* m) { live.erase(std::find(live.begin(), live.end(), m)); }

    void fault(const M* m, const std::string& what)
    {
        faults.push_back(frame + ": node " + std::to_string(m->id) + " " + what);
    }

    // The live member whose node `n` is, if any.
    M* memberOf(const CCNode* n) const
    {
        for (M* m : live)
            if (m->self() == n) return m;
        return nullptr;
    }
    M* anyMember() { return live.empty() ? nullptr : live[rng() % live.size()]; }
    CCNode* anyNode()
    {
        M* m = anyMember();
        return m ? m->self() : nullptr;
    }
    // A member that is no root, if one of eight draws finds one.
    M* anyNonRoot()
    {
        for (int tries = 0; tries < 8; ++tries) {
            M* m = anyMember();
            if (m && !m->root) return m;
        }
        return nullptr;
    }

    // Whether `node` is `top` or below it (as far as the parents are alive).
    bool within(const CCNode* node, const CCNode* top) const
    {
        for (const CCNode* n = node; n; n = n->parent()) {
            if (n == top) return true;
            if (!memberOf(n->parent())) return false;
        }
        return false;
    }

    // A change of the trees from a callback, made three times in ten unless
    // the forest is quiet, three changes deep or has spent its budget.
    template <class Deed>
    void meddle(Deed&& deed)
    {
        if (quiet || depth >= 3 || budget <= 0 || rng() % 100 >= 30) return;
        --budget;
        ++depth;
        deed();
        --depth;
    }

    // What a change by `self` changes: itself, its parent or any member, if
    // that is no root. A parent that is gone is a fault the check reports;
    // nothing is done with its child.
    M* subjectFor(M* self)
    {
        M* subject = nullptr;
        switch (rng() % 3) {
            case 0:
                subject = self;
                break;
            case 1:
                subject = memberOf(self->self()->parent());
                break;
            default:
                subject = anyNonRoot();
                break;
        }
        if (!subject || subject->root) return nullptr;
        CCNode* parent = subject->self()->parent();
        if (parent && !memberOf(parent)) return nullptr;
        return subject;
    }

    // Takes `subject` away, with clean-up or without, and adds it to `to`,
    // unless `to` is below it or its own callbacks placed it meanwhile.
    void move(CCNode* subject, RefPtr<CCNode> to)
    {
        if (!to || within(to, subject)) return;
        subject->removeFromParentAndCleanup(coin());
        if (!subject->parent() && !within(to, subject)) to->addChild(subject, z());
    }

    // Whether `m`'s parent, if any, is alive; one that is gone is a fault.
    bool parentAlive(M* m)
    {
        CCNode* parent = m->self()->parent();
        if (!parent || memberOf(parent)) return true;
        fault(m, "names a parent that is gone");
        return false;
    }
    // A member other than a root runs exactly while its parent runs; a root
    // as `rootRuns` says.
    void checkRunning(M* m, bool rootRuns)
    {
        CCNode* n = m->self();
        const bool running = m->root ? rootRuns : n->parent() && n->parent()->isRunning();
        if (n->isRunning() != running) fault(m, running ? "is idle on a running tree" : "runs off the running tree");
    }

    // Runs a seed's frames, an engine assertion among them a fault, and
    // leaves the forest quiet.
    template <class Frames>
    void run(Frames&& frames)
    {
        try {
            frames();
        } catch (const AssertionFailure& failure) {
            faults.push_back(frame + ": assertion " + failure.what());
        }
        quiet = true;
    }
    // Whether the seed broke, reported as one failure with its first fault.
    bool broke() const
    {
        if (faults.empty()) return false;
        ADD_FAILURE() << faults.size() << " faults, the first: " << faults.front();
        return true;
    }
    // Once the trees are gone, lets go of what still holds members taken
    // away without clean-up (their updates and actions): none may be left,
    // and any that is names this forest no more.
    void expectAllGone()
    {
        CCActionManager::purgeSharedManager();
        CCScheduler::purgeSharedScheduler();
        ReleasePool::drain();
        EXPECT_EQ(live.size(), 0u) << "nodes outlived their trees";
        for (M* m : live) m->forest = nullptr;
    }
};

}  // namespace forest_test
