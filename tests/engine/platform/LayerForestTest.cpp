// Random trees of touch-enabled layers and menus under the director, changed
// from every callback (entering and exiting, before and after the layer's
// part, the end of entering, clean-up, updates, touches, samples and menu
// items) and by scene switches. After every frame: each layer is registered
// with the touch dispatcher once exactly while it runs and its touch switch
// is on, the accelerometer's delegate is a running layer that asked for
// samples, no layer heard a touch or a sample off the tree, and a menu
// tracks a touch exactly while the dispatcher holds its claim on it, has its
// item selected only then, and remembers no item off the tree.

#include "DirectorTestSupport.h"
#include "engine/ForestSupport.h"

#include "CCLayer.h"
#include "CCMenu.h"
#include "HostAccelerometer.h"

#include <algorithm>
#include <string>
#include <vector>

using director_test::DirectorFixture;

namespace {

// Names the moment a change is made from. Only kUpdate and kInput are told apart later, since a
// scene switch is allowed from those two; the others come from inside entering, leaving or
// cleaning up.
enum Hook { kEnterBefore, kEnterAfter, kFinish, kExitBefore, kExitAfter, kCleanup, kUpdate, kInput };

struct Forest;

// What every node of a forest is besides its engine class.
class Member {
public:
    // A member is not itself an engine node: the concrete classes inherit from both, and self()
    // gives the node side of the same object.
    virtual ~Member() = default;
    virtual CCNode* self() = 0;
    // Null until the node has been made and joined to a forest; the hooks and the destructor do
    // nothing before that.
    Forest* forest = nullptr;
    bool root = false;  // a scene
    int id = 0;
};

struct Forest : forest_test::ForestBase<Member> {
    // These references keep a scene alive while the director does not hold it, so one that was
    // replaced or popped can be shown again.
    std::vector<RefPtr<CCScene>> scenes;
    CCDirector* director = nullptr;
    // Set by the first call of switchScenes and cleared by the test at the start of each frame.
    bool switched = false;  // a scene switch was asked for in this frame

    using ForestBase::ForestBase;
    CCLayer* makeLayer();
    // Wraps the change in a closure for the base's meddle. The hook travels along so that deed
    // still knows which callback it is acting from.
    void meddle(Member* self, Hook hook)
    {
        ForestBase::meddle([this, self, hook] { deed(self, hook); });
    }
    void deed(Member* self, Hook hook);
    void switchScenes();
    void check();
};

// The layer and menu kinds, with their callbacks hooked.
template <class Base>
class Hooked : public Base, public Member {
public:
    CCNode* self() override { return this; }
    ~Hooked() override
    {
        // A member signs off as it dies, so the forest is not left with a pointer to a destroyed
        // node.
        if (forest) forest->leave(this);
    }
    void onEnter() override
    {
        hook(kEnterBefore);
        // Entering also enters the children, whose hooks may take this very node off the tree
        // again. Whether it runs is therefore asked afterwards and not assumed.
        Base::onEnter();
        // A running node has an update that meddles too.
        if (this->isRunning()) this->scheduleUpdate();
        hook(kEnterAfter);
    }
    void onEnterTransitionDidFinish() override
    {
        Base::onEnterTransitionDidFinish();
        hook(kFinish);
    }
    void onExit() override
    {
        // The first hook acts while the node is still on its way out, the second after the
        // engine's part is done, so changes hit both states.
        hook(kExitBefore);
        Base::onExit();
        hook(kExitAfter);
    }
    void cleanup() override
    {
        Base::cleanup();
        hook(kCleanup);
    }
    void update(float) override { hook(kUpdate); }

protected:
    void hook(Hook now)
    {
        if (forest) forest->meddle(this, now);
    }
    void heard(const char* what)
    {
        // The fault is noted before the hook, because the change made there can itself alter
        // whether the node runs. The forest is used unchecked, so input must not arrive before the
        // member has joined one.
        if (!this->isRunning()) forest->fault(this, std::string("heard ") + what + " off the tree");
        hook(kInput);
    }
};

class ForestScene : public Hooked<CCScene> {};

class StandardLayer : public Hooked<CCLayer> {
public:
    void accelerometer(host::Accelerometer*, const host::Acceleration&) override { heard("a sample"); }
    void ccTouchesBegan(const host::TouchSet&, host::TouchEvent*) override { heard("a touch begin"); }
    void ccTouchesMoved(const host::TouchSet&, host::TouchEvent*) override { heard("a touch move"); }
    void ccTouchesEnded(const host::TouchSet&, host::TouchEvent*) override { heard("a touch end"); }
    void ccTouchesCancelled(const host::TouchSet&, host::TouchEvent*) override { heard("a touch cancel"); }
};

// Hears touches one at a time and may claim them, unlike StandardLayer, which gets whole sets and
// has no claim to give.
class TargetedLayer : public Hooked<CCLayer> {
public:
    void accelerometer(host::Accelerometer*, const host::Acceleration&) override { heard("a sample"); }
    void registerWithTouchDispatcher() override
    {
        // Priority and swallowing are read at the moment of registering, so they have to be set
        // before the layer first runs with touch on.
        CCTouchDispatcher::sharedDispatcher()->addTargetedDelegate(this, priority, swallows);
    }
    bool ccTouchBegan(host::Touch*, host::TouchEvent*) override
    {
        // The hook runs before the answer is given, so the layer may already be off the tree or
        // switched off when it claims the touch.
        heard("a touch begin");
        return claims;
    }
    void ccTouchMoved(host::Touch*, host::TouchEvent*) override { heard("a touch move"); }
    void ccTouchEnded(host::Touch*, host::TouchEvent*) override { heard("a touch end"); }
    void ccTouchCancelled(host::Touch*, host::TouchEvent*) override { heard("a touch cancel"); }
    int priority = 0;
    bool swallows = false;
    bool claims = false;
};

// A menu of one item; its item's callback meddles too. Its own handlers
// meddle only after the menu's part, which asks for the state it left.
class ForestMenu : public Hooked<CCMenu> {
public:
    void accelerometer(host::Accelerometer*, const host::Acceleration&) override { heard("a sample"); }
    bool ccTouchBegan(host::Touch* touch, host::TouchEvent* event) override
    {
        // Here the change comes before CCMenu's part, so the menu may have been removed or
        // switched off by the time CCMenu decides on the touch.
        heard("a touch begin");
        return CCMenu::ccTouchBegan(touch, event);
    }
    void ccTouchMoved(host::Touch* touch, host::TouchEvent* event) override
    {
        // Checked directly and not through heard, which would also make a change before CCMenu has
        // handled the move.
        if (!isRunning()) forest->fault(this, "heard a touch move off the tree");
        CCMenu::ccTouchMoved(touch, event);
        hook(kInput);
    }
    void ccTouchEnded(host::Touch* touch, host::TouchEvent* event) override
    {
        if (!isRunning()) forest->fault(this, "heard a touch end off the tree");
        // No hook follows here; a change at this point comes from the item's block if the menu
        // activates it.
        CCMenu::ccTouchEnded(touch, event);
    }
    void ccTouchCancelled(host::Touch* touch, host::TouchEvent* event) override
    {
        if (!isRunning()) forest->fault(this, "heard a touch cancel off the tree");
        CCMenu::ccTouchCancelled(touch, event);
        hook(kInput);
    }
    // Relies on a menu keeping its one item: deed adds nothing to a menu, moves nothing into one
    // and does not empty one.
    CCMenuItem* item() { return static_cast<CCMenuItem*>(children()->objectAtIndex(0)); }
};

CCLayer* Forest::makeLayer()
{
    CCLayer* layer = nullptr;
    Member* member = nullptr;
    switch (rng() % 3) {
        case 0: {
            auto* l = StandardLayer::node<StandardLayer>();
            layer = l;
            member = l;
            break;
        }
        case 1: {
            auto* l = TargetedLayer::node<TargetedLayer>();
            const int priorities[] = {-200, -128, 0};
            l->priority = priorities[rng() % 3];
            l->swallows = coin();
            l->claims = coin();
            layer = l;
            member = l;
            break;
        }
        default: {
            // The sender is the item, so its parent is the menu, or null if it has none. The item
            // is no member of the forest, which is why the fault is pushed straight onto the list
            // with the frame's name.
            CCMenuItem* item = CCMenuItem::itemWithBlock<CCMenuItem>([this](Object* sender) {
                auto* menu = static_cast<ForestMenu*>(static_cast<CCNode*>(sender)->parent());
                if (!menu || !menu->isRunning()) faults.push_back(frame + ": an item of a menu off the tree acted");
                if (menu) meddle(menu, kInput);
            });
            // Items are 60 to 259 wide and 40 to 239 high, large enough for random touches within
            // 320 by 480 to hit them often.
            item->setContentSize(
                CGSizeMake(static_cast<float>(60 + rng() % 200), static_cast<float>(40 + rng() % 200)));
            // The draw becomes a float before the offset is taken off: 30 gives -70, where an
            // unsigned subtraction would wrap to a huge number.
            item->setPosition(
                CGPointMake(static_cast<float>(rng() % 200) - 100, static_cast<float>(rng() % 300) - 150));
            auto* m = CCMenu::menuWithItems<ForestMenu>({item});
            layer = m;
            member = m;
            break;
        }
    }
    // The forest is set before anything else is done with the member, so that its hooks work from
    // its first entering on.
    member->forest = this;
    enlist(member);
    // Touch is on for about three layers in four and the accelerometer for about one in three, so
    // both states of each switch occur from the start.
    layer->setIsTouchEnabled(rng() % 4 != 0);
    layer->setIsAccelerometerEnabled(rng() % 3 == 0);
    return layer;
}

// One change by `self`: of the tree, of a layer's switches, or of the scene
// shown (not from a step of a scene switch, nor twice a frame).
void Forest::deed(Member* self, Hook hook)
{
    // The last entry counts the ones before it, so a new deed placed ahead of kDeeds is drawn
    // without touching the modulo.
    enum { TakeAway, Move, PutBack, AddNew, RemoveAll, TouchSwitch, TiltSwitch, Switch, kDeeds };
    const int what = static_cast<int>(rng() % kDeeds);
    // Drawn from any other hook, a switch is simply dropped: those callbacks can be running inside
    // a scene switch already.
    if (what == Switch) {
        if (hook == kUpdate || hook == kInput) switchScenes();
        return;
    }
    Member* member = subjectFor(self);
    if (!member) return;
    // A scene is no CCLayer, so this cast needs a subject that is a layer or a menu.
    auto* subject = static_cast<CCLayer*>(member->self());
    // Removal can drop the last reference to the subject, and the callbacks it sets off can do the
    // same to its parent. Both are held until the deed is over.
    RefPtr<CCLayer> held(subject);
    RefPtr<CCNode> from = subject->parent();
    switch (what) {
        case TakeAway:
            subject->removeFromParentAndCleanup(coin());
            break;
        case Move:
        case PutBack: {
            // Putting back names the parent the subject had when the deed began, so it leaves and
            // re-enters the same place.
            CCNode* to = what == Move ? anyNode() : from.get();
            // Only menu items go into a menu.
            if (!dynamic_cast<CCMenu*>(to)) move(subject, to);
            break;
        }
        case AddNew:
            // New layers make changes of their own and can add more, so growth stops once 40
            // members are alive.
            if (live.size() < 40 && !dynamic_cast<CCMenu*>(subject)) subject->addChild(makeLayer(), z());
            break;
        case RemoveAll:
            if (!dynamic_cast<CCMenu*>(subject)) subject->removeAllChildrenWithCleanup(coin());
            break;
        case TouchSwitch:
            subject->setIsTouchEnabled(coin());
            break;
        case TiltSwitch:
            subject->setIsAccelerometerEnabled(coin());
            break;
    }
}

void Forest::switchScenes()
{
    if (switched) return;
    // Set before the draw, so even a draw that finds no free scene uses up the frame's one switch.
    switched = true;
    const auto& stack = director->scenesStack();
    // Only scenes outside the director's stack may be shown next, which keeps a scene from being
    // on the stack twice. With two of the three stacked, one is left to choose.
    std::vector<CCScene*> free;
    for (const RefPtr<CCScene>& s : scenes)
        if (std::find(stack.begin(), stack.end(), s) == stack.end()) free.push_back(s);
    switch (rng() % 3) {
        case 0:
            if (!free.empty()) director->replaceScene(free[rng() % free.size()]);
            break;
        case 1:
            if (!free.empty()) director->pushScene(free[rng() % free.size()]);
            break;
        default:
            // Popping the last scene would end the director in the middle of the run.
            if (stack.size() > 1) director->popScene();
            break;
    }
}

// Counts across both lists, so a layer found once as targeted and once as standard gives 2 and
// fails the check for exactly one.
int registrations(const CCTouchDelegate* d)
{
    int n = 0;
    CCTouchDispatcher* dispatcher = CCTouchDispatcher::sharedDispatcher();
    for (const auto* handlers : {&dispatcher->targetedHandlers(), &dispatcher->standardHandlers()})
        for (const RefPtr<CCTouchHandler>& h : *handlers) n += h->hasDelegate(d);
    return n;
}

void Forest::check()
{
    host::AccelerometerDelegate* tilted = host::Accelerometer::sharedAccelerometer()->delegate();
    // No delegate at all is a valid state. Otherwise the flag turns true only when a layer in the
    // loop proves to be the delegate.
    bool tiltedKnown = tilted == nullptr;
    for (Member* m : live) {
        if (!parentAlive(m)) continue;
        CCNode* n = m->self();
        // A scene is expected to run exactly when it is the one the director shows; for the other
        // members the flag passed is false.
        checkRunning(m, n == director->runningScene());
        if (m->root) continue;
        auto* layer = static_cast<CCLayer*>(n);
        if (tilted == layer) {
            tiltedKnown = true;
            if (!layer->isRunning() || !layer->isAccelerometerEnabled())
                fault(m, "is the accelerometer's delegate, running: " + std::to_string(layer->isRunning()));
        }
        const int registered = registrations(layer);
        // Both conditions count: a layer with touch on but off the tree must have 0 registrations,
        // just like a running one with touch off.
        const int wanted = layer->isTouchEnabled() && layer->isRunning() ? 1 : 0;
        if (registered != wanted)
            fault(m, "is registered " + std::to_string(registered) + " times, running: " +
                         std::to_string(layer->isRunning()) + ", touch: " + std::to_string(layer->isTouchEnabled()));
        if (auto* menu = dynamic_cast<ForestMenu*>(layer)) {
            const bool tracking = menu->state() == kCCMenuStateTrackingTouch;
            // Stays false for a menu without a handler, so such a menu must not be tracking
            // either. The cast below is valid because only the targeted list is searched.
            bool claims = false;
            for (const RefPtr<CCTouchHandler>& h : CCTouchDispatcher::sharedDispatcher()->targetedHandlers())
                if (h->hasDelegate(menu))
                    claims = !static_cast<CCTargetedTouchHandler*>(h.get())->claimedTouches().empty();
            if (tracking != claims)
                fault(m, std::string(tracking ? "tracks a touch it holds no claim on" : "claims a touch untracked"));
            if (!menu->isRunning() && menu->selectedItem()) fault(m, "remembers an item off the tree");
            // A selected item needs both a tracked touch and the menu naming it as the selected
            // one; either alone counts as a fault.
            if (menu->item()->isSelected() && !(tracking && menu->selectedItem() == menu->item()))
                fault(m, "has its item selected with no touch on it");
        }
    }
    // The delegate is only compared by address and not called, so even one left behind by a dead
    // layer can be reported.
    if (!tiltedKnown) faults.push_back(frame + ": the accelerometer's delegate is no layer of the forest");
}

class LayerForestTest : public DirectorFixture {
protected:
    void TearDown() override
    {
        // The accelerometer is shared by the whole process, so its delegate is dropped before the
        // director goes.
        host::Accelerometer::sharedAccelerometer()->reset();
        DirectorFixture::TearDown();
    }
};

TEST_F(LayerForestTest, RandomTreesOfLayersAndMenusChangedFromEveryCallbackKeepTheirInputRight)
{
    constexpr unsigned kSeeds = 100;
    constexpr int kFrames = 24;
    int broken = 0;
    // The seed drives the forest's random choices, and it is part of the frame name, so a failing
    // run can be repeated by itself.
    for (unsigned seed = 1; seed <= kSeeds; ++seed) {
        host::Accelerometer::sharedAccelerometer()->reset();
        Forest forest(seed);
        forest.director = director;
        for (int i = 0; i < 3; ++i) {
            ForestScene* scene = ForestScene::node<ForestScene>();
            scene->forest = &forest;
            scene->root = true;
            forest.enlist(scene);
            forest.scenes.emplace_back(scene);
        }
        // A draw that lands on a menu is skipped, so a forest may start with fewer than 16 layers.
        for (int i = 0; i < 16; ++i) {
            CCNode* to = forest.anyNode();
            if (!dynamic_cast<CCMenu*>(to)) to->addChild(forest.makeLayer(), forest.z());
        }
        director->runWithScene(forest.scenes[0]);
        frame();
        ReleasePool::drain();

        // Fingers 1 and 2, each down or up.
        bool down[3] = {false, false, false};
        // Each phase gets a fresh random point, so moves and ends jump across the screen and can
        // fall on or off an item. The down flags are indexed by finger, which leaves entry 0
        // unused.
        auto touch = [&](host::TouchPhase phase, uint64_t finger) {
            const CGPoint at =
                CGPointMake(static_cast<float>(forest.rng() % 320), static_cast<float>(forest.rng() % 480));
            host::TouchInput::inject(phase, {{finger, at}}, 0);
        };
        forest.run([&] {
            // A seed stops at its first fault, so the report names the frame where things went
            // wrong and not what followed from it.
            for (int f = 0; f < kFrames && forest.faults.empty(); ++f) {
                forest.frame = "seed " + std::to_string(seed) + ", frame " + std::to_string(f);
                forest.quiet = false;
                forest.switched = false;
                forest.budget = 40;
                for (int i = 0; i < 2; ++i) {
                    if (CCNode* n = forest.anyNode()) {
                        // The deed may remove the node it acts for, so a reference keeps it alive
                        // until the call returns.
                        RefPtr<CCNode> held(n);
                        forest.deed(forest.memberOf(n), kInput);
                    }
                }
                for (int i = 0; i < 3; ++i) {
                    const uint64_t finger = 1 + forest.rng() % 2;
                    // A finger that is up can only begin, and one that is down can only end,
                    // cancel or move, so the sequences stay possible ones. A move is drawn twice
                    // as often as either of the others.
                    if (!down[finger]) {
                        touch(host::TouchPhase::Began, finger);
                        down[finger] = true;
                    } else {
                        switch (forest.rng() % 4) {
                            case 0:
                                touch(host::TouchPhase::Ended, finger);
                                down[finger] = false;
                                break;
                            case 1:
                                touch(host::TouchPhase::Cancelled, finger);
                                down[finger] = false;
                                break;
                            default:
                                touch(host::TouchPhase::Moved, finger);
                                break;
                        }
                    }
                }
                host::Accelerometer::sharedAccelerometer()->inject({0, 0.1, 0.2, -0.9});
                // The frame runs after the touches and the sample, and the pool is drained before
                // the check, so the check sees the settled tree without objects that were only
                // waiting for release.
                frame();
                ReleasePool::drain();
                forest.quiet = true;
                forest.check();
            }
            forest.quiet = true;
            // Fingers still down are cancelled so that no touch is left open when the next seed
            // starts.
            for (uint64_t finger : {1, 2})
                if (down[finger]) touch(host::TouchPhase::Cancelled, finger);
        });
        if (forest.broke()) ++broken;

        // The director's end exits the scene shown; the others go idle.
        dropDirector();
        for (const RefPtr<CCScene>& s : forest.scenes) {
            // Scenes that are not shown get no clean-up from the director's end, so their updates
            // and children are let go by hand.
            s->cleanup();
            s->removeAllChildrenWithCleanup(true);
        }
        // The forest's own references go last; while they stand, the scenes would still be alive
        // when expectAllGone looks.
        forest.scenes.clear();
        forest.expectAllGone();
        // The next seed needs a new director, and after the last seed the fixture's tear-down
        // finds one as usual.
        makeDirector(kCCDirectorTypeTimer);
    }
    EXPECT_EQ(broken, 0) << broken << " of " << kSeeds << " seeds broke";
}

}  // namespace
