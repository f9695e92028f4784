#include "WidgetTestSupport.h"

#include "CCMenu.h"
#include "GradientLayer.h"
#include "SoundMenuItem.h"

#include <cstdlib>
#include <filesystem>

namespace {

using host::AlertView;
using widget_test::channel;
using widget_test::WidgetFixture;

struct Presses : Object {
    int count = 0;
    void pressed(Object*) { ++count; }
};

struct Answers : host::AlertViewDelegate {
    std::vector<int> heard;
    void alertView(AlertView*, int index) override { heard.push_back(index); }
};

// A running scene (a green layer and a menu button at its centre) with the
// host's alert over it.
class AlertOverSceneTest : public WidgetFixture {
protected:
    void SetUp() override
    {
        WidgetFixture::SetUp();
        addFrame("normal.png", 100, 40, 0x0000FFFF);
        GradientLayer* background = GradientLayer::layerWithColor(ccc4(0, 200, 0, 255));
        scene->addChild(background);
        presses = autoreleased(new Presses);
        SoundMenuItem* button = SoundMenuItem::itemFromNormalSpriteFrameName<SoundMenuItem>("normal.png", "", presses.get(),
                                                                             CC_SELECTOR(&Presses::pressed));
        // Down at the bottom left, clear of the alert's panel.
        CCMenu* menu = CCMenu::menuWithItems<CCMenu>({button});
        menu->setPosition(CGPointMake(60, 40));
        scene->addChild(menu);
        frame();
        sceneCorner = window().pixel(4, 4);
    }
    void TearDown() override
    {
        presses = nullptr;
        WidgetFixture::TearDown();
    }
    RefPtr<Presses> presses;
    uint32_t sceneCorner = 0;
};

TEST_F(AlertOverSceneTest, AThreeButtonAlertShowsOverTheSceneAndKeepsItsTouches)
{
    Answers answers;
    AlertView* alert = AlertView::alertWithTitle("Save Ghost", "Replace the ghost\nof this track?", &answers, "No",
                                                 {"Yes", "Later"});
    alert->show();
    frame();
    const host::PixelImage image = window();
    // The veil dims the green scene; the panel is light; the button is hidden under it.
    const uint32_t corner = image.pixel(4, 4);
    EXPECT_LT(channel(corner, 24), 40);
    EXPECT_GT(channel(corner, 16), channel(sceneCorner, 16) / 2);
    EXPECT_LT(channel(corner, 16), channel(sceneCorner, 16) * 3 / 4);
    const CGRect third = alert->buttonRectInWindow(2);
    const uint32_t panel = image.pixel(int(third.origin.x) + 5, int(third.origin.y) + 5);
    for (int shift : {24, 16, 8}) EXPECT_GT(channel(panel, shift), 220);
    const char* keep = std::getenv("SKARVEL_KEEP_TEST_IMAGES");
    const std::string path = std::string(keep ? keep : ::testing::TempDir()) + "/alert-over-scene.png";
    ASSERT_TRUE(host::GLDisplay::shared()->screenshot(path));
    if (!keep) std::filesystem::remove(path);

    // A click on the scene's button while the alert shows changes nothing.
    touch(host::TouchPhase::Began, 40, 40);
    touch(host::TouchPhase::Ended, 40, 40);
    frame();
    EXPECT_EQ(presses->count, 0);
    EXPECT_EQ(AlertView::visibleAlert(), alert);

    // A click on the third button answers 2 on the next pass.
    const CGPoint centre = CGPointMake(CGRectGetMidX(third), CGRectGetMidY(third));
    host::TouchInput::injectWindow(host::TouchPhase::Began, {{1, centre}}, 0);
    host::TouchInput::injectWindow(host::TouchPhase::Ended, {{1, centre}}, 0);
    EXPECT_TRUE(answers.heard.empty());
    host::RunLoop::main().runOnce(0);  // the run loop's next pass
    EXPECT_EQ(answers.heard, std::vector<int>{2});
    // The scene is drawn straight into the window: the next frame shows it
    // without the veil.
    frame();
    EXPECT_EQ(window().pixel(4, 4), sceneCorner) << "the veil has gone";

    touch(host::TouchPhase::Began, 40, 40);
    touch(host::TouchPhase::Ended, 40, 40);
    EXPECT_EQ(presses->count, 1);
}

}  // namespace
