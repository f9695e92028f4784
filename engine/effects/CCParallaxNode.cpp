/*
 * Scrolls the children of a container at their own rates. Each child has an entry in
 * parallaxArray_ beside the node's own children list, so adding and removing have to update both.
 * visit compares the absolute position with lastPosition and, when it differs, repositions the
 * children before the base class visits them.
 */
#include "CCParallaxNode.h"

#include "Assert.h"

bool CGPointObject::initWithCGPoint(CGPoint ratio, CGPoint offset)
{
    ratio_ = ratio;
    offset_ = offset;
    child_ = nullptr;
    return true;
}

CCParallaxNode::~CCParallaxNode()
{
    if (parallaxArray_) ccArrayFree(parallaxArray_);
}

bool CCParallaxNode::init()
{
    if (!CCNode::init()) return false;
    setParallaxArray(ccArrayNew(5));
    // Away from the origin, so that the first visit of a node at (0, 0) sees a change and places
    // the children.
    lastPosition = CGPointMake(-100, -100);
    return true;
}

void CCParallaxNode::setParallaxArray(ccArray* array)
{
    if (array == parallaxArray_) return;
    if (parallaxArray_) ccArrayFree(parallaxArray_);
    parallaxArray_ = array;
}

void CCParallaxNode::addChild(CCNode* child, int z, int tag)
{
    (void)child;
    (void)z;
    (void)tag;
    CCAssert(false, "ParallaxNode: use addChild:z:parallaxRatio:positionOffset instead");
}

void CCParallaxNode::addChild(CCNode* child, int z, CGPoint ratio, CGPoint offset)
{
    CCAssert(child != nullptr, "Argument must be non-nil");
    if (!parallaxArray_) parallaxArray_ = ccArrayNew(5);
    CGPointObject* entry = CGPointObject::pointWithCGPoint<CGPointObject>(ratio, offset);
    entry->setChild(child);
    ccArrayAppendObject(parallaxArray_, entry);

    const CGPoint p = position_;
    child->setPosition(CGPointMake(p.x * ratio.x + offset.x, p.y * ratio.y + offset.y));
    CCNode::addChild(child, z, child->tag());
}

void CCParallaxNode::removeChild(CCNode* child, bool cleanup)
{
    // The entry goes first: it holds a bare pointer, and the base call may drop the last reference
    // to the child.
    if (parallaxArray_) {
        for (unsigned i = 0; i < parallaxArray_->count; ++i) {
            auto* entry = static_cast<CGPointObject*>(parallaxArray_->items[i]);
            if (entry->child() == child) {
                ccArrayRemoveObjectAtIndex(parallaxArray_, i);
                break;
            }
        }
    }
    CCNode::removeChild(child, cleanup);
}

void CCParallaxNode::removeAllChildrenWithCleanup(bool cleanup)
{
    if (parallaxArray_) ccArrayRemoveAllObjects(parallaxArray_);
    CCNode::removeAllChildrenWithCleanup(cleanup);
}

CGPoint CCParallaxNode::absolutePosition_() const
{
    CGPoint p = position_;
    for (const CCNode* node = parent_; node; node = node->parent()) {
        const CGPoint q = node->position();
        p.x += q.x;
        p.y += q.y;
    }
    return p;
}

void CCParallaxNode::visit()
{
    const CGPoint p = absolutePosition_();
    if (p.x != lastPosition.x || p.y != lastPosition.y) {
        if (parallaxArray_) {
            for (unsigned i = 0; i < parallaxArray_->count; ++i) {
                auto* entry = static_cast<CGPointObject*>(parallaxArray_->items[i]);
                const CGPoint r = entry->ratio();
                const CGPoint o = entry->offset();
                // Drawing adds p back, so it is subtracted here. With p.x 100, ratio 0.5 and
                // offset 10 the child gets 50 - 100 + 10 = -40 and appears at 60, which is 100 *
                // 0.5 + 10.
                if (CCNode* child = entry->child())
                    child->setPosition(CGPointMake(p.x * r.x - p.x + o.x, p.y * r.y - p.y + o.y));
            }
        }
        lastPosition = p;
    }
    CCNode::visit();
}
