// The application delegate's calls into objects that later parts of the game
// build. Each is the one place its part fills in; until then it reaches no
// object, as a message to a missing object does, and the delegate's own steps
// around it (interval, mute, pause flag, director, volumes) already run.

#include "GameAppDelegate.h"

#include "CCDirector.h"
#include "EncryptedFileManager.h"
#include "GameConfiguration.h"
#include "StartScene.h"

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

void GameAppDelegate::createSessionManager() {}

void GameAppDelegate::endTheSession() {}

// ---- Front-end part: the intro scene. Until it exists, the start-up scene.

void GameAppDelegate::runIntroScene() { CCDirector::sharedDirector()->runWithScene(makeStartScene()); }

// ---- The bundle version ("CFBundleVersion" of the bundle's Info.plist).

std::string GameAppDelegate::bundleVersion() const
{
    return cfgString(EncryptedFileManager::loadPlistFromResourceBundle("Info.plist"), "CFBundleVersion");
}

// ---- Gameplay-layer part: the track builder, the physics sprites, the race nodes.

bool GameAppDelegate::isRunningTrackBuilder() const { return false; }

void GameAppDelegate::setPhysicsSpritesPaused(bool paused) { (void)paused; }

// pause/resumeSchedulerAndActions on the gameplay layer, its level container,
// the container's static objects and its dynamic objects, in that order.
void GameAppDelegate::pauseRaceNodes(bool pause) { (void)pause; }

void GameAppDelegate::gameWillEnterBackground() {}

void GameAppDelegate::updateVehicleGhostVisibility() {}

// ---- HUD part: tilt input, the pause menu, releasing the controls.

void GameAppDelegate::setRaceTiltEnabled(bool enabled) { (void)enabled; }

void GameAppDelegate::setHudShowingNormalPauseMenu(bool showing) { (void)showing; }

// Shows the pause menu; its variable button reads pauseMenuVariableText(),
// or is hidden after a failed race or when no next track is left.
void GameAppDelegate::showHudPauseMenu() {}

void GameAppDelegate::hudWillEnterBackground() {}

// ---- Engine-sound part: the vehicle's engine sound and the race music.

void GameAppDelegate::stopVehicleEngineAndMusic() {}

void GameAppDelegate::startVehicleEngineAndMusic() {}
