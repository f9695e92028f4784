#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

// How peer sessions find each other: each announces itself (a fixed-layout
// datagram) once a second, and at once when its availability changes or a
// session it had not heard appears, to each port of a small range on
// 127.0.0.1 and, in LAN mode, to each interface's broadcast address on the
// same ports; each lists the sessions it hears.
//
// Whatever the network's rate, what discovery keeps is bounded: one entry
// per address and port it hears from, kPeerListLimit at most, and it tells
// the game only what changed in that list since it last told it.
namespace host {

struct PeerSessionSettings;
enum class PeerState : int;

inline constexpr int kDiscoveryPortCount = 8;
inline constexpr std::size_t kPeerDisplayNameMaxBytes = 64;
inline constexpr std::size_t kPeerSessionIDMaxBytes = 32;
// The most other sessions a session keeps track of, and so lists as
// available, whatever the network brings: beyond it a new one is not heard
// until one it has falls silent, unless it looks like a game (it announces
// from a port of the discovery range) and one it has does not (it announces
// from elsewhere or from a loopback address other than 127.0.0.1, or has
// just replaced its last session with another). Each address and port it
// hears from counts once, whatever ids it announces.
inline constexpr std::size_t kPeerListLimit = 16;

// The announcement on the wire (all numbers big-endian), exactly this size:
//   0  4  magic "SKPA"
//   4  1  version (1)
//   5  1  flags (bit 0: available)
//   6  2  ENet port
//   8  8  peer id
//  16 32  session identifier, NUL-padded
//  48  1  display name length in bytes (0..64)
//  49 64  display name, UTF-8, NUL-padded
inline constexpr std::size_t kAnnouncementSize = 113;
struct PeerAnnouncement {
    uint64_t peerID = 0;
    std::string sessionID;
    std::string displayName;
    uint16_t port = 0;
    bool available = false;
};
std::array<uint8_t, kAnnouncementSize> encodePeerAnnouncement(const PeerAnnouncement& a);
// Returns nullopt (and the reason) for anything short, long, foreign or
// malformed: bad magic or version, a session identifier or name that is not
// NUL-padded UTF-8 of the allowed length, control characters, port or id 0.
std::optional<PeerAnnouncement> decodePeerAnnouncement(const uint8_t* data, std::size_t size, const char** reason = nullptr);
// Valid UTF-8 (no overlongs, surrogates or code points past U+10FFFF).
bool isValidUTF8(const uint8_t* data, std::size_t size);
// Text from a peer (a name, a session identifier) holds no control characters.
bool hasControlCharacters(const std::string& s);
// Numbers on the wire, in announcements and the links' messages alike.
void putBigEndian(uint8_t* p, uint64_t v, int bytes);
uint64_t getBigEndian(const uint8_t* p, int bytes);

// An error the kernel reported on the discovery socket (addresses and ports
// in host order): where the datagram it names went, what kind of error, and
// who sent the error, if it says.
struct PeerSendError {
    uint32_t to = 0;
    uint16_t toPort = 0;
    uint8_t origin = 0;  // SO_EE_ORIGIN_*
    uint8_t type = 0;    // ICMP type and code
    uint8_t code = 0;
    std::optional<uint32_t> offender;
};
// Whether the error is this machine refusing one of our announcements (a
// port of the range nobody holds): a port unreachable for a datagram to
// 127.0.0.1 at a port of the range, sent by a loopback address or one of
// `localAddresses` (this machine's). Anyone on the network can send the
// rest.
bool isRefusalOfOurAnnouncement(const PeerSendError& error, uint16_t discoveryBasePort,
                                const std::vector<uint32_t>& localAddresses);

// Logs each kind of thing a session refused once (a peer may send the same
// thing many times a second).
class PeerRefusals {
public:
    void refuse(const char* what, const char* reason);

private:
    std::set<std::string> logged_;
};

// A session's discovery: its socket on a port of the range, its own
// announcements, and the list of sessions it hears. Used under the
// sessions' lock (peerSessionsMutex()).
class PeerDiscovery {
public:
    // `linkedTo` says whether the session is linked to a peer: a linked peer
    // is not listed (it stops announcing itself as available; it is not
    // reported unavailable), nor heard from anywhere else.
    PeerDiscovery(const PeerSessionSettings& settings, std::function<bool(const std::string&)> linkedTo);
    ~PeerDiscovery();
    PeerDiscovery(const PeerDiscovery&) = delete;
    PeerDiscovery& operator=(const PeerDiscovery&) = delete;

    // Takes the first free port of the range (none: the session can be found
    // but finds no one); what it then announces is this session.
    void open(uint64_t peerNumber, const std::string& sessionID, const std::string& displayName, uint16_t enetPort);
    // Says goodbye if the session was available, closes the socket and
    // forgets every peer.
    void close();
    uint16_t port() const { return port_; }

    bool isAvailable() const { return available_; }
    void setAvailable(bool available, double now);

    // Reads the socket, forgets the silent, announces when it is time.
    void service(double now);

    // What an announcement said of a peer.
    struct Heard {
        std::string name;
        uint32_t address = 0;  // where it announced from (network order)
        uint16_t port = 0;     // its ENet port (host order)
    };
    std::optional<Heard> heard(const std::string& peerID) const;
    // Those listed (available, not linked to us), in the order first heard.
    std::vector<std::string> listed() const;
    // What the game is to hear so that what it was told matches what is
    // listed now (see the definition).
    void takeListChanges(std::vector<std::pair<std::string, PeerState>>& out);
    // A peer that became linked to us leaves the list without a word.
    void linked(const std::string& peerID);

private:
    struct Known {
        std::string name;
        // Where it was first heard from, its discovery socket's address and
        // port (network order): it is heard from nowhere else.
        uint32_t address = 0;
        uint16_t port = 0;
        uint16_t announcedFrom = 0;
        double lastSeen = 0;
        bool available = false;
        uint64_t heard = 0;  // when it was first heard, in the order of all
        double replacedAt = -1e9;  // when it took the place of its source's last session
    };

    void receiveAnnouncements(double now);
    bool forgetReplacedBy(const std::string& id, uint32_t address, uint16_t announcedFrom);
    bool isStraggler(const std::string& id, uint32_t address, uint16_t announcedFrom);
    // A game's discovery port of the range, on 127.0.0.1 for a game on this
    // machine (addresses and ports in network order).
    bool looksLikeAGame(uint32_t address, uint16_t announcedFrom) const;
    bool isDoubtful(const Known& k, double now) const;
    bool makeRoomFor(const Known& newcomer, double now);
    void forgetClosedPorts();
    bool isListed(const std::string& id) const;
    bool heardBefore(const std::string& a, const std::string& b) const;
    void sendAnnouncement();

    const PeerSessionSettings& settings_;
    std::function<bool(const std::string&)> linkedTo_;
    PeerAnnouncement self_;
    bool available_ = false;
    int socket_ = -1;
    uint16_t port_ = 0;
    std::vector<uint32_t> broadcastAddresses_;  // LAN mode, network order
    std::vector<uint32_t> localAddresses_;      // this machine's, host order
    double nextAnnounce_ = 0;
    // A session heard for the first time since our last announcement, and
    // when we last answered one.
    bool answerNewcomer_ = false;
    double lastAnswer_ = -1e9;

    // What discovery knows of, one entry per address and port heard from,
    // at most kPeerListLimit.
    std::map<std::string, Known> known_;
    uint64_t heardCount_ = 0;
    // The peers the game was last told are available, in that order: each
    // delivery tells it what changed since, so announcements that came in
    // between (a flood, or a peer that went and came back) are merged.
    std::vector<std::string> told_;
    // Sessions a later one announcing from the same address and port
    // replaced there (the newest last, a few kept): the first word of one
    // read from there since is a straggler (isStraggler()).
    struct Replaced {
        std::string id;
        uint32_t address = 0;
        uint16_t announcedFrom = 0;
        bool heardAgain = false;
    };
    std::deque<Replaced> replaced_;
    PeerRefusals refusals_;
};

}  // namespace host
