#pragma once

#include "CCArray.h"
#include "CCNode.h"
#include "CCProtocols.h"
#include "CCTextureAtlas.h"
#include "RefPtr.h"
#include "ccTypes.h"

#include <string>

class CCSprite;
class CCTexture2D;

// The capacity of batch nodes made without one.
inline constexpr unsigned kCCSpriteBatchNodeDefaultCapacity = 29;

// Draws any number of sprites sharing one texture with one draw call. Every
// sprite below it (children and their sprite children, to any depth) owns one
// slot of the atlas; `descendants` lists them in slot order, which is the
// depth-first order of the sprite tree (a sprite after its children of
// negative z, before those of z 0 or more): descendant i has atlas index i
// and owns quad i. The children themselves are never visited.
class CCSpriteBatchNode : public CCNode, public CCTextureProtocol {
public:
    CCSpriteBatchNode() = default;
    ~CCSpriteBatchNode() override;

    // Factories, held by the release pool.
    template <std::derived_from<CCSpriteBatchNode> T>
    static T* batchNodeWithTexture(CCTexture2D* texture, unsigned capacity = kCCSpriteBatchNodeDefaultCapacity)
    {
        return made<T>([&](T* b) { return b->initWithTexture(texture, capacity); });
    }
    template <std::derived_from<CCSpriteBatchNode> T>
    static T* batchNodeWithFile(const std::string& file, unsigned capacity = kCCSpriteBatchNodeDefaultCapacity)
    {
        return made<T>([&](T* b) { return b->initWithFile(file, capacity); });
    }
    // Older names.
    template <std::derived_from<CCSpriteBatchNode> T>
    static T* spriteSheetWithTexture(CCTexture2D* texture, unsigned capacity = kCCSpriteBatchNodeDefaultCapacity)
    {
        return batchNodeWithTexture<T>(texture, capacity);
    }
    template <std::derived_from<CCSpriteBatchNode> T>
    static T* spriteSheetWithFile(const std::string& file, unsigned capacity = kCCSpriteBatchNodeDefaultCapacity)
    {
        return batchNodeWithFile<T>(file, capacity);
    }

    virtual bool initWithTexture(CCTexture2D* texture, unsigned capacity);
    // The texture is not checked: a file that cannot be loaded gives a batch
    // node whose atlas has no texture.
    virtual bool initWithFile(const std::string& file, unsigned capacity);

    std::string description() const override;

    // Sprites for this node (not added: the caller adds them).
    CCSprite* createSpriteWithRect(const CGRect& rect);
    void initSprite(CCSprite* sprite, const CGRect& rect);

    // Children. A sprite whose subtree would take the atlas past the quads
    // its 16-bit indices address is refused with a log line and not added.
    void addChild(CCNode* child, int z, int tag) override;
    // Whether the sprite and its subtree fit in the atlas' index range; a
    // log line when they do not.
    bool hasRoomFor(CCSprite* sprite);
    using CCNode::addChild;
    void reorderChild(CCNode* child, int z) override;
    void removeChild(CCNode* child, bool cleanup) override;
    void removeChildAtIndex(unsigned index, bool cleanup);
    void removeAllChildrenWithCleanup(bool cleanup) override;

    // Slot bookkeeping, also used by sprites for their own children.
    unsigned atlasIndexForChild(CCSprite* sprite, int z);
    // insertChild:inAtlasAtIndex: (the node's own insertChild is another operation).
    void insertChildInAtlasAtIndex(CCSprite* sprite, unsigned index);
    void removeSpriteFromAtlas(CCSprite* sprite);
    unsigned highestAtlasIndexInChild(CCSprite* sprite);
    unsigned lowestAtlasIndexInChild(CCSprite* sprite);
    unsigned rebuildIndexInOrder(CCNode* node, unsigned index);
    void increaseAtlasCapacity();
    // Asked by a sprite this node draws before it takes `child` as a child
    // (before anything changes); a node whose slots are not the sprite tree's
    // refuses by assertion.
    virtual void checkChildOfSprite(CCSprite* /*sprite*/, CCSprite* /*child*/) {}

    // For the tile layer, whose cells are quads without sprites: puts a quad
    // made from the sprite into the atlas at `index` (the sprite becomes
    // neither a child nor a descendant)...
    void addQuadFromSprite(CCSprite* sprite, unsigned index);
    // ...and attaches a sprite, as a child with z order `z` and the tag, to
    // the quad already in the atlas at index `z`.
    CCSpriteBatchNode* addSpriteWithoutQuad(CCSprite* sprite, unsigned z, int tag);

    // Texture and drawing.
    CCTexture2D* texture() const override;
    void setTexture(CCTexture2D* texture) override;
    virtual void updateBlendFunc();
    ccBlendFunc blendFunc() const override { return blendFunc_; }
    void setBlendFunc(ccBlendFunc blendFunc) override { blendFunc_ = blendFunc; }
    CCTextureAtlas* textureAtlas() const { return textureAtlas_; }
    void setTextureAtlas(CCTextureAtlas* atlas) { textureAtlas_ = atlas; }
    CCArray* descendants() const { return descendants_; }

    void visit() override;
    void draw() override;

protected:
    RefPtr<CCTextureAtlas> textureAtlas_;  // retained
    ccBlendFunc blendFunc_{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    RefPtr<CCArray> descendants_;  // retained
};

// Kept for an older class name.
class CCSpriteSheetInternalOnly : public CCSpriteBatchNode {};
