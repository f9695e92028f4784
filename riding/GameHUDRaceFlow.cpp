// The race clock, the end of a run (finish, failed run, time-out), the
// five-place board and the moment the run is kept as a rival recording.

#include "GameHUD.h"

#include "CCAnimate.h"
#include "CCAnimation.h"
#include "CCAnimationCache.h"
#include "CCActionInterval.h"
#include "CCDirector.h"
#include "CCLabelAtlas.h"
#include "CCLabelTTF.h"
#include "CCSprite.h"
#include "CCSpriteBatchNode.h"
#include "CCScheduler.h"
#include "CCSpriteFrameCache.h"
#include "GameConfiguration.h"
#include "GameNode.h"
#include "HostPads.h"
#include "LevelProgress.h"
#include "Log.h"
#include "PlistDictionary.h"
#include "SelectLevelNode.h"
#include "SimpleAudioEngine.h"
#include "SoundMenuItem.h"
#include "Support/GameAppDelegate.h"
#include "TabletLayout.h"
#include "VehicleCoords.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// A longer step (no frame simulates that much) adds nothing.
constexpr double kLongestClockStep = 0.25;


const char* timerFormat(unsigned decimals)
{
    return decimals == 2 ? "%.2f" : decimals == 1 ? "%.1f" : "%.0f";
}

CCSprite* sheetSprite(const char* frame)
{
    CCSpriteFrame* f = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(frame);
    return f ? CCSprite::spriteWithSpriteFrame<CCSprite>(f) : nullptr;
}

}  // namespace

void GameHUD::createRaceStopwatch()
{
    PlistDictionary* timer = cfgDict(hudSection(), "timer");
    raceTimerCountsDown_ = cfgBool(timer, "countsDown");
    timerDecimalPoints_ = unsigned(cfgBounded(timer, configrange::kDecimalPoints));
    // A count-down starts from its configured seconds; without a positive
    // start it would time out on its first frame, so it counts up instead.
    // A start past a day is not taken either: a recording's times are race
    // clock readings, and no ride's go past a day.
    if (raceTimerCountsDown_) {
        const float from = cfgFloat(timer, "countDownFrom");
        if (std::isfinite(from) && from > 0 && from <= vehiclecoords::kMaxTimeStamp) {
            levelTimeDuration_ = countDownFrom_ = from;
        } else {
            CCLog("GameHUD: the count-down clock has no \"countDownFrom\" above 0 s and at most a day; it counts up");
            raceTimerCountsDown_ = false;
        }
    }
    const char* text = timerDecimalPoints_ == 2 ? "0.00" : timerDecimalPoints_ == 1 ? "0.0" : "0";
    raceTimerAtlas_ = CCLabelAtlas::labelWithString<CCLabelAtlas>(text, "number_fonts_2.png", 16, 22, '.');
    if (!raceTimerAtlas_) return;
    raceTimerAtlas_->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    addChild(raceTimerAtlas_, 1);
    // A dark plate under the digits, which are light: a pale sky or a sign
    // passing under the clock made them unreadable. It is the label's child,
    // so it moves, scales and hides with the clock; children below z -50
    // are drawn before their parent.
    raceTimerPlate_ = sheetSprite("clockPlate.png");
    if (raceTimerPlate_) raceTimerAtlas_->addChild(raceTimerPlate_, -100);
    raceTimerAtlas_->setPosition(tablet::place(CGPointMake(cfgFloat(timer, "x"), cfgFloat(timer, "y"))));
    if (isIPAD_) raceTimerAtlas_->setScale(raceTimerAtlas_->scale() * 2);
    timerText_ = text;
    centreTimerPlate();
    if (raceTimerCountsDown_) showTimerText();
}

double GameHUD::secondsRidden() const
{
    return raceTimerCountsDown_ ? countDownFrom_ - levelTimeDuration_ : levelTimeDuration_;
}

double GameHUD::raceSecondsRun() const { return secondsRidden() + secondsRunSinceTheEnd_; }

double GameHUD::clockReadingAfter(double secondsRun) const
{
    return raceTimerCountsDown_ ? countDownFrom_ - secondsRun : secondsRun;
}

// The label's size follows its text: the plate stays centred on the digits.
void GameHUD::centreTimerPlate()
{
    if (!raceTimerAtlas_ || !raceTimerPlate_) return;
    const CGSize size = raceTimerAtlas_->contentSize();
    raceTimerPlate_->setPosition(CGPointMake(size.width / 2, size.height / 2));
}

// The label is set only when its text changes, so a running clock costs no
// allocation in a frame that shows the same hundredths.
void GameHUD::showTimerText()
{
    std::snprintf(timerBuffer_, sizeof timerBuffer_, timerFormat(timerDecimalPoints_), levelTimeDuration_);
    if (timerText_ == timerBuffer_) return;
    timerText_ = timerBuffer_;
    if (raceTimerAtlas_) raceTimerAtlas_->setString(timerText_);
    centreTimerPlate();
}

// The clock counts game time: the seconds the frame moved the world by. A
// frame longer than its physics covers (the sub-steps are at most 0.01 s)
// moves the world less than the wall clock, so a clock on the wall clock
// would count a ninth more for the same ride at 30 frames a second than at
// 60, and the rivals, replayed on this clock, would run ahead.
//
// Once the run has ended the clock reads what it read then (a count-down
// that had time left never runs out), but the race's seconds go on: the
// rivals and the ghost, replayed on them, still ride to their own finish.
void GameHUD::updateRaceTimer(double step)
{
    if (!(step >= 0) || step > kLongestClockStep) step = 0;
    if (hasRunEnded()) {
        secondsRunSinceTheEnd_ += step;
        return;
    }
    bool ranOut = false;
    if (!raceTimerCountsDown_) {
        levelTimeDuration_ += step;
    } else {
        levelTimeDuration_ -= step;
        if (levelTimeDuration_ <= 0) {
            levelTimeDuration_ = 0;
            isGameTimerRunning_ = false;
            ranOut = true;
        }
    }
    showTimerText();
    if (ranOut) raceTimeRanOut();
}

// A count-down at zero ends the run as a failed run does, with a drum roll.
void GameHUD::raceTimeRanOut()
{
    if (!endRun(false)) return;
    const double fraction = static_cast<double>(random()) / 2147483648.0;
    const int x = static_cast<int>(std::ceil(fraction * 2));
    SimpleAudioEngine::sharedEngine()->playEffect(x == 1 ? "Bongo Groove 02.caf" : "Bongo Groove 03.caf", 1.0f, 0.0f,
                                                  0.2f);
    showMenu(true, {"variable"});
}

bool GameHUD::endRun(bool finished)
{
    if (hasRunEnded()) return false;
    (finished ? isShowingPlayNextLevel_ : isLevelFailed_) = true;
    isGameTimerRunning_ = false;
    isUserControlsEnabled_ = false;
    if (pauseButton_) pauseButton_->setVisible(false);
    return true;
}

// The player crossed the finish. Nothing happens after a failed or timed-out
// run (a timed-out run could still roll over the line).
void GameHUD::showPlayNextLevel()
{
    if (!endRun(true)) return;
    const unsigned terrain = SelectLevelNode::getTerrainNumber();
    const unsigned level = SelectLevelNode::getLevelNumber();
    plexaPostScore();
    checkIfShouldAskToRateApp();
    if (raceTimerAtlas_) raceTimerAtlas_->setVisible(false);
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    updateScoreBoardWithTime(static_cast<float>(levelTimeDuration_), app ? app->currentPlexaUserName() : "");
    const std::string nextText = cfgString(cfgDict(hudSection(), "pauseMenu"), "nextLevelText");
    bool another = false;
    if (terrain == 3) {
        another = levelProgress_ && levelProgress_->isCustomLevelAvailableToPlay(level + 1);
    } else {
        servicesCheckForAchievements(terrain, level);
        if (levelProgress_ && level <= levelProgress_->getHighestLevelAvailableForTerrain(terrain))
            levelProgress_->updateProgressForLevel(level, terrain);
        another = SelectLevelNode::isAnotherLevelAvailable();
    }
    if (another) {
        setVariablePauseMenuButtonText(nextText);
        showMenu(true);
    } else {
        showMenu(true, {"variable"});
    }
    isNoMoreLevelsAvailable_ = !another;
    // A custom track's run becomes a rival 5 s on, whatever the player does.
    if (terrain == 3) scheduleOnce(CC_SELECTOR(&GameHUD::saveVehicleCoordsToComputerVehicle), 5.0f);
    sessionSendFinishedRaceWithTime(static_cast<float>(secondsRidden()));
}

// The track's board ranks the quicker run first: the time ridden, not what
// a count-down clock had left.
void GameHUD::plexaPostScore()
{
    if (SelectLevelNode::getTerrainNumber() != 3) servicesPostScore(secondsRidden());
}

// The bike exploded. After the finish or a time-out it is too late to fail.
void GameHUD::showTryAgain()
{
    if (!endRun(false)) return;
    if (raceTimerAtlas_) raceTimerAtlas_->setVisible(false);
    showMenu(true, {"variable"});
}

// Strictly better times move the others down; an equal time goes after the
// earlier one; a sixth finisher takes place 5 whatever its time. Every time
// entered is a reading of this race's clock; a count-down clock reads the
// seconds left, so there the better time is the larger one.
void GameHUD::updateScoreBoardWithTime(float seconds, const std::string& playerName)
{
    int place = 4;
    for (int i = 0; i < 4; ++i) {
        const bool better = raceTimerCountsDown_ ? placeTimes_[i] == kEmptyPlaceTime || seconds > placeTimes_[i]
                                                 : seconds < placeTimes_[i];
        if (better) {
            place = i;
            break;
        }
    }
    for (int i = 4; i > place; --i) {
        placeTimes_[i] = placeTimes_[i - 1];
        placeNames_[i] = placeNames_[i - 1];
    }
    placeTimes_[place] = seconds;
    placeNames_[place] = playerName;
    for (int i = 0; i < 5; ++i) {
        if (placeTimes_[i] != kEmptyPlaceTime) scoreBoardSetPlace(i, placeTimes_[i], placeNames_[i]);
    }
}

// The other player's clock may count the other way: its time ridden is
// entered as this clock read at that time, as a rival's finish is.
void GameHUD::peerPlayerFinishedRaceWithTime(float secondsRidden, const std::string& playerName)
{
    updateScoreBoardWithTime(static_cast<float>(clockReadingAfter(secondsRidden)), playerName);
}

void GameHUD::saveVehicleCoordsToComputerVehicle(float)
{
    CCScheduler::sharedScheduler()->unscheduleSelector(CC_SELECTOR(&GameHUD::saveVehicleCoordsToComputerVehicle),
                                                       this);
    if (isVehicleCoordsSaved_) return;
    recordingsSaveRival();
    isVehicleCoordsSaved_ = true;
}

// Leaving the race scene (a scene change, or the options screen pushed over
// it) keeps a finished run as a rival, once.
void GameHUD::onExit()
{
    if (!isVehicleCoordsSaved_ && isShowingPlayNextLevel_) saveVehicleCoordsToComputerVehicle(0);
    if (!isBuildingCustomLevel_) {
        for (const char* pad : {"throttle", "footBreak", "pauseButton"}) host::removePad(pad);
    }
    CCLayer::onExit();
}

// The needle value of the start: up by 10 to 210, then down by 2 to 150;
// then the gameplay layer stops the calls. Nothing shows it.
void GameHUD::startTackometer(float)
{
    if (!isTackFallingDuringStart_) {
        tackIdleSpeed_ += 10;
        if (tackIdleSpeed_ >= 210) isTackFallingDuringStart_ = true;
        return;
    }
    if (tackIdleSpeed_ > 150) {
        tackIdleSpeed_ -= 2;
        return;
    }
    if (gameNodePtr_) gameNodePtr_->unschedule(CC_SELECTOR(&GameNode::startTackometer));
}

// ---- Displays nothing shows.

void GameHUD::initCountDownGoGoStartSignal()
{
    startSignalCount_ = 0;
    startCountdownSprite_ = sheetSprite("blank.png");
    trackTrackSprite_ = sheetSprite("track.png");
    completeTrackSprite_ = sheetSprite("complete.png");
    failedTrackSprite_ = sheetSprite("failed.png");
    const CGSize win = CCDirector::sharedDirector()->winSize();
    for (CCSprite* s : {startCountdownSprite_.get(), trackTrackSprite_.get(), completeTrackSprite_.get(),
                        failedTrackSprite_.get()}) {
        if (s) s->setColor(ccc3(123, 123, 123));
        // The tablet's places for the finish and failed signs are the
        // phone's, doubled: so are the signs and the start lights.
        if (s) s->setScale(tablet::scale());
    }
    if (startCountdownSprite_)
        startCountdownSprite_->setPosition(tablet::active() ? tablet::place(CGPointMake(tablet::kPhoneWidth / 2, tablet::kPhoneHeight - 60))
                                                            : CGPointMake(win.width / 2, win.height - 60));
    isFinishSignalVisible(false);
    CCAnimation* animation = CCAnimation::animationWithName<CCAnimation>("countDown", 0.5f);
    if (animation) {
        for (const char* f : {"3.png", "2.png", "1.png", "go.png", "blank.png", "go.png", "blank.png", "go.png",
                              "blank.png"}) {
            if (CCSpriteFrame* frame = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(f))
                animation->addFrame(frame);
        }
        CCAnimationCache::sharedAnimationCache()->addAnimation(animation, "countDown");
    }
    CCNode* batch = getChildByTag(kBatchTag);
    for (CCSprite* s : {startCountdownSprite_.get(), trackTrackSprite_.get(), completeTrackSprite_.get(),
                        failedTrackSprite_.get()}) {
        if (s && batch) batch->addChild(s, 5);
    }
}

void GameHUD::flashStartSignal()
{
    CCAnimation* animation = CCAnimationCache::sharedAnimationCache()->animationByName("countDown");
    if (startCountdownSprite_ && animation)
        startCountdownSprite_->runAction(CCAnimate::actionWithAnimation<CCAnimate>(animation));
}

void GameHUD::isFinishSignalVisible(bool visible)
{
    const CGSize win = CCDirector::sharedDirector()->winSize();
    if (trackTrackSprite_) {
        trackTrackSprite_->setPosition(CGPointMake(win.width / 2, win.height - (isIPAD_ ? 120 : 60)));
        trackTrackSprite_->setVisible(visible);
    }
    if (completeTrackSprite_) {
        completeTrackSprite_->setPosition(CGPointMake(win.width / 2, win.height - (isIPAD_ ? 230 : 100)));
        completeTrackSprite_->setVisible(visible);
    }
    if (failedTrackSprite_) failedTrackSprite_->setVisible(false);
}

void GameHUD::isFailedSignalVisible(bool visible)
{
    if (raceTimerAtlas_) raceTimerAtlas_->setVisible(false);
    const CGSize win = CCDirector::sharedDirector()->winSize();
    const float w = trackTrackSprite_ ? trackTrackSprite_->contentSize().width : 0;
    const float offset = w * (isIPAD_ ? 4.0f / 3 : 2.0f / 3);
    const float y = win.height - (isIPAD_ ? 140 : 80);
    if (trackTrackSprite_) {
        trackTrackSprite_->setPosition(CGPointMake(win.width / 2 - offset, y));
        trackTrackSprite_->setVisible(visible);
    }
    if (failedTrackSprite_) {
        failedTrackSprite_->setPosition(CGPointMake(win.width / 2 + offset, y));
        failedTrackSprite_->setVisible(visible);
    }
    if (completeTrackSprite_) completeTrackSprite_->setVisible(false);
}

void GameHUD::createBananaCounter()
{
    bananaCountAtlas_ = CCLabelAtlas::labelWithString<CCLabelAtlas>("0", "goldNumbers.png", 32, 40, '0');
    if (bananaCountAtlas_) {
        bananaCountAtlas_->setAnchorPoint(CGPointMake(0, 0.5f));
        bananaCountAtlas_->setVisible(false);
        addChild(bananaCountAtlas_, 11);
    }
    goldBanana_ = sheetSprite("bananaGold.png");
    if (goldBanana_) {
        goldBanana_->setVisible(false);
        addChild(goldBanana_, 11);
    }
}

void GameHUD::displayBananaCount(bool visible)
{
    if (bananaCountAtlas_) bananaCountAtlas_->setVisible(visible);
    if (goldBanana_) goldBanana_->setVisible(visible);
    bananaFlashCounter_ = 0;
}

void GameHUD::flashCapturedBananaCount(int count)
{
    bananaCount_ = count;
    char text[16];
    std::snprintf(text, sizeof text, "%d", count);
    if (bananaCountAtlas_) bananaCountAtlas_->setString(text);
    bananaFlashCounter_ = 100;
}

void GameHUD::updateBananaCountFlash()
{
    if (bananaFlashCounter_ <= 0) return;
    --bananaFlashCounter_;
    if (bananaFlashCounter_ == 0) {
        displayBananaCount(false);
        return;
    }
    if (bananaFlashCounter_ % 10 == 0) {
        if (bananaCountAtlas_) bananaCountAtlas_->setVisible(!bananaCountAtlas_->visible());
        if (goldBanana_) goldBanana_->setVisible(!goldBanana_->visible());
    }
}

void GameHUD::showTerrainComplete()
{
    if (pauseButton_) pauseButton_->setVisible(false);
    isUserControlsEnabled_ = false;
    plexaPostScore();
    displayBananaCount(true);
}

void GameHUD::createPlayNextLevelLabels()
{
    PlistDictionary* c = cfgDict(hudSection(), "playNextLevel");
    const std::string font = cfgString(c, "fontType");
    const float size = cfgFloat(c, "fontSize");
    const CGPoint at = CGPointMake(cfgFloat(c, "messageLine1_x"), cfgFloat(c, "messageLine1_y"));
    const CGPoint shadowAt =
        CGPointMake(at.x + cfgFloat(c, "fontShadowOffset_x"), at.y + cfgFloat(c, "fontShadowOffset_y"));
    const ccColor3B text = ccc3(static_cast<GLubyte>(cfgUnsigned(c, "fontcolor_r")),
                                static_cast<GLubyte>(cfgUnsigned(c, "fontcolor_g")),
                                static_cast<GLubyte>(cfgUnsigned(c, "fontcolor_b")));
    const ccColor3B shadow = ccc3(static_cast<GLubyte>(cfgUnsigned(c, "shadowColor_r")),
                                  static_cast<GLubyte>(cfgUnsigned(c, "shadowColor_g")),
                                  static_cast<GLubyte>(cfgUnsigned(c, "shadowColor_b")));
    for (const char* key : {"messageLine1", "messageLine2"}) {
        const std::string line = cfgString(c, key);
        CCLabelTTF* back = CCLabelTTF::labelWithString<CCLabelTTF>(line, font, size);
        CCLabelTTF* front = CCLabelTTF::labelWithString<CCLabelTTF>(line, font, size);
        if (back) {
            back->setColor(shadow);
            back->setPosition(shadowAt);
            addChild(back, 15);
        }
        if (front) {
            front->setColor(text);
            front->setPosition(at);
            addChild(front, 15);
        }
    }
}
