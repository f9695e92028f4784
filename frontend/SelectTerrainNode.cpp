/*
 * Shows a titled menu of terrain buttons and records the one pressed in SelectLevelNode's shared
 * selection. The base class's init runs the building steps, and initMenu hands addTerrainButtons a
 * styling function that is applied to each button. Both callbacks check and then clear
 * isMenuActive_, so one press leaves the screen and the rest are ignored.
 */
#include "SelectTerrainNode.h"

#include "CCMenu.h"
#include "CCLabelBMFont.h"
#include "CCScene.h"
#include "PickerSupport.h"
#include "GameAppDelegate.h"
#include "GameConfiguration.h"
#include "GradientLayer.h"
#include "PlistArray.h"
#include "SelectLevelNode.h"
#include "TolvaneGameKitManager.h"

CCScene* SelectTerrainNode::scene()
{
    CCScene* scene = CCScene::node<CCScene>();
    if (auto* layer = CCLayer::node<SelectTerrainNode>()) scene->addChild(layer);
    return scene;
}

bool SelectTerrainNode::init()
{
    if (!TerrainButtonsLayer::init()) return false;
    // Set once the base class has built everything; until then both callbacks return without
    // acting.
    isMenuActive_ = true;
    return true;
}

void SelectTerrainNode::initGradient() { frontend::addSectionBackground(this, frontend::selectTerrainSettings(), false); }

void SelectTerrainNode::initMenu()
{
    PlistDictionary* s = frontend::selectTerrainSettings();
    const unsigned fontSize = unsigned(cfgBounded(s, configrange::kSelectTerrainFontSize));
    if (CCLabelBMFont* title = CCLabelBMFont::labelWithString<CCLabelBMFont>(cfgString(s, "nodeTitle"), "chalkboard.fnt")) {
        // The font size doubles as the title's scale over 32, so 24 gives 0.75.
        title->setScale(float(fontSize) / 32.0f);
        title->setPosition(CGPointMake(cfgFloat(s, "nodeTitle_x"), cfgFloat(s, "nodeTitle_y")));
        title->setAnchorPoint(CGPointMake(0.5f, 0.5f));
        addChild(title, 10);
    }
    // Has no effect on the selection: setCountOfTerrains discards its argument.
    SelectLevelNode::setCountOfTerrains(unsigned(cfgArray(s, "buttons") ? cfgArray(s, "buttons")->count() : 0));
    // addTerrainButtons calls this before it sets the title, so font and colours are in place by
    // then. They come from the section and are the same for all buttons, while the scales come
    // from each button's own entry.
    addTerrainButtons(CC_SELECTOR(&SelectTerrainNode::buttonCallback),
                      [s, fontSize](SoundMenuItem* item, PlistDictionary* entry) {
                          item->setFontName(cfgString(s, "fontType"));
                          item->setFontSize(float(fontSize));
                          item->setFontColor(frontend::color3FromConfig(s, "textColor"));
                          item->setShadowColor(frontend::color3FromConfig(s, "shadowColor"));
                          item->setShadowOffsetX(cfgFloat(s, "shadowOffsetX"));
                          item->setShadowOffsetY(cfgFloat(s, "shadowOffsetY"));
                          item->setScaleX(cfgFloat(entry, "scale_x"));
                          item->setScaleY(cfgFloat(entry, "scale_y"));
                      });
}

void SelectTerrainNode::initBackButton()
{
    addChild(frontend::backArrowMenu(this, CC_SELECTOR(&SelectTerrainNode::menuCB)), 0);
}

void SelectTerrainNode::buttonCallback(Object* sender)
{
    if (!isMenuActive_) return;
    // Stored before the level picker is built, since that picker reads the terrain to choose its
    // button list.
    SelectLevelNode::setTerrain(frontend::numberOfButton(buttonNumberDictionary_, sender));
    isMenuActive_ = false;
    runSelectLevelNodeScene();
}

void SelectTerrainNode::menuCB(Object* sender)
{
    (void)sender;
    if (!isMenuActive_) return;
    isMenuActive_ = false;
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    TolvaneGameKitManager* session = app ? app->tolvaneGameKitManager() : nullptr;
    if (session && session->isMultiPlayerActive()) {
        // The session ends before the lobby scene is built. Without an app delegate or an active
        // session, the arrow leads to the main menu.
        session->endTheSession();
        frontend::replaceSceneWithFade(lobbyScene(), frontend::kFadeSeconds);
    } else {
        frontend::replaceSceneWithFade(mainMenuScene(), frontend::kFadeSeconds);
    }
}
