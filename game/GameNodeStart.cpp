// The start lights: five steps, three beeps and a high one, then the pads
// and the clock are on.

#include "GameNode.h"

#include "CCScheduler.h"
#include "GameHUD.h"
#include "SimpleAudioEngine.h"
#include "Support/GameAppDelegate.h"

namespace {

constexpr const char* kBeep = "C5.m4v";
constexpr float kFirstSignalDelay = 0.05f;
constexpr float kFirstStepDuration = 1.5f;
constexpr float kNeedleInterval = 0.05f;


// The HUD, found through the delegate: the lights start while this layer is
// still being made, before it keeps its own pointer.
GameHUD* startHud(GameHUD* own)
{
    if (own) return own;
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    return app ? app->getGameHudPtr() : nullptr;
}

}  // namespace

void GameNode::startRace()
{
    CCScheduler::sharedScheduler()->scheduleSelector(CC_SELECTOR(&GameNode::raceStartSignal), this,
                                                     kFirstSignalDelay, gamePaused());
}

void GameNode::raceStartSignal(float)
{
    CCScheduler* scheduler = CCScheduler::sharedScheduler();
    scheduler->unscheduleSelector(CC_SELECTOR(&GameNode::raceStartSignal), this);
    GameHUD* hud = startHud(hud_);
    if (!hud) return;
    const int n = hud->startSignalCount() + 1;
    hud->setStartSignalCount(n);
    hud->lampsSetStartLight(n);
    SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine();
    if (n == 1) {
        hud->hideWaitingPanel();
        scheduler->scheduleSelector(CC_SELECTOR(&GameNode::startTackometer), this, kNeedleInterval, gamePaused());
        scheduler->scheduleSelector(CC_SELECTOR(&GameNode::raceStartSignal), this, kFirstStepDuration, gamePaused());
    } else if (n >= 2 && n <= 4) {
        audio->playEffect(kBeep, 1.0f, 0.0f, 1.0f);
        scheduler->scheduleSelector(CC_SELECTOR(&GameNode::raceStartSignal), this, hud->startCountDownStepDuration(),
                                    gamePaused());
    } else if (n == 5) {
        audio->playEffect(kBeep, 2.0f, 0.0f, 1.0f);
        hud->setIsUserControlsEnabled(true);
        hud->setIsGameTimerRunning(true);
    }
}

void GameNode::startTackometer(float dt)
{
    if (GameHUD* hud = startHud(hud_)) hud->startTackometer(dt);
}
