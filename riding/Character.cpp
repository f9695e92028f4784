/*
 * Supplies the shared behaviour of race characters: it looks up the game objects once, feeds the
 * camera and passes end-of-run requests to the HUD. Physics, pose data and session messages are
 * empty defaults for subclasses to override.
 */
#include "Character.h"

#include "GameNode.h"
#include "LevelManagement/LevelContainer.h"
#include "LevelManagement/LevelDynamicObjects.h"
#include "Support/GameAppDelegate.h"

bool Character::init()
{
    if (!CCNode::init()) return false;
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    // Each lookup depends on the one before, so a missing link leaves the later pointers null, and
    // init still succeeds.
    game_ = app ? app->getGameNodePtr() : nullptr;
    LevelContainer* level = game_ ? game_->levelContainer() : nullptr;
    levelDynamicObjects_ = level ? level->levelDynamicObjects() : nullptr;
    levelStaticObjects_ = level ? level->levelStaticObjects() : nullptr;
    hud_ = app ? app->getGameHudPtr() : nullptr;
    return true;
}

void Character::onExit() { CCNode::onExit(); }

void Character::showTryAgain(float)
{
    unschedule(CC_SELECTOR(&Character::showTryAgain));
    // Checked when the timer fires, so a finish menu shown during the wait is kept.
    if (!hudIsShowingPlayNextLevel()) hudShowTryAgain();
}

void Character::showPlayNextLevel() { hudShowPlayNextLevel(); }

void Character::showTerrainComplete()
{
    levelTime_ = hudSecondsRidden();
    hudShowTerrainComplete();
}

void Character::updateCharacterPhysics(float) {}

void Character::updateCharacterGraphics(float)
{
    // Nothing here updates the point or velocity; a subclass sets them before calling this, or the
    // camera gets old values.
    if (!hasCameraFocus_ || !levelDynamicObjects_) return;
    levelDynamicObjects_->setCameraFocalPoint(currentPoint_);
    levelDynamicObjects_->setMainObjectVelocity(velocity_);
}

void Character::sendCharacterDataToHost()
{
    if (!sessionIsMultiPlayerActive()) return;
    // Message type 3: the character's pose records.
    sessionSendDataToPeer(getCharacterDataToSendToRemotePeer(), 3);
}

std::vector<std::uint8_t> Character::getCharacterDataToSendToRemotePeer() { return {}; }

void Character::recievedData(const std::uint8_t*, std::size_t, std::uint32_t) {}

void Character::player2CrashedWithPosition(CGPoint, CGPoint, float) {}

void Character::playMusicLoopNumber(std::uint32_t) {}
