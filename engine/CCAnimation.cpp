/*
 * Keeps an ordered list of sprite frames with one delay for them all. The initialisers end in one
 * of two full forms, with or without a name, which replace the delay and the frame list together.
 * Frames added later go through addFrame, whether they come ready-made, from a texture or from an
 * image file, and null frames are dropped on both routes.
 */
#include "CCAnimation.h"

#include "CCTexture2D.h"
#include "CCTextureCache.h"
#include "ClassName.h"
#include "Log.h"

#include <cstdint>

namespace {

CCArray* arrayOf(const std::vector<CCSpriteFrame*>& frames)
{
    // Capacity counts null entries too, so the finished array can be shorter than the vector, and
    // later frames then move down to lower indexes.
    CCArray* array = CCArray::arrayWithCapacity<CCArray>(static_cast<unsigned>(frames.size()));
    for (CCSpriteFrame* frame : frames)
        if (frame) array->addObject(frame);
    return array;
}

} // namespace

bool CCAnimation::init() { return initWithFrames({}, 0); }
bool CCAnimation::initWithFrames(const std::vector<CCSpriteFrame*>& frames) { return initWithFrames(frames, 0); }

bool CCAnimation::initWithFrames(const std::vector<CCSpriteFrame*>& frames, float delay)
{
    delay_ = delay;
    setFrames(arrayOf(frames));
    return true;
}

bool CCAnimation::initWithName(const std::string& name) { return initWithName(name, 0, {}); }

bool CCAnimation::initWithName(const std::string& name, const std::vector<CCSpriteFrame*>& frames)
{
    return initWithName(name, 0, frames);
}

bool CCAnimation::initWithName(const std::string& name, float delay) { return initWithName(name, delay, {}); }

bool CCAnimation::initWithName(const std::string& name, float delay, const std::vector<CCSpriteFrame*>& frames)
{
    delay_ = delay;
    setName(name);
    setFrames(arrayOf(frames));
    return true;
}

void CCAnimation::addFrame(CCSpriteFrame* frame)
{
    if (!frame) return;
    // Creates the list on demand, so a frame can be added even when no initialiser has set one.
    if (!frames_) frames_ = CCArray::array<CCArray>();
    frames_->addObject(frame);
}

void CCAnimation::addFrameWithFilename(const std::string& filename)
{
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(filename);
    // The frame covers the whole texture. If no texture comes back, the rect stays zero and a
    // frame is still requested with a null texture.
    CGRect rect = CGRectZero;
    if (texture) rect.size = texture->contentSize();
    addFrame(CCSpriteFrame::frameWithTexture<CCSpriteFrame>(texture, rect));
}

void CCAnimation::addFrameWithTexture(CCTexture2D* texture, const CGRect& rect)
{
    addFrame(CCSpriteFrame::frameWithTexture<CCSpriteFrame>(texture, rect));
}

CCSpriteFrame* CCAnimation::frameAtIndex(unsigned index) const
{
    // With 3 frames, index 3 or above gives null, as does an animation that has no list yet.
    if (!frames_ || index >= frames_->count()) return nullptr;
    return dynamic_cast<CCSpriteFrame*>(frames_->objectAtIndex(index));
}

std::string CCAnimation::description() const
{
    // The casts make each argument match its format specifier, whatever the width of a pointer on
    // the platform.
    return stringWithFormat("<%s = %08llX | frames=%d, delay:%f>", classNameOf(this).c_str(),
                            static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)),
                            static_cast<int>(frameCount()), static_cast<double>(delay_));
}
