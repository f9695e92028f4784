// Two session managers of one process connected over loopback: the round
// trip of a position packet (type 3, sent unreliably, echoed by the other
// side), with the allocations made building and sending one on our side
// (operator new), those of the whole process per packet, and those made
// through malloc directly, which is where ENet and the digest library take
// their memory.

#include "BenchSupport.h"
#include "GameAppDelegate.h"
#include "PlistDictionary.h"
#include "RunLoop.h"
#include "TolvaneGameKitManager.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>

// Every malloc family call of the process; operator new (BenchSupport.h)
// goes through malloc too and is taken off to leave the direct ones.
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
namespace {
std::atomic<long long> gMallocs{0};
}
extern "C" void* malloc(std::size_t n)
{
    gMallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
extern "C" void* calloc(std::size_t n, std::size_t size)
{
    gMallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, std::size_t n)
{
    gMallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}

namespace {

bool pump(const std::function<bool()>& done, double seconds = 5.0)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        host::RunLoop::main().runOnce(0.0005);
        if (done()) return true;
    }
    return done();
}

struct Lobby : TolvaneGameKitManagerSetupDelegate {
    std::string added, requested;
    void peerRequestedConnection(const std::string& id, const std::string&) override { requested = id; }
    void addAvailableServerToServerList(const std::string& id, const std::string&) override { added = id; }
    void removeServerFromServerList(const std::string&, const std::string&) override {}
    void peerDeniedConnection(const std::string&) override {}
    void connectionRequestFailed(const std::string&) override {}
};

// Counts the position packets that arrive; the echoing side sends each back.
struct Vehicle : TolvaneGameKitManagerSessionDelegate {
    TolvaneGameKitManager* echoThrough = nullptr;
    long long received = 0;
    void recievedData(const uint8_t* data, std::size_t, uint32_t) override
    {
        ++received;
        if (echoThrough) echoThrough->sendDataToPeer(data);
    }
    void player2CrashedWithPosition(CGPoint, CGPoint, float) override {}
    void playMusicLoopNumber(uint32_t) override {}
};

TolvaneGameKitManager* newManager(const host::PeerSessionSettings& settings)
{
    auto* m = new TolvaneGameKitManager;
    m->init();
    m->setSessionSettings(settings);
    m->setupSession();
    return m;
}

void BM_PositionPacketRoundTrip(benchmark::State& state)
{
    auto* app = new GameAppDelegate;
    host::setApplicationDelegate(app);
    host::PeerSessionSettings settings;
    settings.discoveryBasePort = uint16_t(30000 + (::getpid() % 1000) * 8);
    settings.announceIntervalSeconds = 0.05;
    TolvaneGameKitManager* a = newManager(settings);
    TolvaneGameKitManager* b = newManager(settings);
    Lobby lobbyA, lobbyB;
    a->setTolvaneGameKitManagerSetupDelegate(&lobbyA);
    b->setTolvaneGameKitManagerSetupDelegate(&lobbyB);
    const std::string idA = a->mSession()->peerID(), idB = b->mSession()->peerID();
    bool ok = pump([&] { return lobbyA.added == idB && lobbyB.added == idA; });
    if (ok) {
        b->joinGameByConnectingToPeer(idA);
        ok = pump([&] { return lobbyA.requested == idB; }) && a->acceptConnection() &&
             pump([&] { return a->sessionState() == 2 && b->sessionState() == 2; });
    }
    if (!ok) {
        state.SkipWithError("the two sessions did not connect over loopback");
    } else {
        Vehicle va, vb;
        vb.echoThrough = b;
        a->setTolvaneGameKitManagerSessionDelegate(&va);
        b->setTolvaneGameKitManagerSessionDelegate(&vb);
        uint8_t positions[120] = {};
        // Warm up: ENet's queues and our buffers reach their steady size.
        for (int i = 0; i < 50; ++i) {
            const long long want = va.received + 1;
            a->sendDataToPeer(positions);
            pump([&] { return va.received >= want; }, 1.0);
        }
        const long long news = bench::allocations(), mallocs = gMallocs.load();
        long long trips = 0, lost = 0, sendNews = 0;
        for (auto _ : state) {
            const long long want = va.received + 1;
            const long long before = bench::allocations();
            a->sendDataToPeer(positions);
            sendNews += bench::allocations() - before;
            if (!pump([&] { return va.received >= want; }, 1.0)) ++lost;
            ++trips;
        }
        const long long ourNews = bench::allocations() - news;
        const long long direct = gMallocs.load() - mallocs - ourNews;
        // Two packets per trip: the one sent and its echo.
        // Building and handing over a position packet; then every operator
        // new of the process per packet (receipt, queues, this loop).
        state.counters["allocs_per_send_ours"] = trips ? double(sendNews) / double(trips) : 0;
        state.counters["news_per_packet_all"] = trips ? double(ourNews) / double(2 * trips) : 0;
        state.counters["mallocs_per_packet_enet"] = trips ? double(direct) / double(2 * trips) : 0;
        state.counters["lost"] = double(lost);
    }
    a->endTheSession();
    b->endTheSession();
    a->release();
    b->release();
    host::setApplicationDelegate(nullptr);
    app->release();
}
BENCHMARK(BM_PositionPacketRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
