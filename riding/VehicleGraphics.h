#pragma once

#include "Object.h"
#include "RefPtr.h"
#include "TolvaneSprite.h"
#include "VehiclePhysics.h"

class GameNode;
#include "PlistArray.h"
#include "PlistDictionary.h"

// The sprites of the data-described vehicle: top-level sprites in the
// level's vehicle sheet batch (each carried by a body's shape, so the
// gameplay layer moves it), child sprites on their parent sprite, and
// sprites stretched between two bodies.
class VehicleGraphics : public Object {
public:
    bool initWithGame(GameNode* game);
    // The sheet's frames and the level's tag-4 batch node, unless the level
    // already has one.
    void loadSpriteSheetIfNeeded();
    void initSprites();
    void assignGraphicsToPhysicsShapesWithBodyAndShapeDict(const NamedList<ChipmunkBody>& bodies);
    void associateDynamicSpritesToPhysicsObjectsWithBodyAndShapeDict(const NamedList<ChipmunkBody>& bodies);

    const NamedList<TolvaneSprite>& sprites() const { return sprites_; }
    const NamedList<TolvaneSprite>& dynamicSprites() const { return dynamicSprites_; }
    void setDynamicSprites(const NamedList<TolvaneSprite>& list) { dynamicSprites_ = list; }

    // The level container's child holding the vehicle sheet's sprites.
    static constexpr int kBatchTag = 4;

private:
    NamedList<TolvaneSprite> sprites_;
    RefPtr<PlistDictionary> graphicsConfig_;
    float vehicleScale_ = 0;
    GameNode* game_ = nullptr;  // not retained
    NamedList<TolvaneSprite> dynamicSprites_;
};
