// How sessions find each other and what they list: announcements, the list
// of racers heard, replacements and refusals. On loopback only.

#include "PeerSessionFixture.h"
#include "AnnouncingSocket.h"
#include "TwoMachines.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <thread>

namespace {

using host::PeerSession;
using host::PeerState;

class PeerDiscoveryTest : public PeerSessionFixture {};

TEST_F(PeerDiscoveryTest, SilenceMakesAPeerUnavailableAndForeignAnnouncementsAreIgnored)
{
    PeerRecorder ra;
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
TEST_F(PeerDiscoveryTest, ANewSessionFromAnotherOnesPortEndsThatOne)
{
    settings.silenceSeconds = 60;   // nothing here goes by silence
    PeerRecorder ra;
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
TEST_F(PeerDiscoveryTest, ASessionIsHeardOnlyFromWhereItWasFirstHeard)
{
    settings.silenceSeconds = 60;
    PeerRecorder ra, rb;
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
TEST_F(PeerDiscoveryTest, AGamesOwnWordTakesItsIDBackFromAForgerHeardFirst)
{
    settings.silenceSeconds = 60;
    struct Case {
        const char* what;
        bool ownPort;
    };
    for (const Case& c : {Case{"a port of its own", true}, Case{"a port of the range on 127.0.0.2", false}}) {
        SCOPED_TRACE(c.what);
        PeerRecorder ra, rb;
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
TEST_F(PeerDiscoveryTest, AGameStillAnnouncingIsListedWhateverWasSaidInBetween)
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
        PeerRecorder ra;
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
TEST_F(PeerDiscoveryTest, ASessionWhosePortIsLeftEmptyHasClosed)
{
    settings.silenceSeconds = 60;           // nothing here goes by silence
    settings.announceIntervalSeconds = 30;  // nor by the next regular announcement
    PeerRecorder ra;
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
TEST_F(PeerDiscoveryTest, ARefusalCountsOnlyWhenThisMachineRefusedOurAnnouncement)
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
TEST_F(PeerDiscoveryTest, EveryGameOfTheRangeHearsUsAroundEmptyPorts)
{
    PeerRecorder ra;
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
TEST_F(PeerDiscoveryTest, AFloodFromOneSourceIsOneRacerAndEachPassIsBounded)
{
    settings.silenceSeconds = 60;
    PeerRecorder ra, rb;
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
    auto listed = [](const PeerRecorder& r) {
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
TEST_F(PeerDiscoveryTest, TheSessionListsNoMoreThanItsLimitAndAGameStillGetsIn)
{
    settings.silenceSeconds = 60;
    enum class Sources { OwnPorts, RangeNewSessions, RangeSameSessions };
    for (const Sources kind : {Sources::OwnPorts, Sources::RangeNewSessions, Sources::RangeSameSessions}) {
        const bool fromTheRange = kind != Sources::OwnPorts;
        SCOPED_TRACE(kind == Sources::OwnPorts           ? "sources on ports of their own"
                     : kind == Sources::RangeNewSessions ? "sources on ports of the range, each a new session each time"
                                                         : "sources on ports of the range, each keeping its session");
        PeerRecorder ra, rb, rc;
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

// Two machines on a LAN (two network namespaces joined by a veth pair), LAN
// play on: games on the two find each other and race, whatever ports of the
// discovery range each took. Each takes the first free one on its own
// machine, so a lone game on each has the same port number as the other.
// Before, a game announced itself to every port of the range on the
// broadcast addresses but its own, and the game on the other machine at
// that same port never heard it (nor it that game).
TEST_F(PeerDiscoveryTest, GamesOnTwoMachinesFindEachOtherAndRaceWhateverPortsTheyTook)
{
    if (!TwoMachines::canMake()) GTEST_SKIP() << "making network namespaces needs root";
    settings.lan = true;
    struct Case {
        const char* what;
        bool firstPortTakenOnTheSecond;  // by another program there
        bool twoGamesOnTheFirst;
    };
    for (const Case& c : {Case{"the same port on each", false, false},
                          Case{"different ports", true, false},
                          Case{"one of two games on the first machine", false, true}}) {
        SCOPED_TRACE(c.what);
        TwoMachines lan;
        ASSERT_TRUE(lan.ok());
        PeerRecorder ra, ra2, rb;
        ASSERT_TRUE(lan.enter(0));
        PeerSession* a = open("Ada", ra);
        PeerSession* a2 = c.twoGamesOnTheFirst ? open("Al", ra2) : nullptr;
        ASSERT_TRUE(lan.enter(1));
        std::unique_ptr<AnnouncingSocket> other;
        if (c.firstPortTakenOnTheSecond) other = std::make_unique<AnnouncingSocket>(settings.discoveryBasePort, INADDR_ANY);
        PeerSession* b = open("Bo", rb);
        ASSERT_TRUE(lan.enter(-1));
        ASSERT_TRUE(a && b && (a2 || !c.twoGamesOnTheFirst));
        ASSERT_TRUE(!other || other->bound());
        EXPECT_EQ(a->discoveryPort(), settings.discoveryBasePort);
        EXPECT_EQ(b->discoveryPort(), settings.discoveryBasePort + (other ? 1 : 0));

        std::vector<std::pair<PeerSession*, PeerRecorder*>> games = {{a, &ra}, {b, &rb}};
        if (a2) games.push_back({a2, &ra2});
        for (auto& [game, r] : games) game->setAvailable(true);
        auto everyoneSeesEveryone = [&] {
            for (auto& [game, r] : games)
                for (auto& [another, unused] : games)
                    if (another != game && !r->saw("available:" + another->peerID())) return false;
            return true;
        };
        EXPECT_TRUE(pump(everyoneSeesEveryone)) << "the games did not find each other";
        EXPECT_EQ(a->displayNameForPeer(b->peerID()), "Bo");
        EXPECT_EQ(b->displayNameForPeer(a->peerID()), "Ada");

        // A race between the two machines.
        b->connectToPeer(a->peerID(), 5);
        ASSERT_TRUE(pump([&] { return ra.saw("request:" + b->peerID()); }));
        ASSERT_TRUE(a->acceptConnectionFromPeer(b->peerID()));
        ASSERT_TRUE(pump([&] { return ra.saw("connected:" + b->peerID()) && rb.saw("connected:" + a->peerID()); }));
        const std::vector<uint8_t> pose = {4, 5, 6};
        ASSERT_TRUE(a->sendDataToPeer(pose.data(), pose.size(), b->peerID(), true));
        ASSERT_TRUE(b->sendDataToPeer(pose.data(), pose.size(), a->peerID(), true));
        EXPECT_TRUE(pump([&] { return !ra.data.empty() && !rb.data.empty(); }));
        sessions.clear();
        if (HasFailure()) return;
    }
}

}  // namespace
