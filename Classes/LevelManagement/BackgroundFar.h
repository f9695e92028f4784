#pragma once

#include "CGGeometry.h"
#include "GradientLayer.h"

// One large two-colour gradient sized to the current level's world bounds and
// reaching ten million units below them, to lie behind the level's sky and
// terrain. The colours go on in crossed order: the one given as `topColor`
// colours the lower edge, `bottomColor` the upper one.
class BackgroundFar : public GradientLayer {
public:
    template <typename T = BackgroundFar>
    static T* layerWithRect(CGRect rect, ccColor4B topColor, ccColor4B bottomColor)
    {
        return made<T>([&](T* l) { return l->initWithRect(rect, topColor, bottomColor); });
    }
    // The rectangle is not used: the level's bounds size the layer.
    bool initWithRect(CGRect rect, ccColor4B topColor, ccColor4B bottomColor);

    // How far the layer reaches below the lowest point of the world.
    static constexpr float kDepthBelowWorld = 10000000.0f;
};
