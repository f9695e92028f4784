#pragma once

#include "CCArray.h"
#include "CCNode.h"
#include "CGGeometry.h"
#include "Object.h"

// One child's place in a parallax node: the factor applied to the
// container's absolute position and the offset added after it.
class CGPointObject : public Object {
public:
    CGPointObject() = default;

    // Held by the release pool.
    template <std::derived_from<CGPointObject> T>
    static T* pointWithCGPoint(CGPoint ratio, CGPoint offset)
    {
        return made<T>([&](T* p) { p->initWithCGPoint(ratio, offset); });
    }
    bool initWithCGPoint(CGPoint ratio, CGPoint offset);

    CGPoint ratio() const { return ratio_; }
    void setRatio(CGPoint ratio) { ratio_ = ratio; }
    CGPoint offset() const { return offset_; }
    void setOffset(CGPoint offset) { offset_ = offset; }
    CCNode* child() const { return child_; }
    void setChild(CCNode* child) { child_ = child; }

protected:
    CGPoint ratio_;
    CGPoint offset_;
    CCNode* child_ = nullptr;  // not retained: the container's children list owns it
};

// A container whose children move at their own fraction of its movement:
// whenever its absolute position p changes, each child is placed so that its
// absolute position is p * ratio + offset.
class CCParallaxNode : public CCNode {
public:
    CCParallaxNode() = default;
    ~CCParallaxNode() override;

    // Held by the release pool.
    bool init() override;

    // The only way to add a child: with its ratio and offset.
    void addChild(CCNode* child, int z, CGPoint ratio, CGPoint offset);
    // Refused: a child needs a ratio and an offset.
    void addChild(CCNode* child, int z, int tag) override;
    using CCNode::addChild;
    void removeChild(CCNode* child, bool cleanup) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

    // The container's position plus the positions of all its ancestors
    // (scale, rotation and anchor points of the ancestors are ignored).
    CGPoint absolutePosition_() const;
    void visit() override;

    // The entries, one per child in the order of adding. The setter takes
    // the array over and frees the one it replaces.
    ccArray* parallaxArray() const { return parallaxArray_; }
    void setParallaxArray(ccArray* array);

protected:
    ccArray* parallaxArray_ = nullptr;  // owned, each entry held once
    CGPoint lastPosition{-100, -100};
};
