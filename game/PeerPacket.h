#pragma once

#include "CGGeometry.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One race message between the two devices: a 20-byte SHA-1 digest of the
// payload followed by the digest string both peers hold, the message type
// as 4 bytes big-endian, then the payload (a property list, the raw vehicle
// poses of type 3, or nothing).
//
// Reading checks everything before anything acts, because the digest is no
// defence (its string ships in every copy): a size cap per type before any
// parse, the roles, and every value in range.
namespace peerpacket {

inline constexpr std::size_t kHeaderSize = 24;
inline constexpr std::size_t kPositionPayloadSize = 120;
inline constexpr std::size_t kMaxCustomTrackPayload = 256 * 1024;   // type 28
inline constexpr std::size_t kMaxPlistPayload = 16 * 1024;          // other property lists
inline constexpr std::size_t kMaxUserNameCharacters = 32;
inline constexpr std::size_t kMaxPacketSize = kHeaderSize + kMaxCustomTrackPayload;

// What the game can live with from the other device, beyond being finite.
// Positions and velocities: the physics world's bounds (PhysicsAdapter.h).
// An angle in radians as a body holds it (it grows with every turn: a day of
// flips stays well inside). A race time in seconds: at most a day.
inline constexpr double kMaxAngle = 1.0e5;
inline constexpr double kMaxRaceSeconds = 86400.0;

enum Type : uint32_t {
    kGetReadyToStartRace = 1,
    kReadyToStartRace = 2,
    kPositions = 3,
    kFinishedRace = 8,
    kRaceHasMaximumPlayers = 24,
    kPlayer2Crashed = 25,
    kPause = 26,
    kResume = 27,
    kGetReadyToStartCustomRace = 28,
};

std::array<uint8_t, 20> digest(const uint8_t* payload, std::size_t size);
// Writes the 24-byte header for `payload` into `packet`.
void writeHeader(uint8_t* packet, const uint8_t* payload, std::size_t size, uint32_t type);

// What the receiver is, for the role and range checks.
struct Receiver {
    bool isHost = false;
    bool isJoiningGame = false;
    // "levelsPerTerrain": tracks per terrain (0, 1, 2 shipped; 3 custom).
    std::vector<int64_t> levelsPerTerrain;
};

struct Message {
    uint32_t type = 0;
    // 1 and 28: the race to load (level as sent; the custom track's bytes,
    // empty when the message came without them).
    unsigned terrain = 0;
    unsigned level = 0;
    std::vector<uint8_t> trackFile;
    // 2: the loop the host picked, 0 when absent or out of 1-17.
    uint32_t musicLoopNumber = 0;
    // 3: the poses, pointing into the packet.
    const uint8_t* positions = nullptr;
    // 8
    float trackTime = 0;
    std::string userName;
    // 25
    CGPoint position{}, velocity{};
    float angle = 0;
};

// nullopt (with the reason) for a packet to drop: short, oversized, a wrong
// digest, a type outside the table (24 included), a property list that does
// not parse, a race choice on a host, values out of range.
std::optional<Message> read(const uint8_t* data, std::size_t size, const Receiver& receiver, const char** reason = nullptr);

}  // namespace peerpacket
