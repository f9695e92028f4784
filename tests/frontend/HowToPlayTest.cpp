// The tutorial scene on the manual clock, in a launched application with the
// test's own "HowToPlay" settings and HUD hint entries.

#include "../Classes/AppDelegateSupport.h"
#include "CCScene.h"
#include "HowToPlayNode.h"
#include "PlistArray.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <cstdlib>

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
            e->setReal(30, "width");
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
        seconds(2.0);
        if (withHints) {
            EXPECT_NEAR(node->horizontalSlider()->position().x, 260 + 190 * 0.7, 5) << "left to right";
        }
        seconds(10.9);  // 12.9 s: on the way back
        EXPECT_GT(finger->position().x, 200);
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
        EXPECT_NEAR(finger->position().x, 205 + 195 * 0.1, 3);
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

}  // namespace
