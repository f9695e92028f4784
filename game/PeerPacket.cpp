/*
 * Frames the packets two players exchange and checks each one that arrives. A packet is a header,
 * 20 digest bytes and a 4-byte type, followed by the payload. Reading goes from cheap to costly:
 * the length, the size limit for the type, the digest, and only then parsing and the range checks
 * of that type. A packet that fails a step yields no message, just a reason, so a caller never
 * sees one half filled.
 */
#include "PeerPacket.h"

#include "EncryptedFileManager.h"
#include "HostCrypto.h"
#include "PeerSession.h"
#include "PhysicsAdapter.h"
#include "PlistArray.h"
#include "PlistDictionary.h"
#include "PlistValue.h"
#include "ProductSettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <string_view>

namespace peerpacket {

namespace {

// A number that the property list holds as a number, finite.
bool finiteNumber(PlistDictionary* d, const char* key, double& out)
{
    // The type is tested before the value is read, so a number stored as a string is refused, as
    // is an absent key.
    PlistValue* v = d->objectForKey(key);
    if (!v || !(v->type() == PlistValue::Type::Integer || v->type() == PlistValue::Type::Real)) return false;
    out = d->doubleForKey(key);
    return std::isfinite(out);
}

bool wholeNumber(PlistDictionary* d, const char* key, int64_t& out)
{
    // Stricter than finiteNumber: a real such as 2.0 is refused, since the results serve as
    // indexes.
    PlistValue* v = d->objectForKey(key);
    if (!v || v->type() != PlistValue::Type::Integer) return false;
    out = d->int64ForKey(key);
    return true;
}

std::size_t utf8Characters(const std::string& s)
{
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so the two bytes C3 A9
    // count as one character.
    return std::size_t(std::count_if(s.begin(), s.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
}

}  // namespace

std::array<uint8_t, 20> digest(const uint8_t* payload, std::size_t size)
{
    // The string is hashed after the payload, so both peers need the same one; an empty payload
    // still has a digest.
    const std::string_view salt = product::kPacketDigestString;
    return host::sha1({std::span<const uint8_t>(payload, size),
                       std::span(reinterpret_cast<const uint8_t*>(salt.data()), salt.size())});
}

void writeHeader(uint8_t* packet, const uint8_t* payload, std::size_t size, uint32_t type)
{
    // The packet buffer must have room for 24 bytes. The type goes high byte first whatever the
    // machine's byte order: 0x01020304 is stored as 1, 2, 3, 4, and read() shifts it back.
    const auto d = digest(payload, size);
    std::memcpy(packet, d.data(), d.size());
    packet[20] = uint8_t(type >> 24);
    packet[21] = uint8_t(type >> 16);
    packet[22] = uint8_t(type >> 8);
    packet[23] = uint8_t(type);
}

std::optional<Message> read(const uint8_t* data, std::size_t size, const Receiver& receiver, const char** reason)
{
    auto fail = [&](const char* why) -> std::optional<Message> {
        // The reason is optional and is written only on failure.
        if (reason) *reason = why;
        return std::nullopt;
    };
    if (!data || size < kHeaderSize) return fail("short");
    const uint8_t* payload = data + kHeaderSize;
    const std::size_t payloadSize = size - kHeaderSize;
    Message m;
    m.type = (uint32_t(data[20]) << 24) | (uint32_t(data[21]) << 16) | (uint32_t(data[22]) << 8) | data[23];
    // The size before anything is computed or parsed.
    const std::size_t cap = m.type == kPositions                    ? kPositionPayloadSize
                            : m.type == kGetReadyToStartCustomRace ? kMaxCustomTrackPayload
                                                                   : kMaxPlistPayload;
    // An unknown type gets the property-list limit here and is refused at the end of the switch.
    if (payloadSize > cap) return fail("too large");
    const auto expected = digest(payload, payloadSize);
    if (std::memcmp(expected.data(), data, expected.size()) != 0) return fail("wrong digest");

    auto parse = [&]() -> PlistDictionary* {
        return EncryptedFileManager::dataToDictionary(std::vector<uint8_t>(payload, payload + payloadSize));
    };
    switch (m.type) {
    case kGetReadyToStartRace:
    case kGetReadyToStartCustomRace: {
        // Only a device that is joining a game accepts a race choice.
        if (receiver.isHost || !receiver.isJoiningGame) return fail("race choice on a host");
        PlistDictionary* d = parse();
        if (!d) return fail("race choice does not parse");
        int64_t terrain = 0, level = 0;
        if (!wholeNumber(d, "terrainNumber", terrain) || !wholeNumber(d, "levelNumber", level))
            return fail("race choice without terrain or level");
        if (m.type == kGetReadyToStartRace ? (terrain < 0 || terrain > 2) : terrain != 3)
            return fail("race choice terrain");
        // A terrain beyond the table counts as having no levels, so the next test refuses every
        // level; with a count of 10, levels 0 to 9 pass.
        const int64_t count =
            std::size_t(terrain) < receiver.levelsPerTerrain.size() ? receiver.levelsPerTerrain[std::size_t(terrain)] : 0;
        if (level < 0 || level >= count) return fail("race choice level");
        // A custom race without its track (missing, or not bytes) still
        // names the race: the receiver loads it either way, and the loading
        // scene refuses a track that is not there.
        if (m.type == kGetReadyToStartCustomRace) {
            PlistValue* file = d->objectForKey("levelConfigFile");
            if (file && file->type() == PlistValue::Type::Data) m.trackFile = file->dataValue();
        }
        m.terrain = unsigned(terrain);
        m.level = unsigned(level);
        return m;
    }
    case kReadyToStartRace:
        // Only the host's carries the loop; a bad one is ignored, the race still starts.
        if (payloadSize > 0)
            if (PlistDictionary* d = parse()) {
                int64_t n = 0;
                if (wholeNumber(d, "musicLoopNumber", n) && n >= 1 && n <= 17) m.musicLoopNumber = uint32_t(n);
            }
        return m;
    case kPositions:
        // The limit above only stops larger payloads; this refuses shorter ones too.
        if (payloadSize != kPositionPayloadSize) return fail("position payload size");
        // Not copied: the pointer leads into the caller's packet, which must outlive the use of
        // the message.
        m.positions = payload;
        return m;
    case kFinishedRace: {
        PlistDictionary* d = parse();
        if (!d) return fail("finish message does not parse");
        double time = 0;
        // The finite check matters for NaN, which would slip through both comparisons.
        if (!finiteNumber(d, "trackTime", time) || time < 0 || time > kMaxRaceSeconds) return fail("finish time");
        PlistValue* name = d->objectForKey("userName");
        if (!name || name->type() != PlistValue::Type::String) return fail("finish name");
        m.userName = d->stringForKey("userName");
        const auto* bytes = reinterpret_cast<const uint8_t*>(m.userName.data());
        // Validity is tested first because the character count relies on it. The cast in the
        // control-character test keeps bytes from 0x80 up from turning negative where char is
        // signed, which would refuse accented names.
        if (!host::isValidUTF8(bytes, m.userName.size()) || utf8Characters(m.userName) > kMaxUserNameCharacters ||
            std::any_of(m.userName.begin(), m.userName.end(), [](char c) { return uint8_t(c) < 0x20 || c == 0x7f; }))
            return fail("finish name");
        m.trackTime = float(time);
        return m;
    }
    case kPlayer2Crashed: {
        PlistDictionary* d = parse();
        if (!d) return fail("crash message does not parse");
        // Filled in the order of the keys: 0 and 1 are the position, 2 and 3 the velocity, 4 the
        // angle.
        double v[5];
        const char* keys[5] = {"px", "py", "vx", "vy", "angle"};
        for (int i = 0; i < 5; ++i)
            if (!finiteNumber(d, keys[i], v[i])) return fail("crash values");
        // In the world, at a speed and turned by an angle a ride can reach.
        if (!physics::isInWorld(cpv(v[0], v[1])) || !physics::isSaneVelocity(cpv(v[2], v[3])) ||
            std::fabs(v[4]) > kMaxAngle)
            return fail("crash values outside the world");
        // Narrowed to float only after the checks have passed on the doubles.
        m.position = CGPointMake(float(v[0]), float(v[1]));
        m.velocity = CGPointMake(float(v[2]), float(v[3]));
        m.angle = float(v[4]);
        return m;
    }
    // The type alone is the message; a payload is not looked at beyond its size and digest.
    case kPause:
    case kResume:
        return m;
    default:
        return fail("unknown type");
    }
}

}  // namespace peerpacket
