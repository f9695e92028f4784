// A character's calls into the HUD and the two-player session manager. The
// parts that build those objects fill each function; until then there is no
// HUD or session to ask, and each reads as a message to a missing object.

#include "Character.h"

bool Character::hudIsShowingPlayNextLevel() const { return false; }

void Character::hudShowTryAgain() {}

void Character::hudShowPlayNextLevel() {}

void Character::hudShowTerrainComplete() {}

double Character::hudLevelTimeDuration() const { return 0; }

bool Character::sessionIsMultiPlayerActive() const { return false; }

void Character::sessionSendDataToPeer(const std::vector<std::uint8_t>& data, unsigned packetType)
{
    (void)data;
    (void)packetType;
}
