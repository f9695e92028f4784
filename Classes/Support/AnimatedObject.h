#pragma once

#include "CCNode.h"
#include "RefPtr.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CCSprite;
class CCSpriteFrame;
class PlistDictionary;
class TolvaneSprite;

// A small picture built from a configuration dictionary: one main sprite,
// named child sprites laid over it, and named frame sequences the main sprite
// steps through (the last one listed is the main animation). The sprites go
// to a node the caller gives, not to this object.
//
// Configuration data never fails an assertion here: an unknown frame in an
// animation is left out (logged once), and an unknown main frame leaves an
// object without a sprite whose methods do nothing.
class AnimatedObject : public CCNode {
public:
    // `parent` (a batch node or layer) receives the main sprite at z `zValue`.
    bool initWithConfigurationDictionary(PlistDictionary* configuration, CCNode* parent, unsigned zValue);

    // Change one named child; a name no child has does nothing.
    void setAngleOfChildSprite(const std::string& childName, float degrees);
    void setPositionOfChildSprite(const std::string& childName, CGPoint position);

    // Step the main animation (wrapping), or show frame k of it (k within it).
    void displayNextAnimationFrame();
    void displayPreviousAnimationFrame();
    void displayMainAnimationFrame(unsigned k);

    const std::string& name() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    const std::string& spriteImageFrameName() const { return spriteImageFrameName_; }
    void setSpriteImageFrameName(const std::string& name) { spriteImageFrameName_ = name; }
    CCSprite* sprite() const { return sprite_; }
    void setSprite(CCSprite* sprite);
    CGPoint startPosition() const { return startPosition_; }
    void setStartPosition(CGPoint p) { startPosition_ = p; }
    // The children by name; nullptr for a name no child has.
    TolvaneSprite* childObject(const std::string& childName) const;
    std::size_t childObjectCount() const { return childObjects_.size(); }
    // The frames of an animation (empty for an unknown name).
    const std::vector<RefPtr<CCSpriteFrame>>& animationFrames(const std::string& animationName) const;
    uint32_t mainAnimationIndex() const { return mainAnimationIndex_; }
    void setMainAnimationIndex(uint32_t index) { mainAnimationIndex_ = index; }
    const std::string& mainAnimationName() const { return mainAnimationName_; }
    void setMainAnimationName(const std::string& name) { mainAnimationName_ = name; }

private:
    const std::vector<RefPtr<CCSpriteFrame>>* mainFrames() const;
    void showMainFrame(uint32_t index);

    std::string name_;
    std::string spriteImageFrameName_;
    RefPtr<CCSprite> sprite_;
    CGPoint startPosition_ = CGPointZero;
    std::map<std::string, RefPtr<TolvaneSprite>> childObjects_;
    std::map<std::string, std::vector<RefPtr<CCSpriteFrame>>> animatedObjectAnimations_;
    uint32_t mainAnimationIndex_ = 0;
    std::string mainAnimationName_;
};
