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

    // True when `end` was asked for inside a frame and must wait for it.
    bool deferEndToAfterFrame();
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
    // replaceScene and popScene clean up the scene they drop when that one
    // never ran and is not kept: running, coming next (itself or as the
    // coming transition's incoming scene) or on the stack.
    void cleanUpDroppedScene(CCScene* dropped);
    bool isKept(const CCScene* scene) const;
    bool isOnStack(const CCScene* scene) const;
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
};
