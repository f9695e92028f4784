// The gameplay layer's calls into the race camera, the scenery windows, the
// HUD, the mini-map, the player's vehicle and the two-player session manager.
// The part that builds each of them fills its functions here; until then the
// object does not exist and each call reads as a message to a missing object.

#include "GameNode.h"

#include "GameHUD.h"

// ---- HUD part.

void GameNode::hudUpdate(float dt)
{
    if (hud_) {
        hud_->update(dt);
    }
}

void GameNode::hudAddGPSMapAfterLevelHasBeenCreated() {}

// ---- Vehicle part: the "vehicle" object, cast to its class.

void GameNode::vehicleStopEngine() {}

bool GameNode::vehicleBodyPosition(CGPoint& out) const
{
    (void)out;
    return false;
}

// ---- Two-player part.

bool GameNode::sessionIsHost() const { return false; }

bool GameNode::sessionIsJoiningGame() const { return false; }

void GameNode::sessionHostGame() {}

void GameNode::sessionSetGameDelegate(TolvaneGameKitManagerGameDelegate* delegate) { (void)delegate; }

void GameNode::sessionSendReadyToStartRace() {}

void GameNode::sessionSendGetReadyToStartRace() {}
