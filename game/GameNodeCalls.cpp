// The gameplay layer's calls into the HUD (and through it the mini-map), the
// player's vehicle and the two-player session manager. Each looks for its
// object at the call and does nothing when there is none: the builder has no
// vehicle, a one-player race no session, and a layer made outside a scene no
// HUD.

#include "GameNode.h"

#include "GameHUD.h"
#include "Support/GameAppDelegate.h"
#include "TolvaneGameKitManager.h"
#include "VehicleLayer.h"

namespace {

TolvaneGameKitManager* session()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    return app ? app->tolvaneGameKitManager() : nullptr;
}

}  // namespace

// ---- HUD.

void GameNode::hudUpdate(float dt)
{
    if (hud_) {
        hud_->update(dt);
    }
}

void GameNode::hudAddGPSMapAfterLevelHasBeenCreated()
{
    if (hud_) hud_->addGPSMapAfterLevelHasBeenCreated();
}

// ---- Vehicle: the "vehicle" object, cast to its class.

void GameNode::vehicleStopEngine()
{
    if (VehicleLayer* vehicle = VehicleLayer::playerVehicle(this)) vehicle->stopVehicleEngine();
}

bool GameNode::vehicleBodyPosition(CGPoint& out) const
{
    VehicleLayer* vehicle = VehicleLayer::playerVehicle(this);
    if (!vehicle || !vehicle->vehicleBody()) return false;
    const cpVect p = cpBodyGetPosition(vehicle->vehicleBody());
    out = CGPointMake(float(p.x), float(p.y));
    return true;
}

// ---- Two-player: the application delegate's session manager.

bool GameNode::sessionIsHost() const { return session() && session()->isHost(); }

bool GameNode::sessionIsJoiningGame() const { return session() && session()->isJoiningGame(); }

void GameNode::sessionHostGame()
{
    if (TolvaneGameKitManager* manager = session()) manager->hostGame();
}

void GameNode::sessionSetGameDelegate(TolvaneGameKitManagerGameDelegate* delegate)
{
    TolvaneGameKitManager* manager = session();
    if (!manager) return;
    // Only this layer may clear itself.
    if (delegate || manager->tolvaneGameKitManagerGameDelegate() == this)
        manager->setTolvaneGameKitManagerGameDelegate(delegate);
}

void GameNode::sessionSendReadyToStartRace()
{
    if (TolvaneGameKitManager* manager = session()) manager->sendReadyToStartRace();
}

void GameNode::sessionSendGetReadyToStartRace()
{
    if (TolvaneGameKitManager* manager = session()) manager->sendGetReadyToStartRace();
}
