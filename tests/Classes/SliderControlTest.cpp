/*
 * Checks a slider through simulated touches and drawn frames: where its parts sit, which touches
 * move the knob, and how it glides to a new value. Knob position and value are tied by x = 22 +
 * 196 * value in the slider's own space, and the expected figures follow from that. A
 * touch-enabled layer behind the slider shows whether touches still reach others. A glide advances
 * as frames are drawn, so the tests step it with frame().
 */
#include "WidgetTestSupport.h"

#include "CCSprite.h"
#include "SliderControl.h"

namespace {

using widget_test::WidgetFixture;

// A standard touch layer behind the slider: what the slider leaves to others.
class Behind : public CCLayer {
public:
    static Behind* make()
    {
        Behind* layer = Behind::node<Behind>();
        layer->setIsTouchEnabled(true);
        return layer;
    }
    // Adds the number of touches, not of calls: a set of two counts as 2.
    void ccTouchesBegan(const host::TouchSet& t, host::TouchEvent*) override { began += int(t.size()); }
    int began = 0;
};

// The slider at (100, 100) of the landscape scene: its own space is the GL
// space less (100, 100), its area 240 x 45 from there.
class SliderControlTest : public WidgetFixture {
protected:
    void SetUp() override
    {
        WidgetFixture::SetUp();
        // The pictures have to be in the frame cache before the slider is built from them.
        addFrame("sliderBar.png", 240, 8, 0x808080FF);
        addFrame("sliderCircle.png", 20, 20, 0xFFFFFFFF);
        behind = Behind::make();
        scene->addChild(behind);
        slider = SliderControl::sliderWithPosition(CGPointMake(100, 100), "effects");
        ASSERT_NE(slider, nullptr);
        scene->addChild(slider);
        frame();
    }
    Behind* behind = nullptr;
    SliderControl* slider = nullptr;
};

TEST_F(SliderControlTest, BuiltAsTheBarWithTheKnobAtZero)
{
    EXPECT_EQ(slider->contentSize(), CGSizeMake(240, 45));
    EXPECT_EQ(slider->sliderBar()->position(), CGPointMake(0, 22));
    EXPECT_EQ(slider->sliderBar()->anchorPoint(), CGPointMake(0, 0.5f));
    EXPECT_EQ(slider->sliderCircle()->position(), CGPointMake(22, 22));
    EXPECT_FLOAT_EQ(slider->value(), 0);
    EXPECT_EQ(slider->sliderName(), "effects");
    // rect() is centred on the position: 100 - 240 / 2 = -20 and 100 - 45 / 2 = 77.5. The touch
    // area is another one and starts at the position itself.
    EXPECT_EQ(slider->rect(), CGRectMake(-20, 77.5f, 240, 45));
    // The knob shows where the value puts it.
    EXPECT_EQ(shownAt(122, 122), 0xFFFFFFFFu);
    slider->setSliderOpacity(0);
    frame();
    EXPECT_EQ(shownAt(122, 122), widget_test::kBlack);
}

TEST_F(SliderControlTest, TouchesMoveTheKnobOnlyInsideItsArea)
{
    // A touch at 120 gives (120 - 22) / 196 = 0.5. 10 and 230 lie inside the area but beyond the
    // knob's travel from 22 to 218, so they clamp to 0 and 1. A move counts by where it is now,
    // not by where the touch began.
    struct Case {
        const char* name;
        std::vector<std::pair<host::TouchPhase, CGPoint>> steps;  // slider space
        float value;
    } const cases[] = {
        {"left end", {{host::TouchPhase::Began, {10, 20}}}, 0},
        {"right end", {{host::TouchPhase::Began, {230, 20}}}, 1},
        {"middle", {{host::TouchPhase::Began, {120, 40}}}, 0.5f},
        {"below the area", {{host::TouchPhase::Began, {120, -5}}}, 0.25f},
        {"right of the area", {{host::TouchPhase::Began, {250, 20}}}, 0.25f},
        {"dragged in from outside", {{host::TouchPhase::Began, {-50, -50}}, {host::TouchPhase::Moved, {120, 10}}}, 0.5f},
        {"dragged out", {{host::TouchPhase::Began, {120, 10}}, {host::TouchPhase::Moved, {300, 10}}}, 0.5f},
    };
    for (const Case& c : cases) {
        // No accepted touch in the table gives 0.25, so a refused one shows as the value left
        // unchanged.
        slider->setValue(0.25f);
        behind->began = 0;
        for (const auto& [phase, p] : c.steps) touch(phase, 100 + p.x, 100 + p.y, 3);
        touch(host::TouchPhase::Ended, 0, 0, 3);
        EXPECT_FLOAT_EQ(slider->value(), c.value) << c.name;
        EXPECT_EQ(behind->began, 1) << c.name << ": claimed but not swallowed";
    }
    frame();
    EXPECT_EQ(slider->sliderCircle()->position(), CGPointMake(120, 22));
}

TEST_F(SliderControlTest, GlidesSixPointsPerDrawAndSetValueHasNoLimit)
{
    // The draws are the distance over six, rounded up: 196 / 6 gives 33 and 98 / 6 gives 17. A
    // glide to the present value still takes one draw to end.
    struct Case {
        float from, to;
        int draws;
    } const cases[] = {{0, 1, 33}, {1, 0.5f, 17}, {0.5f, 0.5f, 1}};
    for (const Case& c : cases) {
        slider->setValue(c.from);
        slider->animateSliderToValue(c.to);
        EXPECT_TRUE(slider->animatingToValue());
        int draws = 0;
        // The limit of 100 turns a glide that does not end into a wrong count instead of a hang.
        while (slider->animatingToValue() && draws < 100) {
            const float before = slider->knobX();
            frame();
            ++draws;
            // The last draw covers only the rest, 196 - 32 * 6 = 4 points for the full way, so it
            // is left out of the check.
            if (slider->animatingToValue()) {
                EXPECT_FLOAT_EQ(std::fabs(slider->knobX() - before), 6);
            }
        }
        EXPECT_EQ(draws, c.draws) << c.from << " -> " << c.to;
        EXPECT_FLOAT_EQ(slider->value(), c.to);
        EXPECT_FLOAT_EQ(slider->sliderCircle()->position().x, c.to * 196 + 22);
    }
    // Unlike a touch, setValue does not clamp: 2 * 196 + 22 = 414, well past the right end at 218.
    slider->setValue(2);
    EXPECT_FLOAT_EQ(slider->knobX(), 414);
    EXPECT_FLOAT_EQ(slider->value(), 2);
    frame();
    EXPECT_FLOAT_EQ(slider->sliderCircle()->position().x, 414);
}

}  // namespace
