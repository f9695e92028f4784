/*
 * Joins a host view to its renderer, the director and the touch input. Setup goes from
 * initWithFrame, which stores the settings, to setupSurfaceWithSharegroup, which reads them,
 * builds the renderer and registers for touches. Each layout then resizes the frame buffers,
 * passes the new size to the director and draws a frame, while swapBuffers ends a frame by
 * resolving, discarding and presenting. Touches go straight through to the touch delegate, if one
 * is set.
 */
#include "EAGLView.h"

#include "CCConfiguration.h"
#include "CCDirector.h"
#include "HostGL.h"

#include <GLES/glext.h>

EAGLView::EAGLView() = default;

EAGLView::~EAGLView()
{
    // Another view may have registered since; its registration must survive the end of this one.
    if (host::TouchInput::delegate() == this) host::TouchInput::setDelegate(nullptr);
}

bool EAGLView::initWithFrame(const CGRect& frame)
{
    return initWithFrame(frame, kEAGLColorFormatRGB565, 0, false, nullptr, false, 0);
}

bool EAGLView::initWithFrame(const CGRect& frame, const std::string& format)
{
    return initWithFrame(frame, format, 0, false, nullptr, false, 0);
}

bool EAGLView::initWithFrame(const CGRect& frame, const std::string& format, GLuint depth, bool retained,
                             void* sharegroup, bool multisampling, unsigned samples)
{
    if (!View::initWithFrame(frame)) return false;
    pixelformat_ = format;
    depthFormat_ = depth;
    multiSampling_ = multisampling;
    requestedSamples_ = samples;
    preserveBackbuffer_ = retained;
    // Comes last because the setup reads the fields stored above.
    return setupSurfaceWithSharegroup(sharegroup);
}

bool EAGLView::setupSurfaceWithSharegroup(void* sharegroup)
{
    host::GLDisplay* display = host::GLDisplay::shared();
    if (!display) return false;
    setOpaque(true);
    // The drawable's properties are set before the renderer makes its buffers and attaches the
    // drawable's storage.
    display->setDrawableProperties(preserveBackbuffer_, pixelformat_);

    RefPtr<ES1Renderer> renderer(new ES1Renderer);
    renderer->release();   // the RefPtr keeps the one reference
    if (!renderer->initWithDepthFormat(depthFormat_, convertPixelFormat(pixelformat_), sharegroup, multiSampling_,
                                       requestedSamples_))
        return false;
    // Stored only after a successful start. On failure the local RefPtr drops the renderer and
    // renderer_ stays as it was.
    renderer_ = renderer;
    context_ = renderer_->context();
    // The colour render buffer (bound now) takes its storage from the drawable.
    context_->attachColorStorage();

    discardFramebufferSupported_ = CCConfiguration::sharedConfiguration()->supportsDiscardFramebuffer();

    // The host's touches come to this view, which hands them on.
    host::TouchInput::setDelegate(this);
    return true;
}

void EAGLView::layoutSubviews()
{
    // Drawing a scene can run code that lets go of this view; the reference keeps it valid until
    // the method returns.
    RefPtr<EAGLView> keep(this);
    if (renderer_) {
        renderer_->resizeFromLayer(context_);
        // Read after the resize, so that the projection below is computed from the new surface
        // size and the frame drawn with it.
        size_ = renderer_->backingSize();
    }
    CCDirector* director = CCDirector::sharedDirector();
    director->reshapeProjection(size_);
    // Already on the main thread: the frame is drawn at once.
    director->drawScene();
}

void EAGLView::swapBuffers()
{
    if (!renderer_ || !context_) return;
    const host::GLFramebufferFunctions& fbo = host::glFramebufferFunctions();
    // Asks the renderer, not multiSampling_ of the view: the renderer turns multisampling off when
    // the GL does not offer it.
    const bool msaa = renderer_->multiSampling();
    if (msaa) {
        // The resolve copies from the read frame buffer to the draw one, so the multisampled
        // samples end up averaged in the default buffer that is presented.
        fbo.bindFramebuffer(GL_READ_FRAMEBUFFER_APPLE, renderer_->msaaFrameBuffer());
        fbo.bindFramebuffer(GL_DRAW_FRAMEBUFFER_APPLE, renderer_->defaultFrameBuffer());
        ES1Renderer::multisampleFunctions().resolveMultisampleFramebuffer();
    }
    // Discarding tells the GL that these contents need not be kept, which spares memory traffic.
    // It has to follow the resolve, which still reads the multisampled colours.
    if (discardFramebufferSupported_ && fbo.discardFramebuffer) {
        if (msaa) {
            if (depthFormat_) {
                const GLenum attachments[] = {GL_COLOR_ATTACHMENT0_OES, GL_DEPTH_ATTACHMENT_OES};
                fbo.discardFramebuffer(GL_READ_FRAMEBUFFER_APPLE, 2, attachments);
            } else {
                const GLenum attachments[] = {GL_COLOR_ATTACHMENT0_OES};
                fbo.discardFramebuffer(GL_READ_FRAMEBUFFER_APPLE, 1, attachments);
            }
            fbo.bindRenderbuffer(GL_RENDERBUFFER_OES, renderer_->colorRenderBuffer());
        } else if (depthFormat_) {
            // Without multisampling the colour attachment is the picture about to be presented, so
            // only depth is given up.
            const GLenum attachments[] = {GL_DEPTH_ATTACHMENT_OES};
            fbo.discardFramebuffer(GL_FRAMEBUFFER_OES, 1, attachments);
        }
    }
    context_->present();
    // The resolve left the default buffer as the draw target; the next frame must again go to the
    // multisampled one.
    if (msaa) fbo.bindFramebuffer(GL_FRAMEBUFFER_OES, renderer_->msaaFrameBuffer());
}

GLenum EAGLView::convertPixelFormat(const std::string& format)
{
    // Any name other than the 565 one, unknown names included, gives RGBA8.
    return format == kEAGLColorFormatRGB565 ? GL_RGB565_OES : GL_RGBA8_OES;
}

CGPoint EAGLView::convertPointFromViewToSurface(CGPoint point) const
{
    // Scales by surface size over view size. With bounds of 320x480 at the origin and a 640x960
    // surface, (160, 120) becomes (320, 240). The bounds must not be empty, as their width and
    // height are divisors.
    const CGRect b = bounds();
    return CGPointMake((point.x - b.origin.x) / b.size.width * size_.width,
                       (point.y - b.origin.y) / b.size.height * size_.height);
}

CGRect EAGLView::convertRectFromViewToSurface(CGRect rect) const
{
    const CGRect b = bounds();
    // Width and height are scaled but not shifted by the bounds' origin: at the same 2:1 scale, a
    // 100x50 rectangle becomes 200x100.
    return CGRectMake((rect.origin.x - b.origin.x) / b.size.width * size_.width,
                      (rect.origin.y - b.origin.y) / b.size.height * size_.height,
                      rect.size.width * size_.width / b.size.width, rect.size.height * size_.height / b.size.height);
}

void EAGLView::touchesBegan(const host::TouchSet& touches, host::TouchEvent* event)
{
    RefPtr<EAGLView> keep(this);   // a delegate may end the director, which lets go of the view
    if (touchDelegate_) touchDelegate_->touchesBegan(touches, event);
}

void EAGLView::touchesMoved(const host::TouchSet& touches, host::TouchEvent* event)
{
    RefPtr<EAGLView> keep(this);
    if (touchDelegate_) touchDelegate_->touchesMoved(touches, event);
}

void EAGLView::touchesEnded(const host::TouchSet& touches, host::TouchEvent* event)
{
    RefPtr<EAGLView> keep(this);
    if (touchDelegate_) touchDelegate_->touchesEnded(touches, event);
}

void EAGLView::touchesCancelled(const host::TouchSet& touches, host::TouchEvent* event)
{
    RefPtr<EAGLView> keep(this);
    if (touchDelegate_) touchDelegate_->touchesCancelled(touches, event);
}
