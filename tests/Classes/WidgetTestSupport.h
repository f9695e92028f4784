#pragma once

// The shared widgets against a running landscape director (offscreen, manual
// clock, the repository's bundle for its fonts), with solid-colour sprite
// frames standing for the "buttons" sheet, and the shared caches emptied
// after each test.

#include "engine/platform/DirectorTestSupport.h"

#include "AlertView.h"
#include "CCLayer.h"
#include "CCScene.h"
#include "CCSpriteFrame.h"
#include "CCSpriteFrameCache.h"
#include "CCTexture2D.h"
#include "SimpleAudioEngine.h"

#include <cstdint>
#include <string>
#include <vector>

namespace widget_test {

constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0x00FF00FF, kBlue = 0x0000FFFF, kBlack = 0x000000FF;

inline uint8_t channel(uint32_t pixel, int shift) { return uint8_t((pixel >> shift) & 0xFF); }

class WidgetFixture : public director_test::DirectorFixture {
protected:
    void SetUp() override
    {
        DirectorFixture::SetUp();
        director->setDeviceOrientation(kCCDeviceOrientationLandscapeLeft);
        scene = CCScene::node<CCScene>();
        director->runWithScene(scene);
    }
    void TearDown() override
    {
        host::AlertView::reset();
        scene = nullptr;
        SimpleAudioEngine::end();
        CCSpriteFrameCache::purgeSharedSpriteFrameCache();
        DirectorFixture::TearDown();
    }

    // A w x h texture of one colour (0xRRGGBBAA), not premultiplied.
    static CCTexture2D* solidTexture(int w, int h, uint32_t color)
    {
        std::vector<uint8_t> pixels(std::size_t(w) * h * 4);
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = uint8_t(color >> 24);
            pixels[i + 1] = uint8_t(color >> 16);
            pixels[i + 2] = uint8_t(color >> 8);
            pixels[i + 3] = uint8_t(color);
        }
        auto* t = new CCTexture2D;
        EXPECT_TRUE(t->initWithData(pixels.data(), kCCTexture2DPixelFormat_RGBA8888, unsigned(w), unsigned(h),
                                    CGSizeMake(float(w), float(h))));
        return autoreleased(t);
    }
    // A frame of its own solid texture in the shared frame cache.
    static void addFrame(const std::string& name, int w, int h, uint32_t color = 0xFFFFFFFF)
    {
        CCSpriteFrame* frame = CCSpriteFrame::frameWithTexture<CCSpriteFrame>(solidTexture(w, h, color), CGRectMake(0, 0, float(w), float(h)));
        CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFrame(frame, name);
    }
    // What the window shows at a point of the landscape GL space.
    uint32_t shownAt(float x, float y) { return window().pixel(int(x), int(320 - y)); }
    static void touch(host::TouchPhase phase, float glX, float glY, uint64_t id = 1)
    {
        host::TouchInput::injectWindow(phase, {{id, CGPointMake(glX, 320 - glY)}}, host::RunLoop::main().now());
    }

    CCScene* scene = nullptr;
};

}  // namespace widget_test
