/*
 * Redirects drawing into a texture through an offscreen frame buffer. grab attaches the texture
 * once; beforeRender and afterRender then bracket each drawing and share oldFBO_, so the pairs
 * cannot nest on one grabber.
 */
#include "CCGrabber.h"

#include "CCTexture2D.h"
#include "EngineException.h"
#include "HostGL.h"

#include <GLES/glext.h>

CCGrabber::CCGrabber()
{
    const host::GLFramebufferFunctions& gl = host::glFramebufferFunctions();
    // Without the entry point fbo_ stays 0, and grab turns that into an exception.
    if (gl.genFramebuffers) gl.genFramebuffers(1, &fbo_);
}

CCGrabber::~CCGrabber()
{
    const host::GLFramebufferFunctions& gl = host::glFramebufferFunctions();
    if (fbo_ && gl.deleteFramebuffers) gl.deleteFramebuffers(1, &fbo_);
}

void CCGrabber::grab(CCTexture2D* texture)
{
    const host::GLFramebufferFunctions& gl = host::glFramebufferFunctions();
    if (!fbo_ || !gl.bindFramebuffer || !texture)
        throw EngineException("Frame Grabber", "Could not attach texture to framebuffer");

    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &oldFBO_);
    gl.bindFramebuffer(GL_FRAMEBUFFER_OES, fbo_);
    gl.framebufferTexture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, texture->name(), 0);
    const GLenum status = gl.checkFramebufferStatus(GL_FRAMEBUFFER_OES);
    // The earlier binding returns before the status is judged, so the throw below leaves the
    // caller's frame buffer bound.
    gl.bindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(oldFBO_));
    if (status != GL_FRAMEBUFFER_COMPLETE_OES)
        throw EngineException("Frame Grabber", "Could not attach texture to framebuffer");
}

void CCGrabber::beforeRender(CCTexture2D*)
{
    // Asked anew each time, as the buffer bound now may differ from the one at grab.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &oldFBO_);
    host::glFramebufferFunctions().bindFramebuffer(GL_FRAMEBUFFER_OES, fbo_);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void CCGrabber::afterRender(CCTexture2D*)
{
    host::glFramebufferFunctions().bindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(oldFBO_));
}
