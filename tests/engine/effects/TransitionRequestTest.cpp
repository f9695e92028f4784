// Scene requests around transitions, driven through the director on the
// manual clock: which scene a transition leaves, when it holds touches, and
// that whatever is asked for in a frame the director ends on the latest
// request with every scene entered and exited in pairs, cleaned up only once
// it has left for good, and none running unseen behind another.

#include "engine/platform/DirectorTestSupport.h"

#include "CCActionGrid3D.h"
#include "CCActionInterval.h"
#include "CCGridBase.h"
#include "CCRepeatForever.h"
#include "CCTransition.h"
#include "CCTransitionFade.h"
#include "CCTransitionScene.h"

#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace director_test;

// A scene that counts its life cycle and the firings of the interval-0
// timer it schedules when it is made, and notes its life cycle (not its
// visits) in a trace.
class LifeScene : public CCScene {
public:
    static LifeScene* make(Trace* trace, const std::string& name)
    {
        LifeScene* scene = LifeScene::node<LifeScene>();
        scene->trace_ = trace;
        scene->name = name;
        scene->schedule(CC_SELECTOR(&LifeScene::tick), 0);
        return scene;
    }
    void onEnter() override
    {
        ++enters;
        cleanupsSinceEnter = 0;
        note("enter");
        CCScene::onEnter();
        fire(onEnterHook);
    }
    void onEnterTransitionDidFinish() override
    {
        ++finishes;
        note("finish");
        CCScene::onEnterTransitionDidFinish();
        fire(onFinishHook);
    }
    void onExit() override
    {
        ++exits;
        note("exit");
        CCScene::onExit();
        fire(onExitHook);
    }
    void cleanup() override
    {
        ++cleanups;
        ++cleanupsSinceEnter;
        note("cleanup");
        CCScene::cleanup();
        fire(onCleanupHook);
    }
    // Run once, at the next call of their life-cycle step.
    std::function<void()> onEnterHook, onFinishHook, onExitHook, onCleanupHook;
    void visit() override
    {
        ++visits;
        CCScene::visit();
    }
    void tick(float) { ++ticks; }

    std::string name;
    int enters = 0, finishes = 0, exits = 0, cleanups = 0, visits = 0, ticks = 0;
    int cleanupsSinceEnter = 0;

private:
    static void fire(std::function<void()>& hook)
    {
        if (!hook) return;
        auto run = std::move(hook);
        hook = nullptr;
        run();
    }
    void note(const char* what)
    {
        if (trace_) trace_->push_back(name + "." + what);
    }
    Trace* trace_ = nullptr;
};

class TransitionRequestTest : public DirectorFixture {
protected:
    // The director's end exits what runs; the scenes go before the check
    // that nothing was left alive.
    void TearDown() override
    {
        dropDirector();
        watched_.clear();
        watchedTransitions_.clear();
        DirectorFixture::TearDown();
    }

    LifeScene* scene(const std::string& name)
    {
        LifeScene* made = LifeScene::make(&trace, name);
        watched_.emplace_back(made);
        return made;
    }
    template <typename T = CCTransitionFade>
    T* transition(float duration, CCScene* to)
    {
        T* made = T::template transitionWithDuration<T>(duration, to);
        watchedTransitions_.emplace_back(made);
        return made;
    }

    static bool touchesOn() { return CCTouchDispatcher::sharedDispatcher()->dispatchEvents(); }
    // Each scene has left for good: exited once, cleaned up once.
    static void expectLeftForGood(std::initializer_list<LifeScene*> scenes)
    {
        for (LifeScene* s : scenes) {
            SCOPED_TRACE(s->name);
            EXPECT_EQ(s->exits, 1);
            EXPECT_EQ(s->cleanups, 1);
        }
    }

    // Frames until the director runs `target` (at most `limit`), each
    // checked; -1 when it never did.
    int framesUntilRunning(CCScene* target, int limit = 200)
    {
        for (int n = 1; n <= limit; ++n) {
            frame();
            EXPECT_EQ(soundness(), "") << "frame " << n;
            if (director->runningScene() == target) return n;
        }
        return -1;
    }
    void frames(int count)
    {
        for (int n = 0; n < count; ++n) {
            frame();
            EXPECT_EQ(soundness(), "") << "frame " << n;
        }
    }

    // The scenes the director shows: the running one and, through each
    // transition, the scenes it leaves and brings in.
    std::set<const CCNode*> shown() const
    {
        std::set<const CCNode*> out;
        std::vector<const CCScene*> todo{director->runningScene()};
        while (!todo.empty()) {
            const CCScene* s = todo.back();
            todo.pop_back();
            if (!s || !out.insert(s).second) continue;
            if (const auto* t = dynamic_cast<const CCTransitionScene*>(s)) {
                todo.push_back(t->inScene());
                todo.push_back(t->outScene());
            }
        }
        return out;
    }

    // What is unsound about the watched scenes now, or "".
    std::string soundness() const
    {
        const std::set<const CCNode*> seen = shown();
        bool transitionPlays = false;
        for (const auto& t : watchedTransitions_) {
            if (t->isRunning() != (seen.count(t.get()) > 0))
                return "a transition runs unseen, or is shown and not running";
            transitionPlays = transitionPlays || t->isRunning();
        }
        if (transitionPlays == touchesOn())
            return transitionPlays ? "touches on while a transition plays" : "touches off with no transition playing";
        for (const auto& s : watched_) {
            const bool running = s->isRunning();
            if (running != (seen.count(s.get()) > 0))
                return s->name + (running ? " runs unseen" : " is shown but not running");
            if (s->enters - s->exits != (running ? 1 : 0))
                return s->name + " entered " + std::to_string(s->enters) + " and exited " + std::to_string(s->exits) +
                       " times";
            if (running && s->cleanupsSinceEnter > 0) return s->name + " runs cleaned up";
            // A scene may be asked for again after it has left for good.
            if (s->cleanupsSinceEnter > 1)
                return s->name + " cleaned up " + std::to_string(s->cleanupsSinceEnter) + " times after its enter";
        }
        return "";
    }

    std::vector<RefPtr<LifeScene>> watched_;
    std::vector<RefPtr<CCTransitionScene>> watchedTransitions_;
};

// Brought back while the fade that leaves it plays, by a second fade or
// asked for plainly, a scene is exited and entered again but not cleaned up:
// its timer goes on.
TEST_F(TransitionRequestTest, ASceneBroughtBackWhileAFadeLeavesItKeepsItsTimers)
{
    for (const bool byFade : {true, false}) {
        SCOPED_TRACE(byFade ? "by a fade" : "plainly");
        trace.clear();
        LifeScene* a = scene("A");
        LifeScene* b = scene("B");
        if (director->runningScene()) director->replaceScene(a);
        else director->runWithScene(a);
        frame();
        director->replaceScene(transition(1, b));
        frames(4);
        if (byFade) director->replaceScene(transition(0.5f, a));
        else director->replaceScene(a);
        ASSERT_GT(framesUntilRunning(a), 0);
        const int ticks = a->ticks;
        frames(5);
        EXPECT_EQ(a->ticks - ticks, 5) << "A's timer goes on";
        EXPECT_EQ(a->cleanups, 0);
        expectLeftForGood({b});
        EXPECT_TRUE(touchesOn());
    }
}

// A replacement and a push of transitions in one frame: the pushed one
// plays from the running scene, which has left the stack; the first holds
// no touches before it plays, and plays from the pushed scene once that is
// popped.
TEST_F(TransitionRequestTest, AReplacementAndAPushOfTransitionsInOneFrame)
{
    LifeScene* a = scene("A");
    LifeScene* b = scene("B");
    LifeScene* c = scene("C");
    director->runWithScene(a);
    frame();
    CCTransitionScene* toB = transition(0.25f, b);
    CCTransitionScene* toC = transition(0.25f, c);
    director->replaceScene(toB);
    director->pushScene(toC);
    frame();
    ASSERT_EQ(director->runningScene(), toC);
    EXPECT_EQ(toC->outScene(), a);
    ASSERT_GT(framesUntilRunning(c), 0);
    EXPECT_TRUE(touchesOn()) << "the transition that has not played holds none";
    expectLeftForGood({a});   // A left the stack

    director->popScene();
    frame();
    ASSERT_EQ(director->runningScene(), toB);
    EXPECT_EQ(toB->outScene(), c);
    ASSERT_GT(framesUntilRunning(b), 0);
    frames(3);
    const int cTicks = c->ticks;
    frames(3);
    EXPECT_EQ(c->ticks, cTicks);
    expectLeftForGood({c, a});
    EXPECT_EQ(b->enters, 1);
    EXPECT_TRUE(touchesOn());
}

// A transition made a while before it is installed leaves the scene running
// when it is installed, and holds touches only from then on.
TEST_F(TransitionRequestTest, ATransitionMadeBeforeItIsInstalledLeavesTheSceneRunningThen)
{
    LifeScene* a = scene("A");
    LifeScene* b = scene("B");
    LifeScene* c = scene("C");
    director->runWithScene(a);
    frame();
    CCTransitionScene* toC = transition(0.25f, c);
    EXPECT_TRUE(touchesOn()) << "made, not yet playing";
    director->replaceScene(b);
    frames(2);
    EXPECT_TRUE(touchesOn());
    director->replaceScene(toC);
    frame();
    ASSERT_EQ(director->runningScene(), toC);
    EXPECT_EQ(toC->outScene(), b);
    EXPECT_FALSE(touchesOn());
    ASSERT_GT(framesUntilRunning(c), 0);
    frames(3);
    expectLeftForGood({a, b});
    EXPECT_TRUE(touchesOn());

    // Made to bring in a scene that runs by the time it is asked for, it is
    // not needed: that scene stays as it is.
    LifeScene* d = scene("D");
    CCTransitionScene* toD = transition(0.25f, d);
    director->replaceScene(d);
    frame();
    director->replaceScene(toD);
    frames(3);
    EXPECT_EQ(director->runningScene(), d);
    EXPECT_EQ(director->scenesStack().back().get(), d);
    EXPECT_EQ(d->enters, 1);
    EXPECT_EQ(d->exits, 0);
    EXPECT_EQ(d->cleanups, 0);
    EXPECT_EQ(toD->outScene(), nullptr) << "never installed";
    EXPECT_TRUE(touchesOn());
}

// A pop of a pushed transition and a push of another in one frame: the
// second plays from the scene the pop uncovered, to a new scene or to the
// one the first brought in.
TEST_F(TransitionRequestTest, APopAndAPushedTransitionInOneFrame)
{
    for (const bool toTheSameScene : {false, true}) {
        SCOPED_TRACE(toTheSameScene ? "to the scene the popped transition brought in" : "to a new scene");
        trace.clear();
        LifeScene* a = scene("A");
        LifeScene* b = scene("B");
        LifeScene* c = scene("C");
        if (director->runningScene()) director->replaceScene(a);
        else director->runWithScene(a);
        frame();
        director->pushScene(transition(0.5f, b));
        frames(4);
        director->popScene();
        CCTransitionScene* second = nullptr;
        LifeScene* to = toTheSameScene ? b : c;
        ASSERT_NO_THROW(second = transition(0.5f, to));
        director->pushScene(second);
        frame();
        ASSERT_EQ(director->runningScene(), second);
        EXPECT_EQ(second->outScene(), a);
        const int aVisits = a->visits, bVisits = b->visits;
        ASSERT_GT(framesUntilRunning(to), 0);
        EXPECT_GT(a->visits - aVisits, 5) << "the second transition shows A";
        if (!toTheSameScene) {
            EXPECT_EQ(b->visits, bVisits) << "and never the popped transition's scene";
            EXPECT_EQ(b->cleanups, 1);
        } else {
            EXPECT_EQ(b->cleanups, 0);
        }
        EXPECT_EQ(a->cleanups, 0) << "A stays on the stack";
        ASSERT_EQ(director->scenesStack().size(), 2u);
        EXPECT_EQ(director->scenesStack().front().get(), a);

        director->popScene();
        frame();
        ASSERT_EQ(director->runningScene(), a);
        const int ticks = a->ticks;
        frames(3);
        EXPECT_EQ(a->ticks - ticks, 3);
        EXPECT_TRUE(touchesOn());
    }
}

// A transition whose incoming scene is another transition: both play, the
// director ends on the inner one's scene, and the scene left is exited and
// cleaned up once, the one brought in entered once.
TEST_F(TransitionRequestTest, ATransitionToATransition)
{
    struct Case {
        const char* what;
        float outer, inner;
    };
    for (const Case& c : {Case{"the inner one ends first", 1, 0.5f}, Case{"the outer one ends first", 0.5f, 1},
                          Case{"both at once", 0, 0}}) {
        SCOPED_TRACE(c.what);
        trace.clear();
        LifeScene* a = scene("A");
        LifeScene* b = scene("B");
        if (director->runningScene()) director->replaceScene(a);
        else director->runWithScene(a);
        frame();
        CCTransitionScene* inner = transition<CCTransitionFlipX>(c.inner, b);
        director->replaceScene(transition(c.outer, inner));
        ASSERT_GT(framesUntilRunning(b), 0);
        frames(3);
        EXPECT_EQ(director->runningScene(), b);
        expectLeftForGood({a});
        EXPECT_EQ(b->enters, 1);
        EXPECT_EQ(b->finishes, 1);
        EXPECT_TRUE(touchesOn());
    }
}

// The director's end while transitions play: every scene shown is exited
// once and, having left for good, cleaned up once; touches come back.
TEST_F(TransitionRequestTest, TheEndEndsEveryPlayingTransition)
{
    enum class How { Pushed, InPlace, ToATransition };
    for (const How how : {How::Pushed, How::InPlace, How::ToATransition}) {
        SCOPED_TRACE(static_cast<int>(how));
        if (!director->openGLView()) {
            dropDirector();
            makeDirector(kCCDirectorTypeTimer);
        }
        LifeScene* a = scene("A");
        LifeScene* b = scene("B");
        director->runWithScene(a);
        frame();
        CCScene* to = how == How::ToATransition ? static_cast<CCScene*>(transition<CCTransitionFlipX>(1, b)) : b;
        if (how == How::Pushed) director->pushScene(transition(1, to));
        else director->replaceScene(transition(1, to));
        frames(5);
        director->end();
        expectLeftForGood({a, b});
        for (LifeScene* s : {a, b}) {
            SCOPED_TRACE(s->name);
            EXPECT_FALSE(s->isRunning());
            EXPECT_EQ(s->enters, 1);
        }
        for (const auto& t : watchedTransitions_) EXPECT_FALSE(t->isRunning());
        EXPECT_TRUE(touchesOn());
    }
}

// Bursts of transitions of 0, 1 and -1 s, every fifth one pushed, two asked
// for in each frame; then popped back to the bottom of the stack.
TEST_F(TransitionRequestTest, BurstsOfTransitionsEndOnTheLatestWithTouchesOn)
{
    director->runWithScene(scene("S0"));
    frame();
    const float durations[] = {0, 1, -1};
    for (int n = 0; n < 300; ++n) {
        CCTransitionScene* t = transition(durations[n % 3], scene("S" + std::to_string(n + 1)));
        if (n % 5 == 4) director->pushScene(t);
        else director->replaceScene(t);
        if (n % 2 == 1) {
            frame();
            ASSERT_EQ(soundness(), "") << "after transition " << n;
            ASSERT_EQ(director->runningScene(), t) << "the latest request is installed";
        }
    }
    frames(90);
    while (director->scenesStack().size() > 1) {
        director->popScene();
        frame();
        ASSERT_EQ(soundness(), "");
    }
    frames(3);
    EXPECT_EQ(director->runningScene(), director->scenesStack().front().get());
    EXPECT_TRUE(touchesOn());
    int running = 0;
    for (const auto& s : watched_) running += s->isRunning();
    EXPECT_EQ(running, 1);
}

// Runs what it is given from a timer, inside the scheduler's tick, as a
// scene's update or a menu's callback would ask for scenes.
struct TickDriver : Object {
    std::function<void()> pending;
    void tick(float)
    {
        if (!pending) return;
        auto run = std::move(pending);
        pending = nullptr;
        run();
    }
};

using MakeTransition = std::function<CCTransitionScene*(float, CCScene*)>;

template <typename T>
MakeTransition kindOf()
{
    return [](float d, CCScene* s) -> CCTransitionScene* { return T::template transitionWithDuration<T>(d, s); };
}

// Every transition of the engine, the page turn both ways.
std::vector<MakeTransition> everyKind()
{
    return {
        kindOf<CCTransitionFade>(),          kindOf<CCTransitionRotoZoom>(),     kindOf<CCTransitionJumpZoom>(),
        kindOf<CCTransitionMoveInL>(),       kindOf<CCTransitionMoveInR>(),      kindOf<CCTransitionMoveInT>(),
        kindOf<CCTransitionMoveInB>(),       kindOf<CCTransitionSlideInL>(),     kindOf<CCTransitionSlideInR>(),
        kindOf<CCTransitionSlideInT>(),      kindOf<CCTransitionSlideInB>(),     kindOf<CCTransitionShrinkGrow>(),
        kindOf<CCTransitionFlipX>(),         kindOf<CCTransitionFlipY>(),        kindOf<CCTransitionFlipAngular>(),
        kindOf<CCTransitionZoomFlipX>(),     kindOf<CCTransitionZoomFlipY>(),    kindOf<CCTransitionZoomFlipAngular>(),
        kindOf<CCTransitionCrossFade>(),     kindOf<CCTransitionTurnOffTiles>(), kindOf<CCTransitionSplitCols>(),
        kindOf<CCTransitionSplitRows>(),     kindOf<CCTransitionFadeTR>(),       kindOf<CCTransitionFadeBL>(),
        kindOf<CCTransitionFadeUp>(),        kindOf<CCTransitionFadeDown>(),     kindOf<CCTransitionPageTurn>(),
        kindOf<CCTransitionRadialCCW>(),     kindOf<CCTransitionRadialCW>(),
        [](float d, CCScene* s) -> CCTransitionScene* {
            return CCTransitionPageTurn::transitionWithDuration<CCTransitionPageTurn>(d, s, true);
        },
    };
}

// Asks the scheduler for a timer of interval 0 that comes after every
// other timer of the tick, also after the hand-over a transition's finish
// schedules in that tick: its update (after the action manager's) takes the
// timer off and puts it back, at the end of the timer table.
struct LateTickDriver : TickDriver {
    void update(float)
    {
        CCScheduler* scheduler = CCScheduler::sharedScheduler();
        scheduler->unscheduleSelector(CC_SELECTOR(&LateTickDriver::tick), this);
        scheduler->scheduleSelector(CC_SELECTOR(&LateTickDriver::tick), this, 0, false);
    }
};

// Random bursts of requests (transitions of every kind and of several
// durations, odd ones among them, pushed or in place; plain scenes; pops; a
// transition to a transition; transitions made frames before they are asked
// for; transitions asked for again after they played or while they play;
// the scene a playing transition leaves brought back; requests a scene makes
// from its life-cycle steps), some between frames, some from inside the tick
// before a hand-over of that tick and some after it, some while the director
// is paused. After every frame the director runs the latest request, every
// scene it shows runs and no other, enters and exits pair, nothing cleaned
// up runs, and touches are off exactly while a transition plays. At the end
// each scene asked for that has left is cleaned up once since it was last
// entered.
TEST_F(TransitionRequestTest, RandomBurstsOfRequestsStaySound)
{
    const std::vector<MakeTransition> kinds = everyKind();
    const float durations[] = {0, 0.05f, 0.2f, 0.5f, -1, std::nanf(""), INFINITY};
    director->setAnimationInterval(1.0 / 30);
    CCScheduler* scheduler = CCScheduler::sharedScheduler();
    RefPtr<TickDriver> driver = new TickDriver;
    driver->release();
    scheduler->scheduleSelector(CC_SELECTOR(&TickDriver::tick), driver, 0, false);
    RefPtr<LateTickDriver> lateDriver = new LateTickDriver;
    lateDriver->release();
    scheduler->scheduleUpdateForTarget(lateDriver.get(), 1, false);

    std::mt19937 rng(20261217);
    auto pick = [&rng](unsigned n) { return static_cast<unsigned>(rng() % n); };
    std::set<const LifeScene*> asked;
    std::vector<RefPtr<CCTransitionScene>> madeEarlier;
    std::vector<RefPtr<CCTransitionScene>> askedBefore;
    int named = 0;
    std::function<void()> request;
    auto fresh = [&] {
        LifeScene* made = scene("S" + std::to_string(++named));
        // One in six makes a request from one of its life-cycle steps.
        if (pick(6) == 0) {
            std::function<void()> hook = [&request] { request(); };
            switch (pick(4)) {
            case 0: made->onEnterHook = hook; break;
            case 1: made->onFinishHook = hook; break;
            case 2: made->onExitHook = hook; break;
            default: made->onCleanupHook = hook; break;
            }
        }
        return made;
    };
    auto makeTransition = [&](CCScene* to) {
        CCTransitionScene* t = kinds[pick(static_cast<unsigned>(kinds.size()))](durations[pick(std::size(durations))], to);
        watchedTransitions_.emplace_back(t);
        return t;
    };
    // Notes every scene a request hands the director, through transitions.
    auto ask = [&](CCScene* scene, bool push) {
        for (CCScene* s = scene; s;) {
            if (auto* life = dynamic_cast<LifeScene*>(s)) {
                asked.insert(life);
                // Asked for again, it may leave again.
                life->cleanupsSinceEnter = 0;
            }
            auto* t = dynamic_cast<CCTransitionScene*>(s);
            if (t && s == scene) askedBefore.emplace_back(t);
            s = t ? t->inScene() : nullptr;
        }
        if (push) director->pushScene(scene);
        else director->replaceScene(scene);
    };
    request = [&] {
        const bool push = pick(4) == 0;
        switch (pick(11)) {
        case 0: case 1: case 2: case 3: ask(makeTransition(fresh()), push); break;
        case 4: ask(fresh(), push); break;
        case 5:
            if (director->scenesStack().size() > 1) director->popScene();
            else ask(makeTransition(fresh()), true);
            break;
        case 6: {
            // Back to the scene the playing transition leaves, when that
            // one has left the stack.
            auto* playing = dynamic_cast<CCTransitionScene*>(director->runningScene());
            CCScene* out = playing ? playing->outScene() : nullptr;
            bool onStack = false;
            for (const auto& s : director->scenesStack()) onStack = onStack || s.get() == out;
            if (out && !onStack && out != director->sceneToLeave()) ask(makeTransition(out), false);
            else ask(fresh(), false);
            break;
        }
        case 7: ask(makeTransition(makeTransition(fresh())), push); break;
        case 8:
            if (!madeEarlier.empty()) {
                RefPtr<CCTransitionScene> t = madeEarlier.back();
                madeEarlier.pop_back();
                ask(t, push);
            } else {
                madeEarlier.emplace_back(makeTransition(fresh()));
            }
            break;
        case 9:
            // A transition asked for before, played, playing or dropped.
            if (!askedBefore.empty()) ask(RefPtr<CCTransitionScene>(askedBefore[pick(askedBefore.size())]), push);
            else ask(fresh(), push);
            break;
        default: madeEarlier.emplace_back(makeTransition(fresh())); break;
        }
    };
    auto checkedFrame = [&](int n) {
        frame();
        ReleasePool::drain();
        ASSERT_EQ(soundness(), "") << "frame " << n;
        // A request a life-cycle step made in the frame's switch is made
        // once it is over, and switched to in the next frame.
        CCScene* latest = director->scenesStack().back().get();
        ASSERT_TRUE(director->runningScene() == latest || director->nextScene() == latest) << "frame " << n;
    };

    director->runWithScene(fresh());
    asked.insert(watched_.back().get());
    frame();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        for (int n = 0; n < 250; ++n) {
            const unsigned between = pick(3), inTick = pick(4) == 0 ? 1 + pick(3) : 0;
            for (unsigned r = 0; r < between; ++r) request();
            if (inTick) {
                TickDriver* in = pick(2) == 0 ? driver.get() : lateDriver.get();
                in->pending = [&, inTick] {
                    for (unsigned r = 0; r < inTick; ++r) request();
                };
            }
            if (pick(20) == 0) director->pause();
            else if (director->isPaused() && pick(3) == 0) director->resume();
            checkedFrame(n);
            if (HasFatalFailure()) return;
        }
        director->resume();
        for (int n = 0; n < 20; ++n) checkedFrame(n);
        // Popped back to the bottom of the stack, frame by frame, until
        // the last transition and the last request its scenes made are over.
        auto settled = [this] {
            const CCScene* running = director->runningScene();
            return director->scenesStack().size() == 1 && running == director->scenesStack().back() &&
                   !CCTransitionScene::isTransition(running);
        };
        for (int n = 0; n < 1000 && !settled(); ++n) {
            if (director->scenesStack().size() > 1) director->popScene();
            checkedFrame(-1);
            if (HasFatalFailure()) return;
        }
        EXPECT_TRUE(settled());
        EXPECT_TRUE(touchesOn());
        for (const LifeScene* s : asked) {
            const bool left = !s->isRunning();
            EXPECT_EQ(s->cleanupsSinceEnter, left ? 1 : 0) << s->name << (left ? " has left" : " runs");
        }
    }
    madeEarlier.clear();
    askedBefore.clear();
    for (const auto& s : watched_) s->onEnterHook = s->onFinishHook = s->onExitHook = s->onCleanupHook = nullptr;
    scheduler->unscheduleAllSelectorsForTarget(driver);
    scheduler->unscheduleAllSelectorsForTarget(lateDriver);
}

// A transition asked for again after it has played carries nothing of that
// play: dropped before it plays again, it cleans up no scene it once left
// (here brought back and running since), and brought in by another one it
// plays without an outgoing scene.
TEST_F(TransitionRequestTest, ATransitionAskedForAgainCarriesNothingOfItsEarlierPlay)
{
    LifeScene* a = scene("A");
    LifeScene* b = scene("B");
    LifeScene* c = scene("C");
    director->runWithScene(a);
    frame();
    CCTransitionScene* toB = transition(0.2f, b);
    director->replaceScene(toB);
    ASSERT_GT(framesUntilRunning(b), 0);
    director->replaceScene(a);
    frames(2);
    ASSERT_EQ(director->runningScene(), a);

    // Asked for again, B may leave again.
    b->cleanupsSinceEnter = 0;
    director->replaceScene(toB);
    director->replaceScene(c);
    EXPECT_EQ(a->cleanupsSinceEnter, 0) << "A runs, and the dropped transition never left it";
    frames(3);
    ASSERT_EQ(director->runningScene(), c);

    director->replaceScene(transition(0.2f, toB));
    frames(3);
    EXPECT_EQ(toB->outScene(), nullptr) << "brought in by another transition";
    ASSERT_GT(framesUntilRunning(b), 0);
    frames(3);
    EXPECT_TRUE(touchesOn());
}

// A scene that asks from its exit to be shown again, as a switch or the end
// of a transition leaves it, is not cleaned up: it comes back with its
// timers.
TEST_F(TransitionRequestTest, ASceneAskingFromItsExitToComeBackKeepsItsTimers)
{
    using Ask = std::function<void(CCScene*)>;
    const std::pair<Ask, const char*> ways[] = {
        {[this](CCScene* s) { director->replaceScene(s); }, "replace"},
        {[this](CCScene* s) { director->replaceScene(transition(0.2f, s)); }, "replace fade"},
        {[this](CCScene* s) { director->replaceScene(transition(0, s)); }, "replace fade 0"},
    };
    for (const auto& [leave, leaving] : ways) {
        for (const auto& [comeBack, back] : ways) {
            SCOPED_TRACE(std::string("left by ") + leaving + ", back by " + back);
            LifeScene* a = scene("A");
            LifeScene* b = scene("B");
            if (director->runningScene()) director->replaceScene(a);
            else director->runWithScene(a);
            frames(2);
            a->onExitHook = [a, comeBack = comeBack] { comeBack(a); };
            leave(b);
            frames(1);
            for (int n = 0; n < 60 && director->runningScene() != a; ++n) frames(1);
            ASSERT_EQ(director->runningScene(), a);
            EXPECT_EQ(a->cleanups, 0);
            const int ticks = a->ticks;
            frames(3);
            EXPECT_EQ(a->ticks - ticks, 3) << "A's timer goes on";
            EXPECT_TRUE(touchesOn());
        }
    }
}

// A request made from a life-cycle step of a scene the director is switching
// to or from (its enter, its end of entering, its exit, its cleanup) is made
// once the switch is over: the director ends on it, however the scene came
// and whatever is asked for.
TEST_F(TransitionRequestTest, RequestsFromLifeCycleStepsAreMadeOnceTheSwitchIsOver)
{
    enum Step { BEnter, BFinish, AExit, ACleanup };
    const std::pair<Step, const char*> steps[] = {
        {BEnter, "B.enter"}, {BFinish, "B.finish"}, {AExit, "A.exit"}, {ACleanup, "A.cleanup"}};
    using Ask = std::function<void(CCScene*)>;
    const std::pair<Ask, const char*> arrivals[] = {
        {[this](CCScene* s) { director->replaceScene(s); }, "replace B"},
        {[this](CCScene* s) { director->replaceScene(transition(0.2f, s)); }, "replace fade B"},
        {[this](CCScene* s) { director->pushScene(s); }, "push B"},
        {[this](CCScene* s) { director->pushScene(transition(0.2f, s)); }, "push fade B"},
        {[this](CCScene* s) { director->replaceScene(transition(0, s)); }, "replace fade 0 B"},
    };
    const std::pair<Ask, const char*> requests[] = {
        {arrivals[0].first, "replace C"},
        {arrivals[1].first, "replace fade C"},
        {arrivals[2].first, "push C"},
        {arrivals[3].first, "push fade C"},
        {arrivals[4].first, "replace fade 0 C"},
        {[this](CCScene* s) { director->replaceScene(transition(0.2f, transition<CCTransitionFlipX>(0.2f, s))); },
         "replace fade to a flip to C"},
        {[this](CCScene*) { director->popScene(); }, "pop"},
    };
    for (const auto& [step, stepName] : steps) {
        for (const auto& [arrive, arrivalName] : arrivals) {
            for (const auto& [ask, requestName] : requests) {
                SCOPED_TRACE(std::string(stepName) + " asks for " + requestName + " after " + arrivalName);
                if (!director->openGLView()) {
                    dropDirector();
                    makeDirector(kCCDirectorTypeTimer);
                }
                LifeScene* a = scene("A");
                LifeScene* b = scene("B");
                LifeScene* c = scene("C");
                if (director->runningScene()) director->replaceScene(a);
                else director->runWithScene(a);
                frames(2);
                ASSERT_EQ(director->runningScene(), a);
                bool asked = false;
                std::function<void()> request = [&asked, c, ask = ask] {
                    asked = true;
                    ask(c);
                };
                switch (step) {
                case BEnter: b->onEnterHook = request; break;
                case BFinish: b->onFinishHook = request; break;
                case AExit: a->onExitHook = request; break;
                case ACleanup: a->onCleanupHook = request; break;
                }
                arrive(b);
                frames(40);
                b->onEnterHook = b->onFinishHook = a->onExitHook = a->onCleanupHook = nullptr;
                // A pop of the last scene ends the director.
                if (!director->openGLView()) continue;
                EXPECT_EQ(director->runningScene(), director->scenesStack().back().get());
                if (asked && std::string(requestName) != "pop") {
                    EXPECT_EQ(director->runningScene(), c) << "the latest request";
                }
                EXPECT_TRUE(touchesOn());
                while (director->scenesStack().size() > 1) {
                    director->popScene();
                    frames(2);
                }
            }
        }
    }
}

// A transition asked for again after it has played, and cut short this
// time, stops what it started on the scenes, as in its first play: the
// scene it brought in stays as it is shown, unmoved and without its grid.
TEST_F(TransitionRequestTest, ATransitionPlayedAgainAndCutShortStopsItsEffects)
{
    const std::pair<MakeTransition, const char*> kinds[] = {
        {kindOf<CCTransitionRotoZoom>(), "roto-zoom"},
        {kindOf<CCTransitionFade>(), "fade"},
        {kindOf<CCTransitionTurnOffTiles>(), "tiles"},
        {kindOf<CCTransitionSlideInL>(), "slide"},
    };
    for (const auto& [kind, name] : kinds) {
        SCOPED_TRACE(name);
        LifeScene* a = scene("A");
        LifeScene* b = scene("B");
        LifeScene* c = scene("C");
        if (director->runningScene()) director->replaceScene(a);
        else director->runWithScene(a);
        frame();
        CCTransitionScene* t = kind(0.5f, b);
        watchedTransitions_.emplace_back(t);
        director->replaceScene(t);
        ASSERT_GT(framesUntilRunning(b), 0);
        director->replaceScene(c);
        frames(2);
        director->replaceScene(t);
        frames(10);
        ASSERT_EQ(director->runningScene(), t);
        director->replaceScene(b);
        for (const int wait : {1, 40}) {
            SCOPED_TRACE(wait);
            frames(wait);
            ASSERT_EQ(director->runningScene(), b);
            for (LifeScene* s : {b, c}) {
                SCOPED_TRACE(s->name);
                EXPECT_EQ(CCActionManager::sharedManager()->numberOfRunningActionsInTarget(s), 0u);
                EXPECT_FLOAT_EQ(s->scale(), 1.0f);
                EXPECT_FLOAT_EQ(s->rotation(), 0.0f);
                EXPECT_EQ(s->position().x, 0.0f);
                EXPECT_FALSE(s->grid() && s->grid()->active());
            }
            EXPECT_TRUE(b->visible());
            EXPECT_EQ(t->numberOfRunningActions(), 0);
        }
    }
}

// A transition cut short stops what it started on the scenes and nothing
// else: an endless action the outgoing scene runs on itself and a long grid
// effect the incoming scene starts in its enter go on (the grid shown), on
// the scene brought in plainly and on the one a pop uncovers, for every kind
// of transition. So they do when it plays out.
TEST_F(TransitionRequestTest, ATransitionCutShortKeepsTheScenesOwnActions)
{
    constexpr int kOwn = 7;
    auto ownActionsOnly = [](CCScene* s, bool ownGrid) {
        EXPECT_EQ(s->numberOfRunningActions(), 1) << "its own action and none of the transition's";
        EXPECT_NE(s->getActionByTag(kOwn), nullptr);
        EXPECT_TRUE(s->visible());
        EXPECT_FLOAT_EQ(s->scale(), 1.0f);
        EXPECT_FLOAT_EQ(s->rotation(), 0.0f);
        EXPECT_EQ(s->position().x, 0.0f);
        EXPECT_EQ(s->position().y, 0.0f);
        EXPECT_EQ(s->grid() && s->grid()->active(), ownGrid);
    };
    const std::vector<MakeTransition> kinds = everyKind();
    for (size_t k = 0; k < kinds.size(); ++k) {
        for (const bool cutShort : {true, false}) {
            SCOPED_TRACE("kind " + std::to_string(k) + (cutShort ? ", cut short" : ", played out"));
            LifeScene* a = scene("A");
            LifeScene* b = scene("B");
            CCAction* endless = CCRepeatForever::actionWithAction<CCRepeatForever>(
                CCDelayTime::actionWithDuration<CCDelayTime>(1));
            endless->setTag(kOwn);
            a->runAction(endless);
            if (director->runningScene()) director->replaceScene(a);
            else director->runWithScene(a);
            frames(2);
            ASSERT_EQ(director->runningScene(), a);
            CCTransitionScene* t = kinds[k](0.5f, b);
            watchedTransitions_.emplace_back(t);
            // A page turned backwards turns the incoming scene's own page:
            // that scene has no grid effect of its own to keep.
            const auto* page = dynamic_cast<const CCTransitionPageTurn*>(t);
            const bool ownGrid = !(page && page->backwards());
            b->onEnterHook = [b, ownGrid] {
                CCAction* own = ownGrid ? static_cast<CCAction*>(CCWaves3D::actionWithWaves<CCWaves3D>(2, 5, ccg(4, 4), 30))
                                        : CCDelayTime::actionWithDuration<CCDelayTime>(30);
                own->setTag(kOwn);
                b->runAction(own);
            };
            director->pushScene(t);
            if (cutShort) {
                frames(3);
                ASSERT_EQ(director->runningScene(), t);
                director->replaceScene(b);
                frames(20);
            } else {
                ASSERT_GT(framesUntilRunning(b), 0);
            }
            ASSERT_EQ(director->runningScene(), b);
            {
                SCOPED_TRACE("B brought in");
                ownActionsOnly(b, ownGrid);
            }
            director->popScene();
            frames(2);
            ASSERT_EQ(director->runningScene(), a);
            {
                SCOPED_TRACE("A uncovered");
                ownActionsOnly(a, false);
            }
            EXPECT_EQ(t->numberOfRunningActions(), 0);
        }
    }
}

} // namespace
