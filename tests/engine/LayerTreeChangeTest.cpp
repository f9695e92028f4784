/*
 * Checks that touch and accelerometer registrations stay right when a layer changes place in the
 * middle of entering, leaving or being touched. Each test walks a table: a row builds a small tree
 * of nodes entered by hand, arms a one-shot act in a layer subclass, and sets it off by a tree
 * change or by synthetic touches. The layer writes what reaches it into a Journal owned by the
 * row, which is compared with the row's expectation. The same layer is then shown or switched on
 * again and touched once more, to catch state left over from the move. Rows share one dispatcher
 * and one accelerometer, so each ends by leaving the tree and draining the release pool.
 */
#include "InputTestSupport.h"
#include "MenuTestSupport.h"

#include "Assert.h"
#include "CCMenu.h"

#include <concepts>
#include <string>
#include <vector>

using namespace input_test;
using namespace menu_test;

namespace {

// Touch-enabled layers and menus whose own overrides, or other delegates of
// the same touch, move them on the tree. Whatever they do, a layer is
// registered with the touch dispatcher once exactly while it runs, is the
// accelerometer's delegate only while it runs, hears nothing off the tree,
// and taken away and shown again answers as a new one would.

enum Kind { Standard, Targeted, Menu };
// Indexed by Kind, so the names must stay in the order of the enumerators.
const char* const kKindNames[] = {"standard layer", "targeted layer", "menu"};

// A layer of one of the kinds that journals what it hears: a standard layer
// its phases, a targeted layer the phases of the touches it claims (all), a
// menu its item's calls (the item covers the window).
template <class Base>
class Journaling : public Base {
public:
    void ccTouchesBegan(const host::TouchSet&, host::TouchEvent*) override { note("began"); }
    void ccTouchesMoved(const host::TouchSet&, host::TouchEvent*) override { note("moved"); }
    void ccTouchesEnded(const host::TouchSet&, host::TouchEvent*) override { note("ended"); }
    void ccTouchesCancelled(const host::TouchSet&, host::TouchEvent*) override { note("cancelled"); }
    void note(const std::string& what)
    {
        // The journal is attached only after construction, so a layer without one has to stay
        // silent rather than crash.
        if (journal) journal->push_back(what);
    }
    // Not owned. The rows declare their Journal before the RefPtr that holds the layer, so it
    // outlives the layer and its last calls.
    Journal* journal = nullptr;
};

class TargetedLayer : public Journaling<CCLayer> {
public:
    // Replaces the layer's own registration with a targeted one, so touches arrive one by one
    // through the ccTouch methods below and not through the set-based ones inherited from
    // Journaling.
    void registerWithTouchDispatcher() override
    {
        CCTouchDispatcher::sharedDispatcher()->addTargetedDelegate(this, priority, false);
    }
    // Returning true claims the touch; without the claim the moved, ended and cancelled calls
    // would not follow.
    bool ccTouchBegan(host::Touch*, host::TouchEvent*) override
    {
        note("began");
        return true;
    }
    void ccTouchMoved(host::Touch*, host::TouchEvent*) override { note("moved"); }
    void ccTouchEnded(host::Touch*, host::TouchEvent*) override { note("ended"); }
    void ccTouchCancelled(host::Touch*, host::TouchEvent*) override { note("cancelled"); }
    int priority = 0;
};

// Builds a layer that listens to both touches and the accelerometer, choosing the construction at
// compile time because menus and plain layers are made by different factories. The result is
// handed over without a reference of its own: callers put it in a RefPtr or in a tree before they
// drain the pool.
template <class Base>
Base* makeLayer(Journal* journal)
{
    Base* layer = nullptr;
    if constexpr (std::derived_from<Base, CCMenu>) {
        // Centred on (240, 160), an item of 480 by 320 spans 0 to 480 across and 0 to 320 up, so
        // the touches at (100, 100) and (110, 110) both land on it.
        TraceItem* item = TraceItem::make(journal, "item", CGSizeMake(480, 320), CGPointZero);
        layer = CCMenu::menuWithItems<Base>({item});
        // The window's centre, whatever the status bar.
        layer->setPosition(CGPointMake(240, 160));
    } else {
        layer = Base::template node<Base>();
        // Only plain layers are switched on here; the tests expect a menu to take touches as it
        // comes from its factory.
        layer->setIsTouchEnabled(true);
    }
    layer->journal = journal;
    layer->setIsAccelerometerEnabled(true);
    return layer;
}

// Adds to the input fixture the two questions the tests ask of the shared services: how often a
// layer is registered, and who receives the accelerometer.
class LayerTreeChangeTest : public InputFixture {
protected:
    // The layer's handlers, of either kind.
    int registrations(const CCTouchDelegate* d)
    {
        // Counts over both handler lists instead of stopping at the first match. A layer
        // registered twice, or once in each list, gives 2 and fails the comparison with 1.
        int n = 0;
        for (const auto* handlers : {&dispatcher()->targetedHandlers(), &dispatcher()->standardHandlers()})
            for (const RefPtr<CCTouchHandler>& h : *handlers) n += h->hasDelegate(d);
        return n;
    }
    host::AccelerometerDelegate* accelerometerDelegate()
    {
        return host::Accelerometer::sharedAccelerometer()->delegate();
    }
    // A finger's whole tap, anywhere on the window.
    static void tap(uint64_t finger)
    {
        // No move lies between the two, so a layer that hears the tap notes exactly "began" and
        // "ended". Each tap within a row uses a new finger number, which keeps it apart from the
        // earlier touch.
        began(finger, 100, 100);
        ended(finger, 100, 100);
    }
};

// ---- 1. a layer's own onEnter or onExit moving it ---------------------------

enum When { kEnterBefore, kEnterAfter, kFinishBefore, kExitBefore, kExitAfter };
// Every deed starts by removing the layer from its parent; the names tell what follows. TakeAway
// stops there, and SwitchOffAndPutBack also turns touches off before the removal.
enum Deed { TakeAway, PutBack, MoveToOther, MoveToIdle, SwitchOffAndPutBack };

// Does one deed in its own onEnter, onEnterTransitionDidFinish or onExit,
// before or after the layer's part.
template <class Base>
class Mover : public Base {
public:
    // The base part runs even when the deed has just taken the layer away or entered it somewhere
    // else. That is the situation under test: the outer onEnter then goes on for a layer whose
    // place has already changed.
    void onEnter() override
    {
        act(kEnterBefore);
        Base::onEnter();
        act(kEnterAfter);
    }
    void onEnterTransitionDidFinish() override
    {
        act(kFinishBefore);
        Base::onEnterTransitionDidFinish();
    }
    // With kExitBefore the nested move can run a complete exit and a new enter before the outer
    // Base::onExit gets its turn. That late call must not undo the new registration.
    void onExit() override
    {
        act(kExitBefore);
        Base::onExit();
        act(kExitAfter);
    }
    // Performs the deed once, at the chosen moment. It relies on the layer still having its parent
    // at that point, in kExitAfter too, since the put-back deeds return it to that parent.
    void act(When now)
    {
        if (!armed || now != when) return;
        // Disarmed before anything moves, because removing and adding the layer call onExit and
        // onEnter again, and these would come back here and repeat the deed.
        armed = false;
        // The removal below drops the parent's reference; this one keeps the layer alive until it
        // has its next parent and the method has returned.
        RefPtr<CCNode> hold(this);
        // Read before the removal, which clears the parent.
        CCNode* from = this->parent();
        // Done while still on the tree, so the layer goes back with touches already off and must
        // run there without a touch handler.
        if (deed == SwitchOffAndPutBack) this->setIsTouchEnabled(false);
        this->removeFromParentAndCleanup(false);
        switch (deed) {
        case TakeAway: break;
        case PutBack:
        case SwitchOffAndPutBack: from->addChild(this); break;
        case MoveToOther: other->addChild(this); break;
        case MoveToIdle: idle->addChild(this); break;
        }
    }
    bool armed = false;
    When when = kExitBefore;
    Deed deed = TakeAway;
    // Neither node is owned; the row's RefPtrs keep both alive for as long as the deed may need
    // them.
    CCNode* other = nullptr;
    CCNode* idle = nullptr;
};

// Runs each row for each kind of layer: the tree change named by the trigger starts the override,
// and the override's own move must decide where the layer ends up. After that the layer goes
// through an ordinary remove, add and remove.
TEST_F(LayerTreeChangeTest, ALayerOrMenuWhoseOwnOverrideMovesItIsRegisteredOnceWhileItRuns)
{
    enum Trigger { Add, Remove, RemoveWithCleanup };
    // The expected parent afterwards. Parent and Other are running nodes, Idle is a node that was
    // not entered, and Nobody means no parent at all.
    enum Owner { Nobody, Parent, Other, Idle };
    struct Case {
        const char* what;
        When when;
        Deed deed;
        Trigger trigger;
        Owner owner;
    };
    // Take the first row: removeChild calls onExit, which removes the layer itself and adds it
    // back to the parent. When the outer removal resumes it must notice this and let the layer
    // stay, so the row expects the parent as owner, a running layer and one registration, although
    // the test asked for a removal.
    const Case cases[] = {
        {"onExit puts it back before the layer's part", kExitBefore, PutBack, Remove, Parent},
        {"onExit puts it back before the layer's part; removed with clean-up", kExitBefore, PutBack, RemoveWithCleanup,
         Parent},
        {"onExit moves it to another running node before the layer's part", kExitBefore, MoveToOther, Remove, Other},
        {"onExit moves it to an idle node before the layer's part", kExitBefore, MoveToIdle, Remove, Idle},
        {"onExit puts it back after the layer's part", kExitAfter, PutBack, Remove, Parent},
        {"onExit moves it to another running node after the layer's part", kExitAfter, MoveToOther, RemoveWithCleanup,
         Other},
        {"onEnter takes it away before the layer's part", kEnterBefore, TakeAway, Add, Nobody},
        {"onEnter puts it back before the layer's part", kEnterBefore, PutBack, Add, Parent},
        {"onEnter moves it to another running node before the layer's part", kEnterBefore, MoveToOther, Add, Other},
        {"onEnter moves it to an idle node before the layer's part", kEnterBefore, MoveToIdle, Add, Idle},
        {"onEnter takes it away after the layer's part", kEnterAfter, TakeAway, Add, Nobody},
        {"onEnter moves it to another running node after the layer's part", kEnterAfter, MoveToOther, Add, Other},
        {"onExit switches touches off and puts it back before the layer's part", kExitBefore, SwitchOffAndPutBack,
         Remove, Parent},
        {"onEnterTransitionDidFinish takes it away before the layer's part", kFinishBefore, TakeAway, Add, Nobody},
        {"onEnterTransitionDidFinish moves it to another running node before the layer's part", kFinishBefore,
         MoveToOther, Add, Other},
    };
    auto run = [&](Kind kind, const Case& c) {
        Journal journal;
        RefPtr<CCNode> parent = CCNode::node<CCNode>();
        RefPtr<CCNode> other = CCNode::node<CCNode>();
        RefPtr<CCNode> idle = CCNode::node<CCNode>();
        // Entering by hand makes these two count as running, so children added to them are entered
        // at once. The idle node is left alone: a layer moved there has a parent but does not run.
        parent->onEnter();
        other->onEnter();
        RefPtr<CCLayer> layer;
        // A generic lambda, because the three Mover types share no base that holds the deed's
        // fields.
        auto arm = [&](auto* mover) {
            mover->when = c.when;
            mover->deed = c.deed;
            mover->other = other;
            mover->idle = idle;
            // For the removal triggers the layer joins the tree while still unarmed, so its first
            // onEnter passes quietly. For Add it is armed first and joins at the trigger below.
            if (c.trigger != Add) parent->addChild(mover);
            mover->armed = true;
            layer = mover;
        };
        switch (kind) {
        case Standard: arm(makeLayer<Mover<Journaling<CCLayer>>>(&journal)); break;
        case Targeted: arm(makeLayer<Mover<TargetedLayer>>(&journal)); break;
        case Menu: arm(makeLayer<Mover<Journaling<CCMenu>>>(&journal)); break;
        }
        // From here only the RefPtr and the tree hold the layer, so a reference dropped too early
        // during the move would not be covered up by the pool.
        ReleasePool::drain();

        switch (c.trigger) {
        case Add: parent->addChild(layer); break;
        case Remove: parent->removeChild(layer, false); break;
        case RemoveWithCleanup: parent->removeChild(layer, true); break;
        }
        CCNode* owner = c.owner == Parent ? parent.get()
                        : c.owner == Other ? other.get()
                        : c.owner == Idle ? idle.get()
                                          : nullptr;
        const bool running = c.owner == Parent || c.owner == Other;
        // Running and listening differ in the row that switches touches off: the layer is back on
        // the running parent, yet zero handlers and a silent tap are expected.
        const bool listens = running && layer->isTouchEnabled();
        ASSERT_EQ(layer->parent(), owner);
        EXPECT_EQ(layer->isRunning(), running);
        EXPECT_EQ(registrations(layer.get()), listens ? 1 : 0);
        // Depends on running alone; a layer with its touches off still receives the accelerometer.
        EXPECT_EQ(accelerometerDelegate(), running ? layer.get() : nullptr);
        journal.clear();
        tap(1);
        EXPECT_EQ(journal.empty(), !listens) << "heard a tap";

        // Added to a running node later (or moved there), it registers
        // once; taken away, not at all.
        layer->setIsTouchEnabled(true);
        layer->removeFromParentAndCleanup(false);
        EXPECT_EQ(registrations(layer.get()), 0);
        EXPECT_EQ(accelerometerDelegate(), nullptr);
        other->addChild(layer);
        EXPECT_EQ(registrations(layer.get()), 1);
        EXPECT_EQ(accelerometerDelegate(), layer.get());
        journal.clear();
        tap(2);
        EXPECT_FALSE(journal.empty()) << "heard a tap";
        other->removeChild(layer, true);
        EXPECT_EQ(registrations(layer.get()), 0);

        // Balances the two onEnter calls made by hand; the idle node had none.
        for (CCNode* n : {parent.get(), other.get()}) n->onExit();
        layer = nullptr;
        ReleasePool::drain();
    };
    for (Kind kind : {Standard, Targeted, Menu}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kKindNames[kind]) + ": " + c.what);
            // An engine assertion arrives here as an exception. Catching it per row marks that row
            // as failed, under its trace, and lets the rest of the table run.
            try {
                run(kind, c);
            } catch (const AssertionFailure& failure) {
                ADD_FAILURE() << "assertion: " << failure.what();
            }
        }
    }
}

// ---- 2. another delegate of the same touch taking it away -------------------

// In one phase of a touch, takes the victim off the tree or switches its
// touches off.
struct Hiding {
    // Acts at most once: a null victim means either nothing to do or already done, so the second
    // tap of a row passes through the hider without effect.
    void act(char now)
    {
        if (!victim || now != phase) return;
        if (switchOff)
            victim->setIsTouchEnabled(false);
        else
            victim->removeFromParentAndCleanup(cleanup);
        victim = nullptr;
    }
    CCLayer* victim = nullptr;
    char phase = 'b';
    bool cleanup = false;
    bool switchOff = false;
};

// A targeted layer asked before every menu, claiming every touch without
// swallowing.
class Hider : public CCLayer, public Hiding {
public:
    void registerWithTouchDispatcher() override
    {
        CCTouchDispatcher::sharedDispatcher()->addTargetedDelegate(this, -200, false);
    }
    // Claims the touch after acting, since the deeds set for 'm' and 'e' depend on this layer
    // being given the later phases.
    bool ccTouchBegan(host::Touch*, host::TouchEvent*) override
    {
        act('b');
        return true;
    }
    void ccTouchMoved(host::Touch*, host::TouchEvent*) override { act('m'); }
    void ccTouchEnded(host::Touch*, host::TouchEvent*) override { act('e'); }
};

// A standard layer asked before the victim (registered after it at the same
// priority).
class StandardHider : public CCLayer, public Hiding {
public:
    // Only began and moved are handled, so a row that pairs the standard hider with phase 'e'
    // would leave the victim untouched.
    void ccTouchesBegan(const host::TouchSet&, host::TouchEvent*) override { act('b'); }
    void ccTouchesMoved(const host::TouchSet&, host::TouchEvent*) override { act('m'); }
};

// Sends one touch through began, moved and ended while a second layer, asked first, removes the
// victim or switches it off in one phase. The victim must hear nothing from that phase on, and a
// menu must let go of the item it was tracking.
TEST_F(LayerTreeChangeTest, ALayerOrMenuThatAnotherDelegateOfTheTouchTakesAwayHearsNoMore)
{
    enum How { Remove, RemoveWithCleanup, SwitchOff };
    struct Case {
        const char* what;
        Kind kind;
        bool standardHider;
        char phase;  // b began, m moved, e ended
        How how;
        Journal heard;  // the touch before, and as, it is taken away
    };
    // For a menu hidden in 'm', began selects the item and notes "item.selected"; the hider then
    // acts before the menu sees the move, and leaving the tree adds "item.unselected". No
    // activation may follow. A targeted layer hidden in 'e' has noted "began" and "moved", and
    // gets neither an ended nor a cancelled call for the claimed touch.
    const Case cases[] = {
        {"a standard layer taken away as the touch begins", Standard, false, 'b', RemoveWithCleanup, {}},
        {"a standard layer taken away by a standard layer asked first", Standard, true, 'b', RemoveWithCleanup, {}},
        {"a standard layer taken away as the touch moves", Standard, true, 'm', Remove, {"began"}},
        {"a standard layer switched off as the touch begins", Standard, false, 'b', SwitchOff, {}},
        {"a targeted layer taken away as the touch begins", Targeted, false, 'b', RemoveWithCleanup, {}},
        {"a targeted layer taken away as the touch it claimed moves", Targeted, false, 'm', Remove, {"began"}},
        {"a targeted layer taken away as the touch it claimed ends",
         Targeted,
         false,
         'e',
         RemoveWithCleanup,
         {"began", "moved"}},
        {"a menu hidden as the touch begins on its item", Menu, false, 'b', Remove, {}},
        {"a menu hidden as the touch it tracks moves", Menu, false, 'm', Remove, {"item.selected", "item.unselected"}},
        {"a menu hidden as the touch it tracks ends",
         Menu,
         false,
         'e',
         RemoveWithCleanup,
         {"item.selected", "item.unselected"}},
        {"a menu switched off as the touch it tracks moves",
         Menu,
         false,
         'm',
         SwitchOff,
         {"item.selected", "item.unselected"}},
    };
    auto run = [&](const Case& c) {
        Journal journal;
        RefPtr<CCNode> scene = CCNode::node<CCNode>();
        scene->onEnter();
        RefPtr<CCLayer> victim;
        switch (c.kind) {
            case Standard:
                victim = makeLayer<Journaling<CCLayer>>(&journal);
                break;
            case Targeted:
                victim = makeLayer<TargetedLayer>(&journal);
                break;
            case Menu:
                victim = makeLayer<Journaling<CCMenu>>(&journal);
                break;
        }
        scene->addChild(victim);
        CCLayer* hider = c.standardHider ? static_cast<CCLayer*>(StandardHider::node<StandardHider>())
                                         : static_cast<CCLayer*>(Hider::node<Hider>());
        // A cross-cast from one base of the hider to the other, which works because the layer is
        // polymorphic and both hiders derive from Hiding.
        Hiding* hiding = dynamic_cast<Hiding*>(hider);
        hiding->victim = victim;
        hiding->phase = c.phase;
        hiding->cleanup = c.how == RemoveWithCleanup;
        hiding->switchOff = c.how == SwitchOff;
        hider->setIsTouchEnabled(true);
        // Added after the victim on purpose: the standard hider is asked first only if it
        // registers later.
        scene->addChild(hider);
        ReleasePool::drain();

        began(1, 100, 100);
        moved(1, 110, 110);
        ended(1, 110, 110);
        EXPECT_EQ(journal, c.heard);
        EXPECT_EQ(victim->parent(), c.how == SwitchOff ? scene.get() : nullptr);
        EXPECT_EQ(registrations(victim.get()), 0);
        if (auto* menu = dynamic_cast<CCMenu*>(victim.get())) {
            auto* item = static_cast<CCMenuItem*>(menu->children()->objectAtIndex(0));
            // The menu must be back at rest, not merely silent: a leftover tracking state or
            // selected item would spoil the next touch.
            EXPECT_FALSE(item->isSelected());
            EXPECT_EQ(menu->state(), kCCMenuStateWaiting);
            EXPECT_EQ(menu->selectedItem(), nullptr);
        }

        // Shown again, it answers as a new one would.
        journal.clear();
        // Undoes whichever deed was done: a switched-off victim is still in the scene and only
        // needs its touches back.
        if (c.how == SwitchOff)
            victim->setIsTouchEnabled(true);
        else
            scene->addChild(victim);
        tap(2);
        const Journal fresh = c.kind == Menu
                                  ? Journal{"item.selected", "item.unselected", "item.activate", "item.callback"}
                                  : Journal{"began", "ended"};
        EXPECT_EQ(journal, fresh);

        scene->onExit();
        victim = nullptr;
        scene = nullptr;
        ReleasePool::drain();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            run(c);
        } catch (const AssertionFailure& failure) {
            ADD_FAILURE() << "assertion: " << failure.what();
        }
    }
}

// A menu whose own ccTouchBegan, before the menu's part, takes it away,
// switches its touches off or puts it back: it claims the touch only as a
// menu on the tree with touches on (the one put back, through its new
// registration), and afterwards answers as a new one would.
class SelfMovingMenu : public Journaling<CCMenu> {
public:
    bool ccTouchBegan(host::Touch* touch, host::TouchEvent* event) override
    {
        if (deed >= 0) {
            RefPtr<CCNode> hold(this);
            CCNode* from = parent();
            if (deed == SwitchOff)
                setIsTouchEnabled(false);
            else
                removeFromParentAndCleanup(false);
            if (deed == PutBack) from->addChild(this);
            // Cleared before the menu's part. A menu that was put back is asked again about the
            // same touch through its new registration, and must not move a second time.
            deed = -1;
        }
        return CCMenu::ccTouchBegan(touch, event);
    }
    enum { TakeAway, SwitchOff, PutBack };
    // Any negative value means no deed, since the enumerators start at 0. Tests set it after
    // adding the menu, and one touch uses it up.
    int deed = -1;
};

// Here the menu changes its own place inside the call that offers it the touch. Taken away or
// switched off, it must decline and leave its item unselected; put back, it must complete the
// whole tap once.
TEST_F(LayerTreeChangeTest, AMenuWhoseOwnTouchBeganMovesItClaimsOnlyAsOneOnTheTree)
{
    const Journal tapped{"item.selected", "item.unselected", "item.activate", "item.callback"};
    struct Case {
        const char* what;
        int deed;
        Journal heard;
    };
    const Case cases[] = {
        {"taken away", SelfMovingMenu::TakeAway, {}},
        {"touches switched off", SelfMovingMenu::SwitchOff, {}},
        {"put back", SelfMovingMenu::PutBack, tapped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Journal journal;
        RefPtr<CCNode> scene = CCNode::node<CCNode>();
        scene->onEnter();
        RefPtr<SelfMovingMenu> menu = makeLayer<SelfMovingMenu>(&journal);
        scene->addChild(menu);
        menu->deed = c.deed;
        began(1, 100, 100);
        ended(1, 100, 100);
        EXPECT_EQ(journal, c.heard);
        EXPECT_EQ(menu->state(), kCCMenuStateWaiting);
        EXPECT_FALSE(static_cast<CCMenuItem*>(menu->children()->objectAtIndex(0))->isSelected());

        // Shown again, or switched on, it takes the next touch.
        if (!menu->parent()) scene->addChild(menu);
        // Changes something only in the switched-off row; in the others touches are still on.
        menu->setIsTouchEnabled(true);
        journal.clear();
        began(2, 100, 100);
        EXPECT_EQ(journal, Journal{"item.selected"});
        EXPECT_EQ(menu->state(), kCCMenuStateTrackingTouch);
        // Ends the touch the menu is tracking before the scene is taken down.
        cancelled(2, 100, 100);

        scene->onExit();
        menu = nullptr;
        scene = nullptr;
        ReleasePool::drain();
    }
}

}  // namespace
