/*
 * Sets up and draws a node whose cells come from one tiled image. Initialisation loads the atlas,
 * picks blending and colour handling from the texture's alpha format, and counts the whole cells
 * that fit. The colour is kept twice: as the caller set it, and as drawn, multiplied by the
 * opacity when opacityModifyRGB_ is on. Drawing sends the second one as a single GL colour for the
 * node.
 */
#include "CCAtlasNode.h"

#include "ContentScaleFactor.h"
#include "EngineException.h"

#include <GLES/gl.h>

bool CCAtlasNode::initWithTileFile(const std::string& tile, int tileWidth, int tileHeight, int itemsToRender)
{
    if (!CCNode::init()) return false;
    // Cell sizes arrive in points and are kept in pixels, because calculateMaxItems divides the
    // texture's pixel size by them: 16 points at scale 2 become 32.
    const float scale = ccContentScaleFactor();
    itemWidth_ = static_cast<int>(static_cast<float>(tileWidth) * scale);
    itemHeight_ = static_cast<int>(static_cast<float>(tileHeight) * scale);
    opacity_ = 255;
    color_ = colorUnmodified_ = ccWHITE;
    opacityModifyRGB_ = true;
    blendFunc_ = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    if (itemWidth_ <= 0 || itemHeight_ <= 0 || itemsToRender < 0) return false;

    textureAtlas_ = CCTextureAtlas::textureAtlasWithFile<CCTextureAtlas>(tile, static_cast<unsigned>(itemsToRender));
    if (!textureAtlas_) return false;

    updateBlendFunc();
    updateOpacityModifyRGB();
    calculateMaxItems();
    // A cell larger than the image would put every character in cell
    // row 0 / column 0 arithmetic that divides by zero: refused.
    if (itemsPerRow_ == 0 || itemsPerColumn_ == 0) {
        textureAtlas_ = nullptr;
        return false;
    }
    return true;
}

void CCAtlasNode::updateAtlasValues()
{
    throw EngineException("CCAtlasNode:Abstract", "updateAtlasValue not overriden");
}

void CCAtlasNode::calculateMaxItems()
{
    CCTexture2D* tex = textureAtlas_ ? textureAtlas_->texture() : nullptr;
    if (!tex || itemWidth_ <= 0 || itemHeight_ <= 0) {
        itemsPerRow_ = itemsPerColumn_ = 0;
        return;
    }
    const CGSize size = tex->contentSizeInPixels();
    // The casts drop partial cells: an image 100 pixels wide with 32-pixel cells gives 3 per row.
    itemsPerColumn_ = static_cast<int>(size.height / static_cast<float>(itemHeight_));
    itemsPerRow_ = static_cast<int>(size.width / static_cast<float>(itemWidth_));
}

void CCAtlasNode::setColor(ccColor3B color)
{
    colorUnmodified_ = color;
    color_ = color;
    if (opacityModifyRGB_) {
        // Premultiplied textures need the colour scaled too: red 200 at opacity 128 gives 200 *
        // 128 / 255 = 100.
        color_.r = static_cast<GLubyte>(color.r * opacity_ / 255);
        color_.g = static_cast<GLubyte>(color.g * opacity_ / 255);
        color_.b = static_cast<GLubyte>(color.b * opacity_ / 255);
    }
}

ccColor3B CCAtlasNode::color() const { return opacityModifyRGB_ ? colorUnmodified_ : color_; }

void CCAtlasNode::setOpacity(GLubyte opacity)
{
    opacity_ = opacity;
    // Recomputed from the unmodified colour, since scaling color_ again would darken it with every
    // change.
    if (opacityModifyRGB_) setColor(colorUnmodified_);
}

void CCAtlasNode::setOpacityModifyRGB(bool modify)
{
    // Read before the flag changes, because color() picks its source by the flag.
    const ccColor3B oldColor = color();
    opacityModifyRGB_ = modify;
    setColor(oldColor);
}

void CCAtlasNode::updateOpacityModifyRGB()
{
    CCTexture2D* tex = texture();
    opacityModifyRGB_ = tex && tex->hasPremultipliedAlpha();
}

void CCAtlasNode::updateBlendFunc()
{
    CCTexture2D* tex = texture();
    if (tex && !tex->hasPremultipliedAlpha()) blendFunc_ = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
}

CCTexture2D* CCAtlasNode::texture() const { return textureAtlas_ ? textureAtlas_->texture() : nullptr; }

void CCAtlasNode::setTexture(CCTexture2D* texture)
{
    if (textureAtlas_) textureAtlas_->setTexture(texture);
    updateBlendFunc();
    updateOpacityModifyRGB();
}

void CCAtlasNode::drawAtlasQuads(unsigned quads, bool all)
{
    if (!textureAtlas_) return;
    // With the colour array off, GL uses the one current colour for all vertices; the array is
    // switched back on at the end.
    glDisableClientState(GL_COLOR_ARRAY);
    glColor4ub(color_.r, color_.g, color_.b, opacity_);
    // Only a blend other than GL_ONE, GL_ONE_MINUS_SRC_ALPHA is set, and that pair is put back
    // after, so it must be in force on entry.
    const bool newBlend = blendFunc_.src != GL_ONE || blendFunc_.dst != GL_ONE_MINUS_SRC_ALPHA;
    if (newBlend) glBlendFunc(blendFunc_.src, blendFunc_.dst);
    if (all)
        textureAtlas_->drawQuads();
    else
        textureAtlas_->drawNumberOfQuads(quads);
    if (newBlend) glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnableClientState(GL_COLOR_ARRAY);
}

void CCAtlasNode::draw() { drawAtlasQuads(0, true); }
