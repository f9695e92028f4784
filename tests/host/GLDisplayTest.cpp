#include "HostDevice.h"
#include "HostGL.h"
#include "HostImage.h"
#include "HostTouch.h"
#include "NotificationCenter.h"
#include "RunLoop.h"
#include "host/RealWindow.h"
#include "host/TouchLog.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0x00FF00FF, kBlue = 0x0000FFFF, kBlack = 0x000000FF;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// Opens the display offscreen and builds the engine's side as the renderer
// will: a frame buffer whose colour storage is the device surface.
class GLDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::resetDeviceFacts();
        host::RunLoop::main().reset();
        host::NotificationCenter::shared().reset();
        host::DisplayOptions options;
        options.headless = true;
        std::string error;
        ASSERT_TRUE(host::GLDisplay::open(options, &error)) << error;
        display = host::GLDisplay::shared();
        const auto& fbo = host::glFramebufferFunctions();
        fbo.genFramebuffers(1, &framebuffer);
        fbo.bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer);
        ASSERT_TRUE(display->attachColorStorage());
        host::setSurfaceViewport(0, 0, display->surfaceWidth(), display->surfaceHeight());
    }
    void TearDown() override
    {
        if (display) {
            host::glFramebufferFunctions().deleteFramebuffers(1, &framebuffer);
            host::GLDisplay::close();
        }
        host::resetDeviceFacts();
        host::NotificationCenter::shared().reset();
        host::RunLoop::main().reset();
    }
    // Clears the surface to `color` with a `mark` square at its bottom-left
    // corner in GL terms (the view's bottom-left corner). The surface is the
    // window: the scissor box is given as the engine gives it, for the surface.
    static void drawMarkedSurface(uint32_t color, uint32_t mark, int size)
    {
        auto c = [](uint32_t v, int shift) { return float((v >> shift) & 0xFF) / 255.0f; };
        glDisable(GL_SCISSOR_TEST);
        glClearColor(c(color, 24), c(color, 16), c(color, 8), 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        host::setSurfaceScissor(0, 0, size, size);
        glClearColor(c(mark, 24), c(mark, 16), c(mark, 8), 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }
    host::GLDisplay* display = nullptr;
    GLuint framebuffer = 0;
};

// Queues a mouse event as SDL reports it (window points, the left button).
void pushMouse(Uint32 type, int x, int y)
{
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
        e.motion.state = SDL_BUTTON_LMASK;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    }
    SDL_PushEvent(&e);
}

// The mouse pressed at `from`, dragged to `to` and let go there: the log gets
// one touch that begins at view point `began` and moves to `moved`.
void expectMouseDrag(TouchLog& log, CGPoint from, CGPoint to, CGPoint began, CGPoint moved)
{
    pushMouse(SDL_MOUSEBUTTONDOWN, int(from.x), int(from.y));
    pushMouse(SDL_MOUSEMOTION, int(to.x), int(to.y));
    pushMouse(SDL_MOUSEBUTTONUP, int(to.x), int(to.y));
    host::RunLoop::main().runOnce(0);
    ASSERT_EQ(log.calls.size(), 3u);
    EXPECT_EQ(log.calls[0].first, "began");
    EXPECT_EQ(log.calls[0].second, began);
    EXPECT_EQ(log.calls[1].first, "moved");
    EXPECT_EQ(log.calls[1].second, moved);
    EXPECT_EQ(log.calls[2].first, "ended");
    EXPECT_EQ(host::TouchInput::activeCount(), 0u);
}

void pushKey(SDL_Scancode key, bool repeat = false)
{
    for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.scancode = key;
        e.key.repeat = repeat ? 1 : 0;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
    }
}

TEST_F(GLDisplayTest, ClearedSurfaceReadsBackUprightAtTheDeviceSize)
{
    EXPECT_EQ(display->surfaceWidth(), 320);
    EXPECT_EQ(display->surfaceHeight(), 480);
    EXPECT_EQ(display->windowWidth(), 480);
    EXPECT_EQ(display->windowHeight(), 320);
    EXPECT_EQ(host::screenBounds(), CGRectMake(0, 0, 320, 480));
    EXPECT_GE(display->depthBits(), 16);
    drawMarkedSurface(kRed, kGreen, 10);
    host::PixelImage surface;
    ASSERT_TRUE(display->readSurface(surface));
    ASSERT_EQ(surface.width, 320);
    ASSERT_EQ(surface.height, 480);
    EXPECT_EQ(surface.pixel(160, 240), kRed);
    EXPECT_EQ(surface.pixel(2, 477), kGreen);   // row 0 is the view's top
    EXPECT_EQ(surface.pixel(2, 2), kRed);
}

TEST_F(GLDisplayTest, PresentTurnsTheSurfaceByTheStatusBarOrientation)
{
    // Where the view's bottom-left corner shows in the 480x320 window.
    struct Case {
        int orientation;
        int markX, markY;       // inside the mark
        int otherX, otherY;     // the opposite corner of the picture
        int barX, barY;         // a bar (or -1 when the picture fills the window)
    } const cases[] = {
        {3, 470, 310, 10, 10, -1, -1},
        {4, 10, 10, 470, 310, -1, -1},
        {1, 140, 312, 340, 8, 20, 160},
        {2, 340, 8, 140, 312, 460, 160},
    };
    for (const Case& c : cases) {
        host::setStatusBarOrientation(c.orientation);
        // Drawn straight into the window: each turn is drawn anew.
        drawMarkedSurface(kRed, kGreen, 30);
        ASSERT_TRUE(display->present());
        host::PixelImage window;
        ASSERT_TRUE(display->readWindow(window));
        ASSERT_EQ(window.width, 480);
        EXPECT_EQ(window.pixel(c.markX, c.markY), kGreen) << "orientation " << c.orientation;
        EXPECT_EQ(window.pixel(c.otherX, c.otherY), kRed) << "orientation " << c.orientation;
        EXPECT_EQ(window.pixel(240, 160), kRed) << "orientation " << c.orientation;
        if (c.barX >= 0) {
            EXPECT_EQ(window.pixel(c.barX, c.barY), kBlack) << "orientation " << c.orientation;
        }
    }
}

TEST_F(GLDisplayTest, TheLargeWindowShowsThePhoneSurfaceTwiceAsLarge)
{
    host::glFramebufferFunctions().deleteFramebuffers(1, &framebuffer);
    host::GLDisplay::close();
    host::DisplayOptions options;
    options.headless = true;
    options.windowWidth = 960;
    options.windowHeight = 640;
    std::string error;
    ASSERT_TRUE(host::GLDisplay::open(options, &error)) << error;
    display = host::GLDisplay::shared();
    EXPECT_EQ(display->surfaceWidth(), 320);
    EXPECT_EQ(display->surfaceHeight(), 480);
    EXPECT_EQ(host::screenBounds(), CGRectMake(0, 0, 320, 480));
    EXPECT_EQ(display->windowWidth(), 960);
    EXPECT_EQ(display->windowHeight(), 640);
    const auto& fbo = host::glFramebufferFunctions();
    fbo.genFramebuffers(1, &framebuffer);
    fbo.bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer);
    ASSERT_TRUE(display->attachColorStorage());
    host::setSurfaceViewport(0, 0, 320, 480);

    // A 30-point mark at the view's bottom left: landscape, it is the window's
    // bottom-right 60x60 pixels, with a sharp edge (whole pixels, not blurred).
    host::setStatusBarOrientation(3);
    drawMarkedSurface(kRed, kGreen, 30);
    const long before = display->presentedFrames();
    ASSERT_TRUE(display->present());
    EXPECT_EQ(display->presentedFrames(), before + 1);
    host::PixelImage window;
    ASSERT_TRUE(display->readWindow(window));
    EXPECT_EQ(std::make_pair(window.width, window.height), std::make_pair(960, 640));
    const struct {
        int x, y;
        uint32_t color;
    } probes[] = {
        {959, 639, kGreen}, {900, 580, kGreen}, {899, 639, kRed}, {959, 579, kRed},
        // No bars: the picture reaches every edge.
        {0, 0, kRed}, {959, 0, kRed}, {0, 639, kRed}, {480, 320, kRed},
    };
    for (const auto& p : probes) EXPECT_EQ(window.pixel(p.x, p.y), p.color) << p.x << "," << p.y;

    // Window pixels come back as view points, halved.
    const host::ScreenMapping map = display->mapping();
    const CGPoint v = map.windowToView(CGPointMake(900, 580));
    EXPECT_NEAR(v.x, 30, 1e-3);
    EXPECT_NEAR(v.y, 450, 1e-3);
}

TEST_F(GLDisplayTest, PresentLeavesEveryPieceOfTheEnginesStateAsItWas)
{
    host::setStatusBarOrientation(3);
    GLuint tex = 0, buffer = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    const uint8_t white[4 * 4] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenBuffers(1, &buffer);
    // The engine's standing state: a 2-D projection, a scaled model-view,
    // texturing and arrays on, a current colour, a bound array buffer.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(0, 320, 0, 480, -1, 1);
    host::surfaceProjectionChanged();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glScalef(2, 2, 1);
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // A quad from (0,0) to (80,120) in model space: with the scale it covers
    // the lower-left quarter of the surface.
    const GLfloat vertices[] = {0, 0, 80, 0, 0, 120, 80, 120, 0, 0, 1, 0, 0, 1, 1, 1};
    glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
    glVertexPointer(2, GL_FLOAT, 0, nullptr);
    glTexCoordPointer(2, GL_FLOAT, 0, reinterpret_cast<const void*>(8 * sizeof(GLfloat)));
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    host::setSurfaceViewport(0, 0, 320, 480);
    // Premultiplied blending and a scissor box over the whole surface, as
    // the engine leaves them; the picture is the same with or without.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_SCISSOR_TEST);
    host::setSurfaceScissor(0, 0, 320, 480);
    // What GL holds for the surface, turned into the window.
    GLint windowFramebuffer = -1, windowViewport[4] = {}, windowScissor[4] = {};
    GLfloat windowProjection[16];
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &windowFramebuffer);
    glGetIntegerv(GL_VIEWPORT, windowViewport);
    glGetIntegerv(GL_SCISSOR_BOX, windowScissor);
    glGetFloatv(GL_PROJECTION_MATRIX, windowProjection);
    EXPECT_EQ(std::vector<GLint>(windowViewport, windowViewport + 4), (std::vector<GLint>{0, 0, 480, 320}));

    const uint32_t colors[] = {kRed, kGreen, kBlue, kWhite};
    for (int frame = 0; frame < 4; ++frame) {
        const uint32_t color = colors[frame];
        auto c = [&](int shift) { return float((color >> shift) & 0xFF) / 255.0f; };
        // Each frame draws with the state as left by the previous present.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor4f(c(24), c(16), c(8), 1);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        ASSERT_TRUE(display->present());

        GLint fb = -1, tb = -1, ab = -1, mode = 0, vp[4] = {0}, box[4] = {0};
        GLfloat proj[16], model[16], color4[4], clear[4];
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &fb);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &tb);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &ab);
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        glGetIntegerv(GL_VIEWPORT, vp);
        glGetIntegerv(GL_SCISSOR_BOX, box);
        glGetFloatv(GL_PROJECTION_MATRIX, proj);
        glGetFloatv(GL_MODELVIEW_MATRIX, model);
        glGetFloatv(GL_CURRENT_COLOR, color4);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        EXPECT_EQ(fb, windowFramebuffer);
        EXPECT_TRUE(host::surfaceBound());
        EXPECT_EQ(tb, GLint(tex));
        EXPECT_EQ(ab, GLint(buffer));
        EXPECT_EQ(mode, GL_MODELVIEW);
        EXPECT_EQ(std::vector<GLint>(vp, vp + 4), std::vector<GLint>(windowViewport, windowViewport + 4));
        EXPECT_EQ(std::vector<GLint>(box, box + 4), std::vector<GLint>(windowScissor, windowScissor + 4));
        EXPECT_EQ(std::vector<GLfloat>(proj, proj + 16), std::vector<GLfloat>(windowProjection, windowProjection + 16));
        GLint surfaceViewport[4];
        GLfloat surfaceProjection[16];
        host::surfaceViewport(surfaceViewport);
        host::surfaceProjection(surfaceProjection);
        EXPECT_EQ(std::vector<GLint>(surfaceViewport, surfaceViewport + 4), (std::vector<GLint>{0, 0, 320, 480}));
        EXPECT_FLOAT_EQ(surfaceProjection[0], 2.0f / 320);
        EXPECT_FLOAT_EQ(model[0], 2.0f);
        EXPECT_FLOAT_EQ(color4[1], c(16));
        EXPECT_FLOAT_EQ(clear[3], 1.0f);
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
        EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
        EXPECT_TRUE(glIsEnabled(GL_BLEND));
        EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
        GLint src = 0, dst = 0, env = 0;
        glGetIntegerv(GL_BLEND_SRC, &src);
        glGetIntegerv(GL_BLEND_DST, &dst);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
        EXPECT_EQ(src, GL_ONE);
        EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
        EXPECT_EQ(env, GL_MODULATE);

        host::PixelImage surface, window;
        ASSERT_TRUE(display->readSurface(surface));
        EXPECT_EQ(surface.pixel(40, 400), color) << "frame " << frame;   // inside the quad (view bottom-left)
        EXPECT_EQ(surface.pixel(240, 100), kBlack) << "frame " << frame;
        ASSERT_TRUE(display->readWindow(window));
        // Orientation 3 shows the view's bottom-left quarter at the window's bottom right.
        EXPECT_EQ(window.pixel(440, 300), color) << "frame " << frame;
        EXPECT_EQ(window.pixel(40, 20), kBlack) << "frame " << frame;
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
    glDeleteTextures(1, &tex);
}

// Binding the engine's surface binds the window; once the surface's frame
// buffer is deleted, its name may come back for a render texture's, which
// then is a frame buffer of its own.
TEST_F(GLDisplayTest, ADeletedSurfacesNameNoLongerStandsForTheWindow)
{
    const auto& fbo = host::glFramebufferFunctions();
    GLint windowFramebuffer = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &windowFramebuffer);
    fbo.bindFramebuffer(GL_FRAMEBUFFER_OES, 0);
    fbo.bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer);
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
    EXPECT_EQ(bound, windowFramebuffer);
    EXPECT_TRUE(host::surfaceBound());

    // Bound again after its deletion, a name makes a new frame buffer, as a
    // name GL hands out again would.
    fbo.deleteFramebuffers(1, &framebuffer);
    fbo.bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
    EXPECT_EQ(bound, GLint(framebuffer));
    EXPECT_FALSE(host::surfaceBound());
    fbo.bindFramebuffer(GL_FRAMEBUFFER_OES, 0);
    EXPECT_TRUE(host::surfaceBound());
}

TEST_F(GLDisplayTest, TextureMadeOnTheWorkerContextShowsOnTheMainOne)
{
    GLuint made = 0;
    bool current = false;
    std::thread worker([&] {
        host::WorkerGLContext context;
        if (!context.isValid() || !context.makeCurrent()) return;
        current = true;
        const uint8_t blue[4 * 4] = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255};
        glGenTextures(1, &made);
        glBindTexture(GL_TEXTURE_2D, made);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, blue);
        glFinish();
        context.clearCurrent();
    });
    worker.join();
    ASSERT_TRUE(current);
    ASSERT_NE(made, 0u);
    ASSERT_TRUE(glIsTexture(made));
    // Draw it over the whole surface on the main context.
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, made);
    glColor4f(1, 1, 1, 1);
    const GLfloat v[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    const GLfloat t[] = {0, 0, 1, 0, 0, 1, 1, 1};
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, v);
    glTexCoordPointer(2, GL_FLOAT, 0, t);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    host::PixelImage surface;
    ASSERT_TRUE(display->readSurface(surface));
    EXPECT_EQ(surface.pixel(160, 240), kBlue);
    glDeleteTextures(1, &made);
}

TEST_F(GLDisplayTest, ScreenshotIsAPNGOfTheWindow)
{
    host::setStatusBarOrientation(3);
    drawMarkedSurface(kBlue, kBlue, 1);
    display->present();
    const std::string path = (std::filesystem::temp_directory_path() / "skarvel-screenshot-test.png").string();
    ASSERT_TRUE(display->screenshot(path));
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    uint8_t head[24] = {0};
    ASSERT_EQ(std::fread(head, 1, sizeof head, f), sizeof head);
    std::fclose(f);
    std::filesystem::remove(path);
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_EQ(std::memcmp(head, signature, 8), 0);
    auto be32 = [&](int at) { return (head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3]; };
    EXPECT_EQ(be32(16), 480);
    EXPECT_EQ(be32(20), 320);
    EXPECT_FALSE(display->screenshot("/nonexistent-folder/shot.png"));
}

TEST_F(GLDisplayTest, LayoutIsNotifiedAtStartAndOnResize)
{
    int layouts = 0;
    host::NotificationCenter::shared().addObserver(host::kLayoutNotification, [&](const std::string&) { ++layouts; });
    host::RunLoop::main().runOnce(0);
    EXPECT_EQ(layouts, 1);
    display->windowSizeChanged();
    host::RunLoop::main().runOnce(0);
    EXPECT_EQ(layouts, 2);
}

TEST_F(GLDisplayTest, WindowTouchesAreTurnedBackIntoTheView)
{
    host::TouchInput::reset();
    TouchLog log;
    host::TouchInput::setDelegate(&log);
    const float bar = (480.0f - 320.0f * 2 / 3) / 2;
    struct Case {
        int orientation;
        CGPoint window;
        CGPoint view;
    } const cases[] = {
        {3, {0, 0}, {320, 0}}, {3, {480, 320}, {0, 480}}, {3, {0, 320}, {0, 0}}, {3, {480, 0}, {320, 480}},
        {1, {bar, 0}, {0, 0}}, {1, {480 - bar, 320}, {320, 480}}, {1, {240, 160}, {160, 240}},
    };
    for (const Case& c : cases) {
        host::setStatusBarOrientation(c.orientation);
        log.calls.clear();
        host::TouchInput::injectWindow(host::TouchPhase::Began, {{1, c.window}}, 0);
        host::TouchInput::injectWindow(host::TouchPhase::Ended, {{1, c.window}}, 0);
        ASSERT_EQ(log.calls.size(), 2u);
        EXPECT_NEAR(log.calls[0].second.x, c.view.x, 1e-3) << c.orientation;
        EXPECT_NEAR(log.calls[0].second.y, c.view.y, 1e-3) << c.orientation;
    }

    // The whole path: the mouse is one touch, pressed, dragged and let go.
    host::setStatusBarOrientation(3);
    log.calls.clear();
    pushMouse(SDL_MOUSEMOTION, 5, 5);   // no button held: no touch
    expectMouseDrag(log, {10, 20}, {30, 20}, {300, 10}, {300, 30});
    host::TouchInput::reset();
}

TEST_F(GLDisplayTest, AResizedWindowShowsThePictureWithBarsAndIgnoresClicksInThem)
{
    host::setStatusBarOrientation(3);
    host::TouchInput::reset();
    TouchLog log;
    host::TouchInput::setDelegate(&log);
    SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), 960, 480);
    host::RunLoop::main().runOnce(0);
    ASSERT_EQ(std::make_pair(display->windowWidth(), display->windowHeight()), std::make_pair(960, 480));
    EXPECT_EQ(display->mapping().contentRect(), CGRectMake(120, 0, 720, 480));

    // A click in the left bar, and one in the right bar, reach nobody.
    pushMouse(SDL_MOUSEBUTTONDOWN, 60, 240);
    pushMouse(SDL_MOUSEMOTION, 300, 240);
    pushMouse(SDL_MOUSEBUTTONUP, 300, 240);
    pushMouse(SDL_MOUSEBUTTONDOWN, 900, 10);
    pushMouse(SDL_MOUSEBUTTONUP, 900, 10);
    host::RunLoop::main().runOnce(0);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(host::TouchInput::activeCount(), 0u);

    // A press on the picture maps back exactly; dragged into the right bar
    // it stays on the view's edge.
    expectMouseDrag(log, {150, 30}, {950, 240}, {300, 20}, {160, 480});
    host::TouchInput::reset();
}

TEST_F(GLDisplayTest, ScreenshotsKeepTheDeviceSizeWhateverTheWindowsSize)
{
    host::setStatusBarOrientation(3);
    drawMarkedSurface(kRed, kGreen, 30);
    host::PixelImage device, window;
    ASSERT_TRUE(display->readDeviceWindow(device));
    ASSERT_TRUE(display->readWindow(window));
    // At the device's size the two are the same picture.
    EXPECT_EQ(std::make_pair(device.width, device.height), std::make_pair(480, 320));
    EXPECT_EQ(device.rgba, window.rgba);
    EXPECT_EQ(device.pixel(470, 310), kGreen);
    EXPECT_EQ(device.pixel(440, 310), kRed);

    for (auto [w, h] : {std::pair{1000, 500}, std::pair{300, 700}}) {
        SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), w, h);
        host::RunLoop::main().runOnce(0);
        ASSERT_EQ(display->windowWidth(), w);
        // The engine draws its frame again at the new size, as a layout makes it.
        drawMarkedSurface(kRed, kGreen, 30);
        ASSERT_TRUE(display->present());
        host::PixelImage again;
        ASSERT_TRUE(display->readDeviceWindow(again));
        EXPECT_EQ(std::make_pair(again.width, again.height), std::make_pair(480, 320)) << w << "x" << h;
        // Taken from the window at its scale: the device's picture, away from
        // the mark's edges (where the scale may move an edge by a pixel).
        const struct {
            int x, y;
            uint32_t color;
        } probes[] = {{470, 310, kGreen}, {455, 295, kGreen}, {440, 310, kRed}, {470, 280, kRed},
                      {240, 160, kRed},   {5, 5, kRed},       {474, 5, kRed},   {5, 314, kRed}};
        for (const auto& p : probes)
            EXPECT_EQ(again.pixel(p.x, p.y), p.color) << w << "x" << h << " at " << p.x << "," << p.y;
    }
    const std::string path = (std::filesystem::temp_directory_path() / "skarvel-resized-shot.png").string();
    ASSERT_TRUE(display->screenshot(path));
    const std::optional<host::Image> shot = host::decodeImageFile(path);
    std::filesystem::remove(path);
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(std::make_pair(shot->width, shot->height), std::make_pair(480, 320));
    // The surface itself never changes size.
    host::PixelImage surface;
    ASSERT_TRUE(display->readSurface(surface));
    EXPECT_EQ(std::make_pair(surface.width, surface.height), std::make_pair(320, 480));
}

TEST_F(GLDisplayTest, F11TogglesFullScreenAndBackToTheWindowsSize)
{
    host::setStatusBarOrientation(3);
    int layouts = 0;
    host::NotificationCenter::shared().addObserver(host::kLayoutNotification, [&](const std::string&) { ++layouts; });
    host::RunLoop::main().runOnce(0);
    layouts = 0;
    ASSERT_FALSE(display->isFullscreen());
    SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), 600, 400);
    host::RunLoop::main().runOnce(0);

    pushKey(SDL_SCANCODE_F11);
    host::RunLoop::main().runOnce(0);
    ASSERT_TRUE(display->isFullscreen());
    // The desktop's size (the offscreen driver's one screen), the picture
    // fitted to it, the views told.
    SDL_DisplayMode desktop{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    EXPECT_EQ(std::make_pair(display->windowWidth(), display->windowHeight()), std::make_pair(desktop.w, desktop.h));
    const host::ScreenMapping full(3, CGSizeMake(float(desktop.w), float(desktop.h)), CGSizeMake(320, 480));
    EXPECT_EQ(display->mapping().contentRect(), full.contentRect());
    EXPECT_GT(layouts, 0);

    // A held key's repeats do not switch back and forth.
    pushKey(SDL_SCANCODE_F11, true);
    host::RunLoop::main().runOnce(0);
    EXPECT_TRUE(display->isFullscreen());

    pushKey(SDL_SCANCODE_F11);
    host::RunLoop::main().runOnce(0);
    EXPECT_FALSE(display->isFullscreen());
    EXPECT_EQ(std::make_pair(display->windowWidth(), display->windowHeight()), std::make_pair(600, 400));
    // Screenshots stay at the device's size throughout.
    EXPECT_EQ(std::make_pair(display->deviceWindowWidth(), display->deviceWindowHeight()), std::make_pair(480, 320));
}

// The engine's portrait viewport and projection (depth from -depth to
// depth), untextured and unblended.
void usePortraitProjection(GLfloat depth)
{
    host::setSurfaceViewport(0, 0, 320, 480);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(0, 320, 0, 480, -depth, depth);
    host::surfaceProjectionChanged();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

// Draws, into whatever frame buffer is bound, a green quad whose four edges
// lie on rows and columns of pixel centres (a sprite placed at half a pixel)
// on black, with the engine's portrait viewport and projection.
void drawQuadOnPixelCentres()
{
    usePortraitProjection(1);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const GLfloat v[] = {40.5f, 100.5f, 60.5f, 100.5f, 40.5f, 140.5f, 60.5f, 140.5f};
    glEnableClientState(GL_VERTEX_ARRAY);
    glColor4f(0, 1, 0, 1);
    glVertexPointer(2, GL_FLOAT, 0, v);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableClientState(GL_VERTEX_ARRAY);
}

// The pixels a quad covers, as "x,y" of each green pixel of the picture.
std::vector<std::pair<int, int>> greenPixels(const host::PixelImage& picture)
{
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (picture.pixel(x, y) == kGreen) out.emplace_back(x, y);
    return out;
}

// A sprite at half a pixel has edges on pixel centres, which GL's fill rule
// gives to one side by the edge's side in the frame buffer. Drawn turned into
// the window, it must cover the pixels it covers in a portrait frame buffer
// (as the device's surface, or the picture before it was drawn straight into
// the window), not lose a row or column at one side and gain one at the other.
TEST_F(GLDisplayTest, ASpriteAtHalfAPixelCoversThePixelsItCoversInAPortraitFrameBuffer)
{
    const auto& fbo = host::glFramebufferFunctions();
    GLuint portrait = 0, texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 512, 512, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    fbo.genFramebuffers(1, &portrait);
    fbo.bindFramebuffer(GL_FRAMEBUFFER_OES, portrait);
    fbo.framebufferTexture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, texture, 0);
    drawQuadOnPixelCentres();
    host::PixelImage reference;
    reference.width = 320;
    reference.height = 480;
    reference.rgba.assign(320 * 480 * 4, 0);
    std::vector<uint8_t> rows(320 * 480 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 320, 480, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    for (int y = 0; y < 480; ++y)   // GL's rows go bottom first
        std::memcpy(reference.rgba.data() + y * 320 * 4, rows.data() + (479 - y) * 320 * 4, 320 * 4);
    const auto expected = greenPixels(reference);
    ASSERT_EQ(expected.size(), 20u * 40u);

    for (int orientation : {3, 4}) {
        host::setStatusBarOrientation(orientation);
        fbo.bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer);
        drawQuadOnPixelCentres();
        host::PixelImage surface;
        ASSERT_TRUE(display->readSurface(surface));
        const auto covered = greenPixels(surface);
        ASSERT_FALSE(covered.empty()) << "orientation " << orientation;
        EXPECT_EQ(covered.front(), expected.front()) << "orientation " << orientation;
        EXPECT_EQ(covered.back(), expected.back()) << "orientation " << orientation;
        EXPECT_EQ(covered.size(), expected.size()) << "orientation " << orientation;
    }
    fbo.deleteFramebuffers(1, &portrait);
    glDeleteTextures(1, &texture);
}

// The game's renderer attaches a 16-bit depth buffer to its surface and
// places its layers by depth (vertex z), so in a real window, which is the
// surface, depth must be tested too. A real window needs an X display: CTest
// runs this suite in a virtual one (tests/manual/every-screen.sh shows the
// game's screens that depend on it); run by hand without a display it is
// skipped.
TEST(GLDisplayWindow, TheEnginesDepthBufferTestsDepthInARealWindow)
{
    const char* x = std::getenv("DISPLAY");
    if (!x || !*x) GTEST_SKIP() << "no X display to open a real window on";
    std::string error;
    ASSERT_TRUE(hosttest::openRealWindow(error)) << error;
    host::GLDisplay* display = host::GLDisplay::shared();
    ASSERT_STRNE(SDL_GetCurrentVideoDriver(), "offscreen");

    // The renderer's order: the colour storage from the layer, then its
    // depth buffer of the surface's size.
    const auto& fbo = host::glFramebufferFunctions();
    GLuint framebuffer = 0, depth = 0;
    fbo.genFramebuffers(1, &framebuffer);
    fbo.bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer);
    ASSERT_TRUE(display->attachColorStorage());
    fbo.genRenderbuffers(1, &depth);
    fbo.bindRenderbuffer(GL_RENDERBUFFER_OES, depth);
    fbo.renderbufferStorage(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, 320, 480);
    fbo.framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, depth);

    usePortraitProjection(1024);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // A near green square, then a red one behind it drawn over it.
    glEnableClientState(GL_VERTEX_ARRAY);
    auto square = [](float z, float r, float g) {
        const GLfloat v[] = {40, 40, z, 280, 40, z, 40, 440, z, 280, 440, z};
        glColor4f(r, g, 0, 1);
        glVertexPointer(3, GL_FLOAT, 0, v);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    };
    square(100, 0, 1);
    square(-100, 1, 0);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_DEPTH_TEST);

    host::PixelImage surface;
    ASSERT_TRUE(display->readSurface(surface));
    EXPECT_EQ(surface.pixel(160, 240), kGreen) << "the red square behind showed: the window tests no depth";
    EXPECT_EQ(surface.pixel(10, 10), kBlack);

    fbo.deleteRenderbuffers(1, &depth);
    fbo.deleteFramebuffers(1, &framebuffer);
    host::GLDisplay::close();
    host::resetDeviceFacts();
    host::RunLoop::main().reset();
}

TEST(GLDisplayIcon, TheWindowGetsItsIconOrOpensWithoutOne)
{
    host::RunLoop::main().reset();
    const std::string path = (std::filesystem::temp_directory_path() / "skarvel-icon-test.png").string();
    host::PixelImage icon;
    icon.width = icon.height = 16;
    icon.rgba.assign(16 * 16 * 4, 200);
    ASSERT_TRUE(host::writePNG(path, icon));
    struct Case {
        std::string iconPath;
        bool fullscreen;
        bool hasIcon;
    } const cases[] = {{path, false, true}, {"", false, false}, {path + ".missing", true, false}};
    for (const Case& c : cases) {
        host::DisplayOptions options;
        options.headless = true;
        options.iconPath = c.iconPath;
        options.fullscreen = c.fullscreen;
        std::string error;
        ASSERT_TRUE(host::GLDisplay::open(options, &error)) << error;
        EXPECT_EQ(host::GLDisplay::shared()->hasIcon(), c.hasIcon) << c.iconPath;
        EXPECT_EQ(host::GLDisplay::shared()->isFullscreen(), c.fullscreen) << c.iconPath;
        EXPECT_STREQ(SDL_GetWindowTitle(SDL_GL_GetCurrentWindow()), "Skarvel");
        host::GLDisplay::close();
    }
    std::filesystem::remove(path);
    host::RunLoop::main().reset();
}

// Under X11 the window's context is made through GLX, whose frames Mesa
// presents through shared memory; everywhere else, where GLX cannot make GL ES
// contexts, or when EGL is asked for, through EGL.
TEST(GLContextChoice, GLXUnderX11WhenItMakesESContextsOtherwiseEGL)
{
    using host::GLContextAPI;
    struct Case {
        const char* driver;
        bool glxMakesES;
        const char* requested;
        GLContextAPI expected;
    } const cases[] = {
        {"x11", true, nullptr, GLContextAPI::GLX},
        {"x11", true, "", GLContextAPI::GLX},
        {"x11", true, "glx", GLContextAPI::GLX},
        {"x11", false, nullptr, GLContextAPI::EGL},
        {"x11", false, "glx", GLContextAPI::EGL},
        {"x11", true, "egl", GLContextAPI::EGL},
        {"offscreen", true, nullptr, GLContextAPI::EGL},
        {"wayland", true, nullptr, GLContextAPI::EGL},
        {"kmsdrm", true, nullptr, GLContextAPI::EGL},
        {nullptr, true, nullptr, GLContextAPI::EGL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::chooseContextAPI(c.driver, c.glxMakesES, c.requested), c.expected)
            << (c.driver ? c.driver : "(no driver)") << " glx " << c.glxMakesES << " asked "
            << (c.requested ? c.requested : "(nothing)");
    }
}

// The offscreen driver has no GLX: its window gets an EGL context, whatever
// is asked for, and the worker context shares textures with it through EGL.
TEST(GLContextChoice, TheOffscreenWindowsContextIsMadeThroughEGL)
{
    host::RunLoop::main().reset();
    for (const char* requested : {static_cast<const char*>(nullptr), "glx"}) {
        if (requested) setenv("SKARVEL_GL_API", requested, 1);
        else unsetenv("SKARVEL_GL_API");
        host::DisplayOptions options;
        options.headless = true;
        std::string error;
        ASSERT_TRUE(host::GLDisplay::open(options, &error)) << error;
        EXPECT_EQ(host::GLDisplay::shared()->contextAPI(), host::GLContextAPI::EGL);
        {
            host::WorkerGLContext worker;
            EXPECT_TRUE(worker.isValid());
        }
        host::GLDisplay::close();
    }
    unsetenv("SKARVEL_GL_API");
    host::RunLoop::main().reset();
}

}  // namespace
