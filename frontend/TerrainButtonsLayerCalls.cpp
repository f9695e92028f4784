// The pickers' ways out, into scenes the front-end part builds: each returns
// the scene to fade to (none yet: the picker stays).

#include "CCScene.h"
#include "TerrainButtonsLayer.h"

// The level picker of the selected terrain.
CCScene* TerrainButtonsLayer::levelPickerScene() { return nullptr; }

// The main menu.
CCScene* TerrainButtonsLayer::mainMenuScene() { return nullptr; }
