// The path a player knows, started as main starts it and moved on only by
// clicks and drags at the window: the rippling intro, the main menu and its
// music, the location panel paged under its swinging signs, the level
// picker, the loading scene and the race. Each step writes a numbered
// picture into the working folder (frontend-tour-N-step.png) and probes the
// pixels or nodes that show it.

#include "FrontEndSupport.h"

#include "../audio/AudioTestSupport.h"
#include "CCSprite.h"
#include "CDAudioManager.h"
#include "CDSoundEngine.h"
#include "EAGLView.h"
#include "GameNode.h"
#include "GradientLayer.h"
#include "IntroNode.h"
#include "LoadNextScene.h"
#include "MainMenuNode.h"
#include "PvPanelMenu.h"
#include "SceneReader.h"
#include "SelectLevelNode.h"
#include "SoundMenuItem.h"
#include "WexoPanelScene.h"

#include <chipmunk/chipmunk.h>
#include <gtest/gtest.h>

namespace {

class FrontEndTour : public fetest::FrontEndFixture {
protected:
    void shot(int n, const std::string& step)
    {
        EXPECT_TRUE(host::GLDisplay::shared()->screenshot("frontend-tour-" + std::to_string(n) + "-" + step + ".png"));
    }
    // Pixels of the window's four edges that show the clear colour (black).
    int blackEdgePixels()
    {
        host::PixelImage image;
        if (!host::GLDisplay::shared()->readWindow(image)) return -1;
        int n = 0;
        auto black = [&](int x, int y) {
            const uint8_t* p = &image.rgba[(std::size_t(y) * image.width + std::size_t(x)) * 4];
            return p[0] < 8 && p[1] < 8 && p[2] < 8;
        };
        for (int x = 0; x < image.width; ++x) n += black(x, 0) + black(x, image.height - 1);
        for (int y = 0; y < image.height; ++y) n += black(0, y) + black(image.width - 1, y);
        return n;
    }
};

TEST_F(FrontEndTour, IntroMenuPanelPickerLoadingAndRace)
{
    launch();
    frames(1);
    ASSERT_NE(layer<IntroNode>(), nullptr);
    EXPECT_EQ(blackEdgePixels(), 0);  // the flat picture fills the window
    seconds(1);
    EXPECT_EQ(blackEdgePixels(), 0) << "the rippled picture's edges stay outside the window";
    shot(1, "intro");

    // The main menu, once the 2 s and the 0.5 s fade are over.
    seconds(1.7);
    MainMenuNode* menu = layer<MainMenuNode>();
    ASSERT_NE(menu, nullptr);
    ASSERT_FALSE(inTransition());
    shot(2, "menu");
    GradientLayer* gradient = nullptr;
    for (Object* o : *menu->children())
        if (auto* g = dynamic_cast<GradientLayer*>(o)) gradient = g;
    ASSERT_NE(gradient, nullptr);
    const GLubyte* colours = gradient->squareColors();
    EXPECT_EQ(colours[0], 70);    // bottom: the hills' green
    EXPECT_EQ(colours[9], 170);   // top: the sky's blue
    const uint32_t sky = shownAt(CGPointMake(400, 300)), hill = shownAt(CGPointMake(470, 60));
    EXPECT_GT(blue(sky), red(sky) + 60);
    EXPECT_GT(green(hill), blue(hill));
    for (const char* title : {"Play", "Build Track", "Two Players", "Options", "More Games"})
        EXPECT_TRUE(SceneReader::hasVisibleLabel(title)) << title;
    const uint32_t music = app->musicLoopSoundEffectID();
    EXPECT_NE(music, 0u);
    EXPECT_NE(music, 0xFEEDBABu);
    EXPECT_NE(music, 0xFEEDFACu);
    EXPECT_GT(audiotest::render(CDAudioManager::sharedManager()->soundEngine()->openALContext(), 4410).peak(), 0.001)
        << "the menu music sounds";

    // Play: the location panel, panel 1 under sign 1, its far picture in.
    click(menu->btnPlay());
    seconds(1.5);
    WexoPanelScene* panel = layer<WexoPanelScene>();
    ASSERT_NE(panel, nullptr);
    ASSERT_FALSE(inTransition());
    shot(3, "panel");
    const float p = panel->pageStep();
    EXPECT_FLOAT_EQ(p, 414);
    EXPECT_EQ(panel->panels()->position().x, 0);
    EXPECT_EQ(panel->activeBackground(), 0u);
    EXPECT_EQ(panel->bg(1)->opacity(), 250);
    const cpVect sign1 = cpBodyGetPosition(panel->bodySign(1));
    EXPECT_NEAR(sign1.x, p / 2 + 33, 3) << "sign 1 hangs over panel 1";
    EXPECT_LT(sign1.y, 159 - 40);

    // One page to the left: panel 2 and its picture.
    drag(CGPointMake(420, 150), CGPointMake(120, 150), 10);
    seconds(0.05);
    EXPECT_GT(std::fabs(cpBodyGetPosition(panel->bodySign(2)).x - (1.5 * p + 33 - p)), 2) << "the sign lags";
    seconds(1.5);
    EXPECT_FLOAT_EQ(panel->panels()->position().x, -p);
    EXPECT_EQ(panel->activeBackground(), 1u);
    EXPECT_EQ(panel->bg(2)->opacity(), 250);
    EXPECT_EQ(panel->bg(1)->opacity(), 0);
    shot(4, "panel2");

    // A tap on panel 2: terrain 1 and the level picker.
    click(centreOf(panel->panelItem(1)));
    seconds(1.2);
    SelectLevelNode* picker = layer<SelectLevelNode>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(SelectLevelNode::getTerrainNumber(), 1u);
    EXPECT_EQ(SelectLevelNode::getVehicleNumber(), 1u);
    EXPECT_EQ(director()->openGLView()->subviews().size(), 0u) << "no scroll view over the picker";
    shot(5, "picker");
    const auto& buttons = picker->buttonNumberDictionary();
    ASSERT_EQ(buttons.size(), 10u);
    EXPECT_TRUE(buttons.at(0)->isEnabled());
    EXPECT_FALSE(buttons.at(1)->isEnabled());

    // Track 1: the loading scene names the location and the number.
    click(buttons.at(0).get());
    seconds(0.35);
    ASSERT_NE(layer<LoadNextScene>(), nullptr);
    EXPECT_TRUE(SceneReader::hasVisibleLabel("Get ready: Red Canyon 1"));
    shot(6, "loading");

    // Then the race.
    seconds(2);
    EXPECT_NE(layer<GameNode>(), nullptr);
    EXPECT_EQ(app->getGameNodePtr(), layer<GameNode>());
    shot(7, "race");

    // The first build of a track fills the shared caches (a texture, the
    // sprite-frame cache, a bitmap font's configuration), which keep them
    // for the process; a second race adds nothing more.
    director()->replaceScene(CCScene::node<CCScene>());
    frames(2);
    ReleasePool::drain();
    const long afterFirstRace = Object::liveObjects();
    director()->replaceScene(GameNode::scene());
    frames(2);
    director()->replaceScene(CCScene::node<CCScene>());
    frames(2);
    ReleasePool::drain();
    EXPECT_EQ(Object::liveObjects(), afterFirstRace);
}

}  // namespace
