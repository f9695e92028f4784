/*
 * Tests the renderer-independent part of the particle engine: births, ageing, motion, death and
 * removal. ProbeSystem records in calls each particle that reaches its per-particle hook, and
 * counts in postSteps the ends of its updates. Most tests call update(dt) directly with a chosen
 * step, so that counts and positions can be worked out by hand; two go through the shared
 * scheduler. Within one update births come first, then the particles age, and those still alive
 * move and reach the hook. Many expected numbers depend on this order, as a new particle is
 * already aged by dt.
 */
#include "EffectsTestSupport.h"
#include "ParticleTestSupport.h"

#include "Assert.h"
#include "CCNode.h"
#include "RefPtr.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>

using namespace particle_test;

using effects_test::assertionOf;

namespace {

// A long-lived, endless emitter in gravity mode that stands still: its
// particles stay at the source and live for `life` seconds.
void makeSteady(CCParticleSystem* s, float rate, float life = 100)
{
    // Without this the duration is 0 and emission stops after the first update that advances time.
    s->setDuration(kCCParticleDurationInfinity);
    s->setEmissionRate(rate);
    // The default of 100 s outlasts the steps taken by the tests that use it.
    s->setLife(life);
}

// Adds nothing to the fixture; it gives the tests their suite name.
class ParticleSystemTest : public ParticleFixture {};

// Reads the state of a new system before its first update, then checks that init() without a pool
// size is refused.
TEST_F(ParticleSystemTest, InitialisesPoolAndDefaultsAndRefusesPlainInit)
{
    RefPtr<ProbeSystem> s = ProbeSystem::make(5);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->active());
    EXPECT_EQ(s->duration(), 0);
    EXPECT_EQ(s->totalParticles(), 5u);
    EXPECT_EQ(s->particleCount(), 0u);
    EXPECT_EQ(s->emitterMode(), kCCParticleModeGravity);
    EXPECT_EQ(s->positionType(), kCCPositionTypeFree);
    EXPECT_FALSE(s->autoRemoveOnFinish());
    EXPECT_EQ(s->blendFunc(), (ccBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA}));
    EXPECT_EQ(s->texture(), nullptr);
    EXPECT_EQ(s->gravity().x, 0);
    // The slots must start zeroed: nothing has been born, so none may look like a particle with
    // life left.
    for (unsigned i = 0; i < 5; ++i) {
        EXPECT_EQ(s->particles()[i].lifeLeft, 0);
        EXPECT_EQ(s->particles()[i].location.x, 0);
    }

    auto* plain = new ProbeSystem;
    EXPECT_EQ(assertionOf([&] { plain->init(); }), "CCParticleSystem: Init not supported.");
    // Made with a bare new and held by no RefPtr, so the test gives up its reference itself.
    plain->release();
}

// Lets the scheduler call update(). A system that is not running gets no time, and priority-0
// targets are served before it in the same tick.
TEST_F(ParticleSystemTest, UpdatesRunAtPriorityOneAfterPriorityZeroOnlyWhileRunning)
{
    RefPtr<ProbeSystem> s = ProbeSystem::make(5);
    makeSteady(s, 100);
    // Half a second at 100 a second would fill the pool of 5, so a count of 0 shows that no update
    // came.
    CCScheduler::sharedScheduler()->tick(0.5f);
    EXPECT_EQ(s->particleCount(), 0u) << "registered paused while not running";

    s->onEnter();
    // A priority-0 update sees the system before its update of this tick.
    struct Watcher : CCNode {
        ProbeSystem* system = nullptr;
        // Larger than the pool, so the 0 expected later proves that update() ran.
        unsigned seen = 99;
        void update(float) override { seen = system->particleCount(); }
    };
    RefPtr<Watcher> w(new Watcher);
    // The RefPtr has taken its own reference, so the one from new is given up and w is the sole
    // owner.
    w->release();
    w->system = s;
    // Registered after the system, so it is the lower priority number and not the order of
    // registration that puts it first.
    CCScheduler::sharedScheduler()->scheduleUpdateForTarget(static_cast<CCNode*>(w.get()), 0, false);
    CCScheduler::sharedScheduler()->tick(0.5f);
    EXPECT_EQ(w->seen, 0u);
    EXPECT_EQ(s->particleCount(), 5u);
    // The scheduler is shared, so both targets are taken out before the objects go.
    CCScheduler::sharedScheduler()->unscheduleUpdateForTarget(w.get());
    s->onExit();
    s->cleanup();
}

// Elapsed time gathers in a counter. A birth takes one period of 1 / rate from it, as long as the
// counter is strictly greater than the period and a slot is free. For 0.25 s at 10 a second the
// counter goes 0.25, 0.15, 0.05: two births.
TEST_F(ParticleSystemTest, EmissionFollowsRateTimeAndPoolSize)
{
    struct Case {
        const char* what;
        float rate;
        std::vector<float> dts;
        unsigned pool;
        unsigned count;
    };
    // The row with half periods uses powers of two, so its comparisons are exact: the counter
    // reads 0.125, 0.25, 0.375, the third frame bears one and leaves 0.125, and further births
    // follow in frames 5 and 7.
    const Case cases[] = {
        {"exactly one period emits nothing (strictly greater)", 10, {0.1f}, 100, 0},
        {"a quarter second at 10/s", 10, {0.25f}, 100, 2},
        {"two periods in two frames make one", 10, {0.1f, 0.1f}, 100, 1},
        {"time accumulates over small frames", 10, {0.04f, 0.04f, 0.04f}, 100, 1},
        {"the pool caps a long frame", 100, {1.0f}, 10, 10},
        {"half periods: a birth every other frame after the first", 4, std::vector<float>(8, 0.125f), 100, 3},
        {"rate 0 never emits", 0, {1, 1, 1}, 10, 0},
        {"empty pool", 100, {1.0f}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefPtr<ProbeSystem> s = ProbeSystem::make(c.pool);
        ASSERT_TRUE(s);
        makeSteady(s, c.rate);
        for (float dt : c.dts) s->update(dt);
        EXPECT_EQ(s->particleCount(), c.count);
        // particleIdx counts the particles processed; after an update it must have reached the
        // live count, on which the quad renderer's draw insists.
        EXPECT_EQ(s->particleIdx(), s->particleCount());
    }
}

// Time that finds no free slot is kept, not dropped. Ten births at 100 a second cost 0.1 s of the
// first second; afterwards the counter grows by the whole dt until slots are free.
TEST_F(ParticleSystemTest, TimeSpentFullBecomesParticlesAsSlotsFree)
{
    RefPtr<ProbeSystem> s = ProbeSystem::make(10);
    makeSteady(s, 100, 2.5f);
    s->update(1);  // ten born, the rest of the second kept
    EXPECT_EQ(s->particleCount(), 10u);
    EXPECT_NEAR(s->emitCounter(), 0.9f, 1e-4);
    s->update(1);  // full: the counter keeps growing
    EXPECT_NEAR(s->emitCounter(), 1.9f, 1e-4);
    // With 2.5 s of life the third second kills them all, but births were handled before deaths,
    // while the pool was still full, so none is replaced in this update.
    s->update(1);  // every particle dies
    EXPECT_EQ(s->particleCount(), 0u);
    EXPECT_NEAR(s->emitCounter(), 2.9f, 1e-4);
    // 2.9 + 0.01 - 10 * 0.01 = 2.81: the backlog would pay for about 290 births, the pool allows
    // ten.
    s->update(0.01f);  // as many as there are free slots, no more
    EXPECT_EQ(s->particleCount(), 10u);
    EXPECT_NEAR(s->emitCounter(), 2.81f, 1e-4);
}

// Compares the lives left before and after each of 40 frames. Live particles fill the first
// particleCount() slots without gaps, so after a death in the middle another has to take the
// place; that one must be neither skipped nor aged twice.
TEST_F(ParticleSystemTest, EveryLiveParticleAgesOncePerUpdate)
{
    RefPtr<ProbeSystem> s = ProbeSystem::make(64);
    makeSteady(s, 40, 1.0f);
    // Lives run from 0.1 to 1.9 s, so deaths fall at irregular places in the array.
    s->setLifeVar(0.9f);
    for (int frame = 0; frame < 40; ++frame) {
        // A multiset, as two particles may have the same life left.
        std::multiset<float> before;
        for (unsigned i = 0; i < s->particleCount(); ++i) before.insert(s->particles()[i].lifeLeft);
        s->calls.clear();
        const float dt = 0.05f;
        s->update(dt);

        // Survivors are the old particles aged by dt plus this frame's births
        // (aged by dt too); each reached the hook exactly once.
        std::multiset<float> expectedOld;
        // The exact lookup below needs the same float subtraction as the engine's. A result of 0
        // or less means dead.
        for (float l : before)
            if (l - dt > 0) expectedOld.insert(l - dt);
        std::multiset<float> after;
        std::set<const sCCParticle*> hooked;
        for (const HookCall& call : s->calls) hooked.insert(call.particle);
        // The set drops duplicates, so equal sizes mean that no slot came up twice.
        ASSERT_EQ(hooked.size(), s->calls.size()) << "a particle was processed twice";
        // One call per survivor: particles that died in this update do not reach the hook.
        ASSERT_EQ(s->calls.size(), s->particleCount());
        for (unsigned i = 0; i < s->particleCount(); ++i) {
            after.insert(s->particles()[i].lifeLeft);
            EXPECT_TRUE(hooked.count(&s->particles()[i]));
        }
        for (float l : expectedOld) {
            auto it = after.find(l);
            ASSERT_NE(it, after.end()) << "frame " << frame << ": an old particle did not age by exactly dt";
            // Erased by iterator, which takes out one entry; erasing by value would drop its
            // equals too.
            after.erase(it);
        }
    }
    EXPECT_GT(s->particleCount(), 0u);
}

// A life that reaches exactly 0 counts as over. 0.5 and 0.25 are exact in binary, so the boundary
// itself is hit.
TEST_F(ParticleSystemTest, ParticlesDieWhenLifeReachesZeroAndShortLivesAreNeverDrawn)
{
    RefPtr<ProbeSystem> s = ProbeSystem::make(10);
    makeSteady(s, 8, 0.5f);
    // The period is 0.125 s: one birth leaves 0.125 on the counter, which is not greater than a
    // period, so there is no second.
    s->update(0.25f);  // born and aged in the same update
    ASSERT_EQ(s->particleCount(), 1u);
    EXPECT_EQ(s->calls[0].lifeLeft, 0.25f);
    s->calls.clear();
    s->stopSystem();
    s->update(0.25f);  // lifeLeft becomes exactly 0: dies
    EXPECT_EQ(s->particleCount(), 0u);
    EXPECT_TRUE(s->calls.empty());

    RefPtr<ProbeSystem> z = ProbeSystem::make(10);
    makeSteady(z, 1000, 0);  // life 0: dies in the update that bore it
    // 1.5 ms against a period of 1 ms: one birth, which the same update ends.
    z->update(0.0015f);
    EXPECT_EQ(z->particleCount(), 0u);
    EXPECT_TRUE(z->calls.empty());
    // postStep() still runs when no particle is left; a system that removes itself is the
    // exception tested further down.
    EXPECT_EQ(z->postSteps, 1);
}

// Follows one system through a stop by duration, a reset and a stop by hand.
TEST_F(ParticleSystemTest, DurationStopsEmissionAndStopResetBehave)
{
    RefPtr<ProbeSystem> s = ProbeSystem::make(100);
    s->setEmissionRate(10);
    s->setLife(100);
    s->update(0.25f);  // duration 0: emits this frame, then stops
    EXPECT_EQ(s->particleCount(), 2u);
    EXPECT_FALSE(s->active());
    s->update(1);
    EXPECT_EQ(s->particleCount(), 2u);

    s->resetSystem();
    EXPECT_TRUE(s->active());
    EXPECT_EQ(s->elapsed(), 0);
    // The reset goes over the live particles and ends their lives, but they stay counted until the
    // next update clears them.
    EXPECT_EQ(s->particleIdx(), 2u);
    s->setDuration(kCCParticleDurationInfinity);
    // Two births make four, then the two with no life left go, which leaves two.
    s->update(0.25f);  // births first, then the old particles die
    EXPECT_EQ(s->particleCount(), 2u);
    // Both have aged by this one step alone, so they are the new ones; the old had 1.25 s more
    // behind them.
    for (unsigned i = 0; i < 2; ++i) EXPECT_FLOAT_EQ(s->particles()[i].lifeLeft, 100 - 0.25f);

    s->stopSystem();
    EXPECT_FALSE(s->active());
    // A stopped system's elapsed time is set to its duration, here the -1 of endless emission.
    EXPECT_EQ(s->elapsed(), s->duration());
    // Cleared, so that time gathered before the stop bears nothing after a reset.
    EXPECT_EQ(s->emitCounter(), 0);
    s->update(10);
    EXPECT_EQ(s->particleCount(), 2u) << "living particles live out their lives";

    RefPtr<ProbeSystem> idle = ProbeSystem::make(4);
    idle->update(5);  // rate 0: time does not advance, so it never stops
    EXPECT_TRUE(idle->active());
    EXPECT_EQ(idle->elapsed(), 0);
}

// Two limits apply: the pool allocated at init and the count set later, which is cut to the pool.
TEST_F(ParticleSystemTest, TotalParticlesNeverExceedsThePool)
{
    RefPtr<ProbeSystem> s = ProbeSystem::make(8);
    makeSteady(s, 1000);
    // Cut to 8, or births would run past the allocated slots.
    s->setTotalParticles(1000);
    EXPECT_EQ(s->totalParticles(), 8u);
    s->update(1);
    EXPECT_EQ(s->particleCount(), 8u);
    EXPECT_TRUE(s->isFull());
    EXPECT_FALSE(s->addParticle());

    s->setTotalParticles(3);
    EXPECT_EQ(s->totalParticles(), 3u);
    // Full means at least the count, not equal to it, so 8 alive against a limit of 3 still block
    // births.
    EXPECT_TRUE(s->isFull()) << "more alive than the lowered count";
    EXPECT_FALSE(s->addParticle());
    s->update(0.1f);
    EXPECT_EQ(s->particleCount(), 8u) << "lowering does not kill";
}

// The number of random() draws one birth consumes, found by replaying the
// generator's sequence.
int drawsOfOneBirth(CCParticleSystem* s)
{
    // Makes a birth from a known seed and notes the random() value that follows it. When the same
    // seed is replayed, the index at which that value turns up is the number of draws the birth
    // used: after 19 draws the noted value is found at n = 19.
    srandom(42);
    // A particle outside the pool, so the system's counts do not change.
    sCCParticle p{};
    s->initParticle(&p);
    const long next = random();
    srandom(42);
    for (int n = 0; n < 64; ++n)
        if (random() == next) return n;
    // Not found within 64 draws, which no expectation below matches.
    return -1;
}

// The number of draws is part of the behaviour: one more or one fewer shifts the random values of
// later births for the same seed.
TEST_F(ParticleSystemTest, BirthDrawsOneRandomPerSpreadInOrder)
{
    RefPtr<ProbeSystem> s = ProbeSystem::make(1);
    // One each for life, angle, speed, two sizes, two spins and two accelerations makes 9; two for
    // the position and eight for the colours make 19.
    EXPECT_EQ(drawsOfOneBirth(s), 19) << "gravity mode";
    s->setEndSize(kCCParticleStartSizeEqualToEndSize);
    EXPECT_EQ(drawsOfOneBirth(s), 18) << "end size -1 makes no draw";
    s->setEmitterMode(kCCParticleModeRadius);
    s->setEndRadius(kCCParticleStartRadiusEqualToEndRadius);
    // Angle, two radii and rotation replace angle, speed and two accelerations: four draws either
    // way.
    EXPECT_EQ(drawsOfOneBirth(s), 18) << "the end radius is drawn whatever it holds";
}

// Calls initParticle() directly, first with the spreads at 0, so that the values follow from the
// settings alone. Steps are per second: the difference of end and start divided by the life.
TEST_F(ParticleSystemTest, BirthValuesFromSettings)
{
    RefPtr<ProbeSystem> s = ProbeSystem::make(1);
    s->setLife(2);
    s->setSourcePosition(CGPointMake(3, 4));
    s->setStartColor(ccColor4F{1, 0.5f, 0, 1});
    s->setEndColor(ccColor4F{0, 0.5f, 1, 0});
    s->setStartSize(10);
    s->setEndSize(30);
    s->setStartSpin(0);
    s->setEndSpin(90);
    s->setAngle(90);
    s->setSpeed(50);
    s->setRadialAccel(7);
    s->setTangentialAccel(-3);
    // Set before the birth, where lengths turn from points into pixels: positions, sizes, speeds,
    // accelerations and radii double, while angles, spins and colours do not.
    ccSetContentScaleFactor(2);

    sCCParticle p{};
    s->initParticle(&p);
    EXPECT_FLOAT_EQ(p.lifeLeft, 2);
    EXPECT_FLOAT_EQ(p.location.x, 6);
    EXPECT_FLOAT_EQ(p.location.y, 8);
    // (0 - 1) / 2 s = -0.5 a second.
    EXPECT_FLOAT_EQ(p.colorStep.r, -0.5f);
    EXPECT_FLOAT_EQ(p.colorStep.g, 0);
    EXPECT_FLOAT_EQ(p.colorStep.b, 0.5f);
    EXPECT_FLOAT_EQ(p.currentSize, 20);
    // (30 - 10) points * 2 / 2 s = 20 pixels a second.
    EXPECT_FLOAT_EQ(p.sizeStep, 20);
    EXPECT_FLOAT_EQ(p.spinStep, 45);
    // 90 degrees is straight up, at 50 * 2 = 100 pixels a second. The x part comes from a cosine
    // that is merely close to 0 in floats.
    EXPECT_NEAR(p.velocity().x, 0, 1e-3);
    EXPECT_NEAR(p.velocity().y, 100, 1e-3);
    EXPECT_FLOAT_EQ(p.radialPull(), 14);
    EXPECT_FLOAT_EQ(p.tangentialPull(), -6);

    // Spreads: colours clamped to 0..1 at birth; sizes never below 0.
    s->setStartColor(ccColor4F{0.9f, 0.1f, 0.5f, 1});
    s->setStartColorVar(ccColor4F{0.5f, 0.5f, 0, 0.5f});
    s->setStartSize(1);
    s->setStartSizeVar(5);
    // Repeated so that the spreads reach beyond the limits: before clamping red runs from 0.4 to
    // 1.4, green from -0.4 to 0.6, and the size in points from -4 to 6.
    for (int i = 0; i < 200; ++i) {
        s->initParticle(&p);
        EXPECT_GE(p.currentColor.r, 0.4f);
        EXPECT_LE(p.currentColor.r, 1.0f);
        EXPECT_GE(p.currentColor.g, 0.0f);
        EXPECT_LE(p.currentColor.a, 1.0f);
        EXPECT_GE(p.currentSize, 0.0f);
    }

    // Radius mode.
    s->setEmitterMode(kCCParticleModeRadius);
    s->setStartRadius(10);
    s->setEndRadius(30);
    s->setRotatePerSecond(180);
    s->initParticle(&p);
    // 10 points are 20 pixels, and (30 - 10) * 2 / 2 s = 20 pixels a second outward.
    EXPECT_FLOAT_EQ(p.orbitRadius(), 20);
    EXPECT_FLOAT_EQ(p.orbitRadiusStep(), 20);
    // Degrees become radians: the angle of 90 is pi / 2, and 180 a second is pi.
    EXPECT_NEAR(p.orbitAngle(), 1.5708f, 1e-4);
    EXPECT_NEAR(p.orbitSpeed(), 3.14159f, 1e-4);
}

TEST_F(ParticleSystemTest, GravityAndRadiusMotion)
{
    // Gravity pulls; a particle at the emitter's origin gets no radial or
    // tangential acceleration.
    RefPtr<ProbeSystem> g = ProbeSystem::make(1);
    makeSteady(g, 1000);
    g->setGravity(CGPointMake(0, -10));
    g->setRadialAccel(1000);
    g->setTangentialAccel(1000);
    // Velocity is changed first and then used for the move: -10 * 0.5 = -5, then -5 * 0.5 = -2.5.
    // Moving with the old velocity would leave y at 0.
    g->update(0.5f);
    ASSERT_EQ(g->particleCount(), 1u);
    EXPECT_FLOAT_EQ(g->particles()[0].velocity().x, 0);
    EXPECT_FLOAT_EQ(g->particles()[0].velocity().y, -5);
    EXPECT_FLOAT_EQ(g->particles()[0].location.y, -2.5f);

    // Off the origin the radial pull pushes outward along the offset.
    RefPtr<ProbeSystem> r = ProbeSystem::make(1);
    makeSteady(r, 1000);
    r->setSourcePosition(CGPointMake(10, 0));
    r->setRadialAccel(4);
    // The offset (10, 0) is reduced to a direction of length 1, so the pull is 4 and not 40:
    // velocity 4 * 0.5 = 2, place 10 + 2 * 0.5 = 11.
    r->update(0.5f);
    EXPECT_FLOAT_EQ(r->particles()[0].velocity().x, 2);
    EXPECT_FLOAT_EQ(r->particles()[0].location.x, 11);

    // Radius mode circles the emitter.
    RefPtr<ProbeSystem> o = ProbeSystem::make(1);
    makeSteady(o, 1000);
    o->setEmitterMode(kCCParticleModeRadius);
    o->setStartRadius(10);
    o->setEndRadius(kCCParticleStartRadiusEqualToEndRadius);
    o->setRotatePerSecond(90);
    // From angle 0, one second at 90 degrees a second. The particle sits at minus the cosine and
    // minus the sine times the radius, so a quarter turn gives (0, -10).
    o->update(1);
    EXPECT_NEAR(o->particles()[0].location.x, 0, 1e-3);
    EXPECT_NEAR(o->particles()[0].location.y, -10, 1e-3);
}

// Looks at a particle half way through a life of 1 s, where size, alpha and spin stand half way
// between start and end.
TEST_F(ParticleSystemTest, SizeColourAndSpinFollowTheirSteps)
{
    RefPtr<ProbeSystem> s = ProbeSystem::make(1);
    makeSteady(s, 1000, 1);
    s->setStartSize(10);
    s->setEndSize(0);
    s->setStartColor(ccColor4F{1, 1, 1, 1});
    s->setEndColor(ccColor4F{0, 0, 0, 0});
    s->setEndSpin(100);
    s->update(0.5f);
    const sCCParticle& p = s->particles()[0];
    EXPECT_NEAR(p.currentSize, 5, 1e-4);
    EXPECT_NEAR(p.currentColor.a, 0.5f, 1e-4);
    EXPECT_NEAR(p.currentSpin, 50, 1e-3);

    RefPtr<ProbeSystem> same = ProbeSystem::make(1);
    makeSteady(same, 1000, 1);
    same->setStartSize(10);
    // The marker must not be taken as a size, which would shrink the particle toward -1.
    same->setEndSize(kCCParticleStartSizeEqualToEndSize);
    same->update(0.5f);
    EXPECT_FLOAT_EQ(same->particles()[0].currentSize, 10);
}

// Bears one particle, moves the emitter or its parent by (30, 20) and reads the place handed to
// the hook. That place is relative to the emitter, so (-30, -20) means that the particle stayed
// put and (0, 0) that it went along.
TEST_F(ParticleSystemTest, PositionTypesWhenTheEmitterOrItsParentMoves)
{
    struct Case {
        const char* what;
        int type;
        bool moveParent;  // else the emitter itself moves
        CGPoint expected; // draw position after moving by (+30, +20)
    };
    const Case cases[] = {
        {"free, emitter moves: stays in the world", kCCPositionTypeFree, false, {-30, -20}},
        {"free, parent moves: stays in the world", kCCPositionTypeFree, true, {-30, -20}},
        {"relative, emitter moves: stays in the parent", kCCPositionTypeRelative, false, {-30, -20}},
        {"relative, parent moves: goes with the parent", kCCPositionTypeRelative, true, {0, 0}},
        {"grouped, emitter moves: goes with the emitter", kCCPositionTypeGrouped, false, {0, 0}},
        {"grouped, parent moves", kCCPositionTypeGrouped, true, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefPtr<CCNode> parent = CCNode::node<CCNode>();
        parent->setPosition(CGPointMake(5, 5));
        // With a pool of 1 the second update can bear no other particle, so both calls concern the
        // same one.
        RefPtr<ProbeSystem> s = ProbeSystem::make(1);
        makeSteady(s, 1000);
        s->setPositionType(c.type);
        s->setPosition(CGPointMake(10, 10));
        parent->addChild(s);
        s->update(0.01f);
        ASSERT_EQ(s->calls.size(), 1u);
        EXPECT_FLOAT_EQ(s->calls[0].position.x, 0);

        CCNode* moved = c.moveParent ? parent.get() : s.get();
        moved->setPosition(CGPointMake(moved->position().x + 30, moved->position().y + 20));
        s->calls.clear();
        s->update(0.01f);
        ASSERT_EQ(s->calls.size(), 1u);
        EXPECT_FLOAT_EQ(s->calls[0].position.x, c.expected.x);
        EXPECT_FLOAT_EQ(s->calls[0].position.y, c.expected.y);
        // Removal with cleanup, so that neither the parent nor the scheduler keeps the system into
        // the next case.
        parent->removeAllChildrenWithCleanup(true);
    }
}

// Tries a sample of the accessors of each mode while the other mode is set.
TEST_F(ParticleSystemTest, ModeAccessorsAssertTheirMode)
{
    RefPtr<ProbeSystem> s = ProbeSystem::make(1);
    const std::function<void(CCParticleSystem*)> gravityOnly[] = {
        [](CCParticleSystem* p) { p->gravity(); },         [](CCParticleSystem* p) { p->setGravity(CGPointZero); },
        [](CCParticleSystem* p) { p->speed(); },           [](CCParticleSystem* p) { p->setSpeedVar(1); },
        [](CCParticleSystem* p) { p->setTangentialAccel(1); }, [](CCParticleSystem* p) { p->radialAccelVar(); },
    };
    const std::function<void(CCParticleSystem*)> radiusOnly[] = {
        [](CCParticleSystem* p) { p->startRadius(); },     [](CCParticleSystem* p) { p->setEndRadius(1); },
        [](CCParticleSystem* p) { p->endRadiusVar(); },    [](CCParticleSystem* p) { p->setRotatePerSecond(1); },
        [](CCParticleSystem* p) { p->rotatePerSecondVar(); }, [](CCParticleSystem* p) { p->setStartRadiusVar(1); },
    };
    // Set while the mode is still gravity; the last check finds this 3 again.
    s->setSpeed(3);
    for (const auto& fn : radiusOnly) EXPECT_EQ(assertionOf([&] { fn(s); }), "Particle Mode should be Radius");
    s->setEmitterMode(kCCParticleModeRadius);
    for (const auto& fn : gravityOnly) EXPECT_EQ(assertionOf([&] { fn(s); }), "Particle Mode should be Gravity");
    // Switching reinterprets the one block of settings: speed shares its
    // slot with the end radius.
    EXPECT_EQ(s->endRadius(), 3);
}

// The parent's reference is the last one, so removal frees the system inside its own update().
// Nothing of it may be touched after that, which is why no postStep() is expected.
TEST_F(ParticleSystemTest, AutoRemoveLeavesTheParentInsideItsOwnUpdate)
{
    // Lives outside the system, since it is read after the system is gone.
    int postSteps = 0;
    RefPtr<CCNode> parent = CCNode::node<CCNode>();
    {
        // A raw pointer that ends with this block; a RefPtr would add a reference and keep the
        // system alive.
        ProbeSystem* s = ProbeSystem::make(4);
        makeSteady(s, 64, 0.3f);
        s->setAutoRemoveOnFinish(true);
        s->postStepCounter = &postSteps;
        parent->addChild(s);
    }
    ReleasePool::drain();  // the parent holds the only reference now
    parent->onEnter();

    CCScheduler* scheduler = CCScheduler::sharedScheduler();
    // Two periods of 1/64 s: one birth leaves exactly one period, which is not strictly greater.
    scheduler->tick(0.03125f);  // one born
    EXPECT_EQ(parent->children()->count(), 1u);
    // The next tick bears nothing, and its 1 s outlasts the particle's life of 0.3 s.
    static_cast<ProbeSystem*>(parent->children()->objectAtIndex(0))->stopSystem();
    const int before = postSteps;
    scheduler->tick(1.0f);  // the last one dies: removed and freed, no postStep
    EXPECT_EQ(parent->children()->count(), 0u);
    EXPECT_EQ(postSteps, before);
    scheduler->tick(1.0f);  // nothing left to call
    parent->onExit();
}

// Auto-removal asks for no live particles, not for a stopped system: a gap between births is
// enough.
TEST_F(ParticleSystemTest, AutoRemoveAlsoWhileActive)
{
    RefPtr<CCNode> parent = CCNode::node<CCNode>();
    // The RefPtr keeps the system readable after the parent has dropped it.
    RefPtr<ProbeSystem> s = ProbeSystem::make(2);
    makeSteady(s, 10, 0.15f);
    s->setAutoRemoveOnFinish(true);
    parent->addChild(s);
    s->update(0.11f);  // one born
    ASSERT_EQ(s->particleCount(), 1u);
    // The first step left 0.01 on the counter and 0.15 - 0.11 = 0.04 s of life, less than this
    // step.
    s->update(0.05f);  // emitCounter 0.06: none born; the one dies
    EXPECT_TRUE(s->active());
    EXPECT_EQ(s->parent(), nullptr);
    EXPECT_EQ(parent->children()->count(), 0u);
}

} // namespace
