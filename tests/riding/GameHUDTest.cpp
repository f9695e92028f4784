// The race HUD against the launched application with the shipped bundle:
// pads from touches, the clock, the board, the menus, and a whole race scene
// of track "0_0" with its start lights.

#include "HudSceneFixture.h"

#include "CCLayer.h"
#include "CCScene.h"
#include "CCTransitionFade.h"
#include "GameHUD.h"
#include "AlertView.h"
#include "GameNode.h"
#include "HostKeys.h"
#include "HostOverlay.h"
#include "LeaderboardService.h"
#include "HostPads.h"
#include "LevelProgress.h"
#include "Log.h"
#include "PlistArray.h"
#include "RaceTrackGPSMapLayer.h"
#include "RunLoop.h"
#include "SelectLevelNode.h"
#include "TolvaneGameKitManager.h"
#include "Support/TolvaneSprite.h"
#include "TabletLayout.h"
#include "VehicleLayer.h"

#include <AL/al.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A HUD whose calls into other parts are recorded instead.
class RecordingHUD : public GameHUD {
public:
    bool host = false, joining = false;
    std::vector<bool> pauseSends;
    std::vector<bool> tiltSwitches;
    int ghostSaves = 0, rivalSaves = 0;
    std::vector<std::pair<int, float>> boardWrites;

protected:
    bool sessionIsHost() const override { return host; }
    bool sessionIsJoiningGame() const override { return joining; }
    void sessionSendSetGamePaused(bool paused) override { pauseSends.push_back(paused); }
    bool recordingsSaveGhost() override
    {
        ++ghostSaves;
        return true;
    }
    void recordingsSaveRival() override { ++rivalSaves; }
    void accelEnable(bool enable) override { tiltSwitches.push_back(enable); }
    void scoreBoardSetPlace(int place, float seconds, const std::string&) override
    {
        boardWrites.emplace_back(place, seconds);
    }
};

class HudFixture : public HudSceneFixture<RecordingHUD> {
protected:
    void SetUp() override
    {
        HudSceneFixture::SetUp();
        SelectLevelNode::setCountOfLevels(10);
    }
    // A recording HUD alone in a running scene.
    RecordingHUD* runHud(bool host = false, bool joining = false)
    {
        hud = made<RecordingHUD>([&](RecordingHUD* h) {
            h->host = host;
            h->joining = joining;
            return h->init();
        });
        app->setGameHudPtr(hud.get());
        scene = CCScene::node<CCScene>();
        scene->addChild(hud.get(), 1);
        director()->replaceScene(scene);
        frames(2);
        return hud.get();
    }
    static void touch(host::TouchPhase phase, float glX, float glY, uint64_t id = 1)
    {
        host::TouchInput::injectWindow(phase, {{id, CGPointMake(glX, 320 - glY)}}, host::RunLoop::main().now());
    }
    bool down(const char* pad) const { return hud->userControls()->dictionaryForKey(pad)->boolForKey("touchDown"); }
    float current(const char* pad, const char* axis) const
    {
        return hud->userControls()->dictionaryForKey(pad)->floatForKey(std::string("currentTouch_") + axis);
    }
    // A fresh HUD (hosting or joining a two-player race, or alone) whose run
    // ends: 0 finished, 1 failed, 2 paused mid-race.
    void endRunOnAFreshHud(bool host, bool joining, int end)
    {
        hud = nullptr;
        runHud(host, joining);
        hud->setIsUserControlsEnabled(true);
        hud->setIsGameTimerRunning(true);
        if (end == 0) hud->showPlayNextLevel();
        if (end == 1) hud->showTryAgain();
        if (end == 2) hud->pauseButtonPressedCallback(nullptr);
    }
    // Out of the pause, the HUD's timers stopped, for the next run.
    void leaveTheRun()
    {
        if (app->isPaused()) app->pauseGamePlay(false);
        hud->unscheduleAllSelectors();
    }
    // The sound sources playing now; nothing renders the test's device, so
    // a sound started plays on until it is stopped.
    static std::vector<ALuint> playingSources()
    {
        std::vector<ALuint> ids;
        for (ALuint id = 1; id < 1024; ++id) {
            ALint state = 0;
            if (!alIsSource(id)) continue;
            alGetSourcei(id, AL_SOURCE_STATE, &state);
            if (state == AL_PLAYING) ids.push_back(id);
        }
        return ids;
    }
    static int startedSince(const std::vector<ALuint>& before)
    {
        int n = 0;
        for (ALuint id : playingSources()) n += std::find(before.begin(), before.end(), id) == before.end();
        return n;
    }
    bool shown(const char* name) const
    {
        SoundMenuItem* item = hud->pauseMenuItem(name);
        if (!item) return false;
        for (CCNode* n = item; n; n = n->parent()) {
            if (!n->visible()) return false;
        }
        return true;
    }
};

// Throttle (300..480 x 0..170) and brake (0..180 x 0..170) pads, as shipped.
TEST_F(HudFixture, PadsFollowTheirTouches)
{
    runHud();
    hud->setIsUserControlsEnabled(true);
    struct Step {
        host::TouchPhase phase;
        float x, y;
        uint64_t id;
        bool throttle, brake;
        const char* what;
    };
    using P = host::TouchPhase;
    const Step steps[] = {
        {P::Began, 400, 50, 1, true, false, "one finger on the throttle"},
        {P::Began, 420, 60, 2, true, false, "a second finger on it"},
        {P::Ended, 400, 50, 1, true, false, "the first lifts: the second still holds it"},
        {P::Moved, 420, 300, 2, false, false, "the second slides out"},
        {P::Moved, 100, 40, 2, false, true, "and into the brake"},
        {P::Ended, 100, 40, 2, false, false, "lifted on the pad: released in the same call"},
        {P::Began, 240, 300, 3, false, false, "a touch outside every pad"},
        {P::Moved, 350, 100, 3, true, false, "slides into the throttle"},
        {P::Ended, 350, 100, 3, false, false, "and lifts"},
    };
    for (const Step& s : steps) {
        touch(s.phase, s.x, s.y, s.id);
        EXPECT_EQ(down("throttle"), s.throttle) << s.what;
        EXPECT_EQ(down("footBreak"), s.brake) << s.what;
    }
    // A slide-in moves the current point but not the start.
    touch(P::Began, 240, 300, 4);
    touch(P::Moved, 350, 100, 4);
    EXPECT_FLOAT_EQ(current("throttle", "x"), 350);
    EXPECT_NE(hud->userControls()->dictionaryForKey("throttle")->floatForKey("startTouch_x"), 240);
    touch(P::Ended, 350, 100, 4);
    // The pads' values are their own: the configuration entries they were
    // copied from keep theirs.
    PlistDictionary* shipped = app->hudConfig()->dictionaryForKey("userControls")->dictionaryForKey("throttle");
    ASSERT_NE(shipped, nullptr);
    EXPECT_FALSE(shipped->boolForKey("touchDown"));
    EXPECT_NE(shipped->floatForKey("currentTouch_x"), 350);
}

TEST_F(HudFixture, TwoFingersOnOnePadShowTheHigherBinsPoint)
{
    runHud();
    hud->setIsUserControlsEnabled(true);
    touch(host::TouchPhase::Began, 400, 50, 1);
    touch(host::TouchPhase::Began, 450, 60, 2);
    EXPECT_FLOAT_EQ(current("throttle", "x"), 450);
    touch(host::TouchPhase::Moved, 410, 55, 1);
    EXPECT_FLOAT_EQ(current("throttle", "x"), 450) << "bin 1 still overwrites bin 0";
}

TEST_F(HudFixture, AnEleventhFingerIsNotFollowed)
{
    runHud();
    hud->setIsUserControlsEnabled(true);
    for (uint64_t id = 1; id <= 10; ++id) touch(host::TouchPhase::Began, 10.0f * float(id), 230, id);
    for (const auto& bin : hud->touchBins()) ASSERT_TRUE(bin.touch);
    touch(host::TouchPhase::Began, 400, 50, 11);
    EXPECT_FALSE(down("throttle"));
    touch(host::TouchPhase::Moved, 410, 50, 11);
    EXPECT_FALSE(down("throttle"));
    touch(host::TouchPhase::Ended, 10, 230, 1);
    touch(host::TouchPhase::Moved, 420, 50, 11);
    EXPECT_FALSE(down("throttle")) << "a freed bin does not adopt a touch it never saw begin";
}

TEST_F(HudFixture, PadsBeforeTheLightsAndSwitchedOnUnderAHeldTouch)
{
    runHud();
    ASSERT_FALSE(hud->isUserControlsEnabled());
    touch(host::TouchPhase::Began, 400, 50);
    EXPECT_FALSE(down("throttle")) << "touchDown does not change while the pads are off";
    EXPECT_FLOAT_EQ(current("throttle", "x"), 400) << "the points are written all the same";
    hud->setIsUserControlsEnabled(true);
    EXPECT_TRUE(down("throttle")) << "a mouse held still through the lights registers at the start";
    hud->setIsUserControlsEnabled(false);
    EXPECT_FALSE(down("throttle")) << "switching the pads off lets go of a held pad";
    hud->setIsUserControlsEnabled(true);
    EXPECT_TRUE(down("throttle")) << "the finger still down is picked up again";
    // Resigning active releases every pad at once.
    app->applicationWillResignActive();
    EXPECT_FALSE(down("throttle"));
    for (const auto& bin : hud->touchBins()) EXPECT_FALSE(bin.touch);
}

TEST_F(HudFixture, ABuilderPadSwitchedOffKeepsItsRecordedPress)
{
    hud = made<RecordingHUD>([](RecordingHUD* h) { return h->initForCustomLevelBuilding(); });
    scene = CCScene::node<CCScene>();
    scene->addChild(hud.get(), 1);
    director()->replaceScene(scene);
    frames(2);
    ASSERT_TRUE(hud->userControls()->dictionaryForKey("zoomInTouchPad"));
    EXPECT_FALSE(hud->userControls()->dictionaryForKey("throttle")) << "race pads are not the builder's";
    // The middle of the zoom-in pad, as configured.
    PlistDictionary* zoomIn = hud->userControls()->dictionaryForKey("zoomInTouchPad");
    const float x = zoomIn->floatForKey("origin_x") + zoomIn->floatForKey("width") / 2;
    const float y = zoomIn->floatForKey("origin_y") + zoomIn->floatForKey("height") / 2;
    touch(host::TouchPhase::Began, x, y);
    EXPECT_TRUE(down("zoomInTouchPad"));
    zoomIn->setBool(false, "levelBuilderEnabled");
    touch(host::TouchPhase::Ended, x, y);
    EXPECT_TRUE(down("zoomInTouchPad"));
}

// Tilt over the control types (0 tilt, 1 horizontal, 2 vertical slider) and
// both orders of the slider key before or after the throttle.
TEST_F(HudFixture, TiltFollowsThePadsNotTheKeyOrder)
{
    struct Case {
        int type;
        bool sliderFirst;
        bool tilt;
    };
    const Case cases[] = {{0, false, true}, {0, true, true}, {1, false, false},
                          {1, true, false}, {2, false, false}, {2, true, false}};
    for (const Case& c : cases) {
        app->setControlPadType(c.type);
        PlistDictionary* pads = app->hudConfig()->dictionaryForKey("userControls");
        RefPtr<PlistDictionary> throttle = pads->dictionaryForKey("throttle");
        pads->removeObjectForKey("throttle");
        if (c.sliderFirst) {
            pads->setObject(throttle.get(), "throttle");  // after the sliders
        } else {
            RefPtr<PlistDictionary> rebuilt = PlistDictionary::dictionary();
            rebuilt->setObject(throttle.get(), "throttle");
            for (const std::string& k : pads->allKeys()) rebuilt->setObject(pads->dictionaryForKey(k), k);
            app->hudConfig()->setObject(rebuilt.get(), "userControls");
        }
        runHud();
        ASSERT_FALSE(hud->tiltSwitches.empty());
        EXPECT_EQ(hud->tiltSwitches.back(), c.tilt) << "type " << c.type << " slider first " << c.sliderFirst;
        if (scene) scene->cleanup();
        director()->replaceScene(CCScene::node<CCScene>());
        frames(2);
        scene = nullptr;
        hud = nullptr;
    }
}

// The board lists the fastest first. A count-down clock reads the seconds
// left, so there the fastest is the one with the most left.
TEST_F(HudFixture, BoardInsertions)
{
    runHud();
    const float E = GameHUD::kEmptyPlaceTime;
    struct Case {
        bool countsDown;
        std::vector<float> arrivals;
        std::vector<float> board;
        std::vector<std::string> names;
        const char* what;
    };
    const Case cases[] = {
        {false, {30, 20}, {20, 30, E, E, E}, {"1", "0", "", "", ""}, "strictly better moves the other down"},
        {false, {30, 30}, {30, 30, E, E, E}, {"0", "1", "", "", ""}, "equal goes after"},
        {false, {10, 20, 30, 40, 50, 5}, {5, 10, 20, 30, 40}, {"5", "0", "1", "2", "3"}, "better than all five"},
        {false, {10, 20, 30, 40, 50, 45}, {10, 20, 30, 40, 45}, {"0", "1", "2", "3", "5"}, "a sixth overwrites place 5"},
        {false, {10, 20, 30, 40, 50, 60}, {10, 20, 30, 40, 60}, {"0", "1", "2", "3", "5"}, "even with a worse time"},
        {true, {90, 100}, {100, 90, E, E, E}, {"1", "0", "", "", ""}, "counting down: more left moves the other down"},
        {true, {90, 90}, {90, 90, E, E, E}, {"0", "1", "", "", ""}, "counting down: equal goes after"},
        {true, {0.5f, 0, 110}, {110, 0.5f, 0, E, E}, {"2", "0", "1", "", ""}, "counting down: none left is last"},
        {true, {110, 100, 90, 80, 70, 115}, {115, 110, 100, 90, 80}, {"5", "0", "1", "2", "3"},
         "counting down: better than all five"},
        {true, {110, 100, 90, 80, 70, 60}, {110, 100, 90, 80, 60}, {"0", "1", "2", "3", "5"},
         "counting down: a sixth overwrites place 5"},
    };
    for (const Case& c : cases) {
        PlistDictionary* timer = app->hudConfig()->dictionaryForKey("timer");
        timer->setBool(c.countsDown, "countsDown");
        timer->setReal(120, "countDownFrom");
        hud = nullptr;
        runHud();
        ASSERT_EQ(hud->raceTimerCountsDown(), c.countsDown);
        for (std::size_t i = 0; i < c.arrivals.size(); ++i)
            hud->updateScoreBoardWithTime(c.arrivals[i], std::to_string(i));
        for (int p = 0; p < 5; ++p) {
            EXPECT_EQ(hud->placeTime(p), c.board[p]) << c.what << " place " << p;
            EXPECT_EQ(hud->placeName(p), c.names[p]) << c.what << " place " << p;
        }
    }
    // Only filled places reach the score board.
    hud = nullptr;
    runHud();
    hud->updateScoreBoardWithTime(12, "a");
    ASSERT_EQ(hud->boardWrites.size(), 1u);
    EXPECT_EQ(hud->boardWrites[0], (std::pair<int, float>{0, 12}));
}

TEST_F(HudFixture, ClockStepsAndFormats)
{
    runHud();
    hud->setIsGameTimerRunning(true);
    struct Step {
        double advance;
        double total;
    };
    // A step longer than any frame simulates, or no number, adds nothing.
    for (const Step& s : {Step{0.25, 0.25}, Step{0.26, 0.25}, Step{0.1, 0.35}, Step{-0.1, 0.35}, Step{NAN, 0.35}}) {
        hud->updateRaceTimer(s.advance);
        EXPECT_NEAR(hud->levelTimeDuration(), s.total, 1e-6) << "step " << s.advance;
    }
    hud->setLevelTimeDuration(65.004);
    hud->updateRaceTimer(0);
    EXPECT_EQ(hud->raceTimerAtlas()->string(), "65.00");
}

TEST_F(HudFixture, ZeroDecimalsRoundTheClock)
{
    app->hudConfig()->dictionaryForKey("timer")->setInteger(0, "decimalPoints");
    runHud();
    EXPECT_EQ(hud->raceTimerAtlas()->string(), "0");
    hud->setLevelTimeDuration(65.6);
    hud->setIsGameTimerRunning(true);
    hud->updateRaceTimer(0);
    EXPECT_EQ(hud->raceTimerAtlas()->string(), "66");
}

TEST_F(HudFixture, ACountDownThatReachesZeroEndsTheRunOnce)
{
    PlistDictionary* timer = app->hudConfig()->dictionaryForKey("timer");
    timer->setBool(true, "countsDown");
    timer->setReal(0.2, "countDownFrom");
    runHud();
    EXPECT_EQ(hud->raceTimerAtlas()->string(), "0.20");
    hud->setIsUserControlsEnabled(true);
    hud->setIsGameTimerRunning(true);
    hud->updateRaceTimer(0.21);
    EXPECT_EQ(hud->raceTimerAtlas()->string(), "0.00");
    EXPECT_FALSE(hud->isGameTimerRunning());
    EXPECT_TRUE(hud->isLevelFailed());
    EXPECT_FALSE(hud->isUserControlsEnabled());
    EXPECT_TRUE(shown("Menu"));
    EXPECT_FALSE(shown("variable"));
    // A timed-out run that rolls over the line posts nothing.
    hud->showPlayNextLevel();
    EXPECT_FALSE(hud->isShowingPlayNextLevel());
    EXPECT_TRUE(hud->boardWrites.empty());
}

// A count-down clock starts from its configured seconds, above 0 and at most
// a day (a recording's times are the clock's readings, and no ride's go
// past a day); any other start makes the clock count up, with one line.
TEST_F(HudFixture, ACountDownStartsFromAboveZeroToADay)
{
    struct Case {
        double from;
        bool countsDown;
    };
    for (Case c : {Case{0.2, true}, Case{86400, true}, Case{86400.5, false}, Case{1e9, false}, Case{0, false},
                   Case{-5, false}, Case{NAN, false}}) {
        SCOPED_TRACE(c.from);
        PlistDictionary* timer = app->hudConfig()->dictionaryForKey("timer");
        timer->setBool(true, "countsDown");
        timer->setReal(c.from, "countDownFrom");
        LogCapture log;
        runHud();
        EXPECT_EQ(hud->raceTimerCountsDown(), c.countsDown);
        EXPECT_NEAR(hud->levelTimeDuration(), c.countsDown ? c.from : 0, 1e-6);
        EXPECT_EQ(log.lines().size(), c.countsDown ? 0u : 1u) << testing::PrintToString(log.lines());
        hud->setIsGameTimerRunning(true);
        hud->updateRaceTimer(0.1);
        EXPECT_NEAR(hud->raceSecondsRun(), 0.1, 1e-6);
        EXPECT_NEAR(hud->clockReadingAfter(0.1), hud->levelTimeDuration(), 1e-6);
        leaveTheRun();
    }
}

// A two-player race paused before its clock has run shows the same menu
// whichever way the clock counts (a count-down clock reads its start then,
// not 0: the race looked over and the menu lost its "variable" button).
TEST_F(HudFixture, TwoPlayersPausedBeforeTheStartShowTheSameMenuOnEitherClock)
{
    for (bool countsDown : {false, true}) {
        SCOPED_TRACE(countsDown);
        PlistDictionary* timer = app->hudConfig()->dictionaryForKey("timer");
        timer->setBool(countsDown, "countsDown");
        timer->setReal(120, "countDownFrom");
        hud = nullptr;
        runHud(true, false);
        ASSERT_EQ(hud->raceTimerCountsDown(), countsDown);
        hud->pauseButtonPressedCallback(nullptr);
        EXPECT_TRUE(shown("Menu"));
        EXPECT_TRUE(shown("variable"));
        EXPECT_FALSE(shown("Restart"));
        leaveTheRun();
    }
}

// Which menu buttons show after each way a run ends.
TEST_F(HudFixture, MenuVisibility)
{
    struct Case {
        const char* what;
        bool host, joining;
        unsigned terrain, level;
        int end;  // 0 finish, 1 failed, 2 paused mid-race
        bool restart, variable, ghost;
    };
    const Case cases[] = {
        {"finished", false, false, 0, 0, 0, true, true, true},
        {"failed", false, false, 0, 0, 1, true, false, false},
        {"paused mid-race", false, false, 0, 0, 2, true, true, false},
        {"custom track, empty next slot", false, false, 3, 0, 0, true, false, true},
        {"host, terrain 0", true, false, 0, 0, 0, false, false, true},
        {"joiner, terrain 0", false, true, 0, 0, 0, false, false, true},
        {"joiner, terrain 2", false, true, 2, 0, 0, false, false, false},
        {"joiner, terrain 3", false, true, 3, 0, 0, false, false, false},
        {"host, terrain 3", true, false, 3, 0, 0, false, false, true},
    };
    for (const Case& c : cases) {
        SelectLevelNode::setTerrain(c.terrain);
        SelectLevelNode::setLevel(c.level);
        endRunOnAFreshHud(c.host, c.joining, c.end);
        EXPECT_TRUE(shown("Menu")) << c.what;
        EXPECT_EQ(shown("Restart"), c.restart) << c.what;
        EXPECT_EQ(shown("variable"), c.variable) << c.what;
        EXPECT_EQ(shown("Save Ghost"), c.ghost) << c.what;
        leaveTheRun();
    }
}

// The buttons shown take the column's configured places from the top, in
// their configured order: a two-player race's hidden "Restart" and next
// track leave no gap.
TEST_F(HudFixture, TheShownButtonsCloseUpTheColumn)
{
    std::vector<float> places;
    PlistArray* buttons = app->hudConfig()->dictionaryForKey("pauseMenu")->arrayForKey("buttons");
    for (std::size_t i = 0; i < buttons->count(); ++i)
        places.push_back(buttons->dictionaryAtIndex(i)->floatForKey("button_y"));
    std::sort(places.begin(), places.end(), std::greater<float>());
    struct Case {
        const char* what;
        bool host, joining;
        int end;  // 0 finish, 1 failed, 2 paused mid-race
        std::vector<std::string> shownTopDown;
    };
    const Case cases[] = {
        {"finished", false, false, 0, {"Menu", "Restart", "Options", "Plexa", "variable", "Save Ghost"}},
        {"host finished", true, false, 0, {"Menu", "Options", "Plexa", "Save Ghost"}},
        {"joiner finished", false, true, 0, {"Menu", "Options", "Plexa", "Save Ghost"}},
        {"host paused mid-race", true, false, 2, {"Menu", "Options", "Plexa", "variable"}},
        {"failed", false, false, 1, {"Menu", "Restart", "Options", "Plexa"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        endRunOnAFreshHud(c.host, c.joining, c.end);
        std::vector<std::pair<float, std::string>> shownButtons;
        for (const char* name : {"Menu", "Restart", "Options", "Plexa", "variable", "Save Ghost"})
            if (shown(name)) shownButtons.emplace_back(hud->pauseMenuItem(name)->parent()->position().y, name);
        std::sort(shownButtons.begin(), shownButtons.end(), std::greater<>());
        ASSERT_EQ(shownButtons.size(), c.shownTopDown.size());
        for (std::size_t i = 0; i < shownButtons.size(); ++i) {
            EXPECT_EQ(shownButtons[i].second, c.shownTopDown[i]);
            EXPECT_FLOAT_EQ(shownButtons[i].first, places[i]) << shownButtons[i].second << " in place " << i;
        }
        leaveTheRun();
    }
}

// A race that began with two players keeps the two-player menus to its end
// when its session ends on the way (the game lost the focus): no "Restart"
// and no next track, the column closed up. No menu shows a button without
// its title or one that does nothing.
TEST_F(HudFixture, ARaceThatBeganWithTwoPlayersKeepsTheirMenusWhenItsSessionEnds)
{
    struct Case {
        const char* what;
        bool host;
        bool pausedFirst;  // the menu shown once while the session lasted
        int end;           // 0 finish, 2 paused mid-race
        std::vector<std::string> shownTopDown;
    };
    const Case cases[] = {
        {"host, paused", true, false, 2, {"Menu", "Options", "Plexa", "variable"}},
        {"joiner, finished", false, false, 0, {"Menu", "Options", "Plexa", "Save Ghost"}},
        {"host, paused before and after", true, true, 2, {"Menu", "Options", "Plexa", "variable"}},
        {"joiner, paused before, then finished", false, true, 0, {"Menu", "Options", "Plexa", "Save Ghost"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hud = nullptr;
        runHud(c.host, !c.host);
        hud->setIsUserControlsEnabled(true);
        hud->setIsGameTimerRunning(true);
        if (c.pausedFirst) {
            hud->pauseButtonPressedCallback(nullptr);
            hud->pauseMenuCallback(hud->pauseMenuItem("variable"));
        }
        // The session ends; the race goes on alone.
        hud->host = hud->joining = false;
        if (c.end == 0) hud->showPlayNextLevel();
        if (c.end == 2) hud->pauseButtonPressedCallback(nullptr);
        std::vector<std::pair<float, std::string>> shownButtons;
        for (const char* name : {"Menu", "Restart", "Options", "Plexa", "variable", "Save Ghost"}) {
            if (!shown(name)) continue;
            SoundMenuItem* item = hud->pauseMenuItem(name);
            shownButtons.emplace_back(item->parent()->position().y, name);
            EXPECT_TRUE(item->isEnabled()) << name << " shown but dead";
            CCNode* title = item->getChildByTag(SoundMenuItem::kTitleTag);
            EXPECT_TRUE(title && title->visible()) << name << " shown without its title";
            EXPECT_FALSE(item->buttonTittle().empty()) << name;
        }
        std::sort(shownButtons.begin(), shownButtons.end(), std::greater<>());
        std::vector<std::string> names;
        for (const auto& [y, name] : shownButtons) names.push_back(name);
        EXPECT_EQ(names, c.shownTopDown);
        leaveTheRun();
    }
}

TEST_F(HudFixture, FinishMarksTheTrackAndSavesTheGhostOnce)
{
    runHud();
    hud->setIsUserControlsEnabled(true);
    hud->setIsGameTimerRunning(true);
    hud->setLevelTimeDuration(42.5);
    hud->showPlayNextLevel();
    EXPECT_TRUE(hud->isShowingPlayNextLevel());
    EXPECT_FALSE(hud->isUserControlsEnabled());
    EXPECT_FALSE(hud->raceTimerAtlas()->visible());
    EXPECT_FALSE(hud->pauseButton()->visible());
    EXPECT_FLOAT_EQ(hud->placeTime(0), 42.5f);
    EXPECT_EQ(hud->pauseMenuItem("variable")->buttonTittle(), "Next Track");
    EXPECT_EQ(app->levelProgress()->getHighestLevelAvailableForTerrain(0), 1u) << "track 0 done";
    SoundMenuItem* ghost = hud->pauseMenuItem("Save Ghost");
    ASSERT_TRUE(shown("Save Ghost"));
    hud->pauseMenuCallback(ghost);
    EXPECT_EQ(hud->ghostSaves, 1);
    EXPECT_FALSE(shown("Save Ghost"));
    hud->pauseButtonPressedCallback(nullptr);
    EXPECT_FALSE(shown("Save Ghost")) << "hidden for the rest of this HUD";
    EXPECT_EQ(hud->pauseMenuItem("variable")->buttonTittle(), "Next Track");
    app->pauseGamePlay(false);
}

// Shipped track: saved once on leaving, also when the scene was covered and
// re-entered on the way; custom track: 5 s after the finish; failed: never.
TEST_F(HudFixture, RivalSave)
{
    runHud();
    hud->setIsUserControlsEnabled(true);
    hud->showPlayNextLevel();
    EXPECT_EQ(hud->rivalSaves, 0);
    hud->onExit();  // options pushed over the race
    hud->onEnter();  // and back
    EXPECT_EQ(hud->rivalSaves, 1);
    hud->onExit();  // menu
    EXPECT_EQ(hud->rivalSaves, 1);
    hud->onEnter();

    SelectLevelNode::setTerrain(3);
    hud = nullptr;
    runHud();
    hud->setIsUserControlsEnabled(true);
    hud->showPlayNextLevel();
    host::RunLoop& loop = host::RunLoop::main();
    frames(int(4.9 / director()->animationInterval()));
    EXPECT_EQ(hud->rivalSaves, 0);
    frames(int(0.3 / director()->animationInterval()) + 1);
    EXPECT_EQ(hud->rivalSaves, 1) << loop.now();

    SelectLevelNode::setTerrain(0);
    hud = nullptr;
    runHud();
    hud->showTryAgain();
    hud->onExit();
    EXPECT_EQ(hud->rivalSaves, 0);
    hud->onEnter();
}

TEST_F(HudFixture, PauseAndContinueAndThePeersMessages)
{
    runHud(true, false);
    hud->pauseButtonPressedCallback(nullptr);
    EXPECT_TRUE(app->isPaused());
    EXPECT_FALSE(hud->pauseButton()->visible());
    EXPECT_EQ(hud->pauseMenuItem("variable")->buttonTittle(), "Continue");
    EXPECT_DOUBLE_EQ(director()->animationInterval(), 0.1);
    hud->pauseMenuCallback(hud->pauseMenuItem("variable"));
    EXPECT_FALSE(app->isPaused());
    EXPECT_TRUE(hud->pauseButton()->visible());
    EXPECT_NEAR(director()->animationInterval(), 1.0 / 60, 1e-9);
    EXPECT_EQ(hud->pauseSends, (std::vector<bool>{true, false, false})) << "continue sends resume twice";

    // The remote side pauses and resumes this side. Its pause shows the
    // menu without the pause button, as every pause does ("Continue" resumes
    // both sides).
    hud->peerPlayerRequestingSetPauseGame(true);
    EXPECT_TRUE(app->isPaused());
    EXPECT_TRUE(shown("Menu"));
    EXPECT_FALSE(hud->pauseButton()->visible());
    hud->peerPlayerRequestingSetPauseGame(true);
    EXPECT_TRUE(app->isPaused());
    hud->peerPlayerRequestingSetPauseGame(false);
    EXPECT_FALSE(app->isPaused());
    EXPECT_FALSE(shown("Menu"));
    EXPECT_TRUE(hud->pauseButton()->visible());

    // Paused from outside the HUD (the game coming back active, the
    // leaderboard's board closed over the race): the same.
    app->pauseGamePlay(true);
    EXPECT_TRUE(shown("Menu"));
    EXPECT_FALSE(hud->pauseButton()->visible());
    hud->pauseMenuCallback(hud->pauseMenuItem("variable"));
    EXPECT_FALSE(app->isPaused());
    EXPECT_TRUE(hud->pauseButton()->visible());

    // After the remote player's crash no pause reaches the other side, and
    // none from it is heard.
    hud->setIsPlayer2Crashed(true);
    hud->pauseSends.clear();
    hud->pauseButtonPressedCallback(nullptr);
    hud->pauseMenuCallback(hud->pauseMenuItem("variable"));
    EXPECT_TRUE(hud->pauseSends.empty());
    hud->peerPlayerRequestingSetPauseGame(true);
    EXPECT_FALSE(app->isPaused());
}

// A run's end is final. Whatever comes after a finish, a failed run or a
// time-out leaves how it ended and its menu as they were: the clock running
// on (a count-down reaching 0 long after the finish), the other player's
// pause, resume, crash, start or finish, a late crash of the player's own
// bike, the bike rolling over the line, the game coming back active, the
// options screen coming back.
// Alone and in a two-player race, on either clock, frame by frame.
TEST_F(HudFixture, NothingAfterTheEndOfARunChangesItsEndOrItsMenu)
{
    constexpr float kFrame = 1.0f / 60;
    // What the player sees of the run's end.
    const auto endView = [this] {
        std::ostringstream s;
        s << "finished " << hud->isShowingPlayNextLevel() << ", failed " << hud->isLevelFailed() << ", controls "
          << hud->isUserControlsEnabled() << ", pads answer " << hud->padsAnswer() << ", menu "
          << hud->isMenuShowing() << ", clock running " << hud->isGameTimerRunning() << ", clock \""
          << hud->raceTimerAtlas()->string() << "\" shown " << hud->raceTimerAtlas()->visible()
          << ", pause button " << hud->pauseButton()->visible() << ", speedometer "
          << hud->feedbackObject("speedometer-analog")->sprite()->visible() << ", buttons:";
        for (const char* name : {"Menu", "Restart", "Options", "Plexa", "variable", "Save Ghost"})
            if (shown(name)) s << " " << name;
        s << ", variable reads \"" << hud->pauseMenuItem("variable")->buttonTittle() << "\"";
        return s.str();
    };
    const auto run = [this](double seconds) {
        for (int i = 0; i < int(std::lround(seconds / kFrame)); ++i) hud->update(kFrame);
    };
    enum class End { Finished, Failed, TimedOut };
    struct Ending {
        const char* what;
        bool countsDown;  // from 3 s
        End end;
    };
    const Ending endings[] = {
        {"finished, counting up", false, End::Finished},
        {"failed, counting up", false, End::Failed},
        {"finished with 2 s left", true, End::Finished},
        {"failed with 2 s left", true, End::Failed},
        {"timed out", true, End::TimedOut},
    };
    struct Late {
        const char* what;
        std::function<void()> happen;
        const char* boardGains = nullptr;  // a finish, which still takes its place on the board
    };
    const Late lates[] = {
        {"the clock runs on past any count-down's 0", [&] { run(10); }},
        {"the other player pauses", [&] { hud->peerPlayerRequestingSetPauseGame(true); }},
        {"the other player pauses and resumes",
         [&] {
             hud->peerPlayerRequestingSetPauseGame(true);
             run(1);
             hud->peerPlayerRequestingSetPauseGame(false);
         }},
        {"the other player resumes", [&] { hud->peerPlayerRequestingSetPauseGame(false); }},
        {"the other player crashes, then pauses and resumes",
         [&] {
             hud->setIsPlayer2Crashed(true);
             hud->peerPlayerRequestingSetPauseGame(true);
             hud->peerPlayerRequestingSetPauseGame(false);
         }},
        // What the last start light does.
        {"the other player's start",
         [&] {
             hud->setIsUserControlsEnabled(true);
             hud->setIsGameTimerRunning(true);
             run(10);
         }},
        {"the other player finishes", [&] { hud->updateScoreBoardWithTime(1.5f, "Other"); }, "Other"},
        {"a late crash", [&] { hud->showTryAgain(); }},
        {"the bike rolls over the line", [&] { hud->showPlayNextLevel(); }},
        {"the game loses the focus and comes back",
         [&] {
             app->setIsPlaying(true);
             app->applicationWillResignActive();
             app->applicationDidBecomeActive();
             app->setIsPlaying(false);
         }},
        // What the race scene's return from the options screen does.
        {"the options screen comes back",
         [&] {
             hud->onExit();
             hud->onEnter();
             app->pauseGamePlay(true);
         }},
        {"the options screen comes back to the other player's resume",
         [&] {
             hud->onExit();
             hud->onEnter();
             app->pauseGamePlay(true);
             hud->peerPlayerRequestingSetPauseGame(false);
         }},
    };
    for (const bool twoPlayers : {false, true}) {
        for (const Ending& e : endings) {
            PlistDictionary* timer = app->hudConfig()->dictionaryForKey("timer");
            timer->setBool(e.countsDown, "countsDown");
            timer->setReal(3, "countDownFrom");
            for (const Late& late : lates) {
                SCOPED_TRACE(std::string(twoPlayers ? "two players, " : "alone, ") + e.what + ", then " + late.what);
                hud = nullptr;
                runHud(twoPlayers, false);
                ASSERT_EQ(hud->raceTimerCountsDown(), e.countsDown);
                hud->setIsUserControlsEnabled(true);
                hud->setIsGameTimerRunning(true);
                run(1);
                if (e.end == End::Finished) hud->showPlayNextLevel();
                if (e.end == End::Failed) hud->showTryAgain();
                if (e.end == End::TimedOut) run(2.5);
                ASSERT_TRUE(hud->isShowingPlayNextLevel() || hud->isLevelFailed());
                ASSERT_EQ(hud->isShowingPlayNextLevel(), e.end == End::Finished);
                const std::string ended = endView();
                const std::vector<ALuint> sounding = playingSources();
                const float time = hud->placeTime(0);

                late.happen();
                EXPECT_EQ(endView(), ended);
                // A return from elsewhere, which pauses a race under way, leaves
                // an ended one going: its rivals ride on to the board.
                EXPECT_FALSE(app->isPaused());
                EXPECT_EQ(startedSince(sounding), 0) << "a drum roll or other sound";
                if (e.end == End::TimedOut) {
                    EXPECT_FALSE(sounding.empty()) << "the time-out's drum roll is heard";
                }
                if (e.end == End::Finished) {
                    EXPECT_EQ(hud->placeTime(0), time) << "the player's place";
                }
                bool onTheBoard = false;
                for (int place = 0; place < 5; ++place)
                    onTheBoard = onTheBoard || (late.boardGains && hud->placeName(place) == late.boardGains);
                EXPECT_EQ(onTheBoard, late.boardGains != nullptr);
                leaveTheRun();
            }
        }
    }
}

// ---- The race scene of track "0_0".

class RaceSceneTest : public HudFixture {
protected:
    GameHUD* race()
    {
        scene = GameNode::scene();
        if (!scene) return nullptr;
        director()->replaceScene(scene);
        frames(2);
        return app->getGameHudPtr();
    }
    host::PixelImage window()
    {
        host::PixelImage image;
        EXPECT_TRUE(host::GLDisplay::shared()->readWindow(image));
        return image;
    }
    // How many pixels of a GL-point box differ between two pictures.
    static int changed(const host::PixelImage& a, const host::PixelImage& b, CGRect box)
    {
        int n = 0;
        for (int y = int(box.origin.y); y < int(box.origin.y + box.size.height); ++y)
            for (int x = int(box.origin.x); x < int(box.origin.x + box.size.width); ++x)
                if (a.pixel(x, 319 - y) != b.pixel(x, 319 - y)) ++n;
        return n;
    }
    // A menu button's box in the HUD's points (each sits alone in a menu).
    static CGRect buttonBox(SoundMenuItem* item)
    {
        const CGRect b = item->boundingBox();
        const CGPoint at = item->parent()->position();
        return CGRectMake(at.x + b.origin.x, at.y + b.origin.y, b.size.width, b.size.height);
    }
    void keep(const char* name)
    {
        const char* dir = std::getenv("SKARVEL_KEEP_TEST_IMAGES");
        const std::string path = std::string(dir ? dir : ::testing::TempDir()) + "/" + name;
        EXPECT_TRUE(host::GLDisplay::shared()->screenshot(path));
        if (!dir) std::filesystem::remove(path);
    }
};

TEST_F(RaceSceneTest, TheLightsStartTheClockAndThePads)
{
    GameHUD* h = race();
    ASSERT_NE(h, nullptr);
    PlistDictionary* throttle = h->userControls()->dictionaryForKey("throttle");
    ASSERT_NE(throttle, nullptr);
    touch(host::TouchPhase::Began, 400, 50);
    frames(30);
    EXPECT_FALSE(throttle->boolForKey("touchDown")) << "before the last light";
    EXPECT_EQ(h->raceTimerAtlas()->string(), "0.00");
    EXPECT_FALSE(h->isGameTimerRunning());
    // 0.05 + 1.5 + three steps of one second: the last light.
    frames(int(4.6 / director()->animationInterval()));
    ASSERT_TRUE(h->isGameTimerRunning());
    EXPECT_EQ(h->startSignalCount(), 5);
    EXPECT_TRUE(throttle->boolForKey("touchDown")) << "held through the lights";
    touch(host::TouchPhase::Ended, 400, 50);
    const double startedAt = h->levelTimeDuration();
    frames(int(2.0 / director()->animationInterval()));
    EXPECT_NEAR(h->levelTimeDuration() - startedAt, 2.0, 0.05);

    // The clock, the pause button and the hints are drawn where configured.
    h->setLevelTimeDuration(2.0);
    frames(1);
    h->setIsGameTimerRunning(false);
    frames(1);
    const host::PixelImage with = window();
    keep("race-hud.png");
    h->raceTimerAtlas()->setVisible(false);
    h->pauseButton()->setVisible(false);
    frames(1);
    const host::PixelImage without = window();
    PlistDictionary* timer = app->hudConfig()->dictionaryForKey("timer");
    const float clockX = timer->floatForKey("x"), clockY = timer->floatForKey("y");
    EXPECT_GT(changed(with, without, CGRectMake(clockX - 30, clockY - 10, 60, 20)), 40) << "the clock where configured";
    EXPECT_GT(changed(with, without, CGRectMake(14, 278, 28, 28)), 40) << "the pause button at (28, 292)";
    AnimatedObject* dial = h->feedbackObject("speedometer-analog");
    ASSERT_TRUE(dial && dial->sprite());
    dial->sprite()->setVisible(false);
    frames(1);
    const CGPoint dialAt = dial->sprite()->parent()->convertToWorldSpace(dial->sprite()->position());
    const float dialX = dialAt.x, dialY = dialAt.y;
    EXPECT_GT(changed(without, window(), CGRectMake(dialX - 20, dialY - 20, 40, 40)), 40) << "the speedometer where configured";
    h->raceTimerAtlas()->setVisible(true);
    h->pauseButton()->setVisible(true);
    dial->sprite()->setVisible(true);
}

// A pad read once a frame keeps a press until a frame has read it: a tap on
// the throttle or the brake that begins and ends between two frames drives
// or brakes the bike for one frame, as the shortest hold does.
TEST_F(RaceSceneTest, APedalTapShorterThanAFrameActsForOneFrame)
{
    GameHUD* h = race();
    ASSERT_NE(h, nullptr);
    frames(int(4.7 / director()->animationInterval()));
    ASSERT_TRUE(h->isUserControlsEnabled());
    VehicleLayer* bike = VehicleLayer::playerVehicle(app->getGameNodePtr());
    ASSERT_NE(bike, nullptr);
    struct Case {
        const char* pad;
        float x, y;
        std::function<bool(VehicleLayer*)> acting;
    };
    const Case cases[] = {
        {"throttle", 400, 50, [](VehicleLayer* v) { return v->gasPedalValue() > 0; }},
        {"footBreak", 90, 50, [](VehicleLayer* v) { return v->isBreaking(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pad);
        frames(2);
        ASSERT_FALSE(c.acting(bike));
        touch(host::TouchPhase::Began, c.x, c.y);
        touch(host::TouchPhase::Ended, c.x, c.y);
        EXPECT_FALSE(h->userControls()->dictionaryForKey(c.pad)->boolForKey("touchDown"));
        frames(1);
        EXPECT_TRUE(c.acting(bike)) << "the tap was lost";
        frames(1);
        EXPECT_FALSE(c.acting(bike)) << "one tap acted for two frames";
    }
}

TEST_F(RaceSceneTest, AClickOnThePauseButtonPausesAndContinueResumes)
{
    GameHUD* h = race();
    ASSERT_NE(h, nullptr);
    frames(int(4.7 / director()->animationInterval()));
    touch(host::TouchPhase::Began, 28, 292);
    touch(host::TouchPhase::Ended, 28, 292);
    frames(1);
    ASSERT_TRUE(app->isPaused());
    EXPECT_DOUBLE_EQ(director()->animationInterval(), 0.1);
    EXPECT_TRUE(SimpleAudioEngine::sharedEngine()->mute());
    SoundMenuItem* variable = h->pauseMenuItem("variable");
    ASSERT_TRUE(variable && variable->visible());
    EXPECT_EQ(variable->buttonTittle(), "Continue");
    frames(2);
    keep("race-pause-menu.png");
    const CGPoint at = variable->parent()->position();
    touch(host::TouchPhase::Began, at.x, at.y);
    touch(host::TouchPhase::Ended, at.x, at.y);
    frames(1);
    EXPECT_FALSE(app->isPaused());
    EXPECT_NEAR(director()->animationInterval(), 1.0 / 60, 1e-9);
    EXPECT_TRUE(h->pauseButton()->visible());
    EXPECT_FALSE(variable->visible());
}

// "Save Ghost" says "Ghost Updated" only when the ghost's file was written:
// into a documents folder nothing can be written into it says the ghost was
// not saved. The answer takes the button's place in the menu's column.
TEST_F(RaceSceneTest, TheFinishMenuOffersTheNextTrackAndSavesTheGhost)
{
    struct Case {
        const char* what;
        bool writable;
        const char* answer;
    };
    for (const Case& c : {Case{"a writable documents folder", true, "Ghost Updated"},
                          Case{"a documents folder that cannot be written", false, "Ghost Not Saved"}}) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(doc("ghost_0_0_0"));
        GameHUD* h = race();
        ASSERT_NE(h, nullptr);
        frames(int(4.7 / director()->animationInterval()));
        frames(int(1.0 / director()->animationInterval()));
        const float finishTime = float(h->levelTimeDuration());
        ASSERT_GT(finishTime, 1.0f);
        h->showPlayNextLevel();
        frames(2);
        EXPECT_FALSE(h->isUserControlsEnabled());
        EXPECT_FALSE(h->raceTimerAtlas()->visible());
        EXPECT_EQ(h->placeTime(0), finishTime) << "the board holds the player's time";
        EXPECT_EQ(app->levelProgress()->getHighestLevelAvailableForTerrain(0), 1u);
        SoundMenuItem* variable = h->pauseMenuItem("variable");
        ASSERT_TRUE(variable && variable->visible());
        EXPECT_EQ(variable->buttonTittle(), "Next Track");
        if (c.writable) keep("race-finish-menu.png");
        SoundMenuItem* ghost = h->pauseMenuItem("Save Ghost");
        ASSERT_TRUE(ghost && ghost->visible());
        const CGRect button = buttonBox(ghost);
        // A plain file where the folder would be: nothing can be made in it,
        // whoever runs the test (root writes into a read-only folder).
        if (!c.writable) {
            gametest::writeAll(doc("plain-file"), {1});
            host::setDocumentsPath(doc("plain-file") + "/documents");
        }
        const CGPoint at = ghost->parent()->position();
        touch(host::TouchPhase::Began, at.x, at.y);
        touch(host::TouchPhase::Ended, at.x, at.y);
        frames(1);
        host::setDocumentsPath(docs);
        EXPECT_TRUE(h->isGhostDataSaved());
        EXPECT_FALSE(ghost->visible());
        EXPECT_EQ(std::filesystem::exists(doc("ghost_0_0_0")), c.writable);
        CCLabelBMFont* answer = h->ghostSaveLabel();
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->string(), c.answer);
        EXPECT_TRUE(answer->visible());
        // Where the button was, inside the window, clear of the other buttons.
        const CGRect box = answer->boundingBox();
        EXPECT_TRUE(CGRectContainsPoint(button, CGPointMake(CGRectGetMidX(box), CGRectGetMidY(box))));
        EXPECT_TRUE(box.origin.x >= 0 && box.origin.y >= 0 && CGRectGetMaxX(box) <= 480 && CGRectGetMaxY(box) <= 320);
        for (const char* name : {"Menu", "Restart", "Options", "Plexa", "variable"}) {
            SoundMenuItem* other = h->pauseMenuItem(name);
            ASSERT_NE(other, nullptr) << name;
            EXPECT_FALSE(CGRectIntersectsRect(box, buttonBox(other))) << name;
        }
        keep(c.writable ? "race-ghost-updated.png" : "race-ghost-not-saved.png");
        if (app->isPaused()) app->pauseGamePlay(false);
        scene->cleanup();
        director()->replaceScene(CCScene::node<CCScene>());
        frames(2);
        scene = nullptr;
        ReleasePool::drain();
    }
}

// Nothing of the HUD lies over the clock or the menu: the clock, even at
// six digits, beside the mini-map; the touch hints and the mini-map away
// while a menu shows and back after it as they were.
TEST_F(RaceSceneTest, TheClockAndTheMenuAreLeftUncovered)
{
    GameHUD* h = race();
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->gpsMap(), nullptr);
    frames(int(4.7 / director()->animationInterval()));
    h->setLevelTimeDuration(888.8);
    frames(1);
    ASSERT_EQ(h->raceTimerAtlas()->string().size(), 6u);
    const CGRect clock = h->raceTimerAtlas()->boundingBox();
    CGRect map = h->gpsMap()->boundingBox();
    map.origin.x -= 4;   // the frame's edge
    map.size.width += 8;
    EXPECT_FALSE(CGRectIntersectsRect(clock, map));
    EXPECT_FALSE(CGRectIntersectsRect(clock, h->pauseButton()->boundingBox()));
    // The track's signs stand high on the screen as the bike passes them:
    // the map and the dial keep to the bottom band, clear of each other
    // (at the top they hid "Welcome!" and "Finish, 600 m to go").
    CCSprite* dial = h->feedbackObject("speedometer-analog")->sprite();
    ASSERT_NE(dial, nullptr);
    const CGRect dialBox = dial->boundingBox();
    EXPECT_LE(CGRectGetMaxY(map), 100.0f);
    EXPECT_LE(CGRectGetMaxY(dialBox), 100.0f);
    EXPECT_FALSE(CGRectIntersectsRect(map, dialBox));

    CCSprite* tilt = h->feedbackObject("tiltToBalanceTruck")->sprite();
    ASSERT_NE(tilt, nullptr);
    auto hintsShown = [h] {
        int n = 0;
        for (const char* name : {"forwardPad", "breakAndReversePad", "tiltToBalanceTruck"})
            n += h->feedbackObject(name)->sprite()->visible();
        return n;
    };
    // Paused before the first touch: the hints go while the menu is up and
    // come back after it; the map stays hidden until the first touch.
    ASSERT_EQ(hintsShown(), 3);
    h->pauseButtonPressedCallback(nullptr);
    frames(1);
    ASSERT_TRUE(h->pauseMenuItem("Options")->visible());
    EXPECT_EQ(hintsShown(), 0);
    EXPECT_FALSE(h->gpsMap()->visible());
    h->pauseMenuCallback(h->pauseMenuItem("variable"));
    frames(1);
    EXPECT_EQ(hintsShown(), 3);
    EXPECT_FALSE(h->gpsMap()->visible());

    // After the first touch the hints are gone for good and the map shows,
    // but not over the finish menu.
    touch(host::TouchPhase::Began, 400, 50);
    frames(2);
    touch(host::TouchPhase::Ended, 400, 50);
    frames(1);
    EXPECT_TRUE(h->gpsMap()->visible());
    h->showPlayNextLevel();
    frames(2);
    ASSERT_TRUE(h->pauseMenuItem("Menu")->visible());
    EXPECT_EQ(hintsShown(), 0);
    EXPECT_FALSE(h->gpsMap()->visible());
    keep("race-finish-menu-uncovered.png");
}

// The clock, the mini-map and the speedometer read the same over any
// ground: their plates are opaque (drawn once over white and once over
// black, the pixels inside them do not change), and the needle stands out
// from the dial's face at the phone's size.
TEST_F(RaceSceneTest, TheClockMapAndDialReadOverAnyGround)
{
    GameHUD* h = race();
    ASSERT_NE(h, nullptr);
    frames(int(4.7 / director()->animationInterval()));
    touch(host::TouchPhase::Began, 240, 200);
    frames(1);
    touch(host::TouchPhase::Ended, 240, 200);
    h->setLevelTimeDuration(888.88);
    frames(1);
    h->setIsGameTimerRunning(false);
    frames(1);
    ASSERT_EQ(h->raceTimerAtlas()->string().size(), 6u);
    ASSERT_TRUE(h->gpsMap() && h->gpsMap()->visible());
    CCLayerColor* under = CCLayerColor::layerWithColor<CCLayerColor>(ccc4(255, 255, 255, 255));
    ASSERT_NE(under, nullptr);
    scene->addChild(under, 0);  // over the race, under the HUD
    frames(1);
    const host::PixelImage overWhite = window();
    keep("race-hud-over-white.png");
    under->setColor(ccc3(0, 0, 0));
    frames(1);
    const host::PixelImage overBlack = window();
    keep("race-hud-over-black.png");
    const auto sameShare = [&](CGRect box) {
        const int n = int(box.size.width) * int(box.size.height);
        return n > 0 ? 1.0 - double(changed(overWhite, overBlack, box)) / n : 0.0;
    };
    const auto inset = [](CGRect r, float by) {
        return CGRectMake(r.origin.x + by, r.origin.y + by, r.size.width - 2 * by, r.size.height - 2 * by);
    };
    EXPECT_GE(sameShare(inset(h->raceTimerAtlas()->boundingBox(), 1)), 0.98) << "the clock's backing";
    EXPECT_GE(sameShare(inset(h->gpsMap()->boundingBox(), 8)), 0.98) << "the mini-map's plate";
    AnimatedObject* dial = h->feedbackObject("speedometer-analog");
    ASSERT_TRUE(dial && dial->sprite());
    const CGRect dialBox = dial->sprite()->boundingBox();
    const CGPoint dialCentre = dial->sprite()->parent()->convertToWorldSpace(
        CGPointMake(CGRectGetMidX(dialBox), CGRectGetMidY(dialBox)));
    EXPECT_GE(sameShare(CGRectMake(dialCentre.x - 20, dialCentre.y - 20, 40, 40)), 0.98) << "the dial's face";

    // Across the needle, halfway along it: a run of pixels far brighter or
    // darker than the face on either side, a few pixels wide.
    TolvaneSprite* needle = dial->childObject("speedometerNeedle");
    ASSERT_NE(needle, nullptr);
    const CGSize n = needle->contentSize();
    const CGPoint foot = needle->convertToWorldSpace(CGPointMake(n.width / 2, n.height * 0.1f));
    const CGPoint mid = needle->convertToWorldSpace(CGPointMake(n.width / 2, n.height * 0.5f));
    const float len = std::hypot(mid.x - foot.x, mid.y - foot.y);
    ASSERT_GT(len, 5.0f);
    const CGPoint across = CGPointMake(-(mid.y - foot.y) / len, (mid.x - foot.x) / len);
    const auto luma = [&](float x, float y) {
        const uint32_t p = overBlack.pixel(int(std::lround(x)), 319 - int(std::lround(y)));
        return 0.2126 * (p >> 24) + 0.7152 * ((p >> 16) & 255) + 0.0722 * ((p >> 8) & 255);
    };
    const double face = (luma(mid.x + across.x * 9, mid.y + across.y * 9) +
                         luma(mid.x - across.x * 9, mid.y - across.y * 9)) / 2;
    int standingOut = 0;
    for (int t = -6; t <= 6; ++t)
        standingOut += std::abs(luma(mid.x + across.x * t, mid.y + across.y * t) - face) >= 100;
    EXPECT_GE(standingOut, 3) << "needle pixels that stand out from the face (" << face << ")";
}

TEST_F(RaceSceneTest, ImagesLoadedFadesIntoAFreshRace)
{
    GameHUD* h = race();
    ASSERT_NE(h, nullptr);
    GameNode* before = app->getGameNodePtr();
    RefPtr<CCScene> old = director()->runningScene();
    h->imagesLoaded(0);
    frames(1);
    EXPECT_NE(dynamic_cast<CCTransitionFade*>(director()->runningScene()), nullptr) << "fading";
    frames(int(0.6 / director()->animationInterval()));
    CCScene* now = director()->runningScene();
    EXPECT_EQ(dynamic_cast<CCTransitionFade*>(now), nullptr) << "the fade is over after 0.5 s";
    EXPECT_NE(now, old.get());
    EXPECT_NE(app->getGameNodePtr(), nullptr);
    EXPECT_NE(app->getGameNodePtr(), before) << "a new race";
    scene = now;
}

TEST_F(RaceSceneTest, AnAlertTakesTheTouchesAndKeysMeantForThePads)
{
    GameHUD* h = race();
    ASSERT_NE(h, nullptr);
    frames(int(4.7 / director()->animationInterval()));
    PlistDictionary* throttle = h->userControls()->dictionaryForKey("throttle");
    host::AlertView* alert = host::AlertView::alertWithTitle("Wait", "", nullptr, "OK", {});
    alert->show();
    frames(1);
    touch(host::TouchPhase::Began, 400, 50);
    EXPECT_FALSE(throttle->boolForKey("touchDown"));
    touch(host::TouchPhase::Ended, 400, 50);
    EXPECT_TRUE(host::holdPad("throttle", true));
    EXPECT_FALSE(throttle->boolForKey("touchDown"));
    host::holdPad("throttle", false);
    alert->clickButtonAtIndex(0);
    frames(2);
    host::holdPad("throttle", true);
    EXPECT_TRUE(throttle->boolForKey("touchDown")) << "the pads answer again once the alert is gone";
    host::holdPad("throttle", false);
    host::AlertView::reset();
}

TEST_F(RaceSceneTest, KeysAndAControllerPressThePadsAsAFingerWould)
{
    GameHUD* h = race();
    ASSERT_NE(h, nullptr);
    frames(int(4.7 / director()->animationInterval()));
    ASSERT_TRUE(h->isUserControlsEnabled());
    PlistDictionary* throttle = h->userControls()->dictionaryForKey("throttle");
    PlistDictionary* brake = h->userControls()->dictionaryForKey("footBreak");
    auto key = [](SDL_Scancode code, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = code;
        SDL_PushEvent(&e);
        host::RunLoop::main().runOnce(0);
    };
    key(SDL_SCANCODE_UP, true);
    EXPECT_TRUE(throttle->boolForKey("touchDown"));
    EXPECT_FALSE(brake->boolForKey("touchDown"));
    key(SDL_SCANCODE_DOWN, true);
    EXPECT_TRUE(brake->boolForKey("touchDown"));
    key(SDL_SCANCODE_UP, false);
    key(SDL_SCANCODE_DOWN, false);
    EXPECT_FALSE(throttle->boolForKey("touchDown"));
    EXPECT_FALSE(brake->boolForKey("touchDown"));
    EXPECT_FALSE(host::holdPad("nothing", true));
    key(SDL_SCANCODE_ESCAPE, true);
    key(SDL_SCANCODE_ESCAPE, false);
    EXPECT_TRUE(app->isPaused()) << "Escape taps the pause button";
    h->pauseMenuCallback(h->pauseMenuItem("variable"));
    ASSERT_FALSE(app->isPaused());
    frames(1);  // the pause button acts on one tap a frame

    // A controller plugged in mid-race.
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    host::RunLoop::main().runOnce(0);
    SDL_Joystick* stick = SDL_JoystickOpen(index);
    ASSERT_NE(stick, nullptr);
    auto axis = [stick](int which, Sint16 value) {
        SDL_JoystickSetVirtualAxis(stick, which, value);
        host::RunLoop::main().runOnce(0);
    };
    auto button = [stick](int which, bool down) {
        SDL_JoystickSetVirtualButton(stick, which, down ? 1 : 0);
        host::RunLoop::main().runOnce(0);
    };
    axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 30000);
    EXPECT_TRUE(throttle->boolForKey("touchDown")) << "right trigger";
    button(SDL_CONTROLLER_BUTTON_A, true);
    axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);  // a trigger at rest
    EXPECT_TRUE(throttle->boolForKey("touchDown")) << "A still holds it";
    button(SDL_CONTROLLER_BUTTON_A, false);
    EXPECT_FALSE(throttle->boolForKey("touchDown"));
    axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 30000);
    EXPECT_TRUE(brake->boolForKey("touchDown")) << "left trigger";
    axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    button(SDL_CONTROLLER_BUTTON_B, true);
    EXPECT_TRUE(brake->boolForKey("touchDown")) << "B";
    button(SDL_CONTROLLER_BUTTON_B, false);
    axis(SDL_CONTROLLER_AXIS_LEFTX, -30000);
    EXPECT_TRUE(host::isKeyDown(host::Key::Left));
    axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    EXPECT_FALSE(host::isKeyDown(host::Key::Left));
    button(SDL_CONTROLLER_BUTTON_START, true);
    button(SDL_CONTROLLER_BUTTON_START, false);
    EXPECT_TRUE(app->isPaused()) << "Start taps the pause button";
    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(index);
    host::RunLoop::main().runOnce(0);
    h->pauseMenuCallback(h->pauseMenuItem("variable"));
}

// The achievement banner lies clear of the pause button and of the clock at
// its widest, inside the window, at each size the game opens at.
class RaceHudLayout : public RaceSceneTest, public testing::WithParamInterface<std::pair<int, int>> {
protected:
    RaceHudLayout()
    {
        windowWidth = GetParam().first;
        windowHeight = GetParam().second;
    }
};

TEST_P(RaceHudLayout, TheAchievementBannerLeavesThePauseButtonAndTheClockUncovered)
{
    GameHUD* h = race();
    ASSERT_NE(h, nullptr);
    frames(int(4.7 / director()->animationInterval()));
    h->setLevelTimeDuration(888.8);
    frames(1);
    ASSERT_EQ(h->raceTimerAtlas()->string().size(), 6u);
    // The banner's window pixels as GL points (origin bottom left).
    const float scale = host::Overlay::scale();
    const CGSize window = host::Overlay::windowSize();
    const CGRect pixels =
        host::LeaderboardService::bannerRectInWindow(window, host::Overlay::panelScale(scale));
    const CGRect banner = CGRectMake(pixels.origin.x / scale, (window.height - CGRectGetMaxY(pixels)) / scale,
                                     pixels.size.width / scale, pixels.size.height / scale);
    const CGSize points = director()->winSize();
    EXPECT_GE(banner.origin.x, 0);
    EXPECT_GE(banner.origin.y, 0);
    EXPECT_LE(CGRectGetMaxX(banner), points.width + 0.5f);
    EXPECT_LE(CGRectGetMaxY(banner), points.height + 0.5f);
    EXPECT_GT(banner.size.width, points.width / 3) << "room for its text";
    const CGRect clock = h->raceTimerAtlas()->boundingBox();
    const CGRect pause = h->pauseButton()->boundingBox();
    EXPECT_FALSE(CGRectIntersectsRect(banner, clock));
    EXPECT_FALSE(CGRectIntersectsRect(banner, pause));
}

// A node's box in the window's GL points.
CGRect windowBox(CCNode* node)
{
    const CGRect b = node->boundingBox();
    CCNode* parent = node->parent();
    if (!parent) return b;
    const CGPoint lo = parent->convertToWorldSpace(b.origin);
    const CGPoint hi = parent->convertToWorldSpace(CGPointMake(CGRectGetMaxX(b), CGRectGetMaxY(b)));
    return CGRectMake(lo.x, lo.y, hi.x - lo.x, hi.y - lo.y);
}

CGRect padBox(PlistDictionary* pad)
{
    return CGRectMake(pad->floatForKey("origin_x"), pad->floatForKey("origin_y"), pad->floatForKey("width"),
                      pad->floatForKey("height"));
}

// With either slider chosen ("Up-Down" or "Slider"), the slider (its pad and
// its pictures) lies where a thumb holds it, clear of the riding line (the
// bike as the race rides, and the road ahead of it at its height, up to the
// window's right edge), of the pads, the speedometer, the mini-map, the pause
// button and the clock, inside the window, its pictures over its pad. (The
// vertical one stood in the window's middle, over the bike; the horizontal
// one covered the lower half of the mini-map and the pads' inner edges.)
TEST_P(RaceHudLayout, TheRiderSlidersLeaveTheRidingLineAndTheHudUncovered)
{
    struct Picture {
        const char* name;
        bool slides;  // the bar the thumb runs along, not the knob's ring
    };
    struct Choice {
        const char* title;  // on the options screen
        int controlPadType;
        const char* pad;
        const char* otherPad;
        bool vertical;
        std::vector<Picture> pictures;
    };
    const Choice choices[] = {
        {"Up-Down", 2, "verticalRiderPositionSlider", "horizontalRiderPositionSlider", true,
         {{"verticalRiderPositionSliderAnimatedCharacter", true}}},
        {"Slider", 1, "horizontalRiderPositionSlider", "verticalRiderPositionSlider", false,
         {{"horizontalRiderPositionSliderAnimatedCharacter", true},
          {"horizontalRiderPositionSliderAnimatedCharacterRing", false}}},
    };
    for (const Choice& choice : choices) {
        SCOPED_TRACE(choice.title);
        app->setControlPadType(choice.controlPadType);
        GameHUD* h = race();
        ASSERT_NE(h, nullptr);
        VehicleLayer* bike = VehicleLayer::playerVehicle(app->getGameNodePtr());
        ASSERT_TRUE(bike && bike->vehicleBatch());
        frames(int(4.7 / director()->animationInterval()));
        ASSERT_TRUE(host::holdPad("throttle", true));
        frames(int(3.0 / director()->animationInterval()));  // the camera looks ahead of a fast bike
        h->setLevelTimeDuration(888.8);                       // the clock at its widest
        director()->pause();                                  // still frames: only what is hidden changes
        frames(1);
        const host::PixelImage with = window();
        bike->vehicleBatch()->setVisible(false);
        frames(1);
        const host::PixelImage without = window();
        bike->vehicleBatch()->setVisible(true);
        director()->resume();
        host::holdPad("throttle", false);

        // The bike's pixels, in GL points.
        const CGSize points = director()->winSize();
        const float scale = float(with.width) / points.width;
        int x0 = with.width, y0 = with.height, x1 = -1, y1 = -1;
        for (int y = 0; y < with.height; ++y)
            for (int x = 0; x < with.width; ++x)
                if (with.pixel(x, y) != without.pixel(x, y)) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
        ASSERT_GE(x1, x0) << "the bike is in view";
        const CGRect bikeBox = CGRectMake(x0 / scale, (with.height - 1 - y1) / scale, (x1 - x0 + 1) / scale,
                                          (y1 - y0 + 1) / scale);
        EXPECT_GT(bikeBox.size.width, points.width / 20) << "a bike, not a speck";
        const CGRect ridingLine =
            CGRectMake(bikeBox.origin.x, bikeBox.origin.y, points.width - bikeBox.origin.x, bikeBox.size.height);

        PlistDictionary* pads = h->userControls();
        ASSERT_NE(pads->dictionaryForKey(choice.pad), nullptr);
        EXPECT_EQ(pads->dictionaryForKey(choice.otherPad), nullptr);
        CGRect map = windowBox(h->gpsMap());
        map.origin.x -= 4 * tablet::scale();  // the frame's edge
        map.size.width += 8 * tablet::scale();
        const std::pair<const char*, CGRect> others[] = {
            {"the riding line", ridingLine},
            {"the throttle pad", padBox(pads->dictionaryForKey("throttle"))},
            {"the brake pad", padBox(pads->dictionaryForKey("footBreak"))},
            {"the speedometer", windowBox(h->feedbackObject("speedometer-analog")->sprite())},
            {"the mini-map", map},
            {"the pause button", windowBox(h->pauseButton())},
            {"the clock", windowBox(h->raceTimerAtlas())},
        };
        const CGRect pad = padBox(pads->dictionaryForKey(choice.pad));
        std::vector<std::tuple<std::string, CGRect, bool>> parts = {{"pad", pad, true}};
        for (const Picture& p : choice.pictures) {
            AnimatedObject* picture = h->feedbackObject(p.name);
            ASSERT_TRUE(picture && picture->sprite() && picture->sprite()->visible()) << p.name;
            const CGRect box = windowBox(picture->sprite());
            parts.emplace_back(p.name, box, p.slides);
            EXPECT_TRUE(box.origin.x >= pad.origin.x - 0.5f && box.origin.y >= pad.origin.y - 0.5f &&
                        CGRectGetMaxX(box) <= CGRectGetMaxX(pad) + 0.5f &&
                        CGRectGetMaxY(box) <= CGRectGetMaxY(pad) + 0.5f)
                << p.name << " lies over the pad the finger moves on";
        }
        for (const auto& [part, box, slides] : parts) {
            SCOPED_TRACE(part);
            EXPECT_GE(box.origin.x, 0);
            EXPECT_GE(box.origin.y, 0);
            EXPECT_LE(CGRectGetMaxX(box), points.width);
            EXPECT_LE(CGRectGetMaxY(box), points.height);
            if (slides) {
                EXPECT_GE(choice.vertical ? box.size.height : box.size.width, 80 * tablet::scale())
                    << "room for a thumb to slide";
            }
            for (const auto& [name, other] : others)
                EXPECT_FALSE(CGRectIntersectsRect(box, other))
                    << "covers " << name << ": " << box.origin.x << "," << box.origin.y << " " << box.size.width
                    << "x" << box.size.height << " against " << other.origin.x << "," << other.origin.y << " "
                    << other.size.width << "x" << other.size.height;
        }
        frames(1);
        keep((std::string("race-") + choice.title + "-" + std::to_string(GetParam().first) + ".png").c_str());
    }
}

// While a menu shows (the pause and the finish menu), the race's controls
// are away: nothing of the HUD's pictures draws over the menu's buttons (the
// sliders covered "Menu" and half of "Restart"), the slider and the pads
// take no touch, and the keys and a controller press no pad. All come back
// with the race.
TEST_P(RaceHudLayout, WhileAMenuShowsTheRacesControlsAreAway)
{
    struct Choice {
        const char* title;
        int controlPadType;
        const char* pad;
        std::vector<const char*> pictures;
    };
    const Choice choices[] = {
        {"Up-Down", 2, "verticalRiderPositionSlider", {"verticalRiderPositionSliderAnimatedCharacter"}},
        {"Slider", 1, "horizontalRiderPositionSlider",
         {"horizontalRiderPositionSliderAnimatedCharacter", "horizontalRiderPositionSliderAnimatedCharacterRing"}},
    };
    const char* const buttons[] = {"Menu", "Restart", "Options", "Plexa", "variable", "Save Ghost"};
    for (const Choice& choice : choices) {
        SCOPED_TRACE(choice.title);
        app->setControlPadType(choice.controlPadType);
        GameHUD* h = race();
        ASSERT_NE(h, nullptr);
        frames(int(4.7 / director()->animationInterval()));
        ASSERT_TRUE(h->isUserControlsEnabled());
        PlistDictionary* slider = h->userControls()->dictionaryForKey(choice.pad);
        ASSERT_NE(slider, nullptr);
        const CGRect pad = padBox(slider);
        auto shown = [h](const char* name) {
            SoundMenuItem* item = h->pauseMenuItem(name);
            for (CCNode* n = item; n; n = n->parent())
                if (!n->visible()) return false;
            return item != nullptr;
        };
        auto pictureShown = [&](const char* name) {
            AnimatedObject* picture = h->feedbackObject(name);
            return picture && picture->sprite() && picture->sprite()->visible();
        };
        for (const char* name : choice.pictures) ASSERT_TRUE(pictureShown(name)) << name;
        // A point of the slider that no button of the menu covers, in GL
        // points (none when the buttons cover the whole slider).
        auto freePoint = [&](CGPoint& found) {
            for (float fx = 0.1f; fx < 1; fx += 0.1f)
                for (float fy = 0.1f; fy < 1; fy += 0.1f) {
                    const CGPoint p = CGPointMake(pad.origin.x + fx * pad.size.width, pad.origin.y + fy * pad.size.height);
                    bool covered = false;
                    for (const char* b : buttons) {
                        SoundMenuItem* item = h->pauseMenuItem(b);
                        covered = covered || (shown(b) && CGRectContainsPoint(windowBox(item), p));
                    }
                    if (!covered) {
                        found = p;
                        return true;
                    }
                }
            return false;
        };
        const CGSize points = director()->winSize();
        const float windowScale = float(windowWidth) / points.width;
        auto touchAt = [&](host::TouchPhase phase, CGPoint p) {
            host::TouchInput::injectWindow(phase, {{9, CGPointMake(p.x * windowScale, (points.height - p.y) * windowScale)}},
                                           host::RunLoop::main().now());
        };
        for (const char* menu : {"pause", "finish"}) {
            SCOPED_TRACE(menu);
            if (std::string(menu) == "pause")
                h->pauseButtonPressedCallback(nullptr);
            else
                h->showPlayNextLevel();
            frames(1);
            ASSERT_TRUE(shown("Menu"));
            for (const char* name : choice.pictures) EXPECT_FALSE(pictureShown(name)) << name;
            // The keys and a controller press nothing: no pad, and no
            // button under it (the brake's centre lies on "Continue").
            for (const char* name : {"throttle", "footBreak"}) {
                ASSERT_TRUE(host::holdPad(name, true));
                EXPECT_FALSE(h->userControls()->dictionaryForKey(name)->boolForKey("touchDown")) << name;
                ASSERT_TRUE(host::holdPad(name, false));
                EXPECT_TRUE(shown("Menu")) << "the key of " << name << " pressed a button of the menu";
            }
            ASSERT_TRUE(host::tapPad("pauseButton"));
            EXPECT_TRUE(shown("Menu"));
            CGPoint free;
            if (freePoint(free)) {
                touchAt(host::TouchPhase::Began, free);
                EXPECT_FALSE(slider->boolForKey("touchDown")) << "the slider answered under the menu";
                touchAt(host::TouchPhase::Ended, free);
            }
            // The HUD's sheet pictures and the map leave every button's
            // pixels alone: hiding them changes none.
            director()->pause();
            frames(1);
            const host::PixelImage with = window();
            CCNode* batch = h->getChildByTag(GameHUD::kBatchTag);
            ASSERT_NE(batch, nullptr);
            batch->setVisible(false);
            const bool mapShown = h->gpsMap() && h->gpsMap()->visible();
            if (h->gpsMap()) h->gpsMap()->setVisible(false);
            frames(1);
            const host::PixelImage without = window();
            batch->setVisible(true);
            if (h->gpsMap()) h->gpsMap()->setVisible(mapShown);
            frames(1);
            const host::PixelImage again = window();  // what changes by itself is not counted
            director()->resume();
            const float scale = float(with.width) / points.width;
            // Colours apart by more than the window's 16-bit rounding (the
            // scene behind a half-transparent button can move by one step
            // when the drawing around it changes).
            auto apart = [](uint32_t p, uint32_t q) {
                for (int shift : {24, 16, 8})
                    if (std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)) > 16) return true;
                return false;
            };
            for (const char* b : buttons) {
                if (!shown(b)) continue;
                const CGRect box = windowBox(h->pauseMenuItem(b));
                int covered = 0;
                for (int y = int(box.origin.y * scale); y < int(CGRectGetMaxY(box) * scale); ++y)
                    for (int x = int(box.origin.x * scale); x < int(CGRectGetMaxX(box) * scale); ++x)
                        if (x >= 0 && y >= 0 && x < with.width && y < with.height) {
                            const int row = with.height - 1 - y;
                            covered += with.pixel(x, row) == again.pixel(x, row) &&
                                       apart(with.pixel(x, row), without.pixel(x, row));
                        }
                // A picture over a button changes scores of its pixels; a
                // stray pixel or two of the scene's rounding is none.
                EXPECT_LE(covered, 3) << "the HUD draws over \"" << b << "\"";
            }
            keep((std::string("race-menu-") + choice.title + "-" + menu + "-" + std::to_string(GetParam().first) + ".png").c_str());
            if (std::string(menu) == "finish") break;

            // Back to the race: the controls are back, and a key held
            // through the menu drives again.
            ASSERT_TRUE(host::holdPad("throttle", true));
            h->pauseMenuCallback(h->pauseMenuItem("variable"));
            frames(1);
            ASSERT_FALSE(app->isPaused());
            EXPECT_TRUE(h->userControls()->dictionaryForKey("throttle")->boolForKey("touchDown"))
                << "the throttle's key held through the menu";
            host::holdPad("throttle", false);
            for (const char* name : choice.pictures) EXPECT_TRUE(pictureShown(name)) << name;
            const CGPoint middle = CGPointMake(CGRectGetMidX(pad), CGRectGetMidY(pad));
            touchAt(host::TouchPhase::Began, middle);
            EXPECT_TRUE(slider->boolForKey("touchDown")) << "the slider is back with the race";
            touchAt(host::TouchPhase::Ended, middle);
            EXPECT_TRUE(host::holdPad("throttle", true));
            EXPECT_TRUE(h->userControls()->dictionaryForKey("throttle")->boolForKey("touchDown"));
            host::holdPad("throttle", false);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RaceHudLayout,
                         testing::Values(std::pair{480, 320}, std::pair{960, 640}, std::pair{1024, 768}),
                         [](const testing::TestParamInfo<std::pair<int, int>>& info) {
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

}  // namespace
