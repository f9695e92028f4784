#pragma once

#include "CCAction.h"
#include "CGGeometry.h"
#include "RefPtr.h"

class CCNode;

// Keeps a followed node at the centre of the screen by moving the action's
// own target (usually the layer holding the world), optionally within the
// limits of a world rectangle. Done when the followed node leaves the
// running scene.
class CCFollow : public CCAction {
public:
    CCFollow() = default;

    template <std::derived_from<CCFollow> T>
    static T* actionWithTarget(CCNode* followedNode) { return made<T>([&](T* a) { a->initWithTarget(followedNode); }); }
    template <std::derived_from<CCFollow> T>
    static T* actionWithTarget(CCNode* followedNode, CGRect worldBoundary)
    {
        return made<T>([&](T* a) { a->initWithTarget(followedNode, worldBoundary); });
    }
    // The screen size is the director's window size at this moment.
    bool initWithTarget(CCNode* followedNode);
    bool initWithTarget(CCNode* followedNode, CGRect worldBoundary);

    void step(float dt) override;
    bool isDone() const override;
    void stop() override;
    // Follows the same node within the same limits.
    CCFollow* copyWithZone() const override;

    bool boundarySet() const { return boundarySet_; }
    void setBoundarySet(bool boundarySet) { boundarySet_ = boundarySet; }
    CCNode* followedNode() const { return followedNode_; }

protected:
    RefPtr<CCNode> followedNode_;
    bool boundarySet_ = false;
    bool boundaryFullyCovered = false;
    CGPoint halfScreenSize;
    CGPoint fullScreenSize;
    float leftBoundary = 0, rightBoundary = 0, topBoundary = 0, bottomBoundary = 0;
};
