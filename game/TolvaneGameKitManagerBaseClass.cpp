#include "TolvaneGameKitManagerBaseClass.h"

#include "Log.h"
#include "ProductSettings.h"
#include "Support/GameAppDelegate.h"

#include <algorithm>

TolvaneGameKitManagerBaseClass::TolvaneGameKitManagerBaseClass() = default;

TolvaneGameKitManagerBaseClass::~TolvaneGameKitManagerBaseClass()
{
    if (mPeerPicker_) {
        mPeerPicker_->setDelegate(nullptr);
        mPeerPicker_->dismiss();
    }
    if (mSession_) {
        mSession_->setDelegate(nullptr);
        mSession_->setDataReceiveHandler(nullptr);
        mSession_->close();
    }
}

bool TolvaneGameKitManagerBaseClass::init()
{
    isHost_ = false;
    isJoiningGame_ = false;
    peerIdsRequestingConnection_.clear();
    sessionSettings_ = host::peerSessionSettingsFromEnvironment();
    return true;
}

std::string TolvaneGameKitManagerBaseClass::shownName(const std::string& userName)
{
    return userName == "Me" || userName == "Not Logged In" ? kAnonymousName : userName;
}

std::string TolvaneGameKitManagerBaseClass::nameForPeer(const std::string& peerID) const
{
    return mSession_ ? mSession_->displayNameForPeer(peerID) : std::string();
}

void TolvaneGameKitManagerBaseClass::setupSession()
{
    if (mSession_) endTheSession();
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    displayName_ = shownName(app ? app->currentPlexaUserName() : "Me");
    mSession_ = host::PeerSession::sessionWithID(product::kPeerSessionID, displayName_, sessionSettings_);
    if (!mSession_) return;
    mSession_->setDelegate(this);
    mSession_->setDataReceiveHandler(this);
    mSession_->setAvailable(true);
    sessionState_ = 0;
}

void TolvaneGameKitManagerBaseClass::endTheSession()
{
    // Held until the end: a delegate may end the session from inside one of
    // the session's own callbacks.
    RefPtr<host::PeerSession> session = mSession_;
    if (session) {
        session->disconnectFromAllPeers();
        session->setAvailable(false);
        session->setDataReceiveHandler(nullptr);
        session->setDelegate(nullptr);
        session->close();
    }
    isMultiPlayerActive_ = false;
    isJoiningGame_ = false;
    isHost_ = false;
    sessionDelegate_ = nullptr;
    hudDelegate_ = nullptr;
    gameDelegate_ = nullptr;
    displayName_.clear();
    challengerPeerID_.clear();
    challengerDisplayName_.clear();
    pendingAttempt_.clear();
    mSession_ = nullptr;
    peerIdsRequestingConnection_.clear();
}

void TolvaneGameKitManagerBaseClass::connectToPeer(const std::string& peerID, double timeoutSeconds)
{
    // The player asks someone rather than answer the requests still
    // waiting (one whose prompt went unanswered, or never showed): each is
    // declined, and its sender hears so now, not once it runs out.
    denyWaitingRequests(mSession_.get(), "");
    sessionState_ = 1;
    challengerPeerID_ = peerID;
    pendingAttempt_ = peerID;
    // Kept for the failure's message: the session may have forgotten the
    // other player by the time its request fails.
    pendingAttemptName_ = nameForPeer(peerID);
    if (mSession_) mSession_->connectToPeer(peerID, timeoutSeconds);
}

void TolvaneGameKitManagerBaseClass::cancelConnectToPeer(const std::string& peerID)
{
    if (mSession_) mSession_->cancelConnectToPeer(peerID);
    if (pendingAttempt_ == peerID) pendingAttempt_.clear();
    if (mPeerPicker_) mPeerPicker_->connectionFailed(peerID);
    sessionState_ = 0;
    leaveIdleUnlessPending();
}

// 1 while a request waits for an answer or our own attempt is under way.
void TolvaneGameKitManagerBaseClass::leaveIdleUnlessPending()
{
    if (sessionState_ == 2) return;
    sessionState_ = peerIdsRequestingConnection_.empty() && pendingAttempt_.empty() ? 0 : 1;
}

bool TolvaneGameKitManagerBaseClass::acceptConnection()
{
    if (peerIdsRequestingConnection_.empty() || !mSession_) return false;
    const std::string peerID = peerIdsRequestingConnection_.front();
    peerIdsRequestingConnection_.pop_front();
    // Linked to a racer already (whose acceptance the session may hold
    // still undelivered): this one is denied, and our own link stands.
    if (isLinked()) {
        mSession_->denyConnectionFromPeer(peerID);
        leaveIdleUnlessPending();
        return false;
    }
    if (!pendingAttempt_.empty()) {
        mSession_->cancelConnectToPeer(pendingAttempt_);
        pendingAttempt_.clear();
    }
    isMultiPlayerActive_ = true;
    if (!mSession_->acceptConnectionFromPeer(peerID)) {
        // Withdrawn meanwhile, or our own attempt was accepted just now
        // (its link stands, and the race with it).
        mSession_->denyConnectionFromPeer(peerID);
        isMultiPlayerActive_ = isLinked();
        leaveIdleUnlessPending();
        return false;
    }
    return true;
}

bool TolvaneGameKitManagerBaseClass::isLinked() const
{
    return sessionState_ == 2 || (mSession_ && !mSession_->peersWithConnectionState(host::PeerState::Connected).empty());
}

// A game linked to one racer takes no other: each request still waiting is
// denied (its sender hears it declined), and the lobby's prompt goes with
// them.
void TolvaneGameKitManagerBaseClass::denyWaitingRequests(host::PeerSession* session, const std::string& linkedPeerID)
{
    std::deque<std::string> waiting;
    waiting.swap(peerIdsRequestingConnection_);
    for (const std::string& peerID : waiting)
        if (session && peerID != linkedPeerID) session->denyConnectionFromPeer(peerID);
}

void TolvaneGameKitManagerBaseClass::denyConnection()
{
    if (!peerIdsRequestingConnection_.empty()) {
        const std::string peerID = peerIdsRequestingConnection_.front();
        peerIdsRequestingConnection_.pop_front();
        if (mSession_) mSession_->denyConnectionFromPeer(peerID);
    }
    sessionState_ = 0;
    leaveIdleUnlessPending();
    if (!peerIdsRequestingConnection_.empty() && setupDelegate_) {
        const std::string next = peerIdsRequestingConnection_.front();
        setupDelegate_->peerRequestedConnection(next, nameForPeer(next));
    }
}

std::vector<std::string> TolvaneGameKitManagerBaseClass::getListOfAvailablePeers() const
{
    return mSession_ ? mSession_->peersWithConnectionState(host::PeerState::Available) : std::vector<std::string>{};
}

void TolvaneGameKitManagerBaseClass::didReceiveConnectionRequestFromPeer(host::PeerSession* session,
                                                                        const std::string& peerID)
{
    // A third device while racing is turned away at once.
    if (sessionState_ == 2) {
        if (session) session->denyConnectionFromPeer(peerID);
        return;
    }
    // Both asked each other: the higher peer id gives up its own attempt and
    // answers the other's; the lower keeps its own and ignores this one.
    if (sessionState_ == 1 && peerID == pendingAttempt_ && session) {
        const uint64_t mine = std::stoull(session->peerID());
        const uint64_t theirs = std::strtoull(peerID.c_str(), nullptr, 10);
        if (mine < theirs) return;
        session->cancelConnectToPeer(peerID);
        pendingAttempt_.clear();
    }
    sessionState_ = 1;
    peerIdsRequestingConnection_.push_back(peerID);
    // One prompt at a time, for the oldest request (the one an answer
    // goes to); a later one waits in the queue unseen until it is first.
    if (peerIdsRequestingConnection_.size() == 1 && setupDelegate_)
        setupDelegate_->peerRequestedConnection(peerID, nameForPeer(peerID));
}

void TolvaneGameKitManagerBaseClass::connectionWithPeerFailed(host::PeerSession*, const std::string& peerID, int code)
{
    std::string name = nameForPeer(peerID);
    if (pendingAttempt_ == peerID) {
        if (name.empty()) name = pendingAttemptName_;
        pendingAttempt_.clear();
    }
    if (mPeerPicker_) mPeerPicker_->connectionFailed(peerID);
    sessionState_ = 0;
    leaveIdleUnlessPending();
    if (!setupDelegate_) return;
    // Each way a request ends without a race says why.
    if (code == host::kPeerErrorDeclined)
        setupDelegate_->peerDeniedConnection(name);
    else if (code == host::kPeerErrorTimedOut)
        setupDelegate_->challengeExpired(peerID, name, "did not answer in time.");
    else
        setupDelegate_->challengeExpired(peerID, name, "could not be reached.");
}

void TolvaneGameKitManagerBaseClass::connectionRequestWithdrawn(host::PeerSession*, const std::string& peerID)
{
    auto it = std::find(peerIdsRequestingConnection_.begin(), peerIdsRequestingConnection_.end(), peerID);
    if (it == peerIdsRequestingConnection_.end()) return;   // ignored or already answered
    const bool wasShown = it == peerIdsRequestingConnection_.begin();
    peerIdsRequestingConnection_.erase(it);
    leaveIdleUnlessPending();
    // One still waiting behind the prompt was never seen: it just leaves
    // the queue, and the prompt on screen stays as it is.
    if (!wasShown) return;
    const std::string name = nameForPeer(peerID);
    if (setupDelegate_) setupDelegate_->challengeExpired(peerID, name, "stopped waiting for you.");
    if (!peerIdsRequestingConnection_.empty() && setupDelegate_) {
        const std::string next = peerIdsRequestingConnection_.front();
        setupDelegate_->peerRequestedConnection(next, nameForPeer(next));
    }
}

void TolvaneGameKitManagerBaseClass::didFailWithError(host::PeerSession*, int code)
{
    sessionState_ = 0;
    const std::string name = nameForPeer(challengerPeerID_);
    if (setupDelegate_) {
        if (code == host::kPeerErrorDeclined)
            setupDelegate_->peerDeniedConnection(name);
        else
            setupDelegate_->connectionRequestFailed(name);
    }
    endTheSession();
}

void TolvaneGameKitManagerBaseClass::peerDidChangeState(host::PeerSession* session, const std::string& peerID,
                                                        host::PeerState state)
{
    switch (state) {
    case host::PeerState::Available:
        if (setupDelegate_) setupDelegate_->addAvailableServerToServerList(peerID, nameForPeer(peerID));
        break;
    case host::PeerState::Unavailable:
        if (setupDelegate_) setupDelegate_->removeServerFromServerList(peerID, nameForPeer(peerID));
        break;
    case host::PeerState::Connected:
        sessionState_ = 2;
        if (session) session->setAvailable(false);
        challengerPeerID_ = peerID;
        challengerDisplayName_ = nameForPeer(peerID);
        if (pendingAttempt_ == peerID) pendingAttempt_.clear();
        denyWaitingRequests(session, peerID);
        if (isJoiningGame_ && setupDelegate_) setupDelegate_->peerAcceptedConnection(peerID, challengerDisplayName_);
        // The session stops counting a connected peer as available without
        // saying so (it may have heard the acceptance before the peer's
        // last announcement): the lobby lists what the session has now, and
        // a new session of the same game heard meanwhile is listed once.
        if (setupDelegate_) setupDelegate_->removeServerFromServerList(peerID, challengerDisplayName_);
        break;
    case host::PeerState::Disconnected:
        // The race goes on alone; the log says why the other bike stopped.
        if (peerID == challengerPeerID_)
            CCLog("two-player: the challenger %s disconnected", challengerDisplayName_.c_str());
        sessionState_ = 0;
        if (setupDelegate_) setupDelegate_->removeServerFromServerList(peerID, nameForPeer(peerID));
        challengerPeerID_.clear();
        break;
    default:
        break;
    }
}

void TolvaneGameKitManagerBaseClass::receiveData(const uint8_t*, std::size_t, const std::string&, host::PeerSession*) {}

// Nearby play only (mask 2), with this object hearing the picker.
void TolvaneGameKitManagerBaseClass::showGameKitPeerPickerController()
{
    if (mPeerPicker_ && mPeerPicker_->isVisible()) return;
    mPeerPicker_ = host::PeerPicker::picker();
    mPeerPicker_->setDelegate(this);
    mPeerPicker_->setConnectionTypesMask(host::PeerPicker::kConnectionTypeNearby);
    if (mSession_) mPeerPicker_->setHiddenPeer(mSession_->peerID());
    mPeerPicker_->show();
}

host::PeerSession* TolvaneGameKitManagerBaseClass::peerPickerControllerSessionForConnectionType(host::PeerPicker*, int)
{
    host::PeerSession* session =
        host::PeerSession::sessionWithID(product::kPeerSessionID, displayName_, sessionSettings_);
    if (session) session->setDelegate(this);
    return session;
}

void TolvaneGameKitManagerBaseClass::peerPickerControllerDidSelectConnectionType(host::PeerPicker* picker, int type)
{
    if (type != 1) return;
    if (picker) {
        picker->setDelegate(nullptr);
        picker->dismiss();
    }
    mPeerPicker_ = nullptr;
}

// The session the picker connected becomes this device's; the one it had
// before (the lobby's) is closed.
void TolvaneGameKitManagerBaseClass::peerPickerControllerDidConnectPeer(host::PeerPicker* picker, const std::string&,
                                                                       host::PeerSession* session)
{
    if (session && mSession_ && mSession_.get() != session) {
        mSession_->setDelegate(nullptr);
        mSession_->setDataReceiveHandler(nullptr);
        mSession_->close();
    }
    mSession_ = session;
    if (session) {
        session->setDelegate(this);
        session->setDataReceiveHandler(this);
    }
    if (picker) picker->dismiss();
    mPeerPicker_ = nullptr;
}

void TolvaneGameKitManagerBaseClass::peerPickerControllerDidCancel(host::PeerPicker*) { mPeerPicker_ = nullptr; }
