#include "HostGL.h"

#include "HostDevice.h"
#include "HostEvents.h"
#include "HostGLX.h"
#include "HostImage.h"
#include "HostOverlay.h"
#include "HostView.h"
#include "Log.h"
#include "NotificationCenter.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <dlfcn.h>
#include <link.h>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

GLFramebufferFunctions gFBO;
GLDisplay* gDisplay = nullptr;

// GL's own frame-buffer calls; gFBO hands the engine the host's versions of
// some, which send the engine's surface to the window.
struct {
    PFNGLBINDFRAMEBUFFEROESPROC bindFramebuffer = nullptr;
    PFNGLDELETEFRAMEBUFFERSOESPROC deleteFramebuffers = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DOESPROC framebufferTexture2D = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFEROESPROC framebufferRenderbuffer = nullptr;
    PFNGLDISCARDFRAMEBUFFEREXTPROC discardFramebuffer = nullptr;
} gGL;

// The surface state as the engine gave it (see setSurfaceViewport).
struct SurfaceState {
    GLint viewport[4] = {0, 0, 0, 0};
    GLint scissor[4] = {0, 0, 0, 0};
    GLfloat projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // What the host last loaded into GL's projection, to tell a projection
    // the engine loaded since from one the host turned.
    GLfloat loaded[16] = {};
    bool loadedKnown = false;
    // The window's frame buffer is bound.
    bool windowBound = false;
    // The point-size scale GL has now (window pixels per surface pixel).
    float pointScale = 1.0f;
};
SurfaceState gSurface;

const char* const kColorFormat565 = "EAGLColorFormat565";

template <typename T>
void fetch(T& slot, const char* name)
{
    slot = reinterpret_cast<T>(glProcAddress(name));
}

void bindFramebufferMapped(GLenum target, GLuint framebuffer);
void deleteFramebuffersMapped(GLsizei n, const GLuint* framebuffers);
void framebufferTexture2DMapped(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level);
void framebufferRenderbufferMapped(GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer);
void discardFramebufferMapped(GLenum target, GLsizei count, const GLenum* attachments);

void fetchFramebufferFunctions()
{
    fetch(gGL.bindFramebuffer, "glBindFramebufferOES");
    fetch(gGL.deleteFramebuffers, "glDeleteFramebuffersOES");
    fetch(gGL.framebufferTexture2D, "glFramebufferTexture2DOES");
    fetch(gGL.framebufferRenderbuffer, "glFramebufferRenderbufferOES");
    fetch(gFBO.genFramebuffers, "glGenFramebuffersOES");
    fetch(gFBO.deleteFramebuffers, "glDeleteFramebuffersOES");
    fetch(gFBO.bindFramebuffer, "glBindFramebufferOES");
    fetch(gFBO.isFramebuffer, "glIsFramebufferOES");
    fetch(gFBO.checkFramebufferStatus, "glCheckFramebufferStatusOES");
    fetch(gFBO.framebufferTexture2D, "glFramebufferTexture2DOES");
    fetch(gFBO.framebufferRenderbuffer, "glFramebufferRenderbufferOES");
    fetch(gFBO.getFramebufferAttachmentParameteriv, "glGetFramebufferAttachmentParameterivOES");
    fetch(gFBO.genRenderbuffers, "glGenRenderbuffersOES");
    fetch(gFBO.deleteRenderbuffers, "glDeleteRenderbuffersOES");
    fetch(gFBO.bindRenderbuffer, "glBindRenderbufferOES");
    fetch(gFBO.isRenderbuffer, "glIsRenderbufferOES");
    fetch(gFBO.renderbufferStorage, "glRenderbufferStorageOES");
    fetch(gFBO.getRenderbufferParameteriv, "glGetRenderbufferParameterivOES");
    fetch(gFBO.generateMipmap, "glGenerateMipmapOES");
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (ext && std::strstr(ext, "GL_EXT_discard_framebuffer")) {
        fetch(gGL.discardFramebuffer, "glDiscardFramebufferEXT");
        if (gGL.discardFramebuffer) gFBO.discardFramebuffer = discardFramebufferMapped;
    }
    if (gGL.bindFramebuffer) gFBO.bindFramebuffer = bindFramebufferMapped;
    if (gGL.deleteFramebuffers) gFBO.deleteFramebuffers = deleteFramebuffersMapped;
    if (gGL.framebufferTexture2D) gFBO.framebufferTexture2D = framebufferTexture2DMapped;
    if (gGL.framebufferRenderbuffer) gFBO.framebufferRenderbuffer = framebufferRenderbufferMapped;
}

bool hasExtension(const char* name)
{
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!ext) return false;
    const std::size_t n = std::strlen(name);
    for (const char* p = ext; (p = std::strstr(p, name)) != nullptr; p += n) {
        if ((p == ext || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    }
    return false;
}

int nextPowerOfTwo(int v)
{
    int p = 1;
    while (p < v) p <<= 1;
    return p;
}

// Rows of glReadPixels come bottom first; images here are top first.
void flipRows(PixelImage& image)
{
    const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
    std::vector<uint8_t> row(stride);
    for (int y = 0; y < image.height / 2; ++y) {
        uint8_t* a = image.rgba.data() + stride * y;
        uint8_t* b = image.rgba.data() + stride * (image.height - 1 - y);
        std::memcpy(row.data(), a, stride);
        std::memcpy(a, b, stride);
        std::memcpy(b, row.data(), stride);
    }
}

// After a size event, the frames on which present() still asks for the
// drawable's size.
constexpr int kSizeCheckFrames = 30;

// What drawing the turned picture switches off.
const GLenum kPresentOff[] = {GL_SCISSOR_TEST, GL_BLEND,       GL_DEPTH_TEST, GL_CULL_FACE,    GL_ALPHA_TEST,
                              GL_STENCIL_TEST, GL_CLIP_PLANE0, GL_LIGHTING,   GL_FOG,          GL_COLOR_LOGIC_OP,
                              GL_DITHER,       GL_TEXTURE_2D};

// The engine's GL state that presenting, screenshots and read-backs change
// in the engine's context, saved on construction and given back on
// destruction, so the engine finds its context as it left it.
class PresentState {
public:
    PresentState()
    {
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &framebuffer_);
        glGetIntegerv(GL_VIEWPORT, viewport_);
        glGetIntegerv(GL_SCISSOR_BOX, scissor_);
        for (std::size_t i = 0; i < std::size(kPresentOff); ++i) enabled_[i] = glIsEnabled(kPresentOff[i]);
        glGetBooleanv(GL_COLOR_WRITEMASK, colorMask_);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor_);
        glGetFloatv(GL_CURRENT_COLOR, color_);
        glGetIntegerv(GL_MATRIX_MODE, &matrixMode_);
        glGetFloatv(GL_PROJECTION_MATRIX, projection_);
        glGetFloatv(GL_MODELVIEW_MATRIX, modelView_);
        glGetFloatv(GL_TEXTURE_MATRIX, textureMatrix_);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer_);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode_);
        glGetIntegerv(GL_BLEND_SRC, &blendSrc_);
        glGetIntegerv(GL_BLEND_DST, &blendDst_);
        glGetIntegerv(GL_PACK_ALIGNMENT, &pack_);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack_);
        for (std::size_t i = 0; i < std::size(kArrays); ++i) arrays_[i] = glIsEnabled(kArrays[i]);
        glGetIntegerv(GL_VERTEX_ARRAY_SIZE, &vertex_.size);
        glGetIntegerv(GL_VERTEX_ARRAY_TYPE, &vertex_.type);
        glGetIntegerv(GL_VERTEX_ARRAY_STRIDE, &vertex_.stride);
        glGetIntegerv(GL_VERTEX_ARRAY_BUFFER_BINDING, &vertex_.buffer);
        glGetPointerv(GL_VERTEX_ARRAY_POINTER, &vertex_.pointer);
        glGetIntegerv(GL_TEXTURE_COORD_ARRAY_SIZE, &coords_.size);
        glGetIntegerv(GL_TEXTURE_COORD_ARRAY_TYPE, &coords_.type);
        glGetIntegerv(GL_TEXTURE_COORD_ARRAY_STRIDE, &coords_.stride);
        glGetIntegerv(GL_TEXTURE_COORD_ARRAY_BUFFER_BINDING, &coords_.buffer);
        glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &coords_.pointer);
    }
    ~PresentState()
    {
        gGL.bindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(framebuffer_));
        glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
        glScissor(scissor_[0], scissor_[1], scissor_[2], scissor_[3]);
        for (std::size_t i = 0; i < std::size(kPresentOff); ++i)
            enabled_[i] ? glEnable(kPresentOff[i]) : glDisable(kPresentOff[i]);
        glColorMask(colorMask_[0], colorMask_[1], colorMask_[2], colorMask_[3]);
        glClearColor(clearColor_[0], clearColor_[1], clearColor_[2], clearColor_[3]);
        glColor4f(color_[0], color_[1], color_[2], color_[3]);
        glMatrixMode(GL_TEXTURE);
        glLoadMatrixf(textureMatrix_);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection_);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(modelView_);
        glMatrixMode(static_cast<GLenum>(matrixMode_));
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture_));
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, envMode_);
        glBlendFunc(static_cast<GLenum>(blendSrc_), static_cast<GLenum>(blendDst_));
        glPixelStorei(GL_PACK_ALIGNMENT, pack_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, unpack_);
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(vertex_.buffer));
        glVertexPointer(vertex_.size, static_cast<GLenum>(vertex_.type), vertex_.stride, vertex_.pointer);
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(coords_.buffer));
        glTexCoordPointer(coords_.size, static_cast<GLenum>(coords_.type), coords_.stride, coords_.pointer);
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer_));
        for (std::size_t i = 0; i < std::size(kArrays); ++i)
            arrays_[i] ? glEnableClientState(kArrays[i]) : glDisableClientState(kArrays[i]);
    }
    PresentState(const PresentState&) = delete;
    PresentState& operator=(const PresentState&) = delete;

private:
    static constexpr GLenum kArrays[] = {GL_VERTEX_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_COLOR_ARRAY, GL_NORMAL_ARRAY};
    struct Pointer {
        GLint size = 4, type = GL_FLOAT, stride = 0, buffer = 0;
        void* pointer = nullptr;
    };
    GLint framebuffer_ = 0;
    GLint viewport_[4] = {};
    GLint scissor_[4] = {};
    GLboolean enabled_[std::size(kPresentOff)] = {};
    GLboolean colorMask_[4] = {};
    GLfloat clearColor_[4] = {};
    GLfloat color_[4] = {};
    GLint matrixMode_ = GL_MODELVIEW;
    GLfloat projection_[16] = {}, modelView_[16] = {}, textureMatrix_[16] = {};
    GLint arrayBuffer_ = 0, texture_ = 0, envMode_ = GL_MODULATE, blendSrc_ = GL_ONE, blendDst_ = GL_ZERO;
    GLint pack_ = 4, unpack_ = 4;
    GLboolean arrays_[std::size(kArrays)] = {};
    Pointer vertex_, coords_;
};

// Mesa's driver keeps process-lifetime allocations and is unloaded when the
// display closes, after which leak reports cannot name it. Keeping it loaded
// lets the suppression file name the library instead of our code.
void pinGLDriver()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            if (name && (std::strstr(name, "_dri.so") || std::strstr(name, "libgallium"))) {
                if (void* handle = dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(handle);
            }
            return 0;
        },
        nullptr);
}

const struct {
    int windowWidth, windowHeight, surfaceWidth, surfaceHeight;
} kDeviceTypes[] = {
    {480, 320, 320, 480},
    // A high-resolution phone runs the game at the small phone's 320x480
    // points; the window shows that surface at twice its size.
    {960, 640, 320, 480},
    {1024, 768, 768, 1024},
};

}  // namespace

const GLFramebufferFunctions& glFramebufferFunctions() { return gFBO; }

void* glProcAddress(const char* name)
{
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        if (void* p = SDL_GL_GetProcAddress(name)) return p;
    }
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

bool surfaceSizeForWindow(int windowWidth, int windowHeight, int& surfaceWidth, int& surfaceHeight)
{
    for (const auto& t : kDeviceTypes) {
        if (t.windowWidth == windowWidth && t.windowHeight == windowHeight) {
            surfaceWidth = t.surfaceWidth;
            surfaceHeight = t.surfaceHeight;
            return true;
        }
    }
    return false;
}

bool parseWindowSize(const std::string& text, int& width, int& height, std::string& error)
{
    int w = 0, h = 0, sw = 0, sh = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &tail) == 2 && surfaceSizeForWindow(w, h, sw, sh)) {
        width = w;
        height = h;
        return true;
    }
    error = "unsupported window size \"" + text + "\": use 480x320, 960x640 or 1024x768";
    return false;
}

// ---------------------------------------------------------------------------

ScreenMapping::ScreenMapping(int orientation, CGSize windowSize, CGSize viewSize)
    : orientation_(orientation >= 1 && orientation <= 4 ? orientation : 1), window_(windowSize), view_(viewSize)
{
    const bool landscape = orientation_ == 3 || orientation_ == 4;
    const float tw = landscape ? view_.height : view_.width;
    const float th = landscape ? view_.width : view_.height;
    scale_ = (tw > 0 && th > 0) ? std::min(window_.width / tw, window_.height / th) : 1.0f;
    if (scale_ <= 0) scale_ = 1.0f;
    const float cw = tw * scale_, ch = th * scale_;
    content_ = CGRectMake((window_.width - cw) / 2, (window_.height - ch) / 2, cw, ch);
}

CGRect ScreenMapping::contentRect() const { return content_; }

CGPoint ScreenMapping::windowToView(CGPoint p) const
{
    // (u, v): the point in the turned picture, as the player sees it.
    const float u = (p.x - content_.origin.x) / scale_;
    const float v = (p.y - content_.origin.y) / scale_;
    const float W = view_.width, H = view_.height;
    switch (orientation_) {
    case 2: return {W - u, H - v};
    case 3: return {W - v, u};
    case 4: return {v, H - u};
    default: return {u, v};
    }
}

CGPoint ScreenMapping::viewToWindow(CGPoint p) const
{
    const float W = view_.width, H = view_.height;
    float u, v;
    switch (orientation_) {
    case 2: u = W - p.x; v = H - p.y; break;
    case 3: u = p.y; v = W - p.x; break;
    case 4: u = H - p.y; v = p.x; break;
    default: u = p.x; v = p.y; break;
    }
    return {content_.origin.x + u * scale_, content_.origin.y + v * scale_};
}

bool ScreenMapping::showsView(CGPoint p) const
{
    const CGRect& r = content_;
    return p.x >= r.origin.x && p.x <= r.origin.x + r.size.width && p.y >= r.origin.y &&
           p.y <= r.origin.y + r.size.height;
}

CGPoint ScreenMapping::clampToContent(CGPoint p) const
{
    const CGRect& r = content_;
    return {std::clamp(p.x, r.origin.x, r.origin.x + r.size.width),
            std::clamp(p.y, r.origin.y, r.origin.y + r.size.height)};
}

uint32_t PixelImage::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// ---------------------------------------------------------------------------

struct GLDisplay::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext mainContext = nullptr;
    GLContextAPI api = GLContextAPI::EGL;
    EGLDisplay eglDisplay = EGL_NO_DISPLAY;
    EGLContext eglMainContext = EGL_NO_CONTEXT;
    void* glxDisplay = nullptr;
    void* glxMainContext = nullptr;
    unsigned long serial = 0;
    int surfaceWidth = 320, surfaceHeight = 480;
    int windowWidth = 0, windowHeight = 0;
    // The size asked for at open: screenshots are made at it.
    int deviceWindowWidth = 0, deviceWindowHeight = 0;
    // The window's size (in window points) before it went full screen.
    int windowedWidth = 0, windowedHeight = 0;
    bool icon = false;
    // SDL's offscreen driver: its surface keeps its first size and shows
    // nothing, so the picture is drawn into a frame buffer of the host's own
    // at the window's size (windowFramebuffer), which tests may resize.
    bool offscreen = false;
    bool retainedBacking = false;
    std::string colorFormat = kColorFormat565;
    // The engine's name for its surface (0 until attachColorStorage()).
    GLuint surfaceFramebuffer = 0;
    bool surfaceAttached = false;
    // What binding the surface binds: 0 (the window's own), or offscreen the
    // host's frame buffer with its colour and depth storage.
    GLuint windowFramebuffer = 0;
    GLuint offscreenColor = 0, offscreenDepth = 0;
    // The engine attached a depth buffer to its surface.
    bool surfaceDepth = false;
    int offscreenWidth = 0, offscreenHeight = 0;
    GLenum colorFormatGranted = 0;   // GL_RGB565_OES or GL_RGBA8_OES
    bool npot = false;
    long presented = 0;
    // Frames left on which present() asks for the drawable's size: after a
    // size event the window system may give the surface its size a few
    // frames later. In between the size is the one the last event left.
    int sizeChecks = 0;
    int red = 0, green = 0, blue = 0, depth = 0;
    // The orientation and window size the surface state was last turned for.
    int appliedOrientation = 0, appliedWidth = 0, appliedHeight = 0;

    ScreenMapping currentMapping() const;
    // Offscreen: (re)makes the host's frame buffer at the window's size.
    void prepareWindowFramebuffer();
    // Gives GL the surface state for what is bound (see setSurfaceViewport).
    void applySurfaceState();
    bool mappingChanged() const;
    // Host drawing into the bound window frame buffer of w x h pixels, in the
    // engine's own context: the state it sets is saved before by a
    // PresentState and given back after.
    void prepareHostDrawing(int w, int h);
    void clearBars(const ScreenMapping& map, int w, int h);
    void drawOverlay(const ScreenMapping& map, int w, int h);
    void setIcon(const std::string& path);
    // The size of what present() draws into, in pixels.
    void readDrawableSize(int& w, int& h) const;

    // The host's overlay panels, painted into an image of the window's size
    // and shown through a texture of the presenting context.
    GLuint overlayTexture = 0;
    int overlayTextureWidth = 0, overlayTextureHeight = 0;
    uint64_t overlayGeneration = 0;
    int overlayWidth = 0, overlayHeight = 0;
    PixelImage overlayImage;
};

namespace {

GLDisplay::Impl* gImpl = nullptr;
// Counts the displays opened, so what outlives one can tell it from the next.
unsigned long gDisplaysOpened = 0;

// The window rectangle (GL's: origin bottom left, window pixels) where a
// surface rectangle (GL's: origin bottom left, surface pixels) shows.
void windowRect(const ScreenMapping& map, int windowHeight, int surfaceHeight, const GLint in[4], GLint out[4])
{
    const float sh = float(surfaceHeight);
    const CGPoint a = map.viewToWindow(CGPointMake(float(in[0]), sh - float(in[1])));
    const CGPoint b = map.viewToWindow(CGPointMake(float(in[0] + in[2]), sh - float(in[1] + in[3])));
    const float x0 = std::round(std::min(a.x, b.x)), x1 = std::round(std::max(a.x, b.x));
    const float y0 = std::round(std::min(a.y, b.y)), y1 = std::round(std::max(a.y, b.y));
    out[0] = GLint(x0);
    out[1] = windowHeight - GLint(y1);
    out[2] = GLint(x1 - x0);
    out[3] = GLint(y1 - y0);
}

// GL's fill rule gives a pixel whose centre lies on a quad's edge (a sprite
// placed at half a pixel) to the quad by the edge's side in the frame buffer:
// in a portrait frame buffer the left and bottom edges take such pixels and
// the right and top edges leave them. Drawn turned into the window, the
// portrait's bottom and top (a quarter turn to the right), its left and right
// (to the left) or all four (upside down) are other sides of the window, and
// their ties would go the other way: the sprite would lose a row or a column
// at one side and gain one at the other. The turned picture is moved by one
// step of the rasterizer's sub-pixel grid towards the portrait's left or
// bottom along those axes only, so no edge on a centre stays on it and each
// pixel falls on the side it falls on in the portrait frame buffer.
constexpr float kTieNudge = 1.0f / 256.0f;

// The projection followed by the orientation's quarter turn of the clip
// square: the turn that takes the portrait surface of sw x sh pixels to the
// window.
void turnedProjection(int orientation, const GLfloat p[16], int sw, int sh, GLfloat out[16])
{
    // x' = a x + b y, y' = c x + d y
    float a = 1, b = 0, c = 0, d = 1;
    // The axes (of the portrait surface) whose ties the turn reverses.
    bool tieX = false, tieY = false;
    switch (orientation) {
    case 2: a = -1; d = -1; tieX = tieY = true; break;
    case 3: a = 0; b = -1; c = 1; d = 0; tieY = true; break;
    case 4: a = 0; b = 1; c = -1; d = 0; tieX = true; break;
    default: break;
    }
    const float nx = tieX && sw > 0 ? -2.0f * kTieNudge / float(sw) : 0.0f;
    const float ny = tieY && sh > 0 ? -2.0f * kTieNudge / float(sh) : 0.0f;
    for (int col = 0; col < 4; ++col) {
        const GLfloat* m = p + col * 4;
        const float x = m[0] + nx * m[3], y = m[1] + ny * m[3];
        out[col * 4 + 0] = a * x + b * y;
        out[col * 4 + 1] = c * x + d * y;
        out[col * 4 + 2] = m[2];
        out[col * 4 + 3] = m[3];
    }
}

void loadProjection(const GLfloat m[16])
{
    GLint mode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    if (mode != GL_PROJECTION) glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(m);
    if (mode != GL_PROJECTION) glMatrixMode(static_cast<GLenum>(mode));
    std::memcpy(gSurface.loaded, m, sizeof gSurface.loaded);
    gSurface.loadedKnown = true;
}

void bindFramebufferMapped(GLenum target, GLuint framebuffer)
{
    GLDisplay::Impl* d = gImpl;
    if (!d) {
        gGL.bindFramebuffer(target, framebuffer);
        return;
    }
    const bool window = framebuffer == 0 || framebuffer == d->windowFramebuffer ||
                        (d->surfaceFramebuffer != 0 && framebuffer == d->surfaceFramebuffer);
    if (window) d->prepareWindowFramebuffer();
    gGL.bindFramebuffer(target, window ? d->windowFramebuffer : framebuffer);
    if (target != GL_FRAMEBUFFER_OES) return;
    if (window != gSurface.windowBound || (window && d->mappingChanged())) {
        gSurface.windowBound = window;
        d->applySurfaceState();
    }
}

// A deleted surface's name may come back for another frame buffer (a render
// texture's), which must then not stand for the window.
void deleteFramebuffersMapped(GLsizei n, const GLuint* framebuffers)
{
    if (GLDisplay::Impl* d = gImpl) {
        for (GLsizei i = 0; i < n; ++i)
            if (framebuffers[i] != 0 && framebuffers[i] == d->surfaceFramebuffer) d->surfaceFramebuffer = 0;
    }
    gGL.deleteFramebuffers(n, framebuffers);
}

// The window keeps its own colour and depth storage: what the engine
// attaches to its surface while it is bound goes nowhere.
void framebufferTexture2DMapped(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level)
{
    if (gImpl && gSurface.windowBound && target == GL_FRAMEBUFFER_OES) return;
    gGL.framebufferTexture2D(target, attachment, textarget, texture, level);
}

void framebufferRenderbufferMapped(GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer)
{
    if (gImpl && gSurface.windowBound && target == GL_FRAMEBUFFER_OES) {
        // A depth buffer for the surface: the window's own takes its place.
        if (attachment == GL_DEPTH_ATTACHMENT_OES && renderbuffer != 0 && !gImpl->surfaceDepth) {
            gImpl->surfaceDepth = true;
            if (gImpl->offscreen) {
                gImpl->offscreenWidth = gImpl->offscreenHeight = 0;
                gImpl->prepareWindowFramebuffer();
                gGL.bindFramebuffer(GL_FRAMEBUFFER_OES, gImpl->windowFramebuffer);
            } else if (gImpl->depth == 0) {
                CCLog("the window has no depth buffer: the engine's depth test lets everything through");
            }
        }
        return;
    }
    gGL.framebufferRenderbuffer(target, attachment, renderbuffertarget, renderbuffer);
}

void discardFramebufferMapped(GLenum target, GLsizei count, const GLenum* attachments)
{
    if (gImpl && gSurface.windowBound) return;
    gGL.discardFramebuffer(target, count, attachments);
}

}  // namespace

ScreenMapping GLDisplay::Impl::currentMapping() const
{
    return ScreenMapping(statusBarOrientation(), CGSizeMake(float(windowWidth), float(windowHeight)),
                         CGSizeMake(float(surfaceWidth), float(surfaceHeight)));
}

bool GLDisplay::Impl::mappingChanged() const
{
    return appliedOrientation != statusBarOrientation() || appliedWidth != windowWidth || appliedHeight != windowHeight;
}

void GLDisplay::Impl::prepareWindowFramebuffer()
{
    if (!offscreen) return;
    if (windowFramebuffer && offscreenWidth == windowWidth && offscreenHeight == windowHeight) return;
    if (windowWidth <= 0 || windowHeight <= 0) return;
    GLint renderbuffer = 0, framebuffer = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING_OES, &renderbuffer);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &framebuffer);
    if (!windowFramebuffer) {
        gFBO.genFramebuffers(1, &windowFramebuffer);
        gFBO.genRenderbuffers(1, &offscreenColor);
        gFBO.genRenderbuffers(1, &offscreenDepth);
    }
    gFBO.bindRenderbuffer(GL_RENDERBUFFER_OES, offscreenColor);
    gFBO.renderbufferStorage(GL_RENDERBUFFER_OES, colorFormatGranted, windowWidth, windowHeight);
    if (surfaceDepth) {
        gFBO.bindRenderbuffer(GL_RENDERBUFFER_OES, offscreenDepth);
        gFBO.renderbufferStorage(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, windowWidth, windowHeight);
    }
    gGL.bindFramebuffer(GL_FRAMEBUFFER_OES, windowFramebuffer);
    gGL.framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, offscreenColor);
    gGL.framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES,
                                surfaceDepth ? offscreenDepth : 0);
    offscreenWidth = windowWidth;
    offscreenHeight = windowHeight;
    gFBO.bindRenderbuffer(GL_RENDERBUFFER_OES, static_cast<GLuint>(renderbuffer));
    // The old binding's name is kept by whoever calls: a resized frame buffer
    // under the same name stays bound.
    gGL.bindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(framebuffer));
}

void GLDisplay::Impl::applySurfaceState()
{
    GLint viewport[4], scissor[4];
    GLfloat projection[16];
    float pointScale = 1.0f;
    if (gSurface.windowBound) {
        const ScreenMapping map = currentMapping();
        windowRect(map, windowHeight, surfaceHeight, gSurface.viewport, viewport);
        windowRect(map, windowHeight, surfaceHeight, gSurface.scissor, scissor);
        turnedProjection(map.orientation(), gSurface.projection, surfaceWidth, surfaceHeight, projection);
        pointScale = map.scale();
        appliedOrientation = statusBarOrientation();
        appliedWidth = windowWidth;
        appliedHeight = windowHeight;
    } else {
        std::memcpy(viewport, gSurface.viewport, sizeof viewport);
        std::memcpy(scissor, gSurface.scissor, sizeof scissor);
        std::memcpy(projection, gSurface.projection, sizeof projection);
    }
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
    loadProjection(projection);
    // Point sizes are in pixels: in a window that shows the surface larger,
    // points (particles drawn as point sprites) grow with it.
    if (pointScale != gSurface.pointScale) {
        const GLfloat attenuation[3] = {1.0f / (pointScale * pointScale), 0, 0};
        glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, attenuation);
        gSurface.pointScale = pointScale;
    }
}

namespace {
// The surface's rectangle kept as the engine gave it, and set on GL as the
// window sees it once the engine draws into the window.
void setSurfaceRect(GLint (&kept)[4], void (*set)(GLint, GLint, GLsizei, GLsizei), GLint x, GLint y, GLsizei width,
                    GLsizei height)
{
    if (!gImpl) {
        set(x, y, width, height);
        return;
    }
    const GLint in[4] = {x, y, width, height};
    std::memcpy(kept, in, sizeof in);
    if (!gSurface.windowBound) {
        set(x, y, width, height);
        return;
    }
    GLint out[4];
    windowRect(gImpl->currentMapping(), gImpl->windowHeight, gImpl->surfaceHeight, in, out);
    set(out[0], out[1], out[2], out[3]);
}
}  // namespace

void setSurfaceViewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    setSurfaceRect(gSurface.viewport, glViewport, x, y, width, height);
}

void setSurfaceScissor(GLint x, GLint y, GLsizei width, GLsizei height)
{
    setSurfaceRect(gSurface.scissor, glScissor, x, y, width, height);
}

void surfaceProjectionChanged()
{
    if (!gImpl) return;
    GLfloat now[16];
    glGetFloatv(GL_PROJECTION_MATRIX, now);
    // Unchanged since the host loaded it (a custom projection that left it alone).
    if (gSurface.loadedKnown && std::memcmp(now, gSurface.loaded, sizeof now) == 0) return;
    std::memcpy(gSurface.projection, now, sizeof now);
    if (!gSurface.windowBound) {
        std::memcpy(gSurface.loaded, now, sizeof now);
        gSurface.loadedKnown = true;
        return;
    }
    GLfloat turned[16];
    turnedProjection(gImpl->currentMapping().orientation(), now, gImpl->surfaceWidth, gImpl->surfaceHeight, turned);
    loadProjection(turned);
}

void surfaceViewport(GLint out[4])
{
    if (gImpl) std::memcpy(out, gSurface.viewport, sizeof gSurface.viewport);
    else glGetIntegerv(GL_VIEWPORT, out);
}

void surfaceScissor(GLint out[4])
{
    if (gImpl) std::memcpy(out, gSurface.scissor, sizeof gSurface.scissor);
    else glGetIntegerv(GL_SCISSOR_BOX, out);
}

void surfaceProjection(GLfloat out[16])
{
    if (gImpl) std::memcpy(out, gSurface.projection, sizeof gSurface.projection);
    else glGetFloatv(GL_PROJECTION_MATRIX, out);
}

bool surfaceBound() { return gImpl && gSurface.windowBound; }

void surfaceMappingChanged()
{
    if (gImpl && gSurface.windowBound && gImpl->mappingChanged()) gImpl->applySurfaceState();
}

GLDisplay::GLDisplay() : impl_(std::make_unique<Impl>()) {}

GLDisplay::~GLDisplay() = default;

GLDisplay* GLDisplay::shared() { return gDisplay; }

GLContextAPI chooseContextAPI(const char* videoDriver, bool glxMakesES, const char* requested)
{
    if (requested && std::strcmp(requested, "egl") == 0) return GLContextAPI::EGL;
    const bool x11 = videoDriver && std::strcmp(videoDriver, "x11") == 0;
    return x11 && glxMakesES ? GLContextAPI::GLX : GLContextAPI::EGL;
}

bool GLDisplay::displayAvailable()
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && *driver) return true;
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wl && *wl);
}

bool GLDisplay::open(const DisplayOptions& options, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        close();
        return false;
    };
    if (gDisplay) return fail("the display is already open");
    int sw = 0, sh = 0;
    if (!surfaceSizeForWindow(options.windowWidth, options.windowHeight, sw, sh))
        return fail(stringWithFormat("unsupported window size %dx%d: use 480x320, 960x640 or 1024x768",
                                     options.windowWidth, options.windowHeight));
    if (options.headless) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The click that gives the window the focus is a click, as in other
    // desktop programs: SDL drops it by default, and with two games on one
    // screen every switch between them cost a click that did nothing. Set
    // before the window is made, which reads it.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (!displayAvailable()) return fail("no display to open a window on");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return fail(std::string("cannot start the video system: ") + SDL_GetError());

    gDisplay = new GLDisplay();
    Impl& d = *gDisplay->impl_;
    d.serial = ++gDisplaysOpened;
    d.surfaceWidth = sw;
    d.surfaceHeight = sh;

    const char* videoDriver = SDL_GetCurrentVideoDriver();
    const bool offscreenDriver = videoDriver && std::strcmp(videoDriver, "offscreen") == 0;
    const char* requested = std::getenv("SKARVEL_GL_API");
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    auto setESProfile = [] {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    };
    // SDL chooses the window's visual and loads GLX or EGL as the window
    // opens, and it makes GL ES 1.x contexts only through EGL: for GLX the
    // window opens with the desktop profile asked for, and the context is
    // asked for in the ES 1.1 profile after (SDL passes the profile on to GLX).
    auto openWindow = [&](GLContextAPI api) {
        SDL_GL_ResetAttributes();
        // Through EGL under X11 too, when EGL is chosen (the worker context
        // shares with the main one through the same API).
        SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, api == GLContextAPI::EGL ? "1" : "0");
        if (api == GLContextAPI::EGL) setESProfile();
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 6);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
        // The engine draws into the window, whose depth buffer is the
        // surface's. The game's renderer attaches a 16-bit one and draws its
        // layers by their depth, so a real window is opened with one: it
        // cannot be added later. Offscreen the host's frame buffer takes one
        // when the engine attaches one.
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        d.window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    options.windowWidth, options.windowHeight, flags);
        return d.window != nullptr;
    };
    auto createContext = [&] {
        setESProfile();
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
        d.mainContext = SDL_GL_CreateContext(d.window);
        return d.mainContext != nullptr;
    };
    auto closeWindow = [&] {
        SDL_DestroyWindow(d.window);
        d.window = nullptr;
    };
    // GLX is tried where the rule would take it; whether the X display makes
    // ES contexts through GLX is known once a window is open on it.
    d.api = chooseContextAPI(videoDriver, true, requested);
    if (!openWindow(d.api) && d.api == GLContextAPI::GLX) {
        CCLog("no window through GLX (%s): using EGL", SDL_GetError());
        d.api = GLContextAPI::EGL;
        openWindow(d.api);
    }
    if (!d.window) return fail(std::string("cannot open the window: ") + SDL_GetError());
    if (d.api == GLContextAPI::GLX) {
        d.api = chooseContextAPI(videoDriver, glx::offersESContexts(d.window), requested);
        if (d.api != GLContextAPI::GLX) CCLog("the X display's GLX makes no GL ES contexts: using EGL");
        else if (!createContext()) CCLog("no GL ES 1.1 context through GLX (%s): using EGL", SDL_GetError());
        if (!d.mainContext) {
            closeWindow();
            d.api = GLContextAPI::EGL;
            if (!openWindow(d.api)) return fail(std::string("cannot open the window: ") + SDL_GetError());
        }
    }
    if (!d.mainContext && !createContext())
        return fail(std::string("cannot create a GL ES 1.1 context: ") + SDL_GetError());
    if (d.api == GLContextAPI::EGL) {
        d.eglDisplay = eglGetCurrentDisplay();
        d.eglMainContext = eglGetCurrentContext();
    } else {
        d.glxDisplay = glx::currentDisplay();
        d.glxMainContext = glx::currentContext();
    }
    d.deviceWindowWidth = d.windowedWidth = options.windowWidth;
    d.deviceWindowHeight = d.windowedHeight = options.windowHeight;
    if (!options.iconPath.empty()) d.setIcon(options.iconPath);
    d.offscreen = offscreenDriver;

    SDL_GL_SetSwapInterval(0);

    pinGLDriver();
    fetchFramebufferFunctions();
    if (!gFBO.genFramebuffers || !gFBO.framebufferTexture2D || !gFBO.checkFramebufferStatus)
        return fail("the GL offers no frame-buffer objects (GL_OES_framebuffer_object)");
    d.npot = hasExtension("GL_OES_texture_npot") || hasExtension("GL_ARB_texture_non_power_of_two") ||
             hasExtension("GL_IMG_texture_npot");
    SDL_GL_GetAttribute(SDL_GL_RED_SIZE, &d.red);
    SDL_GL_GetAttribute(SDL_GL_GREEN_SIZE, &d.green);
    SDL_GL_GetAttribute(SDL_GL_BLUE_SIZE, &d.blue);
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &d.depth);
    d.readDrawableSize(d.windowWidth, d.windowHeight);
    d.sizeChecks = kSizeCheckFrames;
    {
        // The window's own format; offscreen, the host's frame buffer takes
        // the format the engine asks for, as the device's surface would.
        GLint green = 0;
        glGetIntegerv(GL_GREEN_BITS, &green);
        d.colorFormatGranted = green == 6 ? GLenum(GL_RGB565_OES) : GLenum(GL_RGBA8_OES);
        if (d.offscreen) d.colorFormatGranted = GL_RGB565_OES;
    }

    // The surface is the window from the start: its state is the whole
    // portrait surface with no projection yet.
    gImpl = &d;
    gSurface = SurfaceState{};
    const GLint whole[4] = {0, 0, sw, sh};
    std::memcpy(gSurface.viewport, whole, sizeof whole);
    std::memcpy(gSurface.scissor, whole, sizeof whole);
    d.prepareWindowFramebuffer();
    gGL.bindFramebuffer(GL_FRAMEBUFFER_OES, d.windowFramebuffer);
    gSurface.windowBound = true;
    d.applySurfaceState();

    setScreenSize(CGSizeMake(static_cast<float>(sw), static_cast<float>(sh)));
    installEventSource();
    NotificationCenter::shared().post(kLayoutNotification);
    return true;
}

void GLDisplay::close()
{
    GLDisplay* display = gDisplay;
    if (!display) {
        return;
    }
    removeEventSource();
    Impl& d = *display->impl_;
    if (d.mainContext) {
        SDL_GL_MakeCurrent(d.window, d.mainContext);
        if (d.windowFramebuffer && gFBO.deleteFramebuffers) {
            gGL.bindFramebuffer(GL_FRAMEBUFFER_OES, 0);
            gFBO.deleteFramebuffers(1, &d.windowFramebuffer);
            gFBO.deleteRenderbuffers(1, &d.offscreenColor);
            gFBO.deleteRenderbuffers(1, &d.offscreenDepth);
        }
        if (d.overlayTexture) glDeleteTextures(1, &d.overlayTexture);
    }
    gImpl = nullptr;
    gSurface = SurfaceState{};
    SDL_GL_MakeCurrent(d.window, nullptr);
    if (d.mainContext) SDL_GL_DeleteContext(d.mainContext);
    if (d.window) SDL_DestroyWindow(d.window);
    gDisplay = nullptr;
    delete display;
    gFBO = GLFramebufferFunctions{};
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    SDL_Quit();
}

bool GLDisplay::makeMainContextCurrent() { return SDL_GL_MakeCurrent(impl_->window, impl_->mainContext) == 0; }

int GLDisplay::surfaceWidth() const { return impl_->surfaceWidth; }
int GLDisplay::surfaceHeight() const { return impl_->surfaceHeight; }

void GLDisplay::setDrawableProperties(bool retainedBacking, const std::string& colorFormat)
{
    // A window keeps its own format; offscreen the host's frame buffer is
    // made again in the format asked for.
    Impl& d = *impl_;
    d.retainedBacking = retainedBacking;
    d.colorFormat = colorFormat;
    const GLenum format = colorFormat == kColorFormat565 ? GLenum(GL_RGB565_OES) : GLenum(GL_RGBA8_OES);
    if (d.offscreen && format != d.colorFormatGranted) {
        d.colorFormatGranted = format;
        d.offscreenWidth = d.offscreenHeight = 0;
        if (gSurface.windowBound) gFBO.bindFramebuffer(GL_FRAMEBUFFER_OES, d.windowFramebuffer);
    }
}

bool GLDisplay::retainedBacking() const { return impl_->retainedBacking; }
GLenum GLDisplay::surfaceColorFormat() const { return impl_->colorFormatGranted; }

bool GLDisplay::attachColorStorage()
{
    Impl& d = *impl_;
    // The frame buffer bound now becomes the surface, unless it already
    // stands for the window.
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
    if (bound != 0 && GLuint(bound) != d.windowFramebuffer) d.surfaceFramebuffer = GLuint(bound);
    d.surfaceAttached = true;
    gFBO.bindFramebuffer(GL_FRAMEBUFFER_OES, d.windowFramebuffer);
    return gFBO.checkFramebufferStatus(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES;
}

int GLDisplay::windowWidth() const { return impl_->windowWidth; }
int GLDisplay::windowHeight() const { return impl_->windowHeight; }
long GLDisplay::presentedFrames() const { return impl_->presented; }

CGPoint GLDisplay::pixelsForWindowPoint(CGPoint point) const
{
    // Both of SDL's sizes: their ratio is the screen's density.
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(impl_->window, &w, &h);
    SDL_GL_GetDrawableSize(impl_->window, &pw, &ph);
    if (w <= 0 || h <= 0 || pw <= 0 || ph <= 0) return point;
    return {point.x * float(pw) / float(w), point.y * float(ph) / float(h)};
}

void GLDisplay::Impl::readDrawableSize(int& w, int& h) const
{
    SDL_GL_GetDrawableSize(window, &w, &h);
    // The offscreen driver's surface keeps its first size and shows nothing:
    // there the size SDL was given stands (tests resize the window so).
    if (offscreen) return;
    // Elsewhere the surface knows its real size. The two differ under X with
    // no window manager, where SDL counts a full-screen request as done
    // though nobody carries it out.
    if (api == GLContextAPI::GLX) {
        int gw = 0, gh = 0;
        if (glx::currentDrawableSize(gw, gh)) {
            w = gw;
            h = gh;
        }
        return;
    }
    EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    EGLint ew = 0, eh = 0;
    if (eglDisplay == EGL_NO_DISPLAY || surface == EGL_NO_SURFACE) return;
    if (eglQuerySurface(eglDisplay, surface, EGL_WIDTH, &ew) && eglQuerySurface(eglDisplay, surface, EGL_HEIGHT, &eh) &&
        ew > 0 && eh > 0) {
        w = ew;
        h = eh;
    }
}

ScreenMapping GLDisplay::mapping() const
{
    return ScreenMapping(statusBarOrientation(),
                         CGSizeMake(static_cast<float>(impl_->windowWidth), static_cast<float>(impl_->windowHeight)),
                         CGSizeMake(static_cast<float>(impl_->surfaceWidth), static_cast<float>(impl_->surfaceHeight)));
}

void GLDisplay::Impl::prepareHostDrawing(int w, int h)
{
    glViewport(0, 0, w, h);
    for (GLenum cap : kPresentOff) glDisable(cap);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1, 1, 1, 1);
    glEnable(GL_TEXTURE_2D);
}

void GLDisplay::Impl::clearBars(const ScreenMapping& map, int w, int h)
{
    // The picture's window rectangle, as the engine's whole-surface viewport gets it.
    const GLint whole[4] = {0, 0, surfaceWidth, surfaceHeight};
    GLint r[4];
    windowRect(map, h, surfaceHeight, whole, r);
    const GLint bars[4][4] = {
        {0, 0, r[0], h},                                   // left
        {r[0] + r[2], 0, w - (r[0] + r[2]), h},            // right
        {r[0], 0, r[2], r[1]},                             // bottom
        {r[0], r[1] + r[3], r[2], h - (r[1] + r[3])},      // top
    };
    glClearColor(0, 0, 0, 1);
    glEnable(GL_SCISSOR_TEST);
    for (const auto& bar : bars) {
        if (bar[2] <= 0 || bar[3] <= 0) continue;
        glScissor(bar[0], bar[1], bar[2], bar[3]);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
}

void GLDisplay::Impl::drawOverlay(const ScreenMapping& map, int w, int h)
{
    if (Overlay::panelCount() == 0) return;
    if (Overlay::generation() != overlayGeneration || overlayWidth != w || overlayHeight != h) {
        if (!Overlay::compose(overlayImage, w, h, map.scale())) return;
        overlayGeneration = Overlay::generation();
        overlayWidth = w;
        overlayHeight = h;
        if (!overlayTexture) glGenTextures(1, &overlayTexture);
        glBindTexture(GL_TEXTURE_2D, overlayTexture);
        const int tw = npot ? w : nextPowerOfTwo(w);
        const int th = npot ? h : nextPowerOfTwo(h);
        if (tw != overlayTextureWidth || th != overlayTextureHeight) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, tw, th, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            overlayTextureWidth = tw;
            overlayTextureHeight = th;
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, overlayImage.rgba.data());
    }
    glBindTexture(GL_TEXTURE_2D, overlayTexture);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The image's rows are top first: its row 0 goes to the window's top.
    const float s = float(w) / float(overlayTextureWidth);
    const float t = float(h) / float(overlayTextureHeight);
    const GLfloat vertices[8] = {-1, 1, -1, -1, 1, 1, 1, -1};
    const GLfloat coords[8] = {0, 0, 0, t, s, 0, s, t};
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, coords);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisable(GL_BLEND);
}

bool GLDisplay::present()
{
    Impl& d = *impl_;
    // After a size event, a surface that takes its new size only some frames
    // later (the window system resizes it between frames) is laid out again
    // then. Otherwise the size is the one the window's events gave: asking
    // the window system every frame would wait for its answer every frame.
    if (d.sizeChecks > 0) {
        --d.sizeChecks;
        int w = 0, h = 0;
        d.readDrawableSize(w, h);
        if (w != d.windowWidth || h != d.windowHeight) {
            d.windowWidth = w;
            d.windowHeight = h;
            NotificationCenter::shared().post(kLayoutNotification);
            if (Window* window = Window::mainWindow()) window->setNeedsLayoutRecursively();
        }
    }
    // The engine drew straight into the window: what is left is the bars
    // beside the picture, where it may have cleared, and the overlay.
    const ScreenMapping map = d.currentMapping();
    const CGRect r = map.contentRect();
    const int w = d.windowWidth, h = d.windowHeight;
    const bool covered =
        r.origin.x <= 0 && r.origin.y <= 0 && r.origin.x + r.size.width >= float(w) && r.origin.y + r.size.height >= float(h);
    if (!covered || Overlay::panelCount() > 0) {
        PresentState saved;
        d.prepareWindowFramebuffer();
        gGL.bindFramebuffer(GL_FRAMEBUFFER_OES, d.windowFramebuffer);
        d.prepareHostDrawing(w, h);
        if (!covered) d.clearBars(map, w, h);
        d.drawOverlay(map, w, h);
    }
    // Offscreen nothing is shown: the picture stays in the host's frame
    // buffer. A swap hands the frame to the renderer; without one its
    // commands would pile up frame after frame until something waits on them.
    if (!d.offscreen) SDL_GL_SwapWindow(d.window);
    else glFlush();
    ++d.presented;
    // A turn or a size that changed since the frame was drawn holds from the next one.
    if (gSurface.windowBound && d.mappingChanged()) {
        d.prepareWindowFramebuffer();
        gGL.bindFramebuffer(GL_FRAMEBUFFER_OES, d.windowFramebuffer);
        d.applySurfaceState();
    }
    return d.surfaceAttached;
}

bool GLDisplay::readWindow(PixelImage& out)
{
    Impl& d = *impl_;
    PresentState saved;
    gGL.bindFramebuffer(GL_FRAMEBUFFER_OES, d.windowFramebuffer);
    // Offscreen, a window resized since the last frame reads as its old size.
    out.width = d.offscreen && d.offscreenWidth > 0 ? d.offscreenWidth : d.windowWidth;
    out.height = d.offscreen && d.offscreenHeight > 0 ? d.offscreenHeight : d.windowHeight;
    out.rgba.assign(static_cast<std::size_t>(out.width) * out.height * 4, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, out.width, out.height, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
    const bool ok = glGetError() == GL_NO_ERROR;
    flipRows(out);
    return ok;
}

namespace {

// Samples `window` (as `shown` maps the view into it) at the centre of each
// pixel of a `w` x `h` picture that `wanted` maps the view into; black where
// `wanted` shows no view.
void resample(const PixelImage& window, const ScreenMapping& shown, const ScreenMapping* wanted, int w, int h,
              float surfaceWidth, float surfaceHeight, PixelImage& out)
{
    out.width = w;
    out.height = h;
    out.rgba.assign(static_cast<std::size_t>(w) * h * 4, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* to = out.rgba.data() + (static_cast<std::size_t>(y) * w + x) * 4;
            const CGPoint centre = CGPointMake(float(x) + 0.5f, float(y) + 0.5f);
            CGPoint view = centre;
            if (wanted) {
                if (!wanted->showsView(centre)) {
                    to[3] = 255;
                    continue;
                }
                view = wanted->windowToView(centre);
            }
            view.x = std::clamp(view.x, 0.0f, surfaceWidth);
            view.y = std::clamp(view.y, 0.0f, surfaceHeight);
            const CGPoint p = shown.viewToWindow(view);
            const int wx = std::clamp(int(std::floor(p.x)), 0, window.width - 1);
            const int wy = std::clamp(int(std::floor(p.y)), 0, window.height - 1);
            std::memcpy(to, window.rgba.data() + (static_cast<std::size_t>(wy) * window.width + wx) * 4, 4);
        }
    }
}

}  // namespace

bool GLDisplay::readSurface(PixelImage& out)
{
    Impl& d = *impl_;
    if (!d.surfaceAttached) return false;
    PixelImage window;
    if (!readWindow(window)) return false;
    const ScreenMapping shown(statusBarOrientation(), CGSizeMake(float(window.width), float(window.height)),
                              CGSizeMake(float(d.surfaceWidth), float(d.surfaceHeight)));
    resample(window, shown, nullptr, d.surfaceWidth, d.surfaceHeight, float(d.surfaceWidth), float(d.surfaceHeight),
             out);
    return true;
}

bool GLDisplay::readDeviceWindow(PixelImage& out)
{
    Impl& d = *impl_;
    PixelImage window;
    if (!readWindow(window)) return false;
    const int w = d.deviceWindowWidth, h = d.deviceWindowHeight;
    if (window.width == w && window.height == h) {
        out = std::move(window);
        return true;
    }
    const CGSize surface = CGSizeMake(float(d.surfaceWidth), float(d.surfaceHeight));
    const ScreenMapping shown(statusBarOrientation(), CGSizeMake(float(window.width), float(window.height)), surface);
    const ScreenMapping wanted(statusBarOrientation(), CGSizeMake(float(w), float(h)), surface);
    resample(window, shown, &wanted, w, h, surface.width, surface.height, out);
    return true;
}

bool GLDisplay::screenshot(const std::string& path)
{
    PixelImage image;
    if (!readDeviceWindow(image)) return false;
    return writePNG(path, image);
}

int GLDisplay::deviceWindowWidth() const { return impl_->deviceWindowWidth; }
int GLDisplay::deviceWindowHeight() const { return impl_->deviceWindowHeight; }
bool GLDisplay::hasIcon() const { return impl_->icon; }

bool GLDisplay::isFullscreen() const
{
    return (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

bool GLDisplay::setFullscreen(bool on)
{
    Impl& d = *impl_;
    if (on == isFullscreen()) return true;
    if (on) SDL_GetWindowSize(d.window, &d.windowedWidth, &d.windowedHeight);
    if (SDL_SetWindowFullscreen(d.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        CCLog("cannot %s full screen: %s", on ? "go" : "leave", SDL_GetError());
        return false;
    }
    // Not every video driver gives the window its earlier size back.
    if (!on) SDL_SetWindowSize(d.window, d.windowedWidth, d.windowedHeight);
    // The picture follows at once; the size events that come later lay it
    // out again at whatever size the window manager settles on.
    windowSizeChanged();
    return true;
}

void GLDisplay::Impl::setIcon(const std::string& path)
{
    std::optional<Image> image = decodeImageFile(path);
    if (!image) {
        CCLog("the window has no icon: cannot read %s", path.c_str());
        return;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(image->rgba.data(), image->width, image->height, 32,
                                                              image->width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        CCLog("the window has no icon: %s", SDL_GetError());
        return;
    }
    // SDL copies the pixels.
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
    icon = true;
}

void GLDisplay::windowSizeChanged()
{
    impl_->readDrawableSize(impl_->windowWidth, impl_->windowHeight);
    if (gSurface.windowBound) {
        impl_->prepareWindowFramebuffer();
        gGL.bindFramebuffer(GL_FRAMEBUFFER_OES, impl_->windowFramebuffer);
        impl_->applySurfaceState();
    }
    impl_->sizeChecks = kSizeCheckFrames;
    NotificationCenter::shared().post(kLayoutNotification);
    if (Window* window = Window::mainWindow()) window->setNeedsLayoutRecursively();
}

GLContextAPI GLDisplay::contextAPI() const { return impl_->api; }
int GLDisplay::redBits() const { return impl_->red; }
int GLDisplay::greenBits() const { return impl_->green; }
int GLDisplay::blueBits() const { return impl_->blue; }
int GLDisplay::depthBits() const { return impl_->depth; }

// ---------------------------------------------------------------------------

WorkerGLContext::WorkerGLContext()
{
    GLDisplay* display = GLDisplay::shared();
    if (!display) return;
    if (display->impl_->api == GLContextAPI::GLX) {
        display_ = display->impl_->glxDisplay;
        context_ = glx::createSharedContext(display_, display->impl_->glxMainContext);
        glx_ = true;
        displaySerial_ = display->impl_->serial;
        return;
    }
    EGLDisplay dpy = display->impl_->eglDisplay;
    EGLContext shareWith = display->impl_->eglMainContext;
    if (dpy == EGL_NO_DISPLAY || shareWith == EGL_NO_CONTEXT) return;
    // The same configuration as the main context, so the two can share.
    EGLint configId = 0;
    if (!eglQueryContext(dpy, shareWith, EGL_CONFIG_ID, &configId)) return;
    const EGLint want[] = {EGL_CONFIG_ID, configId, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(dpy, want, &config, 1, &count) || count < 1) return;
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
    EGLContext context = eglCreateContext(dpy, config, shareWith, attributes);
    if (context == EGL_NO_CONTEXT) return;
    context_ = context;
    display_ = dpy;
}

WorkerGLContext::~WorkerGLContext()
{
    if (!context_) return;
    if (glx_) {
        if (glx::currentContext() == context_) clearCurrent();
        // Its X connection closes with the display, and the context with it.
        GLDisplay* display = GLDisplay::shared();
        if (display && display->impl_->serial == displaySerial_) glx::destroyContext(display_, context_);
        return;
    }
    if (eglGetCurrentContext() == static_cast<EGLContext>(context_)) clearCurrent();
    eglDestroyContext(static_cast<EGLDisplay>(display_), static_cast<EGLContext>(context_));
}

bool WorkerGLContext::isValid() const { return context_ != nullptr; }

bool WorkerGLContext::makeCurrent()
{
    if (!context_) return false;
    if (glx_) return glx::makeCurrentWithoutDrawable(display_, context_);
    eglBindAPI(EGL_OPENGL_ES_API);
    return eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE,
                          static_cast<EGLContext>(context_)) == EGL_TRUE;
}

void WorkerGLContext::clearCurrent()
{
    if (!context_) return;
    if (glx_) {
        glx::makeCurrentWithoutDrawable(display_, nullptr);
        return;
    }
    eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    // Let the thread's EGL state go with it.
    eglReleaseThread();
}

// ---------------------------------------------------------------------------

bool writePNG(const std::string& path, const PixelImage& image)
{
    // What a window shows is opaque: the PNG is RGB.
    Image out;
    out.width = image.width;
    out.height = image.height;
    out.rgba = image.rgba;
    out.hasAlpha = false;
    return writePNGFile(out, path);
}

}  // namespace host
