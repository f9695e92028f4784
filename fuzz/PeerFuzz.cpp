// The readers of what another device sends over the network.
//
// fuzz_peer_packet: a race message. The input is a role byte (bit 0: host,
// bit 1: joiner), the message type (4 bytes, big-endian) and the payload;
// the harness adds the payload's valid digest, so the checks behind it are
// reached. The input itself also goes in as a whole packet, as sent.
//
// fuzz_peer_announce (PEER_FUZZ_ANNOUNCE): a discovery announcement. What
// decodes must encode back to the same bytes.
#include "Log.h"
#include "PeerSession.h"
#include "ReleasePool.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifndef PEER_FUZZ_ANNOUNCE
#include "PeerPacket.h"
#endif

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setLogHook([](const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
#ifdef PEER_FUZZ_ANNOUNCE
    if (auto a = host::decodePeerAnnouncement(data, size)) {
        const auto again = host::encodePeerAnnouncement(*a);
        if (size != again.size() || std::memcmp(again.data(), data, size) != 0) std::abort();
    }
#else
    if (size < 5) return 0;
    peerpacket::Receiver receiver;
    receiver.isHost = data[0] & 1;
    receiver.isJoiningGame = data[0] & 2;
    receiver.levelsPerTerrain = {10, 10, 10, 10};
    const uint32_t type = (uint32_t(data[1]) << 24) | (uint32_t(data[2]) << 16) | (uint32_t(data[3]) << 8) | data[4];
    std::vector<uint8_t> packet(peerpacket::kHeaderSize + size - 5);
    std::memcpy(packet.data() + peerpacket::kHeaderSize, data + 5, size - 5);
    peerpacket::writeHeader(packet.data(), packet.data() + peerpacket::kHeaderSize, size - 5, type);
    if (auto m = peerpacket::read(packet.data(), packet.size(), receiver)) {
        if (m->type == peerpacket::kPositions && m->positions != packet.data() + peerpacket::kHeaderSize) std::abort();
        if (m->type == peerpacket::kGetReadyToStartRace && m->terrain > 2) std::abort();
    }
    peerpacket::read(data, size, receiver);
    ReleasePool::drain();
#endif
    return 0;
}
