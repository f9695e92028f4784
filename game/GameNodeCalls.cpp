// The gameplay layer's calls into the race camera, the scenery windows, the
// HUD, the mini-map, the player's vehicle and the two-player session manager.
// The part that builds each of them fills its functions here; until then the
// object does not exist and each call reads as a message to a missing object.

#include "GameNode.h"

#include "GameHUD.h"

// ---- Race camera part: its settings ("LevelGround" -> "camera"), the
// per-frame camera, the start sequence and the fly-around.

void GameNode::readCameraSettings() {}

void GameNode::updateCammera() {}

void GameNode::startRace() {}

void GameNode::flyCameraAroundPlayer() {}

// ---- Scenery part: trees, clouds, rocks and background rocks follow the
// level's camera focal point, in that order.

void GameNode::updateSceneryWindows() {}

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

// ---- Two-player part.

bool GameNode::sessionIsHost() const { return false; }

bool GameNode::sessionIsJoiningGame() const { return false; }

void GameNode::sessionHostGame() {}

void GameNode::sessionSetGameDelegate(TolvaneGameKitManagerGameDelegate* delegate) { (void)delegate; }

void GameNode::sessionSendReadyToStartRace() {}

void GameNode::sessionSendGetReadyToStartRace() {}
