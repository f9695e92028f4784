#include "TolvaneGameKitManager.h"

#include "EncryptedFileManager.h"
#include "GameConfiguration.h"
#include "HostCrypto.h"
#include "Log.h"
#include "PlistArray.h"
#include "PlistDictionary.h"
#include "PlistValue.h"
#include "ProductSettings.h"
#include "SelectLevelNode.h"
#include "Support/GameAppDelegate.h"

#include <cmath>
#include <cstring>
#include <span>
#include <string_view>

namespace {

std::array<uint8_t, 20> digestOf(const uint8_t* payload, std::size_t size)
{
    const std::string_view salt = product::kPacketDigestString;
    return host::sha1({std::span<const uint8_t>(payload, size),
                       std::span(reinterpret_cast<const uint8_t*>(salt.data()), salt.size())});
}

void writeHeader(uint8_t* packet, const uint8_t* payload, std::size_t size, uint32_t type)
{
    const auto digest = digestOf(payload, size);
    std::memcpy(packet, digest.data(), digest.size());
    packet[20] = uint8_t(type >> 24);
    packet[21] = uint8_t(type >> 16);
    packet[22] = uint8_t(type >> 8);
    packet[23] = uint8_t(type);
}

// A number that the property list holds as a number, finite.
bool finiteNumber(PlistDictionary* d, const char* key, double& out)
{
    PlistValue* v = d->objectForKey(key);
    if (!v || !(v->type() == PlistValue::Type::Integer || v->type() == PlistValue::Type::Real)) return false;
    out = d->doubleForKey(key);
    return std::isfinite(out);
}

bool wholeNumber(PlistDictionary* d, const char* key, int64_t& out)
{
    PlistValue* v = d->objectForKey(key);
    if (!v || v->type() != PlistValue::Type::Integer) return false;
    out = d->int64ForKey(key);
    return true;
}

std::size_t utf8Characters(const std::string& s)
{
    std::size_t n = 0;
    for (char c : s)
        if ((uint8_t(c) & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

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
    playerPositionDataPayloadSize_ = 120;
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
    std::vector<uint8_t> packet(kHeaderSize + size);
    writeHeader(packet.data(), payload, size, type);
    if (size) std::memcpy(packet.data() + kHeaderSize, payload, size);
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
    writeHeader(positionPacket_.data(), positionPacket_.data() + kHeaderSize, playerPositionDataPayloadSize_, 3);
    sendToChallenger(positionPacket_.data(), positionPacket_.size(), false);
}

void TolvaneGameKitManager::sendFinishedRaceWithTime(float seconds)
{
    if (!isMultiPlayerActive_ || challengerPeerID_.empty()) return;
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
    if (peerID != challengerPeerID_ || peerID.empty()) return;
    if (!data || size < kHeaderSize) return (void)drop("short");
    const uint8_t* payload = data + kHeaderSize;
    const std::size_t payloadSize = size - kHeaderSize;
    const uint32_t type = (uint32_t(data[20]) << 24) | (uint32_t(data[21]) << 16) | (uint32_t(data[22]) << 8) | data[23];
    // Sizes before anything is computed or parsed.
    const std::size_t cap = type == 3 ? playerPositionDataPayloadSize_ : type == 28 ? kMaxCustomTrackPayload : kMaxPlistPayload;
    if (payloadSize > cap) return (void)drop("too large");
    const auto digest = digestOf(payload, payloadSize);
    if (std::memcmp(digest.data(), data, digest.size()) != 0) return (void)drop("wrong digest");

    auto parse = [&]() -> PlistDictionary* {
        return EncryptedFileManager::dataToDictionary(std::vector<uint8_t>(payload, payload + payloadSize));
    };
    switch (type) {
    case 1:
    case 28:
        receiveRaceChoice(payload, payloadSize, type);
        break;
    case 2: {
        // The joiner's own message 2 carries the loop; anything else is ignored.
        uint32_t loop = 0;
        if (!isHost_ && payloadSize > 0)
            if (PlistDictionary* d = parse()) {
                int64_t n = 0;
                if (wholeNumber(d, "musicLoopNumber", n) && n >= 1 && n <= 17) loop = uint32_t(n);
            }
        const bool host = isHost_;
        if (gameDelegate_) gameDelegate_->startRace();
        if (host)
            sendReadyToStartRace();
        else if (loop && sessionDelegate_)
            sessionDelegate_->playMusicLoopNumber(loop);
        break;
    }
    case 3:
        if (payloadSize != playerPositionDataPayloadSize_) return (void)drop("position payload size");
        if (sessionDelegate_) sessionDelegate_->recievedData(payload, payloadSize, 3);
        break;
    case 8: {
        PlistDictionary* d = parse();
        if (!d) return (void)drop("finish message does not parse");
        double time = 0;
        if (!finiteNumber(d, "trackTime", time) || time < 0) return (void)drop("finish time");
        PlistValue* nameValue = d->objectForKey("userName");
        if (!nameValue || nameValue->type() != PlistValue::Type::String) return (void)drop("finish name");
        const std::string name = d->stringForKey("userName");
        if (!host::isValidUTF8(reinterpret_cast<const uint8_t*>(name.data()), name.size()) ||
            utf8Characters(name) > kMaxUserNameCharacters ||
            std::any_of(name.begin(), name.end(), [](char c) { return uint8_t(c) < 0x20 || c == 0x7f; }))
            return (void)drop("finish name");
        if (hudDelegate_) hudDelegate_->updateScoreBoardWithTime(float(time), shownName(name));
        break;
    }
    case 25: {
        PlistDictionary* d = parse();
        if (!d) return (void)drop("crash message does not parse");
        double v[5];
        const char* keys[5] = {"px", "py", "vx", "vy", "angle"};
        for (int i = 0; i < 5; ++i)
            if (!finiteNumber(d, keys[i], v[i]) || std::fabs(v[i]) > 3.0e38) return (void)drop("crash values");
        if (sessionDelegate_)
            sessionDelegate_->player2CrashedWithPosition(CGPointMake(float(v[0]), float(v[1])),
                                                         CGPointMake(float(v[2]), float(v[3])), float(v[4]));
        break;
    }
    case 26:
    case 27:
        if (hudDelegate_) hudDelegate_->peerPlayerRequestingSetPauseGame(type == 26);
        break;
    default:
        drop("unknown type");
        break;
    }
}

void TolvaneGameKitManager::receiveRaceChoice(const uint8_t* payload, std::size_t size, uint32_t type)
{
    if (isHost_ || !isJoiningGame_) return (void)drop("race choice on a host");
    PlistDictionary* d = EncryptedFileManager::dataToDictionary(std::vector<uint8_t>(payload, payload + size));
    if (!d) return (void)drop("race choice does not parse");
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    if (app && app->isPlaying()) return;
    int64_t terrain = 0, level = 0;
    if (!wholeNumber(d, "terrainNumber", terrain) || !wholeNumber(d, "levelNumber", level)) return (void)drop("race choice");
    if (type == 1 ? (terrain < 0 || terrain > 2) : terrain != 3) return (void)drop("race choice terrain");
    PlistArray* counts = cfgArray(app ? app->levelStructureConfig() : nullptr, "levelsPerTerrain");
    const int64_t count = counts && std::size_t(terrain) < counts->count() ? counts->intAtIndex(std::size_t(terrain)) : 0;
    if (level < 0 || level >= count) return (void)drop("race choice level");
    if (type == 28) {
        PlistValue* file = d->objectForKey("levelConfigFile");
        if (!file || file->type() != PlistValue::Type::Data || file->dataValue().empty())
            return (void)drop("custom track missing");
        // An old track from an earlier peer must never be raced instead.
        EncryptedFileManager::deleteFileFromAAAFolder("tmp_0");
        if (!EncryptedFileManager::writeRawData(file->dataValue(), "tmp_0")) {
            CCLog("Failed to write tmp_0 to aaa folder");
            return;
        }
        CCLog("File:%s written to aaa", "tmp_0");
        level += 100;
    }
    SelectLevelNode::setTerrain(unsigned(terrain));
    SelectLevelNode::setLevel(unsigned(level));
    loadRaceScene();
}

void TolvaneGameKitManager::loadRaceScene() {}
