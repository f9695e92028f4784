#pragma once

#include "CCLayer.h"
#include "RefPtr.h"

class AccelerometerValues;
class GameNode;
class PlistDictionary;

// The layer over the gameplay layer in a race: it turns touches into the
// state of named control pads (userControls), runs the race clock and shows
// the end-of-race menus. The player's vehicle reads the pads every frame.
//
// This first form carries only what the vehicle reads; the race clock runs
// and the controls are enabled from the start, so a race can be ridden
// before the start lights and the menus exist.
class GameHUD : public CCLayer {
public:
    ~GameHUD() override;
    bool init() override;

    // Pad entries by key ("throttle", "footBreak",
    // "horizontalRiderPositionSlider", "verticalRiderPositionSlider"), each a
    // dictionary with "origin_x", "origin_y", "width", "height", "touchDown",
    // "startTouch_x/_y", "currentTouch_x/_y", "startTimeStamp".
    PlistDictionary* userControls() const { return userControls_.get(); }
    AccelerometerValues* accelValues() const { return accelValues_; }
    void setAccelValues(AccelerometerValues* a) { accelValues_ = a; }
    GameNode* gameNodePtr() const { return gameNodePtr_; }
    void setGameNodePtr(GameNode* g) { gameNodePtr_ = g; }

    // Seconds the race clock has run (host clock, never system time).
    double levelTimeDuration() const { return levelTimeDuration_; }
    void setLevelTimeDuration(double t) { levelTimeDuration_ = t; }
    bool isGameTimerRunning() const { return isGameTimerRunning_; }
    void setIsGameTimerRunning(bool v) { isGameTimerRunning_ = v; }
    bool isShowingPlayNextLevel() const { return isShowingPlayNextLevel_; }
    bool isLevelFailed() const { return isLevelFailed_; }
    bool isUserControlsEnabled() const { return isUserControlsEnabled_; }
    virtual void setIsUserControlsEnabled(bool v) { isUserControlsEnabled_ = v; }

    // The race clock: advances levelTimeDuration while the timer runs.
    virtual void update(float dt);

    virtual void showPlayNextLevel();
    virtual void showTryAgain();

protected:
    RefPtr<PlistDictionary> userControls_;
    AccelerometerValues* accelValues_ = nullptr;  // the HUD's child once tilt exists
    GameNode* gameNodePtr_ = nullptr;             // not retained
    double levelTimeDuration_ = 0;
    bool isGameTimerRunning_ = true;
    bool isShowingPlayNextLevel_ = false;
    bool isLevelFailed_ = false;
    bool isUserControlsEnabled_ = true;
};
