#pragma once

// Checks that a call fails the engine's assertion with the given message.

#include "Assert.h"

#include <gtest/gtest.h>

#include <functional>

inline void expectAssertion(const std::function<void()>& call, const char* message)
{
    try {
        call();
        ADD_FAILURE() << "no assertion";
    } catch (const AssertionFailure& e) {
        EXPECT_STREQ(e.what(), message);
    }
}
