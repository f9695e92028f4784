#pragma once

#include "CCLayer.h"

// A colour layer whose bottom and top edges take two colours, shaded between
// them: the menus' backgrounds, the dimming layers, the score board's panel.
class GradientLayer : public CCLayerColor {
public:
    // A gradient layer of the window's size, both edges `color` until
    // setBottomColor() is called.
    static GradientLayer* layerWithColor(ccColor4B color);

    // The two bottom corners take `bottom`, the two top corners `top`.
    void setBottomColor(ccColor4B bottom, ccColor4B top);
};
