/*
 * Sizes a scene to the window once CCNode's init succeeds.
 */
#include "CCScene.h"

#include "DirectorLink.h"

bool CCScene::init()
{
    if (!CCNode::init()) return false;
    setIsRelativeAnchorPoint(false);
    // Written straight to the field, bypassing setAnchorPoint.
    anchorPoint_ = CGPointMake(0.5f, 0.5f);
    setContentSize(director_link::winSize());
    return true;
}
