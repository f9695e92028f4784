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

#include "Assert.h"
#include "CCLayer.h"
#include "CCMenu.h"
#include "HostAccelerometer.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using director_test::DirectorFixture;

namespace {

enum Hook { kEnterBefore, kEnterAfter, kFinish, kExitBefore, kExitAfter, kCleanup, kUpdate, kInput };

struct Forest;

// What every node of a forest is besides its engine class.
class Member {
public:
    virtual ~Member() = default;
    virtual CCNode* self() = 0;
    Forest* forest = nullptr;
    bool scene = false;
    int id = 0;
};

struct Forest {
    std::mt19937 rng;
    std::vector<Member*> live;  // not held: each leaves as it goes
    std::vector<RefPtr<CCScene>> scenes;
    std::vector<std::string> faults;
    std::string frame;
    CCDirector* director = nullptr;
    int depth = 0;
    int budget = 0;
    bool quiet = true;
    bool switched = false;  // a scene switch was asked for in this frame
    int made = 0;

    explicit Forest(unsigned seed) : rng(seed) {}
    bool coin() { return rng() % 2 == 0; }
    int z() { return static_cast<int>(rng() % 3) - 1; }
    Member* memberOf(const CCNode* n) const;
    CCNode* anyNode();
    CCLayer* anyLayer();
    bool within(const CCNode* node, const CCNode* top) const;
    CCLayer* makeLayer();
    void meddle(Member* self, Hook hook);
    void deed(Member* self, Hook hook);
    void switchScenes();
    void check();
    void fault(const Member* m, const std::string& what)
    {
        faults.push_back(frame + ": node " + std::to_string(m->id) + " " + what);
    }
};

// The layer and menu kinds, with their callbacks hooked.
template <class Base>
class Hooked : public Base, public Member {
public:
    CCNode* self() override { return this; }
    ~Hooked() override
    {
        if (forest) forest->live.erase(std::find(forest->live.begin(), forest->live.end(), this));
    }
    void onEnter() override
    {
        hook(kEnterBefore);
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

class TargetedLayer : public Hooked<CCLayer> {
public:
    void accelerometer(host::Accelerometer*, const host::Acceleration&) override { heard("a sample"); }
    void registerWithTouchDispatcher() override
    {
        CCTouchDispatcher::sharedDispatcher()->addTargetedDelegate(this, priority, swallows);
    }
    bool ccTouchBegan(host::Touch*, host::TouchEvent*) override
    {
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
        heard("a touch begin");
        return CCMenu::ccTouchBegan(touch, event);
    }
    void ccTouchMoved(host::Touch* touch, host::TouchEvent* event) override
    {
        if (!isRunning()) forest->fault(this, "heard a touch move off the tree");
        CCMenu::ccTouchMoved(touch, event);
        hook(kInput);
    }
    void ccTouchEnded(host::Touch* touch, host::TouchEvent* event) override
    {
        if (!isRunning()) forest->fault(this, "heard a touch end off the tree");
        CCMenu::ccTouchEnded(touch, event);
    }
    void ccTouchCancelled(host::Touch* touch, host::TouchEvent* event) override
    {
        if (!isRunning()) forest->fault(this, "heard a touch cancel off the tree");
        CCMenu::ccTouchCancelled(touch, event);
        hook(kInput);
    }
    CCMenuItem* item() { return static_cast<CCMenuItem*>(children()->objectAtIndex(0)); }
};

Member* Forest::memberOf(const CCNode* n) const
{
    for (Member* m : live)
        if (m->self() == n) return m;
    return nullptr;
}

CCNode* Forest::anyNode()
{
    return live.empty() ? nullptr : live[rng() % live.size()]->self();
}

CCLayer* Forest::anyLayer()
{
    for (int tries = 0; tries < 8; ++tries) {
        Member* m = live.empty() ? nullptr : live[rng() % live.size()];
        if (m && !m->scene) return static_cast<CCLayer*>(m->self());
    }
    return nullptr;
}

bool Forest::within(const CCNode* node, const CCNode* top) const
{
    for (const CCNode* n = node; n; n = n->parent()) {
        if (n == top) return true;
        if (!memberOf(n->parent())) return false;
    }
    return false;
}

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
            CCMenuItem* item = CCMenuItem::itemWithBlock<CCMenuItem>([this](Object* sender) {
                auto* menu = static_cast<ForestMenu*>(static_cast<CCNode*>(sender)->parent());
                if (!menu || !menu->isRunning()) faults.push_back(frame + ": an item of a menu off the tree acted");
                if (menu) meddle(menu, kInput);
            });
            item->setContentSize(
                CGSizeMake(static_cast<float>(60 + rng() % 200), static_cast<float>(40 + rng() % 200)));
            item->setPosition(
                CGPointMake(static_cast<float>(rng() % 200) - 100, static_cast<float>(rng() % 300) - 150));
            auto* m = CCMenu::menuWithItems<ForestMenu>({item});
            layer = m;
            member = m;
            break;
        }
    }
    member->forest = this;
    member->id = made++;
    live.push_back(member);
    layer->setIsTouchEnabled(rng() % 4 != 0);
    layer->setIsAccelerometerEnabled(rng() % 3 == 0);
    return layer;
}

void Forest::meddle(Member* self, Hook hook)
{
    if (quiet || depth >= 3 || budget <= 0 || rng() % 100 >= 30) return;
    --budget;
    ++depth;
    deed(self, hook);
    --depth;
}

// One change by `self`: of the tree, of a layer's switches, or of the scene
// shown (not from a step of a scene switch, nor twice a frame).
void Forest::deed(Member* self, Hook hook)
{
    enum { TakeAway, Move, PutBack, AddNew, RemoveAll, TouchSwitch, TiltSwitch, Switch, kDeeds };
    const int what = static_cast<int>(rng() % kDeeds);
    if (what == Switch) {
        if (hook == kUpdate || hook == kInput) switchScenes();
        return;
    }
    CCLayer* subject = nullptr;
    switch (rng() % 3) {
        case 0:
            if (!self->scene) subject = static_cast<CCLayer*>(self->self());
            break;
        case 1: {
            Member* parent = memberOf(self->self()->parent());
            if (parent && !parent->scene) subject = static_cast<CCLayer*>(parent->self());
            break;
        }
        default:
            subject = anyLayer();
            break;
    }
    if (!subject) return;
    // A parent that is gone is a fault of the node tree's own tests.
    if (subject->parent() && !memberOf(subject->parent())) return;
    RefPtr<CCLayer> held(subject);
    RefPtr<CCNode> from = subject->parent();
    switch (what) {
        case TakeAway:
            subject->removeFromParentAndCleanup(coin());
            break;
        case Move:
        case PutBack: {
            RefPtr<CCNode> to = what == Move ? anyNode() : from.get();
            // Only menu items go into a menu.
            if (!to || dynamic_cast<CCMenu*>(to.get()) || within(to, subject)) return;
            subject->removeFromParentAndCleanup(coin());
            // Unless its own callbacks placed it meanwhile.
            if (!subject->parent() && !within(to, subject)) to->addChild(subject, z());
            break;
        }
        case AddNew:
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
    switched = true;
    const auto& stack = director->scenesStack();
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
            if (stack.size() > 1) director->popScene();
            break;
    }
}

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
    bool tiltedKnown = tilted == nullptr;
    for (Member* m : live) {
        CCNode* n = m->self();
        CCNode* parent = n->parent();
        if (parent && !memberOf(parent)) {
            fault(m, "names a parent that is gone");
            continue;
        }
        const bool running = m->scene ? n == director->runningScene() : parent && parent->isRunning();
        if (n->isRunning() != running) fault(m, running ? "is idle on the running tree" : "runs off the tree");
        if (m->scene) continue;
        auto* layer = static_cast<CCLayer*>(n);
        if (tilted == layer) {
            tiltedKnown = true;
            if (!layer->isRunning() || !layer->isAccelerometerEnabled())
                fault(m, "is the accelerometer's delegate, running: " + std::to_string(layer->isRunning()));
        }
        const int registered = registrations(layer);
        const int wanted = layer->isTouchEnabled() && layer->isRunning() ? 1 : 0;
        if (registered != wanted)
            fault(m, "is registered " + std::to_string(registered) + " times, running: " +
                         std::to_string(layer->isRunning()) + ", touch: " + std::to_string(layer->isTouchEnabled()));
        if (auto* menu = dynamic_cast<ForestMenu*>(layer)) {
            const bool tracking = menu->state() == kCCMenuStateTrackingTouch;
            bool claims = false;
            for (const RefPtr<CCTouchHandler>& h : CCTouchDispatcher::sharedDispatcher()->targetedHandlers())
                if (h->hasDelegate(menu))
                    claims = !static_cast<CCTargetedTouchHandler*>(h.get())->claimedTouches().empty();
            if (tracking != claims)
                fault(m, std::string(tracking ? "tracks a touch it holds no claim on" : "claims a touch untracked"));
            if (!menu->isRunning() && menu->selectedItem()) fault(m, "remembers an item off the tree");
            if (menu->item()->isSelected() && !(tracking && menu->selectedItem() == menu->item()))
                fault(m, "has its item selected with no touch on it");
        }
    }
    if (!tiltedKnown) faults.push_back(frame + ": the accelerometer's delegate is no layer of the forest");
}

class LayerForestTest : public DirectorFixture {
protected:
    void TearDown() override
    {
        host::Accelerometer::sharedAccelerometer()->reset();
        DirectorFixture::TearDown();
    }
};

TEST_F(LayerForestTest, RandomTreesOfLayersAndMenusChangedFromEveryCallbackKeepTheirInputRight)
{
    constexpr unsigned kSeeds = 100;
    constexpr int kFrames = 24;
    int broken = 0;
    for (unsigned seed = 1; seed <= kSeeds; ++seed) {
        host::Accelerometer::sharedAccelerometer()->reset();
        Forest forest(seed);
        forest.director = director;
        for (int i = 0; i < 3; ++i) {
            ForestScene* scene = ForestScene::node<ForestScene>();
            scene->forest = &forest;
            scene->scene = true;
            scene->id = forest.made++;
            forest.live.push_back(scene);
            forest.scenes.emplace_back(scene);
        }
        for (int i = 0; i < 16; ++i) {
            CCNode* to = forest.anyNode();
            if (!dynamic_cast<CCMenu*>(to)) to->addChild(forest.makeLayer(), forest.z());
        }
        director->runWithScene(forest.scenes[0]);
        frame();
        ReleasePool::drain();

        // Fingers 1 and 2, each down or up.
        bool down[3] = {false, false, false};
        auto touch = [&](host::TouchPhase phase, uint64_t finger) {
            const CGPoint at =
                CGPointMake(static_cast<float>(forest.rng() % 320), static_cast<float>(forest.rng() % 480));
            host::TouchInput::inject(phase, {{finger, at}}, 0);
        };
        try {
            for (int f = 0; f < kFrames && forest.faults.empty(); ++f) {
                forest.frame = "seed " + std::to_string(seed) + ", frame " + std::to_string(f);
                forest.quiet = false;
                forest.switched = false;
                forest.budget = 40;
                for (int i = 0; i < 2; ++i) {
                    if (CCNode* n = forest.anyNode()) {
                        RefPtr<CCNode> held(n);
                        forest.deed(forest.memberOf(n), kInput);
                    }
                }
                for (int i = 0; i < 3; ++i) {
                    const uint64_t finger = 1 + forest.rng() % 2;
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
                frame();
                ReleasePool::drain();
                forest.quiet = true;
                forest.check();
            }
            forest.quiet = true;
            for (uint64_t finger : {1, 2})
                if (down[finger]) touch(host::TouchPhase::Cancelled, finger);
        } catch (const AssertionFailure& failure) {
            forest.faults.push_back(forest.frame + ": assertion " + failure.what());
        }
        forest.quiet = true;
        if (!forest.faults.empty()) {
            ++broken;
            ADD_FAILURE() << forest.faults.size() << " faults, the first: " << forest.faults.front();
        }

        // The director's end exits the scene shown; the others go idle.
        dropDirector();
        for (const RefPtr<CCScene>& s : forest.scenes) {
            s->cleanup();
            s->removeAllChildrenWithCleanup(true);
        }
        forest.scenes.clear();
        CCActionManager::purgeSharedManager();
        CCScheduler::purgeSharedScheduler();
        ReleasePool::drain();
        EXPECT_EQ(forest.live.size(), 0u) << "nodes outlived their trees";
        for (Member* m : forest.live) m->forest = nullptr;
        makeDirector(kCCDirectorTypeTimer);
    }
    EXPECT_EQ(broken, 0) << broken << " of " << kSeeds << " seeds broke";
}

}  // namespace
