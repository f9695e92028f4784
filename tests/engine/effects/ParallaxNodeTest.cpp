/*
 * Checks where CCParallaxNode puts its children. A child is added with a ratio and an offset, and
 * a visit sets its position so that in world terms it lands on container * ratio + offset. A
 * child's position is relative to the container, so the container's absolute position is taken off
 * again. Placement happens in visit, and only once the absolute position has changed, which is why
 * the tests add, move, visit and then check. Further tests follow the array of entries kept beside
 * the children through removal and growth, and the refusal of adds that lack a ratio or a child.
 */
#include "EffectsTestSupport.h"

#include "Assert.h"
#include "CCParallaxNode.h"
#include "CCActionManager.h"
#include "CCScheduler.h"
#include "RefPtr.h"

#include <string>

using effects_test::assertionOf;

namespace {

// Visits draw through GL, so the tests run with a current context; no object
// may outlive a test.
class ParallaxTest : public effects_test::EffectsGLTest {};

// Uses EXPECT rather than ASSERT, so a mismatch is recorded and the test goes on; the text in what
// tells which case or step failed.
void expectPoint(CGPoint got, CGPoint want, const std::string& what)
{
    EXPECT_FLOAT_EQ(got.x, want.x) << what;
    EXPECT_FLOAT_EQ(got.y, want.y) << what;
}

TEST_F(ParallaxTest, ChildrenArePlacedByRatioAndOffsetAtTheNextVisit)
{
    struct Case {
        CGPoint container, ratio, offset, relative;
    };
    // relative is container * ratio + offset - container. In the last row x is -30 * 2 + 5 + 30 =
    // -25 and y is 60 * 0.25 - 5 - 60 = -50. A ratio of 1 with no offset gives 0, a child that
    // simply rides along with its container.
    const Case cases[] = {
        {{100, 0}, {0.5f, 1}, {0, 0}, {-50, 0}},
        {{100, 0}, {1, 1}, {0, 0}, {0, 0}},
        {{100, 40}, {0, 0}, {10, 20}, {-90, -20}},
        {{-30, 60}, {2, 0.25f}, {5, -5}, {-25, -50}},
    };
    for (const Case& c : cases) {
        RefPtr<CCParallaxNode> parallax = CCParallaxNode::node<CCParallaxNode>();
        RefPtr<CCNode> child = CCNode::node<CCNode>();
        parallax->addChild(child, 0, c.ratio, c.offset);
        // The add placed the child for a container still at its starting position; this move makes
        // that placement stale until the visit below.
        parallax->setPosition(c.container);
        parallax->visit();
        const std::string what = "ratio (" + std::to_string(c.ratio.x) + ", " + std::to_string(c.ratio.y) + ")";
        expectPoint(child->position(), c.relative, what);
        // Absolutely: container * ratio + offset.
        expectPoint(child->convertToWorldSpace(CGPointZero),
                    CGPointMake(c.container.x * c.ratio.x + c.offset.x, c.container.y * c.ratio.y + c.offset.y), what);
    }
}

TEST_F(ParallaxTest, AddingPlacesTheChildFromTheContainersOwnPosition)
{
    RefPtr<CCParallaxNode> parallax = CCParallaxNode::node<CCParallaxNode>();
    parallax->setPosition(CGPointMake(10, 20));
    RefPtr<CCNode> child = CCNode::node<CCNode>();
    child->setTag(7);
    parallax->addChild(child, 3, CGPointMake(0.5f, 2), CGPointMake(1, 1));
    // Adding takes container * ratio + offset without subtracting the container: 10 * 0.5 + 1 = 6
    // and 20 * 2 + 1 = 41. A visit that places children would subtract it.
    expectPoint(child->position(), CGPointMake(6, 41), "added");
    EXPECT_EQ(child->zOrder(), 3);
    EXPECT_EQ(parallax->getChildByTag(7), child.get());
    EXPECT_EQ(child->parent(), parallax.get());
}

TEST_F(ParallaxTest, MovingTheGrandparentMovesChildrenAtTheirRatios)
{
    RefPtr<CCNode> grandparent = CCNode::node<CCNode>();
    CCNode* parent = CCNode::node<CCNode>();
    grandparent->addChild(parent);
    // With the grandparent at the origin, the absolute position is the sum of parent and
    // container: (20 + 100, 30 + 50) = (120, 80).
    parent->setPosition(CGPointMake(20, 30));
    CCParallaxNode* parallax = CCParallaxNode::node<CCParallaxNode>();
    parent->addChild(parallax);
    parallax->setPosition(CGPointMake(100, 50));
    CCNode* slow = CCNode::node<CCNode>();
    CCNode* fixed = CCNode::node<CCNode>();
    parallax->addChild(slow, 0, CGPointMake(0.5f, 0.5f), CGPointZero);
    parallax->addChild(fixed, 1, CGPointZero, CGPointMake(7, 8));

    grandparent->visit();
    expectPoint(parallax->absolutePosition_(), CGPointMake(120, 80), "absolute");
    // The ratio applies to the absolute position, not to the container's own: 120 * 0.5 = 60,
    // where the container's own x of 100 would give 50.
    expectPoint(slow->convertToWorldSpace(CGPointZero), CGPointMake(60, 40), "slow");
    expectPoint(fixed->convertToWorldSpace(CGPointZero), CGPointMake(7, 8), "fixed");

    // Only the grandparent moves. The container's own position stays (100, 50), so the change has
    // to be noticed through the chain of parents: -40 + 20 + 100 = 80 and 10 + 30 + 50 = 90.
    grandparent->setPosition(CGPointMake(-40, 10));
    grandparent->visit();
    expectPoint(parallax->absolutePosition_(), CGPointMake(80, 90), "moved");
    // With no scale or rotation anywhere, world positions are sums of
    // positions too, so they show the ratio directly.
    expectPoint(slow->convertToWorldSpace(CGPointZero), CGPointMake(40, 45), "slow moved");
    // A ratio of zero cancels the container's movement entirely, leaving the offset as the world
    // position.
    expectPoint(fixed->convertToWorldSpace(CGPointZero), CGPointMake(7, 8), "fixed stays");
}

TEST_F(ParallaxTest, ChildrenArePlacedOnlyWhenTheAbsolutePositionChanges)
{
    RefPtr<CCParallaxNode> parallax = CCParallaxNode::node<CCParallaxNode>();
    RefPtr<CCNode> child = CCNode::node<CCNode>();
    parallax->setPosition(CGPointMake(-100, -100));
    parallax->addChild(child, 0, CGPointMake(0.5f, 0.5f), CGPointZero);
    expectPoint(child->position(), CGPointMake(-50, -50), "added");
    // The first visit at exactly (-100, -100) places nothing.
    parallax->visit();
    // Had this visit placed the child, it would be at -100 * 0.5 + 100 = 50 on both axes; -50 is
    // still the value from the add.
    expectPoint(child->position(), CGPointMake(-50, -50), "first visit");

    parallax->setPosition(CGPointMake(10, 0));
    parallax->visit();
    expectPoint(child->position(), CGPointMake(-5, 0), "moved");
    // A position set from outside lasts until the container moves again.
    child->setPosition(CGPointMake(3, 3));
    parallax->visit();
    expectPoint(child->position(), CGPointMake(3, 3), "kept");
    parallax->setPosition(CGPointMake(20, 0));
    parallax->visit();
    // The new placement is computed afresh from ratio and offset, 20 * 0.5 - 20 = -10, so nothing
    // of the outside position (3, 3) survives.
    expectPoint(child->position(), CGPointMake(-10, 0), "placed again");
}

TEST_F(ParallaxTest, RemovalKeepsTheOtherEntriesInOrder)
{
    RefPtr<CCParallaxNode> parallax = CCParallaxNode::node<CCParallaxNode>();
    RefPtr<CCNode> a = CCNode::node<CCNode>(), b = CCNode::node<CCNode>(), c = CCNode::node<CCNode>();
    parallax->addChild(a, 0, CGPointMake(1, 1), CGPointZero);
    parallax->addChild(b, 0, CGPointMake(2, 2), CGPointZero);
    parallax->addChild(c, 0, CGPointMake(3, 3), CGPointZero);
    ASSERT_EQ(parallax->parallaxArray()->count, 3u);

    parallax->removeChild(b, true);
    // This pointer is read again after later removals, so the test relies on the node keeping the
    // same array object throughout.
    ccArray* entries = parallax->parallaxArray();
    ASSERT_EQ(entries->count, 2u);
    EXPECT_EQ(static_cast<CGPointObject*>(entries->items[0])->child(), a.get());
    // The entry for c moves down into the gap and stays behind a; filling the gap in any other way
    // could break the order with more entries.
    EXPECT_EQ(static_cast<CGPointObject*>(entries->items[1])->child(), c.get());
    EXPECT_EQ(b->parent(), nullptr);
    EXPECT_EQ(parallax->children()->count(), 2u);

    // Twice: no entry, no child; nothing changes.
    parallax->removeChild(b, true);
    EXPECT_EQ(entries->count, 2u);
    EXPECT_EQ(parallax->children()->count(), 2u);

    // A removed child is no longer placed.
    b->setPosition(CGPointMake(9, 9));
    parallax->setPosition(CGPointMake(1, 1));
    parallax->visit();
    expectPoint(b->position(), CGPointMake(9, 9), "removed child");
    // The entry for c still carries its own ratio after moving: 1 * 3 - 1 = 2.
    expectPoint(c->position(), CGPointMake(2, 2), "kept child");

    const unsigned room = entries->capacity;
    parallax->removeAllChildrenWithCleanup(true);
    EXPECT_EQ(entries->count, 0u);
    // Clearing drops the entries but keeps the room already allocated.
    EXPECT_EQ(entries->capacity, room);
    EXPECT_EQ(parallax->children()->count(), 0u);
}

TEST_F(ParallaxTest, ManyChildrenGrowTheEntries)
{
    RefPtr<CCParallaxNode> parallax = CCParallaxNode::node<CCParallaxNode>();
    // Each new node is handed straight to the container, with no reference kept by the test.
    for (int i = 0; i < 12; ++i) parallax->addChild(CCNode::node<CCNode>(), i, CGPointMake(1, 1), CGPointZero);
    EXPECT_EQ(parallax->parallaxArray()->count, 12u);
    EXPECT_GE(parallax->parallaxArray()->capacity, 12u);
}

TEST_F(ParallaxTest, AddingWithoutRatioOrChildIsRefused)
{
    RefPtr<CCParallaxNode> parallax = CCParallaxNode::node<CCParallaxNode>();
    RefPtr<CCNode> child = CCNode::node<CCNode>();
    const std::string refused = "ParallaxNode: use addChild:z:parallaxRatio:positionOffset instead";
    EXPECT_EQ(assertionOf([&] { parallax->addChild(child, 0, 1); }), refused);
    EXPECT_EQ(assertionOf([&] { parallax->addChild(child, 0); }), refused);
    EXPECT_EQ(assertionOf([&] { parallax->addChild(child); }), refused);
    // The children container may not have been created yet, so null counts as empty here. The
    // entries must be empty too, or a refused add would leave the two lists out of step.
    EXPECT_TRUE(!parallax->children() || parallax->children()->count() == 0);
    EXPECT_EQ(parallax->parallaxArray()->count, 0u);
    EXPECT_EQ(assertionOf([&] { parallax->addChild(nullptr, 0, CGPointMake(1, 1), CGPointZero); }),
              "Argument must be non-nil");
}

} // namespace
