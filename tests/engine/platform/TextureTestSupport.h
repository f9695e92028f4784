#pragma once

// GL fixture and fixture files for the texture tests: an offscreen display,
// a 128x128 RGBA frame buffer to draw into and read back, and PNG files made
// in the test (grey, palette, bit depths the host's encoder does not write).

#include "CCActionManager.h"
#include "CCConfiguration.h"
#include "CCScheduler.h"
#include "CCTexture2D.h"
#include "CCTextureCache.h"
#include "ContentScaleFactor.h"
#include "HostFiles.h"
#include "HostGL.h"
#include "Object.h"
#include "ReleasePool.h"
#include "RunLoop.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace texturetest {

struct RGBA {
    int r, g, b, a;
};

inline void appendBE32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

inline void appendChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    appendBE32(out, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    appendBE32(out, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// A PNG of the given colour type (0 grey, 2 RGB, 3 palette, 6 RGBA) and bit
// depth; `rows` are the packed scanlines without filter bytes.
inline std::vector<uint8_t> makePNG(int width, int height, int colorType, int bitDepth,
                                    const std::vector<std::vector<uint8_t>>& rows,
                                    const std::vector<uint8_t>& palette = {}, const std::vector<uint8_t>& trns = {})
{
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    appendBE32(ihdr, static_cast<uint32_t>(width));
    appendBE32(ihdr, static_cast<uint32_t>(height));
    ihdr.insert(ihdr.end(), {static_cast<uint8_t>(bitDepth), static_cast<uint8_t>(colorType), 0, 0, 0});
    appendChunk(out, "IHDR", ihdr);
    if (!palette.empty()) appendChunk(out, "PLTE", palette);
    if (!trns.empty()) appendChunk(out, "tRNS", trns);
    std::vector<uint8_t> raw;
    for (const auto& row : rows) {
        raw.push_back(0);
        raw.insert(raw.end(), row.begin(), row.end());
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> z(size);
    compress(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
    z.resize(size);
    appendChunk(out, "IDAT", z);
    appendChunk(out, "IEND", {});
    return out;
}

// An offscreen display and a 128x128 RGBA texture-backed frame buffer, with
// the engine's standing draw state (2-D texturing, the three client arrays,
// premultiplied blending) and a pixel-for-point projection. Every test must
// end with nothing it made still alive: the shared objects the engine makes
// on the way (texture cache, action manager, scheduler, configuration) are
// purged, and a fixture whose subjects make others purges them in
// releaseShared().
class GLTextureTest : public ::testing::Test {
protected:
    static constexpr int kSize = 128;

    void SetUp() override
    {
        ReleasePool::drain();
        baseline_ = Object::liveObjects();
        host::DisplayOptions options;
        options.headless = true;
        std::string error;
        ASSERT_TRUE(host::GLDisplay::open(options, &error)) << error;
        ASSERT_TRUE(host::GLDisplay::shared()->makeMainContextCurrent());
        const host::GLFramebufferFunctions& fbo = host::glFramebufferFunctions();
        ASSERT_NE(fbo.genFramebuffers, nullptr);

        glGenTextures(1, &target_);
        glBindTexture(GL_TEXTURE_2D, target_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        fbo.genFramebuffers(1, &framebuffer_);
        fbo.bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer_);
        fbo.framebufferTexture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, target_, 0);
        ASSERT_EQ(fbo.checkFramebufferStatus(GL_FRAMEBUFFER_OES), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_OES));

        glViewport(0, 0, kSize, kSize);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrthof(0, kSize, 0, kSize, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_TEXTURE_2D);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(1, 1, 1, 1);
        clear();

        // One fresh folder per process and fixture: test processes run side
        // by side and may place their fixtures at the same address, and a
        // file left by an earlier run must not stand in for a missing one.
        dir_ = testing::TempDir() + "textures-" + std::to_string(::getpid()) + "-" +
               std::to_string(reinterpret_cast<uintptr_t>(this));
        std::filesystem::remove_all(dir_);
        host::createDirectories(dir_);
        host::setBundlePath(dir_);
        host::RunLoop::main().reset();
    }

    void TearDown() override
    {
        releaseShared();
        ReleasePool::drain();
        host::RunLoop::main().reset();
        // Removing a node with cleanup makes these on first use; left alive
        // they would count against the next test's leak check.
        CCActionManager::purgeSharedManager();
        CCScheduler::purgeSharedScheduler();
        CCTextureCache::purgeSharedTextureCache();
        ReleasePool::drain();
        CCConfiguration::purgeSharedConfiguration();
        CCConfiguration::clearFactsForTesting();
        CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA8888);
        ccSetContentScaleFactor(1);
        host::setBundlePath("");
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        if (host::GLDisplay::shared()) {
            const host::GLFramebufferFunctions& fbo = host::glFramebufferFunctions();
            if (framebuffer_) fbo.deleteFramebuffers(1, &framebuffer_);
            if (target_) glDeleteTextures(1, &target_);
            host::GLDisplay::close();
        }
        ReleasePool::drain();
        EXPECT_EQ(Object::liveObjects(), baseline_) << "objects leaked or freed twice";
    }

    virtual void releaseShared() {}

    void clear()
    {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // The pixel at (x, y), y from the bottom of the frame buffer.
    RGBA probe(int x, int y)
    {
        uint8_t p[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return RGBA{p[0], p[1], p[2], p[3]};
    }

    // Draws the texture's content 1:1 at the origin with nearest filtering:
    // image pixel (x, y from the top) lands at (x, h - 1 - y).
    void drawOneToOne(CCTexture2D* texture)
    {
        texture->setAliasTexParameters();
        clear();
        texture->drawAtPoint(CGPointZero);
    }

    // Image pixel (x, y from its top) of a texture drawn by drawOneToOne.
    RGBA imagePixel(CCTexture2D* texture, int x, int y)
    {
        const int h = static_cast<int>(texture->contentSizeInPixels().height);
        return probe(x, h - 1 - y);
    }

    std::string write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = host::joinPath(dir_, name);
        EXPECT_TRUE(host::writeFileAtomically(path, bytes));
        return path;
    }

    GLuint framebuffer_ = 0;
    GLuint target_ = 0;
    std::string dir_;
    long baseline_ = 0;
};

// The frame buffer above with the director's standing state (the colour array
// on as well), for drawing nodes.
class NodeDrawingGLTest : public GLTextureTest {
protected:
    void SetUp() override
    {
        GLTextureTest::SetUp();
        if (HasFatalFailure()) return;
        glEnableClientState(GL_COLOR_ARRAY);
    }
};

inline ::testing::AssertionResult near(RGBA got, RGBA want, int tolerance = 1)
{
    auto off = [&](int a, int b) { return a - b > tolerance || b - a > tolerance; };
    if (off(got.r, want.r) || off(got.g, want.g) || off(got.b, want.b) || off(got.a, want.a))
        return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << ", " << got.a
                                             << ") want (" << want.r << ", " << want.g << ", " << want.b << ", "
                                             << want.a << ")";
    return ::testing::AssertionSuccess();
}

}  // namespace texturetest
