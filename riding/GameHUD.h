#pragma once

#include "AlertView.h"
#include "AnimatedObject.h"
#include "CCActionTransform.h"
#include "CCLabelAtlas.h"
#include "CCLabelBMFont.h"
#include "CCLayer.h"
#include "CCSprite.h"
#include "CCTouchDispatcher.h"
#include "GradientLayer.h"
#include "HostTouch.h"
#include "PlistArray.h"
#include "PlistDictionary.h"
#include "RaceTrackGPSMapLayer.h"
#include "SoundMenuItem.h"
#include "RefPtr.h"
#include "TolvaneGameKitManagerDelegates.h"

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class AccelerometerValues;
class GameAppDelegate;
class GameNode;
class LevelProgress;
class OptionsConfiguration;
class TolvaneSprite;

// The layer over the gameplay layer in a race (and in the track builder): it
// turns touches into the state of named control pads (userControls), which
// the player's vehicle and the builder read every frame, runs the race clock
// and the end of a run (finish, failed run, time-out), keeps the five-place
// finish board, and shows the pause button and the pause / result menu.
//
// Split by concern: GameHUD.cpp (construction, pads, hints), GameHUDRaceFlow.cpp
// (clock, finish, board, rival save), GameHUDMenus.cpp (pause button and menu),
// GameHUDBuilder.cpp (the track builder's buttons, slot menu, messages and
// alerts), GameHUDCalls.cpp (calls into parts built elsewhere),
// GameHUDReview.cpp (the review prompt and the alerts' answers).
class GameHUD : public CCLayer, public TolvaneGameKitManagerHudDelegate, public host::AlertViewDelegate {
public:
    // A place on the board is empty while it holds this time.
    static constexpr float kEmptyPlaceTime = 9999999.0f;
    static constexpr int kBatchTag = 12;
    static constexpr int kBatchZ = 300;
    static constexpr std::size_t kTouchBinCount = 10;

    // One followed touch.
    struct TouchBin {
        CGPoint startPoint = CGPointZero;
        CGPoint currentPoint = CGPointZero;
        CGPoint endPoint = CGPointZero;
        RefPtr<host::Touch> touch;  // none: the bin is free
        float startTimeStamp = 0;
        float timeStamp = 0;
        uint32_t tapCount = 0;
        int32_t phase = 0;  // 0 began, 1 moved, 2 ended
    };

    GameHUD();
    ~GameHUD() override;
    bool init() override;
    bool initForCustomLevelBuilding();

    void onEnter() override;
    void onExit() override;

    // ---- Pads and touches.
    // Pad entries by key ("throttle", "footBreak",
    // "horizontalRiderPositionSlider", "verticalRiderPositionSlider", the
    // builder's pads), each a dictionary with "origin_x", "origin_y",
    // "width", "height", "touchDown", "startTouch_x/_y", "currentTouch_x/_y",
    // "startTimeStamp".
    PlistDictionary* userControls() const { return userControls_.get(); }
    void setUserControls(PlistDictionary* d);
    void inituserControls();
    void initTouchControls();
    void ccTouchesBegan(const host::TouchSet& touches, host::TouchEvent* event) override;
    void ccTouchesMoved(const host::TouchSet& touches, host::TouchEvent* event) override;
    void ccTouchesEnded(const host::TouchSet& touches, host::TouchEvent* event) override;
    void ccTouchesCancelled(const host::TouchSet& touches, host::TouchEvent* event) override;
    // Recomputes every pad from the bins.
    void userTouchesChanged();
    const std::array<TouchBin, kTouchBinCount>& touchBins() const { return hudMultipleTouches_; }
    // Releases every pad and frees every bin (resign active, background).
    void gameWillEnterBackground();
    bool shouldStopTouchPads() const { return shouldStopTouchPads_; }
    bool isControlsHaveBeenTouched() const { return isControlsHaveBeenTouched_; }

    AccelerometerValues* accelValues() const { return accelValues_; }
    void setAccelValues(AccelerometerValues* a) { accelValues_ = a; }
    GameNode* gameNodePtr() const { return gameNodePtr_; }
    void setGameNodePtr(GameNode* g) { gameNodePtr_ = g; }
    bool isBuildingCustomLevel() const { return isBuildingCustomLevel_; }
    bool isIPAD() const { return isIPAD_; }

    // ---- Hints.
    PlistDictionary* feedbackObjectsConfig() const;
    AnimatedObject* feedbackObject(const std::string& name) const;
    bool isBreakAndGasTouchPadsFadedOut() const { return isBreakAndGasTouchPadsFadedOut_; }
    void setGameOpacity(float) {}
    // Replaces the running scene with a new race through a 0.5 s fade;
    // nothing calls it.
    void imagesLoaded(float dt);

    // The health meter: plain properties that nothing sets.
    CCSprite* healthMeterBackground() const { return healthMeterBackground_; }
    void setHealthMeterBackground(CCSprite* s) { healthMeterBackground_ = s; }
    CCSprite* healthMeter() const { return healthMeter_; }
    void setHealthMeter(CCSprite* s) { healthMeter_ = s; }
    CCScaleTo* scaleHealthSeventyPercentAction() const { return scaleHealthSeventyPercentAction_; }
    void setScaleHealthSeventyPercentAction(CCScaleTo* a) { scaleHealthSeventyPercentAction_ = a; }
    CCScaleTo* scaleHealthThirtyPercentAction() const { return scaleHealthThirtyPercentAction_; }
    void setScaleHealthThirtyPercentAction(CCScaleTo* a) { scaleHealthThirtyPercentAction_ = a; }
    CCScaleTo* scaleHealthFivePercentAction() const { return scaleHealthFivePercentAction_; }
    void setScaleHealthFivePercentAction(CCScaleTo* a) { scaleHealthFivePercentAction_ = a; }

    // ---- Race flow.
    // The clock's reading: the seconds the race clock has run (the host run
    // loop's clock); for a count-down clock the seconds left.
    double levelTimeDuration() const { return levelTimeDuration_; }
    void setLevelTimeDuration(double t) { levelTimeDuration_ = t; }
    // The run's time, whichever way the clock counts: the seconds ridden
    // from the start to the run's end, or till now while it goes on. A
    // run's time kept or compared as a record (the track's leaderboard,
    // the other player's board) is this, so that runs on either clock
    // compare, the quicker first.
    double secondsRidden() const;
    // The seconds the race has run, whichever way the clock counts (a
    // count-down clock's start less the seconds left), and the clock's
    // reading after that many seconds: recordings replay on the first, as
    // every clock runs the race from its start alike, and a replayed rider's
    // finish is entered as the second, as the player's is. After the end
    // of the run the seconds run go on while the clock reads as it did
    // then: the rivals and the ghost ride on to their own finish.
    double raceSecondsRun() const;
    double clockReadingAfter(double secondsRun) const;
    bool isGameTimerRunning() const { return isGameTimerRunning_; }
    // The clock does not start again once the run has ended.
    void setIsGameTimerRunning(bool v) { isGameTimerRunning_ = v && !hasRunEnded(); }
    bool isShowingPlayNextLevel() const { return isShowingPlayNextLevel_; }
    void setIsShowingPlayNextLevel(bool v) { isShowingPlayNextLevel_ = v; }
    bool isLevelFailed() const { return isLevelFailed_; }
    bool isRaceFailed() const { return isLevelFailed_; }
    // The run has ended: finished, failed or timed out (a timed-out run is a
    // failed one). The first end is final: whatever comes later (the clock,
    // the other player's pause, resume, crash, start or finish, a late crash
    // of the bike, a screen over the race closing) leaves how it ended and
    // its menu as they are. The finish, the failed run and the time-out
    // each end it through endRun; the race's controls, its clock and the
    // way back from a pause ask this.
    bool hasRunEnded() const { return isShowingPlayNextLevel_ || isLevelFailed_; }
    bool isNoMoreLevelsAvailableWhileShowingPlayNextLevel() const { return isNoMoreLevelsAvailable_; }
    void setIsNoMoreLevelsAvailableWhileShowingPlayNextLevel(bool v) { isNoMoreLevelsAvailable_ = v; }

    // ---- Review prompt (GameHUDReview.cpp).
    static constexpr int kRateAppAlertTag = 33;
    // Counts the finish and asks for a review on every eighth, only while
    // the store's host is reachable and this version is not marked.
    void checkIfShouldAskToRateApp();
    // The answer of any alert this HUD raised.
    void alertView(host::AlertView* alert, int buttonIndex) override;
    bool isUserControlsEnabled() const { return isUserControlsEnabled_; }
    // While a menu shows (pause, crash, finish, the connection prompt) the
    // race's controls are away: the pads and sliders take no touch, their
    // pictures, the speedometer, the hints and the mini-map are hidden and
    // the host presses none of its pads for the keys or a controller; all
    // come back with the race. setMenuShowing is that one decision, and
    // showMenu makes it.
    bool isMenuShowing() const { return isMenuShowing_; }
    // The pads answer touches: switched on by the race and no menu up.
    bool padsAnswer() const { return isUserControlsEnabled_ && !isMenuShowing_; }
    // What a pad read once a frame sees: down while a finger holds it, and
    // down once for a press that began and ended since the last read, so a
    // press shorter than a frame still acts once. The read takes that press.
    bool readPad(const std::string& name);
    // A race that began with two players keeps the two-player menus to its
    // end, though its session ends on the way (the game lost the focus).
    bool isTwoPlayerRace() const { return isTwoPlayerRace_; }
    // Switching the pads on recomputes them from the bins at once, so a touch
    // held still through the start lights registers; switching them off
    // releases every pad. Once the run has ended they stay off.
    virtual void setIsUserControlsEnabled(bool v);
    int startSignalCount() const { return startSignalCount_; }
    void setStartSignalCount(int n) { startSignalCount_ = n; }
    float startCountDownStepDuration() const { return startCountDownStepDuration_; }
    void setStartCountDownStepDuration(float s) { startCountDownStepDuration_ = s; }
    bool isPlayer2Crashed() const { return isPlayer2Crashed_; }
    void setIsPlayer2Crashed(bool v) { isPlayer2Crashed_ = v; }
    bool isJoiningGame() const { return isJoiningGame_; }
    bool isVehicleCoordsSavedToComputerVehicle() const { return isVehicleCoordsSaved_; }
    bool isGhostDataSaved() const { return isGhostDataSaved_; }
    CCLabelAtlas* raceTimerAtlas() const { return raceTimerAtlas_; }
    CCSprite* raceTimerPlate() const { return raceTimerPlate_; }
    bool raceTimerCountsDown() const { return raceTimerCountsDown_; }
    float tackIdleSpeed() const { return tackIdleSpeed_; }
    // The track's start lamps show step n (the gameplay layer's start lights).
    virtual void lampsSetStartLight(int n);

    // Called by the gameplay layer every frame after the moving objects,
    // with the game time the frame simulated.
    virtual void update(float dt);
    void createRaceStopwatch();
    // Moves the running race clock by a frame's game time (seconds).
    void updateRaceTimer(double step);
    void raceTimeRanOut();
    virtual void showPlayNextLevel();
    virtual void showTryAgain();
    // The run's time ridden to the track's leaderboard; a custom track has
    // none.
    void plexaPostScore();
    // Enters a finisher on the board with the clock's reading at its finish.
    void updateScoreBoardWithTime(float seconds, const std::string& playerName);
    // The other player's finish, entered as this race's clock read then.
    void peerPlayerFinishedRaceWithTime(float secondsRidden, const std::string& playerName) override;
    float placeTime(int place) const { return placeTimes_[place]; }
    const std::string& placeName(int place) const { return placeNames_[place]; }
    void saveVehicleCoordsToComputerVehicle(float dt);
    void startTackometer(float dt);

    // Displays nothing shows.
    void initCountDownGoGoStartSignal();
    void flashStartSignal();
    void isFinishSignalVisible(bool visible);
    void isFailedSignalVisible(bool visible);
    void createBananaCounter();
    void displayBananaCount(bool visible);
    void flashCapturedBananaCount(int count);
    void updateBananaCountFlash();
    void showTerrainComplete();
    void createPlayNextLevelLabels();

    // ---- Mini-map: made once the level exists, at z 20, hidden until the
    // first touch; none when its configuration is unusable.
    void addGPSMapAfterLevelHasBeenCreated();
    RaceTrackGPSMapLayer* gpsMap() const { return gpsMap_; }
    void setGpsMap(RaceTrackGPSMapLayer* map) { gpsMap_ = map; }

    // ---- Menus.
    void createPauseButton();
    void createPauseMenu();
    void createLevelBuilderPauseMenu();
    // Shows or hides every button and label of `menu`, hides the named ones,
    // then applies the race's rules to the pause menu.
    using MenuObjects = std::vector<std::pair<std::string, RefPtr<CCNode>>>;
    void showMenu(bool show, const MenuObjects& menu, const std::vector<std::string>& hide);
    void showMenu(bool show, const std::vector<std::string>& hide = {}) { showMenu(show, pauseMenuItems_, hide); }
    void stackShownMenuButtons();
    void setVariablePauseMenuButtonText(const std::string& text);
    void pauseButtonPressedCallback(Object* sender);
    void pauseMenuCallback(Object* sender);
    void backButtonPressedCallback(Object* sender);
    void peerPlayerRequestingSetPauseGame(bool pause) override;
    SoundMenuItem* pauseButton() const { return pauseButton_; }
    // The menu's buttons by name.
    SoundMenuItem* pauseMenuItem(const std::string& name) const;
    // "Ghost Updated" or "Ghost Not Saved" after "Save Ghost"; nullptr before.
    CCLabelBMFont* ghostSaveLabel() const { return ghostSaveLabel_; }
    bool isShowingNormalPauseMenu() const { return isShowingNormalPauseMenu_; }
    void setIsShowingNormalPauseMenu(bool v) { isShowingNormalPauseMenu_ = v; }

    // ---- Track builder (GameHUDBuilder.cpp).
    void addTrackSegmentCB(Object* sender);
    void deleteTrackSegmentCB(Object* sender);
    // The families of editing buttons: their pictures shown or hidden, their
    // pads switched on or off.
    void setHillIncDecButtonsAndControlsEnabled(bool on);
    void setZoomButtonsAndControlsEnabled(bool on);
    void setTrackBuildingButtonsAndControlsEnabled(bool on);
    void setPanViewTrackButtonsEnabled(bool on);
    void setLoadOrSaveTrackButtonsEnabled(bool on);
    bool isSaveCustomLevel() const { return isSaveCustomLevel_; }
    void setIsSaveCustomLevel(bool save) { isSaveCustomLevel_ = save; }
    int saveOrLoadlevelNumber() const { return saveOrLoadlevelNumber_; }
    void setSaveOrLoadlevelNumber(int slot) { saveOrLoadlevelNumber_ = slot; }
    int pressedSaveLoadTrackButton() const { return pressedSaveLoadTrackButton_; }
    bool isSaveLoadMenuEnabled() const { return isSaveLoadMenuEnabled_; }
    void initLevelSaveLoadSelectMenu();
    void setLoadSaveMenuIcons();
    // 0 none, 1 the slot being edited, 2 saved (3 s), 3 maximum length (3 s);
    // -1 the save failed (3 s).
    void showTrackBuildingMessage(int kind);
    void hideTempMessage(float dt);
    void saveOrLoadButtonCallback(Object* sender);
    // A slot's button (nullptr outside the menu).
    SoundMenuItem* slotButton(int slot) const;
    SoundMenuItem* addTrackSegmentButton() const { return addTrackSegment_; }
    SoundMenuItem* deleteTrackSegmentButton() const { return deleteTrackSegment_; }
    CCLabelBMFont* currentlyEditingTrackNumber1() const { return currentlyEditingTrackNumber1_; }
    CCLabelBMFont* currentlyEditingTrackNumber2() const { return currentlyEditingTrackNumber2_; }
    CCLabelBMFont* maxTrackLengthReached1() const { return maxTrackLengthReached1_; }
    CCLabelBMFont* maxTrackLengthReached2() const { return maxTrackLengthReached2_; }
    // The fourteen builder pads (live entries of userControls).
    PlistDictionary* zoomInTouchPad() const { return builderPads_[0]; }
    PlistDictionary* zoomOutTouchPad() const { return builderPads_[1]; }
    PlistDictionary* hillCountIncTouchPad() const { return builderPads_[2]; }
    PlistDictionary* hillCountDecTouchPad() const { return builderPads_[3]; }
    PlistDictionary* lengthDecTouchPad() const { return builderPads_[4]; }
    PlistDictionary* lengthIncTouchPad() const { return builderPads_[5]; }
    PlistDictionary* heightIncTouchPad() const { return builderPads_[6]; }
    PlistDictionary* heightDecTouchPad() const { return builderPads_[7]; }
    PlistDictionary* previousTrackSegmentTypeTouchPad() const { return builderPads_[8]; }
    PlistDictionary* nextTrackSegmentTypeTouchPad() const { return builderPads_[9]; }
    PlistDictionary* moveLeftTouchPad() const { return builderPads_[10]; }
    PlistDictionary* moveRightTouchPad() const { return builderPads_[11]; }
    PlistDictionary* moveUpTouchPad() const { return builderPads_[12]; }
    PlistDictionary* moveDownTouchPad() const { return builderPads_[13]; }
    static const std::array<const char*, 14>& builderPadNames();

protected:
    // ---- Calls into parts built elsewhere (GameHUDCalls.cpp). Virtual so a
    // test can stand in for the other side.
    virtual bool sessionIsHost() const;
    virtual bool sessionIsJoiningGame() const;
    virtual void sessionSetHudDelegate(TolvaneGameKitManagerHudDelegate* delegate);
    virtual void sessionSendSetGamePaused(bool paused);
    virtual void sessionSendFinishedRaceWithTime(float seconds);
    virtual void sessionEndTheSession();
    virtual void sessionAcceptConnection();
    virtual void sessionDenyConnection();
    virtual void initWaitingForPlayerToJoinText();
    virtual void servicesSetAchievementDelegate(bool attach);
    virtual void servicesShowDashboard();
    // The finish time to the track's leaderboard; the achievement a
    // shipped track's finish unlocks, if any.
    virtual void servicesPostScore(double seconds);
    virtual void servicesCheckForAchievements(unsigned terrain, unsigned track);
    // True when the run's ghost file was written.
    virtual bool recordingsSaveGhost();
    virtual void recordingsSaveRival();
    virtual void accelInit();
    virtual void accelEnable(bool enable);
    virtual void accelSetSensitivity();
    virtual void scoreBoardSetPlace(int place, float seconds, const std::string& name);
    virtual bool vehicleBodyVelocity(CGPoint& velocity) const;
    virtual void miniMapSetVisible(bool visible);
    virtual void stopRaceMusic();
    virtual void showMainMenuScene();
    virtual void showRestartScene();
    virtual void showNextTrackScene();
    virtual void showOptionsScene();
    // The track builder's alerts, answered through this HUD.
    virtual void builderAlertAnswered(host::AlertView* alert, int buttonIndex);
    // The store's review page (a build setting; empty: none).
    virtual std::string reviewLink() const;
    virtual void showClearTrackScene();

private:
    void createTrackSegmentButtons();
    // The builder's pictures of the named hint objects shown or hidden, and
    // the named pads switched.
    void setFamilyEnabled(std::initializer_list<const char*> pictures, std::initializer_list<const char*> pads,
                          bool on);
    void saveToPressedSlot();
    void loadPressedSlot();
    // One of the builder's alerts, answered through this layer. From the
    // pass it shows in until its answer has been acted on, touch dispatch is
    // held off: the alert takes every touch while it shows, but its answer
    // comes on the next pass, and a tap queued behind the answering one (a
    // slow frame) would meanwhile press the builder's button under it (the
    // back arrow again, a second alert over the main menu it leaves for).
    // Held from the next pass, once the alert's appearing has cancelled the
    // touches the engine was following, which the menus and pads must hear.
    void showBuilderAlert(int tag, const std::string& title, const std::string& message, const std::string& cancel,
                          const std::vector<std::string>& others);
    void updateAlertTouchHold();
    void leaveBuilderForMainMenu();
    void loadHUDSpriteFrames();
    void takeGameAndSheet(GameAppDelegate* app);
    void registerHostPads();
    void initAccelerometer();
    void initFeedbackObjects();
    void updateFeedbackObjects(float dt);
    void cacheBeginPointForTouches(const host::TouchSet& touches);
    void updateTouchesThatMovedForTouches(const host::TouchSet& touches);
    void updateTouchesThatEndedForTouches(const host::TouchSet& touches);
    void touchSwipeEndedForTouchBinIndex(unsigned) {}
    void freeTouchBins();
    void buildMenu(PlistDictionary* section, int z, bool race);
    SoundMenuItem* addConfiguredButton(PlistDictionary* entry, CCMenuItemSelector selector, int z,
                                       const std::function<void(SoundMenuItem*)>& style = {});
    void showTimerText();
    void setMenuShowing(bool showing);
    void releasePads();
    void centreTimerPlate();
    // Ends the run as finished or failed, once: the clock stops, the pads
    // go off and the pause button goes. False when it had ended already.
    bool endRun(bool finished);
    // Back to the race from a pause: the pause button, the game running, the
    // menu gone and the race's controls back. An ended run has no race to go
    // back to: false, and its menu stays.
    bool resumeRace();
    void resumeFromMenu();
    // A one-shot step of this layer after `seconds`, paused while the game is.
    void scheduleOnce(const SEL_SCHEDULE& selector, float seconds);

    // Links.
    GameNode* gameNodePtr_ = nullptr;  // not retained
    LevelProgress* levelProgress_ = nullptr;
    OptionsConfiguration* optionsConfig_ = nullptr;
    AccelerometerValues* accelValues_ = nullptr;  // not retained: a child of this HUD

    // Controls.
    RefPtr<PlistDictionary> userControls_;
    RefPtr<PlistDictionary> gasPedalTouchPad_, breakPedalTouchPad_;
    RefPtr<PlistDictionary> riderLeanVerticalTouchPad_, riderLeanHorizontalTouchPad_;
    std::array<TouchBin, kTouchBinCount> hudMultipleTouches_;
    bool isUserControlsEnabled_ = false;
    bool isMenuShowing_ = false;
    bool isTwoPlayerRace_ = false;
    bool isControlsHaveBeenTouched_ = false;
    bool shouldStopTouchPads_ = false;

    // Hints.
    std::vector<std::pair<std::string, RefPtr<AnimatedObject>>> feedbackObjects_;
    bool isBreakAndGasTouchPadsFadedOut_ = false;
    TolvaneSprite* speedometerNeedle_ = nullptr;  // a child of the dial's sprite

    // Layout.
    bool isIPAD_ = false;
    bool isBuildingCustomLevel_ = false;

    // Race flow.
    RefPtr<CCLabelAtlas> raceTimerAtlas_;
    CCSprite* raceTimerPlate_ = nullptr;  // the clock label's child
    bool raceTimerCountsDown_ = false;
    unsigned timerDecimalPoints_ = 0;
    double levelTimeDuration_ = 0;
    double countDownFrom_ = 0;  // a count-down clock's start
    double secondsRunSinceTheEnd_ = 0;
    bool isGameTimerRunning_ = false;
    int startSignalCount_ = 0;
    float startCountDownStepDuration_ = 0;
    bool isLevelFailed_ = false;
    bool isShowingPlayNextLevel_ = false;
    bool isNoMoreLevelsAvailable_ = false;
    bool isVehicleCoordsSaved_ = false;
    bool isGhostDataSaved_ = false;
    bool isPlayer2Crashed_ = false;
    bool isJoiningGame_ = false;
    std::array<float, 5> placeTimes_{};
    std::array<std::string, 5> placeNames_;
    std::string timerText_;  // what the clock label shows
    char timerBuffer_[32] = {};

    RefPtr<RaceTrackGPSMapLayer> gpsMap_;

    // Menus.
    RefPtr<SoundMenuItem> pauseButton_;
    MenuObjects pauseMenuItems_;  // the menu's buttons by configured name, in order
    // Where each of those buttons' menus was configured, top first: the
    // buttons shown take these places in order, so hidden ones leave no gap.
    std::vector<std::pair<CGPoint, CCNode*>> pauseMenuSlots_;
    CCLabelBMFont* ghostSaveLabel_ = nullptr;  // not retained: a child of this layer
    bool isShowingNormalPauseMenu_ = false;

    // Track builder.
    RefPtr<SoundMenuItem> addTrackSegment_, deleteTrackSegment_;
    std::vector<std::pair<int, RefPtr<SoundMenuItem>>> buttonNumberDictionary_;  // slot -> button
    bool isSaveLoadMenuEnabled_ = false;
    int builderAlertsAwaitingAnswer_ = 0;
    CCTouchDispatchHold alertTouchHold_;
    std::shared_ptr<char> life_ = std::make_shared<char>(0);  // ends with this layer: later calls are dropped
    bool isSaveCustomLevel_ = false;
    int saveOrLoadlevelNumber_ = -1;
    int pressedSaveLoadTrackButton_ = -1;
    RefPtr<CCLabelBMFont> currentlyEditingTrackNumber1_, currentlyEditingTrackNumber2_;
    RefPtr<CCLabelBMFont> maxTrackLengthReached1_, maxTrackLengthReached2_;
    std::array<RefPtr<PlistDictionary>, 14> builderPads_;


    // Two-player start: the host's waiting panel and the connection prompt
    // (GameHUDWaiting.cpp).
    RefPtr<GradientLayer> screenGradient_;
    std::vector<RefPtr<CCNode>> messageTextLine_;
    unsigned messageLineCount_ = 0;
    unsigned indexOfAcceptConnectionPromptText_ = 0;
    MenuObjects connectionMenuDictionary_;

    // Displays nothing shows.
    RefPtr<CCLabelAtlas> bananaCountAtlas_;
    RefPtr<CCSprite> goldBanana_;
    int bananaCount_ = 0;
    int bananaFlashCounter_ = 0;
    RefPtr<CCSprite> startCountdownSprite_, trackTrackSprite_, completeTrackSprite_, failedTrackSprite_;
    bool isTackFallingDuringStart_ = false;
    float tackIdleSpeed_ = 0;
    RefPtr<CCSprite> healthMeterBackground_, healthMeter_;
    RefPtr<CCScaleTo> scaleHealthSeventyPercentAction_, scaleHealthThirtyPercentAction_, scaleHealthFivePercentAction_;

public:
    // ---- Two-player waiting panel and connection prompt (GameHUDWaiting.cpp).
    // The gameplay layer's first start light hides the panel and its lines,
    // and shows the HUD's sheet pictures the panel kept hidden.
    void hideWaitingPanel();
    GradientLayer* screenGradient() const { return screenGradient_; }
    void setScreenGradient(GradientLayer* g) { screenGradient_ = g; }
    const std::vector<RefPtr<CCNode>>& messageTextLine() const { return messageTextLine_; }
    void setMessageTextLine(const std::vector<RefPtr<CCNode>>& lines) { messageTextLine_ = lines; }
    unsigned messageLineCount() const { return messageLineCount_; }
    void setMessageLineCount(unsigned n) { messageLineCount_ = n; }
    unsigned indexOfAcceptConnectionPromptText() const { return indexOfAcceptConnectionPromptText_; }
    const MenuObjects& connectionMenuDictionary() const { return connectionMenuDictionary_; }
    void setConnectionMenuDictionary(const MenuObjects& menu) { connectionMenuDictionary_ = menu; }
    // Sets the prompt line's text and shows it (nothing without a prompt line).
    void setConnectionRequestPromptText(const std::string& text);
    void peerRequestedConnection(const std::string& peerID, const std::string& displayName) override;
    void connectionSetupCallback(Object* sender);
};
