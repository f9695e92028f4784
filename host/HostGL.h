#pragma once

#include "CGGeometry.h"

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The device's GL surface on this machine: one SDL window (or the offscreen
// driver) with a GL ES 1.1 context (through GLX or EGL: chooseContextAPI).
// The engine draws as on the phone into a portrait "drawable" of the
// device's surface size, and that drawable is the window itself: while the
// engine's frame buffer is bound, GL draws into the window's own frame
// buffer, with the turn by the status-bar orientation and the scale to the
// window in the projection and the viewport (see setSurfaceViewport below),
// so no second copy of the picture is made. present() adds the bars and the
// host's overlay and swaps; read-backs turn the window's pixels back into the
// portrait surface the engine drew.
namespace host {

// The OES frame-buffer entry points. libGLESv1_CM does not export them, so
// they are fetched at run time when the display opens; nullptr before that or
// when the GL lacks the extension.
struct GLFramebufferFunctions {
    PFNGLGENFRAMEBUFFERSOESPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSOESPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFEROESPROC bindFramebuffer = nullptr;
    PFNGLISFRAMEBUFFEROESPROC isFramebuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSOESPROC checkFramebufferStatus = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DOESPROC framebufferTexture2D = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFEROESPROC framebufferRenderbuffer = nullptr;
    PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVOESPROC getFramebufferAttachmentParameteriv = nullptr;
    PFNGLGENRENDERBUFFERSOESPROC genRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSOESPROC deleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFEROESPROC bindRenderbuffer = nullptr;
    PFNGLISRENDERBUFFEROESPROC isRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEOESPROC renderbufferStorage = nullptr;
    PFNGLGETRENDERBUFFERPARAMETERIVOESPROC getRenderbufferParameteriv = nullptr;
    PFNGLGENERATEMIPMAPOESPROC generateMipmap = nullptr;
    // EXT_discard_framebuffer, when offered.
    PFNGLDISCARDFRAMEBUFFEREXTPROC discardFramebuffer = nullptr;
};
const GLFramebufferFunctions& glFramebufferFunctions();
// Any other GL or EGL entry point by name (nullptr when unknown).
void* glProcAddress(const char* name);

// How the window's GL context is made.
enum class GLContextAPI { EGL, GLX };
// The rule open() follows. On X11 (`videoDriver` "x11") the context is made
// through GLX when the X display's GLX makes GL ES contexts (`glxMakesES`):
// Mesa hands a GLX window's frames to the X server through shared memory,
// where through EGL it sends each frame over the socket. Everywhere else (the
// offscreen driver, Wayland) it is made through EGL, as it is when
// `requested` (the SKARVEL_GL_API variable, for comparing the two) is "egl".
GLContextAPI chooseContextAPI(const char* videoDriver, bool glxMakesES, const char* requested);

// The window sizes offered (landscape, pixels) and the device's portrait
// surface each stands for: 480x320 -> 320x480, 960x640 -> 320x480 shown at
// twice its size (a high-resolution phone running the game at the small
// phone's points), 1024x768 -> 768x1024.
bool surfaceSizeForWindow(int windowWidth, int windowHeight, int& surfaceWidth, int& surfaceHeight);
// Parses "WxH" for --size: true with the size for one of the offered sizes;
// otherwise false with a message naming the offered sizes in `error`.
bool parseWindowSize(const std::string& text, int& width, int& height, std::string& error);

// How the portrait view lies in the window for an orientation (1 portrait,
// 2 upside down, 3 landscape left, 4 landscape right; other values are shown
// as portrait): turned, scaled uniformly to fit and centred, with bars where
// the shapes differ. View coordinates are points with the origin top left
// (the content scale is 1, so points are surface pixels); window coordinates
// are window pixels with the origin top left.
class ScreenMapping {
public:
    ScreenMapping(int orientation, CGSize windowSize, CGSize viewSize);
    // The rectangle of the window the view covers.
    CGRect contentRect() const;
    CGPoint windowToView(CGPoint windowPoint) const;
    CGPoint viewToWindow(CGPoint viewPoint) const;
    // True when the window point falls on the picture (its edges included),
    // false in the bars around it.
    bool showsView(CGPoint windowPoint) const;
    // The nearest window point on the picture: a touch that began on the
    // picture and is dragged into a bar stays on the view's edge, as a finger
    // sliding off a screen does.
    CGPoint clampToContent(CGPoint windowPoint) const;
    int orientation() const { return orientation_; }
    // Window pixels per view point.
    float scale() const { return scale_; }

private:
    int orientation_;
    CGSize window_;
    CGSize view_;
    float scale_;
    CGRect content_;
};

struct DisplayOptions {
    int windowWidth = 480;    // landscape window, one of the offered sizes
    int windowHeight = 320;
    bool headless = false;    // use SDL's offscreen driver (no display needed)
    bool resizable = true;
    bool fullscreen = false;  // open covering the desktop
    std::string title = "Skarvel";
    // A PNG shown as the window's icon; empty: none. One that cannot be read
    // is logged and the window opens without it.
    std::string iconPath;
};

// The engine's viewport, scissor box and projection, as it gives them for the
// device's portrait surface. While the surface (the window) is bound, GL gets
// them turned and scaled to where the picture lies in the window: the
// viewport and scissor box as window rectangles, the projection followed by
// the quarter turns of the orientation (a turn of the clip square, so a
// box's clip test is the same either way). While another frame buffer is
// bound (render textures, grids), GL gets them as given. The queries give
// them back as the engine set them. With no display open they go to GL as
// given.
void setSurfaceViewport(GLint x, GLint y, GLsizei width, GLsizei height);
void setSurfaceScissor(GLint x, GLint y, GLsizei width, GLsizei height);
// Called after the engine loads a projection matrix: the host takes it as the
// surface's projection (any matrix mode may be current; it is left so).
void surfaceProjectionChanged();
void surfaceViewport(GLint out[4]);
void surfaceScissor(GLint out[4]);
void surfaceProjection(GLfloat out[16]);
// True while the engine's surface (the window) is the bound frame buffer.
bool surfaceBound();
// Called on the main thread when the orientation changes: GL gets the
// surface state turned the new way.
void surfaceMappingChanged();

// RGBA8 pixels, rows top first.
struct PixelImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    // The pixel at (x, y), y from the top, as 0xRRGGBBAA.
    uint32_t pixel(int x, int y) const;
};

// The window, its contexts and the device surface. One at a time; open() on
// the main thread before any GL call, close() before exit.
class GLDisplay {
public:
    // Opens the window and the contexts and leaves the main context current.
    // False with a reason in `error` (e.g. no display to open a window on).
    static bool open(const DisplayOptions& options, std::string* error = nullptr);
    static void close();
    // The open display, or nullptr.
    static GLDisplay* shared();
    // True when a window can be opened on this machine without --headless
    // (a display server is reachable, or an offscreen driver was chosen).
    static bool displayAvailable();

    // Makes the engine's context current on the calling (main) thread.
    bool makeMainContextCurrent();

    // The drawable, as the engine's layer sees it.
    // Portrait surface size in pixels (the colour storage's size).
    int surfaceWidth() const;
    int surfaceHeight() const;
    // Drawable properties: retained backing and the colour format name
    // ("EAGLColorFormat565" or the RGBA8 name); the colour storage is made in
    // that format on the next attachColorStorage().
    void setDrawableProperties(bool retainedBacking, const std::string& colorFormat);
    bool retainedBacking() const;
    // The stand-in for giving the bound render buffer its storage from the
    // layer: the frame buffer bound now on the main context becomes the
    // engine's surface, which is the window: binding it (through
    // glFramebufferFunctions()) binds the window's frame buffer, and
    // attachments made to it while bound are the window's own business and
    // ignored. Leaves the surface bound; true when it is complete.
    bool attachColorStorage();
    // The colour format granted for the surface (GL_RGB565_OES or GL_RGBA8_OES).
    GLenum surfaceColorFormat() const;

    // Shows the frame: paints the bars beside the picture black, draws the
    // host's overlay over it and swaps. The engine's context, its bindings and
    // all its state are as before when it returns. False when there is
    // nothing to present (no surface yet).
    bool present();
    // Pixels of the device surface (upright as the engine drew it: row 0 is
    // the view's top; read from the window and turned back) and of the window
    // as the last present() left it.
    bool readSurface(PixelImage& out);
    bool readWindow(PixelImage& out);
    // The picture as a window of the device's size shows it (the size the
    // display was opened with, turned by the orientation, no bars), whatever
    // size the window has now (resampled from the window when it differs).
    bool readDeviceWindow(PixelImage& out);
    // Writes readDeviceWindow() to a PNG file, so screenshots keep the
    // device's size when the window is resized or full screen.
    bool screenshot(const std::string& path);

    // Window size in pixels (what SDL grants; may differ from the request when
    // the window is resized) and the mapping of window points to view points.
    int windowWidth() const;
    int windowHeight() const;
    ScreenMapping mapping() const;
    // Window points (what SDL reports the mouse in) as window pixels: the two
    // differ on a high-density screen.
    CGPoint pixelsForWindowPoint(CGPoint point) const;
    // Frames presented since the display opened.
    long presentedFrames() const;

    // Called when the window's size changes: re-reads the size, posts the
    // layout notification and lays the views out again.
    void windowSizeChanged();
    // The device's window size: the size the display was opened with.
    int deviceWindowWidth() const;
    int deviceWindowHeight() const;

    // Full screen on the desktop's own mode (no mode change), or back to the
    // window's earlier size. False when the system refuses.
    bool setFullscreen(bool on);
    bool isFullscreen() const;
    bool toggleFullscreen() { return setFullscreen(!isFullscreen()); }
    // True when the window got its icon.
    bool hasIcon() const;

    // How the window's context was made (see chooseContextAPI).
    GLContextAPI contextAPI() const;
    // Context attributes granted (for logs and tests).
    int redBits() const;
    int greenBits() const;
    int blueBits() const;
    int depthBits() const;

    ~GLDisplay();

    // Defined in HostGL.cpp only (its frame-buffer calls reach it there).
    struct Impl;

private:
    GLDisplay();
    std::unique_ptr<Impl> impl_;
    friend class WorkerGLContext;
};

// Posted (NotificationCenter) when the window is first laid out and whenever
// its size changes.
inline constexpr const char* kLayoutNotification = "HostLayout";

// A context for another thread that shares textures and buffers with the
// main one (the texture cache's background loader). Made on the main thread
// while the display is open; made current surfaceless on the worker thread.
class WorkerGLContext {
public:
    WorkerGLContext();
    ~WorkerGLContext();
    WorkerGLContext(const WorkerGLContext&) = delete;
    WorkerGLContext& operator=(const WorkerGLContext&) = delete;

    bool isValid() const;
    // On the calling thread: makes this context current with no surface.
    bool makeCurrent();
    // On the calling thread: no context current any more.
    void clearCurrent();

private:
    void* context_ = nullptr;   // EGLContext or GLXContext, as the main one
    void* display_ = nullptr;   // EGLDisplay or the X display
    bool glx_ = false;
    unsigned long displaySerial_ = 0;   // which opening of the display made it
};

// Screenshots and tests: encodes RGBA8 (rows top first) as a PNG file.
bool writePNG(const std::string& path, const PixelImage& image);

}  // namespace host
