/*
 * Drives a CCMenu with simulated touches and direct calls, and checks which items it selects,
 * activates, lets go and lays out. The fixture builds a running scene in which the menu items and
 * a touch layer below them write to one shared journal, so an expected journal fixes what
 * happened, in what order, and whether a touch was swallowed or passed down. Two table-driven
 * touch tests rebuild the fixture between cases, because a menu carries its children and its
 * remembered selection from one touch to the next. The later tests cover refused calls, layout
 * arithmetic and the passing on of opacity and colour.
 */
#include "InputTestSupport.h"
#include "MenuTestSupport.h"

#include "AssertionTestSupport.h"
#include "CCMenu.h"
#include "HostDevice.h"

#include <functional>

using namespace input_test;
using namespace menu_test;

namespace {

// A touch-enabled layer under the menu: it hears what the menu does not claim.
class LayerBelow : public CCLayer {
public:
    void ccTouchesBegan(const host::TouchSet& t, host::TouchEvent*) override { note("began", t); }
    void ccTouchesMoved(const host::TouchSet& t, host::TouchEvent*) override { note("moved", t); }
    void ccTouchesEnded(const host::TouchSet& t, host::TouchEvent*) override { note("ended", t); }
    void ccTouchesCancelled(const host::TouchSet& t, host::TouchEvent*) override { note("cancelled", t); }
    // Must point at the fixture's journal before a touch arrives, since note() writes through it
    // unchecked.
    Journal* journal = nullptr;

private:
    void note(const char* phase, const host::TouchSet& t)
    {
        // The number is the size of the touch set, not a finger id: finger 2 landing by itself is
        // written as layer.began1.
        journal->push_back(std::string("layer.") + phase + std::to_string(t.size()));
    }
};

// A running scene holding a layer and, above it, a menu of items A and B
// side by side. The window is 480 x 320, the menu's origin at its centre, so
// A covers x 140-240, y 140-180 and B x 290-390, y 140-180 (GL points).
class MenuTest : public InputFixture {
protected:
    void SetUp() override
    {
        InputFixture::SetUp();
        scene = CCNode::node<CCNode>();
        // The scene enters while it is still empty, so the layer and the menu join a running
        // parent and take up touch handling as they are added.
        scene->onEnter();
        layer = LayerBelow::node<LayerBelow>();
        layer->journal = &journal;
        layer->setIsTouchEnabled(true);
        scene->addChild(layer);
        a = TraceItem::make(&journal, "A", CGSizeMake(100, 40), CGPointMake(-50, 0));
        b = TraceItem::make(&journal, "B", CGSizeMake(100, 40), CGPointMake(100, 0));
        menu = CCMenu::menuWithItems<CCMenu>({a, b});
        scene->addChild(menu, 1);
        // Clearing comes last because some tests call TearDown() and SetUp() again in mid-test.
        // Items freed on the way write "freed" to this same journal, and a case has to start from
        // an empty one.
        journal.clear();
    }
    void TearDown() override
    {
        // The scene exits while its children are still attached, so they can give up their touch
        // handlers before the references below are dropped.
        scene->onExit();
        scene = nullptr;
        layer = nullptr;
        menu = nullptr;
        a = b = nullptr;
        InputFixture::TearDown();
    }

    // Declared ahead of the RefPtr members. Members are destroyed in reverse order, so the journal
    // outlives an item whose destructor still writes to it.
    Journal journal;
    RefPtr<CCNode> scene;
    RefPtr<LayerBelow> layer;
    RefPtr<CCMenu> menu;
    // Borrowed pointers: the menu's child list keeps the items alive. A test that frees one of
    // them sets its pointer to null.
    TraceItem* a = nullptr;
    TraceItem* b = nullptr;
};

TEST_F(MenuTest, ANewMenuStandsAtTheWindowCentreAndRegistersAsASwallowingTargetedDelegate)
{
    EXPECT_EQ(menu->position(), CGPointMake(240, 160));
    EXPECT_EQ(menu->contentSize(), CGSizeMake(480, 320));
    EXPECT_FALSE(menu->isRelativeAnchorPoint());
    EXPECT_TRUE(menu->isTouchEnabled());
    EXPECT_EQ(menu->opacity(), 0);
    EXPECT_EQ(menu->color(), ccc3(0, 0, 0));
    EXPECT_EQ(a->zOrder(), 0);
    EXPECT_EQ(b->zOrder(), 1);
    // The cast gives null for a missing handler as well as for one of another kind, so the
    // assertion below catches both.
    auto* handler = dynamic_cast<CCTargetedTouchHandler*>(targetedHandler(menu.get()));
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->priority(), -128);
    EXPECT_TRUE(handler->swallowsTouches());
    EXPECT_EQ(standardHandler(menu.get()), nullptr);

    // The fixture's RefPtr keeps the menu alive after it leaves the scene, so its address can
    // still be used to look for a handler.
    scene->removeChild(menu, true);
    EXPECT_EQ(targetedHandler(menu.get()), nullptr);
}

struct Step {
    // TapFlows also uses 'x', which disables A between two touch events and ignores the finger and
    // the position.
    char phase;  // b began, m moved, e ended, c cancelled
    uint64_t finger;
    float x, y;
};

struct FlowCase {
    const char* name;
    // Left empty (nullptr) when the case uses the scene as the fixture builds it.
    std::function<void(CCNode* scene, CCMenu* menu, CCMenuItem* a, CCMenuItem* b)> setUp;
    std::vector<Step> steps;
    Journal expected;
};

TEST_F(MenuTest, TapFlows)
{
    // A lift deselects first, then activates, then runs the callback. In "slide off and back" the
    // finger lifts at (10, 10), outside both items, yet A fires: the last move, to (150, 150),
    // selected A, and lifting acts on that selection, not on the lift position. In the last case
    // A.activate stands without A.callback, because the menu still calls activate() on an item
    // disabled during the touch, but the item does not run its block.
    const FlowCase cases[] = {
        {"tap on A", nullptr, {{'b', 1, 190, 160}, {'e', 1, 190, 160}},
         {"A.selected", "A.unselected", "A.activate", "A.callback"}},
        {"slide from A to B activates B", nullptr, {{'b', 1, 190, 160}, {'m', 1, 200, 160}, {'m', 1, 300, 170},
                                                    {'e', 1, 300, 170}},
         {"A.selected", "A.unselected", "B.selected", "B.unselected", "B.activate", "B.callback"}},
        {"slide off every item activates nothing", nullptr,
         {{'b', 1, 190, 160}, {'m', 1, 10, 10}, {'e', 1, 10, 10}}, {"A.selected", "A.unselected"}},
        {"slide off and back", nullptr, {{'b', 1, 190, 160}, {'m', 1, 10, 10}, {'m', 1, 150, 150}, {'e', 1, 10, 10}},
         {"A.selected", "A.unselected", "A.selected", "A.unselected", "A.activate", "A.callback"}},
        {"cancel deselects without activating", nullptr, {{'b', 1, 190, 160}, {'c', 1, 190, 160}},
         {"A.selected", "A.unselected"}},
        {"a second finger is left to the layers", nullptr,
         {{'b', 1, 190, 160}, {'b', 2, 300, 160}, {'e', 2, 300, 160}, {'e', 1, 190, 160}},
         {"A.selected", "layer.began1", "layer.ended1", "A.unselected", "A.activate", "A.callback"}},
        {"after a tap the menu claims again", nullptr,
         {{'b', 1, 190, 160}, {'e', 1, 190, 160}, {'b', 2, 300, 160}, {'e', 2, 300, 160}},
         {"A.selected", "A.unselected", "A.activate", "A.callback", "B.selected", "B.unselected", "B.activate",
          "B.callback"}},
        {"a touch outside every item reaches the layers", nullptr, {{'b', 1, 10, 10}, {'e', 1, 10, 10}},
         {"layer.began1", "layer.ended1"}},
        {"an invisible menu claims nothing",
         [](CCNode*, CCMenu* m, CCMenuItem*, CCMenuItem*) { m->setVisible(false); },
         {{'b', 1, 190, 160}, {'e', 1, 190, 160}}, {"layer.began1", "layer.ended1"}},
        {"a visible menu in an invisible parent still claims",
         [](CCNode* s, CCMenu* m, CCMenuItem*, CCMenuItem*) {
             // Holds the menu while it has no parent. It then joins a hidden node that is already
             // in the running scene, so it registers for touches again. Its own visible flag is
             // still true, and the parent's hidden state does not stop it from claiming.
             RefPtr<CCMenu> keep(m);
             s->removeChild(m, false);
             CCNode* parent = CCNode::node<CCNode>();
             parent->setVisible(false);
             s->addChild(parent, 1);
             parent->addChild(m);
         },
         {{'b', 1, 190, 160}, {'e', 1, 190, 160}}, {"A.selected", "A.unselected", "A.activate", "A.callback"}},
        {"a disabled item is not hit", [](CCNode*, CCMenu*, CCMenuItem* a, CCMenuItem*) { a->setIsEnabled(false); },
         {{'b', 1, 190, 160}, {'e', 1, 190, 160}}, {"layer.began1", "layer.ended1"}},
        {"an invisible item is not hit", [](CCNode*, CCMenu*, CCMenuItem* a, CCMenuItem*) { a->setVisible(false); },
         {{'b', 1, 190, 160}, {'e', 1, 190, 160}}, {"layer.began1", "layer.ended1"}},
        {"sliding onto a disabled item deselects",
         [](CCNode*, CCMenu*, CCMenuItem*, CCMenuItem* b) { b->setIsEnabled(false); },
         {{'b', 1, 190, 160}, {'m', 1, 300, 160}, {'e', 1, 300, 160}}, {"A.selected", "A.unselected"}},
        {"an item disabled during the touch is not invoked", nullptr,
         {{'b', 1, 190, 160}, {'x', 0, 0, 0}, {'e', 1, 190, 160}}, {"A.selected", "A.unselected", "A.activate"}},
    };
    for (const FlowCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp() once and will run TearDown() after the test body,
        // so tearing down first keeps the calls in matched pairs.
        TearDown();
        SetUp();
        if (c.setUp) c.setUp(scene, menu, a, b);
        for (const Step& s : c.steps) {
            switch (s.phase) {
            case 'b': began(s.finger, s.x, s.y); break;
            case 'm': moved(s.finger, s.x, s.y); break;
            case 'e': ended(s.finger, s.x, s.y); break;
            case 'c': cancelled(s.finger, s.x, s.y); break;
            case 'x': a->setIsEnabled(false); break;
            }
        }
        // Whole vectors are compared, so an extra, missing or misplaced entry fails the case.
        EXPECT_EQ(journal, c.expected);
        // Whatever the flow was, the menu has to end up ready for the next touch, with neither
        // item left highlighted.
        EXPECT_EQ(menu->state(), kCCMenuStateWaiting);
        EXPECT_FALSE(a->isSelected());
        EXPECT_FALSE(b->isSelected());
    }
}

TEST_F(MenuTest, HitTestEdges)
{
    struct Probe {
        float x, y;
        const char* hit;  // "A", "B", "C" or "" for none
    };
    // Presses at a point, reads which item the menu picked, and cancels. Cancelling ends the touch
    // without activating the item and puts the menu back to waiting, the state from which it can
    // claim the next probe.
    auto check = [&](const std::vector<Probe>& probes, CCMenuItem* c) {
        for (const Probe& p : probes) {
            SCOPED_TRACE(std::to_string(p.x) + ", " + std::to_string(p.y));
            began(1, p.x, p.y);
            CCMenuItem* hit = menu->selectedItem();
            // In the first call c is null, so without the null test on hit a miss would compare
            // equal to c and be reported as C.
            const std::string name = hit == a ? "A" : hit == b ? "B" : (hit && hit == c) ? "C" : "";
            EXPECT_EQ(name, p.hit);
            // *p.hit is the first character. For "" that is the terminating zero, so a miss
            // expects the menu to be still waiting.
            EXPECT_EQ(menu->state(), *p.hit ? kCCMenuStateTrackingTouch : kCCMenuStateWaiting);
            cancelled(1, p.x, p.y);
        }
    };
    // The rule is minimum <= value < maximum on both axes. For A in x, 140 and 239.5 hit and 240
    // misses, so two items that touch along an edge do not both cover the shared line.
    check({
              {140, 140, "A"},        // bottom-left corner: minimum edges are inside
              {239.5f, 179.5f, "A"},  // just inside the top-right corner
              {240, 160, ""},         // right edge: maximum edges are outside
              {190, 180, ""},         // top edge
              {139.5f, 160, ""},      // just left of A
              {190, 139.5f, ""},      // just below A
              {290, 160, "B"},        // B's left edge
              {389.5f, 160, "B"},
              {390, 160, ""},
          },
          nullptr);

    // C (x 230-300) overlaps A and B and was added last (highest z): they win
    // where they overlap; C is hit only where it alone lies.
    TraceItem* c = TraceItem::make(&journal, "C", CGSizeMake(70, 40), CGPointMake(25, 0));
    // With z 2, C comes after A (0) and B (1) in the child order, and the first child that
    // contains the point wins. At x 235 the finger is over A, which ends at 240, and over C, which
    // starts at 230, and A is picked.
    menu->addChild(c, 2);
    check({{235, 160, "A"}, {265, 160, "C"}, {295, 160, "B"}}, c);
    // A lower z wins whatever the order of arrival.
    menu->reorderChild(c, -1);
    // Now C comes first and takes both overlaps. x 200 lies left of C's edge at 230, so A is still
    // found there.
    check({{235, 160, "C"}, {295, 160, "C"}, {200, 160, "A"}}, c);
}

TEST_F(MenuTest, HitTestFollowsTheItemsTransform)
{
    // Scaled by 2 about its centre (190, 160): A now covers x 90-290, y 120-200.
    a->setScale(2);
    // The scaled A ends at x 290, just where B begins. Hiding B leaves A as the one item a probe
    // could hit.
    b->setVisible(false);
    struct Probe {
        float x, y;
        bool hit;
    } probes[] = {{91, 121, true}, {289, 199, true}, {89, 160, false}, {190, 201, false}};
    // The points lie one unit to either side of the scaled edges: x 91 hits and 89 misses the left
    // edge at 90, and y 201 misses the top edge at 200. With the unscaled size, (91, 121) would
    // miss.
    for (const Probe& p : probes) {
        began(1, p.x, p.y);
        EXPECT_EQ(menu->selectedItem() == a, p.hit) << p.x << ", " << p.y;
        cancelled(1, p.x, p.y);
    }
}

// The selected item taken out of the menu while the finger is down, in every
// way an item leaves; the rest of the touch must not reach it (the address
// sanitizer catches any use of the freed item).
TEST_F(MenuTest, RemovingTheSelectedItemMidTouch)
{
    struct Case {
        const char* name;
        std::function<void(CCMenu*, CCMenuItem*)> remove;
        // Steps played after the removal. The touch has already begun by then, so the switch below
        // handles just move, end and cancel.
        std::vector<Step> after;
        Journal expected;
    } cases[] = {
        {"removeChild, then lift", [](CCMenu* m, CCMenuItem* a) { m->removeChild(a, true); },
         {{'e', 1, 190, 160}}, {"A.selected", "A.unselected", "A.freed"}},
        {"removeFromParent, then move onto B and lift",
         [](CCMenu*, CCMenuItem* a) { a->removeFromParentAndCleanup(true); },
         {{'m', 1, 190, 165}, {'m', 1, 300, 160}, {'e', 1, 300, 160}},
         {"A.selected", "A.unselected", "A.freed", "B.selected", "B.unselected", "B.activate", "B.callback"}},
        {"removeChildByTag, then cancel",
         [](CCMenu* m, CCMenuItem* a) {
             // The tag is given here so that the lookup by tag finds A.
             a->setTag(7);
             m->removeChildByTag(7, true);
         },
         {{'c', 1, 190, 160}}, {"A.selected", "A.unselected", "A.freed"}},
        {"every item removed, then lift", [](CCMenu* m, CCMenuItem*) { m->removeAllChildrenWithCleanup(true); },
         {{'e', 1, 190, 160}}, {"A.selected", "A.unselected", "A.freed", "B.freed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        began(1, 190, 160);
        ASSERT_EQ(menu->selectedItem(), a);
        CCMenuItem* item = a;
        // The fixture's pointer is cleared before the removal, as the item it names is about to be
        // freed.
        a = nullptr;
        c.remove(menu, item);
        // TraceItem::make() autoreleases, and removal may leave releases pending in the pool.
        // Draining here makes A.freed appear before the remaining steps run, so a later use of the
        // item would touch freed memory and not pass unnoticed.
        ReleasePool::drain();  // the menu held the last reference
        // The selection is gone but the touch is still tracked: in the second case the move to
        // (190, 165) finds nothing where A was, and the move to (300, 160) selects B.
        EXPECT_EQ(menu->selectedItem(), nullptr);
        for (const Step& s : c.after) {
            switch (s.phase) {
            case 'm': moved(s.finger, s.x, s.y); break;
            case 'e': ended(s.finger, s.x, s.y); break;
            case 'c': cancelled(s.finger, s.x, s.y); break;
            }
        }
        EXPECT_EQ(journal, c.expected);
        EXPECT_EQ(menu->state(), kCCMenuStateWaiting);
        // In the case that empties the menu B has been freed too, so its pointer must not be kept.
        if (c.expected.back() == "B.freed") b = nullptr;
    }
}

TEST_F(MenuTest, RemovingTheLastTappedItemAfterTheTouch)
{
    began(1, 190, 160);
    ended(1, 190, 160);
    EXPECT_EQ(menu->selectedItem(), a);  // remembered, not cleared
    a->removeFromParentAndCleanup(true);
    a = nullptr;
    ReleasePool::drain();
    EXPECT_EQ(menu->selectedItem(), nullptr);
    // A was deselected when the finger lifted, so removing it adds no second A.unselected: A.freed
    // follows A.callback directly.
    EXPECT_EQ(journal, (Journal{"A.selected", "A.unselected", "A.activate", "A.callback", "A.freed"}));
    began(2, 300, 160);
    ended(2, 300, 160);
    EXPECT_EQ(journal.back(), "B.callback");
}

TEST_F(MenuTest, ACallbackMayRemoveItsItemAndTheMenu)
{
    // The callback runs while the menu is still handling the end of the touch, so the item and the
    // menu both have to survive until that call returns. The sender is the item that was tapped.
    CCMenuItem* gone = CCMenuItem::itemWithBlock<CCMenuItem>([this](Object* sender) {
        journal.push_back("callback");
        menu->removeChild(static_cast<CCNode*>(sender), true);
        scene->removeChild(menu, true);
    });
    gone->setContentSize(CGSizeMake(20, 20));
    // At 20 x 20 it covers x 230-250, y 50-70, well clear of A and B, whose lower edges are at y
    // 140.
    gone->setPosition(CGPointMake(0, -100));  // GL (240, 60)
    menu->addChild(gone);
    began(1, 240, 60);
    ended(1, 240, 60);
    // A plain CCMenuItem does not journal, so the block's own entry is the complete record.
    EXPECT_EQ(journal, Journal{"callback"});
    EXPECT_EQ(targetedHandler(menu.get()), nullptr);
    // A and B remain. The fixture's reference keeps the menu itself alive for this check.
    EXPECT_EQ(menu->children()->count(), 2u);
}

TEST_F(MenuTest, LeavingTheSceneWhileTrackingDeselects)
{
    began(1, 190, 160);
    scene->removeChild(menu, true);
    EXPECT_EQ(menu->state(), kCCMenuStateWaiting);
    EXPECT_EQ(menu->selectedItem(), nullptr);
    // The menu swallowed the start of this touch, so the layer receives a move and an end for
    // which it saw no "began".
    moved(1, 300, 160);
    ended(1, 300, 160);
    // With the menu gone the touch is no longer swallowed: the layers hear the rest.
    EXPECT_EQ(journal, (Journal{"A.selected", "A.unselected", "layer.moved1", "layer.ended1"}));
    // Back in the scene it takes touches again.
    scene->addChild(menu, 1);
    began(2, 300, 160);
    ended(2, 300, 160);
    EXPECT_EQ(journal.back(), "B.callback");
}

TEST_F(MenuTest, RefusedUses)
{
    // The menu holds two items, A and B, and the alignment cases play on that number: {1} has room
    // for too few, {3} and {1, 2} ask for three, and {0, 2} and {1, 0} contain an empty line. The
    // touch calls pass null pointers, so the state has to be checked before the touch is used.
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {"plain init", [] {
             RefPtr<CCMenu> m = autoreleased(new CCMenu);
             m->init();
         },
         "CCMenu: Init not supported."},
        {"a child that is no item", [this] { menu->addChild(CCNode::node<CCNode>(), 0, 5); },
         "Menu only supports MenuItem objects as children"},
        {"moved while waiting", [this] { menu->ccTouchMoved(nullptr, nullptr); }, "[Menu ccTouchMoved] -- invalid state"},
        {"ended while waiting", [this] { menu->ccTouchEnded(nullptr, nullptr); }, "[Menu ccTouchEnded] -- invalid state"},
        {"cancelled while waiting", [this] { menu->ccTouchCancelled(nullptr, nullptr); },
         "[Menu ccTouchCancelled] -- invalid state"},
        {"more items than the rows hold", [this] { menu->alignItemsInColumns({1}); },
         "Too many menu items for the amount of rows/columns."},
        {"more items than the columns hold", [this] { menu->alignItemsInRows({1}); },
         "Too many menu items for the amount of rows/columns."},
        {"a row of zero", [this] { menu->alignItemsInColumns({0, 2}); }, "Can't have zero columns on a row"},
        {"a column of zero", [this] { menu->alignItemsInRows({1, 0}); }, "Can't have zero rows on a column"},
        {"items run out in a row", [this] { menu->alignItemsInColumns({3}); },
         "Too many rows/columns for available menu items."},
        {"items run out in a column", [this] { menu->alignItemsInRows({1, 2}); },
         "Too many rows/columns for available menu items."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectAssertion(c.call, c.message);
    }
}

// ---- layout ----------------------------------------------------------------

struct LayoutCase {
    const char* name;
    std::vector<CGSize> sizes;
    float scale;
    std::function<void(CCMenu*)> align;
    std::vector<CGPoint> positions;
};

TEST_F(MenuTest, Layouts)
{
    // Items are centred as a block around the menu's origin, in the order they were added. For the
    // column with padding 10 the heights 20, 30 and 10 plus two gaps make 80, so the top is at 40:
    // the first centre is 40 - 10 = 30, the next item starts at 10 and is centred at -5, and the
    // last starts at -30 and is centred at -35. The default gap is 5: 40 + 5 + 40 = 85 gives 42.5
    // - 20 = 22.5. The single-line layouts count scaled sizes, while the row grid gives the same
    // positions at scale 2 as at 1.
    const LayoutCase cases[] = {
        {"column, default padding", {{100, 40}, {80, 40}}, 1, [](CCMenu* m) { m->alignItemsVertically(); },
         {{0, 22.5f}, {0, -22.5f}}},
        {"column, padding 10, three items", {{10, 20}, {10, 30}, {10, 10}}, 1,
         [](CCMenu* m) { m->alignItemsVerticallyWithPadding(10); }, {{0, 30}, {0, -5}, {0, -35}}},
        {"row, padding 10", {{100, 40}, {80, 40}}, 1, [](CCMenu* m) { m->alignItemsHorizontallyWithPadding(10); },
         {{-45, 0}, {55, 0}}},
        {"row, default padding", {{100, 40}, {80, 40}}, 1, [](CCMenu* m) { m->alignItemsHorizontally(); },
         {{-42.5f, 0}, {52.5f, 0}}},
        {"scaled items take twice their size in a column", {{100, 40}, {80, 40}}, 2,
         [](CCMenu* m) { m->alignItemsVertically(); }, {{0, 42.5f}, {0, -42.5f}}},
        {"scaled items take twice their size in a row", {{100, 40}, {80, 40}}, 2,
         [](CCMenu* m) { m->alignItemsHorizontallyWithPadding(10); }, {{-85, 0}, {105, 0}}},
        {"grid by rows 2 and 1", {{50, 30}, {60, 30}, {70, 30}}, 1, [](CCMenu* m) { m->alignItemsInColumns({2, 1}); },
         {{-80, 17}, {90, 17}, {0, -18}}},
        {"grid by rows uses unscaled sizes", {{50, 30}, {60, 30}, {70, 30}}, 2,
         [](CCMenu* m) { m->alignItemsInColumns({2, 1}); }, {{-80, 17}, {90, 17}, {0, -18}}},
        {"grid by rows, tallest item sets the row", {{50, 20}, {60, 41}, {70, 10}}, 1,
         [](CCMenu* m) { m->alignItemsInColumns({2, 1}); }, {{-80, 18}, {90, 7.5f}, {0, -23}}},
        {"grid by columns 2 and 1", {{50, 30}, {70, 20}, {40, 30}}, 1,
         [](CCMenu* m) { m->alignItemsInRows({2, 1}); }, {{-25, 27.5f}, {-25, -12.5f}, {35, 15}}},
        {"grid by columns, one column", {{50, 30}, {70, 20}, {40, 30}}, 1,
         [](CCMenu* m) { m->alignItemsInRows({3}); }, {{0, 45}, {0, 5}, {0, -25}}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CCMenuItem*> items;
        for (CGSize s : c.sizes) {
            CCMenuItem* item = CCMenuItem::itemWithTarget<CCMenuItem>(nullptr, CCMenuItemSelector());
            // No target and no selector: these items are only positioned, not tapped. Size and
            // scale are set before aligning because the layout is worked out from them.
            item->setContentSize(s);
            item->setScale(c.scale);
            items.push_back(item);
        }
        CCMenu* m = CCMenu::menuWithItems<CCMenu>(items);
        c.align(m);
        // Stops the test on a mismatch, since the loop below indexes the positions by item number.
        ASSERT_EQ(m->children()->count(), c.positions.size());
        for (std::size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i]->position(), c.positions[i]) << "item " << i;
    }
}

TEST_F(MenuTest, OpacityAndColourPassToTheItems)
{
    // An item that also implements the colour protocol, with plain fields so that the test can see
    // what the menu handed on.
    struct Tinted : CCMenuItem, CCRGBAProtocol {
        ccColor3B color() const override { return c; }
        void setColor(ccColor3B v) override { c = v; }
        GLubyte opacity() const override { return o; }
        void setOpacity(GLubyte v) override { o = v; }
        ccColor3B c;
        // Differs from the 90 set below, so a value that was not passed on shows up.
        GLubyte o = 255;
    };
    auto make = [] {
        auto* t = new Tinted;
        t->initWithTarget(nullptr, CCMenuItemSelector());
        return autoreleased(t);
    };
    Tinted* t1 = make();
    Tinted* t2 = make();
    CCMenu* m = CCMenu::menuWithItems<CCMenu>({t1, t2});
    m->setOpacity(90);
    m->setColor(ccc3(1, 2, 3));
    EXPECT_EQ(m->opacity(), 90);
    EXPECT_EQ(m->color(), ccc3(1, 2, 3));
    for (Tinted* t : {t1, t2}) {
        EXPECT_EQ(t->o, 90);
        EXPECT_EQ(t->c, ccc3(1, 2, 3));
    }
}

} // namespace
