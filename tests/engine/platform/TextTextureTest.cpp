/*
 * Checks textures made from text: their size and format, where the glyphs land, and which requests
 * are refused. The expected sizes come from measuring with the same font directly, and the
 * placement is judged by drawing the texture one to one at the origin and taking the bounding box
 * of its ink. The refusal cases replace the configuration's facts to lower the GL's size limit,
 * and must remove them again before normal textures are made.
 */
#include "Assert.h"
#include "HostText.h"
#include "RefPtr.h"
#include "TextTestSupport.h"
#include "ccUtils.h"

#include <gtest/gtest.h>

namespace {

using texttest::Box;
using texttest::inkBox;
using texturetest::GLTextureTest;

class TextTextureTest : public GLTextureTest {
protected:
    void SetUp() override
    {
        GLTextureTest::SetUp();
        // Named fonts are looked up in this bundle, so it has to be set before a test asks for
        // one.
        host::setBundlePath(texttest::assetsPath());
    }
};

TEST_F(TextTextureTest, MeasuredTextGivesACentredA8MaskOfItsSize)
{
    const auto font = host::Font::find("Helvetica", 16);
    ASSERT_NE(font, nullptr);
    const host::TextExtent extent = font->measure("Skarvel\nrides");

    RefPtr<CCTexture2D> texture = autoreleased(new CCTexture2D);
    ASSERT_TRUE(texture->initWithString("Skarvel\nrides", "Helvetica", 16));
    EXPECT_EQ(texture->pixelFormat(), kCCTexture2DPixelFormat_A8);
    EXPECT_FALSE(texture->hasPremultipliedAlpha());
    EXPECT_EQ(texture->contentSizeInPixels().width, static_cast<float>(extent.width));
    EXPECT_EQ(texture->contentSizeInPixels().height, static_cast<float>(extent.height));
    // Two lines of text must make the height exactly two line heights.
    EXPECT_EQ(texture->contentSizeInPixels().height, 2.0f * static_cast<float>(font->lineHeight()));
    EXPECT_EQ(texture->pixelsWide(), ccNextPowerOfTwo(static_cast<unsigned>(extent.width)));
    EXPECT_EQ(texture->pixelsHigh(), ccNextPowerOfTwo(static_cast<unsigned>(extent.height)));
    // The texture is padded to powers of two, so maxS is the share of its width that the text
    // really fills.
    EXPECT_FLOAT_EQ(texture->maxS(), static_cast<float>(extent.width) / static_cast<float>(texture->pixelsWide()));

    // White text on transparent: drawn 1:1, the ink is white and the empty
    // corner clear; the shorter second line is centred under the first.
    drawOneToOne(texture.get());
    const int lh = font->lineHeight();
    const int h = extent.height;
    // Frame-buffer rows count from the bottom, so the first line of text is the upper strip,
    // starting at h - lh, and the second begins at 0.
    const Box first = inkBox(0, h - lh, extent.width, lh);
    const Box second = inkBox(0, 0, extent.width, h - lh);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NEAR(second.centreX(), extent.width / 2, 3);
    EXPECT_GT(second.minX, first.minX + 3);
    // Glyph edges are only partly covered, so the search looks for one pixel of nearly full alpha
    // and checks the colour there.
    bool solid = false;
    for (int y = first.minY; y <= first.maxY && !solid; ++y)
        for (int x = first.minX; x <= first.maxX && !solid; ++x)
            if (probe(x, y).a >= 250) {
                solid = true;
                EXPECT_TRUE(texturetest::near(probe(x, y), {255, 255, 255, 255}, 5)) << x << "," << y;
            }
    EXPECT_TRUE(solid);
    EXPECT_EQ(probe(extent.width - 1, 0).a, 0);  // the corner stays transparent
}

TEST_F(TextTextureTest, BoxedTextIsAlignedAndTopRowFirst)
{
    struct Case {
        int alignment;
        const char* name;
    };
    // The 100 x 40 box is padded to 128 x 64, but the ink is judged against the box: left means
    // starting before column 6, centred means a middle near 50, and right means reaching past
    // column 92 of 0 to 99.
    for (const Case c : {Case{0, "left"}, Case{1, "centre"}, Case{2, "right"}}) {
        SCOPED_TRACE(c.name);
        RefPtr<CCTexture2D> texture = autoreleased(new CCTexture2D);
        ASSERT_TRUE(texture->initWithString("II", CGSizeMake(100, 40), c.alignment, "Helvetica", 14));
        EXPECT_EQ(texture->pixelsWide(), 128u);
        EXPECT_EQ(texture->pixelsHigh(), 64u);
        EXPECT_EQ(texture->contentSizeInPixels().width, 100.0f);
        EXPECT_EQ(texture->contentSizeInPixels().height, 40.0f);
        drawOneToOne(texture.get());
        // Drawn at the origin, the box's top row is at y 39: one line of text
        // sits in the upper half, nothing in the lower.
        const Box ink = inkBox(0, 0, 100, 40);
        ASSERT_FALSE(ink.empty());
        EXPECT_GT(ink.minY, 20);
        EXPECT_GE(ink.maxY, 33);
        if (c.alignment == 0) {
            EXPECT_LT(ink.minX, 6);
        } else if (c.alignment == 1) {
            EXPECT_NEAR(ink.centreX(), 50, 3);
        } else {
            EXPECT_GT(ink.maxX, 92);
        }
    }
}

TEST_F(TextTextureTest, RefusedTextsGiveNothing)
{
    struct Case {
        const char* name;
        std::string text;
        CGSize dimensions;  // zero: measured
        std::string font;
        GLint maxTextureSize;
    };
    // The box sizes are cut to whole pixels, so a width of 0.5 becomes 0. In the last case 600
    // would have to be padded to 1024, which exceeds the limit of 512 although the width of 20
    // fits easily.
    const Case cases[] = {
        {"unknown font", "Hi", CGSizeZero, "Skarvel No Such Face", 0},
        {"unknown font in a box", "Hi", CGSizeMake(64, 64), "Skarvel No Such Face", 0},
        {"empty text measures 0 x 0", "", CGSizeZero, "Helvetica", 0},
        {"width cuts to 0", "Hi", CGSizeMake(0.5f, 20), "Helvetica", 0},
        {"negative height", "Hi", CGSizeMake(20, -20), "Helvetica", 0},
        {"wider than the GL allows", "Hi", CGSizeMake(1025, 20), "Helvetica", 1024},
        {"pads beyond the GL's maximum", "Hi", CGSizeMake(20, 600), "Helvetica", 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Dropped in every round, so that a limit set for an earlier case does not carry over; a
        // zero in the table keeps the default.
        CCConfiguration::purgeSharedConfiguration();
        CCConfiguration::Facts facts;
        if (c.maxTextureSize) facts.maxTextureSize = c.maxTextureSize;
        CCConfiguration::setFactsForTesting(facts);
        RefPtr<CCTexture2D> texture = autoreleased(new CCTexture2D);
        // Only a box that is zero both ways selects the measuring overload, so the negative height
        // and the width of 0.5 still reach the boxed one.
        const bool made = c.dimensions.width == 0 && c.dimensions.height == 0
                              ? texture->initWithString(c.text, c.font, 16)
                              : texture->initWithString(c.text, c.dimensions, 0, c.font, 16);
        EXPECT_FALSE(made);
        EXPECT_EQ(texture->name(), 0u);
    }
    // An empty text in a box is a clear texture of the box's size.
    CCConfiguration::purgeSharedConfiguration();
    // The last case left a maximum of 512 behind; this returns to the real facts before a texture
    // is expected to succeed.
    CCConfiguration::clearFactsForTesting();
    RefPtr<CCTexture2D> blank = autoreleased(new CCTexture2D);
    ASSERT_TRUE(blank->initWithString("", CGSizeMake(30, 10), 1, "Helvetica", 16));
    EXPECT_EQ(blank->pixelsWide(), 32u);
    drawOneToOne(blank.get());
    // With a threshold of 1 even the faintest alpha would count as ink, so the box has to be fully
    // clear.
    EXPECT_TRUE(inkBox(0, 0, 30, 10, 1).empty());
}

TEST_F(TextTextureTest, NullFontFailsItsAssertion)
{
    RefPtr<CCTexture2D> texture = autoreleased(new CCTexture2D);
    try {
        // The cast gives the null a font pointer's type and so picks the overload that takes a
        // ready font instead of a font name.
        texture->initWithString("Hi", CGSizeMake(32, 32), 0, static_cast<const host::Font*>(nullptr));
        FAIL() << "no assertion";
    } catch (const AssertionFailure& failure) {
        EXPECT_STREQ(failure.what(), "Invalid font");
    }
}

}  // namespace
