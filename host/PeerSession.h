#pragma once

#include "Object.h"
#include "PeerDiscovery.h"
#include "PeerLinks.h"
#include "RefPtr.h"
#include "RunLoop.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The two-device peer session: every process showing the lobby advertises
// itself and finds the others (PeerDiscovery.h), asks one of them for a
// connection, and once that is accepted exchanges reliable and unreliable
// messages with it (PeerLinks.h). IPv4 only.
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
// main-thread time: discovery's list is bounded, and tells the delegate only
// what changed since its last delivery; what the links bring is queued up to
// a bound (beyond it the network waits), and each pass hands over a bounded
// part of it.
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
    // sender, its link was lost, or it ran out (requestSeconds).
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
    // A request not answered this long after it came ends, whatever its
    // sender does meanwhile: the sender hears it declined, the delegate
    // that it was withdrawn, and its link goes.
    double requestSeconds = 10.0;
    // The largest message a peer may send us (and we may send); larger ones
    // are refused by the transport before any handler sees them.
    std::size_t maximumMessageSize = 24 + 256 * 1024;
};

// SKARVEL_PEER_PORT (the discovery range's first port) and SKARVEL_PEER_LAN
// (`0` or `1`, default `0`); values that are not valid keep the default and
// log one line.
PeerSessionSettings peerSessionSettingsFromEnvironment();

class PeerSession : public Object, private PeerLinksListener {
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

    bool isAvailable() const { return discovery_.isAvailable(); }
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

    uint16_t enetPort() const { return links_.port(); }
    uint16_t discoveryPort() const { return discovery_.port(); }
    const PeerSessionSettings& settings() const { return settings_; }

private:
    PeerSession();
    bool open(const std::string& sessionID, const std::string& displayName, const PeerSessionSettings& settings);

    // What the links bring.
    void queue(PeerEvent event) override;
    bool queueIsFull() const override;
    std::string announcedName(const std::string& peerID) const override;
    void deliver();
    void keeperLoop();
    void stopKeeper();
    void dropQueued();
    void stopServicing();

    std::string peerID_;
    uint64_t peerNumber_ = 0;
    std::string sessionID_;
    std::string displayName_;
    PeerSessionSettings settings_;
    bool closed_ = false;
    bool delivering_ = false;
    PeerSessionDelegate* delegate_ = nullptr;
    PeerDataHandler* handler_ = nullptr;

    PeerLinks links_{settings_, *this};
    PeerDiscovery discovery_{settings_, [this](const std::string& id) { return links_.isConnectedTo(id); }};

    // What the links brought, in order; the network is not read further
    // while it holds kMaxQueuedEvents or kMaxQueuedBytes of messages.
    std::deque<PeerEvent> events_;
    std::size_t queuedBytes_ = 0;
    // How often this session ended its links (a message that came before
    // is not delivered after).
    unsigned linksEnded_ = 0;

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
