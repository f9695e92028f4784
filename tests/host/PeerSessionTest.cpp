// Two (or three) peer sessions in this process on loopback, serviced by the
// main run loop. Every wait is bounded; nothing leaves 127.0.0.1.

#include "AnnouncingSocket.h"
#include "LinkHolder.h"
#include "LeakCheckedTest.h"
#include "RunLoopPump.h"
#include "PeerSession.h"
#include "RefPtr.h"
#include "RunLoop.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using host::PeerSession;
using host::PeerState;

struct Recorder : host::PeerSessionDelegate, host::PeerDataHandler {
    std::vector<std::string> log;
    std::vector<std::vector<uint8_t>> data;
    std::function<void(const std::string&)> onEvent;

    void note(const std::string& line)
    {
        log.push_back(line);
        if (onEvent) onEvent(line);
    }
    void peerDidChangeState(PeerSession*, const std::string& id, PeerState state) override
    {
        static const char* names[] = {"available", "unavailable", "connected", "disconnected", "connecting"};
        note(std::string(names[int(state)]) + ":" + id);
    }
    void didReceiveConnectionRequestFromPeer(PeerSession*, const std::string& id) override { note("request:" + id); }
    void connectionWithPeerFailed(PeerSession*, const std::string& id, int code) override
    {
        note("failed:" + id + ":" + std::to_string(code));
    }
    void connectionRequestWithdrawn(PeerSession*, const std::string& id) override { note("withdrawn:" + id); }
    void receiveData(const uint8_t* bytes, std::size_t size, const std::string&, PeerSession*) override
    {
        data.emplace_back(bytes, bytes + size);
    }
    bool saw(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
};

class PeerSessionTest : public LeakCheckedTest {
protected:
    void SetUp() override
    {
        LeakCheckedTest::SetUp();
        host::RunLoop::main().reset();
        // A range of our own, so parallel test processes do not hear us.
        settings.discoveryBasePort = uint16_t(20000 + (::getpid() % 4000) * 8);
        settings.announceIntervalSeconds = 0.1;
        settings.silenceSeconds = 0.5;
    }
    void TearDown() override
    {
        sessions.clear();
        host::RunLoop::main().reset();
        LeakCheckedTest::TearDown();
    }

    PeerSession* open(const std::string& name, Recorder& r, const host::PeerSessionSettings& s)
    {
        PeerSession* session = PeerSession::sessionWithID("skarvel.test", name, s);
        EXPECT_NE(session, nullptr);
        if (!session) return nullptr;
        sessions.emplace_back(session);
        session->setDelegate(&r);
        session->setDataReceiveHandler(&r);
        return session;
    }
    PeerSession* open(const std::string& name, Recorder& r) { return open(name, r, settings); }

    static bool pump(const std::function<bool()>& done, double seconds = 5.0)
    {
        return pumpMainLoopUntil(done, seconds);
    }
    // "Ada" and "Bo", available, once each has heard of the other.
    void openPairThatSeeEachOther(PeerSession*& a, Recorder& ra, PeerSession*& b, Recorder& rb)
    {
        a = open("Ada", ra);
        b = open("Bo", rb);
        ASSERT_TRUE(a && b);
        a->setAvailable(true);
        b->setAvailable(true);
        ASSERT_TRUE(pump([&] { return ra.saw("available:" + b->peerID()) && rb.saw("available:" + a->peerID()); }));
    }
    // Two sessions that see each other, the first asking the second.
    void connectPair(PeerSession* a, Recorder& ra, PeerSession* b, Recorder& rb)
    {
        a->setAvailable(true);
        b->setAvailable(true);
        ASSERT_TRUE(pump([&] { return ra.saw("available:" + b->peerID()) && rb.saw("available:" + a->peerID()); }));
        a->connectToPeer(b->peerID(), 5);
        ASSERT_TRUE(pump([&] { return rb.saw("request:" + a->peerID()); }));
        ASSERT_TRUE(b->acceptConnectionFromPeer(a->peerID()));
        ASSERT_TRUE(pump([&] { return ra.saw("connected:" + b->peerID()) && rb.saw("connected:" + a->peerID()); }));
    }

    host::PeerSessionSettings settings;
    std::vector<RefPtr<PeerSession>> sessions;
};

TEST_F(PeerSessionTest, FindEachOtherAndGoUnavailable)
{
    Recorder ra, rb;
    PeerSession* a = open("Ada", ra);
    PeerSession* b = open("Bo", rb);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->peerID(), b->peerID());
    EXPECT_NE(a->discoveryPort(), b->discoveryPort());
    a->setAvailable(true);
    b->setAvailable(true);
    ASSERT_TRUE(pump([&] { return ra.saw("available:" + b->peerID()) && rb.saw("available:" + a->peerID()); }));
    EXPECT_EQ(a->displayNameForPeer(b->peerID()), "Bo");
    EXPECT_EQ(b->displayNameForPeer(a->peerID()), "Ada");
    EXPECT_EQ(a->peersWithConnectionState(PeerState::Available), std::vector<std::string>{b->peerID()});

    // On request: at once, and back again.
    b->setAvailable(false);
    ASSERT_TRUE(pump([&] { return ra.saw("unavailable:" + b->peerID()); }));
    EXPECT_TRUE(a->peersWithConnectionState(PeerState::Available).empty());
    ra.log.clear();
    b->setAvailable(true);
    ASSERT_TRUE(pump([&] { return ra.saw("available:" + b->peerID()); }));

    // Ending a session tells the others at once.
    ra.log.clear();
    const std::string bID = b->peerID();
    sessions.pop_back();
    ASSERT_TRUE(pump([&] { return ra.saw("unavailable:" + bID); }, 0.4));
}

TEST_F(PeerSessionTest, SilenceMakesAPeerUnavailableAndForeignAnnouncementsAreIgnored)
{
    Recorder ra;
    PeerSession* a = open("Ada", ra);
    ASSERT_TRUE(a);
    AnnouncingSocket udp;
    const host::PeerAnnouncement good = gameAnnouncement(777, "Zoë");

    auto mutate = [&](std::function<void(std::array<uint8_t, host::kAnnouncementSize>&)> change) {
        auto bytes = host::encodePeerAnnouncement(good);
        change(bytes);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    };
    const std::vector<std::vector<uint8_t>> bad = {
        {},
        {'S', 'K', 'P', 'A'},
        mutate([](auto& b) { b[0] = 'X'; }),                       // magic
        mutate([](auto& b) { b[4] = 2; }),                         // version
        mutate([](auto& b) { b[5] = 0x81; }),                      // flags
        mutate([](auto& b) { b[6] = b[7] = 0; }),                  // port 0
        mutate([](auto& b) { std::memset(&b[8], 0, 8); }),         // peer id 0
        mutate([](auto& b) { b[48] = 65; }),                       // name too long
        mutate([](auto& b) { b[48] = 3; b[49] = 0xC3; b[50] = 0x28; b[51] = 'x'; }),  // not UTF-8
        mutate([](auto& b) { b[48] = 2; b[49] = 'a'; b[50] = '\n'; }),               // control character
        mutate([](auto& b) { b[60] = 'x'; }),                      // bytes past the name
        mutate([](auto& b) { std::memset(&b[16], 0, 32); }),       // no session identifier
        [&] {  // one byte too long
            auto v = mutate([](auto&) {});
            v.push_back(0);
            return v;
        }(),
        [&] {  // another program's session
            host::PeerAnnouncement other = good;
            other.sessionID = "someone.else";
            auto b = host::encodePeerAnnouncement(other);
            return std::vector<uint8_t>(b.begin(), b.end());
        }(),
        [&] {  // our own
            host::PeerAnnouncement self = good;
            self.peerID = std::stoull(a->peerID());
            auto b = host::encodePeerAnnouncement(self);
            return std::vector<uint8_t>(b.begin(), b.end());
        }(),
    };
    for (std::size_t i = 0; i + 2 < bad.size(); ++i) {
        EXPECT_FALSE(host::decodePeerAnnouncement(bad[i].data(), bad[i].size())) << "case " << i;
    }
    for (const auto& bytes : bad) udp.send(bytes.data(), bytes.size(), a->discoveryPort());
    udp.announce(good, a->discoveryPort());
    ASSERT_TRUE(pump([&] { return ra.saw("available:777"); }));
    EXPECT_EQ(ra.log, std::vector<std::string>{"available:777"});
    EXPECT_EQ(a->displayNameForPeer("777"), "Zoë");

    // Nothing more is heard from it: unavailable after the silence.
    ASSERT_TRUE(pump([&] { return ra.saw("unavailable:777"); }, 2.0));
    EXPECT_EQ(ra.log.size(), 2u);
}

// A game's sessions come one after another, each announcing from a port of
// the range (the first one free, so the old one's): a new session heard from
// the address and port of another means that one has closed, whether its
// goodbye came or not. It is reported unavailable at once, and a later word
// of it is not heard. Before, a game killed and started again was listed
// twice, its old session until the silence ran out.
TEST_F(PeerSessionTest, ANewSessionFromAnotherOnesPortEndsThatOne)
{
    settings.silenceSeconds = 60;   // nothing here goes by silence
    Recorder ra;
    PeerSession* a = open("Ada", ra);
    ASSERT_TRUE(a);
    AnnouncingSocket bo, cy;   // one port each, as each game has
    auto send = [&](const AnnouncingSocket& from, uint64_t id, const std::string& name) {
        host::PeerAnnouncement an = gameAnnouncement(id, name);
        an.port = uint16_t(4000 + id % 100);
        from.announce(an, a->discoveryPort());
    };
    send(bo, 701, "Bo");
    send(cy, 801, "Cy");
    ASSERT_TRUE(pump([&] { return ra.saw("available:701") && ra.saw("available:801"); }));

    send(bo, 702, "Bo");
    ASSERT_TRUE(pump([&] { return ra.saw("available:702"); }));
    EXPECT_EQ(ra.log, (std::vector<std::string>{"available:701", "available:801", "unavailable:701", "available:702"}));
    auto listed = a->peersWithConnectionState(PeerState::Available);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"702", "801"}));

    // The old session's word coming late (its port's datagrams are read in
    // order, so it was read before Cy's next one).
    ra.log.clear();
    send(bo, 701, "Bo");
    send(cy, 802, "Cy");
    ASSERT_TRUE(pump([&] { return ra.saw("available:802"); }));
    EXPECT_EQ(ra.log, (std::vector<std::string>{"unavailable:801", "available:802"}));
    listed = a->peersWithConnectionState(PeerState::Available);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"702", "802"}));
}

// A program on the machine hears every game's announcements on a free port
// of the range, and so learns their ids. Sent again from its own port, a
// real game's id saying it is unavailable took that game off the list, and
// saying it is available at another ENet port sent a challenge to it there
// (to nobody, here). A session is heard only from the address and port it
// was first heard from: neither reaches the list, and the real game is
// listed and challenged throughout.
TEST_F(PeerSessionTest, ASessionIsHeardOnlyFromWhereItWasFirstHeard)
{
    settings.silenceSeconds = 60;
    Recorder ra, rb;
    PeerSession *a = nullptr, *b = nullptr;
    ASSERT_NO_FATAL_FAILURE(openPairThatSeeEachOther(a, ra, b, rb));
    const std::string bID = b->peerID();
    AnnouncingSocket forger;
    auto forge = [&](bool available) {
        host::PeerAnnouncement an = gameAnnouncement(std::stoull(bID), "Bo");
        an.port = 9;   // nobody's ENet port
        an.available = available;
        forger.announce(an, a->discoveryPort());
    };
    // Several of Bo's own announcements go by meanwhile.
    pump([&] {
        forge(false);
        return false;
    }, 0.5);
    EXPECT_FALSE(ra.saw("unavailable:" + bID));
    EXPECT_EQ(a->peersWithConnectionState(PeerState::Available), std::vector<std::string>{bID});

    a->connectToPeer(bID, 5);
    EXPECT_TRUE(pump([&] {
        forge(true);
        return rb.saw("request:" + a->peerID());
    })) << "the challenge went where the forged announcement said";
    EXPECT_FALSE(ra.saw("failed:" + bID + ":" + std::to_string(host::kPeerErrorTimedOut)));
}

// The same program repeating a game's id before a session opens (its
// lobby shown after the program started): the session hears the program
// first. From a source that does not look like a game (a port of its own, or
// a port of the range on another loopback address), it held the id against
// the game's own announcements: the game was listed under the program's
// name, and its challenges went to the program. The game's word from its
// port of the range takes the id back.
TEST_F(PeerSessionTest, AGamesOwnWordTakesItsIDBackFromAForgerHeardFirst)
{
    settings.silenceSeconds = 60;
    struct Case {
        const char* what;
        bool ownPort;
    };
    for (const Case& c : {Case{"a port of its own", true}, Case{"a port of the range on 127.0.0.2", false}}) {
        SCOPED_TRACE(c.what);
        Recorder ra, rb;
        PeerSession* a = open("Ada", ra);
        ASSERT_TRUE(a);
        a->setAvailable(true);
        auto forger = c.ownPort ? std::make_unique<AnnouncingSocket>()
                                : std::make_unique<AnnouncingSocket>(
                                      uint16_t(settings.discoveryBasePort + host::kDiscoveryPortCount - 1),
                                      INADDR_LOOPBACK + 1);
        ASSERT_TRUE(c.ownPort || forger->bound());
        // Bo's id is known before Bo first announces (the program learnt it
        // from an earlier session of this test's; here it is simply shared).
        PeerSession* b = open("Bo", rb);
        ASSERT_TRUE(b);
        const std::string bID = b->peerID();
        auto forge = [&] {
            host::PeerAnnouncement an = gameAnnouncement(std::stoull(bID), "Forged");
            an.port = 9;   // nobody's ENet port
            forger->announce(an, a->discoveryPort());
        };
        for (int i = 0; i < 20; ++i) forge();
        ASSERT_TRUE(pump([&] { return ra.saw("available:" + bID); }));
        EXPECT_EQ(a->displayNameForPeer(bID), "Forged");
        b->setAvailable(true);
        EXPECT_TRUE(pump([&] {
            forge();
            return a->displayNameForPeer(bID) == "Bo";
        })) << "the game's own announcements were refused";
        EXPECT_EQ(a->peersWithConnectionState(PeerState::Available), std::vector<std::string>{bID});

        a->connectToPeer(bID, 5);
        EXPECT_TRUE(pump([&] {
            forge();
            return rb.saw("request:" + a->peerID());
        })) << "the challenge went where the forged announcement said";
        a->cancelConnectToPeer(bID);
        sessions.clear();
        if (HasFailure()) return;
    }
}

// What a source says touches only what that source is listed as, and only
// until it says something else. A source heard first with a game's id (a
// program that learnt it on a free port of the range, or the game's own
// address and port forged) then announces made-up racers: the game, whose
// announcements keep coming, is listed again under its own name. Before, the
// game's id was put aside for good as replaced, whoever replaced it and
// wherever from, and the lobby never listed the game again.
TEST_F(PeerSessionTest, AGameStillAnnouncingIsListedWhateverWasSaidInBetween)
{
    settings.silenceSeconds = 60;
    const uint16_t lastOfTheRange = uint16_t(settings.discoveryBasePort + host::kDiscoveryPortCount - 1);
    enum class Forger { OtherLoopbackOwnPort, FreePortOfTheRange, TheGamesOwnPort };
    struct Case {
        const char* what;
        Forger forger;
    };
    for (const Case& c : {Case{"a port of its own on 127.0.0.2", Forger::OtherLoopbackOwnPort},
                          Case{"a free port of the range on 127.0.0.1", Forger::FreePortOfTheRange},
                          Case{"the game's own address and port", Forger::TheGamesOwnPort}}) {
        SCOPED_TRACE(c.what);
        Recorder ra;
        PeerSession* a = open("Ada", ra);
        ASSERT_TRUE(a);
        a->setAvailable(true);
        // The game's discovery socket, and the forger's.
        AnnouncingSocket game(uint16_t(lastOfTheRange - 1));
        ASSERT_TRUE(game.bound());
        std::unique_ptr<AnnouncingSocket> own;
        if (c.forger == Forger::OtherLoopbackOwnPort) own = std::make_unique<AnnouncingSocket>(0, INADDR_LOOPBACK + 1);
        if (c.forger == Forger::FreePortOfTheRange) own = std::make_unique<AnnouncingSocket>(lastOfTheRange);
        ASSERT_TRUE(!own || own->bound());
        const AnnouncingSocket& forger = own ? *own : game;

        const uint64_t gameID = 501;
        auto gameSays = [&] { game.announce(gameAnnouncement(gameID, "Bo"), a->discoveryPort()); };
        // The forger is heard first with the game's id (the game itself, for
        // its own port).
        if (own)
            forger.announce(gameAnnouncement(gameID, "Forged"), a->discoveryPort());
        else
            gameSays();
        ASSERT_TRUE(pump([&] { return ra.saw("available:" + std::to_string(gameID)); }));
        // Then made-up racers, a round of them.
        for (uint64_t id = 9001; id <= 9003; ++id) forger.announce(gameAnnouncement(id, "Made up"), a->discoveryPort());
        ASSERT_TRUE(pump([&] { return ra.saw("available:9003"); }));

        // The game keeps announcing.
        EXPECT_TRUE(pump([&] {
            gameSays();
            const auto listed = a->peersWithConnectionState(PeerState::Available);
            return std::find(listed.begin(), listed.end(), std::to_string(gameID)) != listed.end() &&
                   a->displayNameForPeer(std::to_string(gameID)) == "Bo";
        })) << "the game was not listed again";
        sessions.clear();
        if (HasFailure()) return;
    }
}

// Two games killed and started again together, each new session taking the
// port of the range the other's old one held: the one whose old port is
// taken is ended by the rule above, and the other's old session, whose port
// nobody holds yet, is ended too as soon as this session's announcement to
// that port is refused, which is at once (a session newly heard is answered
// at once, and the refusal read in the same pass). So each game is listed
// once. Before, the other's old session stayed listed beside its new one
// until its silence ran out, and later for one delivery.
TEST_F(PeerSessionTest, ASessionWhosePortIsLeftEmptyHasClosed)
{
    settings.silenceSeconds = 60;           // nothing here goes by silence
    settings.announceIntervalSeconds = 30;  // nor by the next regular announcement
    Recorder ra;
    PeerSession* a = open("Ada", ra);
    ASSERT_TRUE(a);
    a->setAvailable(true);
    // Games' discovery sockets, on ports of the range.
    using Game = AnnouncingSocket;
    std::vector<uint16_t> free;
    for (int i = 0; i < host::kDiscoveryPortCount; ++i)
        if (settings.discoveryBasePort + i != a->discoveryPort()) free.push_back(uint16_t(settings.discoveryBasePort + i));
    auto xa = std::make_unique<Game>(free[0]);
    auto yu = std::make_unique<Game>(free[1]);
    ASSERT_TRUE(xa->bound() && yu->bound());
    xa->announce(gameAnnouncement(701, "Xa"), a->discoveryPort());
    yu->announce(gameAnnouncement(801, "Yu"), a->discoveryPort());
    ASSERT_TRUE(pump([&] { return ra.saw("available:701") && ra.saw("available:801"); }));
    // Past the pause between answers to newcomers.
    pump([] { return false; }, 0.3);

    // Both killed; Yu's new session comes first, on Xa's old port. Neither
    // game is listed twice, not even for one delivery: the refusal of the
    // answer to Yu's new session is read before the list is handed over.
    bool listedTwice = false;
    ra.onEvent = [&](const std::string& line) {
        if (line == "available:802" && !ra.saw("unavailable:801")) listedTwice = true;
    };
    xa.reset();
    yu.reset();
    Game yuAgain(free[0]);
    ASSERT_TRUE(yuAgain.bound());
    yuAgain.announce(gameAnnouncement(802, "Yu"), a->discoveryPort());
    ASSERT_TRUE(pump([&] { return ra.saw("available:802"); }));
    EXPECT_TRUE(ra.saw("unavailable:701"));
    EXPECT_TRUE(ra.saw("unavailable:801")) << "Yu's old session, its port left empty";
    EXPECT_FALSE(listedTwice) << "Yu's new session was listed beside its old one";
    ra.onEvent = nullptr;
    EXPECT_EQ(a->peersWithConnectionState(PeerState::Available), std::vector<std::string>{"802"});

    // Xa's new session on Yu's old port is heard as any other.
    Game xaAgain(free[1]);
    ASSERT_TRUE(xaAgain.bound());
    xaAgain.announce(gameAnnouncement(702, "Xa"), a->discoveryPort());
    ASSERT_TRUE(pump([&] { return ra.saw("available:702"); }));
    pump([] { return false; }, 0.2);
    auto listed = a->peersWithConnectionState(PeerState::Available);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"702", "802"}));
}

// A port unreachable read back from the discovery socket ends the sessions
// at the address and port it names only when this machine refused one of
// our announcements: to 127.0.0.1, at a port of the range, the error sent
// from this machine. Anyone on a LAN can forge the rest, naming a racer
// there. Before, every port unreachable ended the sessions it named.
TEST_F(PeerSessionTest, ARefusalCountsOnlyWhenThisMachineRefusedOurAnnouncement)
{
    const uint16_t base = 47310;
    const uint32_t lanRacer = 0xC0A8'0114;  // 192.168.1.20
    const uint32_t ourLanAddress = 0xC0A8'0105;
    const std::vector<uint32_t> local = {INADDR_LOOPBACK, ourLanAddress};
    auto refusal = [&](uint32_t to, uint16_t port, std::optional<uint32_t> offender) {
        host::PeerSendError e;
        e.to = to;
        e.toPort = port;
        e.origin = SO_EE_ORIGIN_ICMP;
        e.type = 3;
        e.code = 3;
        e.offender = offender;
        return e;
    };
    struct Case {
        const char* what;
        host::PeerSendError error;
        bool counts;
    };
    const Case cases[] = {
        {"this machine refusing a port of the range", refusal(INADDR_LOOPBACK, base + 2, INADDR_LOOPBACK), true},
        {"the last port of the range", refusal(INADDR_LOOPBACK, base + 7, INADDR_LOOPBACK), true},
        {"sent from another loopback address", refusal(INADDR_LOOPBACK, base, INADDR_LOOPBACK + 4), true},
        {"sent from this machine's LAN address", refusal(INADDR_LOOPBACK, base + 1, ourLanAddress), true},
        {"naming a LAN racer, sent from it", refusal(lanRacer, base + 2, lanRacer), false},
        {"naming a LAN racer, sent as if from here", refusal(lanRacer, base + 2, INADDR_LOOPBACK), false},
        {"naming 127.0.0.1, sent from the LAN", refusal(INADDR_LOOPBACK, base + 2, lanRacer), false},
        {"saying nothing of who sent it", refusal(INADDR_LOOPBACK, base + 2, std::nullopt), false},
        {"naming another loopback address", refusal(INADDR_LOOPBACK + 1, base + 2, INADDR_LOOPBACK), false},
        {"naming a port below the range", refusal(INADDR_LOOPBACK, base - 1, INADDR_LOOPBACK), false},
        {"naming a port above the range", refusal(INADDR_LOOPBACK, base + 8, INADDR_LOOPBACK), false},
        {"a host unreachable", [&] { auto e = refusal(INADDR_LOOPBACK, base + 2, INADDR_LOOPBACK); e.code = 1; return e; }(), false},
        {"not from ICMP", [&] { auto e = refusal(INADDR_LOOPBACK, base + 2, INADDR_LOOPBACK); e.origin = SO_EE_ORIGIN_LOCAL; return e; }(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::isRefusalOfOurAnnouncement(c.error, base, local), c.counts) << c.what;
}

// Our announcements reach every game of the range, however many of its
// ports are empty: the kernel reports an empty port's refusal on the next
// send, which then sends nothing, and that costs the game after the empty
// port nothing.
TEST_F(PeerSessionTest, EveryGameOfTheRangeHearsUsAroundEmptyPorts)
{
    Recorder ra;
    PeerSession* a = open("Ada", ra);
    ASSERT_TRUE(a);
    a->setAvailable(true);
    std::vector<uint16_t> free;
    for (int i = 0; i < host::kDiscoveryPortCount; ++i)
        if (settings.discoveryBasePort + i != a->discoveryPort()) free.push_back(uint16_t(settings.discoveryBasePort + i));
    // Games on every second free port, each after an empty one.
    std::vector<std::unique_ptr<AnnouncingSocket>> games;
    for (std::size_t i = 1; i < free.size(); i += 2) {
        games.push_back(std::make_unique<AnnouncingSocket>(free[i]));
        ASSERT_TRUE(games.back()->bound());
    }
    pump([] { return false; }, 1.0);   // about ten announcements
    for (const auto& game : games) {
        int heard = 0;
        uint8_t buffer[256];
        while (::recv(game->fd(), buffer, sizeof buffer, MSG_DONTWAIT) == ssize_t(host::kAnnouncementSize)) ++heard;
        EXPECT_GE(heard, 5);
    }
}

// Another program on the machine floods the discovery port with valid
// announcements, each with a new id and name, from one address and port,
// while this game's main loop is held up (its keeper thread reads the
// socket meanwhile) and while it runs. That source counts as one racer
// whatever ids it sends; a pass of the main loop hands over what the
// session holds then, not every announcement since the last one; and the
// real game among the fakes stays listed and can be challenged. Before,
// every announcement became two callbacks (the old id unavailable, the new
// one available), queued without bound and handed over in one pass.
TEST_F(PeerSessionTest, AFloodFromOneSourceIsOneRacerAndEachPassIsBounded)
{
    settings.silenceSeconds = 60;
    Recorder ra, rb;
    PeerSession *a = nullptr, *b = nullptr;
    ASSERT_NO_FATAL_FAILURE(openPairThatSeeEachOther(a, ra, b, rb));
    const std::string bID = b->peerID();
    AnnouncingSocket flood;
    uint64_t next = 1000000;
    auto burst = [&](int count) {
        for (int i = 0; i < count; ++i) {
            ++next;
            flood.announce(gameAnnouncement(next, "Fake " + std::to_string(next)), a->discoveryPort());
        }
    };
    // What the delegate was told is listed now.
    auto listed = [](const Recorder& r) {
        std::set<std::string> out;
        for (const auto& line : r.log) {
            if (line.rfind("available:", 0) == 0) out.insert(line.substr(10));
            if (line.rfind("unavailable:", 0) == 0) out.erase(line.substr(12));
        }
        return out;
    };

    // A second of flood with no pass of the main loop: 100 every 5 ms.
    const std::size_t start = ra.log.size();
    for (int i = 0; i < 200; ++i) {
        burst(100);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    a->service();
    const std::size_t firstPass = ra.log.size() - start;
    EXPECT_LE(firstPass, 2 * host::kPeerListLimit) << "callbacks handed over by one pass";
    EXPECT_FALSE(ra.saw("unavailable:" + bID));

    // And while the main loop runs: every pass is bounded the same way.
    std::size_t most = 0;
    for (int i = 0; i < 100; ++i) {
        burst(50);
        const std::size_t before = ra.log.size();
        host::RunLoop::main().runOnce(0.005);
        most = std::max(most, ra.log.size() - before);
    }
    EXPECT_LE(most, 2 * host::kPeerListLimit);
    pump([] { return false; }, 0.2);
    const auto now = listed(ra);
    EXPECT_EQ(now.size(), 2u) << "the real game and one for the flooding source";
    EXPECT_EQ(now.count(bID), 1u);
    auto held = a->peersWithConnectionState(PeerState::Available);
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, std::vector<std::string>(now.begin(), now.end()));

    // The real game is challenged through the flood.
    a->connectToPeer(bID, 5);
    ASSERT_TRUE(pump([&] {
        burst(20);
        return rb.saw("request:" + a->peerID());
    }));
    ASSERT_TRUE(b->acceptConnectionFromPeer(a->peerID()));
    EXPECT_TRUE(pump([&] {
        burst(20);
        return ra.saw("connected:" + bID);
    }));
}

// Many sources, one racer each: the session keeps no more than its limit,
// however many there are, and a game it lists keeps its place. A game heard
// once the list is full still takes a place, from a source that does not
// look like a game: one announcing from outside the discovery range (a
// program's own socket), one announcing a new session in place of its last
// again and again, or one on a loopback address no game announces from
// (a game's word on this machine comes from 127.0.0.1; any local program
// may bind 127.0.0.2 and up, each with every port of the range, and keep
// its sessions). Before, the list grew with every source; then a game heard
// after the flood had filled it was never listed, and later still it was not
// listed while sources on other loopback addresses kept their sessions.
TEST_F(PeerSessionTest, TheSessionListsNoMoreThanItsLimitAndAGameStillGetsIn)
{
    settings.silenceSeconds = 60;
    enum class Sources { OwnPorts, RangeNewSessions, RangeSameSessions };
    for (const Sources kind : {Sources::OwnPorts, Sources::RangeNewSessions, Sources::RangeSameSessions}) {
        const bool fromTheRange = kind != Sources::OwnPorts;
        SCOPED_TRACE(kind == Sources::OwnPorts           ? "sources on ports of their own"
                     : kind == Sources::RangeNewSessions ? "sources on ports of the range, each a new session each time"
                                                         : "sources on ports of the range, each keeping its session");
        Recorder ra, rb, rc;
        PeerSession* a = open("Ada", ra);
        PeerSession* c = open("Cy", rc);
        ASSERT_TRUE(a && c);
        a->setAvailable(true);
        c->setAvailable(true);
        ASSERT_TRUE(pump([&] { return ra.saw("available:" + c->peerID()); }));

        std::vector<std::unique_ptr<AnnouncingSocket>> sources;
        for (std::size_t i = 0; i < 3 * host::kPeerListLimit; ++i) {
            if (!fromTheRange) {
                sources.push_back(std::make_unique<AnnouncingSocket>());
                continue;
            }
            sources.push_back(std::make_unique<AnnouncingSocket>(
                uint16_t(settings.discoveryBasePort + host::kDiscoveryPortCount - 1),
                INADDR_LOOPBACK + 0x100 + uint32_t(i) + 1));   // 127.0.1.x
            ASSERT_TRUE(sources.back()->bound());
        }
        uint64_t round = 0;
        auto announceAll = [&] {
            ++round;
            for (std::size_t i = 0; i < sources.size(); ++i) {
                const uint64_t id = (kind == Sources::RangeNewSessions ? round * 1000 : 1000) + i;
                sources[i]->announce(gameAnnouncement(id, "Source " + std::to_string(i)), a->discoveryPort());
            }
        };
        for (int i = 0; i < 5; ++i) {
            announceAll();
            pump([] { return false; }, 0.1);
        }
        auto held = a->peersWithConnectionState(PeerState::Available);
        EXPECT_EQ(held.size(), host::kPeerListLimit);
        EXPECT_NE(std::find(held.begin(), held.end(), c->peerID()), held.end());

        PeerSession* b = open("Bo", rb);
        ASSERT_TRUE(b);
        b->setAvailable(true);
        EXPECT_TRUE(pump([&] {
            announceAll();
            return ra.saw("available:" + b->peerID());
        }));
        held = a->peersWithConnectionState(PeerState::Available);
        EXPECT_EQ(held.size(), host::kPeerListLimit);
        EXPECT_NE(std::find(held.begin(), held.end(), b->peerID()), held.end());
        EXPECT_NE(std::find(held.begin(), held.end(), c->peerID()), held.end());
        // What the delegate was told never listed more.
        std::set<std::string> listed;
        std::size_t most = 0;
        for (const auto& line : ra.log) {
            if (line.rfind("available:", 0) == 0) listed.insert(line.substr(10));
            if (line.rfind("unavailable:", 0) == 0) listed.erase(line.substr(12));
            most = std::max(most, listed.size());
        }
        EXPECT_LE(most, host::kPeerListLimit);
        sessions.clear();
        if (HasFailure()) return;
    }
}

TEST_F(PeerSessionTest, RequestAcceptThenDataBothWays)
{
    Recorder ra, rb;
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

// A game whose main loop is held up (a scene being built, slow frames on a
// loaded machine) for longer than a silent peer is given stays in the other
// game's list, and a link stays up: its sockets are read and answered
// meanwhile, and nothing was given up on either side once the loop runs
// again. Before, both games took the hold-up for the silence of a game that
// had gone: the listed peer became unavailable, the link disconnected.
TEST_F(PeerSessionTest, AMainLoopHeldUpLongerThanTheTimeoutsLosesNothing)
{
    settings.linkTimeoutSeconds = 1.5;
    for (bool connected : {false, true}) {
        SCOPED_TRACE(connected ? "connected" : "listed");
        Recorder ra, rb;
        PeerSession *a = nullptr, *b = nullptr;
        openPairThatSeeEachOther(a, ra, b, rb);
        if (connected) connectPair(a, ra, b, rb);
        if (HasFatalFailure()) return;
        // Longer than the link's timeout and the discovery's silence, with
        // no pass of the main loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(3500));
        const std::vector<uint8_t> hello = {1, 2, 3};
        if (connected) {
            ASSERT_TRUE(a->sendDataToPeer(hello.data(), hello.size(), b->peerID(), true));
        }
        pump([&] { return connected && !rb.data.empty(); }, 1.0);
        for (const auto& [r, other] : {std::pair{&ra, b}, std::pair{&rb, a}}) {
            EXPECT_FALSE(r->saw("unavailable:" + other->peerID()));
            EXPECT_FALSE(r->saw("disconnected:" + other->peerID()));
        }
        if (connected) {
            EXPECT_EQ(rb.data, std::vector<std::vector<uint8_t>>{hello});
            EXPECT_EQ(a->peersWithConnectionState(PeerState::Connected), std::vector<std::string>{b->peerID()});
        } else {
            EXPECT_EQ(a->peersWithConnectionState(PeerState::Available), std::vector<std::string>{b->peerID()});
        }
        sessions.clear();
    }
}

// The last message a game sends before it leaves (a finish time, then the
// menu) reaches the other game, which reads both at once: the link is let go
// only once the message is acknowledged. Before, the disconnection that came
// with it made the other game drop the message unread.
TEST_F(PeerSessionTest, TheLastMessageBeforeLeavingArrives)
{
    Recorder ra, rb;
    PeerSession *a = nullptr, *b = nullptr;
    ASSERT_NO_FATAL_FAILURE(openPairThatSeeEachOther(a, ra, b, rb));
    ASSERT_NO_FATAL_FAILURE(connectPair(a, ra, b, rb));
    const std::string aID = a->peerID();
    const std::vector<uint8_t> last = {8, 37, 90};
    ASSERT_TRUE(a->sendDataToPeer(last.data(), last.size(), b->peerID(), true));
    sessions.erase(sessions.begin());   // Ada leaves at once
    ASSERT_TRUE(pump([&] { return rb.saw("disconnected:" + aID); }));
    EXPECT_EQ(rb.data, std::vector<std::vector<uint8_t>>{last});
}

// A headless game's clock runs as fast as its frames are drawn, faster or
// slower than the other game's. Waits on the other side are wall time: a
// request does not expire, nor a quiet peer vanish, because this game's own
// clock raced ahead.
TEST_F(PeerSessionTest, WaitsOnTheOtherSideAreWallTimeNotTheManualClock)
{
    Recorder ra, rb;
    PeerSession *a = nullptr, *b = nullptr;
    ASSERT_NO_FATAL_FAILURE(openPairThatSeeEachOther(a, ra, b, rb));
    const std::string aID = a->peerID(), bID = b->peerID();

    host::RunLoop& loop = host::RunLoop::main();
    loop.setManualClock(true);
    a->connectToPeer(bID, 2);
    // About a hundred seconds of game time in one second of the wall's.
    bool requested = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < end) {
        loop.advance(0.1);
        loop.runOnce(0);
        requested = requested || rb.saw("request:" + aID);
        ::usleep(1000);
    }
    loop.setManualClock(false);
    EXPECT_TRUE(requested);
    EXPECT_FALSE(ra.saw("failed:" + bID + ":30503"));
    EXPECT_FALSE(rb.saw("withdrawn:" + aID));
    EXPECT_FALSE(ra.saw("unavailable:" + bID));
    ASSERT_TRUE(b->acceptConnectionFromPeer(aID));
    ASSERT_TRUE(pump([&] { return ra.saw("connected:" + bID); }));
}

// A connected peer sending much more than this game's main loop takes in
// while it is held up: each pass hands over a bounded part of what came, and
// nothing is lost or reordered. Before, the keeper thread queued all of it
// and the next pass handed it over at once.
TEST_F(PeerSessionTest, AHeldUpMainLoopTakesABacklogInBoundedPasses)
{
    Recorder ra, rb;
    PeerSession *a = nullptr, *b = nullptr;
    ASSERT_NO_FATAL_FAILURE(openPairThatSeeEachOther(a, ra, b, rb));
    ASSERT_NO_FATAL_FAILURE(connectPair(a, ra, b, rb));
    constexpr uint32_t kCount = 3000;
    for (uint32_t i = 0; i < kCount; ++i) {
        uint8_t bytes[4] = {uint8_t(i >> 24), uint8_t(i >> 16), uint8_t(i >> 8), uint8_t(i)};
        ASSERT_TRUE(b->sendDataToPeer(bytes, 4, a->peerID(), true));
    }
    // Both keeper threads move the messages meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    a->service();
    const std::size_t firstPass = ra.data.size();
    EXPECT_GT(firstPass, 0u);
    EXPECT_LE(firstPass, 256u) << "messages handed over by one pass";
    ASSERT_TRUE(pump([&] { return ra.data.size() >= kCount; }, 20.0));
    ASSERT_EQ(ra.data.size(), std::size_t(kCount));
    for (uint32_t i = 0; i < kCount; ++i) {
        ASSERT_EQ(ra.data[i].size(), 4u);
        ASSERT_EQ((uint32_t(ra.data[i][2]) << 8) | ra.data[i][3], i & 0xffff) << i;
    }
    EXPECT_FALSE(ra.saw("disconnected:" + b->peerID()));
}

// A game linked to one peer takes no other: another request that came
// meanwhile cannot be accepted (it is denied, and its sender told so), and
// the link there is stays the only one.
TEST_F(PeerSessionTest, ASessionLinkedToOnePeerAcceptsNoOther)
{
    Recorder ra, rb, rc;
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
TEST_F(PeerSessionTest, LinksHeldByAStrangerBlockNoChallengeEitherWay)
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
        Recorder ra, rb;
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

        // One of the asking source's requests came, the one of the link it holds.
        if (c.ask) {
            EXPECT_EQ(std::count_if(holder.asked.begin(), holder.asked.end(),
                                    [&](const std::string& id) { return ra.saw("request:" + id); }),
                      1);
        }
        sessions.clear();
        if (HasFailure()) return;
    }
}

TEST_F(PeerSessionTest, DenyTimeoutAndWithdraw)
{
    Recorder ra, rb;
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
TEST_F(PeerSessionTest, AnAnswerAnywhereInTheWaitConnectsThoughOneSideWasBusy)
{
    for (const bool askerBusy : {false, true}) {
        for (int answerAt = 1; answerAt <= 9; ++answerAt) {
            for (const double step : {0.02, 0.05, 0.1}) {
                SCOPED_TRACE(std::string(askerBusy ? "the asker" : "the asked") + " busy, answered at " +
                             std::to_string(answerAt) + " s, serviced every " + std::to_string(step) + " s");
                Recorder ra, rb;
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

TEST_F(PeerSessionTest, OversizedMessageIsRefusedBeforeTheHandler)
{
    Recorder ra, rb;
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

// Callbacks come from a queue after the service pass: a delegate may end and
// release the session in any of them, and nothing after that is delivered.
TEST_F(PeerSessionTest, DelegateEndsTheSessionInsideACallback)
{
    Recorder ra, rb, rc;
    PeerSession* a = open("Ada", ra);
    PeerSession* b = open("Bo", rb);
    PeerSession* c = open("Cy", rc);
    ASSERT_TRUE(a && b && c);
    int calls = 0;
    ra.onEvent = [&](const std::string&) {
        ++calls;
        sessions.front()->close();
        sessions.erase(sessions.begin());   // the only reference to a
    };
    b->setAvailable(true);
    c->setAvailable(true);
    // b and c announce themselves within the same interval: both may land in
    // one batch, and the second must not reach a released session.
    pump([&] { return calls > 0; }, 2.0);
    pump([] { return false; }, 0.3);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(sessions.size(), 2u);

    // The same inside a connected callback, with data queued behind it.
    rb.onEvent = [&](const std::string& line) {
        if (line.rfind("connected:", 0) != 0) return;
        sessions.front()->close();
        sessions.erase(sessions.begin());
    };
    const std::string bID = b->peerID(), cID = c->peerID();
    c->connectToPeer(bID, 5);
    ASSERT_TRUE(pump([&] { return rb.saw("request:" + cID); }));
    ASSERT_TRUE(b->acceptConnectionFromPeer(cID));
    ASSERT_TRUE(pump([&] { return rb.saw("connected:" + cID); }));
    EXPECT_EQ(sessions.size(), 1u);
    // The asker hears that the link ended: connected then disconnected, or,
    // when the end overtook the acceptance, a failed request.
    ASSERT_TRUE(pump([&] { return rc.saw("disconnected:" + bID) || rc.saw("failed:" + bID + ":30504"); }));
}

}  // namespace
