#pragma once

// The session manager's packets in tests: a manager that keeps what it
// would send, and packets as the other device sends them.

#include "EncryptedFileManager.h"
#include "PeerPacket.h"
#include "PlistDictionary.h"
#include "RefPtr.h"
#include "Support/GameAppDelegate.h"
#include "TolvaneGameKitManager.h"

#include <cstdint>
#include <string>
#include <vector>

namespace peertest {

// Keeps the packets the session manager would send, whole, instead of
// sending them.
class PacketRecordingManager : public TolvaneGameKitManager {
public:
    std::vector<std::vector<uint8_t>> sent;
    void sendPacket(const uint8_t* payload, std::size_t size, uint32_t type, const std::vector<std::string>*,
                    bool) override
    {
        std::vector<uint8_t> packet(kHeaderSize);
        if (size) packet.insert(packet.end(), payload, payload + size);
        peerpacket::writeHeader(packet.data(), payload, size, type);
        sent.push_back(std::move(packet));
    }
    std::vector<peerpacket::Message> sentOfType(uint32_t type) const
    {
        std::vector<peerpacket::Message> out;
        peerpacket::Receiver receiver;
        for (const auto& p : sent)
            if (auto m = peerpacket::read(p.data(), p.size(), receiver); m && m->type == type) out.push_back(*m);
        return out;
    }
};

// The application's session manager for a two-player race this device hosts
// against peer "7".
inline RefPtr<PacketRecordingManager> hostTwoPlayerRace(GameAppDelegate* app)
{
    RefPtr<PacketRecordingManager> manager =
        made<PacketRecordingManager>([](PacketRecordingManager* m) { return m->init(); });
    app->setTolvaneGameKitManager(manager);
    manager->setIsMultiPlayerActive(true);
    manager->setIsHost(true);
    manager->setChallengerPeerID("7");
    return manager;
}

// A message of `type` with the property list `d`, as the other device sends it.
inline std::vector<uint8_t> packetFromTheOtherDevice(uint32_t type, PlistDictionary* d)
{
    const std::vector<uint8_t> payload = *EncryptedFileManager::dictionaryToData(d);
    std::vector<uint8_t> packet(TolvaneGameKitManager::kHeaderSize);
    packet.insert(packet.end(), payload.begin(), payload.end());
    peerpacket::writeHeader(packet.data(), payload.data(), payload.size(), type);
    return packet;
}

}  // namespace peertest
