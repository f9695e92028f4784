#pragma once

#include "CCArray.h"
#include "CCCamera.h"
#include "CGGeometry.h"
#include "Object.h"
#include "RefPtr.h"
#include "Selector.h"
#include "ccTypes.h"

#include <GLES/gl.h>
#include <cstdint>
#include <string>

class CCAction;
class CCGridBase;
namespace host {
class Touch;
}

// Fills a column-major GL matrix with a 2-D affine transform.
void ccAffineToGLMatrix(const CGAffineTransform& t, GLfloat* m);

// The element of the scene graph. Position, scale, rotation, anchor point and
// content size place a node in its parent; children are kept sorted by z
// order (equal z: in order of arrival) and drawn by visit() between four
// hooks. Every operation may be overridden, and the node's operations call
// each other through the overridable ones.
class CCNode : public Object {
public:
    CCNode();
    ~CCNode() override;

    template <std::derived_from<CCNode> T>
    static T* node() { return made<T>([](T* n) { return n->init(); }); }
    virtual bool init();
    virtual std::string description() const;

    // Children.
    virtual void addChild(CCNode* child, int z, int tag);
    virtual void addChild(CCNode* child, int z);
    virtual void addChild(CCNode* child);
    virtual void removeChild(CCNode* child, bool cleanup);
    virtual void removeChildByTag(int tag, bool cleanup);
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    virtual void removeFromParentAndCleanup(bool cleanup);
    virtual void reorderChild(CCNode* child, int z);
    virtual CCNode* getChildByTag(int tag);
    CCArray* children() const { return children_; }

    // Drawing.
    virtual void visit();
    virtual void draw() {}
    virtual void drawBack() {}
    virtual void drawMiddle() {}
    virtual void drawFront() {}
    virtual void drawCliff() {}
    virtual void transform();
    virtual void transformAncestors();

    // Life cycle in the running scene.
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExit();
    virtual void cleanup();
    bool isRunning() const { return isRunning_; }

    // Actions, through the shared action manager.
    virtual CCAction* runAction(CCAction* action);
    virtual void stopAllActions();
    virtual void stopAction(CCAction* action);
    virtual void stopActionByTag(int tag);
    virtual CCAction* getActionByTag(int tag);
    virtual int numberOfRunningActions();

    // Scheduled callbacks, through the shared scheduler. update() is the
    // per-frame callback that scheduleUpdate registers.
    virtual void update(float dt);
    virtual void scheduleUpdate();
    virtual void scheduleUpdateWithPriority(int priority);
    virtual void unscheduleUpdate();
    virtual void schedule(SEL_SCHEDULE selector);
    virtual void schedule(SEL_SCHEDULE selector, float interval);
    virtual void unschedule(SEL_SCHEDULE selector);
    virtual void unscheduleAllSelectors();
    virtual void pauseSchedulerAndActions();
    virtual void resumeSchedulerAndActions();

    // Transforms, in pixels.
    virtual CGAffineTransform nodeToParentTransform();
    virtual CGAffineTransform parentToNodeTransform();
    virtual CGAffineTransform nodeToWorldTransform();
    virtual CGAffineTransform worldToNodeTransform();
    virtual CGRect boundingBox();
    virtual CGRect boundingBoxInPixels();

    // Conversions between spaces, in points.
    virtual CGPoint convertToNodeSpace(CGPoint worldPoint);
    virtual CGPoint convertToWorldSpace(CGPoint nodePoint);
    virtual CGPoint convertToNodeSpaceAR(CGPoint worldPoint);
    virtual CGPoint convertToWorldSpaceAR(CGPoint nodePoint);
    virtual CGPoint convertToWindowSpace(CGPoint nodePoint);
    // A touch's location in its view, turned into GL coordinates by the
    // director, then into this node's space.
    virtual CGPoint convertTouchToNodeSpace(const host::Touch* touch);
    virtual CGPoint convertTouchToNodeSpaceAR(const host::Touch* touch);

    // Properties.
    int zOrder() const { return zOrder_; }
    // Sets z without moving the node among its parent's children.
    virtual void _setZOrder(int z);
    float vertexZ() const { return vertexZ_; }
    virtual void setVertexZ(float vertexZ);
    float rotation() const { return rotation_; }
    virtual void setRotation(float rotation);
    float scale() const;
    virtual void setScale(float scale);
    float scaleX() const { return scaleX_; }
    virtual void setScaleX(float scaleX);
    float scaleY() const { return scaleY_; }
    virtual void setScaleY(float scaleY);
    CGPoint position() const { return position_; }
    virtual void setPosition(CGPoint position);
    CGPoint positionInPixels() const { return positionInPixels_; }
    virtual void setPositionInPixels(CGPoint position);
    CGPoint anchorPoint() const { return anchorPoint_; }
    virtual void setAnchorPoint(CGPoint anchorPoint);
    CGPoint anchorPointInPixels() const { return anchorPointInPixels_; }
    CGSize contentSize() const { return contentSize_; }
    virtual void setContentSize(CGSize size);
    CGSize contentSizeInPixels() const { return contentSizeInPixels_; }
    virtual void setContentSizeInPixels(CGSize size);
    bool isRelativeAnchorPoint() const { return isRelativeAnchorPoint_; }
    virtual void setIsRelativeAnchorPoint(bool relative);
    bool visible() const { return visible_; }
    virtual void setVisible(bool visible) { visible_ = visible; }
    int tag() const { return tag_; }
    virtual void setTag(int tag) { tag_ = tag; }
    CCNode* parent() const { return parent_; }
    virtual void setParent(CCNode* parent) { parent_ = parent; }
    void* userData() const { return userData_; }
    virtual void setUserData(void* userData) { userData_ = userData; }
    // Made on first use; from then on transform() applies it.
    virtual CCCamera* camera();
    virtual CCGridBase* grid() const;
    virtual void setGrid(CCGridBase* grid);

    // Whether each cached transform must be recomputed.
    bool isTransformDirty() const { return dirtyFlags_ & kTransformDirty; }
    bool isInverseDirty() const { return dirtyFlags_ & kInverseDirty; }
    bool isTransformGLDirty() const { return dirtyFlags_ & kTransformGLDirty; }

protected:
    virtual void insertChild(CCNode* child, int z);
    virtual void detachChild(CCNode* child, bool cleanup);
    void markTransformsDirty() { dirtyFlags_ = kAllDirty; }

    float rotation_ = 0;
    float scaleX_ = 1, scaleY_ = 1;
    CGPoint position_;
    CGPoint positionInPixels_;
    bool visible_ = true;
    CGPoint anchorPointInPixels_;
    CGPoint anchorPoint_;
    bool isRelativeAnchorPoint_ = true;
    CGSize contentSize_;
    CGSize contentSizeInPixels_;
    CGAffineTransform transform_;
    CGAffineTransform inverse_;
    GLfloat transformGL_[16] = {};
    float vertexZ_ = 0;
    RefPtr<CCCamera> camera_;
    RefPtr<CCGridBase> grid_;
    int zOrder_ = 0;
    RefPtr<CCArray> children_;
    CCNode* parent_ = nullptr;
    int tag_ = kCCNodeTagInvalid;
    void* userData_ = nullptr;
    bool isRunning_ = false;
    // Between the start of its onEnter and the start of its onExit. Marked
    // by the parent as it enters and exits the child too, so that a node
    // taken away while its parent walks its children is exited exactly when
    // it was entered, whether or not the parent runs yet (or still).
    bool entered_ = false;
    // The child's onExit, when it was entered.
    static void exitIfEntered(CCNode* child);
    // The child's onEnter, sent as its parent enters it.
    static void enterChild(CCNode* child);
    // The child's cleanup, sent by a removal or its parent's cleanup.
    static void cleanUpChild(CCNode* child);
    // Takes a child being removed through its onExit and, when asked, its
    // cleanup. False when its callbacks took it away meanwhile (elsewhere,
    // or out and back in): that removal is the one that counts.
    static bool letGo(CCNode* child, bool cleanup);
    // How many of the calls above are under way for this node. A call sent
    // this way follows the state its sender last gave the node: an onEnter
    // override that had the node taken away (and exited) before calling
    // CCNode::onEnter does not enter it, nor does an onExit or cleanup
    // override that had it put back on a running tree exit or clean it.
    unsigned sentCalls_ = 0;
    // Whether CCNode's part of an onEnter (or onExit and cleanup) called now
    // takes the node in (or out), by the rule above: subclasses that tie
    // something to the running state ask before CCNode's part runs.
    bool entersNow() const { return sentCalls_ == 0 || entered_; }
    bool leavesNow() const { return sentCalls_ == 0 || !entered_; }
    // Counts the times the node was taken off a parent. A removal whose
    // child's callbacks took it away meanwhile sees the count move and
    // leaves the child where they put it.
    unsigned removals_ = 0;
    // Whether children_ is known to be in z order (see insertChild).
    bool childrenInZOrder_ = true;

    // Which of the three caches must be recomputed.
    enum : std::uint8_t {
        kTransformDirty = 1 << 0,
        kInverseDirty = 1 << 1,
        kTransformGLDirty = 1 << 2,
        kAllDirty = kTransformDirty | kInverseDirty | kTransformGLDirty,
    };
    std::uint8_t dirtyFlags_ = kAllDirty;
};

namespace cc {
// The node an action's or callback's target is, or nullptr.
inline CCNode* nodeOf(Object* target) { return dynamic_cast<CCNode*>(target); }
}  // namespace cc
