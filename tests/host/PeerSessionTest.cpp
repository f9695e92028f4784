// What the game sees of a session: its callbacks on the main run loop and
// the keeper thread that answers the network while the loop is held up. Two
// (or three) sessions in this process on loopback.

#include "PeerSessionFixture.h"
#include <chrono>
#include <thread>

namespace {

using host::PeerSession;
using host::PeerState;

class PeerSessionTest : public PeerSessionFixture {};

TEST_F(PeerSessionTest, FindEachOtherAndGoUnavailable)
{
    PeerRecorder ra, rb;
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
        PeerRecorder ra, rb;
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
    PeerRecorder ra, rb;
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
    PeerRecorder ra, rb;
    PeerSession *a = nullptr, *b = nullptr;
    ASSERT_NO_FATAL_FAILURE(openPairThatSeeEachOther(a, ra, b, rb));
    const std::string aID = a->peerID(), bID = b->peerID();

    host::RunLoop& loop = host::RunLoop::main();
    loop.setManualClock(true);
    a->connectToPeer(bID, 2);
    // A hundred seconds of game time and the request heard, in a few of the
    // wall's: the loop waits for both, and stops short of the wall's ten
    // seconds however slowly a loaded machine runs it.
    bool requested = false;
    double gameSeconds = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while ((!requested || gameSeconds < 100) && std::chrono::steady_clock::now() < end) {
        loop.advance(0.5);
        gameSeconds += 0.5;
        loop.runOnce(0);
        requested = requested || rb.saw("request:" + aID);
        ::usleep(1000);
    }
    loop.setManualClock(false);
    EXPECT_GE(gameSeconds, 100);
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
    PeerRecorder ra, rb;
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

// Callbacks come from a queue after the service pass: a delegate may end and
// release the session in any of them, and nothing after that is delivered.
TEST_F(PeerSessionTest, DelegateEndsTheSessionInsideACallback)
{
    PeerRecorder ra, rb, rc;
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
