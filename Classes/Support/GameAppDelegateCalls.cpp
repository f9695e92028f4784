// The application delegate's calls into objects that later parts of the game
// build. Each is the one place its part fills in; until then it reaches no
// object, as a message to a missing object does, and the delegate's own steps
// around it (interval, mute, pause flag, director, volumes) already run.

#include "GameAppDelegate.h"

#include "CCDirector.h"
#include "HostBundleInfo.h"
#include "GameHUD.h"
#include "IntroNode.h"
#include "GameNode.h"
#include "LevelManagement/LevelContainer.h"
#include "LevelManagement/LevelDynamicObjects.h"
#include "LevelManagement/LevelStaticObjects.h"
#include "Support/TolvaneSprite.h"
#include "TolvaneGameKitManager.h"

// ---- Services part: leaderboard client, reachability, activity indicator.

void GameAppDelegate::initPlexa(PlistDictionary* launchOptions)
{
    (void)launchOptions;  // the services part hands these to the leaderboard client
}

void GameAppDelegate::initReachability() {}

void GameAppDelegate::setNetworkActivityIndicatorVisible(bool visible) { (void)visible; }

// Remote notifications: nothing sends them on this host; the services part
// hands each argument to the leaderboard client.
void GameAppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>& token)
{
    (void)token;
}

void GameAppDelegate::didFailToRegisterForRemoteNotificationsWithError(const std::string& error) { (void)error; }

void GameAppDelegate::didReceiveRemoteNotification(PlistDictionary* userInfo) { (void)userInfo; }

// ---- Two-player part: the session manager.

// One manager for the life of the process (released with the delegate).
void GameAppDelegate::createSessionManager()
{
    if (tolvaneGameKitManager_) return;
    tolvaneGameKitManager_ = TolvaneGameKitManager::create();
    tolvaneGameKitManager_->retain();
}

void GameAppDelegate::releaseSessionManager()
{
    if (!tolvaneGameKitManager_) return;
    tolvaneGameKitManager_->endTheSession();
    tolvaneGameKitManager_->release();
    tolvaneGameKitManager_ = nullptr;
}

void GameAppDelegate::endTheSession()
{
    if (tolvaneGameKitManager_) tolvaneGameKitManager_->endTheSession();
}

// ---- Front-end part: the intro scene.

void GameAppDelegate::runIntroScene() { CCDirector::sharedDirector()->runWithScene(IntroNode::scene()); }

// ---- The bundle version ("CFBundleVersion" of the bundle's Info.plist).

std::string GameAppDelegate::bundleVersion() const
{
    return host::bundleVersion();
}

// ---- Gameplay-layer part: the track builder, the physics sprites, the race nodes.

bool GameAppDelegate::isRunningTrackBuilder() const { return game_ && game_->isBuildingCustomLevel(); }

void GameAppDelegate::setPhysicsSpritesPaused(bool paused) { TolvaneSprite::setAllSpritesPaused(paused); }

// pause/resumeSchedulerAndActions on the gameplay layer, its level container,
// the container's static objects and its dynamic objects, in that order.
void GameAppDelegate::pauseRaceNodes(bool pause)
{
    if (!game_) return;
    LevelContainer* level = game_->levelContainer();
    CCNode* nodes[] = {game_, level, level ? level->levelStaticObjects() : nullptr,
                       level ? level->levelDynamicObjects() : nullptr};
    for (CCNode* node : nodes) {
        if (!node) continue;
        if (pause)
            node->pauseSchedulerAndActions();
        else
            node->resumeSchedulerAndActions();
    }
}

void GameAppDelegate::gameWillEnterBackground()
{
    if (game_) game_->gameWillEnterBackground();
}

void GameAppDelegate::updateVehicleGhostVisibility() {}

// ---- HUD part: tilt input, the pause menu, releasing the controls.

void GameAppDelegate::setRaceTiltEnabled(bool enabled) { (void)enabled; }

void GameAppDelegate::setHudShowingNormalPauseMenu(bool showing)
{
    if (gameHUD_) gameHUD_->setIsShowingNormalPauseMenu(showing);
}

// Shows the pause menu; its variable button reads pauseMenuVariableText(),
// or is hidden after a failed race or when no next track is left.
void GameAppDelegate::showHudPauseMenu()
{
    if (!gameHUD_) return;
    if (gameHUD_->isRaceFailed() || (gameHUD_->isShowingPlayNextLevel() &&
                                     gameHUD_->isNoMoreLevelsAvailableWhileShowingPlayNextLevel())) {
        gameHUD_->showMenu(true, {"variable"});
        return;
    }
    gameHUD_->setVariablePauseMenuButtonText(pauseMenuVariableText(gameHUD_->isShowingPlayNextLevel()));
    gameHUD_->showMenu(true);
}

void GameAppDelegate::hudWillEnterBackground()
{
    if (gameHUD_) gameHUD_->gameWillEnterBackground();
}

// ---- Engine-sound part: the vehicle's engine sound and the race music.

void GameAppDelegate::stopVehicleEngineAndMusic() {}

void GameAppDelegate::startVehicleEngineAndMusic() {}
