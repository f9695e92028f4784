// The application delegate's calls into the game's objects (the leaderboard
// service, the session manager, the intro, the gameplay layer and its level,
// the HUD, the sounds), kept in one file so the delegate's own files need not
// know those classes. A call whose object is missing (no race running, no
// HUD) does nothing, and the delegate's own steps around it (interval, mute,
// pause flag, director, volumes) still run.

#include "GameAppDelegate.h"

#include "CCDirector.h"
#include "GameHUD.h"
#include "IntroNode.h"
#include "GameNode.h"
#include "HostApplication.h"
#include "HostBundleInfo.h"
#include "LeaderboardService.h"
#include "LevelManagement/LevelContainer.h"
#include "LevelManagement/LevelDynamicObjects.h"
#include "LevelManagement/LevelStaticObjects.h"
#include "NotificationCenter.h"
#include "ProductSettings.h"
#include "Reachability.h"
#include "Score.h"
#include "Support/TolvaneSprite.h"
#include "TolvaneGameKitManager.h"
#include "TolvanePlexaAdapters.h"
#include "AccelerometerValues.h"
#include "VehicleLayer.h"

// ---- Services: leaderboard client, reachability, activity indicator.

void GameAppDelegate::initPlexa(PlistDictionary* launchOptions)
{
    // 1. The client's settings, by role.
    host::LeaderboardSettings settings;
    settings.dashboardOrientation = 3;  // landscape-right
    settings.shortDisplayName = "KV 2012";
    settings.pushNotificationsEnabled = true;
    settings.userGeneratedContentDisabled = false;
    settings.promptsInDebug = false;
    settings.presentationWindow = window_;
    settings.developmentMode = 0;

    // 2. The result receiver, also the user class's delegate.
    setScore(Score::node<Score>());
    host::LeaderboardService::setUserDelegate(score_);

    // 3. The adapters and the delegates container.
    plexaNotificationDelegate_ = TolvanePlexaNotificationDelegate::create();
    plexaChallengeDelegate_ = TolvanePlexaChallengeDelegate::create();
    host::LeaderboardDelegates delegates;
    delegates.main = score_;
    delegates.challenge = plexaChallengeDelegate_;
    delegates.notification = plexaNotificationDelegate_;
    plexaBragDelegate_ = TolvanePlexaBragDelegate::create();
    delegates.brag = plexaBragDelegate_;

    // 4. The client, with the product's key and secret.
    host::LeaderboardService* client =
        host::LeaderboardService::initialize(product::kServiceProductKey, product::kServiceProductSecret,
                                             "Skarvel 2012", settings, delegates, Score::serviceCatalogue());

    // 5. The name until the service reports a signed-in user.
    currentPlexaUserName_ = "Me";

    client->setLaunchOptions(launchOptions);
}

void GameAppDelegate::initReachability()
{
    reachabilityObserver_ = host::NotificationCenter::shared().addObserver(
        host::kReachabilityChangedNotification,
        [this](const std::string&, Object* object) { reachabilityChanged(object); });
    hostReach_ = host::Reachability::reachabilityWithHostName(product::kReachabilityHostName);
    hostReach_->startNotifier();
    updateReachabilityStatus(hostReach_);
}

void GameAppDelegate::setNetworkActivityIndicatorVisible(bool visible)
{
    host::setNetworkActivityIndicatorVisible(visible);
}

// Remote notifications: nothing sends them on this host; each argument is
// handed to the leaderboard client, which records it.
void GameAppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>& token)
{
    if (auto* client = host::LeaderboardService::sharedService()) client->setDeviceToken(token);
}

void GameAppDelegate::didFailToRegisterForRemoteNotificationsWithError(const std::string& error)
{
    if (auto* client = host::LeaderboardService::sharedService()) client->setRegistrationError(error);
}

void GameAppDelegate::didReceiveRemoteNotification(PlistDictionary* userInfo)
{
    if (auto* client = host::LeaderboardService::sharedService()) client->addRemoteNotification(userInfo);
}

// ---- Two-player: the session manager.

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

void GameAppDelegate::setTolvaneGameKitManager(TolvaneGameKitManager* manager)
{
    if (manager) manager->retain();
    releaseSessionManager();
    tolvaneGameKitManager_ = manager;
}

void GameAppDelegate::endTheSession()
{
    if (tolvaneGameKitManager_) tolvaneGameKitManager_->endTheSession();
}

// ---- The front end: the intro scene.

void GameAppDelegate::runIntroScene() { CCDirector::sharedDirector()->runWithScene(IntroNode::scene()); }

// ---- The bundle version ("CFBundleVersion" of the bundle's Info.plist).

std::string GameAppDelegate::bundleVersion() const
{
    return host::bundleVersion();
}

// ---- The gameplay layer: the track builder, the physics sprites, the race nodes.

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

// The options screen, opened over a paused race, shows or hides the ghost at once.
void GameAppDelegate::updateVehicleGhostVisibility()
{
    if (VehicleLayer* vehicle = VehicleLayer::playerVehicle(game_)) vehicle->updateVehicleGhostVisibility();
}

bool GameAppDelegate::isRaceCovered() const
{
    if (game_ && game_->isShowingOptionsMenu()) return true;
    const host::LeaderboardService* client = host::LeaderboardService::sharedService();
    return client && (client->isDashboardOpening() || client->isDashboardOpen());
}

void GameAppDelegate::raceShownAgain()
{
    if (tolvaneGameKitManager_) tolvaneGameKitManager_->raceShownAgain();
}

// ---- HUD: tilt input, the pause menu, releasing the controls.

void GameAppDelegate::setRaceTiltEnabled(bool enabled)
{
    if (AccelerometerValues* tilt = gameHUD_ ? gameHUD_->accelValues() : nullptr) tilt->enableAccelerometer(enabled);
}

void GameAppDelegate::setHudShowingNormalPauseMenu(bool showing)
{
    if (gameHUD_) gameHUD_->setIsShowingNormalPauseMenu(showing);
}

bool GameAppDelegate::hasRaceRunEnded() const { return gameHUD_ && gameHUD_->hasRunEnded(); }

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

// ---- Sounds: the vehicle's engine sound and the race music.

void GameAppDelegate::stopVehicleEngineAndMusic()
{
    if (VehicleLayer* vehicle = VehicleLayer::playerVehicle(game_)) {
        vehicle->stopVehicleEngine();
        vehicle->stopMusicLoop();
    }
}

void GameAppDelegate::startVehicleEngineAndMusic()
{
    if (VehicleLayer* vehicle = VehicleLayer::playerVehicle(game_)) {
        vehicle->startVehicle();
        vehicle->playMusic();
    }
}
