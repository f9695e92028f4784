#pragma once

#include "CCTexture2D.h"
#include "CGGeometry.h"
#include "Object.h"
#include "RefPtr.h"

#include <string>

// One picture inside a texture: its rectangle (in points and in pixels, as
// shown: a turned picture keeps its upright width and height), whether it is
// stored turned a quarter turn clockwise, the trim offset (centre of the
// trimmed rectangle relative to the centre of the untrimmed picture, y up)
// and the untrimmed size. After initialisation the point and pixel
// rectangles are independent fields.
class CCSpriteFrame : public Object {
public:
    CCSpriteFrame() = default;

    // Held by the release pool.
    template <std::derived_from<CCSpriteFrame> T>
    static T* frameWithTexture(CCTexture2D* texture, const CGRect& rect)
    {
        return made<T>([&](T* f) { f->initWithTexture(texture, rect); });
    }
    template <std::derived_from<CCSpriteFrame> T>
    static T* frameWithTexture(CCTexture2D* texture, const CGRect& rectInPixels, bool rotated, const CGPoint& offset,
                               const CGSize& originalSize)
    {
        return made<T>([&](T* f) { f->initWithTexture(texture, rectInPixels, rotated, offset, originalSize); });
    }

    // The rectangle in points, scaled to pixels; not turned, no offset, the
    // untrimmed size is the pixel rectangle's size.
    bool initWithTexture(CCTexture2D* texture, const CGRect& rect);
    // The designated initialiser; everything in pixels.
    bool initWithTexture(CCTexture2D* texture, const CGRect& rectInPixels, bool rotated, const CGPoint& offset,
                         const CGSize& originalSize);

    // A new frame with the same values (the point rectangle recomputed from
    // the pixel one), owned by the caller; copy() hands it to the release pool.
    CCSpriteFrame* copyWithZone() const;
    CCSpriteFrame* copy() const;

    std::string description() const;

    CGRect rect() const { return rect_; }
    void setRect(const CGRect& rect) { rect_ = rect; }
    CGRect rectInPixels() const { return rectInPixels_; }
    void setRectInPixels(const CGRect& rect) { rectInPixels_ = rect; }
    bool rotated() const { return rotated_; }
    void setRotated(bool rotated) { rotated_ = rotated; }
    CGPoint offsetInPixels() const { return offsetInPixels_; }
    void setOffsetInPixels(const CGPoint& offset) { offsetInPixels_ = offset; }
    CGSize originalSizeInPixels() const { return originalSizeInPixels_; }
    void setOriginalSizeInPixels(const CGSize& size) { originalSizeInPixels_ = size; }
    CCTexture2D* texture() const { return texture_; }
    void setTexture(CCTexture2D* texture) { texture_ = texture; }

protected:
    CGRect rect_;
    CGRect rectInPixels_;
    bool rotated_ = false;
    CGPoint offsetInPixels_;
    CGSize originalSizeInPixels_;
    RefPtr<CCTexture2D> texture_;  // retained
};
