#pragma once

#include "CCNode.h"
#include "CCProtocols.h"
#include "CCTextureAtlas.h"
#include "RefPtr.h"
#include "ccTypes.h"

#include <string>

// A node drawing a grid of equally sized cells cut from one image through
// its own texture atlas, with one colour and opacity for the whole node.
// Subclasses place the cells (updateAtlasValues).
class CCAtlasNode : public CCNode, public CCRGBAProtocol, public CCTextureProtocol {
public:
    template <std::derived_from<CCAtlasNode> T>
    static T* atlasWithTileFile(const std::string& tile, int tileWidth, int tileHeight, int itemsToRender)
    {
        return made<T>([&](T* n) { return n->initWithTileFile(tile, tileWidth, tileHeight, itemsToRender); });
    }
    // False for an image that cannot be loaded, and for cells that are empty
    // or larger than the image (no whole cell fits across or down).
    bool initWithTileFile(const std::string& tile, int tileWidth, int tileHeight, int itemsToRender);

    virtual void updateAtlasValues();
    void calculateMaxItems();
    void updateBlendFunc();
    void updateOpacityModifyRGB();

    void draw() override;

    // CCRGBAProtocol
    ccColor3B color() const override;
    void setColor(ccColor3B color) override;
    GLubyte opacity() const override { return opacity_; }
    void setOpacity(GLubyte opacity) override;
    void setOpacityModifyRGB(bool modify) override;
    bool doesOpacityModifyRGB() const override { return opacityModifyRGB_; }

    // CCTextureProtocol
    CCTexture2D* texture() const override;
    void setTexture(CCTexture2D* texture) override;
    ccBlendFunc blendFunc() const override { return blendFunc_; }
    void setBlendFunc(ccBlendFunc blendFunc) override { blendFunc_ = blendFunc; }

    CCTextureAtlas* textureAtlas() const { return textureAtlas_; }
    void setTextureAtlas(CCTextureAtlas* atlas) { textureAtlas_ = atlas; }

    int itemsPerRow() const { return itemsPerRow_; }
    int itemsPerColumn() const { return itemsPerColumn_; }
    int itemWidth() const { return itemWidth_; }
    int itemHeight() const { return itemHeight_; }

protected:
    // Draws `quads` quads of the atlas with the node's colour and blending.
    void drawAtlasQuads(unsigned quads, bool all);

    RefPtr<CCTextureAtlas> textureAtlas_;
    int itemsPerRow_ = 0;
    int itemsPerColumn_ = 0;
    int itemWidth_ = 0;
    int itemHeight_ = 0;
    ccBlendFunc blendFunc_ = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    GLubyte opacity_ = 255;
    ccColor3B color_ = {255, 255, 255};
    ccColor3B colorUnmodified_ = {255, 255, 255};
    bool opacityModifyRGB_ = true;
};
