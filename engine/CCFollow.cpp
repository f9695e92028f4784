/*
 * Scrolls one node so that another stays at the middle of the screen. The initialisers record the
 * screen size and, given a world rectangle, the range of positions the scrolled node may take.
 * Each step then derives a position from the followed node and clamps it to that range.
 */
#include "CCFollow.h"

#include "CCNode.h"
#include "DirectorLink.h"

#include <algorithm>

bool CCFollow::initWithTarget(CCNode* followedNode)
{
    followedNode_ = followedNode;
    boundarySet_ = false;
    boundaryFullyCovered = false;
    const CGSize winSize = director_link::winSize();
    fullScreenSize = CGPointMake(winSize.width, winSize.height);
    halfScreenSize = CGPointMake(fullScreenSize.x * 0.5f, fullScreenSize.y * 0.5f);
    return true;
}

bool CCFollow::initWithTarget(CCNode* followedNode, CGRect rect)
{
    // Must come first: it fills fullScreenSize, used below, and clears both boundary flags.
    initWithTarget(followedNode);
    boundarySet_ = true;

    // The limits are positions of the moved node, not world coordinates, hence the negation. With
    // a screen 480 wide and a world from 0 to 1000, left is -520 and right is 0; a followed x of
    // 900 asks for 240 - 900 = -660 and gets -520.
    leftBoundary = -((rect.origin.x + rect.size.width) - fullScreenSize.x);
    rightBoundary = -rect.origin.x;
    topBoundary = -rect.origin.y;
    bottomBoundary = -((rect.origin.y + rect.size.height) - fullScreenSize.y);

    // A world narrower (or lower) than the screen is centred on that axis.
    if (rightBoundary < leftBoundary) rightBoundary = leftBoundary = (leftBoundary + rightBoundary) * 0.5f;
    if (topBoundary < bottomBoundary) topBoundary = bottomBoundary = (topBoundary + bottomBoundary) * 0.5f;

    // Also true for a world exactly the size of the screen; step then leaves the target where it
    // is.
    if (topBoundary == bottomBoundary && leftBoundary == rightBoundary) boundaryFullyCovered = true;
    return true;
}

void CCFollow::step(float)
{
    CCNode* target = dynamic_cast<CCNode*>(target_);
    if (!target || !followedNode_) return;
    const CGPoint followed = followedNode_->position();
    const CGPoint p = CGPointMake(halfScreenSize.x - followed.x, halfScreenSize.y - followed.y);
    if (!boundarySet_) {
        target->setPosition(p);
        return;
    }
    if (boundaryFullyCovered) return;
    target->setPosition(CGPointMake(std::min(std::max(p.x, leftBoundary), rightBoundary),
                                    std::min(std::max(p.y, bottomBoundary), topBoundary)));
}

bool CCFollow::isDone() const
{
    // A follow without a node has nothing to follow and is done at once.
    return !followedNode_ || !followedNode_->isRunning();
}

void CCFollow::stop()
{
    // With no target, a later step returns early.
    target_ = nullptr;
    CCAction::stop();
}

// Copies the computed limits instead of initialising again, so the copy keeps the screen size
// recorded by the original. The target is not carried over.
CCFollow* CCFollow::copyWithZone() const
{
    auto* copy = new CCFollow;
    copy->followedNode_ = followedNode_;
    copy->boundarySet_ = boundarySet_;
    copy->boundaryFullyCovered = boundaryFullyCovered;
    copy->halfScreenSize = halfScreenSize;
    copy->fullScreenSize = fullScreenSize;
    copy->leftBoundary = leftBoundary;
    copy->rightBoundary = rightBoundary;
    copy->topBoundary = topBoundary;
    copy->bottomBoundary = bottomBoundary;
    copy->tag_ = tag_;
    return copy;
}
