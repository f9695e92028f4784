/*
 * Checks how RGBA8888 bytes become texture data of a given pixel format and buffer size. The pack
 * functions are tested first against literal values; the layout tests then use them to state the
 * 16-bit results they expect. ccLayoutImagePixels fills a CCImagePixels, whose bytes and
 * premultiplied flag are compared. ccLayoutImagePixelsInPlace is held to the same result, while
 * its effect on the source vector is watched as well.
 */
#include "CCTexturePixels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Index counts 16-bit values, not bytes: index 1 is bytes 2 and 3, read in the machine's own byte
// order. The copy avoids a uint16_t pointer into a byte buffer, which could be misaligned. The
// buffer must hold at least index + 1 values.
uint16_t at16(const CCImagePixels& p, std::size_t index)
{
    uint16_t v;
    std::memcpy(&v, p.data.data() + index * 2, 2);
    return v;
}

TEST(TexturePixels, RepackingCutsChannelsToTheirTopBits)
{
    struct Case {
        uint8_t r, g, b, a;
        uint16_t rgb565, rgba4444, rgb5a1;
    };
    // The last case traced: in RGB565, 8>>3 = 1, 4>>2 = 1 and 16>>3 = 2 give 1<<11 | 1<<5 | 2 =
    // 0x0822. RGB5A1 has only five green bits, so 4>>3 = 0, and alpha 128 sets the lowest bit:
    // 1<<11 | 2<<1 | 1 = 0x0805.
    const Case cases[] = {
        {255, 128, 64, 255, 0xFC08, 0xF84F, 0xFC11},
        {0, 0, 0, 0, 0x0000, 0x0000, 0x0000},
        {255, 255, 255, 255, 0xFFFF, 0xFFFF, 0xFFFF},
        // Just under a step: cut, not rounded.
        {7, 3, 15, 127, 0x0001, 0x0007, 0x0002},
        {8, 4, 16, 128, 0x0822, 0x0018, 0x0805},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ccPackRGB565(c.r, c.g, c.b), c.rgb565) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(ccPackRGBA4444(c.r, c.g, c.b, c.a), c.rgba4444) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(ccPackRGB5A1(c.r, c.g, c.b, c.a), c.rgb5a1) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
}

TEST(TexturePixels, ImageFillsTheTopLeftAndThePaddingIsTransparentBlack)
{
    // 3x2 image into a 4x4 buffer.
    std::vector<uint8_t> rgba(3 * 2 * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        // Red differs from pixel to pixel (10, 14, up to 30), so a pixel that lands in the wrong
        // place shows. Alpha stays 255, where premultiplying changes no colour.
        rgba[i] = static_cast<uint8_t>(10 + i);
        rgba[i + 1] = 20;
        rgba[i + 2] = 30;
        rgba[i + 3] = 255;
    }
    CCImagePixels out;
    ASSERT_TRUE(ccLayoutImagePixels(rgba.data(), 3, 2, true, kCCTexture2DPixelFormat_RGBA8888, 4, 4, out));
    ASSERT_EQ(out.data.size(), 4u * 4 * 4);
    for (unsigned y = 0; y < 4; ++y)
        for (unsigned x = 0; x < 4; ++x) {
            const uint8_t* p = out.data.data() + (y * 4 + x) * 4;
            if (x < 3 && y < 2) {
                // The image is 3 wide and the buffer 4, so rows shift: pixel (0,1) is source pixel
                // 3, with red 10 + 12 = 22, but starts at byte 16 of the output.
                EXPECT_EQ(p[0], 10 + (y * 3 + x) * 4) << x << "," << y;
                EXPECT_EQ(p[3], 255);
            } else {
                EXPECT_EQ(p[0] | p[1] | p[2] | p[3], 0) << x << "," << y;
            }
        }
}

TEST(TexturePixels, AlphaAndOpacityByFormat)
{
    const uint8_t pixel[4] = {200, 100, 50, 128};
    struct Case {
        int format;
        bool hasAlpha;
        std::vector<uint8_t> rgba8888;  // for RGBA8888
        uint16_t packed;                // for 16-bit formats
        uint8_t a8;                     // for A8
        bool premultiplied;
    };
    const Case cases[] = {
        // With alpha the colour is premultiplied: 200*128/255 = 100.4 -> 100.
        {kCCTexture2DPixelFormat_RGBA8888, true, {100, 50, 25, 128}, 0, 0, true},
        // Opaque images upload with alpha 255 whatever the source byte.
        {kCCTexture2DPixelFormat_RGBA8888, false, {200, 100, 50, 255}, 0, 0, false},
        {kCCTexture2DPixelFormat_RGBA4444, true, {}, ccPackRGBA4444(100, 50, 25, 128), 0, true},
        {kCCTexture2DPixelFormat_RGBA4444, false, {}, ccPackRGBA4444(200, 100, 50, 255), 0, false},
        {kCCTexture2DPixelFormat_RGB5A1, true, {}, ccPackRGB5A1(100, 50, 25, 128), 0, true},
        {kCCTexture2DPixelFormat_RGB565, false, {}, ccPackRGB565(200, 100, 50), 0, false},
        // A default format of RGB565 with a transparent image: composited
        // over black, the alpha dropped.
        {kCCTexture2DPixelFormat_RGB565, true, {}, ccPackRGB565(100, 50, 25), 0, false},
        {kCCTexture2DPixelFormat_A8, true, {}, 0, 128, false},
    };
    for (const Case& c : cases) {
        CCImagePixels out;
        ASSERT_TRUE(ccLayoutImagePixels(pixel, 1, 1, c.hasAlpha, c.format, 1, 1, out)) << c.format;
        EXPECT_EQ(out.premultiplied, c.premultiplied) << c.format;
        // Comparing whole vectors checks the size of the data too, not just its values.
        if (c.format == kCCTexture2DPixelFormat_RGBA8888) EXPECT_EQ(out.data, c.rgba8888) << c.hasAlpha;
        else if (c.format == kCCTexture2DPixelFormat_A8) EXPECT_EQ(out.data, std::vector<uint8_t>{c.a8});
        else EXPECT_EQ(at16(out, 0), c.packed) << c.format << " alpha " << c.hasAlpha;
    }
}

// The layout in the image's own buffer gives, byte for byte, what the
// copying layout gives (opaque, clear and part-clear pixels, with and
// without alpha, already premultiplied or not); where it cannot be made in
// place (another format, padding) the image is left as it was.
TEST(TexturePixels, TheLayoutInPlaceIsTheCopyingLayout)
{
    // 2 x 2: opaque, clear with colour, half-clear, nearly clear.
    const std::vector<uint8_t> image = {200, 100, 50, 255, 90, 80, 70, 0, 200, 100, 50, 128, 255, 255, 255, 1};
    struct Case {
        int format;
        unsigned W, H;
        bool inPlace;
    };
    const Case cases[] = {
        {kCCTexture2DPixelFormat_RGBA8888, 2, 2, true},
        {kCCTexture2DPixelFormat_RGBA8888, 4, 2, false},
        {kCCTexture2DPixelFormat_RGBA4444, 2, 2, false},
        {kCCTexture2DPixelFormat_A8, 2, 2, false},
    };
    for (const Case& c : cases) {
        for (bool hasAlpha : {true, false}) {
            for (bool premultiplied : {false, true}) {
                CCImagePixels copied, laid;
                ASSERT_TRUE(ccLayoutImagePixels(image.data(), 2, 2, hasAlpha, c.format, c.W, c.H, copied, premultiplied));
                // A fresh copy for each call, because a layout in place takes the contents of the
                // vector.
                std::vector<uint8_t> own = image;
                ASSERT_TRUE(ccLayoutImagePixelsInPlace(own, 2, 2, hasAlpha, c.format, c.W, c.H, laid, premultiplied));
                EXPECT_EQ(laid.data, copied.data) << c.format << " alpha " << hasAlpha << " premultiplied " << premultiplied;
                EXPECT_EQ(laid.premultiplied, copied.premultiplied);
                // An emptied source means its buffer went into the result. The call returns true
                // for the copying cases too, so the return value does not tell the two apart.
                EXPECT_EQ(own.empty(), c.inPlace) << c.format << " " << c.W;
                if (!c.inPlace) {
                    EXPECT_EQ(own, image);
                }
            }
        }
    }
}

TEST(TexturePixels, RefusesUnknownFormatsAndSmallBuffers)
{
    const uint8_t pixel[4] = {1, 2, 3, 4};
    CCImagePixels out;
    // The 1x1 image fits its buffer here, so only the format can be the reason to refuse. The last
    // call turns this round: a known format, but 2 pixels for a width of 1.
    EXPECT_FALSE(ccLayoutImagePixels(pixel, 1, 1, true, 0, 1, 1, out));
    EXPECT_FALSE(ccLayoutImagePixels(pixel, 1, 1, true, 6, 1, 1, out));
    EXPECT_FALSE(ccLayoutImagePixels(pixel, 2, 1, true, kCCTexture2DPixelFormat_RGBA8888, 1, 1, out));
}

}  // namespace
