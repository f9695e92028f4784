/*
 * Makes, sizes and deletes the frame buffers a view draws into. initWithDepthFormat creates the
 * names and links the colour buffer; resizeFromLayer later gives storage to the depth and
 * multisampled buffers, because their size comes from the drawable. With multisampling there are
 * two frame buffers, one to draw into and the default one to resolve into. Much of the work acts
 * on whatever is currently bound, so the order of the bind calls matters throughout.
 */
#include "ES1Renderer.h"

#include "Assert.h"
#include "CCConfiguration.h"
#include "ClassName.h"
#include "HostGL.h"
#include "Log.h"

#include <GLES/glext.h>
#include <algorithm>

namespace {

// glGetError also clears the flag it returns, and the error may stem from an earlier GL call than
// the operation named here.
void logGLError(const char* operation)
{
    const GLenum error = glGetError();
    if (error) CCLog("OpenGL error 0x%04X in %s\n", error, operation);
}

} // namespace

// Fills a shared table on first use with a display. The table starts zeroed, being static, and
// stays so where the extension is not reported.
const ES1Renderer::MultisampleFunctions& ES1Renderer::multisampleFunctions()
{
    static MultisampleFunctions functions;
    static bool looked = false;
    // The search is marked as done only once a display exists, so a call made too early gets the
    // empty table without spoiling later ones.
    if (!looked && host::GLDisplay::shared()) {
        looked = true;
        if (CCConfiguration::sharedConfiguration()->checkForGLExtension("GL_APPLE_framebuffer_multisample")) {
            functions.renderbufferStorageMultisample =
                reinterpret_cast<void (*)(GLenum, GLsizei, GLenum, GLsizei, GLsizei)>(
                    host::glProcAddress("glRenderbufferStorageMultisampleAPPLE"));
            functions.resolveMultisampleFramebuffer =
                reinterpret_cast<void (*)()>(host::glProcAddress("glResolveMultisampleFramebufferAPPLE"));
        }
    }
    return functions;
}

ES1Renderer::ES1Renderer() = default;

ES1Renderer::~ES1Renderer()
{
    const host::GLFramebufferFunctions& fbo = host::glFramebufferFunctions();
    // Names mean something only in the context that made them. If the display is gone or replaced,
    // deleting them could hit another context's objects, so they are left alone.
    if (!context_ || host::GLDisplay::shared() != context_ || !fbo.deleteFramebuffers) return;
    context_->makeMainContextCurrent();
    auto deleteFramebuffer = [&](GLuint& name) {
        // Names still 0 were never made, such as the multisampled ones of a plain renderer.
        if (name) fbo.deleteFramebuffers(1, &name);
        name = 0;
    };
    auto deleteRenderbuffer = [&](GLuint& name) {
        if (name) fbo.deleteRenderbuffers(1, &name);
        name = 0;
    };
    deleteFramebuffer(defaultFramebuffer_);
    deleteRenderbuffer(colorRenderbuffer_);
    deleteRenderbuffer(depthBuffer_);
    deleteRenderbuffer(msaaColorbuffer_);
    deleteFramebuffer(msaaFramebuffer_);
    // The context itself belongs to the display and stays current for it.
}

bool ES1Renderer::initWithDepthFormat(uint32_t depthFormat, uint32_t pixelFormat, void* /*sharegroup*/,
                                      bool multiSampling, unsigned requestedSamples)
{
    // Every context of this host is in one share group (the worker context
    // shares with the main one), so the group asked for is the only one.
    host::GLDisplay* display = host::GLDisplay::shared();
    // Failing before context_ is set leaves the destructor nothing to do.
    if (!display || !display->makeMainContextCurrent()) return false;
    const host::GLFramebufferFunctions& fbo = host::glFramebufferFunctions();
    if (!fbo.genFramebuffers || !fbo.genRenderbuffers) return false;
    context_ = display;

    fbo.genFramebuffers(1, &defaultFramebuffer_);
    CCAssert(defaultFramebuffer_ != 0, "Can't create default frame buffer");
    fbo.genRenderbuffers(1, &colorRenderbuffer_);
    CCAssert(colorRenderbuffer_ != 0, "Can't create default render buffer");

    fbo.bindFramebuffer(GL_FRAMEBUFFER_OES, defaultFramebuffer_);
    fbo.bindRenderbuffer(GL_RENDERBUFFER_OES, colorRenderbuffer_);
    // Links the buffer while it has no storage yet; the drawable's storage comes with
    // attachColorStorage.
    fbo.framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                                colorRenderbuffer_);

    depthFormat_ = depthFormat;
    pixelFormat_ = pixelFormat;
    multiSampling_ = multiSampling;

    if (multiSampling_) {
        if (!multisampleFunctions().available()) {
            CCLog("ES1Renderer: this GL offers no multisampled frame buffers; drawing without multisampling");
            // Later code tests this flag, so clearing it sends resizing and presenting down the
            // plain path instead of failing the start.
            multiSampling_ = false;
        } else {
            GLint maxSamplesAllowed = 0;
            glGetIntegerv(GL_MAX_SAMPLES_APPLE, &maxSamplesAllowed);
            // With a limit of 4, a request for 8 gives 4 and a request for 2 stays 2.
            samplesToUse_ = std::min(static_cast<unsigned>(maxSamplesAllowed), requestedSamples);
            // Gets its colour buffer in resizeFromLayer, once the size is known.
            fbo.genFramebuffers(1, &msaaFramebuffer_);
            fbo.bindFramebuffer(GL_FRAMEBUFFER_OES, msaaFramebuffer_);
        }
    }

    logGLError(__PRETTY_FUNCTION__);
    return true;
}

bool ES1Renderer::resizeFromLayer(host::GLDisplay* layer)
{
    const host::GLFramebufferFunctions& fbo = host::glFramebufferFunctions();
    if (!layer || !fbo.bindFramebuffer) return false;
    // The GL calls below act on the current context, so the main one is made current first.
    layer->makeMainContextCurrent();

    // The layer's drawable becomes the colour storage of the default frame
    // buffer (the host attaches its surface there in place of the render
    // buffer's own storage).
    fbo.bindRenderbuffer(GL_RENDERBUFFER_OES, colorRenderbuffer_);
    fbo.bindFramebuffer(GL_FRAMEBUFFER_OES, defaultFramebuffer_);
    // Needs the default frame buffer and its colour buffer bound, as the two lines before ensure.
    layer->attachColorStorage();
    // Read once and used for all storage below, so that the attachments agree in size. It is
    // stored before the completeness checks, so backingSize() may have changed even when this
    // returns false.
    backingWidth_ = layer->surfaceWidth();
    backingHeight_ = layer->surfaceHeight();

    if (multiSampling_) {
        const MultisampleFunctions& ms = multisampleFunctions();
        fbo.bindFramebuffer(GL_FRAMEBUFFER_OES, msaaFramebuffer_);
        // The name is made on the first resize and kept; later resizes only replace its storage.
        if (msaaColorbuffer_ == 0) fbo.genRenderbuffers(1, &msaaColorbuffer_);
        fbo.bindRenderbuffer(GL_RENDERBUFFER_OES, msaaColorbuffer_);
        ms.renderbufferStorageMultisample(GL_RENDERBUFFER_OES, static_cast<GLsizei>(samplesToUse_), pixelFormat_,
                                          backingWidth_, backingHeight_);
        fbo.framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                                    msaaColorbuffer_);
        // Tests the multisampled buffer with colour alone, while it is still bound. The default
        // buffer has its own check at the end.
        if (fbo.checkFramebufferStatus(GL_FRAMEBUFFER_OES) != GL_FRAMEBUFFER_COMPLETE_OES) return false;
    }

    if (depthFormat_) {
        if (depthBuffer_ == 0) fbo.genRenderbuffers(1, &depthBuffer_);
        fbo.bindRenderbuffer(GL_RENDERBUFFER_OES, depthBuffer_);
        // Depth must have the same sample count as the colour buffer it is used with, or the frame
        // buffer would be incomplete.
        if (multiSampling_)
            multisampleFunctions().renderbufferStorageMultisample(GL_RENDERBUFFER_OES,
                                                                  static_cast<GLsizei>(samplesToUse_), depthFormat_,
                                                                  backingWidth_, backingHeight_);
        else
            fbo.renderbufferStorage(GL_RENDERBUFFER_OES, depthFormat_, backingWidth_, backingHeight_);
        // Goes to the frame buffer bound at this point: the multisampled one if there is one,
        // otherwise the default one. Binding the default buffer any earlier would take depth away
        // from multisampled drawing.
        fbo.framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, depthBuffer_);
        // Depth setup replaced the render buffer binding; this puts the presentable colour buffer
        // back.
        fbo.bindRenderbuffer(GL_RENDERBUFFER_OES, colorRenderbuffer_);
    }

    fbo.bindFramebuffer(GL_FRAMEBUFFER_OES, defaultFramebuffer_);
    if (fbo.checkFramebufferStatus(GL_FRAMEBUFFER_OES) != GL_FRAMEBUFFER_COMPLETE_OES) return false;

    logGLError(__PRETTY_FUNCTION__);
    return true;
}

// Zero or stale until resizeFromLayer has read the drawable's size.
CGSize ES1Renderer::backingSize() const
{
    return CGSizeMake(static_cast<float>(backingWidth_), static_cast<float>(backingHeight_));
}

std::string ES1Renderer::description() const
{
    return stringWithFormat("<%s = %p | size = %ix%i>", classNameOf(this).c_str(), static_cast<const void*>(this),
                            backingWidth_, backingHeight_);
}
