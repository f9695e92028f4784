/*
 * Loads textures from PNG data, mask images, raw bytes and PVR files into a live GL context, and
 * checks both what CCTexture2D reports and what it draws. The usual path is to build the input in
 * memory, initialise a texture, draw it at one texel per pixel and compare pixels read back with
 * expected colours. Refusals show up as a false result, an AssertionFailure or an EngineException,
 * depending on the call. Several settings are shared by the whole process, such as the default
 * alpha format, the content scale and the configuration facts, so they must be set before the load
 * or query that depends on them.
 */
#include "TextureTestSupport.h"

#include "Assert.h"
#include "CCTexturePVR.h"
#include "EngineException.h"
#include "HostImage.h"
#include "Log.h"
#include "RefPtr.h"

#include <cstdlib>
#include <functional>

using namespace texturetest;

namespace {

// Returns null both when the bytes do not decode and when the upload is refused; callers that
// expect success must check the result before using it.
RefPtr<CCTexture2D> textureFromPNG(const std::vector<uint8_t>& png)
{
    std::optional<host::Image> image = host::decodeImage(png, "fixture");
    if (!image) return nullptr;
    RefPtr<CCTexture2D> texture = autoreleased(new CCTexture2D);
    if (!texture->initWithImage(*image)) return nullptr;
    return texture;
}

using TextureTest = GLTextureTest;

TEST_F(TextureTest, PNGFixturesLoadAndReadBackThroughADrawnQuad)
{
    struct Probe {
        int x, y;  // image pixel, y from the top
        RGBA want;
    };
    // The texture size is the image size rounded up to powers of two, and maxS and maxT are the
    // part of it the image fills. For 100x60 the texture is 128x64, so 100 / 128 = 0.78125 and 60
    // / 64 = 0.9375.
    struct Case {
        const char* what;
        std::vector<uint8_t> png;
        unsigned wide, high;  // texture size
        float maxS, maxT;
        int format;
        bool premultiplied;
        std::vector<Probe> probes;
        int tolerance;
    };

    // 100x60 opaque RGB: red runs with x, green with y.
    std::vector<std::vector<uint8_t>> rgbRows;
    // The largest values are 99 * 2 = 198 and 59 * 4 = 236, so no channel wraps round and a
    // pixel's colour tells its position.
    for (int y = 0; y < 60; ++y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < 100; ++x) row.insert(row.end(), {static_cast<uint8_t>(x * 2), static_cast<uint8_t>(y * 4), 77});
        rgbRows.push_back(row);
    }
    // 3x5 RGBA: half-transparent orange, clear, opaque blue, repeating.
    std::vector<std::vector<uint8_t>> rgbaRows;
    for (int y = 0; y < 5; ++y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < 3; ++x) {
            // The pattern shifts by one on each row, so a flipped or skewed upload shows. Pixel
            // 1,4 has k = 5 % 3 = 2 and is blue; pixel 2,4 has k = 0 and is orange.
            const int k = (x + y) % 3;
            if (k == 0) row.insert(row.end(), {200, 100, 50, 128});
            else if (k == 1) row.insert(row.end(), {90, 80, 70, 0});
            else row.insert(row.end(), {0, 0, 255, 255});
        }
        rgbaRows.push_back(row);
    }

    // Images with alpha are expected premultiplied: orange 200, 100, 50 at alpha 128 becomes 100,
    // 50, 25, and a clear pixel loses its colour altogether. These cases allow a difference of 1
    // for rounding. In the 4-bit grey case, one byte 0x0F holds two pixels, 0 and 15, which read
    // back as 0 and 255.
    const std::vector<Case> cases = {
        {"opaque 100x60", makePNG(100, 60, 2, 8, rgbRows), 128, 64, 0.78125f, 0.9375f, kCCTexture2DPixelFormat_RGBA8888, false,
         {{0, 0, {0, 0, 77, 255}}, {99, 0, {198, 0, 77, 255}}, {0, 59, {0, 236, 77, 255}}, {37, 21, {74, 84, 77, 255}}}, 0},
        {"alpha 3x5 (not a power of two)", makePNG(3, 5, 6, 8, rgbaRows), 4, 8, 0.75f, 0.625f, kCCTexture2DPixelFormat_RGBA8888, true,
         {{0, 0, {100, 50, 25, 128}}, {1, 0, {0, 0, 0, 0}}, {2, 0, {0, 0, 255, 255}}, {0, 1, {0, 0, 0, 0}}, {1, 4, {0, 0, 255, 255}}, {2, 4, {100, 50, 25, 128}}}, 1},
        {"grey 8-bit", makePNG(2, 2, 0, 8, {{0, 255}, {128, 7}}), 2, 2, 1, 1, kCCTexture2DPixelFormat_RGBA8888, false,
         {{0, 0, {0, 0, 0, 255}}, {1, 0, {255, 255, 255, 255}}, {0, 1, {128, 128, 128, 255}}, {1, 1, {7, 7, 7, 255}}}, 0},
        // Fewer than 8 bits and no alpha: RGB565.
        {"grey 4-bit", makePNG(2, 1, 0, 4, {{0x0F}}), 2, 1, 1, 1, kCCTexture2DPixelFormat_RGB565, false,
         {{0, 0, {0, 0, 0, 255}}, {1, 0, {255, 255, 255, 255}}}, 0},
        {"palette with transparency", makePNG(3, 1, 3, 8, {{0, 1, 2}}, {255, 0, 0, 0, 255, 0, 0, 0, 255}, {255, 0, 128}),
         4, 1, 0.75f, 1, kCCTexture2DPixelFormat_RGBA8888, true,
         {{0, 0, {255, 0, 0, 255}}, {1, 0, {0, 0, 0, 0}}, {2, 0, {0, 0, 128, 128}}}, 1},
        {"1x1", makePNG(1, 1, 2, 8, {{10, 20, 30}}), 1, 1, 1, 1, kCCTexture2DPixelFormat_RGBA8888, false,
         {{0, 0, {10, 20, 30, 255}}}, 0},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefPtr<CCTexture2D> texture = textureFromPNG(c.png);
        ASSERT_TRUE(texture);
        EXPECT_NE(texture->name(), 0u);
        EXPECT_EQ(texture->pixelsWide(), c.wide);
        EXPECT_EQ(texture->pixelsHigh(), c.high);
        EXPECT_FLOAT_EQ(texture->maxS(), c.maxS);
        EXPECT_FLOAT_EQ(texture->maxT(), c.maxT);
        EXPECT_EQ(texture->pixelFormat(), c.format);
        EXPECT_EQ(texture->hasPremultipliedAlpha(), c.premultiplied);
        // Every probe below reads from this one drawing, and imagePixel takes coordinates counted
        // from the top of the image.
        drawOneToOne(texture);
        for (const Probe& p : c.probes) EXPECT_TRUE(near(imagePixel(texture, p.x, p.y), p.want, c.tolerance)) << p.x << "," << p.y;
        // Nothing is drawn beyond the content.
        const CGSize content = texture->contentSizeInPixels();
        // The first column to the right of the image must still be clear. For 100x60 this is x =
        // 100, where the 28 columns of padding would show if the whole texture were drawn.
        EXPECT_TRUE(near(probe(static_cast<int>(content.width), 0), {0, 0, 0, 0}, 0));
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureTest, DefaultAlphaFormatRepacksTo16Bits)
{
    struct Case {
        int format;
        RGBA want;
        int tolerance;
    };
    // Reading back widens the few stored bits to 8. In 4 bits 128 becomes 8, and 8 * 17 = 136; 64
    // becomes 4, and 4 * 17 = 68. In 5 bits 128 becomes 16, and 16 * 255 / 31 is about 132.
    const Case cases[] = {
        {kCCTexture2DPixelFormat_RGBA4444, {255, 136, 68, 255}, 1},   // 0xF84F
        {kCCTexture2DPixelFormat_RGB5A1, {255, 132, 66, 255}, 2},     // 0xFC11
        {kCCTexture2DPixelFormat_RGBA8888, {255, 128, 64, 255}, 0},
    };
    const std::vector<uint8_t> png = makePNG(1, 1, 6, 8, {{255, 128, 64, 255}});
    for (const Case& c : cases) {
        // The default is read when an image is loaded, so it has to be set before the texture is
        // made.
        CCTexture2D::setDefaultAlphaPixelFormat(c.format);
        RefPtr<CCTexture2D> texture = textureFromPNG(png);
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->pixelFormat(), c.format);
        // The image has an alpha channel, and that decides the flag, even though its only pixel is
        // opaque.
        EXPECT_TRUE(texture->hasPremultipliedAlpha());
        drawOneToOne(texture);
        EXPECT_TRUE(near(imagePixel(texture, 0, 0), c.want, c.tolerance)) << c.format;
    }

    // An invalid default fails only when an image is loaded.
    CCTexture2D::setDefaultAlphaPixelFormat(9);
    try {
        textureFromPNG(png);
        FAIL() << "an invalid default format was accepted";
    } catch (const EngineException& e) {
        EXPECT_EQ(e.reason(), "Invalid pixel format");
    }
}

// A mask image has no colour: whatever the default format, its texture is
// alpha-only coverage, not premultiplied, padded like any image.
TEST_F(TextureTest, MaskImagesBecomeAlphaTexturesWhateverTheDefault)
{
    host::Image mask;
    mask.width = 3;
    mask.height = 1;
    // Three pixels: covered, clear, covered. The colour value 9 must not turn up in the results,
    // since only alpha counts in a mask.
    mask.rgba = {9, 9, 9, 255, 9, 9, 9, 0, 9, 9, 9, 255};
    mask.hasAlpha = true;
    mask.mask = true;
    for (int format : {kCCTexture2DPixelFormat_RGBA8888, kCCTexture2DPixelFormat_RGBA4444,
                       kCCTexture2DPixelFormat_RGB565}) {
        CCTexture2D::setDefaultAlphaPixelFormat(format);
        RefPtr<CCTexture2D> texture = autoreleased(new CCTexture2D);
        ASSERT_TRUE(texture->initWithImage(mask)) << format;
        EXPECT_EQ(texture->pixelFormat(), kCCTexture2DPixelFormat_A8) << format;
        EXPECT_FALSE(texture->hasPremultipliedAlpha()) << format;
        // Three pixels wide is rounded up to four.
        EXPECT_EQ(texture->pixelsWide(), 4u) << format;
        glColor4f(0, 0, 0, 1);  // an alpha texture takes its colour from here
        drawOneToOne(texture);
        // The current colour is context state and would darken whatever is drawn next, so white is
        // put back.
        glColor4f(1, 1, 1, 1);
        EXPECT_TRUE(near(imagePixel(texture, 0, 0), {0, 0, 0, 255}, 0)) << format;
        EXPECT_TRUE(near(imagePixel(texture, 1, 0), {0, 0, 0, 0}, 0)) << format;
    }

    // The same pixels as an ordinary image follow the default format.
    mask.mask = false;
    CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA4444);
    RefPtr<CCTexture2D> colour = autoreleased(new CCTexture2D);
    ASSERT_TRUE(colour->initWithImage(mask));
    EXPECT_EQ(colour->pixelFormat(), kCCTexture2DPixelFormat_RGBA4444);
}

// Buffers handed over after an upload: kept ones come back untouched, released
// ones are freed (the leak checker sees a buffer that is not).
TEST_F(TextureTest, HandedOverBuffersAreKeptOrFreed)
{
    RefPtr<CCTexture2D> texture = autoreleased(new CCTexture2D);
    void* buffer = std::malloc(16);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(texture->keepData(buffer, 16), buffer);
    // This hands the buffer over for freeing, so the test must not free it itself.
    texture->releaseData(buffer);
    // Releasing null is allowed and does nothing.
    texture->releaseData(nullptr);
}

TEST_F(TextureTest, MaximumTextureSizeBoundsImages)
{
    // A height of 1025 needs a texture 2048 high, one step above the lower limit below. A maximum
    // of 2048 therefore still takes it, which shows that a size equal to the limit is accepted,
    // while 1024 refuses it.
    host::Image tall;
    tall.width = 1024;
    tall.height = 1025;
    tall.rgba.assign(static_cast<std::size_t>(1024) * 1025 * 4, 255);
    struct Case {
        GLint maximum;
        bool accepted;
    };
    for (const Case c : {Case{2048, true}, Case{1024, false}}) {
        // The shared configuration is dropped and the new facts are set before the texture is
        // made, so that the upload is judged by this case's limit.
        CCConfiguration::purgeSharedConfiguration();
        CCConfiguration::Facts facts;
        facts.maxTextureSize = c.maximum;
        CCConfiguration::setFactsForTesting(facts);
        RefPtr<CCTexture2D> texture = autoreleased(new CCTexture2D);
        EXPECT_EQ(texture->initWithImage(tall), c.accepted) << c.maximum;
        if (c.accepted) {
            EXPECT_EQ(texture->pixelsWide(), 1024u);
            EXPECT_EQ(texture->pixelsHigh(), 2048u);
            EXPECT_EQ(texture->name() != 0, true);
        }
    }
    // An image with no size and no pixels is refused with false, not with an exception.
    host::Image empty;
    RefPtr<CCTexture2D> texture = autoreleased(new CCTexture2D);
    EXPECT_FALSE(texture->initWithImage(empty));
}

TEST_F(TextureTest, RawDataParametersAndSizes)
{
    RefPtr<CCTexture2D> npot = autoreleased(new CCTexture2D);
    // Null data reserves storage without filling it, which is enough here because nothing is
    // drawn. The height 64 is a power of two but the width 100 is not, and one such side is enough
    // for the two refusals below.
    ASSERT_TRUE(npot->initWithData(nullptr, kCCTexture2DPixelFormat_RGBA8888, 100, 64, CGSizeMake(100, 64)));
    try {
        npot->setTexParameters(ccTexParams{GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_CLAMP_TO_EDGE});
        FAIL() << "GL_REPEAT accepted on a 100x64 texture";
    } catch (const AssertionFailure& failure) {
        EXPECT_STREQ(failure.what(), "GL_CLAMP_TO_EDGE should be used in NPOT textures");
    }
    try {
        npot->generateMipmap();
        FAIL() << "mipmaps made for a 100x64 texture";
    } catch (const AssertionFailure& failure) {
        EXPECT_STREQ(failure.what(), "Mimpap texture only works in POT textures");
    }

    RefPtr<CCTexture2D> pot = autoreleased(new CCTexture2D);
    // The content of 120x60 is no power of two, but the rules for repeating go by the texture's
    // own 128x64.
    ASSERT_TRUE(pot->initWithData(nullptr, kCCTexture2DPixelFormat_RGB565, 128, 64, CGSizeMake(120, 60)));
    pot->setTexParameters(ccTexParams{GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT});
    GLint wrap = 0;
    // GL answers for the texture that is bound, so this relies on setTexParameters having left pot
    // bound.
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(wrap, GL_REPEAT);
    EXPECT_FALSE(pot->hasPremultipliedAlpha());
    EXPECT_FLOAT_EQ(pot->maxS(), 120.f / 128);

    // Sizes in points are pixels divided by the content scale: 120 / 2 = 60 and 60 / 2 = 30. The
    // size in pixels stays the same.
    ccSetContentScaleFactor(2);
    EXPECT_EQ(pot->contentSize(), CGSizeMake(60, 30));
    EXPECT_EQ(pot->contentSizeInPixels(), CGSizeMake(120, 60));
    ccSetContentScaleFactor(1);

    // Narrow 8- and 16-bit rows are uploaded tightly packed.
    const uint8_t alpha[2] = {255, 0};
    RefPtr<CCTexture2D> a8 = autoreleased(new CCTexture2D);
    ASSERT_TRUE(a8->initWithData(alpha, kCCTexture2DPixelFormat_A8, 1, 2, CGSizeMake(1, 2)));
    glColor4f(0, 0, 0, 1);  // an alpha texture takes its colour from here
    drawOneToOne(a8);
    glColor4f(1, 1, 1, 1);
    EXPECT_TRUE(near(imagePixel(a8, 0, 0), {0, 0, 0, 255}, 0));
    EXPECT_TRUE(near(imagePixel(a8, 0, 1), {0, 0, 0, 0}, 0));

    RefPtr<CCTexture2D> bad = autoreleased(new CCTexture2D);
    try {
        // An unknown format raises an EngineException, unlike the AssertionFailure that the misuse
        // of a valid texture raises above.
        bad->initWithData(nullptr, 6, 2, 2, CGSizeMake(2, 2));
        FAIL() << "format 6 accepted";
    } catch (const EngineException& e) {
        EXPECT_EQ(e.reason(), "");
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureTest, DrawInRectStretchesTheContent)
{
    const std::vector<uint8_t> png = makePNG(2, 1, 2, 8, {{255, 0, 0, 0, 255, 0}});
    RefPtr<CCTexture2D> texture = textureFromPNG(png);
    ASSERT_TRUE(texture);
    // With nearest filtering the two colours meet in a hard edge. The rectangle runs from x = 10
    // to 50, so red covers 10 to 30 and green 30 to 50.
    texture->setAliasTexParameters();
    clear();
    texture->drawInRect(CGRectMake(10, 10, 40, 20));
    EXPECT_TRUE(near(probe(15, 15), {255, 0, 0, 255}, 0));
    EXPECT_TRUE(near(probe(45, 25), {0, 255, 0, 255}, 0));
    // One point lies below and left of the rectangle, the other to its right, so drawing past
    // either side would show.
    EXPECT_TRUE(near(probe(5, 5), {0, 0, 0, 0}, 0));
    EXPECT_TRUE(near(probe(55, 15), {0, 0, 0, 0}, 0));
}

TEST_F(TextureTest, TextInAFontNobodyHasIsRefused)
{
    // The test bundle has no font table, and no installed family has this
    // name (fontconfig's substitute is not taken).
    RefPtr<CCTexture2D> texture = autoreleased(new CCTexture2D);
    // Both ways of making text are tried, with and without a given size, and neither may leave a
    // GL texture behind.
    EXPECT_FALSE(texture->initWithString("Hello", "Skarvel No Such Face", 24));
    EXPECT_FALSE(texture->initWithString("Hello", CGSizeMake(100, 30), 0, "Skarvel No Such Face", 24));
    EXPECT_EQ(texture->name(), 0u);
}

TEST_F(TextureTest, ConfigurationFromTheLiveGL)
{
    LogCapture log;
    CCConfiguration* conf = CCConfiguration::sharedConfiguration();
    // A failing query could be logged and cleared or left pending in GL, so both places are
    // checked.
    EXPECT_FALSE(log.contains("OpenGL error"));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLint maximum = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maximum);
    // The expected values are asked of the running GL rather than written down, so the test holds
    // on any driver, with or without PVRTC.
    EXPECT_EQ(conf->maxTextureSize(), maximum);
    EXPECT_GT(conf->maxModelviewStackDepth(), 0);
    EXPECT_EQ(conf->supportsPVRTC(), conf->checkForGLExtension("GL_IMG_texture_compression_pvrtc"));
    EXPECT_EQ(CCConfiguration::glExtensions(), reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)));
}

// A PVR file of uncompressed levels, each level filled with one RGBA colour.
std::vector<uint8_t> pvrRGBA8888(uint32_t side, const std::vector<RGBA>& levelColours)
{
    std::vector<uint8_t> data;
    uint32_t w = side;
    for (const RGBA& c : levelColours) {
        // Levels halve in size but are stored as at least 2x2 pixels. A side of 4 with three
        // colours gives 64 bytes for 4x4, 16 for 2x2 and 16 again for the 1x1 level, 96 in all.
        const uint32_t stored = std::max(w, 2u);
        for (uint32_t i = 0; i < stored * stored; ++i)
            data.insert(data.end(), {static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.b),
                                     static_cast<uint8_t>(c.a)});
        w = std::max(w / 2, 1u);
    }
    // The header is 52 bytes and starts as zeros, so fields not written below stay 0. The pixel
    // data follows directly after it.
    std::vector<uint8_t> file(52);
    auto put = [&](std::size_t at, uint32_t v) {
        // Numbers are stored lowest byte first, whatever the byte order of the machine.
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(0, 52);
    put(4, side);
    put(8, side);
    put(16, 0x12);
    put(20, static_cast<uint32_t>(data.size()));
    put(40, 0xFF);
    put(44, 0x21525650);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

TEST_F(TextureTest, PVRFilesUploadEveryLevel)
{
    // Each level has its own colour, so the colour drawn tells which level GL picked.
    const std::string path = write("levels.pvr", pvrRGBA8888(4, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}}));
    // The switch applies to all PVR loads, so it is turned on just for this one. The texture keeps
    // the answer it was loaded with: the check below still finds true after the switch is back
    // off.
    CCTexture2D::PVRImagesHavePremultipliedAlpha(true);
    RefPtr<CCTexture2D> texture = autoreleased(new CCTexture2D);
    ASSERT_TRUE(texture->initWithPVRFile(path));
    CCTexture2D::PVRImagesHavePremultipliedAlpha(false);
    EXPECT_NE(texture->name(), 0u);
    EXPECT_EQ(texture->pixelsWide(), 4u);
    // A PVR load leaves the pixel format at 0 instead of naming one of the usual formats.
    EXPECT_EQ(texture->pixelFormat(), 0);
    EXPECT_TRUE(texture->hasPremultipliedAlpha());
    EXPECT_FLOAT_EQ(texture->maxS(), 1);

    // Level 0 drawn 1:1; level 2 (1x1) seen when drawn at a quarter size
    // with nearest-mipmap filtering.
    drawOneToOne(texture);
    EXPECT_TRUE(near(probe(1, 1), {255, 0, 0, 255}, 0));
    // Drawing 4 texels across one pixel is a reduction by 4, and log2(4) = 2 selects level 2, the
    // blue one. Had that level not been uploaded, blue could not appear.
    texture->setTexParameters(ccTexParams{GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE});
    clear();
    texture->drawInRect(CGRectMake(0, 0, 1, 1));
    EXPECT_TRUE(near(probe(0, 0), {0, 0, 255, 255}, 0));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureTest, CompressedPVRTCIsRefusedWithoutTheExtension)
{
    // The refusal can only be seen on a GL that lacks the extension, so elsewhere the test is
    // skipped.
    if (CCConfiguration::sharedConfiguration()->supportsPVRTC()) GTEST_SKIP() << "this GL has PVRTC";
    std::vector<uint8_t> file = pvrRGBA8888(8, {{1, 2, 3, 4}});
    // An 8x8 RGBA level takes 256 bytes, stored as 0 and 1 in bytes 20 and 21. Writing 32 and 0
    // there makes the length 32, and the file is cut to match, so the header and the data agree
    // and the size gives no reason to refuse.
    file[16] = 0x19;  // PVRTC 4-bit: 8x8 takes 32 bytes, less than the data
    file[20] = 32;
    file[21] = 0;
    file.resize(52 + 32);
    LogCapture log;
    RefPtr<CCTexture2D> texture = autoreleased(new CCTexture2D);
    EXPECT_FALSE(texture->initWithPVRFile(write("c.pvr", file)));
    EXPECT_TRUE(log.contains("PVRTC"));
    const std::vector<uint8_t> data(32, 0);
    // The direct route, without a file header, must refuse as well. The 32 bytes are the right
    // amount for 8x8 at 4 bits per pixel.
    EXPECT_FALSE(texture->initWithPVRTCData(data.data(), 0, 4, true, 8, data.size()));
}

}  // namespace
