/*
 * Builds a particle system that sprays dirt, set up from the ground type of the level being
 * played. The factory allocates and initialises it; initialisation reaches the game through the
 * application delegate, looks up that ground's entry and copies its values into the particle
 * settings. The entry is read at initialisation and not again here, so an emitter keeps the look
 * it was built with.
 */
#include "WheelParticleEmitter.h"

#include "CCTextureCache.h"
#include "GameConfiguration.h"
#include "GameNode.h"
#include "LevelManagement/LevelContainer.h"
#include "LevelManagement/LevelVertices.h"
#include "PlistDictionary.h"
#include "Support/GameAppDelegate.h"

#include <algorithm>

WheelParticleEmitter* WheelParticleEmitter::emitterWithPosition(CGPoint position)
{
    WheelParticleEmitter* e = new WheelParticleEmitter();
    if (!e->initWithPosition(position)) {
        e->release();
        return nullptr;
    }
    e->autorelease();
    return e;
}

bool WheelParticleEmitter::initWithPosition(CGPoint position) { return initWithTotalParticles(0, position); }

PlistDictionary* WheelParticleEmitter::groundTypeLook(const GameNode* game)
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    LevelContainer* level = game ? game->levelContainer() : nullptr;
    LevelVertices* vertices = level ? level->levelVertices() : nullptr;
    // The vertices pointer is null as soon as the game or the level is, so this one test covers
    // the whole chain.
    if (!app || !vertices) return nullptr;
    PlistDictionary* types = cfgDict(app->levelGroundConfig(), "groundTypes");
    return cfgDict(cfgDict(types, vertices->groundType()), "wheelParticleEmitters");
}

bool WheelParticleEmitter::initWithTotalParticles(unsigned, CGPoint position)
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    game_ = app ? app->getGameNodePtr() : nullptr;
    const PlistDictionary* look = groundTypeLook(game_);
    // The count is both the capacity and the numerator of the emission rate below: 30 particles
    // living 1.5 seconds give 20 a second, enough to keep about 30 alive.
    const unsigned total = unsigned(cfgBounded(look, configrange::kNumberOfParticles));
    if (!CCParticleSystemQuad::initWithTotalParticles(total)) return false;

    emissionScaleFactor_ = cfgFloat(look, "emissionScaleFactor");
    wheelSpinThresholdScale_ = cfgFloat(look, "wheelSpinThresholdScale");
    setDuration(kCCParticleDurationInfinity);
    setGravity(CGPointMake(cfgFloat(look, "gravityX"), cfgFloat(look, "gravityY")));
    setRadialAccel(0);
    setRadialAccelVar(0);
    setSpeed(cfgFloat(look, "speed"));
    setSpeedVar(cfgFloat(look, "speedVar"));
    setAngle(cfgFloat(look, "angle"));
    setAngleVar(cfgFloat(look, "angleVar"));
    setPosition(position);
    setLife(cfgFloat(look, "life"));
    setLifeVar(cfgFloat(look, "lifeVar"));
    // A spray that lives no time emits nothing rather than dividing by zero.
    setEmissionRate(life() > 0 ? static_cast<float>(total) / life() : 0);
    // Each channel is capped before it is narrowed: 300 becomes 255, where the bare cast would
    // wrap it to 44.
    setParticleColorsWithRed(static_cast<std::uint8_t>(std::min(255u, cfgUnsigned(look, "dirtColor_r"))),
                             static_cast<std::uint8_t>(std::min(255u, cfgUnsigned(look, "dirtColor_g"))),
                             static_cast<std::uint8_t>(std::min(255u, cfgUnsigned(look, "dirtColor_b"))),
                             static_cast<std::uint8_t>(std::min(255u, cfgUnsigned(look, "dirtColor_a"))));
    const float size = cfgFloat(look, "startSize");
    setStartSize(size);
    // With the variance equal to the size, particles range from nothing up to twice startSize.
    setStartSizeVar(size);
    setEndSize(kCCParticleStartSizeEqualToEndSize);
    setTexture(CCTextureCache::sharedTextureCache()->addImage("fire.png"));
    setBlendAdditive(false);
    return true;
}

void WheelParticleEmitter::setParticleColorsWithRed(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                                    std::uint8_t alpha)
{
    const ccColor4F c = {red / 255.0f, green / 255.0f, blue / 255.0f, alpha / 255.0f};
    setStartColor(c);
    setEndColor(c);
    // A red of 100 starts between 80 and 120, and the particle then drifts to exactly 100, since
    // the end colour has no variance.
    setStartColorVar(ccColor4F{20 / 255.0f, 20 / 255.0f, 20 / 255.0f, 0});
    setEndColorVar(ccColor4F{0, 0, 0, 0});
}
