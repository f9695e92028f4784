// A character's calls into the HUD and the two-player session manager. Each
// looks for its object at the call and does nothing when there is none (no
// HUD outside a race scene, no session in a one-player race).

#include "Character.h"

#include "GameHUD.h"
#include "Support/GameAppDelegate.h"
#include "TolvaneGameKitManager.h"

namespace {
TolvaneGameKitManager* session()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    return app ? app->tolvaneGameKitManager() : nullptr;
}
}  // namespace

bool Character::hudIsShowingPlayNextLevel() const { return hud_ && hud_->isShowingPlayNextLevel(); }

void Character::hudShowTryAgain()
{
    if (hud_) {
        hud_->showTryAgain();
    }
}

void Character::hudShowPlayNextLevel()
{
    if (hud_) {
        hud_->showPlayNextLevel();
    }
}

void Character::hudShowTerrainComplete()
{
    if (hud_) hud_->showTerrainComplete();
}

double Character::hudSecondsRidden() const { return hud_ ? hud_->secondsRidden() : 0; }

bool Character::sessionIsMultiPlayerActive() const { return session() && session()->isMultiPlayerActive(); }

// Only the pose records (type 3) go to the peer, and only at the payload size
// the manager sends: anything else would be read past its end or cut short.
void Character::sessionSendDataToPeer(const std::vector<std::uint8_t>& data, unsigned packetType)
{
    TolvaneGameKitManager* manager = session();
    if (manager && packetType == 3 && data.size() == manager->playerPositionDataPayloadSize())
        manager->sendDataToPeer(data.data());
}
