// The terrain picker's way out to the two-player lobby, which is not built:
// no scene, so the picker stays.

#include "CCScene.h"
#include "SelectTerrainNode.h"

// The two-player lobby.
CCScene* SelectTerrainNode::lobbyScene() { return nullptr; }
