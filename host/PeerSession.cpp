#include "PeerSession.h"

#include "HostText.h"
#include "Log.h"

#include <enet/enet.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/errqueue.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>

namespace host {

namespace {

constexpr uint8_t kMagic[4] = {'S', 'K', 'P', 'A'};
constexpr uint8_t kAnnouncementVersion = 1;
constexpr std::size_t kSessionOffset = 16;
constexpr std::size_t kNameLengthOffset = 48;
constexpr std::size_t kNameOffset = 49;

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
// Enough to keep up with a flood of announcements far above what games
// send (a real game's word is otherwise lost among the flood's in the
// socket's buffer), while a pass stays short: reading one takes about a
// microsecond.
constexpr std::size_t kMaxAnnouncementsPerPass = 512;
// What the links bring waits here for the main run loop: while this much
// waits, the network is not read further (a peer's messages wait in the
// network library and its socket, and are resent while they do).
constexpr std::size_t kMaxQueuedEvents = 1024;
constexpr std::size_t kMaxQueuedBytes = 4 * 1024 * 1024;
// The most callbacks one pass hands over, so that a backlog (the main loop
// held up while a peer sent much) takes several frames, never one long one.
constexpr std::size_t kMaxDeliveredPerPass = 64;
// How many replaced sessions are remembered (their stale announcements are
// not heard): a few games restarting, far more than a late datagram needs.
constexpr std::size_t kReplacedKept = 32;
// A source announcing a new session this soon after its last is doubtful
// while the list is full (makeRoomFor()).
constexpr double kNewSessionSeconds = 10.0;
// A session newly heard is answered with an announcement at once, at most
// this often (a flood of new ids is answered ten times a second).
constexpr double kAnswerSeconds = 0.1;

void putBE(uint8_t* p, uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i, v >>= 8) p[i] = uint8_t(v & 0xff);
}

uint64_t getBE(const uint8_t* p, int bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}

bool hasControlCharacters(const std::string& s)
{
    return std::any_of(s.begin(), s.end(), [](char c) { return uint8_t(c) < 0x20 || c == 0x7f; });
}

// Name and session fields: UTF-8 without control characters, bytes after the
// text all NUL.
bool readPaddedText(const uint8_t* field, std::size_t fieldSize, std::size_t length, std::string& out)
{
    if (length > fieldSize) return false;
    for (std::size_t i = length; i < fieldSize; ++i)
        if (field[i] != 0) return false;
    if (!isValidUTF8(field, length)) return false;
    out.assign(reinterpret_cast<const char*>(field), length);
    return !hasControlCharacters(out);
}

uint64_t randomPeerNumber()
{
    std::random_device device;
    uint64_t n = 0;
    while (n == 0) n = (uint64_t(device()) << 32) ^ uint64_t(device());
    return n;
}

// Moved forward by tests (with the network library's clock) to stand for
// time a game spends without servicing its session.
std::atomic<double> gClockShift{0};

// The wall clock the session times its waits on: they are waits on another
// process, whose clock the run loop's manual one knows nothing of.
double sessionClock() { return RunLoop::main().monotonicNow() + gClockShift.load(); }

// Every session's state and the network library (whose clock is global) are
// used by the main run loop and by each session's keeper thread: one lock
// for all, held for each pass and call, never while a callback runs.
std::recursive_mutex& sessionsMutex()
{
    // Never destroyed: a keeper thread may still be running when a library
    // ends the process with exit().
    static auto* m = new std::recursive_mutex;
    return *m;
}

// How long the main run loop may leave a session unserviced (a scene being
// built, a frame drawn slowly on a loaded machine) before its keeper thread
// reads and answers the network for it, and how often the keeper looks.
constexpr double kKeeperAfterSeconds = 0.1;
constexpr auto kKeeperLook = std::chrono::milliseconds(20);

// Every open session by its ENet host, for the network library's datagram
// hook, which carries nothing of its own (guarded by sessionsMutex()). Never
// destroyed, as the lock.
std::map<ENetHost*, PeerSession*>& sessionsByHost()
{
    static auto* sessions = new std::map<ENetHost*, PeerSession*>;
    return *sessions;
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

uint32_t loopbackAddress() { return htonl(INADDR_LOOPBACK); }

// Calls `each` with every IPv4 interface of this machine.
template <typename Each>
void forEachIPv4Interface(Each each)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return;
    for (ifaddrs* i = list; i; i = i->ifa_next)
        if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET) each(*i);
    freeifaddrs(list);
}

void addOnce(std::vector<uint32_t>& out, uint32_t a)
{
    if (std::find(out.begin(), out.end(), a) == out.end()) out.push_back(a);
}

// This machine's IPv4 addresses, in host order.
std::vector<uint32_t> localAddresses()
{
    std::vector<uint32_t> out;
    forEachIPv4Interface([&](const ifaddrs& i) {
        addOnce(out, ntohl(reinterpret_cast<const sockaddr_in*>(i.ifa_addr)->sin_addr.s_addr));
    });
    return out;
}

std::vector<uint32_t> broadcastAddresses()
{
    std::vector<uint32_t> out;
    forEachIPv4Interface([&](const ifaddrs& i) {
        if ((i.ifa_flags & IFF_BROADCAST) && (i.ifa_flags & IFF_UP) && i.ifa_broadaddr)
            addOnce(out, reinterpret_cast<const sockaddr_in*>(i.ifa_broadaddr)->sin_addr.s_addr);
    });
    return out;
}

}  // namespace

// ---- Settings

PeerSessionSettings peerSessionSettingsFromEnvironment()
{
    PeerSessionSettings s;
    if (const char* port = std::getenv("SKARVEL_PEER_PORT"); port && *port) {
        char* end = nullptr;
        errno = 0;
        const long value = std::strtol(port, &end, 10);
        if (errno == 0 && end && *end == '\0' && value >= 1024 && value <= 65535 - kDiscoveryPortCount + 1)
            s.discoveryBasePort = uint16_t(value);
        else
            CCLog("peer session: SKARVEL_PEER_PORT \"%s\" is not a port from 1024 to %d; using %u", port,
                  65535 - kDiscoveryPortCount + 1, unsigned(s.discoveryBasePort));
    }
    if (const char* lan = std::getenv("SKARVEL_PEER_LAN"); lan && *lan) {
        if (std::strcmp(lan, "1") == 0)
            s.lan = true;
        else if (std::strcmp(lan, "0") != 0)
            CCLog("peer session: SKARVEL_PEER_LAN \"%s\" is neither 0 nor 1; LAN play stays off", lan);
    }
    return s;
}

// ---- Announcements

bool isValidUTF8(const uint8_t* s, std::size_t n)
{
    for (std::size_t i = 0; i < n;) {
        const std::size_t length = utf8SequenceLength(s + i, n - i, nullptr);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::array<uint8_t, kAnnouncementSize> encodePeerAnnouncement(const PeerAnnouncement& a)
{
    std::array<uint8_t, kAnnouncementSize> out{};
    std::memcpy(out.data(), kMagic, 4);
    out[4] = kAnnouncementVersion;
    out[5] = a.available ? 1 : 0;
    putBE(&out[6], a.port, 2);
    putBE(&out[8], a.peerID, 8);
    std::memcpy(&out[kSessionOffset], a.sessionID.data(), std::min(a.sessionID.size(), kPeerSessionIDMaxBytes));
    const std::size_t nameLength = std::min(a.displayName.size(), kPeerDisplayNameMaxBytes);
    out[kNameLengthOffset] = uint8_t(nameLength);
    std::memcpy(&out[kNameOffset], a.displayName.data(), nameLength);
    return out;
}

std::optional<PeerAnnouncement> decodePeerAnnouncement(const uint8_t* data, std::size_t size, const char** reason)
{
    auto fail = [&](const char* why) -> std::optional<PeerAnnouncement> {
        if (reason) *reason = why;
        return std::nullopt;
    };
    if (!data || size != kAnnouncementSize) return fail("wrong size");
    if (std::memcmp(data, kMagic, 4) != 0) return fail("not an announcement");
    if (data[4] != kAnnouncementVersion) return fail("unknown version");
    if (data[5] & ~1u) return fail("unknown flags");
    PeerAnnouncement a;
    a.available = data[5] & 1;
    a.port = uint16_t(getBE(&data[6], 2));
    a.peerID = getBE(&data[8], 8);
    if (a.port == 0 || a.peerID == 0) return fail("no port or peer id");
    std::size_t sessionLength = 0;
    while (sessionLength < kPeerSessionIDMaxBytes && data[kSessionOffset + sessionLength]) ++sessionLength;
    if (sessionLength == 0 || !readPaddedText(&data[kSessionOffset], kPeerSessionIDMaxBytes, sessionLength, a.sessionID))
        return fail("malformed session identifier");
    if (!readPaddedText(&data[kNameOffset], kPeerDisplayNameMaxBytes, data[kNameLengthOffset], a.displayName))
        return fail("malformed display name");
    return a;
}

// ---- Refusals

bool isRefusalOfOurAnnouncement(const PeerSendError& error, uint16_t discoveryBasePort,
                                const std::vector<uint32_t>& localAddresses)
{
    constexpr uint8_t kUnreachable = 3, kPortUnreachable = 3;
    if (error.origin != SO_EE_ORIGIN_ICMP || error.type != kUnreachable || error.code != kPortUnreachable) return false;
    // Our only datagrams that can be refused: announcements to the range on
    // 127.0.0.1 (a broadcast is refused by nobody).
    if (error.to != INADDR_LOOPBACK) return false;
    if (error.toPort < discoveryBasePort || error.toPort >= unsigned(discoveryBasePort) + kDiscoveryPortCount) return false;
    if (!error.offender) return false;
    const uint32_t from = *error.offender;
    return (from >> 24) == 127 || std::find(localAddresses.begin(), localAddresses.end(), from) != localAddresses.end();
}

// ---- Session

PeerSession::PeerSession() = default;

PeerSession* PeerSession::sessionWithID(const std::string& sessionID, const std::string& displayName,
                                        const PeerSessionSettings& settings)
{
    auto* session = new PeerSession;
    if (!session->open(sessionID, displayName, settings)) {
        session->release();
        return nullptr;
    }
    session->autorelease();
    return session;
}

PeerSession::~PeerSession() { close(); }

bool PeerSession::open(const std::string& sessionID, const std::string& displayName,
                       const PeerSessionSettings& settings)
{
    settings_ = settings;
    sessionID_ = sessionID.substr(0, kPeerSessionIDMaxBytes);
    // The name is cut at a character boundary within the announcement's field.
    std::size_t cut = std::min(displayName.size(), kPeerDisplayNameMaxBytes);
    while (cut > 0 && cut < displayName.size() && (uint8_t(displayName[cut]) & 0xC0) == 0x80) --cut;
    displayName_ = displayName.substr(0, cut);
    peerNumber_ = randomPeerNumber();
    peerID_ = std::to_string(peerNumber_);

    if (!enetReady()) {
        CCLog("peer session: the network library cannot start");
        return false;
    }
    ENetAddress address{};
    address.host = settings_.lan ? ENET_HOST_ANY : loopbackAddress();
    address.port = 0;
    host_ = enet_host_create(&address, kPeerLimit + kOwnChallengePlaces, 2, 0, 0);
    if (!host_) {
        CCLog("peer session: cannot open a UDP port for the session");
        return false;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(sessionsMutex());
        sessionsByHost()[host_] = this;
        host_->intercept = &PeerSession::interceptDatagram;
    }
    host_->maximumPacketSize = settings_.maximumMessageSize + 1;
    ENetAddress bound{};
    if (enet_socket_get_address(host_->socket, &bound) == 0) enetPort_ = bound.port;

    discoverySocket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (discoverySocket_ >= 0) {
        // The kernel's refusals of our announcements (a port nobody holds)
        // are read back: forgetClosedPorts().
        const int on = 1;
        ::setsockopt(discoverySocket_, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
        localAddresses_ = localAddresses();
        if (settings_.lan) {
            ::setsockopt(discoverySocket_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
            broadcastAddresses_ = broadcastAddresses();
        }
        for (int i = 0; i < kDiscoveryPortCount && !discoveryPort_; ++i) {
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            sa.sin_addr.s_addr = settings_.lan ? htonl(INADDR_ANY) : loopbackAddress();
            sa.sin_port = htons(uint16_t(settings_.discoveryBasePort + i));
            if (::bind(discoverySocket_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0)
                discoveryPort_ = uint16_t(settings_.discoveryBasePort + i);
        }
        if (!discoveryPort_)
            CCLog("peer session: no free discovery port from %u to %u; this session can be found but finds no one",
                  unsigned(settings_.discoveryBasePort), unsigned(settings_.discoveryBasePort + kDiscoveryPortCount - 1));
    } else {
        CCLog("peer session: cannot open the discovery socket: %s", std::strerror(errno));
    }

    self_ = std::make_shared<PeerSession*>(this);
    std::weak_ptr<PeerSession*> weak = self_;
    auto tick = [weak]() {
        if (auto self = weak.lock(); self && *self) (*self)->service();
    };
    timer_ = RunLoop::main().addTimer(0.02, true, tick);
    observer_ = RunLoop::main().addPassObserver(tick);
    lastServiced_ = RunLoop::main().monotonicNow();
    keeper_ = std::thread([this] { keeperLoop(); });
    return true;
}

// While the main run loop is busy elsewhere, the network is read and
// answered here: the other game hears acknowledgements and announcements, so
// neither side takes this game's long frame for silence (the link and the
// discovery both give a silent peer up after a few seconds of wall time).
// What comes in is queued; the callbacks wait for the main run loop.
void PeerSession::keeperLoop()
{
    std::unique_lock<std::mutex> wait(keeperMutex_);
    while (!keeperStop_) {
        keeperWake_.wait_for(wait, kKeeperLook);
        if (keeperStop_) break;
        if (RunLoop::main().monotonicNow() - lastServiced_.load() < kKeeperAfterSeconds) continue;
        std::lock_guard<std::recursive_mutex> lock(sessionsMutex());
        if (closed_) break;
        const double now = sessionClock();
        serviceDiscovery(now);
        serviceLinks(now);
    }
}

void PeerSession::stopKeeper()
{
    if (!keeper_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(keeperMutex_);
        keeperStop_ = true;
    }
    keeperWake_.notify_all();
    keeper_.join();
}

void PeerSession::stopServicing()
{
    if (self_) *self_ = nullptr;
    self_.reset();
    if (timer_) RunLoop::main().removeTimer(timer_);
    if (observer_) RunLoop::main().removePassObserver(observer_);
    timer_ = 0;
    observer_ = 0;
}

void PeerSession::close()
{
    // The keeper is stopped first: it may be waiting for the lock.
    stopKeeper();
    if (closed_) return;
    disconnectFromAllPeers();
    std::lock_guard<std::recursive_mutex> lock(sessionsMutex());
    closed_ = true;
    stopServicing();
    if (available_) {
        available_ = false;
        sendAnnouncement();
    }
    if (host_) {
        for (auto& link : links_) {
            if (link->peer) {
                link->peer->data = nullptr;
                enet_peer_disconnect_now(link->peer, 0);
            }
        }
        links_.clear();
        enet_host_flush(host_);
        sessionsByHost().erase(host_);
        enet_host_destroy(host_);
        host_ = nullptr;
    }
    if (discoverySocket_ >= 0) ::close(discoverySocket_);
    discoverySocket_ = -1;
    dropQueued();
    known_.clear();
    told_.clear();
    replaced_.clear();
    delegate_ = nullptr;
    handler_ = nullptr;
}

void PeerSession::refuse(const char* what, const char* reason)
{
    std::string key = std::string(what) + ": " + reason;
    if (refusalsLogged_.size() < 64 && refusalsLogged_.insert(key).second)
        CCLog("peer session: refused %s (%s)", what, reason);
}

std::string PeerSession::displayNameForPeer(const std::string& peerID) const
{
    std::lock_guard<std::recursive_mutex> lock(sessionsMutex());
    for (const auto& link : links_)
        if (link->peerID == peerID && !link->name.empty()) return link->name;
    auto it = known_.find(peerID);
    return it == known_.end() ? std::string() : it->second.name;
}

std::vector<std::string> PeerSession::peersWithConnectionState(PeerState state) const
{
    std::lock_guard<std::recursive_mutex> lock(sessionsMutex());
    std::vector<std::string> out;
    if (state == PeerState::Connected) {
        for (const auto& link : links_)
            if (link->phase == Phase::Connected) out.push_back(link->peerID);
    } else if (state == PeerState::Available) {
        for (const auto& [id, k] : known_)
            if (isListed(id)) out.push_back(id);
        std::sort(out.begin(), out.end(),
                  [this](const std::string& a, const std::string& b) { return heardBefore(a, b); });
    }
    return out;
}

void PeerSession::setAvailable(bool available)
{
    std::lock_guard<std::recursive_mutex> lock(sessionsMutex());
    if (closed_ || available == available_) return;
    available_ = available;
    sendAnnouncement();
    nextAnnounce_ = sessionClock() + settings_.announceIntervalSeconds;
}

// ---- Discovery

void PeerSession::sendAnnouncement()
{
    if (discoverySocket_ < 0) return;
    PeerAnnouncement a;
    a.peerID = peerNumber_;
    a.sessionID = sessionID_;
    a.displayName = displayName_;
    a.port = enetPort_;
    a.available = available_;
    const auto bytes = encodePeerAnnouncement(a);
    auto sendTo = [&](uint32_t address, uint16_t port) {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = address;
        sa.sin_port = htons(port);
        // A refusal of an earlier announcement (an empty port of the range)
        // is reported by the next send, which then sends nothing: once more.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (::sendto(discoverySocket_, bytes.data(), bytes.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sa),
                         sizeof sa) >= 0 ||
                errno == EAGAIN || errno == EWOULDBLOCK)
                break;
        }
    };
    for (int i = 0; i < kDiscoveryPortCount; ++i) {
        const uint16_t port = uint16_t(settings_.discoveryBasePort + i);
        if (port == discoveryPort_) continue;
        sendTo(loopbackAddress(), port);
        for (uint32_t b : broadcastAddresses_) sendTo(b, port);
    }
}

// A game killed (or stopped) says no goodbye, and its discovery port stays
// empty until a game's next session takes it; a session heard from a port
// that refuses our announcements has closed. This matters when two games
// start again together, each new session taking the port the other's old
// one held: the rule of forgetReplacedBy ends one old session, and this the
// other, whose port is still empty, instead of it staying listed beside its
// game's new session until its silence runs out. (The kernel refuses
// datagrams to an empty port of this machine at once; the refusal is read
// before any announcement that comes after it, so a session that took the
// port since is not ended by it.) Only this machine's refusal of one of our
// announcements counts (isRefusalOfOurAnnouncement()): anyone on the network
// can send a port unreachable naming any address and port, a LAN racer's.
void PeerSession::forgetClosedPorts()
{
    for (std::size_t n = 0; n < kMaxAnnouncementsPerPass; ++n) {
        uint8_t returned[kAnnouncementSize];
        alignas(cmsghdr) char control[256];
        sockaddr_in to{};
        iovec part{returned, sizeof returned};
        msghdr message{};
        message.msg_name = &to;
        message.msg_namelen = sizeof to;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        if (::recvmsg(discoverySocket_, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) break;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR || c->cmsg_len < CMSG_LEN(sizeof(sock_extended_err)))
                continue;
            sock_extended_err error{};
            std::memcpy(&error, CMSG_DATA(c), sizeof error);
            PeerSendError e;
            e.to = ntohl(to.sin_addr.s_addr);
            e.toPort = ntohs(to.sin_port);
            e.origin = error.ee_origin;
            e.type = error.ee_type;
            e.code = error.ee_code;
            // Who sent the error follows the record.
            if (c->cmsg_len >= CMSG_LEN(sizeof(sock_extended_err) + sizeof(sockaddr_in))) {
                sockaddr_in offender{};
                std::memcpy(&offender, CMSG_DATA(c) + sizeof(sock_extended_err), sizeof offender);
                if (offender.sin_family == AF_INET) e.offender = ntohl(offender.sin_addr.s_addr);
            }
            if (!isRefusalOfOurAnnouncement(e, settings_.discoveryBasePort, localAddresses_)) {
                refuse("an error report", "not this machine refusing our announcement");
                continue;
            }
            std::erase_if(known_, [&](const auto& entry) {
                return entry.second.address == to.sin_addr.s_addr && entry.second.announcedFrom == to.sin_port;
            });
        }
    }
}

void PeerSession::receiveAnnouncements(double now)
{
    if (discoverySocket_ < 0 || !discoveryPort_) return;
    forgetClosedPorts();
    uint8_t buffer[kAnnouncementSize + 1];
    for (std::size_t n = 0; n < kMaxAnnouncementsPerPass; ++n) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got = ::recvfrom(discoverySocket_, buffer, sizeof buffer, MSG_DONTWAIT | MSG_TRUNC,
                                       reinterpret_cast<sockaddr*>(&from), &fromLength);
        // A refusal waiting (read above, or next pass) fails one read.
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) continue;
        if (got < 0) break;
        const char* reason = nullptr;
        auto a = decodePeerAnnouncement(buffer, std::size_t(got) > sizeof buffer ? sizeof buffer : std::size_t(got), &reason);
        if (!a) {
            refuse("an announcement", reason);
            continue;
        }
        if (a->sessionID != sessionID_) continue;  // another program's session
        if (a->peerID == peerNumber_) continue;    // our own, through broadcast
        const std::string id = std::to_string(a->peerID);
        if (isStraggler(id, from.sin_addr.s_addr, from.sin_port)) continue;
        // A session announces from the one discovery socket it holds while
        // open: its id heard from another address or port is another
        // program's, which learnt it on a port of the range (or a game on
        // this machine heard a second time, through broadcast). Unless the
        // source it was heard from first does not look like a game's and
        // this one does: a session opened while such a program was already
        // repeating a game's id heard the program first, and would list it
        // under the program's name and send its challenges to the program.
        // The game's own word takes its place then (and the lobby is told
        // of it again, under the game's name).
        if (auto known = known_.find(id); known != known_.end() &&
            (known->second.address != from.sin_addr.s_addr || known->second.announcedFrom != from.sin_port)) {
            if (!looksLikeAGame(from.sin_addr.s_addr, from.sin_port) ||
                looksLikeAGame(known->second.address, known->second.announcedFrom) || connectedLink(id)) {
                refuse("an announcement", "its session is heard from another address and port");
                continue;
            }
            known_.erase(known);
            std::erase(told_, id);
        }
        const bool replacedOne = forgetReplacedBy(id, from.sin_addr.s_addr, from.sin_port);
        auto it = known_.find(id);
        if (it == known_.end()) {
            Known fresh;
            fresh.address = from.sin_addr.s_addr;
            fresh.announcedFrom = from.sin_port;
            fresh.replacedAt = replacedOne ? now : -1e9;
            if (known_.size() >= kPeerListLimit && !makeRoomFor(fresh, now)) {
                refuse("an announcement", "too many peers heard");
                continue;
            }
            it = known_.emplace(id, fresh).first;
            it->second.heard = ++heardCount_;
            // Answered at once: it lists us without waiting for our next
            // announcement, and a port of the range left empty since is
            // found out now (forgetClosedPorts()).
            answerNewcomer_ = true;
        }
        // Nothing is queued: the next delivery tells the delegate what
        // changed (deliver()).
        Known& k = it->second;
        k.name = a->displayName;
        k.port = a->port;
        k.lastSeen = now;
        k.available = a->available;
    }
}

// Listed: heard advertising, and not connected to us (a connected peer stops
// advertising; it is not reported unavailable).
bool PeerSession::isListed(const std::string& id) const
{
    auto it = known_.find(id);
    return it != known_.end() && it->second.available && !connectedLink(id);
}

// Of two peers discovery knows, whether the first was heard first.
bool PeerSession::heardBefore(const std::string& a, const std::string& b) const
{
    return known_.at(a).heard < known_.at(b).heard;
}

// What the delegate is to hear so that what it was told matches what is
// listed now: those told available and no longer listed, then those listed
// and not yet told, in the order they were first heard. Announcements that
// came since the last delivery are merged: a peer that went and came back
// is no change, and a source flooding new ids is one id gone and one come.
void PeerSession::takeListChanges(std::vector<std::pair<std::string, PeerState>>& out)
{
    for (auto it = told_.begin(); it != told_.end();) {
        if (isListed(*it)) {
            ++it;
            continue;
        }
        out.emplace_back(*it, PeerState::Unavailable);
        it = told_.erase(it);
    }
    const auto firstNew = std::ptrdiff_t(out.size());
    for (const auto& entry : known_)
        if (isListed(entry.first) && std::find(told_.begin(), told_.end(), entry.first) == told_.end())
            out.emplace_back(entry.first, PeerState::Available);
    std::sort(out.begin() + firstNew, out.end(),
              [this](const auto& a, const auto& b) { return heardBefore(a.first, b.first); });
    for (auto it = out.begin() + firstNew; it != out.end(); ++it) told_.push_back(it->first);
}

// A game's sessions come one after another, each announcing from a port of
// the discovery range that only it holds while it is open (the first one
// free, most often the one its previous session had). So a session heard
// from the address and port another one was heard from means that one has
// closed, whether its unavailable announcement came or not (a game killed
// and started again sends none): it is unavailable now, not once its
// silence has run out. What a source says touches only what that source is
// listed as: the session it replaced is heard again from elsewhere as any
// other (the replacement may have come from a program that had repeated a
// game's id, and the game is still announcing), and from that address and
// port once it keeps announcing there (isStraggler()).
bool PeerSession::forgetReplacedBy(const std::string& id, uint32_t address, uint16_t announcedFrom)
{
    bool any = false;
    for (auto it = known_.begin(); it != known_.end();) {
        const Known& old = it->second;
        if (it->first == id || old.address != address || old.announcedFrom != announcedFrom) {
            ++it;
            continue;
        }
        replaced_.push_back({it->first, address, announcedFrom});
        if (replaced_.size() > kReplacedKept) replaced_.pop_front();
        it = known_.erase(it);
        any = true;
    }
    return any;
}

// A session replaced at its address and port whose word is read from there
// again: the first such word is a straggler sent before its replacement,
// and is not heard. A second one means the session is still announcing (the
// replacement was forged with its address and port): it is that source's
// session again, and takes the place of what replaced it.
bool PeerSession::isStraggler(const std::string& id, uint32_t address, uint16_t announcedFrom)
{
    auto it = std::find_if(replaced_.begin(), replaced_.end(), [&](const Replaced& r) {
        return r.id == id && r.address == address && r.announcedFrom == announcedFrom;
    });
    if (it == replaced_.end()) return false;
    if (!it->heardAgain) {
        it->heardAgain = true;
        return true;
    }
    replaced_.erase(it);
    return false;
}

// With the list full, who may be dropped for a newcomer: a game's session
// always announces from its discovery port, one of the range, and a game
// starts a new session seconds apart at the quickest. On this machine its
// word comes from 127.0.0.1, whether it binds that address or every one (a
// datagram to 127.0.0.1 leaves from it), never from another loopback
// address, which any program may bind, each with every port of the range.
// A source announcing from elsewhere, from such an address, or one that has
// just announced a new session in place of another, is likely a program
// flooding the list; a game is not dropped for one.
bool PeerSession::looksLikeAGame(uint32_t address, uint16_t announcedFrom) const
{
    const unsigned port = ntohs(announcedFrom);
    const bool fromTheRange =
        port >= settings_.discoveryBasePort && port < unsigned(settings_.discoveryBasePort) + kDiscoveryPortCount;
    const uint32_t host = ntohl(address);
    const bool otherLoopback = (host >> 24) == 127 && host != INADDR_LOOPBACK;
    return fromTheRange && !otherLoopback;
}

bool PeerSession::isDoubtful(const Known& k, double now) const
{
    return !looksLikeAGame(k.address, k.announcedFrom) || now - k.replacedAt < kNewSessionSeconds;
}

// A newcomer that looks like a game takes the place of the doubtful peer
// heard from longest ago; otherwise it is not heard until a place is free.
bool PeerSession::makeRoomFor(const Known& newcomer, double now)
{
    if (isDoubtful(newcomer, now)) return false;
    auto drop = known_.end();
    for (auto it = known_.begin(); it != known_.end(); ++it) {
        if (!isDoubtful(it->second, now) || connectedLink(it->first)) continue;
        if (drop == known_.end() || it->second.lastSeen < drop->second.lastSeen) drop = it;
    }
    if (drop == known_.end()) return false;
    known_.erase(drop);
    return true;
}

void PeerSession::serviceDiscovery(double now)
{
    receiveAnnouncements(now);
    for (auto it = known_.begin(); it != known_.end();) {
        if (now - it->second.lastSeen < settings_.silenceSeconds) {
            ++it;
            continue;
        }
        it = known_.erase(it);
    }
    if (available_ && (now >= nextAnnounce_ || (answerNewcomer_ && now >= lastAnswer_ + kAnswerSeconds))) {
        sendAnnouncement();
        if (now >= nextAnnounce_) nextAnnounce_ = now + settings_.announceIntervalSeconds;
        answerNewcomer_ = false;
        lastAnswer_ = now;
        // The kernel refuses a datagram to an empty port of this machine as
        // it is sent: a session whose port that was goes in this pass, so a
        // game started again is not listed beside its old session for one
        // delivery (the newcomer was heard in this pass).
        forgetClosedPorts();
    }
}

// ---- Links

PeerSession::Link* PeerSession::linkFor(ENetPeer* peer)
{
    for (auto& link : links_)
        if (link->peer == peer) return link.get();
    return nullptr;
}

PeerSession::Link* PeerSession::linkForPeerID(const std::string& peerID, bool outgoing)
{
    for (auto& link : links_)
        if (link->peerID == peerID && link->outgoing == outgoing && link->phase != Phase::Closing) return link.get();
    return nullptr;
}

PeerSession::Link* PeerSession::connectedLink(const std::string& peerID) const
{
    for (const auto& link : links_)
        if (link->peerID == peerID && link->phase == Phase::Connected) return link.get();
    return nullptr;
}

// A session is linked to one peer at most: a two-player game takes no third.
bool PeerSession::hasConnectedLink() const
{
    return std::any_of(links_.begin(), links_.end(),
                       [](const std::unique_ptr<Link>& link) { return link->phase == Phase::Connected; });
}

bool PeerSession::sendControl(Link& link, uint8_t kind, bool withHello)
{
    if (!link.peer) return false;
    uint8_t body[kHelloMaxSize];
    std::size_t n = 0;
    body[n++] = kFrameControl;
    body[n++] = kind;
    if (withHello) {
        putBE(&body[n], peerNumber_, 8);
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

void PeerSession::endLink(Link& link, bool now)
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

void PeerSession::connectToPeer(const std::string& peerID, double timeoutSeconds)
{
    std::lock_guard<std::recursive_mutex> lock(sessionsMutex());
    if (closed_ || !host_) {
        queue({Event::Failed, peerID, PeerState::Available, kPeerErrorNoTransport});
        return;
    }
    auto it = known_.find(peerID);
    if (it == known_.end()) {
        queue({Event::Failed, peerID, PeerState::Available, kPeerErrorUnknownPeer});
        return;
    }
    if (linkForPeerID(peerID, true) || hasConnectedLink()) {
        queue({Event::Failed, peerID, PeerState::Available, kPeerErrorBusy});
        return;
    }
    auto link = std::make_unique<Link>();
    link->peerID = peerID;
    link->name = it->second.name;
    link->outgoing = true;
    link->phase = Phase::Dialing;
    link->address = it->second.address;
    link->port = it->second.port;
    link->deadline = sessionClock() + std::max(0.0, timeoutSeconds);
    if (!dial(*link)) {
        queue({Event::Failed, peerID, PeerState::Available, kPeerErrorUnreachable});
        return;
    }
    links_.push_back(std::move(link));
}

// A link is given up only after the link timeout of silence, however often
// its messages were sent again meanwhile. (A shorter floor for resent
// messages would end a challenge whose asker's game stopped servicing its
// session for a few seconds, a slow frame or a stopped window, while the
// asker still waits for the answer it allows up to its own timeout.)
void PeerSession::keepLinkFor(ENetPeer* peer) const
{
    const auto timeoutMs = enet_uint32(settings_.linkTimeoutSeconds * 1000);
    enet_peer_timeout(peer, 0, timeoutMs, timeoutMs);
}

void PeerSession::advanceClockForTesting(double seconds)
{
    if (!(seconds > 0)) return;
    std::lock_guard<std::recursive_mutex> lock(sessionsMutex());
    gClockShift = gClockShift.load() + seconds;
    enet_time_set(enet_time_get() + enet_uint32(seconds * 1000));
}

bool PeerSession::dial(Link& link)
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

void PeerSession::cancelConnectToPeer(const std::string& peerID)
{
    std::lock_guard<std::recursive_mutex> lock(sessionsMutex());
    Link* link = linkForPeerID(peerID, true);
    if (!link || link->phase == Phase::Connected) return;
    if (link->phase == Phase::Requested) sendControl(*link, kWithdraw, false);
    endLink(*link, link->phase == Phase::Dialing);
    if (host_) enet_host_flush(host_);
}

bool PeerSession::acceptConnectionFromPeer(const std::string& peerID)
{
    std::lock_guard<std::recursive_mutex> lock(sessionsMutex());
    Link* link = linkForPeerID(peerID, false);
    if (!link || link->phase != Phase::Pending) return false;
    // Linked to another already (its acceptance may have come in the same
    // pass): this one is to be denied.
    if (hasConnectedLink()) return false;
    if (!sendControl(*link, kAccept, false)) return false;
    link->phase = Phase::Connected;
    std::erase(told_, peerID);
    enet_host_flush(host_);
    queue({Event::State, peerID, PeerState::Connected});
    return true;
}

void PeerSession::denyConnectionFromPeer(const std::string& peerID)
{
    std::lock_guard<std::recursive_mutex> lock(sessionsMutex());
    Link* link = linkForPeerID(peerID, false);
    if (!link || link->phase != Phase::Pending) return;
    sendControl(*link, kDeny, false);
    endLink(*link, false);
    enet_host_flush(host_);
}

bool PeerSession::sendDataToPeer(const uint8_t* data, std::size_t size, const std::string& peerID, bool reliable)
{
    std::lock_guard<std::recursive_mutex> lock(sessionsMutex());
    if (closed_ || size > settings_.maximumMessageSize) return false;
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

bool PeerSession::sendData(const uint8_t* data, std::size_t size, const std::vector<std::string>* peers, bool reliable)
{
    std::lock_guard<std::recursive_mutex> lock(sessionsMutex());
    bool any = false;
    if (peers) {
        for (const auto& id : *peers) any = sendDataToPeer(data, size, id, reliable) || any;
    } else {
        for (std::size_t i = 0; i < links_.size(); ++i)
            if (links_[i]->phase == Phase::Connected) any = sendDataToPeer(data, size, links_[i]->peerID, reliable) || any;
    }
    return any;
}

// A connected game is let go once it has acknowledged what was sent to it
// (for up to kLeaveSeconds): a disconnection that reaches it together with
// the last message (a finish time sent just before leaving) is read as the
// end of both, and the message is lost.
void PeerSession::disconnectFromAllPeers()
{
    std::vector<ENetPeer*> leaving;
    {
        std::lock_guard<std::recursive_mutex> lock(sessionsMutex());
        ++linksEnded_;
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
    }
    const double end = RunLoop::main().monotonicNow() + kLeaveSeconds;
    while (!leaving.empty()) {
        {
            std::lock_guard<std::recursive_mutex> lock(sessionsMutex());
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

void PeerSession::handleConnect(ENetPeer* peer)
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
            refuse("a link", "its source holds another");
            enet_peer_disconnect_now(peer, 0);
            return;
        }
    }
    // Someone dialled us: it has a while to say who it is.
    keepLinkFor(peer);
    auto link = std::make_unique<Link>();
    link->peer = peer;
    link->phase = Phase::AwaitingRequest;
    link->deadline = sessionClock() + settings_.handshakeSeconds;
    peer->data = link.get();
    links_.push_back(std::move(link));
}

// A datagram asking for a new link (the network library gives it a place of
// its own before this session hears of it) is let through while links from
// others hold fewer than kPeerLimit places, or once one that has asked
// nothing makes room; otherwise it is dropped, and the place kept for our own
// challenges stays free. A source (an address and port: a game dials from
// its one ENet port) holds one link at a time: its other connections are
// not answered while it does, so a program dialling again and again from one
// port costs nothing.
int PeerSession::interceptDatagram(ENetHost* host, ENetEvent*)
{
    auto session = sessionsByHost().find(host);
    if (session == sessionsByHost().end()) return 0;
    const uint8_t* data = host->receivedData;
    const std::size_t size = host->receivedDataLength;
    if (size < 2) return 0;
    const auto field = uint16_t(getBE(data, 2));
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

bool PeerSession::makeRoomForCaller(uint32_t address, uint16_t port, uint32_t connectID)
{
    int held = 0;
    for (ENetPeer* peer = host_->peers; peer < host_->peers + host_->peerCount; ++peer) {
        if (peer->state == ENET_PEER_STATE_DISCONNECTED) continue;
        const auto* link = static_cast<const Link*>(peer->data);
        if (peer->address.host == address && peer->address.port == port) {
            // Its connection asked for again: the library answers it as before.
            if (peer->connectID == connectID) return true;
            if (isHeldBySource(link)) return false;
        }
        if (!link || !link->outgoing) ++held;
    }
    return held < kPeerLimit || dropAnIdleLink();
}

// A link a source holds with us: one it made, until it ends.
bool PeerSession::isHeldBySource(const Link* link)
{
    return link && !link->outgoing && link->phase != Phase::Closing;
}

// Makes room for a caller or our own challenge: the link held longest that
// has asked nothing (connected, no request yet), else the place of a link
// still being made or let go that was heard from longest ago. False when
// every place holds a request, a race or our own challenge.
bool PeerSession::dropAnIdleLink()
{
    for (auto& link : links_) {
        if (link->outgoing || link->phase != Phase::AwaitingRequest || !link->peer) continue;
        refuse("a link", "no request while another wanted its place");
        endLink(*link, true);
        return true;
    }
    ENetPeer* drop = nullptr;
    for (ENetPeer* peer = host_->peers; peer < host_->peers + host_->peerCount; ++peer) {
        if (peer->data) continue;  // a link of ours
        switch (peer->state) {
        case ENET_PEER_STATE_ACKNOWLEDGING_CONNECT:
        case ENET_PEER_STATE_CONNECTION_SUCCEEDED:
        case ENET_PEER_STATE_DISCONNECT_LATER:
        case ENET_PEER_STATE_DISCONNECTING:
        case ENET_PEER_STATE_ACKNOWLEDGING_DISCONNECT:
            if (!drop || int32_t(peer->lastReceiveTime - drop->lastReceiveTime) < 0) drop = peer;
            break;
        default:
            break;
        }
    }
    if (!drop) return false;
    enet_peer_disconnect_now(drop, 0);
    return true;
}

void PeerSession::handleControl(Link& link, const uint8_t* body, std::size_t size)
{
    if (size < 1) return refuse("a control message", "empty");
    const uint8_t kind = body[0];
    if (kind == kRequest) {
        if (link.outgoing || link.phase != Phase::AwaitingRequest) return refuse("a request", "unexpected");
        std::size_t n = 1;
        if (size < n + 8 + 1) return refuse("a request", "short");
        const uint64_t number = getBE(&body[n], 8);
        n += 8;
        const std::size_t sessionLength = body[n++];
        if (sessionLength > kPeerSessionIDMaxBytes || size < n + sessionLength + 1) return refuse("a request", "malformed");
        const std::string session(reinterpret_cast<const char*>(&body[n]), sessionLength);
        n += sessionLength;
        const std::size_t nameLength = body[n++];
        if (nameLength > kPeerDisplayNameMaxBytes || size != n + nameLength) return refuse("a request", "malformed");
        if (!isValidUTF8(&body[n], nameLength)) return refuse("a request", "name not UTF-8");
        std::string name(reinterpret_cast<const char*>(&body[n]), nameLength);
        if (session != sessionID_ || number == 0 || number == peerNumber_ || hasControlCharacters(name)) {
            refuse("a request", "foreign");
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
        link.name = name.empty() ? displayNameForPeer(id) : name;
        link.phase = Phase::Pending;
        queue({Event::Request, id});
        return;
    }
    if (kind == kAccept || kind == kDeny) {
        if (!link.outgoing || link.phase != Phase::Requested) return refuse("an answer", "unexpected");
        if (kind == kAccept && hasConnectedLink()) {
            // Linked to another since we asked (whoever took that link gave
            // this request up): the accepting side sees this link end.
            endLink(link, false);
        } else if (kind == kAccept) {
            link.phase = Phase::Connected;
            std::erase(told_, link.peerID);
            queue({Event::State, link.peerID, PeerState::Connected});
        } else {
            queue({Event::Failed, link.peerID, PeerState::Available, kPeerErrorDeclined});
            endLink(link, false);
        }
        return;
    }
    if (kind == kWithdraw) {
        if (link.outgoing || link.phase != Phase::Pending) return;
        queue({Event::Withdrawn, link.peerID});
        endLink(link, false);
        return;
    }
    refuse("a control message", "unknown kind");
}

void PeerSession::handleReceive(ENetPeer* peer, ENetPacket* packet, uint8_t channel)
{
    Link* link = linkFor(peer);
    const uint8_t* data = packet->data;
    const std::size_t size = packet->dataLength;
    if (!link || size < 1 || size > settings_.maximumMessageSize + 1) {
        if (link) refuse("a message", "size");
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
        refuse("a message", data[0] == kFrameData ? "before acceptance" : "unknown frame");
        enet_packet_destroy(packet);
        return;
    }
    Event e{Event::Data, link->peerID};
    e.packet = packet;
    e.linksEnded = linksEnded_;
    queue(std::move(e));
}

void PeerSession::handleDisconnect(ENetPeer* peer)
{
    Link* link = linkFor(peer);
    peer->data = nullptr;
    if (!link) return;
    link->peer = nullptr;
    // A link that never came up (the other side may still have been closing
    // an earlier one from this address) is dialled again until the deadline.
    if (link->phase == Phase::Dialing && sessionClock() + 0.1 < link->deadline) {
        link->redialAt = sessionClock() + 0.1;
        return;
    }
    switch (link->phase) {
    case Phase::Dialing:
    case Phase::Requested:
        queue({Event::Failed, link->peerID, PeerState::Available, kPeerErrorUnreachable});
        break;
    case Phase::Pending:
        queue({Event::Withdrawn, link->peerID});
        break;
    case Phase::Connected:
        queue({Event::State, link->peerID, PeerState::Disconnected});
        break;
    default:
        break;
    }
    link->phase = Phase::Closing;
}

void PeerSession::serviceLinks(double now)
{
    if (!host_) return;
    ENetEvent event;
    for (std::size_t n = 0; n < kMaxEventsPerPass && host_ && events_.size() < kMaxQueuedEvents &&
                            queuedBytes_ < kMaxQueuedBytes && enet_host_service(host_, &event, 0) > 0;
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
            queue({Event::Failed, link->peerID, PeerState::Available, kPeerErrorTimedOut});
            endLink(*link, link->phase == Phase::Dialing);
        } else if (!link->outgoing && link->phase == Phase::AwaitingRequest) {
            refuse("a link", "no request in time");
            endLink(*link, true);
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

// ---- Callbacks

void PeerSession::queue(Event event)
{
    if (event.packet) queuedBytes_ += event.packet->dataLength;
    events_.push_back(std::move(event));
}

void PeerSession::dropQueued()
{
    for (auto& e : events_)
        if (e.packet) enet_packet_destroy(e.packet);
    events_.clear();
    queuedBytes_ = 0;
}

void PeerSession::deliver()
{
    if (delivering_) return;
    delivering_ = true;
    // The oldest of what the links brought, a bounded part of it.
    std::vector<Event> batch;
    {
        std::lock_guard<std::recursive_mutex> lock(sessionsMutex());
        const std::size_t n = std::min(events_.size(), kMaxDeliveredPerPass);
        batch.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            if (events_.front().packet) queuedBytes_ -= events_.front().packet->dataLength;
            batch.push_back(std::move(events_.front()));
            events_.pop_front();
        }
    }
    for (std::size_t i = 0; i < batch.size(); ++i) {
        Event& e = batch[i];
        if (!closed_) {
            switch (e.kind) {
            case Event::State:
                if (delegate_) delegate_->peerDidChangeState(this, e.peerID, e.state);
                break;
            case Event::Request:
                if (delegate_) delegate_->didReceiveConnectionRequestFromPeer(this, e.peerID);
                break;
            case Event::Failed:
                if (delegate_) delegate_->connectionWithPeerFailed(this, e.peerID, e.code);
                break;
            case Event::Withdrawn:
                if (delegate_) delegate_->connectionRequestWithdrawn(this, e.peerID);
                break;
            case Event::SessionFailed:
                if (delegate_) delegate_->didFailWithError(this, e.code);
                break;
            case Event::Data:
                // Unless the links were ended here since it came (by an
                // earlier callback of this batch, say). A peer that left
                // after sending it is still heard: its leaving is read
                // after the message, often in the same pass.
                if (handler_ && e.linksEnded == linksEnded_)
                    handler_->receiveData(e.packet->data + 1, e.packet->dataLength - 1, e.peerID, this);
                break;
            }
        }
        if (e.packet) enet_packet_destroy(e.packet);
        e.packet = nullptr;
    }
    // Then who is listed, as the session has it now; once what came before
    // has all been handed over (a peer's leaving its link, say, before its
    // new announcement lists it again).
    std::vector<std::pair<std::string, PeerState>> changes;
    {
        std::lock_guard<std::recursive_mutex> lock(sessionsMutex());
        if (!closed_ && events_.empty()) takeListChanges(changes);
    }
    for (const auto& [id, state] : changes) {
        if (closed_) break;
        if (delegate_) delegate_->peerDidChangeState(this, id, state);
    }
    delivering_ = false;
}

void PeerSession::service()
{
    if (closed_) return;
    // A delegate may release the last reference from inside a callback.
    RefPtr<PeerSession> keep(this);
    {
        std::lock_guard<std::recursive_mutex> lock(sessionsMutex());
        const double now = sessionClock();
        serviceDiscovery(now);
        serviceLinks(now);
        lastServiced_ = RunLoop::main().monotonicNow();
    }
    // Without the lock: a callback may call the session, or end it (which
    // waits for the keeper thread).
    deliver();
}

}  // namespace host
