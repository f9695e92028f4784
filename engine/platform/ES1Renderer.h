#pragma once

#include "ESRenderer.h"
#include "Object.h"

#include <string>

// Owns the frame buffers the engine draws into: the default frame buffer,
// whose colour storage is the device surface (the host's drawable), an
// optional depth buffer and optional multisampled buffers resolved into it.
class ES1Renderer : public Object, public ESRenderer {
public:
    ES1Renderer();
    ~ES1Renderer() override;

    // False (no renderer) when there is no GL context to draw with.
    bool initWithDepthFormat(uint32_t depthFormat, uint32_t pixelFormat, void* sharegroup, bool multiSampling,
                             unsigned requestedSamples) override;
    bool resizeFromLayer(host::GLDisplay* layer) override;
    host::GLDisplay* context() const override { return context_; }
    CGSize backingSize() const override;
    GLuint colorRenderBuffer() const override { return colorRenderbuffer_; }
    GLuint defaultFrameBuffer() const override { return defaultFramebuffer_; }
    GLuint msaaFrameBuffer() const override { return msaaFramebuffer_; }
    GLuint msaaColorBuffer() const override { return msaaColorbuffer_; }

    GLuint depthBuffer() const { return depthBuffer_; }
    bool multiSampling() const { return multiSampling_; }
    unsigned samplesToUse() const { return samplesToUse_; }
    std::string description() const;

    // Where the multisample extension is available: the calls that make
    // multisampled storage and resolve it (nullptr where the GL lacks it).
    struct MultisampleFunctions {
        void (*renderbufferStorageMultisample)(GLenum, GLsizei, GLenum, GLsizei, GLsizei) = nullptr;
        void (*resolveMultisampleFramebuffer)() = nullptr;
        bool available() const { return renderbufferStorageMultisample && resolveMultisampleFramebuffer; }
    };
    static const MultisampleFunctions& multisampleFunctions();

private:
    int backingWidth_ = 0;
    int backingHeight_ = 0;
    unsigned samplesToUse_ = 0;
    bool multiSampling_ = false;
    uint32_t depthFormat_ = 0;
    uint32_t pixelFormat_ = 0;
    GLuint defaultFramebuffer_ = 0;
    GLuint colorRenderbuffer_ = 0;
    GLuint depthBuffer_ = 0;
    GLuint msaaFramebuffer_ = 0;
    GLuint msaaColorbuffer_ = 0;
    host::GLDisplay* context_ = nullptr;   // the display's main context, which the host owns
};
