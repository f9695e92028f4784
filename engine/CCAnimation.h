#pragma once

#include "CCArray.h"
#include "CCSpriteFrame.h"
#include "Object.h"
#include "RefPtr.h"

#include <string>
#include <vector>

class CCTexture2D;

// A named list of sprite frames played in order, `delay` seconds each.
class CCAnimation : public Object {
public:
    CCAnimation() = default;

    // Held by the release pool. Frame lists are copied (not the frames).
    template <std::derived_from<CCAnimation> T>
    static T* animation() { return made<T>([&](T* a) { a->init(); }); }
    template <std::derived_from<CCAnimation> T>
    static T* animationWithFrames(const std::vector<CCSpriteFrame*>& frames)
    {
        return made<T>([&](T* a) { a->initWithFrames(frames); });
    }
    template <std::derived_from<CCAnimation> T>
    static T* animationWithFrames(const std::vector<CCSpriteFrame*>& frames, float delay)
    {
        return made<T>([&](T* a) { a->initWithFrames(frames, delay); });
    }
    template <std::derived_from<CCAnimation> T>
    static T* animationWithName(const std::string& name) { return made<T>([&](T* a) { a->initWithName(name); }); }
    template <std::derived_from<CCAnimation> T>
    static T* animationWithName(const std::string& name, const std::vector<CCSpriteFrame*>& frames)
    {
        return made<T>([&](T* a) { a->initWithName(name, frames); });
    }
    template <std::derived_from<CCAnimation> T>
    static T* animationWithName(const std::string& name, float delay)
    {
        return made<T>([&](T* a) { a->initWithName(name, delay); });
    }
    template <std::derived_from<CCAnimation> T>
    static T* animationWithName(const std::string& name, float delay, const std::vector<CCSpriteFrame*>& frames)
    {
        return made<T>([&](T* a) { a->initWithName(name, delay, frames); });
    }

    bool init();
    bool initWithFrames(const std::vector<CCSpriteFrame*>& frames);
    bool initWithFrames(const std::vector<CCSpriteFrame*>& frames, float delay);
    bool initWithName(const std::string& name);
    bool initWithName(const std::string& name, const std::vector<CCSpriteFrame*>& frames);
    bool initWithName(const std::string& name, float delay);
    bool initWithName(const std::string& name, float delay, const std::vector<CCSpriteFrame*>& frames);

    void addFrame(CCSpriteFrame* frame);
    // The whole image as one frame (a zero frame when it cannot be loaded).
    void addFrameWithFilename(const std::string& filename);
    void addFrameWithTexture(CCTexture2D* texture, const CGRect& rect);

    std::string description() const;

    const std::string& name() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    float delay() const { return delay_; }
    void setDelay(float delay) { delay_ = delay; }
    // The frames (CCSpriteFrame objects) in playing order; setFrames keeps
    // the given array itself.
    CCArray* frames() const { return frames_; }
    void setFrames(CCArray* frames) { frames_ = frames; }
    // The frame at `index`, or nullptr when there is none.
    CCSpriteFrame* frameAtIndex(unsigned index) const;
    unsigned frameCount() const { return frames_ ? frames_->count() : 0; }

protected:
    std::string name_;
    float delay_ = 0;
    RefPtr<CCArray> frames_;  // retained
};
