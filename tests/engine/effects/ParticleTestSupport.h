#pragma once

// Fixtures for the particle tests: a clean scheduler and action manager per
// test, no leaked objects, and an emitter subclass that shows its hidden
// counters and records every call of the renderer hooks.

#include "CCActionManager.h"
#include "CCParticleSystem.h"
#include "CCScheduler.h"
#include "ContentScaleFactor.h"
#include "DirectorLink.h"
#include "Object.h"
#include "ReleasePool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace particle_test {

struct HookCall {
    const sCCParticle* particle;
    CGPoint position;
    float lifeLeft;
};

class ProbeSystem : public CCParticleSystem {
public:
    // Held by the release pool; nullptr when refused.
    static ProbeSystem* make(unsigned total)
    {
        auto* system = new ProbeSystem;
        if (!system->initWithTotalParticles(total)) {
            system->release();
            return nullptr;
        }
        return autoreleased(system);
    }

    void updateQuadWithParticle(sCCParticle* particle, CGPoint newPosition) override
    {
        calls.push_back(HookCall{particle, newPosition, particle->lifeLeft});
    }
    void postStep() override
    {
        ++postSteps;
        if (postStepCounter) ++*postStepCounter;
    }

    float emitCounter() const { return emitCounter_; }
    float elapsed() const { return elapsed_; }
    sCCParticle* pool() { return particles_; }

    std::vector<HookCall> calls;
    int postSteps = 0;
    int* postStepCounter = nullptr;  // outlives the system
};

class ParticleFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ReleasePool::drain();
        baseline_ = Object::liveObjects();
        srandom(1);
    }
    void TearDown() override
    {
        ccSetContentScaleFactor(1.0f);
        CCActionManager::purgeSharedManager();
        CCScheduler::purgeSharedScheduler();
        ReleasePool::drain();
        EXPECT_EQ(Object::liveObjects(), baseline_) << "an object leaked";
    }
    long baseline_ = 0;
};

} // namespace particle_test
