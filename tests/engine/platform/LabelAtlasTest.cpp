// The atlas node and the character-map label: cells, quads, capacity,
// colour and opacity, and the images they refuse.

#include "CCLabelAtlas.h"
#include "EngineException.h"
#include "TextureTestSupport.h"

namespace {

using namespace texturetest;

// Each test writes its own character map as a PNG, so cell positions and shades are known in
// advance and the checks can name exact texture coordinates and colours.
class LabelAtlasTest : public GLTextureTest {
protected:
    // A w x h character map, RGBA (colour type 6) or RGB (2), each cell a
    // different shade of grey.
    std::string charMap(const std::string& name, int w, int h, int colorType = 6)
    {
        const int channels = colorType == 6 ? 4 : 3;
        // One byte vector per scanline, with the channels interleaved. The shade steps every 16
        // pixels, whatever cell size a test asks for: pixels 0 to 15 hold 10, 16 to 31 hold 30,
        // and the last cell of a 160-pixel row holds 190. A map wider than 208 pixels would reach
        // 20 * 13 + 10 = 270, which wraps in a byte.
        std::vector<std::vector<uint8_t>> rows(static_cast<std::size_t>(h));
        for (auto& row : rows) {
            for (int x = 0; x < w; ++x) {
                const uint8_t shade = static_cast<uint8_t>(20 * (x / 16) + 10);
                for (int c = 0; c < channels; ++c) row.push_back(c == 3 ? 255 : shade);
            }
        }
        return write(name, makePNG(w, h, colorType, 8, rows));
    }
};

TEST_F(LabelAtlasTest, DigitsMapToTheirCellsOfTheCharacterMap)
{
    charMap("digits.png", 160, 24);
    RefPtr<CCLabelAtlas> label = CCLabelAtlas::labelWithString<CCLabelAtlas>("5", "digits.png", 16, 24, '0');
    ASSERT_NE(label, nullptr);
    // Counted over the image's own 160 pixels; the padded texture's 256 would give 16.
    EXPECT_EQ(label->itemsPerRow(), 10);
    EXPECT_EQ(label->itemsPerColumn(), 1);
    // The 160 x 24 image is padded to powers of two, and texture coordinates are divided by the
    // padded size. '5' - '0' is cell 5, so u runs from 5 * 16 = 80 to 96 over 256. v grows
    // downwards, so the quad's top is 0 and its bottom 24 / 32.
    ASSERT_EQ(label->texture()->pixelsWide(), 256u);
    ASSERT_EQ(label->texture()->pixelsHigh(), 32u);
    const ccV3F_C4B_T2F_Quad& q = label->textureAtlas()->quads()[0];
    EXPECT_FLOAT_EQ(q.bl.texCoords.u, 80.0f / 256);
    EXPECT_FLOAT_EQ(q.br.texCoords.u, 96.0f / 256);
    EXPECT_FLOAT_EQ(q.tl.texCoords.v, 0);
    EXPECT_FLOAT_EQ(q.bl.texCoords.v, 24.0f / 32);
    EXPECT_EQ(q.bl.vertices.x, 0);
    EXPECT_EQ(q.tr.vertices.x, 16);
    EXPECT_EQ(q.tr.vertices.y, 24);
    EXPECT_EQ(label->contentSizeInPixels(), CGSizeMake(16, 24));

    // A blank is below the start character: it wraps round to cell 240.
    label->setString(" 1");
    // ' ' - '0' is 32 - 48 = -16, which is 240 as an unsigned byte. With ten cells per row that is
    // row 24, column 0, hence v = 24 * 24 / 32. The quads are fetched again because the longer
    // string makes the atlas grow, which may move them.
    const ccV3F_C4B_T2F_Quad& blank = label->textureAtlas()->quads()[0];
    EXPECT_FLOAT_EQ(blank.tl.texCoords.u, 0);
    EXPECT_FLOAT_EQ(blank.tl.texCoords.v, 24.0f * 24 / 32);
    const ccV3F_C4B_T2F_Quad& one = label->textureAtlas()->quads()[1];
    EXPECT_FLOAT_EQ(one.tl.texCoords.u, 16.0f / 256);
    EXPECT_EQ(one.bl.vertices.x, 16);
}

TEST_F(LabelAtlasTest, TheAtlasOnlyGrowsAndOnlyTheStringIsDrawn)
{
    charMap("digits.png", 160, 24);
    RefPtr<CCLabelAtlas> label = CCLabelAtlas::labelWithString<CCLabelAtlas>("12345", "digits.png", 16, 24, '0');
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textureAtlas()->capacity(), 5u);
    // A shorter string keeps the capacity of 5, while the content size follows the string: 2 * 16
    // = 32 wide.
    label->setString("12");
    EXPECT_EQ(label->textureAtlas()->capacity(), 5u);
    EXPECT_EQ(label->string(), "12");
    EXPECT_EQ(label->contentSizeInPixels(), CGSizeMake(32, 24));
    label->setString("1234567");
    EXPECT_EQ(label->textureAtlas()->capacity(), 7u);
    // With no characters the width falls to 0, but the height stays that of one cell.
    label->setString("");
    EXPECT_EQ(label->contentSizeInPixels(), CGSizeMake(0, 24));

    // Only the string's quads are drawn: "9" then a shorter string leaves
    // the earlier quads undrawn.
    label->setString("99");
    label->setString("9");
    clear();
    label->draw();
    // The probes hit the middles of the first and second 16-pixel cells. The second must stay
    // clear although "99" had filled its quad before.
    EXPECT_GT(probe(8, 12).a, 0);
    EXPECT_EQ(probe(24, 12).a, 0);
}

TEST_F(LabelAtlasTest, OpacityIsMultipliedIntoTheColourOnlyForPremultipliedTextures)
{
    charMap("rgba.png", 160, 24, 6);
    charMap("rgb.png", 160, 24, 2);
    for (const char* file : {"rgba.png", "rgb.png"}) {
        SCOPED_TRACE(file);
        RefPtr<CCLabelAtlas> label = CCLabelAtlas::labelWithString<CCLabelAtlas>("0", file, 16, 24, '0');
        ASSERT_NE(label, nullptr);
        // The expectation follows the loaded texture's flag, so the same checks serve both files.
        const bool premultiplied = label->texture()->hasPremultipliedAlpha();
        EXPECT_EQ(label->doesOpacityModifyRGB(), premultiplied);
        const ccBlendFunc expected =
            premultiplied ? ccBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA} : ccBlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
        EXPECT_EQ(label->blendFunc().src, expected.src);
        EXPECT_EQ(label->blendFunc().dst, expected.dst);
        label->setOpacity(128);
        EXPECT_EQ(label->opacity(), 128);
        // The getter must return the colour as it was set, not the one scaled by opacity, which
        // would be 128 here. The check after the flag is flipped guards the same rule: blue stays
        // 50 in either mode.
        EXPECT_EQ(label->color().r, 255);
        label->setColor(ccc3(200, 100, 50));
        EXPECT_EQ(label->color().g, 100);
        label->setOpacityModifyRGB(!premultiplied);
        EXPECT_EQ(label->color().b, 50);
    }
    // The premultiplied one draws white at half opacity as (128, 128, 128).
    RefPtr<CCLabelAtlas> label = CCLabelAtlas::labelWithString<CCLabelAtlas>("0", "rgba.png", 16, 24, '0');
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(label->texture()->hasPremultipliedAlpha());   // images with alpha load premultiplied
    label->setOpacity(128);
    label->setColor(ccWHITE);
    EXPECT_EQ(label->color().r, 255);
    glDisableClientState(GL_COLOR_ARRAY);
    // Drawn: white cells (shade 10) scaled by 128/255.
    clear();
    label->draw();
    // Shade 10 * 128 / 255 is about 5, and the opaque alpha of 255 becomes 128. The tolerance of 2
    // absorbs rounding.
    const RGBA p = probe(8, 12);
    EXPECT_TRUE(near(p, {5, 5, 5, 128}, 2));
}

TEST_F(LabelAtlasTest, DrawingLeavesTheColourArrayOnAndTheStandingBlendFunction)
{
    charMap("rgba.png", 160, 24, 6);
    charMap("rgb.png", 160, 24, 2);
    for (const char* file : {"rgba.png", "rgb.png"}) {
        SCOPED_TRACE(file);
        RefPtr<CCLabelAtlas> label = CCLabelAtlas::labelWithString<CCLabelAtlas>("01", file, 16, 24, '0');
        ASSERT_NE(label, nullptr);
        // Sets the state that drawing has to hand back. The label from rgb.png blends with
        // GL_SRC_ALPHA, as the opacity test shows, so there the standing GL_ONE survives only if
        // draw() restores it.
        glEnableClientState(GL_COLOR_ARRAY);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        clear();
        label->draw();
        EXPECT_GT(probe(24, 12).a, 0);   // both characters drawn
        EXPECT_TRUE(glIsEnabled(GL_COLOR_ARRAY));
        GLint src = 0, dst = 0;
        glGetIntegerv(GL_BLEND_SRC, &src);
        glGetIntegerv(GL_BLEND_DST, &dst);
        EXPECT_EQ(src, GL_ONE);
        EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
        glDisableClientState(GL_COLOR_ARRAY);
    }
}

TEST_F(LabelAtlasTest, ImagesThatCannotHoldACellAreRefused)
{
    charMap("digits.png", 160, 24);
    struct Case {
        const char* what;
        const char* file;
        int w, h;
    };
    // In the first two cases integer division gives no cell at all: 160 / 200 per row, 24 / 40 per
    // column. A width of 0 would be a division by zero, so it has to be refused before the cells
    // are counted.
    const Case cases[] = {
        {"a cell wider than the image", "digits.png", 200, 24},
        {"a cell taller than the image", "digits.png", 16, 40},
        {"an empty cell", "digits.png", 0, 24},
        {"an image that is missing", "missing.png", 16, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CCLabelAtlas::labelWithString<CCLabelAtlas>("1", c.file, c.w, c.h, '0'), nullptr);
    }
    // Lets go of whatever the refused attempts left in the release pool before the fixture is torn
    // down.
    ReleasePool::drain();
}

TEST_F(LabelAtlasTest, ThePlainAtlasNodeLeavesTheCellsToSubclasses)
{
    charMap("digits.png", 160, 24);
    RefPtr<CCAtlasNode> node = CCAtlasNode::atlasWithTileFile<CCAtlasNode>("digits.png", 16, 24, 4);
    ASSERT_NE(node, nullptr);
    try {
        node->updateAtlasValues();
        // Reached only if the call returns normally; without it a missing exception would let the
        // test pass.
        ADD_FAILURE() << "no exception";
    } catch (const EngineException& e) {
        // Both strings are compared letter for letter, so the spelling is part of what is checked.
        EXPECT_EQ(e.name(), "CCAtlasNode:Abstract");
        EXPECT_EQ(e.reason(), "updateAtlasValue not overriden");
    }
}

} // namespace
