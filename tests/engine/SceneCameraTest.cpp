/*
 * Checks what a scene and a camera work out from the state around them: the window size that
 * director_link hands to a new scene, and the content scale factor in force when a camera value is
 * set or read. Both are shared beyond a single object, so a test that changes one sets it back
 * before it ends.
 */
#include "NodeTestSupport.h"

#include "CCCamera.h"
#include "CCScene.h"

#include <cfloat>

using namespace node_test;

namespace {

class SceneCameraTest : public NodeFixture {};

TEST_F(SceneCameraTest, SceneTakesTheWindowSizeAndPlacesChildrenInWindowCoordinates)
{
    struct Case {
        const char* what;
        bool director;
        CGSize size;
        CGPoint anchorInPixels;
    };
    const Case cases[] = {
        {"before the director has a view", false, {0, 0}, {0, 0}},
        {"a 480 x 320 window", true, {480, 320}, {240, 160}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first pass leaves the director out, so the size is (0, 0); with it, half of 480 x
        // 320 gives the anchor (240, 160). The uninstall at the end of the body keeps one pass
        // from reaching the next.
        if (c.director) director_link::install({[] { return CGSizeMake(480, 320); }, nullptr, nullptr});
        RefPtr<CCScene> scene = CCScene::node<CCScene>();
        EXPECT_EQ(scene->contentSize(), c.size);
        EXPECT_EQ(scene->anchorPoint(), CGPointMake(0.5f, 0.5f));
        EXPECT_EQ(scene->anchorPointInPixels(), c.anchorInPixels);
        EXPECT_FALSE(scene->isRelativeAnchorPoint());
        EXPECT_TRUE(CGAffineTransformIsIdentity(scene->nodeToParentTransform()));
        CCNode* child = CCNode::node<CCNode>();
        child->setPosition(CGPointMake(10, 20));
        scene->addChild(child);
        // The scene's anchor does not shift its children: applied as an offset, it would put this
        // one at (-230, -140) in the second pass.
        EXPECT_EQ(child->convertToWorldSpace(CGPointZero), CGPointMake(10, 20));
        director_link::uninstall();
    }
}

TEST_F(SceneCameraTest, CameraIsMadeOnceAndDirtiedBySetters)
{
    RefPtr<CCNode> node = CCNode::node<CCNode>();
    CCCamera* camera = node->camera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(node->camera(), camera);
    EXPECT_FALSE(camera->dirty());

    float x, y, z;
    camera->eyeX(x, y, z);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // FLT_EPSILON is 2^-23, the same number as the 1 / 8388608 below, so an exact comparison
    // holds.
    EXPECT_EQ(z, FLT_EPSILON);
    EXPECT_EQ(CCCamera::getZEye(), 1.0f / 8388608.0f);
    camera->upX(x, y, z);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 1);
    EXPECT_EQ(z, 0);

    struct Case {
        const char* what;
        std::function<void(CCCamera*)> set;
    };
    const Case cases[] = {
        {"eye", [](CCCamera* c) { c->setEyeX(1, 2, 3); }},
        {"centre", [](CCCamera* c) { c->setCenterX(1, 2, 3); }},
        {"up", [](CCCamera* c) { c->setUpX(0, 0, 1); }},
        {"explicitly", [](CCCamera* c) { c->setDirty(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // restore clears the dirty mark the case before left, so each setter is seen to set it by
        // itself.
        camera->restore();
        EXPECT_FALSE(camera->dirty());
        c.set(camera);
        EXPECT_TRUE(camera->dirty());
        camera->locate();  // applying it leaves it set
        EXPECT_TRUE(camera->dirty());
    }
    camera->setCenterX(4, 5, 6);
    camera->restore();
    camera->centerX(x, y, z);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(z, 0);
    EXPECT_NE(camera->description().find("| center = (0.00,0.00,0.00)>"), std::string::npos)
        << camera->description();
    EXPECT_EQ(camera->description().rfind("<CCCamera = 0x", 0), 0u) << camera->description();
}

TEST_F(SceneCameraTest, CameraKeepsPixelsAndReportsPoints)
{
    RefPtr<CCCamera> camera = autoreleased(new CCCamera);
    // Eye and centre are multiplied by the factor when set and divided by it when read: 10 is kept
    // as 20 and comes back as 10. The up vector is a direction and goes through unchanged.
    ccSetContentScaleFactor(2);
    camera->setEyeX(10, 20, 30);
    camera->setCenterX(1, 2, 3);
    camera->setUpX(0, 2, 0);
    float x, y, z;
    camera->eyeX(x, y, z);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    EXPECT_EQ(z, 30);
    camera->upX(x, y, z);
    EXPECT_EQ(y, 2);  // not scaled

    // Read at factor 1, the stored pixels show.
    ccSetContentScaleFactor(1);
    camera->eyeX(x, y, z);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 40);
    EXPECT_EQ(z, 60);
    camera->centerX(x, y, z);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 4);
    EXPECT_EQ(z, 6);
}

TEST_F(SceneCameraTest, NodeDescriptionNamesClassAddressAndTag)
{
    RefPtr<CCScene> scene = CCScene::node<CCScene>();
    scene->setTag(12);
    const std::string d = scene->description();
    EXPECT_EQ(d.rfind("<CCScene = 0x", 0), 0u) << d;
    EXPECT_NE(d.find("| Tag = 12>"), std::string::npos) << d;
}

} // namespace
