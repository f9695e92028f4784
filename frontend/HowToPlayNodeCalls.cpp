// The tutorial's way out, into the main menu the front-end part builds
// (none yet: the tutorial stays).

#include "CCScene.h"
#include "HowToPlayNode.h"

CCScene* HowToPlayNode::mainMenuScene() { return nullptr; }
