#pragma once

// GL fixture for the sprite tests: the texture tests' offscreen 128x128
// frame buffer with the colour array on as well (the director's standing
// state), images written into a temporary bundle, and a check that every
// test ends with no shared cache and nothing leaked.

#include "TextureTestSupport.h"

#include "Assert.h"
#include "CCActionManager.h"
#include "CCAnimationCache.h"
#include "CCScheduler.h"
#include "CCSprite.h"
#include "CCSpriteBatchNode.h"
#include "CCSpriteFrameCache.h"
#include "HostImage.h"
#include "Object.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace sprite_gl_test {

using texturetest::near;
using texturetest::RGBA;

class SpriteGLTest : public texturetest::NodeDrawingGLTest {
protected:
    void releaseShared() override
    {
        CCSpriteFrameCache::purgeSharedSpriteFrameCache();
        CCAnimationCache::purgeSharedAnimationCache();
        CCActionManager::purgeSharedManager();
        CCScheduler::purgeSharedScheduler();
        CCTextureCache::purgeSharedTextureCache();
    }

    // An RGBA image of the given size written as a PNG into the bundle under
    // `name`; `pixel(x, y)` (y from the top) gives each pixel as 0xRRGGBBAA.
    void writeImage(const std::string& name, int w, int h, const std::function<uint32_t(int, int)>& pixel)
    {
        host::Image image;
        image.width = w;
        image.height = h;
        image.hasAlpha = true;
        image.rgba.resize(static_cast<size_t>(w) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t p = pixel(x, y);
                uint8_t* out = &image.rgba[(static_cast<size_t>(y) * w + x) * 4];
                out[0] = static_cast<uint8_t>(p >> 24);
                out[1] = static_cast<uint8_t>(p >> 16);
                out[2] = static_cast<uint8_t>(p >> 8);
                out[3] = static_cast<uint8_t>(p);
            }
        const std::string path = host::joinPath(dir_, name);
        const size_t slash = path.rfind('/');
        host::createDirectories(path.substr(0, slash));
        ASSERT_TRUE(host::writePNGFile(image, path));
    }

    // A texture through the cache (images with alpha come out premultiplied).
    CCTexture2D* loadImage(const std::string& name, int w, int h, const std::function<uint32_t(int, int)>& pixel)
    {
        writeImage(name, w, h, pixel);
        CCTexture2D* t = CCTextureCache::sharedTextureCache()->addImage(name);
        if (t) t->setAliasTexParameters();
        return t;
    }

    // An uninitialised RGBA texture of that size without premultiplied alpha,
    // held by the release pool.
    CCTexture2D* blankTexture(unsigned w, unsigned h)
    {
        auto* t = new CCTexture2D;
        EXPECT_TRUE(t->initWithData(nullptr, kCCTexture2DPixelFormat_RGBA8888, w, h,
                                    CGSizeMake(static_cast<float>(w), static_cast<float>(h))));
        return autoreleased(t);
    }

    // The whole frame buffer, rows from the bottom.
    std::vector<uint8_t> readAll()
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(kSize) * kSize * 4);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
};

inline bool sameQuad(const ccV3F_C4B_T2F_Quad& a, const ccV3F_C4B_T2F_Quad& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

template <typename F>
std::string assertionOf(F f)
{
    try {
        f();
    } catch (const AssertionFailure& e) {
        return e.what();
    }
    return "(no assertion)";
}

}  // namespace sprite_gl_test
