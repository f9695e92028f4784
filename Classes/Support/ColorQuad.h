#pragma once

// A plain quad of the node's content size in one colour, with no texture: the
// stand-in scenery of the start-up scene, and what the director benchmark and
// the director's drawing tests fill the screen with.

#include "CCNode.h"
#include "ccTypes.h"

#include <GLES/gl.h>

class ColorQuad : public CCNode {
public:
    static ColorQuad* make(ccColor4B color, CGPoint position, CGSize size)
    {
        ColorQuad* quad = ColorQuad::node<ColorQuad>();
        quad->color_ = color;
        quad->setPosition(position);
        quad->setContentSize(size);
        return quad;
    }
    void draw() override
    {
        const float w = contentSizeInPixels_.width, h = contentSizeInPixels_.height;
        const GLfloat vertices[] = {0, 0, w, 0, 0, h, w, h};
        const ccColor4B colors[] = {color_, color_, color_, color_};
        glDisable(GL_TEXTURE_2D);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(2, GL_FLOAT, 0, vertices);
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, colors);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnable(GL_TEXTURE_2D);
    }

private:
    ccColor4B color_ = {255, 255, 255, 255};
};
