#include "CCTransitionScene.h"

#include "Assert.h"
#include "CCArray.h"
#include "CCCamera.h"
#include "CCDirector.h"
#include "CCGridBase.h"
#include "CCTouchDispatcher.h"

#include <cmath>

CCTransitionScene::CCTransitionScene() = default;

// A transition freed without handing over lets its hold go too, so that
// input is never left off for good; touches come back once no other
// transition, and no menu waiting for what it opened, still holds them off.
CCTransitionScene::~CCTransitionScene() = default;

bool CCTransitionScene::initWithDuration(float duration, CCScene* scene)
{
    CCAssert(scene != nullptr, "Argument scene must be non-nil");
    if (!CCScene::init()) return false;

    // One that is not a positive finite number hands over at once, as 0 does.
    duration_ = duration > 0 && std::isfinite(duration) ? duration : 0;
    inScene_ = scene;
    // The scene it leaves is the one running when the director installs it
    // (setOutScene). Made to bring in the scene shown now, it would leave
    // the scene it brings in.
    CCAssert(inScene_ != CCDirector::sharedDirector()->sceneToLeave(),
             "Incoming scene must be different from the outgoing scene");

    sceneOrder();
    return true;
}

bool CCTransitionScene::isTransition(const CCScene* scene)
{
    return dynamic_cast<const CCTransitionScene*>(scene) != nullptr;
}

void CCTransitionScene::sceneOrder() { inSceneOnTop_ = true; }

void CCTransitionScene::draw()
{
    CCScene* first = inSceneOnTop_ ? outScene_.get() : inScene_.get();
    CCScene* second = inSceneOnTop_ ? inScene_.get() : outScene_.get();
    if (first) first->visit();
    if (second) second->visit();
}

namespace {

void resetScene(CCScene* scene, bool visible)
{
    if (!scene) return;
    scene->setVisible(visible);
    scene->setPosition(CGPointZero);
    scene->setScale(1.0f);
    scene->setRotation(0);
    scene->camera()->restore();
}

} // namespace

void CCTransitionScene::runOnScene(CCScene* scene, CCAction* action, bool grid)
{
    if (!scene || !action) return;
    scene->runAction(action);
    sceneActions_.push_back({scene, action, grid});
}

// A transition cut short leaves its moves and grid effects part-way: they
// are stopped, and the grids they made are switched off as a finished one
// would be. What the scenes run themselves (an endless action, one started
// in the incoming scene's enter) goes on.
void CCTransitionScene::stopSceneActions()
{
    for (const SceneAction& own : sceneActions_) {
        own.scene->stopAction(own.action);
        if (!own.grid) continue;
        if (CCGridBase* grid = own.scene->grid(); grid && grid->active()) grid->setActive(false);
    }
    sceneActions_.clear();
}

void CCTransitionScene::finish()
{
    finished_ = true;
    // Its actions are at their end.
    sceneActions_.clear();
    resetScene(inScene_, true);
    resetScene(outScene_, false);
    // Called from an action during the scheduler's updates; the timer phase
    // of the same tick runs the hand-over.
    schedule(CC_SELECTOR(&CCTransitionScene::setNewScene), 0);
}

void CCTransitionScene::setNewScene(float)
{
    unschedule(CC_SELECTOR(&CCTransitionScene::setNewScene));
    CCDirector* director = CCDirector::sharedDirector();
    // A scene asked for after this transition wins: the director ends this
    // transition when it switches to that scene.
    if (!director->isLatestScene(this)) return;
    // Read before replaceScene changes it: true when the scene this
    // transition leaves went off the stack as it was installed (a
    // replacement), false when it stays there under it (a push).
    sendCleanupToScene_ = director->sendCleanupToScene();
    director->replaceScene(inScene_);
    touchHold_.set(false);
    // A scene that stays on the director's stack shows again when it returns.
    if (outScene_) outScene_->setVisible(true);
}

void CCTransitionScene::handOverAtOnce()
{
    unschedule(CC_SELECTOR(&CCTransitionScene::setNewScene));
    if (!finished_) {
        finished_ = true;
        stopSceneActions();
        // Its own layers go too: a fade takes its colour layer off in onExit
        // without cleaning it up, and that layer's unfinished actions, which
        // call back into this transition, would hold it (and through it
        // both scenes) in the action manager for good.
        if (CCArray* own = children())
            for (Object* child : *own)
                if (auto* node = dynamic_cast<CCNode*>(child)) node->cleanup();
        stopAllActions();
        // A split puts its grid on the transition itself.
        if (CCGridBase* grid = this->grid(); grid && grid->active()) grid->setActive(false);
    }
    sceneActions_.clear();
    // Again, after every action of the tick: with a duration of 0 the
    // outgoing scene's last move ends in the tick of the finish, after it.
    resetScene(inScene_, true);
    resetScene(outScene_, false);
    touchHold_.set(false);
    if (outScene_) outScene_->setVisible(true);
}

void CCTransitionScene::hideOutShowIn()
{
    if (inScene_) inScene_->setVisible(true);
    if (outScene_) outScene_->setVisible(false);
}

void CCTransitionScene::setOutScene(CCScene* scene) { outScene_ = scene; }

void CCTransitionScene::onEnter()
{
    // It plays anew, also when it has played before: cut short, its new
    // actions on the scenes are stopped like those of a first play.
    finished_ = false;
    sceneActions_.clear();
    // No touch reaches any delegate while it plays: from now until it hands
    // over or ends (and nothing else holds dispatch off).
    touchHold_.set(true);
    CCScene::onEnter();
    if (inScene_) inScene_->onEnter();
}

void CCTransitionScene::onExit()
{
    touchHold_.set(false);
    CCScene::onExit();
    if (outScene_) outScene_->onExit();
    if (inScene_) inScene_->onEnterTransitionDidFinish();
}

void CCTransitionScene::cleanup()
{
    CCScene::cleanup();
    sceneActions_.clear();
    if (sendCleanupToScene_ && outScene_) outScene_->cleanup();
    // Its play is over: asked for again, it leaves the scene shown then, and
    // dropped before that, it has no scene of an earlier play to clean up
    // or draw.
    outScene_ = nullptr;
    sendCleanupToScene_ = false;
}

// ---- oriented --------------------------------------------------------------

bool CCTransitionSceneOriented::initWithDuration(float duration, CCScene* scene, int orientationValue)
{
    if (!CCTransitionScene::initWithDuration(duration, scene)) return false;
    orientation = orientationValue;
    return true;
}
