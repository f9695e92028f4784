#include "LoadNextScene.h"

#include "CCDirector.h"
#include "CCLabelBMFont.h"
#include "CCScene.h"
#include "CCSpriteFrameCache.h"
#include "FrontendSupport.h"
#include "GameAppDelegate.h"
#include "GameConfiguration.h"
#include "GameNode.h"
#include "AlertView.h"
#include "LevelManagement/LevelBuilder.h"
#include "Log.h"
#include "PlistArray.h"
#include "SelectLevelNode.h"
#include "TabletLayout.h"
#include "TolvaneGameKitManager.h"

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
    if (CCLabelBMFont* title = frontend::chalkboardLabel(
            cfgString(loading, "nodeTitle"), float(cfgBounded(loading, configrange::kLoadingFontSize)) / 32)) {
        title->setPosition(CGPointMake(cfgFloat(loading, "nodeTitle_x"), cfgFloat(loading, "nodeTitle_y")));
        title->setVertexZ(0);
        addChild(title, 0);
    }
    if (CCLabelBMFont* line = frontend::chalkboardLabel(
            loadingLine(), float(cfgBounded(loading, configrange::kLoadingTitleFontSize)) / 32)) {
        line->setPosition(CGPointMake(cfgFloat(loading, "loadingTitle_x"), cfgFloat(loading, "loadingTitle_y")));
        line->setVertexZ(0);
        addChild(line, 0);
    }
}

bool LoadNextScene::refuseUnreadableTrack()
{
    const unsigned terrain = SelectLevelNode::getTerrainNumber();
    const unsigned level = SelectLevelNode::getLevelNumber();
    // Every track is a file that may be damaged or name a ground the game
    // cannot draw: the shipped ones (a plain copy in the documents folder
    // overrides them), the custom slots and the one received from the other
    // device.
    const bool received = level >= 100;
    const std::string name = received ? "tmp_0" : stringWithFormat("%u_%u", terrain, level);
    std::string reason;
    if (LevelBuilder::canRaceTrack(name, reason)) return false;
    CCLog("race: track \"%s\" refused: %s", name.c_str(), reason.c_str());
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    TolvaneGameKitManager* manager = app ? app->tolvaneGameKitManager() : nullptr;
    const bool twoPlayers = manager && manager->isMultiPlayerActive();
    if (host::AlertView* alert = host::AlertView::alertWithTitle(
            "Damaged Track",
            received ? "The track from the other player could not be read." : "The track could not be read.", nullptr,
            "", {"Ok"}))
        alert->show();
    if (received) SelectLevelNode::setLevel(level - 100);
    // A two-player start goes back to the lobby, whose new session ends this
    // one: the other device hears it and goes back too.
    frontend::replaceSceneWithFade(twoPlayers ? frontend::lobbyScene() : SelectLevelNode::scene(),
                                   frontend::kFadeSeconds);
    return true;
}

void LoadNextScene::loadNextLevel(float)
{
    unschedule(CC_SELECTOR(&LoadNextScene::loadNextLevel));
    // The loading scene moves on only from itself: a scene asked for after
    // it (the lobby, when the other player left while this one showed)
    // stands.
    CCNode* scene = this;
    while (scene && !dynamic_cast<CCScene*>(scene)) scene = scene->parent();
    if (!CCDirector::sharedDirector()->isLatestScene(static_cast<CCScene*>(scene))) {
        CCLog("loading: another scene was asked for; the race is not loaded");
        return;
    }
    if (refuseUnreadableTrack()) return;
    CCScene* race = GameNode::scene();
    frontend::replaceSceneWithFade(race, frontend::kFadeSeconds);
    // The build took far longer than a frame: the fade starts from zero.
    CCDirector::sharedDirector()->setNextDeltaTimeZero(true);
}
