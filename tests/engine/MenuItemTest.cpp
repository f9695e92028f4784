/*
 * Exercises menu items on their own, without a menu around them: when callbacks fire, how label,
 * sprite and toggle items change size and look with their state, and which arguments they refuse.
 * Fake labels and images implement the text and colour interfaces on plain nodes, so sizes are
 * exact and no font or texture is involved. The tests call selected, unselected and activate
 * directly, and advance the shared scheduler by hand so that the zoom can be checked at chosen
 * instants. Factories return objects that the release pool still holds, so tests that count live
 * objects drain the pool before comparing.
 */
#include "MenuTestSupport.h"
#include "NodeTestSupport.h"

#include "AssertionTestSupport.h"
#include "CCLabelProtocol.h"
#include "CCMenuItemLabel.h"

#include <cmath>
#include <functional>

using namespace menu_test;

namespace {

// A label stand-in: ten points per character, twenty high.
class FakeLabel : public CCNode, public CCLabelProtocol, public CCRGBAProtocol {
public:
    // Goes through setString so that the size matches the text from the start.
    static FakeLabel* make(const std::string& text, ccColor3B color = ccc3(255, 255, 255))
    {
        FakeLabel* l = FakeLabel::node<FakeLabel>();
        l->setString(text);
        l->color_ = color;
        return l;
    }
    // The size changes together with the text: "Play" gives 40 by 20, "abcde" 50 by 20. An item
    // that wraps the label must take over the new size itself, which is what the tests compare.
    void setString(const std::string& text) override
    {
        text_ = text;
        setContentSize(CGSizeMake(10.0f * static_cast<float>(text.size()), 20));
    }
    std::string string() const override { return text_; }
    ccColor3B color() const override { return color_; }
    void setColor(ccColor3B c) override { color_ = c; }
    GLubyte opacity() const override { return opacity_; }
    void setOpacity(GLubyte o) override { opacity_ = o; }

private:
    std::string text_;
    ccColor3B color_;
    GLubyte opacity_ = 255;
};

// A coloured image stand-in for the sprite items.
class FakeImage : public CCNode, public CCRGBAProtocol {
public:
    static FakeImage* make(CGSize size)
    {
        FakeImage* i = FakeImage::node<FakeImage>();
        i->setContentSize(size);
        // Centred on purpose, so that a test can see the sprite item move the anchor to the
        // corner.
        i->setAnchorPoint(CGPointMake(0.5f, 0.5f));
        return i;
    }
    ccColor3B color() const override { return color_; }
    void setColor(ccColor3B c) override { color_ = c; }
    GLubyte opacity() const override { return opacity_; }
    void setOpacity(GLubyte o) override { opacity_ = o; }
    // Public, so a test can read what each image was given without going through an item.
    ccColor3B color_ = ccc3(255, 255, 255);
    GLubyte opacity_ = 255;
};

// A target with a method taking the sender and one taking nothing.
class Receiver : public Object {
public:
    // Records a null sender under a name of its own, so a lost sender is not mistaken for a
    // correct call.
    void withSender(Object* sender) { calls.push_back(sender ? "sender" : "null sender"); }
    void plain() { calls.push_back("plain"); }
    std::vector<std::string> calls;
};

class MenuItemTest : public node_test::NodeFixture {
protected:
    // Time moves only through this call, which makes the scale at each step exact.
    void tick(float dt) { CCScheduler::sharedScheduler()->tick(dt); }
};

// Activates every item twice, first disabled and then enabled. The first must leave both records
// empty and the second must produce exactly the row's calls, so a row with two empty lists states
// that activation is harmless.
TEST_F(MenuItemTest, CallbacksRunOnlyWhenEnabled)
{
    RefPtr<Receiver> receiver = autoreleased(new Receiver);
    std::vector<std::string> blockCalls;
    // Taken before any item exists. The count may include references still held by the pool, so
    // only a difference from this number says that an item has retained its target.
    const unsigned targetCount = receiver->retainCount();
    struct Case {
        const char* name;
        // A factory rather than a ready item, so each item is created inside the loop, after the
        // baseline count and after the records are cleared.
        std::function<CCMenuItem*()> make;
        std::vector<std::string> receiverCalls, blockCalls;
    } cases[] = {
        {"method with the sender", [&] { return CCMenuItem::itemWithTarget<CCMenuItem>(receiver, CC_SELECTOR(&Receiver::withSender)); },
         {"sender"}, {}},
        {"method without arguments", [&] { return CCMenuItem::itemWithTarget<CCMenuItem>(receiver, CC_SELECTOR(&Receiver::plain)); },
         {"plain"}, {}},
        {"a callable gets the item", [&] {
             return CCMenuItem::itemWithBlock<CCMenuItem>([&](Object* sender) {
                 // Writes to the vector outside the loop, not to the row's member of the same
                 // name; the cast shows that the sender is the menu item itself.
                 blockCalls.push_back(dynamic_cast<CCMenuItem*>(sender) ? "item" : "other");
             });
         },
         {}, {"item"}},
        {"a target without a method does nothing", [&] { return CCMenuItem::itemWithTarget<CCMenuItem>(receiver, CCMenuItemSelector()); },
         {}, {}},
        {"a method without a target does nothing", [&] { return CCMenuItem::itemWithTarget<CCMenuItem>(nullptr, CC_SELECTOR(&Receiver::plain)); },
         {}, {}},
        {"a label item made from a string alone does nothing", [&] { return CCMenuItemLabel::itemWithLabel<CCMenuItemLabel>(FakeLabel::make("x")); },
         {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        receiver->calls.clear();
        blockCalls.clear();
        CCMenuItem* item = c.make();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(receiver->retainCount(), targetCount) << "the item must not keep its target";
        EXPECT_TRUE(item->isEnabled());
        EXPECT_FALSE(item->isSelected());
        EXPECT_EQ(item->anchorPoint(), CGPointMake(0.5f, 0.5f));
        item->setIsEnabled(false);
        item->activate();
        EXPECT_TRUE(receiver->calls.empty());
        EXPECT_TRUE(blockCalls.empty());
        item->setIsEnabled(true);
        item->activate();
        EXPECT_EQ(receiver->calls, c.receiverCalls);
        EXPECT_EQ(blockCalls, c.blockCalls);
    }
}

TEST_F(MenuItemTest, SelectionAndRefusedInit)
{
    CCMenuItem* item = CCMenuItem::itemWithTarget<CCMenuItem>(nullptr, CCMenuItemSelector());
    item->selected();
    EXPECT_TRUE(item->isSelected());
    item->unselected();
    EXPECT_FALSE(item->isSelected());

    expectAssertion([] {
        // Owned before init is called, because init leaves by an assertion and the object still
        // has to be released.
        RefPtr<CCMenuItem> plain = autoreleased(new CCMenuItem);
        plain->init();
    }, "MenuItemInit: Init not supported.");
}

// The rectangle's origin is the position minus the anchor times the size. In the first row that is
// 100 - 0.5 * 40 = 80 and 50 - 0.5 * 20 = 40; with anchor (1, 1) at the origin it becomes (-40,
// -20). A size of zero gives an empty rectangle at the position.
TEST_F(MenuItemTest, RectIsInTheParentsCoordinates)
{
    struct Case {
        CGPoint position, anchor;
        CGSize size;
        CGRect rect;
    } cases[] = {
        {{100, 50}, {0.5f, 0.5f}, {40, 20}, {{80, 40}, {40, 20}}},
        {{100, 50}, {0, 0}, {40, 20}, {{100, 50}, {40, 20}}},
        {{0, 0}, {1, 1}, {40, 20}, {{-40, -20}, {40, 20}}},
        {{5, 5}, {0.5f, 0.5f}, {0, 0}, {{5, 5}, {0, 0}}},
    };
    for (const Case& c : cases) {
        CCMenuItem* item = CCMenuItem::itemWithTarget<CCMenuItem>(nullptr, CCMenuItemSelector());
        item->setContentSize(c.size);
        item->setAnchorPoint(c.anchor);
        item->setPosition(c.position);
        EXPECT_EQ(item->rect(), c.rect);
    }
}

// ---- label item ------------------------------------------------------------

TEST_F(MenuItemTest, LabelItemZoomsWhileSelectedAndSnapsBackWhenActivated)
{
    int callbacks = 0;
    FakeLabel* label = FakeLabel::make("Play");
    // The callable captures the variable that is being initialised. This works because it is not
    // run until activate, when item already has its value.
    CCMenuItemLabel* item = CCMenuItemLabel::itemWithLabel<CCMenuItemLabel>(label, [&](Object*) {
        ++callbacks;
        // The callback already sees the original scale.
        EXPECT_EQ(item->scale(), 1.0f);
    });
    // Four characters of ten points. With its anchor at the corner, the label fills exactly the
    // rectangle of its item.
    EXPECT_EQ(item->contentSize(), CGSizeMake(40, 20));
    EXPECT_EQ(label->anchorPoint(), CGPointZero);
    EXPECT_EQ(label->parent(), item);
    // Actions advance only on a running node, so without this the ticks below would leave the
    // scale at 1.
    item->onEnter();

    item->selected();
    EXPECT_TRUE(item->isSelected());
    ASSERT_NE(item->getActionByTag(CCMenuItemLabel::kZoomActionTag), nullptr);
    // The first tick only starts an interval action and does not advance it, so it is given no
    // time. After that 0.05 brings the scale halfway, to 1.1, and another 0.05 completes the zoom
    // at 1.2.
    tick(0);
    tick(0.05f);
    EXPECT_NEAR(item->scale(), 1.1f, 1e-5);
    tick(0.05f);
    EXPECT_FLOAT_EQ(item->scale(), 1.2f);

    // The menu's order at the end of a tap.
    item->unselected();
    // No tick separates this from unselected, so the zoom back has only been started. activate
    // must stop it and restore the scale at once, before the callback runs; hence 1.0 exactly and
    // no action left.
    item->activate();
    EXPECT_EQ(item->scale(), 1.0f);
    EXPECT_EQ(item->numberOfRunningActions(), 0);
    EXPECT_EQ(callbacks, 1);
    item->onExit();
    // Drops what the shared action manager and scheduler may still hold for this item, so that
    // nothing carries over into the next test.
    item->cleanup();
}

TEST_F(MenuItemTest, LabelItemSelectedAgainMidwayBackKeepsThePartialScale)
{
    CCMenuItemLabel* item = CCMenuItemLabel::itemWithLabel<CCMenuItemLabel>(FakeLabel::make("Go"));
    item->onEnter();
    item->selected();
    tick(0);
    tick(0.1f);
    item->unselected();
    tick(0);
    tick(0.05f);  // halfway back from 1.2 to 1.0
    EXPECT_NEAR(item->scale(), 1.1f, 1e-5);
    // Selecting takes the scale of this moment, 1.1, as the one to return to. The zoom therefore
    // ends at 1.1 * 1.2 = 1.32, and the next unselected leads back to 1.1 and not to 1.0.
    item->selected();
    tick(0);
    tick(0.1f);
    EXPECT_NEAR(item->scale(), 1.1f * 1.2f, 1e-5);
    item->unselected();
    tick(0);
    tick(0.1f);
    EXPECT_NEAR(item->scale(), 1.1f, 1e-5);
    item->onExit();
    item->cleanup();
}

// Disabling swaps the label's colour and remembers the old one, and enabling puts it back. The
// test also fixes how a disabled item treats selection: it ignores both selected and unselected,
// so its selection state is frozen.
TEST_F(MenuItemTest, DisabledLabelItemGreysOutAndIgnoresSelection)
{
    FakeLabel* label = FakeLabel::make("Quit", ccc3(255, 255, 0));
    CCMenuItemLabel* item = CCMenuItemLabel::itemWithLabel<CCMenuItemLabel>(label);
    EXPECT_EQ(item->disabledColor(), ccc3(126, 126, 126));

    item->setIsEnabled(false);
    EXPECT_EQ(label->color(), ccc3(126, 126, 126));
    item->setIsEnabled(false);  // the colour is saved only once
    // Had the second disabling saved the colour again, this would bring back the grey instead of
    // the yellow.
    item->setIsEnabled(true);
    EXPECT_EQ(label->color(), ccc3(255, 255, 0));

    item->setIsEnabled(false);
    item->selected();
    EXPECT_FALSE(item->isSelected());
    EXPECT_EQ(item->numberOfRunningActions(), 0);
    item->setIsEnabled(true);
    // Selected while enabled and then disabled: the call to unselected that follows is ignored,
    // and the item stays selected.
    item->selected();
    item->setIsEnabled(false);
    item->unselected();
    EXPECT_TRUE(item->isSelected()) << "a disabled item ignores unselected";

    // A new disabled colour shows at the next disabling.
    item->setIsEnabled(true);
    item->setDisabledColor(ccc3(1, 2, 3));
    EXPECT_EQ(label->color(), ccc3(255, 255, 0));
    item->setIsEnabled(false);
    EXPECT_EQ(label->color(), ccc3(1, 2, 3));
    // The item was selected while enabled, which started a zoom action; clean-up removes it
    // although the item was not entered.
    item->cleanup();
}

TEST_F(MenuItemTest, LabelItemFollowsItsLabelAndPassesColour)
{
    FakeLabel* first = FakeLabel::make("ab");
    CCMenuItemLabel* item = CCMenuItemLabel::itemWithLabel<CCMenuItemLabel>(first);
    // Must reach the label and also renew the item's own size, now 5 * 10 = 50 wide; otherwise the
    // area that can be hit would stay at the two characters it began with.
    item->setString("abcde");
    EXPECT_EQ(first->string(), "abcde");
    EXPECT_EQ(item->contentSize(), CGSizeMake(50, 20));

    item->setColor(ccc3(9, 8, 7));
    item->setOpacity(33);
    EXPECT_EQ(first->color(), ccc3(9, 8, 7));
    EXPECT_EQ(item->color(), ccc3(9, 8, 7));
    EXPECT_EQ(item->opacity(), 33);

    // Replacing the label removes it from the item and with that drops a reference. Holding one
    // here keeps the old label valid for the parent check below.
    RefPtr<FakeLabel> keep(first);
    FakeLabel* second = FakeLabel::make("x");
    item->setLabel(second);
    EXPECT_EQ(first->parent(), nullptr);
    EXPECT_EQ(item->label(), second);
    EXPECT_EQ(item->children()->count(), 1u);
    EXPECT_EQ(item->contentSize(), CGSizeMake(10, 20));
    // Removing the old label and adding the new one would be wrong when both are the same object;
    // the label has to remain a child of the item.
    item->setLabel(second);  // the current label: nothing changes
    EXPECT_EQ(second->parent(), item);
}

TEST_F(MenuItemTest, EmptyStringsAreRefused)
{
    // Taken before the refused calls, and compared after the drain, since an item given up halfway
    // may still be waiting in the pool.
    const long before = Object::liveObjects();
    // The two expected texts differ in the case of their first letter.
    expectAssertion([] { CCMenuItemFont::itemFromString<CCMenuItemFont>(""); }, "Value length must be greater than 0");
    expectAssertion([] { CCMenuItemAtlasFont::itemFromString<CCMenuItemAtlasFont>("", "chars.png", 8, 8, ' '); },
                    "value length must be greater than 0");
    ReleasePool::drain();
    EXPECT_EQ(Object::liveObjects(), before) << "a refused item is released";
}

// ---- sprite item -----------------------------------------------------------

TEST_F(MenuItemTest, SpriteItemShowsTheImageOfItsState)
{
    // Visibility of normal, selected and disabled images: 'N' shown, 'n'
    // hidden, '.' no such image.
    struct Case {
        const char* name;
        bool withSelected, withDisabled;
        // The expected picture after each step, in the order the test takes them. Letters stand
        // for the normal, selected and disabled image in that order, so "nSd" means that only the
        // selected image shows. Without a selected image the normal one has to stay, hence "N.d"
        // after selecting.
        const char *initially, *selected, *unselected, *disabled, *enabled;
    } cases[] = {
        {"all three images", true, true, "Nsd", "nSd", "Nsd", "nsD", "Nsd"},
        {"no selected image keeps the normal one", false, true, "N.d", "N.d", "N.d", "n.D", "N.d"},
        {"no disabled image shows the normal one", true, false, "Ns.", "nS.", "Ns.", "Ns.", "Ns."},
        {"normal image only", false, false, "N..", "N..", "N..", "N..", "N.."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeImage* normal = FakeImage::make(CGSizeMake(60, 30));
        FakeImage* selected = c.withSelected ? FakeImage::make(CGSizeMake(70, 35)) : nullptr;
        FakeImage* disabled = c.withDisabled ? FakeImage::make(CGSizeMake(50, 25)) : nullptr;
        CCMenuItemSprite* item = CCMenuItemSprite::itemFromNormalSprite<CCMenuItemSprite>(normal, selected, disabled, nullptr,
                                                                        CCMenuItemSelector());
        // The size comes from the normal image alone; the others are given different sizes, 70 by
        // 35 and 50 by 25, to make this visible.
        EXPECT_EQ(item->contentSize(), CGSizeMake(60, 30));
        EXPECT_EQ(normal->anchorPoint(), CGPointZero);
        // Reads the images afresh at each call and maps a null image to a dot, so rows with fewer
        // images use the same comparison.
        auto state = [&] {
            std::string s;
            s += normal->visible() ? 'N' : 'n';
            s += selected ? (selected->visible() ? 'S' : 's') : '.';
            s += disabled ? (disabled->visible() ? 'D' : 'd') : '.';
            return s;
        };
        EXPECT_EQ(state(), c.initially);
        item->selected();
        EXPECT_EQ(state(), c.selected);
        item->unselected();
        EXPECT_EQ(state(), c.unselected);
        item->setIsEnabled(false);
        EXPECT_EQ(state(), c.disabled);
        item->setIsEnabled(true);
        EXPECT_EQ(state(), c.enabled);
    }
}

TEST_F(MenuItemTest, SpriteItemImagesAndColour)
{
    FakeImage* normal = FakeImage::make(CGSizeMake(60, 30));
    FakeImage* selected = FakeImage::make(CGSizeMake(60, 30));
    FakeImage* disabled = FakeImage::make(CGSizeMake(60, 30));
    CCMenuItemSprite* item = CCMenuItemSprite::itemFromNormalSprite<CCMenuItemSprite>(normal, selected, disabled, [](Object*) {});
    EXPECT_EQ(item->children()->count(), 3u);
    // Reaches all three images, including the two hidden at this moment, so the item keeps its
    // tint when its state changes.
    item->setColor(ccc3(10, 20, 30));
    item->setOpacity(40);
    for (FakeImage* i : {normal, selected, disabled}) {
        EXPECT_EQ(i->color_, ccc3(10, 20, 30));
        EXPECT_EQ(i->opacity_, 40);
    }
    // The item keeps no colour of its own: it reports that of the normal image, so changing the
    // image directly shows through.
    normal->setColor(ccc3(1, 1, 1));
    EXPECT_EQ(item->color(), ccc3(1, 1, 1));
    EXPECT_EQ(item->opacity(), 40);

    // Replacing the normal image: the old one leaves with clean-up.
    RefPtr<FakeImage> old(normal);
    FakeImage* fresh = FakeImage::make(CGSizeMake(10, 10));
    // Hidden beforehand to show that the item, which is enabled and unselected, makes its new
    // normal image visible itself.
    fresh->setVisible(false);
    item->setNormalImage(fresh);
    EXPECT_EQ(old->parent(), nullptr);
    EXPECT_TRUE(fresh->visible());
    EXPECT_EQ(item->normalImage(), fresh);
    // Setting the image already in use must neither remove it nor add it twice; the item still has
    // three children.
    item->setNormalImage(fresh);
    EXPECT_EQ(item->children()->count(), 3u);

    // No normal image: nothing to hit.
    CCMenuItemSprite* empty = CCMenuItemSprite::itemFromNormalSprite<CCMenuItemSprite>(nullptr, nullptr);
    EXPECT_EQ(empty->contentSize(), CGSizeZero);
}

// ---- toggle ----------------------------------------------------------------

TEST_F(MenuItemTest, ToggleStepsThroughItsSubItems)
{
    // The sub-items differ in width, 20 points for "On" and 40 for "Off!", so a toggle that keeps
    // its old size after a step is noticed.
    CCMenuItem* small = CCMenuItemLabel::itemWithLabel<CCMenuItemLabel>(FakeLabel::make("On"));
    CCMenuItem* large = CCMenuItemLabel::itemWithLabel<CCMenuItemLabel>(FakeLabel::make("Off!"));
    CCMenuItem* third = CCMenuItemLabel::itemWithLabel<CCMenuItemLabel>(FakeLabel::make("Auto"));
    std::vector<unsigned> seen;
    CCMenuItemToggle* toggle = CCMenuItemToggle::itemWithBlock<CCMenuItemToggle>(
        [&](Object* sender) { seen.push_back(static_cast<CCMenuItemToggle*>(sender)->selectedIndex()); },
        {small, large, third});
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->selectedIndex(), 0u);
    EXPECT_EQ(toggle->selectedItem(), small);
    // Only the sub-item being shown is a child of the toggle, under this tag; the others stay in
    // its list without a parent.
    EXPECT_EQ(toggle->getChildByTag(CCMenuItemToggle::kCurrentItemTag), small);
    EXPECT_EQ(toggle->contentSize(), CGSizeMake(20, 20));
    // Sub-items are anchored at their centre, so half the size puts them flush with the toggle:
    // (10, 10) for 20 by 20.
    EXPECT_EQ(small->position(), CGPointMake(10, 10));

    // Moves to the next index, here from 0 to 1, exchanges the child and then calls the callback.
    toggle->activate();
    EXPECT_EQ(toggle->selectedItem(), large);
    EXPECT_EQ(toggle->children()->count(), 1u);
    EXPECT_EQ(small->parent(), nullptr);
    EXPECT_EQ(toggle->contentSize(), CGSizeMake(40, 20));  // the hit rectangle follows
    EXPECT_EQ(large->position(), CGPointMake(20, 10));

    // Shows the third sub-item without a callback. activate then steps from the last index round
    // to 0, so seen holds 1 and 0 but no 2.
    toggle->setSelectedIndex(2);
    toggle->activate();
    EXPECT_EQ(seen, (std::vector<unsigned>{1, 0}));  // the callback sees the new index
    EXPECT_EQ(toggle->selectedIndex(), 0u);

    // Selection is passed on to the sub-item being shown.
    toggle->selected();
    EXPECT_TRUE(small->isSelected());
    toggle->unselected();
    EXPECT_FALSE(small->isSelected());

    // Reaches every sub-item, also those that are not children at the moment, so a later step
    // cannot bring up one in the wrong state. While disabled, activate neither steps nor calls
    // back.
    toggle->setIsEnabled(false);
    for (CCMenuItem* i : {small, large, third}) EXPECT_FALSE(i->isEnabled());
    toggle->activate();
    EXPECT_EQ(toggle->selectedIndex(), 0u);
    EXPECT_EQ(seen.size(), 2u);
    toggle->setIsEnabled(true);

    toggle->setColor(ccc3(4, 5, 6));
    toggle->setOpacity(7);
    EXPECT_EQ(toggle->color(), ccc3(4, 5, 6));
    EXPECT_EQ(toggle->opacity(), 7);
    for (CCMenuItem* i : {small, large, third}) {
        // Read from each label item, because the toggle's own getters would not reveal a sub-item
        // that was left out.
        EXPECT_EQ(dynamic_cast<CCMenuItemLabel*>(i)->color(), ccc3(4, 5, 6));
        EXPECT_EQ(dynamic_cast<CCMenuItemLabel*>(i)->opacity(), 7);
    }
    // Three sub-items allow indices 0 to 2. The refusal must come before anything changes, so the
    // first one is still selected afterwards.
    expectAssertion([&] { toggle->setSelectedIndex(3); }, "MenuItemToggle: index 3 out of range");
    EXPECT_EQ(toggle->selectedItem(), small);
}

TEST_F(MenuItemTest, ToggleNeedsSubItems)
{
    RefPtr<Receiver> receiver = autoreleased(new Receiver);
    const long before = Object::liveObjects();
    EXPECT_EQ(CCMenuItemToggle::itemWithTarget<CCMenuItemToggle>(receiver, CC_SELECTOR(&Receiver::plain), {}), nullptr);
    // A list that starts with null counts as empty, so this is refused just like the one before.
    EXPECT_EQ(CCMenuItemToggle::itemWithBlock<CCMenuItemToggle>([](Object*) {}, {nullptr}), nullptr);
    ReleasePool::drain();
    EXPECT_EQ(Object::liveObjects(), before);

    // The list ends at the first null entry.
    CCMenuItem* a = CCMenuItem::itemWithTarget<CCMenuItem>(nullptr, CCMenuItemSelector());
    CCMenuItem* b = CCMenuItem::itemWithTarget<CCMenuItem>(nullptr, CCMenuItemSelector());
    // Only the first item gets in, as the null cuts off the second. That one stays usable further
    // down because the pool is not drained in between.
    CCMenuItemToggle* toggle = CCMenuItemToggle::itemWithTarget<CCMenuItemToggle>(receiver, CC_SELECTOR(&Receiver::plain), {a, nullptr, b});
    EXPECT_EQ(toggle->subItems()->count(), 1u);
    // With a single sub-item the step leads from 0 back to 0, and the callback still runs.
    toggle->activate();
    EXPECT_EQ(toggle->selectedIndex(), 0u);
    EXPECT_EQ(receiver->calls, std::vector<std::string>{"plain"});

    // A new list keeps the position shown when it can.
    RefPtr<CCArray> two = CCArray::array<CCArray>();
    // The order is reversed so that keeping the position can be told from keeping the item: index
    // 0 stays, and what it shows is now the other item.
    two->addObject(b);
    two->addObject(a);
    toggle->setSubItems(two);
    EXPECT_EQ(toggle->selectedItem(), b);
    // An empty list has no position to show. It is refused before the current list is given up, so
    // the item shown stays.
    expectAssertion([&] { toggle->setSubItems(CCArray::array<CCArray>()); }, "MenuItemToggle: needs at least one sub-item");
    EXPECT_EQ(toggle->selectedItem(), b);
}

} // namespace
