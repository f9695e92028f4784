/*
 * Checks how a node's position, anchor, size, rotation and scale become matrices, and how points
 * travel between node, parent, world and window space. Figures worked by hand are compared first;
 * random trees then show that going out and back returns the starting point. Further tests follow
 * the cached matrices, which setters mark stale and reading refreshes, and the split between
 * points and pixels. The scale factor and the director hooks are global, so the tests lean on
 * NodeFixture to put them back.
 */
#include "NodeTestSupport.h"

#include "CCScene.h"

#include <cmath>
#include <random>

using namespace node_test;

namespace {

constexpr float kTolerance = 1e-3f;

// Stores the point first, so the argument is evaluated once for both axes; the do-while makes the
// macro a single statement that takes a semicolon.
#define EXPECT_POINT_NEAR(actual, ex, ey)                                                                          \
    do {                                                                                                           \
        const CGPoint p_ = (actual);                                                                               \
        EXPECT_NEAR(p_.x, (ex), kTolerance);                                                                       \
        EXPECT_NEAR(p_.y, (ey), kTolerance);                                                                       \
    } while (0)

class NodeTransformTest : public NodeFixture {};

// The cases fill this by position in braces, so the order of the fields matters; what they leave
// out is unrotated, unscaled and anchor-relative.
struct Placement {
    CGPoint position;
    CGPoint anchor;
    CGSize size;
    float rotation = 0;
    float scaleX = 1, scaleY = 1;
    bool relative = true;
};

void place(CCNode* n, const Placement& p)
{
    n->setContentSize(p.size);
    n->setAnchorPoint(p.anchor);
    n->setPosition(p.position);
    n->setRotation(p.rotation);
    n->setScaleX(p.scaleX);
    n->setScaleY(p.scaleY);
    n->setIsRelativeAnchorPoint(p.relative);
}

TEST_F(NodeTransformTest, NodeToParentTransformAndBoundingBox)
{
    struct Case {
        const char* what;
        Placement placement;
        CGPoint nodePoint;
        CGPoint parentPoint;
        CGRect box;
    };
    // Rotation by 90 sends (x, y) to (y, -x). In the rotated case that is not relative, the anchor
    // lands on (100 + 10, 100 + 5) = (110, 105); the origin lies (-10, -5) from it, which turns
    // into (-5, 10) and gives (105, 115). The box swaps its sides to 10 x 20 around (110, 105), so
    // it starts at (105, 95).
    const Case cases[] = {
        {"relative anchor: the anchor lands on the position",
         {{100, 50}, {0.5f, 0.5f}, {40, 20}},
         {0, 0},
         {80, 40},
         {{80, 40}, {40, 20}}},
        {"anchor not relative: the origin lands on the position",
         {{100, 50}, {0.5f, 0.5f}, {40, 20}, 0, 1, 1, false},
         {0, 0},
         {100, 50},
         {{100, 50}, {40, 20}}},
        {"rotation 90 turns clockwise", {{0, 0}, {0, 0}, {0, 0}, 90}, {1, 0}, {0, -1}, {{0, 0}, {0, 0}}},
        {"scale about the anchor keeps the anchor point on the position",
         {{30, 40}, {0.5f, 0.5f}, {10, 10}, 0, 2, 1},
         {5, 5},
         {30, 40},
         {{20, 35}, {20, 10}}},
        {"rotation about the anchor, not relative",
         {{100, 100}, {0.5f, 0.5f}, {20, 10}, 90, 1, 1, false},
         {0, 0},
         {105, 115},
         {{105, 95}, {10, 20}}},
        {"negative scale mirrors", {{10, 0}, {0, 0}, {4, 2}, 0, -1, 1}, {4, 2}, {6, 2}, {{6, 0}, {4, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefPtr<CCNode> n = CCNode::node<CCNode>();
        place(n, c.placement);
        EXPECT_POINT_NEAR(CGPointApplyAffineTransform(c.nodePoint, n->nodeToParentTransform()), c.parentPoint.x,
                          c.parentPoint.y);
        EXPECT_POINT_NEAR(CGPointApplyAffineTransform(c.parentPoint, n->parentToNodeTransform()), c.nodePoint.x,
                          c.nodePoint.y);
        // The box keeps a positive size even when mirrored: from x = 10 a width of 4 runs back to
        // 6, so its origin is 6.
        const CGRect box = n->boundingBox();
        EXPECT_NEAR(box.origin.x, c.box.origin.x, kTolerance);
        EXPECT_NEAR(box.origin.y, c.box.origin.y, kTolerance);
        EXPECT_NEAR(box.size.width, c.box.size.width, kTolerance);
        EXPECT_NEAR(box.size.height, c.box.size.height, kTolerance);
    }
}

TEST_F(NodeTransformTest, ThePartsFiguresAsMatrices)
{
    RefPtr<CCNode> n = CCNode::node<CCNode>();
    place(n, {{100, 50}, {0.5f, 0.5f}, {40, 20}});
    const CGAffineTransform t = n->nodeToParentTransform();
    // With no rotation or scale the matrix is a pure translation, (100 - 20, 50 - 10), in numbers
    // a float holds exactly, so it is compared without a tolerance.
    EXPECT_TRUE(CGAffineTransformEqualToTransform(t, CGAffineTransformMakeTranslation(80, 40)));
    n->setIsRelativeAnchorPoint(false);
    EXPECT_TRUE(CGAffineTransformEqualToTransform(n->nodeToParentTransform(), CGAffineTransformMakeTranslation(100, 50)));

    GLfloat m[16];
    // Filled with a value that no expected entry has, so an element the conversion fails to write
    // shows up.
    for (float& v : m) v = 99;
    const CGAffineTransform u = CGAffineTransformMake(1, 2, 3, 4, 5, 6);
    ccAffineToGLMatrix(u, m);
    // OpenGL reads the array column by column: 1, 2 open the first column, 3, 4 the second, and
    // the translation 5, 6 sits at indices 12 and 13.
    const GLfloat expected[16] = {1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 1, 0, 5, 6, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], expected[i]) << i;
}

// Three levels with figures worked by hand: scene (identity), parent at
// (100, 100) turned 90 degrees, child at (10, 0) scaled by 2.
TEST_F(NodeTransformTest, PointsThroughNodeParentAndWorldAndBack)
{
    RefPtr<CCNode> root = CCNode::node<CCNode>();
    CCNode* parent = CCNode::node<CCNode>();
    CCNode* child = CCNode::node<CCNode>();
    root->addChild(parent);
    parent->addChild(child);
    parent->setPosition(CGPointMake(100, 100));
    parent->setRotation(90);
    child->setPosition(CGPointMake(10, 0));
    child->setScale(2);

    struct Case {
        CGPoint node;    // in the child
        CGPoint inParent;
        CGPoint world;
    };
    // Take (1, 0): scaled by 2 and moved by 10 it is (12, 0) in the parent; the quarter turn makes
    // that (0, -12), and the parent's position brings it to (100, 88).
    const Case cases[] = {
        {{0, 0}, {10, 0}, {100, 90}},
        {{1, 0}, {12, 0}, {100, 88}},
        {{0, 1}, {10, 2}, {102, 90}},
        {{-5, 3}, {0, 6}, {106, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.node.x << "," << c.node.y);
        EXPECT_POINT_NEAR(CGPointApplyAffineTransform(c.node, child->nodeToParentTransform()), c.inParent.x,
                          c.inParent.y);
        EXPECT_POINT_NEAR(parent->convertToWorldSpace(c.inParent), c.world.x, c.world.y);
        EXPECT_POINT_NEAR(child->convertToWorldSpace(c.node), c.world.x, c.world.y);
        EXPECT_POINT_NEAR(child->convertToNodeSpace(c.world), c.node.x, c.node.y);
        EXPECT_POINT_NEAR(parent->convertToNodeSpace(c.world), c.inParent.x, c.inParent.y);
        EXPECT_POINT_NEAR(CGPointApplyAffineTransform(c.world, child->worldToNodeTransform()), c.node.x, c.node.y);
    }
}

TEST_F(NodeTransformTest, AnchorRelativeConversions)
{
    RefPtr<CCNode> n = CCNode::node<CCNode>();
    // The anchor is (10, 5) inside the node, so the node's origin is at (40, 55) in the world.
    // Point (1, 2) is therefore (41, 57) measured from the origin and (51, 62) measured from the
    // anchor.
    place(n, {{50, 60}, {0.5f, 0.5f}, {20, 10}});
    // The anchor sits on the position; AR conversions measure from it.
    EXPECT_POINT_NEAR(n->convertToNodeSpace(CGPointMake(50, 60)), 10, 5);
    EXPECT_POINT_NEAR(n->convertToNodeSpaceAR(CGPointMake(50, 60)), 0, 0);
    EXPECT_POINT_NEAR(n->convertToWorldSpaceAR(CGPointMake(1, 2)), 51, 62);
    EXPECT_POINT_NEAR(n->convertToWorldSpace(CGPointMake(1, 2)), 41, 57);
}

TEST_F(NodeTransformTest, RoundTripOnRandomThreeLevelTrees)
{
    // A fixed seed lets a failing tree come up again on the next run.
    std::mt19937 random(20240611);
    std::uniform_real_distribution<float> coord(-300, 300), unit(0, 1), angle(-360, 360), scale(0.5f, 2);
    for (int tree = 0; tree < 50; ++tree) {
        RefPtr<CCNode> root = CCNode::node<CCNode>();
        CCNode* levels[3] = {root, CCNode::node<CCNode>(), CCNode::node<CCNode>()};
        levels[0]->addChild(levels[1]);
        levels[1]->addChild(levels[2]);
        for (CCNode* n : levels) {
            // Braced lists are evaluated left to right, so the draws have a fixed order. Scales
            // stay between 0.5 and 2 in size, since a scale of 0 would leave no inverse to convert
            // back with; about one in five mirrors x.
            place(n, {{coord(random), coord(random)},
                      {unit(random), unit(random)},
                      {std::fabs(coord(random)), std::fabs(coord(random))},
                      angle(random),
                      scale(random) * (unit(random) < 0.2f ? -1 : 1),
                      scale(random),
                      unit(random) < 0.5f});
        }
        for (int k = 0; k < 5; ++k) {
            const CGPoint p = CGPointMake(coord(random), coord(random));
            SCOPED_TRACE(testing::Message() << "tree " << tree << " point " << p.x << "," << p.y);
            CCNode* leaf = levels[2];
            const CGPoint world = leaf->convertToWorldSpace(p);
            // Node -> parent -> world agrees with the chain in one go.
            const CGPoint viaParent =
                levels[1]->convertToWorldSpace(CGPointApplyAffineTransform(p, leaf->nodeToParentTransform()));
            // Coordinates in the hundreds pass through three float matrices whose scales can
            // multiply to nearly 8, so rounding can exceed kTolerance and the margins here are
            // wider.
            EXPECT_NEAR(world.x, viaParent.x, 0.05f);
            EXPECT_NEAR(world.y, viaParent.y, 0.05f);
            const CGPoint back = leaf->convertToNodeSpace(world);
            EXPECT_NEAR(back.x, p.x, 0.05f);
            EXPECT_NEAR(back.y, p.y, 0.05f);
            const CGPoint backAR = leaf->convertToWorldSpaceAR(leaf->convertToNodeSpaceAR(world));
            EXPECT_NEAR(backAR.x, world.x, 0.1f);
            EXPECT_NEAR(backAR.y, world.y, 0.1f);
        }
    }
}

TEST_F(NodeTransformTest, CachesAreMarkedStaleBySettersOnly)
{
    RefPtr<CCNode> parent = CCNode::node<CCNode>();
    CCNode* child = CCNode::node<CCNode>();
    parent->addChild(child);
    child->setContentSize(CGSizeMake(10, 10));
    child->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    child->setPosition(CGPointMake(5, 5));

    auto refresh = [](CCNode* n) {
        n->nodeToParentTransform();
        n->parentToNodeTransform();
        n->transform();  // no GL context: the matrix call does nothing
    };
    auto clean = [](CCNode* n) { return !n->isTransformDirty() && !n->isInverseDirty() && !n->isTransformGLDirty(); };
    // Not the opposite of clean: a node with only some caches stale is neither. The loop below
    // tests both, which catches a setter that marks one cache and forgets another.
    auto stale = [](CCNode* n) { return n->isTransformDirty() && n->isInverseDirty() && n->isTransformGLDirty(); };

    // Each read refreshes its own cache alone, so the flags drop one by one.
    EXPECT_TRUE(stale(child));
    child->nodeToParentTransform();
    EXPECT_FALSE(child->isTransformDirty());
    EXPECT_TRUE(child->isInverseDirty());
    EXPECT_TRUE(child->isTransformGLDirty());
    child->parentToNodeTransform();
    EXPECT_FALSE(child->isInverseDirty());
    EXPECT_TRUE(child->isTransformGLDirty());
    child->transform();
    EXPECT_TRUE(clean(child));

    struct Case {
        const char* what;
        std::function<void(CCNode*)> change;
        bool marks;
    };
    // The cases run on one child and build on each other. The two that set an equal value come
    // first, while the child still has its set-up anchor and size; each later one sets a value the
    // child does not hold yet.
    const Case cases[] = {
        {"same anchor", [](CCNode* n) { n->setAnchorPoint(CGPointMake(0.5f, 0.5f)); }, false},
        {"same content size", [](CCNode* n) { n->setContentSize(CGSizeMake(10, 10)); }, false},
        {"vertex z", [](CCNode* n) { n->setVertexZ(3); }, false},
        {"visible, tag", [](CCNode* n) { n->setVisible(false); n->setTag(4); }, false},
        {"position", [](CCNode* n) { n->setPosition(CGPointMake(1, 1)); }, true},
        {"position in pixels", [](CCNode* n) { n->setPositionInPixels(CGPointMake(2, 1)); }, true},
        {"rotation", [](CCNode* n) { n->setRotation(10); }, true},
        {"scale", [](CCNode* n) { n->setScale(2); }, true},
        {"scaleX", [](CCNode* n) { n->setScaleX(3); }, true},
        {"scaleY", [](CCNode* n) { n->setScaleY(3); }, true},
        {"anchor", [](CCNode* n) { n->setAnchorPoint(CGPointMake(0, 0)); }, true},
        {"content size", [](CCNode* n) { n->setContentSize(CGSizeMake(4, 4)); }, true},
        {"content size in pixels", [](CCNode* n) { n->setContentSizeInPixels(CGSizeMake(6, 6)); }, true},
        {"relative anchor", [](CCNode* n) { n->setIsRelativeAnchorPoint(false); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        refresh(child);
        c.change(child);
        EXPECT_EQ(stale(child), c.marks);
        EXPECT_EQ(clean(child), !c.marks);
    }

    // A parent's change reaches the child's world transform at once, while
    // the child's own caches stay valid.
    refresh(child);
    // The parent is not turned or scaled, so its move from (0, 0) shows up unchanged in the
    // child's world point. The child's flags stay clean, so nothing would tell it to renew a world
    // transform it had cached; the chain of parents has to be followed on each call.
    const CGPoint before = child->convertToWorldSpace(CGPointZero);
    parent->setPosition(CGPointMake(40, -7));
    EXPECT_TRUE(clean(child));
    const CGPoint after = child->convertToWorldSpace(CGPointZero);
    EXPECT_NEAR(after.x - before.x, 40, kTolerance);
    EXPECT_NEAR(after.y - before.y, -7, kTolerance);
}

TEST_F(NodeTransformTest, ContentScaleFactorSeparatesPointsFromPixels)
{
    ccSetContentScaleFactor(2);
    RefPtr<CCNode> root = CCNode::node<CCNode>();
    CCNode* n = CCNode::node<CCNode>();
    root->addChild(n);
    n->setContentSize(CGSizeMake(40, 20));
    n->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    n->setPosition(CGPointMake(100, 50));
    n->setVertexZ(3);

    // The position becomes (200, 100) pixels and the anchor 0.5 x (80, 40) = (40, 20); the matrix
    // below moves by their difference, (160, 80).
    EXPECT_EQ(n->positionInPixels(), CGPointMake(200, 100));
    EXPECT_EQ(n->contentSizeInPixels(), CGSizeMake(80, 40));
    EXPECT_EQ(n->anchorPointInPixels(), CGPointMake(40, 20));
    EXPECT_EQ(n->vertexZ(), 6);  // stored in pixels, returned as stored
    EXPECT_TRUE(CGAffineTransformEqualToTransform(n->nodeToParentTransform(), CGAffineTransformMakeTranslation(160, 80)));
    EXPECT_EQ(n->boundingBoxInPixels(), CGRectMake(160, 80, 80, 40));
    EXPECT_EQ(n->boundingBox(), CGRectMake(80, 40, 40, 20));
    // Conversions take and return points though the matrix is in pixels: (1, 2) is (2, 4) pixels,
    // moved to (162, 84), which is (81, 42) points.
    EXPECT_POINT_NEAR(n->convertToWorldSpace(CGPointMake(1, 2)), 81, 42);
    EXPECT_POINT_NEAR(n->convertToNodeSpace(CGPointMake(81, 42)), 1, 2);
    EXPECT_POINT_NEAR(n->convertToNodeSpaceAR(CGPointMake(100, 50)), 0, 0);

    n->setPositionInPixels(CGPointMake(10, 30));
    EXPECT_EQ(n->position(), CGPointMake(5, 15));
    // A new size also moves the anchor in pixels: 0.5 x (8, 4) is (4, 2).
    n->setContentSizeInPixels(CGSizeMake(8, 4));
    EXPECT_EQ(n->contentSize(), CGSizeMake(4, 2));
    EXPECT_EQ(n->anchorPointInPixels(), CGPointMake(4, 2));
}

TEST_F(NodeTransformTest, WindowSpaceGoesThroughTheDirectorsConversion)
{
    RefPtr<CCNode> n = CCNode::node<CCNode>();
    n->setPosition(CGPointMake(10, 20));
    // A portrait 320 x 480 window.
    director_link::install({[] { return CGSizeMake(320, 480); }, nullptr,
                            [](CGPoint p) { return CGPointMake(p.x, std::trunc(480 - p.y)); }});
    // The node puts (1, 0.5) at world (11, 20.5); 480 - 20.5 = 459.5, cut to 459.
    EXPECT_POINT_NEAR(n->convertToWindowSpace(CGPointMake(1, 0.5f)), 11, 459);
    // With a height of 0 the same point gives -20.5; cutting goes toward zero, hence -20, where
    // rounding down would give -21.
    director_link::uninstall();
    // No director yet: a window 0 points high.
    EXPECT_POINT_NEAR(n->convertToWindowSpace(CGPointMake(1, 0.5f)), 11, -20);
}

} // namespace
