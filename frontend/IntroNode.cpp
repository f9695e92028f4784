#include "IntroNode.h"

#include "CCActionGrid3D.h"
#include "CCDirectorIOS.h"
#include "CCScene.h"
#include "CCTextureCache.h"
#include "FastGrid.h"
#include "FrontendSupport.h"
#include "GameAppDelegate.h"
#include "GameConfiguration.h"
#include "MainMenuNode.h"

#include <algorithm>

namespace {

constexpr int kWaves = 4;
constexpr float kAmplitude = 75;

// The waves move the picture's points toward and away from the eye by up to
// their amplitude (in the picture's pixels, as the eye's distance is), and
// under the director's perspective a point moved away shows nearer the
// window's middle: drawn at its own size the picture's edges would come
// inside the window, leaving the clear colour in wedges along them. Drawn
// this much larger about the window's middle (and two pixels more), its
// edges stay outside the window however deep the waves take them.
float overscan()
{
    CCDirector* director = CCDirector::sharedDirector();
    auto* ios = dynamic_cast<CCDirectorIOS*>(director);
    const float eye = ios ? ios->getZEye() : director->displaySizeInPixels().height / 1.1566f;
    const CGSize window = director->winSizeInPixels();
    const float half = std::min(window.width, window.height) / 2;
    if (eye <= 0 || half <= 0) return 1;
    return (eye + kAmplitude) / eye * (half + 2) / half;
}

}  // namespace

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
        grid->runAction(CCWaves3D::actionWithWaves<CCWaves3D>(kWaves, kAmplitude, ccg(10, 3), 10));
        grid->setAnchorPoint(CGPointZero);
        const float scale = overscan();
        const CGSize window = CCDirector::sharedDirector()->winSize();
        grid->setScale(scale);
        grid->setPosition(CGPointMake((1 - scale) * window.width / 2, (1 - scale) * window.height / 2));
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
