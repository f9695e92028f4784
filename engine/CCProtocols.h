#pragma once

#include "ccTypes.h"

// Interfaces that several node classes implement beside their one base class.

// Colour and opacity of a node (sprites, labels, colour layers); the fade and
// tint actions drive their targets through it.
class CCRGBAProtocol {
public:
    virtual ~CCRGBAProtocol() = default;

    virtual ccColor3B color() const = 0;
    virtual void setColor(ccColor3B color) = 0;
    virtual GLubyte opacity() const = 0;
    virtual void setOpacity(GLubyte opacity) = 0;

    // Optional: whether opacity is multiplied into the colour when drawing.
    virtual void setOpacityModifyRGB(bool) {}
    virtual bool doesOpacityModifyRGB() const { return false; }
};

// What the flip actions ask of their target: sprites mirror their image.
class CCFlipProtocol {
public:
    virtual ~CCFlipProtocol() = default;

    virtual void setFlipX(bool flipX) = 0;
    virtual void setFlipY(bool flipY) = 0;
};

// Nodes drawn with a blend function of their own (sprites, batch nodes,
// atlases, particles).
class CCBlendProtocol {
public:
    virtual ~CCBlendProtocol() = default;

    virtual ccBlendFunc blendFunc() const = 0;
    virtual void setBlendFunc(ccBlendFunc blendFunc) = 0;
};

class CCTexture2D;

// Nodes that draw one texture and blend it.
class CCTextureProtocol : public CCBlendProtocol {
public:
    virtual CCTexture2D* texture() const = 0;
    virtual void setTexture(CCTexture2D* texture) = 0;
};
