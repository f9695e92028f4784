/*
 * Keeps one textured, coloured quad in step with the sprite's rectangle, flips, colour and
 * transform, and hands it to the GL by one of two routes. A self-rendered sprite holds
 * untransformed corners in the quad and submits them in draw(); a batched one marks itself dirty,
 * and updateTransform later writes fully transformed corners into its atlas slot. The flag
 * usesBatchNode_ picks the route, and atlasIndex_ tells whether a slot exists yet. Set-up follows
 * a fixed order: texture first, then rectangle, because texture coordinates are fractions of the
 * texture's size, and batch mode last, because setTexture asserts against it.
 */
#include "CCSprite.h"
#include "ccUtils.h"

#include "Assert.h"
#include "CCAnimation.h"
#include "CCAnimationCache.h"
#include "CCSpriteBatchNode.h"
#include "CCSpriteFrameCache.h"
#include "CCTextureAtlas.h"
#include "CCTextureCache.h"
#include "ClassName.h"
#include "ContentScaleFactor.h"
#include "Log.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

using cc::kPremultipliedBlend;
using cc::kStraightBlend;

using cc::textureGLName;

void setCorner(ccV3F_C4B_T2F& v, float x, float y, float z) { v.vertices = ccVertex3F{x, y, z}; }

// Moves the corner through the affine transform but passes z on as given. With a = d = 2, b = c =
// 0, tx = 10 and ty = 5, the point (3, 4) lands on (16, 13).
void setCorner(ccV3F_C4B_T2F& v, const CGAffineTransform& m, float x, float y, float z)
{
    v.vertices = ccVertex3F{m.a * x + m.c * y + m.tx, m.b * x + m.d * y + m.ty, z};
}

// The frame at `index` of an animation, or nullptr when there is none.
CCSpriteFrame* frameAt(const CCAnimation* animation, int index)
{
    if (!animation || !animation->frames() || index < 0) return nullptr;
    CCArray* frames = animation->frames();
    if (static_cast<unsigned>(index) >= frames->count()) return nullptr;
    // An entry that is not a CCSpriteFrame also comes out as nullptr, so callers need a single
    // check for a missing animation, a bad index and a wrong type.
    return dynamic_cast<CCSpriteFrame*>(frames->objectAtIndex(static_cast<unsigned>(index)));
}

} // namespace

CCSprite::~CCSprite() = default;

CCSpriteFrame* CCSprite::frameNamed(const std::string& name)
{
    return CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name);
}

// ---- creation --------------------------------------------------------------

bool CCSprite::init()
{
    if (!CCNode::init()) return false;
    recursiveDirty_ = dirty_ = false;
    // Has to run before setTexture below, which asserts that the sprite is not in batch mode.
    useSelfRender();
    // The opacity and colour fields need values before setTexture, since it reaches setColor
    // through updateBlendFunc and computes from them. With no texture that path ends with
    // kStraightBlend and opacityModifyRGB_ false, replacing the values given here.
    opacityModifyRGB_ = true;
    opacity_ = 255;
    colorUnmodified_ = color_ = ccWHITE;
    blendFunc_ = kPremultipliedBlend;
    // No texture yet: this settles the blend function and premultiplication
    // until a texture is set.
    setTexture(nullptr);
    quad_ = ccV3F_C4B_T2F_Quad{};
    flipX_ = flipY_ = false;
    animations_.clear();
    anchorPoint_ = CGPointMake(0.5f, 0.5f);
    offsetPositionInPixels_ = CGPointZero;
    honorParentTransform_ = CC_HONOR_PARENT_TRANSFORM_ALL;
    hasChildren_ = false;
    const ccColor4B white{255, 255, 255, 255};
    // Zeroing the quad also wiped the colours that setTexture had written, so they are put back to
    // match color_ and opacity_.
    quad_.tl.colors = quad_.bl.colors = quad_.tr.colors = quad_.br.colors = white;
    setTextureRectInPixels(CGRectZero, false, CGSizeZero);
    return true;
}

bool CCSprite::initWithTexture(CCTexture2D* texture)
{
    CCAssert(texture != nullptr, "Invalid texture for sprite");
    const CGSize size = texture->contentSize();
    return initWithTexture(texture, CGRectMake(0, 0, size.width, size.height));
}

bool CCSprite::initWithTexture(CCTexture2D* texture, const CGRect& rect)
{
    CCAssert(texture != nullptr, "Invalid texture for sprite");
    if (!init()) return false;
    // The texture goes in before the rectangle: updateTextureCoords returns early without one, and
    // the quad would keep its zero coordinates.
    setTexture(texture);
    setTextureRect(rect);
    return true;
}

bool CCSprite::initWithFile(const std::string& filename)
{
    CCAssert(!filename.empty(), "Invalid filename for sprite");
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(filename);
    // Fails before init() has run, so the sprite's fields are left as they were.
    if (!texture) return false;
    return initWithTexture(texture);
}

bool CCSprite::initWithFile(const std::string& filename, const CGRect& rect)
{
    CCAssert(!filename.empty(), "Invalid filename for sprite");
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(filename);
    if (!texture) return false;
    return initWithTexture(texture, rect);
}

bool CCSprite::initWithSpriteFrame(CCSpriteFrame* frame)
{
    CCAssert(frame != nullptr, "Invalid spriteFrame for sprite");
    if (!initWithTexture(frame->texture(), frame->rect())) return false;
    // The first call knows only a plain rectangle. This one adds the frame's rotation, trim offset
    // and untrimmed size, and by then the texture is already the right one, so it is not set
    // again.
    setDisplayFrame(frame);
    return true;
}

bool CCSprite::initWithSpriteFrameName(const std::string& name)
{
    CCAssert(!name.empty(), "Invalid spriteFrameName for sprite");
    return initWithSpriteFrame(frameNamed(name));
}

bool CCSprite::initWithCGImage(const host::Image* image)
{
    CCAssert(image != nullptr, "Invalid CGImageRef for sprite");
    // The cache key is the image's address in upper-case hexadecimal, padded to at least eight
    // digits: address 0x1A2B gives "00001A2B". The same pointer therefore always asks the cache
    // under the same key.
    const std::string key =
        stringWithFormat("%08llX", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(image)));
    return initWithCGImage(image, key);
}

bool CCSprite::initWithCGImage(const host::Image* image, const std::string& key)
{
    CCAssert(image != nullptr, "Invalid CGImageRef for sprite");
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addCGImage(*image, key);
    // An image the GL cannot take (no pixels, or larger than a texture may
    // be) still gives a sprite: one without a texture and with a zero
    // rectangle, which draws nothing.
    if (!texture) return init();
    return initWithTexture(texture);
}

bool CCSprite::initWithBatchNode(CCSpriteBatchNode* batchNode, const CGRect& rect)
{
    CCAssert(batchNode != nullptr, "Invalid batch node for sprite");
    if (!initWithTexture(batchNode->texture(), rect)) return false;
    // Must stay last. initWithTexture runs init(), whose useSelfRender would drop the batch node
    // again, and its setTexture asserts that no batch is in use.
    useBatchNode(batchNode);
    return true;
}

bool CCSprite::initWithBatchNodeRectInPixels(CCSpriteBatchNode* batchNode, const CGRect& rectInPixels)
{
    CCAssert(batchNode != nullptr, "Invalid batch node for sprite");
    if (!initWithTexture(batchNode->texture())) return false;
    // Replaces the whole-texture rectangle set just above. Passing the rectangle's own size as the
    // untrimmed size means that nothing counts as trimmed.
    setTextureRectInPixels(rectInPixels, false, rectInPixels.size);
    useBatchNode(batchNode);
    return true;
}

std::string CCSprite::description() const
{
    return stringWithFormat("<%s = %08lX | Rect = (%.2f,%.2f,%.2f,%.2f) | tag = %i | atlasIndex = %i>",
                            classNameOf(this).c_str(), static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)), rect_.origin.x, rect_.origin.y,
                            rect_.size.width, rect_.size.height, tag_, static_cast<int>(atlasIndex_));
}

// ---- texture and rectangle ---------------------------------------------------

void CCSprite::setTextureRect(const CGRect& rect)
{
    // Points become pixels here: at a scale factor of 2, the rectangle (10, 5, 20, 30) is passed
    // on as (20, 10, 40, 60). This route always describes an unrotated picture with no trimmed
    // border.
    const float s = ccContentScaleFactor();
    const CGRect pixels = CGRectMake(rect.origin.x * s, rect.origin.y * s, rect.size.width * s, rect.size.height * s);
    setTextureRectInPixels(pixels, false, pixels.size);
}

// Stores the rectangle and brings everything derived from it up to date: content size, texture
// coordinates, trim offset and corners. The rectangle's width and height are those of the upright
// picture, even when it is stored rotated.
void CCSprite::setTextureRectInPixels(const CGRect& rect, bool rotated, const CGSize& untrimmedSize)
{
    // The flip setters pass the sprite's own members by reference, so rect may be rectInPixels_
    // itself and untrimmedSize may be contentSizeInPixels_. Changing either member before its
    // parameter has been used would change the parameter as well.
    rectInPixels_ = rect;
    const float s = ccContentScaleFactor();
    rect_ = CGRectMake(rect.origin.x / s, rect.origin.y / s, rect.size.width / s, rect.size.height / s);
    rectRotated_ = rotated;

    setContentSizeInPixels(untrimmedSize);
    updateTextureCoords(rectInPixels_);

    // Example: a 60 x 40 rectangle in a 100 x 80 box with a relative offset of (5, -3) starts at
    // (5 + 20, -3 + 20) = (25, 17) and spans x from 25 to 85. With flipX_ it starts at -5 + 20 =
    // 15 and spans 15 to 75, the mirror image within the same box. The content size must already
    // be set, as the centring reads it.
    CGPoint relative = unflippedOffsetPositionFromCenter_;
    if (flipX_) relative.x = -relative.x;
    if (flipY_) relative.y = -relative.y;
    // The quad sits centred in the untrimmed box, moved by the trim offset.
    offsetPositionInPixels_ = CGPointMake(relative.x + (contentSizeInPixels_.width - rectInPixels_.size.width) * 0.5f,
                                          relative.y + (contentSizeInPixels_.height - rectInPixels_.size.height) * 0.5f);

    if (usesBatchNode_)
        dirty_ = true;  // positions come with the next updateTransform
    else
        writeLocalCorners();
}

// Writes the corners from the trim offset and rectangle alone. Position, rotation and scale are
// not in them, unlike the corners that updateTransform writes, and z is 0 rather than vertexZ_.
void CCSprite::writeLocalCorners()
{
    const float x1 = offsetPositionInPixels_.x;
    const float y1 = offsetPositionInPixels_.y;
    const float x2 = x1 + rectInPixels_.size.width;
    const float y2 = y1 + rectInPixels_.size.height;
    setCorner(quad_.bl, x1, y1, 0);
    setCorner(quad_.br, x2, y1, 0);
    setCorner(quad_.tl, x1, y2, 0);
    setCorner(quad_.tr, x2, y2, 0);
}

void CCSprite::updateTextureCoords(const CGRect& rect)
{
    CCTexture2D* tex = usesBatchNode_ ? (textureAtlas_ ? textureAtlas_->texture() : nullptr) : texture_.get();
    // Without a texture, or with one that has a zero side, the old coordinates stay; the second
    // check below also prevents a division by zero.
    if (!tex) return;
    const float w = static_cast<float>(tex->pixelsWide());
    const float h = static_cast<float>(tex->pixelsHigh());
    if (w == 0 || h == 0) return;

    if (rectRotated_) {
        // Stored turned a quarter turn clockwise: the picture covers
        // height x width texels, its upright left edge along the top.
        float left = rect.origin.x / w;
        // Width and height change places because the picture lies on its side. In a 100 x 200
        // texture, an upright 30 x 50 picture at (10, 20) spans u from 0.1 to 0.1 + 50/100 = 0.6
        // and v from 0.1 to 0.1 + 30/200 = 0.25.
        float right = left + rect.size.height / w;
        float top = rect.origin.y / h;
        float bottom = top + rect.size.width / h;
        // The picture's horizontal axis runs along v here, so a horizontal flip swaps top and
        // bottom, and a vertical flip swaps left and right, the reverse of the unrotated case.
        if (flipX_) std::swap(top, bottom);
        if (flipY_) std::swap(left, right);
        quad_.bl.texCoords = ccTex2F{left, top};
        quad_.br.texCoords = ccTex2F{left, bottom};
        quad_.tl.texCoords = ccTex2F{right, top};
        quad_.tr.texCoords = ccTex2F{right, bottom};
    } else {
        float left = rect.origin.x / w;
        float right = left + rect.size.width / w;
        float top = rect.origin.y / h;
        float bottom = top + rect.size.height / h;
        if (flipX_) std::swap(left, right);
        if (flipY_) std::swap(top, bottom);
        // The rectangle's origin is the picture's top left, with v growing downwards, so the lower
        // corners of the quad take the larger v.
        quad_.bl.texCoords = ccTex2F{left, bottom};
        quad_.br.texCoords = ccTex2F{right, bottom};
        quad_.tl.texCoords = ccTex2F{left, top};
        quad_.tr.texCoords = ccTex2F{right, top};
    }
}

void CCSprite::setTexture(CCTexture2D* texture)
{
    CCAssert(!usesBatchNode_, "CCSprite: setTexture doesn't work when the sprite is rendered using a CCSpriteBatchNode");
    texture_ = texture;
    // Replaces any blend function chosen earlier and recomputes the colour. Texture coordinates
    // are not touched, so a texture of another size needs a rectangle call afterwards, such as the
    // init methods and setDisplayFrame make.
    updateBlendFunc();
}

void CCSprite::updateBlendFunc()
{
    CCAssert(!usesBatchNode_,
             "CCSprite: updateBlendFunc doesn't work when the sprite is rendered using a CCSpriteBatchNode");
    if (texture_ && texture_->hasPremultipliedAlpha()) {
        blendFunc_ = kPremultipliedBlend;
        setOpacityModifyRGB(true);
    } else {
        blendFunc_ = kStraightBlend;
        setOpacityModifyRGB(false);
    }
}

// ---- flips -------------------------------------------------------------------

// The untrimmed box stays as it is (the content size), so a trimmed frame is
// mirrored inside the same box instead of collapsing to its trimmed size.
void CCSprite::setFlipX(bool flipX)
{
    if (flipX_ == flipX) return;
    flipX_ = flipX;
    setTextureRectInPixels(rectInPixels_, rectRotated_, contentSizeInPixels_);
}

void CCSprite::setFlipY(bool flipY)
{
    if (flipY_ == flipY) return;
    flipY_ = flipY;
    setTextureRectInPixels(rectInPixels_, rectRotated_, contentSizeInPixels_);
}

// ---- frames ------------------------------------------------------------------

void CCSprite::setDisplayFrame(CCSpriteFrame* frame)
{
    // Stored before the rectangle call below, which reads it to place the quad in its untrimmed
    // box.
    unflippedOffsetPositionFromCenter_ = frame ? frame->offsetInPixels() : CGPointZero;
    CCTexture2D* newTexture = frame ? frame->texture() : nullptr;
    // Compares GL names rather than object pointers. Frames that share a texture keep the current
    // blend function, and a batched sprite can change frames without running into the assertion in
    // setTexture.
    if (textureGLName(newTexture) != textureGLName(texture_)) setTexture(newTexture);
    rectRotated_ = frame ? frame->rotated() : false;
    if (frame)
        setTextureRectInPixels(frame->rectInPixels(), frame->rotated(), frame->originalSizeInPixels());
    else
        setTextureRectInPixels(CGRectZero, false, CGSizeZero);
}

bool CCSprite::isFrameDisplayed(CCSpriteFrame* frame) const
{
    if (!frame) return false;
    // Only the rectangle in points and the texture's GL name are compared; rotation, trim offset
    // and untrimmed size play no part.
    return frame->rect() == rect_ && textureGLName(frame->texture()) == textureGLName(texture_);
}

// The frame as shown, turned and trimmed as it is, so that showing it again
// puts back exactly this picture.
CCSpriteFrame* CCSprite::displayedFrame() const
{
    return CCSpriteFrame::frameWithTexture<CCSpriteFrame>(texture_, rectInPixels_, rectRotated_, unflippedOffsetPositionFromCenter_,
                                           contentSizeInPixels_);
}

void CCSprite::addAnimation(CCAnimation* animation)
{
    if (!animation) return;
    // An animation added under a name already present replaces the earlier one.
    animations_[animation->name()] = animation;
}

CCAnimation* CCSprite::animationByName(const std::string& name) const
{
    CCAssert(!name.empty(), "animationName parameter must be non nil");
    auto it = animations_.find(name);
    return it == animations_.end() ? nullptr : it->second.get();
}

void CCSprite::setDisplayFrame(const std::string& animationName, int frameIndex)
{
    auto it = animations_.find(animationName);
    // An unknown name and an index out of range both arrive as nullptr and meet the same
    // assertion.
    CCSpriteFrame* frame = frameAt(it == animations_.end() ? nullptr : it->second.get(), frameIndex);
    CCAssert(frame != nullptr, "CCSprite#setDisplayFrame. Invalid frame");
    setDisplayFrame(frame);
}

void CCSprite::setDisplayFrameWithAnimationName(const std::string& animationName, int frameIndex)
{
    CCAssert(!animationName.empty(), "CCSprite#setDisplayFrameWithAnimationName. animationName must not be nil");
    // Looks in the shared cache, not in the sprite's own animations_.
    CCAnimation* animation = CCAnimationCache::sharedAnimationCache()->animationByName(animationName);
    CCAssert(animation != nullptr, "CCSprite#setDisplayFrameWithAnimationName: Frame not found");
    CCSpriteFrame* frame = frameAt(animation, frameIndex);
    CCAssert(frame != nullptr, "CCSprite#setDisplayFrame. Invalid frame");
    setDisplayFrame(frame);
}

// ---- colour ------------------------------------------------------------------

void CCSprite::setColor(ccColor3B color)
{
    // colorUnmodified_ keeps the colour as asked for, while color_ holds what is drawn. With
    // opacityModifyRGB_ set, a channel of 200 at opacity 128 becomes 200 * 128 / 255 = 100,
    // rounded down. The product is computed as int, so 255 * 255 does not overflow.
    colorUnmodified_ = color_ = color;
    if (opacityModifyRGB_) {
        color_.r = static_cast<GLubyte>(color.r * opacity_ / 255);
        color_.g = static_cast<GLubyte>(color.g * opacity_ / 255);
        color_.b = static_cast<GLubyte>(color.b * opacity_ / 255);
    }
    updateColor();
}

void CCSprite::setOpacity(GLubyte opacity)
{
    opacity_ = opacity;
    // Starts from the unmodified colour, so fading to 0 and back to 255 restores it exactly
    // instead of scaling an already scaled value. The updateColor call that follows is what
    // carries the new alpha when opacityModifyRGB_ is off.
    if (opacityModifyRGB_) setColor(colorUnmodified_);
    updateColor();
}

ccColor3B CCSprite::color() const { return opacityModifyRGB_ ? colorUnmodified_ : color_; }

void CCSprite::setOpacityModifyRGB(bool modify)
{
    // Read before the flag changes. When the flag goes from true to false, reading it afterwards
    // would return the scaled color_, and the dimmed value would become the sprite's colour for
    // good.
    const ccColor3B current = color();
    opacityModifyRGB_ = modify;
    setColor(current);
}

void CCSprite::updateColor()
{
    const ccColor4B c{color_.r, color_.g, color_.b, opacity_};
    quad_.tl.colors = quad_.bl.colors = quad_.tr.colors = quad_.br.colors = c;
    // A self-rendered sprite is finished here, since draw() reads quad_ directly. A batched one
    // with a slot sends its quad at once; otherwise the colour waits for updateTransform.
    if (!usesBatchNode_) return;
    if (atlasIndex_ == CCSpriteIndexNotInitialized || !textureAtlas_)
        dirty_ = true;
    else
        textureAtlas_->updateQuad(&quad_, atlasIndex_);
}

// ---- drawing -----------------------------------------------------------------

void CCSprite::draw()
{
    CCAssert(!usesBatchNode_, "If CCSprite is being rendered by CCSpriteBatchNode, CCSprite#draw SHOULD NOT be called");

    // An opaque picture at full opacity covers what is behind it whole,
    // blended or not: drawn without blending, nothing behind is read.
    const bool opaque = texture_ && !texture_->hasAlpha() && opacity_ == 255 &&
                        (blendFunc_ == kPremultipliedBlend || blendFunc_ == kStraightBlend) && glIsEnabled(GL_BLEND);
    // Relies on kPremultipliedBlend being in force on entry, as nothing is set when the sprite
    // uses it. Any other function is set for this one draw and changed back afterwards.
    const bool ownBlend = !opaque && blendFunc_ != kPremultipliedBlend;
    if (ownBlend) glBlendFunc(blendFunc_.src, blendFunc_.dst);
    // The opaque case requires that blending was on at entry, so the glEnable at the end restores
    // the state found; blending that was already off stays off.
    if (opaque) glDisable(GL_BLEND);

    glBindTexture(GL_TEXTURE_2D, textureGLName(texture_));
    // The array pointers lead straight into quad_ in memory. No vertex buffer may be bound at this
    // point, or the GL would take these addresses as offsets into it, and the caller must have
    // enabled the three client arrays.
    const auto* base = reinterpret_cast<const std::uint8_t*>(&quad_);
    constexpr GLsizei stride = sizeof(ccV3F_C4B_T2F);
    glVertexPointer(3, GL_FLOAT, stride, base + offsetof(ccV3F_C4B_T2F, vertices));
    glColorPointer(4, GL_UNSIGNED_BYTE, stride, base + offsetof(ccV3F_C4B_T2F, colors));
    glTexCoordPointer(2, GL_FLOAT, stride, base + offsetof(ccV3F_C4B_T2F, texCoords));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    if (ownBlend) glBlendFunc(kPremultipliedBlend.src, kPremultipliedBlend.dst);
    if (opaque) glEnable(GL_BLEND);
}

// ---- children ----------------------------------------------------------------

void CCSprite::addChild(CCNode* child, int z, int tag)
{
    CCAssert(child != nullptr, "Argument must be non-nil");
    CCSprite* sprite = nullptr;
    if (usesBatchNode_) {
        // Checked before the child is attached, so a refused child is not left half added.
        sprite = dynamic_cast<CCSprite*>(child);
        CCAssert(sprite != nullptr, "CCSprite only supports CCSprites as children when using CCSpriteBatchNode");
        CCAssert(textureGLName(sprite->texture()) == textureGLName(textureAtlas_ ? textureAtlas_->texture() : nullptr),
                 "CCSprite is not using the same texture id");
        if (batchNode_) batchNode_->checkChildOfSprite(this, sprite);
        // Into the atlas at once only when this sprite has a slot there.
        if (batchNode_ && atlasIndex_ != CCSpriteIndexNotInitialized && !batchNode_->hasRoomFor(sprite)) return;
    }
    // When the batch has no room for the child, the method has already returned without attaching
    // it or reporting anything.
    CCNode::addChild(child, z, tag);
    // A sprite that has no slot yet brings its children along when it gets
    // one; until then they have none either.
    if (sprite && batchNode_ && atlasIndex_ != CCSpriteIndexNotInitialized) {
        const unsigned index = batchNode_->atlasIndexForChild(sprite, z);
        batchNode_->insertChildInAtlasAtIndex(sprite, index);
    }
    hasChildren_ = true;
}

void CCSprite::reorderChild(CCNode* child, int z)
{
    CCAssert(child != nullptr, "Child must be non-nil");
    CCAssert(children_ && children_->containsObject(child), "Child doesn't belong to Sprite");
    if (z == child->zOrder()) return;
    if (usesBatchNode_) {
        // Out and in again: the subtree's quads move to the slots of the new place.
        RefPtr<CCNode> hold(child);
        // The hold above keeps the child alive here, because its parent may own the last reference
        // and the next line still needs it.
        removeChild(child, false);
        addChild(child, z);
    } else {
        CCNode::reorderChild(child, z);
    }
}

void CCSprite::removeChild(CCNode* child, bool cleanup)
{
    if (!child || !children_ || !children_->containsObject(child)) return;
    if (usesBatchNode_ && batchNode_) {
        // The atlas slots are given up first, while the child is certain to exist;
        // CCNode::removeChild may release its last reference.
        if (auto* sprite = dynamic_cast<CCSprite*>(child)) batchNode_->removeSpriteFromAtlas(sprite);
    }
    CCNode::removeChild(child, cleanup);
    hasChildren_ = children_->count() > 0;
}

void CCSprite::removeAllChildrenWithCleanup(bool cleanup)
{
    if (usesBatchNode_ && batchNode_ && children_) {
        for (const RefPtr<Object>& child : children_->getNSArray())
            if (auto* sprite = dynamic_cast<CCSprite*>(child.get())) batchNode_->removeSpriteFromAtlas(sprite);
    }
    CCNode::removeAllChildrenWithCleanup(cleanup);
    hasChildren_ = false;
}

// ---- transform setters ---------------------------------------------------------

void CCSprite::markDirtyAfterTransformChange()
{
    // Once marked, the subtree is not walked again before the next draw.
    if (!usesBatchNode_ || recursiveDirty_) return;
    // Descendants are marked too, because updateTransform builds each ancestor's transform into
    // their corners. Self-rendered sprites skip all this, as their corners hold no transform.
    recursiveDirty_ = dirty_ = true;
    if (hasChildren_) setDirtyRecursively(true);
}

void CCSprite::setPosition(CGPoint position)
{
    CCNode::setPosition(position);
    markDirtyAfterTransformChange();
}

void CCSprite::setPositionInPixels(CGPoint position)
{
    CCNode::setPositionInPixels(position);
    markDirtyAfterTransformChange();
}

void CCSprite::setRotation(float rotation)
{
    CCNode::setRotation(rotation);
    markDirtyAfterTransformChange();
}

void CCSprite::setScaleX(float scaleX)
{
    CCNode::setScaleX(scaleX);
    markDirtyAfterTransformChange();
}

void CCSprite::setScaleY(float scaleY)
{
    CCNode::setScaleY(scaleY);
    markDirtyAfterTransformChange();
}

void CCSprite::setScale(float scale)
{
    CCNode::setScale(scale);
    markDirtyAfterTransformChange();
}

void CCSprite::setVertexZ(float vertexZ)
{
    CCNode::setVertexZ(vertexZ);
    markDirtyAfterTransformChange();
}

void CCSprite::setAnchorPoint(CGPoint anchorPoint)
{
    CCNode::setAnchorPoint(anchorPoint);
    markDirtyAfterTransformChange();
}

void CCSprite::setIsRelativeAnchorPoint(bool relative)
{
    CCAssert(!usesBatchNode_, "relativeTransformAnchor is invalid in CCSprite");
    CCNode::setIsRelativeAnchorPoint(relative);
}

void CCSprite::setVisible(bool visible)
{
    CCNode::setVisible(visible);
    // A batched sprite is hidden by collapsing its quad in updateTransform, so visibility has to
    // mark the subtree just as a move does.
    markDirtyAfterTransformChange();
}

// ---- batch mode ----------------------------------------------------------------

void CCSprite::useBatchNode(CCSpriteBatchNode* batchNode)
{
    // Only switches the mode: no atlas slot is assigned. A null batch node still turns batch mode
    // on, which is why other methods test batchNode_ and textureAtlas_ separately.
    usesBatchNode_ = true;
    textureAtlas_ = batchNode ? batchNode->textureAtlas() : nullptr;
    batchNode_ = batchNode;
}

void CCSprite::useSelfRender()
{
    atlasIndex_ = CCSpriteIndexNotInitialized;
    usesBatchNode_ = false;
    textureAtlas_ = nullptr;
    batchNode_ = nullptr;
    dirty_ = recursiveDirty_ = false;
    // The corners may still hold transformed positions from batch mode, and draw() would submit
    // them as they are. Only this sprite is switched; its children keep their mode.
    writeLocalCorners();
}

void CCSprite::setDirtyRecursively(bool dirty)
{
    recursiveDirty_ = dirty_ = dirty;
    if (!hasChildren_ || !children_) return;
    for (Object* child : *children_)
        if (auto* sprite = dynamic_cast<CCSprite*>(child)) sprite->setDirtyRecursively(true);
}

void CCSprite::getTransformValues(ccTransformValues* values) const
{
    values->pos = positionInPixels_;
    values->scale = CGPointMake(scaleX_, scaleY_);
    values->rotation = rotation_;
    values->ap = anchorPointInPixels_;
    values->visible = visible_;
}

void CCSprite::writeEmptyQuad()
{
    // All four corners fall on one point, so the quad covers no area and draws nothing while the
    // sprite keeps its slot.
    for (ccV3F_C4B_T2F* v : {&quad_.tl, &quad_.bl, &quad_.tr, &quad_.br}) v->vertices = ccVertex3F{0, 0, 0};
    if (textureAtlas_ && atlasIndex_ != CCSpriteIndexNotInitialized) textureAtlas_->updateQuad(&quad_, atlasIndex_);
    recursiveDirty_ = dirty_ = false;
}

void CCSprite::updateTransform()
{
    CCAssert(usesBatchNode_, "updateTransform is only valid when CCSprite is being renderd using an CCSpriteBatchNode");
    if (!dirty_) return;
    if (!visible_) {
        writeEmptyQuad();
        return;
    }

    CGAffineTransform m;
    if (!parent_ || parent_ == batchNode_) {
        // Degrees become radians with the sign turned, so positive angles run clockwise. A
        // rotation of 90 gives c = 0 and s = -1, which at scale 1 takes the point (1, 0) to (0,
        // -1).
        const float radians = rotation_ * -0.017453292f;
        const float c = std::cos(radians), s = std::sin(radians);
        m = CGAffineTransformMake(c * scaleX_, s * scaleX_, -s * scaleY_, c * scaleY_, positionInPixels_.x,
                                  positionInPixels_.y);
        // This translation applies to a point before the rotation and scale, so the anchor point
        // ends up exactly at the sprite's position.
        m = CGAffineTransformTranslate(m, -anchorPointInPixels_.x, -anchorPointInPixels_.y);
    } else {
        m = CGAffineTransformIdentity;
        int flags = CC_HONOR_PARENT_TRANSFORM_ALL;
        // Walks from the sprite outwards to the batch node, appending each level's transform after
        // those inside it. The sprite's own level is applied whole because flags starts at ALL.
        for (CCNode* p = this; p && p != batchNode_; p = p->parent()) {
            auto* level = dynamic_cast<CCSprite*>(p);
            CCAssert(level != nullptr,
                     "CCSprite should be a CCSprite subclass. Probably you initialized an sprite with a batchnode, "
                     "but you didn't add it to the batch node.");
            ccTransformValues v;
            level->getTransformValues(&v);
            // A hidden ancestor at any level hides this sprite, even when the sprite itself is
            // visible.
            if (!v.visible) {
                writeEmptyQuad();
                return;
            }
            // Each level moves its anchor to the origin, then scales, rotates and translates. The
            // anchor shift is applied whatever the flags say; only the other three can be left
            // out.
            CGAffineTransform l = CGAffineTransformMakeTranslation(-v.ap.x, -v.ap.y);
            if (flags & CC_HONOR_PARENT_TRANSFORM_SCALE)
                l = CGAffineTransformConcat(l, CGAffineTransformMakeScale(v.scale.x, v.scale.y));
            if (flags & CC_HONOR_PARENT_TRANSFORM_ROTATE)
                l = CGAffineTransformConcat(l, CGAffineTransformMakeRotation(v.rotation * -0.017453292f));
            if (flags & CC_HONOR_PARENT_TRANSFORM_TRANSLATE)
                l = CGAffineTransformConcat(l, CGAffineTransformMakeTranslation(v.pos.x, v.pos.y));
            m = CGAffineTransformConcat(m, l);
            // A level's flags decide what its direct parent contributes. If a sprite honours only
            // translation, its parent's scale and rotation are skipped, while the grandparent's
            // share is decided by the parent's flags.
            flags = level->honorParentTransform();
        }
    }

    const float x1 = offsetPositionInPixels_.x;
    const float y1 = offsetPositionInPixels_.y;
    const float x2 = x1 + rectInPixels_.size.width;
    const float y2 = y1 + rectInPixels_.size.height;
    // The trim offset and rectangle give the same local corners as in writeLocalCorners, now
    // passed through the combined transform. Depth is this sprite's own vertexZ_, with nothing
    // added from its ancestors.
    setCorner(quad_.bl, m, x1, y1, vertexZ_);
    setCorner(quad_.br, m, x2, y1, vertexZ_);
    setCorner(quad_.tl, m, x1, y2, vertexZ_);
    setCorner(quad_.tr, m, x2, y2, vertexZ_);

    // A sprite that has no slot yet keeps its quad until it gets one.
    if (textureAtlas_ && atlasIndex_ != CCSpriteIndexNotInitialized) textureAtlas_->updateQuad(&quad_, atlasIndex_);
    recursiveDirty_ = dirty_ = false;
}
