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

    void initGradient() override;
    void initMenu() override;
    void initBackButton() override;
    void buttonCallback(Object* sender) override;
    void menuCB(Object* sender) override;
    // (isMenuActive is declared and never used here.)
};
