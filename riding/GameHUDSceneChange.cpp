// The HUD's own way to a fresh race, which nothing uses.

#include "CCDirector.h"
#include "CCTransitionFade.h"
#include "GameHUD.h"
#include "GameNode.h"

void GameHUD::imagesLoaded(float)
{
    CCScene* race = GameNode::scene();
    if (!race) return;
    CCDirector::sharedDirector()->replaceScene(CCTransitionFade::transitionWithDuration<CCTransitionFade>(0.5f, race));
}
