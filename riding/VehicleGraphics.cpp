/*
 * Builds the sprites of the data-described vehicle from its configuration entry and ties them to
 * physics bodies by name. initWithGame loads the sheet and makes the sprites; the two linking
 * methods then need those sprites and a filled list of bodies. Sprites with no parent are handed
 * to collision shapes, while those with dynamic settings get up to two bodies to stretch between
 * and are collected for a per-frame update.
 */
#include "VehicleGraphics.h"

#include "CCSpriteFrameCache.h"
#include "CCTexture2D.h"
#include "GameConfiguration.h"
#include "GameNode.h"
#include "LevelManagement/LevelContainer.h"
#include "Log.h"
#include "PlistDictionary.h"
#include "TolvaneSpriteBatchNode.h"

#include <cmath>

namespace {

// A sprite of the named frame, or nothing (logged) when the frame is missing.
TolvaneSprite* spriteForEntry(const std::string& name, const PlistDictionary* entry)
{
    const std::string frame = cfgString(entry, "spriteFrameNameNormal");
    // The frame is looked up before the sprite is made, so a wrong name in the configuration costs
    // one sprite and a log line rather than the vehicle.
    if (frame.empty() || !CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(frame)) {
        CCLog("vehicle2: sprite %s has no frame \"%s\"; left out", name.c_str(), frame.c_str());
        return nullptr;
    }
    return TolvaneSprite::spriteWithSpriteFrameName<TolvaneSprite>(frame);
}

float finiteOrZero(const PlistDictionary* d, const char* key)
{
    // An infinite or NaN setting would spread through every position computed from it, so it
    // becomes 0.
    const float v = cfgFloat(d, key);
    return std::isfinite(v) ? v : 0;
}

// Places a sprite that is stretched between two bodies where its settings
// say, before the bodies move it.
void applyDynamicSettings(TolvaneSprite* sprite, const PlistDictionary* settings)
{
    sprite->forceToPosition(CGPointMake(finiteOrZero(settings, "initialX"), finiteOrZero(settings, "initialY")));
    sprite->setAnchorPoint(CGPointMake(finiteOrZero(settings, "anchorX"), finiteOrZero(settings, "anchorY")));
    sprite->forceToRotation(finiteOrZero(settings, "initialAngle"));
    sprite->setDynamicRange(finiteOrZero(settings, "dynamicRange"));
}

}  // namespace

bool VehicleGraphics::initWithGame(GameNode* game)
{
    game_ = game;
    // The order matters: the configuration and scale are read by initSprites, which also finds the
    // batch by the tag that loadSpriteSheetIfNeeded gives it.
    PlistDictionary* entry = dataDrivenVehicleEntry();
    graphicsConfig_ = cfgDict(entry, "graphics");
    vehicleScale_ = finiteOrZero(entry, "scale");
    loadSpriteSheetIfNeeded();
    initSprites();
    return true;
}

void VehicleGraphics::loadSpriteSheetIfNeeded()
{
    LevelContainer* level = game_ ? game_->levelContainer() : nullptr;
    // The tag marks a sheet already loaded into this level, so another vehicle there shares the
    // batch. Without a level neither the frames nor the batch are loaded.
    if (!level || level->getChildByTag(kBatchTag)) return;
    const std::string plist = cfgString(graphicsConfig_, "image_plist");
    const std::string png = cfgString(graphicsConfig_, "image_png");
    if (!plist.empty()) CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(plist);
    TolvaneSpriteBatchNode* batch =
        png.empty() ? nullptr : TolvaneSpriteBatchNode::batchNodeWithFile<TolvaneSpriteBatchNode>(png, 10);
    if (!batch) return;
    if (CCTexture2D* texture = batch->texture()) texture->setAntiAliasTexParameters();
    level->addChild(batch, 0, kBatchTag);
}

void VehicleGraphics::initSprites()
{
    PlistDictionary* list = cfgDict(graphicsConfig_, "sprites");
    PlistDictionary* dynamic = cfgDict(graphicsConfig_, "dynamicSpriteSettings");
    LevelContainer* level = game_ ? game_->levelContainer() : nullptr;
    // The batch may be missing, with no level or no image. The sprites are then still made and
    // kept by name, but the top-level ones are attached to nothing.
    CCNode* batch = level ? level->getChildByTag(kBatchTag) : nullptr;
    if (!list) return;
    std::vector<std::string> children;
    // Top-level sprites first, so every parent exists before its children.
    for (const std::string& name : list->allKeys()) {
        PlistDictionary* entry = list->dictionaryForKey(name);
        if (!entry) continue;
        if (!cfgString(entry, "parentName").empty()) {
            children.push_back(name);
            continue;
        }
        TolvaneSprite* sprite = spriteForEntry(name, entry);
        if (!sprite) continue;
        if (PlistDictionary* settings = cfgDict(dynamic, name)) applyDynamicSettings(sprite, settings);
        // Only top-level sprites are scaled. Children take the scale from their parent through the
        // node tree, so at 0.5 a child scaled here too would be drawn at a quarter of its size.
        sprite->setScale(vehicleScale_);
        sprite->setVertexZ(finiteOrZero(entry, "zVertex"));
        if (batch) batch->addChild(sprite, cfgInt(entry, "zOrder"));
        sprites_.set(name, sprite);
    }
    for (const std::string& name : children) {
        // Needs no null test: only names whose entry exists were put in children.
        PlistDictionary* entry = list->dictionaryForKey(name);
        TolvaneSprite* sprite = spriteForEntry(name, entry);
        if (!sprite) continue;
        if (PlistDictionary* settings = cfgDict(dynamic, name)) {
            applyDynamicSettings(sprite, settings);
            sprite->setInitialX(finiteOrZero(settings, "initialX"));
            sprite->setInitialY(finiteOrZero(settings, "initialY"));
        }
        sprite->setVertexZ(finiteOrZero(entry, "zVertex"));
        // Finds top-level sprites and the children already added in this loop, so a child of a
        // child has to come after its parent in the key order. A sprite left out for want of a
        // frame takes its children with it.
        TolvaneSprite* parent = sprites_.find(cfgString(entry, "parentName"));
        if (!parent) {
            CCLog("vehicle2: sprite %s has no parent \"%s\"; left out", name.c_str(),
                  cfgString(entry, "parentName").c_str());
            continue;
        }
        parent->addChild(sprite, cfgInt(entry, "zOrder"));
        // Recorded only once attached, so a child without a parent is never linked to a body
        // later.
        sprites_.set(name, sprite);
    }
}

void VehicleGraphics::assignGraphicsToPhysicsShapesWithBodyAndShapeDict(const NamedList<ChipmunkBody>& bodies)
{
    PlistDictionary* list = cfgDict(graphicsConfig_, "sprites");
    for (const auto& [name, sprite] : sprites_.items()) {
        PlistDictionary* entry = cfgDict(list, name);
        // A child moves with its parent, so only top-level sprites are given to a shape.
        if (!cfgString(entry, "parentName").empty()) continue;
        ChipmunkBody* holder = bodies.find(cfgString(entry, "physicsShapeName"));
        // The shape holds a bare pointer and retains nothing; the sprite must stay alive as long
        // as anything reads it from the shape. A body name that is not found leaves the sprite
        // unlinked.
        if (holder && holder->shape()) cpShapeSetUserData(holder->shape(), sprite.get());
    }
}

void VehicleGraphics::associateDynamicSpritesToPhysicsObjectsWithBodyAndShapeDict(const NamedList<ChipmunkBody>& bodies)
{
    // Cleared first, so a repeated call does not keep sprites from an earlier set of bodies.
    dynamicSprites_.clear();
    PlistDictionary* settingsList = cfgDict(graphicsConfig_, "dynamicSpriteSettings");
    if (!settingsList) return;
    for (const std::string& name : settingsList->allKeys()) {
        PlistDictionary* settings = settingsList->dictionaryForKey(name);
        TolvaneSprite* sprite = sprites_.find(name);
        if (!settings || !sprite) continue;
        ChipmunkBody* a = bodies.find(cfgString(settings, "physicsBodyA"));
        ChipmunkBody* b = bodies.find(cfgString(settings, "physicsBodyB"));
        // A body that is not found is stored as null, which also replaces a pointer left by an
        // earlier call.
        sprite->setBodyA(a ? a->body() : nullptr);
        sprite->setBodyB(b ? b->body() : nullptr);
        sprite->setOffsetFromBodyAx(finiteOrZero(settings, "offsetFromBodyAx"));
        sprite->setOffsetFromBodyAy(finiteOrZero(settings, "offsetFromBodyAy"));
        sprite->setOffsetFromBodyBx(finiteOrZero(settings, "offsetFromBodyBx"));
        sprite->setOffsetFromBodyBy(finiteOrZero(settings, "offsetFromBodyBy"));
        // Stretching acts only with this on, and only two bodies can stretch it.
        sprite->setIsDynamicScale(sprite->bodyA() && sprite->bodyB());
        // Added even when stretching is off: VehicleContainer calls updateDynamicSprite on every
        // sprite in this list each frame.
        dynamicSprites_.set(name, sprite);
    }
}
