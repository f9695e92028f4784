/*
 * Turns constant presets into ready-to-run quad emitters. Each initialiser first has the base
 * class set up the pool, giving up with false if that fails, then writes a preset and a start
 * point worked out from the window size. The pool has to come first because the presets' emission
 * rate depends on its size.
 */
#include "ParticlePresets.h"

#include "CCParticlePresets.h"
#include "DirectorLink.h"

namespace {

using particle_preset::Preset;
using particle_preset::Rate;

constexpr ccColor4F kNone{0, 0, 0, 0};
// As an end colour under additive blending, black adds no light, so a flame or jet particle fades
// out although its alpha stays 1.
constexpr ccColor4F kBlack{0, 0, 0, 1};

// Endless, no radial acceleration, one pool's worth of particles per life.
// Rows: duration, life ± var, angle ± var, gravity, speed ± var, radial ± var,
// tangential (set?, value, var), size ± var, colours, rate, additive.
const Preset kFire{-1, 0.5f, 0.25f, 90, 10, {0, 0}, 60, 20, 0, 0, false, 0, 0, 24, 15,
                       {0.76f, 0.25f, 0.12f, 1}, kNone, kBlack, kNone, Rate::PerLife, 0, true};
// With a life of 10 s, a pool of 1200 gives about 120 particles a second.
const Preset kSmoke{-1, 10, 3, 90, 5, {0, 0}, 35, 10, 0, 0, false, 0, 0, 20, 16,
                        {0.5f, 0.5f, 0.5f, 0.7f}, {0.01f, 0.01f, 0.01f, 0.2f}, {0, 0, 0, 0.2f}, kNone,
                        Rate::PerLife, 0, false};
// The angle spread of 360 sends particles every way; the downward gravity of -200 draws them into
// a jet.
const Preset kRedJet{-1, 0.1f, 0.5f, 90, 360, {0, -200}, 15, 5, 0, 0, true, 0, 0, 25, 10,
                         {0.7f, 0.4f, 0.2f, 1}, {0.2f, 0, 0, 0.1f}, kBlack, kNone, Rate::PerLife, 0, true};
const Preset kBlueJet{-1, 0.7f, 0.2f, 90, 360, {0, -200}, 15, 5, 0, 0, true, 0, 0, 25, 10,
                          {0.2f, 0.4f, 0.7f, 1}, {0, 0, 0.2f, 0.1f}, kBlack, kNone, Rate::PerLife, 0, true};

void applyPreset(CCParticleSystem* system, const Preset& p, CGPoint position, CGPoint posVar)
{
    particle_preset::apply(system, p, position, posVar);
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
    // The qualified call reaches the base version; an unqualified one would call this override
    // again without end.
    if (!CCParticleSystemQuad::initWithTotalParticles(count)) return false;
    // In a window 480 wide, particles start at x 200 to 280 and y 40 to 80.
    applyPreset(this, kFire, CGPointMake(win().width / 2, 60), CGPointMake(40, 20));
    return true;
}

bool SmokeParticleEmitter::initWithPosition(CGPoint position) { return initWithTotalParticles(1200, position); }

bool SmokeParticleEmitter::initWithTotalParticles(unsigned count, CGPoint position)
{
    (void)position;  // the preset's own place
    if (!CCParticleSystemQuad::initWithTotalParticles(count)) return false;
    applyPreset(this, kSmoke, CGPointMake(win().width / 2, 0), CGPointMake(20, 0));
    return true;
}

bool RocketParticleSystem::init() { return initWithTotalParticles(150, true); }

bool RocketParticleSystem::initWithTotalParticles(unsigned count, bool isRedJet)
{
    if (!CCParticleSystemQuad::initWithTotalParticles(count)) return false;
    const CGSize s = win();
    // Zero variance makes all particles start from the exact centre.
    applyPreset(this, isRedJet ? kRedJet : kBlueJet, CGPointMake(s.width / 2, s.height / 2), CGPointZero);
    return true;
}
