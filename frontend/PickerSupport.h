#pragma once

#include "CCMenuItem.h"
#include "CGGeometry.h"
#include "RefPtr.h"
#include "SoundMenuItem.h"
#include "ccTypes.h"

#include <string>
#include <vector>

class CCNode;
class CCScene;
class GradientLayer;
class PlistDictionary;

// Pieces the small front-end scenes (tutorial, terrain and player pickers)
// share.
namespace frontend {

// Empties the shared sprite-frame cache and adds the frames of "buttons.plist".
void loadButtonFrames();
// The colour "<prefix>_r", "_g", "_b", "_a" of a settings dictionary, each
// component truncated to a whole number and kept to its low byte.
ccColor4B colorFromSettings(PlistDictionary* settings, const std::string& prefix);
ccColor3B color3FromSettings(PlistDictionary* settings, const std::string& prefix);
// A window-sized gradient of a "gradientBackground" dictionary's colours.
GradientLayer* windowGradient(ccColor4B bottom, ccColor4B top);
// A section's background: when "gradientBackground" -> "enabled", a
// window-sized gradient of its bottom and top colours at z -11; when
// "showBackgroundImage", the tablet's or the phone's picture anchored at
// (0, 0) at z -10, with the section's "backgroundImageOpacity" when
// `withOpacity`.
void addSectionBackground(CCNode* parent, PlistDictionary* section, bool withOpacity);
// The back arrow ("bArrowNormal.png", "bArrowSelected.png") in a menu of its
// own at (25, window height - 30).
void addBackArrow(CCNode* parent, Object* target, const CCMenuItemSelector& selector, int z);
// `item` alone in a menu at `at`.
void addInMenuOfItsOwn(CCNode* parent, CCMenuItem* item, CGPoint at, int z);
// Replaces the running scene with `next` through a 0.5 s fade through black;
// nothing without a scene.
void fadeTo(CCScene* next);
// A picker's buttons, by their place in the configured list (a button
// whose frames are missing leaves its place empty).
using NumberedButtons = std::vector<RefPtr<SoundMenuItem>>;
// The place of `sender` among the buttons; 0 when it is not one of them.
unsigned numberOfButton(const NumberedButtons& buttons, Object* sender);
void setButtonsEnabled(const NumberedButtons& buttons, bool enabled);
// The "SelectTerrain" settings, both pickers' (nullptr without them).
PlistDictionary* selectTerrainSettings();
// The window's size in points.
CGSize windowSize();
// Whether the device is the tablet layout (device type 3).
bool isTabletLayout();

}  // namespace frontend
