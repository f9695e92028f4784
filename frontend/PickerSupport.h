#pragma once

#include "CCMenuItem.h"
#include "CGGeometry.h"
#include "FrontendSupport.h"
#include "RefPtr.h"
#include "SoundMenuItem.h"
#include "ccTypes.h"

#include <string>
#include <vector>

class CCNode;
class PlistDictionary;

// Pieces the small front-end scenes (tutorial, terrain and player pickers)
// share beside those of FrontendSupport.h.
namespace frontend {

// Empties the shared sprite-frame cache and adds the frames of "buttons.plist".
void loadButtonFrames();
// A section's background: when "gradientBackground" -> "enabled", a
// window-sized gradient of its bottom and top colours at z -11; when
// "showBackgroundImage", the tablet's or the phone's picture anchored at
// (0, 0) at z -10, with the section's "backgroundImageOpacity" when
// `withOpacity`.
void addSectionBackground(CCNode* parent, PlistDictionary* section, bool withOpacity);
// A picker's buttons, by their place in the configured list (a button
// whose frames are missing leaves its place empty).
using NumberedButtons = std::vector<RefPtr<SoundMenuItem>>;
// The place of `sender` among the buttons; 0 when it is not one of them.
unsigned numberOfButton(const NumberedButtons& buttons, Object* sender);
void setButtonsEnabled(const NumberedButtons& buttons, bool enabled);
// The "SelectTerrain" settings, both pickers' (nullptr without them).
PlistDictionary* selectTerrainSettings();

}  // namespace frontend
