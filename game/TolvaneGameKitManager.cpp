#include "TolvaneGameKitManager.h"

#include "AlertView.h"
#include "EncryptedFileManager.h"
#include "FrontendSupport.h"
#include "PeerPacket.h"
#include "GameConfiguration.h"
#include "Log.h"
#include "PlistArray.h"
#include "PlistDictionary.h"
#include "SelectLevelNode.h"
#include "Support/GameAppDelegate.h"

#include <cstring>


TolvaneGameKitManager* TolvaneGameKitManager::create()
{
    auto* manager = new TolvaneGameKitManager;
    manager->init();
    manager->autorelease();
    return manager;
}

bool TolvaneGameKitManager::init()
{
    TolvaneGameKitManagerBaseClass::init();
    isMultiPlayerActive_ = false;
    playerPositionDataPayloadSize_ = peerpacket::kPositionPayloadSize;
    // The transport refuses anything larger than the largest packet.
    sessionSettings_.maximumMessageSize = peerpacket::kMaxPacketSize;
    return true;
}

void TolvaneGameKitManager::joinGameByConnectingToPeer(const std::string& peerID)
{
    isMultiPlayerActive_ = true;
    isJoiningGame_ = true;
    connectToPeer(peerID, 10);
}

void TolvaneGameKitManager::hostGame() { TolvaneGameKitManagerBaseClass::hostGame(); }

bool TolvaneGameKitManager::drop(const char* reason)
{
    if (dropsLogged_.size() < 64 && dropsLogged_.insert(reason).second) CCLog("peer packet dropped: %s", reason);
    return false;
}

// ---- Sending

void TolvaneGameKitManager::sendPacket(const uint8_t* payload, std::size_t size, uint32_t type,
                                       const std::vector<std::string>* peers, bool reliable)
{
    // The receiver refuses anything larger unread, so it is not sent at all
    // (a custom track grown past the cap is the only way to get there).
    if (size > peerpacket::kMaxPacketSize - kHeaderSize) {
        CCLog("peer packet not sent: type %u payload of %zu bytes is over the limit", type, size);
        return;
    }
    // Header, then the payload appended (a copy into a buffer sized by the
    // sum trips the optimiser's bounds warning).
    std::vector<uint8_t> packet(kHeaderSize);
    if (size) packet.insert(packet.end(), payload, payload + size);
    peerpacket::writeHeader(packet.data(), payload, size, type);
    if (mSession_) mSession_->sendData(packet.data(), packet.size(), peers, reliable);
}

bool TolvaneGameKitManager::sendToChallenger(const uint8_t* packet, std::size_t size, bool reliable)
{
    if (!isMultiPlayerActive_ || challengerPeerID_.empty() || !mSession_) return false;
    return mSession_->sendDataToPeer(packet, size, challengerPeerID_, reliable);
}

namespace {
std::vector<uint8_t> plistBytes(PlistDictionary* d)
{
    auto bytes = EncryptedFileManager::dictionaryToData(d);
    return bytes ? *bytes : std::vector<uint8_t>{};
}
}  // namespace

void TolvaneGameKitManager::sendGetReadyToStartRace()
{
    if (!isMultiPlayerActive_ || challengerPeerID_.empty()) return;
    // One choice per challenge: the other device loads the first it gets.
    if (raceChoiceSent_) {
        CCLog("two-player: the race choice was sent already; not sent again");
        return;
    }
    raceChoiceSent_ = true;
    if (mSession_) mSession_->setAvailable(false);
    const unsigned terrain = SelectLevelNode::getTerrainNumber();
    const unsigned level = SelectLevelNode::getLevelNumber();
    PlistDictionary* d = PlistDictionary::dictionary();
    d->setInteger(terrain, "terrainNumber");
    d->setInteger(level, "levelNumber");
    uint32_t type = 1;
    if (terrain == 3) {
        type = 28;
        char name[32];
        std::snprintf(name, sizeof name, "%u_%u", terrain, level);
        if (auto track = EncryptedFileManager::readDataFromFile(name)) d->setData(*track, "levelConfigFile");
    }
    const auto payload = plistBytes(d);
    const std::vector<std::string> to{challengerPeerID_};
    sendPacket(payload.data(), payload.size(), type, &to, true);
}

void TolvaneGameKitManager::sendReadyToStartRace()
{
    if (!isMultiPlayerActive_ || challengerPeerID_.empty()) return;
    std::vector<uint8_t> payload;
    if (isHost_) {
        const auto loop = uint32_t(GameAppDelegate::getRandWithMin(1, 17));
        if (sessionDelegate_) sessionDelegate_->playMusicLoopNumber(loop);
        PlistDictionary* d = PlistDictionary::dictionary();
        d->setInteger(loop, "musicLoopNumber");
        payload = plistBytes(d);
    }
    const std::vector<std::string> to{challengerPeerID_};
    sendPacket(payload.data(), payload.size(), 2, &to, true);
}

void TolvaneGameKitManager::sendDataToPeer(const uint8_t* positions)
{
    if (!positions || !isMultiPlayerActive_ || challengerPeerID_.empty()) return;
    // Every second frame: the packet is built in place, nothing allocated.
    std::memcpy(positionPacket_.data() + kHeaderSize, positions, playerPositionDataPayloadSize_);
    peerpacket::writeHeader(positionPacket_.data(), positionPacket_.data() + kHeaderSize, playerPositionDataPayloadSize_, 3);
    sendToChallenger(positionPacket_.data(), positionPacket_.size(), false);
}

void TolvaneGameKitManager::sendFinishedRaceWithTime(float seconds)
{
    if (!isMultiPlayerActive_ || challengerPeerID_.empty()) return;
    CCLog("two-player: finished the race in %.2f s", seconds);
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    std::string name = app ? app->currentPlexaUserName() : "Me";
    if (name == "Me") name = kAnonymousName;
    PlistDictionary* d = PlistDictionary::dictionary();
    d->setReal(seconds, "trackTime");
    d->setString(name, "userName");
    const auto payload = plistBytes(d);
    const std::vector<std::string> to{challengerPeerID_};
    sendPacket(payload.data(), payload.size(), 8, &to, true);
}

void TolvaneGameKitManager::sendRaceHasMaximumPlayersToPeerID(const std::string& peerID)
{
    if (!isMultiPlayerActive_ || peerID.empty()) return;
    const std::vector<std::string> to{peerID};
    sendPacket(nullptr, 0, 24, &to, true);
}

void TolvaneGameKitManager::sendPlayer2CrashedWithPosition(CGPoint position, CGPoint velocity, float angle)
{
    if (!isMultiPlayerActive_ || challengerPeerID_.empty()) return;
    PlistDictionary* d = PlistDictionary::dictionary();
    d->setReal(position.x, "px");
    d->setReal(position.y, "py");
    d->setReal(velocity.x, "vx");
    d->setReal(velocity.y, "vy");
    d->setReal(angle, "angle");
    const auto payload = plistBytes(d);
    const std::vector<std::string> to{challengerPeerID_};
    sendPacket(payload.data(), payload.size(), 25, &to, true);
}

void TolvaneGameKitManager::sendSetGamePaused(bool paused)
{
    if (!isMultiPlayerActive_ || challengerPeerID_.empty()) return;
    const std::vector<std::string> to{challengerPeerID_};
    sendPacket(nullptr, 0, paused ? 26 : 27, &to, true);
}

// ---- Receiving

void TolvaneGameKitManager::receiveData(const uint8_t* data, std::size_t size, const std::string& peerID,
                                        host::PeerSession*)
{
    if (!isMultiPlayerActive_) return;
    if (peerID.empty() || peerID != challengerPeerID_) return;
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    // Reused: the position stream arrives every second frame.
    receiver_.isHost = isHost_;
    receiver_.isJoiningGame = isJoiningGame_;
    receiver_.levelsPerTerrain.clear();
    if (PlistArray* counts = cfgArray(app ? app->levelStructureConfig() : nullptr, "levelsPerTerrain"))
        for (std::size_t i = 0; i < counts->count(); ++i) receiver_.levelsPerTerrain.push_back(counts->intAtIndex(i));
    const char* reason = nullptr;
    const auto m = peerpacket::read(data, size, receiver_, &reason);
    if (!m) return (void)drop(reason);

    switch (m->type) {
    case peerpacket::kGetReadyToStartRace:
    case peerpacket::kGetReadyToStartCustomRace:
        receiveRaceChoice(*m);
        break;
    case peerpacket::kReadyToStartRace:
        // The host hears the challenger arrive, the joiner the host's go:
        // once a race, which has no restart. A repeat would start the lights
        // again (and the host would answer each one).
        if (raceStarted_ || heldStart_) return (void)drop("a second start from the other player");
        if (raceCovered()) {
            heldStart_ = true;
            heldMusicLoopNumber_ = m->musicLoopNumber;
            CCLog("two-player: the start waits until the race shows again");
        } else {
            startTheRace(m->musicLoopNumber);
        }
        break;
    case peerpacket::kPositions:
        if (sessionDelegate_) sessionDelegate_->recievedData(m->positions, peerpacket::kPositionPayloadSize, 3);
        break;
    case peerpacket::kFinishedRace:
        // Sent once, as the other player crosses the line: a repeat would
        // take another place on the board (and draw every name again).
        if (challengerFinishTaken_) return (void)drop("a second finish from the other player");
        challengerFinishTaken_ = true;
        if (hudDelegate_) hudDelegate_->peerPlayerFinishedRaceWithTime(m->trackTime, shownName(m->userName));
        break;
    case peerpacket::kPlayer2Crashed:
        if (sessionDelegate_) sessionDelegate_->player2CrashedWithPosition(m->position, m->velocity, m->angle);
        break;
    case peerpacket::kPause:
        // A later pause undoes a resume still waiting (the race is paused
        // under the scene over it).
        heldResume_ = false;
        if (hudDelegate_) hudDelegate_->peerPlayerRequestingSetPauseGame(true);
        break;
    case peerpacket::kResume:
        if (raceCovered())
            heldResume_ = true;
        else if (hudDelegate_)
            hudDelegate_->peerPlayerRequestingSetPauseGame(false);
        break;
    default:
        break;
    }
}

void TolvaneGameKitManager::startTheRace(uint32_t musicLoopNumber)
{
    const bool host = isHost_;
    raceStarted_ = true;
    CCLog("two-player: the start lights begin");
    if (gameDelegate_) gameDelegate_->startRace();
    if (host)
        sendReadyToStartRace();
    else if (musicLoopNumber && sessionDelegate_)
        sessionDelegate_->playMusicLoopNumber(musicLoopNumber);
}

// Nothing of the race runs under the options screen or the scores board:
// the other player's start and resume wait for it to show again.
bool TolvaneGameKitManager::raceCovered() const
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    return app && app->isRaceCovered();
}

void TolvaneGameKitManager::raceShownAgain()
{
    // The start first: a resume then runs the lights it scheduled.
    if (heldStart_) {
        heldStart_ = false;
        startTheRace(heldMusicLoopNumber_);
    }
    if (heldResume_) {
        heldResume_ = false;
        if (hudDelegate_) hudDelegate_->peerPlayerRequestingSetPauseGame(false);
    }
}

void TolvaneGameKitManager::receiveRaceChoice(const peerpacket::Message& m)
{
    // A race or the track builder is already running.
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    if (app && app->isPlaying()) return;
    // A second choice while the first loads would replace the loading race
    // with another, whose start the host never sends: the first one stands
    // (and its track file is left as it was written).
    if (raceChoiceTaken_) {
        CCLog("two-player: a second race choice ignored; the first one is loading");
        return;
    }
    raceChoiceTaken_ = true;
    unsigned level = m.level;
    if (m.type == peerpacket::kGetReadyToStartCustomRace) {
        // An old track from an earlier peer must never be raced instead.
        EncryptedFileManager::deleteFileFromAAAFolder("tmp_0");
        if (m.trackFile.empty())
            CCLog("two-player: the race choice came without its track file");
        else if (!EncryptedFileManager::writeRawData(m.trackFile, "tmp_0"))
            CCLog("Failed to write tmp_0 to aaa folder");
        else
            CCLog("File:%s written to aaa", "tmp_0");
        // Loaded either way: the loading scene refuses a track that is not
        // there or cannot be read, and both devices go back to the lobby
        // instead of this one waiting here for good.
        level += 100;   // the level loader reads "tmp_0" for 100 and above
    }
    SelectLevelNode::setTerrain(m.terrain);
    SelectLevelNode::setLevel(level);
    loadRaceScene();
}

// The joiner leaves the lobby for the chosen track through the loading scene.
void TolvaneGameKitManager::loadRaceScene() { frontend::raceToLoadingScene(); }

void TolvaneGameKitManager::endTheSession()
{
    TolvaneGameKitManagerBaseClass::endTheSession();
    raceStarted_ = false;
    raceChoiceSent_ = false;
    raceChoiceTaken_ = false;
    challengerFinishTaken_ = false;
    heldStart_ = heldResume_ = false;
}

void TolvaneGameKitManager::endTheSessionOnLeavingTheForeground()
{
    if (isMultiPlayerActive_ && !raceStarted_ && !tolvaneGameKitManagerSetupDelegate())
        challengeLostInTheBackground_ = true;
    endTheSession();
}

bool TolvaneGameKitManager::comeBackToTheForeground()
{
    if (!challengeLostInTheBackground_) return false;
    challengeLostInTheBackground_ = false;
    CCLog("two-player: the session ended while the game was not active; back to the lobby");
    backToLobby("The connection ended while the game was in the background.");
    return true;
}

void TolvaneGameKitManager::peerDidChangeState(host::PeerSession* session, const std::string& peerID,
                                               host::PeerState state)
{
    const bool challengerLeft = state == host::PeerState::Disconnected && isMultiPlayerActive_ &&
                                !challengerPeerID_.empty() && peerID == challengerPeerID_;
    const std::string name = challengerDisplayName_;
    // Read first: the lobby may end the session from inside the call below.
    const bool started = raceStarted_;
    // A new challenge: its race is still to be chosen.
    if (state == host::PeerState::Connected) raceChoiceSent_ = raceChoiceTaken_ = challengerFinishTaken_ = false;
    TolvaneGameKitManagerBaseClass::peerDidChangeState(session, peerID, state);
    // Once the lights have started the race goes on alone. Before that
    // (choosing, loading, or waiting for the other to load, which the other
    // gave up, say on a track it could not read) nothing would ever start it:
    // back to the lobby, with a word.
    if (challengerLeft && !started) {
        CCLog("two-player: %s left before the start; back to the lobby", name.c_str());
        backToLobby(name.empty() ? "The other player left before the start." : name + " left before the start.");
    }
}

void TolvaneGameKitManager::backToLobby(const std::string& message)
{
    if (host::AlertView* alert = host::AlertView::alertWithTitle("Race Cancelled", message, nullptr, "", {"Ok"}))
        alert->show();
    frontend::replaceSceneWithFade(frontend::lobbyScene(), frontend::kFadeSeconds);
}
