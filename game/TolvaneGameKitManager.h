#pragma once

#include "PeerPacket.h"
#include "TolvaneGameKitManagerBaseClass.h"

#include <array>
#include <set>

// The race messages over the peer session (the packet layout and its checks
// are in PeerPacket.h): the senders, and the receipt that hands each checked
// message to the HUD, the vehicle or the gameplay layer.
class TolvaneGameKitManager : public TolvaneGameKitManagerBaseClass {
public:
    static TolvaneGameKitManager* create();   // autoreleased
    bool init() override;

    static constexpr std::size_t kHeaderSize = peerpacket::kHeaderSize;

    uint32_t playerPositionDataPayloadSize() const { return playerPositionDataPayloadSize_; }

    void joinGameByConnectingToPeer(const std::string& peerID);
    void hostGame() override;

    // Builds and sends one packet; `peers` null sends to every connected peer
    // (a test may record the packets instead).
    virtual void sendPacket(const uint8_t* payload, std::size_t size, uint32_t type,
                            const std::vector<std::string>* peers, bool reliable);
    void sendGetReadyToStartRace();
    void sendReadyToStartRace();
    // Exactly playerPositionDataPayloadSize bytes; built in a reused buffer.
    virtual void sendDataToPeer(const uint8_t* positions);
    void sendFinishedRaceWithTime(float seconds);
    void sendRaceHasMaximumPlayersToPeerID(const std::string& peerID);
    void sendPlayer2CrashedWithPosition(CGPoint position, CGPoint velocity, float angle);
    void sendSetGamePaused(bool paused);

    void receiveData(const uint8_t* data, std::size_t size, const std::string& peerID, host::PeerSession* session) override;
    // The challenger leaving before the start lights sends this device back
    // to the lobby with an alert; after them the race goes on alone.
    void peerDidChangeState(host::PeerSession* session, const std::string& peerID, host::PeerState state) override;
    void endTheSession() override;
    // The game leaves the foreground: the session ends, and the other game
    // hears this one leave. A challenge taken beyond the lobby (a track being
    // chosen or loaded, the other player awaited) can then never start, so
    // this side goes back to the lobby, as the other does, once the game is
    // active again: comeBackToTheForeground() says whether it did. A race
    // under way goes on alone, and a lobby showing starts afresh by itself.
    void endTheSessionOnLeavingTheForeground();
    bool comeBackToTheForeground();
    // Whether the start lights of this session's race have begun.
    bool raceStarted() const { return raceStarted_; }
    // The race shows again after a scene over it: the other player's start
    // or resume that came meanwhile takes effect now.
    void raceShownAgain();

protected:
    // The director fades to the loading scene for the chosen race (a test
    // may stand in for the scene change).
    virtual void loadRaceScene();
    // The alert with `message`, and the fade to the lobby (a test may stand
    // in for both).
    virtual void backToLobby(const std::string& message);

    // Whether a scene (the options screen, the scores board) is over this
    // side's race.
    virtual bool raceCovered() const;

private:
    bool drop(const char* reason);
    void startTheRace(uint32_t musicLoopNumber);
    void receiveRaceChoice(const peerpacket::Message& m);
    bool sendToChallenger(const uint8_t* packet, std::size_t size, bool reliable);

    uint32_t playerPositionDataPayloadSize_ = 120;
    std::array<uint8_t, kHeaderSize + 120> positionPacket_{};
    std::set<std::string> dropsLogged_;
    peerpacket::Receiver receiver_;
    bool raceStarted_ = false;
    // A challenge beyond the lobby was ended by leaving the foreground.
    bool challengeLostInTheBackground_ = false;
    // This challenge's race choice: sent (host), taken and loading (joiner).
    bool raceChoiceSent_ = false;
    bool raceChoiceTaken_ = false;
    // The other player's finish, which comes once a race, was taken.
    bool challengerFinishTaken_ = false;
    // The other player's start (with its music) and resume, held while a
    // scene is over the race.
    bool heldStart_ = false;
    uint32_t heldMusicLoopNumber_ = 0;
    bool heldResume_ = false;
};
