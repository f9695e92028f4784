#pragma once

#include "CCAction.h"
#include "CCScene.h"
#include "CCTouchDispatcher.h"
#include "RefPtr.h"

#include <vector>

// A scene that stands in for the running scene while it animates the change
// from the outgoing scene (the scene running when the director installs the
// transition) to the incoming one, and then hands the incoming scene to the
// director. It passes the node lifecycle on to both scenes itself, so the
// director neither exits the outgoing scene when it switches to a
// transition nor enters the incoming one when the transition hands over. A
// transition brought in by another one plays without an outgoing scene.
// Touch dispatch is held off while the transition plays, from its entering
// until it hands over or ends (CCTouchDispatcher::holdDispatch).
class CCTransitionScene : public CCScene {
public:
    CCTransitionScene();
    ~CCTransitionScene() override;

    // Held by the release pool; nullptr when the scene initialiser refuses.
    template <std::derived_from<CCTransitionScene> T>
    static T* transitionWithDuration(float duration, CCScene* scene)
    {
        return made<T>([&](T* t) { return t->initWithDuration(duration, scene); });
    }
    virtual bool initWithDuration(float duration, CCScene* scene);

    // Sets which scene is drawn on top; the base draws the incoming one last.
    virtual void sceneOrder();
    // The two scenes, in the order sceneOrder chose.
    void draw() override;

    // Called by the last action of every transition: resets both scenes and
    // hands over in the timer phase of the same scheduler tick.
    virtual void finish();
    // The hand-over, run once as an interval-0 timer. When a scene was asked
    // for after this transition, that request stands: the director ends this
    // transition when it switches to it.
    virtual void setNewScene(float dt);
    // The director's end of this transition, when it switches away from it:
    // after the hand-over, or at once when a later request cuts it short (its
    // actions on the two scenes are then stopped and their grids switched
    // off). Both scenes are reset as at the finish, touches come back, and
    // the outgoing scene is shown again.
    void handOverAtOnce();
    // Whether the outgoing scene is cleaned up with the transition: the
    // director's say, once the scene has been exited, as to whether it has
    // left for good.
    void setCleansUpOutScene(bool cleanUp) { sendCleanupToScene_ = cleanUp; }
    // Runs one of this transition's own actions on one of its scenes (with
    // `grid`, one that puts a grid effect on it). Cut short, the transition
    // stops these and switches off the grids they made, and leaves alone
    // what the scenes run themselves.
    void runOnScene(CCScene* scene, CCAction* action, bool grid = false);
    // The midpoint swap of some transitions.
    virtual void hideOutShowIn();

    void onEnter() override;
    void onExit() override;
    void cleanup() override;

    // The scene this transition brings in, and the one it leaves (none
    // until it is installed, and none again once it has ended).
    CCScene* inScene() const { return inScene_; }
    CCScene* outScene() const { return outScene_; }
    // The director's install: the scene running as it switches to this
    // transition, which this transition leaves.
    void setOutScene(CCScene* scene);

    // The scene every running transition reports to the director as a
    // transition (the director enters and exits such scenes differently).
    static bool isTransition(const CCScene* scene);

protected:
    RefPtr<CCScene> inScene_;
    RefPtr<CCScene> outScene_;
    float duration_ = 0;
    bool inSceneOnTop_ = false;
    bool sendCleanupToScene_ = false;

private:
    // finish() has run: the transition's actions are over.
    bool finished_ = false;
    // The actions runOnScene started in this play. Each holds this
    // transition through its call of finish: let go when the play ends.
    struct SceneAction {
        RefPtr<CCScene> scene;
        RefPtr<CCAction> action;
        bool grid = false;
    };
    std::vector<SceneAction> sceneActions_;
    void stopSceneActions();
    // Kept while this transition plays.
    CCTouchDispatchHold touchHold_;
};

// A transition with a turning direction, for the flip transitions.
class CCTransitionSceneOriented : public CCTransitionScene {
public:
    // Without an orientation: orientation 0.
    using CCTransitionScene::transitionWithDuration;
    template <std::derived_from<CCTransitionSceneOriented> T>
    static T* transitionWithDuration(float duration, CCScene* scene, int orientation)
    {
        return made<T>([&](T* t) { return t->initWithDuration(duration, scene, orientation); });
    }
    using CCTransitionScene::initWithDuration;
    virtual bool initWithDuration(float duration, CCScene* scene, int orientation);

    int orientation = 0;
};
