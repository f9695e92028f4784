#include "IntroNode.h"

#include "CCActionGrid3D.h"
#include "CCScene.h"
#include "CCTextureCache.h"
#include "FastGrid.h"
#include "FrontendSupport.h"
#include "GameAppDelegate.h"
#include "GameConfiguration.h"
#include "MainMenuNode.h"

CCScene* IntroNode::scene()
{
    CCScene* scene = CCScene::node<CCScene>();
    if (IntroNode* layer = IntroNode::node<IntroNode>()) scene->addChild(layer);
    return scene;
}

bool IntroNode::init()
{
    if (!CCLayer::init()) return false;
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    PlistDictionary* general = app ? app->generalGameConfig() : nullptr;
    const std::string file =
        cfgString(general, frontend::isTablet() ? "iPadBackgroundImage" : "iPhoneBackgroundImage");
    CCTexture2D* texture = file.empty() ? nullptr : CCTextureCache::sharedTextureCache()->addImage(file);
    if (FastGrid* grid = texture ? FastGrid::gridWithTexture(texture) : nullptr) {
        // The wave runs 10 s; the fade after 2 s cuts it off.
        grid->runAction(CCWaves3D::actionWithWaves<CCWaves3D>(4, 75, ccg(10, 3), 10));
        grid->setAnchorPoint(CGPointZero);
        grid->setPosition(CGPointZero);
        addChild(grid);
    }
    schedule(CC_SELECTOR(&IntroNode::imagesLoaded), 2.0f);
    return true;
}

void IntroNode::imagesLoaded(float)
{
    unschedule(CC_SELECTOR(&IntroNode::imagesLoaded));
    frontend::replaceSceneWithFade(MainMenuNode::scene(), frontend::kFadeSeconds);
}
