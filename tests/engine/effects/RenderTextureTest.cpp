/*
 * Builds small offscreen render textures on a headless GL display and checks their sizes, drawing,
 * refusals and saved output. The fixture opens the display, then makes the director and its view,
 * and takes them down again with the display closed after the shared caches. Tests draw between
 * begin and end or call clear, then read the pixels back as raw bytes or from a file in the test's
 * documents folder. The expected values are worked out by hand from the painted colours. A count
 * of live objects taken before the setup is compared after the teardown, so a leaked object fails
 * the test that leaked it.
 */
#include "EffectsTestSupport.h"

#include "Assert.h"
#include "CCActionManager.h"
#include "CCConfiguration.h"
#include "CCDirectorIOS.h"
#include "CCRenderTexture.h"
#include "CCScheduler.h"
#include "CCTextureCache.h"
#include "CCTouchDispatcher.h"
#include "ContentScaleFactor.h"
#include "EAGLView.h"
#include "EngineException.h"
#include "HostFiles.h"
#include "HostGL.h"
#include "HostImage.h"
#include "Object.h"
#include "RefPtr.h"
#include "ReleasePool.h"
#include "RunLoop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using effects_test::assertionOf;

namespace {

// An offscreen display, a director with a portrait 320 x 480 view and a
// pixel-for-point projection, and a documents folder of the test's own.
class RenderTextureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ReleasePool::drain();
        // Counted after the drain, so objects an earlier test left in the pool don't raise the
        // baseline and hide a leak of the same size here.
        baseline_ = Object::liveObjects();
        host::RunLoop::main().reset();
        host::RunLoop::main().setManualClock(true);
        host::DisplayOptions options;
        options.headless = true;
        std::string error;
        ASSERT_TRUE(host::GLDisplay::open(options, &error)) << error;
        // In cocos2d the director's type has to be chosen before the first sharedDirector call,
        // because that call creates the object.
        ASSERT_TRUE(CCDirector::setDirectorType(kCCDirectorTypeTimer));
        director_ = CCDirector::sharedDirector();
        EAGLView* view =
            EAGLView::viewWithFrame<EAGLView>(CGRectMake(0, 0, 320, 480), kEAGLColorFormatRGBA8, GL_DEPTH_COMPONENT16_OES);
        ASSERT_NE(view, nullptr);
        director_->setOpenGLView(view);
        view->layoutSubviews();
        director_->setProjection(kCCDirectorProjection2D);
        ReleasePool::drain();

        // The fixture's address tells this folder from that of any other fixture alive at the same
        // time.
        documents_ = testing::TempDir() + "render-texture-" + std::to_string(reinterpret_cast<uintptr_t>(this));
        host::createDirectories(documents_);
        host::setDocumentsPath(documents_);
    }

    void TearDown() override
    {
        // TearDown runs even when a fatal assertion stopped SetUp, so the director may have no
        // view yet; end is called just when there is one.
        if (CCDirector* d = CCDirector::sharedDirector(); d->openGLView()) d->end();
        CCDirector::purgeSharedDirector();
        CCTouchDispatcher::purgeSharedDispatcher();
        CCActionManager::purgeSharedManager();
        CCScheduler::purgeSharedScheduler();
        CCTextureCache::purgeSharedTextureCache();
        ReleasePool::drain();
        CCConfiguration::purgeSharedConfiguration();
        // Closed after the purges and the drain, since objects released there may still delete GL
        // textures and frame buffers, which needs the display's context.
        host::GLDisplay::close();
        host::RunLoop::main().reset();
        host::setDocumentsPath("");
        // The scale is global. The size test sets it to 2 and would leave it so if an assertion
        // returned early, which would double the pixel sizes in the next test.
        ccSetContentScaleFactor(1.0f);
        ReleasePool::drain();
        EXPECT_EQ(Object::liveObjects(), baseline_) << "an object leaked";
    }

    // Paints pixel (x, y) of the bound frame buffer, y from the bottom.
    static void paint(int x, int y, float r, float g, float b, float a)
    {
        // The scissor box limits glClear to one pixel, so painting needs no projection, vertices
        // or blending and the stored bytes are exactly the given colour. The clear colour stays
        // changed afterwards.
        glEnable(GL_SCISSOR_TEST);
        glScissor(x, y, 1, 1);
        glClearColor(r, g, b, a);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }

    // A 2 x 2 picture: bottom row red, green; top row blue, half-covered red.
    RefPtr<CCRenderTexture> twoByTwo()
    {
        RefPtr<CCRenderTexture> rt = CCRenderTexture::renderTextureWithWidth<CCRenderTexture>(2, 2);
        // EXPECT and not ASSERT, because ASSERT returns without a value and so compiles just in
        // void functions. The same holds for readDocument.
        EXPECT_NE(rt, nullptr);
        rt->begin();
        paint(0, 0, 1, 0, 0, 1);
        paint(1, 0, 0, 1, 0, 1);
        paint(0, 1, 0, 0, 1, 1);
        // 128 / 255 lands exactly on the byte 128 in an 8-bit channel. 0.5 would be 127.5 and
        // could round either way.
        paint(1, 1, 128 / 255.0f, 0, 0, 128 / 255.0f);  // premultiplied half red
        rt->end();
        return rt;
    }

    std::vector<uint8_t> readDocument(const std::string& name)
    {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(host::readFile(host::joinPath(documents_, name), bytes)) << name;
        return bytes;
    }

    CCDirector* director_ = nullptr;
    std::string documents_;
    // Live objects before this test made its own.
    long baseline_ = 0;
};

TEST_F(RenderTextureTest, TexturesArePowersOfTwoAroundTheContent)
{
    // Width and height are in points, as the caller gives them; the other sizes are the expected
    // ones in pixels.
    struct Case {
        float scale;
        int width, height;
        unsigned wide, high;
        float contentW, contentH;
    };
    // Points times scale give the content, and each side is then rounded up to a power of two: 240
    // x 160 at scale 2 is 480 x 320 pixels in a 512 x 512 texture, 100 x 3 fits in 128 x 4, and 2
    // x 2 stays as it is.
    const Case cases[] = {
        {1, 480, 320, 512, 512, 480, 320},
        {2, 240, 160, 512, 512, 480, 320},
        {1, 2, 2, 2, 2, 2, 2},
        {1, 100, 3, 128, 4, 100, 3},
    };
    for (const Case& c : cases) {
        ccSetContentScaleFactor(c.scale);
        RefPtr<CCRenderTexture> rt = CCRenderTexture::renderTextureWithWidth<CCRenderTexture>(c.width, c.height);
        ASSERT_NE(rt, nullptr);
        CCTexture2D* texture = rt->texture();
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->pixelsWide(), c.wide);
        EXPECT_EQ(texture->pixelsHigh(), c.high);
        EXPECT_FLOAT_EQ(texture->contentSizeInPixels().width, c.contentW);
        EXPECT_FLOAT_EQ(texture->contentSizeInPixels().height, c.contentH);
        // Shown through a vertically mirrored child sprite.
        ASSERT_NE(rt->sprite(), nullptr);
        EXPECT_EQ(rt->sprite()->texture(), texture);
        EXPECT_EQ(rt->sprite()->parent(), rt.get());
        // GL fills the texture from the bottom row up while a sprite takes the first row as its
        // top, so a scale of -1 puts the picture upright.
        EXPECT_FLOAT_EQ(rt->sprite()->scaleY(), -1);
        // Source factor one, because the stored colours are already multiplied by alpha;
        // GL_SRC_ALPHA would darken half-covered pixels a second time.
        EXPECT_EQ(rt->sprite()->blendFunc().src, static_cast<GLenum>(GL_ONE));
        EXPECT_EQ(rt->sprite()->blendFunc().dst, static_cast<GLenum>(GL_ONE_MINUS_SRC_ALPHA));
    }
}

TEST_F(RenderTextureTest, SizesThatCannotBeHeldAreRefused)
{
    EXPECT_EQ(CCRenderTexture::renderTextureWithWidth<CCRenderTexture>(0, 10), nullptr);
    EXPECT_EQ(CCRenderTexture::renderTextureWithWidth<CCRenderTexture>(10, -4), nullptr);
    // 2^30 x 2 pixels of 4 bytes are 2^33 bytes, which wraps to 0 in 32 bits, so a size check done
    // after such a product would let this through.
    EXPECT_EQ(CCRenderTexture::renderTextureWithWidth<CCRenderTexture>(1 << 30, 2), nullptr);
    // One past the limit, to test the boundary itself.
    const int tooWide = CCConfiguration::sharedConfiguration()->maxTextureSize() + 1;
    EXPECT_EQ(CCRenderTexture::renderTextureWithWidth<CCRenderTexture>(tooWide, 2), nullptr);
}

TEST_F(RenderTextureTest, AlphaOnlyTexturesAreRefused)
{
    // assertionOf hands back the failed assertion's text, and the whole text is compared, so a
    // reworded message fails here too.
    EXPECT_EQ(assertionOf([] { CCRenderTexture::renderTextureWithWidth<CCRenderTexture>(4, 4, kCCTexture2DPixelFormat_A8); }),
              "only RGB and RGBA formats are valid for a render texture");
}

TEST_F(RenderTextureTest, RawSaveIsSixteenBytesTopRowFirst)
{
    RefPtr<CCRenderTexture> rt = twoByTwo();
    ASSERT_TRUE(rt->saveBuffer("raw.bin", kCCImageFormatRawData));
    // The pixels painted at y = 1 come first, although GL reads rows from the bottom. Raw data
    // keeps the premultiplied values, so half red stays 128, 0, 0, 128.
    const std::vector<uint8_t> want = {
        0, 0, 255, 255, 128, 0, 0, 128,  // top row: blue, half red
        255, 0, 0, 255, 0, 255, 0, 255,  // bottom row: red, green
    };
    EXPECT_EQ(readDocument("raw.bin"), want);
}

TEST_F(RenderTextureTest, PngRoundTripKeepsColours)
{
    RefPtr<CCRenderTexture> rt = twoByTwo();
    ASSERT_TRUE(rt->saveBuffer("picture.png", kCCImageFormatPNG));
    const std::vector<uint8_t> bytes = readDocument("picture.png");
    // Told from the bytes alone, so a wrong encoder can't pass on the strength of the file's
    // extension.
    ASSERT_EQ(host::imageFormatOf(bytes.data(), bytes.size()), host::ImageFormat::PNG);
    std::optional<host::Image> image = host::decodeImage(bytes);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 2);
    ASSERT_EQ(image->height, 2);
    // PNG holds straight colour: the half-covered pixel is red at half alpha.
    const std::vector<uint8_t> want = {
        0, 0, 255, 255, 255, 0, 0, 128,
        255, 0, 0, 255, 0, 255, 0, 255,
    };
    // Colour is divided by alpha on the way out: 128 x 255 / 128 = 255, with alpha still 128. The
    // opaque pixels come out unchanged.
    EXPECT_EQ(image->rgba, want);
}

TEST_F(RenderTextureTest, OtherFormatsSaveJpeg)
{
    RefPtr<CCRenderTexture> rt = twoByTwo();
    struct Case {
        std::string name;
        std::function<bool()> save;
    };
    // With the format left out, given as JPG, or given as 3 or -1, the result is the same: unknown
    // numbers fall back to JPEG and are not refused.
    const Case cases[] = {
        {"default.jpg", [&] { return rt->saveBuffer("default.jpg"); }},
        {"zero.jpg", [&] { return rt->saveBuffer("zero.jpg", kCCImageFormatJPG); }},
        {"three.jpg", [&] { return rt->saveBuffer("three.jpg", 3); }},
        {"negative.jpg", [&] { return rt->saveBuffer("negative.jpg", -1); }},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.save()) << c.name;
        const std::vector<uint8_t> bytes = readDocument(c.name);
        EXPECT_EQ(host::imageFormatOf(bytes.data(), bytes.size()), host::ImageFormat::JPEG) << c.name;
        std::optional<host::Image> image = host::decodeImage(bytes);
        ASSERT_TRUE(image) << c.name;
        // Just the size is compared, since JPEG is lossy and holds no alpha.
        EXPECT_EQ(image->width, 2);
        EXPECT_EQ(image->height, 2);
    }
}

TEST_F(RenderTextureTest, UnsafeNamesAreRefusedAndNothingIsWritten)
{
    RefPtr<CCRenderTexture> rt = twoByTwo();
    const std::string outside = testing::TempDir() + "escaped.png";
    // A file left by an earlier run would make the check at the end fail.
    host::removeFile(outside);
    // "x..png" climbs nowhere but is refused for its two dots. The last name is built with its
    // length, 8, to keep the zero byte inside it; a C string would end at "nul".
    const std::string names[] = {"", ".", "..", "../escaped.png", "sub/picture.png", "/picture.png",
                                 "a\\b.png", "x..png", std::string("nul\0.png", 8)};
    for (const std::string& name : names) {
        EXPECT_FALSE(rt->saveBuffer(name, kCCImageFormatPNG)) << name;
        // Again with the default format, so the name check can't depend on the encoder chosen.
        EXPECT_FALSE(rt->saveBuffer(name)) << name;
    }
    EXPECT_FALSE(host::fileExists(outside));
    // A refused name must not leave its folder behind either.
    EXPECT_FALSE(host::isDirectory(host::joinPath(documents_, "sub")));
}

TEST_F(RenderTextureTest, SavingReplacesAnExistingFileWhole)
{
    RefPtr<CCRenderTexture> rt = twoByTwo();
    // Longer than the 16 bytes saved next: writing over the start without truncating would leave
    // 1000 bytes.
    ASSERT_TRUE(host::writeFileAtomically(host::joinPath(documents_, "shot.bin"), std::string(1000, 'x')));
    ASSERT_TRUE(rt->saveBuffer("shot.bin", kCCImageFormatRawData));
    EXPECT_EQ(readDocument("shot.bin").size(), 16u);
}

TEST_F(RenderTextureTest, ClearFillsTheTextureAndKeepsTheClearColour)
{
    RefPtr<CCRenderTexture> rt = CCRenderTexture::renderTextureWithWidth<CCRenderTexture>(3, 2);
    ASSERT_NE(rt, nullptr);
    // Differs from the colour passed to clear in each of the three channels compared below.
    glClearColor(0.25f, 0.5f, 0.75f, 1);
    GLint framebuffer = -1;
    // Asked for and not assumed to be 0, as the view may draw into a frame buffer object of its
    // own.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &framebuffer);

    rt->clear(1, 0, 0, 1);

    GLfloat colour[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
    EXPECT_FLOAT_EQ(colour[0], 0.25f);
    EXPECT_FLOAT_EQ(colour[1], 0.5f);
    EXPECT_FLOAT_EQ(colour[2], 0.75f);
    GLint after = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &after);
    EXPECT_EQ(after, framebuffer);
    GLint viewport[4] = {};
    host::surfaceViewport(viewport);
    // The window's size again, not the 3 x 2 of the texture.
    EXPECT_EQ(viewport[2], 320);
    EXPECT_EQ(viewport[3], 480);

    std::optional<std::vector<uint8_t>> raw = rt->getUIImageAsDataFromBuffer(kCCImageFormatRawData);
    ASSERT_TRUE(raw);
    // The content is 3 x 2 but the texture is 4 wide, so 24 bytes and not 32 show that the padding
    // column is left out.
    ASSERT_EQ(raw->size(), 3u * 2u * 4u);
    for (std::size_t i = 0; i < raw->size(); i += 4) {
        EXPECT_EQ((*raw)[i + 0], 255);
        EXPECT_EQ((*raw)[i + 1], 0);
        EXPECT_EQ((*raw)[i + 2], 0);
        EXPECT_EQ((*raw)[i + 3], 255);
    }
}

TEST_F(RenderTextureTest, DrawingBetweenBeginAndEndLandsInTheTexture)
{
    RefPtr<CCRenderTexture> rt = CCRenderTexture::renderTextureWithWidth<CCRenderTexture>(8, 8);
    ASSERT_NE(rt, nullptr);
    rt->beginWithClear(0, 0, 0, 0);
    // A point-for-pixel quad over (2, 2)-(4, 4), drawn as any node draws.
    glDisable(GL_TEXTURE_2D);
    // Just positions are supplied, so the texture and colour arrays are off while drawing; left
    // on, GL would read through whatever pointers were set last. They go back on before end, as
    // the engine's other drawing expects them.
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    // Covers the pixels whose centres lie between 2 and 4, that is 2 and 3 on each axis; pixel 4
    // is already outside.
    const GLfloat quad[] = {2, 2, 4, 2, 2, 4, 4, 4};
    glColor4f(0, 1, 0, 1);
    glVertexPointer(2, GL_FLOAT, 0, quad);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glColor4f(1, 1, 1, 1);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
    rt->end();

    std::optional<std::vector<uint8_t>> raw = rt->getUIImageAsDataFromBuffer(kCCImageFormatRawData);
    ASSERT_TRUE(raw);
    // Rows top first: texture row y is result row 7 - y.
    auto pixel = [&](int x, int y) { return (*raw)[static_cast<std::size_t>(((7 - y) * 8 + x) * 4 + 1)]; };
    // The + 1 in the lookup picks the green byte: (2, 2) is at ((7 - 2) x 8 + 2) x 4 + 1 = 169.
    EXPECT_EQ(pixel(2, 2), 255);
    EXPECT_EQ(pixel(3, 3), 255);
    EXPECT_EQ(pixel(1, 1), 0);
    EXPECT_EQ(pixel(4, 4), 0);
    EXPECT_EQ(pixel(5, 2), 0);
}

TEST_F(RenderTextureTest, BeginAndEndPairWithoutNesting)
{
    RefPtr<CCRenderTexture> rt = CCRenderTexture::renderTextureWithWidth<CCRenderTexture>(4, 4);
    ASSERT_NE(rt, nullptr);
    EXPECT_NE(assertionOf([&] { rt->end(); }), "");
    rt->begin();
    // A refused begin must leave the open one as it was, or the end that follows would be refused
    // as well.
    EXPECT_NE(assertionOf([&] { rt->begin(); }), "");
    EXPECT_NE(assertionOf([&] { rt->beginWithClear(0, 0, 0, 0); }), "");
    rt->end();
    EXPECT_NE(assertionOf([&] { rt->end(); }), "");
    // Still usable after the refusals.
    rt->clear(0, 0, 1, 1);
    std::optional<std::vector<uint8_t>> raw = rt->getUIImageAsDataFromBuffer(kCCImageFormatRawData);
    ASSERT_TRUE(raw);
    // Byte 2 is the blue of the first pixel.
    EXPECT_EQ((*raw)[2], 255);
}

TEST_F(RenderTextureTest, OnlyRgba8888CanBeSaved)
{
    RefPtr<CCRenderTexture> rt = CCRenderTexture::renderTextureWithWidth<CCRenderTexture>(4, 4, kCCTexture2DPixelFormat_RGB565);
    ASSERT_NE(rt, nullptr);
    rt->clear(0, 1, 0, 1);  // can be drawn into
    // A wrong pixel format raises an assertion, whereas a bad file name just returns false. The
    // check below shows that it comes before anything is written.
    EXPECT_EQ(assertionOf([&] { rt->saveBuffer("green.png", kCCImageFormatPNG); }), "only RGBA8888 can be saved as image");
    EXPECT_FALSE(host::fileExists(host::joinPath(documents_, "green.png")));
}

} // namespace
