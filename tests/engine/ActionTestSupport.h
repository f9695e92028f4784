#pragma once

#include "CCActionInterval.h"
#include "CCActionManager.h"
#include "CCNode.h"
#include "CCProtocols.h"
#include "CCScene.h"
#include "CCScheduler.h"
#include "DirectorLink.h"
#include "Log.h"
#include "ReleasePool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace action_test {

using Journal = std::vector<std::string>;

inline std::string fmt(float v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4g", static_cast<double>(v));
    return buf;
}

// A node with colour, opacity and flips, as sprites have.
class TestNode : public CCNode, public CCRGBAProtocol, public CCFlipProtocol {
public:
    static TestNode* make() { return TestNode::node<TestNode>(); }

    ccColor3B color() const override { return color_; }
    void setColor(ccColor3B c) override { color_ = c; }
    GLubyte opacity() const override { return opacity_; }
    void setOpacity(GLubyte o) override { opacity_ = o; }
    void setFlipX(bool f) override { flipX = f; }
    void setFlipY(bool f) override { flipY = f; }

    ccColor3B color_ = ccWHITE;
    GLubyte opacity_ = 255;
    bool flipX = false, flipY = false;
};

// An interval action that writes its contract calls to a journal:
// "A start", "A 0.25" (an update), "A stop". Its reverse is named "A'".
class Recorder : public CCActionInterval {
public:
    static Recorder* make(Journal* journal, const std::string& name, float duration)
    {
        auto* r = new Recorder;
        r->initWithDuration(duration);
        r->journal_ = journal;
        r->name_ = name;
        return autoreleased(r);
    }

    void startWithTarget(Object* target) override
    {
        CCActionInterval::startWithTarget(target);
        journal_->push_back(name_ + " start");
    }
    void update(float t) override
    {
        last = t;
        journal_->push_back(name_ + " " + fmt(t));
    }
    void stop() override
    {
        journal_->push_back(name_ + " stop");
        CCActionInterval::stop();
    }
    CCFiniteTimeAction* reverse() const override { return make(journal_, name_ + "'", duration_); }
    Recorder* copyWithZone() const override
    {
        auto* r = new Recorder;
        r->initWithDuration(duration_);
        r->journal_ = journal_;
        r->name_ = name_;
        return r;
    }

    const std::string& name() const { return name_; }
    float last = -1;

private:
    Journal* journal_ = nullptr;
    std::string name_;
};

// Every test runs its actions on nodes of a running scene through the shared
// action manager, and moves time only by ticking the shared scheduler. It
// starts and ends with no scheduler, manager or director answers, and must
// leave no object alive.
class ActionFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ReleasePool::drain();
        baseline_ = Object::liveObjects();
        scene_ = CCScene::node<CCScene>();
        scene_->onEnter();
    }
    void TearDown() override
    {
        scene_->onExit();
        scene_ = nullptr;
        director_link::uninstall();
        CCActionManager::purgeSharedManager();
        CCScheduler::purgeSharedScheduler();
        ReleasePool::drain();
        EXPECT_EQ(Object::liveObjects(), baseline_) << "an object leaked";
    }

    // A node in the running scene.
    TestNode* node()
    {
        TestNode* n = TestNode::make();
        scene_->addChild(n);
        return n;
    }

    static void tick(float dt) { CCScheduler::sharedScheduler()->tick(dt); }
    static unsigned running(Object* target)
    {
        return CCActionManager::sharedManager()->numberOfRunningActionsInTarget(target);
    }

    // Runs the action on the node and ticks so that its fraction passes
    // through each of `fractions` (the first tick applies 0 whatever it is).
    static void runThrough(CCNode* n, CCFiniteTimeAction* action, const std::vector<float>& fractions,
                           const std::function<void(float fraction)>& check)
    {
        n->runAction(action);
        float previous = 0;
        tick(0);
        for (float f : fractions) {
            if (f != 0) tick((f - previous) * action->duration());
            previous = f;
            check(f);
        }
    }

    Journal journal;
    RefPtr<CCScene> scene_;
    long baseline_ = 0;
};

} // namespace action_test
