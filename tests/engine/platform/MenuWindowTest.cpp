#include "DirectorTestSupport.h"

#include "CCLayer.h"
#include "CCMenu.h"

using director_test::DirectorFixture;

namespace {

constexpr uint32_t kYellow = 0xFFFF00FF, kGreen = 0x00FF00FF, kRed = 0xFF0000FF, kBlue = 0x0000FFFF;

// A clicked window: the landscape game as the player sees it, with a menu of
// two buttons whose images are colour layers. Clicks are window pixels
// (origin top left of the 480 x 320 landscape window) injected through the
// host's touches, turned back into the portrait view, dispatched by the
// director's touch dispatcher and turned into landscape GL by the director.
class MenuWindowTest : public DirectorFixture {
protected:
    void SetUp() override
    {
        DirectorFixture::SetUp();
        director->setDeviceOrientation(kCCDeviceOrientationLandscapeLeft);
        scene = CCScene::node<CCScene>();
        scene->addChild(CCLayerColor::layerWithColor<CCLayerColor>(ccc4(255, 255, 0, 255)));
        auto button = [&](ccColor4B color, const char* name) {
            return CCMenuItemSprite::itemFromNormalSprite<CCMenuItemSprite>(
                CCLayerColor::layerWithColor<CCLayerColor>(color, 100, 60), CCLayerColor::layerWithColor<CCLayerColor>(ccc4(0, 0, 255, 255), 100, 60),
                [this, name](Object*) { clicks.push_back(name); });
        };
        first = button(ccc4(0, 255, 0, 255), "first");
        second = button(ccc4(255, 0, 0, 255), "second");
        menu = CCMenu::menuWithItems<CCMenu>({first, second});
        // 100 + 40 + 100 wide about the window's centre: the first button
        // covers x 120-220 and the second x 260-360, both y 130-190 (GL).
        menu->alignItemsHorizontallyWithPadding(40);
        scene->addChild(menu);
        director->runWithScene(scene);
        frame();
    }

    static void click(host::TouchPhase phase, float x, float y)
    {
        host::TouchInput::injectWindow(phase, {{host::TouchInput::kMouseTouchId, CGPointMake(x, y)}}, 0);
    }

    uint32_t shown(int x, int y) { return window().pixel(x, y); }

    CCScene* scene = nullptr;
    CCMenuItemSprite* first = nullptr;
    CCMenuItemSprite* second = nullptr;
    CCMenu* menu = nullptr;
    std::vector<std::string> clicks;
};

TEST_F(MenuWindowTest, AClickOnAButtonReachesItsCallback)
{
    // What the player sees where the clicks land (window y = 320 - GL y).
    EXPECT_EQ(shown(170, 160), kGreen);
    EXPECT_EQ(shown(310, 160), kRed);
    EXPECT_EQ(shown(240, 160), kYellow);

    click(host::TouchPhase::Began, 170, 160);
    frame();
    EXPECT_EQ(shown(170, 160), kBlue) << "the pressed button shows its selected image";
    EXPECT_TRUE(clicks.empty());
    click(host::TouchPhase::Ended, 170, 160);
    frame();
    EXPECT_EQ(shown(170, 160), kGreen);
    EXPECT_EQ(clicks, std::vector<std::string>{"first"});

    // Near the second button's corners: y is turned with the window (a
    // frame apart: a button acts on one tap a frame).
    click(host::TouchPhase::Began, 262, 320 - 188);
    click(host::TouchPhase::Ended, 262, 320 - 188);
    frame();
    click(host::TouchPhase::Began, 358, 320 - 132);
    click(host::TouchPhase::Ended, 358, 320 - 132);
    EXPECT_EQ(clicks, (std::vector<std::string>{"first", "second", "second"}));
}

TEST_F(MenuWindowTest, PressSlideAndReleaseInTheWindow)
{
    // Pressed on the first, dragged to the second: the second is activated.
    click(host::TouchPhase::Began, 170, 160);
    click(host::TouchPhase::Moved, 300, 150);
    frame();
    EXPECT_EQ(shown(170, 160), kGreen);
    EXPECT_EQ(shown(310, 160), kBlue);
    click(host::TouchPhase::Ended, 300, 150);
    EXPECT_EQ(clicks, std::vector<std::string>{"second"});

    // Pressed between the buttons and dragged onto one: nothing, the menu
    // never claimed the touch.
    click(host::TouchPhase::Began, 240, 160);
    click(host::TouchPhase::Moved, 170, 160);
    click(host::TouchPhase::Ended, 170, 160);
    // Pressed on a button and released off every button: nothing.
    click(host::TouchPhase::Began, 170, 160);
    click(host::TouchPhase::Moved, 20, 20);
    click(host::TouchPhase::Ended, 20, 20);
    EXPECT_EQ(clicks, std::vector<std::string>{"second"});

    // A disabled button is not hit.
    second->setIsEnabled(false);
    click(host::TouchPhase::Began, 310, 160);
    click(host::TouchPhase::Ended, 310, 160);
    EXPECT_EQ(clicks, std::vector<std::string>{"second"});
    EXPECT_EQ(menu->state(), kCCMenuStateWaiting);
}

} // namespace
