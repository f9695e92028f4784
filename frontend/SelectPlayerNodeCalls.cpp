// The player picker's ways out, into scenes the front-end part builds: each
// returns the scene to fade to (none yet: the picker stays).

#include "CCScene.h"
#include "SelectPlayerNode.h"

// The level picker of the selected terrain.
CCScene* SelectPlayerNode::levelPickerScene() { return nullptr; }

// The main menu.
CCScene* SelectPlayerNode::mainMenuScene() { return nullptr; }
