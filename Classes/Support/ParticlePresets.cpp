#include "ParticlePresets.h"

#include "CCTextureCache.h"
#include "DirectorLink.h"

namespace {

struct Preset {
    CGPoint gravity;
    float speed, speedVar;
    float angle, angleVar;
    float life, lifeVar;
    float startSize, startSizeVar;
    ccColor4F startColor, startColorVar, endColor, endColorVar;
    bool additive;
};

constexpr ccColor4F kNone{0, 0, 0, 0};
constexpr ccColor4F kBlack{0, 0, 0, 1};

constexpr Preset kFire{{0, 0}, 60, 20, 90, 10, 0.5f, 0.25f, 24, 15,
                       {0.76f, 0.25f, 0.12f, 1}, kNone, kBlack, kNone, true};
constexpr Preset kSmoke{{0, 0}, 35, 10, 90, 5, 10, 3, 20, 16,
                        {0.5f, 0.5f, 0.5f, 0.7f}, {0.01f, 0.01f, 0.01f, 0.2f}, {0, 0, 0, 0.2f}, kNone, false};
constexpr Preset kRedJet{{0, -200}, 15, 5, 90, 360, 0.1f, 0.5f, 25, 10,
                         {0.7f, 0.4f, 0.2f, 1}, {0.2f, 0, 0, 0.1f}, kBlack, kNone, true};
constexpr Preset kBlueJet{{0, -200}, 15, 5, 90, 360, 0.7f, 0.2f, 25, 10,
                          {0.2f, 0.4f, 0.7f, 1}, {0, 0, 0.2f, 0.1f}, kBlack, kNone, true};

// Endless, gravity mode, end size equal to the start size, no radial
// acceleration, one pool's worth of particles per life.
void apply(CCParticleSystem* system, const Preset& p, CGPoint position, CGPoint posVar)
{
    system->setDuration(-1);
    system->setEmitterMode(kCCParticleModeGravity);
    system->setGravity(p.gravity);
    system->setRadialAccel(0);
    system->setRadialAccelVar(0);
    system->setSpeed(p.speed);
    system->setSpeedVar(p.speedVar);
    system->setAngle(p.angle);
    system->setAngleVar(p.angleVar);
    system->setPosition(position);
    system->setPosVar(posVar);
    system->setLife(p.life);
    system->setLifeVar(p.lifeVar);
    system->setStartSize(p.startSize);
    system->setStartSizeVar(p.startSizeVar);
    system->setEndSize(kCCParticleStartSizeEqualToEndSize);
    system->setStartColor(p.startColor);
    system->setStartColorVar(p.startColorVar);
    system->setEndColor(p.endColor);
    system->setEndColorVar(p.endColorVar);
    system->setEmissionRate(static_cast<float>(system->totalParticles()) / p.life);
    system->setTexture(CCTextureCache::sharedTextureCache()->addImage("fire.png"));
    system->setBlendAdditive(p.additive);
}

CGSize win() { return director_link::winSize(); }

}  // namespace

bool FireParticleEmitter::initWithPosition(CGPoint position) { return initWithTotalParticles(1250, position); }

bool FireParticleEmitter::initWithTotalParticles(unsigned count, CGPoint position)
{
    (void)position;  // the preset's own place
    return initWithTotalParticles(count);
}

bool FireParticleEmitter::initWithTotalParticles(unsigned count)
{
    if (!CCParticleSystemQuad::initWithTotalParticles(count)) return false;
    apply(this, kFire, CGPointMake(win().width / 2, 60), CGPointMake(40, 20));
    return true;
}

bool SmokeParticleEmitter::initWithPosition(CGPoint position) { return initWithTotalParticles(1200, position); }

bool SmokeParticleEmitter::initWithTotalParticles(unsigned count, CGPoint position)
{
    (void)position;  // the preset's own place
    if (!CCParticleSystemQuad::initWithTotalParticles(count)) return false;
    apply(this, kSmoke, CGPointMake(win().width / 2, 0), CGPointMake(20, 0));
    return true;
}

bool RocketParticleSystem::init() { return initWithTotalParticles(150, true); }

bool RocketParticleSystem::initWithTotalParticles(unsigned count, bool isRedJet)
{
    if (!CCParticleSystemQuad::initWithTotalParticles(count)) return false;
    const CGSize s = win();
    apply(this, isRedJet ? kRedJet : kBlueJet, CGPointMake(s.width / 2, s.height / 2), CGPointZero);
    setTangentialAccel(0);
    setTangentialAccelVar(0);
    return true;
}
