// Projection, orientation and coordinates, the GL view and its renderer, and
// what reaches the window: pixels probed on the device surface and in the
// landscape window.

#include "Assert.h"
#include "DirectorTestSupport.h"
#include "GLMatrix.h"
#include "HostGL.h"
#include "HostView.h"
#include "Log.h"

#include <cmath>

namespace {

using namespace director_test;

using ProjectionTest = DirectorFixture;

constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0x00FF00FF, kBlack = 0x000000FF;

TEST_F(ProjectionTest, OrientationsTurnWindowSizeAndConversions)
{
    struct Case {
        int orientation;
        CGSize winSize;
        CGPoint ui;
        CGPoint gl;
    };
    const Case cases[] = {
        {3, {480, 320}, {10, 20}, {20, 10}},
        {3, {480, 320}, {310, 470}, {470, 310}},
        {4, {480, 320}, {10, 20}, {460, 310}},
        {1, {320, 480}, {10, 20}, {10, 460}},
        {2, {320, 480}, {10, 20}, {310, 20}},
        {9, {320, 480}, {10, 20}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        director->setDeviceOrientation(c.orientation);
        EXPECT_EQ(director->deviceOrientation(), c.orientation);
        EXPECT_EQ(director->winSize(), c.winSize);
        EXPECT_EQ(director->winSizeInPixels(), c.winSize);
        EXPECT_EQ(director->displaySizeInPixels(), CGSizeMake(320, 480));
        EXPECT_EQ(director->convertToGL(c.ui), c.gl);
        if (c.orientation >= 1 && c.orientation <= 4) {
            EXPECT_EQ(host::statusBarOrientation(), c.orientation);
        }
    }
    // Back to UI coordinates; portrait cuts y to a whole number.
    struct Back {
        int orientation;
        CGPoint gl;
        CGPoint ui;
    };
    const Back back[] = {
        {1, {10, 460.7f}, {10, 19}}, {2, {10.5f, 20}, {309, 20}}, {3, {20, 10}, {10, 20}},
        {4, {460, 310}, {10, 20}},   {9, {20, 10}, {0, 0}},
    };
    for (const Back& b : back) {
        SCOPED_TRACE(b.orientation);
        director->setDeviceOrientation(b.orientation);
        EXPECT_EQ(director->convertToUI(b.gl), b.ui);
    }
}

TEST_F(ProjectionTest, UnknownOrientationIsLoggedAndTheSameOneLeavesTheStatusBarAlone)
{
    LogCapture log;
    director->setDeviceOrientation(3);
    host::setStatusBarOrientation(2);
    director->setDeviceOrientation(3);
    EXPECT_EQ(host::statusBarOrientation(), 2);
    director->setDeviceOrientation(0);
    EXPECT_EQ(director->deviceOrientation(), 0);
    EXPECT_EQ(host::statusBarOrientation(), 2);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "Director: Unknown device orientation");
}

TEST_F(ProjectionTest, ThreeDimensionalProjectionPutsTheEyeSoZeroFillsTheWindow)
{
    EXPECT_EQ(director->projection(), kCCDirectorProjection3D);
    EXPECT_FLOAT_EQ(director->getZEye(), 480 / 1.1566f);
    GLint viewport[4] = {};
    host::surfaceViewport(viewport);
    EXPECT_EQ(viewport[2], 320);
    EXPECT_EQ(viewport[3], 480);
    GLfloat p[16] = {}, m[16] = {};
    host::surfaceProjection(p);
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // 60 degrees: 1 / tan(30 degrees) = 1.7320508.
    EXPECT_NEAR(p[5], 1.7320508f, 1e-5f);
    EXPECT_NEAR(p[0], 1.7320508f * 480 / 320, 1e-5f);
    EXPECT_NEAR(p[10], -(50000.0f + 100) / (50000 - 100), 1e-5f);
    // The look-at: straight down the z axis onto the window's centre.
    EXPECT_FLOAT_EQ(m[0], 1);
    EXPECT_FLOAT_EQ(m[5], 1);
    EXPECT_FLOAT_EQ(m[12], -160);
    EXPECT_FLOAT_EQ(m[13], -240);
    EXPECT_NEAR(m[14], -480 / 1.1566f, 1e-3f);

    director->setProjection(kCCDirectorProjection2D);
    host::surfaceProjection(p);
    EXPECT_NEAR(p[0], 2.0f / 320, 1e-7f);
    EXPECT_NEAR(p[10], -2.0f / 2048, 1e-7f);
    // An unknown type sets nothing up but is stored.
    director->setProjection(7);
    EXPECT_EQ(director->projection(), 7);
    GLfloat after[16] = {};
    host::surfaceProjection(after);
    EXPECT_EQ(after[0], p[0]);

    struct Custom : public CCProjectionProtocol {
        void updateProjection() override { ++calls; }
        int calls = 0;
    } custom;
    director->setProjectionDelegate(&custom);
    director->setProjection(kCCDirectorProjectionCustom);
    EXPECT_EQ(custom.calls, 1);
    director->setProjectionDelegate(nullptr);
}

TEST_F(ProjectionTest, ContentScaleFactorTwoDoublesThePixels)
{
    director->setContentScaleFactor(2);
    EXPECT_EQ(director->contentScaleFactor(), 2.0f);
    EXPECT_EQ(director->displaySizeInPixels(), CGSizeMake(640, 960));
    EXPECT_EQ(director->winSize(), CGSizeMake(320, 480));
    EXPECT_EQ(director->openGLView()->contentScaleFactor(), 2.0f);
    EXPECT_TRUE(director->isContentScaleSupported());
    GLint viewport[4] = {};
    host::surfaceViewport(viewport);
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 960);
    director->setContentScaleFactor(1);
    // This screen's scale is 1: no retina display.
    EXPECT_FALSE(director->enableRetinaDisplay(true));
    EXPECT_EQ(director->contentScaleFactor(), 1.0f);
    EXPECT_TRUE(director->enableRetinaDisplay(false));
}

TEST_F(ProjectionTest, AQuadAtZeroUnderThePerspectiveLandsWhereTheFlatProjectionPutsIt)
{
    CCScene* scene = CCScene::node<CCScene>();
    scene->addChild(ColorQuad::make({255, 0, 0, 255}, CGPointMake(100, 100), CGSizeMake(60, 40)));
    director->runWithScene(scene);
    frame();
    const host::PixelImage image = surface();
    // GL (x, y) is surface pixel (x, 479 - y); z = 0 spans 0.9984 of the
    // window, so the edges move by a fraction of a pixel about the centre.
    EXPECT_EQ(image.pixel(102, 479 - 102), kRed);
    EXPECT_EQ(image.pixel(157, 479 - 137), kRed);
    EXPECT_EQ(image.pixel(97, 479 - 120), kBlack);
    EXPECT_EQ(image.pixel(163, 479 - 120), kBlack);
    EXPECT_EQ(image.pixel(130, 479 - 97), kBlack);
    EXPECT_EQ(image.pixel(130, 479 - 143), kBlack);
}

TEST_F(ProjectionTest, FramesInARowGiveTheSamePicture)
{
    CCScene* scene = CCScene::node<CCScene>();
    for (int i = 0; i < 5; ++i) {
        CCNode* q = ColorQuad::make({static_cast<GLubyte>(50 * i), 128, 255, 128},
                                    CGPointMake(20.0f + 40 * i, 30.0f + 50 * i), CGSizeMake(80, 60));
        q->setRotation(10.0f * i);
        scene->addChild(q, i);
    }
    director->setDisplayFPS(true);
    director->runWithScene(scene);
    director->setNextDeltaTimeZero(true);
    frame();
    const host::PixelImage first = surface();
    for (int i = 0; i < 2; ++i) {
        director->setNextDeltaTimeZero(true);   // the FPS label keeps its text
        frame();
        const host::PixelImage again = surface();
        EXPECT_TRUE(again.rgba == first.rgba) << "frame " << i + 2 << " differs";
    }
}

TEST_F(ProjectionTest, LandscapeContentIsRightWayUpInTheWindow)
{
    director->setDeviceOrientation(kCCDeviceOrientationLandscapeLeft);
    CCScene* scene = CCScene::node<CCScene>();
    // A green mark at the landscape scene's top-left corner, a red one at its bottom-right.
    scene->addChild(ColorQuad::make({0, 255, 0, 255}, CGPointMake(0, 300), CGSizeMake(20, 20)));
    scene->addChild(ColorQuad::make({255, 0, 0, 255}, CGPointMake(460, 0), CGSizeMake(20, 20)));
    director->runWithScene(scene);
    frame();
    const host::PixelImage shown = window();
    ASSERT_EQ(shown.width, 480);
    ASSERT_EQ(shown.height, 320);
    EXPECT_EQ(shown.pixel(5, 5), kGreen);
    EXPECT_EQ(shown.pixel(474, 314), kRed);
    EXPECT_EQ(shown.pixel(474, 5), kBlack);
    EXPECT_EQ(shown.pixel(5, 314), kBlack);
}

// The scene is drawn straight into the window, turned and scaled there: at
// every window size and landscape orientation the scene shows upright, its
// corners at the window's corners, and in the window that shows the phone's
// points twice as large an edge at half a point falls between two window
// pixels (a picture drawn at the surface's size and then enlarged would put
// it on an even pixel). Node positions are whole points, so the edge is the
// far side of a quad half a point wider than whole.
TEST_F(ProjectionTest, TheSceneIsDrawnTurnedAndScaledAtTheWindowsOwnPixels)
{
    constexpr uint32_t kBlue = 0x0000FFFF;
    const struct Case {
        int width, height, orientation;
    } cases[] = {{480, 320, 3}, {480, 320, 4}, {960, 640, 3}, {960, 640, 4}, {1024, 768, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " orientation " +
                     std::to_string(c.orientation));
        dropDirector();
        host::GLDisplay::close();
        host::DisplayOptions options;
        options.headless = true;
        options.windowWidth = c.width;
        options.windowHeight = c.height;
        std::string error;
        ASSERT_TRUE(host::GLDisplay::open(options, &error)) << error;
        host::GLDisplay* display = host::GLDisplay::shared();
        makeDirector(kCCDirectorTypeTimer,
                     CGRectMake(0, 0, float(display->surfaceWidth()), float(display->surfaceHeight())));
        director->setDeviceOrientation(c.orientation);
        const CGSize size = director->winSize();
        const float scale = float(c.width) / size.width;
        ASSERT_EQ(size.height * scale, float(c.height));
        CCScene* scene = CCScene::node<CCScene>();
        scene->addChild(ColorQuad::make({0, 255, 0, 255}, CGPointMake(0, size.height - 20), CGSizeMake(20, 20)));
        scene->addChild(ColorQuad::make({255, 0, 0, 255}, CGPointMake(size.width - 20, 0), CGSizeMake(20, 20)));
        scene->addChild(ColorQuad::make({0, 0, 255, 255}, CGPointMake(40, 100), CGSizeMake(20.5f, 40)));
        director->runWithScene(scene);
        frame();

        // GL draws into the window: its viewport is the window's.
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, c.width, c.height}));
        EXPECT_TRUE(host::surfaceBound());

        const host::PixelImage shown = window();
        ASSERT_EQ(shown.width, c.width);
        ASSERT_EQ(shown.height, c.height);
        const int s = int(scale), w = c.width, h = c.height;
        EXPECT_EQ(shown.pixel(5 * s, 5 * s), kGreen);
        EXPECT_EQ(shown.pixel(w - 5 * s, h - 5 * s), kRed);
        EXPECT_EQ(shown.pixel(w - 5 * s, 5 * s), kBlack);
        EXPECT_EQ(shown.pixel(5 * s, h - 5 * s), kBlack);
        // The blue quad covers x 40 to 60.5 points, y 100 to 140 (from the
        // bottom): in a row through it, a run of 20.5 points of window pixels.
        const int y = h - int(120 * scale);
        int first = -1, last = -1;
        for (int x = 0; x < w; ++x) {
            if (shown.pixel(x, y) != kBlue) continue;
            if (first < 0) first = x;
            last = x;
        }
        EXPECT_NEAR(first, 40 * scale, scale);
        // Twice as large, the run is 41 pixels: an enlarged picture of whole
        // surface pixels would make it even.
        if (s == 2) EXPECT_EQ(last - first + 1, 41);
        else EXPECT_NEAR(last - first + 1, 20.5, 0.5);
        // The surface reads back upright at its own size.
        const host::PixelImage upright = surface();
        EXPECT_EQ(upright.width, display->surfaceWidth());
        EXPECT_EQ(upright.height, display->surfaceHeight());
    }
}

// A node that claims touches inside its box and records where, in its space.
class TouchNode : public ColorQuad, public CCTargetedTouchDelegate {
public:
    static TouchNode* make(CGPoint position, CGSize size)
    {
        TouchNode* node = TouchNode::node<TouchNode>();
        node->setPosition(position);
        node->setContentSize(size);
        return node;
    }
    bool ccTouchBegan(host::Touch* touch, host::TouchEvent*) override
    {
        const CGPoint p = convertTouchToNodeSpace(touch);
        const bool inside = p.x >= 0 && p.y >= 0 && p.x < contentSize().width && p.y < contentSize().height;
        if (inside) hits.push_back(p);
        return inside;
    }
    std::vector<CGPoint> hits;
};

TEST_F(ProjectionTest, AWindowClickLandsOnTheNodeUnderItInLandscape)
{
    director->setDeviceOrientation(kCCDeviceOrientationLandscapeLeft);
    CCScene* scene = CCScene::node<CCScene>();
    TouchNode* topRight = TouchNode::make(CGPointMake(400, 250), CGSizeMake(40, 40));
    TouchNode* bottomLeft = TouchNode::make(CGPointMake(10, 10), CGSizeMake(40, 40));
    scene->addChild(topRight);
    scene->addChild(bottomLeft);
    CCTouchDispatcher::sharedDispatcher()->addTargetedDelegate(topRight, 0, true);
    CCTouchDispatcher::sharedDispatcher()->addTargetedDelegate(bottomLeft, 0, true);
    director->runWithScene(scene);
    frame();
    // Window pixels, origin top left of the landscape window.
    host::TouchInput::injectWindow(host::TouchPhase::Began, {{1, CGPointMake(420, 320 - 265)}}, 0);
    host::TouchInput::injectWindow(host::TouchPhase::Ended, {{1, CGPointMake(420, 320 - 265)}}, 0);
    ASSERT_EQ(topRight->hits.size(), 1u);
    EXPECT_NEAR(topRight->hits[0].x, 20, 1);
    EXPECT_NEAR(topRight->hits[0].y, 15, 1);
    EXPECT_TRUE(bottomLeft->hits.empty());
    host::TouchInput::injectWindow(host::TouchPhase::Began, {{2, CGPointMake(30, 320 - 30)}}, 0);
    host::TouchInput::injectWindow(host::TouchPhase::Ended, {{2, CGPointMake(30, 320 - 30)}}, 0);
    EXPECT_EQ(bottomLeft->hits.size(), 1u);
    EXPECT_EQ(topRight->hits.size(), 1u);
}

TEST_F(ProjectionTest, ViewDefaultsSurfaceConversionAndTouchForwarding)
{
    EAGLView* plain = EAGLView::viewWithFrame<EAGLView>(CGRectMake(0, 0, 320, 480));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->pixelFormat(), "EAGLColorFormat565");
    EXPECT_EQ(plain->depthFormat(), 0u);
    EXPECT_FALSE(plain->multiSampling());
    EXPECT_EQ(EAGLView::convertPixelFormat("EAGLColorFormat565"), static_cast<GLenum>(GL_RGB565_OES));
    EXPECT_EQ(EAGLView::convertPixelFormat(kEAGLColorFormatRGBA8), static_cast<GLenum>(GL_RGBA8_OES));

    // The director's view: one depth buffer, re-sized by later layouts.
    EAGLView* view = director->openGLView();
    auto* renderer = static_cast<ES1Renderer*>(view->renderer());
    const GLuint depth = renderer->depthBuffer();
    EXPECT_NE(depth, 0u);
    view->layoutSubviews();
    EXPECT_EQ(renderer->depthBuffer(), depth);
    EXPECT_EQ(view->surfaceSize(), CGSizeMake(320, 480));
    EXPECT_EQ(renderer->backingSize(), CGSizeMake(320, 480));
    EXPECT_EQ(view->convertPointFromViewToSurface(CGPointMake(320, 480)), CGPointMake(320, 480));
    EXPECT_EQ(view->convertRectFromViewToSurface(CGRectMake(10, 20, 30, 40)), CGRectMake(10, 20, 30, 40));

    // Three touches at once reach the delegate as one call.
    struct Counting : public host::TouchDelegate {
        void touchesBegan(const host::TouchSet& t, host::TouchEvent*) override { calls.push_back(t.size()); }
        void touchesMoved(const host::TouchSet&, host::TouchEvent*) override {}
        void touchesEnded(const host::TouchSet& t, host::TouchEvent*) override { calls.push_back(t.size()); }
        void touchesCancelled(const host::TouchSet&, host::TouchEvent*) override {}
        std::vector<std::size_t> calls;
    } counting;
    view->setTouchDelegate(&counting);
    host::TouchInput::setDelegate(view);
    const std::vector<host::TouchPoint> three = {{1, {1, 1}}, {2, {2, 2}}, {3, {3, 3}}};
    host::TouchInput::inject(host::TouchPhase::Began, three, 0);
    host::TouchInput::inject(host::TouchPhase::Ended, three, 0);
    EXPECT_EQ(counting.calls, (std::vector<std::size_t>{3, 3}));
    view->setTouchDelegate(CCTouchDispatcher::sharedDispatcher());
}

TEST_F(ProjectionTest, ASurfaceOfTwiceTheViewsSizeScalesViewPointsToPixels)
{
    // A view of half the device surface's size: its points are two surface pixels.
    dropDirector();
    makeDirector(kCCDirectorTypeTimer, CGRectMake(0, 0, 160, 240));

    EAGLView* view = director->openGLView();
    EXPECT_EQ(view->surfaceSize(), CGSizeMake(320, 480));
    EXPECT_EQ(view->convertPointFromViewToSurface(CGPointMake(160, 240)), CGPointMake(320, 480));
    EXPECT_EQ(view->convertPointFromViewToSurface(CGPointMake(10, 20)), CGPointMake(20, 40));
    EXPECT_EQ(view->convertRectFromViewToSurface(CGRectMake(10, 20, 30, 40)), CGRectMake(20, 40, 60, 80));
    // The layout re-reads the window size from the view's bounds, in points.
    EXPECT_EQ(director->winSize(), CGSizeMake(160, 240));

    // The renderer describes itself by class, address and backing size.
    auto* renderer = static_cast<ES1Renderer*>(view->renderer());
    const std::string text = renderer->description();
    EXPECT_NE(text.find("ES1Renderer"), std::string::npos) << text;
    EXPECT_NE(text.find(stringWithFormat("%p", static_cast<const void*>(renderer))), std::string::npos) << text;
    EXPECT_NE(text.find("320x480"), std::string::npos) << text;
}

TEST_F(ProjectionTest, MultisamplingFallsBackWhereTheGLHasNone)
{
    // Mesa's GL ES 1 offers no multisampled frame buffers: the view is still
    // made and draws without them.
    LogCapture log;
    EAGLView* view = EAGLView::viewWithFrame<EAGLView>(CGRectMake(0, 0, 320, 480), kEAGLColorFormatRGBA8, 0, false, nullptr,
                                             true, 4);
    ASSERT_NE(view, nullptr);
    auto* renderer = static_cast<ES1Renderer*>(view->renderer());
    if (ES1Renderer::multisampleFunctions().available()) {
        EXPECT_TRUE(renderer->multiSampling());
        EXPECT_LE(renderer->samplesToUse(), 4u);
    } else {
        EXPECT_FALSE(renderer->multiSampling());
        EXPECT_EQ(renderer->msaaFrameBuffer(), 0u);
        ASSERT_FALSE(log.lines().empty());
    }
}

TEST_F(ProjectionTest, TheDirectorCanAttachAViewOfItsOwn)
{
    dropDirector();
    ASSERT_TRUE(CCDirector::setDirectorType(kCCDirectorTypeTimer));
    director = static_cast<CCDirectorIOS*>(CCDirector::sharedDirector());
    director->setDepthBufferFormat(1);
    RefPtr<host::View> parent(new host::View);
    parent->release();
    parent->initWithFrame(CGRectMake(0, 0, 320, 480));
    parent->setMultipleTouchEnabled(true);
    EXPECT_FALSE(director->isOpenGLAttached());
    EXPECT_TRUE(director->attachInView(parent));
    EXPECT_TRUE(director->isOpenGLAttached());
    EXPECT_EQ(director->openGLView()->depthFormat(), static_cast<GLuint>(GL_DEPTH_COMPONENT16_OES));
    EXPECT_TRUE(director->openGLView()->isMultipleTouchEnabled());
    EXPECT_EQ(director->openGLView()->touchDelegate(), CCTouchDispatcher::sharedDispatcher());
    EXPECT_EQ(director->winSize(), CGSizeMake(320, 480));
    try {
        director->setPixelFormat(1);
        ADD_FAILURE() << "no assertion";
    } catch (const AssertionFailure& failure) {
        EXPECT_STREQ(failure.what(), "Can't change the pixel format after the director was initialized");
    }
    EXPECT_TRUE(director->detach());
    EXPECT_FALSE(director->isOpenGLAttached());
    try {
        director->detach();
        ADD_FAILURE() << "no assertion";
    } catch (const AssertionFailure& failure) {
        EXPECT_STREQ(failure.what(),
                     "FATAL: Director: Can't detach the OpenGL View, because it is not attached. Attach it first.");
    }
}

} // namespace
