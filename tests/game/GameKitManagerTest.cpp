// The session manager's state table and the race packets. Callbacks are
// driven directly on a real (loopback) session; one test runs two managers
// against each other through their sessions.

#include "EncryptedFileManager.h"
#include "HostGL.h"
#include "HostOverlay.h"
#include "GameTestSupport.h"
#include "Log.h"
#include "PlistArray.h"
#include "RunLoopPump.h"
#include "PlistDictionary.h"
#include "PeerPicker.h"
#include "SelectLevelNode.h"
#include "Support/GameAppDelegate.h"
#include "TolvaneGameKitManager.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <cmath>
#include <cstring>
#include <filesystem>

// Counts the C++ allocations made while `gCounting` is on (this process's
// operator new; ENet and the digest allocate through malloc, which the
// benchmark reports separately).
#include "CountingAllocator.h"

using allocationcount::gAllocations;
using allocationcount::gCounting;

namespace {

struct Lobby : TolvaneGameKitManagerSetupDelegate {
    std::vector<std::string> log;
    std::function<void()> onRequest;
    void peerRequestedConnection(const std::string& id, const std::string& name) override
    {
        log.push_back("request " + id + " " + name);
        if (onRequest) onRequest();
    }
    void addAvailableServerToServerList(const std::string& id, const std::string&) override { log.push_back("add " + id); }
    void removeServerFromServerList(const std::string& id, const std::string&) override { log.push_back("remove " + id); }
    void peerDeniedConnection(const std::string&) override { log.push_back("denied"); }
    void connectionRequestFailed(const std::string&) override { log.push_back("failed"); }
};

struct Race : TolvaneGameKitManagerGameDelegate, TolvaneGameKitManagerHudDelegate, TolvaneGameKitManagerSessionDelegate {
    std::vector<std::string> log;
    std::vector<uint8_t> positions;
    void startRace() override { log.push_back("start"); }
    void peerRequestedConnection(const std::string&, const std::string&) override {}
    void peerPlayerFinishedRaceWithTime(float t, const std::string& name) override
    {
        log.push_back("score " + std::to_string(int(t * 10)) + " " + name);
    }
    void peerPlayerRequestingSetPauseGame(bool pause) override { log.push_back(pause ? "pause" : "resume"); }
    void recievedData(const uint8_t* d, std::size_t n, uint32_t type) override
    {
        positions.assign(d, d + n);
        log.push_back("data " + std::to_string(n) + " " + std::to_string(type));
    }
    void player2CrashedWithPosition(CGPoint p, CGPoint, float a) override
    {
        log.push_back("crash " + std::to_string(int(p.x)) + " " + std::to_string(int(a)));
    }
    void playMusicLoopNumber(uint32_t n) override { log.push_back("music " + std::to_string(n)); }
};

// Records the fade to the loading scene, and the way back to the lobby,
// instead of making them.
class Manager : public TolvaneGameKitManager {
public:
    int loads = 0;
    std::vector<std::string> backToLobbyMessages;
    std::vector<uint32_t> sentTypes;
    void sendPacket(const uint8_t* payload, std::size_t size, uint32_t type, const std::vector<std::string>* peers,
                    bool reliable) override
    {
        sentTypes.push_back(type);
        TolvaneGameKitManager::sendPacket(payload, size, type, peers, reliable);
    }
protected:
    void loadRaceScene() override { ++loads; }
    void backToLobby(const std::string& message) override { backToLobbyMessages.push_back(message); }
};

class GameKitManagerTest : public gametest::FilesFixture {
protected:
    void SetUp() override
    {
        gametest::FilesFixture::SetUp();
        host::RunLoop::main().setManualClock(false);
        app = new GameAppDelegate;
        host::setApplicationDelegate(app);
        PlistDictionary* structure = PlistDictionary::dictionary();
        PlistArray* counts = PlistArray::array();
        for (int i = 0; i < 4; ++i) counts->addInteger(10);
        structure->setObject(counts, "levelsPerTerrain");
        app->setLevelStructureConfig(structure);
        settings.discoveryBasePort = uint16_t(28000 + (::getpid() % 1000) * 8);
        settings.announceIntervalSeconds = 0.1;
        SelectLevelNode::resetSelectionForTesting();
    }
    void TearDown() override
    {
        for (auto& m : managers) m->endTheSession();
        managers.clear();
        host::Overlay::reset();
        host::setApplicationDelegate(nullptr);
        app->release();
        SelectLevelNode::resetSelectionForTesting();
        host::RunLoop::main().reset();
        gametest::FilesFixture::TearDown();
    }
    Manager* manager(bool withSession = true)
    {
        auto* m = new Manager;
        m->init();
        m->setSessionSettings(settings);
        managers.emplace_back(m);
        m->release();
        if (withSession) m->setupSession();
        return m;
    }
    // A manager with its session, for a player of that name.
    Manager* managerOf(const char* player)
    {
        app->setCurrentPlexaUserName(player);
        return manager();
    }
    static bool pump(const std::function<bool()>& done, double seconds = 5.0)
    {
        return pumpMainLoopUntil(done, seconds);
    }
    // Connects a joiner to a host as the lobby does: each lists the other,
    // the joiner asks, the host accepts and hosts. Call it under
    // ASSERT_NO_FATAL_FAILURE.
    static void connect(Manager* host, Lobby& hostLobby, Manager* joiner, Lobby& joinerLobby,
                        const std::string& joinerName)
    {
        host->setTolvaneGameKitManagerSetupDelegate(&hostLobby);
        joiner->setTolvaneGameKitManagerSetupDelegate(&joinerLobby);
        const std::string hostID = host->mSession()->peerID(), joinerID = joiner->mSession()->peerID();
        auto has = [](const std::vector<std::string>& log, const std::string& line) {
            return std::find(log.begin(), log.end(), line) != log.end();
        };
        ASSERT_TRUE(pump([&] { return has(hostLobby.log, "add " + joinerID) && has(joinerLobby.log, "add " + hostID); }));
        joiner->joinGameByConnectingToPeer(hostID);
        ASSERT_TRUE(pump([&] { return has(hostLobby.log, "request " + joinerID + " " + joinerName); }));
        ASSERT_TRUE(host->acceptConnection());
        host->setIsHost(true);
        ASSERT_TRUE(pump([&] { return host->sessionState() == 2 && joiner->sessionState() == 2; }));
    }
    // A packet as a peer builds it.
    static std::vector<uint8_t> packet(uint32_t type, const std::vector<uint8_t>& payload)
    {
        const auto digest = EncryptedFileManager::generateSHA1UsingProductKeyForData(payload);
        std::vector<uint8_t> p(digest.begin(), digest.end());
        for (int s = 24; s >= 0; s -= 8) p.push_back(uint8_t(type >> s));
        p.insert(p.end(), payload.begin(), payload.end());
        return p;
    }
    static std::vector<uint8_t> plist(const std::function<void(PlistDictionary*)>& fill)
    {
        PlistDictionary* d = PlistDictionary::dictionary();
        fill(d);
        return *EncryptedFileManager::dictionaryToData(d);
    }

    GameAppDelegate* app = nullptr;
    host::PeerSessionSettings settings;
    std::vector<RefPtr<Manager>> managers;
};

std::string otherID(const std::string& mine, int delta)
{
    return std::to_string(std::stoull(mine) + uint64_t(int64_t(delta)));
}

TEST_F(GameKitManagerTest, StateTableAndRequests)
{
    Manager* m = manager();
    Lobby lobby;
    m->setTolvaneGameKitManagerSetupDelegate(&lobby);
    host::PeerSession* s = m->mSession();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(m->displayName(), "Anonymous Challenger");   // "Me"
    EXPECT_TRUE(s->isAvailable());

    m->peerDidChangeState(s, "11", host::PeerState::Available);
    m->peerDidChangeState(s, "11", host::PeerState::Unavailable);
    m->peerDidChangeState(s, "12", host::PeerState::Connecting);
    EXPECT_EQ(lobby.log, (std::vector<std::string>{"add 11", "remove 11"}));

    // Two requests: deny presents the next at once; state stays 1 meanwhile.
    lobby.log.clear();
    m->didReceiveConnectionRequestFromPeer(s, "21");
    m->didReceiveConnectionRequestFromPeer(s, "22");
    EXPECT_EQ(m->sessionState(), 1);
    m->denyConnection();
    EXPECT_EQ(m->sessionState(), 1);
    EXPECT_EQ(lobby.log.back(), "request 22 ");
    ASSERT_EQ(m->peerIdsRequestingConnection().size(), 1u);
    // Withdrawn: leaves the queue, the lobby hears of it, state back to 0.
    m->connectionRequestWithdrawn(s, "22");
    EXPECT_TRUE(m->peerIdsRequestingConnection().empty());
    EXPECT_EQ(lobby.log.back(), "failed");
    EXPECT_EQ(m->sessionState(), 0);
    // Accepting with nothing (or only a stale request) accepts nothing.
    EXPECT_FALSE(m->acceptConnection());
    m->didReceiveConnectionRequestFromPeer(s, "23");   // no such link on the session
    EXPECT_FALSE(m->acceptConnection());
    EXPECT_TRUE(m->peerIdsRequestingConnection().empty());
    EXPECT_FALSE(m->isMultiPlayerActive());

    // Connected, then a third device asks: turned away, state stays 2.
    m->peerDidChangeState(s, "31", host::PeerState::Connected);
    EXPECT_EQ(m->sessionState(), 2);
    EXPECT_EQ(m->challengerPeerID(), "31");
    EXPECT_FALSE(s->isAvailable());
    lobby.log.clear();
    m->didReceiveConnectionRequestFromPeer(s, "32");
    EXPECT_EQ(m->sessionState(), 2);
    EXPECT_TRUE(m->peerIdsRequestingConnection().empty());
    EXPECT_TRUE(lobby.log.empty());
    m->peerDidChangeState(s, "31", host::PeerState::Disconnected);
    EXPECT_EQ(m->sessionState(), 0);
    EXPECT_TRUE(m->challengerPeerID().empty());

    // Failures: declined versus the rest.
    m->connectToPeer("41", 1);
    EXPECT_EQ(m->sessionState(), 1);
    m->connectionWithPeerFailed(s, "41", host::kPeerErrorDeclined);
    EXPECT_EQ(m->sessionState(), 0);
    m->connectToPeer("41", 1);
    m->connectionWithPeerFailed(s, "41", host::kPeerErrorTimedOut);
    EXPECT_EQ(lobby.log, (std::vector<std::string>{"remove 31", "denied", "failed"}));
}

TEST_F(GameKitManagerTest, CrossingRequestsEndWithOnePrompt)
{
    for (int delta : {+1, -1}) {
        SCOPED_TRACE(delta);
        Manager* m = manager();
        Lobby lobby;
        m->setTolvaneGameKitManagerSetupDelegate(&lobby);
        host::PeerSession* s = m->mSession();
        const std::string other = otherID(s->peerID(), delta);
        m->connectToPeer(other, 5);
        m->didReceiveConnectionRequestFromPeer(s, other);
        if (delta > 0) {
            // The other's id is higher: it answers ours; we ignore its request.
            EXPECT_TRUE(lobby.log.empty());
            EXPECT_TRUE(m->peerIdsRequestingConnection().empty());
        } else {
            EXPECT_EQ(lobby.log, std::vector<std::string>{"request " + other + " "});
            EXPECT_EQ(m->peerIdsRequestingConnection().size(), 1u);
        }
        EXPECT_EQ(m->sessionState(), 1);
        m->endTheSession();
        m->setTolvaneGameKitManagerSetupDelegate(nullptr);
    }
}

TEST_F(GameKitManagerTest, SessionFailureWhileConnectedEndsIt)
{
    Manager* m = manager();
    Lobby lobby;
    Race race;
    m->setTolvaneGameKitManagerSetupDelegate(&lobby);
    m->setTolvaneGameKitManagerHudDelegate(&race);
    m->joinGameByConnectingToPeer("51");
    m->peerDidChangeState(m->mSession(), "51", host::PeerState::Connected);
    EXPECT_TRUE(m->isMultiPlayerActive());
    m->didFailWithError(m->mSession(), 1);
    // The connected peer left the list as it connected.
    EXPECT_EQ(lobby.log, (std::vector<std::string>{"remove 51", "failed"}));
    EXPECT_FALSE(m->isMultiPlayerActive());
    EXPECT_FALSE(m->isJoiningGame());
    EXPECT_EQ(m->mSession(), nullptr);
    EXPECT_EQ(m->tolvaneGameKitManagerHudDelegate(), nullptr);
    EXPECT_EQ(m->tolvaneGameKitManagerSetupDelegate(), &lobby);   // the lobby stays
    EXPECT_EQ(m->sessionState(), 0);

    app->setCurrentPlexaUserName("Not Logged In");
    m->setupSession();
    EXPECT_EQ(m->displayName(), "Anonymous Challenger");
    app->setCurrentPlexaUserName("Ada");
    m->setupSession();
    EXPECT_EQ(m->displayName(), "Ada");
}

// Three games through their sessions: Ada asks Bo; while she waits, Cy asks
// her; then Bo says yes. Linked to Bo, Ada takes no other: Cy's request,
// waiting in her queue, is denied as she connects (Cy hears it declined),
// nothing is left for her to accept, and Cy asking again is denied at once
// without her lobby hearing of it. Before, Cy's request stayed queued with
// its prompt, and a yes to it linked Ada to Cy as well as Bo.
TEST_F(GameKitManagerTest, AGameLinkedToOneRacerTakesNoOther)
{
    Manager* ada = managerOf("Ada");
    Manager* bo = managerOf("Bo");
    Manager* cy = managerOf("Cy");
    Lobby adaLobby, boLobby, cyLobby;
    ada->setTolvaneGameKitManagerSetupDelegate(&adaLobby);
    bo->setTolvaneGameKitManagerSetupDelegate(&boLobby);
    cy->setTolvaneGameKitManagerSetupDelegate(&cyLobby);
    const std::string adaID = ada->mSession()->peerID(), boID = bo->mSession()->peerID(),
                      cyID = cy->mSession()->peerID();
    auto has = [](const Lobby& lobby, const std::string& line) {
        return std::find(lobby.log.begin(), lobby.log.end(), line) != lobby.log.end();
    };
    ASSERT_TRUE(pump([&] {
        return has(adaLobby, "add " + boID) && has(boLobby, "add " + adaID) && has(cyLobby, "add " + adaID);
    }));

    ada->joinGameByConnectingToPeer(boID);
    ASSERT_TRUE(pump([&] { return has(boLobby, "request " + adaID + " Ada"); }));
    cy->joinGameByConnectingToPeer(adaID);
    ASSERT_TRUE(pump([&] { return has(adaLobby, "request " + cyID + " Cy"); }));
    ASSERT_EQ(ada->peerIdsRequestingConnection(), std::deque<std::string>{cyID});

    ASSERT_TRUE(bo->acceptConnection());
    ASSERT_TRUE(pump([&] { return ada->sessionState() == 2; }));
    EXPECT_TRUE(ada->peerIdsRequestingConnection().empty());
    ASSERT_TRUE(pump([&] { return has(cyLobby, "denied"); }));
    EXPECT_EQ(cy->sessionState(), 0);
    EXPECT_FALSE(ada->acceptConnection());
    EXPECT_TRUE(ada->isMultiPlayerActive());
    EXPECT_EQ(ada->challengerPeerID(), boID);
    EXPECT_EQ(ada->mSession()->peersWithConnectionState(host::PeerState::Connected), std::vector<std::string>{boID});

    adaLobby.log.clear();
    cyLobby.log.clear();
    cy->joinGameByConnectingToPeer(adaID);
    ASSERT_TRUE(pump([&] { return has(cyLobby, "denied"); }));
    EXPECT_TRUE(adaLobby.log.empty());
    EXPECT_TRUE(ada->peerIdsRequestingConnection().empty());
    EXPECT_EQ(ada->sessionState(), 2);
    EXPECT_EQ(ada->mSession()->peersWithConnectionState(host::PeerState::Connected), std::vector<std::string>{boID});
    for (Manager* m : {ada, bo, cy}) m->setTolvaneGameKitManagerSetupDelegate(nullptr);
}

// Two managers through real sessions: discovery, a request accepted, every
// race message of the table both ways, and a lobby that ends the session
// from inside a callback.
TEST_F(GameKitManagerTest, TwoManagersRaceThroughTheirSessions)
{
    Manager* host = managerOf("Ada");
    Manager* joiner = managerOf("Bo");
    Lobby hostLobby, joinerLobby;
    Race hostRace, joinerRace;
    ASSERT_NO_FATAL_FAILURE(connect(host, hostLobby, joiner, joinerLobby, "Bo"));
    const std::string hostID = host->mSession()->peerID();
    EXPECT_EQ(joiner->challengerDisplayName(), "Ada");
    for (auto [m, r] : {std::pair{host, &hostRace}, std::pair{joiner, &joinerRace}}) {
        m->setTolvaneGameKitManagerGameDelegate(r);
        m->setTolvaneGameKitManagerHudDelegate(r);
        m->setTolvaneGameKitManagerSessionDelegate(r);
    }

    // Track choice (type 1), then the two ready messages with the music loop.
    SelectLevelNode::setTerrain(1);
    SelectLevelNode::setLevel(4);
    host->sendGetReadyToStartRace();
    ASSERT_TRUE(pump([&] { return joiner->loads == 1; }));
    SelectLevelNode::setTerrain(0);
    joiner->sendReadyToStartRace();
    ASSERT_TRUE(pump([&] { return joinerRace.log.size() >= 2; }));
    ASSERT_EQ(hostRace.log.size(), 2u);
    EXPECT_EQ(hostRace.log[0], "start");
    ASSERT_EQ(hostRace.log[1].rfind("music ", 0), 0u);
    const int loop = std::stoi(hostRace.log[1].substr(6));
    EXPECT_GE(loop, 1);
    EXPECT_LE(loop, 17);
    EXPECT_EQ(joinerRace.log, (std::vector<std::string>{"start", hostRace.log[1]}));

    // Positions, crash, pause, resume and finish.
    uint8_t poses[120];
    for (int i = 0; i < 120; ++i) poses[i] = uint8_t(i);
    // The position stream allocates nothing on our side, send after send.
    joiner->sendDataToPeer(poses);
    gAllocations = 0;
    gCounting = true;
    for (int i = 0; i < 50; ++i) joiner->sendDataToPeer(poses);
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);
    ASSERT_TRUE(pump([&] { return hostRace.log.size() >= 3; }));
    hostRace.log.clear();
    joiner->sendDataToPeer(poses);
    joiner->sendPlayer2CrashedWithPosition(CGPointMake(12, 3), CGPointMake(1, 2), 2.5f);
    joiner->sendSetGamePaused(true);
    joiner->sendSetGamePaused(false);
    joiner->sendFinishedRaceWithTime(31.25f);
    joiner->sendRaceHasMaximumPlayersToPeerID(hostID);   // dropped by the receiver
    ASSERT_TRUE(pump([&] { return hostRace.log.size() >= 5; }));
    pump([] { return false; }, 0.1);
    EXPECT_EQ(hostRace.log, (std::vector<std::string>{"data 120 3", "crash 12 2", "pause", "resume", "score 312 Bo"}));
    EXPECT_EQ(0, std::memcmp(hostRace.positions.data(), poses, 120));

    // The joiner's lobby ends the session when the host leaves.
    struct Leaving : Lobby {
        Manager* m = nullptr;
        void removeServerFromServerList(const std::string& id, const std::string& name) override
        {
            Lobby::removeServerFromServerList(id, name);
            m->endTheSession();
        }
    } leaving;
    leaving.m = joiner;
    joiner->setTolvaneGameKitManagerSetupDelegate(&leaving);
    host->endTheSession();
    ASSERT_TRUE(pump([&] { return !leaving.log.empty(); }));
    EXPECT_EQ(joiner->mSession(), nullptr);
    EXPECT_FALSE(joiner->isMultiPlayerActive());
    EXPECT_TRUE(joiner->backToLobbyMessages.empty()) << "after the lights the race goes on alone";
    joiner->setTolvaneGameKitManagerSetupDelegate(nullptr);
    host->setTolvaneGameKitManagerSetupDelegate(nullptr);
}

// A race choice goes out once per challenge (a second race scene on the
// host asks again), and a joiner loads the first one it gets: another
// arriving while it loads is ignored. A new challenge chooses afresh.
TEST_F(GameKitManagerTest, TheRaceChoiceIsSentOnceAndLoadedOnce)
{
    Manager* host = managerOf("Ada");
    Manager* joiner = managerOf("Bo");
    Lobby hostLobby, joinerLobby;
    ASSERT_NO_FATAL_FAILURE(connect(host, hostLobby, joiner, joinerLobby, "Bo"));
    const std::string hostID = host->mSession()->peerID(), joinerID = joiner->mSession()->peerID();

    LogCapture log;
    auto choices = [&] { return std::count(host->sentTypes.begin(), host->sentTypes.end(), 1u); };
    SelectLevelNode::setTerrain(1);
    SelectLevelNode::setLevel(4);
    host->sendGetReadyToStartRace();
    SelectLevelNode::setTerrain(2);
    SelectLevelNode::setLevel(7);
    host->sendGetReadyToStartRace();
    EXPECT_EQ(choices(), 1);
    ASSERT_TRUE(pump([&] { return joiner->loads == 1; }));
    // Another host's second choice, as it reaches a joiner that is loading.
    const auto second = packet(1, plist([](PlistDictionary* d) {
        d->setInteger(2, "terrainNumber");
        d->setInteger(7, "levelNumber");
    }));
    joiner->receiveData(second.data(), second.size(), hostID, joiner->mSession());
    pump([] { return false; }, 0.2);
    EXPECT_EQ(joiner->loads, 1);
    EXPECT_EQ(SelectLevelNode::getTerrainNumber(), 1u);
    EXPECT_EQ(SelectLevelNode::getLevelNumber(), 4u);
    EXPECT_TRUE(log.contains("two-player: a second race choice ignored; the first one is loading"));

    // The next challenge (a new connection) has its own choice.
    joiner->peerDidChangeState(joiner->mSession(), hostID, host::PeerState::Connected);
    host->peerDidChangeState(host->mSession(), joinerID, host::PeerState::Connected);
    host->sendGetReadyToStartRace();
    EXPECT_EQ(choices(), 2);
    joiner->receiveData(second.data(), second.size(), hostID, joiner->mSession());
    EXPECT_EQ(joiner->loads, 2);
    EXPECT_EQ(SelectLevelNode::getTerrainNumber(), 2u);
    host->setTolvaneGameKitManagerSetupDelegate(nullptr);
    joiner->setTolvaneGameKitManagerSetupDelegate(nullptr);
}

// A custom race whose track file cannot go with it (the host's slot is
// missing): the joiner is still told the race and loads it, where the loading
// scene refuses it and goes back to the lobby, which ends the session; the
// host, waiting for a start that will never come, goes back too.
TEST_F(GameKitManagerTest, AChallengerLeavingBeforeTheStartSendsTheOtherBackToTheLobby)
{
    Manager* host = managerOf("Ada");
    Manager* joiner = managerOf("Bo");
    Lobby hostLobby, joinerLobby;
    ASSERT_NO_FATAL_FAILURE(connect(host, hostLobby, joiner, joinerLobby, "Bo"));

    LogCapture log;
    SelectLevelNode::setTerrain(3);
    SelectLevelNode::setLevel(4);
    host->sendGetReadyToStartRace();
    ASSERT_TRUE(pump([&] { return joiner->loads == 1; }));
    EXPECT_EQ(SelectLevelNode::getLevelNumber(), 104u);
    EXPECT_TRUE(log.contains("two-player: the race choice came without its track file"));
    EXPECT_FALSE(EncryptedFileManager::readRawDataFromAAAFolderWithFileName("tmp_0"));

    joiner->endTheSession();
    ASSERT_TRUE(pump([&] { return !host->backToLobbyMessages.empty(); }));
    EXPECT_EQ(host->backToLobbyMessages, (std::vector<std::string>{"Bo left before the start."}));
    EXPECT_TRUE(log.contains("two-player: Bo left before the start; back to the lobby"));
    EXPECT_FALSE(host->raceStarted());
    host->setTolvaneGameKitManagerSetupDelegate(nullptr);
    joiner->setTolvaneGameKitManagerSetupDelegate(nullptr);
}

// A game leaving the foreground ends its session. A challenge taken beyond
// the lobby that has not started can never start then: the side that left
// goes back to the lobby once it is active again, as the other goes back on
// hearing it leave. A lobby starts afresh by itself, and a race under way
// goes on alone on both sides.
TEST_F(GameKitManagerTest, LeavingTheForegroundBeforeTheStartSendsBothSidesBackToTheLobby)
{
    enum class Leaves { HostChoosingTheTrack, JoinerWaitingInItsLobby, HostRacing };
    const std::pair<Leaves, const char*> cases[] = {
        {Leaves::HostChoosingTheTrack, "the host, choosing the track"},
        {Leaves::JoinerWaitingInItsLobby, "the joiner, waiting in its lobby"},
        {Leaves::HostRacing, "the host, racing"},
    };
    const std::string lost = "The connection ended while the game was in the background.";
    for (const auto& [leaves, name] : cases) {
        SCOPED_TRACE(name);
        Manager* host = managerOf("Ada");
        Manager* joiner = managerOf("Bo");
        Lobby hostLobby, joinerLobby;
        Race hostRace, joinerRace;
        ASSERT_NO_FATAL_FAILURE(connect(host, hostLobby, joiner, joinerLobby, "Bo"));
        // The host's lobby has gone for the track list; the joiner's waits.
        host->setIsMultiPlayerActive(true);
        host->setTolvaneGameKitManagerSetupDelegate(nullptr);
        if (leaves == Leaves::HostRacing) {
            for (auto [m, r] : {std::pair{host, &hostRace}, std::pair{joiner, &joinerRace}}) {
                m->setTolvaneGameKitManagerGameDelegate(r);
                m->setTolvaneGameKitManagerHudDelegate(r);
                m->setTolvaneGameKitManagerSessionDelegate(r);
            }
            host->sendGetReadyToStartRace();
            ASSERT_TRUE(pump([&] { return joiner->loads == 1; }));
            joiner->setTolvaneGameKitManagerSetupDelegate(nullptr);
            joiner->sendReadyToStartRace();
            ASSERT_TRUE(pump([&] { return host->raceStarted() && joiner->raceStarted(); }));
        }
        Manager* leaving = leaves == Leaves::JoinerWaitingInItsLobby ? joiner : host;
        Manager* staying = leaving == host ? joiner : host;
        const std::string leaver = leaving == host ? "Ada" : "Bo";

        leaving->endTheSessionOnLeavingTheForeground();
        EXPECT_EQ(leaving->mSession(), nullptr);
        EXPECT_FALSE(leaving->isMultiPlayerActive());
        if (leaves == Leaves::HostRacing) {
            ASSERT_TRUE(pump([&] { return staying->challengerPeerID().empty(); }));
            EXPECT_TRUE(staying->backToLobbyMessages.empty());
        } else {
            ASSERT_TRUE(pump([&] { return !staying->backToLobbyMessages.empty(); }));
            EXPECT_EQ(staying->backToLobbyMessages, std::vector<std::string>{leaver + " left before the start."});
        }
        const bool back = leaves == Leaves::HostChoosingTheTrack;
        EXPECT_EQ(leaving->comeBackToTheForeground(), back);
        EXPECT_EQ(leaving->backToLobbyMessages, back ? std::vector<std::string>{lost} : std::vector<std::string>{});
        // Once only.
        EXPECT_FALSE(leaving->comeBackToTheForeground());

        for (Manager* m : {host, joiner}) {
            m->endTheSession();
            m->setTolvaneGameKitManagerSetupDelegate(nullptr);
            m->setTolvaneGameKitManagerGameDelegate(nullptr);
            m->setTolvaneGameKitManagerHudDelegate(nullptr);
            m->setTolvaneGameKitManagerSessionDelegate(nullptr);
        }
    }
}

// Received packets: the drop order and every check, as one table. The
// manager is a joiner connected to peer "7".
TEST_F(GameKitManagerTest, ReceivedPacketsAreCheckedBeforeTheyAct)
{
    std::vector<std::string> logged;
    setLogHook([&](const std::string& line) { logged.push_back(line); });
    auto track = std::vector<uint8_t>{1, 2, 3, 4};
    const auto empty = std::vector<uint8_t>{};
    auto finish = [&](double t, const std::string& name) {
        return plist([&](PlistDictionary* d) { d->setReal(t, "trackTime"); d->setString(name, "userName"); });
    };
    auto choice = [&](int64_t terrain, int64_t level, bool withFile) {
        return plist([&](PlistDictionary* d) {
            d->setInteger(terrain, "terrainNumber");
            d->setInteger(level, "levelNumber");
            if (withFile) d->setData(track, "levelConfigFile");
        });
    };
    auto crash = [&](double px, double vx = 1, double angle = 1) {
        return plist([&](PlistDictionary* d) {
            for (const char* k : {"py", "vy"}) d->setReal(1, k);
            d->setReal(px, "px");
            d->setReal(vx, "vx");
            d->setReal(angle, "angle");
        });
    };
    auto withType = [](std::vector<uint8_t> p, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
        p[20] = a, p[21] = b, p[22] = c, p[23] = d;
        return p;
    };
    auto badDigest = packet(26, empty);
    badDigest[0] ^= 1;
    const struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::vector<std::string> expected;
        int loads = 0;
        std::string peer = "7";
        bool active = true;
        bool playing = false;
    } cases[] = {
        {"24-byte pause", packet(26, empty), {"pause"}},
        {"resume", packet(27, empty), {"resume"}},
        {"not active", packet(26, empty), {}, 0, "7", false},
        {"another peer", packet(26, empty), {}, 0, "8"},
        {"short", std::vector<uint8_t>(23, 0), {}},
        {"wrong digest", badDigest, {}},
        {"positions", packet(3, std::vector<uint8_t>(120, 9)), {"data 120 3"}},
        {"positions 119", packet(3, std::vector<uint8_t>(119, 9)), {}},
        {"positions 60", packet(3, std::vector<uint8_t>(60, 9)), {}},
        {"finish 00 00 00 08", withType(packet(8, finish(12.5, "Bo")), 0, 0, 0, 8), {"score 125 Bo"}},
        {"type 08 00 00 00", withType(packet(8, finish(12.5, "Bo")), 8, 0, 0, 0), {}},
        {"finish as Me", packet(8, finish(3, "Me")), {"score 30 Anonymous Challenger"}},
        {"finish NaN", packet(8, finish(NAN, "Bo")), {}},
        {"finish negative", packet(8, finish(-1, "Bo")), {}},
        {"finish long name", packet(8, finish(1, std::string(33, 'x'))), {}},
        {"finish control", packet(8, finish(1, "B\to")), {}},
        {"finish not a plist", packet(8, {'x', 'y'}), {}},
        {"crash", packet(25, crash(12)), {"crash 12 1"}},
        {"crash NaN", packet(25, crash(NAN)), {}},
        {"crash infinite", packet(25, crash(INFINITY)), {}},
        {"crash near the float limit", packet(25, crash(3.0e38)), {}},
        {"crash far outside the world", packet(25, crash(-2.0e7)), {}},
        {"crash on the world's edge", packet(25, crash(-1.0e7)), {"crash -10000000 1"}},
        {"crash flung beyond any speed", packet(25, crash(12, 3.0e38)), {}},
        {"crash flung at twice the speed limit", packet(25, crash(12, -2.0e5)), {}},
        {"crash turned beyond any ride", packet(25, crash(12, 1, 1.0e30)), {}},
        {"finish after more than a day", packet(8, finish(86401, "Bo")), {}},
        {"finish near the float limit", packet(8, finish(3.0e38, "Bo")), {}},
        {"type 24", packet(24, empty), {}},
        {"oversized plist", packet(8, std::vector<uint8_t>(16 * 1024 + 1, ' ')), {}},
        {"track", packet(1, choice(2, 9, false)), {}, 1},
        {"track while playing", packet(1, choice(2, 9, false)), {}, 0, "7", true, true},
        {"track terrain 3 as type 1", packet(1, choice(3, 1, false)), {}},
        {"track level out of range", packet(1, choice(0, 10, false)), {}},
        // Loaded all the same: the loading scene refuses the missing track.
        {"custom track without file", packet(28, choice(3, 4, false)), {}, 1},
        {"custom track", packet(28, choice(3, 4, true)), {}, 1},
        {"custom track terrain 1", packet(28, choice(1, 4, true)), {}},
        {"ready with music 18", packet(2, plist([](PlistDictionary* d) { d->setInteger(18, "musicLoopNumber"); })), {"start"}},
        {"ready with music 5", packet(2, plist([](PlistDictionary* d) { d->setInteger(5, "musicLoopNumber"); })), {"start", "music 5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Manager* m = manager(false);
        Race race;
        m->setTolvaneGameKitManagerGameDelegate(&race);
        m->setTolvaneGameKitManagerHudDelegate(&race);
        m->setTolvaneGameKitManagerSessionDelegate(&race);
        m->setIsMultiPlayerActive(c.active);
        m->setIsJoiningGame(true);
        m->setChallengerPeerID("7");
        app->setIsPlaying(c.playing);
        m->receiveData(c.bytes.data(), c.bytes.size(), c.peer, nullptr);
        EXPECT_EQ(race.log, c.expected);
        EXPECT_EQ(m->loads, c.loads);
        m->setTolvaneGameKitManagerGameDelegate(nullptr);
        m->setTolvaneGameKitManagerHudDelegate(nullptr);
        m->setTolvaneGameKitManagerSessionDelegate(nullptr);
    }
    app->setIsPlaying(false);
    // A message out of range says why in one line.
    EXPECT_TRUE(std::find(logged.begin(), logged.end(), "peer packet dropped: crash values outside the world") !=
                logged.end());
    EXPECT_TRUE(std::find(logged.begin(), logged.end(), "peer packet dropped: finish time") != logged.end());
    // The custom track was written raw as "tmp_0", and level 4 became 104.
    EXPECT_EQ(EncryptedFileManager::readRawDataFromAAAFolderWithFileName("tmp_0"), track);
    EXPECT_TRUE(std::find(logged.begin(), logged.end(), "File:tmp_0 written to aaa") != logged.end());
    EXPECT_EQ(SelectLevelNode::getTerrainNumber(), 3u);
    EXPECT_EQ(SelectLevelNode::getLevelNumber(), 104u);

    // A track that cannot be written leaves no stale one: the race is
    // loaded, and the loading scene refuses the missing track (the "aaa"
    // folder replaced by a file makes every write fail).
    {
        logged.clear();
        std::filesystem::remove_all(docs + "/aaa");
        gametest::writeAll(docs + "/aaa", {1});
        Manager* m = manager(false);
        m->setIsMultiPlayerActive(true);
        m->setIsJoiningGame(true);
        m->setChallengerPeerID("7");
        const auto p = packet(28, choice(3, 2, true));
        m->receiveData(p.data(), p.size(), "7", nullptr);
        EXPECT_EQ(m->loads, 1);
        EXPECT_FALSE(EncryptedFileManager::readRawDataFromAAAFolderWithFileName("tmp_0"));
        EXPECT_TRUE(std::find(logged.begin(), logged.end(), "Failed to write tmp_0 to aaa folder") != logged.end());
        std::filesystem::remove(docs + "/aaa");
    }

    // A host never takes a track choice.
    Manager* m = manager(false);
    m->setIsMultiPlayerActive(true);
    m->setIsHost(true);
    m->setChallengerPeerID("7");
    const auto p = packet(1, choice(0, 1, false));
    m->receiveData(p.data(), p.size(), "7", nullptr);
    EXPECT_EQ(m->loads, 0);
    setLogHook(nullptr);
}

// The other player says once a race that it is ready (the host's go, or
// the challenger's arrival) and that it has crossed the line: each heard
// again is dropped with one line. Before, each finish took a place on the
// score board, all five names drawn again as new text, so a connected peer
// repeating it held every frame of the race to dozens of milliseconds and
// filled the board with its name; each start ran the lights again, and the
// host answered each.
TEST_F(GameKitManagerTest, TheOtherPlayersStartAndFinishAreTakenOnceARace)
{
    auto finish = [&](double t, const std::string& name) {
        return packet(8, plist([&](PlistDictionary* d) {
            d->setReal(t, "trackTime");
            d->setString(name, "userName");
        }));
    };
    auto ready = [&](int64_t music) {
        return packet(2, plist([&](PlistDictionary* d) { d->setInteger(music, "musicLoopNumber"); }));
    };
    struct Case {
        const char* what;
        bool host;
        std::vector<std::vector<uint8_t>> packets;
        std::vector<std::string> taken;
        const char* dropped;
    };
    const Case cases[] = {
        {"finishes", false, {finish(12.5, "Bo"), finish(11, "Bo"), finish(10, "Eve"), finish(12.5, "Bo")},
         {"score 125 Bo"}, "peer packet dropped: a second finish from the other player"},
        {"the host's go", false, {ready(5), ready(6), ready(5)}, {"start", "music 5"},
         "peer packet dropped: a second start from the other player"},
        {"the challenger's arrival", true, {ready(0), ready(0), ready(0)}, {"start"},
         "peer packet dropped: a second start from the other player"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        Manager* m = manager(false);
        Race race;
        auto challenge = [&] {
            m->setTolvaneGameKitManagerGameDelegate(&race);
            m->setTolvaneGameKitManagerHudDelegate(&race);
            m->setTolvaneGameKitManagerSessionDelegate(&race);
            m->setIsMultiPlayerActive(true);
            m->setIsHost(c.host);
            m->setIsJoiningGame(!c.host);
            m->setChallengerPeerID("7");
            m->peerDidChangeState(nullptr, "7", host::PeerState::Connected);
        };
        challenge();
        // What the race was told, but for the music the host picks itself.
        auto told = [&] {
            std::vector<std::string> out;
            for (const auto& line : race.log)
                if (!c.host || line.rfind("music ", 0) != 0) out.push_back(line);
            return out;
        };
        for (const auto& p : c.packets) m->receiveData(p.data(), p.size(), "7", nullptr);
        EXPECT_EQ(told(), c.taken);
        const auto lines = log.lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), c.dropped), 1);
        // The host answers the arrival it took, once.
        if (c.host) {
            EXPECT_EQ(std::count(m->sentTypes.begin(), m->sentTypes.end(), 2u), 1);
        }

        // The next challenge's race has its own.
        m->endTheSession();
        race.log.clear();
        challenge();
        m->receiveData(c.packets.front().data(), c.packets.front().size(), "7", nullptr);
        EXPECT_EQ(told(), c.taken) << "after a new challenge";
        m->endTheSession();   // lets the delegates go
    }
}

}  // namespace

namespace {

// The picker of nearby peers over the lobby: the other device shows up as a
// row (this device's own lobby session does not); Cancel takes the picker
// away with its session and leaves the lobby's session and state as they
// were; a refused pick can be picked again; an accepted one hands the
// picker's session to the manager.
TEST_F(GameKitManagerTest, PeerPickerListsCancelsAndConnects)
{
    Manager* me = managerOf("Ada");
    Manager* other = managerOf("Bo");
    Lobby myLobby, otherLobby;
    me->setTolvaneGameKitManagerSetupDelegate(&myLobby);
    other->setTolvaneGameKitManagerSetupDelegate(&otherLobby);
    RefPtr<host::PeerSession> lobbySession = me->mSession();
    const std::string otherID = other->mSession()->peerID();

    me->showGameKitPeerPickerController();
    RefPtr<host::PeerPicker> picker = me->mPeerPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(host::PeerPicker::visiblePicker(), picker.get());
    EXPECT_TRUE(host::Overlay::isModal());
    ASSERT_NE(picker->session(), nullptr);
    EXPECT_NE(picker->session(), lobbySession.get());
    EXPECT_EQ(picker->session()->delegate(), static_cast<host::PeerSessionDelegate*>(me));
    ASSERT_TRUE(pump([&] { return picker->peerIDs() == std::vector<std::string>{otherID}; }));
    pump([] { return false; }, 0.3);
    EXPECT_EQ(picker->peerIDs(), std::vector<std::string>{otherID}) << "only the other device";
    EXPECT_EQ(picker->titleForRow(0), "Bo");

    // Drawn over whatever is under it (in the bundle's fonts): the veil (the
    // menus' sky, see-through) at a corner, the panel's light row with the
    // name in dark letters, the cancel button below it.
    host::setBundlePath(gametest::testData("../../assets"));
    host::PixelImage image;
    const CGSize window = host::Overlay::windowSize();
    ASSERT_TRUE(host::Overlay::compose(image, int(window.width), int(window.height), host::Overlay::scale()));
    EXPECT_EQ(image.pixel(1, 1), host::overlay_style::kVeil);
    const CGRect row = picker->rowRectInWindow(0), cancel = picker->cancelButtonRectInWindow();
    ASSERT_GT(row.size.width, 0);
    ASSERT_GT(cancel.size.width, 0);
    EXPECT_GT(cancel.origin.y, CGRectGetMaxY(row));
    // the row: a light slab inside the list (paper, not dark)
    const uint32_t rowPixel = image.pixel(int(row.origin.x) + 8, int(CGRectGetMidY(row)));
    EXPECT_EQ(rowPixel & 0xFF, 0xFFu);
    EXPECT_GT(rowPixel >> 24, 0xE0u) << std::hex << rowPixel;
    auto darkIn = [&image](const CGRect& r) {
        int n = 0;
        for (int y = int(r.origin.y) + 2; y < int(CGRectGetMaxY(r)) - 2; ++y)
            for (int x = int(r.origin.x) + 2; x < int(CGRectGetMaxX(r)) - 2; ++x) n += (image.pixel(x, y) >> 24) < 0x80;
        return n;
    };
    EXPECT_GT(darkIn(row), 10) << "the name on the row";
    EXPECT_GT(darkIn(cancel), 10) << "the button's title";

    // Cancel: gone at once, its session closed; the manager hears of it on
    // the next pass and has the lobby's session as before.
    host::PeerSession* pickerSession = picker->session();
    ASSERT_TRUE(picker->clickCancel());
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(host::Overlay::panelCount(), 0u);
    EXPECT_FALSE(host::Overlay::isModal());
    EXPECT_EQ(picker->session(), nullptr);
    ASSERT_TRUE(pump([&] { return me->mPeerPicker() == nullptr; }));
    EXPECT_EQ(me->mSession(), lobbySession.get());
    EXPECT_NE(me->mSession(), pickerSession);
    EXPECT_TRUE(lobbySession->isAvailable());
    EXPECT_EQ(me->sessionState(), 0);

    // Open again; the first pick is refused, the second accepted.
    int requests = 0;
    otherLobby.onRequest = [&] {
        if (++requests == 1)
            other->denyConnection();
        else
            other->acceptConnection();
    };
    me->showGameKitPeerPickerController();
    picker = me->mPeerPicker();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(pump([&] { return picker->peerIDs() == std::vector<std::string>{otherID}; }));
    ASSERT_TRUE(picker->clickRow(0));
    EXPECT_EQ(picker->pendingPeer(), otherID);
    EXPECT_EQ(picker->titleForRow(0), "Bo (connecting)");
    ASSERT_TRUE(pump([&] { return picker->pendingPeer().empty(); }));
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(myLobby.log.back(), "denied");

    host::PeerSession* chosen = picker->session();
    ASSERT_TRUE(pump([&] { return picker->peerIDs() == std::vector<std::string>{otherID}; }));
    ASSERT_TRUE(picker->clickRow(0));
    ASSERT_TRUE(pump([&] { return me->mPeerPicker() == nullptr; }));
    EXPECT_EQ(requests, 2);
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(host::Overlay::panelCount(), 0u);
    EXPECT_EQ(me->mSession(), chosen);
    EXPECT_EQ(chosen->dataReceiveHandler(), static_cast<host::PeerDataHandler*>(me));
    EXPECT_EQ(me->sessionState(), 2);
    EXPECT_EQ(me->challengerPeerID(), otherID);
    ASSERT_TRUE(pump([&] { return other->sessionState() == 2; }));
}

}  // namespace
