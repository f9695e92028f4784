/*
 * Wraps the inherited batch drawing in an alpha test above zero.
 */
#include "TolvaneSpriteBatchNode.h"

#include <GLES/gl.h>

void TolvaneSpriteBatchNode::draw()
{
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.0f);
    CCSpriteBatchNode::draw();
    glDisable(GL_ALPHA_TEST);
}
