#pragma once

#include "CCArray.h"
#include "CCNode.h"
#include "CGGeometry.h"
#include "RefPtr.h"
#include "TolvaneGameKitManagerDelegates.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class GameHUD;
class GameNode;
class LevelDynamicObjects;
class LevelStaticObjects;

// The base of everything that moves in a race (the player's vehicle, the
// replayed rivals, ghost and remote player, the rag dolls). It knows where it
// is, how fast it goes, whether the camera follows it, and where the gameplay
// layer, the level's holders and the HUD are. The gameplay layer sends it
// updateCharacterGraphics once per frame after the physics steps.
class Character : public CCNode, public TolvaneGameKitManagerSessionDelegate {
public:
    // Takes the gameplay layer and the HUD from the application delegate and
    // the level's holders from the layer's level; any of them may be missing.
    bool init() override;
    void onExit() override;

    // The end-of-run step a crash schedules: runs once, then asks the HUD for
    // the try-again menu unless it already shows the finished menu.
    virtual void showTryAgain(float dt);
    virtual void showPlayNextLevel();
    // Keeps the HUD's time ridden in levelTime, then asks the HUD.
    virtual void showTerrainComplete();
    virtual void updateCharacterPhysics(float dt);
    // While the camera follows this character: its point and velocity become
    // the level's focal point and camera velocity.
    virtual void updateCharacterGraphics(float dt);
    // In a two-player race, sends what getCharacterDataToSendToRemotePeer gives.
    virtual void sendCharacterDataToHost();
    // Nothing to send (an empty result) unless a subclass says otherwise.
    virtual std::vector<std::uint8_t> getCharacterDataToSendToRemotePeer();

    // The session delegate: nothing here; the player's vehicle acts on them.
    void recievedData(const std::uint8_t* data, std::size_t size, std::uint32_t packetType) override;
    void player2CrashedWithPosition(CGPoint position, CGPoint velocity, float angle) override;
    void playMusicLoopNumber(std::uint32_t loopNumber) override;

    bool hasCameraFocus() const { return hasCameraFocus_; }
    virtual void setHasCameraFocus(bool focus) { hasCameraFocus_ = focus; }
    CGPoint startPoint() const { return startPoint_; }
    void setStartPoint(CGPoint p) { startPoint_ = p; }
    CGPoint currentPoint() const { return currentPoint_; }
    void setCurrentPoint(CGPoint p) { currentPoint_ = p; }
    CGPoint velocity() const { return velocity_; }
    void setVelocity(CGPoint v) { velocity_ = v; }

    LevelDynamicObjects* levelDynamicObjects() const { return levelDynamicObjects_; }
    LevelStaticObjects* levelStaticObjects() const { return levelStaticObjects_; }
    GameNode* game() const { return game_; }
    GameHUD* hud() const { return hud_; }

    // Free slots for a subclass's results (numbers in seconds and points).
    bool finishedLevel() const { return finishedLevel_; }
    void setFinishedLevel(bool v) { finishedLevel_ = v; }
    double levelTime() const { return levelTime_; }
    void setLevelTime(double t) { levelTime_ = t; }
    double levelScore() const { return levelScore_; }
    void setLevelScore(double s) { levelScore_ = s; }
    CCArray* levelAchievements() const { return levelAchievements_; }
    void setLevelAchievements(CCArray* a) { levelAchievements_ = a; }

protected:
    CGPoint startPoint_;
    CGPoint currentPoint_;
    CGPoint velocity_;
    bool hasCameraFocus_ = false;
    LevelDynamicObjects* levelDynamicObjects_ = nullptr;  // not retained: outlives every character
    LevelStaticObjects* levelStaticObjects_ = nullptr;    // not retained
    GameNode* game_ = nullptr;                            // not retained
    GameHUD* hud_ = nullptr;                              // not retained
    bool finishedLevel_ = false;
    double levelTime_ = 0;
    double levelScore_ = 0;
    RefPtr<CCArray> levelAchievements_;

private:
    // ---- Calls into the HUD and the session manager (CharacterCalls.cpp);
    // each does nothing when that object is missing.
    bool hudIsShowingPlayNextLevel() const;
    void hudShowTryAgain();
    void hudShowPlayNextLevel();
    void hudShowTerrainComplete();
    double hudSecondsRidden() const;
    bool sessionIsMultiPlayerActive() const;
    void sessionSendDataToPeer(const std::vector<std::uint8_t>& data, unsigned packetType);
};
