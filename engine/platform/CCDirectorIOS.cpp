#include "CCDirectorIOS.h"

#include "Assert.h"
#include "CCScene.h"
#include "CCScheduler.h"
#include "CCTouchDispatcher.h"
#include "ContentScaleFactor.h"
#include "EAGLView.h"
#include "HostApplication.h"
#include "GLMatrix.h"
#include "HostDevice.h"
#include "HostGL.h"
#include "HostView.h"
#include "Log.h"

#include <GLES/gl.h>
#include <GLES/glext.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

// ---------------------------------------------------------------------------
// CCDirectorIOS

CCDirectorIOS::CCDirectorIOS() = default;

CCDirectorIOS::~CCDirectorIOS() = default;

bool CCDirectorIOS::init()
{
    if (!CCDirector::init()) return false;
    deviceOrientation_ = kCCDeviceOrientationPortrait;
    isContentScaleSupported_ = false;
    pixelFormat_ = 0;
    depthBufferFormat_ = 0;
    ccSetContentScaleFactor(1.0f);
    runningThread_ = std::this_thread::get_id();
    return true;
}

void CCDirectorIOS::drawScene()
{
    beginFrame();
    // Balances the frame when an assertion unwinds through it.
    struct Guard {
        int& depth;
        bool done = false;
        ~Guard()
        {
            if (!done && depth > 0) --depth;
        }
    } guard{frameDepth_};

    calculateDeltaTime();
    if (!isPaused_) CCScheduler::sharedScheduler()->tick(dt);

    // A fast headless run may leave frames undrawn: the game moves on as in
    // any frame, and only the drawing is skipped.
    if (!host::drawsFrame()) {
        if (nextScene_) setNextScene();
        guard.done = true;
        finishFrame();
        return;
    }

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // A scene given during the tick is switched to before drawing.
    if (nextScene_) setNextScene();

    glPushMatrix();
    applyOrientation();

    // What every node's draw finds and leaves behind.
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);

    if (RefPtr<CCScene> scene = runningScene_) scene->visit();
    if (RefPtr<CCNode> node = notificationNode_) node->visit();
    if (displayFPS_) showFPS();

    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);

    glPopMatrix();

    if (RefPtr<EAGLView> view = openGLView_) view->swapBuffers();

    guard.done = true;
    finishFrame();
}

void CCDirectorIOS::setOpenGLView(EAGLView* view)
{
    if (view == openGLView_) return;
    CCDirector::setOpenGLView(view);

    const float scale = ccContentScaleFactor();
    winSizeInPixels_ = CGSizeMake(winSizeInPoints_.width * scale, winSizeInPoints_.height * scale);
    if (scale != 1.0f) updateContentScaleFactor();

    CCTouchDispatcher* dispatcher = CCTouchDispatcher::sharedDispatcher();
    view->setTouchDelegate(dispatcher);
    dispatcher->setDispatchEvents(true);
}

void CCDirectorIOS::end()
{
    if (endWaitsOrIsUnderWay()) return;
    CCTouchDispatcher::sharedDispatcher()->removeAllDelegates();
    CCDirector::end();
}

// ---------------------------------------------------------------------------
// Projection

void CCDirectorIOS::setProjection(int projection)
{
    const CGSize size = winSizeInPixels_;
    switch (projection) {
    case kCCDirectorProjection2D: {
        const float s = ccContentScaleFactor();
        host::setSurfaceViewport(0, 0, static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height));
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrthof(0, size.width, 0, size.height, -1024 * s, 1024 * s);
        host::surfaceProjectionChanged();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        break;
    }
    case kCCDirectorProjection3D: {
        const float zeye = getZEye();
        host::setSurfaceViewport(0, 0, static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height));
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        ccGLPerspective(60, size.width / size.height, 100, 50000);
        host::surfaceProjectionChanged();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        ccGLLookAt(size.width / 2, size.height / 2, zeye, size.width / 2, size.height / 2, 0, 0.0f, 1.0f, 0.0f);
        break;
    }
    case kCCDirectorProjectionCustom:
        if (projectionDelegate_) projectionDelegate_->updateProjection();
        host::surfaceProjectionChanged();
        break;
    default: break;
    }
    projection_ = projection;
}

float CCDirectorIOS::getZEye() const { return winSizeInPixels_.height / 1.1566f; }

void CCDirectorIOS::reshapeProjection(CGSize)
{
    // The view's own bounds count, not the size handed in.
    const float scale = ccContentScaleFactor();
    winSizeInPoints_ = openGLView_ ? openGLView_->bounds().size : CGSizeZero;
    winSizeInPixels_ = CGSizeMake(winSizeInPoints_.width * scale, winSizeInPoints_.height * scale);
    setProjection(projection_);
}

// ---------------------------------------------------------------------------
// Content scale

float CCDirectorIOS::contentScaleFactor() const { return ccContentScaleFactor(); }

void CCDirectorIOS::setContentScaleFactor(float scaleFactor)
{
    if (scaleFactor == ccContentScaleFactor()) return;
    ccSetContentScaleFactor(scaleFactor);
    winSizeInPixels_ = CGSizeMake(winSizeInPoints_.width * scaleFactor, winSizeInPoints_.height * scaleFactor);
    if (openGLView_) updateContentScaleFactor();
    setProjection(projection_);
}

void CCDirectorIOS::updateContentScaleFactor()
{
    // Every view of this host takes a content scale factor.
    if (!openGLView_) return;
    openGLView_->setContentScaleFactor(ccContentScaleFactor());
    isContentScaleSupported_ = true;
}

bool CCDirectorIOS::enableRetinaDisplay(bool enabled)
{
    const float current = ccContentScaleFactor();
    if (enabled && current == 2.0f) return true;
    if (!enabled && current == 1.0f) return true;
    if (!openGLView_) return false;   // no view to take the factor
    if (host::screenScale() == 1.0f) return false;
    setContentScaleFactor(enabled ? 2.0f : 1.0f);
    return true;
}

// ---------------------------------------------------------------------------
// Orientation

void CCDirectorIOS::setDeviceOrientation(int orientation)
{
    if (orientation == deviceOrientation_) return;
    deviceOrientation_ = orientation;
    if (orientation >= kCCDeviceOrientationPortrait && orientation <= kCCDeviceOrientationLandscapeRight)
        host::setStatusBarOrientation(orientation, false);
    else
        CCLog("Director: Unknown device orientation");
}

void CCDirectorIOS::applyOrientation()
{
    const float w = winSizeInPixels_.width;
    const float h = winSizeInPixels_.height;
    switch (deviceOrientation_) {
    case kCCDeviceOrientationPortraitUpsideDown:
        glTranslatef(w / 2, h / 2, 0);
        glRotatef(180, 0, 0, 1);
        glTranslatef(-w / 2, -h / 2, 0);
        break;
    case kCCDeviceOrientationLandscapeLeft:
        glTranslatef(w / 2, h / 2, 0);
        glRotatef(-90, 0, 0, 1);
        glTranslatef(-h / 2, -w / 2, 0);
        break;
    case kCCDeviceOrientationLandscapeRight:
        glTranslatef(w / 2, h / 2, 0);
        glRotatef(90, 0, 0, 1);
        glTranslatef(-h / 2, -w / 2, 0);
        break;
    default: break;
    }
}

CGSize CCDirectorIOS::winSize() const
{
    if (deviceOrientation_ == kCCDeviceOrientationLandscapeLeft ||
        deviceOrientation_ == kCCDeviceOrientationLandscapeRight)
        return CGSizeMake(winSizeInPoints_.height, winSizeInPoints_.width);
    return winSizeInPoints_;
}

CGSize CCDirectorIOS::winSizeInPixels() const
{
    const CGSize s = winSize();
    const float scale = ccContentScaleFactor();
    return CGSizeMake(s.width * scale, s.height * scale);
}

CGSize CCDirectorIOS::displaySizeInPixels() const { return winSizeInPixels_; }

CGPoint CCDirectorIOS::convertToGL(CGPoint ui) const
{
    const float w = winSizeInPoints_.width;
    const float h = winSizeInPoints_.height;
    switch (deviceOrientation_) {
    case kCCDeviceOrientationPortrait: return CGPointMake(ui.x, h - ui.y);
    case kCCDeviceOrientationPortraitUpsideDown: return CGPointMake(w - ui.x, ui.y);
    case kCCDeviceOrientationLandscapeLeft: return CGPointMake(ui.y, ui.x);
    case kCCDeviceOrientationLandscapeRight: return CGPointMake(h - ui.y, w - ui.x);
    default: return CGPointZero;
    }
}

CGPoint CCDirectorIOS::convertToUI(CGPoint gl) const
{
    const float w = winSizeInPoints_.width;
    const float h = winSizeInPoints_.height;
    CGPoint ui;
    switch (deviceOrientation_) {
    case kCCDeviceOrientationPortrait: ui = CGPointMake(gl.x, std::trunc(h - gl.y)); break;
    case kCCDeviceOrientationPortraitUpsideDown: ui = CGPointMake(std::trunc(w - gl.x), gl.y); break;
    case kCCDeviceOrientationLandscapeLeft: ui = CGPointMake(gl.y, gl.x); break;
    case kCCDeviceOrientationLandscapeRight: ui = CGPointMake(w - gl.y, h - gl.x); break;
    default: return CGPointZero;
    }
    const float inverse = 1.0f / ccContentScaleFactor();
    return CGPointMake(ui.x * inverse, ui.y * inverse);
}

// ---------------------------------------------------------------------------
// The director's own view

void CCDirectorIOS::setPixelFormat(int format)
{
    CCAssert(!isOpenGLAttached(), "Can't change the pixel format after the director was initialized");
    pixelFormat_ = format;
}

void CCDirectorIOS::setDepthBufferFormat(int format)
{
    CCAssert(!isOpenGLAttached(), "Can't change the depth buffer format after the director was initialized");
    depthBufferFormat_ = format;
}

bool CCDirectorIOS::isOpenGLAttached() const { return openGLView_ && openGLView_->superview() != nullptr; }

bool CCDirectorIOS::attachInWindow(host::Window* window)
{
    return initOpenGLViewWithView(window, window ? window->bounds() : CGRectZero);
}

bool CCDirectorIOS::attachInView(host::View* view)
{
    return initOpenGLViewWithView(view, view ? view->bounds() : CGRectZero);
}

bool CCDirectorIOS::attachInView(host::View* view, const CGRect& frame) { return initOpenGLViewWithView(view, frame); }

bool CCDirectorIOS::initOpenGLViewWithView(host::View* view, const CGRect& frame)
{
    CCAssert(!isOpenGLAttached(),
             "FATAL: Can't re-attach the OpenGL View, because it is already attached. Detach it first");

    if (openGLView_) {
        openGLView_->setFrame(frame);
    } else {
        std::string format;
        if (pixelFormat_ == 0) format = kEAGLColorFormatRGB565;
        else if (pixelFormat_ == 1) format = kEAGLColorFormatRGBA8;
        GLuint depth = 0;
        if (depthBufferFormat_ == 1) depth = GL_DEPTH_COMPONENT16_OES;
        else if (depthBufferFormat_ == 2) depth = GL_DEPTH_COMPONENT24_OES;
        RefPtr<EAGLView> made(new EAGLView);
        made->release();   // the RefPtr keeps the one reference
        const bool ok = made->initWithFrame(frame, format, depth, false, nullptr, false, 0);
        CCAssert(ok, "FATAL: Could not alloc and init the OpenGL view. ");
        openGLView_ = made;
        openGLView_->setOpaque(true);
    }

    const float scale = ccContentScaleFactor();
    winSizeInPoints_ = frame.size;
    winSizeInPixels_ = CGSizeMake(frame.size.width * scale, frame.size.height * scale);

    CCTouchDispatcher* dispatcher = CCTouchDispatcher::sharedDispatcher();
    openGLView_->setTouchDelegate(dispatcher);
    const bool interaction = view && view->isUserInteractionEnabled();
    openGLView_->setUserInteractionEnabled(interaction);
    dispatcher->setDispatchEvents(interaction);
    openGLView_->setMultipleTouchEnabled(view && view->isMultipleTouchEnabled());

    if (view) view->addSubview(openGLView_);
    CCAssert(isOpenGLAttached(), "FATAL: Director: Could not attach OpenGL view");

    setGLDefaultValues();
    return true;
}

bool CCDirectorIOS::detach()
{
    CCAssert(isOpenGLAttached(),
             "FATAL: Director: Can't detach the OpenGL View, because it is not attached. Attach it first.");
    openGLView_->removeFromSuperview();
    CCAssert(!isOpenGLAttached(),
             "FATAL: Director: Can't detach the OpenGL View, it is still attached to the superview.");
    return true;
}

// ---------------------------------------------------------------------------
// CCDirectorTimer

CCDirectorTimer::~CCDirectorTimer()
{
    if (animationTimer_) host::RunLoop::main().removeTimer(animationTimer_);
}

void CCDirectorTimer::startAnimation()
{
    CCAssert(animationTimer_ == 0, "animationTimer must be nil. Calling startAnimation twice?");
    host::WallTime now;
    if (host::wallClock(now)) lastUpdate_ = now;
    std::weak_ptr<int> alive = lifeToken_;
    animationTimer_ = host::RunLoop::main().addTimer(animationInterval_, true, [this, alive] {
        if (!alive.expired()) mainLoop();
    });
}

void CCDirectorTimer::stopAnimation()
{
    if (animationTimer_) host::RunLoop::main().removeTimer(animationTimer_);
    animationTimer_ = 0;
}

void CCDirectorTimer::setAnimationInterval(double interval)
{
    animationInterval_ = interval;
    if (animationTimer_) {
        stopAnimation();
        startAnimation();
    }
}

// ---------------------------------------------------------------------------
// CCDirectorFast

bool CCDirectorFast::init()
{
    if (!CCDirectorIOS::init()) return false;
    isRunning_ = false;
    return true;
}

void CCDirectorFast::startAnimation()
{
    host::WallTime now;
    if (host::wallClock(now)) lastUpdate_ = now;
    isRunning_ = true;
    ++generation_;
    postNextFrame();
}

void CCDirectorFast::postNextFrame()
{
    std::weak_ptr<int> alive = lifeToken_;
    const unsigned generation = generation_;
    host::RunLoop::main().post([this, alive, generation] {
        if (alive.expired() || generation != generation_) return;
        mainLoop();
    });
}

void CCDirectorFast::mainLoop()
{
    if (!isRunning_) return;
    // The run loop's own pass around this call handles events, timers and
    // the release pool before and after the frame.
    if (isPaused_) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    drawScene();
    if (isRunning_) postNextFrame();
}

void CCDirectorFast::stopAnimation() { isRunning_ = false; }

void CCDirectorFast::setAnimationInterval(double)
{
    CCLog("FastDirectory doesn't support setAnimationInterval, yet");
}

// ---------------------------------------------------------------------------
// CCDirectorFastThreaded

struct CCDirectorFastThreaded::ThreadState {
    std::mutex mutex;
    std::condition_variable changed;
    bool cancelled = false;
    bool framePending = false;
    std::atomic<bool> running{false};
    std::atomic<bool> paused{false};
};

bool CCDirectorFastThreaded::init()
{
    if (!CCDirectorIOS::init()) return false;
    state_ = std::make_shared<ThreadState>();
    return true;
}

CCDirectorFastThreaded::~CCDirectorFastThreaded()
{
    if (state_) {
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            state_->cancelled = true;
        }
        state_->changed.notify_all();
    }
    if (thread_.joinable()) thread_.join();
}

bool CCDirectorFastThreaded::isRunning() const { return state_ && state_->running.load(); }

void CCDirectorFastThreaded::startAnimation()
{
    host::WallTime now;
    if (host::wallClock(now)) lastUpdate_ = now;
    state_->running = true;
    // One frame thread for the director's life: a restart reuses it.
    if (thread_.joinable()) return;
    std::shared_ptr<ThreadState> state = state_;
    std::weak_ptr<int> alive = lifeToken_;
    thread_ = std::thread([this, state, alive] {
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                if (state->cancelled) return;
            }
            if (state->running) {
                {
                    std::lock_guard<std::mutex> lock(state->mutex);
                    state->framePending = true;
                }
                // The frame is drawn on the main thread; this thread waits for it.
                host::RunLoop::main().post([this, state, alive] {
                    if (!alive.expired()) {
                        bool cancelled;
                        {
                            std::lock_guard<std::mutex> lock(state->mutex);
                            cancelled = state->cancelled;
                        }
                        if (!cancelled) {
                            drawScene();
                            state->paused = isPaused_;
                        }
                    }
                    {
                        std::lock_guard<std::mutex> lock(state->mutex);
                        state->framePending = false;
                    }
                    state->changed.notify_all();
                });
                std::unique_lock<std::mutex> lock(state->mutex);
                state->changed.wait(lock, [&] { return !state->framePending || state->cancelled; });
                if (state->cancelled) return;
            }
            if (state->paused) {
                std::unique_lock<std::mutex> lock(state->mutex);
                state->changed.wait_for(lock, std::chrono::milliseconds(250), [&] { return state->cancelled; });
            } else if (!state->running) {
                // Stopped: idle instead of spinning flat out.
                std::unique_lock<std::mutex> lock(state->mutex);
                state->changed.wait_for(lock, std::chrono::milliseconds(1), [&] { return state->cancelled; });
            }
        }
    });
}

void CCDirectorFastThreaded::stopAnimation()
{
    if (state_) state_->running = false;
}

void CCDirectorFastThreaded::setAnimationInterval(double)
{
    CCLog("FastDirector doesn't support setAnimationInterval, yet");
}

// ---------------------------------------------------------------------------
// CCDirectorDisplayLink

CCDirectorDisplayLink::~CCDirectorDisplayLink()
{
    if (displayLink_) host::RunLoop::main().removeTimer(displayLink_);
}

void CCDirectorDisplayLink::startAnimation()
{
    host::WallTime now;
    if (host::wallClock(now)) lastUpdate_ = now;
    frameInterval_ = std::max(1, static_cast<int>(std::floor(animationInterval_ * 60)));
    if (displayLink_) host::RunLoop::main().removeTimer(displayLink_);
    std::weak_ptr<int> alive = lifeToken_;
    displayLink_ = host::RunLoop::main().addTimer(frameInterval_ / 60.0, true, [this, alive] {
        if (!alive.expired()) mainLoop();
    });
}

void CCDirectorDisplayLink::stopAnimation()
{
    if (displayLink_) host::RunLoop::main().removeTimer(displayLink_);
    displayLink_ = 0;
}

void CCDirectorDisplayLink::setAnimationInterval(double interval)
{
    animationInterval_ = interval;
    if (displayLink_) {
        stopAnimation();
        startAnimation();
    }
}
