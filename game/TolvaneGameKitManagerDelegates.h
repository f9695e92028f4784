#pragma once

#include "CGGeometry.h"

#include <cstdint>
#include <vector>

// What the two-player session manager tells the race. The gameplay layer is
// its game delegate (the race start after the handshake); every character is
// a possible session delegate (race data from the other device), though only
// the player's vehicle acts on it.

class TolvaneGameKitManagerGameDelegate {
public:
    virtual ~TolvaneGameKitManagerGameDelegate() = default;
    virtual void startRace() = 0;
};

class TolvaneGameKitManagerSessionDelegate {
public:
    virtual ~TolvaneGameKitManagerSessionDelegate() = default;
    // The payload of a race packet and its message type.
    virtual void recievedData(const std::vector<std::uint8_t>& data, unsigned packetType) = 0;
    // The other player crashed at this pose (angle in radians).
    virtual void player2CrashedWithPosition(CGPoint position, CGPoint velocity, float angle) = 0;
    // The host's music loop (1 to 17).
    virtual void playMusicLoopNumber(unsigned loopNumber) = 0;
};
