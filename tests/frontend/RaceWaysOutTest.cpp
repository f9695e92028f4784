// The ways between the race and the front end a player takes: the race's
// pause menu to the main menu, the options over the race and back, the
// finish to the next track's loading scene, and the main menu's
// instructions to the tutorial and back. Also the finish's time on the
// track's own score board, and the run kept as the ghost and a rival
// however soon the finish menu is answered.

#include "FrontEndSupport.h"

#include "AlertView.h"
#include "ComputerVehicleLayer.h"
#include "EncryptedFileManager.h"
#include "HostOpenURL.h"
#include "HostPads.h"
#include "LeaderboardService.h"
#include "Log.h"

#include "FrontendSupport.h"
#include "GameHUD.h"
#include "GameConfiguration.h"
#include "GameNode.h"
#include "HowToPlayNode.h"
#include "LevelManagement/LevelContainer.h"
#include "LevelManagement/LevelDynamicObjects.h"
#include "LevelManagement/LevelStaticObjects.h"
#include "LoadNextScene.h"
#include "MainMenuNode.h"
#include "OptionsNode.h"
#include "RideAutopilot.h"
#include "SelectLevelNode.h"
#include "SoundMenuItem.h"
#include "Support/OptionsConfiguration.h"
#include "VehicleLayer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

namespace {

class RaceWaysOut : public fetest::FrontEndFixture {
protected:
    using fetest::FrontEndFixture::press;
    void TearDown() override
    {
        if (raceScene) raceScene->cleanup();
        raceScene = nullptr;
        director()->replaceScene(CCScene::node<CCScene>());
        frames(2);
        ReleasePool::drain();
        SelectLevelNode::resetSelectionForTesting();
        fetest::FrontEndFixture::TearDown();
    }
    // Track 1 of the first location, of ten.
    GameHUD* race()
    {
        launch();
        return raceFirstTrack(raceScene);
    }
    // The main menu, running.
    MainMenuNode* mainMenu()
    {
        launch();
        director()->replaceScene(MainMenuNode::scene());
        seconds(1);
        return layer<MainMenuNode>();
    }
    // A tap that reaches the game within the frame under way.
    void tap(CGPoint at)
    {
        press(host::TouchPhase::Began, at);
        press(host::TouchPhase::Ended, at);
    }
    void tap(CCNode* node)
    {
        ASSERT_NE(node, nullptr);
        tap(centreOf(node));
    }
    // What the leaderboard service's worker was asked for has come, and a
    // frame has run.
    void settle(host::LeaderboardService* service)
    {
        service->waitForIdle();
        host::RunLoop::main().runOnce(0);
        frames(1);
    }
    void press(GameHUD* hud, const char* button)
    {
        SoundMenuItem* item = hud->pauseMenuItem(button);
        ASSERT_NE(item, nullptr) << button;
        hud->pauseMenuCallback(item);
    }
    RefPtr<CCScene> raceScene;
};

TEST_F(RaceWaysOut, PauseMenuToTheMainMenu)
{
    GameHUD* hud = race();
    ASSERT_NE(hud, nullptr);
    hud->pauseButtonPressedCallback(nullptr);
    press(hud, "Menu");
    seconds(1);
    EXPECT_NE(layer<MainMenuNode>(), nullptr);
}

TEST_F(RaceWaysOut, PauseMenuToTheOptionsOverTheRaceAndBack)
{
    GameHUD* hud = race();
    ASSERT_NE(hud, nullptr);
    hud->pauseButtonPressedCallback(nullptr);
    press(hud, "Options");
    seconds(1);
    OptionsNode* options = layer<OptionsNode>();
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->isPlayerPlayingGame());
    options->menuCB(nullptr);
    frames(2);
    EXPECT_NE(layer<GameNode>(), nullptr) << "the race was under the options";
}

// A key or a controller holding the brake while the race is paused presses
// nothing under the menu (its finger would be where the menu's buttons
// are), and the options covering the race take the pad away without a tap:
// the race stays paused behind the options, and a crash of the bike there
// (its one-shot timers scheduled with the game's pause) keeps the
// scheduler's single pause value per target.
TEST_F(RaceWaysOut, APadHeldOverThePauseMenuIsNoTapWhenTheOptionsCome)
{
    GameHUD* hud = race();
    ASSERT_NE(hud, nullptr);
    hud->pauseButtonPressedCallback(nullptr);
    ASSERT_TRUE(app->isPaused());
    ASSERT_TRUE(host::holdPad("footBreak", true));
    press(hud, "Options");
    seconds(1);
    ASSERT_NE(layer<OptionsNode>(), nullptr);
    EXPECT_TRUE(app->isPaused()) << "the lifted pad answered the pause menu";
    EXPECT_FALSE(host::isPadHeld("footBreak"));

    // The bike crashes: not while it stands off the stage under the
    // options, and without breaking the scheduler's invariant.
    GameNode* game = app->getGameNodePtr();
    ASSERT_NE(game, nullptr);
    VehicleLayer* vehicle = VehicleLayer::playerVehicle(game);
    ASSERT_NE(vehicle, nullptr);
    vehicle->setFrontTopHitCountForTesting(1000);
    EXPECT_NO_THROW(seconds(1));
    EXPECT_FALSE(vehicle->isExplodingVehicle()) << "the race ran under the options";

    layer<OptionsNode>()->menuCB(nullptr);
    frames(2);
    EXPECT_NE(layer<GameNode>(), nullptr);
    EXPECT_TRUE(app->isPaused()) << "the race comes back paused with its menu";
}

// The options opened over a running race cover it for a while: its run's
// recording (the rival and the ghost it saves) waits with the race's clock
// and goes on when the race does. Only leaving the race stops it.
TEST_F(RaceWaysOut, TheOptionsOverTheRacePauseItsRecordingAndLeavingStopsIt)
{
    GameHUD* hud = race();
    ASSERT_NE(hud, nullptr);
    for (int i = 0; i < 20 && !hud->isGameTimerRunning(); ++i) seconds(0.5);
    ASSERT_TRUE(hud->isGameTimerRunning()) << "the start lights never went green";
    seconds(1);
    RefPtr<VehicleLayer> vehicle = VehicleLayer::playerVehicle(app->getGameNodePtr());
    ASSERT_NE(vehicle, nullptr);
    ASSERT_TRUE(vehicle->isRecordVehicleGhost());

    hud->pauseButtonPressedCallback(nullptr);
    const unsigned beforeOptions = vehicle->vehicleGhostCoordIndex();
    const double raceTime = hud->levelTimeDuration();
    press(hud, "Options");
    seconds(1);
    ASSERT_NE(layer<OptionsNode>(), nullptr);
    layer<OptionsNode>()->menuCB(nullptr);
    frames(2);
    ASSERT_NE(layer<GameNode>(), nullptr);
    EXPECT_EQ(vehicle->vehicleGhostCoordIndex(), beforeOptions) << "recorded while the options covered the race";
    EXPECT_EQ(hud->levelTimeDuration(), raceTime);
    EXPECT_TRUE(vehicle->isRecordVehicleGhost()) << "the options stopped the recording";

    press(hud, "variable");   // "Continue"
    ASSERT_FALSE(app->isPaused());
    seconds(1);
    EXPECT_TRUE(vehicle->isRecordVehicleGhost());
    EXPECT_GE(vehicle->vehicleGhostCoordIndex(), beforeOptions + 55) << "a second of the race after the options";
    EXPECT_GT(hud->levelTimeDuration(), raceTime + 0.9);

    hud->pauseButtonPressedCallback(nullptr);
    press(hud, "Menu");
    seconds(1);
    ASSERT_NE(layer<MainMenuNode>(), nullptr);
    EXPECT_FALSE(vehicle->isRecordVehicleGhost()) << "leaving the race stops its recording";
}

// Taps that reach the game in one frame (a slow frame, or the window held
// still for a moment) all answer the screen they were made on. Two on the
// pause menu's "Options" open one options screen (its fade turns touches
// off at once); two on the options' back arrow, which pops without a fade,
// go back to the race once: a second pop would take the race off the stack
// too and end the director.
TEST_F(RaceWaysOut, TwoTapsInOneFrameOnTheOptionsAndBackComeBackToThePauseMenu)
{
    GameHUD* hud = race();
    ASSERT_NE(hud, nullptr);
    auto tapTwice = [&](CGPoint at) {
        for (int tap = 0; tap < 2; ++tap) {
            press(host::TouchPhase::Began, at);
            press(host::TouchPhase::Ended, at);
        }
    };
    hud->pauseButtonPressedCallback(nullptr);
    ASSERT_NE(hud->pauseMenuItem("Options"), nullptr);
    tapTwice(centreOf(hud->pauseMenuItem("Options")));
    seconds(1);
    ASSERT_NE(layer<OptionsNode>(), nullptr);
    EXPECT_EQ(director()->scenesStack().size(), 2u);
    // Where the back arrow stands on the phone's screen: the top left corner.
    tapTwice(CGPointMake(25, director()->winSize().height - 30));
    ASSERT_NE(director()->openGLView(), nullptr) << "the director ended";
    EXPECT_EQ(director()->scenesStack().size(), 1u);
    frames(2);
    EXPECT_NE(layer<GameNode>(), nullptr);
    EXPECT_TRUE(app->isPaused()) << "the race comes back paused with its menu";
    EXPECT_TRUE(hud->pauseMenuItem("Options")->visible());
}

// A press acts once: taps on one button that reach the game in one frame
// (a slow frame) make one press, so "More Games" tapped three times opens
// its page once; a tap in a later frame opens it again.
TEST_F(RaceWaysOut, TapsOnOneButtonInOneFrameActOnce)
{
    MainMenuNode* menu = mainMenu();
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> opened;
    host::setOpenURLRecorder(&opened);
    SoundMenuItem* more = menu->btnTolvaneInfo();
    ASSERT_NE(more, nullptr);
    for (int i = 0; i < 3; ++i) tap(more);
    frames(1);
    EXPECT_EQ(opened.size(), 1u);
    tap(more);
    frames(1);
    EXPECT_EQ(opened.size(), 2u) << "the button no longer answers";
    host::setOpenURLRecorder(nullptr);
}

// "Scores" asks the leaderboard service's worker for its board, which
// covers the window a frame or more later. From the press until the board
// has closed the menu takes no tap, as during a fade: another of its buttons
// tapped in the next frame, or in the same slow frame, does nothing, and
// after "Done" the menu is there as it was, over the same race, without the
// pause button, the race paused under the pause menu and going on under the
// finish menu. Both the pause menu and the finish menu.
TEST_F(RaceWaysOut, ATapAfterScoresWaitsForTheBoardAndDoneGivesTheMenuBack)
{
    GameHUD* hud = race();
    ASSERT_NE(hud, nullptr);
    GameNode* game = layer<GameNode>();
    host::LeaderboardService* service = host::LeaderboardService::sharedService();
    ASSERT_NE(service, nullptr);
    struct Case {
        const char* then;
        bool sameFrame;
    };
    const Case cases[] = {{"variable", false}, {"Restart", false}, {"Menu", false},
                          {"variable", true},  {"Restart", true},  {"Menu", true}};
    auto runCases = [&](const char* menu) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(menu) + ", then " + c.then + (c.sameFrame ? " in the same frame" : " next frame"));
            const unsigned level = SelectLevelNode::getLevelNumber();
            tap(hud->pauseMenuItem("Plexa"));
            if (!c.sameFrame) frames(1);
            tap(hud->pauseMenuItem(c.then));
            settle(service);
            ASSERT_TRUE(service->isDashboardOpen());
            const CGRect done = service->dashboardDoneRectInWindow();
            const host::TouchPoint at{host::TouchInput::kMouseTouchId,
                                      CGPointMake(CGRectGetMidX(done), CGRectGetMidY(done))};
            for (host::TouchPhase phase : {host::TouchPhase::Began, host::TouchPhase::Ended})
                host::TouchInput::injectWindow(phase, {at}, host::RunLoop::main().now());
            host::RunLoop::main().runOnce(0);  // "Done" closes the board on the next pass
            frames(2);
            ASSERT_FALSE(service->isDashboardOpen());
            EXPECT_EQ(layer<GameNode>(), game) << "the scene behind the board changed";
            EXPECT_EQ(app->getGameHudPtr(), hud);
            EXPECT_EQ(SelectLevelNode::getLevelNumber(), level);
            // Paused under the pause menu; an ended run's rivals ride on.
            EXPECT_EQ(app->isPaused(), !hud->hasRunEnded());
            EXPECT_TRUE(hud->pauseMenuItem("Plexa")->visible());
            EXPECT_TRUE(hud->pauseMenuItem("Menu")->visible());
            EXPECT_FALSE(hud->pauseButton()->visible()) << "the pause button shows with the menu";
            EXPECT_TRUE(CCTouchDispatcher::sharedDispatcher()->dispatchEvents()) << "the menu takes no touch";
            if (HasFailure()) return;
        }
    };
    hud->pauseButtonPressedCallback(nullptr);
    runCases("pause menu");
    hud->pauseButtonPressedCallback(nullptr);  // resumes
    ASSERT_FALSE(app->isPaused());
    hud->showPlayNextLevel();
    ASSERT_TRUE(hud->pauseMenuItem("variable")->visible());
    runCases("finish menu");
    EXPECT_TRUE(hud->pauseMenuItem("variable")->visible()) << "\"Next Track\" is still offered";
}

// The main menu's trophy opens the same board: a tap on "Play" before it
// comes does nothing, and the main menu is back after "Done". A board that
// cannot come (the worker's read fails, or the service ends first) gives
// the touches back at once.
TEST_F(RaceWaysOut, TheMainMenusTrophyHoldsItsTouchesUntilTheBoardHasComeAndGone)
{
    MainMenuNode* menu = mainMenu();
    ASSERT_NE(menu, nullptr);
    host::LeaderboardService* service = host::LeaderboardService::sharedService();
    ASSERT_NE(service, nullptr);
    PlistDictionary* config = app->menuConfig();
    const CGPoint trophy = CGPointMake(cfgFloat(config, "iPhonePlexaMenu_x"), cfgFloat(config, "iPhonePlexaMenu_y"));

    tap(trophy);
    frames(1);
    tap(menu->btnPlay());
    settle(service);
    ASSERT_TRUE(service->isDashboardOpen());
    service->closeDashboard();
    seconds(1);
    EXPECT_EQ(layer<MainMenuNode>(), menu) << "\"Play\" was taken behind the board";
    EXPECT_TRUE(CCTouchDispatcher::sharedDispatcher()->dispatchEvents());

    host::LeaderboardService::failDashboardReadsForTesting(true);
    tap(trophy);
    EXPECT_FALSE(CCTouchDispatcher::sharedDispatcher()->dispatchEvents());
    settle(service);
    host::LeaderboardService::failDashboardReadsForTesting(false);
    EXPECT_FALSE(service->isDashboardOpen());
    EXPECT_TRUE(CCTouchDispatcher::sharedDispatcher()->dispatchEvents()) << "the failed board kept the touches";

    tap(trophy);
    EXPECT_FALSE(CCTouchDispatcher::sharedDispatcher()->dispatchEvents());
    host::LeaderboardService::purgeSharedService();
    EXPECT_TRUE(CCTouchDispatcher::sharedDispatcher()->dispatchEvents()) << "the ended service kept the touches";
    click(menu->btnPlay());
    seconds(1);
    EXPECT_EQ(layer<MainMenuNode>(), nullptr) << "\"Play\" did nothing";
}

TEST_F(RaceWaysOut, TheFinishsNextTrackLoadsTheFollowingTrack)
{
    GameHUD* hud = race();
    ASSERT_NE(hud, nullptr);
    hud->showPlayNextLevel();
    SoundMenuItem* next = hud->pauseMenuItem("variable");
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(next->visible());
    hud->pauseMenuCallback(next);
    seconds(0.35);
    EXPECT_NE(layer<LoadNextScene>(), nullptr);
    EXPECT_EQ(SelectLevelNode::getLevelNumber(), 1u) << "the loading scene loads track 2";
}

// A slow machine: the fade into the loading scene and the loading scene's
// half-second wait end in one long frame, or in a few uneven ones. The race
// the loading scene builds is the one that comes, and nothing of a race
// made on the way runs on without its scene (a freed HUD read by a vehicle
// is what the sanitizers would catch).
TEST_F(RaceWaysOut, TheLoadingSceneReachesItsRaceThroughSlowFrames)
{
    launch();
    SelectLevelNode::setTerrain(0);
    SelectLevelNode::setLevel(0);
    SelectLevelNode::setCountOfLevels(10);
    // The frames after the fade's first (which only starts its clock and the
    // wait's), in seconds: the fade takes 0.2 s and the wait 0.5 s.
    const std::vector<std::vector<double>> slowFrames = {
        {0.6}, {1.0}, {0.1, 0.45}, {0.15, 0.3, 0.1}, {0.3, 0.3},
    };
    for (const std::vector<double>& lengths : slowFrames) {
        SCOPED_TRACE(::testing::PrintToString(lengths));
        frontend::replaceSceneWithFade(LoadNextScene::sceneWithNextScene(), frontend::kQuickFadeSeconds);
        frames(2);
        for (const double length : lengths) host::RunLoop::main().advance(length);
        seconds(1);
        ReleasePool::drain();
        frames(2);
        GameNode* game = layer<GameNode>();
        EXPECT_NE(game, nullptr) << "the race came";
        EXPECT_EQ(app->getGameNodePtr(), game);
        EXPECT_TRUE(app->isPlaying());
    }
}

// A track the game cannot build is not raced on an empty level or in a world
// without ground: the loading scene says so and goes back to the level
// picker. A shipped track is a file too (a plain copy in the documents folder
// overrides it, as it would a damaged bundle).
TEST_F(RaceWaysOut, ATrackTheGameCannotBuildIsRefusedWithAnAlert)
{
    launch();
    const std::string hills = "hillSegments,20,0,1~1,1~1,1~1,1~1,1~1,1~1,1~1,1~1\n";
    const struct {
        const char* what;
        unsigned terrain, level;
        std::function<void()> make;
    } cases[] = {
        {"a custom slot that does not decrypt", 3, 4,
         [&] { gametest::writeAll(aaa("3_4"), std::vector<uint8_t>(64, 0x5A)); }},
        {"a custom slot on a ground without pictures", 3, 4,
         [&] {
             ASSERT_TRUE(EncryptedFileManager::writeStringToEncryptedFile("levelGroundType,lava\n" + hills, "3_4"));
         }},
        {"a custom slot naming no ground", 3, 4,
         [&] { ASSERT_TRUE(EncryptedFileManager::writeStringToEncryptedFile(hills, "3_4")); }},
        {"an empty shipped track", 0, 3, [&] { gametest::writeAll(doc("0_3"), {}); }},
        {"a shipped track of text that makes no track", 1, 2,
         [&] { gametest::writeAll(doc("1_2"), gametest::bytesOf("levelGroundType,canyon\nthis is,not,a track\n")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        SelectLevelNode::setTerrain(c.terrain);
        SelectLevelNode::setLevel(c.level);
        LogCapture log;
        director()->replaceScene(LoadNextScene::sceneWithNextScene());
        seconds(1.5);
        EXPECT_EQ(app->getGameNodePtr(), nullptr) << "no race was built";
        EXPECT_FALSE(app->isPlaying());
        EXPECT_NE(layer<SelectLevelNode>(), nullptr);
        host::AlertView* alert = host::AlertView::visibleAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), "Damaged Track");
        EXPECT_EQ(alert->message(), "The track could not be read.");
        EXPECT_TRUE(log.contains(stringWithFormat("race: track \"%u_%u\" refused", c.terrain, c.level)));
        host::AlertView::reset();
        std::filesystem::remove(doc(stringWithFormat("%u_%u", c.terrain, c.level)));
        EncryptedFileManager::deleteFileFromAAAFolder("3_4");
    }
}

TEST_F(RaceWaysOut, TheFinishWritesTheTimeAndNameOnTheTracksScoreBoard)
{
    GameHUD* hud = race();
    ASSERT_NE(hud, nullptr);
    LevelStaticObjects* statics = layer<GameNode>()->levelContainer()->levelStaticObjects();
    ASSERT_GT(statics->scoreBoardLineCount(), 0u);
    auto lineShowing = [&](const std::string& text) {
        for (std::uint32_t i = 0; i < statics->scoreBoardLineCount(); ++i)
            if (statics->scoreBoardLineText(i) == text) return true;
        return false;
    };
    EXPECT_FALSE(lineShowing("42.50"));
    hud->setLevelTimeDuration(42.5);
    hud->showPlayNextLevel();
    EXPECT_TRUE(lineShowing("42.50"));
    EXPECT_TRUE(lineShowing(app->currentPlexaUserName()));
}

// A finished run is kept whatever the player taps in the finish menu's
// first frames: "Save Ghost" (which stops the run's recording there and
// then) in the frame the menu comes or the next, then "Menu" a moment later;
// or "Menu", "Restart" or "Next Track" at once. The track raced again, the
// ghost saved and the rival kept (the first rival of the track) ride over
// the line and reach the board. (The bike on the screen, which the
// recording follows, trails the one the race judges at the line by a few
// frames.)
TEST_F(RaceWaysOut, ARunKeptInTheFinishMenusFirstFramesReachesTheBoardRacedAgain)
{
    launch();
    app->optionsConfig()->setComputerSkillLevel(0);
    struct Case {
        const char* what;
        int frame;            // of the finish menu: 0 the first
        bool saveGhost;       // "Save Ghost" then, and the next button a moment later
        const char* leaveBy;  // the button that leaves the race
    };
    const Case cases[] = {
        {"Save Ghost in the first frame", 0, true, "Menu"},
        {"Save Ghost in the second frame", 1, true, "Menu"},
        {"Menu in the first frame", 0, false, "Menu"},
        {"Restart in the first frame", 0, false, "Restart"},
        {"Next Track in the first frame", 0, false, "variable"},
    };
    auto replayed = [this](const char* name) {
        GameNode* game = app->getGameNodePtr();
        return game ? dynamic_cast<ComputerVehicleLayer*>(game->levelContainer()->levelDynamicObjects()->objectForKey(name))
                    : nullptr;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A short flat track of the first location, with nothing kept yet.
        gametest::writeAll(doc("0_0"), gametest::bytesOf("levelGroundType,grass\npoint,1500,0\n"));
        for (const char* name : {"ghost_0_0_0", "computer_0_0_0", "computer_1_0_0"}) std::filesystem::remove(doc(name));
        GameHUD* hud = raceFirstTrack(raceScene);
        ASSERT_NE(hud, nullptr);
        RideAutopilot pilot(RideAutopilot::Style::Fast);
        for (int i = 0; i < 60 * 30 && !hud->isShowingPlayNextLevel(); ++i) {
            pilot.drive();
            frames(1);
        }
        ASSERT_TRUE(hud->isShowingPlayNextLevel()) << "the autopilot did not finish";
        const float ridden = static_cast<float>(hud->levelTimeDuration());
        frames(c.frame);
        if (c.saveGhost) {
            press(hud, "Save Ghost");
            seconds(0.5);
        }
        press(hud, c.leaveBy);
        seconds(1.5);
        ASSERT_EQ(layer<GameNode>() == nullptr, std::string(c.leaveBy) == "Menu") << "the race was left";

        // Raced again, the player standing at the start.
        hud = raceFirstTrack(raceScene);
        ASSERT_NE(hud, nullptr);
        ComputerVehicleLayer* ghost = replayed("Ghost");
        ComputerVehicleLayer* yellow = replayed("Yellow Computer");
        ASSERT_TRUE(ghost && yellow);
        EXPECT_EQ(ghost->failedToLoadVehicleData(), !c.saveGhost);
        ASSERT_FALSE(yellow->failedToLoadVehicleData()) << "the run was not kept as a rival";
        for (int i = 0; i < 60 * 30 && !(yellow->isPassedFinishLine() && (ghost->isPassedFinishLine() || !c.saveGhost));
             ++i)
            frames(1);
        // Each listed once, at the time the run was ridden in.
        auto listed = [&](const std::string& name) {
            std::vector<float> times;
            for (int place = 0; place < 5; ++place)
                if (hud->placeName(place) == name) times.push_back(hud->placeTime(place));
            return times;
        };
        EXPECT_EQ(listed("Yellow Computer"), std::vector<float>{ridden});
        EXPECT_EQ(listed("Ghost"), c.saveGhost ? std::vector<float>{ridden} : std::vector<float>{});
    }
}

TEST_F(RaceWaysOut, InstructionsOpenTheTutorialAndItsMenuButtonComesBack)
{
    MainMenuNode* menu = mainMenu();
    ASSERT_NE(menu, nullptr);
    menu->instructionsCallback(nullptr);
    seconds(1);
    HowToPlayNode* tutorial = layer<HowToPlayNode>();
    ASSERT_NE(tutorial, nullptr);
    tutorial->menuCB(nullptr);
    seconds(1);
    EXPECT_NE(layer<MainMenuNode>(), nullptr);
}

}  // namespace
