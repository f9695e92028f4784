#pragma once

#include "Object.h"
#include "PeerPicker.h"
#include "PeerSession.h"
#include "RefPtr.h"
#include "TolvaneGameKitManagerDelegates.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// The two-peer session: opens and ends it, keeps the peers that can be
// joined and the connection requests, connects, accepts and denies, and tells
// the lobby, HUD, vehicle and gameplay layer what happens. Everything runs on
// the main run loop; the session delivers its callbacks there.
class TolvaneGameKitManagerBaseClass : public Object,
                                       public host::PeerSessionDelegate,
                                       public host::PeerDataHandler,
                                       public host::PeerPickerDelegate {
public:
    TolvaneGameKitManagerBaseClass();
    ~TolvaneGameKitManagerBaseClass() override;
    virtual bool init();

    // "Me" and "Not Logged In" are shown to others as this.
    static constexpr const char* kAnonymousName = "Anonymous Challenger";
    static std::string shownName(const std::string& userName);

    void setupSession();
    virtual void endTheSession();
    void connectToPeer(const std::string& peerID, double timeoutSeconds);
    void cancelConnectToPeer(const std::string& peerID);
    // Accepts the oldest queued request, which leaves the queue; this
    // device's own pending attempt is cancelled. False when nothing was
    // accepted (no request, or it was withdrawn meanwhile); a request that
    // comes while this device is linked to a racer is denied instead.
    bool acceptConnection();
    void denyConnection();
    std::vector<std::string> getListOfAvailablePeers() const;
    virtual void hostGame() {}
    void joinGame() {}
    void disconnectFromAllPeers() {}
    // The picker of nearby peers over the scene (nothing in the game opens
    // it); its Cancel leaves everything under it as it was.
    void showGameKitPeerPickerController();

    // Session callbacks.
    void didReceiveConnectionRequestFromPeer(host::PeerSession* session, const std::string& peerID) override;
    void connectionWithPeerFailed(host::PeerSession* session, const std::string& peerID, int code) override;
    void connectionRequestWithdrawn(host::PeerSession* session, const std::string& peerID) override;
    void didFailWithError(host::PeerSession* session, int code) override;
    void peerDidChangeState(host::PeerSession* session, const std::string& peerID, host::PeerState state) override;
    // Session data: nothing in the base class.
    void receiveData(const uint8_t* data, std::size_t size, const std::string& peerID, host::PeerSession* session) override;

    // Peer-picker callbacks.
    host::PeerSession* peerPickerControllerSessionForConnectionType(host::PeerPicker* picker, int type) override;
    void peerPickerControllerDidSelectConnectionType(host::PeerPicker* picker, int type) override;
    void peerPickerControllerDidConnectPeer(host::PeerPicker* picker, const std::string& peerID,
                                            host::PeerSession* session) override;
    void peerPickerControllerDidCancel(host::PeerPicker* picker) override;

    // Accessors.
    host::PeerSession* mSession() const { return mSession_.get(); }
    void setMSession(host::PeerSession* session) { mSession_ = session; }
    host::PeerPicker* mPeerPicker() const { return mPeerPicker_.get(); }
    void setMPeerPicker(host::PeerPicker* picker) { mPeerPicker_ = picker; }
    TolvaneGameKitManagerSessionDelegate* tolvaneGameKitManagerSessionDelegate() const { return sessionDelegate_; }
    void setTolvaneGameKitManagerSessionDelegate(TolvaneGameKitManagerSessionDelegate* d) { sessionDelegate_ = d; }
    TolvaneGameKitManagerSetupDelegate* tolvaneGameKitManagerSetupDelegate() const { return setupDelegate_; }
    void setTolvaneGameKitManagerSetupDelegate(TolvaneGameKitManagerSetupDelegate* d) { setupDelegate_ = d; }
    TolvaneGameKitManagerHudDelegate* tolvaneGameKitManagerHudDelegate() const { return hudDelegate_; }
    void setTolvaneGameKitManagerHudDelegate(TolvaneGameKitManagerHudDelegate* d) { hudDelegate_ = d; }
    TolvaneGameKitManagerGameDelegate* tolvaneGameKitManagerGameDelegate() const { return gameDelegate_; }
    void setTolvaneGameKitManagerGameDelegate(TolvaneGameKitManagerGameDelegate* d) { gameDelegate_ = d; }
    bool isHost() const { return isHost_; }
    void setIsHost(bool v) { isHost_ = v; }
    bool isJoiningGame() const { return isJoiningGame_; }
    void setIsJoiningGame(bool v) { isJoiningGame_ = v; }
    bool isMultiPlayerActive() const { return isMultiPlayerActive_; }
    void setIsMultiPlayerActive(bool v) { isMultiPlayerActive_ = v; }
    const std::string& challengerPeerID() const { return challengerPeerID_; }
    void setChallengerPeerID(const std::string& id) { challengerPeerID_ = id; }
    const std::string& challengerDisplayName() const { return challengerDisplayName_; }
    void setChallengerDisplayName(const std::string& name) { challengerDisplayName_ = name; }
    const std::string& displayName() const { return displayName_; }
    void setDisplayName(const std::string& name) { displayName_ = name; }
    const std::deque<std::string>& peerIdsRequestingConnection() const { return peerIdsRequestingConnection_; }
    void setPeerIdsRequestingConnection(const std::deque<std::string>& q) { peerIdsRequestingConnection_ = q; }
    int32_t sessionState() const { return sessionState_; }
    // Our own request under way, or linked to a racer: this game asks nobody
    // else meanwhile. (Requests from others waiting for an answer do not
    // count: asking someone declines them.)
    bool isChallenging() const { return sessionState_ == 2 || !pendingAttempt_.empty(); }
    void setSessionState(int32_t state) { sessionState_ = state; }

    // Where the session listens and advertises (default: the environment's
    // SKARVEL_PEER_PORT and SKARVEL_PEER_LAN).
    void setSessionSettings(const host::PeerSessionSettings& s) { sessionSettings_ = s; }
    const host::PeerSessionSettings& sessionSettings() const { return sessionSettings_; }

protected:
    std::string nameForPeer(const std::string& peerID) const;
    void leaveIdleUnlessPending();
    bool isLinked() const;
    void denyWaitingRequests(host::PeerSession* session, const std::string& linkedPeerID);

    RefPtr<host::PeerPicker> mPeerPicker_;
    RefPtr<host::PeerSession> mSession_;
    TolvaneGameKitManagerSessionDelegate* sessionDelegate_ = nullptr;
    TolvaneGameKitManagerSetupDelegate* setupDelegate_ = nullptr;
    TolvaneGameKitManagerHudDelegate* hudDelegate_ = nullptr;
    TolvaneGameKitManagerGameDelegate* gameDelegate_ = nullptr;
    bool isHost_ = false;
    bool isJoiningGame_ = false;
    bool isMultiPlayerActive_ = false;
    std::string challengerPeerID_;
    std::string challengerDisplayName_;
    std::string displayName_;
    std::deque<std::string> peerIdsRequestingConnection_;
    int32_t sessionState_ = 0;

    // Our own request under way (connectToPeer until connected, failed or cancelled).
    std::string pendingAttempt_;
    std::string pendingAttemptName_;
    host::PeerSessionSettings sessionSettings_;
};
