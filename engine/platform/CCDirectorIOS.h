#pragma once

#include "CCDirector.h"
#include "RunLoop.h"

#include <atomic>
#include <memory>
#include <thread>

namespace host {
class View;
class Window;
}

// The platform director: the frame itself, the projection, the device
// orientation, the content scale factor and the set-up of the GL view.
class CCDirectorIOS : public CCDirector {
public:
    static CCDirector* sharedDirector() { return sharedDirectorOf<CCDirectorIOS>(); }
    CCDirectorIOS();
    ~CCDirectorIOS() override;
    bool init() override;

    void drawScene() override;
    void setOpenGLView(EAGLView* view) override;
    void end() override;

    // Projection.
    void setProjection(int projection) override;
    float getZEye() const;
    void reshapeProjection(CGSize newWindowSize) override;

    // Content scale.
    float contentScaleFactor() const;
    void setContentScaleFactor(float scaleFactor);
    void updateContentScaleFactor();
    bool enableRetinaDisplay(bool enabled);
    bool isContentScaleSupported() const { return isContentScaleSupported_; }

    // Orientation.
    int deviceOrientation() const { return deviceOrientation_; }
    void setDeviceOrientation(int orientation);
    void applyOrientation();

    // Window and coordinates.
    CGSize winSize() const override;
    CGSize winSizeInPixels() const override;
    CGSize displaySizeInPixels() const override;
    CGPoint convertToGL(CGPoint uiPoint) const override;
    CGPoint convertToUI(CGPoint glPoint) const override;

    // A view the director makes and attaches itself.
    void setPixelFormat(int format);
    int pixelFormat() const { return pixelFormat_; }
    void setDepthBufferFormat(int format);
    bool isOpenGLAttached() const;
    bool attachInWindow(host::Window* window);
    bool attachInView(host::View* view);
    bool attachInView(host::View* view, const CGRect& frame);
    bool initOpenGLViewWithView(host::View* view, const CGRect& frame);
    bool detach();

protected:
    // Frames posted to the run loop check it first, so none runs after the
    // director has gone.
    std::shared_ptr<int> lifeToken_ = std::make_shared<int>(0);

    int deviceOrientation_ = kCCDeviceOrientationPortrait;
    bool isContentScaleSupported_ = false;
    int pixelFormat_ = 0;
    int depthBufferFormat_ = 0;
};

// Type 0: a repeating timer on the main run loop at the animation interval.
// The one the game uses.
class CCDirectorTimer : public CCDirectorIOS {
public:
    static CCDirector* sharedDirector() { return sharedDirectorOf<CCDirectorTimer>(); }
    ~CCDirectorTimer() override;
    void startAnimation() override;
    void stopAnimation() override;
    void setAnimationInterval(double interval) override;
    void mainLoop() { drawScene(); }
    // The run-loop timer, 0 while stopped.
    host::RunLoop::TimerId animationTimer() const { return animationTimer_; }

private:
    host::RunLoop::TimerId animationTimer_ = 0;
};

// Type 1: frames as fast as the run loop turns, each frame posting the next.
class CCDirectorFast : public CCDirectorIOS {
public:
    static CCDirector* sharedDirector() { return sharedDirectorOf<CCDirectorFast>(); }
    bool init() override;
    void startAnimation() override;
    void stopAnimation() override;
    void setAnimationInterval(double interval) override;
    void mainLoop();
    bool isRunning() const { return isRunning_; }

private:
    void postNextFrame();
    bool isRunning_ = false;
    // Each start begins a new chain of frames; an older chain stops.
    unsigned generation_ = 0;
};

// Type 2: a thread of its own that asks the main thread for each frame and
// waits until it has been drawn.
class CCDirectorFastThreaded : public CCDirectorIOS {
public:
    static CCDirector* sharedDirector() { return sharedDirectorOf<CCDirectorFastThreaded>(); }
    ~CCDirectorFastThreaded() override;
    bool init() override;
    void startAnimation() override;
    void stopAnimation() override;
    void setAnimationInterval(double interval) override;
    bool isRunning() const;

    struct ThreadState;

private:
    std::shared_ptr<ThreadState> state_;
    std::thread thread_;
};

// Type 3: frames at a whole number of display refreshes (60 Hz), from a
// run-loop timer standing in for the display link.
class CCDirectorDisplayLink : public CCDirectorIOS {
public:
    static CCDirector* sharedDirector() { return sharedDirectorOf<CCDirectorDisplayLink>(); }
    ~CCDirectorDisplayLink() override;
    void startAnimation() override;
    void stopAnimation() override;
    void setAnimationInterval(double interval) override;
    void mainLoop() { drawScene(); }
    // Display refreshes per frame while running, 0 while stopped.
    int frameInterval() const { return displayLink_ ? frameInterval_ : 0; }

private:
    host::RunLoop::TimerId displayLink_ = 0;
    int frameInterval_ = 1;
};
