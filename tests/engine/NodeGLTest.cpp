/*
 * Checks the model-view matrix that CCNode's transform() and visit() leave behind, using a real
 * headless GL context. The context is opened once for the whole suite and its outcome kept in
 * static members, and before each test the fixture selects the model-view matrix and resets it to
 * identity.
 */
#include "NodeTestSupport.h"

#include "HostGL.h"

#include <GLES/gl.h>

using namespace node_test;

namespace {

// Reads what transform() and the camera leave in the model-view matrix of a
// real (offscreen) GL context.
class NodeGLTest : public NodeFixture {
protected:
    static void SetUpTestSuite()
    {
        host::DisplayOptions options;
        options.headless = true;
        std::string error;
        opened_ = host::GLDisplay::open(options, &error);
        // The failure is kept, not reported here, so that SetUp() can fail each test with the
        // reason.
        if (!opened_) error_ = error;
    }
    static void TearDownTestSuite()
    {
        if (opened_) host::GLDisplay::close();
    }
    void SetUp() override
    {
        NodeFixture::SetUp();
        // Must come before the GL calls below, which need an open context.
        ASSERT_TRUE(opened_) << error_;
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    static void modelView(GLfloat* m) { glGetFloatv(GL_MODELVIEW_MATRIX, m); }

    static bool opened_;
    static std::string error_;
};
bool NodeGLTest::opened_ = false;
std::string NodeGLTest::error_;

TEST_F(NodeGLTest, TransformAppliesMatrixDepthAndCameraAboutTheAnchor)
{
    struct Case {
        const char* what;
        CGSize size;          // anchor (0.5, 0.5) of this size
        float vertexZ;
        int camera;           // 0 none, 1 made but never set, 2 eye 100 above the centre
        GLfloat tx, ty, tz;
    };
    // Position (10, 20) less half of 40 x 20 gives (-10, 10). With vertex z 5 and the eye at 100,
    // z becomes 5 - 100 = -95.
    const Case cases[] = {
        {"plain translation", {0, 0}, 0, 0, 10, 20, 0},
        {"anchor shifts it", {40, 20}, 0, 0, -10, 10, 0},
        {"vertex z", {40, 20}, 5, 0, -10, 10, 5},
        {"a camera never set changes nothing", {40, 20}, 5, 1, -10, 10, 5},
        {"a set camera moves the drawing back by the eye", {40, 20}, 5, 2, -10, 10, -95},
        {"camera without an anchor", {0, 0}, 0, 2, 10, 20, -100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        glLoadIdentity();
        RefPtr<CCNode> n = CCNode::node<CCNode>();
        n->setContentSize(c.size);
        n->setAnchorPoint(CGPointMake(0.5f, 0.5f));
        n->setPosition(CGPointMake(10, 20));
        n->setVertexZ(c.vertexZ);
        if (c.camera >= 1) n->camera();
        if (c.camera == 2) {
            n->camera()->setEyeX(0, 0, 100);
            n->camera()->setCenterX(0, 0, 0);
        }
        n->transform();
        GLfloat m[16];
        modelView(m);
        // GL stores matrices by column, so the translation sits in elements 12 to 14.
        const GLfloat expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, c.tx, c.ty, c.tz, 1};
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], 1e-4f) << "element " << i;
    }
}

TEST_F(NodeGLTest, RotationReachesTheGLMatrixAndVisitRestoresIt)
{
    RefPtr<CCNode> n = CCNode::node<CCNode>();
    n->setRotation(90);
    n->setPosition(CGPointMake(3, 4));
    n->addChild(CCNode::node<CCNode>(), 5);
    // Starting from something other than identity shows that visit() restores the caller's matrix
    // and does not merely reset it.
    glTranslatef(1, 2, 3);
    GLfloat before[16];
    modelView(before);
    n->visit();
    GLfloat after[16];
    modelView(after);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], before[i]) << "element " << i;

    // visit() has put the matrix back, so transform() is called directly to see the rotation
    // itself.
    glLoadIdentity();
    n->transform();
    GLfloat m[16];
    modelView(m);
    // Clockwise: x goes to -y.
    const GLfloat expected[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 3, 4, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], 1e-6f) << "element " << i;
}

} // namespace
