#pragma once

#include "CGGeometry.h"

#include <GLES/gl.h>
#include <cstdint>

namespace host {
class GLDisplay;
}

// What the GL view asks of its renderer. On this host the "layer" whose
// drawable gives the colour storage, and the context, are the open display.
class ESRenderer {
public:
    virtual ~ESRenderer() = default;

    virtual bool initWithDepthFormat(uint32_t depthFormat, uint32_t pixelFormat, void* sharegroup,
                                     bool multiSampling, unsigned requestedSamples) = 0;
    virtual bool resizeFromLayer(host::GLDisplay* layer) = 0;
    virtual host::GLDisplay* context() const = 0;
    virtual CGSize backingSize() const = 0;
    virtual GLuint colorRenderBuffer() const = 0;
    virtual GLuint defaultFrameBuffer() const = 0;
    virtual GLuint msaaFrameBuffer() const = 0;
    virtual GLuint msaaColorBuffer() const = 0;
};
