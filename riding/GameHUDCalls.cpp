// The HUD's calls into the rest of the game: the two-player session manager,
// the leaderboard service, the vehicle recordings, tilt input, the track's
// lamps and score board, the vehicle, the mini-map and the front end's
// scenes, kept in one file so the HUD's own files need not know those
// classes. Each looks for its object at the call and does nothing when there
// is none (no session in a one-player race, no vehicle in the builder).

#include "GameHUD.h"

#include "AccelerometerValues.h"
#include "FrontendSupport.h"
#include "GameNode.h"
#include "LevelManagement/LevelContainer.h"
#include "LevelManagement/LevelDynamicObjects.h"
#include "LevelManagement/LevelStaticObjects.h"
#include "Score.h"
#include "SimpleAudioEngine.h"
#include "Support/GameAppDelegate.h"
#include "TolvaneGameKitManager.h"
#include "VehicleLayer.h"

namespace {

TolvaneGameKitManager* session()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    return app ? app->tolvaneGameKitManager() : nullptr;
}

LevelDynamicObjects* dynamicObjects(GameNode* game)
{
    LevelContainer* level = game ? game->levelContainer() : nullptr;
    return level ? level->levelDynamicObjects() : nullptr;
}

LevelStaticObjects* staticObjects(GameNode* game)
{
    LevelContainer* level = game ? game->levelContainer() : nullptr;
    return level ? level->levelStaticObjects() : nullptr;
}

}  // namespace

// ---- Two-player.

bool GameHUD::sessionIsHost() const { return session() && session()->isHost(); }

bool GameHUD::sessionIsJoiningGame() const { return session() && session()->isJoiningGame(); }

void GameHUD::sessionSetHudDelegate(TolvaneGameKitManagerHudDelegate* delegate)
{
    TolvaneGameKitManager* manager = session();
    if (!manager) return;
    // Only this HUD may clear itself.
    if (delegate || manager->tolvaneGameKitManagerHudDelegate() == this)
        manager->setTolvaneGameKitManagerHudDelegate(delegate);
}

void GameHUD::sessionSendSetGamePaused(bool paused)
{
    if (TolvaneGameKitManager* manager = session()) manager->sendSetGamePaused(paused);
}

void GameHUD::sessionSendFinishedRaceWithTime(float seconds)
{
    if (TolvaneGameKitManager* manager = session()) manager->sendFinishedRaceWithTime(seconds);
}

void GameHUD::sessionEndTheSession()
{
    if (TolvaneGameKitManager* manager = session()) manager->endTheSession();
}

void GameHUD::sessionAcceptConnection()
{
    if (TolvaneGameKitManager* manager = session()) manager->acceptConnection();
}

void GameHUD::sessionDenyConnection()
{
    if (TolvaneGameKitManager* manager = session()) manager->denyConnection();
}

// ---- Services: the achievement delegate and the dashboard.

// The service takes an achievement receiver per unlock, and the HUD's
// achievement notices would do nothing: there is nothing to attach.
void GameHUD::servicesSetAchievementDelegate(bool attach) { (void)attach; }

void GameHUD::servicesShowDashboard() { Score::openDashboard(); }

void GameHUD::servicesPostScore(double seconds)
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    if (Score* score = app ? app->score() : nullptr) score->plexaPostScore(seconds);
}

void GameHUD::servicesCheckForAchievements(unsigned terrain, unsigned track)
{
    if (const auto id = Score::achievementIdFor(int(terrain), int(track))) Score::unlockAchievement(*id);
}

// ---- Recordings: the level's dynamic objects keep the player's run.

bool GameHUD::recordingsSaveGhost()
{
    LevelDynamicObjects* objects = dynamicObjects(gameNodePtr_);
    return objects && objects->saveTheVehicleCoordsToGhostRider();
}

void GameHUD::recordingsSaveRival()
{
    if (LevelDynamicObjects* objects = dynamicObjects(gameNodePtr_)) objects->saveTheVehicleCoordsToComputerVehicle();
}

// ---- Tilt (AccelerometerValues): made as the HUD's child, switched by
// the pads, its sensitivity from the options.

void GameHUD::accelInit()
{
    if (accelValues_) return;
    accelValues_ = AccelerometerValues::node<AccelerometerValues>();
    if (accelValues_) addChild(accelValues_);
}

void GameHUD::accelEnable(bool enable)
{
    if (accelValues_) accelValues_->enableAccelerometer(enable);
}

void GameHUD::accelSetSensitivity()
{
    if (accelValues_) accelValues_->setAccelerometerSensitivity();
}

// ---- Scenery: the start lamps and the finish-line score board.

void GameHUD::lampsSetStartLight(int n)
{
    LevelStaticObjects* objects = staticObjects(gameNodePtr_);
    if (objects && n > 0) objects->setStartLight(unsigned(n));
}

void GameHUD::scoreBoardSetPlace(int place, float seconds, const std::string& name)
{
    LevelStaticObjects* objects = staticObjects(gameNodePtr_);
    if (!objects) return;
    switch (place) {
    case 0: objects->setFirstPlaceScore(seconds, name); break;
    case 1: objects->setSecondPlaceScore(seconds, name); break;
    case 2: objects->setThirdPlaceScore(seconds, name); break;
    case 3: objects->setFourthPlaceScore(seconds, name); break;
    case 4: objects->setFifthPlaceScore(seconds, name); break;
    default: break;
    }
}

// ---- Vehicle: the velocity of the "vehicle" object's body.

bool GameHUD::vehicleBodyVelocity(CGPoint& velocity) const
{
    VehicleLayer* vehicle = VehicleLayer::playerVehicle(gameNodePtr_);
    if (!vehicle || !vehicle->vehicleBody()) return false;
    const cpVect v = cpBodyGetVelocity(vehicle->vehicleBody());
    velocity = CGPointMake(float(v.x), float(v.y));
    return true;
}

// ---- Mini-map.

void GameHUD::addGPSMapAfterLevelHasBeenCreated()
{
    if (gpsMap_) removeChild(gpsMap_, true);
    gpsMap_ = RaceTrackGPSMapLayer::node<RaceTrackGPSMapLayer>();
    if (!gpsMap_) return;
    addChild(gpsMap_, 20);
    gpsMap_->setVisible(false);
}

void GameHUD::miniMapSetVisible(bool visible)
{
    if (gpsMap_) gpsMap_->setVisible(visible);
}

// ---- The front end: the scenes the menu leads to (main menu, the same
// track loading again, the next track loading, the options over the race).

void GameHUD::stopRaceMusic()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    if (app) SimpleAudioEngine::sharedEngine()->stopEffect(app->musicLoopSoundEffectID());
}

void GameHUD::showMainMenuScene() { frontend::raceMenuToMainMenu(); }

// Restart and the next track both go through the loading scene, which loads
// the track the selection names (the menu moved it on for the next track).
void GameHUD::showRestartScene() { frontend::raceToLoadingScene(); }

void GameHUD::showNextTrackScene() { frontend::raceToLoadingScene(); }

void GameHUD::showOptionsScene() { frontend::raceToOptions(); }

void GameHUD::showClearTrackScene()
{
    frontend::replaceSceneWithFade(GameNode::sceneForCustomLevelBuilding(), frontend::kQuickFadeSeconds);
}
