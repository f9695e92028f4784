// The terrain picker's way out to the two-player lobby.

#include "CCScene.h"
#include "FrontendSupport.h"
#include "SelectTerrainNode.h"

// The two-player lobby.
CCScene* SelectTerrainNode::lobbyScene() { return frontend::lobbyScene(); }
