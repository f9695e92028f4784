/*
 * Tests how CCNode keeps its children in order, draws them, passes life cycle calls down the tree
 * and survives changes made from inside its own callbacks. TraceNode subclasses write "name.event"
 * strings into a Trace owned by the test, so most tests build a small tree, clear the trace, make
 * one call and compare the recorded order. Timers, updates and actions are observed through
 * counters and driven by ticking the shared CCScheduler by hand, which is why tests that register
 * them end by exiting and cleaning up their nodes. ReleasePool::drain() is called wherever a test
 * depends on who still owns a node, because new nodes are also held by the pool until then.
 */
#include "NodeTestSupport.h"

#include "AssertionTestSupport.h"
#include "CCGridBase.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

using namespace node_test;

namespace {

using Trace = std::vector<std::string>;

// Casts each child to TraceNode without a check and dereferences the children array, which is null
// until the first addChild. Call it only on a parent that has had a child added and holds nothing
// but TraceNodes.
std::vector<std::string> childNames(CCNode* parent)
{
    std::vector<std::string> names;
    for (Object* o : *parent->children()) names.push_back(static_cast<TraceNode*>(o)->name());
    return names;
}

class NodeChildrenTest : public NodeFixture {};

// Insertion puts a child after the siblings of equal or lower z and before the first of a greater
// z. In the last case a(-100) b(100) c(0) d(0) e(-100) are added in turn: c and d go in front of
// b, and e goes behind a but in front of c, giving a e c d b.
TEST_F(NodeChildrenTest, ChildrenSortByZThenArrival)
{
    struct Case {
        const char* what;
        std::vector<int> zs;                  // children a, b, c... added with these z
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"equal z keep arrival order, lower z first", {0, 0, -1, 0}, {"c", "a", "b", "d"}},
        {"ascending", {-5, 0, 7}, {"a", "b", "c"}},
        {"descending", {7, 0, -5}, {"c", "b", "a"}},
        {"insert between bands", {-100, 100, 0, 0, -100}, {"a", "e", "c", "d", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefPtr<CCNode> parent = CCNode::node<CCNode>();
        // The name comes from the index, so expected lists can be written in letters: index 0 is
        // "a", index 3 is "d".
        for (size_t i = 0; i < c.zs.size(); ++i)
            parent->addChild(TraceNode::make(nullptr, std::string(1, char('a' + i))), c.zs[i]);
        EXPECT_EQ(childNames(parent), c.expected);
    }
}

// A child's z changed in place (a depth set after it was added) leaves the
// list out of z order; a child added then goes before the first child of a
// greater z, as a walk from the front finds it, and once the list is back
// in order the next one is placed by its z again.
TEST_F(NodeChildrenTest, AZChangedInPlaceKeepsTheWalkFromTheFront)
{
    RefPtr<CCNode> parent = CCNode::node<CCNode>();
    TraceNode* b = TraceNode::make(nullptr, "b");
    TraceNode* d = TraceNode::make(nullptr, "d");
    parent->addChild(TraceNode::make(nullptr, "a"), 0);
    parent->addChild(b, 5);
    parent->addChild(TraceNode::make(nullptr, "c"), 10);
    parent->addChild(TraceNode::make(nullptr, "e"), 30);
    // Writes the z without telling the parent, so b keeps its slot while its value no longer fits
    // there.
    b->_setZOrder(20);  // a0 b20 c10 e30
    // The first z above 15 seen from the front is b's 20, so d lands before b. A search from the
    // back would stop at c's 10 and place d after c, which is the difference this step pins down.
    parent->addChild(d, 15);
    EXPECT_EQ(childNames(parent), (std::vector<std::string>{"a", "d", "b", "c", "e"}));
    // With b taken out the list is a0 d15 c10 e30. The first z above 5 is d's, so b goes back in
    // right after a, although c, with a lower z than d, stands further on.
    parent->reorderChild(b, 5);  // a0 b5 d15 c10 e30: still out of order
    EXPECT_EQ(childNames(parent), (std::vector<std::string>{"a", "b", "d", "c", "e"}));
    parent->reorderChild(d, 12);  // a0 b5 c10 d12 e30: in order again
    EXPECT_EQ(childNames(parent), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    // In an ordered list, 7 goes between b5 and c10. The next insert, at 10, equals c's z and so
    // goes behind c and before d12.
    parent->addChild(TraceNode::make(nullptr, "f"), 7);
    parent->addChild(TraceNode::make(nullptr, "g"), 10);
    EXPECT_EQ(childNames(parent), (std::vector<std::string>{"a", "b", "f", "c", "g", "d", "e"}));
}

// Covers the three forms of addChild: with the child alone it keeps its z and tag, with a z it
// keeps only its tag, and with both arguments it takes both from the call.
TEST_F(NodeChildrenTest, AddChildVariantsTakeChildsOwnZAndTag)
{
    RefPtr<CCNode> parent = CCNode::node<CCNode>();
    TraceNode* a = TraceNode::make(nullptr, "a");
    a->setTag(7);
    a->_setZOrder(3);
    parent->addChild(a);
    EXPECT_EQ(a->zOrder(), 3);
    EXPECT_EQ(a->tag(), 7);
    EXPECT_EQ(a->parent(), parent.get());

    TraceNode* b = TraceNode::make(nullptr, "b");
    b->setTag(8);
    parent->addChild(b, -2);
    EXPECT_EQ(b->zOrder(), -2);
    EXPECT_EQ(b->tag(), 8);

    TraceNode* c = TraceNode::make(nullptr, "c");
    parent->addChild(c, 1, 9);
    EXPECT_EQ(c->tag(), 9);
    // The three z values in play are now b -2, c 1 and a 3, so the order is the reverse of what
    // arrival alone would suggest for a and c.
    EXPECT_EQ(childNames(parent), (std::vector<std::string>{"b", "c", "a"}));
    // Pins the size of the storage as well as its contents: the array reports room for four while
    // it holds three.
    EXPECT_EQ(parent->children()->capacity(), 4u);
}

// A reorder acts like taking the child out and adding it again at the new z, so even a reorder to
// its own z changes its place: a(0) b(0) becomes b a. Parent, tag and reference count have to come
// through unchanged.
TEST_F(NodeChildrenTest, ReorderGoesAfterSiblingsOfItsNewZ)
{
    struct Case {
        const char* what;
        char child;
        int z;
        std::vector<std::string> expected;
    };
    // Start: a(0) b(0) c(5) d(5)
    const Case cases[] = {
        {"to a z held by two siblings", 'a', 5, {"b", "c", "d", "a"}},
        {"to its own z moves behind equals", 'a', 0, {"b", "a", "c", "d"}},
        {"to the front", 'd', -1, {"d", "a", "b", "c"}},
        {"between", 'c', 2, {"a", "b", "c", "d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefPtr<CCNode> parent = CCNode::node<CCNode>();
        const int zs[] = {0, 0, 5, 5};
        // Tags are the index plus one, so a to d carry 1 to 4 and the child can be found again
        // from its letter alone.
        for (int i = 0; i < 4; ++i) parent->addChild(TraceNode::make(nullptr, std::string(1, char('a' + i))), zs[i], i + 1);
        CCNode* child = parent->getChildByTag(c.child - 'a' + 1);
        // Moving a child within the array must balance its retains and releases. One release too
        // many could free the child while it is listed, and one retain too many would keep it
        // alive after its removal.
        const unsigned before = child->retainCount();
        parent->reorderChild(child, c.z);
        EXPECT_EQ(childNames(parent), c.expected);
        EXPECT_EQ(child->zOrder(), c.z);
        EXPECT_EQ(child->parent(), parent.get());
        EXPECT_EQ(child->tag(), c.child - 'a' + 1);
        EXPECT_EQ(child->retainCount(), before);
    }
}

// The check for membership has to come before any change: if the new z were written first, the
// stranger would end up at z 1 in a list that still has it placed for 3.
TEST_F(NodeChildrenTest, ReorderingANodeThatIsNotAChildLeavesBothListsAlone)
{
    RefPtr<CCNode> parent = CCNode::node<CCNode>();
    RefPtr<CCNode> other = CCNode::node<CCNode>();
    TraceNode* stranger = TraceNode::make(nullptr, "s");
    other->addChild(stranger, 3);
    // Taken after the add, so it includes the reference of the other parent and any the pool still
    // holds. Only a change from here on counts.
    const unsigned held = stranger->retainCount();

    parent->reorderChild(stranger, 1);  // no children array yet
    EXPECT_EQ(parent->children(), nullptr);

    parent->addChild(TraceNode::make(nullptr, "a"), 0);
    parent->reorderChild(stranger, 1);  // an array, but not ours
    EXPECT_EQ(childNames(parent), (std::vector<std::string>{"a"}));
    EXPECT_EQ(childNames(other), (std::vector<std::string>{"s"}));
    EXPECT_EQ(stranger->zOrder(), 3);
    EXPECT_EQ(stranger->parent(), other.get());
    EXPECT_EQ(stranger->retainCount(), held);
}

// Tags need not be unique. Both children carry tag 1, and the one at z 2 is found although it was
// added second, because the lookup follows the list order and not the order of arrival.
TEST_F(NodeChildrenTest, GetChildByTagFindsTheFirstInZOrder)
{
    RefPtr<CCNode> parent = CCNode::node<CCNode>();
    EXPECT_EQ(parent->getChildByTag(1), nullptr);  // no children array yet
    TraceNode* later = TraceNode::make(nullptr, "later");
    TraceNode* earlier = TraceNode::make(nullptr, "earlier");
    parent->addChild(later, 5, 1);
    parent->addChild(earlier, 2, 1);
    EXPECT_EQ(parent->getChildByTag(1), earlier);
    EXPECT_EQ(parent->getChildByTag(2), nullptr);
}

// Removal by pointer and by tag must look only at the parent's own list. A child of another node,
// a null pointer and a tag that isn't held are accepted silently, unlike the invalid tag, which
// asserts.
TEST_F(NodeChildrenTest, RemovingNonChildrenOrUnknownTagsDoesNothing)
{
    RefPtr<CCNode> parent = CCNode::node<CCNode>();
    RefPtr<CCNode> other = CCNode::node<CCNode>();
    TraceNode* child = TraceNode::make(nullptr, "c");
    other->addChild(child, 0, 4);
    parent->removeChild(nullptr, true);
    parent->removeChild(child, true);  // not ours, and we have no array yet
    // Gives the parent an array with one entry, so the next removal has to search a real list and
    // come back empty-handed, where the one before met no array at all.
    parent->addChild(CCNode::node<CCNode>());
    parent->removeChild(child, true);  // not ours
    parent->removeChildByTag(4, true);
    EXPECT_EQ(child->parent(), other.get());
    EXPECT_EQ(other->children()->count(), 1u);
    EXPECT_EQ(parent->children()->count(), 1u);

    // The same tag does work on the node that owns the child. The array stays allocated after its
    // last entry has gone, so count() can still be called.
    other->removeChildByTag(4, false);
    EXPECT_EQ(other->children()->count(), 0u);
}

// A child can outlive its parent when something else holds it, so the parent has to clear the
// child's back pointer as it is destroyed.
TEST_F(NodeChildrenTest, DestroyedParentLeavesNoDanglingParentPointer)
{
    RefPtr<CCNode> child = CCNode::node<CCNode>();
    {
        RefPtr<CCNode> parent = CCNode::node<CCNode>();
        parent->addChild(child);
        // Lets go of the pool's references. Without this the pool would keep the parent alive past
        // the closing brace and the null check below would look at a living parent.
        ReleasePool::drain();
        EXPECT_EQ(child->parent(), parent.get());
    }
    EXPECT_EQ(child->parent(), nullptr);
    // The one reference left is the local RefPtr's, which shows that the dying parent released its
    // own.
    EXPECT_EQ(child->retainCount(), 1u);
}

// Each row holds a call and the assertion text it must raise. The calls share one parent, so they
// run in table order, and the scale row comes last because it leaves the parent with unequal
// scales.
TEST_F(NodeChildrenTest, MisuseFailsWithItsMessage)
{
    RefPtr<CCNode> parent = CCNode::node<CCNode>();
    RefPtr<CCNode> child = CCNode::node<CCNode>();
    parent->addChild(child);
    struct Case {
        const char* message;
        // Kept as a callable so that the call runs inside expectAssertion and not while the table
        // is being built.
        std::function<void()> call;
    };
    // The NaN row guards the form of the interval check. NaN compares false with everything, so a
    // test for "less than zero" would let it through, while a test for "not at least zero" catches
    // it just as it catches -0.5.
    const Case cases[] = {
        {"Argument must be non-nil", [&] { parent->addChild(nullptr, 0, 1); }},
        {"Argument must be non-nil", [&] { parent->addChild(nullptr, 0); }},
        {"Argument must be non-nil", [&] { parent->addChild(nullptr); }},
        {"child already added. It can't be added again", [&] { parent->addChild(child); }},
        {"Child must be non-nil", [&] { parent->reorderChild(nullptr, 1); }},
        {"Invalid tag", [&] { parent->getChildByTag(kCCNodeTagInvalid); }},
        {"Invalid tag", [&] { parent->removeChildByTag(kCCNodeTagInvalid, true); }},
        {"Invalid tag", [&] { parent->stopActionByTag(kCCNodeTagInvalid); }},
        {"Invalid tag", [&] { parent->getActionByTag(kCCNodeTagInvalid); }},
        {"Argument must be non-nil", [&] { parent->runAction(nullptr); }},
        {"Argument must be non-nil", [&] { parent->schedule(SEL_SCHEDULE()); }},
        {"Arguemnt must be positive", [&] { parent->schedule(CC_SELECTOR(&CCNode::update), -0.5f); }},
        {"Arguemnt must be positive",
         [&] { parent->schedule(CC_SELECTOR(&CCNode::update), std::numeric_limits<float>::quiet_NaN()); }},
        {"CCNode#scale. ScaleX != ScaleY. Don't know which one to return",
         [&] {
             // A fresh node has equal scales on both axes, so one of them has to be changed before
             // scale() has no single value to return.
             parent->setScaleX(2);
             (void)parent->scale();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        expectAssertion(c.call, c.message);
    }
    // The failed adds must have left the list as it was: the one child from the setup, neither
    // doubled nor joined by a null entry.
    EXPECT_EQ(parent->children()->count(), 1u);
}

// ---- visit ---------------------------------------------------------------

class NodeVisitTest : public NodeFixture {};

// The parent's hooks split its children into four bands: before back, between draw and middle,
// between middle and front, and between front and cliff. Each child completes its whole own
// sequence at its place, so the parent's hooks are never mixed into the middle of a child's.
TEST_F(NodeVisitTest, ChildrenAreDrawnBetweenTheHooksByBand)
{
    struct Case {
        const char* what;
        std::vector<int> zs;
        Trace expected;
    };
    const Case cases[] = {
        {"the worked example: -60 -10 0 5 120",
         {-60, -10, 0, 5, 120},
         {"p.visit", "p.transform", "z-60.visit", "z-60.transform", "z-60.back", "z-60.draw", "z-60.middle",
          "z-60.front", "z-60.cliff", "p.back", "p.draw", "z-10.visit", "z-10.transform", "z-10.back", "z-10.draw",
          "z-10.middle", "z-10.front", "z-10.cliff", "p.middle", "z0.visit", "z0.transform", "z0.back", "z0.draw",
          "z0.middle", "z0.front", "z0.cliff", "z5.visit", "z5.transform", "z5.back", "z5.draw", "z5.middle",
          "z5.front", "z5.cliff", "p.front", "z120.visit", "z120.transform", "z120.back", "z120.draw",
          "z120.middle", "z120.front", "z120.cliff", "p.cliff"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Trace trace;
        RefPtr<TraceNode> p = TraceNode::make(&trace, "p");
        // Names each child after its z, so the expected trace shows directly which band a child
        // was drawn in.
        for (int z : c.zs) p->addChild(TraceNode::make(&trace, "z" + std::to_string(z)), z);
        p->visit();
        EXPECT_EQ(trace, c.expected);
    }
}

// Only the children's visits and the parent's hooks, for the band limits.
TEST_F(NodeVisitTest, BandLimitsAtMinus51Minus1And99)
{
    struct Case {
        int z;
        Trace expected;
    };
    // Limits are tested in pairs of neighbours: -51 is drawn before back and -50 after draw, -1
    // before middle and 0 after it, 99 before front and 100 after it. The values -1000 and the
    // largest int show that the outer bands have no far end.
    const Case cases[] = {
        {-1000, {"c", "p.back", "p.draw", "p.middle", "p.front", "p.cliff"}},
        {-51, {"c", "p.back", "p.draw", "p.middle", "p.front", "p.cliff"}},
        {-50, {"p.back", "p.draw", "c", "p.middle", "p.front", "p.cliff"}},
        {-1, {"p.back", "p.draw", "c", "p.middle", "p.front", "p.cliff"}},
        {0, {"p.back", "p.draw", "p.middle", "c", "p.front", "p.cliff"}},
        {99, {"p.back", "p.draw", "p.middle", "c", "p.front", "p.cliff"}},
        {100, {"p.back", "p.draw", "p.middle", "p.front", "c", "p.cliff"}},
        {std::numeric_limits<int>::max(), {"p.back", "p.draw", "p.middle", "p.front", "c", "p.cliff"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        Trace trace;
        RefPtr<TraceNode> p = TraceNode::make(&trace, "p");
        p->addChild(TraceNode::make(&trace, "c"), c.z);
        p->visit();
        // Reduces the trace to what the band limits are about: the child's seven entries shrink to
        // one "c", and the parent's visit and transform are dropped since they come first whatever
        // the z.
        Trace seen;
        for (const std::string& s : trace)
            if (s == "c.visit") seen.push_back("c");
            else if (s.rfind("p.", 0) == 0 && s != "p.visit" && s != "p.transform") seen.push_back(s);
        EXPECT_EQ(seen, c.expected);
    }
}

// A node that never had children has no array, while one that lost them all has an empty one. Both
// states must give the same drawing sequence.
TEST_F(NodeVisitTest, WithoutChildrenOrAfterRemovingAllTheHooksRunInOrder)
{
    const Trace expected = {"p.visit", "p.transform", "p.back", "p.draw", "p.middle", "p.front", "p.cliff"};
    Trace trace;
    RefPtr<TraceNode> p = TraceNode::make(&trace, "p");
    p->visit();
    EXPECT_EQ(trace, expected);

    // The two z values lie in the first and last bands, so a leftover entry on either side of the
    // hooks would be drawn.
    p->addChild(TraceNode::make(nullptr, "a"), -60);
    p->addChild(TraceNode::make(nullptr, "b"), 200);
    p->removeAllChildrenWithCleanup(true);
    ASSERT_NE(p->children(), nullptr);
    EXPECT_EQ(p->children()->count(), 0u);
    trace.clear();
    p->visit();
    EXPECT_EQ(trace, expected);
}

// Visibility is checked inside visit(), after the call has been made. That is why the hidden node
// still records its visit but no transform, no hook and nothing from its children.
TEST_F(NodeVisitTest, AnInvisibleNodeSkipsItsHooksAndSubtree)
{
    Trace trace;
    RefPtr<TraceNode> root = TraceNode::make(&trace, "root");
    TraceNode* hidden = TraceNode::make(&trace, "hidden");
    // One child is drawn before the node's hooks and one among them, so both walks over the
    // children have to be skipped.
    hidden->addChild(TraceNode::make(&trace, "inner"), -60);
    hidden->addChild(TraceNode::make(&trace, "inner2"), 5);
    root->addChild(hidden, 0);
    hidden->setVisible(false);
    root->visit();
    EXPECT_EQ(trace, (Trace{"root.visit", "root.transform", "root.back", "root.draw", "root.middle",
                            "hidden.visit", "root.front", "root.cliff"}));

    trace.clear();
    root->setVisible(false);
    root->visit();
    EXPECT_EQ(trace, (Trace{"root.visit"}));
}

// A grid switched on redirects the node's drawing: the grid wraps it and the
// ancestors' transforms are applied again from the root.
class FakeGrid : public CCGridBase {
public:
    explicit FakeGrid(Trace* trace) : trace_(trace) {}
    // Asked at visit time, so a test can switch an attached grid on and off between two visits.
    bool active() const override { return active_; }
    void beforeDraw() override { trace_->push_back("grid.before"); }
    void afterDraw(CCNode* target) override
    {
        // Recording the target's name shows which node was handed over. The cast means this grid
        // may only be set on a TraceNode.
        trace_->push_back("grid.after:" + static_cast<TraceNode*>(target)->name());
    }
    bool active_ = true;

private:
    Trace* trace_;
};

// Drawing through a grid starts from a fresh transform, so the node has to apply root, mid and
// then leaf, outermost first, between the grid's two calls.
TEST_F(NodeVisitTest, AnActiveGridWrapsTheDrawingAndReappliesAncestors)
{
    Trace trace;
    RefPtr<TraceNode> root = TraceNode::make(&trace, "root");
    TraceNode* mid = TraceNode::make(&trace, "mid");
    TraceNode* leaf = TraceNode::make(&trace, "leaf");
    root->addChild(mid);
    mid->addChild(leaf);
    RefPtr<FakeGrid> grid = autoreleased(new FakeGrid(&trace));
    leaf->setGrid(grid);
    EXPECT_EQ(leaf->grid(), grid.get());

    // Visits the leaf directly. Neither ancestor is visited, so their transforms in the trace can
    // come only from the grid's path.
    leaf->visit();
    EXPECT_EQ(trace, (Trace{"leaf.visit", "grid.before", "root.transform", "mid.transform", "leaf.transform",
                            "leaf.back", "leaf.draw", "leaf.middle", "leaf.front", "leaf.cliff", "grid.after:leaf"}));

    trace.clear();
    // An attached but inactive grid must behave as if there were none: the leaf applies its own
    // transform alone, and the grid records nothing.
    grid->active_ = false;
    leaf->visit();
    EXPECT_EQ(trace, (Trace{"leaf.visit", "leaf.transform", "leaf.back", "leaf.draw", "leaf.middle", "leaf.front",
                            "leaf.cliff"}));
    leaf->setGrid(nullptr);
    EXPECT_EQ(leaf->grid(), nullptr);
}

// A node that takes itself out of its parent while it is being drawn.
class SelfRemovingDrawNode : public TraceNode {
public:
    // Notes the draw first, because the removal may give up the last reference that the parent
    // held on this node.
    void draw() override
    {
        note("draw");
        removeFromParentAndCleanup(true);
    }
};

// During the walk the parent's list shrinks under it and the child being drawn loses its owner.
// The child has to stay alive until its own visit returns, and the parent's walk has to stay
// within the shorter list.
TEST_F(NodeVisitTest, ANodeRemovingItselfWhileDrawnIsNotFreedMidCall)
{
    Trace trace;
    RefPtr<TraceNode> p = TraceNode::make(&trace, "p");
    // This node is given no trace, so its own visit is absent from the expected lists. Only its
    // child "inner" shows that its visit went on.
    SelfRemovingDrawNode* self = SelfRemovingDrawNode::node<SelfRemovingDrawNode>();
    // At z 200 this child is drawn after the front hook, well after draw() has removed the node.
    // Its visit in the trace proves the node was still usable by then.
    self->addChild(TraceNode::make(&trace, "inner"), 200);
    p->addChild(TraceNode::make(&trace, "a"), -60);
    p->addChild(self, -60);
    p->addChild(TraceNode::make(&trace, "b"), 5);
    ReleasePool::drain();  // only the parent holds it now
    // The slots are a 0, self 1 and b 2. After the removal b sits in slot 1 while the walk moves
    // on to slot 2, which is now past the end.
    p->visit();
    EXPECT_EQ(p->children()->count(), 2u);
    // The walk never goes back, so the sibling that moved into the freed
    // slot waits for the next frame.
    auto visits = [&trace] {
        Trace v;
        for (const std::string& s : trace)
            if (s.find(".visit") != std::string::npos) v.push_back(s);
        return v;
    };
    EXPECT_EQ(visits(), (Trace{"p.visit", "a.visit", "inner.visit"}));
    trace.clear();
    p->visit();
    EXPECT_EQ(visits(), (Trace{"p.visit", "a.visit", "b.visit"}));
}

// ---- life cycle ----------------------------------------------------------

class NodeLifecycleTest : public NodeFixture {};

// All four calls reach the parent before its children and finish a child's subtree before the next
// sibling: a1 comes between a and b. Exit and cleanup follow this same order and aren't reversed.
TEST_F(NodeLifecycleTest, EnterAndExitReachTheSubtreeInOrder)
{
    Trace trace;
    RefPtr<TraceNode> root = TraceNode::make(&trace, "root");
    TraceNode* a = TraceNode::make(&trace, "a");
    a->addChild(TraceNode::make(&trace, "a1"));
    root->addChild(a);
    root->addChild(TraceNode::make(&trace, "b"));

    // The root has no parent to enter it, so the test makes the calls itself, in the order enter,
    // finish, exit, cleanup.
    root->onEnter();
    EXPECT_EQ(trace, (Trace{"root.enter", "a.enter", "a1.enter", "b.enter"}));
    EXPECT_TRUE(root->isRunning());
    EXPECT_TRUE(a->isRunning());

    trace.clear();
    root->onEnterTransitionDidFinish();
    EXPECT_EQ(trace, (Trace{"root.finish", "a.finish", "a1.finish", "b.finish"}));

    trace.clear();
    root->onExit();
    EXPECT_EQ(trace, (Trace{"root.exit", "a.exit", "a1.exit", "b.exit"}));
    EXPECT_FALSE(root->isRunning());
    EXPECT_FALSE(a->isRunning());

    trace.clear();
    root->cleanup();
    EXPECT_EQ(trace, (Trace{"root.cleanup", "a.cleanup", "a1.cleanup", "b.cleanup"}));
}

// A node with a timer, a per-frame update and an action, all counted.
class BusyNode : public TraceNode {
public:
    // Sets the name and trace after creation because node<>() takes no arguments, then registers
    // all three kinds of callback. The node isn't running at this point, so none of them may fire
    // until it enters a running parent.
    static BusyNode* make(Trace* trace, const std::string& name)
    {
        BusyNode* n = BusyNode::node<BusyNode>();
        n->trace_ = trace;
        n->name_ = name;
        n->action = CountingAction::make();
        n->runAction(n->action);
        n->scheduleUpdate();
        n->schedule(CC_SELECTOR(&BusyNode::tick));
        return n;
    }
    void update(float) override { ++updates; }
    void tick(float) { ++ticks; }

    // Not an owning pointer: once a cleanup has made the manager drop the action, it must not be
    // read any more.
    CountingAction* action = nullptr;  // held by the action manager
    int updates = 0;
    int ticks = 0;
};

// Crosses a running or idle parent with removal with or without cleanup. Enter, finish and exit
// depend only on the parent running, while cleanup depends only on the flag and is sent even to a
// node that never entered.
TEST_F(NodeLifecycleTest, AddingAndRemovingSendsLifecycleAndPausesCallbacks)
{
    struct Case {
        const char* what;
        bool parentRunning;
        bool cleanup;
        Trace onAdd;
        Trace onRemove;
        bool runsWhileChild;
        // Paused actions still count as running ones here, so a removal without cleanup leaves 1
        // and one with cleanup leaves 0.
        int actionsAfterRemoval;
    };
    const Case cases[] = {
        {"running parent, cleanup", true, true, {"c.enter", "c.finish"}, {"c.exit", "c.cleanup"}, true, 0},
        {"running parent, no cleanup", true, false, {"c.enter", "c.finish"}, {"c.exit"}, true, 1},
        {"idle parent, cleanup", false, true, {}, {"c.cleanup"}, false, 0},
        {"idle parent, no cleanup", false, false, {}, {}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Trace trace;
        RefPtr<CCNode> parent = CCNode::node<CCNode>();
        // Has to come before the add: a parent that is already running passes both enter and
        // finish to the new child, which is what the first two rows expect.
        if (c.parentRunning) parent->onEnter();
        RefPtr<BusyNode> child = BusyNode::make(&trace, "c");
        CCScheduler* scheduler = CCScheduler::sharedScheduler();

        // Registered paused while the node is out of the running scene.
        scheduler->tick(0.1f);
        EXPECT_EQ(child->action->steps + child->updates + child->ticks, 0);

        parent->addChild(child);
        EXPECT_EQ(trace, c.onAdd);
        EXPECT_EQ(child->isRunning(), c.parentRunning);
        scheduler->tick(0.1f);
        scheduler->tick(0.1f);
        const int expected = c.runsWhileChild ? 2 : 0;
        EXPECT_EQ(child->action->steps, expected);
        EXPECT_EQ(child->updates, expected);
        // The action and the update must hit both ticks exactly. The timer is given leeway and may
        // fire once or twice in the same two ticks, since a new timer can spend its first tick on
        // starting.
        EXPECT_GE(child->ticks, c.runsWhileChild ? 1 : 0);
        EXPECT_LE(child->ticks, expected);

        trace.clear();
        // Counts taken just before the removal. Whatever happens on later ticks is measured
        // against them, so the timer's leeway does not matter from here on.
        const int steps = child->action->steps, updates = child->updates, ticks = child->ticks;
        parent->removeChild(child, c.cleanup);
        EXPECT_EQ(trace, c.onRemove);
        EXPECT_EQ(child->parent(), nullptr);
        EXPECT_FALSE(child->isRunning());
        EXPECT_EQ(child->numberOfRunningActions(), c.actionsAfterRemoval);
        // Cleanup has removed the action from the manager, so the pointer may lead to a freed
        // object. Clearing it makes the step check below skip it.
        if (c.actionsAfterRemoval == 0) child->action = nullptr;
        scheduler->tick(0.1f);
        if (child->action) {
            EXPECT_EQ(child->action->steps, steps);
        }
        EXPECT_EQ(child->updates, updates);
        EXPECT_EQ(child->ticks, ticks);

        // Kept but paused without cleanup: entering again resumes them.
        if (!c.cleanup) {
            RefPtr<CCNode> running = CCNode::node<CCNode>();
            running->onEnter();
            running->addChild(child);
            scheduler->tick(0.1f);
            EXPECT_EQ(child->action->steps, steps + 1);
            EXPECT_EQ(child->updates, updates + 1);
            // Removed with cleanup this time, because the shared scheduler outlives the case and
            // would otherwise keep this node's callbacks for the next one.
            running->removeChild(child, true);
            running->onExit();
        }
        if (c.parentRunning) parent->onExit();
    }
}

// A parent that enters passes on enter alone, so the child records no finish here, unlike a child
// added to a parent that is already running.
TEST_F(NodeLifecycleTest, ParentEnteringResumesChildrenAddedWhileIdle)
{
    Trace trace;
    RefPtr<CCNode> parent = CCNode::node<CCNode>();
    BusyNode* child = BusyNode::make(&trace, "c");
    parent->addChild(child);
    CCScheduler::sharedScheduler()->tick(0.1f);
    EXPECT_EQ(child->action->steps, 0);

    parent->onEnter();
    EXPECT_EQ(trace, (Trace{"c.enter"}));
    CCScheduler::sharedScheduler()->tick(0.1f);
    EXPECT_EQ(child->action->steps, 1);
    EXPECT_EQ(child->updates, 1);

    parent->pauseSchedulerAndActions();  // the parent's own pause leaves the child running
    child->pauseSchedulerAndActions();
    // Separates a pause from a removal: the action stays at 1 during the pause and goes on to 2
    // after the resume, without being run again.
    CCScheduler::sharedScheduler()->tick(0.1f);
    EXPECT_EQ(child->action->steps, 1);
    child->resumeSchedulerAndActions();
    CCScheduler::sharedScheduler()->tick(0.1f);
    EXPECT_EQ(child->action->steps, 2);

    // Exit only pauses. It takes the cleanup, passed on to the child, to empty its list of
    // actions.
    parent->onExit();
    parent->cleanup();
    EXPECT_EQ(child->numberOfRunningActions(), 0);
}

// The steps of a node's life cycle that walk its children.
enum Phase { Enter, Finish, Exit, Cleanup };

// A traced node that does something of its own after each of those steps.
class WalkStepNode : public TraceNode {
public:
    // The base call comes first in all four overrides, so the node's own state and subtree have
    // completed the step before it changes anything around it.
    void onEnter() override
    {
        TraceNode::onEnter();
        meddle(Enter);
    }
    void onEnterTransitionDidFinish() override
    {
        TraceNode::onEnterTransitionDidFinish();
        meddle(Finish);
    }
    void onExit() override
    {
        TraceNode::onExit();
        meddle(Exit);
    }
    void cleanup() override
    {
        TraceNode::cleanup();
        meddle(Cleanup);
    }
    // Called after each of the four steps, with the step that has just ended. A deed can trigger
    // further steps, so an override needs its own guard to act only once.
    virtual void meddle(Phase now) = 0;
};

// A child's lifecycle callback that takes its sibling away (or gives its
// parent a new child) changes the children while the parent walks them: the
// walk passes the call only to the children that are still the parent's at
// their turn, and still leaves every child of a running node running.
TEST_F(NodeLifecycleTest, ChildChangingItsSiblingsDuringAWalkKeepsTheTreeConsistent)
{
    // What a does to b, or to its parent, in its callback. The two moves differ in the state of
    // the node that receives b, which decides whether b is entered again.
    enum Deed { RemoveSibling, MoveSiblingToIdle, MoveSiblingToRunning, AddNewChild };
    enum Owner { Parent, Nobody, Other };
    struct Case {
        const char* what;
        Phase phase;
        Deed deed;
        Trace expected;
        bool bRunning;
        Owner bOwner;
    };
    // An exit is sent only to a node that had entered: removed during onEnter, b records just a
    // cleanup, but removed during the finish it records an exit first. In the onEnter row that
    // adds n, n.enter comes after b.enter, so n is reached at its turn in the walk and not at the
    // moment it is added.
    const Case cases[] = {
        {"onEnter removes a later sibling", Enter, RemoveSibling, {"a.enter", "b.cleanup"}, false, Nobody},
        {"onEnter moves a later sibling to an idle node", Enter, MoveSiblingToIdle, {"a.enter"}, false, Other},
        {"onEnter adds a child", Enter, AddNewChild, {"a.enter", "b.enter", "n.enter"}, true, Parent},
        {"onEnterTransitionDidFinish removes a later sibling", Finish, RemoveSibling,
         {"a.finish", "b.exit", "b.cleanup"}, false, Nobody},
        {"onExit removes a later sibling", Exit, RemoveSibling, {"a.exit", "b.exit", "b.cleanup"}, false, Nobody},
        {"onExit moves a later sibling to a running node", Exit, MoveSiblingToRunning,
         {"a.exit", "b.exit", "b.enter", "b.finish"}, true, Other},
        {"cleanup moves a later sibling to an idle node", Cleanup, MoveSiblingToIdle, {"a.cleanup"}, false, Other},
    };
    class Meddler : public WalkStepNode {
    public:
        void meddle(Phase now) override
        {
            // The later cleanup of the test calls this again. In the cleanup row tag 2 would then
            // find nothing, and adding a null sibling asserts, so done is needed to stop a second
            // deed.
            if (now != phase || done || !parent()) return;
            done = true;
            CCNode* sibling = parent()->getChildByTag(2);
            switch (deed) {
            case RemoveSibling: parent()->removeChild(sibling, true); break;
            case MoveSiblingToIdle:
            case MoveSiblingToRunning: {
                // Removal drops the parent's reference, so another one is needed to carry the
                // sibling over to its next parent.
                RefPtr<CCNode> hold(sibling);
                parent()->removeChild(sibling, false);
                other->addChild(sibling);
                break;
            }
            // At z 5 the new child goes behind b at z 1, so it joins the part of the list that the
            // walk has still to reach.
            case AddNewChild: parent()->addChild(TraceNode::make(trace_, "n"), 5, 3); break;
            }
        }
        void traceInto(Trace* trace)
        {
            trace_ = trace;
            name_ = "a";
        }
        Phase phase = Enter;
        Deed deed = RemoveSibling;
        CCNode* other = nullptr;
        bool done = false;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Trace trace;
        RefPtr<CCNode> parent = CCNode::node<CCNode>();
        RefPtr<CCNode> other = CCNode::node<CCNode>();
        if (c.deed == MoveSiblingToRunning) other->onEnter();
        Meddler* a = Meddler::node<Meddler>();
        a->traceInto(&trace);
        a->phase = c.phase;
        a->deed = c.deed;
        a->other = other.get();
        parent->addChild(a, 0, 1);
        RefPtr<TraceNode> b = TraceNode::make(&trace, "b");
        parent->addChild(b, 1, 2);
        // From here on a is held by its parent alone and b by the parent and the local pointer, so
        // the walk can't rely on the pool to keep a removed node alive.
        ReleasePool::drain();

        // Brings the tree to the state that the step under test requires: running for finish and
        // exit, entered and exited again for cleanup. The trace is cleared afterwards, so only the
        // step itself is compared.
        if (c.phase != Enter) parent->onEnter();
        if (c.phase == Cleanup) parent->onExit();
        trace.clear();
        switch (c.phase) {
        case Enter: parent->onEnter(); break;
        case Finish: parent->onEnterTransitionDidFinish(); break;
        case Exit: parent->onExit(); break;
        case Cleanup: parent->cleanup(); break;
        }

        EXPECT_EQ(trace, c.expected);
        EXPECT_EQ(b->isRunning(), c.bRunning);
        // Nobody becomes a null parent. The local reference keeps b readable even in that case.
        CCNode* owner = c.bOwner == Parent ? parent.get() : c.bOwner == Other ? other.get() : nullptr;
        EXPECT_EQ(b->parent(), owner);
        if (c.deed == AddNewChild) {
            // Looked up by tag because the test has no pointer to the node that the callback
            // created.
            CCNode* added = parent->getChildByTag(3);
            ASSERT_NE(added, nullptr);
            EXPECT_TRUE(added->isRunning()) << "a child of a running node was left idle";
        }
        if (parent->isRunning()) parent->onExit();
        if (other->isRunning()) other->onExit();
        parent->cleanup();
        other->cleanup();
    }
}

// A child's callback during a walk of its parent (entering, the end of
// entering, exiting, cleaning up) that takes a sibling away (one the walk has passed or
// one still to come), or the parent itself: every enter is paired with one
// exit, a node is running exactly when its parent runs, and the per-frame
// update of a node taken off the running tree no longer ticks.
TEST_F(NodeLifecycleTest, EveryEnterIsPairedWithOneExitWhateverTheWalkMeets)
{
    enum Deed { Remove, RemoveWithCleanup, MoveToRunning, RemoveTheParent };
    // Unlike the meddler above, this one is armed from outside once the setup is done, so the
    // steps sent during the setup can't set it off.
    class Meddler : public WalkStepNode {
    public:
        void meddle(Phase now) override
        {
            if (!armed || now != phase || !parent()) return;
            armed = false;
            // Read once and kept: after the deed, parent() may give another answer.
            CCNode* p = parent();
            CCNode* sibling = p->getChildByTag(targetTag);
            switch (deed) {
            case Remove: p->removeChild(sibling, false); break;
            case RemoveWithCleanup: p->removeChild(sibling, true); break;
            case MoveToRunning: {
                RefPtr<CCNode> hold(sibling);
                p->removeChild(sibling, false);
                running->addChild(sibling);
                break;
            }
            case RemoveTheParent:
                // The parent may have no parent of its own by the time this runs, for example when
                // it is being taken off the root already.
                if (p->parent()) p->parent()->removeChild(p, false);
                break;
            }
        }
        void traceInto(Trace* trace)
        {
            trace_ = trace;
            name_ = "c2";
        }
        bool armed = false;
        Phase phase = Enter;
        Deed deed = Remove;
        int targetTag = 1;
        CCNode* running = nullptr;
    };
    // The phases and deeds are paired with words only to name the failing combination. With two
    // targets for three of the deeds and one for the last, the loops run 4 x 7 = 28 cases.
    const std::pair<Phase, const char*> phases[] = {{Enter, "onEnter"}, {Finish, "onEnterTransitionDidFinish"},
                                                    {Exit, "onExit"}, {Cleanup, "cleanup"}};
    const std::pair<Deed, const char*> deeds[] = {{Remove, "removes"},
                                                  {RemoveWithCleanup, "removes with cleanup"},
                                                  {MoveToRunning, "moves to a running node"},
                                                  {RemoveTheParent, "takes the parent away"}};
    for (const auto& [phase, phaseName] : phases) {
        for (const auto& [deed, deedName] : deeds) {
            for (const int target : {1, 3}) {
                // Taking the parent away does not depend on the target, so a second round would
                // repeat the first.
                if (deed == RemoveTheParent && target == 3) continue;
                SCOPED_TRACE(std::string("c2's ") + phaseName + " " + deedName +
                             (deed == RemoveTheParent ? "" : target == 1 ? " c1 (walked)" : " c3 (to come)"));
                Trace trace;
                RefPtr<CCNode> root = CCNode::node<CCNode>();
                RefPtr<CCNode> elsewhere = CCNode::node<CCNode>();
                root->onEnter();
                elsewhere->onEnter();
                RefPtr<TraceNode> parent = TraceNode::make(&trace, "p");
                RefPtr<BusyNode> c1 = BusyNode::make(&trace, "c1");
                RefPtr<Meddler> c2 = Meddler::node<Meddler>();
                RefPtr<BusyNode> c3 = BusyNode::make(&trace, "c3");
                c2->traceInto(&trace);
                c2->phase = phase;
                c2->deed = deed;
                c2->targetTag = target;
                c2->running = elsewhere.get();
                // Equal z values keep the order of arrival, which puts c2 in the middle: at its
                // turn c1 has been walked and c3 is still to come.
                parent->addChild(c1, 0, 1);
                parent->addChild(c2, 0, 2);
                parent->addChild(c3, 0, 3);
                ReleasePool::drain();

                // In the enter phase the add is itself the step under test, so it has to wait
                // until c2 is armed. The other phases need a parent that is already running.
                if (phase != Enter) root->addChild(parent);
                c2->armed = true;
                switch (phase) {
                case Enter: root->addChild(parent); break;
                // The add to the running root has already sent one finish. This sends another, now
                // that c2 is armed.
                case Finish: parent->onEnterTransitionDidFinish(); break;
                case Exit: root->removeChild(parent, false); break;
                // A removal with cleanup sends two walks, exit and then cleanup. c2 ignores the
                // first because its phase doesn't match.
                case Cleanup: root->removeChild(parent, true); break;
                }
                // Proves that the deed was carried out. Without this, a case whose callback never
                // came would pass without having tested anything.
                EXPECT_FALSE(c2->armed);
                const int before1 = c1->updates, before3 = c3->updates;
                for (int n = 0; n < 3; ++n) CCScheduler::sharedScheduler()->tick(1 / 60.0f);

                const std::pair<const char*, CCNode*> nodes[] = {
                    {"p", parent.get()}, {"c1", c1.get()}, {"c2", c2.get()}, {"c3", c3.get()}};
                for (const auto& [name, node] : nodes) {
                    SCOPED_TRACE(name);
                    // The name is copied into a string of the lambda's own: C++17 does not let a
                    // lambda capture a structured binding directly, and joining two C strings with
                    // + would not compile.
                    const auto count = [&trace, name = std::string(name)](const char* what) {
                        return std::count(trace.begin(), trace.end(), name + "." + what);
                    };
                    const bool running = node->isRunning();
                    // Holds for any number of moves: a sibling moved to the running node has two
                    // enters and one exit, a removed one has as many exits as enters.
                    EXPECT_EQ(count("enter") - count("exit"), running ? 1 : 0)
                        << count("enter") << " enters, " << count("exit") << " exits";
                    // Also covers nodes left without a parent, which must not be running.
                    EXPECT_EQ(running, node->parent() != nullptr && node->parent()->isRunning())
                        << "running exactly when its parent runs";
                }
                // A node cleaned up has no update any more, wherever it went.
                const auto ticks = [&trace](BusyNode* c) {
                    const bool cleaned = std::count(trace.begin(), trace.end(), c->name() + ".cleanup") > 0;
                    // Running alone isn't enough for the three ticks. When c2 moves c1 during the
                    // cleanup walk, c1 has already been cleaned and gets 0 updates although it
                    // runs again, while c3, moved before its turn, keeps its update and gets 3.
                    return c->isRunning() && !cleaned ? 3 : 0;
                };
                EXPECT_EQ(c1->updates - before1, ticks(c1.get()));
                EXPECT_EQ(c3->updates - before3, ticks(c3.get()));

                for (CCNode* n : {root.get(), elsewhere.get()}) {
                    n->onExit();
                    n->cleanup();
                }
                // A deed may have left these outside both trees, where the cleanup of the roots
                // does not reach them. They are cleaned one by one so that the shared scheduler
                // and the action manager keep nothing for the next case.
                for (CCNode* n : {static_cast<CCNode*>(parent.get()), static_cast<CCNode*>(c1.get()),
                                  static_cast<CCNode*>(c3.get())})
                    n->cleanup();
                root->removeAllChildrenWithCleanup(true);
                elsewhere->removeAllChildrenWithCleanup(true);
                parent->removeAllChildrenWithCleanup(true);
            }
        }
    }
}

// Uses two actions with different tags, so that stopping one by tag and the other by pointer shows
// each call hitting only its own target.
TEST_F(NodeLifecycleTest, ActionShortcutsForwardToTheManager)
{
    RefPtr<CCNode> node = CCNode::node<CCNode>();
    node->onEnter();
    EXPECT_EQ(node->numberOfRunningActions(), 0);
    CountingAction* a = CountingAction::make();
    a->setTag(3);
    CountingAction* b = CountingAction::make();
    b->setTag(4);
    // runAction hands back the action it was given, which lets callers create and run one in a
    // single expression.
    EXPECT_EQ(node->runAction(a), a);
    node->runAction(b);
    EXPECT_EQ(node->numberOfRunningActions(), 2);
    EXPECT_EQ(node->getActionByTag(4), b);
    EXPECT_EQ(node->getActionByTag(5), nullptr);
    node->stopActionByTag(3);
    EXPECT_EQ(node->getActionByTag(3), nullptr);
    node->stopAction(b);
    EXPECT_EQ(node->numberOfRunningActions(), 0);
    node->runAction(CountingAction::make());
    node->stopAllActions();
    EXPECT_EQ(node->numberOfRunningActions(), 0);
    node->onExit();
}

class IntervalNode : public CCNode {
public:
    void tick(float dt)
    {
        ++ticks;
        last = dt;
    }
    int ticks = 0;
    float last = 0;
};

// Timers are identified by node and selector: scheduling the same selector again changes the
// interval of the existing timer and does not add a second one.
TEST_F(NodeLifecycleTest, ScheduleShortcutsForwardToTheScheduler)
{
    RefPtr<IntervalNode> node = IntervalNode::node<IntervalNode>();
    node->onEnter();
    CCScheduler* scheduler = CCScheduler::sharedScheduler();

    node->schedule(CC_SELECTOR(&IntervalNode::tick), 0);  // every frame
    for (int i = 0; i < 3; ++i) scheduler->tick(0.25f);
    const int everyFrame = node->ticks;
    // Three ticks must give at least two firings, which leaves room for a first tick that only
    // starts the timer.
    EXPECT_GE(everyFrame, 2);

    node->schedule(CC_SELECTOR(&IntervalNode::tick), 1.0f);  // the same timer, new interval
    node->ticks = 0;
    // Three ticks of 0.25 add up to 0.75, short of the interval, and the fourth reaches exactly
    // 1.0. A quarter has an exact binary form, so no rounding can shift the firing by a tick.
    for (int i = 0; i < 3; ++i) scheduler->tick(0.25f);
    EXPECT_EQ(node->ticks, 0);
    scheduler->tick(0.25f);
    EXPECT_EQ(node->ticks, 1);

    node->unschedule(SEL_SCHEDULE());  // no name: nothing
    node->unschedule(CC_SELECTOR(&IntervalNode::tick));
    // Eight ticks make two seconds, enough for two more firings if the timer were still there.
    for (int i = 0; i < 8; ++i) scheduler->tick(0.25f);
    EXPECT_EQ(node->ticks, 1);

    node->schedule(CC_SELECTOR(&IntervalNode::tick));
    node->unscheduleAllSelectors();
    // Ticks twice, because a new timer may not fire on its first tick even when it is still
    // registered.
    scheduler->tick(0.25f);
    scheduler->tick(0.25f);
    EXPECT_EQ(node->ticks, 1);
    node->onExit();
}

// ---- removal from inside one's own callback --------------------------------

// Removes itself from its parent, with cleanup, from whichever callback it
// is told to; only the parent holds it, so the removal frees it.
class SelfRemovingNode : public CCNode {
public:
    ~SelfRemovingNode() override
    {
        // Reports through a flag owned by the test, since the node itself can no longer be asked
        // once it is gone. The pointer is optional.
        if (destroyed) *destroyed = true;
    }
    void update(float) override { removeFromParentAndCleanup(true); }
    void timer(float) { removeFromParentAndCleanup(true); }
    bool* destroyed = nullptr;
};

// Removes its own target with cleanup, which also makes the manager drop this action while its
// step is running. Nothing of the action is touched after that call.
class SelfRemovingAction : public CCAction {
public:
    void step(float) override
    {
        CCNode* node = static_cast<CCNode*>(target());
        node->removeFromParentAndCleanup(true);
    }
    // Never done by itself, so the only thing that can end the action is the cleanup of its node.
    bool isDone() const override { return false; }
};

// The scheduler or the action manager is in the middle of a call into the node when its last owner
// lets go. The node has to live until the call returns, be freed afterwards, and leave the
// callbacks of its sibling undisturbed.
TEST_F(NodeLifecycleTest, ANodeRemovingItselfFromItsOwnCallbackIsSafe)
{
    enum Kind { Update, Timer, Action };
    const struct {
        const char* what;
        Kind kind;
    } cases[] = {{"per-frame update", Update}, {"timer", Timer}, {"action step", Action}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RefPtr<CCNode> parent = CCNode::node<CCNode>();
        parent->onEnter();
        bool destroyed = false;
        SelfRemovingNode* node = SelfRemovingNode::node<SelfRemovingNode>();
        node->destroyed = &destroyed;
        parent->addChild(node);
        // A sibling keeps running.
        BusyNode* sibling = BusyNode::make(nullptr, "s");
        parent->addChild(sibling);
        switch (c.kind) {
        case Update: node->scheduleUpdate(); break;
        case Timer: node->schedule(CC_SELECTOR(&SelfRemovingNode::timer)); break;
        case Action: node->runAction(autoreleased(new SelfRemovingAction)); break;
        }
        // Leaves the parent as the node's only owner. With a pool reference remaining, the removal
        // would not put the node's lifetime to the test.
        ReleasePool::drain();
        // Three frames give the timer time to fire even if its first tick only starts it. Draining
        // after each frame releases whatever was kept alive just for that frame.
        for (int i = 0; i < 3; ++i) {
            CCScheduler::sharedScheduler()->tick(0.1f);
            ReleasePool::drain();
        }
        EXPECT_TRUE(destroyed) << "the removed node was kept alive";
        // Stops here if the count is wrong, as the next line needs an entry at index 0.
        ASSERT_EQ(parent->children()->count(), 1u);
        EXPECT_EQ(parent->children()->objectAtIndex(0), sibling);
        // One update and one step per frame, including the frame of the removal: an entry that
        // vanishes from the lists during the pass must not make the pass skip the next one.
        EXPECT_EQ(sibling->updates, 3);
        EXPECT_EQ(sibling->action->steps, 3);
        parent->onExit();
        parent->cleanup();
    }
}

// Here the walk is the one made by removeAllChildrenWithCleanup. The second child leaves during
// the first one's exit, so it must get its exit and cleanup once, from that removal, and the third
// must not be skipped.
TEST_F(NodeLifecycleTest, ChildRemovingASiblingFromOnExitDoesNotDerailTheWalk)
{
    class Remover : public TraceNode {
    public:
        void onExit() override
        {
            TraceNode::onExit();
            if (parent()) parent()->removeChildByTag(2, true);
        }
    };
    Trace trace;
    RefPtr<CCNode> parent = CCNode::node<CCNode>();
    // Created without a trace, so its own exit and cleanup are absent from the expected list.
    Remover* first = Remover::node<Remover>();
    parent->addChild(first, 0, 1);
    parent->addChild(TraceNode::make(&trace, "second"), 0, 2);
    parent->addChild(TraceNode::make(&trace, "third"), 0, 3);
    parent->onEnter();
    trace.clear();
    ReleasePool::drain();
    // The first child's exit triggers the nested removal, which completes both calls for "second"
    // before the outer walk goes on to "third".
    parent->removeAllChildrenWithCleanup(true);
    EXPECT_EQ(trace, (Trace{"second.exit", "second.cleanup", "third.exit", "third.cleanup"}));
    EXPECT_EQ(parent->children()->count(), 0u);
    parent->onExit();
}

} // namespace
