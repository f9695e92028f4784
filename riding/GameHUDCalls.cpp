// The HUD's calls into parts built elsewhere: the two-player session manager,
// the leaderboard services, the vehicle recordings, tilt input, the track's
// lamps and score board, the vehicle, the mini-map and the front end's
// scenes. Each part fills its own functions here; until then a call reaches
// no object, as a message to a missing object does.

#include "GameHUD.h"

#include "GameNode.h"
#include "LevelManagement/LevelContainer.h"
#include "LevelManagement/LevelDynamicObjects.h"
#include "SimpleAudioEngine.h"
#include "Support/GameAppDelegate.h"
#include "TolvaneGameKitManager.h"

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

}  // namespace

// ---- Two-player part.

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

// The host's waiting text (two-player waiting screen part).
void GameHUD::initWaitingForPlayerToJoinText() {}

// ---- Services part: the achievement delegate and the dashboard.

void GameHUD::servicesSetAchievementDelegate(bool attach) { (void)attach; }

void GameHUD::servicesShowDashboard() {}

// ---- Recordings part: the level's dynamic objects keep the player's run.

void GameHUD::recordingsSaveGhost()
{
    if (LevelDynamicObjects* objects = dynamicObjects(gameNodePtr_)) objects->saveTheVehicleCoordsToGhostRider();
}

void GameHUD::recordingsSaveRival()
{
    if (LevelDynamicObjects* objects = dynamicObjects(gameNodePtr_)) objects->saveTheVehicleCoordsToComputerVehicle();
}

// ---- Tilt part (AccelerometerValues): made as the HUD's child, switched by
// the pads, its sensitivity from the options.

void GameHUD::accelInit() {}

void GameHUD::accelEnable(bool enable) { (void)enable; }

void GameHUD::accelSetSensitivity() {}

// ---- Scenery part: the start lamps and the finish-line score board.

void GameHUD::lampsSetStartLight(int n) { (void)n; }

void GameHUD::scoreBoardSetPlace(int place, float seconds, const std::string& name)
{
    (void)place;
    (void)seconds;
    (void)name;
}

// ---- Vehicle part: the velocity of the "vehicle" object's body.

bool GameHUD::vehicleBodyVelocity(CGPoint& velocity) const
{
    (void)velocity;
    return false;
}

// ---- Mini-map part.

void GameHUD::miniMapSetVisible(bool visible) { (void)visible; }

// ---- Front-end part: the scenes the menu leads to (main menu, the same
// track loading again, the next track loading, the options over the race).

void GameHUD::stopRaceMusic()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    if (app) SimpleAudioEngine::sharedEngine()->stopEffect(app->musicLoopSoundEffectID());
}

void GameHUD::showMainMenuScene() {}

void GameHUD::showRestartScene() {}

void GameHUD::showNextTrackScene() {}

void GameHUD::showOptionsScene() {}
