// The two-player lobby in a launched application on the manual clock. The
// session manager's calls to the lobby are driven directly; the manager
// keeps a real loopback session on a port range of the test's own.

#include "AlertView.h"
#include "AnnouncingSocket.h"
#include "LinkHolder.h"
#include "FrontEndSupport.h"
#include "FrontendSupport.h"
#include "EncryptedFileManager.h"
#include "GameHUD.h"
#include "GameNode.h"
#include "HostApplication.h"
#include "HostOverlay.h"
#include "HostText.h"
#include "NotificationCenter.h"
#include "PlistDictionary.h"
#include "LoadNextScene.h"
#include "MainMenuNode.h"
#include "MultiPlayerNode.h"
#include "PeerPicker.h"
#include "SelectLevelNode.h"
#include "SoundMenuItem.h"
#include "TolvaneGameKitManager.h"
#include "WexoPanelScene.h"

#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include <gtest/gtest.h>

namespace {

// Another game's session, as far as a test needs it: the requests it hears.
struct RequestsHeard : host::PeerSessionDelegate {
    std::vector<std::string> requests;
    void didReceiveConnectionRequestFromPeer(host::PeerSession*, const std::string& id) override
    {
        requests.push_back(id);
    }
};

class Lobby : public fetest::FrontEndFixture {
protected:
    void SetUp() override
    {
        fetest::FrontEndFixture::SetUp();
        launch();
        host::PeerSessionSettings settings;
        settings.discoveryBasePort = uint16_t(36000 + (::getpid() % 1000) * 8);
        manager()->setSessionSettings(settings);
        director()->replaceScene(MultiPlayerNode::scene());
        frames(2);
    }
    void TearDown() override
    {
        senders.clear();
        host::AlertView::reset();
        // Left as a player leaves it, before the application goes.
        director()->replaceScene(CCScene::node<CCScene>());
        frames(3);
        ReleasePool::drain();
        manager()->endTheSession();
        ReleasePool::drain();
        fetest::FrontEndFixture::TearDown();
    }
    TolvaneGameKitManager* manager() { return app->tolvaneGameKitManager(); }
    MultiPlayerNode* lobby() { return layer<MultiPlayerNode>(); }
    static bool shows(const MultiPlayerNode::ShadowedLabel& l, const std::string& text)
    {
        return l.main && l.main->visible() && l.main->string() == text && l.shadow && l.shadow->visible() &&
               l.shadow->string() == text;
    }
    static bool shown(SoundMenuItem* item) { return item && item->visible() && item->isEnabled(); }
    // Another game's announcement, as the lobby's session hears it on its
    // discovery port (so the session knows the player's name). Each peer
    // announces from a port of its own, as a session does (the session takes
    // a peer heard from another's port for that one's successor).
    void announce(uint64_t peerID, const std::string& name)
    {
        host::PeerSession* session = manager()->mSession();
        ASSERT_NE(session, nullptr);
        auto& from = senders[peerID];
        if (!from) from = std::make_unique<AnnouncingSocket>();
        from->announce(gameAnnouncement(peerID, name, session->sessionID()), session->discoveryPort());
        // Heard by the session's own thread: a loaded machine may take a
        // while, and what the test does next needs the name.
        ASSERT_TRUE(framesUntil([&] { return session->displayNameForPeer(std::to_string(peerID)) == name; }))
            << name << " was not heard";
    }

    // Another game in this process, named `name`, in the lobby's session
    // (not yet available).
    RefPtr<host::PeerSession> openAnotherGame(const std::string& name, RequestsHeard& heard)
    {
        RefPtr<host::PeerSession> game = host::PeerSession::sessionWithID(manager()->mSession()->sessionID(), name,
                                                                          manager()->sessionSettings());
        if (game) game->setDelegate(&heard);
        return game;
    }
    // The row of the racer list titled `title`, or -1.
    int rowOf(const std::string& title)
    {
        auto* picker = lobby()->serverPicker();
        for (int row = 0; row < picker->numberOfRows(); ++row)
            if (picker->titleForRow(row) == title) return row;
        return -1;
    }
    // Frames until `done` holds, for up to `wallSeconds` of the wall's time:
    // what the lobby waits for comes from other sockets, and a loaded
    // machine can hold their threads up for seconds.
    bool framesUntil(const std::function<bool()>& done, double wallSeconds = 30.0)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
        while (!done() && std::chrono::steady_clock::now() < end) frames(1);
        return done();
    }

    std::map<uint64_t, std::unique_ptr<AnnouncingSocket>> senders;
};

// A joiner told a custom race whose track did not come, does not read, or
// names a ground the game cannot draw gives up at the loading scene with an
// alert and goes back to the lobby (whose new session ends the old one, so
// the host hears it), instead of racing an empty level, a world without
// ground, or waiting for good.
TEST_F(Lobby, AnUnreadableReceivedTrackSendsTheJoinerBackToTheLobby)
{
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"no track", [] {}},
        {"a track that does not decrypt", [&] { gametest::writeAll(aaa("tmp_0"), std::vector<uint8_t>(48, 0x33)); }},
        {"a ground the game has no pictures for",
         [] {
             ASSERT_TRUE(EncryptedFileManager::writeStringToEncryptedFile(
                 "levelGroundType,lava\nhillSegments,20,0,1~1,1~1,1~1,1~1,1~1,1~1,1~1,1~1", "tmp_0"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EncryptedFileManager::deleteFileFromAAAFolder("tmp_0");
        c.make();
        manager()->setIsMultiPlayerActive(true);
        manager()->setIsJoiningGame(true);
        SelectLevelNode::setTerrain(3);
        SelectLevelNode::setLevel(104);
        director()->replaceScene(LoadNextScene::sceneWithNextScene());
        seconds(1.5);
        EXPECT_EQ(app->getGameNodePtr(), nullptr) << "no race was built";
        ASSERT_NE(lobby(), nullptr);
        host::AlertView* alert = host::AlertView::visibleAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->message(), "The track from the other player could not be read.");
        EXPECT_FALSE(manager()->isMultiPlayerActive()) << "the lobby's new session ended the old one";
        EXPECT_EQ(SelectLevelNode::getLevelNumber(), 4u);
        host::AlertView::reset();
    }
}

// The other player leaves while the host's race loads: whenever it leaves
// (during the fade to the loading scene, while that shows, during the fade
// from it to the race, or once the race waits on its panel), the lobby
// asked for then is where the game ends, with the alert; the loading scene
// does not go on to the race, and the race, if it was coming in, is dropped
// rather than left waiting on its panel for a player who is gone.
TEST_F(Lobby, TheOtherLeavingWhileTheHostsRaceLoadsEndsInTheLobby)
{
    // The fade to the loading scene takes 0.2 s, the loading scene moves on
    // 0.5 s after it came in, and the fade to the race takes 0.5 s.
    for (const double leaveAfter : {0.1, 0.4, 0.6, 0.9, 1.5}) {
        SCOPED_TRACE(leaveAfter);
        manager()->setIsMultiPlayerActive(true);
        manager()->setIsJoiningGame(false);
        manager()->setChallengerPeerID("9001");
        manager()->setChallengerDisplayName("Bo");
        SelectLevelNode::setTerrain(0);
        SelectLevelNode::setLevel(0);
        SelectLevelNode::setCountOfLevels(10);
        frontend::raceToLoadingScene();
        seconds(leaveAfter);
        manager()->peerDidChangeState(manager()->mSession(), "9001", host::PeerState::Disconnected);
        seconds(3);
        ASSERT_NE(lobby(), nullptr) << "the lobby runs";
        EXPECT_TRUE(director()->runningScene()->isRunning());
        const GameNode* race = app->getGameNodePtr();
        EXPECT_FALSE(race && race->isRunning()) << "no race runs behind it";
        host::AlertView* alert = host::AlertView::visibleAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), "Race Cancelled");
        EXPECT_EQ(alert->message(), "Bo left before the start.");
        host::AlertView::reset();
        // Nothing moves on later either.
        seconds(2);
        EXPECT_NE(lobby(), nullptr);
    }
}

// A joiner that gets the host's race choice twice (a second track on its
// heels, and again while the first loads) loads the first one only: its race
// is that track, and it runs once the host says ready.
TEST_F(Lobby, ARaceChoiceSentTwiceIsLoadedOnceAndItsRaceRuns)
{
    auto packet = [](uint32_t type, const std::function<void(PlistDictionary*)>& fill) {
        PlistDictionary* d = PlistDictionary::dictionary();
        fill(d);
        const std::vector<uint8_t> payload = *EncryptedFileManager::dictionaryToData(d);
        const auto digest = EncryptedFileManager::generateSHA1UsingProductKeyForData(payload);
        std::vector<uint8_t> p(digest.begin(), digest.end());
        for (int shift = 24; shift >= 0; shift -= 8) p.push_back(uint8_t(type >> shift));
        p.insert(p.end(), payload.begin(), payload.end());
        return p;
    };
    auto choice = [&](int terrain, int level) {
        return packet(1, [&](PlistDictionary* d) {
            d->setInteger(terrain, "terrainNumber");
            d->setInteger(level, "levelNumber");
        });
    };
    TolvaneGameKitManager* m = manager();
    auto fromHost = [m](const std::vector<uint8_t>& p) { m->receiveData(p.data(), p.size(), "9001", m->mSession()); };
    m->setIsMultiPlayerActive(true);
    m->setIsJoiningGame(true);
    m->setChallengerPeerID("9001");

    fromHost(choice(0, 2));
    fromHost(choice(1, 5));
    seconds(0.6);
    fromHost(choice(1, 5));
    seconds(3);
    GameNode* race = layer<GameNode>();
    ASSERT_NE(race, nullptr);
    EXPECT_EQ(SelectLevelNode::getTerrainNumber(), 0u);
    EXPECT_EQ(SelectLevelNode::getLevelNumber(), 2u);

    fromHost(packet(2, [](PlistDictionary* d) { d->setInteger(5, "musicLoopNumber"); }));
    seconds(8);
    EXPECT_EQ(layer<GameNode>(), race) << "the same race, never loaded again";
    GameHUD* hud = app->getGameHudPtr();
    ASSERT_NE(hud, nullptr);
    EXPECT_TRUE(hud->isGameTimerRunning());
    EXPECT_GT(hud->levelTimeDuration(), 1.0);
}

TEST_F(Lobby, RaceAsksThePickedRacerOnlyWhenIdle)
{
    MultiPlayerNode* l = lobby();
    ASSERT_NE(l, nullptr);
    // No racers: the no-racers text, no picker, no Race.
    EXPECT_TRUE(shows(l->networkErrorMessage()[0], "Any Racers Near You?"));
    EXPECT_TRUE(l->serverPicker()->isHidden());
    EXPECT_FALSE(shown(l->startRace()));

    // The list shows at the next frame.
    l->addAvailableServerToServerList("9001", "Bo");
    frames(1);
    EXPECT_TRUE(shows(l->selectChallengerMessage(), "Select Challenger"));
    EXPECT_TRUE(shown(l->startRace()));
    EXPECT_FALSE(l->serverPicker()->isHidden());
    EXPECT_FALSE(l->networkErrorMessage()[0].main->visible());
    EXPECT_EQ(l->serverPicker()->selectedRowInComponent(0), 0);

    // Linked to a racer: Race does nothing.
    manager()->setSessionState(2);
    l->startRaceCB(l->startRace());
    EXPECT_TRUE(shows(l->selectChallengerMessage(), "Select Challenger"));
    EXPECT_FALSE(manager()->isJoiningGame());

    manager()->setSessionState(0);
    l->startRaceCB(l->startRace());
    EXPECT_TRUE(shows(l->selectChallengerMessage(), "Connecting..."));
    EXPECT_FALSE(l->startRace()->isEnabled());
    EXPECT_EQ(l->startRace()->opacity(), 80);
    EXPECT_TRUE(l->serverPicker()->isHidden());
    EXPECT_TRUE(manager()->isJoiningGame());
    EXPECT_TRUE(manager()->isMultiPlayerActive());
    EXPECT_EQ(manager()->challengerPeerID(), "9001");
    EXPECT_EQ(host::AlertView::visibleAlert(), nullptr);
}

// Once the asked player says yes, the asking side's lobby says what it is
// waiting for instead of "Connecting..." over a greyed Race button.
TEST_F(Lobby, TheAskingSideSeesTheOtherPlayerChoosingTheTrack)
{
    MultiPlayerNode* l = lobby();
    ASSERT_NE(l, nullptr);
    l->addAvailableServerToServerList("9001", "Bo");
    l->startRaceCB(l->startRace());
    ASSERT_TRUE(shows(l->selectChallengerMessage(), "Connecting..."));

    manager()->peerDidChangeState(manager()->mSession(), "9001", host::PeerState::Connected);
    EXPECT_TRUE(shows(l->genericMessage()[0], "Bo"));
    EXPECT_TRUE(shows(l->genericMessage()[1], "is choosing the track."));
    EXPECT_FALSE(l->selectChallengerMessage().main->visible());
    EXPECT_FALSE(l->startRace()->visible());
    EXPECT_TRUE(l->serverPicker()->isHidden());
}

// The game leaving the foreground (another window taking the focus) ends its
// session, so the other game stops hearing it: the lobby then shows nobody,
// whatever it showed, and starts a new session once the game is active
// again, where racers are found as before. Before, it went on showing the
// racers and the challenge it had, with no session behind them, for good,
// while the other game showed nobody.
TEST_F(Lobby, LeavingTheForegroundShowsNobodyAndComingBackStartsAFreshSession)
{
    enum class Showing { List, Asking, Asked, Accepted };
    const std::pair<Showing, const char*> cases[] = {
        {Showing::List, "the list"},
        {Showing::Asking, "Connecting..."},
        {Showing::Asked, "a prompt"},
        {Showing::Accepted, "the other choosing the track"},
    };
    for (const auto& [showing, name] : cases) {
        SCOPED_TRACE(name);
        MultiPlayerNode* l = lobby();
        ASSERT_NE(l, nullptr);
        auto listBo = [&] {
            announce(9001, "Bo");
            framesUntil([&] { return !l->availableServers().empty(); });
            ASSERT_EQ(l->availableServers().size(), 1u);
        };
        listBo();
        if (HasFatalFailure()) return;
        host::PeerSession* session = manager()->mSession();
        if (showing == Showing::Asking || showing == Showing::Accepted) l->startRaceCB(l->startRace());
        if (showing == Showing::Accepted)
            manager()->peerDidChangeState(session, "9001", host::PeerState::Connected);
        if (showing == Showing::Asked) manager()->didReceiveConnectionRequestFromPeer(session, "9001");
        const std::string before = session->peerID();

        host::sendLifecycleEvent(host::LifecycleEvent::WillResignActive);
        host::NotificationCenter::shared().deliverPending();
        frames(1);
        EXPECT_EQ(manager()->mSession(), nullptr);
        EXPECT_TRUE(l->availableServers().empty());
        EXPECT_EQ(l->serverPicker()->numberOfRows(), 0);
        EXPECT_TRUE(shows(l->networkErrorMessage()[0], "Any Racers Near You?"));
        EXPECT_FALSE(l->startRace()->visible());
        EXPECT_FALSE(l->yesBtn()->visible());
        EXPECT_FALSE(l->acceptChallengeMessage().main->visible());
        EXPECT_FALSE(l->genericMessage()[0].main->visible());
        EXPECT_FALSE(l->selectChallengerMessage().main->visible());

        host::sendLifecycleEvent(host::LifecycleEvent::DidBecomeActive);
        host::NotificationCenter::shared().deliverPending();
        frames(1);
        ASSERT_NE(manager()->mSession(), nullptr);
        EXPECT_NE(manager()->mSession()->peerID(), before);
        EXPECT_TRUE(manager()->mSession()->isAvailable());
        EXPECT_EQ(manager()->sessionState(), 0);
        listBo();
        EXPECT_TRUE(shown(l->startRace()));
        EXPECT_TRUE(shows(l->selectChallengerMessage(), "Select Challenger"));
        EXPECT_FALSE(l->serverPicker()->isHidden());

        // Racing is asked as before.
        l->startRaceCB(l->startRace());
        EXPECT_TRUE(shows(l->selectChallengerMessage(), "Connecting..."));
        EXPECT_EQ(manager()->challengerPeerID(), "9001");
        l->cancelCB(nullptr);
        manager()->cancelConnectToPeer("9001");
        director()->replaceScene(MultiPlayerNode::scene());
        frames(2);
    }
}

// The peer picker over the lobby takes every touch (the lobby's Race button
// under it does nothing); its Cancel leaves the lobby running as it was,
// and the same button then works.
TEST_F(Lobby, ThePeerPickersCancelGoesBackToTheLobby)
{
    MultiPlayerNode* l = lobby();
    ASSERT_NE(l, nullptr);
    l->addAvailableServerToServerList("9001", "Bo");
    CCScene* running = director()->runningScene();
    manager()->showGameKitPeerPickerController();
    host::PeerPicker* picker = host::PeerPicker::visiblePicker();
    ASSERT_NE(picker, nullptr);
    click(l->startRace());
    EXPECT_FALSE(manager()->isJoiningGame());
    EXPECT_TRUE(shows(l->selectChallengerMessage(), "Select Challenger"));

    ASSERT_TRUE(picker->clickCancel());
    host::RunLoop::main().runOnce(0);
    frames(1);
    EXPECT_EQ(host::PeerPicker::visiblePicker(), nullptr);
    EXPECT_EQ(manager()->mPeerPicker(), nullptr);
    EXPECT_EQ(director()->runningScene(), running);
    EXPECT_EQ(lobby(), l);
    EXPECT_FALSE(l->serverPicker()->isHidden());
    click(l->startRace());
    EXPECT_TRUE(manager()->isJoiningGame());
    EXPECT_TRUE(shows(l->selectChallengerMessage(), "Connecting..."));
}

TEST_F(Lobby, RaceWithoutARowShowsTheInvalidRaceAlert)
{
    MultiPlayerNode* l = lobby();
    ASSERT_NE(l, nullptr);
    l->addAvailableServerToServerList("9001", "Bo");
    l->removeServerFromServerList("9001", "Bo");
    EXPECT_EQ(l->serverPicker()->selectedRowInComponent(0), -1);
    l->startRaceCB(nullptr);
    host::AlertView* alert = host::AlertView::visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Invalid Race");
    EXPECT_EQ(alert->message(), "Please select a valid race to join.");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "Ok");
    EXPECT_FALSE(manager()->isJoiningGame());
}

// Keyed by peer id: two unnamed racers both stay; one re-advertising keeps
// one row.
TEST_F(Lobby, RacerListIsKeyedByPeerID)
{
    MultiPlayerNode* l = lobby();
    ASSERT_NE(l, nullptr);
    l->addAvailableServerToServerList("1", "Anonymous Challenger");
    l->addAvailableServerToServerList("2", "Anonymous Challenger");
    l->addAvailableServerToServerList("1", "Anonymous Challenger");
    frames(1);
    ASSERT_EQ(l->availableServers().size(), 2u);
    EXPECT_EQ(l->serverPicker()->numberOfRows(), 2);
    l->removeServerFromServerList("2", "Anonymous Challenger");
    frames(1);
    ASSERT_EQ(l->availableServers().size(), 1u);
    EXPECT_EQ(l->availableServers()[0].second, "1");
    EXPECT_FALSE(l->serverPicker()->isHidden());
}

// Another program floods the lobby's discovery port with valid
// announcements, each with a new racer id and name, all from one address
// and port, while another game (Bo) sits in its lobby. The flooding source
// is one row of the list; the lobby's texts make no new texture while what
// they say stays the same, however many announcements come; the racer
// picked stays picked while the flood's row changes beside it; the picker
// is painted again a few times a second, not in every frame (a painting
// took most of a frame: the flooded lobby ran at a fraction of its pace);
// and Bo is challenged through the flood. Before, each announcement meant
// two events, each redrawing the lobby's texts: the game slowed to a crawl
// and its memory grew by gigabytes.
TEST_F(Lobby, AFloodOfAnnouncementsIsOneRowAndTheRealRacerIsStillChallenged)
{
    MultiPlayerNode* l = lobby();
    ASSERT_NE(l, nullptr);
    host::PeerSession* session = manager()->mSession();
    ASSERT_NE(session, nullptr);
    RequestsHeard asked;
    RefPtr<host::PeerSession> bo = openAnotherGame("Bo", asked);
    ASSERT_NE(bo, nullptr);
    bo->setAvailable(true);
    for (int i = 0; i < 600 && rowOf("Bo") < 0; ++i) frames(1);
    ASSERT_GE(rowOf("Bo"), 0);
    ASSERT_TRUE(shows(l->selectChallengerMessage(), "Select Challenger"));

    AnnouncingSocket flood;
    uint64_t next = 7000000;
    auto burst = [&] {
        for (int i = 0; i < 200; ++i) {
            ++next;
            flood.announce(gameAnnouncement(next, "Fake " + std::to_string(next), session->sessionID()),
                           session->discoveryPort());
        }
    };
    const CCTexture2D* text = l->selectChallengerMessage().main->texture();
    const CCTexture2D* shadow = l->selectChallengerMessage().shadow->texture();
    std::size_t mostRows = 0;
    bool fakeListed = false;
    const uint64_t paintingsBefore = host::Overlay::generation();
    constexpr int kFloodFrames = 150;
    for (int frame = 0; frame < kFloodFrames; ++frame) {
        burst();
        frames(1);
        mostRows = std::max(mostRows, std::size_t(l->serverPicker()->numberOfRows()));
        fakeListed = fakeListed || rowOf("Bo") != 0 || l->serverPicker()->numberOfRows() > 1;
        if (frame == 50) l->serverPicker()->selectRow(rowOf("Bo"), 0, false);
    }
    EXPECT_TRUE(fakeListed) << "the flood was heard";
    EXPECT_LE(mostRows, 2u) << "Bo and one row for the flooding source";
    // The showings the pace allows in those frames, and the pick of Bo.
    const double allowed =
        MultiPlayerNode::kListShowsInARow + kFloodFrames / 60.0 * MultiPlayerNode::kListShowsPerSecond + 1;
    EXPECT_LE(double(host::Overlay::generation() - paintingsBefore), allowed) << "the picker painted every frame";
    EXPECT_EQ(l->selectChallengerMessage().main->texture(), text) << "no new texture for the same text";
    EXPECT_EQ(l->selectChallengerMessage().shadow->texture(), shadow);
    EXPECT_TRUE(shows(l->selectChallengerMessage(), "Select Challenger"));
    ASSERT_GE(rowOf("Bo"), 0);
    EXPECT_EQ(l->serverPicker()->selectedRowInComponent(0), rowOf("Bo")) << "Bo stays picked";

    l->startRaceCB(l->startRace());
    EXPECT_EQ(manager()->challengerPeerID(), bo->peerID());
    for (int i = 0; i < 600 && asked.requests.empty(); ++i) {
        burst();
        frames(1);
    }
    EXPECT_EQ(asked.requests, std::vector<std::string>{session->peerID()});
    manager()->cancelConnectToPeer(bo->peerID());
    bo->setDelegate(nullptr);
    bo->close();
}

// Another game (Bo) comes to its lobby while a program on the machine
// repeats Bo's id and then announces a racer of its own making, from a port
// of its own on 127.0.0.2; or while the program holds four ENet links to this
// game (from four ports), asking nothing, dialling again whenever one is
// dropped. Either way
// the lobby lists Bo under Bo's name, and "Race" reaches Bo. Before, the
// first kept Bo off the list for the rest of the session, and the second made
// every challenge fail at once as unreachable.
TEST_F(Lobby, AProgramNeitherHidesARacerNorBlocksTheChallenge)
{
    enum class Program { RepeatsThenMakesUp, HoldsLinks };
    for (const Program program : {Program::RepeatsThenMakesUp, Program::HoldsLinks}) {
        SCOPED_TRACE(program == Program::RepeatsThenMakesUp ? "repeating Bo's id, then another" : "holding links");
        MultiPlayerNode* l = lobby();
        ASSERT_NE(l, nullptr);
        host::PeerSession* session = manager()->mSession();
        ASSERT_NE(session, nullptr);
        RequestsHeard asked;
        RefPtr<host::PeerSession> bo = openAnotherGame("Bo", asked);
        ASSERT_NE(bo, nullptr);

        std::unique_ptr<LinkHolder> holder;
        if (program == Program::RepeatsThenMakesUp) {
            AnnouncingSocket forger(0, INADDR_LOOPBACK + 1);
            ASSERT_TRUE(forger.bound());
            auto forge = [&](uint64_t id, const std::string& name) {
                forger.announce(gameAnnouncement(id, name, session->sessionID()), session->discoveryPort());
            };
            forge(std::stoull(bo->peerID()), "Forged");
            ASSERT_TRUE(framesUntil([&] { return rowOf("Forged") >= 0; }));
            forge(4242, "Made up");
            ASSERT_TRUE(framesUntil([&] { return rowOf("Made up") >= 0; }));
        } else {
            holder = std::make_unique<LinkHolder>(session->enetPort(), host::kPeerLimit, 1, false);
            ASSERT_TRUE(framesUntil([&] {
                holder->service();
                return holder->linksMade >= host::kPeerLimit;
            }));
        }
        auto service = [&] {
            if (holder) holder->service();
        };
        bo->setAvailable(true);
        EXPECT_TRUE(framesUntil([&] {
            service();
            return rowOf("Bo") >= 0;
        })) << "Bo is not listed";
        if (rowOf("Bo") >= 0) {
            l->serverPicker()->selectRow(rowOf("Bo"), 0, false);
            l->startRaceCB(l->startRace());
            EXPECT_EQ(manager()->challengerPeerID(), bo->peerID());
            framesUntil([&] {
                service();
                return !asked.requests.empty();
            });
            EXPECT_EQ(asked.requests, std::vector<std::string>{session->peerID()}) << "the challenge did not reach Bo";
            manager()->cancelConnectToPeer(bo->peerID());
        }
        bo->setDelegate(nullptr);
        bo->close();
        if (HasFailure()) return;
        // A lobby of its own for the next case.
        host::AlertView::reset();
        director()->replaceScene(CCScene::node<CCScene>());
        frames(3);
        manager()->endTheSession();
        director()->replaceScene(MultiPlayerNode::scene());
        frames(2);
    }
}

// The list holds as many racers as the session keeps track of; another
// waits for a place, and takes one that comes free.
TEST_F(Lobby, TheRacerListHoldsNoMoreThanItsLimit)
{
    MultiPlayerNode* l = lobby();
    ASSERT_NE(l, nullptr);
    const std::size_t limit = MultiPlayerNode::kMostRacersListed;
    for (std::size_t i = 0; i < 3 * limit; ++i)
        l->addAvailableServerToServerList(std::to_string(100 + i), "Racer " + std::to_string(i));
    frames(1);
    ASSERT_EQ(l->availableServers().size(), limit);
    EXPECT_EQ(l->serverPicker()->numberOfRows(), int(limit));
    EXPECT_EQ(l->availableServers().front().second, "100");
    EXPECT_EQ(l->availableServers().back().second, std::to_string(100 + limit - 1));
    l->removeServerFromServerList("100", "Racer 0");
    l->addAvailableServerToServerList("999", "Late");
    frames(1);
    ASSERT_EQ(l->availableServers().size(), limit);
    EXPECT_EQ(l->availableServers().back().second, "999");
    EXPECT_EQ(l->serverPicker()->titleForRow(int(limit) - 1), "Late");
}

TEST_F(Lobby, ResetAdvertisesAgainEveryFiveSecondsOnlyWhenNobodyIsListed)
{
    MultiPlayerNode* l = lobby();
    ASSERT_NE(l, nullptr);
    host::PeerSession* session = manager()->mSession();
    ASSERT_NE(session, nullptr);
    session->setAvailable(false);
    seconds(4.8);
    EXPECT_FALSE(session->isAvailable());
    seconds(0.4);
    EXPECT_TRUE(session->isAvailable());

    // A racer listed, or a prompt showing: left as it is.
    l->addAvailableServerToServerList("9001", "Bo");
    session->setAvailable(false);
    seconds(5.2);
    EXPECT_FALSE(session->isAvailable());
    l->removeServerFromServerList("9001", "Bo");
    l->peerRequestedConnection("9002", "Cy");
    seconds(5.2);
    EXPECT_FALSE(session->isAvailable());
}

// A game in a challenge does not advertise itself again, though nobody is
// listed: the asking side waiting for the other's track (it heard the other
// stop advertising just before its yes), and the asked side whose lobby
// still fades out after its yes. Before, the lobby's five-second reset
// advertised it: a third game listed it as free, and so did the other game
// once its own side of the link had given up (a host stopped for a while
// drops the link when it runs again, while this side still waits in the
// challenge), in the new lobby it went back to.
TEST_F(Lobby, AGameInAChallengeDoesNotAdvertiseItself)
{
    enum class Side { Asking, Asked };
    const std::pair<Side, const char*> cases[] = {
        {Side::Asking, "asking, the other choosing the track"},
        {Side::Asked, "asked, its lobby fading out after its yes"},
    };
    for (const auto& [side, name] : cases) {
        SCOPED_TRACE(name);
        director()->replaceScene(MultiPlayerNode::scene());
        frames(2);
        MultiPlayerNode* l = lobby();
        ASSERT_NE(l, nullptr);
        host::PeerSession* session = manager()->mSession();
        ASSERT_NE(session, nullptr);
        ASSERT_TRUE(session->isAvailable());
        l->addAvailableServerToServerList("9001", "Bo");
        if (side == Side::Asking) {
            manager()->setIsMultiPlayerActive(true);
            manager()->setIsJoiningGame(true);
            manager()->peerDidChangeState(session, "9001", host::PeerState::Unavailable);
            manager()->peerDidChangeState(session, "9001", host::PeerState::Connected);
            ASSERT_TRUE(shows(l->genericMessage()[1], "is choosing the track."));
            seconds(5.2);
        } else {
            manager()->peerDidChangeState(session, "9001", host::PeerState::Connected);
            l->removeServerFromServerList("9001", "Bo");
            // The yes just before the lobby's reset is due, which comes
            // in the fade.
            seconds(4.7);
            ASSERT_FALSE(session->isAvailable());
            l->startHostingRace();
            seconds(1);
            ASSERT_NE(layer<WexoPanelScene>(), nullptr);
        }
        EXPECT_EQ(manager()->sessionState(), 2);
        EXPECT_FALSE(session->isAvailable());
    }
}

// The lobby lists each other game once, as its session has it now. The
// asking side heard Bo's yes before Bo stopped advertising, so Bo stayed
// in its list; Bo then stood still long enough for its side of the link to
// give up, went back to its lobby and advertises a new session, which this
// side's session hears while its own side of the link still waits for the
// track. Before, the list kept the connected session and added the new
// one: Bo twice.
TEST_F(Lobby, TheOtherGamesNewSessionIsListedOnceWhileTheOldOneIsStillLinked)
{
    MultiPlayerNode* l = lobby();
    ASSERT_NE(l, nullptr);
    host::PeerSession* session = manager()->mSession();
    ASSERT_NE(session, nullptr);
    auto ids = [&] {
        std::vector<std::string> out;
        for (const auto& racer : l->availableServers()) out.push_back(racer.second);
        return out;
    };
    announce(9001, "Bo");
    framesUntil([&] { return !l->availableServers().empty(); });
    ASSERT_EQ(ids(), std::vector<std::string>{"9001"});
    l->startRaceCB(l->startRace());
    manager()->peerDidChangeState(session, "9001", host::PeerState::Connected);
    ASSERT_TRUE(shows(l->genericMessage()[1], "is choosing the track."));

    announce(9002, "Bo");
    frames(2);
    EXPECT_EQ(ids(), std::vector<std::string>{"9002"});
    EXPECT_EQ(l->serverPicker()->numberOfRows(), 1);
    EXPECT_TRUE(shows(l->genericMessage()[1], "is choosing the track."));
}

TEST_F(Lobby, RequestWhileConnectingShowsThePrompt)
{
    MultiPlayerNode* l = lobby();
    ASSERT_NE(l, nullptr);
    l->addAvailableServerToServerList("9001", "Bo");
    l->startRaceCB(l->startRace());
    ASSERT_TRUE(shows(l->selectChallengerMessage(), "Connecting..."));
    l->peerRequestedConnection("9002", "Cy");
    EXPECT_TRUE(l->isWaitingForPlayerToAcceptConnection());
    EXPECT_TRUE(shows(l->acceptChallengeMessage(), "Race \"Cy\"?"));
    EXPECT_TRUE(shown(l->yesBtn()));
    EXPECT_TRUE(shown(l->noBtn()));
    EXPECT_FALSE(l->selectChallengerMessage().main->visible());
    EXPECT_FALSE(l->startRace()->visible());
    EXPECT_TRUE(l->serverPicker()->isHidden());

    // "Yes" with nothing left to accept acts as "No" and says so.
    l->acceptRaceChallenge(l->yesBtn());
    EXPECT_FALSE(l->isHostingRace());
    EXPECT_FALSE(l->yesBtn()->visible());
    EXPECT_TRUE(shows(l->genericMessage()[0], "Failed to connect with"));
    EXPECT_TRUE(shows(l->genericMessage()[1], "Cy."));
    seconds(3.2);
    EXPECT_FALSE(l->genericMessage()[0].main->visible());
    EXPECT_TRUE(shows(l->selectChallengerMessage(), "Select Challenger"));
    EXPECT_FALSE(l->serverPicker()->isHidden());
}

// A game linked to one racer takes no other: a request that came while its
// own waited (Cy asking, while Bo was asked) loses its prompt once Bo says
// yes, and the lobby shows only Bo choosing the track; the session manager
// denied Cy. Before, Cy's prompt stayed over Bo's message, and its "Yes"
// made this game Cy's host while it was linked to Bo.
TEST_F(Lobby, ConnectingToOneRacerTakesAwayAnotherOnesPrompt)
{
    MultiPlayerNode* l = lobby();
    ASSERT_NE(l, nullptr);
    host::PeerSession* session = manager()->mSession();
    l->addAvailableServerToServerList("9001", "Bo");
    l->addAvailableServerToServerList("9002", "Cy");
    frames(1);
    l->startRaceCB(l->startRace());
    ASSERT_TRUE(shows(l->selectChallengerMessage(), "Connecting..."));
    manager()->didReceiveConnectionRequestFromPeer(session, "9002");
    ASSERT_TRUE(shows(l->acceptChallengeMessage(), "Race \"Cy\"?"));
    ASSERT_TRUE(shown(l->yesBtn()));

    manager()->peerDidChangeState(session, "9001", host::PeerState::Connected);
    EXPECT_FALSE(l->isWaitingForPlayerToAcceptConnection());
    EXPECT_FALSE(l->acceptChallengeMessage().main->visible());
    EXPECT_FALSE(l->acceptChallengeMessage().shadow->visible());
    EXPECT_FALSE(l->yesBtn()->visible());
    EXPECT_FALSE(l->noBtn()->visible());
    EXPECT_TRUE(manager()->peerIdsRequestingConnection().empty());
    EXPECT_EQ(manager()->sessionState(), 2);
    EXPECT_TRUE(shows(l->genericMessage()[0], "Bo"));
    EXPECT_TRUE(shows(l->genericMessage()[1], "is choosing the track."));
    EXPECT_FALSE(l->startRace()->visible());
    EXPECT_TRUE(l->serverPicker()->isHidden());
}

// A challenge that runs out of time says so on both sides: the asking side
// that the other did not answer, the asked side (whose prompt goes) that the
// asker stopped waiting; then each lobby lists its racers again.
TEST_F(Lobby, AnExpiredChallengeSaysWhyOnBothSides)
{
    MultiPlayerNode* l = lobby();
    ASSERT_NE(l, nullptr);
    l->addAvailableServerToServerList("9001", "Bo");
    l->addAvailableServerToServerList("9002", "Cy");

    l->startRaceCB(l->startRace());
    manager()->connectionWithPeerFailed(manager()->mSession(), "9001", host::kPeerErrorTimedOut);
    EXPECT_TRUE(shows(l->genericMessage()[0], "Bo"));
    EXPECT_TRUE(shows(l->genericMessage()[1], "did not answer in time."));
    EXPECT_FALSE(l->selectChallengerMessage().main->visible());
    seconds(3.2);
    EXPECT_FALSE(l->genericMessage()[0].main->visible());
    EXPECT_TRUE(shown(l->startRace()));

    manager()->didReceiveConnectionRequestFromPeer(manager()->mSession(), "9002");
    ASSERT_TRUE(l->isWaitingForPlayerToAcceptConnection());
    manager()->connectionRequestWithdrawn(manager()->mSession(), "9002");
    EXPECT_FALSE(l->isWaitingForPlayerToAcceptConnection());
    EXPECT_FALSE(l->acceptChallengeMessage().main->visible());
    EXPECT_FALSE(l->yesBtn()->visible());
    EXPECT_TRUE(shows(l->genericMessage()[0], "Cy"));
    EXPECT_TRUE(shows(l->genericMessage()[1], "stopped waiting for you."));
    seconds(3.2);
    EXPECT_TRUE(shows(l->selectChallengerMessage(), "Select Challenger"));
    EXPECT_FALSE(l->serverPicker()->isHidden());
}

// A request waiting behind the one on screen that is withdrawn was never
// shown: it leaves the queue and nothing else changes (the prompt, its
// buttons, the hidden list); the prompt is then answered as before.
TEST_F(Lobby, AWithdrawnQueuedChallengeLeavesThePromptOnScreen)
{
    MultiPlayerNode* l = lobby();
    ASSERT_NE(l, nullptr);
    host::PeerSession* session = manager()->mSession();
    ASSERT_NE(session, nullptr);
    auto bothHeard = [&] {
        announce(9002, "Cy");
        announce(9003, "Di");
    };
    bothHeard();
    frames(3);
    ASSERT_EQ(l->availableServers().size(), 2u);
    manager()->didReceiveConnectionRequestFromPeer(session, "9002");
    manager()->didReceiveConnectionRequestFromPeer(session, "9003");
    ASSERT_TRUE(l->isWaitingForPlayerToAcceptConnection());
    EXPECT_TRUE(shows(l->acceptChallengeMessage(), "Race \"Cy\"?")) << "the one an answer goes to";

    manager()->connectionRequestWithdrawn(session, "9003");
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "at once" : "once the messages' time has passed");
        EXPECT_TRUE(l->isWaitingForPlayerToAcceptConnection());
        EXPECT_TRUE(shows(l->acceptChallengeMessage(), "Race \"Cy\"?"));
        EXPECT_TRUE(shown(l->yesBtn()));
        EXPECT_TRUE(shown(l->noBtn()));
        EXPECT_FALSE(l->genericMessage()[0].main->visible());
        EXPECT_FALSE(l->selectChallengerMessage().main->visible());
        EXPECT_FALSE(l->startRace()->visible());
        EXPECT_TRUE(l->serverPicker()->isHidden());
        EXPECT_EQ(manager()->peerIdsRequestingConnection(), std::deque<std::string>{"9002"});
        EXPECT_EQ(manager()->sessionState(), 1);
        for (int second = 0; second < 6; ++second) {
            bothHeard();
            seconds(1);
        }
    }

    // "No" to the one shown: nothing is queued behind it any more.
    l->acceptRaceChallenge(l->noBtn());
    EXPECT_FALSE(l->isWaitingForPlayerToAcceptConnection());
    EXPECT_FALSE(l->acceptChallengeMessage().main->visible());
    EXPECT_TRUE(manager()->peerIdsRequestingConnection().empty());
    EXPECT_EQ(manager()->sessionState(), 0);
    EXPECT_TRUE(shows(l->selectChallengerMessage(), "Select Challenger"));
    EXPECT_FALSE(l->serverPicker()->isHidden());
}

// A request the player has not answered does not keep them from racing
// someone else. Here Di's request waits behind Cy's, whose "Yes" came too
// late: it was never shown, and the list and Race are back. Race asks the
// racer picked at once, and Di's request is declined (Di hears so). Before,
// Race did nothing while any request waited, shown or not.
TEST_F(Lobby, ARequestNotAnsweredDoesNotBlockTheGamesOwnChallenge)
{
    MultiPlayerNode* l = lobby();
    ASSERT_NE(l, nullptr);
    host::PeerSession* session = manager()->mSession();
    ASSERT_NE(session, nullptr);
    struct Failures : host::PeerSessionDelegate {
        std::vector<int> codes;
        void connectionWithPeerFailed(host::PeerSession*, const std::string&, int code) override
        {
            codes.push_back(code);
        }
    } diHeard;
    RefPtr<host::PeerSession> di =
        host::PeerSession::sessionWithID(session->sessionID(), "Di", manager()->sessionSettings());
    ASSERT_TRUE(di);
    di->setDelegate(&diHeard);
    di->setAvailable(true);
    ASSERT_TRUE(framesUntil([&] { return !di->peersWithConnectionState(host::PeerState::Available).empty(); }));
    announce(9001, "Bo");
    announce(9002, "Cy");
    ASSERT_TRUE(framesUntil([&] { return rowOf("Bo") >= 0 && rowOf("Cy") >= 0; }));
    manager()->didReceiveConnectionRequestFromPeer(session, "9002");
    ASSERT_TRUE(shows(l->acceptChallengeMessage(), "Race \"Cy\"?"));
    di->connectToPeer(session->peerID(), 30);
    ASSERT_TRUE(framesUntil([&] { return manager()->peerIdsRequestingConnection().size() == 2; }));

    l->acceptRaceChallenge(l->yesBtn());
    seconds(3.2);
    EXPECT_FALSE(l->isWaitingForPlayerToAcceptConnection());
    ASSERT_TRUE(shown(l->startRace()));
    const int bo = rowOf("Bo");
    ASSERT_GE(bo, 0);
    l->serverPicker()->selectRow(bo, 0, false);
    l->startRaceCB(l->startRace());
    EXPECT_TRUE(shows(l->selectChallengerMessage(), "Connecting..."));
    EXPECT_TRUE(manager()->isJoiningGame());
    EXPECT_EQ(manager()->challengerPeerID(), "9001");
    EXPECT_TRUE(manager()->peerIdsRequestingConnection().empty());
    EXPECT_TRUE(framesUntil([&] { return !diHeard.codes.empty(); }));
    EXPECT_EQ(diHeard.codes, std::vector<int>{host::kPeerErrorDeclined});
    di->setDelegate(nullptr);
}

// A challenge that fails says why on each side's screen, under the other
// player's name (the list's when the session no longer knows it), and the
// message stays its time though the other player leaves the list and comes
// back meanwhile; then the lobby lists its racers again.
TEST_F(Lobby, AFailedChallengeSaysWhyOnBothSides)
{
    MultiPlayerNode* l = lobby();
    ASSERT_NE(l, nullptr);
    host::PeerSession* session = manager()->mSession();
    ASSERT_NE(session, nullptr);
    auto staysThenGoes = [&](const char* id, const char* name, const char* first, const std::string& second) {
        EXPECT_TRUE(shows(l->genericMessage()[0], first));
        EXPECT_TRUE(shows(l->genericMessage()[1], second));
        l->removeServerFromServerList(id, name);
        l->addAvailableServerToServerList(id, name);
        frames(2);
        EXPECT_TRUE(shows(l->genericMessage()[0], first)) << "the list changed under the message";
        EXPECT_TRUE(shows(l->genericMessage()[1], second));
        EXPECT_FALSE(l->selectChallengerMessage().main->visible());
        EXPECT_FALSE(l->networkErrorMessage()[0].main->visible());
        EXPECT_FALSE(l->startRace()->visible());
        seconds(3.2);
        EXPECT_FALSE(l->genericMessage()[0].main->visible());
        EXPECT_TRUE(shows(l->selectChallengerMessage(), "Select Challenger"));
        EXPECT_TRUE(shown(l->startRace()));
        EXPECT_FALSE(l->serverPicker()->isHidden());
    };

    // The asking side: the session no longer knows Bo, so the request fails.
    l->addAvailableServerToServerList("9001", "Bo");
    l->startRaceCB(l->startRace());
    frames(2);
    {
        SCOPED_TRACE("asking");
        staysThenGoes("9001", "Bo", "Bo", "could not be reached.");
    }

    // The asked side: "Yes" to a request that is gone by then.
    l->addAvailableServerToServerList("9002", "Cy");
    manager()->didReceiveConnectionRequestFromPeer(session, "9002");
    EXPECT_TRUE(shows(l->acceptChallengeMessage(), "Race \"Cy\"?"));
    l->acceptRaceChallenge(l->yesBtn());
    {
        SCOPED_TRACE("asked");
        staysThenGoes("9002", "Cy", "Failed to connect with", "Cy.");
    }

    // The asking side once the other said yes: the other stops advertising
    // as it connects, which may be heard just before its yes; the wait for
    // the track is shown, not the no-racers text.
    announce(9002, "Cy");
    frames(2);
    manager()->joinGameByConnectingToPeer("9002");
    l->showConnectingMessage(true);
    manager()->peerDidChangeState(session, "9001", host::PeerState::Unavailable);
    manager()->peerDidChangeState(session, "9002", host::PeerState::Unavailable);
    EXPECT_TRUE(shows(l->selectChallengerMessage(), "Connecting..."));
    manager()->peerDidChangeState(session, "9002", host::PeerState::Connected);
    EXPECT_TRUE(shows(l->genericMessage()[0], "Cy"));
    EXPECT_TRUE(shows(l->genericMessage()[1], "is choosing the track."));
    EXPECT_FALSE(l->networkErrorMessage()[0].main->visible());
    seconds(6);
    EXPECT_TRUE(shows(l->genericMessage()[1], "is choosing the track."));
    EXPECT_FALSE(l->networkErrorMessage()[0].main->visible());
}

TEST_F(Lobby, DeclineShowsTheNameForFiveSeconds)
{
    MultiPlayerNode* l = lobby();
    ASSERT_NE(l, nullptr);
    l->addAvailableServerToServerList("9001", "Bo");
    // As while asking (the test's session has no such peer to ask).
    l->showConnectingMessage(true);
    l->peerDeniedConnection("Bo");
    EXPECT_TRUE(shows(l->genericMessage()[0], "Bo"));
    EXPECT_TRUE(shows(l->genericMessage()[1], "will not race you."));
    EXPECT_FALSE(l->selectChallengerMessage().main->visible());
    seconds(4.8);
    EXPECT_TRUE(l->genericMessage()[0].main->visible());
    seconds(0.4);
    EXPECT_FALSE(l->genericMessage()[0].main->visible());
    EXPECT_TRUE(shown(l->startRace()));
}

TEST_F(Lobby, BackAndReEnterStartsFresh)
{
    MultiPlayerNode* l = lobby();
    ASSERT_NE(l, nullptr);
    ASSERT_NE(manager()->mSession(), nullptr);
    const std::string firstID = manager()->mSession()->peerID();
    l->addAvailableServerToServerList("9001", "Bo");
    RefPtr<host::PickerView> firstPicker = l->serverPicker();
    l->menuCB(nullptr);
    EXPECT_EQ(manager()->mSession(), nullptr);
    EXPECT_EQ(manager()->tolvaneGameKitManagerSetupDelegate(), nullptr);
    EXPECT_FALSE(firstPicker->hasSuperview());
    seconds(1);
    ASSERT_NE(layer<MainMenuNode>(), nullptr);

    director()->replaceScene(MultiPlayerNode::scene());
    frames(2);
    MultiPlayerNode* again = lobby();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->availableServers().empty());
    EXPECT_TRUE(again->serverPicker()->hasSuperview());
    EXPECT_EQ(again->serverPicker()->numberOfRows(), 0);
    ASSERT_NE(manager()->mSession(), nullptr);
    EXPECT_NE(manager()->mSession()->peerID(), firstID);
    EXPECT_EQ(manager()->tolvaneGameKitManagerSetupDelegate(), again);
}

TEST_F(Lobby, PickerStaysOnTheViewDuringTheFadeAndLeavesOnExit)
{
    MultiPlayerNode* l = lobby();
    ASSERT_NE(l, nullptr);
    RefPtr<host::PickerView> picker = l->serverPicker();
    l->peerRequestedConnection("9002", "Cy");
    l->startHostingRace();
    EXPECT_TRUE(manager()->isHost());
    EXPECT_TRUE(manager()->isMultiPlayerActive());
    EXPECT_FALSE(manager()->isJoiningGame());
    frames(5);
    ASSERT_TRUE(inTransition());
    EXPECT_TRUE(picker->hasSuperview());
    EXPECT_TRUE(picker->isHidden());
    seconds(1);
    EXPECT_NE(layer<WexoPanelScene>(), nullptr);
    EXPECT_FALSE(picker->hasSuperview());
}

// The picker is turned a quarter against the view's landscape turn: the
// player sees a light strip along the bottom 160 points with the row's
// name written across it, upright.
TEST_F(Lobby, PickerIsTheBottomStripWithUprightRows)
{
    MultiPlayerNode* l = lobby();
    ASSERT_NE(l, nullptr);
    l->addAvailableServerToServerList("9001", "Challenger From Afar");
    frames(2);
    host::PixelImage image;
    ASSERT_TRUE(host::GLDisplay::shared()->readWindow(image));
    auto grey = [](uint32_t c) { return red(c) > 190 && green(c) > 190 && blue(c) > 190; };
    // Light grey at the strip's corners, the lobby's dark gradient above it.
    EXPECT_TRUE(grey(image.pixel(3, 163)));
    EXPECT_TRUE(grey(image.pixel(476, 316)));
    EXPECT_FALSE(grey(image.pixel(3, 150)));
    // The row's dark text: centred on the selection band, much wider than tall.
    int x0 = 480, x1 = -1, y0 = 320, y1 = -1;
    for (int y = 160; y < 320; ++y)
        for (int x = 0; x < 480; ++x) {
            const uint32_t c = image.pixel(x, y);
            if (red(c) < 90 && green(c) < 90 && blue(c) < 90) {
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        }
    ASSERT_GE(x1, 0) << "no text in the strip";
    EXPECT_NEAR((x0 + x1) / 2.0, 240, 6);
    EXPECT_NEAR((y0 + y1) / 2.0, 240, 8);
    EXPECT_GT(x1 - x0, 4 * (y1 - y0));

    // A tap on the next row down selects it.
    l->addAvailableServerToServerList("9002", "Bo");
    frames(1);
    click(CGPointMake(240, 80 - 40));
    frames(20);
    EXPECT_EQ(l->serverPicker()->selectedRowInComponent(0), 1);
}

}  // namespace
