// The tutorial's way out, into the main menu.

#include "CCScene.h"
#include "HowToPlayNode.h"
#include "MainMenuNode.h"

CCScene* HowToPlayNode::mainMenuScene() { return MainMenuNode::scene(); }
