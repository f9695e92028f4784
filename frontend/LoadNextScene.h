#pragma once

#include "CCLayer.h"

class CCScene;

// The loading scene: the terrain's name and the track number for half a
// second, then the race scene is built (the whole track, in that frame) and
// faded to, unless another scene has been asked for since this one was.
class LoadNextScene : public CCLayer {
public:
    // Always leads to the race scene, whatever scene class a caller names.
    static CCScene* sceneWithNextScene();
    bool initWithNextLevel();
    void initGradient();
    void initLabels();
    void loadNextLevel(float dt);
    // A custom or received track that cannot be raced (LevelBuilder::
    // canRaceTrack) is refused with an alert the player sees, and the game
    // goes back to the level picker, or in a two-player start to the lobby.
    // True when it was refused.
    bool refuseUnreadableTrack();
    // "<loadingTitleText> <terrain name> <n>": n is the level + 1, or for a
    // track received from the other device (level 100 + k) k + 1.
    static std::string loadingLine();
};
