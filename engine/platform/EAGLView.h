/*
 * Declares a view that owns its renderer and borrows nearly everything else: the GL display and
 * the touch delegate are plain pointers. The viewWithFrame factories and the shorter initialisers
 * fill in defaults and end in the seven-argument initWithFrame. After that the view depends on
 * layoutSubviews, which gives it a surface size, and on swapBuffers being called once a frame is
 * drawn.
 */
#pragma once

#include "CCTouchDelegateProtocol.h"
#include "ES1Renderer.h"
#include "HostTouch.h"
#include "HostView.h"
#include "RefPtr.h"

#include <GLES/gl.h>
#include <cstdint>
#include <string>

// Colour format names of the drawable.
inline constexpr const char* kEAGLColorFormatRGB565 = "EAGLColorFormat565";
// Also the fallback, since convertPixelFormat treats every name but the 565 one as this format.
inline constexpr const char* kEAGLColorFormatRGBA8 = "EAGLColorFormatRGBA8";

// The view that carries the GL surface: a renderer with the frame buffers,
// the presentation of each frame, and the forwarding of touches to one touch
// delegate. On this host the surface is the open display's device surface.
class EAGLView : public host::View, public host::TouchDelegate {
public:
    // Defaults to a 565 surface with no depth buffer, no retained back buffer and no
    // multisampling.
    template <std::derived_from<EAGLView> T>
    static T* viewWithFrame(const CGRect& frame)
    {
        return viewWithFrame<T>(frame, kEAGLColorFormatRGB565, 0, false, nullptr, false, 0);
    }
    template <std::derived_from<EAGLView> T>
    static T* viewWithFrame(const CGRect& frame, const std::string& format)
    {
        return viewWithFrame<T>(frame, format, 0, false, nullptr, false, 0);
    }
    template <std::derived_from<EAGLView> T>
    static T* viewWithFrame(const CGRect& frame, const std::string& format, GLuint depth)
    {
        return viewWithFrame<T>(frame, format, depth, false, nullptr, false, 0);
    }
    // The lambda calls the initialiser on T, so a subclass that declares its own seven-argument
    // initWithFrame gets that one run.
    template <std::derived_from<EAGLView> T>
    static T* viewWithFrame(const CGRect& frame, const std::string& format, GLuint depth, bool retained,
                            void* sharegroup, bool multisampling, unsigned samples)
    {
        return made<T>([&](T* v) {
            return v->initWithFrame(frame, format, depth, retained, sharegroup, multisampling, samples);
        });
    }

    EAGLView();
    ~EAGLView() override;

    bool initWithFrame(const CGRect& frame);
    bool initWithFrame(const CGRect& frame, const std::string& format);
    bool initWithFrame(const CGRect& frame, const std::string& format, GLuint depth, bool retained,
                       void* sharegroup, bool multisampling, unsigned samples);

    // Reads the format, depth, retention and sample fields, so they must be stored first. Returns
    // false if there is no display or the renderer cannot start.
    bool setupSurfaceWithSharegroup(void* sharegroup);
    void layoutSubviews() override;
    // Does nothing before a renderer exists. Call it after the frame's drawing, because it may
    // discard the depth contents.
    void swapBuffers();

    static GLenum convertPixelFormat(const std::string& format);
    // Both conversions use size_, so they give zeros until layoutSubviews has set it.
    CGPoint convertPointFromViewToSurface(CGPoint point) const;
    CGRect convertRectFromViewToSurface(CGRect rect) const;

    // From the host's touch input: handed on unchanged to the touch delegate.
    void touchesBegan(const host::TouchSet& touches, host::TouchEvent* event) override;
    void touchesMoved(const host::TouchSet& touches, host::TouchEvent* event) override;
    void touchesEnded(const host::TouchSet& touches, host::TouchEvent* event) override;
    void touchesCancelled(const host::TouchSet& touches, host::TouchEvent* event) override;

    const std::string& pixelFormat() const { return pixelformat_; }
    GLuint depthFormat() const { return depthFormat_; }
    // In pixels of the surface, which may differ from the size of the view's bounds.
    CGSize surfaceSize() const { return size_; }
    host::GLDisplay* context() const { return context_; }
    bool multiSampling() const { return multiSampling_; }
    // Changes the view's own flag alone; an existing renderer keeps the mode it started with.
    void setMultiSampling(bool on) { multiSampling_ = on; }
    EAGLTouchDelegate* touchDelegate() const { return touchDelegate_; }
    void setTouchDelegate(EAGLTouchDelegate* delegate) { touchDelegate_ = delegate; }
    ESRenderer* renderer() const { return renderer_.get(); }
    bool preserveBackbuffer() const { return preserveBackbuffer_; }
    bool discardFramebufferSupported() const { return discardFramebufferSupported_; }

private:
    RefPtr<ES1Renderer> renderer_;
    host::GLDisplay* context_ = nullptr;   // the renderer's
    std::string pixelformat_ = kEAGLColorFormatRGB565;
    // A GL depth format, passed to the renderer as storage format; 0 means no depth buffer.
    GLuint depthFormat_ = 0;
    bool preserveBackbuffer_ = false;
    CGSize size_ = CGSizeZero;
    bool discardFramebufferSupported_ = false;
    // Whoever sets it must clear it with setTouchDelegate(nullptr) before the delegate goes, or
    // the next touch would call a dead object.
    EAGLTouchDelegate* touchDelegate_ = nullptr;   // not retained
    // An upper wish: the renderer lowers it to what the GL allows.
    unsigned requestedSamples_ = 0;
    bool multiSampling_ = false;
};
