// The tablet window (1024 x 768, device type 3) walked as a player walks it,
// with the configuration's strict checks on and input only as clicks and
// drags at window pixels: intro, main menu, options, the location panel
// paged, the track picker, the loading scene, the race with its HUD, the
// pause menu and the options over the race, the track builder and the
// lobby. Each screen's picture is probed for what a phone layout in the
// tablet's window shows: large black areas where no picture reaches, the
// HUD's buttons away from their corners, the panel's frame away from its
// picture. Each step writes tablet-walk-N-step.png into the working folder.

#include "FrontEndSupport.h"

#include "AlertView.h"
#include "AnimatedObject.h"
#include "CCLabelAtlas.h"
#include "CCMenu.h"
#include "CCSprite.h"
#include "ConfigurationSlidersNode.h"
#include "FrontendSupport.h"
#include "GameHUD.h"
#include "GameNode.h"
#include "LoadNextScene.h"
#include "Log.h"
#include "MainMenuNode.h"
#include "MultiPlayerNode.h"
#include "OptionsNode.h"
#include "PlistDictionary.h"
#include "PvPanelMenu.h"
#include "RaceTrackGPSMapLayer.h"
#include "SelectLevelNode.h"
#include "SliderControl.h"
#include "SoundMenuItem.h"
#include "TolvaneGameKitManager.h"
#include "TabletLayout.h"
#include "WexoPanelScene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace {

constexpr float kW = 1024, kH = 768;

class TabletWalk : public fetest::FrontEndFixture {
protected:
    TabletWalk()
    {
        windowWidth = int(kW);
        windowHeight = int(kH);
    }
    void SetUp() override
    {
        ::setenv("SKARVEL_STRICT_CONFIG", "1", 1);
        fetest::FrontEndFixture::SetUp();
    }
    void TearDown() override
    {
        fetest::FrontEndFixture::TearDown();
        ::unsetenv("SKARVEL_STRICT_CONFIG");
    }

    void shot(int n, const std::string& step)
    {
        EXPECT_TRUE(host::GLDisplay::shared()->screenshot("tablet-walk-" + std::to_string(n) + "-" + step + ".png"));
    }
    // Input at the tablet window's pixels (origin top left) for a GL point.
    static CGPoint tabletWindowPoint(CGPoint gl) { return CGPointMake(gl.x, kH - gl.y); }
    void pressAt(host::TouchPhase phase, CGPoint gl)
    {
        host::TouchInput::injectWindow(phase, {{host::TouchInput::kMouseTouchId, tabletWindowPoint(gl)}},
                                       host::RunLoop::main().now());
    }
    void tap(CGPoint gl)
    {
        pressAt(host::TouchPhase::Began, gl);
        frames(1);
        pressAt(host::TouchPhase::Ended, gl);
        frames(1);
    }
    void tap(CCNode* node) { tap(middle(node)); }
    void swipe(CGPoint from, CGPoint to, int steps)
    {
        pressAt(host::TouchPhase::Began, from);
        for (int i = 1; i <= steps; ++i) {
            frames(1);
            pressAt(host::TouchPhase::Moved, CGPointMake(from.x + (to.x - from.x) * float(i) / float(steps),
                                                         from.y + (to.y - from.y) * float(i) / float(steps)));
        }
        frames(1);
        pressAt(host::TouchPhase::Ended, to);
        frames(1);
    }

    // A node's drawn rectangle in GL points.
    static CGRect box(CCNode* node)
    {
        const CGSize size = node->contentSize();
        const CGPoint a = node->convertToWorldSpace(CGPointZero);
        const CGPoint b = node->convertToWorldSpace(CGPointMake(size.width, size.height));
        return CGRectMake(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
    }
    static CGPoint middle(CCNode* node)
    {
        const CGRect r = box(node);
        return CGPointMake(r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2);
    }
    static float right(CGRect r) { return r.origin.x + r.size.width; }
    static float top(CGRect r) { return r.origin.y + r.size.height; }
    static bool inside(CGRect inner, CGRect outer, float slack = 0.5f)
    {
        return inner.origin.x >= outer.origin.x - slack && inner.origin.y >= outer.origin.y - slack &&
               right(inner) <= right(outer) + slack && top(inner) <= top(outer) + slack;
    }
    static bool overlap(CGRect a, CGRect b)
    {
        return a.origin.x < right(b) && b.origin.x < right(a) && a.origin.y < top(b) && b.origin.y < top(a);
    }
    static CGRect window() { return CGRectMake(0, 0, kW, kH); }

    // Blocks of 64 x 64 window pixels that are all but black: where no
    // picture reaches. A screen laid out for the tablet has none.
    int blackBlocks()
    {
        host::PixelImage image;
        if (!host::GLDisplay::shared()->readWindow(image)) return -1;
        EXPECT_EQ(image.width, int(kW));
        int blocks = 0;
        for (int by = 0; by + 64 <= image.height; by += 64)
            for (int bx = 0; bx + 64 <= image.width; bx += 64) {
                int dark = 0;
                for (int y = by; y < by + 64; ++y)
                    for (int x = bx; x < bx + 64; ++x) {
                        const uint8_t* p = &image.rgba[(std::size_t(y) * image.width + std::size_t(x)) * 4];
                        dark += p[0] < 10 && p[1] < 10 && p[2] < 10;
                    }
                blocks += dark > 64 * 64 * 95 / 100;
            }
        return blocks;
    }
    uint32_t pixelAt(CGPoint gl)
    {
        host::PixelImage image;
        if (!host::GLDisplay::shared()->readWindow(image)) return 0;
        const CGPoint w = tabletWindowPoint(gl);
        const uint8_t* p = &image.rgba[(std::size_t(w.y) * image.width + std::size_t(w.x)) * 4];
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    }
    static bool isBlack(uint32_t c) { return red(c) < 10 && green(c) < 10 && blue(c) < 10; }

    // Every visible menu item under `node`: drawn inside the window, and no
    // two overlapping.
    void expectItemsInWindowApart(CCNode* node, const std::string& screen)
    {
        std::vector<std::pair<CCMenuItem*, CGRect>> items;
        collectItems(node, items);
        EXPECT_FALSE(items.empty()) << screen;
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_TRUE(inside(items[i].second, window())) << screen << ": item " << i;
            for (std::size_t j = i + 1; j < items.size(); ++j)
                EXPECT_FALSE(overlap(items[i].second, items[j].second)) << screen << ": items " << i << ", " << j;
        }
    }
    static void collectItems(CCNode* node, std::vector<std::pair<CCMenuItem*, CGRect>>& out)
    {
        if (!node || !node->visible() || !node->children()) return;
        for (Object* o : *node->children()) {
            auto* child = static_cast<CCNode*>(o);
            if (auto* item = dynamic_cast<CCMenuItem*>(child)) {
                if (item->visible()) out.emplace_back(item, box(item));
                continue;
            }
            collectItems(child, out);
        }
    }
    static CGRect padRect(PlistDictionary* pad)
    {
        return CGRectMake(pad->floatForKey("origin_x"), pad->floatForKey("origin_y"), pad->floatForKey("width"),
                          pad->floatForKey("height"));
    }

    LogCapture log;
};

TEST_F(TabletWalk, EveryScreenFillsTheWindowAndTakesTouchesWhereItDraws)
{
    launch();
    ASSERT_EQ(app->deviceType(), 3);
    frames(1);
    EXPECT_EQ(blackBlocks(), 0) << "intro";
    shot(1, "intro");

    // The main menu: its buttons twice the phone's, the dashboard button in
    // the lower right corner.
    seconds(2.7);
    MainMenuNode* menu = layer<MainMenuNode>();
    ASSERT_NE(menu, nullptr);
    ASSERT_FALSE(inTransition());
    shot(2, "menu");
    EXPECT_EQ(blackBlocks(), 0) << "menu";
    EXPECT_GT(box(menu->btnPlay()).size.height, 70) << "a column of phone-sized buttons";
    expectItemsInWindowApart(menu, "menu");
    std::vector<std::pair<CCMenuItem*, CGRect>> items;
    collectItems(menu, items);
    bool dashboard = false;
    for (const auto& [item, r] : items)
        if (item != menu->btnPlay() && r.origin.x > kW - 160 && r.origin.y < 160) dashboard = true;
    EXPECT_TRUE(dashboard) << "the dashboard button in the lower right corner";

    // The options: title, sliders and button groups apart, a slider drags.
    tap(menu->btnOptions());
    seconds(1);
    OptionsNode* options = layer<OptionsNode>();
    ASSERT_NE(options, nullptr);
    shot(3, "options");
    EXPECT_EQ(blackBlocks(), 0) << "options";
    expectItemsInWindowApart(options, "options");
    ConfigurationSlidersNode* sliders = options->configSliders();
    ASSERT_NE(sliders, nullptr);
    std::vector<std::pair<CCMenuItem*, CGRect>> buttons;
    collectItems(options, buttons);
    for (SliderControl* s : {sliders->accelSensitivitySlider(), sliders->soundEffectsSlider(), sliders->cameraMaxZoomSlider()}) {
        ASSERT_NE(s, nullptr);
        const CGRect r = box(s);
        EXPECT_TRUE(inside(r, window()));
        for (const auto& [item, b] : buttons) EXPECT_FALSE(overlap(r, b)) << "a slider over a button";
    }
    SliderControl* volume = sliders->soundEffectsSlider();
    const CGRect bar = box(volume);
    tap(CGPointMake(bar.origin.x + bar.size.width * 0.3f, bar.origin.y + bar.size.height / 2));
    EXPECT_NEAR(volume->value(), 0.25f, 0.12f) << "the knob goes where the slider is tapped";
    options->menuCB(nullptr);
    seconds(1);
    menu = layer<MainMenuNode>();
    ASSERT_NE(menu, nullptr);

    // The location panel: its pictures fill the window, the frame lies on
    // its picture, a drag pages by one panel, a tap picks one.
    tap(menu->btnPlay());
    seconds(1.5);
    WexoPanelScene* panel = layer<WexoPanelScene>();
    ASSERT_NE(panel, nullptr);
    ASSERT_FALSE(inTransition());
    shot(4, "panel");
    EXPECT_EQ(blackBlocks(), 0) << "panel";
    const CGRect frame = box(panel->panelItem(0));
    EXPECT_TRUE(inside(frame, window())) << "the first panel's frame in the window";
    EXPECT_TRUE(inside(frame, box(panel->bg(1)))) << "the frame over its location's picture";
    EXPECT_GT(frame.size.width, 600) << "the panel enlarged for the window";
    EXPECT_FALSE(isBlack(pixelAt(middle(panel->panelItem(0)))));
    EXPECT_LT(std::fabs(middle(panel->panelItem(0)).x - kW / 2), 40) << "the panel in the middle";
    swipe(CGPointMake(800, 400), CGPointMake(200, 400), 12);
    seconds(1.5);
    EXPECT_FLOAT_EQ(panel->panels()->position().x, -panel->pageStep()) << "one page on";
    EXPECT_EQ(panel->activeBackground(), 1u);
    shot(5, "panel2");
    EXPECT_EQ(blackBlocks(), 0) << "panel 2";
    EXPECT_LT(std::fabs(middle(panel->panelItem(1)).x - kW / 2), 40) << "panel 2 in the middle";
    tap(panel->panelItem(1));
    seconds(1.2);

    // The track picker: its ten buttons in the window.
    SelectLevelNode* picker = layer<SelectLevelNode>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(SelectLevelNode::getTerrainNumber(), 1u);
    shot(6, "picker");
    EXPECT_EQ(blackBlocks(), 0) << "picker";
    expectItemsInWindowApart(picker, "picker");
    tap(picker->buttonNumberDictionary().at(0).get());
    seconds(0.35);
    ASSERT_NE(layer<LoadNextScene>(), nullptr);
    shot(7, "loading");
    EXPECT_EQ(blackBlocks(), 0) << "loading";

    // The race: the HUD's things at their corners and edges.
    seconds(2.5);
    GameNode* game = layer<GameNode>();
    ASSERT_NE(game, nullptr);
    GameHUD* hud = game->hud();
    ASSERT_NE(hud, nullptr);
    shot(8, "race");
    EXPECT_EQ(blackBlocks(), 0) << "race";
    const CGRect pause = box(hud->pauseButton());
    EXPECT_LT(pause.origin.x, 40);
    EXPECT_GT(top(pause), kH - 40) << "the pause button in the top left corner";
    const CGRect clock = box(hud->raceTimerAtlas());
    EXPECT_GT(top(clock), kH - 60) << "the clock along the top";
    EXPECT_LT(clock.origin.x, kW / 3);
    ASSERT_NE(hud->feedbackObject("speedometer-analog"), nullptr);
    const CGRect dial = box(hud->feedbackObject("speedometer-analog")->sprite());
    // The speedometer and the mini-map share the bottom band between the
    // pads, as on the phone, leaving the signs high on the screen in view.
    EXPECT_LT(top(dial), kH / 3) << "the speedometer in the bottom band";
    EXPECT_GT(dial.origin.x, 0);
    EXPECT_LT(right(dial), kW);
    ASSERT_NE(hud->gpsMap(), nullptr);
    const CGRect map = box(hud->gpsMap());
    EXPECT_LT(top(map), kH / 3) << "the mini-map in the bottom band";
    PlistDictionary* throttle = hud->userControls()->dictionaryForKey("throttle");
    PlistDictionary* brake = hud->userControls()->dictionaryForKey("footBreak");
    ASSERT_NE(throttle, nullptr);
    ASSERT_NE(brake, nullptr);
    const CGRect gas = padRect(throttle), stop = padRect(brake);
    EXPECT_FLOAT_EQ(right(gas), kW) << "the throttle pad in the lower right corner";
    EXPECT_FLOAT_EQ(gas.origin.y, 0);
    EXPECT_FLOAT_EQ(stop.origin.x, 0) << "the brake pad in the lower left corner";
    EXPECT_FLOAT_EQ(stop.origin.y, 0);
    for (const auto& [hint, pad] : {std::pair{"forwardPad", gas}, std::pair{"breakAndReversePad", stop}}) {
        ASSERT_NE(hud->feedbackObject(hint), nullptr) << hint;
        const CGPoint at = middle(hud->feedbackObject(hint)->sprite());
        EXPECT_TRUE(CGRectContainsPoint(pad, at)) << hint << " over its pad";
    }
    ASSERT_NE(hud->feedbackObject("tiltToBalanceTruck"), nullptr);
    const CGPoint tilt = middle(hud->feedbackObject("tiltToBalanceTruck")->sprite());
    EXPECT_LT(std::fabs(tilt.x - kW / 2), 60) << "the tilt hint in the middle, by the rider";
    // A finger on the drawn throttle pad holds it, once the start lights
    // have handed the pads over.
    for (int i = 0; i < 8 && !hud->isUserControlsEnabled(); ++i) seconds(0.5);
    ASSERT_TRUE(hud->isUserControlsEnabled());
    const CGPoint gasMiddle = CGPointMake(gas.origin.x + gas.size.width / 2, gas.origin.y + gas.size.height / 2);
    pressAt(host::TouchPhase::Began, gasMiddle);
    frames(2);
    EXPECT_TRUE(throttle->boolForKey("touchDown")) << "a touch on the drawn pad";
    pressAt(host::TouchPhase::Ended, gasMiddle);
    frames(2);
    EXPECT_FALSE(throttle->boolForKey("touchDown"));

    // The pause menu, from a tap on the drawn pause button.
    tap(hud->pauseButton());
    frames(2);
    ASSERT_TRUE(app->isPaused()) << "the pause button answers where it is drawn";
    shot(9, "pause");
    SoundMenuItem* restart = hud->pauseMenuItem("Restart");
    ASSERT_NE(restart, nullptr);
    EXPECT_TRUE(restart->visible());
    EXPECT_GT(box(restart).size.height, 60) << "the menu enlarged for the window";
    expectItemsInWindowApart(hud, "pause menu");
    tap(hud->pauseMenuItem("Options"));
    seconds(1);
    OptionsNode* raceOptions = layer<OptionsNode>();
    ASSERT_NE(raceOptions, nullptr);
    EXPECT_TRUE(raceOptions->isPlayerPlayingGame());
    shot(10, "options-over-race");
    EXPECT_EQ(blackBlocks(), 0) << "options over the race";

    // The track builder: its pictures on their pads, the pads in the window.
    director()->replaceScene(frontend::trackBuilderScene());
    seconds(1.5);
    GameNode* builder = layer<GameNode>();
    ASSERT_NE(builder, nullptr);
    GameHUD* builderHud = builder->hud();
    ASSERT_NE(builderHud, nullptr);
    // (The builder draws its track on black, on the phone too.)
    shot(11, "builder");
    for (const char* name : {"zoom", "zoomOut", "zoomIn", "height", "heightMinus", "heightPlus", "length",
                             "lengthMinus", "lengthPlus", "segmentTypeDisplay"}) {
        AnimatedObject* picture = builderHud->feedbackObject(name);
        ASSERT_NE(picture, nullptr) << name;
        ASSERT_NE(picture->sprite(), nullptr) << name;
        EXPECT_TRUE(inside(box(picture->sprite()), window(), 1)) << name;
    }
    EXPECT_GT(box(builderHud->feedbackObject("segmentTypeDisplay")->sprite()).size.width, 200)
        << "the builder's pictures enlarged for the window";
    PlistDictionary* plus = builderHud->userControls()->dictionaryForKey("heightIncTouchPad");
    ASSERT_NE(plus, nullptr);
    const CGRect plusPad = padRect(plus);
    EXPECT_TRUE(inside(plusPad, window()));
    EXPECT_GT(plusPad.size.width, 60) << "the pad enlarged with its picture";
    AnimatedObject* plusPicture = builderHud->feedbackObject("heightPlus");
    ASSERT_NE(plusPicture, nullptr);
    EXPECT_TRUE(CGRectContainsPoint(plusPad, middle(plusPicture->sprite()))) << "the picture on its pad";
    const CGPoint plusMiddle = CGPointMake(plusPad.origin.x + plusPad.size.width / 2, plusPad.origin.y + plusPad.size.height / 2);
    pressAt(host::TouchPhase::Began, plusMiddle);
    frames(1);
    EXPECT_TRUE(plus->boolForKey("touchDown")) << "a touch on the drawn builder pad";
    pressAt(host::TouchPhase::Ended, plusMiddle);
    frames(1);

    // Leaving with changes asks first: the host's alert takes the share of
    // the window it takes on a phone, and its button answers where drawn.
    tap(builderHud->addTrackSegmentButton());
    seconds(0.6);
    EXPECT_FLOAT_EQ(builderHud->addTrackSegmentButton()->scale(), 2);
    const CGRect addDrawn = box(builderHud->addTrackSegmentButton()->normalImage());
    const CGRect addAnswers = box(builderHud->addTrackSegmentButton());
    EXPECT_NEAR(addDrawn.size.width, addAnswers.size.width, 0.5f)
        << "a press grows the picture and shrinks it back to the size of the area that answers";
    EXPECT_NEAR(addDrawn.size.height, addAnswers.size.height, 0.5f);
    tap(builderHud->pauseButton());
    frames(2);
    host::AlertView* alert = host::AlertView::visibleAlert();
    ASSERT_NE(alert, nullptr) << "leaving with changes asks first";
    shot(12, "builder-alert");
    const CGRect cancel = alert->buttonRectInWindow(0);
    EXPECT_GE(cancel.size.height, 80) << "an alert enlarged for the window";
    EXPECT_GE(cancel.size.width, 500);
    const CGPoint cancelMiddle =
        CGPointMake(cancel.origin.x + cancel.size.width / 2, cancel.origin.y + cancel.size.height / 2);
    for (host::TouchPhase phase : {host::TouchPhase::Began, host::TouchPhase::Ended}) {
        host::TouchInput::injectWindow(phase, {{host::TouchInput::kMouseTouchId, cancelMiddle}},
                                       host::RunLoop::main().now());
        frames(1);
    }
    frames(2);
    EXPECT_EQ(host::AlertView::visibleAlert(), nullptr) << "the alert's button answers where drawn";
    ASSERT_EQ(layer<GameNode>(), builder) << "Cancel stays in the builder";

    // The slot screens, stepped to by taps on the segment picture's left
    // half (the pad under it).
    PlistDictionary* previous = builderHud->userControls()->dictionaryForKey("previousTrackSegmentTypeTouchPad");
    ASSERT_NE(previous, nullptr);
    const CGRect previousPad = padRect(previous);
    for (int i = 0; i < 6 && !builderHud->slotButton(0)->visible(); ++i) {
        tap(CGPointMake(previousPad.origin.x + previousPad.size.width / 2, previousPad.origin.y + previousPad.size.height / 2));
        seconds(0.5);
    }
    shot(13, "builder-slots");
    for (int slot = 0; slot < 10; ++slot) {
        SoundMenuItem* button = builderHud->slotButton(slot);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->visible()) << "the save screen's slot " << slot;
        EXPECT_TRUE(inside(box(button), window())) << slot;
        EXPECT_GT(box(button).size.width, 100) << slot;
    }

    // The lobby: its labels and buttons twice the phone's, in the window.
    host::PeerSessionSettings settings;
    settings.discoveryBasePort = uint16_t(37000 + (::getpid() % 1000) * 8);
    app->tolvaneGameKitManager()->setSessionSettings(settings);
    director()->replaceScene(frontend::lobbyScene());
    seconds(1);
    MultiPlayerNode* lobby = layer<MultiPlayerNode>();
    ASSERT_NE(lobby, nullptr);
    shot(14, "lobby");
    EXPECT_EQ(blackBlocks(), 0) << "lobby";
    expectItemsInWindowApart(lobby, "lobby");
    director()->replaceScene(CCScene::node<CCScene>());
    frames(3);
    ReleasePool::drain();
    app->tolvaneGameKitManager()->endTheSession();
    ReleasePool::drain();

    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("configuration: missing"), std::string::npos) << line;
}

// The map itself: the phone's thirds hold to the window's edges or middle,
// twice as far from them, and keep their order.
TEST(TabletPlaces, PhonePlacesHoldToTheirEdgesAtTwiceTheSize)
{
    const CGSize window = CGSizeMake(kW, kH);
    struct Case {
        const char* what;
        CGPoint phone, tablet;
    };
    const Case cases[] = {
        {"lower left corner", {0, 0}, {0, 0}},
        {"upper right corner", {480, 320}, {1024, 768}},
        {"the pause button, top left", {28, 292}, {56, 712}},
        {"the speedometer, top right", {430, 265}, {924, 658}},
        {"the middle", {240, 160}, {512, 384}},
        {"the throttle's hint, lower right", {420, 70}, {904, 140}},
    };
    for (const Case& c : cases) {
        const CGPoint p = tablet::placeIn(c.phone, window);
        EXPECT_FLOAT_EQ(p.x, c.tablet.x) << c.what;
        EXPECT_FLOAT_EQ(p.y, c.tablet.y) << c.what;
    }
    // A pad reaching a phone edge reaches the window's.
    const CGRect gas = tablet::placeRectIn(CGRectMake(300, 0, 180, 170), window);
    EXPECT_FLOAT_EQ(gas.origin.x + gas.size.width, 1024);
    EXPECT_FLOAT_EQ(gas.origin.y, 0);
    EXPECT_FLOAT_EQ(gas.size.width, 360);
    float last = -1;
    for (float x = 0; x <= 480; x += 1) {
        const float placed = tablet::placeIn(CGPointMake(x, 0), window).x;
        EXPECT_GT(placed, last) << "order kept at x " << x;
        last = placed;
    }
}

}  // namespace
