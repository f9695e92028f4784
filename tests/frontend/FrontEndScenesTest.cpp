// The front-end scenes one at a time over a launched game: the panel's
// background and sign physics, the level picker's enabling, the loading
// line, the options screen, the main menu's rules and the HUD's scene
// changes.

#include "FrontEndSupport.h"

#include "CCSprite.h"
#include "CCTransitionFade.h"
#include "CCLabelBMFont.h"
#include "ConfigurationSlidersNode.h"
#include "CCMenu.h"
#include "EncryptedFileManager.h"
#include "GameConfiguration.h"
#include "FrontendSupport.h"
#include "GameNode.h"
#include "LevelProgress.h"
#include "LoadNextScene.h"
#include "MainMenuNode.h"
#include "OptionsConfiguration.h"
#include "OptionsNode.h"
#include "SelectLevelNode.h"
#include "SimpleAudioEngine.h"
#include "SliderControl.h"
#include "SoundMenuItem.h"
#include "TolvanePhysicsConstraint.h"
#include "TolvanePhysicsEngine.h"
#include "WexoPanelScene.h"

#include <AL/al.h>
#include <chipmunk/chipmunk.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

class FrontEndScenes : public fetest::FrontEndFixture {
protected:
    void SetUp() override
    {
        FrontEndFixture::SetUp();
        SelectLevelNode::resetSelectionForTesting();
        launch();
    }
    void TearDown() override
    {
        SelectLevelNode::resetSelectionForTesting();
        FrontEndFixture::TearDown();
    }
    template <typename T>
    T* show(CCScene* scene)
    {
        director()->replaceScene(scene);
        frames(3);
        return layer<T>();
    }
};

// ---- Location panel

TEST_F(FrontEndScenes, TheBackgroundOfThePanelInViewFadesInAndTheOthersOut)
{
    WexoPanelScene* panel = show<WexoPanelScene>(WexoPanelScene::scene());
    ASSERT_NE(panel, nullptr);
    const float w = 384;
    struct Case {
        float x;
        unsigned active;
        GLubyte bg1, bg2, bg3;
    } cases[] = {
        {0, 0, 250, 0, 0},
        {-w, 1, 0, 250, 0},
        {-w - 200, 1, 0, 250, 0},   // more than 150 from both: the last one stays
        {-2 * w + 100, 2, 0, 0, 250},
        {-3 * w, 3, 0, 0, 0},       // the fourth: only the ground picture is left
        {-w * 0.5f, 3, 0, 0, 0},    // half way between 0 and 1 keeps the fourth
    };
    for (const Case& c : cases) {
        panel->panels()->setPosition(CGPointMake(c.x, 0));
        frames(12);
        EXPECT_EQ(panel->activeBackground(), c.active) << c.x;
        EXPECT_EQ(panel->bg(1)->opacity(), c.bg1) << c.x;
        EXPECT_EQ(panel->bg(2)->opacity(), c.bg2) << c.x;
        EXPECT_EQ(panel->bg(3)->opacity(), c.bg3) << c.x;
        EXPECT_EQ(panel->bg(4)->opacity(), 255) << c.x;
    }
}

TEST_F(FrontEndScenes, SignsSwingUnderTiltFollowTheScrollAndKeepTheirBarsOnTheCorners)
{
    WexoPanelScene* panel = show<WexoPanelScene>(WexoPanelScene::scene());
    ASSERT_NE(panel, nullptr);
    TolvanePhysicsEngine* physics = panel->physics();
    cpSpace* space = physics->space();
    const float p = panel->pageStep();

    panel->setTiltForTesting(0.5f);
    frames(1);
    EXPECT_FLOAT_EQ(float(cpSpaceGetGravity(space).x), -2500);
    panel->setTiltForTesting(0);
    frames(1);
    EXPECT_FLOAT_EQ(float(cpSpaceGetGravity(space).x), 0);

    // One page of scroll moves every hanger one page; the signs follow.
    std::vector<cpVect> before;
    for (int n = 1; n <= 4; ++n) before.push_back(cpBodyGetPosition(panel->bodySign(n)));
    panel->panels()->setPosition(CGPointMake(-p, 0));
    seconds(6);
    for (int n = 1; n <= 4; ++n) {
        const TolvanePhysicsConstraint* record = panel->buttonPhysicsConstraints()[std::size_t(n - 1)];
        const cpBody* hanger = cpConstraintGetBodyB(record->c1());
        EXPECT_NEAR(cpBodyGetPosition(hanger).x, p * n - p / 2 + 33 - p, 0.5) << n;
        EXPECT_NEAR(cpBodyGetPosition(panel->bodySign(n)).x, before[std::size_t(n - 1)].x - p, 2) << n;
    }

    // A sign turned through 90 degrees: each bar reaches from its anchor to
    // the sign's top corner, stretched to the distance.
    cpBody* sign = panel->bodySign(2);
    cpBodySetAngle(sign, M_PI / 2);
    panel->updatePos(0);
    for (const auto& [bar, corner] : {std::pair{panel->leftSignBar(2), cpv(-31, 25)}, {panel->rightSignBar(2), cpv(31, 25)}}) {
        const float length = bar->contentSize().height * bar->scaleY();
        const float r = -bar->rotation() * float(M_PI) / 180;   // counter-clockwise
        const CGPoint end = CGPointMake(bar->position().x + length * std::sin(r), bar->position().y - length * std::cos(r));
        const cpVect want = cpBodyLocalToWorld(sign, corner);
        EXPECT_NEAR(end.x, want.x, 0.5);
        EXPECT_NEAR(end.y, want.y, 0.5);
    }
}

// A drag to the next panel and a tap as the panels slide: the panels come to
// rest on one location, and a tap then picks the location in view.
TEST_F(FrontEndScenes, ATapAsThePanelsSlideLeavesThemOnOneLocationAndTheNextTapPicksIt)
{
    WexoPanelScene* panel = show<WexoPanelScene>(WexoPanelScene::scene());
    ASSERT_NE(panel, nullptr);
    const float p = panel->pageStep();
    drag(CGPointMake(240, 160), CGPointMake(60, 160), 6);
    click(CGPointMake(240, 160));
    seconds(3);
    ASSERT_NE(layer<WexoPanelScene>(), nullptr);
    EXPECT_FLOAT_EQ(panel->panels()->position().x, -p) << "the second location, whole";
    EXPECT_EQ(panel->activeBackground(), 1u);
    click(CGPointMake(240, 160));
    seconds(1.2);
    ASSERT_NE(layer<SelectLevelNode>(), nullptr);
    EXPECT_EQ(SelectLevelNode::getTerrainNumber(), 1u);
}

TEST_F(FrontEndScenes, PanelPhysicsStepsSubStepsAsLongAsAtSixtyFramesASecond)
{
    RefPtr<TolvanePhysicsEngine> physics(TolvanePhysicsEngine::node<TolvanePhysicsEngine>());
    physics->initChipmunkDefaultValues();
    cpSpace* space = physics->space();
    cpSpaceSetGravity(space, cpv(0, -1000));
    cpBody* body = cpSpaceAddBody(space, cpBodyNew(1, 1));
    physics->setStepCount(0);
    physics->update(0.05f);
    EXPECT_EQ(cpBodyGetVelocity(body).y, 0) << "no sub-steps: frozen";

    // Two sub-steps to a 1/60 s frame: a frame of 0.05 s takes six of
    // 1/120 s (before, two of 0.01 s: the panel swung slower at low rates).
    physics->setStepCount(2);
    physics->update(0.05f);
    const double h = 1.0 / 120, damp = std::pow(0.01, h);
    double v = 0;
    for (int i = 0; i < 6; ++i) v = v * damp - 1000 * h;
    EXPECT_NEAR(cpBodyGetVelocity(body).y, v, 0.2);
    cpSpaceRemoveBody(space, body);
    cpBodyFree(body);
}

// ---- Level picker and loading scene

TEST_F(FrontEndScenes, LevelButtonsOpenTheDoneTracksAndTheSavedSlots)
{
    struct Case {
        unsigned terrain;
        int completed;        // tracks 0..completed-1 done in a row
        int savedSlot;        // -1: none
        std::vector<bool> enabled;
    } cases[] = {
        {1, 0, -1, {true, false, false, false, false, false, false, false, false, false}},
        {1, 3, -1, {true, true, true, true, false, false, false, false, false, false}},
        {3, 0, -1, {false, false, false, false, false, false, false, false, false, false}},
        {3, 0, 4, {false, false, false, false, true, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        app->levelProgress()->createNewProgressFile();
        for (int i = 0; i < c.completed; ++i) app->levelProgress()->updateProgressForLevel(unsigned(i), c.terrain);
        if (c.savedSlot >= 0) EncryptedFileManager::writeStringToEncryptedFile("track", "3_" + std::to_string(c.savedSlot));
        SelectLevelNode::setTerrain(c.terrain);
        RefPtr<SelectLevelNode> picker(SelectLevelNode::node<SelectLevelNode>());
        const auto& buttons = picker->buttonNumberDictionary();
        ASSERT_EQ(buttons.size(), 10u);
        for (unsigned i = 0; i < 10; ++i)
            EXPECT_EQ(buttons.at(i)->isEnabled(), c.enabled[i]) << "terrain " << c.terrain << " button " << i;
    }
}

TEST_F(FrontEndScenes, TheLoadingLineNamesTheTerrainAndTheTrackNumber)
{
    SelectLevelNode::setTerrain(2);
    for (const auto& [level, shown] : {std::pair{0u, "1"}, {4u, "5"}, {100u, "1"}, {105u, "6"}}) {
        SelectLevelNode::setLevel(level);
        EXPECT_EQ(LoadNextScene::loadingLine(), std::string("Get ready: Snow Peak ") + shown) << level;
    }
    SelectLevelNode::setTerrain(9);   // no name: empty, nothing read past the list
    SelectLevelNode::setLevel(0);
    EXPECT_EQ(LoadNextScene::loadingLine(), "Get ready:  1");
}

TEST_F(FrontEndScenes, TwoQuickPressesOnLevelButtonsStartOneFadeWithTheFirst)
{
    SelectLevelNode* picker = show<SelectLevelNode>(SelectLevelNode::scene());
    ASSERT_NE(picker, nullptr);
    app->levelProgress()->updateProgressForLevel(0, 0);
    picker->setMaxLevelEnabled(5);
    picker->buttonCallback(picker->buttonNumberDictionary().at(2).get());
    CCScene* fade = director()->nextScene();
    picker->buttonCallback(picker->buttonNumberDictionary().at(4).get());
    EXPECT_EQ(director()->nextScene(), fade);
    EXPECT_EQ(SelectLevelNode::getLevelNumber(), 2u);
    seconds(0.3);   // the loading scene, before it builds the race
    director()->replaceScene(CCScene::node<CCScene>());
    frames(2);
}

// ---- Options screen

TEST_F(FrontEndScenes, OptionsButtonsWriteTheirChoiceAndBackWritesTheFile)
{
    OptionsNode* options = show<OptionsNode>(OptionsNode::scene());
    ASSERT_NE(options, nullptr);
    OptionsConfiguration* o = app->optionsConfig();
    SoundMenuItem* vertical = options->buttonInGroup("buttonGroupControlType", "Vertical");
    ASSERT_NE(vertical, nullptr);
    click(vertical);
    EXPECT_FALSE(vertical->isEnabled()) << "the chosen button cannot be pressed again";
    EXPECT_TRUE(options->buttonInGroup("buttonGroupControlType", "Horizontal")->isEnabled());
    EXPECT_TRUE(options->buttonInGroup("buttonGroupControlType", "Accelerometer")->isEnabled());
    EXPECT_TRUE(o->isVerticalSliderEnabled());
    EXPECT_FALSE(o->isHorizontalSliderEnabled());
    EXPECT_FALSE(o->isAccelerometerEnabled());
    EXPECT_TRUE(cfgBool(cfgDict(cfgDict(app->hudConfig(), "userControls"), "verticalRiderPositionSlider"), "enabled"));

    // Music: off, then on plays the next loop (17 -> 1).
    click(options->buttonInGroup("buttonGroupEnableMusic", "musicNo"));
    EXPECT_FALSE(o->isMusicOn());
    app->setPreviousMusicLoopNumber(17);
    click(options->buttonInGroup("buttonGroupEnableMusic", "musicYes"));
    EXPECT_TRUE(o->isMusicOn());
    EXPECT_EQ(app->previousMusicLoopNumber(), 1u);
    EXPECT_TRUE(options->isPlayingMusicLoop());

    // The sound slider, once it has glided to its value, sets the volume
    // while it is dragged.
    seconds(1);
    SliderControl* sound = options->configSliders()->soundEffectsSlider();
    const CGPoint knob = sound->convertToWorldSpace(CGPointMake(sound->knobX(), 22));
    press(host::TouchPhase::Began, knob);
    frames(1);
    press(host::TouchPhase::Moved, CGPointMake(knob.x - 100, knob.y));
    frames(2);
    EXPECT_NEAR(o->soundEffectsVolumeLevel(), sound->value(), 1e-6);
    EXPECT_NEAR(SimpleAudioEngine::sharedEngine()->effectsVolume(), sound->value(), 1e-6);
    const float chosen = sound->value();
    EXPECT_LT(chosen, 0.5f);
    press(host::TouchPhase::Ended, CGPointMake(knob.x - 100, knob.y));
    frames(1);

    options->menuCB(nullptr);
    PlistDictionary* file = EncryptedFileManager::loadPlistFromDocuments("options.plist");
    ASSERT_NE(file, nullptr);
    EXPECT_FLOAT_EQ(file->floatForKey("soundEffectsVolume"), chosen);
    EXPECT_TRUE(file->boolForKey("isVerticalSliderEnabled"));
    EXPECT_FALSE(file->boolForKey("isAccelerometerEnabled"));
    seconds(1);
    EXPECT_NE(layer<MainMenuNode>(), nullptr);
}

// The game closed while the options screen shows keeps what was chosen on
// it (only the back arrow wrote the file).
TEST_F(FrontEndScenes, OptionsChosenAreKeptWhenTheGameClosesOnTheScreen)
{
    OptionsNode* options = show<OptionsNode>(OptionsNode::scene());
    ASSERT_NE(options, nullptr);
    OptionsConfiguration* o = app->optionsConfig();
    const bool musicWas = o->isMusicOn();
    click(options->buttonInGroup("buttonGroupEnableMusic", musicWas ? "musicNo" : "musicYes"));
    ASSERT_NE(o->isMusicOn(), musicWas);
    app->applicationWillTerminate();
    PlistDictionary* file = EncryptedFileManager::loadPlistFromDocuments("options.plist");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->boolForKey("isMusicOn"), !musicWas);
}

// Each slider's "(min)" and "(max)" stand over its bar's two ends, tall
// enough to read at 480x320 (one label padded with spaces ended 150 points
// short of the bar, its small letters 5 points tall).
TEST_F(FrontEndScenes, OptionsSliderEndsSitAtTheirBarsEnds)
{
    OptionsNode* options = show<OptionsNode>(OptionsNode::scene());
    ASSERT_NE(options, nullptr);
    ConfigurationSlidersNode* sliders = options->configSliders();
    ASSERT_NE(sliders, nullptr);
    for (SliderControl* slider : {sliders->accelSensitivitySlider(), sliders->soundEffectsSlider(),
                                  sliders->cameraMaxZoomSlider()}) {
        ASSERT_NE(slider, nullptr);
        SCOPED_TRACE(slider->sliderName());
        CCSprite* bar = slider->sliderBar();
        const CGPoint barLeft = bar->convertToWorldSpace(CGPointZero);
        const CGPoint barRight = bar->convertToWorldSpace(CGPointMake(bar->contentSize().width, 0));
        int found = 0;
        for (Object* o : *sliders->children()) {
            auto* label = dynamic_cast<CCLabelBMFont*>(o);
            if (!label || (label->string() != "(min)" && label->string() != "(max)")) continue;
            const CGRect box = label->boundingBox();
            // the label of this row: just above its bar
            if (box.origin.y < barLeft.y || box.origin.y > barLeft.y + 40) continue;
            ++found;
            EXPECT_GE(box.size.height, 18.0f) << label->string();  // 37-point lines at scale 0.5
            if (label->string() == "(min)") {
                EXPECT_NEAR(box.origin.x, barLeft.x, 2.0f);
            } else {
                EXPECT_NEAR(box.origin.x + box.size.width, barRight.x, 2.0f);
            }
        }
        EXPECT_EQ(found, 2);
    }
}

// ---- Main menu

TEST_F(FrontEndScenes, PlayTwiceDuringTheFadeOpensOnePanel)
{
    MainMenuNode* menu = show<MainMenuNode>(MainMenuNode::scene());
    ASSERT_NE(menu, nullptr);
    menu->playCallback(nullptr);
    CCScene* fade = director()->nextScene();
    ASSERT_NE(fade, nullptr);
    menu->playCallback(nullptr);
    menu->optionsCallback(nullptr);
    EXPECT_EQ(director()->nextScene(), fade);
    // The two-player, dashboard and link buttons leave the menu as it is.
    EXPECT_FALSE(menu->isMenuActive());
    seconds(1);
}

TEST_F(FrontEndScenes, BackFromARaceTheMenuStopsTheRaceMusicAndNothingStaysPaused)
{
    const ALuint race = SimpleAudioEngine::sharedEngine()->playEffect("race1.m4v", 1, 0, 0.3f, true);
    app->setMusicLoopSoundEffectID(race);
    app->setIsPaused(true);
    frontend::raceMenuToMainMenu();
    seconds(1);
    ASSERT_NE(layer<MainMenuNode>(), nullptr);
    EXPECT_FALSE(app->isPaused());
    ALint state = 0;
    alGetSourcei(race, AL_SOURCE_STATE, &state);
    EXPECT_NE(state, AL_PLAYING);
    EXPECT_NE(app->musicLoopSoundEffectID(), race);
}

TEST_F(FrontEndScenes, TheHudsButtonsReachTheirScenes)
{
    frontend::raceToLoadingScene();
    seconds(0.3);
    EXPECT_NE(layer<LoadNextScene>(), nullptr);

    CCScene* running = show<MainMenuNode>(MainMenuNode::scene()) ? director()->runningScene() : nullptr;
    ASSERT_NE(running, nullptr);
    frontend::raceToOptions();
    seconds(0.4);
    OptionsNode* options = layer<OptionsNode>();
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->isPlayerPlayingGame());
    options->menuCB(nullptr);
    frames(2);
    EXPECT_EQ(director()->runningScene(), running) << "popped back without a fade";
}

class TabletMenu : public fetest::FrontEndFixture {
protected:
    TabletMenu()
    {
        windowWidth = 1024;
        windowHeight = 768;
    }
};

// The column by its tablet keys; the dashboard button, which has only the
// phone's place, held to the same corner of the tablet's window (twice as
// far from it, twice the size).
TEST_F(TabletMenu, TheTabletPlacesTheMenuByItsKeysAndTheDashboardInThePhonesCorner)
{
    launch();
    ASSERT_EQ(app->deviceType(), 3);
    director()->replaceScene(MainMenuNode::scene());
    frames(3);
    MainMenuNode* menu = layer<MainMenuNode>();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isIPAD());
    EXPECT_EQ(menu->btnPlay()->parent()->position(), CGPointMake(292, 400));
    EXPECT_FLOAT_EQ(menu->btnPlay()->scale(), 2);
    bool dashboard = false;
    for (Object* o : *menu->children()) {
        auto* node = static_cast<CCNode*>(o);
        if (node != menu->btnPlay()->parent() && dynamic_cast<CCMenu*>(node)) {
            EXPECT_EQ(node->position(), CGPointMake(964, 60));
            dashboard = true;
        }
    }
    EXPECT_TRUE(dashboard);
}

}  // namespace
