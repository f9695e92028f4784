/*
 * Lets the player pick a terrain from the configured buttons. The base class's init calls the
 * background, menu and back arrow steps in that order, and the button's number in the list becomes
 * the terrain. Here the buttons are disabled on the way out, in place of an isMenuActive_ check.
 */
#include "SelectPlayerNode.h"

#include "CCMenu.h"
#include "CCScene.h"
#include "PickerSupport.h"
#include "GameAppDelegate.h"
#include "GameConfiguration.h"
#include "GradientLayer.h"
#include "SelectLevelNode.h"

CCScene* SelectPlayerNode::scene()
{
    CCScene* scene = CCScene::node<CCScene>();
    if (auto* layer = CCLayer::node<SelectPlayerNode>()) scene->addChild(layer);
    return scene;
}

void SelectPlayerNode::initGradient()
{
    const std::string file =
        cfgString(frontend::selectTerrainSettings(), frontend::isTablet() ? "iPadBackgroundImage" : "iPhoneBackgroundImage");
    // No configured name, or a picture that can't be loaded, falls through to the gradient.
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
    addTerrainButtons(CC_SELECTOR(&SelectPlayerNode::buttonCallback), nullptr);
}

void SelectPlayerNode::initBackButton()
{
    addChild(frontend::backArrowMenu(this, CC_SELECTOR(&SelectPlayerNode::menuCB)), 0);
}

void SelectPlayerNode::buttonCallback(Object* sender)
{
    SelectLevelNode::setTerrain(frontend::numberOfButton(buttonNumberDictionary_, sender));
    // Done before the fade starts, so a second terrain press can't change the selection during it.
    setMenuButtonsEnabled(false);
    runSelectLevelNodeScene();
}

void SelectPlayerNode::menuCB(Object* sender)
{
    (void)sender;
    setMenuButtonsEnabled(false);
    frontend::replaceSceneWithFade(mainMenuScene(), frontend::kFadeSeconds);
}
