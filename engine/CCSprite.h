#pragma once

#include "CCAnimation.h"
#include "CCNode.h"
#include "CCProtocols.h"
#include "CCSpriteFrame.h"
#include "CCTexture2D.h"
#include "RefPtr.h"
#include "ccTypes.h"

#include <cstdint>
#include <map>
#include <string>

class CCSpriteBatchNode;
class CCTextureAtlas;
namespace host {
struct Image;
}

// Which parts of its parent's transform a sprite nested in a batch takes.
enum : int {
    CC_HONOR_PARENT_TRANSFORM_TRANSLATE = 1 << 0,
    CC_HONOR_PARENT_TRANSFORM_ROTATE = 1 << 1,
    CC_HONOR_PARENT_TRANSFORM_SCALE = 1 << 2,
    CC_HONOR_PARENT_TRANSFORM_ALL = 7,
};

// The atlas index of a sprite that has no slot.
inline constexpr uint32_t CCSpriteIndexNotInitialized = 0xFFFFFFFF;

// What getTransformValues() reports of a sprite for the batch transform chain.
struct ccTransformValues {
    CGPoint pos;    // position in pixels
    CGPoint scale;  // x = scaleX, y = scaleY
    float rotation = 0;
    CGPoint ap;     // anchor point in pixels
    bool visible = true;
};

// A textured rectangle: one rectangle of a texture, possibly a trimmed or
// turned frame of a sheet, mirrored, tinted and faded. It draws itself (its
// quad in its own space) or, as a descendant of a batch node, owns one slot
// of that node's atlas and writes its quad there, in the batch node's space,
// whenever it is dirty; the batch node draws all slots at once.
class CCSprite : public CCNode, public CCRGBAProtocol, public CCTextureProtocol, public CCFlipProtocol {
public:
    CCSprite() = default;
    ~CCSprite() override;

    // Factories: made, initialised and handed to the release pool; nullptr
    // where the initialiser refuses.
    template <std::derived_from<CCSprite> T>
    static T* spriteWithTexture(CCTexture2D* texture) { return made<T>([&](T* s) { return s->initWithTexture(texture); }); }
    template <std::derived_from<CCSprite> T>
    static T* spriteWithTexture(CCTexture2D* texture, const CGRect& rect)
    {
        return made<T>([&](T* s) { return s->initWithTexture(texture, rect); });
    }
    template <std::derived_from<CCSprite> T>
    static T* spriteWithFile(const std::string& filename) { return made<T>([&](T* s) { return s->initWithFile(filename); }); }
    template <std::derived_from<CCSprite> T>
    static T* spriteWithFile(const std::string& filename, const CGRect& rect)
    {
        return made<T>([&](T* s) { return s->initWithFile(filename, rect); });
    }
    template <std::derived_from<CCSprite> T>
    static T* spriteWithSpriteFrame(CCSpriteFrame* frame)
    {
        return made<T>([&](T* s) { return s->initWithSpriteFrame(frame); });
    }
    // The frame looked up in the shared frame cache (aliases work).
    template <std::derived_from<CCSprite> T>
    static T* spriteWithSpriteFrameName(const std::string& name)
    {
        return spriteWithSpriteFrame<T>(frameNamed(name));
    }
    template <std::derived_from<CCSprite> T>
    static T* spriteWithCGImage(const host::Image* image) { return made<T>([&](T* s) { return s->initWithCGImage(image); }); }
    template <std::derived_from<CCSprite> T>
    static T* spriteWithCGImage(const host::Image* image, const std::string& key)
    {
        return made<T>([&](T* s) { return s->initWithCGImage(image, key); });
    }
    template <std::derived_from<CCSprite> T>
    static T* spriteWithBatchNode(CCSpriteBatchNode* batchNode, const CGRect& rect)
    {
        return made<T>([&](T* s) { return s->initWithBatchNode(batchNode, rect); });
    }
    // Older name.
    template <std::derived_from<CCSprite> T>
    static T* spriteWithSpriteSheet(CCSpriteBatchNode* batchNode, const CGRect& rect)
    {
        return spriteWithBatchNode<T>(batchNode, rect);
    }

    bool init() override;
    virtual bool initWithTexture(CCTexture2D* texture);
    virtual bool initWithTexture(CCTexture2D* texture, const CGRect& rect);
    virtual bool initWithFile(const std::string& filename);
    virtual bool initWithFile(const std::string& filename, const CGRect& rect);
    virtual bool initWithSpriteFrame(CCSpriteFrame* frame);
    virtual bool initWithSpriteFrameName(const std::string& name);
    virtual bool initWithCGImage(const host::Image* image);
    virtual bool initWithCGImage(const host::Image* image, const std::string& key);
    virtual bool initWithBatchNode(CCSpriteBatchNode* batchNode, const CGRect& rect);
    virtual bool initWithBatchNodeRectInPixels(CCSpriteBatchNode* batchNode, const CGRect& rectInPixels);
    bool initWithSpriteSheet(CCSpriteBatchNode* batchNode, const CGRect& rect) { return initWithBatchNode(batchNode, rect); }

    std::string description() const override;

    // Texture and rectangle.
    virtual void setTextureRect(const CGRect& rect);
    virtual void setTextureRectInPixels(const CGRect& rect, bool rotated, const CGSize& untrimmedSize);
    virtual void updateTextureCoords(const CGRect& rectInPixels);
    CCTexture2D* texture() const override { return texture_; }
    void setTexture(CCTexture2D* texture) override;
    virtual void updateBlendFunc();
    ccBlendFunc blendFunc() const override { return blendFunc_; }
    void setBlendFunc(ccBlendFunc blendFunc) override { blendFunc_ = blendFunc; }
    CGRect textureRect() const { return rect_; }
    bool textureRectRotated() const { return rectRotated_; }
    CGPoint offsetPositionInPixels() const { return offsetPositionInPixels_; }
    ccV3F_C4B_T2F_Quad quad() const { return quad_; }

    // Mirroring.
    bool flipX() const { return flipX_; }
    void setFlipX(bool flipX) override;
    bool flipY() const { return flipY_; }
    void setFlipY(bool flipY) override;

    // Frames and animations.
    virtual void setDisplayFrame(CCSpriteFrame* frame);
    virtual bool isFrameDisplayed(CCSpriteFrame* frame) const;
    // The frame the sprite shows now, held by the release pool.
    virtual CCSpriteFrame* displayedFrame() const;
    virtual void addAnimation(CCAnimation* animation);
    virtual CCAnimation* animationByName(const std::string& name) const;
    virtual void setDisplayFrame(const std::string& animationName, int frameIndex);
    virtual void setDisplayFrameWithAnimationName(const std::string& animationName, int frameIndex);

    // Colour (premultiplied by opacity for textures with premultiplied alpha).
    GLubyte opacity() const override { return opacity_; }
    void setOpacity(GLubyte opacity) override;
    ccColor3B color() const override;
    void setColor(ccColor3B color) override;
    void setOpacityModifyRGB(bool modify) override;
    bool doesOpacityModifyRGB() const override { return opacityModifyRGB_; }
    virtual void updateColor();

    // Drawing and children.
    void draw() override;
    void addChild(CCNode* child, int z, int tag) override;
    using CCNode::addChild;
    void reorderChild(CCNode* child, int z) override;
    void removeChild(CCNode* child, bool cleanup) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

    // Transform setters: in batch mode they mark the sprite and its subtree dirty.
    void setPosition(CGPoint position) override;
    void setPositionInPixels(CGPoint position) override;
    void setRotation(float rotation) override;
    void setScaleX(float scaleX) override;
    void setScaleY(float scaleY) override;
    void setScale(float scale) override;
    void setVertexZ(float vertexZ) override;
    void setAnchorPoint(CGPoint anchorPoint) override;
    void setIsRelativeAnchorPoint(bool relative) override;
    void setVisible(bool visible) override;

    // Batch mode, driven by the batch node.
    virtual void useBatchNode(CCSpriteBatchNode* batchNode);
    void useSpriteSheetRender(CCSpriteBatchNode* batchNode) { useBatchNode(batchNode); }
    virtual void useSelfRender();
    // Writes the quad (in the batch node's space) into the sprite's slot when
    // it is dirty; called by the batch node for every descendant on every draw.
    virtual void updateTransform();
    void getTransformValues(ccTransformValues* values) const;
    virtual void setDirtyRecursively(bool dirty);
    bool dirty() const { return dirty_; }
    void setDirty(bool dirty) { dirty_ = dirty; }
    uint32_t atlasIndex() const { return atlasIndex_; }
    void setAtlasIndex(uint32_t index) { atlasIndex_ = index; }
    bool usesBatchNode() const { return usesBatchNode_; }
    void setUsesBatchNode(bool uses) { usesBatchNode_ = uses; }
    CCTextureAtlas* textureAtlas() const { return textureAtlas_; }
    void setTextureAtlas(CCTextureAtlas* atlas) { textureAtlas_ = atlas; }
    CCSpriteBatchNode* batchNode() const { return batchNode_; }
    void setBatchNode(CCSpriteBatchNode* batchNode) { batchNode_ = batchNode; }
    int honorParentTransform() const { return honorParentTransform_; }
    void setHonorParentTransform(int flags) { honorParentTransform_ = flags; }

protected:
    static CCSpriteFrame* frameNamed(const std::string& name);

    // The batch-mode half of every transform setter.
    void markDirtyAfterTransformChange();
    // Corner positions in the sprite's own space (self-rendering).
    void writeLocalCorners();
    // Zero-area quad into the slot: the sprite or an ancestor is hidden.
    void writeEmptyQuad();

    CCTextureAtlas* textureAtlas_ = nullptr;  // not retained: the batch node owns it
    uint32_t atlasIndex_ = CCSpriteIndexNotInitialized;
    CCSpriteBatchNode* batchNode_ = nullptr;  // not retained
    int honorParentTransform_ = CC_HONOR_PARENT_TRANSFORM_ALL;
    bool dirty_ = false;
    bool recursiveDirty_ = false;
    bool hasChildren_ = false;
    ccBlendFunc blendFunc_{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    RefPtr<CCTexture2D> texture_;  // retained
    bool usesBatchNode_ = false;
    CGRect rect_;
    CGRect rectInPixels_;
    bool rectRotated_ = false;
    CGPoint offsetPositionInPixels_;
    CGPoint unflippedOffsetPositionFromCenter_;
    ccV3F_C4B_T2F_Quad quad_{};
    GLubyte opacity_ = 255;
    ccColor3B color_ = ccWHITE;
    ccColor3B colorUnmodified_ = ccWHITE;
    bool opacityModifyRGB_ = false;
    bool flipX_ = false;
    bool flipY_ = false;
    std::map<std::string, RefPtr<CCAnimation>> animations_;  // retained
};
