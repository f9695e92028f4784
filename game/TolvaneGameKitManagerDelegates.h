#pragma once

#include "CGGeometry.h"

#include <cstddef>
#include <cstdint>
#include <string>

// What the two-peer session manager reports, to whom. The manager does not
// retain any of them; each owner sets itself and clears itself again.

// The gameplay layer: both devices have faded in; start the lights.
class TolvaneGameKitManagerGameDelegate {
public:
    virtual ~TolvaneGameKitManagerGameDelegate() = default;
    virtual void startRace() = 0;
};

// The HUD.
class TolvaneGameKitManagerHudDelegate {
public:
    virtual ~TolvaneGameKitManagerHudDelegate() = default;
    virtual void peerRequestedConnection(const std::string& peerID, const std::string& displayName) = 0;
    // The other player crossed the line `secondsRidden` after the start,
    // whichever way its clock counts.
    virtual void peerPlayerFinishedRaceWithTime(float secondsRidden, const std::string& playerName) = 0;
    virtual void peerPlayerRequestingSetPauseGame(bool pause) = 0;
};

// The player's vehicle: the other device's poses, its crash, the music loop.
class TolvaneGameKitManagerSessionDelegate {
public:
    virtual ~TolvaneGameKitManagerSessionDelegate() = default;
    // `data` is valid only during the call.
    virtual void recievedData(const uint8_t* data, std::size_t size, uint32_t packetType) = 0;
    virtual void player2CrashedWithPosition(CGPoint position, CGPoint velocity, float angle) = 0;
    virtual void playMusicLoopNumber(uint32_t number) = 0;
};

// The lobby.
class TolvaneGameKitManagerSetupDelegate {
public:
    virtual ~TolvaneGameKitManagerSetupDelegate() = default;
    virtual void peerRequestedConnection(const std::string& peerID, const std::string& displayName) = 0;
    virtual void addAvailableServerToServerList(const std::string& peerID, const std::string& displayName) = 0;
    virtual void removeServerFromServerList(const std::string& peerID, const std::string& displayName) = 0;
    virtual void peerDeniedConnection(const std::string& displayName) = 0;
    virtual void connectionRequestFailed(const std::string& displayName) = 0;
    // A challenge that ran out of time, on either side: `why` says so under
    // the other player's name ("did not answer in time.").
    virtual void challengeExpired(const std::string& /*peerID*/, const std::string& displayName,
                                  const std::string& /*why*/)
    {
        connectionRequestFailed(displayName);
    }
    // The asked player said yes and is choosing the track: the asking
    // side's wait has a reason to show.
    virtual void peerAcceptedConnection(const std::string& /*peerID*/, const std::string& /*displayName*/) {}
};
