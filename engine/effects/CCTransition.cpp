/*
 * Animates the change from one scene to another. Each onEnter runs the base's first, puts the
 * scenes in their starting state and starts actions, one of which calls finish on the transition,
 * since that call is what ends it. The move, slide, split and fade families share one onEnter and
 * vary through overridden hooks for the start positions, the action or the ease. The cross fade
 * and the radial wipes animate captured images instead of the live scenes. The outgoing scene may
 * be null, so its use is guarded throughout.
 */
#include "CCTransition.h"

#include "CCActionCamera.h"
#include "CCActionEase.h"
#include "CCActionGrid.h"
#include "CCActionGrid3D.h"
#include "CCActionInstant.h"
#include "CCActionInterval.h"
#include "CCActionProgressTimer.h"
#include "CCActionTiledGrid.h"
#include "CCDirector.h"
#include "CCLayer.h"
#include "CCProgressTimer.h"
#include "CCRenderTexture.h"
#include "CCTransitionFade.h"

namespace {

// A sequence of two or more actions, as an interval action.
CCActionInterval* sequence(std::initializer_list<CCFiniteTimeAction*> actions)
{
    return static_cast<CCActionInterval*>(CCSequence::actions<CCSequence>(actions));
}

CCActionInterval* spawn(std::initializer_list<CCFiniteTimeAction*> actions)
{
    return static_cast<CCActionInterval*>(CCSpawn::actions<CCSpawn>(actions));
}

CGSize winSize() { return CCDirector::sharedDirector()->winSize(); }

// The tile transitions' grid: 12 rows, as many square-ish columns as the
// window's proportions give.
ccGridSize tileGrid()
{
    const CGSize s = winSize();
    // Truncated to whole columns: a 480 x 320 window gives 12 * 480 / 320 = 18, a 320 x 480 one
    // gives 8. The height test avoids a division by zero.
    const int columns = s.height > 0 ? static_cast<int>(12 * s.width / s.height) : 12;
    return ccg(columns, 12);
}

} // namespace

namespace {

CCCallFunc* callFinish(CCTransitionScene* t)
{
    return CCCallFunc::actionWithTarget<CCCallFunc>(t, CC_SELECTOR(&CCTransitionScene::finish));
}

CCCallFunc* callHideOutShowIn(CCTransitionScene* t)
{
    return CCCallFunc::actionWithTarget<CCCallFunc>(t, CC_SELECTOR(&CCTransitionScene::hideOutShowIn));
}

// Runs a sequence that ends with finish on the outgoing scene. With no
// outgoing scene (a transition run as the first scene) nothing would ever
// call finish, leaving the transition, and touch dispatch, stuck: the
// transition then waits out the same time on itself and finishes.
void runOnOutgoing(CCTransitionScene* t, CCScene* out, CCActionInterval* action, bool grid = false)
{
    // Without an outgoing scene the given action is never run; only its duration is used, so
    // finish comes after the same time.
    if (out) t->runOnScene(out, action, grid);
    else t->runAction(sequence({CCDelayTime::actionWithDuration<CCDelayTime>(action->duration()), callFinish(t)}));
}

} // namespace

// ---------------------------------------------------------------- roto-zoom

void CCTransitionRotoZoom::onEnter()
{
    CCTransitionScene::onEnter();
    const float d = duration_;
    // Not 0, because the reversed scale below multiplies: 0.001 times 1000 brings the scene to
    // full size, while 0 would stay 0.
    inScene_->setScale(0.001f);
    inScene_->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    if (outScene_) {
        outScene_->setScale(1.0f);
        outScene_->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    }

    // Two full turns while shrinking take the first half, and the wait fills the second, so the
    // whole lasts d.
    CCActionInterval* rotozoom = sequence({
        spawn({CCScaleBy::actionWithDuration<CCScaleBy>(d / 2, 0.001f), CCRotateBy::actionWithDuration<CCRotateBy>(d / 2, 360 * 2)}),
        CCDelayTime::actionWithDuration<CCDelayTime>(d / 2),
    });
    if (outScene_) runOnScene(outScene_, rotozoom);
    // Reversed, the wait comes first: the incoming scene stays tiny for d / 2, then grows while
    // turning back, just as the outgoing one has gone.
    runOnScene(inScene_, sequence({rotozoom->reverse(), callFinish(this)}));
}

// ---------------------------------------------------------------- jump-zoom

void CCTransitionJumpZoom::onEnter()
{
    CCTransitionScene::onEnter();
    const float d = duration_;
    const CGSize s = winSize();
    inScene_->setScale(0.5f);
    // One window width to the right, so that the jump by -width lands it at x = 0.
    inScene_->setPosition(CGPointMake(s.width, 0));
    inScene_->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    if (outScene_) outScene_->setAnchorPoint(CGPointMake(0.5f, 0.5f));

    CCJumpBy* jump = CCJumpBy::actionWithDuration<CCJumpBy>(d / 4, CGPointMake(-s.width, 0), s.width / 4, 2);
    CCScaleTo* scaleIn = CCScaleTo::actionWithDuration<CCScaleTo>(d / 4, 1.0f);
    CCScaleTo* scaleOut = CCScaleTo::actionWithDuration<CCScaleTo>(d / 4, 0.5f);
    // Each scene its own jump: one action object started on two targets
    // would carry the first scene's start into the second.
    auto* jumpIn = static_cast<CCFiniteTimeAction*>(jump->copy());

    // Shrinking and jumping take d / 4 each, so the outgoing scene has left at d / 2, when the
    // incoming one starts to move.
    if (outScene_) runOnScene(outScene_, sequence({scaleOut, jump}));
    // The wait of d / 2 plus jump and growth of d / 4 each add up to d, after which finish is
    // called.
    runOnScene(inScene_, sequence({CCDelayTime::actionWithDuration<CCDelayTime>(d / 2), sequence({jumpIn, scaleIn}), callFinish(this)}));
}

// ---------------------------------------------------------------- move-in

void CCTransitionMoveInL::onEnter()
{
    CCTransitionScene::onEnter();
    // The start position has to be set before the action runs, as the action moves the scene from
    // wherever it stands.
    initScenes();
    runOnScene(inScene_, sequence({easeActionWithAction(action()), callFinish(this)}));
}

// Moves to a fixed end point, so it suits any starting side; the other directions override
// initScenes alone.
CCActionInterval* CCTransitionMoveInL::action() { return CCMoveTo::actionWithDuration<CCMoveTo>(duration_, CGPointZero); }

CCActionInterval* CCTransitionMoveInL::easeActionWithAction(CCActionInterval* a)
{
    // Rate 2 makes the movement start fast and slow down towards its end.
    return CCEaseOut::actionWithAction<CCEaseOut>(a, 2.0f);
}

void CCTransitionMoveInL::initScenes() { inScene_->setPosition(CGPointMake(-winSize().width, 0)); }

void CCTransitionMoveInR::initScenes() { inScene_->setPosition(CGPointMake(winSize().width, 0)); }

void CCTransitionMoveInT::initScenes() { inScene_->setPosition(CGPointMake(0, winSize().height)); }

void CCTransitionMoveInB::initScenes() { inScene_->setPosition(CGPointMake(0, -winSize().height)); }

// ---------------------------------------------------------------- slide-in

namespace {
// Half a point short of the full distance.
constexpr float kSlideAdjust = 0.5f;
} // namespace

// Decides which scene is drawn on top where the two overlap; here the outgoing one.
void CCTransitionSlideInL::sceneOrder() { inSceneOnTop_ = false; }

void CCTransitionSlideInL::onEnter()
{
    CCTransitionScene::onEnter();
    initScenes();
    // action() is called twice because each scene needs an action object of its own: a running
    // action holds the state of one target.
    CCActionInterval* in = action();
    CCActionInterval* out = action();
    runOnScene(inScene_, easeActionWithAction(in));
    // Both moves last equally long, so finish is needed on only one of them; runOnOutgoing covers
    // the case of no outgoing scene.
    runOnOutgoing(this, outScene_, sequence({easeActionWithAction(out), callFinish(this)}));
}

void CCTransitionSlideInL::initScenes()
{
    // With a width of 480 the scene starts at -479.5, overlapping the outgoing one by half a point
    // so that no gap shows between them.
    inScene_->setPosition(CGPointMake(-(winSize().width - kSlideAdjust), 0));
}

CCActionInterval* CCTransitionSlideInL::action()
{
    // A relative move, so the same distance fits both scenes: the incoming one goes from -479.5 to
    // 0, the outgoing one from 0 to 479.5. It must equal the offset in initScenes, or the incoming
    // scene would not end at 0.
    return CCMoveBy::actionWithDuration<CCMoveBy>(duration_, CGPointMake(winSize().width - kSlideAdjust, 0));
}

CCActionInterval* CCTransitionSlideInL::easeActionWithAction(CCActionInterval* a)
{
    return CCEaseOut::actionWithAction<CCEaseOut>(a, 2.0f);
}

void CCTransitionSlideInR::sceneOrder() { inSceneOnTop_ = true; }

void CCTransitionSlideInR::initScenes()
{
    inScene_->setPosition(CGPointMake(winSize().width - kSlideAdjust, 0));
}

CCActionInterval* CCTransitionSlideInR::action()
{
    // The exact opposite of the start offset in initScenes; the two have to be changed together,
    // as in the other directions.
    return CCMoveBy::actionWithDuration<CCMoveBy>(duration_, CGPointMake(-(winSize().width - kSlideAdjust), 0));
}

void CCTransitionSlideInT::sceneOrder() { inSceneOnTop_ = false; }

void CCTransitionSlideInT::initScenes()
{
    inScene_->setPosition(CGPointMake(0, winSize().height - kSlideAdjust));
}

CCActionInterval* CCTransitionSlideInT::action()
{
    // Downwards, since y grows upwards and the incoming scene starts above the window.
    return CCMoveBy::actionWithDuration<CCMoveBy>(duration_, CGPointMake(0, -(winSize().height - kSlideAdjust)));
}

void CCTransitionSlideInB::sceneOrder() { inSceneOnTop_ = true; }

void CCTransitionSlideInB::initScenes()
{
    inScene_->setPosition(CGPointMake(0, -(winSize().height - kSlideAdjust)));
}

CCActionInterval* CCTransitionSlideInB::action()
{
    return CCMoveBy::actionWithDuration<CCMoveBy>(duration_, CGPointMake(0, winSize().height - kSlideAdjust));
}

// ---------------------------------------------------------------- shrink-grow

void CCTransitionShrinkGrow::onEnter()
{
    CCTransitionScene::onEnter();
    inScene_->setScale(0.001f);
    // The anchor is the point a scene scales about, so the two scenes shrink and grow around
    // different thirds of the window.
    inScene_->setAnchorPoint(CGPointMake(2 / 3.0f, 0.5f));
    if (outScene_) {
        outScene_->setScale(1.0f);
        outScene_->setAnchorPoint(CGPointMake(1 / 3.0f, 0.5f));
    }
    runOnScene(inScene_, easeActionWithAction(CCScaleTo::actionWithDuration<CCScaleTo>(duration_, 1.0f)));
    // The outgoing scene carries finish; the incoming one grows over the same duration and needs
    // no call of its own.
    runOnOutgoing(this, outScene_, sequence({easeActionWithAction(CCScaleTo::actionWithDuration<CCScaleTo>(duration_, 0.01f)), callFinish(this)}));
}

CCActionInterval* CCTransitionShrinkGrow::easeActionWithAction(CCActionInterval* a)
{
    return CCEaseOut::actionWithAction<CCEaseOut>(a, 2.0f);
}

// ---------------------------------------------------------------- flips

namespace {

// Holds what differs between the flips; timing and the order of steps are shared in runFlip.
struct FlipShape {
    int trigger;   // the orientation that turns the first way
    float xIn;     // the incoming camera's angle X
    float xOut;    // the outgoing camera's angle X
    bool zoom;
};

// Sets up and starts one flip on the two scenes; `transition` receives finish.
void runFlip(CCTransitionScene* transition, CCScene* in, CCScene* out, float d, int orientation, FlipShape shape)
{
    // Either way the incoming camera ends facing the scene: 90 - 90 = 0, or 270 + 90 = 360 when
    // the orientation equals the trigger.
    float angleZ = 90, deltaZ = -90;
    if (orientation == shape.trigger) {
        angleZ = 270;
        deltaZ = 90;
    }
    CCOrbitCamera* inCamera = CCOrbitCamera::actionWithDuration<CCOrbitCamera>(d / 2, 1, 0, angleZ, deltaZ, shape.xIn, 0);
    // The outgoing camera starts face-on at 0 and ends a quarter turn away, so the scenes change
    // over when they are seen edge-on.
    CCOrbitCamera* outCamera = CCOrbitCamera::actionWithDuration<CCOrbitCamera>(d / 2, 1, 0, 0, deltaZ, shape.xOut, 0);
    CCFiniteTimeAction* finish = callFinish(transition);

    // Hidden for the first half; the CCShow in its sequence brings it back when its own turn
    // starts.
    in->setVisible(false);
    if (shape.zoom) {
        in->setScale(0.5f);
        // Turning, growing and showing start together after d / 2, and finish follows when the
        // longest of them ends, at d.
        transition->runOnScene(in, sequence({
            CCDelayTime::actionWithDuration<CCDelayTime>(d / 2),
            spawn({inCamera, CCScaleTo::actionWithDuration<CCScaleTo>(d / 2, 1.0f), CCShow::action<CCShow>()}),
            finish,
        }));
        if (out)
            transition->runOnScene(out, sequence({
                // Once edge-on at d / 2 the outgoing scene is hidden; the closing wait makes its
                // sequence as long as the incoming one's.
                spawn({outCamera, CCScaleTo::actionWithDuration<CCScaleTo>(d / 2, 0.5f)}),
                CCHide::action<CCHide>(),
                CCDelayTime::actionWithDuration<CCDelayTime>(d / 2),
            }));
    } else {
        transition->runOnScene(in, sequence({CCDelayTime::actionWithDuration<CCDelayTime>(d / 2), CCShow::action<CCShow>(), inCamera, finish}));
        // The same timing as with zoom, with the scale left alone.
        if (out) transition->runOnScene(out, sequence({outCamera, CCHide::action<CCHide>(), CCDelayTime::actionWithDuration<CCDelayTime>(d / 2)}));
    }
}

} // namespace

// The base's onEnter has to come first in every generated method, before runFlip starts actions on
// the scenes.
#define FLIP_CLASS(Class, trigger, xIn, xOut, zoom)                                                                  \
    void Class::onEnter()                                                                                            \
    {                                                                                                                \
        CCTransitionSceneOriented::onEnter();                                                                        \
        runFlip(this, inScene_, outScene_, duration_, orientation, FlipShape{trigger, xIn, xOut, zoom});            \
    }

// The second argument is the trigger: for orientation 0 FlipY matches it and the incoming camera
// goes from 270 to 360, while FlipX does not and it goes from 90 to 0.
FLIP_CLASS(CCTransitionFlipX, 1, 0, 0, false)
FLIP_CLASS(CCTransitionFlipY, 0, 90, 90, false)
FLIP_CLASS(CCTransitionFlipAngular, 1, -45, 45, false)
FLIP_CLASS(CCTransitionZoomFlipX, 1, 0, 0, true)
FLIP_CLASS(CCTransitionZoomFlipY, 0, 90, 90, true)
FLIP_CLASS(CCTransitionZoomFlipAngular, 1, -45, 45, true)

#undef FLIP_CLASS

// ---------------------------------------------------------------- cross fade

void CCTransitionCrossFade::onEnter()
{
    CCTransitionScene::onEnter();
    const CGSize s = winSize();
    CCLayerColor* layer = CCLayerColor::layerWithColor<CCLayerColor>(ccc4(0, 0, 0, 0));

    // One image of each scene, as it is now.
    auto capture = [&](CCScene* scene) -> CCRenderTexture* {
        CCRenderTexture* texture =
            CCRenderTexture::renderTextureWithWidth<CCRenderTexture>(static_cast<int>(s.width), static_cast<int>(s.height));
        if (!texture) return nullptr;
        texture->sprite()->setAnchorPoint(CGPointMake(0.5f, 0.5f));
        texture->setPosition(CGPointMake(s.width / 2, s.height / 2));
        texture->setAnchorPoint(CGPointMake(0.5f, 0.5f));
        texture->begin();
        // Between begin and end drawing goes into the texture rather than the window. A null scene
        // leaves the image without content, but the image itself still exists.
        if (scene) scene->visit();
        texture->end();
        return texture;
    };
    CCRenderTexture* inTexture = capture(inScene_);
    CCRenderTexture* outTexture = capture(outScene_);
    if (!inTexture || !outTexture || !layer) {
        // Nothing to fade: still hand over after the duration.
        runAction(sequence({CCDelayTime::actionWithDuration<CCDelayTime>(duration_), callHideOutShowIn(this), callFinish(this)}));
        return;
    }

    // The incoming image is added to what lies beneath it, while the outgoing one is mixed over it
    // by its alpha, so lowering that alpha uncovers the incoming image.
    inTexture->sprite()->setBlendFunc(ccBlendFunc{GL_ONE, GL_ONE});
    outTexture->sprite()->setBlendFunc(ccBlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA});
    // Added first so that it is drawn under the outgoing image, which is the only one to fade.
    layer->addChild(inTexture);
    layer->addChild(outTexture);
    inTexture->sprite()->setOpacity(255);
    outTexture->sprite()->setOpacity(255);

    // The scenes are swapped only after the outgoing image is fully transparent, and before finish
    // is called.
    outTexture->sprite()->runAction(sequence({
        CCFadeTo::actionWithDuration<CCFadeTo>(duration_, 0),
        callHideOutShowIn(this),
        callFinish(this),
    }));
    // The tag is how onExit finds the layer again.
    addChild(layer, 2, kSceneFade);
}

void CCTransitionCrossFade::onExit()
{
    // The images are taken off before the base leaves; false asks for removal without cleanup.
    removeChildByTag(kSceneFade, false);
    CCTransitionScene::onExit();
}

// ---------------------------------------------------------------- turn off tiles

void CCTransitionTurnOffTiles::sceneOrder() { inSceneOnTop_ = false; }

void CCTransitionTurnOffTiles::onEnter()
{
    CCTransitionScene::onEnter();
    // One action covers the whole duration, with a grid taken from the window's proportions at
    // this moment.
    CCTurnOffTiles* tiles = CCTurnOffTiles::actionWithSize<CCTurnOffTiles>(tileGrid(), duration_);
    // The grid is stopped last, after finish. The final true tells runOnScene that this action
    // works on a grid.
    runOnOutgoing(this, outScene_, sequence({easeActionWithAction(tiles), callFinish(this), CCStopGrid::action<CCStopGrid>()}), true);
}

CCActionInterval* CCTransitionTurnOffTiles::easeActionWithAction(CCActionInterval* a) { return a; }

// ---------------------------------------------------------------- split

void CCTransitionSplitCols::onEnter()
{
    CCTransitionScene::onEnter();
    // Only the outgoing scene may show until the columns have moved apart; hideOutShowIn then
    // swaps the two.
    inScene_->setVisible(false);
    CCActionInterval* split = action();
    // Half the duration apart, the swap, then half the duration back: 2 s gives 1 s + 1 s.
    CCActionInterval* seq = sequence({split, callHideOutShowIn(this), split->reverse()});
    // Runs on the transition itself rather than on a scene, because the split has to carry on
    // across the swap.
    runAction(sequence({easeActionWithAction(seq), callFinish(this), CCStopGrid::action<CCStopGrid>()}));
}

CCActionInterval* CCTransitionSplitCols::action() { return CCSplitCols::actionWithCols<CCSplitCols>(3, duration_ / 2.0f); }

CCActionInterval* CCTransitionSplitCols::easeActionWithAction(CCActionInterval* a)
{
    // The ease wraps both halves as one and is symmetric, so the swap still falls at half the
    // duration, where the movement is fastest.
    return CCEaseInOut::actionWithAction<CCEaseInOut>(a, 3.0f);
}

// Only the split itself changes; swap, reversal and ease come from the inherited onEnter.
CCActionInterval* CCTransitionSplitRows::action() { return CCSplitRows::actionWithRows<CCSplitRows>(3, duration_ / 2.0f); }

// ---------------------------------------------------------------- fade tiles

void CCTransitionFadeTR::sceneOrder() { inSceneOnTop_ = false; }

void CCTransitionFadeTR::onEnter()
{
    CCTransitionScene::onEnter();
    // The virtual call picks the direction, so a subclass has to supply only the tile effect.
    CCActionInterval* effect = actionWithSize(tileGrid());
    runOnOutgoing(this, outScene_, sequence({easeActionWithAction(effect), callFinish(this), CCStopGrid::action<CCStopGrid>()}), true);
}

CCActionInterval* CCTransitionFadeTR::actionWithSize(ccGridSize size)
{
    return CCFadeOutTRTiles::actionWithSize<CCFadeOutTRTiles>(size, duration_);
}

// Returns the action unchanged, so the tiles go at an even pace unless a subclass overrides this.
CCActionInterval* CCTransitionFadeTR::easeActionWithAction(CCActionInterval* a) { return a; }

CCActionInterval* CCTransitionFadeBL::actionWithSize(ccGridSize size)
{
    return CCFadeOutBLTiles::actionWithSize<CCFadeOutBLTiles>(size, duration_);
}

CCActionInterval* CCTransitionFadeUp::actionWithSize(ccGridSize size)
{
    return CCFadeOutUpTiles::actionWithSize<CCFadeOutUpTiles>(size, duration_);
}

CCActionInterval* CCTransitionFadeDown::actionWithSize(ccGridSize size)
{
    return CCFadeOutDownTiles::actionWithSize<CCFadeOutDownTiles>(size, duration_);
}

// ---------------------------------------------------------------- page turn

bool CCTransitionPageTurn::initWithDuration(float duration, CCScene* scene, bool backwards)
{
    back_ = backwards;
    return CCTransitionScene::initWithDuration(duration, scene);
}

// The page that curls has to lie on top: the incoming scene when going backwards, the outgoing one
// otherwise.
void CCTransitionPageTurn::sceneOrder() { inSceneOnTop_ = back_; }

void CCTransitionPageTurn::onEnter()
{
    CCTransitionScene::onEnter();
    const CGSize s = winSize();
    // More cells along the longer side; a square window takes the 12 x 16 grid.
    const ccGridSize grid = s.width > s.height ? ccg(16, 12) : ccg(12, 16);
    CCActionInterval* turn = actionWithSize(grid);
    if (back_) {
        // Hidden until the sequence's first step shows it, so that the page is not seen lying flat
        // before it starts to curl in.
        inScene_->setVisible(false);
        runOnScene(inScene_, sequence({CCShow::action<CCShow>(), turn, callFinish(this), CCStopGrid::action<CCStopGrid>()}), true);
    } else {
        // Forwards it is the outgoing page that moves, so runOnOutgoing is needed in case there is
        // none.
        runOnOutgoing(this, outScene_, sequence({turn, callFinish(this), CCStopGrid::action<CCStopGrid>()}), true);
    }
}

CCActionInterval* CCTransitionPageTurn::actionWithSize(ccGridSize size)
{
    CCPageTurn3D* turn = CCPageTurn3D::actionWithSize<CCPageTurn3D>(size, duration_);
    // The same curl played backwards in time: it begins fully turned and ends flat.
    if (back_) return CCReverseTime::actionWithAction<CCReverseTime>(turn);
    return turn;
}

// ---------------------------------------------------------------- radial wipes

void CCTransitionRadialCCW::sceneOrder() { inSceneOnTop_ = false; }

void CCTransitionRadialCCW::onEnter()
{
    CCTransitionScene::onEnter();
    const CGSize s = winSize();
    CCRenderTexture* image =
        CCRenderTexture::renderTextureWithWidth<CCRenderTexture>(static_cast<int>(s.width), static_cast<int>(s.height));
    if (!image) {
        // Nothing to wipe: still hand over after the duration.
        hideOutShowIn();
        runAction(sequence({CCDelayTime::actionWithDuration<CCDelayTime>(duration_), callFinish(this)}));
        return;
    }
    image->sprite()->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    image->setPosition(CGPointMake(s.width / 2, s.height / 2));
    image->setAnchorPoint(CGPointMake(0.5f, 0.5f));

    // Opaque black as a ground, so that parts the outgoing scene does not cover, or the whole
    // image when there is no such scene, wipe away as black.
    image->clear(0, 0, 0, 1);
    image->begin();
    if (outScene_) outScene_->visit();
    image->end();

    // The live incoming scene shows under the image from now on.
    hideOutShowIn();

    // Only the captured texture is passed on; the render texture node itself is never added to the
    // transition.
    CCProgressTimer* timer = CCProgressTimer::progressWithTexture<CCProgressTimer>(image->sprite()->texture());
    if (!timer) {
        // The incoming scene is already showing, so all that remains is to wait and finish.
        runAction(sequence({CCDelayTime::actionWithDuration<CCDelayTime>(duration_), callFinish(this)}));
        return;
    }
    // A texture that was rendered into is stored bottom row first, so it would appear upside down
    // without the flip.
    timer->sprite()->setFlipY(true);
    // The only point where the two wipe directions differ: 0 here, 1 in the clockwise subclass.
    timer->setType(radialType());
    timer->setPercentage(100);
    timer->setPosition(CGPointMake(s.width / 2, s.height / 2));
    timer->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    // The image shrinks from a full circle to nothing, so over 2 s half of it is left after 1 s.
    timer->runAction(sequence({CCProgressFromTo::actionWithDuration<CCProgressFromTo>(duration_, 100, 0), callFinish(this)}));
    addChild(timer, 2, kSceneRadial);
}

void CCTransitionRadialCCW::onExit()
{
    // Takes off the timer by the tag onEnter gave it, before the base's own exit.
    removeChildByTag(kSceneRadial, false);
    CCTransitionScene::onExit();
}
