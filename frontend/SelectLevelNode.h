#pragma once

#include "CCLayer.h"

// The level picker. Its class operations hold the one process-wide track
// selection (terrain, track, vehicle and the level count of the terrain last
// shown), read and changed by the level system, the gameplay layer, the
// vehicle, the HUD, the recordings and the two-player session. Nothing
// persists it: each launch starts at level 0, terrain 0, vehicle 1, count 0.
class SelectLevelNode : public CCLayer {
public:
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
};
