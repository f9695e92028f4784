#include "LoadNextScene.h"

#include "CCDirector.h"
#include "CCLabelBMFont.h"
#include "CCScene.h"
#include "CCSpriteFrameCache.h"
#include "FrontendSupport.h"
#include "GameAppDelegate.h"
#include "GameConfiguration.h"
#include "GameNode.h"
#include "Log.h"
#include "PlistArray.h"
#include "SelectLevelNode.h"
#include "TabletLayout.h"

CCScene* LoadNextScene::sceneWithNextScene()
{
    CCScene* scene = CCScene::node<CCScene>();
    LoadNextScene* layer = made<LoadNextScene>([](LoadNextScene* l) { return l->initWithNextLevel(); });
    if (layer) scene->addChild(layer);
    return scene;
}

bool LoadNextScene::initWithNextLevel()
{
    if (!CCLayer::init()) return false;
    initGradient();
    initLabels();
    // The tablet shows the phone's loading scene twice as large in the middle.
    tablet::centrePhoneLayer(this);
    schedule(CC_SELECTOR(&LoadNextScene::loadNextLevel), 0.5f);
    return true;
}

void LoadNextScene::initGradient()
{
    CCSpriteFrameCache* frames = CCSpriteFrameCache::sharedSpriteFrameCache();
    frames->removeSpriteFrames();
    frames->addSpriteFramesWithFile("buttons.plist");
    frontend::addTerrainBackdrop(this, SelectLevelNode::getTerrainNumber(), -1);
}

std::string LoadNextScene::loadingLine()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    PlistDictionary* loading = app ? app->loadingNextLevelConfig() : nullptr;
    PlistArray* names = cfgArray(app ? app->levelStructureConfig() : nullptr, "terrainNames");
    const unsigned terrain = SelectLevelNode::getTerrainNumber();
    // A terrain without a name reads empty.
    const std::string name = names && terrain < names->count() ? names->stringAtIndex(terrain) : std::string();
    const unsigned level = SelectLevelNode::getLevelNumber();
    const unsigned shown = level < 100 ? level + 1 : level - 99;
    return cfgString(loading, "loadingTitleText") + " " + name + stringWithFormat(" %u", shown);
}

void LoadNextScene::initLabels()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    PlistDictionary* loading = app ? app->loadingNextLevelConfig() : nullptr;
    if (CCLabelBMFont* title = frontend::chalkboardLabel(cfgString(loading, "nodeTitle"), float(cfgUnsigned(loading, "fontSize")) / 32)) {
        title->setPosition(CGPointMake(float(cfgUnsigned(loading, "nodeTitle_x")), float(cfgUnsigned(loading, "nodeTitle_y"))));
        title->setVertexZ(0);
        addChild(title, 0);
    }
    if (CCLabelBMFont* line = frontend::chalkboardLabel(loadingLine(), float(cfgUnsigned(loading, "loadingTitleFontSize")) / 32)) {
        line->setPosition(CGPointMake(float(cfgUnsigned(loading, "loadingTitle_x")), float(cfgUnsigned(loading, "loadingTitle_y"))));
        line->setVertexZ(0);
        addChild(line, 0);
    }
}

void LoadNextScene::loadNextLevel(float)
{
    unschedule(CC_SELECTOR(&LoadNextScene::loadNextLevel));
    CCScene* race = GameNode::scene();
    frontend::replaceSceneWithFade(race, frontend::kFadeSeconds);
    // The build took far longer than a frame: the fade starts from zero.
    CCDirector::sharedDirector()->setNextDeltaTimeZero(true);
}
