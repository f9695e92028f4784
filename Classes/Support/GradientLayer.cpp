/*
 * Makes a colour layer and shades it by overwriting the corner colours inherited from the base
 * class.
 */
#include "GradientLayer.h"

GradientLayer* GradientLayer::layerWithColor(ccColor4B color)
{
    auto* layer = new GradientLayer;
    if (!layer->initWithColor(color)) {
        layer->release();
        return nullptr;
    }
    return autoreleased(layer);
}

void GradientLayer::setBottomColor(ccColor4B bottom, ccColor4B top)
{
    // Corners as the layer draws them: bottom-left, bottom-right, top-left, top-right.
    const ccColor4B corners[4] = {bottom, bottom, top, top};
    // Each corner takes four consecutive entries, so corner 2, the top-left, fills
    // squareColors_[8] to [11].
    for (int i = 0; i < 4; ++i) {
        squareColors_[i * 4 + 0] = corners[i].r;
        squareColors_[i * 4 + 1] = corners[i].g;
        squareColors_[i * 4 + 2] = corners[i].b;
        squareColors_[i * 4 + 3] = corners[i].a;
    }
}
