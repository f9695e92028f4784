// The motorbike's calls into the HUD, the leaderboard service and the
// two-player session manager, each doing nothing when that object is missing
// (no HUD outside a race scene, no service, no session in a one-player race).

#include "VehicleLayer.h"

#include "GameHUD.h"
#include "GameNode.h"
#include "LevelManagement/LevelContainer.h"
#include "LevelManagement/LevelDynamicObjects.h"
#include "Score.h"

#include "Support/GameAppDelegate.h"
#include "TolvaneGameKitManager.h"

VehicleLayer* VehicleLayer::playerVehicle(const GameNode* game)
{
    LevelContainer* level = game ? game->levelContainer() : nullptr;
    LevelDynamicObjects* objects = level ? level->levelDynamicObjects() : nullptr;
    return objects ? dynamic_cast<VehicleLayer*>(objects->objectForKey("vehicle")) : nullptr;
}

// ---- Crash: the HUD's flag.
void VehicleLayer::hudSetIsPlayer2Crashed(bool crashed)
{
    if (hud_) hud_->setIsPlayer2Crashed(crashed);
}


// ---- Flip achievements: the leaderboard service unlocks one by identifier.
void VehicleLayer::unlockAchievement(const char* identifier) { Score::unlockAchievement(identifier); }

// ---- Cannon: no gun exists, so the request does nothing.
void VehicleLayer::pointCannon(bool forward) { (void)forward; }

// ---- Two-player session.
namespace {
TolvaneGameKitManager* session()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    return app ? app->tolvaneGameKitManager() : nullptr;
}
}  // namespace

bool VehicleLayer::sessionIsMultiPlayerActive() const { return session() && session()->isMultiPlayerActive(); }
bool VehicleLayer::sessionIsHost() const { return session() && session()->isHost(); }
bool VehicleLayer::sessionIsJoiningGame() const { return session() && session()->isJoiningGame(); }

// The vehicle receives the race data of a two-player session; only this
// vehicle may clear itself.
void VehicleLayer::sessionSetRaceDataReceiver(bool receive)
{
    TolvaneGameKitManager* manager = session();
    if (!manager) return;
    if (receive)
        manager->setTolvaneGameKitManagerSessionDelegate(this);
    else if (manager->tolvaneGameKitManagerSessionDelegate() == this)
        manager->setTolvaneGameKitManagerSessionDelegate(nullptr);
}

// The manager sends only while a two-player session with a peer is on.
void VehicleLayer::sessionSendPlayer2Crashed(CGPoint position, CGPoint velocity, float angle)
{
    if (TolvaneGameKitManager* manager = session()) manager->sendPlayer2CrashedWithPosition(position, velocity, angle);
}
