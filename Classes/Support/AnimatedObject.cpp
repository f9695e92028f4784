/*
 * Builds a main sprite, its child sprites and its frame sequences from a configuration dictionary,
 * looking pictures up by name in the shared sprite frame cache. Initialisation runs in one pass:
 * the main sprite first, since children attach to it, then the animations. Afterwards the stepping
 * methods share one index and one animation name; each checks through mainFrames() that there is
 * something to show before showMainFrame() stores the index and changes the picture.
 */
#include "AnimatedObject.h"

#include "CCSprite.h"
#include "CCSpriteFrame.h"
#include "CCSpriteFrameCache.h"
#include "GameConfiguration.h"
#include "Log.h"
#include "PlistArray.h"
#include "PlistDictionary.h"
#include "TolvaneSprite.h"

#include <algorithm>
#include <cmath>

namespace {

CCSpriteFrame* frameNamed(const std::string& name)
{
    return CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name);
}

// Size, angle, position and anchor as the configuration gives them; a
// configured size scales the sprite from the frame's own size.
void place(CCSprite* sprite, const PlistDictionary* c)
{
    const CGSize content = sprite->contentSize();
    if (content.width > 0) sprite->setScaleX(sprite->scaleX() * cfgFloat(c, "width") / content.width);
    if (content.height > 0) sprite->setScaleY(sprite->scaleY() * cfgFloat(c, "height") / content.height);
    sprite->setVertexZ(0);
    sprite->setRotation(cfgFloat(c, "angle"));
    sprite->setPosition(CGPointMake(cfgFloat(c, "origin_x"), cfgFloat(c, "origin_y")));
    sprite->setAnchorPoint(CGPointMake(cfgFloat(c, "anchor_x"), cfgFloat(c, "anchor_y")));
}

// animationFrames() returns a reference, so its empty answer has to outlive the call.
const std::vector<RefPtr<CCSpriteFrame>> kNoFrames;

}  // namespace

bool AnimatedObject::initWithConfigurationDictionary(PlistDictionary* c, CCNode* parent, unsigned zValue)
{
    if (!CCNode::init()) return false;
    name_ = cfgString(c, "name");
    spriteImageFrameName_ = cfgString(c, "spriteImageFrameName");
    CCSpriteFrame* mainFrame = frameNamed(spriteImageFrameName_);
    // Still a success, but nothing further is read: the sprite stays null and the child and
    // animation maps stay empty.
    if (!mainFrame) {
        CCLog("AnimatedObject %s: no sprite frame \"%s\"", name_.c_str(), spriteImageFrameName_.c_str());
        return true;
    }
    sprite_ = CCSprite::spriteWithSpriteFrame<CCSprite>(mainFrame);
    if (!sprite_) return true;
    place(sprite_, c);
    startPosition_ = sprite_->position();
    // Clamped before the cast, because converting a float outside the byte's range is undefined:
    // 300.7 becomes 255 and -3 becomes 0.
    const float opacity = std::clamp(std::trunc(cfgFloat(c, "opacity")), 0.0f, 255.0f);
    sprite_->setOpacity(static_cast<GLubyte>(opacity));
    sprite_->setFlipX(cfgBool(c, "flipX"));
    sprite_->setFlipY(cfgBool(c, "flipY"));
    // Without a parent the sprite is still built and is held by sprite_ alone.
    if (parent) parent->addChild(sprite_, static_cast<int>(zValue));

    if (PlistArray* children = cfgArray(c, "childObjects")) {
        for (std::size_t i = 0; i < children->count(); ++i) {
            PlistDictionary* child = children->dictionaryAtIndex(i);
            const std::string frameName = cfgString(child, "spriteImageFrameName");
            CCSpriteFrame* frame = frameNamed(frameName);
            if (!frame) {
                CCLog("AnimatedObject %s: no sprite frame \"%s\"", name_.c_str(), frameName.c_str());
                continue;
            }
            TolvaneSprite* sprite = TolvaneSprite::spriteWithSpriteFrame<TolvaneSprite>(frame);
            if (!sprite) continue;
            place(sprite, child);
            // Children hang from the main sprite, so their positions are in its space and they
            // follow its moves and scale. The z order follows the list from 1 up; a skipped entry
            // leaves a gap but keeps the order. If two children share a name, both are drawn and
            // the map finds the later one.
            sprite_->addChild(sprite, static_cast<int>(i + 1));
            childObjects_[cfgString(child, "name")] = sprite;
        }
    }

    if (PlistArray* animations = cfgArray(c, "animations")) {
        for (std::size_t i = 0; i < animations->count(); ++i) {
            PlistDictionary* animation = animations->dictionaryAtIndex(i);
            const std::string animationName = cfgString(animation, "animationName");
            std::vector<RefPtr<CCSpriteFrame>> frames;
            if (PlistArray* names = cfgArray(animation, "frameNames")) {
                for (std::size_t k = 0; k < names->count(); ++k) {
                    const std::string frameName = names->stringAtIndex(k);
                    if (CCSpriteFrame* frame = frameNamed(frameName)) {
                        frames.emplace_back(frame);
                    } else {
                        CCLog("AnimatedObject %s: animation %s has no sprite frame \"%s\"", name_.c_str(),
                              animationName.c_str(), frameName.c_str());
                    }
                }
            }
            animatedObjectAnimations_[animationName] = std::move(frames);
            // Overwritten on every pass, so the last entry wins even when none of its frames were
            // found; mainFrames() then returns null and stepping does nothing.
            mainAnimationName_ = animationName;
        }
    }

    if (cfgBool(c, "initHidden")) sprite_->setVisible(false);
    return true;
}

// Swaps the held reference only; neither the old nor the new sprite is added to or removed from a
// parent here.
void AnimatedObject::setSprite(CCSprite* sprite) { sprite_ = sprite; }

TolvaneSprite* AnimatedObject::childObject(const std::string& childName) const
{
    auto it = childObjects_.find(childName);
    return it == childObjects_.end() ? nullptr : it->second.get();
}

const std::vector<RefPtr<CCSpriteFrame>>& AnimatedObject::animationFrames(const std::string& animationName) const
{
    auto it = animatedObjectAnimations_.find(animationName);
    return it == animatedObjectAnimations_.end() ? kNoFrames : it->second;
}

void AnimatedObject::setAngleOfChildSprite(const std::string& childName, float degrees)
{
    if (TolvaneSprite* child = childObject(childName)) child->setRotation(degrees);
}

void AnimatedObject::setPositionOfChildSprite(const std::string& childName, CGPoint position)
{
    if (TolvaneSprite* child = childObject(childName)) child->setPosition(position);
}

// The name is looked up on each call, so a changed main animation name takes effect at the next
// step. Null means an unknown name, an empty sequence or no sprite.
const std::vector<RefPtr<CCSpriteFrame>>* AnimatedObject::mainFrames() const
{
    auto it = animatedObjectAnimations_.find(mainAnimationName_);
    if (it == animatedObjectAnimations_.end() || it->second.empty() || !sprite_) return nullptr;
    return &it->second;
}

// The caller must have checked that mainFrames() is not null and that index is below its size;
// neither is checked here.
void AnimatedObject::showMainFrame(uint32_t index)
{
    const auto* frames = mainFrames();
    mainAnimationIndex_ = index;
    sprite_->setDisplayFrame((*frames)[index]);
}

void AnimatedObject::displayNextAnimationFrame()
{
    const auto* frames = mainFrames();
    if (!frames) return;
    const uint32_t n = static_cast<uint32_t>(frames->size());
    // With 3 frames, index 1 goes to 2 and index 2 wraps to 0; an index set too high from outside,
    // such as 7, also restarts at 0.
    showMainFrame(mainAnimationIndex_ + 1 >= n ? 0 : mainAnimationIndex_ + 1);
}

void AnimatedObject::displayPreviousAnimationFrame()
{
    const auto* frames = mainFrames();
    if (!frames) return;
    const uint32_t n = static_cast<uint32_t>(frames->size());
    // An index beyond the frames (set from outside) steps back to the last.
    showMainFrame(mainAnimationIndex_ == 0 || mainAnimationIndex_ > n ? n - 1 : mainAnimationIndex_ - 1);
}

void AnimatedObject::displayMainAnimationFrame(unsigned k)
{
    const auto* frames = mainFrames();
    if (!frames || k >= frames->size()) return;
    showMainFrame(k);
}
