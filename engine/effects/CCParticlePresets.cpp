/*
 * Configures ready-made gravity-mode emitters from a table of constants. Each init passes the
 * preset's pool size to initWithTotalParticles, which has the base class set up the pool, takes
 * the position from the window size and applies its table row: the fields and texture through
 * apply, and the blend through finish or, for the sun, beforehand. The pool size must be set
 * first, since apply computes emission rates from totalParticles.
 */
#include "CCParticlePresets.h"

#include "CCTextureCache.h"
#include "DirectorLink.h"

void particle_preset::apply(CCParticleSystem* system, const Preset& p, CGPoint position, CGPoint posVar)
{
    system->setDuration(p.duration);
    // Comes before the gravity, speed and acceleration setters, which assert that the system is in
    // gravity mode.
    system->setEmitterMode(kCCParticleModeGravity);
    system->setGravity(p.gravity);
    system->setSpeed(p.speed);
    system->setSpeedVar(p.speedVar);
    system->setRadialAccel(p.radialAccel);
    system->setRadialAccelVar(p.radialAccelVar);
    // A row without this flag leaves the system's tangential values as they were.
    if (p.setsTangential) {
        system->setTangentialAccel(p.tangentialAccel);
        system->setTangentialAccelVar(p.tangentialAccelVar);
    }
    system->setPosition(position);
    system->setPosVar(posVar);
    system->setAngle(p.angle);
    system->setAngleVar(p.angleVar);
    system->setLife(p.life);
    system->setLifeVar(p.lifeVar);
    system->setStartSize(p.startSize);
    system->setStartSizeVar(p.startSizeVar);
    // Makes initParticle use a size step of 0, so a particle keeps its birth size for life.
    system->setEndSize(kCCParticleStartSizeEqualToEndSize);
    system->setStartColor(p.startColor);
    system->setStartColorVar(p.startColorVar);
    system->setEndColor(p.endColor);
    system->setEndColorVar(p.endColorVar);
    const auto count = static_cast<float>(system->totalParticles());
    switch (p.rate) {
    // Emits as many in one mean lifetime as the pool holds: fire's 250 particles with a life of 3
    // give about 83 a second.
    case Rate::PerLife:
        system->setEmissionRate(count / p.life);
        break;
    // Emits the whole pool within the duration: 700 particles over 0.1 seconds is a rate of 7000.
    case Rate::PerDuration:
        system->setEmissionRate(count / p.duration);
        break;
    // Independent of the pool: snow at 10 a second with a mean life of 45 has about 450 flakes
    // alive, under its pool of 700.
    case Rate::Fixed:
        system->setEmissionRate(p.fixedRate);
        break;
    }
    system->setTexture(CCTextureCache::sharedTextureCache()->addImage("fire.png"));
}

namespace {

using particle_preset::apply;
using particle_preset::Preset;
using particle_preset::Rate;

constexpr ccColor4F kNone{0, 0, 0, 0};
// Used as an end colour. Under additive blending black adds no light, so such particles fade out
// although their alpha stays 1.
constexpr ccColor4F kBlack{0, 0, 0, 1};

// Table rows: duration, life ± var, angle ± var, gravity, speed ± var,
// radial ± var, tangential (set?, value, var), size ± var, colours, rate, additive.
const Preset kFireworks{-1, 3.5f, 1, 90, 20, {0, -90}, 180, 50, 0, 0, false, 0, 0, 8, 2,
                        {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 0.1f}, {0.1f, 0.1f, 0.1f, 0.2f},
                        {0.1f, 0.1f, 0.1f, 0.2f}, Rate::PerLife, 0, false};
const Preset kFire{-1, 3, 0.25f, 90, 10, {0, 0}, 60, 20, 0, 0, false, 0, 0, 54, 10,
                   {0.76f, 0.25f, 0.12f, 1}, kNone, kBlack, kNone, Rate::PerLife, 0, true};
const Preset kSun{-1, 1, 0.5f, 90, 360, {0, 0}, 20, 5, 0, 0, false, 0, 0, 30, 10,
                  {0.76f, 0.25f, 0.12f, 1}, kNone, kBlack, kNone, Rate::PerLife, 0, true};
// The negative radial value pulls particles back towards the emitter while the equal tangential
// one pushes them sideways, which bends their paths.
const Preset kGalaxy{-1, 4, 1, 90, 360, {0, 0}, 60, 10, -80, 0, true, 80, 0, 37, 10,
                     {0.12f, 0.25f, 0.76f, 1}, kNone, kBlack, kNone, Rate::PerLife, 0, true};
const Preset kFlower{-1, 4, 1, 90, 360, {0, 0}, 80, 10, -60, 0, true, 15, 0, 30, 10,
                     {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 0.5f}, kBlack, kNone, Rate::PerLife, 0, true};
const Preset kMeteor{-1, 2, 1, 90, 360, {-200, 200}, 15, 5, 0, 0, true, 0, 0, 60, 10,
                     {0.2f, 0.4f, 0.7f, 1}, {0, 0, 0.2f, 0.1f}, kBlack, kNone, Rate::PerLife, 0, true};
// Life, angle, speed and pulls have no variance, so the particles all follow the same curve. Only
// the colour varies: 0.5 ± 0.5 covers the whole range of a channel.
const Preset kSpiral{-1, 12, 0, 90, 0, {0, 0}, 150, 0, -380, 0, true, 45, 0, 20, 0,
                     {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 0}, {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 0},
                     Rate::PerLife, 0, false};
// Emission ends after a tenth of a second, and the end alpha of 0 fades the burst out over its 3
// to 7 seconds of life.
const Preset kExplosion{0.1f, 5, 2, 90, 360, {0, 0}, 70, 40, 0, 0, true, 0, 0, 15, 10,
                        {0.7f, 0.1f, 0.2f, 1}, {0.5f, 0.5f, 0.5f, 0}, {0.5f, 0.5f, 0.5f, 0}, {0.5f, 0.5f, 0.5f, 0},
                        Rate::PerDuration, 0, false};
const Preset kSmoke{-1, 4, 1, 90, 5, {0, 0}, 25, 10, 0, 0, false, 0, 0, 60, 10,
                    {0.8f, 0.8f, 0.8f, 1}, {0.02f, 0.02f, 0.02f, 0}, kBlack, kNone, Rate::PerLife, 0, false};
const Preset kSnow{-1, 45, 15, -90, 5, {0, -1}, 5, 1, 0, 1, true, 0, 1, 10, 5,
                   {1, 1, 1, 1}, kNone, {1, 1, 1, 0}, kNone, Rate::Fixed, 10, false};
const Preset kRain{-1, 4.5f, 0, -90, 5, {10, -10}, 130, 30, 0, 1, true, 0, 1, 4, 2,
                   {0.7f, 0.8f, 1, 1}, kNone, {0.7f, 0.8f, 1, 0.5f}, kNone, Rate::Fixed, 20, false};

CGSize win() { return director_link::winSize(); }

// The common tail of every preset's initialiser but the sun's.
bool finish(CCParticleSystem* system, const Preset& p, CGPoint position, CGPoint posVar)
{
    // The texture must be in place before the blend is chosen: turning additive off picks the
    // blend factors by the texture's premultiplied alpha.
    apply(system, p, position, posVar);
    system->setBlendAdditive(p.additive);
    return true;
}

} // namespace

// CCParticleSystem::init refuses to run, so a preset supplies its own, which goes through
// initWithTotalParticles.
bool CCParticleFireworks::init() { return initWithTotalParticles(1500); }
bool CCParticleFireworks::initWithTotalParticles(unsigned n)
{
    if (!CCParticleSystemQuad::initWithTotalParticles(n)) return false;
    const CGSize s = win();
    return finish(this, kFireworks, CGPointMake(s.width / 2, s.height / 2), CGPointZero);
}

bool CCParticleFire::init() { return initWithTotalParticles(250); }
bool CCParticleFire::initWithTotalParticles(unsigned n)
{
    if (!CCParticleSystemQuad::initWithTotalParticles(n)) return false;
    const CGSize s = win();
    return finish(this, kFire, CGPointMake(s.width / 2, 60), CGPointMake(40, 20));
}

bool CCParticleSun::init() { return initWithTotalParticles(350); }
bool CCParticleSun::initWithTotalParticles(unsigned n)
{
    if (!CCParticleSystemQuad::initWithTotalParticles(n)) return false;
    // Additive before everything else and not again: setting the texture
    // only changes the default blend, so the sun stays additive.
    setBlendAdditive(true);
    const CGSize s = win();
    apply(this, kSun, CGPointMake(s.width / 2, s.height / 2), CGPointZero);
    return true;
}

bool CCParticleGalaxy::init() { return initWithTotalParticles(200); }
bool CCParticleGalaxy::initWithTotalParticles(unsigned n)
{
    if (!CCParticleSystemQuad::initWithTotalParticles(n)) return false;
    const CGSize s = win();
    return finish(this, kGalaxy, CGPointMake(s.width / 2, s.height / 2), CGPointZero);
}

bool CCParticleFlower::init() { return initWithTotalParticles(250); }
bool CCParticleFlower::initWithTotalParticles(unsigned n)
{
    if (!CCParticleSystemQuad::initWithTotalParticles(n)) return false;
    const CGSize s = win();
    return finish(this, kFlower, CGPointMake(s.width / 2, s.height / 2), CGPointZero);
}

bool CCParticleMeteor::init() { return initWithTotalParticles(150); }
bool CCParticleMeteor::initWithTotalParticles(unsigned n)
{
    if (!CCParticleSystemQuad::initWithTotalParticles(n)) return false;
    const CGSize s = win();
    return finish(this, kMeteor, CGPointMake(s.width / 2, s.height / 2), CGPointZero);
}

bool CCParticleSpiral::init() { return initWithTotalParticles(500); }
bool CCParticleSpiral::initWithTotalParticles(unsigned n)
{
    if (!CCParticleSystemQuad::initWithTotalParticles(n)) return false;
    const CGSize s = win();
    return finish(this, kSpiral, CGPointMake(s.width / 2, s.height / 2), CGPointZero);
}

bool CCParticleExplosion::init() { return initWithTotalParticles(700); }
bool CCParticleExplosion::initWithTotalParticles(unsigned n)
{
    if (!CCParticleSystemQuad::initWithTotalParticles(n)) return false;
    const CGSize s = win();
    return finish(this, kExplosion, CGPointMake(s.width / 2, s.height / 2), CGPointZero);
}

bool CCParticleSmoke::init() { return initWithTotalParticles(200); }
bool CCParticleSmoke::initWithTotalParticles(unsigned n)
{
    if (!CCParticleSystemQuad::initWithTotalParticles(n)) return false;
    const CGSize s = win();
    return finish(this, kSmoke, CGPointMake(s.width / 2, 0), CGPointMake(20, 0));
}

bool CCParticleSnow::init() { return initWithTotalParticles(700); }
bool CCParticleSnow::initWithTotalParticles(unsigned n)
{
    if (!CCParticleSystemQuad::initWithTotalParticles(n)) return false;
    const CGSize s = win();
    // Flakes start 10 points above the top edge, and a spread of half the width around the centre
    // covers the full width: 240 ± 240 in a window 480 wide.
    return finish(this, kSnow, CGPointMake(s.width / 2, s.height + 10), CGPointMake(s.width / 2, 0));
}

bool CCParticleRain::init() { return initWithTotalParticles(1000); }
bool CCParticleRain::initWithTotalParticles(unsigned n)
{
    if (!CCParticleSystemQuad::initWithTotalParticles(n)) return false;
    const CGSize s = win();
    // Drops start at the top edge itself and cover 130 * 4.5 = 585 points at the mean speed,
    // before gravity adds to it.
    return finish(this, kRain, CGPointMake(s.width / 2, s.height), CGPointMake(s.width / 2, 0));
}
