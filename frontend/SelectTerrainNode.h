#pragma once

#include "TerrainButtonsLayer.h"

class CCScene;

// A plain menu of terrain buttons from the "SelectTerrain" settings: a press
// stores the terrain (the button's place in the list) as the track selection
// and fades to the level picker; the back arrow fades to the two-player lobby
// (ending the session) during a two-player race, else to the main menu.
// Nothing in the game opens it.
class SelectTerrainNode : public TerrainButtonsLayer {
public:
    static CCScene* scene();
    // Ready for presses once built.
    bool init() override;

    void initGradient() override;
    void initMenu() override;
    void initBackButton() override;
    void buttonCallback(Object* sender) override;
    void menuCB(Object* sender) override;

    bool isMenuActive() const { return isMenuActive_; }

protected:
    // The two-player lobby (SelectTerrainNodeCalls.cpp); none: it stays.
    virtual CCScene* lobbyScene();
};
