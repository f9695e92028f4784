// The tutorial scene on the manual clock, in a launched application with the
// test's own "HowToPlay" settings and HUD hint entries.

#include "../Classes/AppDelegateSupport.h"
#include "CCScene.h"
#include "HowToPlayNode.h"
#include "PlistArray.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

class HowToPlay : public apptest::AppFixture {
protected:
    void SetUp() override
    {
        apptest::AppFixture::SetUp();
        launch();
        RefPtr<PlistDictionary> tutorial = PlistDictionary::dictionary();
        PlistDictionary* gradient = PlistDictionary::dictionary();
        gradient->setBool(true, "enabled");
        for (const char* edge : {"bottomColor", "topColor"}) {
            gradient->setReal(200.7, std::string(edge) + "_b");
            gradient->setReal(255, std::string(edge) + "_a");
        }
        tutorial->setObject(gradient, "gradientBackground");
        app->setHowToPlayConfig(tutorial);

        feedback = PlistDictionary::dictionary();
        struct Hint {
            const char* name;
            const char* frame;
            float x, y;
        };
        for (Hint h : {Hint{"goButton", "goButton.png", 40, 40}, Hint{"stopButton", "stopButton.png", 80, 40},
                       Hint{"verticalRiderPositionSliderAnimatedCharacter", "sliderCircle.png", 440, 160},
                       Hint{"horizontalRiderPositionSliderAnimatedCharacter", "sliderCircle.png", 300, 40},
                       Hint{"horizontalRiderPositionSliderAnimatedCharacterRing", "sliderRing.png", 300, 40},
                       Hint{"speedometer-analog", "speedometer.png", 10, 10}}) {
            PlistDictionary* e = PlistDictionary::dictionary();
            e->setString(h.name, "name");
            e->setString(h.frame, "spriteImageFrameName");
            // The horizontal bar as long as the race's, for its ring to slide.
            e->setReal(std::string(h.name) == "horizontalRiderPositionSliderAnimatedCharacter" ? 158 : 30, "width");
            e->setReal(30, "height");
            e->setReal(h.x, "origin_x");
            e->setReal(h.y, "origin_y");
            e->setReal(0.5, "anchor_x");
            e->setReal(0.5, "anchor_y");
            e->setReal(255, "opacity");
            feedback->setObject(e, h.name);
        }
    }
    void TearDown() override
    {
        director()->replaceScene(CCScene::node<CCScene>());
        frames(2);
        feedback = nullptr;
        apptest::AppFixture::TearDown();
    }
    HowToPlayNode* show(bool withHints)
    {
        RefPtr<PlistDictionary> hud = PlistDictionary::dictionary();
        if (withHints) hud->setObject(feedback.get(), "feedbackObjects");
        app->setHudConfig(hud);
        CCScene* scene = HowToPlayNode::scene();
        director()->replaceScene(scene);
        // The scene enters, then its actions take their first tick, which
        // moves nothing: their clock starts there.
        frames(2);
        return static_cast<HowToPlayNode*>(scene->children()->objectAtIndex(0));
    }
    void seconds(double s)
    {
        const int n = int(s * 60 + 0.5);
        frames(n);
    }
    RefPtr<PlistDictionary> feedback;
};

TEST_F(HowToPlay, TheSceneShowsItsBackgroundPhoneFingerAndTheFiveHints)
{
    HowToPlayNode* node = show(true);
    EXPECT_EQ(node->feedbackObjects().size(), 5u) << "the speedometer is not the tutorial's";
    ASSERT_NE(node->verticalSlider(), nullptr);
    ASSERT_NE(node->horizontalSlider(), nullptr);
    ASSERT_NE(node->phone1(), nullptr);
    EXPECT_EQ(node->phone2(), nullptr);
    seconds(1.0);
    host::PixelImage shot;
    ASSERT_TRUE(host::GLDisplay::shared()->readWindow(shot));
    auto at = [&](int x, int y) { return shot.pixel(x, 320 - y); };
    // The window keeps 5 or 6 bits a channel: within a step of the colour.
    auto isBackground = [](uint32_t p) {
        return (p >> 24) < 8 && ((p >> 16) & 0xFF) < 8 && std::abs(int((p >> 8) & 0xFF) - 200) <= 8;
    };
    EXPECT_TRUE(isBackground(at(5, 150))) << "the gradient, components truncated: " << std::hex << at(5, 150);
    EXPECT_FALSE(isBackground(at(280, 110))) << "the phone";
    EXPECT_FALSE(isBackground(at(300, 40))) << "the horizontal knob";
    EXPECT_FALSE(isBackground(at(440, 160))) << "the vertical knob";
}

// One pass of the finger script takes 13.4 s: the finger is back at its
// start, the knobs at their start points, and the script begins again.
TEST_F(HowToPlay, OnePassOfTheFingerScriptTakesThirteenPointFourSeconds)
{
    for (bool withHints : {true, false}) {
        SCOPED_TRACE(withHints ? "with the hints" : "without them: the knob moves do nothing");
        HowToPlayNode* node = show(withHints);
        CCSprite* finger = node->finger();
        ASSERT_NE(finger, nullptr);
        seconds(1.4);
        const CGPoint firstPass = finger->position();
        seconds(0.6);  // 2.0 s
        if (withHints) {
            // The bar is 158 long and the ring 30: it slides 64 either way
            // of its start at 300.
            EXPECT_NEAR(node->horizontalSlider()->position().x, 300 - 64 + 128 * 0.7, 5) << "left to right";
        }
        seconds(10.9);  // 12.9 s: on the way back
        EXPECT_GT(std::hypot(finger->position().x - 140, finger->position().y + 50), 20);
        seconds(0.5);  // 13.4 s
        EXPECT_NEAR(finger->position().x, 140, 0.5);
        EXPECT_NEAR(finger->position().y, -50, 0.5);
        seconds(0.1);  // the next pass turns the finger first, in place
        EXPECT_NEAR(finger->position().x, 140, 0.01);
        EXPECT_GT(finger->rotation(), -40);
        if (withHints) {
            EXPECT_FLOAT_EQ(node->horizontalSlider()->position().x, 300);
            EXPECT_FLOAT_EQ(node->verticalSlider()->position().y, 160);
        }
        seconds(1.3);  // 14.8 s = 13.4 + 1.4: the second pass is where the first was at 1.4 s
        EXPECT_NEAR(finger->position().x, firstPass.x, 3);
        EXPECT_NEAR(finger->position().y, firstPass.y, 3);
    }
}

// The music starts after 1 s and changes every 5 s: a new effect each time,
// the previous one stopped.
TEST_F(HowToPlay, TheMusicChangesEveryFiveSeconds)
{
    show(true);
    seconds(0.9);
    EXPECT_EQ(app->musicLoopSoundEffectID(), 0u);
    std::vector<uint32_t> ids;
    for (int i = 0; i < 4; ++i) {
        seconds(i == 0 ? 0.2 : 5.0);
        const uint32_t id = app->musicLoopSoundEffectID();
        ASSERT_NE(id, 0u);
        ASSERT_NE(id, 0xFEEDBABu);
        ASSERT_NE(id, 0xFEEDFACu);
        ALint state = 0;
        alGetSourcei(id, AL_SOURCE_STATE, &state);
        EXPECT_EQ(state, AL_PLAYING) << i;
        if (!ids.empty()) {
            EXPECT_NE(id, ids.back()) << i;
            alGetSourcei(ids.back(), AL_SOURCE_STATE, &state);
            EXPECT_NE(state, AL_PLAYING) << "the previous track stops";
        }
        ids.push_back(id);
    }
}

// The finger's tip touches the knob it moves, all along each stroke and at
// each turning point, and the horizontal ring stays on its bar: with the
// shipped layout (the tutorial's own places for both sliders) and with the
// sliders where the test's hints put them. (The finger stroked fixed places:
// over the middle of the screen while the vertical slider stood at the left
// edge, and the ring ran past the bar's right end.)
TEST_F(HowToPlay, TheFingerTouchesTheKnobItMoves)
{
    struct Moment {
        double at;  // seconds into the pass
        const char* what;
        bool vertical;
        int end;  // the ring's end of the bar: -1 left, 1 right, 0 on the way
    };
    const Moment moments[] = {
        {1.8, "half way from the bar's left end", false, 0}, {2.3, "at its right end", false, 1},
        {3.3, "back at its left end", false, -1},            {5.8, "the last stroke right", false, 0},
        {7.9, "half way down the vertical slider", true, 0}, {8.4, "at the bottom", true, 0},
        {9.4, "back at the top", true, 0},                   {12.0, "the last stroke down", true, 0},
    };
    for (bool shipped : {true, false}) {
        SCOPED_TRACE(shipped ? "the shipped layout" : "the test's hints");
        HowToPlayNode* node = nullptr;
        if (shipped) {
            app->loadGameConfiguration();
            CCScene* scene = HowToPlayNode::scene();
            director()->replaceScene(scene);
            frames(2);
            node = static_cast<HowToPlayNode*>(scene->children()->objectAtIndex(0));
        } else {
            node = show(true);
        }
        ASSERT_TRUE(node->finger() && node->verticalSlider() && node->horizontalSlider());
        CCSprite* bar = node->feedbackObjects().at("horizontalRiderPositionSliderAnimatedCharacter")->sprite();
        ASSERT_NE(bar, nullptr);
        double now = 0;
        for (const Moment& m : moments) {
            SCOPED_TRACE(m.what);
            seconds(m.at - now);
            now = m.at;
            CCSprite* knob = m.vertical ? node->verticalSlider() : node->horizontalSlider();
            const CGRect box = knob->boundingBox();
            const CGPoint tip = node->fingerTip();
            EXPECT_TRUE(CGRectContainsPoint(box, tip))
                << "tip " << tip.x << "," << tip.y << " knob " << box.origin.x << "," << box.origin.y << " "
                << box.size.width << "x" << box.size.height;
            if (!m.vertical) {
                const CGRect along = bar->boundingBox();
                EXPECT_GE(knob->position().x, along.origin.x);
                EXPECT_LE(knob->position().x, CGRectGetMaxX(along)) << "the ring on its bar";
                // A stroke that went nowhere would touch its knob all the same.
                if (m.end != 0) {
                    EXPECT_GT(m.end * (knob->position().x - CGRectGetMidX(along)), along.size.width / 4)
                        << "the ring near the bar's end";
                }
            }
        }
    }
}

}  // namespace
