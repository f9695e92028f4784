#pragma once

#include "Object.h"
#include "ReleasePool.h"

#include <gtest/gtest.h>

// A fixture that fails a test which leaves engine objects alive (or frees one
// twice). What an earlier test of the process left in the release pool is not
// this test's, so the pool is drained before the count is taken.
class LeakCheckedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ReleasePool::drain();
        baseline_ = Object::liveObjects();
    }
    void TearDown() override
    {
        ReleasePool::drain();
        EXPECT_EQ(Object::liveObjects(), baseline_) << "an object leaked or was freed twice";
    }

    long baseline_ = 0;
};
