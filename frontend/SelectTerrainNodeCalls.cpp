// The terrain picker's ways out, into scenes the front-end and two-player
// parts build: each returns the scene to fade to (none yet: the picker stays).

#include "CCScene.h"
#include "SelectTerrainNode.h"

// The level picker of the selected terrain.
CCScene* SelectTerrainNode::levelPickerScene() { return nullptr; }

// The main menu.
CCScene* SelectTerrainNode::mainMenuScene() { return nullptr; }

// The two-player lobby.
CCScene* SelectTerrainNode::lobbyScene() { return nullptr; }
