#include "CCDirector.h"

#include "Assert.h"
#include "CCActionManager.h"
#include "CCAnimationCache.h"
#include "CCConfiguration.h"
#include "CCDirectorIOS.h"
#include "CCLabelAtlas.h"
#include "CCLabelBMFont.h"
#include "CCScene.h"
#include "CCScheduler.h"
#include "CCSpriteFrameCache.h"
#include "CCTexture2D.h"
#include "CCTextureCache.h"
#include "CCTexturePixels.h"
#include "CCTransitionScene.h"
#include "DirectorLink.h"
#include "EAGLView.h"
#include "HostDevice.h"
#include "Log.h"

#include <GLES/gl.h>
#include <algorithm>

namespace {

CCDirector* gSharedDirector = nullptr;

// ---------------------------------------------------------------------------
// The director's calls into the caches and scene kinds of other parts of the
// engine. Each is the one place the director reaches them.

// The bitmap-font label's configuration cache.
void purgeBitmapFontConfigurations() { CCLabelBMFont::purgeCachedData(); }

void purgeSharedAnimationCache() { CCAnimationCache::purgeSharedAnimationCache(); }

void purgeSharedSpriteFrameCache() { CCSpriteFrameCache::purgeSharedSpriteFrameCache(); }

// Whether a scene is a scene transition (a CCTransitionScene or derived).
bool isTransitionScene(const CCScene* scene) { return CCTransitionScene::isTransition(scene); }

// ---------------------------------------------------------------------------

} // namespace

CCDirector* CCDirector::sharedDirector() { return sharedDirectorOf<defaultDirector>(); }

CCDirector* CCDirector::currentDirector() { return gSharedDirector; }

void CCDirector::adoptNewDirector(CCDirector* made)
{
    if (!made->init()) {
        made->release();
        return;
    }
    gSharedDirector = made;
}

bool CCDirector::setDirectorType(int type)
{
    if (gSharedDirector) return true;
    switch (type) {
    case kCCDirectorTypeTimer: CCDirectorTimer::sharedDirector(); break;
    case kCCDirectorTypeFast: CCDirectorFast::sharedDirector(); break;
    case kCCDirectorTypeFastThreaded: CCDirectorFastThreaded::sharedDirector(); break;
    case kCCDirectorTypeDisplayLink:
        // The display-synchronised callback needs system 3.1 or later.
        if (CCConfiguration::versionFromString(host::systemVersion()) < CCConfiguration::versionFromString("3.1"))
            return false;
        CCDirectorDisplayLink::sharedDirector();
        break;
    default: CCAssert(false, "Unknown director type");
    }
    return true;
}

void CCDirector::purgeSharedDirector()
{
    CCDirector* director = gSharedDirector;
    if (director) director->release();
}

CCDirector::CCDirector()
{
    CCAssert(gSharedDirector == nullptr, "Attempted to allocate a second instance of a singleton.");
}

CCDirector::~CCDirector()
{
    if (gSharedDirector == this) {
        gSharedDirector = nullptr;
        director_link::uninstall();
    }
}

bool CCDirector::init()
{
    openGLView_ = nullptr;
    animationInterval_ = oldAnimationInterval_ = 1.0 / 60;
    displayFPS_ = false;
    frames_ = 0;
    accumDt_ = 0;
    frameRate_ = 0;
    FPSLabel_ = nullptr;
    isPaused_ = false;
    runningScene_ = nullptr;
    notificationNode_ = nullptr;
    nextScene_ = nullptr;
    sendCleanupToScene_ = false;
    scenesStack_.clear();
    scenesStack_.reserve(10);
    lastUpdate_ = host::WallTime{};
    dt = 0;
    nextDeltaTimeZero_ = false;
    projection_ = kCCDirectorProjectionDefault;
    setProjectionDelegate(nullptr);
    winSizeInPoints_ = winSizeInPixels_ = CGSizeZero;

    // The scene graph asks the director for the window through this link.
    director_link::install({[this] { return winSize(); }, [this](CGPoint p) { return convertToGL(p); },
                            [this](CGPoint p) { return convertToUI(p); }});
    return true;
}

void CCDirector::setAnimationInterval(double) {}

void CCDirector::setProjection(int) {}

void CCDirector::setNotificationNode(CCNode* node) { notificationNode_ = node; }

void CCDirector::setProjectionDelegate(CCProjectionProtocol* delegate)
{
    projectionDelegate_ = delegate;
    retainedProjectionDelegate_ = dynamic_cast<Object*>(delegate);
}

// ---------------------------------------------------------------------------
// Scenes

void CCDirector::runWithScene(CCScene* scene)
{
    CCAssert(scene != nullptr, "Argument must be non-nil");
    CCAssert(runningScene_ == nullptr,
             "You can't run an scene if another Scene is running. Use replaceScene or pushScene instead");
    pushScene(scene);
    startAnimation();
}

void CCDirector::pushScene(CCScene* scene)
{
    CCAssert(scene != nullptr, "Argument must be non-nil");
    scenesStack_.emplace_back(scene);
    nextScene_ = scene;
    noteWhetherTheRunningSceneIsLeft();
}

void CCDirector::replaceScene(CCScene* scene)
{
    CCAssert(scene != nullptr, "Argument must be non-nil");
    // Held: the stack may hold its only reference.
    const RefPtr<CCScene> pending = nextScene_;
    // With nothing on the stack there is no top to replace: the scene
    // becomes the only one rather than writing before the start.
    if (scenesStack_.empty())
        scenesStack_.emplace_back(scene);
    else
        scenesStack_.back() = scene;
    nextScene_ = scene;
    noteWhetherTheRunningSceneIsLeft();
    cleanUpDroppedScene(pending);
}

void CCDirector::popScene()
{
    CCAssert(runningScene_ != nullptr, "A running Scene is needed");
    // The last scene was popped earlier in this frame and the end waits for
    // the frame to finish: there is nothing left to pop.
    if (scenesStack_.empty()) return;
    // Held: the stack may hold its only reference.
    const RefPtr<CCScene> popped = scenesStack_.back();
    scenesStack_.pop_back();
    // The scene waiting to be switched to may just have left the stack.
    nextScene_ = scenesStack_.empty() ? nullptr : scenesStack_.back().get();
    noteWhetherTheRunningSceneIsLeft();
    cleanUpDroppedScene(popped);
    if (scenesStack_.empty()) end();
}

bool CCDirector::isOnStack(const CCScene* scene) const
{
    return std::any_of(scenesStack_.begin(), scenesStack_.end(),
                       [scene](const RefPtr<CCScene>& s) { return s.get() == scene; });
}

// A push covers the running scene, which stays on the stack and comes back
// when the scenes over it are popped: it is exited with its timers and
// actions kept. A replacement or pop that takes it off the stack leaves it
// for good, and it is cleaned up as well. Asked of the stack as the request
// leaves it, not of the request alone: a push followed in the same frame by
// a replacement of the pushed scene still only covers the running one.
void CCDirector::noteWhetherTheRunningSceneIsLeft()
{
    sendCleanupToScene_ = runningScene_ && !isOnStack(runningScene_);
}

bool CCDirector::isKept(const CCScene* scene) const
{
    if (scene == runningScene_ || scene == nextScene_) return true;
    if (const auto* next = dynamic_cast<const CCTransitionScene*>(nextScene_); next && next->inScene() == scene)
        return true;
    // Entered by the running transition, which exits it when it ends.
    if (const auto* running = dynamic_cast<const CCTransitionScene*>(runningScene_.get());
        running && running->inScene() == scene)
        return true;
    return isOnStack(scene);
}

bool CCDirector::isLatestScene(const CCScene* scene) const
{
    if (!scene || scenesStack_.empty()) return false;
    const CCScene* top = scenesStack_.back();
    if (top == scene) return true;
    const auto* transition = dynamic_cast<const CCTransitionScene*>(top);
    return transition && transition->inScene() == scene;
}

// A scene dropped before it ran (replaced by a second scene asked for in the
// same frame, or pushed and popped in one frame) never runs, so nothing
// would ever exit or clean it up: timers its nodes started when they were
// made (a race schedules its frame update then, and the scheduler keeps its
// target alive) would run on after the scene and the rest of its nodes are
// gone. It is cleaned up as it is dropped, and with a transition the scene
// the transition would have brought in; the scene a transition was leaving
// is the running one and stays as it is.
void CCDirector::cleanUpDroppedScene(CCScene* dropped)
{
    if (!dropped || isKept(dropped)) return;
    dropped->cleanup();
    auto* transition = dynamic_cast<CCTransitionScene*>(dropped);
    if (CCScene* incoming = transition ? transition->inScene() : nullptr; incoming && !isKept(incoming))
        incoming->cleanup();
}

void CCDirector::setNextScene()
{
    // Requests that cancel out before the frame (a push followed by a pop)
    // leave the running scene as the next one: it carries on as it is,
    // rather than being exited and cleaned up, which would stop its actions
    // and timers for good.
    if (nextScene_ == runningScene_) {
        nextScene_ = nullptr;
        return;
    }
    // The running transition ends here, whether it has handed over or a
    // later request cuts it short: its incoming scene becomes the running
    // one, and what follows switches from that scene like from any other.
    // So the latest request always arrives, and no scene runs on behind it.
    if (isTransitionScene(runningScene_)) {
        endRunningTransition();
        if (nextScene_ == runningScene_) {
            nextScene_ = nullptr;
            return;
        }
    }
    const bool newIsTransition = isTransitionScene(nextScene_);

    // A transition enters its incoming scene itself and keeps the outgoing
    // one running without the director exiting it.
    RefPtr<CCScene> previous = runningScene_;
    if (!newIsTransition && previous) {
        previous->onExit();
        if (sendCleanupToScene_) previous->cleanup();
    }
    runningScene_ = nextScene_;
    nextScene_ = nullptr;
    if (runningScene_) {
        RefPtr<CCScene> entering = runningScene_;
        entering->onEnter();
        entering->onEnterTransitionDidFinish();
    }
}

void CCDirector::endRunningTransition()
{
    RefPtr<CCTransitionScene> transition = dynamic_cast<CCTransitionScene*>(runningScene_.get());
    if (!transition) return;
    RefPtr<CCScene> incoming = transition->inScene();
    // The incoming scene takes the transition's place wherever a request
    // left it on the stack (its own hand-over has put it there already).
    for (RefPtr<CCScene>& scene : scenesStack_)
        if (scene == transition.get()) scene = incoming;
    // The outgoing scene is cleaned up when it has left the stack; one the
    // transition was pushed over stays there and comes back when uncovered.
    transition->handOverAtOnce(!isOnStack(transition->outScene()));
    // The outgoing scene's exit and the incoming one's end of entering,
    // then the transition's own clean-up (and the outgoing scene's).
    transition->onExit();
    transition->cleanup();
    runningScene_ = incoming;
    noteWhetherTheRunningSceneIsLeft();
}

bool CCDirector::deferEndToAfterFrame()
{
    if (frameDepth_ == 0) return false;
    endPending_ = true;
    return true;
}

void CCDirector::beginFrame()
{
    ++frameDepth_;
    director_link::countFrame();
}

void CCDirector::finishFrame()
{
    if (frameDepth_ > 0) --frameDepth_;
    if (frameDepth_ == 0 && endPending_) {
        endPending_ = false;
        end();
    }
}

void CCDirector::end()
{
    if (deferEndToAfterFrame()) return;

    // A transition still playing ends first, so that both of its scenes are
    // exited (and the outgoing one cleaned up) like any scene.
    endRunningTransition();
    if (RefPtr<CCScene> running = runningScene_) {
        running->onExit();
        running->cleanup();
    }
    runningScene_ = nullptr;
    nextScene_ = nullptr;
    scenesStack_.clear();

    stopAnimation();

    FPSLabel_ = nullptr;
    setProjectionDelegate(nullptr);

    purgeBitmapFontConfigurations();
    purgeSharedAnimationCache();
    purgeSharedSpriteFrameCache();
    CCScheduler::purgeSharedScheduler();
    CCActionManager::purgeSharedManager();
    CCTextureCache::purgeSharedTextureCache();

    openGLView_ = nullptr;
}

// ---------------------------------------------------------------------------
// Timing

void CCDirector::pause()
{
    if (isPaused_) return;
    oldAnimationInterval_ = animationInterval_;
    // Frames go on, slowly, so the screen is still redrawn.
    setAnimationInterval(1 / 4.0);
    isPaused_ = true;
}

void CCDirector::resume()
{
    if (!isPaused_) return;
    setAnimationInterval(oldAnimationInterval_);
    host::WallTime now;
    if (host::wallClock(now)) lastUpdate_ = now;
    isPaused_ = false;
    dt = 0;
}

void CCDirector::calculateDeltaTime()
{
    host::WallTime now;
    if (!host::wallClock(now)) {
        dt = 0;
        return;
    }
    if (nextDeltaTimeZero_) {
        dt = 0;
        nextDeltaTimeZero_ = false;
    } else {
        dt = static_cast<float>(now.microseconds - lastUpdate_.microseconds) / 1000000.0f +
             static_cast<float>(now.seconds - lastUpdate_.seconds);
        dt = std::max(0.0f, dt);
    }
    lastUpdate_ = now;
}

// ---------------------------------------------------------------------------
// Drawing

void CCDirector::setAlphaBlending(bool on)
{
    if (on) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
}

void CCDirector::setDepthTest(bool on)
{
    if (on) {
        glClearDepthf(1.0f);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
}

void CCDirector::setGLDefaultValues()
{
    CCAssert(openGLView_ != nullptr, "openGLView_ must be initialized");
    setAlphaBlending(true);
    setDepthTest(true);
    setProjection(projection_);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);

    if (!FPSLabel_) {
        const int format = CCTexture2D::defaultAlphaPixelFormat();
        CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA4444);
        FPSLabel_ = CCLabelAtlas::labelWithString<CCLabelAtlas>("00.0", "fps_images.png", 16, 24, '.');
        CCTexture2D::setDefaultAlphaPixelFormat(format);
    }
}

void CCDirector::showFPS()
{
    ++frames_;
    accumDt_ += dt;
    if (accumDt_ > 0.1f) {
        frameRate_ = static_cast<float>(frames_) / accumDt_;
        frames_ = 0;
        accumDt_ = 0;
        if (FPSLabel_) FPSLabel_->setString(stringWithFormat("%.1f", frameRate_));
    }
    if (FPSLabel_) FPSLabel_->draw();
}

void CCDirector::purgeCachedData()
{
    purgeBitmapFontConfigurations();
    CCTextureCache::sharedTextureCache()->removeUnusedTextures();
}

// ---------------------------------------------------------------------------
// Window

void CCDirector::setOpenGLView(EAGLView* view)
{
    CCAssert(view != nullptr, "OpenGLView must be non-nil");
    if (view == openGLView_) return;
    openGLView_ = view;
    winSizeInPoints_ = winSizeInPixels_ = view->bounds().size;
    setGLDefaultValues();
}

CGPoint CCDirector::convertToGL(CGPoint) const { return CGPointZero; }

CGPoint CCDirector::convertToUI(CGPoint) const { return CGPointZero; }

void CCDirector::reshapeProjection(CGSize newWindowSize)
{
    winSizeInPoints_ = winSizeInPixels_ = newWindowSize;
    setProjection(projection_);
}
