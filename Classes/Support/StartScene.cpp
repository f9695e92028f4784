/*
 * Stacks two quads, the background at z -1 to stay behind; y counts upward, so the square starts
 * 32 below the window's height.
 */
#include "StartScene.h"

#include "CCDirector.h"
#include "CCScene.h"
#include "ColorQuad.h"

CCScene* makeStartScene()
{
    CCScene* scene = CCScene::node();
    const CGSize size = CCDirector::sharedDirector()->winSize();
    scene->addChild(ColorQuad::make({40, 60, 110, 255}, CGPointZero, size), -1);
    scene->addChild(ColorQuad::make({255, 255, 255, 255}, CGPointMake(0, size.height - 32), CGSizeMake(32, 32)));
    return scene;
}
