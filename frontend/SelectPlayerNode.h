#pragma once

#include "TerrainButtonsLayer.h"

class CCScene;

// The terrain picker's simpler sibling: one button per "SelectTerrain" ->
// "buttons" entry over the configured picture (or, lacking one, a sky
// gradient); a press stores the terrain, disables every button and fades to
// the level picker; the back arrow fades to the main menu. Nothing in the
// game opens it.
class SelectPlayerNode : public TerrainButtonsLayer {
public:
    static CCScene* scene();
    bool init() override;

    void initGradient();
    void initMenu();
    void initBackButton();
    void buttonCallback(Object* sender);
    void menuCB(Object* sender);
    // (isIPAD and isMenuActive are declared and never used here.)
};
