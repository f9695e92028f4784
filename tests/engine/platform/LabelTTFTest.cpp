/*
 * Builds labels from system and bitmap fonts, draws them through GL and judges the result by the
 * box of inked pixels read back. Most tests make a label, change its text or picture, compare its
 * size, texture and rectangle with values worked out separately, and then draw it and look where
 * ink did and did not land. Positions are pixels in a picture whose y grows upward, so the first
 * line of a text has the highest rows. The fixture points the host at the bundle before a test and
 * empties the bitmap-font cache after it.
 */
#include "CCLabelBMFont.h"
#include "CCLabelTTF.h"
#include "CCSpriteFrame.h"
#include "ContentScaleFactor.h"
#include "HostText.h"
#include "SpriteGLSupport.h"
#include "TextTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using sprite_gl_test::SpriteGLTest;
using texttest::Box;
using texttest::inkBox;

class LabelTTFTest : public SpriteGLTest {
protected:
    void SetUp() override
    {
        // A fatal failure in the base set-up only returns from that function, so it has to be
        // asked for here before going on.
        SpriteGLTest::SetUp();
        if (HasFatalFailure()) return;
        host::setBundlePath(texttest::assetsPath());
    }
    void TearDown() override
    {
        // The cache is reached through a static call and belongs to no single test, so it is
        // emptied while the base fixture is still up.
        CCLabelBMFont::purgeCachedData();
        SpriteGLTest::TearDown();
    }

    // Draws a node through its visit, as the director would.
    void show(CCNode* node)
    {
        // Clearing first means that any ink found afterwards came from this node. It also means
        // two labels cannot be put in one picture by calling this twice.
        clear();
        node->visit();
    }
};

TEST_F(LabelTTFTest, BoxedLabelWrapsKeepsItsSizeAndAligns)
{
    // The number is handed to the label as its alignment unchanged; the name only marks the case
    // in a failure message.
    struct Case {
        int alignment;
        const char* name;
    };
    for (const Case c : {Case{0, "left"}, Case{1, "centre"}, Case{2, "right"}}) {
        SCOPED_TRACE(c.name);
        RefPtr<CCLabelTTF> label = CCLabelTTF::labelWithString<CCLabelTTF>("MM", CGSizeMake(100, 20), c.alignment, "Helvetica", 8);
        ASSERT_NE(label, nullptr);
        // With the anchor at zero the position is the box's lower left corner, so a box pixel is
        // found by adding (10, 50).
        label->setAnchorPoint(CGPointZero);
        label->setPosition(CGPointMake(10, 50));
        // A text longer than a line wraps at words into the second line of
        // the box; the label keeps the box's size whatever the text.
        for (const char* text : {"MM", "Skarvel rides the hills of the north again and again"}) {
            // The first pass sets the text the label already has, the second a different one. The
            // long text comes last because the picture drawn after the loop needs it.
            label->setString(text);
            EXPECT_TRUE(CGSizeEqualToSize(label->contentSize(), CGSizeMake(100, 20))) << text;
            ASSERT_NE(label->texture(), nullptr);
            EXPECT_EQ(label->texture()->pixelFormat(), kCCTexture2DPixelFormat_A8);
        }
        show(label.get());
        // Drawn from (10, 50) to (110, 70): the box's top row is y 69.
        const Box upper = inkBox(10, 60, 100, 10);
        // Each half of the 20-pixel box is taken as one line; y grows upward, so the second line
        // is the lower half, rows 50 to 59.
        const Box lower = inkBox(10, 50, 100, 10);
        ASSERT_FALSE(upper.empty());
        EXPECT_FALSE(lower.empty()) << "the text did not wrap into the second line";
        EXPECT_TRUE(inkBox(0, 0, 128, 50, 1).empty());   // nothing below the box
        EXPECT_TRUE(inkBox(0, 70, 128, 58, 1).empty());  // nor above
        // The box's 100 columns starting at 10 end at 10 + 100 - 1 = 109; ink outside them would
        // mean that a line ran past the wrap width.
        EXPECT_GE(upper.minX, 10);
        EXPECT_LE(upper.maxX, 109);

        // One short word shows where the alignment puts a line, in the top row.
        label->setString("MM");
        show(label.get());
        // The whole box is searched, not just its upper half, so that a word placed in the lower
        // line would show up as a minY below 60.
        const Box word = inkBox(10, 50, 100, 20, 32);
        ASSERT_FALSE(word.empty());
        EXPECT_GE(word.minY, 60) << "the first line is at the box's top";
        // A few pixels are allowed for the blank margin around glyphs: left ink starts within 4 of
        // column 10, centred ink sits within 2 of 10 + 100 / 2 = 60, and right ink reaches past
        // 105 of the last column, 109.
        if (c.alignment == 0) {
            EXPECT_LT(word.minX, 14);
        } else if (c.alignment == 1) {
            EXPECT_NEAR(word.centreX(), 60, 2);
        } else {
            EXPECT_GT(word.maxX, 105);
        }
    }
}

TEST_F(LabelTTFTest, MeasuredLabelFollowsItsText)
{
    // The same face and size are measured directly, which gives an expected size that does not
    // come from the label itself.
    const auto font = host::Font::find("Helvetica", 16);
    ASSERT_NE(font, nullptr);
    RefPtr<CCLabelTTF> label = CCLabelTTF::labelWithString<CCLabelTTF>("Hi", "Helvetica", 16);
    ASSERT_NE(label, nullptr);
    // The texts go from one line to two and then to a single letter, so the label has to shrink as
    // well as grow.
    for (const char* text : {"Hi", "A longer line\nand a second", "x"}) {
        label->setString(text);
        const host::TextExtent e = font->measure(text);
        EXPECT_TRUE(CGSizeEqualToSize(label->contentSize(), CGSizeMake(static_cast<float>(e.width),
                                                                       static_cast<float>(e.height))))
            << text;
        EXPECT_EQ(label->string(), text);
    }
    // The text it shows already keeps its texture; another makes a new one.
    const CCTexture2D* shown = label->texture();
    // The loop ended on "x", so this sets the text already shown, and an equal pointer means no
    // new texture was made.
    label->setString("x");
    EXPECT_EQ(label->texture(), shown);
    label->setString("y");
    EXPECT_NE(label->texture(), shown);
    EXPECT_NE(label->description().find("FontName = Helvetica, FontSize = 16.0"), std::string::npos);
}

// Set to the text it says, a label keeps its texture only while it shows
// that text's picture: given another picture (another texture, another part
// of its own, a frame), it shows its text's own picture again.
TEST_F(LabelTTFTest, SetToItsOwnTextAfterAnotherPictureItShowsItsTextAgain)
{
    // Four wide letters give a picture plainly different in size from that of "Hi". The label is
    // held for the whole test, which keeps its texture usable in every case.
    RefPtr<CCLabelTTF> other = CCLabelTTF::labelWithString<CCLabelTTF>("WWWW", "Helvetica", 16);
    ASSERT_NE(other, nullptr);
    CCTexture2D* otherTexture = other->texture();
    ASSERT_NE(otherTexture, nullptr);
    struct Case {
        const char* what;
        std::function<void(CCLabelTTF*)> change;
    };
    const Case cases[] = {
        {"another texture", [&](CCLabelTTF* l) { l->setTexture(otherTexture); }},
        {"another texture and its rectangle",
         [&](CCLabelTTF* l) {
             l->setTexture(otherTexture);
             const CGSize size = otherTexture->contentSize();
             l->setTextureRect(CGRectMake(0, 0, size.width, size.height));
         }},
        {"a part of its own texture",
         [](CCLabelTTF* l) { l->setTextureRect(CGRectMake(0, 0, 4, l->contentSize().height)); }},
        {"a frame of another texture",
         [&](CCLabelTTF* l) {
             const CGSize size = otherTexture->contentSize();
             l->setDisplayFrame(
                 CCSpriteFrame::frameWithTexture<CCSpriteFrame>(otherTexture, CGRectMake(0, 0, size.width, size.height)));
         }},
        {"a frame of its own texture, moved",
         [](CCLabelTTF* l) {
             const CGSize size = l->texture()->contentSize();
             // Texture and rectangle are the ones the label already has; only the offset of 6
             // differs. A label that compared just those two would miss this change, and the
             // picture would stay shifted.
             l->setDisplayFrame(CCSpriteFrame::frameWithTexture<CCSpriteFrame>(
                 l->texture(), CGRectMake(0, 0, size.width, size.height), false, CGPointMake(6, 0), size));
         }},
    };
    auto place = [](CCLabelTTF* l) {
        l->setAnchorPoint(CGPointZero);
        l->setPosition(CGPointMake(10, 50));
    };
    // This label is drawn once and left unchanged, so its rectangle, size and ink box serve as the
    // expected values for each case.
    RefPtr<CCLabelTTF> reference = CCLabelTTF::labelWithString<CCLabelTTF>("Hi", "Helvetica", 16);
    ASSERT_NE(reference, nullptr);
    place(reference.get());
    show(reference.get());
    const Box shown = inkBox(0, 0, 128, 128);
    ASSERT_FALSE(shown.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefPtr<CCLabelTTF> label = CCLabelTTF::labelWithString<CCLabelTTF>("Hi", "Helvetica", 16);
        ASSERT_NE(label, nullptr);
        place(label.get());
        c.change(label.get());
        // The text equals the one the label was made with, so comparing strings alone would find
        // nothing to do and leave the foreign picture in place.
        label->setString("Hi");
        EXPECT_NE(label->texture(), otherTexture);
        EXPECT_TRUE(CGRectEqualToRect(label->textureRect(), reference->textureRect()));
        EXPECT_TRUE(CGSizeEqualToSize(label->contentSize(), reference->contentSize()));
        show(label.get());
        const Box box = inkBox(0, 0, 128, 128);
        // The drawn edges are compared too, because a leftover frame offset moves the ink without
        // altering the texture or its rectangle.
        EXPECT_EQ(box.minX, shown.minX);
        EXPECT_EQ(box.maxX, shown.maxX);
        EXPECT_EQ(box.minY, shown.minY);
        EXPECT_EQ(box.maxY, shown.maxY);
        // Showing its text's picture again, it keeps it.
        const CCTexture2D* own = label->texture();
        label->setString("Hi");
        EXPECT_EQ(label->texture(), own);
    }
}

TEST_F(LabelTTFTest, ContentScaleTwoRendersDoubleAndShowsTheSameSize)
{
    // Made before the factor changes, so it gives the size in points at scale 1.
    RefPtr<CCLabelTTF> one = CCLabelTTF::labelWithString<CCLabelTTF>("Hi there", CGSizeMake(100, 20), 0, "Helvetica", 12);
    ASSERT_NE(one, nullptr);
    ccSetContentScaleFactor(2);
    RefPtr<CCLabelTTF> two = CCLabelTTF::labelWithString<CCLabelTTF>("Hi there", CGSizeMake(100, 20), 0, "Helvetica", 12);
    ASSERT_NE(two, nullptr);
    // The asked size of 12 is doubled to 24, and the 100 by 20 box becomes 200 by 40 pixels, while
    // the size in points stays 100 by 20.
    EXPECT_FLOAT_EQ(two->fontSize(), 24);
    EXPECT_TRUE(CGSizeEqualToSize(two->texture()->contentSizeInPixels(), CGSizeMake(200, 40)));
    EXPECT_TRUE(CGSizeEqualToSize(two->contentSize(), one->contentSize()));
    RefPtr<CCLabelTTF> measured = CCLabelTTF::labelWithString<CCLabelTTF>("Hi", "Helvetica", 12);
    ASSERT_NE(measured, nullptr);
    // A label without a box takes its size from the text, so the width measured at 24 is halved to
    // get points.
    const host::TextExtent e = host::Font::find("Helvetica", 24)->measure("Hi");
    EXPECT_FLOAT_EQ(measured->contentSize().width, static_cast<float>(e.width) / 2);
    // The factor is global, so it is put back to 1 for whatever runs next.
    ccSetContentScaleFactor(1);
}

TEST_F(LabelTTFTest, UnknownFontAndEmptyTextDrawNothing)
{
    // Each pass has one thing wrong: the unknown face gets a real text, "Hi", and the known face
    // gets an empty one.
    for (const char* font : {"Skarvel No Such Face", "Helvetica"}) {
        SCOPED_TRACE(font);
        RefPtr<CCLabelTTF> label =
            CCLabelTTF::labelWithString<CCLabelTTF>(std::string(font) == "Helvetica" ? "" : "Hi", font, 16);
        // The label itself is still made; what is missing is its texture, and visiting it in that
        // state must draw nothing.
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->texture(), nullptr);
        EXPECT_TRUE(CGRectEqualToRect(label->textureRect(), CGRectZero));
        label->setPosition(CGPointMake(64, 64));
        show(label.get());
        EXPECT_TRUE(inkBox(0, 0, 128, 128, 1).empty());
    }
}

TEST_F(LabelTTFTest, PlainInitIsRefused)
{
    RefPtr<CCLabelTTF> label = autoreleased(new CCLabelTTF);
    try {
        label->init();
        // Reached only if init returns. FAIL records the failure and leaves the test without
        // throwing, so the handler below cannot swallow it.
        FAIL() << "no assertion";
    } catch (const AssertionFailure& failure) {
        EXPECT_STREQ(failure.what(), "CCLabelTTF: Init not supported. Use initWithString");
    }
}

// The game's own bitmap font, as the bundle ships it.
TEST_F(LabelTTFTest, BundledBitmapFontLoadsAndLaysOut)
{
    RefPtr<CCLabelBMFont> label = CCLabelBMFont::labelWithString<CCLabelBMFont>("Select Location\nLevel 1", "chalkboard.fnt");
    ASSERT_NE(label, nullptr);
    const float lineHeight = static_cast<float>(label->configuration()->commonHeight());
    EXPECT_GE(lineHeight, 32);
    EXPECT_FLOAT_EQ(label->contentSize().height, 2 * lineHeight);
    EXPECT_GT(label->contentSize().width, 100);
    // These are the printable ASCII characters, 32 to 126; one without a positive advance would
    // let the next letter land on top of it.
    for (char c = 32; c < 127; ++c)
        EXPECT_GT(label->configuration()->fontDef(static_cast<uint32_t>(c))->xAdvance, 0) << c;
}

// A headless screenshot: a two-line bitmap-font label (left) beside a
// system-font label (right), probed where each should and should not draw.
TEST_F(LabelTTFTest, ScreenshotOfBitmapAndSystemFontLabelsSideBySide)
{
    const std::string fnt = texttest::testDataPath() + "/fonts/sans16.fnt";
    RefPtr<CCLabelBMFont> bitmap = CCLabelBMFont::labelWithString<CCLabelBMFont>("Skar\nvel", fnt);
    ASSERT_NE(bitmap, nullptr);
    const float lineHeight = static_cast<float>(bitmap->configuration()->commonHeight());
    EXPECT_FLOAT_EQ(bitmap->contentSize().height, 2 * lineHeight);
    bitmap->setAnchorPoint(CGPointZero);
    bitmap->setPosition(CGPointMake(4, 40));
    bitmap->setColor(ccc3(255, 255, 0));

    RefPtr<CCLabelTTF> system = CCLabelTTF::labelWithString<CCLabelTTF>("Ride", "Helvetica", 20);
    ASSERT_NE(system, nullptr);
    system->setAnchorPoint(CGPointZero);
    system->setPosition(CGPointMake(70, 40));
    system->setColor(ccc3(0, 255, 255));

    // One clear and two visits put both labels in the same picture; show would wipe the first
    // before drawing the second.
    clear();
    bitmap->visit();
    system->visit();

    std::vector<uint8_t> frame(static_cast<std::size_t>(kSize) * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    host::Image shot;
    shot.width = shot.height = kSize;
    shot.hasAlpha = true;
    shot.premultiplied = true;
    shot.rgba.resize(frame.size());
    // The image wants its top row first, so row y is copied from GL row kSize - 1 - y; with a
    // kSize of 128, row 0 comes from GL row 127.
    for (int y = 0; y < kSize; ++y)  // GL rows are bottom first
        std::copy_n(&frame[static_cast<std::size_t>(kSize - 1 - y) * kSize * 4], kSize * 4,
                    &shot.rgba[static_cast<std::size_t>(y) * kSize * 4]);
    EXPECT_TRUE(host::writePNGFile(shot, testing::TempDir() + "labels-side-by-side.png"));

    // The bitmap label: two lines of ink, the upper at the top of its box.
    const int lh = static_cast<int>(lineHeight);
    const Box top = inkBox(0, 40 + lh, 66, lh);
    const Box bottom = inkBox(0, 40, 66, lh);
    ASSERT_FALSE(top.empty());
    ASSERT_FALSE(bottom.empty());
    EXPECT_GE(top.minX, 4);
    EXPECT_GE(bottom.minX, 4);
    // Its colour: yellow where the ink is solid.
    bool yellow = false;
    // Glyph edges are blended and carry a weaker colour, so only a pixel with alpha of at least
    // 250 is compared. The search stops at the first one.
    for (int y = top.minY; y <= top.maxY && !yellow; ++y)
        for (int x = top.minX; x <= top.maxX && !yellow; ++x) {
            const texturetest::RGBA p = probe(x, y);
            if (p.a >= 250) {
                yellow = true;
                EXPECT_TRUE(texturetest::near(p, {255, 255, 0, 255}, 3));
            }
        }
    // Without a solid pixel the colour comparison would not have run at all, so finding one is
    // required as well.
    EXPECT_TRUE(yellow);

    // The system-font label: cyan ink right of the bitmap label, in one line.
    const Box ride = inkBox(66, 40, 62, 40);
    ASSERT_FALSE(ride.empty());
    EXPECT_GE(ride.minX, 70);
    // The ink must stay below the top of the label's own box, which starts at y 40.
    EXPECT_LT(ride.maxY, 40 + static_cast<int>(system->contentSize().height));
    bool cyan = false;
    for (int y = ride.minY; y <= ride.maxY && !cyan; ++y)
        for (int x = ride.minX; x <= ride.maxX && !cyan; ++x) {
            const texturetest::RGBA p = probe(x, y);
            if (p.a >= 250) {
                cyan = true;
                EXPECT_TRUE(texturetest::near(p, {0, 255, 255, 255}, 3));
            }
        }
    EXPECT_TRUE(cyan);
    // Nothing below the labels' baseline row of boxes.
    EXPECT_TRUE(inkBox(0, 0, 128, 38, 1).empty());
}

}  // namespace
