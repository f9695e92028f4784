#pragma once

#include "CCAction.h"
#include "CCActionManager.h"
#include "CCNode.h"
#include "CCScheduler.h"
#include "ContentScaleFactor.h"
#include "DirectorLink.h"
#include "Object.h"
#include "ReleasePool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace node_test {

// Every test starts and ends with no shared scheduler or action manager, a
// content scale factor of 1 and no director answers, and must leave no
// object alive.
class NodeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ReleasePool::drain();
        baseline_ = Object::liveObjects();
    }
    void TearDown() override
    {
        ccSetContentScaleFactor(1.0f);
        director_link::uninstall();
        CCActionManager::purgeSharedManager();
        CCScheduler::purgeSharedScheduler();
        ReleasePool::drain();
        EXPECT_EQ(Object::liveObjects(), baseline_) << "an object leaked";
    }
    long baseline_ = 0;
};

// A node that writes what happens to it into a shared trace.
class TraceNode : public CCNode {
public:
    static TraceNode* make(std::vector<std::string>* trace, const std::string& name)
    {
        TraceNode* n = TraceNode::node<TraceNode>();
        n->trace_ = trace;
        n->name_ = name;
        return n;
    }

    void visit() override
    {
        note("visit");
        CCNode::visit();
    }
    void draw() override { note("draw"); }
    void drawBack() override { note("back"); }
    void drawMiddle() override { note("middle"); }
    void drawFront() override { note("front"); }
    void drawCliff() override { note("cliff"); }
    void transform() override
    {
        note("transform");
        CCNode::transform();
    }
    void onEnter() override
    {
        note("enter");
        CCNode::onEnter();
    }
    void onEnterTransitionDidFinish() override
    {
        note("finish");
        CCNode::onEnterTransitionDidFinish();
    }
    void onExit() override
    {
        note("exit");
        CCNode::onExit();
    }
    void cleanup() override
    {
        note("cleanup");
        CCNode::cleanup();
    }

    const std::string& name() const { return name_; }

protected:
    void note(const char* what)
    {
        if (trace_) trace_->push_back(name_ + "." + what);
    }

    std::vector<std::string>* trace_ = nullptr;
    std::string name_;
};

// An action that never finishes and counts its steps.
class CountingAction : public CCAction {
public:
    static CountingAction* make() { return autoreleased(new CountingAction); }
    void step(float) override { ++steps; }
    bool isDone() const override { return false; }
    int steps = 0;
};

} // namespace node_test
