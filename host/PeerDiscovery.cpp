#include "PeerDiscovery.h"

#include "HostText.h"
#include "Log.h"
#include "PeerSession.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/errqueue.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace host {

namespace {

constexpr uint8_t kMagic[4] = {'S', 'K', 'P', 'A'};
constexpr uint8_t kAnnouncementVersion = 1;
constexpr std::size_t kSessionOffset = 16;
constexpr std::size_t kNameLengthOffset = 48;
constexpr std::size_t kNameOffset = 49;

// Enough to keep up with a flood of announcements far above what games
// send (a real game's word is otherwise lost among the flood's in the
// socket's buffer), while a pass stays short: reading one takes about a
// microsecond.
constexpr std::size_t kMaxAnnouncementsPerPass = 512;
// How many replaced sessions are remembered (their stale announcements are
// not heard): a few games restarting, far more than a late datagram needs.
constexpr std::size_t kReplacedKept = 32;
// A source announcing a new session this soon after its last is doubtful
// while the list is full (makeRoomFor()).
constexpr double kNewSessionSeconds = 10.0;
// A session newly heard is answered with an announcement at once, at most
// this often (a flood of new ids is answered ten times a second).
constexpr double kAnswerSeconds = 0.1;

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

// ---- On the wire

void putBigEndian(uint8_t* p, uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i, v >>= 8) p[i] = uint8_t(v & 0xff);
}

uint64_t getBigEndian(const uint8_t* p, int bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}

bool hasControlCharacters(const std::string& s)
{
    return std::any_of(s.begin(), s.end(), [](char c) { return uint8_t(c) < 0x20 || c == 0x7f; });
}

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
    putBigEndian(&out[6], a.port, 2);
    putBigEndian(&out[8], a.peerID, 8);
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
    a.port = uint16_t(getBigEndian(&data[6], 2));
    a.peerID = getBigEndian(&data[8], 8);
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

void PeerRefusals::refuse(const char* what, const char* reason)
{
    std::string key = std::string(what) + ": " + reason;
    if (logged_.size() < 64 && logged_.insert(key).second) CCLog("peer session: refused %s (%s)", what, reason);
}

// ---- Discovery

PeerDiscovery::PeerDiscovery(const PeerSessionSettings& settings, std::function<bool(const std::string&)> linkedTo)
    : settings_(settings), linkedTo_(std::move(linkedTo))
{
}

PeerDiscovery::~PeerDiscovery() { close(); }

void PeerDiscovery::open(uint64_t peerNumber, const std::string& sessionID, const std::string& displayName,
                         uint16_t enetPort)
{
    self_.peerID = peerNumber;
    self_.sessionID = sessionID;
    self_.displayName = displayName;
    self_.port = enetPort;
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket_ < 0) {
        CCLog("peer session: cannot open the discovery socket: %s", std::strerror(errno));
        return;
    }
    // The kernel's refusals of our announcements (a port nobody holds) are
    // read back: forgetClosedPorts().
    const int on = 1;
    ::setsockopt(socket_, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
    localAddresses_ = localAddresses();
    if (settings_.lan) {
        ::setsockopt(socket_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        broadcastAddresses_ = broadcastAddresses();
    }
    for (int i = 0; i < kDiscoveryPortCount && !port_; ++i) {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = settings_.lan ? htonl(INADDR_ANY) : loopbackAddress();
        sa.sin_port = htons(uint16_t(settings_.discoveryBasePort + i));
        if (::bind(socket_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0)
            port_ = uint16_t(settings_.discoveryBasePort + i);
    }
    if (!port_)
        CCLog("peer session: no free discovery port from %u to %u; this session can be found but finds no one",
              unsigned(settings_.discoveryBasePort), unsigned(settings_.discoveryBasePort + kDiscoveryPortCount - 1));
}

void PeerDiscovery::close()
{
    if (available_) {
        available_ = false;
        sendAnnouncement();
    }
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
    known_.clear();
    told_.clear();
    replaced_.clear();
}

void PeerDiscovery::setAvailable(bool available, double now)
{
    if (available == available_) return;
    available_ = available;
    sendAnnouncement();
    nextAnnounce_ = now + settings_.announceIntervalSeconds;
}

std::optional<PeerDiscovery::Heard> PeerDiscovery::heard(const std::string& peerID) const
{
    auto it = known_.find(peerID);
    if (it == known_.end()) return std::nullopt;
    return Heard{it->second.name, it->second.address, it->second.port};
}

std::vector<std::string> PeerDiscovery::listed() const
{
    std::vector<std::string> out;
    for (const auto& [id, k] : known_)
        if (isListed(id)) out.push_back(id);
    std::sort(out.begin(), out.end(), [this](const std::string& a, const std::string& b) { return heardBefore(a, b); });
    return out;
}

void PeerDiscovery::linked(const std::string& peerID) { std::erase(told_, peerID); }

void PeerDiscovery::sendAnnouncement()
{
    if (socket_ < 0) return;
    PeerAnnouncement a = self_;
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
            if (::sendto(socket_, bytes.data(), bytes.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sa),
                         sizeof sa) >= 0 ||
                errno == EAGAIN || errno == EWOULDBLOCK)
                break;
        }
    };
    // Our own port on 127.0.0.1 is this socket. On a broadcast address it is
    // as well the port of a game on another machine, most often: each game
    // takes the first free port of the range on its own machine. (What
    // comes back to us from there is our own word, and is not heard.)
    for (int i = 0; i < kDiscoveryPortCount; ++i) {
        const uint16_t port = uint16_t(settings_.discoveryBasePort + i);
        if (port != port_) sendTo(loopbackAddress(), port);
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
void PeerDiscovery::forgetClosedPorts()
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
        if (::recvmsg(socket_, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) break;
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
                refusals_.refuse("an error report", "not this machine refusing our announcement");
                continue;
            }
            std::erase_if(known_, [&](const auto& entry) {
                return entry.second.address == to.sin_addr.s_addr && entry.second.announcedFrom == to.sin_port;
            });
        }
    }
}

void PeerDiscovery::receiveAnnouncements(double now)
{
    if (socket_ < 0 || !port_) return;
    forgetClosedPorts();
    uint8_t buffer[kAnnouncementSize + 1];
    for (std::size_t n = 0; n < kMaxAnnouncementsPerPass; ++n) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got = ::recvfrom(socket_, buffer, sizeof buffer, MSG_DONTWAIT | MSG_TRUNC,
                                       reinterpret_cast<sockaddr*>(&from), &fromLength);
        // A refusal waiting (read above, or next pass) fails one read.
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) continue;
        if (got < 0) break;
        const char* reason = nullptr;
        auto a = decodePeerAnnouncement(buffer, std::size_t(got) > sizeof buffer ? sizeof buffer : std::size_t(got), &reason);
        if (!a) {
            refusals_.refuse("an announcement", reason);
            continue;
        }
        if (a->sessionID != self_.sessionID) continue;  // another program's session
        if (a->peerID == self_.peerID) continue;    // our own, through broadcast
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
                looksLikeAGame(known->second.address, known->second.announcedFrom) || linkedTo_(id)) {
                refusals_.refuse("an announcement", "its session is heard from another address and port");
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
                refusals_.refuse("an announcement", "too many peers heard");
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

// Listed: heard advertising, and not linked to us (a linked peer stops
// advertising; it is not reported unavailable).
bool PeerDiscovery::isListed(const std::string& id) const
{
    auto it = known_.find(id);
    return it != known_.end() && it->second.available && !linkedTo_(id);
}

// Of two peers discovery knows, whether the first was heard first.
bool PeerDiscovery::heardBefore(const std::string& a, const std::string& b) const
{
    return known_.at(a).heard < known_.at(b).heard;
}

// What the delegate is to hear so that what it was told matches what is
// listed now: those told available and no longer listed, then those listed
// and not yet told, in the order they were first heard. Announcements that
// came since the last delivery are merged: a peer that went and came back
// is no change, and a source flooding new ids is one id gone and one come.
void PeerDiscovery::takeListChanges(std::vector<std::pair<std::string, PeerState>>& out)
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
bool PeerDiscovery::forgetReplacedBy(const std::string& id, uint32_t address, uint16_t announcedFrom)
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
bool PeerDiscovery::isStraggler(const std::string& id, uint32_t address, uint16_t announcedFrom)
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
bool PeerDiscovery::looksLikeAGame(uint32_t address, uint16_t announcedFrom) const
{
    const unsigned port = ntohs(announcedFrom);
    const bool fromTheRange =
        port >= settings_.discoveryBasePort && port < unsigned(settings_.discoveryBasePort) + kDiscoveryPortCount;
    const uint32_t host = ntohl(address);
    const bool otherLoopback = (host >> 24) == 127 && host != INADDR_LOOPBACK;
    return fromTheRange && !otherLoopback;
}

bool PeerDiscovery::isDoubtful(const Known& k, double now) const
{
    return !looksLikeAGame(k.address, k.announcedFrom) || now - k.replacedAt < kNewSessionSeconds;
}

// A newcomer that looks like a game takes the place of the doubtful peer
// heard from longest ago; otherwise it is not heard until a place is free.
bool PeerDiscovery::makeRoomFor(const Known& newcomer, double now)
{
    if (isDoubtful(newcomer, now)) return false;
    auto drop = known_.end();
    for (auto it = known_.begin(); it != known_.end(); ++it) {
        if (!isDoubtful(it->second, now) || linkedTo_(it->first)) continue;
        if (drop == known_.end() || it->second.lastSeen < drop->second.lastSeen) drop = it;
    }
    if (drop == known_.end()) return false;
    known_.erase(drop);
    return true;
}

void PeerDiscovery::service(double now)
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

}  // namespace host
