#include "NodeTestSupport.h"

#include "HostTouch.h"

using namespace node_test;

namespace {

// Converts each began touch with a node while the touch is handed over.
class ConvertingDelegate : public host::TouchDelegate {
public:
    explicit ConvertingDelegate(CCNode* node) : node_(node) {}
    void touchesBegan(const host::TouchSet& touches, host::TouchEvent*) override
    {
        // Both lists grow together, so one index names the same touch in each.
        for (host::Touch* t : touches) {
            inNode.push_back(node_->convertTouchToNodeSpace(t));
            inNodeAR.push_back(node_->convertTouchToNodeSpaceAR(t));
        }
    }
    void touchesMoved(const host::TouchSet&, host::TouchEvent*) override {}
    void touchesEnded(const host::TouchSet&, host::TouchEvent*) override {}
    void touchesCancelled(const host::TouchSet&, host::TouchEvent*) override {}

    std::vector<CGPoint> inNode, inNodeAR;

private:
    CCNode* node_;
};

class NodeTouchTest : public NodeFixture {
protected:
    void TearDown() override
    {
        // The delegate was a local of the test and is gone by now, so the input must drop its
        // pointer before anything else is torn down.
        host::TouchInput::setDelegate(nullptr);
        host::TouchInput::reset();
        NodeFixture::TearDown();
    }
};

TEST_F(NodeTouchTest, TouchesAreTurnedIntoGLThenNodeSpace)
{
    // A portrait 320 x 480 window: GL's y runs up from the bottom.
    director_link::install({[] { return CGSizeMake(320, 480); },
                            [](CGPoint p) { return CGPointMake(p.x, 480 - p.y); }, nullptr});
    RefPtr<CCNode> root = CCNode::node<CCNode>();
    CCNode* n = CCNode::node<CCNode>();
    root->addChild(n);
    n->setContentSize(CGSizeMake(20, 10));
    n->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    n->setPosition(CGPointMake(100, 400));

    ConvertingDelegate delegate(n);
    host::TouchInput::setDelegate(&delegate);
    host::TouchInput::inject(host::TouchPhase::Began, {{1, CGPointMake(100, 80)}, {2, CGPointMake(95, 70)}}, 0);

    ASSERT_EQ(delegate.inNode.size(), 2u);
    // View (100, 80) is GL (100, 400): the anchor, (10, 5) in the node.
    EXPECT_EQ(delegate.inNode[0], CGPointMake(10, 5));
    EXPECT_EQ(delegate.inNodeAR[0], CGPointMake(0, 0));
    // View (95, 70) is GL (95, 410).
    EXPECT_EQ(delegate.inNode[1], CGPointMake(5, 15));
    EXPECT_EQ(delegate.inNodeAR[1], CGPointMake(-5, 10));
}

} // namespace
