#pragma once

#include "Object.h"

#include <GLES/gl.h>

class CCTexture2D;

// A frame-buffer object with a texture as its colour attachment: between
// beforeRender and afterRender everything drawn lands in the texture.
class CCGrabber : public Object {
public:
    CCGrabber();
    ~CCGrabber() override;

    // Attaches the texture for the grabber's life and checks the frame
    // buffer; an incomplete one throws EngineException("Frame Grabber", ...).
    // The binding found before is restored either way.
    void grab(CCTexture2D* texture);
    // Binds the grabber's frame buffer and clears it to transparent black; the
    // clear colour stays (0, 0, 0, 0) afterwards.
    void beforeRender(CCTexture2D* texture);
    // Binds the frame buffer that was bound at beforeRender again.
    void afterRender(CCTexture2D* texture);

    GLuint fbo() const { return fbo_; }

private:
    GLuint fbo_ = 0;
    GLint oldFBO_ = 0;
};
