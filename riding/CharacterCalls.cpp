// A character's calls into the HUD and the two-player session manager. The
// parts that build those objects fill each function; until then there is no
// HUD or session to ask, and each reads as a message to a missing object.

#include "Character.h"

#include "GameHUD.h"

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

void Character::hudShowTerrainComplete() {}

double Character::hudLevelTimeDuration() const { return hud_ ? hud_->levelTimeDuration() : 0; }

bool Character::sessionIsMultiPlayerActive() const { return false; }

void Character::sessionSendDataToPeer(const std::vector<std::uint8_t>& data, unsigned packetType)
{
    (void)data;
    (void)packetType;
}
