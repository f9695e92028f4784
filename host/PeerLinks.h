#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PeerDiscovery.h"

struct _ENetHost;
struct _ENetPeer;
struct _ENetPacket;
struct _ENetEvent;

// How peer sessions link up: one ENet host per session on an ephemeral UDP
// port (127.0.0.1, or every IPv4 interface in LAN mode), channel 0 reliable
// and ordered, channel 1 unreliable. A session dials the one it challenges;
// the link carries the request, its answer, and once accepted the game's
// messages. A session linked to one peer takes no other.
namespace host {

struct PeerSessionSettings;

// The links other games may hold with a session at once (one more is kept
// for the session's own challenge). When they are all taken, a newcomer
// takes the place that has waited longest without asking anything, a
// connection still being made before a link that has not asked yet; a
// source (an address and port) holds one place, its link made or still
// being made.
inline constexpr int kPeerLimit = 4;

// Every session's state and the network library (whose clock is global) are
// used by the main run loop and by each session's keeper thread: one lock
// for all, held for each pass and call, never while a callback runs.
std::recursive_mutex& peerSessionsMutex();

// Something a link brought for the game, delivered in order.
struct PeerEvent {
    enum Kind { State, Request, Failed, Withdrawn, Data, SessionFailed } kind = State;
    std::string peerID;
    PeerState state{};
    int code = 0;
    _ENetPacket* packet = nullptr;  // Data: owned until delivered
    unsigned linksEnded = 0;        // Data: how often the session had ended its links when it came
};

class PeerLinksListener {
public:
    virtual ~PeerLinksListener() = default;
    virtual void queue(PeerEvent event) = 0;
    // While true, the network is not read further: a peer's messages wait in
    // the network library and its socket, and are sent again while they do.
    virtual bool queueIsFull() const = 0;
    // The name a peer announced; empty if unknown.
    virtual std::string announcedName(const std::string& peerID) const = 0;
};

// A session's ENet host and its links. Used under peerSessionsMutex().
class PeerLinks {
public:
    PeerLinks(const PeerSessionSettings& settings, PeerLinksListener& listener);
    ~PeerLinks();
    PeerLinks(const PeerLinks&) = delete;
    PeerLinks& operator=(const PeerLinks&) = delete;

    // Opens the ENet host; false (and a logged reason) when it cannot. A
    // request names this session with these.
    bool open(uint64_t peerNumber, const std::string& sessionID, const std::string& displayName);
    // Ends every link at once and closes the host.
    void close();
    bool isOpen() const { return host_ != nullptr; }
    uint16_t port() const { return port_; }

    // Reads the host (a bounded number of events, and none while the
    // listener's queue is full), then runs the links' timers.
    void service(double now);

    // Asks peerID at its ENet port for a connection, until `deadline`. A
    // failure is queued.
    void connect(const std::string& peerID, const std::string& name, uint32_t address, uint16_t port, double deadline);
    // Withdraws our request to peerID; no event follows.
    void cancel(const std::string& peerID);
    // Answers a pending request; false when peerID has none, or this session
    // is linked to another already.
    bool accept(const std::string& peerID);
    void deny(const std::string& peerID);
    // To a connected peer; false when it is not, or did not take it.
    bool send(const uint8_t* data, std::size_t size, const std::string& peerID, bool reliable);

    // Ending every link: the connected ones are let go once they have
    // acknowledged what was sent to them (waitUntilLeft(), without the
    // lock), the others at once.
    std::vector<_ENetPeer*> letGoAll();
    void waitUntilLeft(std::vector<_ENetPeer*> leaving);

    std::vector<std::string> connectedPeers() const;
    bool isConnectedTo(const std::string& peerID) const { return connectedLink(peerID) != nullptr; }
    // The name a peer sent with its request, or announced; empty if unknown.
    std::string nameOf(const std::string& peerID) const;

private:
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

    void handleConnect(_ENetPeer* peer);
    // Called by the network library for every datagram the ENet host reads,
    // before it handles it.
    static int interceptDatagram(_ENetHost* host, _ENetEvent* event);
    bool makeRoomForCaller(uint32_t address, uint16_t port, uint32_t connectID);
    bool dropAnIdleLink();
    uint64_t placeTaken(_ENetPeer* peer);
    void dropPlace(_ENetPeer* peer, bool silently);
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
    bool hasConnectedLink() const;
    bool sendControl(Link& link, uint8_t kind, bool withHello);

    const PeerSessionSettings& settings_;
    PeerLinksListener& listener_;
    uint64_t peerNumber_ = 0;
    std::string sessionID_;
    std::string displayName_;
    _ENetHost* host_ = nullptr;
    uint16_t port_ = 0;
    // The clock of the current pass.
    double now_ = 0;
    std::vector<std::unique_ptr<Link>> links_;
    // Each of the host's places: who took it (its connect id) and when, in
    // the order of all (placeTaken()).
    struct Place {
        uint32_t connectID = 0;
        uint64_t order = 0;
    };
    std::vector<Place> places_;
    uint64_t placesTaken_ = 0;
    PeerRefusals refusals_;
};

}  // namespace host
