#pragma once

#include "CCLayer.h"

class CCScene;

// The first scene: the start-up picture rippling under a wave effect for
// two seconds, then a fade to the main menu.
class IntroNode : public CCLayer {
public:
    static CCScene* scene();
    bool init() override;
    // The two-second timer: once, then the fade to the main menu.
    void imagesLoaded(float dt);
};
