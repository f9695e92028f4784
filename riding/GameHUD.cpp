#include "GameHUD.h"

#include "GameAppDelegate.h"
#include "PlistDictionary.h"

// Nobody may reach a HUD that is gone through the delegate.
GameHUD::~GameHUD()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    if (app && app->getGameHudPtr() == this) {
        app->setGameHudPtr(nullptr);
    }
}

bool GameHUD::init()
{
    if (!CCLayer::init()) {
        return false;
    }
    // Each pad is a live copy of its configured entry, so touches never write
    // into the configuration.
    userControls_ = PlistDictionary::dictionary();
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    PlistDictionary* hud = app ? app->hudConfig() : nullptr;
    PlistDictionary* pads = hud ? hud->dictionaryForKey("userControls") : nullptr;
    if (pads) {
        for (const std::string& key : pads->allKeys()) {
            if (PlistDictionary* pad = pads->dictionaryForKey(key)) {
                userControls_->setObject(pad->copy(), key);
            }
        }
    }
    return true;
}

void GameHUD::update(float dt)
{
    if (isGameTimerRunning_) {
        levelTimeDuration_ += dt;
    }
}

void GameHUD::showPlayNextLevel()
{
    isShowingPlayNextLevel_ = true;
    isGameTimerRunning_ = false;
}

void GameHUD::showTryAgain()
{
    isLevelFailed_ = true;
    isGameTimerRunning_ = false;
}
