#pragma once

#include "CCTransitionScene.h"
#include "ccTypes.h"

// The tag of the fade's colour layer: 0xFADEFADE as a signed 32-bit value.
inline constexpr int kSceneFade = static_cast<int>(0xFADEFADEu);

// Fades a solid colour in over the outgoing scene and out over the incoming
// one; the game's every scene change is a black fade.
class CCTransitionFade : public CCTransitionScene {
public:
    using CCTransitionScene::transitionWithDuration;
    template <std::derived_from<CCTransitionFade> T>
    static T* transitionWithDuration(float duration, CCScene* scene, ccColor3B color)
    {
        return made<T>([&](T* t) { return t->initWithDuration(duration, scene, color); });
    }

    // Black.
    bool initWithDuration(float duration, CCScene* scene) override;
    // The designated initialiser: red, green and blue of the layer; its alpha
    // stays 0, so the layer starts transparent.
    virtual bool initWithDuration(float duration, CCScene* scene, ccColor3B color);

    void onEnter() override;
    void onExit() override;

    ccColor4B color;
};
