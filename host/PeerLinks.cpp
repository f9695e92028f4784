#include "PeerLinks.h"

#include "Log.h"
#include "PeerSession.h"
#include "RunLoop.h"

#include <enet/enet.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>

namespace host {

namespace {

// Every ENet message starts with one byte saying what it is.
constexpr uint8_t kFrameControl = 1;
constexpr uint8_t kFrameData = 2;
// Control messages (channel 0).
constexpr uint8_t kRequest = 1;
constexpr uint8_t kAccept = 2;
constexpr uint8_t kDeny = 3;
constexpr uint8_t kWithdraw = 4;
// A request carries: peer id (8), session identifier length (1) and bytes,
// display name length (1) and bytes.
constexpr std::size_t kHelloMaxSize = 2 + 8 + 1 + kPeerSessionIDMaxBytes + 1 + kPeerDisplayNameMaxBytes;

constexpr std::size_t kMaxEventsPerPass = 256;

// Every open session's links by their ENet host, for the network library's
// datagram hook, which carries nothing of its own (guarded by
// peerSessionsMutex()). Never destroyed, as the lock.
std::map<ENetHost*, PeerLinks*>& linksByHost()
{
    static auto* links = new std::map<ENetHost*, PeerLinks*>;
    return *links;
}

// ENet places kept for the session's own challenges, beside the kPeerLimit
// that links from others may take.
constexpr int kOwnChallengePlaces = 1;

// How long ending a session waits at most for a connected game to
// acknowledge what was sent to it before the link goes.
constexpr double kLeaveSeconds = 1.0;

bool enetReady()
{
    static const bool ready = enet_initialize() == 0;
    return ready;
}

}  // namespace

std::recursive_mutex& peerSessionsMutex()
{
    // Never destroyed: a keeper thread may still be running when a library
    // ends the process with exit().
    static auto* m = new std::recursive_mutex;
    return *m;
}

PeerLinks::PeerLinks(const PeerSessionSettings& settings, PeerLinksListener& listener)
    : settings_(settings), listener_(listener)
{
}

PeerLinks::~PeerLinks() { close(); }

bool PeerLinks::open(uint64_t peerNumber, const std::string& sessionID, const std::string& displayName)
{
    peerNumber_ = peerNumber;
    sessionID_ = sessionID;
    displayName_ = displayName;
    if (!enetReady()) {
        CCLog("peer session: the network library cannot start");
        return false;
    }
    ENetAddress address{};
    address.host = settings_.lan ? ENET_HOST_ANY : htonl(INADDR_LOOPBACK);
    address.port = 0;
    host_ = enet_host_create(&address, kPeerLimit + kOwnChallengePlaces, 2, 0, 0);
    if (!host_) {
        CCLog("peer session: cannot open a UDP port for the session");
        return false;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(peerSessionsMutex());
        linksByHost()[host_] = this;
        host_->intercept = &PeerLinks::interceptDatagram;
    }
    host_->maximumPacketSize = settings_.maximumMessageSize + 1;
    places_.assign(host_->peerCount, Place{});
    ENetAddress bound{};
    if (enet_socket_get_address(host_->socket, &bound) == 0) port_ = bound.port;
    return true;
}

void PeerLinks::close()
{
    if (!host_) return;
    std::lock_guard<std::recursive_mutex> lock(peerSessionsMutex());
    for (auto& link : links_) {
        if (link->peer) {
            link->peer->data = nullptr;
            enet_peer_disconnect_now(link->peer, 0);
        }
    }
    links_.clear();
    enet_host_flush(host_);
    linksByHost().erase(host_);
    enet_host_destroy(host_);
    host_ = nullptr;
}

PeerLinks::Link* PeerLinks::linkFor(ENetPeer* peer)
{
    for (auto& link : links_)
        if (link->peer == peer) return link.get();
    return nullptr;
}

PeerLinks::Link* PeerLinks::linkForPeerID(const std::string& peerID, bool outgoing)
{
    for (auto& link : links_)
        if (link->peerID == peerID && link->outgoing == outgoing && link->phase != Phase::Closing) return link.get();
    return nullptr;
}

PeerLinks::Link* PeerLinks::connectedLink(const std::string& peerID) const
{
    for (const auto& link : links_)
        if (link->peerID == peerID && link->phase == Phase::Connected) return link.get();
    return nullptr;
}

// A session is linked to one peer at most: a two-player game takes no third.
bool PeerLinks::hasConnectedLink() const
{
    return std::any_of(links_.begin(), links_.end(),
                       [](const std::unique_ptr<Link>& link) { return link->phase == Phase::Connected; });
}

bool PeerLinks::sendControl(Link& link, uint8_t kind, bool withHello)
{
    if (!link.peer) return false;
    uint8_t body[kHelloMaxSize];
    std::size_t n = 0;
    body[n++] = kFrameControl;
    body[n++] = kind;
    if (withHello) {
        putBigEndian(&body[n], peerNumber_, 8);
        n += 8;
        body[n++] = uint8_t(sessionID_.size());
        std::memcpy(&body[n], sessionID_.data(), sessionID_.size());
        n += sessionID_.size();
        body[n++] = uint8_t(displayName_.size());
        std::memcpy(&body[n], displayName_.data(), displayName_.size());
        n += displayName_.size();
    }
    ENetPacket* packet = enet_packet_create(body, n, ENET_PACKET_FLAG_RELIABLE);
    if (!packet) return false;
    if (enet_peer_send(link.peer, 0, packet) != 0) {
        enet_packet_destroy(packet);
        return false;
    }
    return true;
}

void PeerLinks::endLink(Link& link, bool now)
{
    if (link.peer) {
        if (now) {
            link.peer->data = nullptr;
            enet_peer_disconnect_now(link.peer, 0);
            link.peer = nullptr;
        } else {
            // After what is queued (a deny, a withdrawal) has gone out.
            enet_peer_disconnect_later(link.peer, 0);
        }
    }
    link.phase = Phase::Closing;
}

// A link is given up only after the link timeout of silence, however often
// its messages were sent again meanwhile. (A shorter floor for resent
// messages would end a challenge whose asker's game stopped servicing its
// session for a few seconds, a slow frame or a stopped window, while the
// asker still waits for the answer it allows up to its own timeout.)
void PeerLinks::keepLinkFor(ENetPeer* peer) const
{
    const auto timeoutMs = enet_uint32(settings_.linkTimeoutSeconds * 1000);
    enet_peer_timeout(peer, 0, timeoutMs, timeoutMs);
}

bool PeerLinks::dial(Link& link)
{
    ENetAddress address{};
    address.host = link.address;
    address.port = link.port;
    ENetPeer* peer = enet_host_connect(host_, &address, 2, 0);
    // Every place taken (our own challenges' included): one that has asked
    // nothing makes room.
    if (!peer && dropAnIdleLink()) peer = enet_host_connect(host_, &address, 2, 0);
    if (!peer) return false;
    keepLinkFor(peer);
    link.peer = peer;
    link.redialAt = 0;
    peer->data = &link;
    enet_host_flush(host_);
    return true;
}

void PeerLinks::handleConnect(ENetPeer* peer)
{
    if (Link* link = linkFor(peer)) {
        if (link->outgoing && link->phase == Phase::Dialing) {
            if (sendControl(*link, kRequest, true)) link->phase = Phase::Requested;
        }
        return;
    }
    // Its source holds a link already (connections made at once from one
    // port come up together).
    for (const auto& other : links_) {
        if (other->peer && isHeldBySource(other.get()) && other->peer->address.host == peer->address.host &&
            other->peer->address.port == peer->address.port) {
            refusals_.refuse("a link", "its source holds another");
            enet_peer_disconnect_now(peer, 0);
            return;
        }
    }
    // Someone dialled us: it has a while to say who it is.
    keepLinkFor(peer);
    auto link = std::make_unique<Link>();
    link->peer = peer;
    link->phase = Phase::AwaitingRequest;
    link->deadline = now_ + settings_.handshakeSeconds;
    peer->data = link.get();
    links_.push_back(std::move(link));
}

// A datagram asking for a new link (the network library gives it a place of
// its own before this session hears of it) is let through while links from
// others hold fewer than kPeerLimit places, or once one that asks nothing
// of us makes room (dropAnIdleLink()); otherwise it is dropped, and the
// place kept for our own challenges stays free. A source (an address and
// port: a game dials from its one ENet port) holds one place, its link made
// or still being made: while it holds a link, its other connections are not
// answered; a new connection of its takes the place of one still being made
// (a game dialling again once its first attempt fell through), so a program
// dialling again and again from one port holds one place.
int PeerLinks::interceptDatagram(ENetHost* host, ENetEvent*)
{
    auto session = linksByHost().find(host);
    if (session == linksByHost().end()) return 0;
    const uint8_t* data = host->receivedData;
    const std::size_t size = host->receivedDataLength;
    if (size < 2) return 0;
    const auto field = uint16_t(getBigEndian(data, 2));
    // For a link the library has (or compressed, which it drops).
    if ((field & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK)) != ENET_PROTOCOL_MAXIMUM_PEER_ID ||
        (field & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED))
        return 0;
    const std::size_t headerSize =
        (field & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? sizeof(ENetProtocolHeader) : offsetof(ENetProtocolHeader, sentTime);
    ENetProtocolConnect connect;
    if (size < headerSize + sizeof connect) return 0;
    std::memcpy(&connect, data + headerSize, sizeof connect);
    if ((connect.header.command & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT) return 0;
    return session->second->makeRoomForCaller(host->receivedAddress.host, host->receivedAddress.port, connect.connectID)
               ? 0
               : 1;
}

bool PeerLinks::makeRoomForCaller(uint32_t address, uint16_t port, uint32_t connectID)
{
    int held = 0;
    for (ENetPeer* peer = host_->peers; peer < host_->peers + host_->peerCount; ++peer) {
        if (peer->state == ENET_PEER_STATE_DISCONNECTED) continue;
        placeTaken(peer);
        auto* link = static_cast<Link*>(peer->data);
        if (link && link->outgoing && link->phase != Phase::Closing) continue;  // our own challenge
        if (peer->address.host == address && peer->address.port == port) {
            // Its connection asked for again: the library answers it as before.
            if (peer->connectID == connectID) return true;
            if (isHeldBySource(link)) return false;
            // Its earlier connection, still being made or let go: the source
            // has given it up, and hears nothing more of it (a word to that
            // one could end its new one at its end).
            dropPlace(peer, true);
            continue;
        }
        ++held;
    }
    return held < kPeerLimit || dropAnIdleLink();
}

// A link a source holds with us: one it made, until it ends.
bool PeerLinks::isHeldBySource(const Link* link)
{
    return link && !link->outgoing && link->phase != Phase::Closing;
}

// When a place was taken, in the order of all (the network library's own
// time of the last datagram is no help: it is the same for every place that
// never answered). Read from every place at each connection asked for, so a
// place is first seen taken before any taken after it.
uint64_t PeerLinks::placeTaken(ENetPeer* peer)
{
    Place& place = places_[std::size_t(peer - host_->peers)];
    if (!place.order || place.connectID != peer->connectID) place = {peer->connectID, ++placesTaken_};
    return place.order;
}

void PeerLinks::dropPlace(ENetPeer* peer, bool silently)
{
    if (auto* link = static_cast<Link*>(peer->data)) {
        link->peer = nullptr;
        link->phase = Phase::Closing;
    }
    peer->data = nullptr;
    if (silently)
        enet_peer_reset(peer);
    else
        enet_peer_disconnect_now(peer, 0);
}

// Makes room for a caller or our own challenge: of the places that ask
// nothing of us, the one taken longest ago, a connection still being made
// (or let go) before a link that has not asked yet (it may be a caller whose
// request is on its way). False when every place holds a request, a race or
// our own challenge.
bool PeerLinks::dropAnIdleLink()
{
    ENetPeer* drop = nullptr;
    bool dropIsMade = false;
    for (ENetPeer* peer = host_->peers; peer < host_->peers + host_->peerCount; ++peer) {
        if (peer->state == ENET_PEER_STATE_DISCONNECTED) continue;
        const auto* link = static_cast<const Link*>(peer->data);
        const bool beingMade = !link || link->phase == Phase::Closing;
        const bool made = link && !link->outgoing && link->phase == Phase::AwaitingRequest;
        if (!beingMade && !made) continue;
        if (!drop || (dropIsMade && beingMade) || (dropIsMade == made && placeTaken(peer) < placeTaken(drop))) {
            drop = peer;
            dropIsMade = made;
        }
    }
    if (!drop) return false;
    if (dropIsMade) refusals_.refuse("a link", "no request while another wanted its place");
    dropPlace(drop, false);
    return true;
}

void PeerLinks::handleControl(Link& link, const uint8_t* body, std::size_t size)
{
    if (size < 1) return refusals_.refuse("a control message", "empty");
    const uint8_t kind = body[0];
    if (kind == kRequest) {
        if (link.outgoing || link.phase != Phase::AwaitingRequest) return refusals_.refuse("a request", "unexpected");
        std::size_t n = 1;
        if (size < n + 8 + 1) return refusals_.refuse("a request", "short");
        const uint64_t number = getBigEndian(&body[n], 8);
        n += 8;
        const std::size_t sessionLength = body[n++];
        if (sessionLength > kPeerSessionIDMaxBytes || size < n + sessionLength + 1) return refusals_.refuse("a request", "malformed");
        const std::string session(reinterpret_cast<const char*>(&body[n]), sessionLength);
        n += sessionLength;
        const std::size_t nameLength = body[n++];
        if (nameLength > kPeerDisplayNameMaxBytes || size != n + nameLength) return refusals_.refuse("a request", "malformed");
        if (!isValidUTF8(&body[n], nameLength)) return refusals_.refuse("a request", "name not UTF-8");
        std::string name(reinterpret_cast<const char*>(&body[n]), nameLength);
        if (session != sessionID_ || number == 0 || number == peerNumber_ || hasControlCharacters(name)) {
            refusals_.refuse("a request", "foreign");
            endLink(link, true);
            return;
        }
        const std::string id = std::to_string(number);
        if (linkForPeerID(id, false)) {
            // One pending request per peer: a second one is turned away.
            link.peerID = id;
            sendControl(link, kDeny, false);
            endLink(link, false);
            return;
        }
        link.peerID = id;
        link.name = name.empty() ? listener_.announcedName(id) : name;
        link.phase = Phase::Pending;
        link.deadline = now_ + settings_.requestSeconds;
        listener_.queue({PeerEvent::Request, id});
        return;
    }
    if (kind == kAccept || kind == kDeny) {
        if (!link.outgoing || link.phase != Phase::Requested) return refusals_.refuse("an answer", "unexpected");
        if (kind == kAccept && hasConnectedLink()) {
            // Linked to another since we asked (whoever took that link gave
            // this request up): the accepting side sees this link end.
            endLink(link, false);
        } else if (kind == kAccept) {
            link.phase = Phase::Connected;
            listener_.queue({PeerEvent::State, link.peerID, PeerState::Connected});
        } else {
            listener_.queue({PeerEvent::Failed, link.peerID, PeerState::Available, kPeerErrorDeclined});
            endLink(link, false);
        }
        return;
    }
    if (kind == kWithdraw) {
        if (link.outgoing || link.phase != Phase::Pending) return;
        listener_.queue({PeerEvent::Withdrawn, link.peerID});
        endLink(link, false);
        return;
    }
    refusals_.refuse("a control message", "unknown kind");
}

void PeerLinks::handleReceive(ENetPeer* peer, ENetPacket* packet, uint8_t channel)
{
    Link* link = linkFor(peer);
    const uint8_t* data = packet->data;
    const std::size_t size = packet->dataLength;
    if (!link || size < 1 || size > settings_.maximumMessageSize + 1) {
        if (link) refusals_.refuse("a message", "size");
        enet_packet_destroy(packet);
        return;
    }
    if (data[0] == kFrameControl && channel == 0) {
        handleControl(*link, data + 1, size - 1);
        enet_packet_destroy(packet);
        return;
    }
    if (data[0] != kFrameData || link->phase != Phase::Connected) {
        // Nothing but control messages passes before acceptance.
        refusals_.refuse("a message", data[0] == kFrameData ? "before acceptance" : "unknown frame");
        enet_packet_destroy(packet);
        return;
    }
    PeerEvent e{PeerEvent::Data, link->peerID};
    e.packet = packet;
    listener_.queue(std::move(e));
}

void PeerLinks::handleDisconnect(ENetPeer* peer)
{
    Link* link = linkFor(peer);
    peer->data = nullptr;
    if (!link) return;
    link->peer = nullptr;
    // A link that never came up (the other side may still have been closing
    // an earlier one from this address) is dialled again until the deadline.
    if (link->phase == Phase::Dialing && now_ + 0.1 < link->deadline) {
        link->redialAt = now_ + 0.1;
        return;
    }
    switch (link->phase) {
    case Phase::Dialing:
    case Phase::Requested:
        listener_.queue({PeerEvent::Failed, link->peerID, PeerState::Available, kPeerErrorUnreachable});
        break;
    case Phase::Pending:
        listener_.queue({PeerEvent::Withdrawn, link->peerID});
        break;
    case Phase::Connected:
        listener_.queue({PeerEvent::State, link->peerID, PeerState::Disconnected});
        break;
    default:
        break;
    }
    link->phase = Phase::Closing;
}

void PeerLinks::service(double now)
{
    if (!host_) return;
    now_ = now;
    ENetEvent event;
    for (std::size_t n = 0; n < kMaxEventsPerPass && host_ && !listener_.queueIsFull() &&
                            enet_host_service(host_, &event, 0) > 0;
         ++n) {
        switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
            handleConnect(event.peer);
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            handleReceive(event.peer, event.packet, event.channelID);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            handleDisconnect(event.peer);
            break;
        default:
            break;
        }
    }
    for (auto& link : links_) {
        if (link->phase == Phase::Dialing && !link->peer && link->redialAt > 0 && now >= link->redialAt && !dial(*link))
            link->redialAt = now + 0.1;
        if (now < link->deadline || link->deadline <= 0) continue;
        if (link->outgoing && (link->phase == Phase::Dialing || link->phase == Phase::Requested)) {
            if (link->phase == Phase::Requested) sendControl(*link, kWithdraw, false);
            listener_.queue({PeerEvent::Failed, link->peerID, PeerState::Available, kPeerErrorTimedOut});
            endLink(*link, link->phase == Phase::Dialing);
        } else if (!link->outgoing && link->phase == Phase::AwaitingRequest) {
            refusals_.refuse("a link", "no request in time");
            endLink(*link, true);
        } else if (!link->outgoing && link->phase == Phase::Pending) {
            // Nobody answered: ended here whatever the asker does (it may
            // wait longer, or be gone without a word).
            sendControl(*link, kDeny, false);
            listener_.queue({PeerEvent::Withdrawn, link->peerID});
            endLink(*link, false);
        }
    }
    // Closed links are forgotten; ENet owns their peers until the disconnect ends.
    std::erase_if(links_, [](const std::unique_ptr<Link>& link) {
        if (link->phase != Phase::Closing) return false;
        if (link->peer) link->peer->data = nullptr;
        return true;
    });
    if (host_) enet_host_flush(host_);
}

void PeerLinks::connect(const std::string& peerID, const std::string& name, uint32_t address, uint16_t port,
                        double deadline)
{
    if (linkForPeerID(peerID, true) || hasConnectedLink()) {
        listener_.queue({PeerEvent::Failed, peerID, PeerState::Available, kPeerErrorBusy});
        return;
    }
    auto link = std::make_unique<Link>();
    link->peerID = peerID;
    link->name = name;
    link->outgoing = true;
    link->phase = Phase::Dialing;
    link->address = address;
    link->port = port;
    link->deadline = deadline;
    if (!dial(*link)) {
        listener_.queue({PeerEvent::Failed, peerID, PeerState::Available, kPeerErrorUnreachable});
        return;
    }
    links_.push_back(std::move(link));
}

void PeerLinks::cancel(const std::string& peerID)
{
    Link* link = linkForPeerID(peerID, true);
    if (!link || link->phase == Phase::Connected) return;
    if (link->phase == Phase::Requested) sendControl(*link, kWithdraw, false);
    endLink(*link, link->phase == Phase::Dialing);
    if (host_) enet_host_flush(host_);
}

bool PeerLinks::accept(const std::string& peerID)
{
    Link* link = linkForPeerID(peerID, false);
    if (!link || link->phase != Phase::Pending) return false;
    // Linked to another already (its acceptance may have come in the same
    // pass): this one is to be denied.
    if (hasConnectedLink()) return false;
    if (!sendControl(*link, kAccept, false)) return false;
    link->phase = Phase::Connected;
    enet_host_flush(host_);
    listener_.queue({PeerEvent::State, peerID, PeerState::Connected});
    return true;
}

void PeerLinks::deny(const std::string& peerID)
{
    Link* link = linkForPeerID(peerID, false);
    if (!link || link->phase != Phase::Pending) return;
    sendControl(*link, kDeny, false);
    endLink(*link, false);
    enet_host_flush(host_);
}

bool PeerLinks::send(const uint8_t* data, std::size_t size, const std::string& peerID, bool reliable)
{
    if (size > settings_.maximumMessageSize) return false;
    Link* link = connectedLink(peerID);
    if (!link || !link->peer) return false;
    ENetPacket* packet = enet_packet_create(nullptr, size + 1, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!packet) return false;
    packet->data[0] = kFrameData;
    if (size) std::memcpy(packet->data + 1, data, size);
    if (enet_peer_send(link->peer, reliable ? 0 : 1, packet) != 0) {
        enet_packet_destroy(packet);
        return false;
    }
    enet_host_flush(host_);
    return true;
}

std::vector<std::string> PeerLinks::connectedPeers() const
{
    std::vector<std::string> out;
    for (const auto& link : links_)
        if (link->phase == Phase::Connected) out.push_back(link->peerID);
    return out;
}

std::string PeerLinks::nameOf(const std::string& peerID) const
{
    for (const auto& link : links_)
        if (link->peerID == peerID && !link->name.empty()) return link->name;
    return {};
}

// A connected game is let go once it has acknowledged what was sent to it
// (for up to kLeaveSeconds): a disconnection that reaches it together with
// the last message (a finish time sent just before leaving) is read as the
// end of both, and the message is lost.
std::vector<ENetPeer*> PeerLinks::letGoAll()
{
    std::vector<ENetPeer*> leaving;
    for (auto& link : links_) {
        if (link->peer && link->phase == Phase::Connected && link->peer->state == ENET_PEER_STATE_CONNECTED) {
            link->peer->data = nullptr;
            enet_peer_disconnect_later(link->peer, 0);
            leaving.push_back(link->peer);
            link->peer = nullptr;
            link->phase = Phase::Closing;
        } else {
            endLink(*link, true);
        }
    }
    links_.clear();
    if (host_) enet_host_flush(host_);
    return leaving;
}

void PeerLinks::waitUntilLeft(std::vector<ENetPeer*> leaving)
{
    const double end = RunLoop::main().monotonicNow() + kLeaveSeconds;
    while (!leaving.empty()) {
        {
            std::lock_guard<std::recursive_mutex> lock(peerSessionsMutex());
            if (!host_) return;
            ENetEvent event;
            while (enet_host_service(host_, &event, 0) > 0) {
                if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
                // Nobody new while leaving.
                if (event.type == ENET_EVENT_TYPE_CONNECT && !event.peer->data) enet_peer_disconnect_now(event.peer, 0);
            }
            std::erase_if(leaving, [](ENetPeer* peer) { return peer->state == ENET_PEER_STATE_DISCONNECTED; });
            if (!leaving.empty() && RunLoop::main().monotonicNow() >= end) {
                for (ENetPeer* peer : leaving) enet_peer_disconnect_now(peer, 0);
                enet_host_flush(host_);
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace host
