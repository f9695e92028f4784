/*
 * Builds the main menu scene from the menu settings and answers its buttons. init loads the button
 * sheet and adds the background and the button column, then raises isMenuActive_; onEnter starts
 * the menu's music when the scene goes on stage. Callbacks that lower the flag do so before asking
 * for the fade, so a second tap on a button that tests it is ignored while the old menu still
 * shows. Leaving and coming back builds a new node through scene(), which starts with the flag
 * raised again.
 */
#include "MainMenuNode.h"

#include "CCAction.h"
#include "CCAnimation.h"
#include "CCAnimationCache.h"
#include "CCDirector.h"
#include "CCMenu.h"
#include "CCScene.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "CDAudioManager.h"
#include "FrontendSupport.h"
#include "GameAppDelegate.h"
#include "GameConfiguration.h"
#include "GradientLayer.h"
#include "HostOpenURL.h"
#include "OptionsConfiguration.h"
#include "OptionsNode.h"
#include "ProductSettings.h"
#include "SimpleAudioEngine.h"
#include "SoundMenuItem.h"
#include "WexoPanelScene.h"
#include "TabletLayout.h"

#include <cmath>

// The scene is returned even when the layer could not be made; it is then empty.
CCScene* MainMenuNode::scene()
{
    CCScene* scene = CCScene::node<CCScene>();
    if (MainMenuNode* layer = MainMenuNode::node<MainMenuNode>()) scene->addChild(layer);
    return scene;
}

bool MainMenuNode::init()
{
    if (!CCLayer::init()) return false;
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    if (app) app->unloadSoundEffects();
    CCSpriteFrameCache* frames = CCSpriteFrameCache::sharedSpriteFrameCache();
    // The frame cache is shared between scenes: the frames of the last one go before this sheet
    // comes in, and both steps precede initMenu, which names the sheet's pictures.
    frames->removeSpriteFrames();
    frames->addSpriteFramesWithFile("buttons.plist");
    // Set before initBackground and initMenu, which choose between the tablet's and the phone's
    // settings by it.
    isIPAD_ = frontend::isTablet();
    initBackground();
    initMenu();
    initBackgroundMusic();
    isMenuActive_ = true;
    frontend::clearSessionRoles();
    return true;
}

void MainMenuNode::initBackground()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    PlistDictionary* menu = app ? app->menuConfig() : nullptr;
    PlistDictionary* gradient = cfgDict(menu, "gradientBackground");
    // The two switches are independent. With both on, the picture at -10 covers the gradient at
    // -11, and the buttons at 2 stand over both.
    if (cfgBool(gradient, "enabled")) {
        if (GradientLayer* layer = frontend::gradientFromConfig(gradient)) addChild(layer, -11);
    }
    if (cfgBool(gradient, "showBackgroundImage")) {
        const std::string file = cfgString(menu, isIPAD_ ? "iPadBackgroundImage" : "iPhoneBackgroundImage");
        if (CCSprite* picture = file.empty() ? nullptr : CCSprite::spriteWithFile<CCSprite>(file)) {
            picture->setAnchorPoint(CGPointZero);
            addChild(picture, -10);
        }
    }
}

void MainMenuNode::initMenu()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    PlistDictionary* menu = app ? app->menuConfig() : nullptr;
    // Clamped while still an int, as narrowing to a byte would wrap: 300 gives 255 here, not 44,
    // and -5 gives 0.
    const GLubyte opacity = GLubyte(std::clamp(int(std::trunc(cfgFloat(menu, "menuButtonOpacity"))), 0, 255));
    // Gives an empty pointer when the button cannot be made; the loop that fills the column tests
    // for that.
    auto button = [&](const std::string& title, SEL_MenuHandler action) {
        SoundMenuItem* item =
            frontend::sheetButton("bLargeNormal.png", "bLargeSelected.png", "bLargeNormal.png", this, action);
        if (!item) return RefPtr<SoundMenuItem>();
        item->setButtonTitle(title);
        item->setOpacity(opacity);
        return RefPtr<SoundMenuItem>(item);
    };
    // The numbers in the settings' keys do not follow the order on screen, which comes from the
    // list that fills the column below.
    btnPlay_ = button(cfgString(menu, "menuButton1_text"), CC_SELECTOR(&MainMenuNode::playCallback));
    btnBuildTrack_ = button(cfgString(menu, "menuButton5_text"), CC_SELECTOR(&MainMenuNode::buildTrackCallback));
    btnMultiPlayer_ = button(cfgString(menu, "menuButton4_text"), CC_SELECTOR(&MainMenuNode::multiPlayerCallback));
    btnOptions_ = button(cfgString(menu, "menuButton3_text"), CC_SELECTOR(&MainMenuNode::optionsCallback));
    btnTolvaneInfo_ = button("More Games", CC_SELECTOR(&MainMenuNode::tolvaneInfoCallback));

    // The dashboard button has one configured place, the phone's; the
    // tablet keeps it in the same corner, at twice the size.
    if (SoundMenuItem* plexa = frontend::sheetButton("plexaNormal.png", "plexaSelected.png", "", this,
                                                     CC_SELECTOR(&MainMenuNode::plexaCB))) {
        plexa->setScale(tablet::scale());
        addChild(frontend::menuWithItem(plexa, tablet::place(CGPointMake(cfgFloat(menu, "iPhonePlexaMenu_x"),
                                                                         cfgFloat(menu, "iPhonePlexaMenu_y")))),
                 2);
    }

    // Top to bottom in this order. A missing button is left out, so the others close up without a
    // gap.
    std::vector<CCMenuItem*> items;
    // The tablet's buttons are twice the phone's, as its window is about
    // twice the phone's in points.
    for (SoundMenuItem* item : {btnPlay_.get(), btnBuildTrack_.get(), btnMultiPlayer_.get(), btnOptions_.get(),
                                btnTolvaneInfo_.get()})
        if (item) {
            item->setScale(tablet::scale());
            items.push_back(item);
        }
    CCMenu* column = CCMenu::menuWithItems<CCMenu>(items);
    // The layout uses the items' scaled heights, so they are scaled before this call. The padding
    // grows with them: 10 becomes 20 at a scale of 2.
    column->alignItemsVerticallyWithPadding(cfgFloat(menu, "menuButtonSpacePadding") * tablet::scale());
    addChild(column, 2);
    // The items are laid out around the menu's origin, so this point is the middle of the column.
    // It is not scaled, as the tablet has its own pair of settings.
    column->setPosition(isIPAD_ ? CGPointMake(cfgFloat(menu, "iPadMenu_x"), cfgFloat(menu, "iPadMenu_y"))
                                : CGPointMake(cfgFloat(menu, "iPhoneMenu_x"), cfgFloat(menu, "iPhoneMenu_y")));
}

void MainMenuNode::onEnter()
{
    CCLayer::onEnter();
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    if (!app) return;
    // Nothing stays paused from a race, and its music stops first.
    app->pauseGamePlay(false);
    SimpleAudioEngine::sharedEngine()->stopEffect(app->musicLoopSoundEffectID());
    playMenuMusic();
}

void MainMenuNode::playMenuMusic()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    if (!app) return;
    // The app keeps a single id for the running music, so the old sound is stopped before the id
    // is overwritten; afterwards it could no longer be reached. Stopping ahead of the test below
    // also means that a call with music switched off leaves silence.
    SimpleAudioEngine::sharedEngine()->stopEffect(app->musicLoopSoundEffectID());
    OptionsConfiguration* options = app->optionsConfig();
    if (CDAudioManager::sharedManager()->isOtherAudioPlaying() || !options || !options->isMusicOn()) return;
    app->setMusicLoopSoundEffectID(SimpleAudioEngine::sharedEngine()->playEffect("menuAudio.m4v", 1.0f, 0, 0.35f, false));
}

void MainMenuNode::playCallback(Object*)
{
    if (!isMenuActive_) return;
    isMenuActive_ = false;
    frontend::replaceSceneWithFade(WexoPanelScene::scene(), frontend::kFadeSeconds);
}

void MainMenuNode::buildTrackCallback(Object*)
{
    frontend::replaceSceneWithFade(frontend::trackBuilderScene(), frontend::kFadeSeconds);
}

void MainMenuNode::multiPlayerCallback(Object*)
{
    if (!isMenuActive_) return;
    frontend::replaceSceneWithFade(frontend::lobbyScene(), frontend::kFadeSeconds);
}

void MainMenuNode::optionsCallback(Object*)
{
    if (!isMenuActive_) return;
    isMenuActive_ = false;
    frontend::replaceSceneWithFade(OptionsNode::scene(), frontend::kFadeSeconds);
}

void MainMenuNode::plexaCB(Object*)
{
    // No scene is replaced here, so the flag stays raised and the menu goes on answering.
    if (!isMenuActive_) return;
    frontend::openDashboard();
}

void MainMenuNode::tolvaneInfoCallback(Object*)
{
    if (!isMenuActive_) return;
    host::openURL(product::kMakerWebAddress);
}

// The order matters: the settings are reloaded before MainMenuNode::scene() runs, so the new
// menu's init reads the fresh values. This layer is already empty by then, and the fade starts
// from it without buttons or background. Without an app the reload is skipped, but the menu is
// still rebuilt.
void MainMenuNode::rebootCallback(Object*)
{
    isMenuActive_ = false;
    removeAllChildrenWithCleanup(true);
    if (GameAppDelegate* app = GameAppDelegate::sharedAppDelegate()) app->loadGameConfiguration();
    frontend::replaceSceneWithFade(MainMenuNode::scene(), frontend::kFadeSeconds);
}

void MainMenuNode::musicCallback(Object* sender)
{
    if (!isMenuActive_) return;
    frontend::toggleMuteShowingSoundFrame(sender);
}

void MainMenuNode::instructionsCallback(Object*)
{
    if (!isMenuActive_) return;
    isMenuActive_ = false;
    frontend::replaceSceneWithFade(frontend::tutorialScene(), frontend::kFadeSeconds);
}

void MainMenuNode::highScoresCallback(Object*)
{
    if (!isMenuActive_) return;
    frontend::openDashboard();
}
