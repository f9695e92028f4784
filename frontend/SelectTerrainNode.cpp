#include "SelectTerrainNode.h"

#include "CCLabelBMFont.h"
#include "CCScene.h"
#include "FrontendSupport.h"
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
    if (!CCLayer::init()) return false;
    frontend::loadButtonFrames();
    isIPAD_ = frontend::isTabletLayout();
    setIsTouchEnabled(true);
    initGradient();
    initMenu();
    initBackButton();
    isMenuActive_ = true;
    return true;
}

void SelectTerrainNode::initGradient()
{
    PlistDictionary* gradient = cfgDict(frontend::selectTerrainSettings(), "gradientBackground");
    if (cfgBool(gradient, "enabled")) {
        if (GradientLayer* layer = frontend::windowGradient(frontend::colorFromSettings(gradient, "bottomColor"),
                                                           frontend::colorFromSettings(gradient, "topColor")))
            addChild(layer, -11);
    }
    if (cfgBool(gradient, "showBackgroundImage")) {
        const std::string file = cfgString(frontend::selectTerrainSettings(), isIPAD_ ? "iPadBackgroundImage" : "iPhoneBackgroundImage");
        if (CCSprite* picture = file.empty() ? nullptr : CCSprite::spriteWithFile<CCSprite>(file)) {
            picture->setAnchorPoint(CGPointZero);
            addChild(picture, -10);
        }
    }
}

void SelectTerrainNode::initMenu()
{
    PlistDictionary* s = frontend::selectTerrainSettings();
    const unsigned fontSize = cfgUnsigned(s, "fontSize");
    if (CCLabelBMFont* title = CCLabelBMFont::labelWithString<CCLabelBMFont>(cfgString(s, "nodeTitle"), "chalkboard.fnt")) {
        title->setScale(float(fontSize) / 32.0f);
        title->setPosition(CGPointMake(cfgFloat(s, "nodeTitle_x"), cfgFloat(s, "nodeTitle_y")));
        title->setAnchorPoint(CGPointMake(0.5f, 0.5f));
        addChild(title, 10);
    }
    PlistArray* buttons = cfgArray(s, "buttons");
    const std::size_t count = buttons ? buttons->count() : 0;
    SelectLevelNode::setCountOfTerrains(unsigned(count));
    buttonNumberDictionary_.assign(count, nullptr);
    for (std::size_t i = 0; i < count; ++i) {
        PlistDictionary* entry = buttons->dictionaryAtIndex(i);
        SoundMenuItem* item = SoundMenuItem::itemFromNormalSpriteFrameName(
            cfgString(entry, "normalImage"), cfgString(entry, "selectedImage"), this,
            CC_SELECTOR(&SelectTerrainNode::buttonCallback));
        if (!item) continue;
        item->setFontName(cfgString(s, "fontType"));
        item->setFontSize(cfgFloat(s, "fontSize"));
        item->setFontColor(frontend::color3FromSettings(s, "textColor"));
        item->setShadowColor(frontend::color3FromSettings(s, "shadowColor"));
        item->setShadowOffsetX(cfgFloat(s, "shadowOffsetX"));
        item->setShadowOffsetY(cfgFloat(s, "shadowOffsetY"));
        item->setScaleX(cfgFloat(entry, "scale_x"));
        item->setScaleY(cfgFloat(entry, "scale_y"));
        const std::string icon = cfgString(entry, "icon");
        item->setButtonTitle(cfgString(entry, "title"), icon == "text" ? std::string() : icon,
                             CGPointMake(cfgFloat(entry, "icon_x"), cfgFloat(entry, "icon_y")));
        frontend::addInMenuOfItsOwn(this, item,
                                    CGPointMake(cfgFloat(entry, "button_x"), cfgFloat(entry, "button_y")), 2);
        buttonNumberDictionary_[i] = item;
    }
}

void SelectTerrainNode::initBackButton()
{
    frontend::addBackArrow(this, this, CC_SELECTOR(&SelectTerrainNode::menuCB), 0);
}

void SelectTerrainNode::setMenuButtonsEnabled(bool enabled)
{
    frontend::setButtonsEnabled(buttonNumberDictionary_, enabled);
}

void SelectTerrainNode::buttonCallback(Object* sender)
{
    if (!isMenuActive_) return;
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
        session->endTheSession();
        frontend::fadeTo(lobbyScene());
    } else {
        frontend::fadeTo(mainMenuScene());
    }
}

void SelectTerrainNode::runSelectLevelNodeScene() { frontend::fadeTo(levelPickerScene()); }
