/*
 * Fills, copies and describes sprite frames. The initialiser that takes points scales them to
 * pixels and hands over to the one that takes pixels, which stores the fields and derives the
 * point rectangle by division, so the two rectangles agree for the scale factor of that moment.
 * Copying runs through the pixel initialiser too.
 */
#include "CCSpriteFrame.h"

#include "ClassName.h"
#include "ContentScaleFactor.h"
#include "Log.h"

#include <cstdint>

bool CCSpriteFrame::initWithTexture(CCTexture2D* texture, const CGRect& rect)
{
    const float s = ccContentScaleFactor();
    // With a scale factor of 2, points (10, 20, 30, 40) become pixels (20, 40, 60, 80), which the
    // other initialiser divides back.
    const CGRect pixels = CGRectMake(rect.origin.x * s, rect.origin.y * s, rect.size.width * s, rect.size.height * s);
    return initWithTexture(texture, pixels, false, CGPointZero, pixels.size);
}

bool CCSpriteFrame::initWithTexture(CCTexture2D* texture, const CGRect& rectInPixels, bool rotated,
                                    const CGPoint& offset, const CGSize& originalSize)
{
    texture_ = texture;
    rectInPixels_ = rectInPixels;
    const float s = ccContentScaleFactor();
    rect_ = CGRectMake(rectInPixels.origin.x / s, rectInPixels.origin.y / s, rectInPixels.size.width / s,
                       rectInPixels.size.height / s);
    rotated_ = rotated;
    offsetInPixels_ = offset;
    originalSizeInPixels_ = originalSize;
    return true;
}

CCSpriteFrame* CCSpriteFrame::copyWithZone() const
{
    auto* frame = new CCSpriteFrame;
    // A point rectangle changed through setRect alone is not carried over to the copy.
    frame->initWithTexture(texture_, rectInPixels_, rotated_, offsetInPixels_, originalSizeInPixels_);
    return frame;
}

CCSpriteFrame* CCSpriteFrame::copy() const { return autoreleased(copyWithZone()); }

std::string CCSpriteFrame::description() const
{
    return stringWithFormat("<%s = %08lX | TextureName=%d, Rect = (%.2f,%.2f,%.2f,%.2f)>", classNameOf(this).c_str(),
                            static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)), texture_ ? static_cast<int>(texture_->name()) : 0,
                            rect_.origin.x, rect_.origin.y, rect_.size.width, rect_.size.height);
}
