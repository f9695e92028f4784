#include "SelectPlayerNode.h"

#include "CCScene.h"
#include "FrontendSupport.h"
#include "GameAppDelegate.h"
#include "GameConfiguration.h"
#include "GradientLayer.h"
#include "PlistArray.h"
#include "SelectLevelNode.h"

CCScene* SelectPlayerNode::scene()
{
    CCScene* scene = CCScene::node<CCScene>();
    if (auto* layer = CCLayer::node<SelectPlayerNode>()) scene->addChild(layer);
    return scene;
}

bool SelectPlayerNode::init()
{
    if (!CCLayer::init()) return false;
    frontend::loadButtonFrames();
    setIsTouchEnabled(true);
    initGradient();
    initMenu();
    initBackButton();
    return true;
}

void SelectPlayerNode::initGradient()
{
    const std::string file =
        cfgString(frontend::selectTerrainSettings(), frontend::isTabletLayout() ? "iPadBackgroundImage" : "iPhoneBackgroundImage");
    if (CCSprite* picture = file.empty() ? nullptr : CCSprite::spriteWithFile<CCSprite>(file)) {
        picture->setAnchorPoint(CGPointZero);
        addChild(picture, -1);
        return;
    }
    if (GradientLayer* sky = frontend::windowGradient(ccc4(219, 219, 219, 255), ccc4(74, 185, 237, 255)))
        addChild(sky, -5);
}

void SelectPlayerNode::initMenu()
{
    PlistArray* buttons = cfgArray(frontend::selectTerrainSettings(), "buttons");
    const std::size_t count = buttons ? buttons->count() : 0;
    buttonNumberDictionary_.assign(count, nullptr);
    for (std::size_t i = 0; i < count; ++i) {
        PlistDictionary* entry = buttons->dictionaryAtIndex(i);
        SoundMenuItem* item = SoundMenuItem::itemFromNormalSpriteFrameName(
            cfgString(entry, "normalImage"), cfgString(entry, "selectedImage"), this,
            CC_SELECTOR(&SelectPlayerNode::buttonCallback));
        if (!item) continue;
        const std::string icon = cfgString(entry, "icon");
        item->setButtonTitle(cfgString(entry, "title"), icon == "text" ? std::string() : icon,
                             CGPointMake(cfgFloat(entry, "icon_x"), cfgFloat(entry, "icon_y")));
        frontend::addInMenuOfItsOwn(this, item,
                                    CGPointMake(cfgFloat(entry, "button_x"), cfgFloat(entry, "button_y")), 2);
        buttonNumberDictionary_[i] = item;
    }
}

void SelectPlayerNode::initBackButton()
{
    frontend::addBackArrow(this, this, CC_SELECTOR(&SelectPlayerNode::menuCB), 0);
}

void SelectPlayerNode::setMenuButtonsEnabled(bool enabled)
{
    frontend::setButtonsEnabled(buttonNumberDictionary_, enabled);
}

void SelectPlayerNode::buttonCallback(Object* sender)
{
    SelectLevelNode::setTerrain(frontend::numberOfButton(buttonNumberDictionary_, sender));
    setMenuButtonsEnabled(false);
    runSelectLevelNodeScene();
}

void SelectPlayerNode::menuCB(Object* sender)
{
    (void)sender;
    setMenuButtonsEnabled(false);
    frontend::fadeTo(mainMenuScene());
}

void SelectPlayerNode::runSelectLevelNodeScene() { frontend::fadeTo(levelPickerScene()); }
