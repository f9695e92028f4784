/*
 * Checks the bitmap font label against a tiny font whose metrics are small enough to work out by
 * hand. Set-up writes the font file and a plain white page image, and each test then builds labels
 * from them and inspects the character sprites, which are the label's children tagged by character
 * index. The tests cover placement and size, the reuse of sprites when the string changes, the
 * passing on of anchor, colour and opacity, and the refusal of fonts with missing parts. Tear-down
 * purges the cached font data before the base fixture goes.
 */
#include "CCLabelBMFont.h"
#include "Log.h"
#include "SpriteGLSupport.h"

#include <gtest/gtest.h>

namespace {

using sprite_gl_test::SpriteGLTest;

// Line height 32; A and V defined, V with a negative x offset; kerning
// (A, V) -2; the file uses CR LF line ends.
const char* const kFont =
    "info face=\"Test\" size=32\r\n"
    "common lineHeight=32 base=26 scaleW=64 scaleH=64 pages=1 packed=0\r\n"
    "page id=0 file=\"page.png\"\r\n"
    "chars count=3\r\n"
    "char id=10   x=0     y=0     width=0     height=0     xoffset=0     yoffset=0     xadvance=0     page=0  chnl=0\r\n"
    "char id=65   x=2     y=2     width=12    height=14    xoffset=1     yoffset=6     xadvance=13    page=0  chnl=0\r\n"
    "char id=86   x=20    y=2     width=11    height=14    xoffset=-1    yoffset=6     xadvance=12    page=0  chnl=0\r\n"
    "kernings count=1\r\n"
    "kerning first=65  second=86  amount=-2\r\n";

class LabelBMFontTest : public SpriteGLTest {
protected:
    void SetUp() override
    {
        SpriteGLTest::SetUp();
        // A failed ASSERT in the base set-up only returns from that function, so it has to be
        // checked here before any file is written.
        if (HasFatalFailure()) return;
        writeImage("page.png", 64, 64, [](int, int) { return 0xFFFFFFFFu; });
        writeFile("test.fnt", kFont);
    }

    void TearDown() override
    {
        CCLabelBMFont::purgeCachedData();
        SpriteGLTest::TearDown();
    }

    // Copies the text byte for byte, so the line ends reach the parser as written: CR LF in the
    // main font, plain LF in the refusal test.
    void writeFile(const std::string& name, const std::string& text)
    {
        write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }

    // Tags count UTF-16 units of the string, line feeds included: in "A\nA" the second A is 2, and
    // after a character outside the BMP it is 3. The result is null when no child has the tag.
    static CCSprite* charSprite(CCLabelBMFont* label, int index)
    {
        return dynamic_cast<CCSprite*>(label->getChildByTag(index));
    }
};

TEST_F(LabelBMFontTest, LaysOutLinesKerningAndUnknownCharacters)
{
    struct Placement {
        int index;
        float x, y;  // position in pixels (the sprite's centre)
    };
    struct Case {
        const char* name;
        std::string text;
        CGSize size;
        std::vector<Placement> placed;
        std::vector<int> hidden;  // indexes that show nothing
    };
    // A: x = pen + 1 + 6, y = pen y + (32 - 6) - 7; V: x = pen - 1 + 5.5 + kerning.
    const Case cases[] = {
        {"one line", "A", CGSizeMake(13, 32), {{0, 7, 19}}, {}},
        {"two lines", "A\nA", CGSizeMake(13, 64), {{0, 7, 51}, {2, 7, 19}}, {}},
        {"trailing line feed opens no line", "A\n", CGSizeMake(13, 32), {{0, 7, 19}}, {}},
        {"kerning", "AV", CGSizeMake(23, 32), {{0, 7, 19}, {1, 15.5f, 19}}, {}},
        {"kerning across a break", "A\nV", CGSizeMake(13, 64), {{0, 7, 51}, {2, 2.5f, 19}}, {}},
        {"no char line: empty, no advance", "ABA", CGSizeMake(26, 32), {{0, 7, 19}, {2, 20, 19}}, {}},
        {"code beyond the table skipped", "A\u20ACA", CGSizeMake(26, 32), {{0, 7, 19}, {2, 20, 19}}, {1}},
        {"outside the BMP: two units skipped", "A\U0001F3CDA", CGSizeMake(26, 32), {{0, 7, 19}, {3, 20, 19}},
         {1, 2}},
    };
    // For "AV" the V sits at 13 - 1 + 5.5 - 2 = 15.5 and the width is 13 + 12 - 2 = 23. Kerning
    // also applies across a line feed: in "A\nV" the pen returns to 0, giving -1 + 5.5 - 2 = 2.5,
    // and the width is that of the wider line, 13. Lines stack upwards from the last one, so the
    // first of two sits 32 higher, at 51 instead of 19.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCLabelBMFont* label = CCLabelBMFont::labelWithString<CCLabelBMFont>(c.text, "test.fnt");
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(CGSizeEqualToSize(label->contentSizeInPixels(), c.size))
            << label->contentSizeInPixels().width << " x " << label->contentSizeInPixels().height;
        for (const Placement& p : c.placed) {
            CCSprite* sprite = charSprite(label, p.index);
            ASSERT_NE(sprite, nullptr) << p.index;
            EXPECT_TRUE(sprite->visible());
            EXPECT_FLOAT_EQ(sprite->positionInPixels().x, p.x) << p.index;
            EXPECT_FLOAT_EQ(sprite->positionInPixels().y, p.y) << p.index;
        }
        for (int index : c.hidden) {
            CCSprite* sprite = charSprite(label, index);
            // A skipped character may have no sprite at all or a hidden one; both count as showing
            // nothing.
            EXPECT_TRUE(sprite == nullptr || !sprite->visible()) << index;
        }
        // The label is held by a plain pointer, so it must not be used after this drain.
        ReleasePool::drain();
    }

    // A character without a char line shows an empty rectangle.
    CCLabelBMFont* label = CCLabelBMFont::labelWithString<CCLabelBMFont>("AB", "test.fnt");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(CGRectEqualToRect(charSprite(label, 1)->textureRect(), CGRectZero));
    EXPECT_TRUE(CGRectEqualToRect(charSprite(label, 0)->textureRect(), CGRectMake(2, 2, 12, 14)));
    // Kerning belongs to the ordered pair; the reverse pair has no entry and gives 0.
    EXPECT_EQ(label->kerningAmountForFirst('A', 'V'), -2);
    EXPECT_EQ(label->kerningAmountForFirst('V', 'A'), 0);
}

TEST_F(LabelBMFontTest, ReusesCharacterSprites)
{
    RefPtr<CCLabelBMFont> label = CCLabelBMFont::labelWithString<CCLabelBMFont>("AAAAAAAAAA", "test.fnt");
    ASSERT_NE(label, nullptr);
    ASSERT_EQ(label->children()->count(), 10u);
    // Plain pointers, kept to compare identity later. They stay valid only as long as the label
    // keeps its children, which the count checks confirm.
    std::vector<CCSprite*> sprites;
    for (int i = 0; i < 10; ++i) sprites.push_back(charSprite(label.get(), i));

    label->setString("VVV");
    EXPECT_EQ(label->children()->count(), 10u);
    int visible = 0;
    for (int i = 0; i < 10; ++i) visible += charSprite(label.get(), i)->visible() ? 1 : 0;
    // The seven spare sprites are hidden rather than removed. The width is 3 * 12 = 36, as V
    // followed by V has no kerning.
    EXPECT_EQ(visible, 3);
    EXPECT_TRUE(CGSizeEqualToSize(label->contentSizeInPixels(), CGSizeMake(36, 32)));

    label->setString("AAAAAAAAAA");
    EXPECT_EQ(label->children()->count(), 10u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(charSprite(label.get(), i), sprites[static_cast<std::size_t>(i)]);
        EXPECT_TRUE(sprites[static_cast<std::size_t>(i)]->visible());
    }
    // Hiding and showing again must not add quads: still one per sprite.
    EXPECT_EQ(label->textureAtlas()->totalQuads(), 10u);

    // An empty string hides everything and keeps the size.
    label->setString("");
    EXPECT_EQ(label->children()->count(), 10u);
    for (CCSprite* s : sprites) EXPECT_FALSE(s->visible());
    // 130 is 10 * 13, left over from the ten A's. The atlas label differs here, as its width drops
    // to 0.
    EXPECT_TRUE(CGSizeEqualToSize(label->contentSizeInPixels(), CGSizeMake(130, 32)));
    EXPECT_EQ(label->string(), "");
}

TEST_F(LabelBMFontTest, AnchorColourAndOpacityReachTheCharacters)
{
    RefPtr<CCLabelBMFont> label = CCLabelBMFont::labelWithString<CCLabelBMFont>("AV", "test.fnt");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(CGPointEqualToPoint(label->anchorPoint(), CGPointMake(0.5f, 0.5f)));
    EXPECT_TRUE(label->doesOpacityModifyRGB());  // the page has premultiplied alpha

    // The same anchor lays nothing out again; another one does.
    CCSprite* v = charSprite(label.get(), 1);
    // Moves the V by hand as a marker: 99 survives only if no layout runs, and a new layout puts
    // it back at 15.5.
    v->setPositionInPixels(CGPointMake(99, 99));
    label->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    EXPECT_FLOAT_EQ(v->positionInPixels().x, 99);
    label->setAnchorPoint(CGPointMake(0, 1));
    EXPECT_FLOAT_EQ(v->positionInPixels().x, 15.5f);
    // The anchor is scaled by the content size of 23 x 32, so (0, 1) becomes (0, 32).
    EXPECT_TRUE(CGPointEqualToPoint(label->anchorPointInPixels(), CGPointMake(0, 32)));

    label->setColor(ccc3(255, 0, 0));
    label->setOpacity(128);
    EXPECT_EQ(label->opacity(), 128);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(charSprite(label.get(), i)->opacity(), 128);
        // The sprites report the plain colour, 255 and not 128, although opacity modifies their
        // RGB.
        EXPECT_EQ(charSprite(label.get(), i)->color().r, 255);
        EXPECT_EQ(charSprite(label.get(), i)->color().g, 0);
    }
    // New characters take the label's colour and opacity.
    label->setString("AVA");
    EXPECT_EQ(charSprite(label.get(), 2)->opacity(), 128);
    EXPECT_EQ(charSprite(label.get(), 2)->color().g, 0);
    label->setOpacityModifyRGB(false);
    EXPECT_FALSE(charSprite(label.get(), 0)->doesOpacityModifyRGB());
}

TEST_F(LabelBMFontTest, MissingFilesRefuseTheLabel)
{
    writeFile("nopage.fnt", "common lineHeight=32 base=26 scaleW=64 scaleH=64 pages=1 packed=0\n");
    writeFile("gonepage.fnt",
              "common lineHeight=32 base=26 scaleW=64 scaleH=64 pages=1 packed=0\npage id=0 file=\"gone.png\"\n");
    // The text to look for in the log is the font's own name when the font is missing or names no
    // page, and the image's name when the page cannot be loaded.
    struct Case {
        const char* file;
        const char* logged;
    };
    for (const Case c : {Case{"no-such-font.fnt", "no-such-font.fnt"}, Case{"nopage.fnt", "nopage.fnt"},
                         Case{"gonepage.fnt", "gone.png"}}) {
        SCOPED_TRACE(c.file);
        // A new capture for each case, started before the label is made, so a message from an
        // earlier case cannot satisfy the check.
        LogCapture log;
        EXPECT_EQ(CCLabelBMFont::labelWithString<CCLabelBMFont>("A", c.file), nullptr);
        EXPECT_TRUE(log.contains(c.logged));
    }
}

}  // namespace
