#include "CCNode.h"

#include "Assert.h"
#include "CCAction.h"
#include "CCActionManager.h"
#include "CCGridBase.h"
#include "CCScheduler.h"
#include "ClassName.h"
#include "ContentScaleFactor.h"
#include "DirectorLink.h"
#include "HostTouch.h"
#include "Log.h"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

void ccAffineToGLMatrix(const CGAffineTransform& t, GLfloat* m)
{
    for (int i = 0; i < 16; ++i) m[i] = 0;
    m[0] = t.a;
    m[1] = t.b;
    m[4] = t.c;
    m[5] = t.d;
    m[12] = t.tx;
    m[13] = t.ty;
    m[10] = 1;
    m[15] = 1;
}

namespace {

CCNode* childAt(CCArray* children, unsigned index) { return static_cast<CCNode*>(children->objectAtIndex(index)); }

// The children as they are now, each held, so that a callback which adds or
// removes siblings can neither shift the walk nor free a child under it.
std::vector<RefPtr<CCNode>> snapshot(CCArray* children)
{
    std::vector<RefPtr<CCNode>> nodes;
    if (!children) return nodes;
    const unsigned n = children->count();
    nodes.reserve(n);
    for (unsigned i = 0; i < n; ++i) nodes.emplace_back(childAt(children, i));
    return nodes;
}

// Counts a call for as long as it runs, also when it throws.
class Counting {
public:
    explicit Counting(unsigned& count) : count_(count) { ++count_; }
    ~Counting() { --count_; }
    Counting(const Counting&) = delete;
    Counting& operator=(const Counting&) = delete;

private:
    unsigned& count_;
};

// Holds a node for the rest of a call that its children's callbacks may take
// from its own parent; not one that is being destroyed (its destructor may
// remove its children).
RefPtr<CCNode> holdUnlessGoing(CCNode* node) { return RefPtr<CCNode>(node->retainCount() > 0 ? node : nullptr); }

CGPoint scaled(CGPoint p, float s) { return s == 1.0f ? p : CGPointMake(p.x * s, p.y * s); }
CGSize scaled(CGSize z, float s) { return s == 1.0f ? z : CGSizeMake(z.width * s, z.height * s); }

} // namespace

CCNode::CCNode() = default;

// Children may outlive their parent (someone else holds them); they must not
// keep pointing at it. No cleanup is sent.
CCNode::~CCNode()
{
    if (children_) {
        const unsigned n = children_->count();
        for (unsigned i = 0; i < n; ++i) {
            CCNode* child = childAt(children_, i);
            child->setParent(nullptr);
            ++child->removals_;
        }
    }
}

bool CCNode::init()
{
    return true;
}

std::string CCNode::description() const
{
    return stringWithFormat("<%s = %p | Tag = %d>", classNameOf(this).c_str(), static_cast<const void*>(this), tag_);
}

// ---- children --------------------------------------------------------------

void CCNode::addChild(CCNode* child, int z, int tag)
{
    CCAssert(child != nullptr, "Argument must be non-nil");
    CCAssert(child->parent() == nullptr, "child already added. It can't be added again");
    if (!children_) children_ = CCArray::arrayWithCapacity<CCArray>(4);
    insertChild(child, z);
    child->setTag(tag);
    child->setParent(this);
    if (isRunning_) {
        RefPtr<CCNode> hold(child);
        const unsigned removals = child->removals_;
        enterChild(child);
        // Unless its enter took it away again (put back, it was entered
        // anew, with the end of entering).
        if (child->removals_ == removals && child->entered_) child->onEnterTransitionDidFinish();
    }
}

void CCNode::addChild(CCNode* child, int z)
{
    CCAssert(child != nullptr, "Argument must be non-nil");
    addChild(child, z, child->tag());
}

void CCNode::addChild(CCNode* child)
{
    CCAssert(child != nullptr, "Argument must be non-nil");
    addChild(child, child->zOrder(), child->tag());
}

// Before the first child of a greater z. The list is kept in z order, so
// that place is found by halving; a child whose z was changed in place
// (not through reorderChild) may have left the list out of order, and then
// the list is checked, and walked from the front while it stays so. A level
// adds tens of thousands of children to one node: a walk per child made
// that quadratic.
void CCNode::insertChild(CCNode* child, int z)
{
    const unsigned n = children_->count();
    Object** first = children_->begin();
    Object** last = children_->end();
    const auto zOf = [](const Object* o) { return static_cast<const CCNode*>(o)->zOrder(); };
    if (n == 0 || childAt(children_, n - 1)->zOrder() <= z) {
        // An append needs no order: the check, a walk of its own, waits for
        // an insert, so that appends stay cheap while the order is unknown.
        children_->addObject(child);
    } else {
        if (!childrenInZOrder_)
            childrenInZOrder_ =
                std::is_sorted(first, last, [&](const Object* a, const Object* b) { return zOf(a) < zOf(b); });
        if (childrenInZOrder_) {
            Object** at =
                std::upper_bound(first, last, z, [&](int value, const Object* o) { return value < zOf(o); });
            children_->insertObject(child, static_cast<unsigned>(at - first));
        } else {
            for (unsigned i = 0; i < n; ++i) {
                if (childAt(children_, i)->zOrder() > z) {
                    children_->insertObject(child, i);
                    break;
                }
            }
        }
    }
    // Put where its z belongs: the order is as it was before.
    const bool inOrder = childrenInZOrder_;
    child->_setZOrder(z);
    childrenInZOrder_ = inOrder;
}

void CCNode::_setZOrder(int z)
{
    if (parent_ && z != zOrder_) parent_->childrenInZOrder_ = false;
    zOrder_ = z;
}

void CCNode::reorderChild(CCNode* child, int z)
{
    CCAssert(child != nullptr, "Child must be non-nil");
    // A node that is not ours (or any node while we have no children) is
    // left alone: inserting it would put it in two parents' lists, and with
    // no array there is nothing to insert into.
    if (!children_ || !children_->containsObject(child)) return;
    RefPtr<CCNode> hold(child);
    children_->removeObject(child);
    insertChild(child, z);
}

CCNode* CCNode::getChildByTag(int tag)
{
    CCAssert(tag != kCCNodeTagInvalid, "Invalid tag");
    if (!children_) return nullptr;
    const unsigned n = children_->count();
    for (unsigned i = 0; i < n; ++i) {
        CCNode* child = childAt(children_, i);
        if (child->tag() == tag) return child;
    }
    return nullptr;
}

void CCNode::removeChild(CCNode* child, bool cleanup)
{
    if (!child || child->parent() != this || !children_ || !children_->containsObject(child)) return;
    detachChild(child, cleanup);
}

void CCNode::detachChild(CCNode* child, bool cleanup)
{
    // The array's reference may be the last one; the child must live until
    // its own callbacks (which may remove it again) have returned.
    RefPtr<CCNode> hold(child);
    RefPtr<CCNode> self = holdUnlessGoing(this);
    if (!letGo(child, cleanup)) return;
    child->setParent(nullptr);
    ++child->removals_;
    children_->removeObject(child);
}

bool CCNode::letGo(CCNode* child, bool cleanup)
{
    const unsigned removals = child->removals_;
    bool cleaned = !cleanup;
    for (;;) {
        // Also while its parent is entering or exiting: a child the parent's
        // walk has entered and not yet exited is running, and nobody else
        // would exit it.
        exitIfEntered(child);
        if (child->removals_ != removals) return false;
        // Its exit put its parent back on a running tree, which entered it
        // again: it is exited once more.
        if (child->entered_) continue;
        if (cleaned) return true;
        cleaned = true;
        cleanUpChild(child);
        if (child->removals_ != removals) return false;
    }
}

void CCNode::removeChildByTag(int tag, bool cleanup)
{
    CCAssert(tag != kCCNodeTagInvalid, "Invalid tag");
    CCNode* child = getChildByTag(tag);
    if (child) removeChild(child, cleanup);
}

void CCNode::removeAllChildrenWithCleanup(bool cleanup)
{
    if (!children_) return;
    RefPtr<CCNode> self = holdUnlessGoing(this);
    // The children as they are now, each with its count of removals.
    std::vector<std::pair<RefPtr<CCNode>, unsigned>> found;
    found.reserve(children_->count());
    for (Object* o : *children_) {
        CCNode* child = static_cast<CCNode*>(o);
        found.emplace_back(child, child->removals_);
    }
    for (const auto& [child, removals] : found) {
        // A callback earlier in the walk took it away (and perhaps put it
        // back): it stays where that put it.
        if (child->parent() != this || child->removals_ != removals) continue;
        if (!letGo(child, cleanup)) continue;
        child->setParent(nullptr);
        ++child->removals_;
    }
    // The children let go leave the list; a node that a callback added (or
    // put back) meanwhile stays, once, where its last addition put it.
    std::vector<CCNode*> stay;
    std::unordered_set<const CCNode*> seen;
    for (unsigned i = children_->count(); i-- > 0;) {
        CCNode* child = childAt(children_, i);
        if (child->parent() == this && seen.insert(child).second) stay.push_back(child);
    }
    const std::vector<RefPtr<CCNode>> kept(stay.rbegin(), stay.rend());
    children_->removeAllObjects();
    for (const RefPtr<CCNode>& child : kept) children_->addObject(child);
}

void CCNode::removeFromParentAndCleanup(bool cleanup)
{
    if (parent_) parent_->removeChild(this, cleanup);
}

// ---- drawing ---------------------------------------------------------------

void CCNode::visit()
{
    if (!visible_) return;

    glPushMatrix();

    // The node's own grid field: a node that answers grid() from a field of
    // its own draws through that grid itself and is not captured.
    CCGridBase* g = grid_;
    if (g && g->active()) {
        g->beforeDraw();
        transformAncestors();
    }

    transform();

    if (children_) {
        unsigned i = 0;
        // Visits the following children while their z order is below `limit`;
        // the count is read again before every child, since a visit may add or
        // remove children.
        auto visitWhileBelow = [this, &i](long limit) {
            while (i < children_->count()) {
                RefPtr<CCNode> child(childAt(children_, i));
                if (child->zOrder() >= limit) break;
                child->visit();
                ++i;
            }
        };
        visitWhileBelow(-50);
        drawBack();
        draw();
        visitWhileBelow(0);
        drawMiddle();
        visitWhileBelow(100);
        drawFront();
        visitWhileBelow(static_cast<long>(INT32_MAX) + 1);
    } else {
        drawBack();
        draw();
        drawMiddle();
        drawFront();
    }

    drawCliff();

    g = grid_;
    if (g && g->active()) g->afterDraw(this);

    glPopMatrix();
}

void CCNode::transform()
{
    if (dirtyFlags_ & kTransformGLDirty) {
        ccAffineToGLMatrix(nodeToParentTransform(), transformGL_);
        dirtyFlags_ &= ~kTransformGLDirty;
    }
    glMultMatrixf(transformGL_);

    if (vertexZ_ != 0) glTranslatef(0, 0, vertexZ_);

    // A node with an active grid has the grid apply its camera.
    CCGridBase* g = grid_;
    if (camera_ && !(g && g->active())) {
        const bool aroundAnchor = anchorPointInPixels_.x != 0 || anchorPointInPixels_.y != 0;
        if (aroundAnchor) glTranslatef(anchorPointInPixels_.x, anchorPointInPixels_.y, 0);
        camera_->locate();
        if (aroundAnchor) glTranslatef(-anchorPointInPixels_.x, -anchorPointInPixels_.y, 0);
    }
}

void CCNode::transformAncestors()
{
    if (parent_) {
        parent_->transformAncestors();
        parent_->transform();
    }
}

// ---- life cycle ------------------------------------------------------------

// The walks below go over a held snapshot, and a child's callback may take a
// sibling away before its turn: such a sibling is no longer ours to pass the
// call to (entering it would leave it running with no parent; cleaning it
// would stop the actions of a node someone kept or moved elsewhere).

void CCNode::onEnter()
{
    // Sent by its parent, the node is entered only while that still holds:
    // an override that had it taken away (and so exited) before calling this
    // leaves it out.
    if (!entersNow()) return;
    entered_ = true;
    // This node is not running yet, so a child added by a sibling's onEnter
    // is not entered by addChild: it is entered here, after the ones before
    // it, so that no child of a running node is left idle. A child's
    // callback may take this node away meanwhile: it has been exited then,
    // and enters no more children.
    for (bool more = true; more && entered_;) {
        more = false;
        for (const RefPtr<CCNode>& child : snapshot(children_)) {
            if (!entered_) break;
            if (child->parent() != this || child->entered_) continue;
            enterChild(child);
            more = true;
        }
    }
    if (!entered_) return;
    resumeSchedulerAndActions();
    isRunning_ = true;
}

void CCNode::onEnterTransitionDidFinish()
{
    for (const RefPtr<CCNode>& child : snapshot(children_)) {
        if (child->parent() == this && child->entered_) child->onEnterTransitionDidFinish();
    }
}

void CCNode::onExit()
{
    // Sent by its parent or a removal: an override that had the node put
    // back on a running tree before calling this leaves it running.
    if (!leavesNow()) return;
    entered_ = false;
    pauseSchedulerAndActions();
    isRunning_ = false;
    // A sibling taken away during this walk was exited by its removal. A
    // callback that puts this node back on a running tree enters its
    // children with it: the walk ends there.
    for (const RefPtr<CCNode>& child : snapshot(children_)) {
        if (entered_) break;
        if (child->parent() == this) exitIfEntered(child);
    }
}

void CCNode::exitIfEntered(CCNode* child)
{
    if (!child->entered_) return;
    child->entered_ = false;
    Counting sent(child->sentCalls_);
    child->onExit();
}

void CCNode::enterChild(CCNode* child)
{
    child->entered_ = true;
    Counting sent(child->sentCalls_);
    child->onEnter();
}

void CCNode::cleanUpChild(CCNode* child)
{
    Counting sent(child->sentCalls_);
    child->cleanup();
}

void CCNode::cleanup()
{
    // Sent by a removal or its parent: an override that had the node put
    // back on a running tree before calling this leaves it as it is.
    if (!leavesNow()) return;
    const bool wasEntered = entered_;
    stopAllActions();
    unscheduleAllSelectors();
    for (const RefPtr<CCNode>& child : snapshot(children_)) {
        if (child->parent() != this) continue;
        // A running node cleaned up on purpose: its children are, as asked.
        if (wasEntered) {
            child->cleanup();
            continue;
        }
        // Nor are the children cleaned once a callback has put this node
        // back on a running tree.
        if (entered_) break;
        // A callback had this node removed while its exit was walking its
        // children: one it has not reached yet is exited first.
        const unsigned removals = child->removals_;
        exitIfEntered(child);
        if (entered_) break;
        if (child->removals_ == removals && !child->entered_) cleanUpChild(child);
    }
}

// ---- actions ---------------------------------------------------------------

CCAction* CCNode::runAction(CCAction* action)
{
    CCAssert(action != nullptr, "Argument must be non-nil");
    CCActionManager::sharedManager()->addAction(action, this, !isRunning_);
    return action;
}

void CCNode::stopAllActions() { CCActionManager::sharedManager()->removeAllActionsFromTarget(this); }

void CCNode::stopAction(CCAction* action) { CCActionManager::sharedManager()->removeAction(action); }

void CCNode::stopActionByTag(int tag)
{
    CCAssert(tag != kCCNodeTagInvalid, "Invalid tag");
    CCActionManager::sharedManager()->removeActionByTag(tag, this);
}

CCAction* CCNode::getActionByTag(int tag)
{
    CCAssert(tag != kCCNodeTagInvalid, "Invalid tag");
    return CCActionManager::sharedManager()->getActionByTag(tag, this);
}

int CCNode::numberOfRunningActions()
{
    return static_cast<int>(CCActionManager::sharedManager()->numberOfRunningActionsInTarget(this));
}

// ---- scheduled callbacks ---------------------------------------------------

void CCNode::update(float) {}

void CCNode::scheduleUpdate() { scheduleUpdateWithPriority(0); }

void CCNode::scheduleUpdateWithPriority(int priority)
{
    CCScheduler::sharedScheduler()->scheduleUpdateForTarget(this, priority, !isRunning_);
}

void CCNode::unscheduleUpdate() { CCScheduler::sharedScheduler()->unscheduleUpdateForTarget(this); }

void CCNode::schedule(SEL_SCHEDULE selector) { schedule(selector, 0); }

void CCNode::schedule(SEL_SCHEDULE selector, float interval)
{
    CCAssert(!selector.isNull(), "Argument must be non-nil");
    // Written so that an undefined (NaN) interval fails as well.
    CCAssert(interval >= 0, "Arguemnt must be positive");
    CCScheduler::sharedScheduler()->scheduleSelector(selector, this, interval, !isRunning_);
}

void CCNode::unschedule(SEL_SCHEDULE selector)
{
    if (selector.isNull()) return;
    CCScheduler::sharedScheduler()->unscheduleSelector(selector, this);
}

void CCNode::unscheduleAllSelectors() { CCScheduler::sharedScheduler()->unscheduleAllSelectorsForTarget(this); }

void CCNode::pauseSchedulerAndActions()
{
    CCScheduler::sharedScheduler()->pauseTarget(this);
    CCActionManager::sharedManager()->pauseTarget(this);
}

void CCNode::resumeSchedulerAndActions()
{
    CCScheduler::sharedScheduler()->resumeTarget(this);
    CCActionManager::sharedManager()->resumeTarget(this);
}

// ---- properties ------------------------------------------------------------

void CCNode::setVertexZ(float vertexZ) { vertexZ_ = vertexZ * ccContentScaleFactor(); }

void CCNode::setRotation(float rotation)
{
    rotation_ = rotation;
    markTransformsDirty();
}

float CCNode::scale() const
{
    CCAssert(scaleX_ == scaleY_, "CCNode#scale. ScaleX != ScaleY. Don't know which one to return");
    return scaleX_;
}

void CCNode::setScale(float scale)
{
    scaleX_ = scaleY_ = scale;
    markTransformsDirty();
}

void CCNode::setScaleX(float scaleX)
{
    scaleX_ = scaleX;
    markTransformsDirty();
}

void CCNode::setScaleY(float scaleY)
{
    scaleY_ = scaleY;
    markTransformsDirty();
}

void CCNode::setPosition(CGPoint position)
{
    position_ = position;
    positionInPixels_ = scaled(position, ccContentScaleFactor());
    markTransformsDirty();
}

void CCNode::setPositionInPixels(CGPoint position)
{
    positionInPixels_ = position;
    const float s = ccContentScaleFactor();
    position_ = s == 1.0f ? position : scaled(position, 1.0f / s);
    markTransformsDirty();
}

void CCNode::setAnchorPoint(CGPoint anchorPoint)
{
    if (anchorPoint == anchorPoint_) return;
    anchorPoint_ = anchorPoint;
    anchorPointInPixels_ =
        CGPointMake(contentSizeInPixels_.width * anchorPoint_.x, contentSizeInPixels_.height * anchorPoint_.y);
    markTransformsDirty();
}

void CCNode::setContentSize(CGSize size)
{
    if (size == contentSize_) return;
    contentSize_ = size;
    contentSizeInPixels_ = scaled(size, ccContentScaleFactor());
    anchorPointInPixels_ =
        CGPointMake(contentSizeInPixels_.width * anchorPoint_.x, contentSizeInPixels_.height * anchorPoint_.y);
    markTransformsDirty();
}

void CCNode::setContentSizeInPixels(CGSize size)
{
    if (size == contentSizeInPixels_) return;
    contentSizeInPixels_ = size;
    const float s = ccContentScaleFactor();
    contentSize_ = s == 1.0f ? size : CGSizeMake(size.width / s, size.height / s);
    anchorPointInPixels_ =
        CGPointMake(contentSizeInPixels_.width * anchorPoint_.x, contentSizeInPixels_.height * anchorPoint_.y);
    markTransformsDirty();
}

void CCNode::setIsRelativeAnchorPoint(bool relative)
{
    isRelativeAnchorPoint_ = relative;
    markTransformsDirty();
}

CCCamera* CCNode::camera()
{
    if (!camera_) camera_ = autoreleased(new CCCamera);
    return camera_;
}

CCGridBase* CCNode::grid() const { return grid_; }

void CCNode::setGrid(CCGridBase* grid) { grid_ = grid; }

// ---- transforms ------------------------------------------------------------

CGAffineTransform CCNode::nodeToParentTransform()
{
    if (dirtyFlags_ & kTransformDirty) {
        const bool hasAnchor = anchorPointInPixels_.x != 0 || anchorPointInPixels_.y != 0;
        CGAffineTransform t = CGAffineTransformIdentity;
        if (!isRelativeAnchorPoint_ && hasAnchor)
            t = CGAffineTransformTranslate(t, anchorPointInPixels_.x, anchorPointInPixels_.y);
        if (positionInPixels_.x != 0 || positionInPixels_.y != 0)
            t = CGAffineTransformTranslate(t, positionInPixels_.x, positionInPixels_.y);
        if (rotation_ != 0) t = CGAffineTransformRotate(t, -0.017453292f * rotation_);
        if (!(scaleX_ == 1 && scaleY_ == 1)) t = CGAffineTransformScale(t, scaleX_, scaleY_);
        if (hasAnchor) t = CGAffineTransformTranslate(t, -anchorPointInPixels_.x, -anchorPointInPixels_.y);
        transform_ = t;
        dirtyFlags_ &= ~kTransformDirty;
    }
    return transform_;
}

CGAffineTransform CCNode::parentToNodeTransform()
{
    if (dirtyFlags_ & kInverseDirty) {
        inverse_ = CGAffineTransformInvert(nodeToParentTransform());
        dirtyFlags_ &= ~kInverseDirty;
    }
    return inverse_;
}

CGAffineTransform CCNode::nodeToWorldTransform()
{
    CGAffineTransform t = nodeToParentTransform();
    for (CCNode* p = parent_; p; p = p->parent()) t = CGAffineTransformConcat(t, p->nodeToParentTransform());
    return t;
}

CGAffineTransform CCNode::worldToNodeTransform() { return CGAffineTransformInvert(nodeToWorldTransform()); }

CGRect CCNode::boundingBoxInPixels()
{
    const CGRect rect = CGRectMake(0, 0, contentSizeInPixels_.width, contentSizeInPixels_.height);
    return CGRectApplyAffineTransform(rect, nodeToParentTransform());
}

CGRect CCNode::boundingBox()
{
    const CGRect r = boundingBoxInPixels();
    const float s = ccContentScaleFactor();
    if (s == 1.0f) return r;
    return CGRectMake(r.origin.x / s, r.origin.y / s, r.size.width / s, r.size.height / s);
}

CGPoint CCNode::convertToNodeSpace(CGPoint worldPoint)
{
    const float s = ccContentScaleFactor();
    if (s == 1.0f) return CGPointApplyAffineTransform(worldPoint, worldToNodeTransform());
    return scaled(CGPointApplyAffineTransform(scaled(worldPoint, s), worldToNodeTransform()), 1.0f / s);
}

CGPoint CCNode::convertToWorldSpace(CGPoint nodePoint)
{
    const float s = ccContentScaleFactor();
    if (s == 1.0f) return CGPointApplyAffineTransform(nodePoint, nodeToWorldTransform());
    return scaled(CGPointApplyAffineTransform(scaled(nodePoint, s), nodeToWorldTransform()), 1.0f / s);
}

CGPoint CCNode::convertToNodeSpaceAR(CGPoint worldPoint)
{
    const CGPoint p = convertToNodeSpace(worldPoint);
    const CGPoint anchor = scaled(anchorPointInPixels_, 1.0f / ccContentScaleFactor());
    return CGPointMake(p.x - anchor.x, p.y - anchor.y);
}

CGPoint CCNode::convertToWorldSpaceAR(CGPoint nodePoint)
{
    const CGPoint anchor = scaled(anchorPointInPixels_, 1.0f / ccContentScaleFactor());
    return convertToWorldSpace(CGPointMake(nodePoint.x + anchor.x, nodePoint.y + anchor.y));
}

CGPoint CCNode::convertToWindowSpace(CGPoint nodePoint)
{
    return director_link::convertToUI(convertToWorldSpace(nodePoint));
}

CGPoint CCNode::convertTouchToNodeSpace(const host::Touch* touch)
{
    return convertToNodeSpace(director_link::convertToGL(touch->locationInView(nullptr)));
}

CGPoint CCNode::convertTouchToNodeSpaceAR(const host::Touch* touch)
{
    return convertToNodeSpaceAR(director_link::convertToGL(touch->locationInView(nullptr)));
}
