#pragma once

#include "CCMenuItem.h"
#include "CGGeometry.h"
#include "ccTypes.h"

#include <string>

class CCLabelBMFont;
class CCMenu;
class CCNode;
class CCScene;
class GameAppDelegate;
class GradientLayer;
class PlistDictionary;
class SoundMenuItem;

// What the front-end screens share: the fade between scenes, the buttons
// made from the buttons sheet, the configured gradient and the bitmap-font
// labels.
namespace frontend {

// Scene changes fade through black: 0.5 s, 0.2 s into the loading scene and
// for the HUD's restart and next track.
constexpr float kFadeSeconds = 0.5f;
constexpr float kQuickFadeSeconds = 0.2f;
void replaceSceneWithFade(CCScene* scene, float duration);
void pushSceneWithFade(CCScene* scene, float duration);

// The HUD's pause menu: "Menu" to the main menu, "Restart" and the
// next-track title to the loading scene, "Options" pushed over the race.
void raceMenuToMainMenu();
void raceToLoadingScene();
void raceToOptions();

// A button of the buttons sheet (autoreleased); an empty disabled name
// gives no disabled image.
SoundMenuItem* sheetButton(const std::string& normal, const std::string& selected, const std::string& disabled,
                           Object* target, CCMenuItemSelector selector);
// A menu holding one item, placed at `position`.
CCMenu* menuWithItem(CCMenuItem* item, CGPoint position);
// The window-sized gradient of a "gradientBackground" dictionary (colours
// "topColor_r".."bottomColor_a", each truncated to 0-255); nullptr when the
// dictionary is missing.
GradientLayer* gradientFromConfig(const PlistDictionary* gradient);
// A window-sized gradient from `bottom` to `top`.
GradientLayer* windowGradient(ccColor4B bottom, ccColor4B top);
// The colour "<prefix>_r", "_g", "_b" (and "_a") of a dictionary.
ccColor4B colorFromConfig(const PlistDictionary* dict, const std::string& prefix);
ccColor3B color3FromConfig(const PlistDictionary* dict, const std::string& prefix);
// A label in "chalkboard.fnt" (autoreleased), at `scale`.
CCLabelBMFont* chalkboardLabel(const std::string& text, float scale);
// The back arrow at (25, window height - 30) in its own menu.
CCMenu* backArrowMenu(Object* target, CCMenuItemSelector selector, CCMenuItem** item = nullptr);
// Toggles the audio manager's mute; before that, when the animation cache
// has a "sound" animation, shows its frame 1 (muting) or 0 (unmuting) on
// the sender's normal image. Without the animation only the mute changes.
void toggleMuteShowingSoundFrame(Object* sender);
// The far background of a terrain: 1 green mountains, 2 tropical, every
// other the dirt hills (the custom tracks' terrain 3 too).
std::string farBackgroundFile(unsigned terrain);
// The level picker's and the loading scene's backdrop: the dirt ground
// (horizontal scale 0.6 at (-50, -19), z -10) and the terrain's far
// background (scale 0.6 at (-25, -25), z `farZ`).
void addTerrainBackdrop(CCNode* layer, unsigned terrain, int farZ);
// Device type 3: the tablet layout.
bool isTablet();
// The window's size in points.
CGSize windowSize();

// ---- Calls into parts other pieces of the game build (FrontendCalls.cpp).
// The session manager: no host and no joiner role.
void clearSessionRoles();
// The leaderboard service's dashboard over the game.
void openDashboard();
// The scenes other parts build; nullptr (no scene change) until they exist.
CCScene* trackBuilderScene();
CCScene* lobbyScene();
CCScene* tutorialScene();
// The location panel's tilt reader (the race's tilt input): on while
// the panel shows; its filtered y in g.
void setPanelTiltEnabled(bool enabled);
float panelTiltY();

}  // namespace frontend
