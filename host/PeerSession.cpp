#include "PeerSession.h"

#include "Log.h"

#include <enet/enet.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>

namespace host {

namespace {

// What the links bring waits here for the main run loop: while this much
// waits, the network is not read further (a peer's messages wait in the
// network library and its socket, and are resent while they do).
constexpr std::size_t kMaxQueuedEvents = 1024;
constexpr std::size_t kMaxQueuedBytes = 4 * 1024 * 1024;
// The most callbacks one pass hands over, so that a backlog (the main loop
// held up while a peer sent much) takes several frames, never one long one.
constexpr std::size_t kMaxDeliveredPerPass = 64;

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

// How long the main run loop may leave a session unserviced (a scene being
// built, a frame drawn slowly on a loaded machine) before its keeper thread
// reads and answers the network for it, and how often the keeper looks.
constexpr double kKeeperAfterSeconds = 0.1;
constexpr auto kKeeperLook = std::chrono::milliseconds(20);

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

    if (!links_.open(peerNumber_, sessionID_, displayName_)) return false;
    discovery_.open(peerNumber_, sessionID_, displayName_, links_.port());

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
        std::lock_guard<std::recursive_mutex> lock(peerSessionsMutex());
        if (closed_) break;
        const double now = sessionClock();
        discovery_.service(now);
        links_.service(now);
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
    std::lock_guard<std::recursive_mutex> lock(peerSessionsMutex());
    closed_ = true;
    stopServicing();
    discovery_.close();
    links_.close();
    dropQueued();
    delegate_ = nullptr;
    handler_ = nullptr;
}

std::string PeerSession::displayNameForPeer(const std::string& peerID) const
{
    std::lock_guard<std::recursive_mutex> lock(peerSessionsMutex());
    if (std::string name = links_.nameOf(peerID); !name.empty()) return name;
    return announcedName(peerID);
}

std::string PeerSession::announcedName(const std::string& peerID) const
{
    auto heard = discovery_.heard(peerID);
    return heard ? heard->name : std::string();
}

std::vector<std::string> PeerSession::peersWithConnectionState(PeerState state) const
{
    std::lock_guard<std::recursive_mutex> lock(peerSessionsMutex());
    if (state == PeerState::Connected) return links_.connectedPeers();
    if (state == PeerState::Available) return discovery_.listed();
    return {};
}

void PeerSession::setAvailable(bool available)
{
    std::lock_guard<std::recursive_mutex> lock(peerSessionsMutex());
    if (closed_) return;
    discovery_.setAvailable(available, sessionClock());
}

// ---- Links

void PeerSession::connectToPeer(const std::string& peerID, double timeoutSeconds)
{
    std::lock_guard<std::recursive_mutex> lock(peerSessionsMutex());
    if (closed_ || !links_.isOpen()) {
        queue({PeerEvent::Failed, peerID, PeerState::Available, kPeerErrorNoTransport});
        return;
    }
    auto heard = discovery_.heard(peerID);
    if (!heard) {
        queue({PeerEvent::Failed, peerID, PeerState::Available, kPeerErrorUnknownPeer});
        return;
    }
    links_.connect(peerID, heard->name, heard->address, heard->port, sessionClock() + std::max(0.0, timeoutSeconds));
}

void PeerSession::advanceClockForTesting(double seconds)
{
    if (!(seconds > 0)) return;
    std::lock_guard<std::recursive_mutex> lock(peerSessionsMutex());
    gClockShift = gClockShift.load() + seconds;
    enet_time_set(enet_time_get() + enet_uint32(seconds * 1000));
}

void PeerSession::cancelConnectToPeer(const std::string& peerID)
{
    std::lock_guard<std::recursive_mutex> lock(peerSessionsMutex());
    links_.cancel(peerID);
}

bool PeerSession::acceptConnectionFromPeer(const std::string& peerID)
{
    std::lock_guard<std::recursive_mutex> lock(peerSessionsMutex());
    return links_.accept(peerID);
}

void PeerSession::denyConnectionFromPeer(const std::string& peerID)
{
    std::lock_guard<std::recursive_mutex> lock(peerSessionsMutex());
    links_.deny(peerID);
}

bool PeerSession::sendDataToPeer(const uint8_t* data, std::size_t size, const std::string& peerID, bool reliable)
{
    std::lock_guard<std::recursive_mutex> lock(peerSessionsMutex());
    return !closed_ && links_.send(data, size, peerID, reliable);
}

bool PeerSession::sendData(const uint8_t* data, std::size_t size, const std::vector<std::string>* peers, bool reliable)
{
    std::lock_guard<std::recursive_mutex> lock(peerSessionsMutex());
    bool any = false;
    for (const auto& id : peers ? *peers : links_.connectedPeers()) any = sendDataToPeer(data, size, id, reliable) || any;
    return any;
}

void PeerSession::disconnectFromAllPeers()
{
    std::vector<ENetPeer*> leaving;
    {
        std::lock_guard<std::recursive_mutex> lock(peerSessionsMutex());
        ++linksEnded_;
        leaving = links_.letGoAll();
    }
    links_.waitUntilLeft(std::move(leaving));
}

// ---- Callbacks

void PeerSession::queue(PeerEvent event)
{
    if (event.packet) queuedBytes_ += event.packet->dataLength;
    if (event.kind == PeerEvent::Data) event.linksEnded = linksEnded_;
    // A peer linked to us stops being listed without a word.
    if (event.kind == PeerEvent::State && event.state == PeerState::Connected) discovery_.linked(event.peerID);
    events_.push_back(std::move(event));
}

bool PeerSession::queueIsFull() const
{
    return events_.size() >= kMaxQueuedEvents || queuedBytes_ >= kMaxQueuedBytes;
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
    std::vector<PeerEvent> batch;
    {
        std::lock_guard<std::recursive_mutex> lock(peerSessionsMutex());
        const std::size_t n = std::min(events_.size(), kMaxDeliveredPerPass);
        batch.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            if (events_.front().packet) queuedBytes_ -= events_.front().packet->dataLength;
            batch.push_back(std::move(events_.front()));
            events_.pop_front();
        }
    }
    for (std::size_t i = 0; i < batch.size(); ++i) {
        PeerEvent& e = batch[i];
        if (!closed_) {
            switch (e.kind) {
            case PeerEvent::State:
                if (delegate_) delegate_->peerDidChangeState(this, e.peerID, e.state);
                break;
            case PeerEvent::Request:
                if (delegate_) delegate_->didReceiveConnectionRequestFromPeer(this, e.peerID);
                break;
            case PeerEvent::Failed:
                if (delegate_) delegate_->connectionWithPeerFailed(this, e.peerID, e.code);
                break;
            case PeerEvent::Withdrawn:
                if (delegate_) delegate_->connectionRequestWithdrawn(this, e.peerID);
                break;
            case PeerEvent::SessionFailed:
                if (delegate_) delegate_->didFailWithError(this, e.code);
                break;
            case PeerEvent::Data:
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
        std::lock_guard<std::recursive_mutex> lock(peerSessionsMutex());
        if (!closed_ && events_.empty()) discovery_.takeListChanges(changes);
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
        std::lock_guard<std::recursive_mutex> lock(peerSessionsMutex());
        const double now = sessionClock();
        discovery_.service(now);
        links_.service(now);
        lastServiced_ = RunLoop::main().monotonicNow();
    }
    // Without the lock: a callback may call the session, or end it (which
    // waits for the keeper thread).
    deliver();
}

}  // namespace host
