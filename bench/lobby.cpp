// The two-player lobby under a flood of discovery announcements, as another
// process on the machine can send them: the game sits in its lobby with one
// real racer ("Bo", a session of this process) listed, while a thread sends
// valid announcements, each with a new racer id and name, 200 every 20 ms of
// wall time (10,000 a second), from one address and port, then from 64
// ports at the same total rate. Each phase runs 8 s of wall time, frame
// after frame, each a pass of the run loop as the game makes one, as fast as
// the machine allows.
//
// Per phase it prints the frame's wall time (mean, 99th percentile, most),
// the resident memory at the start and the end and the most it reached
// (the kernel's peak, reset at the phase's start), the heap bytes in use at
// the end, the most rows the lobby's list showed, the share of frames in
// which Bo was listed, and whether Bo, picked and challenged with "Race" at
// the phase's end while the flood goes on, heard the request, and how many
// frames that took (Bo declines it). The quiet phase, with no flood, comes first.

#include "BenchGame.h"
#include "BenchMemory.h"
#include "CCDirector.h"
#include "CCScene.h"
#include "MultiPlayerNode.h"
#include "SoundMenuItem.h"
#include "PeerSession.h"
#include "ReleasePool.h"
#include "RunLoop.h"
#include "Support/GameAppDelegate.h"
#include "TolvaneGameKitManager.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kFrame = 1.0 / 60;
constexpr double kPhaseSeconds = 8;

using Clock = std::chrono::steady_clock;

double heapMegabytes()
{
    const struct mallinfo2 info = ::mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// Sends announcements with new ids from `sources` sockets, 200 every 20 ms
// in all, until stopped.
class Flood {
public:
    Flood(const std::string& sessionID, uint16_t port, int sources) : sessionID_(sessionID), port_(port)
    {
        for (int i = 0; i < sources; ++i) sockets_.push_back(::socket(AF_INET, SOCK_DGRAM, 0));
        thread_ = std::thread([this] { run(); });
    }
    ~Flood()
    {
        stop_ = true;
        thread_.join();
        for (int fd : sockets_) ::close(fd);
    }
    long long sent() const { return sent_.load(); }

private:
    void run()
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port_);
        uint64_t next = 9000000000ull;
        std::size_t source = 0;
        auto due = Clock::now();
        while (!stop_) {
            for (int i = 0; i < 200; ++i) {
                host::PeerAnnouncement a;
                a.peerID = ++next;
                a.sessionID = sessionID_;
                a.displayName = "Fake " + std::to_string(next);
                a.port = 4000;
                a.available = true;
                const auto bytes = host::encodePeerAnnouncement(a);
                ::sendto(sockets_[source], bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
                source = (source + 1) % sockets_.size();
            }
            sent_ += 200;
            due += std::chrono::milliseconds(20);
            std::this_thread::sleep_until(due);
        }
    }

    std::string sessionID_;
    uint16_t port_;
    std::vector<int> sockets_;
    std::atomic<bool> stop_{false};
    std::atomic<long long> sent_{0};
    std::thread thread_;
};

MultiPlayerNode* lobby()
{
    CCScene* scene = CCDirector::sharedDirector()->runningScene();
    if (!scene || !scene->children()) return nullptr;
    for (Object* o : *scene->children())
        if (auto* l = dynamic_cast<MultiPlayerNode*>(o)) return l;
    return nullptr;
}

int rowOf(MultiPlayerNode* l, const std::string& title)
{
    host::PickerView* picker = l ? l->serverPicker() : nullptr;
    for (int row = 0; picker && row < picker->numberOfRows(); ++row)
        if (picker->titleForRow(row) == title) return row;
    return -1;
}

void frame()
{
    host::RunLoop::main().advance(kFrame);
    host::RunLoop::main().runOnce(0);
    ReleasePool::drain();
}

struct Asked : host::PeerSessionDelegate {
    int requests = 0;
    void didReceiveConnectionRequestFromPeer(host::PeerSession* session, const std::string& id) override
    {
        ++requests;
        session->denyConnectionFromPeer(id);
    }
};

void phase(const char* name, int sources, Asked& asked)
{
    TolvaneGameKitManager* manager = GameAppDelegate::sharedAppDelegate()->tolvaneGameKitManager();
    host::PeerSession* session = manager->mSession();
    bench::clearResidentPeak();
    const double residentStart = bench::statusMegabytes("VmRSS");
    std::unique_ptr<Flood> flood;
    if (sources > 0) flood = std::make_unique<Flood>(session->sessionID(), session->discoveryPort(), sources);
    std::vector<double> times;
    times.reserve(1 << 16);
    int mostRows = 0, boListed = 0;
    const auto start = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - start).count() < kPhaseSeconds) {
        const auto t0 = Clock::now();
        frame();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        MultiPlayerNode* l = lobby();
        mostRows = std::max(mostRows, l && l->serverPicker() ? l->serverPicker()->numberOfRows() : 0);
        boListed += rowOf(l, "Bo") >= 0 ? 1 : 0;
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    // Bo picked and challenged while the flood goes on.
    int challengeFrames = -1;
    MultiPlayerNode* l = lobby();
    const int before = asked.requests;
    if (l && rowOf(l, "Bo") >= 0 && manager->sessionState() == 0) {
        l->serverPicker()->selectRow(rowOf(l, "Bo"), 0, false);
        l->startRaceCB(l->startRace());
        for (int i = 0; i < 600 && challengeFrames < 0; ++i) {
            frame();
            if (asked.requests > before) challengeFrames = i + 1;
        }
    }
    const long long sent = flood ? flood->sent() : 0;
    flood.reset();
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double t : times) sum += t;
    const std::size_t n = times.size();
    std::printf("%s: %zu frames (%.1f s of game time) in %.1f s wall, %lld announcements sent\n", name, n,
                double(n) * kFrame, wall, sent);
    std::printf("  frame time: mean %.2f ms, 99th percentile %.2f ms, most %.2f ms\n", n ? sum / double(n) : 0.0,
                n ? sorted[std::min(n - 1, n * 99 / 100)] : 0.0, n ? sorted.back() : 0.0);
    std::printf("  resident: %.1f MB at the start, %.1f MB at the end, at most %.1f MB; heap in use %.1f MB\n",
                residentStart, bench::statusMegabytes("VmRSS"), bench::statusMegabytes("VmHWM"), heapMegabytes());
    std::printf("  most rows listed %d; Bo listed in %.0f%% of frames; ", mostRows,
                n ? 100.0 * boListed / double(n) : 0.0);
    if (challengeFrames > 0)
        std::printf("Bo, picked and challenged, heard the request %d frames later\n", challengeFrames);
    else
        std::printf("Bo could not be challenged\n");
    std::fflush(stdout);
    // Back to an idle lobby for the next phase.
    for (int i = 0; i < 600 && manager->sessionState() != 0; ++i) frame();
}

}  // namespace

int main()
{
    const std::filesystem::path docs = std::filesystem::temp_directory_path() / "skarvel-bench-lobby";
    std::filesystem::remove_all(docs);
    std::filesystem::create_directories(docs);
    GameAppDelegate* app = bench::launchGame("bench_lobby", docs);
    host::PeerSessionSettings settings;
    settings.discoveryBasePort = uint16_t(33000 + (::getpid() % 1000) * 8);
    app->tolvaneGameKitManager()->setSessionSettings(settings);
    CCDirector::sharedDirector()->replaceScene(MultiPlayerNode::scene());
    for (int i = 0; i < 120; ++i) frame();

    Asked asked;
    RefPtr<host::PeerSession> bo = host::PeerSession::sessionWithID(
        app->tolvaneGameKitManager()->mSession()->sessionID(), "Bo", settings);
    if (!bo) {
        std::fprintf(stderr, "bench_lobby: no second session\n");
        return 1;
    }
    bo->setDelegate(&asked);
    bo->setAvailable(true);
    for (int i = 0; i < 600 && rowOf(lobby(), "Bo") < 0; ++i) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (rowOf(lobby(), "Bo") < 0) {
        std::fprintf(stderr, "bench_lobby: the lobby does not list the second session\n");
        return 1;
    }
    phase("quiet", 0, asked);
    phase("flood from one address and port", 1, asked);
    phase("flood from 64 ports", 64, asked);
    bo->setDelegate(nullptr);
    bo->close();
    return 0;
}
