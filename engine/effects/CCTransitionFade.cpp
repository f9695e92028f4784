/*
 * Plays a scene change through a solid colour. A tagged colour layer fades in for half the
 * duration, the two scenes swap visibility through a callback at the midpoint, and the layer fades
 * out for the other half before finish starts the hand-over.
 */
#include "CCTransitionFade.h"

#include "CCActionInstant.h"
#include "CCActionInterval.h"
#include "CCActionTransform.h"
#include "CCLayer.h"

bool CCTransitionFade::initWithDuration(float duration, CCScene* scene)
{
    return initWithDuration(duration, scene, ccBLACK);
}

bool CCTransitionFade::initWithDuration(float duration, CCScene* scene, ccColor3B rgb)
{
    if (!CCTransitionScene::initWithDuration(duration, scene)) return false;
    color.r = rgb.r;
    color.g = rgb.g;
    color.b = rgb.b;
    return true;
}

void CCTransitionFade::onEnter()
{
    CCTransitionScene::onEnter();

    CCLayerColor* layer = CCLayerColor::layerWithColor<CCLayerColor>(color);
    // The base draws the incoming scene last, so left visible it would cover the outgoing one
    // during the first half; hideOutShowIn shows it again.
    if (inScene_) inScene_->setVisible(false);
    addChild(layer, 2, kSceneFade);

    CCNode* fade = getChildByTag(kSceneFade);
    if (!fade) return;
    fade->runAction(CCSequence::actions<CCSequence>({
        CCFadeIn::actionWithDuration<CCFadeIn>(duration_ / 2),
        CCCallFunc::actionWithTarget<CCCallFunc>(this, CC_SELECTOR(&CCTransitionScene::hideOutShowIn)),
        CCFadeOut::actionWithDuration<CCFadeOut>(duration_ / 2),
        CCCallFunc::actionWithTarget<CCCallFunc>(this, CC_SELECTOR(&CCTransitionScene::finish)),
    }));
}

void CCTransitionFade::onExit()
{
    CCTransitionScene::onExit();
    removeChildByTag(kSceneFade, false);
}
