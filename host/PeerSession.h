#pragma once

#include "Object.h"
#include "RefPtr.h"
#include "RunLoop.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct _ENetHost;
struct _ENetPeer;
struct _ENetPacket;
struct _ENetEvent;

// The two-device peer session: every process showing the lobby advertises
// itself and finds the others, asks one of them for a connection, and once
// that is accepted exchanges reliable and unreliable messages with it.
//
// Transport: one ENet host per session on an ephemeral UDP port (127.0.0.1,
// or every IPv4 interface in LAN mode), channel 0 reliable and ordered,
// channel 1 unreliable. Discovery is ours: a fixed-layout announcement sent
// once a second (and at once when availability changes) to each port of a
// small loopback range, and in LAN mode to each interface's broadcast
// address on the same ports. IPv4 only.
//
// Everything the game sees runs on the main run loop without blocking: the
// session services its sockets on every pass and from a 20 ms timer, and
// delivers its callbacks from a queue after the service pass, so a delegate
// may end (and release) the session from inside any callback. While the main
// run loop is held up (a scene being built, slow frames on a loaded machine),
// a keeper thread of the session reads and answers the sockets in its place
// and queues what comes in: the other game never takes this one's long frame
// for the silence of a game that has gone.
//
// Whatever the network's rate, what it brings is bounded in memory and in
// main-thread time: discovery keeps one entry per address and port it hears
// from, kPeerListLimit at most, and tells the delegate only what changed in
// that list since its last delivery; what the links bring is queued up to a
// bound (beyond it the network waits), and each pass hands over a bounded
// part of it. A session linked to one peer takes no other.
namespace host {

class PeerSession;

// Peer states as the game reads them.
enum class PeerState : int {
    Available = 0,     // advertising and not connected to us
    Unavailable = 1,   // an unavailable announcement, or silence
    Connected = 2,     // a request between us was accepted
    Disconnected = 3,  // a connected peer left, or went silent past the link timeout
    Connecting = 4,    // never delivered; kept for the game's table
};

// Failure codes of ours, delivered with connectionWithPeerFailed.
enum PeerError : int {
    kPeerErrorDeclined = 30502,      // the other side denied our request
    kPeerErrorTimedOut = 30503,      // no answer within the connect timeout
    kPeerErrorUnreachable = 30504,   // the link could not be made or was lost before an answer
    kPeerErrorUnknownPeer = 30505,   // no announcement of that peer is known
    kPeerErrorBusy = 30506,          // an attempt to that peer is already under way
    kPeerErrorNoTransport = 30507,   // the session's sockets could not be opened
};

class PeerSessionDelegate {
public:
    virtual ~PeerSessionDelegate() = default;
    virtual void peerDidChangeState(PeerSession* session, const std::string& peerID, PeerState state)
    {
        (void)session, (void)peerID, (void)state;
    }
    virtual void didReceiveConnectionRequestFromPeer(PeerSession* session, const std::string& peerID)
    {
        (void)session, (void)peerID;
    }
    // Our own request to peerID ended without a connection.
    virtual void connectionWithPeerFailed(PeerSession* session, const std::string& peerID, int code)
    {
        (void)session, (void)peerID, (void)code;
    }
    // A request from peerID that we had not answered was withdrawn by its
    // sender, or its link was lost.
    virtual void connectionRequestWithdrawn(PeerSession* session, const std::string& peerID)
    {
        (void)session, (void)peerID;
    }
    virtual void didFailWithError(PeerSession* session, int code) { (void)session, (void)code; }
};

class PeerDataHandler {
public:
    virtual ~PeerDataHandler() = default;
    // Valid only during the call.
    virtual void receiveData(const uint8_t* data, std::size_t size, const std::string& peerID, PeerSession* session) = 0;
};

struct PeerSessionSettings {
    // First port of the discovery range; the range is kDiscoveryPortCount ports.
    uint16_t discoveryBasePort = 47310;
    // Off: loopback only. On: all IPv4 interfaces, and broadcast announcements.
    bool lan = false;
    double announceIntervalSeconds = 1.0;
    // A peer not heard for this long is unavailable.
    double silenceSeconds = 3.0;
    // A connected link silent for this long is disconnected (ENet's timeout).
    double linkTimeoutSeconds = 10.0;
    // A link that sends no request this long after connecting is dropped.
    double handshakeSeconds = 5.0;
    // The largest message a peer may send us (and we may send); larger ones
    // are refused by the transport before any handler sees them.
    std::size_t maximumMessageSize = 24 + 256 * 1024;
};

inline constexpr int kDiscoveryPortCount = 8;
inline constexpr std::size_t kPeerDisplayNameMaxBytes = 64;
inline constexpr std::size_t kPeerSessionIDMaxBytes = 32;
// The links other games may hold with a session at once (one more is kept
// for the session's own challenge): a link that has asked nothing yet makes
// room for a newcomer when they are all taken, and a source (an address and
// port) holds one link at a time.
inline constexpr int kPeerLimit = 4;
// The most other sessions a session keeps track of, and so lists as
// available, whatever the network brings: beyond it a new one is not heard
// until one it has falls silent, unless it looks like a game (it announces
// from a port of the discovery range) and one it has does not (it announces
// from elsewhere or from a loopback address other than 127.0.0.1, or has
// just replaced its last session with another). Each address and port it
// hears from counts once, whatever ids it announces.
inline constexpr std::size_t kPeerListLimit = 16;

// SKARVEL_PEER_PORT (the discovery range's first port) and SKARVEL_PEER_LAN
// (`0` or `1`, default `0`); values that are not valid keep the default and
// log one line.
PeerSessionSettings peerSessionSettingsFromEnvironment();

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

class PeerSession : public Object {
public:
    // An open session in peer mode: advertising (once setAvailable(true)) and
    // finding others with the same session identifier. Autoreleased; nullptr
    // (and a logged reason) when the ENet host cannot be made.
    static PeerSession* sessionWithID(const std::string& sessionID, const std::string& displayName,
                                      const PeerSessionSettings& settings);
    ~PeerSession() override;

    // A random 64-bit number in decimal, new for every session.
    const std::string& peerID() const { return peerID_; }
    const std::string& sessionID() const { return sessionID_; }
    const std::string& displayName() const { return displayName_; }
    // The name a peer announced (or sent with its request); empty if unknown.
    std::string displayNameForPeer(const std::string& peerID) const;
    std::vector<std::string> peersWithConnectionState(PeerState state) const;

    bool isAvailable() const { return available_; }
    void setAvailable(bool available);

    // Not retained.
    void setDelegate(PeerSessionDelegate* delegate) { delegate_ = delegate; }
    PeerSessionDelegate* delegate() const { return delegate_; }
    void setDataReceiveHandler(PeerDataHandler* handler) { handler_ = handler; }
    PeerDataHandler* dataReceiveHandler() const { return handler_; }

    // Asks peerID (known from its announcement) for a connection; the answer
    // comes as peerDidChangeState(Connected) or connectionWithPeerFailed.
    void connectToPeer(const std::string& peerID, double timeoutSeconds);
    // Withdraws our request to peerID; no callback follows.
    void cancelConnectToPeer(const std::string& peerID);
    // Answers a pending request. False when peerID has no pending request.
    bool acceptConnectionFromPeer(const std::string& peerID);
    void denyConnectionFromPeer(const std::string& peerID);

    // Sends to the given connected peers (all connected peers when `peers`
    // is null). False when the message is too large or no peer took it.
    bool sendData(const uint8_t* data, std::size_t size, const std::vector<std::string>* peers, bool reliable);
    bool sendDataToPeer(const uint8_t* data, std::size_t size, const std::string& peerID, bool reliable);

    // Ends every link (the peers see them disconnect); no callbacks follow
    // for them. A connected peer is let go once it has acknowledged what was
    // sent to it, waiting a second at most.
    void disconnectFromAllPeers();
    // Stops advertising, ends every link, closes the sockets and drops the
    // callbacks still queued. The destructor does the same.
    void close();

    // One service pass: reads both sockets, runs the timers of the protocol,
    // then delivers the queued callbacks. The run loop calls it; tests may too.
    void service();

    // Tests: moves the clock every session times its waits on (and the
    // network library's) forward, as if that much time had passed; a session
    // not serviced meanwhile stands for a game that was busy or stopped.
    static void advanceClockForTesting(double seconds);

    uint16_t enetPort() const { return enetPort_; }
    uint16_t discoveryPort() const { return discoveryPort_; }
    const PeerSessionSettings& settings() const { return settings_; }

private:
    PeerSession();
    bool open(const std::string& sessionID, const std::string& displayName, const PeerSessionSettings& settings);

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
    enum class Phase { Dialing, Requested, AwaitingRequest, Pending, Connected, Closing };
    struct Link {
        _ENetPeer* peer = nullptr;
        std::string peerID;  // empty until the request names it (incoming)
        std::string name;
        bool outgoing = false;
        Phase phase = Phase::Dialing;
        double deadline = 0;
        uint32_t address = 0;  // outgoing: where to dial (network order)
        uint16_t port = 0;
        double redialAt = 0;
    };
    struct Event {
        enum Kind { State, Request, Failed, Withdrawn, Data, SessionFailed } kind = State;
        std::string peerID;
        PeerState state = PeerState::Available;
        int code = 0;
        _ENetPacket* packet = nullptr;  // Data: owned until delivered
        unsigned linksEnded = 0;        // Data: linksEnded_ when it came
    };

    void serviceDiscovery(double now);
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
    void takeListChanges(std::vector<std::pair<std::string, PeerState>>& out);
    bool hasConnectedLink() const;
    void sendAnnouncement();
    void serviceLinks(double now);
    void handleConnect(_ENetPeer* peer);
    // Called by the network library for every datagram the ENet host reads,
    // before it handles it.
    static int interceptDatagram(_ENetHost* host, _ENetEvent* event);
    bool makeRoomForCaller(uint32_t address, uint16_t port, uint32_t connectID);
    bool dropAnIdleLink();
    static bool isHeldBySource(const Link* link);
    void handleReceive(_ENetPeer* peer, _ENetPacket* packet, uint8_t channel);
    void handleDisconnect(_ENetPeer* peer);
    void handleControl(Link& link, const uint8_t* body, std::size_t size);
    void endLink(Link& link, bool now);
    bool dial(Link& link);
    void keepLinkFor(_ENetPeer* peer) const;
    Link* linkFor(_ENetPeer* peer);
    Link* linkForPeerID(const std::string& peerID, bool outgoing);
    Link* connectedLink(const std::string& peerID) const;
    bool sendControl(Link& link, uint8_t kind, bool withHello);
    void queue(Event event);
    void deliver();
    void keeperLoop();
    void stopKeeper();
    void dropQueued();
    void refuse(const char* what, const char* reason);
    void stopServicing();

    std::string peerID_;
    uint64_t peerNumber_ = 0;
    std::string sessionID_;
    std::string displayName_;
    PeerSessionSettings settings_;
    bool available_ = false;
    bool closed_ = false;
    bool delivering_ = false;
    PeerSessionDelegate* delegate_ = nullptr;
    PeerDataHandler* handler_ = nullptr;

    _ENetHost* host_ = nullptr;
    uint16_t enetPort_ = 0;
    int discoverySocket_ = -1;
    uint16_t discoveryPort_ = 0;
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
    // The peers the delegate was last told are available, in that order:
    // each delivery tells it what changed since, so announcements that came
    // in between (a flood, or a peer that went and came back) are merged.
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
    std::vector<std::unique_ptr<Link>> links_;
    // What the links brought, in order; the network is not read further
    // while it holds kMaxQueuedEvents or kMaxQueuedBytes of messages.
    std::deque<Event> events_;
    std::size_t queuedBytes_ = 0;
    // How often this session ended its links (a message that came before
    // is not delivered after).
    unsigned linksEnded_ = 0;
    std::set<std::string> refusalsLogged_;

    RunLoop::TimerId timer_ = 0;
    RunLoop::PassObserverId observer_ = 0;
    // What the run loop's timer and pass observer call through: cleared when
    // the session closes, so a copy of either taken for the current pass
    // finds nothing to service.
    std::shared_ptr<PeerSession*> self_;

    // The keeper thread, and when the main run loop last serviced the session
    // (the run loop's monotonic clock).
    std::thread keeper_;
    std::mutex keeperMutex_;
    std::condition_variable keeperWake_;
    bool keeperStop_ = false;
    std::atomic<double> lastServiced_{0};
};

}  // namespace host
