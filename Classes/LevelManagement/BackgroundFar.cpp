/*
 * Sizes and places one gradient layer from the current level's vertex bounds when it is
 * initialised; a missing app, game, level or vertex store leaves zero bounds.
 */
#include "BackgroundFar.h"

#include "GameAppDelegate.h"
#include "GameNode.h"
#include "LevelContainer.h"
#include "LevelVertices.h"

bool BackgroundFar::initWithRect(CGRect rect, ccColor4B topColor, ccColor4B bottomColor)
{
    (void)rect;
    if (!initWithColor(ccc4(0, 0, 0, 0))) return false;
    setBottomColor(topColor, bottomColor);

    // The current level's bounds; (0, 0) for both without a level.
    CGPoint min = CGPointZero, max = CGPointZero;
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    GameNode* game = app ? app->getGameNodePtr() : nullptr;
    LevelContainer* level = game ? game->levelContainer() : nullptr;
    if (LevelVertices* vertices = level ? level->levelVertices() : nullptr) {
        min = vertices->getMinWorldCoords();
        max = vertices->getMaxWorldCoords();
    }
    // World y from 1000 to 5000 gives height 10004000 at y -9999000, so the upper edge lands on
    // 5000.
    changeHeight(max.y - min.y + kDepthBelowWorld);
    changeWidth(max.x - min.x);
    setPosition(CGPointMake(min.x, min.y - kDepthBelowWorld));
    return true;
}
