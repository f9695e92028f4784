#pragma once

#include "CCTransitionScene.h"
#include "ccTypes.h"

class CCActionInterval;

// The tag of the radial wipes' progress timer.
inline constexpr int kSceneRadial = 0xC001;

// How a transition wraps its main action in an ease.
class CCTransitionEaseScene {
public:
    virtual ~CCTransitionEaseScene() = default;
    // The action to run in place of `action`.
    virtual CCActionInterval* easeActionWithAction(CCActionInterval* action) = 0;
};

// The transitions below decide only how the two scenes move; everything
// else is the base's. w and h are the window size in points read when the
// transition enters, d its duration. A transition whose finishing action runs
// on the outgoing scene still hands over when there is no outgoing scene: it
// waits out its duration on itself instead.

// The outgoing scene spins away while shrinking, the incoming one spins in.
class CCTransitionRotoZoom : public CCTransitionScene {
public:
    void onEnter() override;
};

// The outgoing scene shrinks and jumps away; the incoming one jumps in and grows.
class CCTransitionJumpZoom : public CCTransitionScene {
public:
    void onEnter() override;
};

// The incoming scene moves in from the left over the outgoing one.
class CCTransitionMoveInL : public CCTransitionScene, public CCTransitionEaseScene {
public:
    void onEnter() override;
    virtual void initScenes();
    virtual CCActionInterval* action();
    CCActionInterval* easeActionWithAction(CCActionInterval* action) override;
};

class CCTransitionMoveInR : public CCTransitionMoveInL {
public:
    void initScenes() override;
};

class CCTransitionMoveInT : public CCTransitionMoveInL {
public:
    void initScenes() override;
};

class CCTransitionMoveInB : public CCTransitionMoveInL {
public:
    void initScenes() override;
};

// Both scenes slide right together, the incoming one from the left under the
// outgoing one, half a point short of the width.
class CCTransitionSlideInL : public CCTransitionScene, public CCTransitionEaseScene {
public:
    void sceneOrder() override;
    void onEnter() override;
    virtual void initScenes();
    virtual CCActionInterval* action();
    CCActionInterval* easeActionWithAction(CCActionInterval* action) override;
};

class CCTransitionSlideInR : public CCTransitionSlideInL {
public:
    void sceneOrder() override;
    void initScenes() override;
    CCActionInterval* action() override;
};

class CCTransitionSlideInT : public CCTransitionSlideInL {
public:
    void sceneOrder() override;
    void initScenes() override;
    CCActionInterval* action() override;
};

class CCTransitionSlideInB : public CCTransitionSlideInL {
public:
    void sceneOrder() override;
    void initScenes() override;
    CCActionInterval* action() override;
};

// The outgoing scene shrinks toward its left third while the incoming one
// grows from its right third.
class CCTransitionShrinkGrow : public CCTransitionScene, public CCTransitionEaseScene {
public:
    void onEnter() override;
    CCActionInterval* easeActionWithAction(CCActionInterval* action) override;
};

// The flips turn the scenes with their cameras: the outgoing scene turns
// away in the first half, the incoming one turns in during the second. An
// orientation equal to the class's trigger value turns one way, any other
// value the other.
class CCTransitionFlipX : public CCTransitionSceneOriented {
public:
    // Orientation 0.
    void onEnter() override;
};

class CCTransitionFlipY : public CCTransitionSceneOriented {
public:
    // Orientation 0.
    void onEnter() override;
};

class CCTransitionFlipAngular : public CCTransitionSceneOriented {
public:
    // Orientation 0.
    void onEnter() override;
};

// The flips with the outgoing scene shrinking to half and the incoming one
// growing from half.
class CCTransitionZoomFlipX : public CCTransitionSceneOriented {
public:
    // Orientation 0.
    void onEnter() override;
};

class CCTransitionZoomFlipY : public CCTransitionSceneOriented {
public:
    // Orientation 0.
    void onEnter() override;
};

class CCTransitionZoomFlipAngular : public CCTransitionSceneOriented {
public:
    // Orientation 0.
    void onEnter() override;
};

// Images of both scenes, taken when it starts, cross-faded.
class CCTransitionCrossFade : public CCTransitionScene {
public:
    void onEnter() override;
    void onExit() override;
    // Only the captured images show while it plays.
    void draw() override {}
};

// The outgoing scene's tiles go out in a shuffled order over the incoming one.
class CCTransitionTurnOffTiles : public CCTransitionScene, public CCTransitionEaseScene {
public:
    void sceneOrder() override;
    void onEnter() override;
    CCActionInterval* easeActionWithAction(CCActionInterval* action) override;
};

// Both scenes, drawn by the transition through its own grid, split into
// three columns that slide apart and back, the scenes swapping in between.
class CCTransitionSplitCols : public CCTransitionScene, public CCTransitionEaseScene {
public:
    void onEnter() override;
    virtual CCActionInterval* action();
    CCActionInterval* easeActionWithAction(CCActionInterval* action) override;
};

// The same in three rows.
class CCTransitionSplitRows : public CCTransitionSplitCols {
public:
    CCActionInterval* action() override;
};

// The outgoing scene's tiles shrink away from the bottom-left corner over the
// incoming one; the subclasses change the direction.
class CCTransitionFadeTR : public CCTransitionScene, public CCTransitionEaseScene {
public:
    void sceneOrder() override;
    void onEnter() override;
    virtual CCActionInterval* actionWithSize(ccGridSize size);
    CCActionInterval* easeActionWithAction(CCActionInterval* action) override;
};

class CCTransitionFadeBL : public CCTransitionFadeTR {
public:
    CCActionInterval* actionWithSize(ccGridSize size) override;
};

class CCTransitionFadeUp : public CCTransitionFadeTR {
public:
    CCActionInterval* actionWithSize(ccGridSize size) override;
};

class CCTransitionFadeDown : public CCTransitionFadeTR {
public:
    CCActionInterval* actionWithSize(ccGridSize size) override;
};

// Forwards the outgoing scene's page curls away over the incoming one;
// backwards the incoming scene's page curls in on top.
class CCTransitionPageTurn : public CCTransitionScene {
public:
    // Forwards.
    using CCTransitionScene::transitionWithDuration;
    template <std::derived_from<CCTransitionPageTurn> T>
    static T* transitionWithDuration(float duration, CCScene* scene, bool backwards)
    {
        return made<T>([&](T* t) { return t->initWithDuration(duration, scene, backwards); });
    }
    using CCTransitionScene::initWithDuration;
    // Stores the direction first: the base initialiser's sceneOrder reads it.
    virtual bool initWithDuration(float duration, CCScene* scene, bool backwards);

    void sceneOrder() override;
    void onEnter() override;
    virtual CCActionInterval* actionWithSize(ccGridSize size);

    bool backwards() const { return back_; }

protected:
    bool back_ = false;
};

// An image of the outgoing scene, taken when it starts, wiped away
// counter-clockwise like a clock's hand over the live incoming scene.
class CCTransitionRadialCCW : public CCTransitionScene {
public:
    void sceneOrder() override;
    void onEnter() override;
    void onExit() override;
    // The progress timer's type.
    virtual int radialType() const { return 0; }
};

// The same, clockwise.
class CCTransitionRadialCW : public CCTransitionRadialCCW {
public:
    int radialType() const override { return 1; }
};
