#include "BackgroundScrollingNode.h"

#include "CCSpriteBatchNode.h"
#include "GameAppDelegate.h"
#include "GameConfiguration.h"
#include "GameNode.h"
#include "LevelContainer.h"
#include "LevelVertices.h"
#include "Log.h"

BackgroundScrollingNode::~BackgroundScrollingNode() { removeAllChildrenWithCleanup(true); }

bool BackgroundScrollingNode::initWithRaceTrackNumber(int raceTrackNumber)
{
    (void)raceTrackNumber;
    if (!CCNode::init()) return false;
    frameWidth_ = kFrameWidth;
    scrollFactor_ = CGPointMake(0.02f, 0);

    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    GameNode* game = app ? app->getGameNodePtr() : nullptr;
    LevelContainer* level = game ? game->levelContainer() : nullptr;
    LevelVertices* vertices = level ? level->levelVertices() : nullptr;
    PlistDictionary* types = cfgDict(app ? app->levelGroundConfig() : nullptr, "groundTypes");
    PlistDictionary* background = cfgDict(vertices ? cfgDict(types, vertices->groundType()) : nullptr, "background");
    scrollFactor_ = CGPointMake(cfgFloat(background, "scrollFactorX"), cfgFloat(background, "scrollFactorY"));
    cloudSpeed_ = CGPointMake(cfgFloat(background, "cloudSpeedX"), cfgFloat(background, "cloudSpeedY"));

    auto* batch = CCSpriteBatchNode::batchNodeWithFile<CCSpriteBatchNode>(
        stringWithFormat("%s-per-4.pvr", cfgString(background, "imageName").c_str()), 2);
    if (!batch) return true;  // no sheet: an empty node
    addChild(batch, 0, 1);

    auto make = [&](CGPoint origin, float x, bool mirrored, int z) {
        CCSprite* s = CCSprite::spriteWithTexture<CCSprite>(batch->texture(),
                                                  CGRectMake(origin.x, origin.y, kFrameWidth, kFrameHeight));
        s->setAnchorPoint(CGPointZero);
        s->setPosition(CGPointMake(x, 0));
        s->setFlipX(mirrored);
        batch->addChild(s, z);
        return s;
    };
    clouds1_ = make(kCloudsOrigin, 0, false, 1);
    clouds2_ = make(kCloudsOrigin, frameWidth_, true, 1);
    mountain1_ = make(kMountainsOrigin, 0, false, 0);
    mountain2_ = make(kMountainsOrigin, frameWidth_, true, 0);
    if (app && app->deviceType() == 3) {
        mountain1_->setScale(2);
        mountain2_->setScale(2);
        frameWidth_ *= 2;
        mountain2_->setPosition(CGPointMake(frameWidth_, 0));
        // The clouds too: they wrap by the same doubled frame width as the
        // mountains, which at their phone size left a frame-wide gap
        // between them, and they reach the top of the tablet's taller
        // window.
        clouds1_->setScale(2);
        clouds2_->setScale(2);
        clouds2_->setPosition(CGPointMake(frameWidth_, 0));
    }
    return true;
}

// The left one, once it is more than a frame off to the left, goes to the
// right of the other; else the right one, once it is more than a frame off to
// the right, goes to the left of the other. Repeated until neither holds, so
// that a move of more than one frame width still leaves the screen covered (a
// bounded number of times: far-off values cannot hold the frame).
void BackgroundScrollingNode::wrap(CCSprite* a, CCSprite* b) const
{
    if (!a || !b) return;
    for (int step = 0; step < 64; ++step) {
        CCSprite* left = a->position().x <= b->position().x ? a : b;
        CCSprite* right = left == a ? b : a;
        if (left->position().x < -frameWidth_)
            left->setPosition(CGPointMake(right->position().x + frameWidth_, left->position().y));
        else if (right->position().x > frameWidth_)
            right->setPosition(CGPointMake(left->position().x - frameWidth_, right->position().y));
        else
            return;
    }
}

void BackgroundScrollingNode::updateBackgroundScrollerWithVehiclePosition(CGPoint p)
{
    if (previousPosition_.x == 0 && previousPosition_.y == 0) previousPosition_ = p;
    if (p.x != previousPosition_.x || p.y != previousPosition_.y) {
        const CGPoint by = CGPointMake(-(p.x - previousPosition_.x) * scrollFactor_.x,
                                       -(p.y - previousPosition_.y) * scrollFactor_.y);
        for (CCSprite* s : {mountain1_.get(), mountain2_.get()})
            if (s) s->setPosition(CGPointMake(s->position().x + by.x, s->position().y + by.y));
    }
    wrap(mountain1_, mountain2_);
    previousPosition_ = p;
}

void BackgroundScrollingNode::updateCloudPosition()
{
    for (CCSprite* s : {clouds1_.get(), clouds2_.get()})
        if (s) s->setPosition(CGPointMake(s->position().x - cloudSpeed_.x, s->position().y - cloudSpeed_.y));
    wrap(clouds1_, clouds2_);
}

void BackgroundScrollingNode::setBackgroundLighting(GLubyte opacity)
{
    for (CCSprite* s : {mountain1_.get(), mountain2_.get()})
        if (s) s->setOpacity(opacity);
}
