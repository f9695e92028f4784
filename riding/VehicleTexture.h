#pragma once

#include "CCTexture2D.h"

// The vehicle sheet is drawn about a fifth of its size (a 300-point chassis
// picture over some 60 points at 480x320): plain linear filtering then
// samples one texel in five and the thin lines (spokes, outlines) shimmer
// and break up. Reduced copies of the sheet (mipmaps) keep them whole; the
// sheet is a power of two on each side, as the packer makes every sheet.
inline void smoothVehicleTexture(CCTexture2D* texture)
{
    if (!texture) return;
    const auto pot = [](unsigned v) { return v != 0 && (v & (v - 1)) == 0; };
    if (!pot(texture->pixelsWide()) || !pot(texture->pixelsHigh())) {
        texture->setAntiAliasTexParameters();
        return;
    }
    texture->generateMipmap();
    texture->setTexParameters(ccTexParams{GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE});
}
