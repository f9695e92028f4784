/*
 * Turns a string into one textured quad per byte, each showing a cell of the character image.
 * Setting the string makes room in the atlas, rebuilds the quads and then updates the content
 * size; drawing submits as many quads as the string has bytes.
 */
#include "CCLabelAtlas.h"

bool CCLabelAtlas::initWithString(const std::string& text, const std::string& charMapFile, int itemWidth,
                                  int itemHeight, char startCharMap)
{
    if (!initWithTileFile(charMapFile, itemWidth, itemHeight, static_cast<int>(text.size()))) return false;
    // Set before setString, which already computes cells from it.
    mapStartChar_ = startCharMap;
    setString(text);
    return true;
}

void CCLabelAtlas::updateAtlasValues()
{
    // Also keeps the divisions by itemsPerRow_ below from dividing by zero.
    if (!textureAtlas_ || itemsPerRow_ <= 0) return;
    CCTexture2D* tex = textureAtlas_->texture();
    if (!tex) return;
    const float textureWide = static_cast<float>(tex->pixelsWide());
    const float textureHigh = static_cast<float>(tex->pixelsHigh());
    const float w = static_cast<float>(itemWidth_);
    const float h = static_cast<float>(itemHeight_);

    for (std::size_t i = 0; i < string_.size(); ++i) {
        // Characters below the start wrap round to high cells.
        const unsigned char k = static_cast<unsigned char>(static_cast<unsigned char>(string_[i]) -
                                                           static_cast<unsigned char>(mapStartChar_));
        // Cells run left to right, then down. With a start of 32 and 16 cells per row, 'A' (65)
        // gives k = 33, so row 2, column 1.
        const int row = k / itemsPerRow_;
        const int col = k % itemsPerRow_;

        const float left = static_cast<float>(col) * w / textureWide;
        const float right = left + w / textureWide;
        const float top = static_cast<float>(row) * h / textureHigh;
        const float bottom = top + h / textureHigh;
        const float x = static_cast<float>(i) * w;

        ccV3F_C4B_T2F_Quad quad = {};
        quad.bl.vertices = {x, 0, 0};
        // Texture rows count from the image's top while vertices grow upwards, so the lower
        // corners take the larger coordinate.
        quad.bl.texCoords = {left, bottom};
        quad.br.vertices = {x + w, 0, 0};
        quad.br.texCoords = {right, bottom};
        quad.tl.vertices = {x, h, 0};
        quad.tl.texCoords = {left, top};
        quad.tr.vertices = {x + w, h, 0};
        quad.tr.texCoords = {right, top};
        textureAtlas_->updateQuad(&quad, static_cast<unsigned>(i));
    }
}

void CCLabelAtlas::setString(const std::string& text)
{
    // The atlas only grows here; a shorter text keeps the larger capacity.
    if (textureAtlas_ && textureAtlas_->capacity() < text.size())
        textureAtlas_->resizeCapacity(static_cast<unsigned>(text.size()));
    string_ = text;
    // Never more quads than the atlas holds (a resize beyond its limit fails).
    if (textureAtlas_ && string_.size() > textureAtlas_->capacity()) string_.resize(textureAtlas_->capacity());
    // After the cut above, so that every quad index stays below the capacity.
    updateAtlasValues();
    setContentSizeInPixels(CGSizeMake(static_cast<float>(string_.size()) * static_cast<float>(itemWidth_),
                                      static_cast<float>(itemHeight_)));
}

// The count matters: quads of a longer earlier string may remain in the atlas beyond it.
void CCLabelAtlas::draw() { drawAtlasQuads(static_cast<unsigned>(string_.size()), false); }
