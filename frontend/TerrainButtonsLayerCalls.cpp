// The pickers' ways out: each returns the scene to fade to.

#include "CCScene.h"
#include "MainMenuNode.h"
#include "SelectLevelNode.h"
#include "TerrainButtonsLayer.h"

// The level picker of the selected terrain.
CCScene* TerrainButtonsLayer::levelPickerScene() { return SelectLevelNode::scene(); }

// The main menu.
CCScene* TerrainButtonsLayer::mainMenuScene() { return MainMenuNode::scene(); }
