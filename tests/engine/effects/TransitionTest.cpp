// Scene transitions driven through the director's frame loop on the manual
// clock: hand-over order, touch dispatch, the fade's layer and what each
// frame shows.

#include "EffectsTestSupport.h"
#include "engine/platform/DirectorTestSupport.h"

#include "Assert.h"
#include "CCLayer.h"
#include "CCTransitionFade.h"
#include "CCTransitionScene.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using effects_test::assertionOf;

namespace {

using namespace director_test;

// The life-cycle calls of a trace, without visits and updates.
Trace lifecycle(const Trace& trace)
{
    Trace out;
    for (const std::string& line : trace)
        if (line.find(".visit") == std::string::npos && line.find(".update") == std::string::npos) out.push_back(line);
    return out;
}

struct RGB {
    int r, g, b;
};
RGB rgbAt(const host::PixelImage& image, int x, int y)
{
    const uint32_t p = image.pixel(x, y);
    return RGB{static_cast<int>(p >> 24), static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF)};
}

class TransitionTest : public DirectorFixture {
protected:
    // A traced scene filled with one opaque colour.
    TraceScene* colouredScene(const std::string& name, ccColor4B colour)
    {
        TraceScene* scene = TraceScene::make(&trace, name);
        scene->traceUpdates = false;
        scene->addChild(ColorQuad::make(colour, CGPointZero, director->winSize()));
        return scene;
    }

    // Frames until the director runs `scene` (at most `limit`); the number
    // of frames it took, or -1.
    int framesUntilRunning(CCScene* scene, int limit = 600)
    {
        for (int n = 1; n <= limit; ++n) {
            frame();
            if (director->runningScene() == scene) return n;
        }
        return -1;
    }

    CCLayerColor* fadeLayer(CCScene* transition)
    {
        return dynamic_cast<CCLayerColor*>(transition->getChildByTag(kSceneFade));
    }

    bool touchesOn() { return CCTouchDispatcher::sharedDispatcher()->dispatchEvents(); }
};

// A node with a timer that notes when it fires.
struct Ticker : CCNode {
    bool* ran = nullptr;
    void tick(float) { *ran = true; }
};

TEST_F(TransitionTest, HandOverOrderForReplaceAndPush)
{
    struct Case {
        const char* what;
        bool push;
        Trace atHandOver;
    };
    const Case cases[] = {
        {"replace cleans up the outgoing scene", false, {"A.exit", "B.finish", "A.cleanup"}},
        {"push leaves it without cleanup", true, {"A.exit", "B.finish"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        trace.clear();
        RefPtr<TraceScene> a = TraceScene::make(&trace, "A");
        TraceScene* b = TraceScene::make(&trace, "B");
        bool timerRan = false;
        Ticker* ticker = Ticker::node<Ticker>();
        ticker->ran = &timerRan;
        a->addChild(ticker);
        ticker->schedule(CC_SELECTOR(&Ticker::tick), 0);
        if (director->runningScene()) director->replaceScene(a);
        else director->runWithScene(a);
        frame();
        trace.clear();

        CCTransitionFade* fade = CCTransitionFade::transitionWithDuration<CCTransitionFade>(0.25f, b);
        if (c.push) director->pushScene(fade);
        else director->replaceScene(fade);
        frame();
        EXPECT_EQ(director->runningScene(), fade);
        EXPECT_EQ(lifecycle(trace), (Trace{"B.enter"})) << "the outgoing scene keeps running";
        trace.clear();

        ASSERT_GT(framesUntilRunning(b), 0);
        EXPECT_EQ(lifecycle(trace), c.atHandOver);
        EXPECT_TRUE(a->visible()) << "shown again for when it returns";
        EXPECT_TRUE(b->visible());
        EXPECT_EQ(fade->children()->count(), 0u);

        // Back to A: only a scene that was not cleaned up still has its timer.
        trace.clear();
        timerRan = false;
        if (c.push) director->popScene();
        else director->replaceScene(a);
        frame();
        frame();
        EXPECT_EQ(lifecycle(trace), (Trace{"B.exit", "B.cleanup", "A.enter", "A.finish"}));
        EXPECT_EQ(director->runningScene(), a.get());
        EXPECT_EQ(timerRan, c.push);

        director->replaceScene(TraceScene::make(nullptr, "idle"));
        frame();
        ReleasePool::drain();
    }
}

TEST_F(TransitionTest, TheIncomingScenesTimersRunWhileTheFadeHidesIt)
{
    TraceScene* a = colouredScene("A", ccc4(255, 0, 0, 255));
    TraceScene* b = colouredScene("B", ccc4(0, 0, 255, 255));
    b->scheduleUpdate();
    director->runWithScene(a);
    frame();

    CCTransitionFade* fade = CCTransitionFade::transitionWithDuration<CCTransitionFade>(1.0f, b);
    director->replaceScene(fade);
    frame();  // installed: B entered, hidden
    EXPECT_FALSE(b->visible());
    frame();
    frame();
    EXPECT_FALSE(b->visible());
    EXPECT_GE(b->updates, 2);
    EXPECT_TRUE(a->visible());
    ASSERT_GT(framesUntilRunning(b), 0);
    EXPECT_GE(b->updates, 55);
}

TEST_F(TransitionTest, TouchDispatchIsOffWhileTheTransitionPlays)
{
    TraceScene* a = TraceScene::make(&trace, "A");
    TraceScene* b = TraceScene::make(&trace, "B");
    director->runWithScene(a);
    frame();
    ASSERT_TRUE(touchesOn());

    CCTransitionFade* fade = CCTransitionFade::transitionWithDuration<CCTransitionFade>(0.1f, b);
    EXPECT_TRUE(touchesOn()) << "made, not yet playing";
    director->replaceScene(fade);
    EXPECT_TRUE(touchesOn()) << "asked for, not yet playing";
    for (int i = 0; i < 3; ++i) {
        frame();
        EXPECT_FALSE(touchesOn());
    }
    ASSERT_GT(framesUntilRunning(b), 0);
    EXPECT_TRUE(touchesOn());
}

TEST_F(TransitionTest, ATransitionNeverInstalledHoldsNoTouches)
{
    TraceScene* a = TraceScene::make(&trace, "A");
    RefPtr<TraceScene> b = TraceScene::make(&trace, "B");
    RefPtr<TraceScene> c = TraceScene::make(&trace, "C");
    director->runWithScene(a);
    frame();

    CCTransitionFade::transitionWithDuration<CCTransitionFade>(1, b);
    EXPECT_TRUE(touchesOn());
    ReleasePool::drain();  // the only reference was the pool's
    EXPECT_TRUE(touchesOn());

    // While another transition plays, a dropped one does not turn touches
    // on early; the hand-over does.
    CCTransitionFade* playing = CCTransitionFade::transitionWithDuration<CCTransitionFade>(0.2f, b);
    director->replaceScene(playing);
    CCTransitionFade::transitionWithDuration<CCTransitionFade>(1, c);
    frame();
    ReleasePool::drain();  // as after every pass of the run loop: the unused one is freed
    EXPECT_FALSE(touchesOn());
    ASSERT_GT(framesUntilRunning(b), 0);
    EXPECT_TRUE(touchesOn());
}

// A transition's hold is one of the dispatcher's holds: one kept by
// something else (a menu waiting for the overlay it asked for) keeps touches
// off past the hand-over, and touches come back with the last hold, whichever
// goes last.
TEST_F(TransitionTest, TouchesComeBackWithTheLastHoldOnDispatch)
{
    RefPtr<TraceScene> a = TraceScene::make(&trace, "A");
    RefPtr<TraceScene> b = TraceScene::make(&trace, "B");
    director->runWithScene(a);
    frame();

    CCTouchDispatcher::holdDispatch();
    EXPECT_FALSE(touchesOn());
    director->replaceScene(CCTransitionFade::transitionWithDuration<CCTransitionFade>(0.1f, b));
    ASSERT_GT(framesUntilRunning(b), 0);
    EXPECT_FALSE(touchesOn()) << "the hand-over let go of a hold it did not take";
    CCTouchDispatcher::releaseDispatchHold();
    EXPECT_TRUE(touchesOn());

    director->replaceScene(CCTransitionFade::transitionWithDuration<CCTransitionFade>(0.1f, a));
    frame();
    CCTouchDispatcher::holdDispatch();
    CCTouchDispatcher::releaseDispatchHold();
    EXPECT_FALSE(touchesOn()) << "the transition still plays";
    ASSERT_GT(framesUntilRunning(a), 0);
    EXPECT_TRUE(touchesOn());
    CCTouchDispatcher::releaseDispatchHold();  // one too many changes nothing
    EXPECT_EQ(CCTouchDispatcher::dispatchHolds(), 0);
    EXPECT_TRUE(touchesOn());
}

TEST_F(TransitionTest, FadeLayerOpacityRisesThenFallsAndTheLastFrameShowsTheNewSceneAlone)
{
    TraceScene* a = colouredScene("A", ccc4(255, 0, 0, 255));
    TraceScene* b = colouredScene("B", ccc4(0, 0, 255, 255));
    director->runWithScene(a);
    frame();

    const float d = 0.5f;  // 30 frames at 60 Hz
    CCTransitionFade* fade = CCTransitionFade::transitionWithDuration<CCTransitionFade>(d, b);
    director->replaceScene(fade);
    frame();
    CCLayerColor* layer = fadeLayer(fade);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->tag(), kSceneFade);
    EXPECT_EQ(layer->zOrder(), 2);

    std::vector<int> opacities{layer->opacity()};
    bool sawMidpointBlack = false;
    int frames = 0;
    while (director->runningScene() != b && frames < 100) {
        frame();
        ++frames;
        const host::PixelImage shot = surface();
        const RGB centre = rgbAt(shot, 160, 240);
        if (director->runningScene() == b) {
            // The frame that completes the fade: incoming scene alone.
            EXPECT_GE(centre.b, 248);
            EXPECT_LE(centre.r, 8);
            break;
        }
        opacities.push_back(layer->opacity());
        // Frames rarely land exactly on the midpoint: the frame that crosses
        // it ends the fade-in at 255 and starts the fade-out at once.
        if (layer->opacity() >= 250) {
            sawMidpointBlack = true;
            EXPECT_LE(centre.r + centre.g + centre.b, 8) << "an opaque black layer over both scenes";
        } else if (a->visible()) {
            EXPECT_EQ(centre.b, 0) << "first half: only the outgoing scene under the layer";
        } else {
            EXPECT_EQ(centre.r, 0) << "second half: only the incoming scene under the layer";
        }
    }
    EXPECT_TRUE(sawMidpointBlack);
    EXPECT_EQ(director->runningScene(), b);
    EXPECT_NEAR(frames, 31, 2);

    // 0 -> 255 -> 0, never turning back on the way.
    ASSERT_FALSE(opacities.empty());
    EXPECT_LE(opacities.front(), 10);
    const auto peak = std::max_element(opacities.begin(), opacities.end());
    EXPECT_GE(*peak, 250);
    for (auto it = opacities.begin(); it + 1 <= peak; ++it) EXPECT_LE(*it, *(it + 1));
    for (auto it = peak; it + 1 != opacities.end(); ++it) EXPECT_GE(*it, *(it + 1));
    EXPECT_LE(opacities.back(), 20);
    EXPECT_EQ(fade->getChildByTag(kSceneFade), nullptr) << "removed at hand-over";
}

TEST_F(TransitionTest, FadeIsOpaqueAtItsMidpointWhereTheScenesSwap)
{
    // Frames of an eighth of a second land exactly on a one-second fade's
    // midpoint and end.
    director->setAnimationInterval(0.125);
    TraceScene* a = colouredScene("A", ccc4(255, 0, 0, 255));
    TraceScene* b = colouredScene("B", ccc4(0, 0, 255, 255));
    director->runWithScene(a);
    frame();

    CCTransitionFade* fade = CCTransitionFade::transitionWithDuration<CCTransitionFade>(1.0f, b);
    director->replaceScene(fade);
    frame();
    CCLayerColor* layer = fadeLayer(fade);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->opacity(), 0);
    RGB centre = rgbAt(surface(), 160, 240);
    EXPECT_GE(centre.r, 248) << "the outgoing scene shows through the clear layer";

    // An interval action's first step only starts its clock, so the fade
    // counts from the first frame after the one that installed it.
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(layer->opacity(), 255);
    EXPECT_FALSE(a->visible());
    EXPECT_TRUE(b->visible());
    centre = rgbAt(surface(), 160, 240);
    EXPECT_LE(centre.r + centre.g + centre.b, 0);

    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(director->runningScene(), fade);
    EXPECT_GT(layer->opacity(), 0);
    frame();
    EXPECT_EQ(director->runningScene(), b) << "the frame that ends the fade already shows the new scene";
    centre = rgbAt(surface(), 160, 240);
    EXPECT_GE(centre.b, 248);
    EXPECT_LE(centre.r, 8);
}

TEST_F(TransitionTest, FadeColourAndTag)
{
    EXPECT_EQ(kSceneFade, -86050082);
    TraceScene* b = TraceScene::make(&trace, "B");
    CCTransitionFade* black = CCTransitionFade::transitionWithDuration<CCTransitionFade>(1, b);
    EXPECT_EQ(black->color, ccc4(0, 0, 0, 0));
    CCTransitionFade* tinted = CCTransitionFade::transitionWithDuration<CCTransitionFade>(1, b, ccc3(10, 200, 30));
    EXPECT_EQ(tinted->color, ccc4(10, 200, 30, 0));
    CCTransitionSceneOriented* oriented = CCTransitionSceneOriented::transitionWithDuration<CCTransitionSceneOriented>(1, b, 1);
    EXPECT_EQ(oriented->orientation, 1);

    director->runWithScene(tinted);  // no scene was running: nothing goes out
    frame();
    CCLayerColor* layer = fadeLayer(tinted);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->color(), ccc3(10, 200, 30));
    EXPECT_LE(layer->opacity(), 10) << "starts transparent whatever the colour";
    EXPECT_GT(framesUntilRunning(b), 0);
}

TEST_F(TransitionTest, RefusesAMissingOrRunningScene)
{
    TraceScene* a = TraceScene::make(&trace, "A");
    director->runWithScene(a);
    frame();
    EXPECT_EQ(assertionOf([] { CCTransitionFade::transitionWithDuration<CCTransitionFade>(1, nullptr); }),
              "Argument scene must be non-nil");
    EXPECT_TRUE(touchesOn()) << "refused before touches were turned off";
    EXPECT_EQ(assertionOf([&] { CCTransitionFade::transitionWithDuration<CCTransitionFade>(1, a); }),
              "Incoming scene must be different from the outgoing scene");
    ReleasePool::drain();
    EXPECT_TRUE(touchesOn());

    // The scene shown is the one the requests so far leave: the scene a
    // playing transition brings in, or one asked for in this frame; the
    // scene a playing transition leaves may be brought back.
    TraceScene* b = TraceScene::make(&trace, "B");
    TraceScene* c = TraceScene::make(&trace, "C");
    director->replaceScene(CCTransitionFade::transitionWithDuration<CCTransitionFade>(1, b));
    frame();
    EXPECT_EQ(assertionOf([&] { CCTransitionFade::transitionWithDuration<CCTransitionFade>(1, b); }),
              "Incoming scene must be different from the outgoing scene");
    EXPECT_EQ(assertionOf([&] { CCTransitionFade::transitionWithDuration<CCTransitionFade>(1, a); }), "");
    director->replaceScene(c);
    EXPECT_EQ(assertionOf([&] { CCTransitionFade::transitionWithDuration<CCTransitionFade>(1, c); }),
              "Incoming scene must be different from the outgoing scene");
    EXPECT_EQ(assertionOf([&] { CCTransitionFade::transitionWithDuration<CCTransitionFade>(1, b); }), "");
    frame();
    ReleasePool::drain();
}

// Installed, a transition draws the scene it leaves and the one it brings
// in in the order its sceneOrder chose; before that it leaves nothing.
TEST_F(TransitionTest, DrawVisitsTheScenesInTheChosenOrder)
{
    struct UnderTransition : CCTransitionScene {
        void sceneOrder() override { inSceneOnTop_ = false; }
    };
    RefPtr<TraceScene> a = TraceScene::make(&trace, "A");
    RefPtr<TraceScene> b = TraceScene::make(&trace, "B");
    director->runWithScene(a);
    frame();

    RefPtr<CCTransitionScene> over = CCTransitionScene::transitionWithDuration<CCTransitionScene>(1, b);
    trace.clear();
    over->draw();
    EXPECT_EQ(trace, (Trace{"B.visit"})) << "not installed: no outgoing scene";

    director->replaceScene(over);
    frame();
    trace.clear();
    over->draw();
    EXPECT_EQ(trace, (Trace{"A.visit", "B.visit"}));

    // Installed in place of the first, it leaves B.
    RefPtr<UnderTransition> under = autoreleased(new UnderTransition);
    ASSERT_TRUE(under->initWithDuration(1, a));
    director->replaceScene(under);
    frame();
    ASSERT_EQ(under->outScene(), b.get());
    trace.clear();
    under->draw();
    EXPECT_EQ(trace, (Trace{"A.visit", "B.visit"}));
    under->hideOutShowIn();
    EXPECT_TRUE(a->visible());
    EXPECT_FALSE(b->visible());
    b->setVisible(true);
}

} // namespace
