// A two-player race under a scene of its own side (the options screen, the
// scores board): what the other player sends meanwhile to start or resume
// the race (the challenger arriving, the host's go, a resume) waits until
// the race shows again. Nothing of the race runs under the scene; the pause
// button never shows beside the pause menu.

#include "FrontEndSupport.h"

#include "GameHUD.h"
#include "GameNode.h"
#include "HostPads.h"
#include "LeaderboardService.h"
#include "OptionsNode.h"
#include "PeerPacket.h"
#include "PlistDictionary.h"
#include "RunLoop.h"
#include "EncryptedFileManager.h"
#include "SelectLevelNode.h"
#include "SoundMenuItem.h"
#include "TolvaneGameKitManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr const char* kOther = "7";

// The session manager of this side, keeping what it sends.
class RecordingManager : public TolvaneGameKitManager {
public:
    std::vector<uint32_t> sent;
    void sendPacket(const uint8_t*, std::size_t, uint32_t type, const std::vector<std::string>*, bool) override
    {
        sent.push_back(type);
    }
    int sentOf(uint32_t type) const { return int(std::count(sent.begin(), sent.end(), type)); }
};

enum class Cover { Options, ScoresBoard };
enum class Side { Host, Joiner };

class CoveredDuel : public fetest::FrontEndFixture {
protected:
    void SetUp() override
    {
        fetest::FrontEndFixture::SetUp();
        launch();
    }
    void TearDown() override
    {
        if (host::LeaderboardService* client = host::LeaderboardService::sharedService()) client->closeDashboard();
        if (raceScene) raceScene->cleanup();
        raceScene = nullptr;
        director()->replaceScene(CCScene::node<CCScene>());
        frames(2);
        manager = nullptr;
        ReleasePool::drain();
        SelectLevelNode::resetSelectionForTesting();
        fetest::FrontEndFixture::TearDown();
    }
    // Track 1 of the first location, raced as host or joiner.
    GameHUD* race(Side side)
    {
        manager = made<RecordingManager>([](RecordingManager* m) { return m->init(); });
        app->setTolvaneGameKitManager(manager);
        manager->setIsMultiPlayerActive(true);
        manager->setIsHost(side == Side::Host);
        manager->setIsJoiningGame(side == Side::Joiner);
        manager->setChallengerPeerID(kOther);
        return raceFirstTrack(raceScene);
    }
    // A message from the other player: its type and, for the host's go, the
    // race's music.
    void fromOther(uint32_t type, PlistDictionary* message = nullptr)
    {
        std::vector<uint8_t> payload;
        if (type == peerpacket::kReadyToStartRace && manager->isJoiningGame()) {
            message = PlistDictionary::dictionary();
            message->setInteger(5, "musicLoopNumber");
        }
        if (message) payload = *EncryptedFileManager::dictionaryToData(message);
        std::vector<uint8_t> packet(TolvaneGameKitManager::kHeaderSize);
        packet.insert(packet.end(), payload.begin(), payload.end());
        peerpacket::writeHeader(packet.data(), payload.data(), payload.size(), type);
        manager->receiveData(packet.data(), packet.size(), kOther, nullptr);
    }
    void press(GameHUD* hud, const char* name)
    {
        SoundMenuItem* item = hud->pauseMenuItem(name);
        ASSERT_NE(item, nullptr) << name;
        hud->pauseMenuCallback(item);
    }
    // The scene over the paused race, from its menu, until it is up.
    void coverWith(GameHUD* hud, Cover cover)
    {
        if (cover == Cover::Options) {
            press(hud, "Options");
            seconds(1);
            ASSERT_NE(layer<OptionsNode>(), nullptr);
            return;
        }
        press(hud, "Plexa");
        host::LeaderboardService* client = host::LeaderboardService::sharedService();
        ASSERT_NE(client, nullptr);
        client->waitForIdle();
        host::RunLoop::main().runPosted();
        frames(2);
        ASSERT_TRUE(client->isDashboardOpen());
    }
    void uncover(Cover cover)
    {
        if (cover == Cover::Options) {
            ASSERT_NE(layer<OptionsNode>(), nullptr);
            layer<OptionsNode>()->menuCB(nullptr);
        } else {
            host::LeaderboardService::sharedService()->closeDashboard();
        }
        frames(2);
        ASSERT_NE(layer<GameNode>(), nullptr);
    }
    static bool menuShows(GameHUD* hud) { return hud->pauseMenuItem("Menu") && hud->pauseMenuItem("Menu")->visible(); }
    // The pause button and the pause menu: one of them, never both.
    static void oneOfButtonAndMenu(GameHUD* hud)
    {
        EXPECT_NE(hud->pauseButton()->visible(), menuShows(hud))
            << "pause button " << hud->pauseButton()->visible() << ", menu " << menuShows(hud);
    }
    // The start lights to green: the race runs.
    void raceToTheGreen(GameHUD* hud)
    {
        fromOther(peerpacket::kReadyToStartRace);
        for (int i = 0; i < 20 && !hud->isGameTimerRunning(); ++i) seconds(0.5);
        ASSERT_TRUE(hud->isGameTimerRunning()) << "the start lights never went green";
        seconds(0.5);
    }

    RefPtr<RecordingManager> manager;
    RefPtr<CCScene> raceScene;
};

struct Case {
    const char* what;
    Side side;
    Cover cover;
};

const Case kCases[] = {
    {"host under the options", Side::Host, Cover::Options},
    {"host under the scores board", Side::Host, Cover::ScoresBoard},
    {"joiner under the options", Side::Joiner, Cover::Options},
    {"joiner under the scores board", Side::Joiner, Cover::ScoresBoard},
};

// Paused before the start and covered: the other player's start (the host
// hears the challenger arrive, the joiner the host's go) waits. The lights do
// not begin, the host does not answer the challenger; once the race shows
// again the start is taken, the race still paused with its menu until the
// player continues.
TEST_F(CoveredDuel, TheOtherPlayersStartWaitsForTheRaceToShowAgain)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        GameHUD* hud = race(c.side);
        ASSERT_NE(hud, nullptr);
        hud->pauseButtonPressedCallback(nullptr);
        ASSERT_TRUE(app->isPaused());
        coverWith(hud, c.cover);
        if (HasFatalFailure()) return;

        fromOther(peerpacket::kReadyToStartRace);
        seconds(3);
        EXPECT_FALSE(manager->raceStarted());
        EXPECT_EQ(hud->startSignalCount(), 0) << "a start light came on under the scene";
        EXPECT_EQ(manager->sentOf(peerpacket::kReadyToStartRace), c.side == Side::Host ? 0 : 1)
            << "the host answered the challenger under the scene";

        uncover(c.cover);
        if (HasFatalFailure()) return;
        EXPECT_TRUE(manager->raceStarted());
        EXPECT_EQ(manager->sentOf(peerpacket::kReadyToStartRace), 1);
        EXPECT_TRUE(app->isPaused()) << "back paused with its menu";
        EXPECT_TRUE(menuShows(hud));
        oneOfButtonAndMenu(hud);
        seconds(2);
        EXPECT_EQ(hud->startSignalCount(), 0) << "the lights wait for the player's continue";
        press(hud, "variable");
        ASSERT_FALSE(app->isPaused());
        oneOfButtonAndMenu(hud);
        seconds(2);
        EXPECT_GE(hud->startSignalCount(), 2);
        manager->endTheSession();
    }
}

// Paused mid-race and covered: the other player's resume waits, and a pause
// after it undoes it. Clock and lights stand still under the scene; the
// resume takes effect when the race shows again (the menu goes, the pause
// button comes back), the undone one leaves it paused with its menu.
TEST_F(CoveredDuel, TheOtherPlayersResumeWaitsForTheRaceToShowAgain)
{
    for (bool undone : {false, true}) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(c.what) + (undone ? ", resumed and paused again" : ", resumed"));
            GameHUD* hud = race(c.side);
            ASSERT_NE(hud, nullptr);
            raceToTheGreen(hud);
            if (HasFatalFailure()) return;
            hud->pauseButtonPressedCallback(nullptr);
            ASSERT_TRUE(app->isPaused());
            const double clock = hud->levelTimeDuration();
            coverWith(hud, c.cover);
            if (HasFatalFailure()) return;

            fromOther(peerpacket::kResume);
            seconds(2);
            if (undone) fromOther(peerpacket::kPause);
            seconds(2);
            EXPECT_TRUE(app->isPaused()) << "resumed under the scene";
            EXPECT_EQ(hud->levelTimeDuration(), clock) << "the clock ran under the scene";

            uncover(c.cover);
            if (HasFatalFailure()) return;
            EXPECT_EQ(app->isPaused(), undone);
            EXPECT_EQ(menuShows(hud), undone);
            oneOfButtonAndMenu(hud);
            seconds(1);
            if (undone)
                EXPECT_EQ(hud->levelTimeDuration(), clock);
            else
                EXPECT_GT(hud->levelTimeDuration(), clock + 0.9) << "the race goes on once it shows";
            manager->endTheSession();
        }
    }
}

// The other player's pause shows this side's menu without the pause button,
// as this player's own pause does; its resume brings the button back.
TEST_F(CoveredDuel, TheOtherPlayersPauseShowsTheMenuWithoutThePauseButton)
{
    GameHUD* hud = race(Side::Joiner);
    ASSERT_NE(hud, nullptr);
    raceToTheGreen(hud);
    if (HasFatalFailure()) return;
    fromOther(peerpacket::kPause);
    ASSERT_TRUE(app->isPaused());
    EXPECT_TRUE(menuShows(hud));
    oneOfButtonAndMenu(hud);
    fromOther(peerpacket::kResume);
    ASSERT_FALSE(app->isPaused());
    EXPECT_TRUE(hud->pauseButton()->visible());
    oneOfButtonAndMenu(hud);
}

// A two-player run that has ended stays ended: the other player still
// racing pauses and resumes, crashes, finishes and sends its start again,
// and the player looks at the options meanwhile. The finish, failed or
// timed-out menu stays, without the pause button; the race's controls stay
// away; the race is not paused by the other player; the other player's
// finish takes its place on the board.
TEST_F(CoveredDuel, TheOtherPlayersMessagesLeaveARunThatHasEndedAsItEnded)
{
    enum class End { Finished, Failed, TimedOut };
    for (const End end : {End::Finished, End::Failed, End::TimedOut}) {
        for (const Side side : {Side::Host, Side::Joiner}) {
            SCOPED_TRACE(std::string(side == Side::Host ? "host, " : "joiner, ") +
                         (end == End::Finished ? "finished" : end == End::Failed ? "failed" : "timed out"));
            PlistDictionary* timer = app->hudConfig()->dictionaryForKey("timer");
            timer->setBool(end == End::TimedOut, "countsDown");
            timer->setReal(2, "countDownFrom");
            GameHUD* hud = race(side);
            ASSERT_NE(hud, nullptr);
            raceToTheGreen(hud);
            if (HasFatalFailure()) return;
            if (end == End::Finished) hud->showPlayNextLevel();
            if (end == End::Failed) hud->showTryAgain();
            if (end == End::TimedOut) seconds(2);
            ASSERT_TRUE(hud->isShowingPlayNextLevel() || hud->isLevelFailed());
            const auto stillEnded = [&](const char* after) {
                SCOPED_TRACE(after);
                EXPECT_EQ(hud->isShowingPlayNextLevel(), end == End::Finished);
                EXPECT_EQ(hud->isLevelFailed(), end != End::Finished);
                EXPECT_TRUE(menuShows(hud));
                EXPECT_FALSE(hud->pauseButton()->visible());
                EXPECT_FALSE(hud->isUserControlsEnabled());
                EXPECT_FALSE(hud->isGameTimerRunning());
                EXPECT_FALSE(host::isPadEnabled("throttle"));
                EXPECT_FALSE(host::isPadEnabled("pauseButton"));
            };
            stillEnded("the end");

            fromOther(peerpacket::kPause);
            seconds(1);
            EXPECT_FALSE(app->isPaused()) << "paused by the other player";
            fromOther(peerpacket::kResume);
            seconds(1);
            stillEnded("the other player's pause and resume");

            fromOther(peerpacket::kReadyToStartRace);
            seconds(6);
            stillEnded("the other player's start again");

            // The options over the ended race; the other player pauses and
            // resumes meanwhile.
            coverWith(hud, Cover::Options);
            if (HasFatalFailure()) return;
            fromOther(peerpacket::kPause);
            fromOther(peerpacket::kResume);
            uncover(Cover::Options);
            if (HasFatalFailure()) return;
            seconds(1);
            stillEnded("the options screen coming back");
            if (app->isPaused()) app->pauseGamePlay(false);

            PlistDictionary* finish = PlistDictionary::dictionary();
            finish->setReal(1.5, "trackTime");
            finish->setString("Other", "userName");
            fromOther(peerpacket::kFinishedRace, finish);
            PlistDictionary* crash = PlistDictionary::dictionary();
            for (const char* key : {"px", "py", "vx", "vy", "angle"}) crash->setReal(1, key);
            fromOther(peerpacket::kPlayer2Crashed, crash);
            fromOther(peerpacket::kPause);
            fromOther(peerpacket::kResume);
            seconds(1);
            stillEnded("the other player's finish and crash");
            bool onTheBoard = false;
            for (int place = 0; place < 5; ++place) onTheBoard = onTheBoard || hud->placeName(place) == "Other";
            EXPECT_TRUE(onTheBoard) << "the other player's finish";
            manager->endTheSession();
        }
    }
}

}  // namespace
