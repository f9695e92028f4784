#include "CCDirector.h"

#include "Assert.h"
#include "BackgroundThreads.h"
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

// The scene a transition brings in, or none for a plain scene.
CCScene* incomingOf(const CCScene* scene)
{
    const auto* transition = dynamic_cast<const CCTransitionScene*>(scene);
    return transition ? transition->inScene() : nullptr;
}

// The plain scene a scene ends on: itself, or the scene a transition (and a
// transition it brings in, and so on) brings in.
CCScene* endSceneOf(CCScene* scene)
{
    while (CCScene* incoming = incomingOf(scene)) scene = incoming;
    return scene;
}

// Whether `scene` is `from` or is brought in by it, at any depth.
bool leadsTo(const CCScene* from, const CCScene* scene)
{
    for (const CCScene* s = from; s; s = incomingOf(s))
        if (s == scene) return true;
    return false;
}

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
    leftBy_.clear();
    waitingRequests_.clear();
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
    if (holdsRequests()) waitingRequests_.push_back({RequestKind::Push, scene});
    else pushNow(scene);
}

void CCDirector::pushNow(CCScene* scene)
{
    RefPtr<CCScene> left = sceneToLeave();
    scenesStack_.emplace_back(scene);
    leftBy_.push_back(left);
    nextScene_ = scene;
    noteWhetherTheRunningSceneIsLeft();
}

void CCDirector::replaceScene(CCScene* scene)
{
    CCAssert(scene != nullptr, "Argument must be non-nil");
    if (holdsRequests()) waitingRequests_.push_back({RequestKind::Replace, scene});
    else replaceNow(scene);
}

void CCDirector::replaceNow(CCScene* scene)
{
    // Held: the stack may hold its only reference.
    const RefPtr<CCScene> pending = nextScene_;
    // In place of a scene asked for in this frame and not yet shown, a
    // transition leaves what that one would have left.
    RefPtr<CCScene> left = sceneShownBeforeTheTop();
    // With nothing on the stack there is no top to replace: the scene
    // becomes the only one rather than writing before the start.
    if (scenesStack_.empty()) {
        scenesStack_.emplace_back(scene);
        leftBy_.push_back(left);
    } else {
        scenesStack_.back() = scene;
        leftBy_.back() = left;
    }
    nextScene_ = scene;
    noteWhetherTheRunningSceneIsLeft();
    cleanUpDroppedScene(pending);
}

void CCDirector::popScene()
{
    CCAssert(runningScene_ != nullptr, "A running Scene is needed");
    if (holdsRequests()) waitingRequests_.push_back({RequestKind::Pop, nullptr});
    else popNow();
}

void CCDirector::popNow()
{
    // The last scene was popped earlier in this frame and the end waits for
    // the frame to finish: there is nothing left to pop.
    if (scenesStack_.empty()) return;
    // A transition the pop uncovers leaves what was shown before the popped
    // scene was asked for (itself, when it has been shown).
    RefPtr<CCScene> left = sceneShownBeforeTheTop();
    // Held: the stack may hold its only reference.
    const RefPtr<CCScene> popped = scenesStack_.back();
    scenesStack_.pop_back();
    leftBy_.pop_back();
    if (!leftBy_.empty() && !leftBy_.back()) leftBy_.back() = left;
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

bool CCDirector::hasPendingSwitch() const { return nextScene_ && nextScene_ != runningScene_; }

bool CCDirector::isPendingTransition() const
{
    return hasPendingSwitch() && isTransitionScene(nextScene_) && !nextScene_->isRunning();
}

CCScene* CCDirector::sceneToLeave() const
{
    if (isPendingTransition()) return leftBy_.back();
    return endSceneOf(hasPendingSwitch() ? nextScene_ : runningScene_.get());
}

CCScene* CCDirector::sceneShownBeforeTheTop() const
{
    return hasPendingSwitch() ? leftBy_.back().get() : sceneToLeave();
}

bool CCDirector::isWanted(const CCScene* scene) const
{
    if (!scene) return false;
    if (isPendingTransition() && scene == leftBy_.back()) return true;
    // A request waiting for the switch to be over (made by a life-cycle
    // step of the switch) may bring it back.
    if (std::any_of(waitingRequests_.begin(), waitingRequests_.end(),
                    [scene](const WaitingRequest& r) { return leadsTo(r.scene, scene); }))
        return true;
    return std::any_of(scenesStack_.begin(), scenesStack_.end(),
                       [scene](const RefPtr<CCScene>& s) { return leadsTo(s, scene); });
}

// A scene shown now (the running one, or one a running transition leaves or
// brings in) is exited by the switch, which cleans it up when it has left
// for good.
bool CCDirector::isKept(const CCScene* scene) const
{
    return scene == runningScene_ || scene->isRunning() || isWanted(scene);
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
// gone. It is cleaned up as it is dropped, and with a transition the scenes
// the transition would have brought in (it leaves none before it plays).
void CCDirector::cleanUpDroppedScene(CCScene* dropped)
{
    for (CCScene* scene = dropped; scene; scene = incomingOf(scene))
        if (!isKept(scene)) scene->cleanup();
}

void CCDirector::setNextScene()
{
    // The scenes' life-cycle steps run inside the switch; requests they make
    // wait until it is over.
    {
        HeldRequests hold(requestsHeld_);
        switchScenes();
    }
    makeWaitingRequests();
}

void CCDirector::makeWaitingRequests()
{
    // In the order they were asked for. Requests made meanwhile (a dropped
    // scene's cleanup asking for another) wait behind those already waiting.
    HeldRequests hold(requestsHeld_);
    while (!waitingRequests_.empty()) {
        WaitingRequest request = std::move(waitingRequests_.front());
        waitingRequests_.erase(waitingRequests_.begin());
        switch (request.kind) {
        case RequestKind::Push: pushNow(request.scene); break;
        case RequestKind::Replace: replaceNow(request.scene); break;
        case RequestKind::Pop:
            if (runningScene_) popNow();
            break;
        }
    }
}

void CCDirector::switchScenes()
{
    // Requests that cancel out before the frame (a push followed by a pop)
    // leave the running scene as the next one: it carries on as it is,
    // rather than being exited and cleaned up, which would stop its actions
    // and timers for good.
    if (nextScene_ == runningScene_) {
        finishSwitch();
        return;
    }
    // A transition to install (not one a running transition brings in and
    // has entered already) leaves the scene the requests before it left
    // shown: the running one, the one the running transition brings in, or
    // one a request of this frame asked for (the scene a pop uncovered).
    RefPtr<CCTransitionScene> installing;
    RefPtr<CCScene> leaving;
    if (isPendingTransition()) {
        installing = static_cast<CCTransitionScene*>(nextScene_);
        leaving = leftBy_.back() ? leftBy_.back().get() : endSceneOf(runningScene_);
        // One that would bring in the scene it leaves is not needed: that
        // scene is shown, and stays without it.
        if (leaving && leadsTo(installing, leaving)) {
            for (RefPtr<CCScene>& scene : scenesStack_)
                if (scene == installing.get()) scene = leaving;
            nextScene_ = leaving;
            cleanUpDroppedScene(installing);
            installing = nullptr;
        }
    }
    // The running transition ends here, whether it has handed over or a
    // later request cuts it short: its incoming scene becomes the running
    // one (a transition it brought in goes on playing when that is what
    // comes next), and what follows switches from that scene like from any
    // other. So the latest request always arrives, and no scene runs on
    // behind it.
    while (isTransitionScene(runningScene_) && runningScene_ != nextScene_) endRunningTransition();
    if (nextScene_ == runningScene_) {
        finishSwitch();
        return;
    }
    if (!installing) {
        switchTo(nextScene_);
        finishSwitch();
        return;
    }
    // The scene the transition leaves is running when it is installed (a
    // scene a pop uncovered, or one asked for in this frame, is entered
    // first); the transition enters its incoming scene itself and keeps the
    // outgoing one running without the director exiting it.
    if (leaving != runningScene_) switchTo(leaving);
    runningScene_ = installing.get();
    finishSwitch();
    installing->setOutScene(leaving);
    installing->onEnter();
    installing->onEnterTransitionDidFinish();
}

void CCDirector::switchTo(CCScene* scene)
{
    RefPtr<CCScene> previous = runningScene_;
    if (previous) {
        previous->onExit();
        if (!isWanted(previous)) previous->cleanup();
    }
    runningScene_ = scene;
    if (RefPtr<CCScene> entering = runningScene_) {
        entering->onEnter();
        entering->onEnterTransitionDidFinish();
    }
}

void CCDirector::finishSwitch()
{
    nextScene_ = nullptr;
    for (RefPtr<CCScene>& left : leftBy_) left = nullptr;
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
    transition->handOverAtOnce();
    // The outgoing scene's exit and the incoming one's end of entering,
    // then the transition's own clean-up (and the outgoing scene's).
    transition->onExit();
    // The outgoing scene is cleaned up when it has left for good; one the
    // transition was pushed over stays on the stack and comes back when
    // uncovered, and one a request brings back (also one asked for by those
    // two steps) is entered again.
    transition->setCleansUpOutScene(!isWanted(transition->outScene()));
    transition->cleanup();
    runningScene_ = incoming;
    noteWhetherTheRunningSceneIsLeft();
}

bool CCDirector::endWaitsOrIsUnderWay()
{
    // An end under way takes no second one: the scenes' exits and clean-ups
    // it runs may ask for the end again, and each scene is exited and
    // cleaned up, and the shared objects purged, once.
    if (ending_) return true;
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
    if (endWaitsOrIsUnderWay()) return;
    EndUnderWay underWay(ending_);

    // Nothing is wanted any more. A transition still playing ends first (and
    // one it brought in), so that both of its scenes are exited and cleaned
    // up like any scene. A request their life-cycle steps make meanwhile is
    // not made: the director ends.
    {
        HeldRequests hold(requestsHeld_);
        scenesStack_.clear();
        leftBy_.clear();
        finishSwitch();
        while (isTransitionScene(runningScene_)) endRunningTransition();
        if (RefPtr<CCScene> running = runningScene_) {
            running->onExit();
            running->cleanup();
        }
        runningScene_ = nullptr;
    }
    waitingRequests_.clear();

    stopAnimation();

    FPSLabel_ = nullptr;
    setProjectionDelegate(nullptr);

    // Loads under way in the background (textures, sounds) end first, on
    // every way out of the game: their results wait on the run loop.
    cc::joinBackgroundThreads();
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
