#include "HostGL.h"

#include "HostDevice.h"
#include "HostEvents.h"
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

const char* const kColorFormat565 = "EAGLColorFormat565";

template <typename T>
void fetch(T& slot, const char* name)
{
    slot = reinterpret_cast<T>(glProcAddress(name));
}

void fetchFramebufferFunctions()
{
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
    if (ext && std::strstr(ext, "GL_EXT_discard_framebuffer"))
        fetch(gFBO.discardFramebuffer, "glDiscardFramebufferEXT");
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
        gFBO.bindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(framebuffer_));
        glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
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
    EGLDisplay eglDisplay = EGL_NO_DISPLAY;
    EGLContext eglMainContext = EGL_NO_CONTEXT;
    int surfaceWidth = 320, surfaceHeight = 480;
    int textureWidth = 0, textureHeight = 0;
    int windowWidth = 0, windowHeight = 0;
    // The size asked for at open: screenshots are made at it.
    int deviceWindowWidth = 0, deviceWindowHeight = 0;
    // The window's size (in window points) before it went full screen.
    int windowedWidth = 0, windowedHeight = 0;
    bool icon = false;
    // SDL's offscreen driver: its surface keeps its first size.
    bool offscreen = false;
    bool retainedBacking = false;
    std::string colorFormat = kColorFormat565;
    GLuint texture = 0;
    GLenum textureFormat = 0;   // GL_RGB565_OES or GL_RGBA8_OES
    GLuint readFramebuffer = 0; // for reading the surface and drawing screenshots
    bool npot = false;
    long presented = 0;
    // Frames left on which present() asks for the drawable's size: after a
    // size event the window system may give the surface its size a few
    // frames later. In between the size is the one the last event left.
    int sizeChecks = 0;
    // The surface texture's filter, set only when it changes (0: not known).
    GLint surfaceFilter = 0;
    int red = 0, green = 0, blue = 0, depth = 0;

    // Draws the turned picture into the bound frame buffer, of w x h pixels,
    // in the engine's own context: the state it sets is saved before by a
    // PresentState and given back after.
    void drawTurned(int w, int h);
    void drawSurface(const ScreenMapping& map, int w, int h);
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

GLDisplay::GLDisplay() : impl_(std::make_unique<Impl>()) {}

GLDisplay::~GLDisplay() = default;

GLDisplay* GLDisplay::shared() { return gDisplay; }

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
    // EGL under X11 too, so the worker context can share with the main one.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (!displayAvailable()) return fail("no display to open a window on");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return fail(std::string("cannot start the video system: ") + SDL_GetError());

    gDisplay = new GLDisplay();
    Impl& d = *gDisplay->impl_;
    d.surfaceWidth = sw;
    d.surfaceHeight = sh;

    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 6);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    d.window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                options.windowWidth, options.windowHeight, flags);
    if (!d.window) return fail(std::string("cannot open the window: ") + SDL_GetError());
    d.deviceWindowWidth = d.windowedWidth = options.windowWidth;
    d.deviceWindowHeight = d.windowedHeight = options.windowHeight;
    if (!options.iconPath.empty()) d.setIcon(options.iconPath);

    const char* driver = SDL_GetCurrentVideoDriver();
    d.offscreen = driver && std::strcmp(driver, "offscreen") == 0;

    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    d.mainContext = SDL_GL_CreateContext(d.window);
    if (!d.mainContext) return fail(std::string("cannot create a GL ES 1.1 context: ") + SDL_GetError());
    d.eglDisplay = eglGetCurrentDisplay();
    d.eglMainContext = eglGetCurrentContext();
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
        if (d.readFramebuffer && gFBO.deleteFramebuffers) gFBO.deleteFramebuffers(1, &d.readFramebuffer);
        if (d.overlayTexture) glDeleteTextures(1, &d.overlayTexture);
        if (d.texture) glDeleteTextures(1, &d.texture);
    }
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
    // The surface is a texture, so its contents survive a present either way.
    impl_->retainedBacking = retainedBacking;
    impl_->colorFormat = colorFormat;
}

bool GLDisplay::retainedBacking() const { return impl_->retainedBacking; }
GLuint GLDisplay::surfaceTexture() const { return impl_->texture; }
GLenum GLDisplay::surfaceColorFormat() const { return impl_->textureFormat; }

bool GLDisplay::attachColorStorage()
{
    Impl& d = *impl_;
    // Called on the main context by the engine's renderer: leave its texture
    // binding as it was.
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    auto makeTexture = [&](bool rgb565) {
        if (!d.texture) glGenTextures(1, &d.texture);
        d.textureWidth = d.npot ? d.surfaceWidth : nextPowerOfTwo(d.surfaceWidth);
        d.textureHeight = d.npot ? d.surfaceHeight : nextPowerOfTwo(d.surfaceHeight);
        glBindTexture(GL_TEXTURE_2D, d.texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        d.surfaceFilter = GL_NEAREST;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if (rgb565)
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, d.textureWidth, d.textureHeight, 0, GL_RGB,
                         GL_UNSIGNED_SHORT_5_6_5, nullptr);
        else
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, d.textureWidth, d.textureHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         nullptr);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
        d.textureFormat = rgb565 ? GL_RGB565_OES : GL_RGBA8_OES;
        gFBO.framebufferTexture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, d.texture, 0);
        return gFBO.checkFramebufferStatus(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES;
    };
    const bool want565 = d.colorFormat == kColorFormat565;
    if (d.texture && d.textureFormat == (want565 ? GLenum(GL_RGB565_OES) : GLenum(GL_RGBA8_OES))) {
        gFBO.framebufferTexture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, d.texture, 0);
        return gFBO.checkFramebufferStatus(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES;
    }
    if (makeTexture(want565)) return true;
    // Accept what the GL grants: RGBA8 when 565 cannot be drawn into.
    return want565 && makeTexture(false);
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

void GLDisplay::Impl::drawTurned(int w, int h)
{
    // Only this context ever draws here, so its state is ours to set.
    const ScreenMapping map(statusBarOrientation(), CGSizeMake(float(w), float(h)),
                            CGSizeMake(float(surfaceWidth), float(surfaceHeight)));
    glViewport(0, 0, w, h);
    for (GLenum cap : kPresentOff) glDisable(cap);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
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
    // The bars: a target the surface covers whole is all drawn over.
    const CGRect r = map.contentRect();
    const bool covered =
        r.origin.x <= 0 && r.origin.y <= 0 && r.origin.x + r.size.width >= float(w) && r.origin.y + r.size.height >= float(h);
    if (!texture || !covered) glClear(GL_COLOR_BUFFER_BIT);
    if (texture) drawSurface(map, w, h);
    drawOverlay(map, w, h);
}

void GLDisplay::Impl::drawSurface(const ScreenMapping& map, int w, int h)
{
    const CGRect r = map.contentRect();
    glBindTexture(GL_TEXTURE_2D, texture);
    // Whole pixels when the surface is shown at a whole-number scale (1:1, or
    // twice its size in the 960x640 window), smooth otherwise.
    const bool whole = std::fabs(map.scale() - std::round(map.scale())) < 1e-4f;
    const GLint filter = whole ? GL_NEAREST : GL_LINEAR;
    if (filter != surfaceFilter) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        surfaceFilter = filter;
    }
    // Corners in strip order: top left, bottom left, top right, bottom right.
    const CGPoint corners[4] = {{r.origin.x, r.origin.y},
                                {r.origin.x, r.origin.y + r.size.height},
                                {r.origin.x + r.size.width, r.origin.y},
                                {r.origin.x + r.size.width, r.origin.y + r.size.height}};
    GLfloat vertices[8], coords[8];
    for (int i = 0; i < 4; ++i) {
        vertices[2 * i] = corners[i].x / float(w) * 2 - 1;
        vertices[2 * i + 1] = 1 - corners[i].y / float(h) * 2;
        const CGPoint v = map.windowToView(corners[i]);
        coords[2 * i] = v.x / float(textureWidth);
        coords[2 * i + 1] = (float(surfaceHeight) - v.y) / float(textureHeight);
    }
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, coords);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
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
    {
        // One context draws the engine's frame and shows it: the state the
        // turned picture needs is set here and the engine's given back.
        PresentState saved;
        gFBO.bindFramebuffer(GL_FRAMEBUFFER_OES, 0);
        d.drawTurned(d.windowWidth, d.windowHeight);
        SDL_GL_SwapWindow(d.window);
    }
    ++d.presented;
    return d.texture != 0;
}

bool GLDisplay::readWindow(PixelImage& out)
{
    Impl& d = *impl_;
    PresentState saved;
    // Draw what present() shows and read it before any swap.
    gFBO.bindFramebuffer(GL_FRAMEBUFFER_OES, 0);
    d.drawTurned(d.windowWidth, d.windowHeight);
    out.width = d.windowWidth;
    out.height = d.windowHeight;
    out.rgba.assign(static_cast<std::size_t>(out.width) * out.height * 4, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, out.width, out.height, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
    const bool ok = glGetError() == GL_NO_ERROR;
    flipRows(out);
    return ok;
}

bool GLDisplay::readSurface(PixelImage& out)
{
    Impl& d = *impl_;
    if (!d.texture) return false;
    PresentState saved;
    // Read through a frame buffer of our own, whatever the engine has bound.
    if (!d.readFramebuffer) gFBO.genFramebuffers(1, &d.readFramebuffer);
    gFBO.bindFramebuffer(GL_FRAMEBUFFER_OES, d.readFramebuffer);
    gFBO.framebufferTexture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, d.texture, 0);
    bool ok = gFBO.checkFramebufferStatus(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES;
    out.width = d.surfaceWidth;
    out.height = d.surfaceHeight;
    out.rgba.assign(static_cast<std::size_t>(out.width) * out.height * 4, 0);
    if (ok) {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, out.width, out.height, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
        ok = glGetError() == GL_NO_ERROR;
    }
    flipRows(out);
    return ok;
}

bool GLDisplay::readDeviceWindow(PixelImage& out)
{
    Impl& d = *impl_;
    PresentState saved;
    // Drawn into a texture of that size through a frame buffer of our own,
    // so the window (and what it shows) is left alone.
    const int w = d.deviceWindowWidth, h = d.deviceWindowHeight;
    GLuint target = 0;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, d.npot ? w : nextPowerOfTwo(w), d.npot ? h : nextPowerOfTwo(h), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    if (!d.readFramebuffer) gFBO.genFramebuffers(1, &d.readFramebuffer);
    gFBO.bindFramebuffer(GL_FRAMEBUFFER_OES, d.readFramebuffer);
    gFBO.framebufferTexture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, target, 0);
    bool ok = gFBO.checkFramebufferStatus(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES;
    out.width = w;
    out.height = h;
    out.rgba.assign(static_cast<std::size_t>(w) * h * 4, 0);
    if (ok) {
        d.drawTurned(w, h);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
        ok = glGetError() == GL_NO_ERROR;
    }
    gFBO.framebufferTexture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, 0, 0);
    glDeleteTextures(1, &target);
    flipRows(out);
    return ok;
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
    impl_->sizeChecks = kSizeCheckFrames;
    NotificationCenter::shared().post(kLayoutNotification);
    if (Window* window = Window::mainWindow()) window->setNeedsLayoutRecursively();
}

int GLDisplay::redBits() const { return impl_->red; }
int GLDisplay::greenBits() const { return impl_->green; }
int GLDisplay::blueBits() const { return impl_->blue; }
int GLDisplay::depthBits() const { return impl_->depth; }

// ---------------------------------------------------------------------------

WorkerGLContext::WorkerGLContext()
{
    GLDisplay* display = GLDisplay::shared();
    if (!display) return;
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
    if (eglGetCurrentContext() == static_cast<EGLContext>(context_)) clearCurrent();
    eglDestroyContext(static_cast<EGLDisplay>(display_), static_cast<EGLContext>(context_));
}

bool WorkerGLContext::isValid() const { return context_ != nullptr; }

bool WorkerGLContext::makeCurrent()
{
    if (!context_) return false;
    eglBindAPI(EGL_OPENGL_ES_API);
    return eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE,
                          static_cast<EGLContext>(context_)) == EGL_TRUE;
}

void WorkerGLContext::clearCurrent()
{
    if (!context_) return;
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
