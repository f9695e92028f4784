/*
 * Lets nodes change the tree from inside their own callbacks and checks that child lists, running
 * state, enter and exit counts and updates still agree afterwards. CountedNode counts its
 * callbacks and calls a hook around CCNode's own step; subclasses do their deeds in that hook. The
 * first test arms one deed for one trigger and compares the result with a listed outcome; the
 * second lets random forests meddle frame by frame, then runs a quiet frame before checking.
 * Counting has to come before the hook, because a deed can call back into the same node.
 */
#include "ForestSupport.h"
#include "NodeTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace node_test;

namespace {

// A node's callbacks that change the tree while the node is added, removed,
// entered or exited. Whatever they do, afterwards every node's parent lists
// it once, a node runs exactly when its parent runs, every enter is paired
// with one exit, no node is cleaned up while it is on a running tree, and a
// running node's per-frame update ticks.

// Counts what happens to a node and checks each step as it comes.
class CountedNode : public CCNode {
public:
    void onEnter() override
    {
        if (enters != exits) fault("entered twice");
        // Counted before the first hook: a deed there may take the node away and so run onExit
        // inside this call, and onExit expects this enter to be in the count already.
        ++enters;
        hook(kEnterBefore);
        CCNode::onEnter();
        hook(kEnterAfter);
    }
    void onEnterTransitionDidFinish() override
    {
        CCNode::onEnterTransitionDidFinish();
        hook(kFinish);
    }
    void onExit() override
    {
        if (enters != exits + 1) fault("exited without an enter");
        // Counted before the hooks, so a deed that puts the node back and enters it again finds
        // enters and exits equal.
        ++exits;
        hook(kExitBefore);
        CCNode::onExit();
        hook(kExitAfter);
    }
    void cleanup() override
    {
        // Entered and not exited. (A node whose own onExit has it removed
        // with clean-up before CCNode's part of the exit still says it runs.)
        if (enters != exits) fault("cleaned up on a running tree");
        ++cleanups;
        hook(kCleanupBefore);
        CCNode::cleanup();
        hook(kCleanupAfter);
    }
    void update(float) override
    {
        ++ticks;
        if (!isRunning()) fault("updated while idle");
        hook(kUpdate);
    }

    enum Hook { kEnterBefore, kEnterAfter, kFinish, kExitBefore, kExitAfter, kCleanupBefore, kCleanupAfter, kUpdate, kAction };
    virtual void hook(Hook) {}
    virtual void fault(const std::string& what) { faults.push_back(what); }

    int enters = 0, exits = 0, cleanups = 0, ticks = 0;
    std::vector<std::string> faults;
};

int listings(CCNode* parent, CCNode* child)
{
    // A null parent or a node without a child list counts as 0, which lets the caller pass nullptr
    // for a parent that is gone.
    if (!parent || !parent->children()) return 0;
    return static_cast<int>(std::count(parent->children()->begin(), parent->children()->end(), child));
}

// ---- the cases as they were met ---------------------------------------------

class NodeTreeChangeTest : public NodeFixture {};

// One child's callback (before or after CCNode's own step) does one deed
// while its parent adds it, removes it or removes all its children.
TEST_F(NodeTreeChangeTest, AChildsOwnCallbackMovingItOrAddingANodeDuringItsRemoval)
{
    enum Deed { MoveToOther, PutBack, AddNewcomer, AddEarlierSibling, TakeAway, TakeParentAway };
    enum Trigger { Add, Remove, RemoveAll };
    enum Owner { Nobody, Parent, Other };
    struct Case {
        const char* what;
        CountedNode::Hook hook;
        Deed deed;
        Trigger trigger;
        bool cleanup;
        Owner owner;
    };
    // The owner is where the child must end up. A deed wins over the change that set it off: put
    // back in onExit, the child stays with the parent even though the removal still has steps to
    // go.
    const Case cases[] = {
        {"onExit moves it to another running node; removed with clean-up", CountedNode::kExitAfter, MoveToOther,
         Remove, true, Other},
        {"onExit puts it back; removed without clean-up", CountedNode::kExitAfter, PutBack, Remove, false, Parent},
        {"onExit adds a node to the parent; all removed with clean-up", CountedNode::kExitAfter, AddNewcomer,
         RemoveAll, true, Nobody},
        {"onExit adds back the sibling removed before it; all removed without clean-up", CountedNode::kExitAfter,
         AddEarlierSibling, RemoveAll, false, Nobody},
        {"onExit takes the parent away; all removed with clean-up", CountedNode::kExitAfter, TakeParentAway,
         RemoveAll, true, Nobody},
        {"onExit takes the parent away; removed with clean-up", CountedNode::kExitAfter, TakeParentAway, Remove,
         true, Nobody},
        {"onExit moves it to another running node; all removed with clean-up", CountedNode::kExitAfter,
         MoveToOther, RemoveAll, true, Other},
        {"onExit puts it back; all removed without clean-up", CountedNode::kExitAfter, PutBack, RemoveAll, false,
         Parent},
        {"onExit puts it back before CCNode's; removed without clean-up", CountedNode::kExitBefore, PutBack, Remove,
         false, Parent},
        {"cleanup moves it to a running node before CCNode's", CountedNode::kCleanupBefore, MoveToOther, Remove,
         true, Other},
        {"onEnter takes it away before CCNode's", CountedNode::kEnterBefore, TakeAway, Add, false, Nobody},
        {"onEnter moves it to another running node before CCNode's", CountedNode::kEnterBefore, MoveToOther, Add,
         false, Other},
    };
    class Mover : public CountedNode {
    public:
        void hook(Hook now) override
        {
            if (!armed || now != when) return;
            // Disarmed first: the deed removes and adds this node, which runs the same callbacks
            // again, and a hook still armed would start the deed anew.
            armed = false;
            // Read now, since the removal below clears the node's parent; hold keeps the node
            // alive between leaving one parent and joining the next.
            CCNode* from = parent();
            RefPtr<CCNode> hold(this);
            switch (deed) {
            case MoveToOther:
                removeFromParentAndCleanup(false);
                other->addChild(this);
                break;
            case PutBack:
                removeFromParentAndCleanup(false);
                from->addChild(this);
                break;
            case AddNewcomer:
                newcomer = CountedNode::node<CountedNode>();
                // Scheduled while still idle: entering alone has to start the ticking, which the
                // count of 2 below checks.
                newcomer->scheduleUpdate();
                from->addChild(newcomer);
                break;
            case AddEarlierSibling:
                newcomer = sibling;
                from->addChild(sibling);
                break;
            case TakeAway: removeFromParentAndCleanup(false); break;
            case TakeParentAway: from->removeFromParentAndCleanup(true); break;
            }
        }
        bool armed = false;
        Hook when = kExitAfter;
        Deed deed = MoveToOther;
        CCNode* other = nullptr;
        CountedNode* sibling = nullptr;
        RefPtr<CountedNode> newcomer;
    };
    // Held by its parent only; says when it goes.
    class WatchedParent : public CCNode {
    public:
        // The pointer must be set before the node can be destroyed, and the bool has to outlive
        // the node; the case loop lets root go while parentGone is still in scope.
        ~WatchedParent() override { *gone = true; }
        bool* gone = nullptr;
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefPtr<CCNode> root = CCNode::node<CCNode>();
        RefPtr<CCNode> other = CCNode::node<CCNode>();
        root->onEnter();
        other->onEnter();
        bool parentGone = false;
        WatchedParent* parent = WatchedParent::node<WatchedParent>();
        parent->gone = &parentGone;
        root->addChild(parent);
        // Taken before the child in a removal of all children.
        RefPtr<CountedNode> sibling = CountedNode::node<CountedNode>();
        sibling->scheduleUpdate();
        parent->addChild(sibling, -1);
        RefPtr<Mover> child = Mover::node<Mover>();
        child->when = c.hook;
        child->deed = c.deed;
        child->other = other;
        child->sibling = sibling;
        child->scheduleUpdate();
        if (c.trigger != Add) parent->addChild(child);
        // Drops the pool's references, leaving root as the parent's sole owner; otherwise
        // TakeParentAway would not destroy it.
        ReleasePool::drain();

        child->armed = true;
        switch (c.trigger) {
        case Add: parent->addChild(child); break;
        case Remove: parent->removeChild(child, c.cleanup); break;
        case RemoveAll: parent->removeAllChildrenWithCleanup(c.cleanup); break;
        }
        // A hook that was never reached would leave the child armed, and the case would have shown
        // nothing.
        EXPECT_FALSE(child->armed);
        for (int i = 0; i < 2; ++i) CCScheduler::sharedScheduler()->tick(1 / 60.0f);

        EXPECT_EQ(parentGone, c.deed == TakeParentAway);
        // Once the parent is destroyed its pointer must not be followed, so the list checks use
        // alive, which is then null.
        CCNode* const alive = parentGone ? nullptr : parent;
        CCNode* owner = c.owner == Parent ? alive : c.owner == Other ? other.get() : nullptr;
        const bool running = owner != nullptr;
        EXPECT_EQ(child->parent(), owner);
        EXPECT_EQ(listings(alive, child), owner && owner == alive ? 1 : 0) << "the parent's list";
        EXPECT_EQ(listings(other, child), owner == other ? 1 : 0) << "the other node's list";
        EXPECT_EQ(child->isRunning(), running);
        // A child put back in onExit has 2 enters and 1 exit, a difference of 1 while it runs.
        EXPECT_EQ(child->enters - child->exits, running ? 1 : 0) << child->enters << " enters, " << child->exits << " exits";
        EXPECT_EQ(child->ticks, running ? 2 : 0) << "its update";
        EXPECT_EQ(child->faults, std::vector<std::string>{});
        if (CountedNode* newcomer = child->newcomer) {
            EXPECT_EQ(newcomer->parent(), parent);
            EXPECT_EQ(listings(parent, newcomer), 1);
            EXPECT_TRUE(newcomer->isRunning());
            EXPECT_EQ(newcomer->enters - newcomer->exits, 1);
            EXPECT_EQ(newcomer->ticks, 2);
        }

        // The trees go; the nodes kept here name no parent that went with them.
        for (CCNode* n : {root.get(), other.get()}) {
            // Exit comes before clean-up, since CountedNode takes a clean-up between an enter and
            // its exit for a fault.
            n->onExit();
            n->cleanup();
            n->removeAllChildrenWithCleanup(true);
        }
        root = nullptr;
        other = nullptr;
        ReleasePool::drain();
        EXPECT_EQ(child->parent(), nullptr);
        // The result is not needed: the call climbs the parent pointers, and would follow one left
        // pointing at a destroyed node.
        child->convertToWorldSpace(CGPointZero);
        if (CountedNode* newcomer = child->newcomer) {
            EXPECT_EQ(newcomer->parent(), nullptr);
            newcomer->convertToWorldSpace(CGPointZero);
        }
        child->newcomer = nullptr;
        // Where all children were removed without clean-up the sibling's update is still
        // scheduled, and this takes it out.
        sibling->cleanup();
    }
}

// ---- random trees changed from every callback -------------------------------

class ForestNode;

// The nodes of one run: three roots (two always running, one entered and
// exited by the run) and the nodes below them.
struct Forest : forest_test::ForestBase<ForestNode> {
    std::vector<RefPtr<ForestNode>> roots;

    using ForestBase::ForestBase;
    void deed(ForestNode* self);
    void check();
};

class ForestNode : public CountedNode {
public:
    // Nodes of a forest must be made here, since hook() and fault() use the forest pointer without
    // a null test. The pool holds the new node at first, so it has to be added to a parent or held
    // before the next drain.
    static ForestNode* make(Forest* forest, bool root = false)
    {
        ForestNode* n = ForestNode::node<ForestNode>();
        n->forest = forest;
        n->root = root;
        forest->enlist(n);
        return n;
    }
    ~ForestNode() override
    {
        if (forest) forest->leave(this);
    }
    CCNode* self() { return this; }
    void hook(Hook now) override
    {
        // A running node has its update and an action that meddles too.
        if (now == kEnterAfter && isRunning()) {
            // A deed earlier in the same enter may have taken the node out, hence the isRunning()
            // test. Scheduling is repeated on each enter because a clean-up in between drops the
            // update.
            scheduleUpdate();
            // An exit without clean-up keeps the action, so a node that enters again must not get
            // a second one.
            if (numberOfRunningActions() == 0) runAction(autoreleased(new MeddlingAction));
        }
        forest->meddle([this] { forest->deed(this); });
    }
    void fault(const std::string& what) override { forest->fault(this, what); }

    class MeddlingAction : public CCAction {
    public:
        bool isDone() const override { return false; }
        // The cast holds because only ForestNode::hook() runs this action, on its own node.
        void step(float) override { static_cast<ForestNode*>(target())->hook(kAction); }
    };

    Forest* forest = nullptr;
    bool root = false;
    bool shouldRun = false;  // a root: entered by the run
    int id = 0;
};

// One change of the tree by `self`, on itself, its parent or any node.
void Forest::deed(ForestNode* self)
{
    enum { TakeAway, Move, PutBack, AddNew, RemoveAll, Reorder, kDeeds };
    const int what = static_cast<int>(rng() % kDeeds);
    ForestNode* subject = subjectFor(self);
    if (!subject) return;
    // The change can drop the last other reference to the subject or its old parent while their
    // callbacks still run, so both are held to the end of the deed.
    RefPtr<ForestNode> held(subject);
    RefPtr<CCNode> from = subject->parent();
    switch (what) {
    case TakeAway: subject->removeFromParentAndCleanup(coin()); break;
    case Move:
    case PutBack: move(subject, what == Move ? anyNode() : from.get()); break;
    case AddNew:
        // Each new node can meddle in turn once it enters, so the limit of 48 keeps a forest from
        // growing without end.
        if (live.size() < 48) subject->addChild(ForestNode::make(this), z());
        break;
    case RemoveAll: subject->removeAllChildrenWithCleanup(coin()); break;
    case Reorder:
        if (from) from->reorderChild(subject, z());
        break;
    }
}

void Forest::check()
{
    for (ForestNode* n : live) {
        // listings() goes through the parent pointer, so a node whose parent is gone has to be
        // passed over here.
        if (!parentAlive(n)) continue;
        CCNode* parent = n->parent();
        const int listed = listings(parent, n);
        if (parent && listed != 1) n->fault("is listed " + std::to_string(listed) + " times by its parent");
        if (n->children()) {
            // The link is checked from the other end too: a list could still hold a node that has
            // moved on and names another parent.
            for (Object* o : *n->children()) {
                if (static_cast<CCNode*>(o)->parent() != n) n->fault("lists a child of another node");
            }
        }
        checkRunning(n, n->shouldRun);
        if (n->enters - n->exits != (n->isRunning() ? 1 : 0))
            n->fault(std::to_string(n->enters) + " enters, " + std::to_string(n->exits) + " exits");
        // The count was set to 0 just before the quiet frame, so a running node must have 1 and an
        // idle one 0; a 2 would mean its update ran twice in one frame.
        if (n->ticks != (n->isRunning() ? 1 : 0))
            n->fault("ticked " + std::to_string(n->ticks) + " times in a frame, running: " +
                     std::to_string(n->isRunning()));
    }
}

// Random trees, changed from every callback (entering, before and after
// CCNode's own step, the end of entering, exiting, cleaning up, the
// per-frame update, an action's step) and from outside; after each frame the
// whole forest is checked, and a quiet frame shows which updates tick.
TEST_F(NodeTreeChangeTest, RandomTreesChangedFromEveryCallbackStayConsistent)
{
    constexpr unsigned kSeeds = 60;
    constexpr int kFrames = 24;
    int broken = 0;
    for (unsigned seed = 1; seed <= kSeeds; ++seed) {
        Forest forest(seed);
        for (int i = 0; i < 3; ++i) forest.roots.push_back(ForestNode::make(&forest, true));
        // Parents are drawn from the nodes made so far, so the 18 nodes can form trees of
        // differing depth below the three roots.
        for (int i = 0; i < 18; ++i) {
            CCNode* to = forest.anyNode();
            to->addChild(ForestNode::make(&forest), forest.z());
        }
        for (int i = 0; i < 2; ++i) {
            forest.roots[i]->shouldRun = true;
            forest.roots[i]->onEnter();
            forest.roots[i]->onEnterTransitionDidFinish();
        }
        // Drops the pool's references, so that a removal during the frames can be the one that
        // destroys a node.
        ReleasePool::drain();

        forest.run([&] {
            for (int frame = 0; frame < kFrames && forest.faults.empty(); ++frame) {
                forest.frame = "seed " + std::to_string(seed) + ", frame " + std::to_string(frame);
                forest.quiet = false;
                forest.budget = 40;
                for (int i = 0; i < 3; ++i) {
                    if (ForestNode* n = forest.anyMember()) {
                        RefPtr<ForestNode> held(n);
                        forest.deed(n);
                    }
                }
                ForestNode* third = forest.roots[2];
                // About one frame in three flips the third root. Cleaning up on a coin toss means
                // its nodes enter again sometimes with their old updates and actions and sometimes
                // without.
                if (forest.rng() % 3 == 0) {
                    third->shouldRun = !third->shouldRun;
                    if (third->shouldRun) {
                        third->onEnter();
                        third->onEnterTransitionDidFinish();
                    } else {
                        third->onExit();
                        if (forest.coin()) third->cleanup();
                    }
                }
                CCScheduler::sharedScheduler()->tick(1 / 60.0f);
                ReleasePool::drain();

                // With no deed in this second tick, no node enters or leaves midway, so each tick
                // count has to match the node's running state exactly.
                forest.quiet = true;
                for (ForestNode* n : forest.live) n->ticks = 0;
                CCScheduler::sharedScheduler()->tick(1 / 60.0f);
                forest.check();
            }
        });
        if (forest.broke()) ++broken;

        for (const RefPtr<ForestNode>& r : forest.roots) {
            // The third root may be idle, and an exit without an enter would be noted as a fault.
            if (r->isRunning()) r->onExit();
            r->cleanup();
            r->removeAllChildrenWithCleanup(true);
        }
        // These references keep the roots alive, so they must go before the forest is asked
        // whether every node is gone.
        forest.roots.clear();
        forest.expectAllGone();
    }
    EXPECT_EQ(broken, 0) << broken << " of " << kSeeds << " seeds broke";
}

}  // namespace
