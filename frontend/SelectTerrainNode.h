#pragma once

#include "CCLayer.h"
#include "CCSprite.h"
#include "RefPtr.h"
#include "FrontendSupport.h"

class CCScene;

// A plain menu of terrain buttons from the "SelectTerrain" settings: a press
// stores the terrain (the button's place in the list) as the track selection
// and fades to the level picker; the back arrow fades to the two-player lobby
// (ending the session) during a two-player race, else to the main menu.
// Nothing in the game opens it.
class SelectTerrainNode : public CCLayer {
public:
    static CCScene* scene();
    bool init() override;

    void initGradient();
    void initMenu();
    void initBackButton();
    void setMenuButtonsEnabled(bool enabled);
    void buttonCallback(Object* sender);
    void menuCB(Object* sender);
    void runSelectLevelNodeScene();

    bool isMenuActive() const { return isMenuActive_; }
    // The buttons by their place in the list.
    const frontend::NumberedButtons& buttonNumberDictionary() const { return buttonNumberDictionary_; }

protected:
    // The scenes it leads to (SelectTerrainNodeCalls.cpp); none: it stays.
    virtual CCScene* levelPickerScene();
    virtual CCScene* mainMenuScene();
    virtual CCScene* lobbyScene();

private:
    frontend::NumberedButtons buttonNumberDictionary_;
    bool isMenuActive_ = false;
    bool isIPAD_ = false;
    RefPtr<CCSprite> selectTerrainHeader_;  // nothing sets it
};
