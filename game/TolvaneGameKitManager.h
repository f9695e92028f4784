#pragma once

#include "TolvaneGameKitManagerBaseClass.h"

#include <array>
#include <set>

// The race messages over the peer session. A packet is a 20-byte digest of
// the payload (with the digest string both peers hold), the message type as
// 4 bytes big-endian, then the payload. Every received packet is checked
// before it acts: the digest is no defence (its string ships in every copy),
// so sizes, roles and values are.
class TolvaneGameKitManager : public TolvaneGameKitManagerBaseClass {
public:
    static TolvaneGameKitManager* create();   // autoreleased
    bool init() override;

    static constexpr std::size_t kHeaderSize = 24;
    static constexpr std::size_t kMaxCustomTrackPayload = 256 * 1024;   // type 28
    static constexpr std::size_t kMaxPlistPayload = 16 * 1024;          // other property lists
    static constexpr std::size_t kMaxUserNameCharacters = 32;

    uint32_t playerPositionDataPayloadSize() const { return playerPositionDataPayloadSize_; }

    void joinGameByConnectingToPeer(const std::string& peerID);
    void hostGame() override;

    // Builds and sends one packet; `peers` null sends to every connected peer.
    void sendPacket(const uint8_t* payload, std::size_t size, uint32_t type, const std::vector<std::string>* peers,
                    bool reliable);
    void sendGetReadyToStartRace();
    void sendReadyToStartRace();
    // Exactly playerPositionDataPayloadSize bytes; built in a reused buffer.
    void sendDataToPeer(const uint8_t* positions);
    void sendFinishedRaceWithTime(float seconds);
    void sendRaceHasMaximumPlayersToPeerID(const std::string& peerID);
    void sendPlayer2CrashedWithPosition(CGPoint position, CGPoint velocity, float angle);
    void sendSetGamePaused(bool paused);

    void receiveData(const uint8_t* data, std::size_t size, const std::string& peerID, host::PeerSession* session) override;

protected:
    // The director fades to the loading scene for the race (the front end's
    // loading scene and the race scene fill this in).
    virtual void loadRaceScene();

private:
    bool drop(const char* reason);
    void receiveRaceChoice(const uint8_t* payload, std::size_t size, uint32_t type);
    bool sendToChallenger(const uint8_t* packet, std::size_t size, bool reliable);

    uint32_t playerPositionDataPayloadSize_ = 120;
    std::array<uint8_t, kHeaderSize + 120> positionPacket_{};
    std::set<std::string> dropsLogged_;
};
