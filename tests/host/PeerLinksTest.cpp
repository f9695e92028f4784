// The links between sessions: requests, answers and their deadlines, the
// places links take, and the messages a link carries. On loopback only.

#include "PeerSessionFixture.h"
#include "LinkHolder.h"

#include <enet/enet.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using host::PeerSession;
using host::PeerState;

class PeerLinksTest : public PeerSessionFixture {};

// A program sending bare connection requests to a game's ENet port from
// `ports` UDP ports of its own on 127.0.0.1, each with a new connect id and
// never answered (the game's replies are left unread), taking the ports in
// turn.
class ConnectionTrickle {
public:
    ConnectionTrickle(uint16_t to, int ports) : to_(to)
    {
        for (int i = 0; i < ports; ++i) sockets_.push_back(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    }
    ~ConnectionTrickle()
    {
        for (int fd : sockets_) ::close(fd);
    }
    ConnectionTrickle(const ConnectionTrickle&) = delete;
    ConnectionTrickle& operator=(const ConnectionTrickle&) = delete;

    void send()
    {
        ++sent;
        struct {
            ENetProtocolHeader header;
            ENetProtocolConnect connect;
        } __attribute__((packed)) m{};
        m.header.peerID = htons(uint16_t(int(ENET_PROTOCOL_MAXIMUM_PEER_ID) | int(ENET_PROTOCOL_HEADER_FLAG_SENT_TIME)));
        m.connect.header.command = uint8_t(int(ENET_PROTOCOL_COMMAND_CONNECT) | int(ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE));
        m.connect.header.channelID = 0xFF;
        m.connect.header.reliableSequenceNumber = htons(1);
        m.connect.mtu = htonl(1400);
        m.connect.windowSize = htonl(ENET_PROTOCOL_MAXIMUM_WINDOW_SIZE);
        m.connect.channelCount = htonl(2);
        m.connect.packetThrottleInterval = htonl(ENET_PEER_PACKET_THROTTLE_INTERVAL);
        m.connect.packetThrottleAcceleration = htonl(ENET_PEER_PACKET_THROTTLE_ACCELERATION);
        m.connect.packetThrottleDeceleration = htonl(ENET_PEER_PACKET_THROTTLE_DECELERATION);
        m.connect.connectID = htonl(0x5eed0000u + uint32_t(sent));
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sa.sin_port = htons(to_);
        ::sendto(sockets_[std::size_t(sent) % sockets_.size()], &m, sizeof m, 0, reinterpret_cast<sockaddr*>(&sa),
                 sizeof sa);
    }

    int sent = 0;

private:
    uint16_t to_;
    std::vector<int> sockets_;
};

TEST_F(PeerLinksTest, RequestAcceptThenDataBothWays)
{
    PeerRecorder ra, rb;
    PeerSession* a = open("Ada", ra);
    PeerSession* b = open("Bo", rb);
    ASSERT_TRUE(a && b);
    connectPair(a, ra, b, rb);
    EXPECT_EQ(b->displayNameForPeer(a->peerID()), "Ada");
    EXPECT_EQ(a->peersWithConnectionState(PeerState::Connected), std::vector<std::string>{b->peerID()});
    // A connected peer that stops advertising is not reported unavailable.
    a->setAvailable(false);
    b->setAvailable(false);

    // 1,000 reliable messages in order.
    for (uint32_t i = 0; i < 1000; ++i) {
        uint8_t bytes[4] = {uint8_t(i >> 24), uint8_t(i >> 16), uint8_t(i >> 8), uint8_t(i)};
        ASSERT_TRUE(a->sendDataToPeer(bytes, 4, b->peerID(), true));
    }
    ASSERT_TRUE(pump([&] { return rb.data.size() >= 1000; }, 10.0));
    ASSERT_EQ(rb.data.size(), 1000u);
    for (uint32_t i = 0; i < 1000; ++i) {
        ASSERT_EQ(rb.data[i].size(), 4u);
        EXPECT_EQ((uint32_t(rb.data[i][2]) << 8) | rb.data[i][3], i & 0xffff);
    }
    // Unreliable the other way (loopback loses nothing, but try a few).
    const std::vector<uint8_t> pose(120, 0x5a);
    for (int i = 0; i < 5 && ra.data.empty(); ++i) {
        ASSERT_TRUE(b->sendData(pose.data(), pose.size(), nullptr, false));
        pump([&] { return !ra.data.empty(); }, 0.3);
    }
    ASSERT_FALSE(ra.data.empty());
    EXPECT_EQ(ra.data[0], pose);
    EXPECT_FALSE(ra.saw("unavailable:" + b->peerID()));
    EXPECT_FALSE(rb.saw("unavailable:" + a->peerID()));

    // Nothing goes to a peer that is not connected; too large is refused.
    EXPECT_FALSE(a->sendDataToPeer(pose.data(), pose.size(), "12345", true));
    std::vector<uint8_t> huge(settings.maximumMessageSize + 1);
    EXPECT_FALSE(a->sendDataToPeer(huge.data(), huge.size(), b->peerID(), true));

    // One leaving: the other sees it disconnect.
    const std::string bID = b->peerID();
    sessions.pop_back();
    ASSERT_TRUE(pump([&] { return ra.saw("disconnected:" + bID); }));
    EXPECT_TRUE(a->peersWithConnectionState(PeerState::Connected).empty());
}

// A game linked to one peer takes no other: another request that came
// meanwhile cannot be accepted (it is denied, and its sender told so), and
// the link there is stays the only one.
TEST_F(PeerLinksTest, ASessionLinkedToOnePeerAcceptsNoOther)
{
    PeerRecorder ra, rb, rc;
    PeerSession *a = nullptr, *b = nullptr;
    ASSERT_NO_FATAL_FAILURE(openPairThatSeeEachOther(a, ra, b, rb));
    PeerSession* c = open("Cy", rc);
    ASSERT_TRUE(c);
    c->setAvailable(true);
    ASSERT_TRUE(pump([&] { return rc.saw("available:" + a->peerID()); }));
    const std::string aID = a->peerID(), bID = b->peerID(), cID = c->peerID();

    c->connectToPeer(aID, 5);
    ASSERT_TRUE(pump([&] { return ra.saw("request:" + cID); }));
    b->connectToPeer(aID, 5);
    ASSERT_TRUE(pump([&] { return ra.saw("request:" + bID); }));
    ASSERT_TRUE(a->acceptConnectionFromPeer(bID));
    ASSERT_TRUE(pump([&] { return rb.saw("connected:" + aID); }));

    EXPECT_FALSE(a->acceptConnectionFromPeer(cID));
    a->denyConnectionFromPeer(cID);
    ASSERT_TRUE(pump([&] { return rc.saw("failed:" + aID + ":30502"); }));
    EXPECT_FALSE(rc.saw("connected:" + aID));
    EXPECT_EQ(a->peersWithConnectionState(PeerState::Connected), std::vector<std::string>{bID});
}

// A program holding links to a game's ENet port, dialling again each time
// one ends, takes nothing the game needs to make or take a challenge: the
// game's own challenge has a place kept for it, a link that asks nothing
// makes room for a caller, and a source (an address and port) holds one link
// at a time. Before, four idle links held every place through the
// handshake's wait: the game's challenges failed at once as unreachable, and
// a challenge to it never reached it.
TEST_F(PeerLinksTest, LinksHeldByAStrangerBlockNoChallengeEitherWay)
{
    settings.handshakeSeconds = 60;   // no idle link is dropped for its silence here
    struct Case {
        const char* what;
        int sources, linksEach;
        bool ask;
    };
    for (const Case& c : {Case{"one source, four idle links", 1, 4, false},
                          Case{"more sources than places, an idle link each", host::kPeerLimit + 2, 1, false},
                          Case{"one source, four links each asking", 1, 4, true}}) {
        SCOPED_TRACE(c.what);
        PeerRecorder ra, rb;
        PeerSession *a = nullptr, *b = nullptr;
        ASSERT_NO_FATAL_FAILURE(openPairThatSeeEachOther(a, ra, b, rb));
        const std::string aID = a->peerID(), bID = b->peerID();
        LinkHolder holder(a->enetPort(), c.sources, c.linksEach, c.ask);
        auto pumpWithHolder = [&](const std::function<bool()>& done, double seconds = 5.0) {
            return pump([&] {
                holder.service();
                return done();
            }, seconds);
        };
        // Its links come up, as many as the game lets it hold.
        ASSERT_TRUE(pumpWithHolder([&] { return holder.linksMade >= std::min(c.sources, host::kPeerLimit); }));
        pumpWithHolder([] { return false; }, 0.2);
        if (c.sources == 1) {
            EXPECT_TRUE(pumpWithHolder([&] { return holder.linksUp == 1; })) << holder.linksUp << " links held by one source";
        }

        // The game's own challenge.
        a->connectToPeer(bID, 5);
        const std::string unreachable = "failed:" + bID + ":" + std::to_string(host::kPeerErrorUnreachable);
        EXPECT_TRUE(pumpWithHolder([&] { return rb.saw("request:" + aID) || ra.saw(unreachable); }));
        EXPECT_TRUE(rb.saw("request:" + aID));
        EXPECT_FALSE(ra.saw(unreachable));
        a->cancelConnectToPeer(bID);
        EXPECT_TRUE(pumpWithHolder([&] { return rb.saw("withdrawn:" + aID); }));

        // A challenge to the game.
        b->connectToPeer(aID, 5);
        EXPECT_TRUE(pumpWithHolder([&] { return ra.saw("request:" + bID); }));
        EXPECT_TRUE(a->acceptConnectionFromPeer(bID));
        EXPECT_TRUE(pumpWithHolder([&] { return rb.saw("connected:" + aID); }));

        // One of the asking source's requests came at most, the one of the
        // link it holds (its connections, made at once, each take the place
        // of the one before while it is still being made).
        if (c.ask) {
            EXPECT_LE(std::count_if(holder.asked.begin(), holder.asked.end(),
                                    [&](const std::string& id) { return ra.saw("request:" + id); }),
                      1);
        }
        sessions.clear();
        if (HasFailure()) return;
    }
}

TEST_F(PeerLinksTest, DenyTimeoutAndWithdraw)
{
    PeerRecorder ra, rb;
    PeerSession *a = nullptr, *b = nullptr;
    ASSERT_NO_FATAL_FAILURE(openPairThatSeeEachOther(a, ra, b, rb));
    const std::string aID = a->peerID(), bID = b->peerID();

    // Deny: the asker hears "declined".
    a->connectToPeer(bID, 5);
    ASSERT_TRUE(pump([&] { return rb.saw("request:" + aID); }));
    b->denyConnectionFromPeer(aID);
    ASSERT_TRUE(pump([&] { return ra.saw("failed:" + bID + ":30502"); }));
    EXPECT_FALSE(b->acceptConnectionFromPeer(aID));   // nothing left to accept

    // No answer within the timeout: failed, but not declined; the other side
    // sees the request withdrawn.
    ra.log.clear();
    rb.log.clear();
    a->connectToPeer(bID, 0.5);
    ASSERT_TRUE(pump([&] { return rb.saw("request:" + aID); }));
    ASSERT_TRUE(pump([&] { return ra.saw("failed:" + bID + ":30503"); }, 3.0));
    ASSERT_TRUE(pump([&] { return rb.saw("withdrawn:" + aID); }));
    EXPECT_FALSE(ra.saw("failed:" + bID + ":30502"));

    // Withdrawn by the asker: the other side is told, the asker is not.
    ra.log.clear();
    rb.log.clear();
    a->connectToPeer(bID, 5);
    ASSERT_TRUE(pump([&] { return rb.saw("request:" + aID); }));
    a->cancelConnectToPeer(bID);
    ASSERT_TRUE(pump([&] { return rb.saw("withdrawn:" + aID); }));
    EXPECT_FALSE(b->acceptConnectionFromPeer(aID));
    pump([] { return false; }, 0.2);
    EXPECT_TRUE(std::none_of(ra.log.begin(), ra.log.end(), [](const std::string& l) { return l.rfind("failed:", 0) == 0; }));

    // An unknown peer fails at once.
    a->connectToPeer("42", 5);
    ASSERT_TRUE(pump([&] { return ra.saw("failed:42:30505"); }));
}

// A challenge has the asker's whole wait (10 s) to be answered, though one
// game did not service its session meanwhile (a slow scene, a stopped or
// covered window): the asked one until it answers, or the asker. Every
// answer from the first to the ninth second connects both, at several
// service rates; the clock is moved on, never waited for.
TEST_F(PeerLinksTest, AnAnswerAnywhereInTheWaitConnectsThoughOneSideWasBusy)
{
    for (const bool askerBusy : {false, true}) {
        for (int answerAt = 1; answerAt <= 9; ++answerAt) {
            for (const double step : {0.02, 0.05, 0.1}) {
                SCOPED_TRACE(std::string(askerBusy ? "the asker" : "the asked") + " busy, answered at " +
                             std::to_string(answerAt) + " s, serviced every " + std::to_string(step) + " s");
                PeerRecorder ra, rb;
                PeerSession *a = nullptr, *b = nullptr;
                ASSERT_NO_FATAL_FAILURE(openPairThatSeeEachOther(a, ra, b, rb));
                const std::string aID = a->peerID(), bID = b->peerID();
                a->connectToPeer(bID, 10);
                ASSERT_TRUE(pump([&] { return rb.saw("request:" + aID); }));
                // From here on only these calls service the two sessions.
                PeerSession* busy = askerBusy ? a : b;
                for (double t = 0; t < answerAt; t += step) {
                    PeerSession::advanceClockForTesting(step);
                    for (PeerSession* s : {a, b})
                        if (s != busy) s->service();
                }
                b->service();
                EXPECT_TRUE(b->acceptConnectionFromPeer(aID));
                for (int i = 0; i < 40; ++i) {
                    PeerSession::advanceClockForTesting(0.05);
                    a->service();
                    b->service();
                }
                EXPECT_TRUE(ra.saw("connected:" + bID));
                EXPECT_TRUE(rb.saw("connected:" + aID));
                EXPECT_FALSE(rb.saw("withdrawn:" + aID));
                EXPECT_FALSE(ra.saw("disconnected:" + bID));
                EXPECT_TRUE(std::none_of(ra.log.begin(), ra.log.end(),
                                         [](const std::string& l) { return l.rfind("failed:", 0) == 0; }));
                sessions.clear();
                if (HasFailure()) return;
            }
        }
    }
}

TEST_F(PeerLinksTest, OversizedMessageIsRefusedBeforeTheHandler)
{
    PeerRecorder ra, rb;
    host::PeerSessionSettings big = settings;
    big.maximumMessageSize = 64 * 1024;
    host::PeerSessionSettings small = settings;
    small.maximumMessageSize = 1024;
    PeerSession* a = open("Ada", ra, big);
    PeerSession* b = open("Bo", rb, small);
    ASSERT_TRUE(a && b);
    connectPair(a, ra, b, rb);
    std::vector<uint8_t> large(4000, 1), fits(1000, 2);
    ASSERT_TRUE(a->sendDataToPeer(large.data(), large.size(), b->peerID(), false));
    ASSERT_TRUE(a->sendDataToPeer(fits.data(), fits.size(), b->peerID(), true));
    ASSERT_TRUE(pump([&] { return !rb.data.empty(); }));
    pump([] { return false; }, 0.2);
    ASSERT_EQ(rb.data.size(), 1u);
    EXPECT_EQ(rb.data[0], fits);
}

// A challenge nobody answers ends on both sides after its 10 s, whatever the
// asker does: a program that asks from each of four links and then only
// keeps them up, one gone without a word once it has asked, a game that
// would wait longer. The asked game hears each request withdrawn (its
// prompt goes), the asker that it was declined, and the places the requests
// held are free again: a real challenge reaches the game. The clock is
// moved on, never waited for. Before, only links that had not asked yet
// were timed: the requests held the game's prompt and every place for good.
TEST_F(PeerLinksTest, AChallengeNobodyAnswersEndsOnBothSidesWhateverTheAskerDoes)
{
    settings.linkTimeoutSeconds = 30;  // a link's silence ends nothing here
    settings.silenceSeconds = 60;
    enum class Asker { KeepsItsLinksUp, Vanishes, AGameWaitingLonger };
    for (const Asker kind : {Asker::KeepsItsLinksUp, Asker::Vanishes, Asker::AGameWaitingLonger}) {
        SCOPED_TRACE(kind == Asker::KeepsItsLinksUp ? "a program keeping its links up"
                     : kind == Asker::Vanishes      ? "a program gone without a word"
                                                    : "a game that would wait a minute");
        PeerRecorder ra, rb, rc;
        PeerSession *a = nullptr, *c = nullptr;
        ASSERT_NO_FATAL_FAILURE(openPairThatSeeEachOther(a, ra, c, rc));
        const std::string aID = a->peerID(), cID = c->peerID();
        std::unique_ptr<LinkHolder> holder;
        PeerSession* b = nullptr;
        if (kind == Asker::AGameWaitingLonger) {
            b = open("Bo", rb);
            ASSERT_TRUE(b);
            b->setAvailable(true);
            ASSERT_TRUE(pump([&] { return rb.saw("available:" + aID); }));
            b->connectToPeer(aID, 60);
        } else {
            holder = std::make_unique<LinkHolder>(a->enetPort(), host::kPeerLimit, 1, true);
            holder->redial = false;
        }
        auto askers = [&] { return b ? std::vector<std::string>{b->peerID()} : holder->asked; };
        ASSERT_TRUE(pump([&] {
            if (holder) holder->service();
            const auto ids = askers();
            return ids.size() == (b ? 1u : std::size_t(host::kPeerLimit)) &&
                   std::all_of(ids.begin(), ids.end(), [&](const std::string& id) { return ra.saw("request:" + id); });
        }));
        if (kind == Asker::Vanishes) holder->vanish();
        auto wait = [&](double seconds) {
            for (double t = 0; t < seconds; t += 0.1) {
                PeerSession::advanceClockForTesting(0.1);
                for (PeerSession* s : {a, b, c})
                    if (s) s->service();
                if (holder) holder->service();
            }
        };
        wait(8);
        for (const auto& id : askers()) EXPECT_FALSE(ra.saw("withdrawn:" + id)) << "ended before its time";
        wait(4);
        for (const auto& id : askers()) EXPECT_TRUE(ra.saw("withdrawn:" + id)) << "not ended on the asked side";
        if (kind == Asker::KeepsItsLinksUp) {
            EXPECT_EQ(holder->declined, host::kPeerLimit) << "the asker was not told";
        }
        if (b) {
            EXPECT_TRUE(rb.saw("failed:" + aID + ":" + std::to_string(host::kPeerErrorDeclined)));
        }

        // Their places are free again.
        wait(3);
        c->connectToPeer(aID, 5);
        EXPECT_TRUE(pump([&] {
            if (holder) holder->service();
            return ra.saw("request:" + cID);
        })) << "a real challenge did not reach the game";
        sessions.clear();
        if (HasFailure()) return;
    }
}

// Bare connection requests from one UDP port (a new connect id each, never
// answered), three between each game's passes (300 a second at a pass every
// 10 ms), or from as many ports as a game takes links, while another game
// challenges this one and while this one challenges: neither is kept out.
// A source holds one place, made or half-made, and a newcomer takes the
// place that has waited longest without asking, a half-made connection
// before a link about to ask. The requests come between this game's answer
// to the caller and the caller's reply. Before, one port's half-made
// connections took every place, and a newcomer displaced the lowest place
// still being made (the network library has heard nothing from any of them):
// the real caller's, which had just taken it; or the first link that had
// finished its handshake, the real caller a moment before its request came.
TEST_F(PeerLinksTest, ATrickleOfConnectionRequestsKeepsNoChallengeOut)
{
    struct Case {
        const char* what;
        int ports;
        bool othersChallenge;
    };
    for (const Case& c : {Case{"one port, another game challenging", 1, true},
                          Case{"one port, this game challenging", 1, false},
                          Case{"a port for each place, another game challenging", host::kPeerLimit, true}}) {
        SCOPED_TRACE(c.what);
        PeerRecorder ra, rb;
        PeerSession *a = nullptr, *b = nullptr;
        ASSERT_NO_FATAL_FAILURE(openPairThatSeeEachOther(a, ra, b, rb));
        PeerSession* asked = c.othersChallenge ? a : b;
        PeerSession* asker = c.othersChallenge ? b : a;
        PeerRecorder& heard = c.othersChallenge ? ra : rb;
        PeerRecorder& told = c.othersChallenge ? rb : ra;
        ConnectionTrickle trickle(a->enetPort(), c.ports);
        // From here on only these calls service the two games.
        auto until = [&](const std::function<bool()>& done, int rounds) {
            for (int i = 0; i < rounds && !done(); ++i) {
                asked->service();
                for (int n = 0; n < 3; ++n) trickle.send();
                asker->service();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return done();
        };
        // The trickle takes what it can first.
        until([] { return false; }, 20);

        asker->connectToPeer(asked->peerID(), 10);
        const std::string failed = "failed:" + asked->peerID() + ":";
        auto failedAtAll = [&] {
            return std::any_of(told.log.begin(), told.log.end(),
                               [&](const std::string& line) { return line.rfind(failed, 0) == 0; });
        };
        // Past the asker's 10 s at most.
        EXPECT_TRUE(until([&] { return heard.saw("request:" + asker->peerID()) || failedAtAll(); }, 1500));
        EXPECT_TRUE(heard.saw("request:" + asker->peerID())) << "the challenge did not reach the game";
        EXPECT_TRUE(asked->acceptConnectionFromPeer(asker->peerID()));
        EXPECT_TRUE(until([&] { return told.saw("connected:" + asked->peerID()) || failedAtAll(); }, 500));
        EXPECT_TRUE(told.saw("connected:" + asked->peerID()));
        EXPECT_FALSE(failedAtAll());
        sessions.clear();
        if (HasFailure()) return;
    }
}

}  // namespace
