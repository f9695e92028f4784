// The director's frame loop: scene switches, delta time and pausing, the end
// of the engine, the frames-per-second label and the four drivers.

#include "Assert.h"
#include "CCAction.h"
#include "CCAnimation.h"
#include "CCAnimationCache.h"
#include "CCLabelAtlas.h"
#include "CCTransitionFade.h"
#include "DirectorTestSupport.h"
#include "Log.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <typeindex>
#include <typeinfo>

namespace {

using namespace director_test;

using DirectorTest = DirectorFixture;

// A frame ticks the scheduler first, then switches scenes, then draws. A switch asked for in the
// tick therefore shows in the same frame, and the new scene's updates start one frame later.
TEST_F(DirectorTest, ReplaceDuringAnUpdateIsEnteredAndDrawnInThatFrame)
{
    // Both scenes write into one trace, so the order of steps across scenes can be compared as a
    // single list.
    TraceScene* a = TraceScene::make(&trace, "A");
    TraceScene* b = TraceScene::make(&trace, "B");
    // B's updates are counted but not traced, which keeps the trace to enter, exit and draw steps.
    b->traceUpdates = false;
    a->scheduleUpdate();
    director->runWithScene(a);
    frame();
    // No A.update here although the update was scheduled beforehand: the tick had already passed
    // when A was entered.
    EXPECT_EQ(trace, (Trace{"A.enter", "A.finish", "A.visit"}));
    trace.clear();

    // Called from inside A's update, while the scheduler is ticking.
    a->onUpdate = [&] { director->replaceScene(b); };
    b->scheduleUpdate();
    frame();
    // Exited and cleaned up (so its update is gone), then B entered and drawn.
    EXPECT_EQ(trace, (Trace{"A.update", "A.exit", "A.cleanup", "B.enter", "B.finish", "B.visit"}));
    EXPECT_EQ(director->runningScene(), b);
    EXPECT_EQ(b->updates, 0);   // its first update comes in the next frame
    trace.clear();
    frame();
    EXPECT_EQ(trace, (Trace{"B.visit"}));
    EXPECT_EQ(b->updates, 1);
}

// A covered scene is exited but not cleaned up, so it can be entered again later. The scene popped
// off gets both steps.
TEST_F(DirectorTest, PushAndPopExitAndReenterWithoutCleanup)
{
    RefPtr<TraceScene> a = TraceScene::make(&trace, "A");
    TraceScene* b = TraceScene::make(&trace, "B");
    director->runWithScene(a);
    frame();
    trace.clear();

    director->pushScene(b);
    // The flag is set by the request itself, before the frame that performs the switch: false for
    // a push, true for a pop.
    EXPECT_FALSE(director->sendCleanupToScene());
    frame();
    EXPECT_EQ(trace, (Trace{"A.exit", "B.enter", "B.finish", "B.visit"}));
    // A stays on the stack beneath B.
    EXPECT_EQ(director->scenesStack().size(), 2u);
    trace.clear();

    director->popScene();
    EXPECT_TRUE(director->sendCleanupToScene());
    frame();
    EXPECT_EQ(trace, (Trace{"B.exit", "B.cleanup", "A.enter", "A.finish", "A.visit"}));
    EXPECT_EQ(director->scenesStack().size(), 1u);
}

// Requests are settled at the next frame. When they end at the scene that is already running, it
// must get no exit, clean-up or enter, and must keep its updates and actions.
TEST_F(DirectorTest, SceneRequestsThatCancelOutBeforeTheFrameLeaveTheRunningSceneAsItIs)
{
    // Since it is never done, it can disappear from its target only by being removed, which makes
    // it a sign that a clean-up took place.
    class Never : public CCAction {
    public:
        bool isDone() const override { return false; }
    };
    struct Case {
        const char* what;
        bool bRunning;   // B pushed over A and running before the requests
        std::function<void(CCDirector*, CCScene* a, CCScene* b)> requests;
        std::size_t stackAfter;
        Trace dropped;   // a scene that never ran, cleaned up as it is dropped
    };
    // In the first case B never ran, so dropping it cleans it up. In the second B is the running
    // scene and is put back in its place, so nothing is dropped.
    const Case cases[] = {
        {"push then pop", false, [](CCDirector* d, CCScene*, CCScene* b) {
             d->pushScene(b);
             d->popScene();
         }, 1, {"B.cleanup"}},
        {"pop then push the same scene again", true, [](CCDirector* d, CCScene*, CCScene* b) {
             d->popScene();
             d->pushScene(b);
         }, 2, {}},
        {"replaced by itself", false, [](CCDirector* d, CCScene* a, CCScene*) { d->replaceScene(a); }, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TraceScene* a = TraceScene::make(&trace, "A");
        TraceScene* b = TraceScene::make(&trace, "B");
        director->runWithScene(a);
        frame();
        if (c.bRunning) {
            director->pushScene(b);
            frame();
        }
        TraceScene* running = c.bRunning ? b : a;
        // Updates are counted instead of traced, so the expected trace ends with a single visit.
        running->traceUpdates = false;
        running->scheduleUpdate();
        running->runAction(autoreleased(new Never));
        frame();
        // Read after the update has begun to run, as the base for the check of exactly one more.
        const int updates = running->updates;
        trace.clear();

        c.requests(director, a, b);
        frame();
        Trace expected = c.dropped;
        expected.push_back(std::string(c.bRunning ? "B" : "A") + ".visit");
        // An extra exit or enter would show here, as the whole trace is compared.
        EXPECT_EQ(trace, expected);
        EXPECT_EQ(director->runningScene(), running);
        // No switch may be left waiting for a later frame.
        EXPECT_EQ(director->nextScene(), nullptr);
        EXPECT_EQ(director->scenesStack().size(), c.stackAfter);
        EXPECT_EQ(running->updates, updates + 1);
        // A clean-up would have removed the endless action and given 0.
        EXPECT_EQ(CCActionManager::sharedManager()->numberOfRunningActionsInTarget(running), 1u);

        // A new director for the next case, so that neither the stack nor the running scene
        // carries over.
        dropDirector();
        makeDirector(kCCDirectorTypeTimer);
    }
}

// A scene dropped before it ran never runs: replaced by a second scene asked
// for in the same frame, or pushed and popped in the same frame. Nothing
// would ever exit or clean it up, so it is cleaned up as it is dropped (and
// with a transition the scene the transition would have brought in): an
// update that one of its nodes scheduled when it was made, running before
// any enter as a race's frame update does, stops with it. The scene asked
// for last runs as usual.
TEST_F(DirectorTest, ASceneDroppedBeforeItRanIsCleanedUpAndItsUpdatesStop)
{
    // The four cases combine two ways of losing a scene with two ways of wrapping it.
    struct Case {
        const char* what;
        bool inFade;   // the dropped scene comes inside a fade
        bool popped;   // pushed and popped, else replaced by B
    };
    const Case cases[] = {
        {"replaced by another", false, false},
        {"replaced by another inside a fade", true, false},
        {"pushed and popped", false, true},
        {"pushed and popped inside a fade", true, true},
    };
    // Ten frames of 1/60 s are about 0.17 s, well inside the 0.5 s fade. A dropped fade that went
    // on playing would show in the trace.
    constexpr int kFrames = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TraceScene* a = TraceScene::make(&trace, "A");
        director->runWithScene(a);
        frame();
        // Held by the test so that its update count can still be read after the director has let
        // go of it.
        RefPtr<TraceScene> dropped = TraceScene::make(&trace, "D");
        // Goes to the scheduler directly and not paused, so the update would run before the scene
        // is entered unless something unschedules it.
        CCScheduler::sharedScheduler()->scheduleUpdateForTarget(dropped.get(), 0, false);
        TraceScene* b = TraceScene::make(&trace, "B");
        b->traceUpdates = false;
        trace.clear();

        CCScene* first = dropped.get();
        // The director is given the fade, not the scene, so the clean-up has to reach the scene
        // through the transition.
        if (c.inFade) first = CCTransitionFade::transitionWithDuration<CCTransitionFade>(0.5f, dropped.get());
        ASSERT_NE(first, nullptr);
        if (c.popped) {
            director->pushScene(first);
            director->popScene();
        } else {
            // Two requests with no frame between them: the second displaces the first before it
            // could run.
            director->replaceScene(first);
            director->replaceScene(b);
        }
        for (int i = 0; i < kFrames; ++i) frame();
        // D's clean-up comes first because it happens at the request. A's exit waits for the next
        // frame, and when D is popped A is not touched at all.
        Trace expected = c.popped ? Trace{"D.cleanup"} : Trace{"D.cleanup", "A.exit", "A.cleanup", "B.enter", "B.finish"};
        // One visit per frame: the frame that brings in B also draws it, so B gets all ten.
        expected.insert(expected.end(), kFrames, c.popped ? "A.visit" : "B.visit");
        EXPECT_EQ(trace, expected);
        // Zero means the clean-up came before the first tick, not just some time during the run.
        EXPECT_EQ(dropped->updates, 0);
        EXPECT_EQ(director->runningScene(), c.popped ? static_cast<CCScene*>(a) : b);
        EXPECT_EQ(director->scenesStack().size(), 1u);

        dropDirector();
        makeDirector(kCCDirectorTypeTimer);
        // The teardown of the running scene also writes into the trace, so it is cleared for the
        // next case.
        trace.clear();
    }
}

// A scene pushed over the running one and replaced before it ran: the
// running scene stays on the stack under the replacement, so it is covered,
// not left. It exits without clean-up and comes back, when the replacement
// is popped, with its timers and actions, as from a plain push.
TEST_F(DirectorTest, AReplacedPushStillCoversTheRunningSceneWithoutCleanup)
{
    // Stands for the actions that A must still have when it comes back.
    class Never : public CCAction {
    public:
        bool isDone() const override { return false; }
    };
    for (const bool inFade : {false, true}) {
        SCOPED_TRACE(inFade ? "replaced by a fade" : "replaced by a scene");
        TraceScene* a = TraceScene::make(&trace, "A");
        a->traceUpdates = false;
        a->scheduleUpdate();
        a->runAction(autoreleased(new Never));
        director->runWithScene(a);
        frame();
        TraceScene* pushed = TraceScene::make(&trace, "P");
        TraceScene* y = TraceScene::make(&trace, "Y");
        trace.clear();

        // Pushed and replaced before a frame runs, so the stack goes from A to A, P and then to A,
        // Y.
        director->pushScene(pushed);
        CCScene* replacement = y;
        if (inFade) replacement = CCTransitionFade::transitionWithDuration<CCTransitionFade>(0.5f, y);
        ASSERT_NE(replacement, nullptr);
        director->replaceScene(replacement);
        // The replacement must not turn the clean-up flag on. If it did, A would lose its timers
        // and actions while still on the stack.
        EXPECT_FALSE(director->sendCleanupToScene());
        for (int i = 0; i < 40; ++i) frame();   // the fade takes 30 frames
        // With a fade, the running scene is Y itself once the fade is over, not the transition.
        ASSERT_EQ(director->runningScene(), y);
        ASSERT_EQ(director->scenesStack().size(), 2u);
        EXPECT_EQ(director->scenesStack().front(), a);
        // Two steps are enough to tell the cases apart: P is cleaned up at the request, then a
        // fade enters Y while A is still running, whereas a plain switch exits A first.
        const Trace left(trace.begin(), trace.begin() + 2);
        EXPECT_EQ(left, (Trace{"P.cleanup", inFade ? "Y.enter" : "A.exit"}));
        // Counted over the whole trace, since with a fade A's exit comes at the end of the fade,
        // long after the first two steps.
        EXPECT_EQ(std::count(trace.begin(), trace.end(), "A.cleanup"), 0);
        const int updates = a->updates;

        director->popScene();
        // The first of these frames ticks before A is back; the second and third tick it, hence
        // the two extra updates.
        for (int i = 0; i < 3; ++i) frame();
        EXPECT_EQ(director->runningScene(), a);
        EXPECT_EQ(a->updates, updates + 2);   // from the frame after it came back
        EXPECT_EQ(CCActionManager::sharedManager()->numberOfRunningActionsInTarget(a), 1u);

        dropDirector();
        makeDirector(kCCDirectorTypeTimer);
        trace.clear();
    }
}

// Ending during the tick would destroy the scene whose update is on the call stack. The request is
// kept, the frame is drawn, and the teardown follows.
TEST_F(DirectorTest, EndInsideAFrameWaitsUntilTheFrameIsDrawn)
{
    struct Case {
        const char* what;
        std::function<void(CCDirector*)> call;
    };
    // Popping the last scene leads to the same end as asking for it directly, and a second pop in
    // the same update changes nothing.
    const Case cases[] = {
        {"popScene of the last scene", [](CCDirector* d) { d->popScene(); }},
        {"popScene of the last scene, twice", [](CCDirector* d) {
             d->popScene();
             d->popScene();
         }},
        {"end", [](CCDirector* d) { d->end(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        trace.clear();
        TraceScene* a = TraceScene::make(&trace, "A");
        a->scheduleUpdate();
        director->runWithScene(a);
        frame();
        trace.clear();
        // The checks inside run right after the call, at the point where a teardown done too early
        // would show.
        a->onUpdate = [&] {
            c.call(director);
            // Nothing is torn down while the scheduler is ticking.
            EXPECT_EQ(director->runningScene(), a);
            EXPECT_NE(director->openGLView(), nullptr);
        };
        frame();
        // The visit stands between the update and the exit: the frame in progress is completed
        // first.
        EXPECT_EQ(trace, (Trace{"A.update", "A.visit", "A.exit", "A.cleanup"}));
        EXPECT_EQ(director->runningScene(), nullptr);
        EXPECT_EQ(director->openGLView(), nullptr);
        EXPECT_EQ(director->animationInterval(), 1.0 / 60);
        // No more frames: the timer is gone.
        EXPECT_EQ(static_cast<CCDirectorTimer*>(director)->animationTimer(), 0u);
        ReleasePool::drain();
        // An ended director has lost its view, so the next case starts with a new one.
        dropDirector();
        makeDirector(kCCDirectorTypeTimer);
    }
}

// An end asked for again by the scenes it exits and cleans up (from their
// exit or their clean-up, with or without a fade playing, the end itself
// asked for directly or from an update inside a frame) is that same end:
// each scene is exited and cleaned up once, and the shared objects are
// purged once, after the last of them.
TEST_F(DirectorTest, AnEndAskedForAgainByTheScenesItEndsIsThatEnd)
{
    enum class Step { Exit, Cleanup };
    // Asks for the end again from inside the end's own exit or clean-up, which is where a second
    // teardown would nest in the first.
    class EndAskingScene : public TraceScene {
    public:
        void onExit() override
        {
            // The base records the step before the end is asked for, so a nested teardown would
            // add a second entry after this one.
            TraceScene::onExit();
            if (step == Step::Exit) askForTheEnd();
        }
        void cleanup() override
        {
            TraceScene::cleanup();
            if (step == Step::Cleanup) askForTheEnd();
        }
        Step step = Step::Exit;

    private:
        // Every time; a few at most, so that a director ending again from
        // within does not recurse without bound.
        void askForTheEnd()
        {
            if (++asks <= 3) CCDirector::sharedDirector()->end();
        }
        int asks = 0;
    };
    // Notes its release: the end's purge of the shared animation cache.
    class PurgeMarker : public CCAnimation {
    public:
        // The cache holds the last reference, so this runs at the moment the cache lets go and
        // gives the purge a place in the scenes' trace.
        ~PurgeMarker() override
        {
            // No trace is set until the test assigns one.
            if (trace) trace->push_back("purged");
        }
        Trace* trace = nullptr;
    };

    for (const bool fade : {false, true}) {
        for (const Step step : {Step::Exit, Step::Cleanup}) {
            for (const bool inFrame : {false, true}) {
                // Eight combinations run through this body, so a failure has to say which one it
                // belongs to.
                SCOPED_TRACE(std::string(fade ? "fade playing, " : "") +
                             (step == Step::Exit ? "end from onExit" : "end from cleanup") +
                             (inFrame ? ", asked for in an update" : ", asked for directly"));
                trace.clear();
                auto* a = TraceScene::make<EndAskingScene>(&trace, "A");
                auto* b = TraceScene::make<EndAskingScene>(&trace, "B");
                a->step = b->step = step;
                a->traceUpdates = b->traceUpdates = false;
                a->scheduleUpdate();
                director->runWithScene(a);
                frame();
                if (fade) {
                    // Three frames into a 5 s fade both scenes have been entered, so the end must
                    // take down A and B alike.
                    director->replaceScene(CCTransitionFade::transitionWithDuration<CCTransitionFade>(5, b));
                    for (int n = 0; n < 3; ++n) frame();
                }
                PurgeMarker* marker = CCAnimation::animation<PurgeMarker>();
                marker->trace = &trace;
                CCAnimationCache::sharedAnimationCache()->addAnimation(marker, "marker");
                // Held by the cache alone from here.
                ReleasePool::drain();
                trace.clear();
                if (inFrame) {
                    // Asked for in the tick, the end is carried out at the close of this frame;
                    // the other branch carries it out before the call returns.
                    a->onUpdate = [&] { director->end(); };
                    frame();
                } else {
                    director->end();
                }
                // Stops here on an empty trace, as back() needs at least one entry.
                ASSERT_FALSE(trace.empty());
                EXPECT_EQ(trace.back(), "purged") << "the shared objects are purged after the scenes' last step";
                EXPECT_EQ(std::count(trace.begin(), trace.end(), "purged"), 1);
                // Without a fade B was never given to the director, so no steps are expected from
                // it.
                for (const char* name : fade ? std::vector<const char*>{"A", "B"} : std::vector<const char*>{"A"}) {
                    SCOPED_TRACE(name);
                    EXPECT_EQ(std::count(trace.begin(), trace.end(), std::string(name) + ".exit"), 1);
                    EXPECT_EQ(std::count(trace.begin(), trace.end(), std::string(name) + ".cleanup"), 1);
                }
                EXPECT_EQ(director->runningScene(), nullptr);
                EXPECT_EQ(director->openGLView(), nullptr);
                ReleasePool::drain();
                dropDirector();
                makeDirector(kCCDirectorTypeTimer);
            }
        }
    }
}

// After the end the shared accessors still work, but hand out objects with nothing of the old run
// in them: no handlers, textures, actions or updates.
TEST_F(DirectorTest, AfterEndTheSharedObjectsAreFreshAndEmpty)
{
    TraceScene* a = TraceScene::make(&trace, "A");
    a->traceUpdates = false;
    a->scheduleUpdate();
    class Never : public CCAction {
    public:
        bool isDone() const override { return false; }
    };
    CCNode* child = CCNode::node<CCNode>();
    a->addChild(child);
    director->runWithScene(a);
    frame();
    // Started after the first frame, when the child is already running, so there is an action for
    // the end to remove.
    child->runAction(autoreleased(new Never));
    // Inherits the default touch methods; it is there to fill the dispatcher's list.
    class Delegate : public Object, public CCStandardTouchDelegate {};
    CCTouchDispatcher::sharedDispatcher()->addStandardDelegate(autoreleased(new Delegate), 0);
    ASSERT_FALSE(CCTextureCache::sharedTextureCache()->keys().empty());   // the FPS label's image
    // The end lets go of the scene and its children, but the child is still needed below as the
    // key for counting its actions.
    RefPtr<CCNode> keepChild = child;

    director->end();   // outside a frame: at once
    EXPECT_EQ(trace, (Trace{"A.enter", "A.finish", "A.visit", "A.exit", "A.cleanup"}));
    EXPECT_EQ(director->runningScene(), nullptr);
    EXPECT_TRUE(director->scenesStack().empty());
    EXPECT_EQ(director->openGLView(), nullptr);
    EXPECT_EQ(director->FPSLabel(), nullptr);
    EXPECT_TRUE(CCTouchDispatcher::sharedDispatcher()->standardHandlers().empty());
    EXPECT_TRUE(CCTextureCache::sharedTextureCache()->keys().empty());
    EXPECT_EQ(CCActionManager::sharedManager()->numberOfRunningActionsInTarget(child), 0u);
    const int updates = a->updates;
    // Ticked by hand, since the director no longer drives the scheduler. An update left scheduled
    // would raise the count.
    CCScheduler::sharedScheduler()->tick(0.5f);
    EXPECT_EQ(a->updates, updates);
    // The director itself stays the singleton.
    EXPECT_EQ(CCDirector::sharedDirector(), director);
}

// The delta is the difference between two clock readings. It is not capped when long, and becomes
// zero when the clock goes back or cannot be read.
TEST_F(DirectorTest, DeltaTimeFollowsTheWallClock)
{
    struct Case {
        const char* what;
        // Brings the director or the clock into the state to be measured, after one ordinary frame
        // and before the measured one.
        std::function<void(DirectorTest*)> before;
        double frameAfter;   // seconds the clock moves for the measured frame
        float expected;
    };
    const double interval = 1.0 / 60;
    const float frameDt = 1.0f / 60;
    const Case cases[] = {
        {"a plain frame", [](DirectorTest*) {}, interval, frameDt},
        {"next delta zero", [](DirectorTest* t) { t->director->setNextDeltaTimeZero(true); }, interval, 0.0f},
        {"the frame after a zero one measures from it",
         [](DirectorTest* t) {
             t->director->setNextDeltaTimeZero(true);
             t->frame();
         },
         interval, frameDt},
        // The timer fires once, late, after the stall.
        {"a 3 s stall is delivered whole", [](DirectorTest*) {}, 3.0, 3.0f},
        {"a clock that goes backwards gives 0",
         [](DirectorTest*) {
             // A reading of 1000 s lies before the previous one, and the negative difference must
             // come out as 0.
             host::setWallClockOverride([](host::WallTime& out) {
                 out = host::WallTime{1000, 0};
                 return true;
             });
         },
         interval, 0.0f},
        {"a clock that cannot be read gives 0",
         [](DirectorTest*) { host::setWallClockOverride([](host::WallTime&) { return false; }); }, interval, 0.0f},
        {"resume measures from the resume",
         [](DirectorTest* t) {
             t->director->pause();
             // The 0.25 s make up one slow frame, and the 0.2 s after it end before the next. The
             // expected 1/60 shows that neither is counted after the resume.
             host::RunLoop::main().advance(0.25);   // one paused frame
             host::RunLoop::main().advance(0.2);
             t->director->resume();
         },
         interval, frameDt},
    };
    TraceScene* scene = TraceScene::make(&trace, "S");
    scene->traceUpdates = false;
    director->runWithScene(scene);
    frame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An ordinary frame, so that the last reading is exactly one interval old at most when the
        // case begins.
        frame();
        c.before(this);
        host::RunLoop::main().advance(c.frameAfter);
        EXPECT_NEAR(director->deltaTime(), c.expected, 2e-6f);
        // The clock must be readable again before the next frame, or the following case would
        // start from a false reading.
        host::setWallClockOverride({});
        director->setNextDeltaTimeZero(true);   // the next case starts level
        frame();
    }
}

TEST_F(DirectorTest, PauseDrawsEveryQuarterSecondWithoutTickingAndResumeRestores)
{
    TraceScene* scene = TraceScene::make(&trace, "S");
    scene->traceUpdates = false;
    scene->scheduleUpdate();
    // Chosen to differ from the default of 1/60, so that restoring the saved interval can be told
    // from falling back to the default.
    director->setAnimationInterval(1.0 / 30);
    director->runWithScene(scene);
    frame();
    const int updates = scene->updates;

    director->pause();
    EXPECT_TRUE(director->isPaused());
    EXPECT_DOUBLE_EQ(director->animationInterval(), 0.25);
    trace.clear();
    // 0.2 s is short of the 0.25 s interval, and the 0.05 s that follow complete it.
    host::RunLoop::main().advance(0.2);
    EXPECT_TRUE(trace.empty());
    host::RunLoop::main().advance(0.05);
    EXPECT_EQ(trace, Trace{"S.visit"});   // drawn, not ticked
    EXPECT_EQ(scene->updates, updates);
    // If this second call saved the interval again, it would save 0.25 and the resume would keep
    // the slow rate.
    director->pause();   // already paused: nothing
    EXPECT_DOUBLE_EQ(director->animationInterval(), 0.25);

    // The game's pause menu slows the frames further; resume still restores.
    director->setAnimationInterval(0.1);
    director->resume();
    EXPECT_FALSE(director->isPaused());
    // Back to the value from before the pause, not the 0.1 set while paused.
    EXPECT_DOUBLE_EQ(director->animationInterval(), 1.0 / 30);
    // The time spent paused must not reach the scene as one long step.
    EXPECT_EQ(director->deltaTime(), 0.0f);
    trace.clear();
    host::RunLoop::main().advance(1.0 / 30);
    EXPECT_EQ(trace, Trace{"S.visit"});
    EXPECT_EQ(scene->updates, updates + 1);
}

TEST_F(DirectorTest, FPSLabelChangesAfterMoreThanATenthOfASecond)
{
    director->setDisplayFPS(true);
    // This call already starts the frames, so the first advance below counts as frame one.
    director->runWithScene(CCScene::node<CCScene>());
    ASSERT_NE(director->FPSLabel(), nullptr);
    EXPECT_EQ(director->FPSLabel()->string(), "00.0");
    // Frames of 0.04 s: 0.08 s is not more than 0.1 s, 0.12 s is.
    auto& loop = host::RunLoop::main();
    loop.advance(0.04);
    EXPECT_EQ(director->FPSLabel()->string(), "00.0");
    loop.advance(0.04);
    EXPECT_EQ(director->FPSLabel()->string(), "00.0");
    loop.advance(0.04);
    EXPECT_EQ(director->FPSLabel()->string(), "25.0");   // 3 frames / 0.12 s
    EXPECT_NEAR(director->frameRate(), 25.0f, 1e-2f);
    // The count starts again from there.
    loop.advance(0.04);
    loop.advance(0.04);
    EXPECT_EQ(director->FPSLabel()->string(), "25.0");
    // With the first 0.02 the sum is 0.10 s, not yet more than 0.1, and a refresh there would read
    // 30.0. The second brings it to 0.12 s.
    loop.advance(0.02);
    loop.advance(0.02);
    EXPECT_EQ(director->FPSLabel()->string(), "33.3");   // 4 frames / 0.12 s
}

// The notification node is drawn beside the running scene but stands outside the scene stack, so
// it gets no enter and does not count as running.
TEST_F(DirectorTest, NotificationNodeIsVisitedEveryFrameButNeverEntered)
{
    director->runWithScene(CCScene::node<CCScene>());
    TraceScene* note = TraceScene::make(&trace, "N");
    director->setNotificationNode(note);
    frame();
    frame();
    EXPECT_EQ(trace, (Trace{"N.visit", "N.visit"}));
    EXPECT_FALSE(note->isRunning());
}

TEST_F(DirectorTest, SceneMisuseIsRefusedWithItsMessage)
{
    struct Case {
        const char* message;
        std::function<void()> call;
    };
    // The order matters. The pop is refused because no scene has been run yet, and the unknown
    // type comes last because it first takes the director away.
    const Case cases[] = {
        {"Argument must be non-nil", [&] { director->pushScene(nullptr); }},
        {"Argument must be non-nil", [&] { director->replaceScene(nullptr); }},
        {"Argument must be non-nil", [&] { director->runWithScene(nullptr); }},
        {"A running Scene is needed", [&] { director->popScene(); }},
        {"OpenGLView must be non-nil", [&] { director->setOpenGLView(nullptr); }},
        {"Unknown director type", [&] { CCDirector::purgeSharedDirector(); CCDirector::setDirectorType(7); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            c.call();
            // Reached when the call returns without throwing.
            ADD_FAILURE() << "no assertion";
        } catch (const AssertionFailure& failure) {
            EXPECT_EQ(std::string(failure.what()), c.message);
        }
    }
    // The last case purged the director, so the second half needs a new one.
    makeDirector(kCCDirectorTypeTimer);
    director->runWithScene(CCScene::node<CCScene>());
    // Makes the first scene the running one, which is the condition the next call is refused for.
    frame();
    try {
        director->runWithScene(CCScene::node<CCScene>());
        ADD_FAILURE() << "no assertion";
    } catch (const AssertionFailure& failure) {
        EXPECT_STREQ(failure.what(),
                     "You can't run an scene if another Scene is running. Use replaceScene or pushScene instead");
    }
}

TEST_F(DirectorTest, OneDirectorAtATime)
{
    try {
        // The constructor throws, so the pointer is not set and the release below runs just when
        // the refusal failed to come.
        CCDirectorTimer* second = new CCDirectorTimer;
        second->release();
        ADD_FAILURE() << "no assertion";
    } catch (const AssertionFailure& failure) {
        EXPECT_STREQ(failure.what(), "Attempted to allocate a second instance of a singleton.");
    }
    // Once a director exists, asking for a type changes nothing.
    EXPECT_TRUE(CCDirector::setDirectorType(kCCDirectorTypeFast));
    EXPECT_NE(dynamic_cast<CCDirectorTimer*>(CCDirector::sharedDirector()), nullptr);
}

// The class named in the first call decides the type of the director. Later calls through other
// classes return the existing object, whatever its type.
TEST_F(DirectorTest, SharedDirectorMakesTheClassItIsCalledThrough)
{
    static_assert(std::is_same_v<CCDirector::defaultDirector, CCDirectorTimer>);
    struct Case {
        const char* what;
        // Static functions, so a plain function pointer can hold them.
        CCDirector* (*shared)();
        // A type_info cannot be copied into a table; type_index wraps it and can be compared.
        std::type_index made;
    };
    const Case cases[] = {
        {"CCDirector: the default director", &CCDirector::sharedDirector, typeid(CCDirector::defaultDirector)},
        {"CCDirectorIOS", &CCDirectorIOS::sharedDirector, typeid(CCDirectorIOS)},
        {"CCDirectorTimer", &CCDirectorTimer::sharedDirector, typeid(CCDirectorTimer)},
        {"CCDirectorFast", &CCDirectorFast::sharedDirector, typeid(CCDirectorFast)},
        {"CCDirectorFastThreaded", &CCDirectorFastThreaded::sharedDirector, typeid(CCDirectorFastThreaded)},
        {"CCDirectorDisplayLink", &CCDirectorDisplayLink::sharedDirector, typeid(CCDirectorDisplayLink)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // While a director exists it would be handed back, and no new one would be made.
        dropDirector();
        CCDirector* made = c.shared();
        ASSERT_NE(made, nullptr);
        // typeid on the dereferenced pointer gives the class of the object itself, not the
        // CCDirector of the pointer.
        EXPECT_EQ(std::type_index(typeid(*made)), c.made);
        // Once there is one, every class hands back that same director.
        EXPECT_EQ(CCDirector::sharedDirector(), made);
        EXPECT_EQ(CCDirectorFast::sharedDirector(), made);
        EXPECT_EQ(CCDirectorDisplayLink::sharedDirector(), made);
    }
    dropDirector();
    makeDirector(kCCDirectorTypeTimer);
}

TEST_F(DirectorTest, GLDefaultsAndTheStateEveryDrawFinds)
{
    // Set when the view was given: premultiplied blending, depth test with
    // LEQUAL, opaque black clear colour.
    GLint value = 0;
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    glGetIntegerv(GL_BLEND_SRC, &value);
    EXPECT_EQ(value, GL_ONE);
    glGetIntegerv(GL_BLEND_DST, &value);
    EXPECT_EQ(value, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    glGetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(value, GL_LEQUAL);
    // Filled with -1, which no component is expected to be, so a query that wrote nothing would
    // fail the checks.
    GLfloat clear[4] = {-1, -1, -1, -1};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0], 0.0f);
    EXPECT_EQ(clear[1], 0.0f);
    EXPECT_EQ(clear[2], 0.0f);
    EXPECT_EQ(clear[3], 1.0f);
    // Starts at 0 because the expected value is 1.
    GLfloat depth = 0;
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &depth);
    EXPECT_EQ(depth, 1.0f);

    director->setAlphaBlending(false);
    director->setDepthTest(false);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    director->setAlphaBlending(true);
    director->setDepthTest(true);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));

    // What a node's draw finds inside the frame, and what is left after it.
    class Probe : public CCNode {
    public:
        // Only notes what it finds. The comparison happens after the frame, where a draw that was
        // never called shows as an empty list.
        void draw() override
        {
            for (GLenum state : {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_TEXTURE_2D})
                found.push_back(glIsEnabled(state) == GL_TRUE);
            glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &stackDepth);
        }
        std::vector<bool> found;
        GLint stackDepth = 0;
    };
    Probe* probe = Probe::node<Probe>();
    CCScene* scene = CCScene::node<CCScene>();
    scene->addChild(probe);
    director->runWithScene(scene);
    frame();
    EXPECT_EQ(probe->found, (std::vector<bool>{true, true, true, true}));
    // The stack has one matrix at rest, so a depth of at least 2 means that one was pushed around
    // the drawing.
    EXPECT_GE(probe->stackDepth, 2);   // inside the frame's pushed matrix
    for (GLenum state : {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_TEXTURE_2D})
        EXPECT_FALSE(glIsEnabled(state)) << "state 0x" << std::hex << state;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &value);
    // Back to 1: what the frame pushed it has also popped.
    EXPECT_EQ(value, 1);
}

// The label's texture is made with a format of its own by changing the default for a moment, so
// the caller's default must be back in place afterwards.
TEST_F(DirectorTest, TheFPSLabelIsMadeOnceAsRGBA4444AndTheDefaultFormatIsRestored)
{
    // The label is made when a director gets its view, so the default format has to be set while
    // there is none.
    dropDirector();
    CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGB5A1);
    makeDirector(kCCDirectorTypeTimer);
    CCLabelAtlas* label = director->FPSLabel();
    ASSERT_NE(label, nullptr);   // made with the view, although the label is off
    EXPECT_FALSE(director->displayFPS());
    EXPECT_EQ(label->string(), "00.0");
    // The image starts at the full stop (46), then the slash (47), so the digit 0 (48) is its
    // third cell.
    EXPECT_EQ(label->mapStartChar(), '.');
    EXPECT_EQ(label->itemWidth(), 16);
    EXPECT_EQ(label->itemHeight(), 24);
    ASSERT_NE(label->texture(), nullptr);
    EXPECT_EQ(label->texture()->pixelFormat(), kCCTexture2DPixelFormat_RGBA4444);
    EXPECT_EQ(CCTexture2D::defaultAlphaPixelFormat(), kCCTexture2DPixelFormat_RGB5A1);

    // A second view keeps the label it has, and touches from it reach the
    // dispatcher, switched on again.
    CCTouchDispatcher::sharedDispatcher()->setDispatchEvents(false);
    EAGLView* view = EAGLView::viewWithFrame<EAGLView>(CGRectMake(0, 0, 320, 480));
    ASSERT_NE(view, nullptr);
    director->setOpenGLView(view);
    EXPECT_EQ(director->openGLView(), view);
    // The same pointer, so the label was kept and not rebuilt.
    EXPECT_EQ(director->FPSLabel(), label);
    EXPECT_EQ(view->touchDelegate(), CCTouchDispatcher::sharedDispatcher());
    EXPECT_TRUE(CCTouchDispatcher::sharedDispatcher()->dispatchEvents());
}

// The purge goes by who else holds a texture: one held by the cache alone goes, while the label's
// stays because the label uses it.
TEST_F(DirectorTest, PurgingCachedDataDropsOnlyTexturesNothingElseHolds)
{
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    const std::size_t held = cache->keys().size();   // the FPS label's image
    ASSERT_GE(held, 1u);
    ASSERT_NE(cache->addImage("chalkboard.png"), nullptr);
    // Drops the pool's references, which would otherwise count as someone still holding the new
    // texture.
    ReleasePool::drain();
    ASSERT_EQ(cache->keys().size(), held + 1);
    director->purgeCachedData();
    EXPECT_EQ(cache->keys().size(), held);
    ASSERT_NE(director->FPSLabel(), nullptr);
    EXPECT_NE(director->FPSLabel()->texture(), nullptr);
}

TEST_F(DirectorTest, TheTimerDirectorDrawsOneFrameAtEachInterval)
{
    TraceScene* scene = TraceScene::make(&trace, "S");
    director->runWithScene(scene);
    auto* timer = static_cast<CCDirectorTimer*>(director);
    EXPECT_NE(timer->animationTimer(), 0u);
    auto& loop = host::RunLoop::main();
    // Half an interval draws nothing. The second half completes the first frame, and the two full
    // intervals bring the total to three.
    loop.advance(1.0 / 120);
    EXPECT_TRUE(trace.empty());
    loop.advance(1.0 / 120);
    loop.advance(1.0 / 60);
    loop.advance(1.0 / 60);
    // Visits are counted alone, as the first frame also records the enter steps.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "S.visit"), 3);
    try {
        // runWithScene has already started the timer, so starting it again is refused.
        director->startAnimation();
        ADD_FAILURE() << "no assertion";
    } catch (const AssertionFailure& failure) {
        EXPECT_STREQ(failure.what(), "animationTimer must be nil. Calling startAnimation twice?");
    }
    // A new interval restarts the timer at that interval.
    director->setAnimationInterval(0.1);
    trace.clear();
    // Half of the new 0.1 s. At the old rate three frames would have been drawn by now.
    loop.advance(0.05);
    EXPECT_TRUE(trace.empty());
    loop.advance(0.05);
    EXPECT_EQ(trace, Trace{"S.visit"});
    director->stopAnimation();
    // Ten intervals pass after the stop, and the trace must not grow.
    loop.advance(1.0);
    EXPECT_EQ(trace, Trace{"S.visit"});
}

// The version is compared number by number: as text, 10.0 would sort before 3.1 and be refused.
TEST_F(DirectorTest, DisplayLinkNeedsSystemThreePointOne)
{
    struct Case {
        const char* version;
        bool made;
    };
    const Case cases[] = {{"3.0", false}, {"3.1", true}, {"3.1.2", true}, {"10.0", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // The type can be chosen only while no director exists, so each version is tried without
        // one.
        dropDirector();
        host::setSystemVersion(c.version);
        EXPECT_EQ(CCDirector::setDirectorType(kCCDirectorTypeDisplayLink), c.made);
        if (c.made) {
            EXPECT_NE(dynamic_cast<CCDirectorDisplayLink*>(CCDirector::sharedDirector()), nullptr);
        }
        dropDirector();
    }
    // The fake version must not reach the tests that follow.
    host::resetDeviceFacts();
    makeDirector(kCCDirectorTypeTimer);
}

// The interval is turned into a count of screen refreshes: 1/30 s at 60 refreshes a second is 2.
TEST_F(DirectorTest, DisplayLinkFramesComeEveryWholeNumberOfRefreshes)
{
    dropDirector();
    makeDirector(kCCDirectorTypeDisplayLink);
    auto* link = static_cast<CCDirectorDisplayLink*>(director);
    director->setAnimationInterval(1.0 / 30);
    director->runWithScene(TraceScene::make(&trace, "S"));
    EXPECT_EQ(link->frameInterval(), 2);
    auto& loop = host::RunLoop::main();
    // The first of the two refreshes, so nothing is drawn yet.
    loop.advance(1.0 / 60);
    EXPECT_TRUE(trace.empty());
    loop.advance(1.0 / 60);
    EXPECT_EQ(trace, (Trace{"S.enter", "S.finish", "S.visit"}));
    director->stopAnimation();
    // 0 stands for a stopped link.
    EXPECT_EQ(link->frameInterval(), 0);
}

TEST_F(DirectorTest, FastDirectorDrawsAFrameOnEveryRunLoopPass)
{
    dropDirector();
    makeDirector(kCCDirectorTypeFast);
    auto* fast = static_cast<CCDirectorFast*>(director);
    // Without a trace, as the update count alone shows how many frames were run.
    TraceScene* scene = TraceScene::make(nullptr, "S");
    scene->scheduleUpdate();
    director->runWithScene(scene);
    EXPECT_TRUE(fast->isRunning());
    auto& loop = host::RunLoop::main();
    // Four passes give three updates, because the first one ticks before the scene is entered.
    for (int i = 0; i < 4; ++i) loop.runOnce(0);
    EXPECT_EQ(scene->updates, 3);   // the first frame enters the scene
    director->stopAnimation();
    loop.runOnce(0);
    loop.runOnce(0);
    EXPECT_EQ(scene->updates, 3);
    // A restart does not leave a second chain of frames running.
    director->startAnimation();
    director->stopAnimation();
    // Two passes now add two updates, 3 to 5. A chain surviving from the first start would add
    // more.
    director->startAnimation();
    loop.runOnce(0);
    loop.runOnce(0);
    EXPECT_EQ(scene->updates, 5);
}

// A separate thread sets the pace, but the frames themselves run in the main run loop, so scene
// code stays on the main thread.
TEST_F(DirectorTest, FastThreadedDirectorDrawsOnTheMainThreadWhenAskedByItsThread)
{
    dropDirector();
    makeDirector(kCCDirectorTypeFastThreaded);
    auto* threaded = static_cast<CCDirectorFastThreaded*>(director);
    TraceScene* scene = TraceScene::make(nullptr, "S");
    scene->scheduleUpdate();
    // A default id belongs to no thread, so it cannot equal the main thread's id by chance if the
    // update never runs.
    std::thread::id drawnOn;
    scene->onUpdate = [&] { drawnOn = std::this_thread::get_id(); };
    director->runWithScene(scene);
    EXPECT_TRUE(threaded->isRunning());
    auto& loop = host::RunLoop::main();
    // The pacing thread runs in real time, which a clock moved by hand would not follow.
    loop.setManualClock(false);
    // Waits for three updates, with a limit of 2000 passes of 0.01 s, about 20 s, so that a silent
    // thread ends in a failure and not in a hang.
    for (int i = 0; i < 2000 && scene->updates < 3; ++i) loop.runOnce(0.01);
    // At least three, since the exact number depends on thread timing.
    EXPECT_GE(scene->updates, 3);
    EXPECT_EQ(drawnOn, std::this_thread::get_id());
    director->stopAnimation();
    EXPECT_FALSE(threaded->isRunning());
}

} // namespace
