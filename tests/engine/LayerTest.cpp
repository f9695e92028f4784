/*
 * Checks layers from input registration to the colours at their corners. The input tests drive a
 * layer by hand through onEnter, onEnterTransitionDidFinish and onExit, then look at the shared
 * touch dispatcher and accelerometer or inject touches and tilt, because registration depends on
 * both a switch and the running state. The colour and gradient tests read the vertex and colour
 * arrays straight after a change, without drawing. The multiplex test follows one layer set
 * through switches, releases and refused calls, so its steps depend on their order.
 */
#include "InputTestSupport.h"

#include "AssertionTestSupport.h"
#include "CCLayer.h"
#include "ContentScaleFactor.h"

#include <cmath>
#include <string>
#include <vector>

using namespace input_test;

namespace {

// A layer that notes the touches and samples it receives.
class RecordingLayer : public CCLayer {
public:
    void ccTouchesBegan(const host::TouchSet& t, host::TouchEvent*) override { note("began", t); }
    void ccTouchesMoved(const host::TouchSet& t, host::TouchEvent*) override { note("moved", t); }
    void ccTouchesEnded(const host::TouchSet& t, host::TouchEvent*) override { note("ended", t); }
    void ccTouchesCancelled(const host::TouchSet& t, host::TouchEvent*) override { note("cancelled", t); }
    void accelerometer(host::Accelerometer*, const host::Acceleration& a) override { samples.push_back(a); }

    std::vector<std::string> phases;
    std::vector<host::Acceleration> samples;

private:
    // Joins the phase and the number of touches delivered in one call, so two fingers landing
    // together read "began2" and not "began1" twice.
    void note(const char* phase, const host::TouchSet& t) { phases.push_back(phase + std::to_string(t.size())); }
};

// A child that looks at the dispatcher when it enters.
class EnterProbe : public CCNode {
public:
    void onEnter() override
    {
        // Cleared on each entry, so a re-entry cannot pass on the result of an earlier one.
        parentRegistered = false;
        // The search runs before CCNode::onEnter and compares the parent as a touch delegate,
        // which needs a dynamic_cast because CCNode itself is not one.
        for (const auto& h : CCTouchDispatcher::sharedDispatcher()->standardHandlers())
            if (h->hasDelegate(dynamic_cast<CCTouchDelegate*>(parent()))) parentRegistered = true;
        CCNode::onEnter();
    }
    bool parentRegistered = false;
};

class LayerTest : public InputFixture {
protected:
    host::AccelerometerDelegate* accelerometerDelegate() { return host::Accelerometer::sharedAccelerometer()->delegate(); }
};

// The anchor of 0.5, 0.5 falls at 240, 160 in a 480 x 320 layer, yet the layer does not position
// itself by it, since the relative anchor is off.
TEST_F(LayerTest, InitMakesAWindowSizedLayerWithBothSwitchesOff)
{
    CCLayer* layer = CCLayer::node<CCLayer>();
    EXPECT_EQ(layer->contentSize(), CGSizeMake(480, 320));
    EXPECT_EQ(layer->anchorPoint(), CGPointMake(0.5f, 0.5f));
    EXPECT_EQ(layer->anchorPointInPixels(), CGPointMake(240, 160));
    EXPECT_FALSE(layer->isRelativeAnchorPoint());
    EXPECT_FALSE(layer->isTouchEnabled());
    EXPECT_FALSE(layer->isAccelerometerEnabled());
}

// Steps: T/t touch on/off, A/a accelerometer on/off, E onEnter, F
// onEnterTransitionDidFinish, X onExit. After each step the expected
// registration: 'T' registered for touches, 'A' the accelerometer's
// delegate, '-' neither, 'B' both.
struct SwitchCase {
    const char* name;
    const char* steps;
    const char* expected;
};

TEST_F(LayerTest, InputRegistrationFollowsTheRunningState)
{
    // Each letter of `expected` is the state after the step in the same place. In "TEXEX" the
    // switch alone gives '-', entering 'T', leaving '-', and the second entry 'T' again, so the
    // switch outlives the exit. The accelerometer waits one step longer: in "AEFXEF" it is taken
    // at F and not at E.
    const SwitchCase cases[] = {
        {"touch on before entering registers at entry, again on re-entry", "TEXEX", "-T-T-"},
        {"touch switched on and off while running", "ETtTX", "-T-T-"},
        {"touch switched on while off stage waits for the entry", "TtTEX", "---T-"},
        {"same touch value twice while running registers once", "ETTX", "-TT-"},
        {"accelerometer waits for the end of the entering transition", "AEFXEF", "--A--A"},
        {"accelerometer switched on and off while running", "EFAaAX", "--A-A-"},
        {"accelerometer switched on off stage does nothing until running", "AaA", "---"},
        {"both switches", "TAEFX", "--TB-"},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new layer for each case, so no switch setting carries over from the case before.
        RefPtr<CCLayer> layer = CCLayer::node<CCLayer>();
        std::string got;
        for (const char* s = c.steps; *s; ++s) {
            switch (*s) {
            case 'T': layer->setIsTouchEnabled(true); break;
            case 't': layer->setIsTouchEnabled(false); break;
            case 'A': layer->setIsAccelerometerEnabled(true); break;
            case 'a': layer->setIsAccelerometerEnabled(false); break;
            case 'E': layer->onEnter(); break;
            case 'F': layer->onEnterTransitionDidFinish(); break;
            case 'X': layer->onExit(); break;
            }
            const bool touch = standardHandler(layer.get()) != nullptr;
            const bool accel = accelerometerDelegate() == layer.get();
            got += touch && accel ? 'B' : touch ? 'T' : accel ? 'A' : '-';
            // A plain layer registers as a standard delegate, which receives sets of touches, and
            // at no step as a targeted one.
            EXPECT_EQ(targetedHandler(layer.get()), nullptr);
        }
        EXPECT_EQ(got, c.expected);
        // Whatever the last step was, no touch handler may remain registered.
        EXPECT_TRUE(dispatcher()->standardHandlers().empty());
    }
}

TEST_F(LayerTest, ReEnteringRegistersWithAFreshHandlerBeforeTheChildrenEnter)
{
    RefPtr<CCNode> scene = CCNode::node<CCNode>();
    // The scene runs before the layer is added, so addChild itself makes the layer and its probe
    // enter.
    scene->onEnter();
    RefPtr<CCLayer> layer = CCLayer::node<CCLayer>();
    auto* probe = EnterProbe::node<EnterProbe>();
    layer->addChild(probe);
    layer->setIsTouchEnabled(true);

    scene->addChild(layer);
    EXPECT_TRUE(probe->parentRegistered);
    // Holding a reference keeps the first handler alive after it is unregistered. Otherwise the
    // second could be allocated at the same address and the comparison below would prove nothing.
    RefPtr<CCTouchHandler> first = standardHandler(layer.get());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->priority(), 0);

    scene->removeChild(layer, true);
    EXPECT_EQ(standardHandler(layer.get()), nullptr);
    scene->addChild(layer);
    EXPECT_TRUE(probe->parentRegistered);
    CCTouchHandler* second = standardHandler(layer.get());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first.get());

    // Leaving reaches the layer through its parent, with no removeChild this time, and must
    // unregister it as well.
    scene->onExit();
    EXPECT_EQ(standardHandler(layer.get()), nullptr);
}

TEST_F(LayerTest, TouchesReachALayerOnlyWhileItRuns)
{
    RefPtr<RecordingLayer> layer = RecordingLayer::node<RecordingLayer>();
    // The switch is already on here, so it is the missing entry alone that keeps the first touches
    // away.
    layer->setIsTouchEnabled(true);
    began(1, 10, 10);
    ended(1, 10, 10);
    EXPECT_TRUE(layer->phases.empty());

    layer->onEnter();
    // Both fingers go in with one inject call and must arrive as one set. The later calls carry
    // one finger each, hence "began2" followed by counts of 1.
    host::TouchInput::inject(host::TouchPhase::Began, {{1, CGPointMake(1, 1)}, {2, CGPointMake(2, 2)}}, 0);
    moved(1, 20, 20);
    ended(1, 20, 20);
    cancelled(2, 2, 2);
    EXPECT_EQ(layer->phases, (std::vector<std::string>{"began2", "moved1", "ended1", "cancelled1"}));

    layer->onExit();
    began(3, 10, 10);
    // The count stays at the four calls made while the layer ran.
    EXPECT_EQ(layer->phases.size(), 4u);
}

TEST_F(LayerTest, TwoTiltingLayersShareOneAccelerometer)
{
    RefPtr<CCLayer> a = CCLayer::node<CCLayer>();
    RefPtr<CCLayer> b = CCLayer::node<CCLayer>();
    a->setIsAccelerometerEnabled(true);
    b->setIsAccelerometerEnabled(true);
    a->onEnter();
    b->onEnter();
    // The layers finish in the opposite order to their entry, which shows that the end of the
    // transition decides who is the delegate and not onEnter.
    b->onEnterTransitionDidFinish();
    a->onEnterTransitionDidFinish();
    // The last to finish entering is the delegate...
    EXPECT_EQ(accelerometerDelegate(), a.get());
    // ...and when either leaves, nobody is.
    b->onExit();
    // The layer that leaves is not the delegate, yet its exit clears the delegate, so the other
    // layer gets no more samples although it still runs.
    EXPECT_EQ(accelerometerDelegate(), nullptr);
    a->onExit();
    EXPECT_EQ(accelerometerDelegate(), nullptr);
}

TEST_F(LayerTest, TheArrowKeysTiltARunningLayer)
{
    host::RunLoop& loop = host::RunLoop::main();
    // With the manual clock time passes only through advance(), so the number of samples does not
    // depend on the speed of the machine.
    loop.setManualClock(true);
    host::Accelerometer* accelerometer = host::Accelerometer::sharedAccelerometer();
    accelerometer->setUpdateInterval(0.1);

    RefPtr<RecordingLayer> layer = RecordingLayer::node<RecordingLayer>();
    layer->setIsAccelerometerEnabled(true);
    layer->onEnter();
    layer->onEnterTransitionDidFinish();
    accelerometer->setKeys(true, false);
    // Three steps of 0.1 at an update interval of 0.1 make exactly three samples.
    for (int i = 0; i < 3; ++i) loop.advance(0.1);
    // A fatal check, because the next lines index the samples and would read past the end if fewer
    // had arrived.
    ASSERT_EQ(layer->samples.size(), 3u);
    EXPECT_GT(layer->samples[0].y, 0);
    // The tilt builds up while the key is held instead of jumping to its full value.
    EXPECT_GT(layer->samples[2].y, layer->samples[0].y);

    layer->onExit();
    for (int i = 0; i < 3; ++i) loop.advance(0.1);
    EXPECT_EQ(layer->samples.size(), 3u);
}

TEST_F(LayerTest, APlainLayerMustNotTakeSingleTouches)
{
    RefPtr<CCLayer> layer = CCLayer::node<CCLayer>();
    // The base method asserts, so a subclass that takes single touches has to override it. The
    // null arguments do not matter here.
    expectAssertion([&] { layer->ccTouchBegan(nullptr, nullptr); }, "Layer#ccTouchBegan override me");
}

// ---- colour layer ----------------------------------------------------------

std::vector<float> vertices(const CCLayerColor* layer)
{
    // Eight floats are four x, y pairs in the order bottom-left, bottom-right, top-left,
    // top-right.
    return std::vector<float>(layer->squareVertices(), layer->squareVertices() + 8);
}

std::vector<int> corner(const CCLayerColor* layer, int i)
{
    // Each corner takes four bytes, red, green, blue and alpha, so corner 2 starts at byte 8. They
    // are widened to int, which also makes a failed comparison print numbers.
    const GLubyte* c = layer->squareColors() + 4 * i;
    return {c[0], c[1], c[2], c[3]};
}

TEST_F(LayerTest, ColourLayerStartsWithItsColourSizeAndStandardBlend)
{
    // The fourth component becomes the layer's opacity, and the size defaults to the window. The
    // colour bytes stay as given and are not multiplied by the alpha.
    CCLayerColor* full = CCLayerColor::layerWithColor<CCLayerColor>(ccc4(10, 20, 30, 40));
    EXPECT_EQ(full->contentSize(), CGSizeMake(480, 320));
    EXPECT_EQ(full->color(), ccc3(10, 20, 30));
    EXPECT_EQ(full->opacity(), 40);
    EXPECT_EQ(full->blendFunc(), (ccBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA}));
    EXPECT_EQ(vertices(full), (std::vector<float>{0, 0, 480, 0, 0, 320, 480, 320}));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(corner(full, i), (std::vector<int>{10, 20, 30, 40}));

    CCLayerColor* sized = CCLayerColor::layerWithColor<CCLayerColor>(ccc4(1, 2, 3, 4), 100, 50);
    EXPECT_EQ(sized->contentSize(), CGSizeMake(100, 50));
    EXPECT_EQ(sized->anchorPointInPixels(), CGPointMake(50, 25));

    sized->setColor(ccc3(7, 8, 9));
    // Colour and opacity are set apart, and each must reach all four corners while keeping what
    // the other has set.
    sized->setOpacity(200);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(corner(sized, i), (std::vector<int>{7, 8, 9, 200}));
}

TEST_F(LayerTest, ColourLayerResizesItsCornersAtOnce)
{
    // The content size stays in points while the corners are in pixels: 30 x 40 at scale 2 keeps
    // its size but has its far corner at 60, 80.
    struct Case {
        const char* name;
        void (*change)(CCLayerColor*);
        float scale;
        CGSize size;
        std::vector<float> corners;
    } cases[] = {
        {"changeWidth keeps the height", [](CCLayerColor* l) { l->changeWidth(200); }, 1, {200, 320},
         {0, 0, 200, 0, 0, 320, 200, 320}},
        {"changeHeight keeps the width", [](CCLayerColor* l) { l->changeHeight(100); }, 1, {480, 100},
         {0, 0, 480, 0, 0, 100, 480, 100}},
        {"changeWidth height sets both", [](CCLayerColor* l) { l->changeWidth(30, 40); }, 1, {30, 40},
         {0, 0, 30, 0, 0, 40, 30, 40}},
        {"corners are in pixels", [](CCLayerColor* l) { l->changeWidth(30, 40); }, 2, {30, 40},
         {0, 0, 60, 0, 0, 80, 60, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the layer is made, since the corners are worked out from the scale in force
        // at that time.
        ccSetContentScaleFactor(c.scale);
        CCLayerColor* layer = CCLayerColor::layerWithColor<CCLayerColor>(ccc4(0, 0, 0, 255), 480, 320);
        c.change(layer);
        EXPECT_EQ(layer->contentSize(), c.size);
        EXPECT_EQ(vertices(layer), c.corners);
    }
}

// ---- gradient --------------------------------------------------------------

struct GradientCase {
    const char* name;
    ccColor4B start, end;
    CGPoint vector;
    int opacity;  // -1: as initialised
    // bottom-left, bottom-right, top-left, top-right
    std::vector<int> corners[4];
};

TEST_F(LayerTest, GradientCornerColours)
{
    // With a vertical vector a corner takes (1 + 0.707) / 2 = 0.854 of the nearer colour and 0.146
    // of the other. For 255 that is 217.7 and 37.3, truncated to 217 and 37. A diagonal gives
    // shares of nearly 1 and a half, hence 254 and 127. Only the direction counts, so (0, -7)
    // equals (0, -1).
    const GradientCase cases[] = {
        {"default vector: the start colour dominates at the top", ccc4(255, 0, 0, 255), ccc4(0, 0, 255, 255),
         CGPointMake(0, -1), -1,
         {{37, 0, 217, 255}, {37, 0, 217, 255}, {217, 0, 37, 255}, {217, 0, 37, 255}}},
        // The direction is normalised in single precision, so the far
        // corners fall a hair short of the pure colours and truncate.
        {"a diagonal nearly reaches both pure colours", ccc4(255, 0, 0, 255), ccc4(0, 0, 255, 255),
         CGPointMake(1, 1), -1,
         {{254, 0, 0, 255}, {127, 0, 127, 255}, {127, 0, 127, 255}, {0, 0, 254, 255}}},
        {"no direction: the start colour at the layer's opacity", ccc4(10, 20, 30, 40), ccc4(200, 200, 200, 100),
         CGPointMake(0, 0), -1,
         {{10, 20, 30, 255}, {10, 20, 30, 255}, {10, 20, 30, 255}, {10, 20, 30, 255}}},
        {"layer opacity scales both end opacities", ccc4(0, 0, 0, 255), ccc4(0, 0, 0, 255), CGPointMake(0, -1), 128,
         {{0, 0, 0, 128}, {0, 0, 0, 128}, {0, 0, 0, 128}, {0, 0, 0, 128}}},
        {"the vector need not be of unit length", ccc4(255, 0, 0, 255), ccc4(0, 0, 255, 255),
         CGPointMake(0, -7), -1,
         {{37, 0, 217, 255}, {37, 0, 217, 255}, {217, 0, 37, 255}, {217, 0, 37, 255}}},
    };
    for (const GradientCase& c : cases) {
        SCOPED_TRACE(c.name);
        CCLayerGradient* layer = CCLayerGradient::layerWithColor<CCLayerGradient>(c.start, c.end, c.vector);
        // The layer's own opacity starts at 255 whatever alphas the end colours carry. That is why
        // the case without a direction expects 255 at its corners and not the 40 of its start
        // colour.
        EXPECT_EQ(layer->opacity(), 255);
        // At 128 an end alpha of 255 becomes 255 x 128 / 255 = 128.
        if (c.opacity >= 0) layer->setOpacity(static_cast<GLubyte>(c.opacity));
        for (int i = 0; i < 4; ++i) EXPECT_EQ(corner(layer, i), c.corners[i]) << "corner " << i;
    }
}

TEST_F(LayerTest, GradientSettersRecomputeTheCorners)
{
    // Both ends start black and opaque, so any colour seen below comes from a setter. Without a
    // vector argument the direction is (0, -1).
    CCLayerGradient* layer = CCLayerGradient::layerWithColor<CCLayerGradient>(ccc4(0, 0, 0, 255), ccc4(0, 0, 0, 255));
    EXPECT_EQ(layer->vector(), CGPointMake(0, -1));
    layer->setStartColor(ccc3(255, 0, 0));
    layer->setEndColor(ccc3(0, 0, 255));
    EXPECT_EQ(layer->startColor(), ccc3(255, 0, 0));
    // Bottom-left is on the end colour's side, so it has 0.146 of the start's red, 37, and 0.854
    // of the end's blue, 217.
    EXPECT_EQ(corner(layer, 0), (std::vector<int>{37, 0, 217, 255}));
    // Turning the vector round moves the start colour to the bottom, and the two shares change
    // places.
    layer->setVector(CGPointMake(0, 1));
    EXPECT_EQ(corner(layer, 0), (std::vector<int>{217, 0, 37, 255}));
    layer->setStartOpacity(0);
    layer->setEndOpacity(255);
    // Bottom-left with vector (0, 1): 255 + (0 - 255) x 0.854 = 37.3.
    EXPECT_EQ(corner(layer, 0)[3], 37);
    EXPECT_EQ(layer->startOpacity(), 0);
    EXPECT_EQ(layer->endOpacity(), 255);
}

// ---- multiplex -------------------------------------------------------------

TEST_F(LayerTest, MultiplexShowsOneLayerAtATime)
{
    // The test holds its own references, so it can still inspect a layer after the multiplex has
    // let go of it.
    RefPtr<CCLayer> a = CCLayer::node<CCLayer>(), b = CCLayer::node<CCLayer>(), c = CCLayer::node<CCLayer>();
    RefPtr<CCMultiplexLayer> multiplex = CCMultiplexLayer::layerWithLayers<CCMultiplexLayer>({a, b, c});
    // Reads the children afresh on each call, since every switch changes them.
    auto shown = [&] {
        std::vector<CCLayer*> out;
        for (Object* o : *multiplex->children()) out.push_back(static_cast<CCLayer*>(o));
        return out;
    };
    // The first layer is shown from the start, without a call to switchTo.
    EXPECT_EQ(shown(), std::vector<CCLayer*>{a.get()});
    multiplex->onEnter();

    // Switching away cleans up: a's actions do not come back.
    a->runAction(node_test::CountingAction::make());
    // The multiplex is running by now, so the outgoing layer must stop and the incoming one must
    // start.
    multiplex->switchTo(2);
    EXPECT_EQ(shown(), std::vector<CCLayer*>{c.get()});
    EXPECT_FALSE(a->isRunning());
    EXPECT_TRUE(c->isRunning());
    multiplex->switchTo(0);
    EXPECT_EQ(shown(), std::vector<CCLayer*>{a.get()});
    // Only a return to the stage can show this: an action that was merely paused would be counted
    // again here.
    EXPECT_EQ(a->numberOfRunningActions(), 0);

    // Releasing the shown layer: the multiplex no longer holds it.
    const unsigned before = a->retainCount();
    // Releases the layer shown at the time of the call, which is a in slot 0, and then shows the
    // one at index 1.
    multiplex->switchToAndReleaseMe(1);
    EXPECT_EQ(a->retainCount(), before - 2);  // no longer a child, no longer in a slot
    EXPECT_EQ(shown(), std::vector<CCLayer*>{b.get()});
    // The slot is emptied but not removed, so b and c keep their indexes and 3 is still the first
    // invalid one.
    EXPECT_EQ(multiplex->layerAt(0), nullptr);

    // The cases rely on the state left above: slot 0 empty and b shown from slot 1. Releasing
    // while switching to the shown layer is refused, as that layer would be gone before it could
    // be shown.
    struct Refusal {
        const char* name;
        void (*call)(CCMultiplexLayer*);
        const char* message;
    } refusals[] = {
        {"index past the end", [](CCMultiplexLayer* m) { m->switchTo(3); },
         "Invalid index in MultiplexLayer switchTo message"},
        {"releasing: index past the end", [](CCMultiplexLayer* m) { m->switchToAndReleaseMe(7); },
         "Invalid index in MultiplexLayer switchTo message"},
        {"a released slot", [](CCMultiplexLayer* m) { m->switchTo(0); },
         "MultiplexLayer: the layer at index 0 was released"},
        {"releasing the layer switched to", [](CCMultiplexLayer* m) { m->switchToAndReleaseMe(1); },
         "MultiplexLayer: the layer at index 1 was released"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        // The calls run one after another on the same multiplex, so a refusal that changed
        // anything would also upset the cases after it.
        expectAssertion([&] { r.call(multiplex.get()); }, r.message);
        // A refused switch leaves the shown layer in place.
        EXPECT_EQ(shown(), std::vector<CCLayer*>{b.get()});
    }
    // The multiplex was entered by hand and has no parent to make it leave, so it is taken off the
    // stage by hand before the references go.
    multiplex->onExit();
}

} // namespace
