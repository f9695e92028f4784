#include "CCSpriteBatchNode.h"
#include "ccUtils.h"

#include "Assert.h"
#include "CCGridBase.h"
#include "CCSprite.h"
#include "CCTexture2D.h"
#include "CCTextureCache.h"
#include "ClassName.h"
#include "Log.h"

#include <algorithm>
#include <cstdint>

namespace {

using cc::kPremultipliedBlend;
using cc::kStraightBlend;

using cc::textureGLName;

CCSprite* spriteAt(CCArray* array, unsigned index) { return static_cast<CCSprite*>(array->objectAtIndex(index)); }

} // namespace

// Sprites that outlive the node (someone else holds them) must not keep
// writing into its atlas.
CCSpriteBatchNode::~CCSpriteBatchNode()
{
    if (!descendants_) return;
    for (Object* object : *descendants_) static_cast<CCSprite*>(object)->useSelfRender();
}

bool CCSpriteBatchNode::initWithTexture(CCTexture2D* texture, unsigned capacity)
{
    if (!CCNode::init()) return false;
    blendFunc_ = kPremultipliedBlend;
    auto* atlas = autoreleased(new CCTextureAtlas);
    if (!atlas->initWithTexture(texture, capacity)) return false;
    textureAtlas_ = atlas;
    updateBlendFunc();
    children_ = CCArray::arrayWithCapacity<CCArray>(capacity);
    descendants_ = CCArray::arrayWithCapacity<CCArray>(capacity);
    return true;
}

bool CCSpriteBatchNode::initWithFile(const std::string& file, unsigned capacity)
{
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(file);
    return initWithTexture(texture, capacity);
}

std::string CCSpriteBatchNode::description() const
{
    return stringWithFormat("<%s = %08lX | Tag = %i>", classNameOf(this).c_str(),
                            static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)), tag_);
}

// ---- sprites for the node ----------------------------------------------------

CCSprite* CCSpriteBatchNode::createSpriteWithRect(const CGRect& rect)
{
    CCSprite* sprite = CCSprite::spriteWithTexture<CCSprite>(texture(), rect);
    if (sprite) sprite->useBatchNode(this);
    return sprite;
}

void CCSpriteBatchNode::initSprite(CCSprite* sprite, const CGRect& rect)
{
    if (!sprite) return;
    sprite->initWithTexture(texture(), rect);
    sprite->useBatchNode(this);
}

// ---- children ----------------------------------------------------------------

namespace {

// A sprite arriving with children of its own brings its whole subtree into
// the atlas: all of it must be sprites of the atlas's texture, and that is
// checked before anything is attached.
void checkSubtree(CCSprite* sprite, GLuint textureName)
{
    CCAssert(textureGLName(sprite->texture()) == textureName, "CCSprite is not using the same texture id");
    CCArray* children = sprite->children();
    if (!children) return;
    for (Object* object : *children) {
        auto* child = dynamic_cast<CCSprite*>(object);
        CCAssert(child != nullptr, "CCSprite only supports CCSprites as children when using CCSpriteBatchNode");
        checkSubtree(child, textureName);
    }
}

// The quads a sprite and its subtree take.
unsigned subtreeQuads(CCSprite* sprite)
{
    unsigned n = 1;
    if (CCArray* children = sprite->children())
        for (Object* object : *children)
            if (auto* child = dynamic_cast<CCSprite*>(object)) n += subtreeQuads(child);
    return n;
}

} // namespace

bool CCSpriteBatchNode::hasRoomFor(CCSprite* sprite)
{
    const unsigned wanted = subtreeQuads(sprite);
    const unsigned held = textureAtlas_->totalQuads();
    if (wanted <= kCCTextureAtlasMaxQuads && held <= kCCTextureAtlasMaxQuads - wanted) return true;
    CCLog("CCSpriteBatchNode: %u quads more would pass the %u that 16-bit indices address (%u held); sprite not added",
          wanted, kCCTextureAtlasMaxQuads, held);
    return false;
}

void CCSpriteBatchNode::addChild(CCNode* child, int z, int tag)
{
    CCAssert(child != nullptr, "Argument must be non-nil");
    auto* sprite = dynamic_cast<CCSprite*>(child);
    CCAssert(sprite != nullptr, "CCSpriteBatchNode only supports CCSprites as children");
    checkSubtree(sprite, textureGLName(texture()));
    if (!hasRoomFor(sprite)) return;
    CCNode::addChild(child, z, tag);
    insertChildInAtlasAtIndex(sprite, atlasIndexForChild(sprite, z));
}

void CCSpriteBatchNode::reorderChild(CCNode* child, int z)
{
    CCAssert(child != nullptr, "Child must be non-nil");
    CCAssert(children_ && children_->containsObject(child), "Child doesn't belong to Sprite");
    if (z == child->zOrder()) return;
    RefPtr<CCNode> hold(child);
    removeChild(child, false);
    addChild(child, z);
}

void CCSpriteBatchNode::removeChild(CCNode* child, bool cleanup)
{
    if (!child) return;
    CCAssert(children_ && children_->containsObject(child),
             "CCSpriteBatchNode doesn't contain the sprite. Can't remove it");
    removeSpriteFromAtlas(static_cast<CCSprite*>(child));
    CCNode::removeChild(child, cleanup);
}

void CCSpriteBatchNode::removeChildAtIndex(unsigned index, bool cleanup)
{
    removeChild(static_cast<CCNode*>(children_->objectAtIndex(index)), cleanup);
}

// Every descendant, not only the direct children, goes back to drawing
// itself: nested sprites keep their (sprite) parents and would otherwise
// point at slots that no longer exist.
void CCSpriteBatchNode::removeAllChildrenWithCleanup(bool cleanup)
{
    for (const RefPtr<Object>& object : descendants_->getNSArray()) static_cast<CCSprite*>(object.get())->useSelfRender();
    CCNode::removeAllChildrenWithCleanup(cleanup);
    descendants_->removeAllObjects();
    textureAtlas_->removeAllQuads();
}

// ---- slot bookkeeping --------------------------------------------------------

// The highest slot of a sprite's subtree: its last child's subtree comes
// after the sprite only when that child has z 0 or more; otherwise every
// child precedes it and the sprite itself is the highest.
unsigned CCSpriteBatchNode::highestAtlasIndexInChild(CCSprite* sprite)
{
    CCArray* children = sprite->children();
    if (!children || children->count() == 0) return sprite->atlasIndex();
    auto* last = static_cast<CCSprite*>(children->lastObject());
    if (last->zOrder() < 0) return sprite->atlasIndex();
    return highestAtlasIndexInChild(last);
}

// Likewise the lowest: the first child's subtree comes before the sprite
// only when that child has a negative z.
unsigned CCSpriteBatchNode::lowestAtlasIndexInChild(CCSprite* sprite)
{
    CCArray* children = sprite->children();
    if (!children || children->count() == 0) return sprite->atlasIndex();
    auto* first = static_cast<CCSprite*>(children->objectAtIndex(0));
    if (first->zOrder() >= 0) return sprite->atlasIndex();
    return lowestAtlasIndexInChild(first);
}

unsigned CCSpriteBatchNode::atlasIndexForChild(CCSprite* sprite, int z)
{
    CCNode* parent = sprite->parent();
    CCAssert(parent != nullptr && parent->children() != nullptr, "CCSpriteBatchNode: the sprite has no parent");
    CCArray* siblings = parent->children();
    const unsigned i = siblings->indexOfObject(sprite);
    CCAssert(i != CC_INVALID_INDEX, "CCSpriteBatchNode: the sprite is not among its parent's children");
    CCSprite* prev = i > 0 ? static_cast<CCSprite*>(siblings->objectAtIndex(i - 1)) : nullptr;

    if (parent == this) return prev ? highestAtlasIndexInChild(prev) + 1 : 0;

    auto* p = static_cast<CCSprite*>(parent);
    if (!prev) {
        if (z >= 0) return p->atlasIndex() + 1;
        // A new first child of negative z goes before the subtrees of the
        // parent's other negative children, not between them and the parent.
        if (siblings->count() > 1) {
            auto* next = static_cast<CCSprite*>(siblings->objectAtIndex(1));
            if (next->zOrder() < 0 && next->atlasIndex() != CCSpriteIndexNotInitialized)
                return lowestAtlasIndexInChild(next);
        }
        return p->atlasIndex();
    }
    if ((prev->zOrder() < 0) == (z < 0)) return highestAtlasIndexInChild(prev) + 1;
    // The first child of z 0 or more after the negative ones: right after its parent.
    return p->atlasIndex() + 1;
}

void CCSpriteBatchNode::insertChildInAtlasAtIndex(CCSprite* sprite, unsigned index)
{
    CCAssert(index <= descendants_->count(), "Invalid index. Out of bounds");
    sprite->useBatchNode(this);
    sprite->setAtlasIndex(index);
    sprite->setDirty(true);

    if (textureAtlas_->totalQuads() == textureAtlas_->capacity()) increaseAtlasCapacity();

    const ccV3F_C4B_T2F_Quad quad = sprite->quad();
    textureAtlas_->insertQuad(&quad, index);

    descendants_->insertObject(sprite, index);
    const unsigned count = descendants_->count();
    for (unsigned i = index + 1; i < count; ++i) {
        CCSprite* later = spriteAt(descendants_, i);
        later->setAtlasIndex(later->atlasIndex() + 1);
    }

    if (CCArray* children = sprite->children()) {
        for (const RefPtr<Object>& object : children->getNSArray()) {
            auto* child = static_cast<CCSprite*>(object.get());
            insertChildInAtlasAtIndex(child, atlasIndexForChild(child, child->zOrder()));
        }
    }
}

void CCSpriteBatchNode::removeSpriteFromAtlas(CCSprite* sprite)
{
    RefPtr<CCSprite> hold(sprite);
    // A sprite without a slot (its parent had none when it was added) has
    // no quad to give back.
    const unsigned i = descendants_->indexOfObject(sprite);
    // The quad is the sprite's own slot: in a plain batch node that is its
    // place among the descendants, in a tile layer (where most quads have no
    // sprite) it is not.
    if (i != CC_INVALID_INDEX) textureAtlas_->removeQuadAtIndex(sprite->atlasIndex());

    sprite->useSelfRender();

    if (i != CC_INVALID_INDEX) {
        descendants_->removeObjectAtIndex(i);
        const unsigned count = descendants_->count();
        for (unsigned j = i; j < count; ++j) {
            CCSprite* later = spriteAt(descendants_, j);
            later->setAtlasIndex(later->atlasIndex() - 1);
        }
    }

    if (CCArray* children = sprite->children()) {
        for (const RefPtr<Object>& object : children->getNSArray())
            if (auto* child = dynamic_cast<CCSprite*>(object.get())) removeSpriteFromAtlas(child);
    }
}

unsigned CCSpriteBatchNode::rebuildIndexInOrder(CCNode* node, unsigned index)
{
    CCArray* children = node->children();
    if (children) {
        for (Object* object : *children) {
            auto* child = static_cast<CCNode*>(object);
            if (child->zOrder() < 0) index = rebuildIndexInOrder(child, index);
        }
    }
    if (node != this) {
        if (auto* sprite = dynamic_cast<CCSprite*>(node)) sprite->setAtlasIndex(index);
        ++index;
    }
    if (children) {
        for (Object* object : *children) {
            auto* child = static_cast<CCNode*>(object);
            if (child->zOrder() >= 0) index = rebuildIndexInOrder(child, index);
        }
    }
    return index;
}

void CCSpriteBatchNode::increaseAtlasCapacity()
{
    // Up to what the indices address, so that a batch can fill its whole range.
    const unsigned quantity = std::min((textureAtlas_->capacity() + 1) * 4 / 3, kCCTextureAtlasMaxQuads);
    if (quantity <= textureAtlas_->capacity() || !textureAtlas_->resizeCapacity(quantity))
        CCAssert(false, "XXX: SpriteSheet#increaseAtlasCapacity SHALL handle this assert");
}

// ---- texture and drawing -----------------------------------------------------

CCTexture2D* CCSpriteBatchNode::texture() const { return textureAtlas_ ? textureAtlas_->texture() : nullptr; }

void CCSpriteBatchNode::setTexture(CCTexture2D* texture)
{
    textureAtlas_->setTexture(texture);
    updateBlendFunc();
}

// Follows the texture both ways, so a premultiplied texture set after a
// straight one is not drawn with the straight blend. Only the two blends a
// texture gives are changed: a blend function set by the caller (additive,
// say) stays whatever texture comes later.
void CCSpriteBatchNode::updateBlendFunc()
{
    if (!(blendFunc_ == kPremultipliedBlend) && !(blendFunc_ == kStraightBlend)) return;
    CCTexture2D* t = texture();
    blendFunc_ = (t && t->hasPremultipliedAlpha()) ? kPremultipliedBlend : kStraightBlend;
}

void CCSpriteBatchNode::visit()
{
    if (!visible_) return;
    glPushMatrix();
    // The node's own grid field, as CCNode::visit reads it: a subclass that
    // answers grid() from a field of its own draws through that grid itself.
    CCGridBase* g = grid_;
    if (g && g->active()) {
        g->beforeDraw();
        transformAncestors();
    }
    transform();
    draw();
    g = grid_;
    if (g && g->active()) g->afterDraw(this);
    glPopMatrix();
}

void CCSpriteBatchNode::draw()
{
    if (textureAtlas_->totalQuads() == 0) return;
    // The count is read again each step: an overridden updateTransform may
    // change the tree.
    for (unsigned i = 0; i < descendants_->count(); ++i) spriteAt(descendants_, i)->updateTransform();

    if (blendFunc_ == kPremultipliedBlend) {
        textureAtlas_->drawQuads();
    } else {
        glBlendFunc(blendFunc_.src, blendFunc_.dst);
        textureAtlas_->drawQuads();
        glBlendFunc(kPremultipliedBlend.src, kPremultipliedBlend.dst);
    }
}

// ---- for the tile layer ------------------------------------------------------

void CCSpriteBatchNode::addQuadFromSprite(CCSprite* sprite, unsigned index)
{
    CCAssert(sprite != nullptr, "Argument must be non-nil");
    while (index >= textureAtlas_->capacity() || textureAtlas_->capacity() == textureAtlas_->totalQuads())
        increaseAtlasCapacity();
    sprite->useBatchNode(this);
    sprite->setAtlasIndex(index);
    const ccV3F_C4B_T2F_Quad quad = sprite->quad();
    textureAtlas_->insertQuad(&quad, index);
    sprite->setDirty(true);
    sprite->updateTransform();
}

CCSpriteBatchNode* CCSpriteBatchNode::addSpriteWithoutQuad(CCSprite* sprite, unsigned z, int tag)
{
    CCAssert(sprite != nullptr, "Argument must be non-nil");
    sprite->setAtlasIndex(z);
    unsigned i = 0;
    for (Object* object : *descendants_) {
        if (static_cast<CCSprite*>(object)->atlasIndex() >= z) break;
        ++i;
    }
    descendants_->insertObject(sprite, i);
    // The plain node's addChild: the quad is already there.
    CCNode::addChild(sprite, static_cast<int>(z), tag);
    return this;
}
