#pragma once

#include "CCLayer.h"
#include "CCSprite.h"
#include "PickerSupport.h"
#include "RefPtr.h"

#include <functional>

class CCScene;
class PlistDictionary;

// What the terrain picker and the player picker share: one button per
// "SelectTerrain" -> "buttons" entry, numbered by its place in the list (the
// terrain it selects), and the scenes they lead to.
class TerrainButtonsLayer : public CCLayer {
public:
    // The button frames of "buttons.plist" (the cache emptied first),
    // touches on, then the background, the buttons and the back arrow.
    bool init() override;
    virtual void initGradient() = 0;
    virtual void initMenu() = 0;
    virtual void initBackButton() = 0;
    // A terrain button and the back arrow.
    virtual void buttonCallback(Object* sender) = 0;
    virtual void menuCB(Object* sender) = 0;

    void setMenuButtonsEnabled(bool enabled);
    // A 0.5 s fade to the level picker.
    void runSelectLevelNodeScene();
    const frontend::NumberedButtons& buttonNumberDictionary() const { return buttonNumberDictionary_; }

protected:
    // For each entry: a button of its frames calling `selector`, styled by
    // `style` with its entry (may be empty), titled with its icon ("text": none), alone in a
    // menu at ("button_x", "button_y"), z 2.
    void addTerrainButtons(const CCMenuItemSelector& selector,
                           const std::function<void(SoundMenuItem*, PlistDictionary*)>& style);
    // The scenes the pickers lead to (TerrainButtonsLayerCalls.cpp); none:
    // the picker stays.
    virtual CCScene* levelPickerScene();
    virtual CCScene* mainMenuScene();

    frontend::NumberedButtons buttonNumberDictionary_;
    bool isMenuActive_ = false;
    bool isIPAD_ = false;
    RefPtr<CCSprite> selectTerrainHeader_;  // nothing sets it
};
