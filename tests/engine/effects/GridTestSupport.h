#pragma once

// Shared pieces of the grid tests: the director fixture (offscreen display,
// portrait 320 x 480 RGB 565 view, leak check), small textures of a chosen
// size, and a catcher for the engine's named exceptions.

#include "engine/platform/DirectorTestSupport.h"

#include "CCActionGrid.h"
#include "CCActionGrid3D.h"
#include "CCGrid3D.h"
#include "CCTiledGrid3D.h"
#include "EngineException.h"

#include <GLES/gl.h>

#include <functional>
#include <string>
#include <vector>

namespace gridtest {

// A zero-filled RGBA texture of `wide` x `high` pixels holding content of
// `content` pixels, held by the release pool.
inline CCTexture2D* blankTexture(unsigned wide, unsigned high, CGSize content, int format = kCCTexture2DPixelFormat_RGBA8888)
{
    std::vector<uint8_t> zeros(static_cast<size_t>(wide) * high * 4, 0);
    auto* texture = autoreleased(new CCTexture2D);
    if (!texture->initWithData(zeros.data(), format, wide, high, content)) return nullptr;
    return texture;
}

// "name: reason" of the EngineException fn throws, or "" when none.
inline std::string engineExceptionOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const EngineException& e) {
        return e.name() + ": " + e.reason();
    }
    return "";
}

inline std::vector<GLfloat> glMatrix(GLenum which)
{
    std::vector<GLfloat> m(16);
    glGetFloatv(which, m.data());
    return m;
}

inline ::testing::AssertionResult sameMatrix(const std::vector<GLfloat>& got, const std::vector<GLfloat>& want,
                                             float tolerance = 1e-4f)
{
    for (size_t i = 0; i < 16; ++i) {
        const float scale = std::max(1.0f, std::fabs(want[i]));
        if (std::fabs(got[i] - want[i]) > tolerance * scale)
            return ::testing::AssertionFailure() << "element " << i << ": got " << got[i] << " want " << want[i];
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult nearVertex(ccVertex3F got, ccVertex3F want, float tolerance = 1e-3f)
{
    if (std::fabs(got.x - want.x) > tolerance || std::fabs(got.y - want.y) > tolerance ||
        std::fabs(got.z - want.z) > tolerance)
        return ::testing::AssertionFailure() << "got (" << got.x << ", " << got.y << ", " << got.z << ") want ("
                                             << want.x << ", " << want.y << ", " << want.z << ")";
    return ::testing::AssertionSuccess();
}

using GridFixture = director_test::DirectorFixture;

} // namespace gridtest
