#pragma once

#include "CCLayer.h"
#include "RefPtr.h"

#include <map>

class CCScene;
class SoundMenuItem;

// The level picker. Its class operations hold the one process-wide track
// selection (terrain, track, vehicle and the level count of the terrain last
// shown), read and changed by the level system, the gameplay layer, the
// vehicle, the HUD, the recordings and the two-player session. Nothing
// persists it: each launch starts at level 0, terrain 0, vehicle 1, count 0.
//
// The layer is the level picker: the tracks of the chosen location as a grid
// of configured buttons, those the player may race enabled; a press stores
// the track and fades to the loading scene.
class SelectLevelNode : public CCLayer {
public:
    static CCScene* scene();
    bool init() override;
    void initGradient();
    void initMenu();
    void initBackButton();
    // Terrain 3: the slots that hold a saved track; others: tracks 1 to h + 1.
    void setMaxLevelEnabled(unsigned highestOpenLevel);
    void setMenuButtonsEnabled(bool enabled) { isMenuActive_ = enabled; }
    bool isMenuActive() const { return isMenuActive_; }
    void buttonCallback(Object* sender);
    void backCB(Object* sender);
    // A fade to a new race scene (nothing calls it).
    void startGame();
    // Button index (configuration order) -> button.
    const std::map<unsigned, RefPtr<SoundMenuItem>>& buttonNumberDictionary() const { return buttonNumberDictionary_; }

    // 0-based track within the terrain (for custom tracks, the slot). 100 or
    // more names the track received from the other device ("tmp_0").
    static void setLevel(unsigned level);
    static unsigned getLevelNumber();
    // 0 to 2: the shipped locations; 3: the player's custom tracks.
    static void setTerrain(unsigned terrain);
    static unsigned getTerrainNumber();
    static void setVehicle(unsigned vehicle);
    static unsigned getVehicleNumber();
    static void setCountOfLevels(unsigned count);
    // Kept for callers; the selection has no terrain count.
    static void setCountOfTerrains(unsigned count);
    // Level + 1, unbounded.
    static void incrementCurrentLevel();
    // Whether level + 1 is below the count of levels (never while it is 0).
    static bool isAnotherLevelAvailable();

    // Tests: back to the launch values.
    static void resetSelectionForTesting();

private:
    std::map<unsigned, RefPtr<SoundMenuItem>> buttonNumberDictionary_;
    bool isMenuActive_ = false;
};
