/*
 * Plays an animation on a sprite by mapping the action's progress to a frame index. Starting can
 * save the frame on display, update switches frames, and stop puts the saved one back, so a
 * restoring action relies on stop being called. Targets that are not sprites are left unchanged.
 * Reversing builds a new animation from copied frames, while copying the action passes on the same
 * animation.
 */
#include "CCAnimate.h"

#include "Assert.h"
#include "CCSprite.h"

#include <vector>

namespace {

CCAnimate* newAnimate(float duration, CCAnimation* animation, bool restore)
{
    auto* action = new CCAnimate;
    try {
        action->initWithDuration(duration, animation, restore);
    } catch (...) {
        // Gives up the new action before the exception travels on, since the caller never receives
        // a pointer to release.
        action->release();
        throw;
    }
    return action;
}

} // namespace

bool CCAnimate::initWithAnimation(CCAnimation* animation) { return initWithAnimation(animation, true); }

bool CCAnimate::initWithAnimation(CCAnimation* animation, bool restore)
{
    CCAssert(animation != nullptr, "Animate: argument Animation must be non-nil");
    // Eight frames with a delay of 0.1 give a duration of 0.8.
    return initWithDuration(static_cast<float>(animation->frameCount()) * animation->delay(), animation, restore);
}

bool CCAnimate::initWithDuration(float duration, CCAnimation* animation, bool restore)
{
    CCAssert(animation != nullptr, "Animate: argument Animation must be non-nil");
    CCActionInterval::initWithDuration(duration);
    restoreOriginalFrame = restore;
    animation_ = animation;
    origFrame = nullptr;
    return true;
}

void CCAnimate::startWithTarget(Object* target)
{
    CCActionInterval::startWithTarget(target);
    // Cleared before the early return, so stop cannot put back a frame saved in an earlier run.
    origFrame = nullptr;
    if (!restoreOriginalFrame) return;
    if (auto* sprite = dynamic_cast<CCSprite*>(target)) origFrame = sprite->displayedFrame();
}

void CCAnimate::stop()
{
    if (restoreOriginalFrame && origFrame) {
        if (auto* sprite = dynamic_cast<CCSprite*>(target_)) sprite->setDisplayFrame(origFrame);
    }
    CCActionInterval::stop();
}

void CCAnimate::update(float t)
{
    auto* sprite = dynamic_cast<CCSprite*>(target_);
    const unsigned n = animation_ ? animation_->frameCount() : 0;
    // Nothing to show without frames (or without a sprite to show them on).
    if (!sprite || n == 0) return;
    const float product = t * static_cast<float>(n);
    unsigned i = 0;  // a negative (or NaN) product shows the first frame
    // With 4 frames, t = 0.5 gives product 2 and so index 2, while t = 1 gives 4, which is held at
    // the last index, 3. An overshooting t is held there too.
    if (product >= static_cast<float>(n))
        i = n - 1;
    else if (product > 0)
        i = static_cast<unsigned>(product);
    CCSpriteFrame* frame = animation_->frameAtIndex(i);
    if (frame && !sprite->isFrameDisplayed(frame)) sprite->setDisplayFrame(frame);
}

CCFiniteTimeAction* CCAnimate::reverse() const
{
    // The reversed list has bare pointers only, so copies must stay in scope until the new
    // animation has been built from them.
    std::vector<RefPtr<CCSpriteFrame>> copies;
    std::vector<CCSpriteFrame*> reversed;
    const unsigned n = animation_ ? animation_->frameCount() : 0;
    // Testing before decrementing lets an unsigned index count down to 0 without wrapping: n = 3
    // visits 2, 1, 0, and n = 0 visits nothing.
    for (unsigned i = n; i-- > 0;) {
        if (CCSpriteFrame* frame = animation_->frameAtIndex(i)) {
            copies.emplace_back(frame->copy());
            reversed.push_back(copies.back());
        }
    }
    CCAnimation* animation = CCAnimation::animationWithFrames<CCAnimation>(reversed, animation_ ? animation_->delay() : 0);
    return actionWithDuration<CCAnimate>(duration_, animation, restoreOriginalFrame);
}

CCAnimate* CCAnimate::copyWithZone() const { return newAnimate(duration_, animation_, restoreOriginalFrame); }
