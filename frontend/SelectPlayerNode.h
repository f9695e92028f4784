#pragma once

#include "CCLayer.h"
#include "CCSprite.h"
#include "RefPtr.h"
#include "FrontendSupport.h"

class CCScene;

// The terrain picker's simpler sibling: one button per "SelectTerrain" ->
// "buttons" entry over the configured picture (or, lacking one, a sky
// gradient); a press stores the terrain, disables every button and fades to
// the level picker; the back arrow fades to the main menu. Nothing in the
// game opens it.
class SelectPlayerNode : public CCLayer {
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

    const frontend::NumberedButtons& buttonNumberDictionary() const { return buttonNumberDictionary_; }

protected:
    // The scenes it leads to (SelectPlayerNodeCalls.cpp); none: it stays.
    virtual CCScene* levelPickerScene();
    virtual CCScene* mainMenuScene();

private:
    frontend::NumberedButtons buttonNumberDictionary_;
    [[maybe_unused]] bool isIPAD_ = false;        // declared, never set
    [[maybe_unused]] bool isMenuActive_ = false;  // declared, never used
    RefPtr<CCSprite> selectTerrainHeader_;        // nothing sets it
};
