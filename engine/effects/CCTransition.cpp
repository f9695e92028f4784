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
    return static_cast<CCActionInterval*>(CCSequence::actions(actions));
}

CCActionInterval* spawn(std::initializer_list<CCFiniteTimeAction*> actions)
{
    return static_cast<CCActionInterval*>(CCSpawn::actions(actions));
}

CGSize winSize() { return CCDirector::sharedDirector()->winSize(); }

// The tile transitions' grid: 12 rows, as many square-ish columns as the
// window's proportions give.
ccGridSize tileGrid()
{
    const CGSize s = winSize();
    const int columns = s.height > 0 ? static_cast<int>(12 * s.width / s.height) : 12;
    return ccg(columns, 12);
}

} // namespace

namespace {

CCCallFunc* callFinish(CCTransitionScene* t)
{
    return CCCallFunc::actionWithTarget(t, CC_SELECTOR(&CCTransitionScene::finish));
}

CCCallFunc* callHideOutShowIn(CCTransitionScene* t)
{
    return CCCallFunc::actionWithTarget(t, CC_SELECTOR(&CCTransitionScene::hideOutShowIn));
}

// Runs a sequence that ends with finish on the outgoing scene. With no
// outgoing scene (a transition run as the first scene) nothing would ever
// call finish, leaving the transition, and touch dispatch, stuck: the
// transition then waits out the same time on itself and finishes.
void runOnOutgoing(CCTransitionScene* t, CCScene* out, CCActionInterval* action)
{
    if (out) out->runAction(action);
    else t->runAction(sequence({CCDelayTime::actionWithDuration(action->duration()), callFinish(t)}));
}

} // namespace

// ---------------------------------------------------------------- roto-zoom

CCTransitionRotoZoom* CCTransitionRotoZoom::transitionWithDuration(float duration, CCScene* scene)
{
    return makeTransition<CCTransitionRotoZoom>(duration, scene);
}

void CCTransitionRotoZoom::onEnter()
{
    CCTransitionScene::onEnter();
    const float d = duration_;
    inScene_->setScale(0.001f);
    inScene_->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    if (outScene_) {
        outScene_->setScale(1.0f);
        outScene_->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    }

    CCActionInterval* rotozoom = sequence({
        spawn({CCScaleBy::actionWithDuration(d / 2, 0.001f), CCRotateBy::actionWithDuration(d / 2, 360 * 2)}),
        CCDelayTime::actionWithDuration(d / 2),
    });
    if (outScene_) outScene_->runAction(rotozoom);
    inScene_->runAction(sequence({rotozoom->reverse(), callFinish(this)}));
}

// ---------------------------------------------------------------- jump-zoom

CCTransitionJumpZoom* CCTransitionJumpZoom::transitionWithDuration(float duration, CCScene* scene)
{
    return makeTransition<CCTransitionJumpZoom>(duration, scene);
}

void CCTransitionJumpZoom::onEnter()
{
    CCTransitionScene::onEnter();
    const float d = duration_;
    const CGSize s = winSize();
    inScene_->setScale(0.5f);
    inScene_->setPosition(CGPointMake(s.width, 0));
    inScene_->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    if (outScene_) outScene_->setAnchorPoint(CGPointMake(0.5f, 0.5f));

    CCJumpBy* jump = CCJumpBy::actionWithDuration(d / 4, CGPointMake(-s.width, 0), s.width / 4, 2);
    CCScaleTo* scaleIn = CCScaleTo::actionWithDuration(d / 4, 1.0f);
    CCScaleTo* scaleOut = CCScaleTo::actionWithDuration(d / 4, 0.5f);
    // Each scene its own jump: one action object started on two targets
    // would carry the first scene's start into the second.
    auto* jumpIn = static_cast<CCFiniteTimeAction*>(jump->copy());

    if (outScene_) outScene_->runAction(sequence({scaleOut, jump}));
    inScene_->runAction(sequence({CCDelayTime::actionWithDuration(d / 2), sequence({jumpIn, scaleIn}), callFinish(this)}));
}

// ---------------------------------------------------------------- move-in

CCTransitionMoveInL* CCTransitionMoveInL::transitionWithDuration(float duration, CCScene* scene)
{
    return makeTransition<CCTransitionMoveInL>(duration, scene);
}

void CCTransitionMoveInL::onEnter()
{
    CCTransitionScene::onEnter();
    initScenes();
    inScene_->runAction(sequence({easeActionWithAction(action()), callFinish(this)}));
}

CCActionInterval* CCTransitionMoveInL::action() { return CCMoveTo::actionWithDuration(duration_, CGPointZero); }

CCActionInterval* CCTransitionMoveInL::easeActionWithAction(CCActionInterval* a)
{
    return CCEaseOut::actionWithAction(a, 2.0f);
}

void CCTransitionMoveInL::initScenes() { inScene_->setPosition(CGPointMake(-winSize().width, 0)); }

CCTransitionMoveInR* CCTransitionMoveInR::transitionWithDuration(float duration, CCScene* scene)
{
    return makeTransition<CCTransitionMoveInR>(duration, scene);
}

void CCTransitionMoveInR::initScenes() { inScene_->setPosition(CGPointMake(winSize().width, 0)); }

CCTransitionMoveInT* CCTransitionMoveInT::transitionWithDuration(float duration, CCScene* scene)
{
    return makeTransition<CCTransitionMoveInT>(duration, scene);
}

void CCTransitionMoveInT::initScenes() { inScene_->setPosition(CGPointMake(0, winSize().height)); }

CCTransitionMoveInB* CCTransitionMoveInB::transitionWithDuration(float duration, CCScene* scene)
{
    return makeTransition<CCTransitionMoveInB>(duration, scene);
}

void CCTransitionMoveInB::initScenes() { inScene_->setPosition(CGPointMake(0, -winSize().height)); }

// ---------------------------------------------------------------- slide-in

namespace {
// Half a point short of the full distance.
constexpr float kSlideAdjust = 0.5f;
} // namespace

CCTransitionSlideInL* CCTransitionSlideInL::transitionWithDuration(float duration, CCScene* scene)
{
    return makeTransition<CCTransitionSlideInL>(duration, scene);
}

void CCTransitionSlideInL::sceneOrder() { inSceneOnTop_ = false; }

void CCTransitionSlideInL::onEnter()
{
    CCTransitionScene::onEnter();
    initScenes();
    CCActionInterval* in = action();
    CCActionInterval* out = action();
    inScene_->runAction(easeActionWithAction(in));
    runOnOutgoing(this, outScene_, sequence({easeActionWithAction(out), callFinish(this)}));
}

void CCTransitionSlideInL::initScenes()
{
    inScene_->setPosition(CGPointMake(-(winSize().width - kSlideAdjust), 0));
}

CCActionInterval* CCTransitionSlideInL::action()
{
    return CCMoveBy::actionWithDuration(duration_, CGPointMake(winSize().width - kSlideAdjust, 0));
}

CCActionInterval* CCTransitionSlideInL::easeActionWithAction(CCActionInterval* a)
{
    return CCEaseOut::actionWithAction(a, 2.0f);
}

CCTransitionSlideInR* CCTransitionSlideInR::transitionWithDuration(float duration, CCScene* scene)
{
    return makeTransition<CCTransitionSlideInR>(duration, scene);
}

void CCTransitionSlideInR::sceneOrder() { inSceneOnTop_ = true; }

void CCTransitionSlideInR::initScenes()
{
    inScene_->setPosition(CGPointMake(winSize().width - kSlideAdjust, 0));
}

CCActionInterval* CCTransitionSlideInR::action()
{
    return CCMoveBy::actionWithDuration(duration_, CGPointMake(-(winSize().width - kSlideAdjust), 0));
}

CCTransitionSlideInT* CCTransitionSlideInT::transitionWithDuration(float duration, CCScene* scene)
{
    return makeTransition<CCTransitionSlideInT>(duration, scene);
}

void CCTransitionSlideInT::sceneOrder() { inSceneOnTop_ = false; }

void CCTransitionSlideInT::initScenes()
{
    inScene_->setPosition(CGPointMake(0, winSize().height - kSlideAdjust));
}

CCActionInterval* CCTransitionSlideInT::action()
{
    return CCMoveBy::actionWithDuration(duration_, CGPointMake(0, -(winSize().height - kSlideAdjust)));
}

CCTransitionSlideInB* CCTransitionSlideInB::transitionWithDuration(float duration, CCScene* scene)
{
    return makeTransition<CCTransitionSlideInB>(duration, scene);
}

void CCTransitionSlideInB::sceneOrder() { inSceneOnTop_ = true; }

void CCTransitionSlideInB::initScenes()
{
    inScene_->setPosition(CGPointMake(0, -(winSize().height - kSlideAdjust)));
}

CCActionInterval* CCTransitionSlideInB::action()
{
    return CCMoveBy::actionWithDuration(duration_, CGPointMake(0, winSize().height - kSlideAdjust));
}

// ---------------------------------------------------------------- shrink-grow

CCTransitionShrinkGrow* CCTransitionShrinkGrow::transitionWithDuration(float duration, CCScene* scene)
{
    return makeTransition<CCTransitionShrinkGrow>(duration, scene);
}

void CCTransitionShrinkGrow::onEnter()
{
    CCTransitionScene::onEnter();
    inScene_->setScale(0.001f);
    inScene_->setAnchorPoint(CGPointMake(2 / 3.0f, 0.5f));
    if (outScene_) {
        outScene_->setScale(1.0f);
        outScene_->setAnchorPoint(CGPointMake(1 / 3.0f, 0.5f));
    }
    inScene_->runAction(easeActionWithAction(CCScaleTo::actionWithDuration(duration_, 1.0f)));
    runOnOutgoing(this, outScene_, sequence({easeActionWithAction(CCScaleTo::actionWithDuration(duration_, 0.01f)), callFinish(this)}));
}

CCActionInterval* CCTransitionShrinkGrow::easeActionWithAction(CCActionInterval* a)
{
    return CCEaseOut::actionWithAction(a, 2.0f);
}

// ---------------------------------------------------------------- flips

namespace {

struct FlipShape {
    int trigger;   // the orientation that turns the first way
    float xIn;     // the incoming camera's angle X
    float xOut;    // the outgoing camera's angle X
    bool zoom;
};

// Sets up and starts one flip on the two scenes; `transition` receives finish.
void runFlip(CCTransitionScene* transition, CCScene* in, CCScene* out, float d, int orientation, FlipShape shape)
{
    float angleZ = 90, deltaZ = -90;
    if (orientation == shape.trigger) {
        angleZ = 270;
        deltaZ = 90;
    }
    CCOrbitCamera* inCamera = CCOrbitCamera::actionWithDuration(d / 2, 1, 0, angleZ, deltaZ, shape.xIn, 0);
    CCOrbitCamera* outCamera = CCOrbitCamera::actionWithDuration(d / 2, 1, 0, 0, deltaZ, shape.xOut, 0);
    CCFiniteTimeAction* finish = callFinish(transition);

    in->setVisible(false);
    if (shape.zoom) {
        in->setScale(0.5f);
        in->runAction(sequence({
            CCDelayTime::actionWithDuration(d / 2),
            spawn({inCamera, CCScaleTo::actionWithDuration(d / 2, 1.0f), CCShow::action()}),
            finish,
        }));
        if (out)
            out->runAction(sequence({
                spawn({outCamera, CCScaleTo::actionWithDuration(d / 2, 0.5f)}),
                CCHide::action(),
                CCDelayTime::actionWithDuration(d / 2),
            }));
    } else {
        in->runAction(sequence({CCDelayTime::actionWithDuration(d / 2), CCShow::action(), inCamera, finish}));
        if (out) out->runAction(sequence({outCamera, CCHide::action(), CCDelayTime::actionWithDuration(d / 2)}));
    }
}

} // namespace

#define FLIP_CLASS(Class, trigger, xIn, xOut, zoom)                                                                  \
    Class* Class::transitionWithDuration(float duration, CCScene* scene)                                             \
    {                                                                                                                \
        return makeTransition<Class>(duration, scene);                                                               \
    }                                                                                                                \
    Class* Class::transitionWithDuration(float duration, CCScene* scene, int orientationValue)                       \
    {                                                                                                                \
        return makeTransition<Class>(duration, scene, orientationValue);                                             \
    }                                                                                                                \
    void Class::onEnter()                                                                                            \
    {                                                                                                                \
        CCTransitionSceneOriented::onEnter();                                                                        \
        runFlip(this, inScene_, outScene_, duration_, orientation, FlipShape{trigger, xIn, xOut, zoom});            \
    }

FLIP_CLASS(CCTransitionFlipX, 1, 0, 0, false)
FLIP_CLASS(CCTransitionFlipY, 0, 90, 90, false)
FLIP_CLASS(CCTransitionFlipAngular, 1, -45, 45, false)
FLIP_CLASS(CCTransitionZoomFlipX, 1, 0, 0, true)
FLIP_CLASS(CCTransitionZoomFlipY, 0, 90, 90, true)
FLIP_CLASS(CCTransitionZoomFlipAngular, 1, -45, 45, true)

#undef FLIP_CLASS

// ---------------------------------------------------------------- cross fade

CCTransitionCrossFade* CCTransitionCrossFade::transitionWithDuration(float duration, CCScene* scene)
{
    return makeTransition<CCTransitionCrossFade>(duration, scene);
}

void CCTransitionCrossFade::onEnter()
{
    CCTransitionScene::onEnter();
    const CGSize s = winSize();
    CCLayerColor* layer = CCLayerColor::layerWithColor(ccc4(0, 0, 0, 0));

    // One image of each scene, as it is now.
    auto capture = [&](CCScene* scene) -> CCRenderTexture* {
        CCRenderTexture* texture =
            CCRenderTexture::renderTextureWithWidth(static_cast<int>(s.width), static_cast<int>(s.height));
        if (!texture) return nullptr;
        texture->sprite()->setAnchorPoint(CGPointMake(0.5f, 0.5f));
        texture->setPosition(CGPointMake(s.width / 2, s.height / 2));
        texture->setAnchorPoint(CGPointMake(0.5f, 0.5f));
        texture->begin();
        if (scene) scene->visit();
        texture->end();
        return texture;
    };
    CCRenderTexture* inTexture = capture(inScene_);
    CCRenderTexture* outTexture = capture(outScene_);
    if (!inTexture || !outTexture || !layer) {
        // Nothing to fade: still hand over after the duration.
        runAction(sequence({CCDelayTime::actionWithDuration(duration_), callHideOutShowIn(this), callFinish(this)}));
        return;
    }

    inTexture->sprite()->setBlendFunc(ccBlendFunc{GL_ONE, GL_ONE});
    outTexture->sprite()->setBlendFunc(ccBlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA});
    layer->addChild(inTexture);
    layer->addChild(outTexture);
    inTexture->sprite()->setOpacity(255);
    outTexture->sprite()->setOpacity(255);

    outTexture->sprite()->runAction(sequence({
        CCFadeTo::actionWithDuration(duration_, 0),
        callHideOutShowIn(this),
        callFinish(this),
    }));
    addChild(layer, 2, kSceneFade);
}

void CCTransitionCrossFade::onExit()
{
    removeChildByTag(kSceneFade, false);
    CCTransitionScene::onExit();
}

// ---------------------------------------------------------------- turn off tiles

CCTransitionTurnOffTiles* CCTransitionTurnOffTiles::transitionWithDuration(float duration, CCScene* scene)
{
    return makeTransition<CCTransitionTurnOffTiles>(duration, scene);
}

void CCTransitionTurnOffTiles::sceneOrder() { inSceneOnTop_ = false; }

void CCTransitionTurnOffTiles::onEnter()
{
    CCTransitionScene::onEnter();
    CCTurnOffTiles* tiles = CCTurnOffTiles::actionWithSize(tileGrid(), duration_);
    runOnOutgoing(this, outScene_, sequence({easeActionWithAction(tiles), callFinish(this), CCStopGrid::action()}));
}

CCActionInterval* CCTransitionTurnOffTiles::easeActionWithAction(CCActionInterval* a) { return a; }

// ---------------------------------------------------------------- split

CCTransitionSplitCols* CCTransitionSplitCols::transitionWithDuration(float duration, CCScene* scene)
{
    return makeTransition<CCTransitionSplitCols>(duration, scene);
}

void CCTransitionSplitCols::onEnter()
{
    CCTransitionScene::onEnter();
    inScene_->setVisible(false);
    CCActionInterval* split = action();
    CCActionInterval* seq = sequence({split, callHideOutShowIn(this), split->reverse()});
    runAction(sequence({easeActionWithAction(seq), callFinish(this), CCStopGrid::action()}));
}

CCActionInterval* CCTransitionSplitCols::action() { return CCSplitCols::actionWithCols(3, duration_ / 2.0f); }

CCActionInterval* CCTransitionSplitCols::easeActionWithAction(CCActionInterval* a)
{
    return CCEaseInOut::actionWithAction(a, 3.0f);
}

CCTransitionSplitRows* CCTransitionSplitRows::transitionWithDuration(float duration, CCScene* scene)
{
    return makeTransition<CCTransitionSplitRows>(duration, scene);
}

CCActionInterval* CCTransitionSplitRows::action() { return CCSplitRows::actionWithRows(3, duration_ / 2.0f); }

// ---------------------------------------------------------------- fade tiles

CCTransitionFadeTR* CCTransitionFadeTR::transitionWithDuration(float duration, CCScene* scene)
{
    return makeTransition<CCTransitionFadeTR>(duration, scene);
}

void CCTransitionFadeTR::sceneOrder() { inSceneOnTop_ = false; }

void CCTransitionFadeTR::onEnter()
{
    CCTransitionScene::onEnter();
    CCActionInterval* effect = actionWithSize(tileGrid());
    runOnOutgoing(this, outScene_, sequence({easeActionWithAction(effect), callFinish(this), CCStopGrid::action()}));
}

CCActionInterval* CCTransitionFadeTR::actionWithSize(ccGridSize size)
{
    return CCFadeOutTRTiles::actionWithSize(size, duration_);
}

CCActionInterval* CCTransitionFadeTR::easeActionWithAction(CCActionInterval* a) { return a; }

CCTransitionFadeBL* CCTransitionFadeBL::transitionWithDuration(float duration, CCScene* scene)
{
    return makeTransition<CCTransitionFadeBL>(duration, scene);
}

CCActionInterval* CCTransitionFadeBL::actionWithSize(ccGridSize size)
{
    return CCFadeOutBLTiles::actionWithSize(size, duration_);
}

CCTransitionFadeUp* CCTransitionFadeUp::transitionWithDuration(float duration, CCScene* scene)
{
    return makeTransition<CCTransitionFadeUp>(duration, scene);
}

CCActionInterval* CCTransitionFadeUp::actionWithSize(ccGridSize size)
{
    return CCFadeOutUpTiles::actionWithSize(size, duration_);
}

CCTransitionFadeDown* CCTransitionFadeDown::transitionWithDuration(float duration, CCScene* scene)
{
    return makeTransition<CCTransitionFadeDown>(duration, scene);
}

CCActionInterval* CCTransitionFadeDown::actionWithSize(ccGridSize size)
{
    return CCFadeOutDownTiles::actionWithSize(size, duration_);
}

// ---------------------------------------------------------------- page turn

CCTransitionPageTurn* CCTransitionPageTurn::transitionWithDuration(float duration, CCScene* scene)
{
    return makeTransition<CCTransitionPageTurn>(duration, scene);
}

CCTransitionPageTurn* CCTransitionPageTurn::transitionWithDuration(float duration, CCScene* scene, bool backwards)
{
    return makeTransition<CCTransitionPageTurn>(duration, scene, backwards);
}

bool CCTransitionPageTurn::initWithDuration(float duration, CCScene* scene, bool backwards)
{
    back_ = backwards;
    return CCTransitionScene::initWithDuration(duration, scene);
}

void CCTransitionPageTurn::sceneOrder() { inSceneOnTop_ = back_; }

void CCTransitionPageTurn::onEnter()
{
    CCTransitionScene::onEnter();
    const CGSize s = winSize();
    const ccGridSize grid = s.width > s.height ? ccg(16, 12) : ccg(12, 16);
    CCActionInterval* turn = actionWithSize(grid);
    if (back_) {
        inScene_->setVisible(false);
        inScene_->runAction(sequence({CCShow::action(), turn, callFinish(this), CCStopGrid::action()}));
    } else {
        runOnOutgoing(this, outScene_, sequence({turn, callFinish(this), CCStopGrid::action()}));
    }
}

CCActionInterval* CCTransitionPageTurn::actionWithSize(ccGridSize size)
{
    CCPageTurn3D* turn = CCPageTurn3D::actionWithSize(size, duration_);
    if (back_) return CCReverseTime::actionWithAction(turn);
    return turn;
}

// ---------------------------------------------------------------- radial wipes

CCTransitionRadialCCW* CCTransitionRadialCCW::transitionWithDuration(float duration, CCScene* scene)
{
    return makeTransition<CCTransitionRadialCCW>(duration, scene);
}

void CCTransitionRadialCCW::sceneOrder() { inSceneOnTop_ = false; }

void CCTransitionRadialCCW::onEnter()
{
    CCTransitionScene::onEnter();
    const CGSize s = winSize();
    CCRenderTexture* image =
        CCRenderTexture::renderTextureWithWidth(static_cast<int>(s.width), static_cast<int>(s.height));
    if (!image) {
        // Nothing to wipe: still hand over after the duration.
        hideOutShowIn();
        runAction(sequence({CCDelayTime::actionWithDuration(duration_), callFinish(this)}));
        return;
    }
    image->sprite()->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    image->setPosition(CGPointMake(s.width / 2, s.height / 2));
    image->setAnchorPoint(CGPointMake(0.5f, 0.5f));

    image->clear(0, 0, 0, 1);
    image->begin();
    if (outScene_) outScene_->visit();
    image->end();

    // The live incoming scene shows under the image from now on.
    hideOutShowIn();

    CCProgressTimer* timer = CCProgressTimer::progressWithTexture(image->sprite()->texture());
    if (!timer) {
        runAction(sequence({CCDelayTime::actionWithDuration(duration_), callFinish(this)}));
        return;
    }
    timer->sprite()->setFlipY(true);
    timer->setType(radialType());
    timer->setPercentage(100);
    timer->setPosition(CGPointMake(s.width / 2, s.height / 2));
    timer->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    timer->runAction(sequence({CCProgressFromTo::actionWithDuration(duration_, 100, 0), callFinish(this)}));
    addChild(timer, 2, kSceneRadial);
}

void CCTransitionRadialCCW::onExit()
{
    removeChildByTag(kSceneRadial, false);
    CCTransitionScene::onExit();
}

CCTransitionRadialCW* CCTransitionRadialCW::transitionWithDuration(float duration, CCScene* scene)
{
    return makeTransition<CCTransitionRadialCW>(duration, scene);
}
