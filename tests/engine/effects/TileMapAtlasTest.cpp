// The tile-map atlas: a TGA map laid out as quads of one tile image.
#include "Assert.h"
#include "CCTileMapAtlas.h"
#include "EngineException.h"
#include "TGATestSupport.h"
#include "engine/platform/TextureTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using texturetest::RGBA;

namespace {

// Indexed by tile number modulo 4, so a probed colour tells which tile was drawn. Tile 0 is red,
// but a map cell with red 0 is empty, so the drawing test expects only entries 1 to 3.
const RGBA kTileColours[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};

// Each test writes its own tile image and map through these helpers, then loads both by the
// returned paths. The map is built from cell coordinates and the image from tile numbers, so
// expected positions and texture coordinates can be worked out by hand.
class TileMapAtlasTest : public texturetest::GLTextureTest {
protected:
    void SetUp() override
    {
        GLTextureTest::SetUp();
        // A fatal assertion returns only from the function it is in, so the base set-up can fail
        // and still come back here. Without this check the folder would be made on top of a failed
        // set-up.
        if (HasFatalFailure()) return;
        // A folder of this test's own: test processes run side by side.
        std::string pattern = testing::TempDir() + "tilemapatlas-XXXXXX";
        // mkdtemp replaces the six X characters in place, so the string must be writable and dir_
        // may be set only after the call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        host::setBundlePath(dir_);
    }

    // A 24-bit map, cell (x, y) from the bottom-left holding `cell(x, y)` as 0xRRGGBB.
    std::string writeMap(const std::string& name, int w, int h, const std::function<uint32_t(int, int)>& cell,
                         uint8_t bits = 24)
    {
        std::vector<std::vector<uint32_t>> rowsTopFirst(h, std::vector<uint32_t>(w));
        // Cells count rows from the bottom while the pixel rows are listed from the top, hence the
        // flip: with h = 2, cell row 0 goes to rowsTopFirst[1].
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) rowsTopFirst[h - 1 - y][x] = cell(x, y);
        tgatest::Header header;
        header.width = static_cast<int16_t>(w);
        header.height = static_cast<int16_t>(h);
        std::vector<uint8_t> body = tgatest::rawBGR(rowsTopFirst, false);
        // The raw body has three bytes per pixel. A 32-bit map needs a fourth, so an opaque alpha
        // is added after each triple to keep the body in step with the header's depth.
        if (bits == 32) {
            std::vector<uint8_t> wide;
            for (std::size_t i = 0; i < body.size(); i += 3) wide.insert(wide.end(), {body[i], body[i + 1], body[i + 2], 255});
            body = wide;
        }
        header.bitsPerPixel = bits;
        return write(name, tgatest::makeTGA(header, body));
    }

    // Tiles of 32 x 32 in solid colours, `across` x `down` of them.
    std::string writeTiles(const std::string& name, int across, int down)
    {
        const int w = across * 32, h = down * 32;
        std::vector<std::vector<uint8_t>> rows(h, std::vector<uint8_t>(w * 4));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Tiles are numbered along each row from the top left. In an image 4 across, x =
                // 40, y = 0 gives tile 1, green; from the fifth tile on the colours repeat.
                const RGBA& c = kTileColours[((y / 32) * across + x / 32) % 4];
                uint8_t* p = &rows[y][x * 4];
                p[0] = static_cast<uint8_t>(c.r);
                p[1] = static_cast<uint8_t>(c.g);
                p[2] = static_cast<uint8_t>(c.b);
                p[3] = 255;
            }
        return write(name, texturetest::makePNG(w, h, 6, 8, rows));
    }

    // Returns the text of the assertion that fn fails, or a marker that matches none of the
    // expected messages when it fails none. Exceptions of other types pass through and fail the
    // test.
    static std::string assertionMessage(const std::function<void()>& fn)
    {
        try {
            fn();
        } catch (const AssertionFailure& e) {
            return e.what();
        }
        return "(no assertion)";
    }
};

TEST_F(TileMapAtlasTest, NonEmptyCellsBecomeQuadsColumnByColumn)
{
    const std::string tiles = writeTiles("tiles.png", 4, 1);
    // Red 0, 5, 0, 7 at cells (0, 0), (1, 0), (0, 1), (1, 1).
    const std::string map = writeMap("map.tga", 2, 2, [](int x, int y) -> uint32_t {
        // Red alone is the tile number. Green and blue are non-zero in the filled cells so that
        // tileAt can be seen to return the whole colour.
        static const uint32_t reds[2][2] = {{0, 0}, {0x050102, 0x070304}};  // [x][y]
        return reds[x][y];
    });
    CCTileMapAtlas* atlas = CCTileMapAtlas::tileMapAtlasWithTileFile<CCTileMapAtlas>(tiles, map, 32, 32);
    ASSERT_NE(atlas, nullptr);
    // Only the two cells with non-zero red get quads, yet the content size spans the whole map: 2
    // cells of 32 each way, so 64 by 64.
    EXPECT_EQ(atlas->itemsToRender(), 2);
    EXPECT_EQ(atlas->textureAtlas()->totalQuads(), 2u);
    EXPECT_EQ(atlas->contentSize(), CGSizeMake(64, 64));
    const ccV3F_C4B_T2F_Quad* quads = atlas->textureAtlas()->quads();
    // Quad indices count filled cells only, so cell (1, 0) is quad 0 although empty cells come
    // before it.
    EXPECT_FLOAT_EQ(quads[0].bl.vertices.x, 32);  // cell (1, 0)
    EXPECT_FLOAT_EQ(quads[0].bl.vertices.y, 0);
    EXPECT_FLOAT_EQ(quads[1].bl.vertices.x, 32);  // cell (1, 1)
    EXPECT_FLOAT_EQ(quads[1].bl.vertices.y, 32);
    EXPECT_FLOAT_EQ(quads[1].tr.vertices.x, 64);
    EXPECT_FLOAT_EQ(quads[1].tr.vertices.y, 64);

    EXPECT_EQ(atlas->tileAt(ccg(1, 1)), ccc3(7, 3, 4));
    EXPECT_EQ(atlas->tileAt(ccg(0, 1)), ccc3(0, 0, 0));

    // An empty cell has no quad and stays empty; a filled one is rewritten.
    atlas->setTile(ccc3(9, 9, 9), ccg(0, 0));
    EXPECT_EQ(atlas->tileAt(ccg(0, 0)), ccc3(0, 0, 0));
    atlas->setTile(ccc3(2, 8, 9), ccg(1, 1));
    EXPECT_EQ(atlas->tileAt(ccg(1, 1)), ccc3(2, 8, 9));
    // The pointer was taken before setTile, so this also expects the quad to be rewritten in the
    // same storage. Red 2 gives u = 2 / 4.
    EXPECT_FLOAT_EQ(quads[1].tl.texCoords.u, 0.5f);  // tile 2 of 4 across
    EXPECT_FLOAT_EQ(quads[0].tl.texCoords.u, 0.25f);  // tile 5 mod 4 = 1: unchanged
}

TEST_F(TileMapAtlasTest, TileNumberPicksTheCellOfTheTileImage)
{
    const std::string tiles = writeTiles("big.png", 8, 8);  // 256 x 256
    // Red 9 with 8 tiles per row is column 9 mod 8 = 1, row 9 / 8 = 1. The tile starts at pixel 32
    // of 256, or 0.125, and ends at 64, or 0.25, with v growing downwards.
    const std::string map = writeMap("one.tga", 1, 1, [](int, int) { return 0x090000u; });
    CCTileMapAtlas* atlas = CCTileMapAtlas::tileMapAtlasWithTileFile<CCTileMapAtlas>(tiles, map, 32, 32);
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->itemsPerRow(), 8);
    const ccV3F_C4B_T2F_Quad& q = atlas->textureAtlas()->quads()[0];
    EXPECT_FLOAT_EQ(q.tl.texCoords.u, 0.125f);
    EXPECT_FLOAT_EQ(q.tl.texCoords.v, 0.125f);
    EXPECT_FLOAT_EQ(q.br.texCoords.u, 0.25f);
    EXPECT_FLOAT_EQ(q.br.texCoords.v, 0.25f);
}

TEST_F(TileMapAtlasTest, MisuseAndReleasedMapFailTheirAssertions)
{
    const std::string tiles = writeTiles("tiles.png", 4, 1);
    // Every cell is filled, so all four have quads, which the count after releaseMap relies on.
    const std::string map = writeMap("map.tga", 2, 2, [](int, int) { return 0x010000u; });
    CCTileMapAtlas* atlas = CCTileMapAtlas::tileMapAtlasWithTileFile<CCTileMapAtlas>(tiles, map, 32, 32);
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(assertionMessage([&] { atlas->tileAt(ccg(2, 0)); }), "Invalid position.x");
    EXPECT_EQ(assertionMessage([&] { atlas->tileAt(ccg(-1, 0)); }), "Invalid position.x");
    EXPECT_EQ(assertionMessage([&] { atlas->tileAt(ccg(0, -3)); }), "Invalid position.y");
    EXPECT_EQ(assertionMessage([&] { atlas->setTile(ccc3(1, 0, 0), ccg(0, 2)); }), "Invalid position.y");
    // Zero red marks an empty cell, so it is refused even when green and blue are set.
    EXPECT_EQ(assertionMessage([&] { atlas->setTile(ccc3(0, 1, 1), ccg(0, 0)); }), "R component must be non 0");

    // Releasing the map drops the cell data but keeps the quads already built. Reading or changing
    // a tile needs the cell data, so both then fail.
    atlas->releaseMap();
    EXPECT_EQ(atlas->tgaInfo(), nullptr);
    EXPECT_EQ(atlas->textureAtlas()->totalQuads(), 4u);
    EXPECT_EQ(assertionMessage([&] { atlas->tileAt(ccg(0, 0)); }), "tgaInfo must not be nil");
    EXPECT_EQ(assertionMessage([&] { atlas->setTile(ccc3(1, 0, 0), ccg(0, 0)); }), "tgaInfo must not be nil");
}

TEST_F(TileMapAtlasTest, MapsThatCannotBeUsed)
{
    const std::string tiles = writeTiles("tiles.png", 4, 1);
    // Joins the exception's name and reason so that one comparison checks both.
    auto loadError = [&](const std::string& map) -> std::string {
        try {
            CCTileMapAtlas::tileMapAtlasWithTileFile<CCTileMapAtlas>(tiles, map, 32, 32);
        } catch (const EngineException& e) {
            return e.name() + ": " + e.reason();
        }
        return "(no exception)";
    };
    const std::string want = "TileMapAtlasLoadTGA: TileMapAtas cannot load TGA file";
    EXPECT_EQ(loadError(host::joinPath(dir_, "none.tga")), want);
    EXPECT_EQ(loadError(writeMap("deep.tga", 2, 2, [](int, int) { return 0x010000u; }, 32)), want);
    // Four bytes are fewer than the 18 of a TGA header, so the load fails before any pixel is
    // reached.
    EXPECT_EQ(loadError(write("cut.tga", {0, 0, 2, 0})), want);
    EXPECT_EQ(assertionMessage([&] { CCTileMapAtlas::tileMapAtlasWithTileFile<CCTileMapAtlas>(tiles, "", 32, 32); }),
              "file must be non-nil");

    // Tiles wider than the tile image: no whole tile per row, no atlas.
    const std::string map = writeMap("map.tga", 2, 2, [](int, int) { return 0x010000u; });
    // The image is 128 wide, and 128 / 256 gives 0 tiles per row. This ends in a null result, not
    // an exception.
    EXPECT_EQ(CCTileMapAtlas::tileMapAtlasWithTileFile<CCTileMapAtlas>(tiles, map, 256, 32), nullptr);
}

TEST_F(TileMapAtlasTest, DrawsTheMapFromTheBottomLeft)
{
    const std::string tiles = writeTiles("tiles.png", 4, 1);
    // Row 0 (bottom): tiles 1, 2, 3, 0(empty); row 1: tile 3 everywhere but the last cell.
    const std::string map = writeMap("map.tga", 4, 2, [](int x, int y) -> uint32_t {
        // The shift puts the tile number in the red byte: x = 1 gives 0x020000, tile 2.
        if (y == 0) return x < 3 ? static_cast<uint32_t>(x + 1) << 16 : 0;
        return x < 3 ? 0x030000u : 0;
    });
    CCTileMapAtlas* atlas = CCTileMapAtlas::tileMapAtlasWithTileFile<CCTileMapAtlas>(tiles, map, 32, 32);
    ASSERT_NE(atlas, nullptr);
    // Nearest-pixel sampling keeps neighbouring tiles from blending into each other at their
    // edges.
    atlas->textureAtlas()->texture()->setAliasTexParameters();
    clear();
    atlas->visit();
    // Probes sit at cell centres, 32 * x + 16 and 32 * y + 16, so (48, 16) reads cell (1, 0),
    // which holds tile 2.
    EXPECT_TRUE(texturetest::near(probe(16, 16), kTileColours[1], 2));
    EXPECT_TRUE(texturetest::near(probe(48, 16), kTileColours[2], 2));
    EXPECT_TRUE(texturetest::near(probe(80, 16), kTileColours[3], 2));
    // An empty cell has no quad, so the cleared background shows through.
    EXPECT_TRUE(texturetest::near(probe(112, 16), RGBA{0, 0, 0, 0}));
    EXPECT_TRUE(texturetest::near(probe(16, 48), kTileColours[3], 2));
    EXPECT_TRUE(texturetest::near(probe(112, 48), RGBA{0, 0, 0, 0}));
}

}  // namespace
