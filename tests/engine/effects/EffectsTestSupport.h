#pragma once

// What the effects tests share: reading an assertion's message, and the GL
// fixture of the tests that draw into an offscreen texture and must leave no
// object behind.

#include "engine/platform/TextureTestSupport.h"

#include "Assert.h"
#include "CCActionManager.h"
#include "CCConfiguration.h"
#include "CCScheduler.h"
#include "CCTextureCache.h"
#include "Object.h"
#include "ReleasePool.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace effects_test {

// The message of the assertion the call fails, or "" when it passes.
inline std::string assertionOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const AssertionFailure& failure) {
        return failure.what();
    }
    return "";
}

// A current GL context; the shared action manager, scheduler, texture cache
// and configuration are purged after each test and every object made during
// it must be gone by then. Fixtures of drawing tests that rely on the
// engine's standing draw state (colour array on) pass colourArray.
class EffectsGLTest : public texturetest::GLTextureTest {
protected:
    explicit EffectsGLTest(bool colourArray = false) : colourArray_(colourArray) {}

    void SetUp() override
    {
        GLTextureTest::SetUp();
        if (HasFatalFailure()) return;
        if (colourArray_) glEnableClientState(GL_COLOR_ARRAY);
    }

private:
    bool colourArray_;
};

}  // namespace effects_test
