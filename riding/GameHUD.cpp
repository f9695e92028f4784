#include "GameHUD.h"

#include "AnimatedObject.h"
#include "CCActionInterval.h"
#include "CCActionTransform.h"
#include "CCDirector.h"
#include "CCScheduler.h"
#include "CCSprite.h"
#include "CCSpriteBatchNode.h"
#include "CCSpriteFrameCache.h"
#include "CCTextureCache.h"
#include "GameConfiguration.h"
#include "GameNode.h"
#include "HostPads.h"
#include "GradientLayer.h"
#include "PlistDictionary.h"
#include "SoundMenuItem.h"
#include "Support/GameAppDelegate.h"
#include "TabletLayout.h"
#include "TolvaneSprite.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kSheetPlist = "buttons.plist";
constexpr const char* kSheetImage = "buttons.png";
constexpr unsigned kSheetCapacity = 19;
constexpr int kHintZ = 150;
constexpr int kBuilderBatchTag = 9;


CGPoint glLocation(host::Touch* touch)
{
    return CCDirector::sharedDirector()->convertToGL(touch->locationInView(nullptr));
}

bool isSliderPad(const std::string& key)
{
    return key == "horizontalRiderPositionSlider" || key == "verticalRiderPositionSlider";
}

}  // namespace

GameHUD::GameHUD() { placeTimes_.fill(kEmptyPlaceTime); }

// Teardown: no touch reaches the pads any more, and nobody can reach this
// layer through the session manager, the services or the delegate.
GameHUD::~GameHUD()
{
    shouldStopTouchPads_ = true;
    unscheduleAllSelectors();
    if (!isBuildingCustomLevel_) {
        sessionSetHudDelegate(nullptr);
        servicesSetAchievementDelegate(false);
    }
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    if (app && app->getGameHudPtr() == this) app->setGameHudPtr(nullptr);
    freeTouchBins();
    messageTextLine_.clear();
    removeAllChildrenWithCleanup(true);
}

// The race HUD, in the order the race needs: the sheet before anything made
// of it, the clock and the menus before the start lights can run, the start
// lights last but for the hints.
bool GameHUD::init()
{
    if (!CCLayer::init()) return false;
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    isControlsHaveBeenTouched_ = false;
    isBreakAndGasTouchPadsFadedOut_ = false;
    isBuildingCustomLevel_ = false;
    // No pads until the scene enters, but never a missing table: the vehicle
    // reads it from its first frame.
    userControls_ = PlistDictionary::dictionary();
    CCSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFrames();
    isNoMoreLevelsAvailable_ = false;
    takeGameAndSheet(app);
    initAccelerometer();
    isMenuShowing_ = false;
    // Fixed at the start: the menus of a race that began with two players
    // stay theirs when its session ends mid-race.
    isTwoPlayerRace_ = sessionIsHost() || sessionIsJoiningGame();
    sessionSetHudDelegate(this);
    servicesSetAchievementDelegate(true);
    levelProgress_ = app ? app->levelProgress() : nullptr;
    isIPAD_ = app && app->deviceType() == 3;
    createRaceStopwatch();
    createPauseMenu();
    createPauseButton();
    optionsConfig_ = app ? app->optionsConfig() : nullptr;
    isShowingPlayNextLevel_ = false;
    isUserControlsEnabled_ = false;
    startCountDownStepDuration_ = cfgFloat(hudSection(), "startCountDownStepDuration");
    isPlayer2Crashed_ = false;
    if (sessionIsHost()) {
        initWaitingForPlayerToJoinText();
        isJoiningGame_ = false;
    } else if (sessionIsJoiningGame()) {
        isJoiningGame_ = true;
    } else {
        isJoiningGame_ = false;
        // The gameplay layer is made but not yet initialised: its first
        // start signal comes 0.05 s later, from the scheduler.
        if (gameNodePtr_) gameNodePtr_->startRace();
    }
    isLevelFailed_ = false;
    isShowingPlayNextLevel_ = false;
    placeTimes_.fill(kEmptyPlaceTime);
    for (auto& name : placeNames_) name.clear();
    isGhostDataSaved_ = false;
    // Saved as a rival at most once per HUD: cleared here, not on each entry.
    isVehicleCoordsSaved_ = false;
    shouldStopTouchPads_ = false;
    initFeedbackObjects();
    CCTextureCache::sharedTextureCache()->removeAllTextures();
    return true;
}

// The track builder's HUD: its own sheet, the pads on from the start, no
// clock, no tilt, no session.
bool GameHUD::initForCustomLevelBuilding()
{
    if (!CCLayer::init()) return false;
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    CCSpriteFrameCache* frames = CCSpriteFrameCache::sharedSpriteFrameCache();
    frames->removeSpriteFrames();
    frames->addSpriteFramesWithFile("buildTrackButtons.plist");
    if (CCSpriteBatchNode* batch =
            CCSpriteBatchNode::batchNodeWithFile<CCSpriteBatchNode>("buildTrackButtons.png", kSheetCapacity)) {
        addChild(batch, 30, kBuilderBatchTag);
    }
    isBuildingCustomLevel_ = true;
    saveOrLoadlevelNumber_ = pressedSaveLoadTrackButton_ = -1;
    takeGameAndSheet(app);
    isIPAD_ = app && app->deviceType() == 3;
    createLevelBuilderPauseMenu();
    createPauseButton();
    createTrackSegmentButtons();
    optionsConfig_ = app ? app->optionsConfig() : nullptr;
    isShowingPlayNextLevel_ = false;
    isLevelFailed_ = false;
    placeTimes_.fill(kEmptyPlaceTime);
    isGhostDataSaved_ = false;
    shouldStopTouchPads_ = false;
    isUserControlsEnabled_ = true;
    initLevelSaveLoadSelectMenu();
    initFeedbackObjects();
    return true;
}

// Runs when the scene starts and on every return from the options screen:
// the sheet's frames again (the options screen emptied the cache), the pads
// rebuilt and released, the tilt sensitivity set again.
void GameHUD::onEnter()
{
    CCLayer::onEnter();
    CCSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFrames();
    loadHUDSpriteFrames();
    inituserControls();
    accelSetSensitivity();
    if (!isBuildingCustomLevel_) registerHostPads();
}

// The host presses these for the keys and a game controller while the race
// runs: the two pedals and the pause button, in view points. Switched off
// while a menu shows: a key would press what lies under the pad there (the
// brake's centre is on the menu's "Continue"); a key held through the menu
// presses its pad again when the race comes back, as a finger does.
void GameHUD::registerHostPads()
{
    CCDirector* director = CCDirector::sharedDirector();
    auto toView = [director](CGRect gl) {
        const CGPoint a = director->convertToUI(gl.origin);
        const CGPoint b = director->convertToUI(CGPointMake(gl.origin.x + gl.size.width, gl.origin.y + gl.size.height));
        return CGRectMake(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(a.x - b.x), std::fabs(a.y - b.y));
    };
    for (const char* name : {"throttle", "footBreak"}) {
        PlistDictionary* pad = userControls_ ? userControls_->dictionaryForKey(name) : nullptr;
        if (!pad) {
            host::removePad(name);
            continue;
        }
        host::setPad(name, toView(CGRectMake(pad->floatForKey("origin_x"), pad->floatForKey("origin_y"),
                                             pad->floatForKey("width"), pad->floatForKey("height"))));
    }
    if (pauseButton_) {
        const CGSize size = CGSizeMake(pauseButton_->contentSize().width * pauseButton_->scaleX(),
                                       pauseButton_->contentSize().height * pauseButton_->scaleY());
        const CGPoint at = pauseButton_->position();
        host::setPad("pauseButton", toView(CGRectMake(at.x - size.width / 2, at.y - size.height / 2, size.width,
                                                      size.height)));
    }
    for (const char* name : {"throttle", "footBreak", "pauseButton"}) host::setPadEnabled(name, !isMenuShowing_);
}

// The sheet's frames, and the HUD batch once per layer (a return from the
// options screen must not stack another).
void GameHUD::loadHUDSpriteFrames()
{
    CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(kSheetPlist);
    if (getChildByTag(kBatchTag)) return;
    if (CCSpriteBatchNode* batch = CCSpriteBatchNode::batchNodeWithFile<CCSpriteBatchNode>(kSheetImage, kSheetCapacity))
        addChild(batch, kBatchZ, kBatchTag);
}

// Both HUDs: the race runs, the gameplay layer is known, the sheet and the
// touch bins are ready.
void GameHUD::takeGameAndSheet(GameAppDelegate* app)
{
    if (app) {
        app->pauseGamePlay(false);
        gameNodePtr_ = app->getGameNodePtr();
    }
    loadHUDSpriteFrames();
    initTouchControls();
}

void GameHUD::initAccelerometer() { accelInit(); }

void GameHUD::setUserControls(PlistDictionary* d) { userControls_ = d; }

void GameHUD::initTouchControls()
{
    setIsTouchEnabled(true);
    freeTouchBins();
}

void GameHUD::freeTouchBins()
{
    for (TouchBin& bin : hudMultipleTouches_) bin = TouchBin();
}

// The live pads: copies of the configured entries that belong to this HUD.
// Tilt follows the pads as a whole, not the last key visited: off when a
// rider-position slider is enabled, on when only other pads are, untouched
// when none is.
void GameHUD::inituserControls()
{
    PlistDictionary* configured = cfgDict(hudSection(), "userControls");
    userControls_ = PlistDictionary::dictionary();
    gasPedalTouchPad_ = breakPedalTouchPad_ = nullptr;
    for (auto& pad : builderPads_) pad = nullptr;
    riderLeanVerticalTouchPad_ = riderLeanHorizontalTouchPad_ = nullptr;
    if (!configured) return;
    bool anyPad = false, anySlider = false;
    for (const std::string& key : configured->allKeys()) {
        PlistDictionary* entry = configured->dictionaryForKey(key);
        if (!entry) continue;
        if (!isBuildingCustomLevel_ && entry->boolForKey("enabled")) {
            PlistDictionary* pad = tablet::placeEntry(entry)->copy();
            userControls_->setObject(pad, key);
            if (key == "gas") gasPedalTouchPad_ = pad;
            if (key == "break") breakPedalTouchPad_ = pad;
            if (key == "verticalRiderPositionSlider") riderLeanVerticalTouchPad_ = pad;
            if (key == "horizontalRiderPositionSlider") riderLeanHorizontalTouchPad_ = pad;
            anyPad = true;
            anySlider = anySlider || isSliderPad(key);
        } else if (isBuildingCustomLevel_ && entry->boolForKey("levelBuilderEnabled")) {
            // The builder's pads and pictures stand in pairs under their
            // captions: the tablet keeps them together, doubled and centred.
            PlistDictionary* pad = tablet::placeEntry(entry, true)->copy();
            pad->setBool(entry->boolForKey("initEnabled"), "levelBuilderEnabled");
            userControls_->setObject(pad, key);
            const auto& names = builderPadNames();
            for (std::size_t i = 0; i < names.size(); ++i)
                if (key == names[i]) builderPads_[i] = pad;
        }
    }
    if (anyPad) accelEnable(!anySlider);
}

void GameHUD::ccTouchesBegan(const host::TouchSet& touches, host::TouchEvent*)
{
    if (shouldStopTouchPads_ || touches.empty()) return;
    // A touch beside a menu's buttons is no touch of the race's controls.
    if (!isMenuShowing_) isControlsHaveBeenTouched_ = true;
    cacheBeginPointForTouches(touches);
    userTouchesChanged();
}

void GameHUD::ccTouchesMoved(const host::TouchSet& touches, host::TouchEvent*)
{
    if (shouldStopTouchPads_ || touches.empty()) return;
    updateTouchesThatMovedForTouches(touches);
    userTouchesChanged();
}

void GameHUD::ccTouchesEnded(const host::TouchSet& touches, host::TouchEvent*)
{
    if (shouldStopTouchPads_ || touches.empty()) return;
    updateTouchesThatEndedForTouches(touches);
    userTouchesChanged();
}

void GameHUD::ccTouchesCancelled(const host::TouchSet& touches, host::TouchEvent* event)
{
    ccTouchesEnded(touches, event);
}

// A new touch takes the lowest free bin; with none free it is not followed.
void GameHUD::cacheBeginPointForTouches(const host::TouchSet& touches)
{
    for (host::Touch* touch : touches) {
        const CGPoint p = glLocation(touch);
        for (TouchBin& bin : hudMultipleTouches_) {
            if (bin.touch) continue;
            bin.touch = touch;
            bin.startPoint = bin.currentPoint = p;
            bin.endPoint = CGPointZero;
            bin.phase = 0;
            bin.startTimeStamp = bin.timeStamp = static_cast<float>(touch->timestamp());
            bin.tapCount = static_cast<uint32_t>(touch->tapCount());
            break;
        }
    }
}

void GameHUD::updateTouchesThatMovedForTouches(const host::TouchSet& touches)
{
    for (host::Touch* touch : touches) {
        for (TouchBin& bin : hudMultipleTouches_) {
            if (bin.touch != touch) continue;
            bin.currentPoint = glLocation(touch);
            bin.phase = 1;
            break;
        }
    }
}

// The bin is freed before the pads are recomputed, so a lifted finger
// releases its pad in the same call.
void GameHUD::updateTouchesThatEndedForTouches(const host::TouchSet& touches)
{
    for (host::Touch* touch : touches) {
        for (unsigned i = 0; i < kTouchBinCount; ++i) {
            TouchBin& bin = hudMultipleTouches_[i];
            if (bin.touch != touch) continue;
            bin.endPoint = glLocation(touch);
            bin.phase = 2;
            bin.timeStamp = static_cast<float>(touch->timestamp());
            touchSwipeEndedForTouchBinIndex(i);
            bin = TouchBin();
            break;
        }
    }
}

// Every pad from the bins: a bin whose current point lies in the pad's
// rectangle is a hit; "touchDown" changes only while the pads are on.
namespace {

// The pads' keys, made once: the recompute runs on every touch change.
const std::string kOriginX = "origin_x", kOriginY = "origin_y", kWidth = "width", kHeight = "height";
const std::string kStartX = "startTouch_x", kStartY = "startTouch_y";
const std::string kCurrentX = "currentTouch_x", kCurrentY = "currentTouch_y";
const std::string kStartTime = "startTimeStamp", kTouchDown = "touchDown", kBuilderEnabled = "levelBuilderEnabled";
// A press not yet read (GameHUD::readPad).
const std::string kPressUnread = "pressUnread";

// Writes a pad's value in place when the pad alone holds it (a value still
// shared with the configuration entry it was copied from is replaced once),
// so a touch change allocates nothing once each pad has its own values.
void setPadValue(PlistDictionary* pad, const std::string& key, double real)
{
    PlistValue* v = pad->objectForKey(key);
    if (v && v->type() == PlistValue::Type::Real && v->retainCount() == 1)
        v->setReal(real);
    else
        pad->setReal(real, key);
}
void setPadValue(PlistDictionary* pad, const std::string& key, bool on)
{
    PlistValue* v = pad->objectForKey(key);
    if (v && v->type() == PlistValue::Type::Boolean && v->retainCount() == 1)
        v->setBool(on);
    else
        pad->setBool(on, key);
}

}  // namespace

void GameHUD::userTouchesChanged()
{
    if (!userControls_) return;
    for (const auto& entry : userControls_->entries()) {
        PlistDictionary* pad = entry.second ? entry.second->dictionaryValue() : nullptr;
        if (!pad) continue;
        if (pad->hasKey(kBuilderEnabled) && !pad->boolForKey(kBuilderEnabled)) continue;
        const CGRect rect = CGRectMake(pad->floatForKey(kOriginX), pad->floatForKey(kOriginY),
                                       pad->floatForKey(kWidth), pad->floatForKey(kHeight));
        bool hit = false;
        for (const TouchBin& bin : hudMultipleTouches_) {
            if (!bin.touch || !CGRectContainsPoint(rect, bin.currentPoint)) continue;
            hit = true;
            if (bin.phase == 0) {
                setPadValue(pad, kStartX, double(bin.startPoint.x));
                setPadValue(pad, kStartY, double(bin.startPoint.y));
                setPadValue(pad, kCurrentX, double(bin.startPoint.x));
                setPadValue(pad, kCurrentY, double(bin.startPoint.y));
                setPadValue(pad, kStartTime, double(bin.startTimeStamp));
            } else {
                setPadValue(pad, kCurrentX, double(bin.currentPoint.x));
                setPadValue(pad, kCurrentY, double(bin.currentPoint.y));
            }
        }
        if (!padsAnswer()) continue;
        // A pad going down keeps its press until a frame has read it.
        if (hit && !pad->boolForKey(kTouchDown)) setPadValue(pad, kPressUnread, true);
        setPadValue(pad, kTouchDown, hit);
    }
}

bool GameHUD::readPad(const std::string& name)
{
    PlistDictionary* pad = userControls_ ? userControls_->dictionaryForKey(name) : nullptr;
    if (!pad) return false;
    const bool pressed = pad->boolForKey(kPressUnread);
    if (pressed) setPadValue(pad, kPressUnread, false);
    return pressed || pad->boolForKey(kTouchDown);
}

void GameHUD::setIsUserControlsEnabled(bool v)
{
    isUserControlsEnabled_ = v && !hasRunEnded();
    if (isUserControlsEnabled_) {
        userTouchesChanged();
        return;
    }
    releasePads();
}

// Every pad released, with any press not yet read: a pedal held at an
// explosion or the finish must not keep driving the bike (it coasts); the
// bins stay, so switching on again picks up a finger still down.
void GameHUD::releasePads()
{
    if (!userControls_) return;
    for (const auto& entry : userControls_->entries()) {
        PlistDictionary* pad = entry.second ? entry.second->dictionaryValue() : nullptr;
        if (!pad) continue;
        if (pad->boolForKey(kTouchDown)) setPadValue(pad, kTouchDown, false);
        if (pad->boolForKey(kPressUnread)) setPadValue(pad, kPressUnread, false);
    }
}

void GameHUD::setMenuShowing(bool showing)
{
    const bool changed = showing != isMenuShowing_;
    isMenuShowing_ = showing;
    // The race's pictures (the pads' hints, the sliders, the speedometer)
    // are drawn over the menu's column and would cover its buttons; the
    // hints come back only until the first touch has faded them, the map
    // only after it.
    for (const auto& [name, object] : feedbackObjects_) {
        CCSprite* sprite = object ? object->sprite() : nullptr;
        if (!sprite || isBuildingCustomLevel_) continue;
        const bool hint = name == "forwardPad" || name == "breakAndReversePad" || name == "tiltToBalanceTruck";
        sprite->setVisible(!showing && !(hint && isBreakAndGasTouchPadsFadedOut_));
    }
    if (isBuildingCustomLevel_) return;
    miniMapSetVisible(!showing && isBreakAndGasTouchPadsFadedOut_);
    if (!changed) return;
    if (showing)
        releasePads();
    else
        userTouchesChanged();  // a finger held through the menu drives again
    if (isRunning()) registerHostPads();
}

// Resign active or background: every pad released, every bin freed.
void GameHUD::gameWillEnterBackground()
{
    if (userControls_) {
        for (const std::string& key : userControls_->allKeys()) {
            if (PlistDictionary* pad = userControls_->dictionaryForKey(key)) {
                pad->setBool(false, "touchDown");
                pad->setBool(false, kPressUnread);
            }
        }
    }
    freeTouchBins();
}

PlistDictionary* GameHUD::feedbackObjectsConfig() const { return cfgDict(hudSection(), "feedbackObjects"); }

AnimatedObject* GameHUD::feedbackObject(const std::string& name) const
{
    for (const auto& [key, object] : feedbackObjects_) {
        if (key == name) return object;
    }
    return nullptr;
}

// The hint pictures of this HUD, and their first blink (or none, once the
// hints have faded for good).
void GameHUD::initFeedbackObjects()
{
    feedbackObjects_.clear();
    PlistDictionary* configured = feedbackObjectsConfig();
    if (configured) {
        for (const std::string& key : configured->allKeys()) {
            PlistDictionary* entry = configured->dictionaryForKey(key);
            if (!entry) continue;
            const bool mine = isBuildingCustomLevel_ ? entry->boolForKey("levelBuilderEnabled")
                                                     : entry->boolForKey("enabled");
            if (!mine) continue;
            CCNode* batch = getChildByTag(entry->boolForKey("isLevelBuilderSprite") ? kBuilderBatchTag : kBatchTag);
            AnimatedObject* object = made<AnimatedObject>(
                [&](AnimatedObject* o) {
                    return o->initWithConfigurationDictionary(tablet::placeEntry(entry, isBuildingCustomLevel_), batch, kHintZ);
                });
            if (object) feedbackObjects_.emplace_back(entry->stringForKey("name"), object);
        }
    }
    // Found once here: the frame update looks nothing up by name.
    AnimatedObject* dial = feedbackObject("speedometer-analog");
    speedometerNeedle_ = dial ? dial->childObject("speedometerNeedle") : nullptr;
    for (const char* name : {"forwardPad", "breakAndReversePad", "tiltToBalanceTruck"}) {
        AnimatedObject* object = feedbackObject(name);
        CCSprite* sprite = object ? object->sprite() : nullptr;
        if (!sprite) continue;
        if (isBreakAndGasTouchPadsFadedOut_) {
            sprite->setVisible(false);
            continue;
        }
        CCFiniteTimeAction* back = std::string(name) == "tiltToBalanceTruck"
                                       ? static_cast<CCFiniteTimeAction*>(CCFadeTo::actionWithDuration<CCFadeTo>(1, 200))
                                       : CCFadeIn::actionWithDuration<CCFadeIn>(1);
        sprite->runAction(CCSequence::actionOne<CCSequence>(CCFadeOut::actionWithDuration<CCFadeOut>(1), back));
    }
}

// After the first touch the hints fade for good and the mini-map shows;
// the speedometer's needle follows the vehicle's speed.
void GameHUD::updateFeedbackObjects(float)
{
    if (isControlsHaveBeenTouched_ && !isBreakAndGasTouchPadsFadedOut_) {
        isBreakAndGasTouchPadsFadedOut_ = true;
        for (const auto& [name, seconds] : {std::pair{"forwardPad", 3.0f}, std::pair{"breakAndReversePad", 3.0f},
                                            std::pair{"tiltToBalanceTruck", 1.5f}}) {
            AnimatedObject* object = feedbackObject(name);
            if (!object || !object->sprite()) continue;
            // The first blink may still run; it must not bring the hint back.
            object->sprite()->stopAllActions();
            object->sprite()->runAction(CCFadeOut::actionWithDuration<CCFadeOut>(seconds));
        }
        // Not over a menu that came in the same frame: it shows with the race.
        miniMapSetVisible(!isMenuShowing_);
    }
    CGPoint velocity;
    if (speedometerNeedle_ && vehicleBodyVelocity(velocity)) {
        const float speed = std::hypot(velocity.x, velocity.y);
        speedometerNeedle_->setRotation(speedometerNeedle_->initialAngle() + speed / 9500.0f * 150.0f);
    }
}

void GameHUD::update(float dt)
{
    // The race's seconds go on after the end of the run (updateRaceTimer).
    if (isGameTimerRunning_ || hasRunEnded()) updateRaceTimer(dt);
    if (!gameNodePtr_ || !gameNodePtr_->isBuildingCustomLevel()) updateFeedbackObjects(dt);
}

void GameHUD::scheduleOnce(const SEL_SCHEDULE& selector, float seconds)
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    CCScheduler::sharedScheduler()->scheduleSelector(selector, this, seconds, app && app->isPaused());
}
