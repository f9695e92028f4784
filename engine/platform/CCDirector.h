#pragma once

#include "CGGeometry.h"
#include "Object.h"
#include "RefPtr.h"
#include "RunLoop.h"

#include <thread>
#include <vector>

class CCDirectorTimer;
class CCLabelAtlas;
class CCNode;
class CCScene;
class EAGLView;

// Director types: what fires the frames.
enum {
    kCCDirectorTypeTimer = 0,
    kCCDirectorTypeFast = 1,
    kCCDirectorTypeFastThreaded = 2,
    kCCDirectorTypeDisplayLink = 3,
    kCCDirectorTypeDefault = kCCDirectorTypeTimer,
};

// Projections.
enum {
    kCCDirectorProjection2D = 0,
    kCCDirectorProjection3D = 1,
    kCCDirectorProjectionCustom = 2,
    kCCDirectorProjectionDefault = kCCDirectorProjection3D,
};

// Device orientations (the status bar uses the same numbers).
enum {
    kCCDeviceOrientationPortrait = 1,
    kCCDeviceOrientationPortraitUpsideDown = 2,
    kCCDeviceOrientationLandscapeLeft = 3,
    kCCDeviceOrientationLandscapeRight = 4,
};

// Builds a custom projection (projection type 2).
class CCProjectionProtocol {
public:
    virtual ~CCProjectionProtocol() = default;
    virtual void updateProjection() = 0;
};

// The one object that owns the GL view, the stack of scenes, the running
// scene and the frame loop. A singleton: the first sharedDirector() (or
// setDirectorType) makes it.
class CCDirector : public Object {
public:
    // Called through CCDirector it makes the default director; each director
    // class has its own sharedDirector() that makes one of that class.
    static CCDirector* sharedDirector();
    // The class the plain sharedDirector() makes.
    using defaultDirector = CCDirectorTimer;
    // Makes the singleton of a type (0 timer, 1 fast, 2 fast threaded,
    // 3 display link); true and nothing changed when one exists already.
    static bool setDirectorType(int type);
    // Destroys the singleton (tests); the next sharedDirector() makes a new one.
    static void purgeSharedDirector();

    CCDirector();
    ~CCDirector() override;
    virtual bool init();

    // Properties.
    std::thread::id runningThread() const { return runningThread_; }
    CCScene* runningScene() const { return runningScene_; }
    double animationInterval() const { return animationInterval_; }
    virtual void setAnimationInterval(double interval);
    bool displayFPS() const { return displayFPS_; }
    void setDisplayFPS(bool display) { displayFPS_ = display; }
    EAGLView* openGLView() const { return openGLView_; }
    virtual void setOpenGLView(EAGLView* view);
    bool nextDeltaTimeZero() const { return nextDeltaTimeZero_; }
    void setNextDeltaTimeZero(bool zero) { nextDeltaTimeZero_ = zero; }
    bool isPaused() const { return isPaused_; }
    int projection() const { return projection_; }
    virtual void setProjection(int projection);
    bool sendCleanupToScene() const { return sendCleanupToScene_; }
    CCNode* notificationNode() const { return notificationNode_; }
    void setNotificationNode(CCNode* node);
    CCProjectionProtocol* projectionDelegate() const { return projectionDelegate_; }
    void setProjectionDelegate(CCProjectionProtocol* delegate);

    // The frame being drawn: its delta time, and the frames-per-second
    // label with the last rate it showed.
    float deltaTime() const { return dt; }
    CCLabelAtlas* FPSLabel() const { return FPSLabel_; }
    float frameRate() const { return frameRate_; }
    // The scene stack, bottom first.
    const std::vector<RefPtr<CCScene>>& scenesStack() const { return scenesStack_; }
    CCScene* nextScene() const { return nextScene_; }
    // Whether `scene` is the latest scene asked for: the top of the stack,
    // or the scene a transition on top of the stack brings in. A scene
    // asked for after it (or a pop) makes this false.
    bool isLatestScene(const CCScene* scene) const;
    // The scene the requests so far leave shown, which a transition asked
    // for now would leave: the running scene, the scene a playing transition
    // brings in, or the scene a request of this frame asked for (a scene a
    // pop uncovered; what a transition asked for and not yet playing leaves).
    CCScene* sceneToLeave() const;

    // Scenes.
    void runWithScene(CCScene* scene);
    void pushScene(CCScene* scene);
    void replaceScene(CCScene* scene);
    void popScene();
    void setNextScene();
    // Shuts the engine down. Called inside a frame it waits until the frame
    // has finished, since the scheduler, action manager and scenes it
    // destroys are in use until then.
    virtual void end();

    // Timing.
    void pause();
    void resume();
    virtual void startAnimation() {}
    virtual void stopAnimation() {}
    void calculateDeltaTime();

    // Drawing.
    virtual void drawScene() {}
    void setGLDefaultValues();
    void setAlphaBlending(bool on);
    void setDepthTest(bool on);
    void showFPS();
    virtual void showProfilers() {}

    void purgeCachedData();

    // Window and coordinates.
    virtual CGPoint convertToGL(CGPoint point) const;
    virtual CGPoint convertToUI(CGPoint point) const;
    virtual CGSize winSize() const { return winSizeInPoints_; }
    virtual CGSize winSizeInPixels() const { return winSizeInPixels_; }
    virtual CGSize displaySizeInPixels() const { return winSizeInPixels_; }
    virtual void reshapeProjection(CGSize newWindowSize);

protected:
    // The singleton, made as a T when there is none yet. The instance is the
    // singleton once its init has succeeded.
    template <typename T>
    static CCDirector* sharedDirectorOf()
    {
        if (!currentDirector()) adoptNewDirector(new T);
        return currentDirector();
    }
    static CCDirector* currentDirector();
    // Initialises a director just made and keeps it as the singleton; one
    // whose init fails is released.
    static void adoptNewDirector(CCDirector* made);

    // True when `end` is not to run now: asked for inside a frame, it waits
    // for the frame to finish; asked for while an end is under way (by a
    // scene's exit or clean-up), it is that end.
    bool endWaitsOrIsUnderWay();
    // Brackets a frame; the end asked for inside it runs when the outermost
    // frame finishes.
    void beginFrame();
    void finishFrame();

    RefPtr<EAGLView> openGLView_;
    double animationInterval_ = 1.0 / 60;
    double oldAnimationInterval_ = 1.0 / 60;
    bool displayFPS_ = false;
    uint32_t frames_ = 0;
    float accumDt_ = 0;
    float frameRate_ = 0;
    RefPtr<CCLabelAtlas> FPSLabel_;
    bool isPaused_ = false;
    RefPtr<CCScene> runningScene_;
    RefPtr<CCNode> notificationNode_;
    CCScene* nextScene_ = nullptr;   // not retained: the stack holds it
    bool sendCleanupToScene_ = false;
    std::vector<RefPtr<CCScene>> scenesStack_;
    // Beside each entry of the stack a request of this frame put there (or
    // uncovered): the scene shown before that request, which a transition
    // there leaves. Empty for the others, and once the frame has switched.
    std::vector<RefPtr<CCScene>> leftBy_;
    // The scene shown before the top of the stack was asked for: what the
    // request that put it there left, or what is shown when that was in an
    // earlier frame.
    CCScene* sceneShownBeforeTheTop() const;
    // A scene other than the running one is asked for.
    bool hasPendingSwitch() const;
    // The scene asked for is a transition not yet playing.
    bool isPendingTransition() const;
    // Whether the requests still want a scene: on the stack, brought in by a
    // transition on it (at any depth), left by the coming transition, or
    // asked for by a request waiting for the switch to be over. A scene
    // exited and not wanted has left for good and is cleaned up.
    bool isWanted(const CCScene* scene) const;
    // replaceScene and popScene clean up the scene they drop (and the
    // scenes a dropped transition brings in) when that one is not kept:
    // shown now (the switch exits it) or still wanted.
    void cleanUpDroppedScene(CCScene* dropped);
    bool isKept(const CCScene* scene) const;
    bool isOnStack(const CCScene* scene) const;
    // The switch setNextScene makes, with no request arriving meanwhile.
    void switchScenes();
    // The plain switch: the running scene exited (and cleaned up when it
    // has left for good), the scene entered.
    void switchTo(CCScene* scene);
    // The frame's requests are done with.
    void finishSwitch();
    // sendCleanupToScene_: whether the running scene has left the stack.
    void noteWhetherTheRunningSceneIsLeft();
    // Ends the running transition (playing or handed over) and makes its
    // incoming scene the running one.
    void endRunningTransition();
    host::WallTime lastUpdate_;
    float dt = 0;
    bool nextDeltaTimeZero_ = false;
    int projection_ = kCCDirectorProjectionDefault;
    CCProjectionProtocol* projectionDelegate_ = nullptr;
    RefPtr<Object> retainedProjectionDelegate_;   // the same object, counted
    CGSize winSizeInPoints_ = CGSizeZero;
    CGSize winSizeInPixels_ = CGSizeZero;
    std::thread::id runningThread_;

    int frameDepth_ = 0;
    bool endPending_ = false;
    // CCDirector's end is running.
    bool ending_ = false;
    struct EndUnderWay {
        bool& ending;
        explicit EndUnderWay(bool& flag) : ending(flag) { ending = true; }
        ~EndUnderWay() { ending = false; }
    };

    // A scene request made from a life-cycle step (onEnter, onExit,
    // onEnterTransitionDidFinish, cleanup) of a scene the director is
    // switching or ending: it waits until that is over, and is then made as
    // if asked for just after it, so the switch under way is neither undone
    // half-way nor loses the request.
    enum class RequestKind { Push, Replace, Pop };
    struct WaitingRequest {
        RequestKind kind;
        RefPtr<CCScene> scene;
    };
    bool holdsRequests() const { return requestsHeld_ > 0; }
    struct HeldRequests {
        int& held;
        explicit HeldRequests(int& counter) : held(counter) { ++held; }
        ~HeldRequests() { --held; }
    };
    void makeWaitingRequests();
    void pushNow(CCScene* scene);
    void replaceNow(CCScene* scene);
    void popNow();
    int requestsHeld_ = 0;
    std::vector<WaitingRequest> waitingRequests_;
};
