// Tile maps built from TMX files: layers and their quads in cell order,
// cell positions of the three orientations, tiles read, changed and removed,
// and the pictures they draw.
#include "CCSprite.h"
#include "CCTMXLayer.h"
#include "CCTMXObjectGroup.h"
#include "CCTMXTiledMap.h"
#include "Assert.h"
#include "Log.h"
#include "TMXTestSupport.h"
#include "engine/platform/TextureTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace tmxtest;
using texturetest::RGBA;

namespace {

// The eight tiles of "tiles.png" (4 x 2 tiles of 32 x 32, margin 1, spacing 2).
const RGBA kPalette[8] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},   {255, 255, 0, 255},
                          {0, 255, 255, 255}, {255, 0, 255, 255}, {255, 128, 0, 255}, {128, 0, 255, 255}};
const RGBA kIsoPalette[2] = {{200, 40, 40, 255}, {40, 200, 40, 255}};

std::vector<uint8_t> tilesImage()
{
    const int w = 1 + 4 * 32 + 3 * 2 + 1, h = 1 + 2 * 32 + 2 + 1;
    std::vector<std::vector<uint8_t>> rows(h, std::vector<uint8_t>(w * 4, 128));
    for (int t = 0; t < 8; ++t) {
        const int x0 = 1 + (t % 4) * 34, y0 = 1 + (t / 4) * 34;
        for (int y = y0; y < y0 + 32; ++y)
            for (int x = x0; x < x0 + 32; ++x) {
                uint8_t* p = &rows[y][x * 4];
                p[0] = static_cast<uint8_t>(kPalette[t].r);
                p[1] = static_cast<uint8_t>(kPalette[t].g);
                p[2] = static_cast<uint8_t>(kPalette[t].b);
                p[3] = 255;
            }
    }
    return texturetest::makePNG(w, h, 6, 8, rows);
}

// Two 64 x 32 diamonds, transparent around them.
std::vector<uint8_t> isoImage()
{
    std::vector<std::vector<uint8_t>> rows(32, std::vector<uint8_t>(128 * 4, 0));
    for (int t = 0; t < 2; ++t)
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x) {
                if (std::abs(x - 31.5) / 32 + std::abs(y - 15.5) / 16 > 1) continue;
                uint8_t* p = &rows[y][(t * 64 + x) * 4];
                p[0] = static_cast<uint8_t>(kIsoPalette[t].r);
                p[1] = static_cast<uint8_t>(kIsoPalette[t].g);
                p[2] = static_cast<uint8_t>(kIsoPalette[t].b);
                p[3] = 255;
            }
    return texturetest::makePNG(128, 32, 6, 8, rows);
}

class TMXTiledMapTest : public texturetest::GLTextureTest {
protected:
    void SetUp() override
    {
        GLTextureTest::SetUp();
        if (HasFatalFailure()) return;
        // A folder of this test's own: test processes run side by side.
        dir_ = uniqueFolder("tmxgl");
        host::setBundlePath(dir_);
        const std::string maps = makeMapFolder("tmxmap");
        for (const char* name : kFixtureFiles) {
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(host::readFile(host::joinPath(maps, name), bytes));
            write(name, bytes);
        }
        write("tiles.png", tilesImage());
        write("iso.png", isoImage());
    }

    CCTMXTiledMap* load(const std::string& name) { return CCTMXTiledMap::tiledMapWithTMXFile<CCTMXTiledMap>(host::joinPath(dir_, name)); }

    CCTMXTiledMap* loadText(const std::string& text)
    {
        const std::string path = host::joinPath(dir_, "inline" + std::to_string(counter_++) + ".tmx");
        EXPECT_TRUE(host::writeFileAtomically(path, text));
        return CCTMXTiledMap::tiledMapWithTMXFile<CCTMXTiledMap>(path);
    }

    static CGPoint cell(int x, int y) { return CGPointMake(static_cast<float>(x), static_cast<float>(y)); }

    // Every invariant of a layer's atlas: quad i shows cell index[i]
    // (placed at that cell, cut from its tile), the index is ascending and
    // names exactly the non-empty cells, and every tile sprite is tagged
    // with its cell and holds that cell's quad.
    static ::testing::AssertionResult atlasConsistent(CCTMXLayer* layer)
    {
        for (Object* object : *layer->descendants()) static_cast<CCSprite*>(object)->updateTransform();
        const std::vector<uint32_t> index = layer->atlasIndexArray();
        const int w = static_cast<int>(layer->layerSize().width), h = static_cast<int>(layer->layerSize().height);
        std::vector<uint32_t> filled;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (layer->tileGIDAt(cell(x, y)) != 0) filled.push_back(static_cast<uint32_t>(x + y * w));
        if (index != filled) return ::testing::AssertionFailure() << "index array is not the filled cells in order";
        CCTextureAtlas* atlas = layer->textureAtlas();
        if (atlas->totalQuads() != index.size())
            return ::testing::AssertionFailure() << atlas->totalQuads() << " quads for " << index.size() << " cells";
        CCTexture2D* texture = layer->texture();
        for (std::size_t i = 0; i < index.size(); ++i) {
            const CGPoint pos = cell(static_cast<int>(index[i] % w), static_cast<int>(index[i] / w));
            const ccV3F_C4B_T2F_Quad& q = atlas->quads()[i];
            const CGPoint at = layer->positionAt(pos);
            if (std::fabs(q.bl.vertices.x - at.x) > 1e-3f || std::fabs(q.bl.vertices.y - at.y) > 1e-3f)
                return ::testing::AssertionFailure() << "quad " << i << " is not at cell " << index[i];
            const CGRect rect = layer->tileset()->rectForGID(layer->tileGIDAt(pos));
            if (std::fabs(q.tl.texCoords.u - rect.origin.x / texture->pixelsWide()) > 1e-5f ||
                std::fabs(q.tl.texCoords.v - rect.origin.y / texture->pixelsHigh()) > 1e-5f)
                return ::testing::AssertionFailure() << "quad " << i << " does not show the tile of cell " << index[i];
        }
        for (Object* object : *layer->children()) {
            auto* sprite = static_cast<CCSprite*>(object);
            const auto it = std::find(index.begin(), index.end(), static_cast<uint32_t>(sprite->tag()));
            if (it == index.end() || sprite->atlasIndex() != static_cast<uint32_t>(it - index.begin()))
                return ::testing::AssertionFailure() << "tile sprite of cell " << sprite->tag() << " has atlas index "
                                                     << sprite->atlasIndex();
        }
        return ::testing::AssertionSuccess();
    }

    // The drawn map's pixel at a point of the map (in pixels of the map at
    // the given scale, from its lower-left corner).
    RGBA drawnAt(float x, float y, float scale)
    {
        return probe(static_cast<int>(std::floor(x * scale)), static_cast<int>(std::floor(y * scale)));
    }

    void draw(CCNode* map, float scale)
    {
        clear();
        map->setScale(scale);
        map->visit();
    }

    int counter_ = 0;
};

std::string assertionMessage(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const AssertionFailure& e) {
        return e.what();
    }
    return "(no assertion)";
}

TEST_F(TMXTiledMapTest, BuildsVisibleLayersWithTheFileRecords)
{
    CCTMXTiledMap* map = load("ortho.tmx");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->mapSize(), CGSizeMake(10, 10));
    EXPECT_EQ(map->tileSize(), CGSizeMake(32, 32));
    EXPECT_EQ(map->mapOrientation(), CCTMXOrientationOrtho);

    // The invisible layer takes no z or tag.
    ASSERT_EQ(map->children()->count(), 2u);
    CCTMXLayer* ground = map->layerNamed("ground");
    CCTMXLayer* deco = map->layerNamed("deco");
    ASSERT_TRUE(ground && deco);
    EXPECT_EQ(map->layerNamed("hidden"), nullptr);
    EXPECT_EQ(ground->zOrder(), 0);
    EXPECT_EQ(ground->tag(), 0);
    EXPECT_EQ(deco->zOrder(), 1);
    EXPECT_EQ(deco->tag(), 1);
    EXPECT_EQ(map->contentSize(), CGSizeMake(320, 320));

    EXPECT_EQ(ground->propertyNamed("solid")->stringValue(), "yes");
    EXPECT_EQ(ground->textureAtlas()->totalQuads(), 100u);
    EXPECT_EQ(ground->tileset()->imageSize(), CGSizeMake(136, 68));
    EXPECT_EQ(ground->minGID(), 1u);
    EXPECT_EQ(ground->maxGID(), 8u);
    EXPECT_EQ(deco->positionInPixels(), CGPointMake(64, -32));  // offset (2, 1) tiles
    EXPECT_TRUE(atlasConsistent(ground));
    EXPECT_TRUE(atlasConsistent(deco));

    EXPECT_EQ(map->propertyNamed("title")->stringValue(), "ortho test");
    EXPECT_EQ(map->propertyNamed("none"), nullptr);
    ASSERT_NE(map->propertiesForGID(5), nullptr);
    EXPECT_EQ(map->propertiesForGID(5)->stringForKey("kind"), "water");
    EXPECT_EQ(map->propertiesForGID(4), nullptr);
    ASSERT_NE(map->objectGroupNamed("spawns"), nullptr);
    EXPECT_EQ(map->groupNamed("spawns"), map->objectGroupNamed("spawns"));
    EXPECT_EQ(map->objectGroupNamed("spawns")->objectNamed("start")->intForKey("y"), 304);
    EXPECT_EQ(map->objectGroupNamed("none"), nullptr);
}

TEST_F(TMXTiledMapTest, ContentSizeIsTheLargestLayersAndEmptyLayersDrawNothing)
{
    std::vector<uint32_t> big(4 * 3, 1), empty(2 * 2, 0);
    CCTMXTiledMap* map = loadText(mapText(base64Layer("small", 2, 2, {1, 0, 0, 1}) + gzipLayer("wide", 4, 3, big, "x=\"3\"") +
                                          base64Layer("empty", 2, 2, empty)));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->contentSize(), CGSizeMake(128, 96));

    CCTMXLayer* emptyLayer = map->layerNamed("empty");
    ASSERT_NE(emptyLayer, nullptr);
    EXPECT_EQ(emptyLayer->tileset(), nullptr);
    EXPECT_EQ(emptyLayer->texture(), nullptr);
    EXPECT_EQ(emptyLayer->textureAtlas()->totalQuads(), 0u);
    EXPECT_EQ(emptyLayer->tileAt(cell(1, 1)), nullptr);
    emptyLayer->visit();  // nothing to draw, nothing drawn

    // A 10 x 10 layer starts with room for 36 quads.
    std::vector<uint32_t> sparse(100, 0);
    sparse[0] = sparse[55] = sparse[99] = 1;
    CCTMXTiledMap* tenByTen = loadText(mapText(base64Layer("a", 10, 10, sparse), "orthogonal", 10, 10));
    ASSERT_NE(tenByTen, nullptr);
    CCTMXLayer* a = tenByTen->layerNamed("a");
    EXPECT_EQ(a->textureAtlas()->capacity(), 36u);
    EXPECT_EQ(a->atlasIndexArray(), (std::vector<uint32_t>{0, 55, 99}));
}

TEST_F(TMXTiledMapTest, CellPositionsOfTheThreeOrientations)
{
    struct Case {
        const char* file;
        const char* layer;
        CGPoint cell;
        CGPoint position;
    };
    const Case cases[] = {
        {"ortho.tmx", "ground", {0, 0}, {0, 288}},  {"ortho.tmx", "ground", {3, 9}, {96, 0}},
        {"ortho.tmx", "ground", {9, 0}, {288, 288}}, {"iso.tmx", "floor", {0, 0}, {288, 288}},
        {"iso.tmx", "floor", {9, 9}, {288, 0}},     {"iso.tmx", "floor", {9, 0}, {576, 144}},
        {"iso.tmx", "floor", {0, 9}, {0, 144}},     {"hex.tmx", "cells", {1, 0}, {24, 272}},
        {"hex.tmx", "cells", {2, 0}, {48, 288}},    {"hex.tmx", "cells", {3, 9}, {72, -16}},
    };
    for (const Case& c : cases) {
        CCTMXTiledMap* map = load(c.file);
        ASSERT_NE(map, nullptr) << c.file;
        CCTMXLayer* layer = map->layerNamed(c.layer);
        ASSERT_NE(layer, nullptr) << c.file;
        EXPECT_EQ(layer->positionAt(c.cell), c.position) << c.file << " (" << c.cell.x << ", " << c.cell.y << ")";
        // The tile sprite of the cell stands there too.
        EXPECT_EQ(layer->tileAt(c.cell)->positionInPixels(), c.position) << c.file;
    }

    // Layer offsets in tiles become pixels by orientation.
    std::vector<uint32_t> ones(4, 1);
    CCTMXTiledMap* iso = loadText(mapText(base64Layer("a", 2, 2, ones, "x=\"2\" y=\"1\""), "isometric", 2, 2, 64, 32));
    ASSERT_NE(iso, nullptr);
    EXPECT_EQ(iso->layerNamed("a")->positionInPixels(), CGPointMake(32, -48));
    LogCapture log;
    EXPECT_EQ(loadText(mapText(base64Layer("a", 2, 2, ones, "x=\"1\""), "hexagonal")), nullptr);
    EXPECT_TRUE(log.contains("offset for hexagonal map not implemented yet (layer \"a\")"));
}

TEST_F(TMXTiledMapTest, VertexZFromLayerProperties)
{
    auto withZ = [](const std::string& value) {
        return "<properties><property name=\"cc_vertexz\" value=\"" + value +
               "\"/><property name=\"cc_alpha_func\" value=\"0.5\"/></properties>";
    };
    auto layerWith = [](const std::string& props) {
        std::vector<uint32_t> ones(100, 1);
        return "<layer name=\"a\" width=\"10\" height=\"10\">" + props + "<data encoding=\"base64\">" +
               base64(gidBytes(ones)) + "</data></layer>";
    };
    CCTMXTiledMap* ortho = loadText(mapText(layerWith(withZ("automatic")), "orthogonal", 10, 10));
    ASSERT_NE(ortho, nullptr);
    CCTMXLayer* a = ortho->layerNamed("a");
    EXPECT_TRUE(a->useAutomaticVertexZ());
    EXPECT_FLOAT_EQ(a->alphaFuncValue(), 0.5f);
    EXPECT_EQ(a->vertexZForPos(cell(3, 0)), -10);
    EXPECT_EQ(a->vertexZForPos(cell(3, 9)), -1);
    EXPECT_FLOAT_EQ(a->tileAt(cell(3, 9))->vertexZ(), -1);
    EXPECT_FLOAT_EQ(a->textureAtlas()->quads()[0].bl.vertices.z, -10);

    CCTMXTiledMap* iso = loadText(mapText(layerWith(withZ("automatic")), "isometric", 10, 10, 64, 32));
    ASSERT_NE(iso, nullptr);
    EXPECT_EQ(iso->layerNamed("a")->vertexZForPos(cell(0, 0)), -20);
    EXPECT_EQ(iso->layerNamed("a")->vertexZForPos(cell(9, 9)), -2);

    CCTMXTiledMap* fixed = loadText(mapText(layerWith(withZ("-5")), "orthogonal", 10, 10));
    ASSERT_NE(fixed, nullptr);
    EXPECT_FALSE(fixed->layerNamed("a")->useAutomaticVertexZ());
    EXPECT_EQ(fixed->layerNamed("a")->vertexZForPos(cell(7, 7)), -5);
    EXPECT_FLOAT_EQ(fixed->layerNamed("a")->textureAtlas()->quads()[99].tr.vertices.z, -5);

    LogCapture log;
    EXPECT_EQ(loadText(mapText(layerWith(withZ("automatic")), "hexagonal", 10, 10)), nullptr);
    EXPECT_TRUE(log.contains("TMX Hexa zOrder not supported"));
}

TEST_F(TMXTiledMapTest, SetTileGIDChangesInsertsAndRemovesInCellOrder)
{
    std::vector<uint32_t> gids = {3, 0, 0, 4, 0, 0, 5, 0, 0};
    CCTMXTiledMap* map = loadText(mapText(base64Layer("a", 3, 3, gids), "orthogonal", 3, 3, 32, 32, 3));
    ASSERT_NE(map, nullptr);
    CCTMXLayer* layer = map->layerNamed("a");
    EXPECT_EQ(layer->atlasIndexArray(), (std::vector<uint32_t>{0, 3, 6}));

    // The same GID changes nothing.
    layer->setTileGID(4, cell(0, 1));
    EXPECT_EQ(layer->atlasIndexArray(), (std::vector<uint32_t>{0, 3, 6}));
    // On an empty cell: a quad between its neighbours in cell order.
    layer->setTileGID(7, cell(1, 1));
    EXPECT_EQ(layer->atlasIndexArray(), (std::vector<uint32_t>{0, 3, 4, 6}));
    EXPECT_EQ(layer->tileGIDAt(cell(1, 1)), 7u);
    EXPECT_TRUE(atlasConsistent(layer));
    // Changing a tile without a sprite rewrites its quad in place.
    layer->setTileGID(8, cell(0, 2));
    EXPECT_EQ(layer->tileGIDAt(cell(0, 2)), 8u);
    EXPECT_TRUE(atlasConsistent(layer));
    // 0 empties the cell.
    layer->setTileGID(0, cell(0, 0));
    EXPECT_EQ(layer->atlasIndexArray(), (std::vector<uint32_t>{3, 4, 6}));
    EXPECT_TRUE(atlasConsistent(layer));
    // Below the tile set's first GID.
    EXPECT_EQ(assertionMessage([&] { layer->setTileGID(2, cell(1, 0)); }), "TMXLayer: invalid gid");
    EXPECT_EQ(layer->tileGIDAt(cell(1, 0)), 0u);
}

TEST_F(TMXTiledMapTest, TileSpritesAreMadeOnceAndFollowTheirCell)
{
    CCTMXTiledMap* map = load("ortho.tmx");
    ASSERT_NE(map, nullptr);
    CCTMXLayer* deco = map->layerNamed("deco");
    EXPECT_EQ(deco->tileAt(cell(1, 0)), nullptr);  // empty cell

    CCSprite* sprite = deco->tileAt(cell(0, 0));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(deco->tileAt(cell(0, 0)), sprite);
    EXPECT_EQ(sprite->tag(), 0);
    EXPECT_EQ(sprite->parent(), deco);
    EXPECT_EQ(sprite->opacity(), 255);
    EXPECT_EQ(sprite->anchorPoint(), CGPointZero);
    EXPECT_EQ(sprite->textureRect(), CGRectMake(35, 1, 32, 32));  // GID 2

    deco->setTileGID(4, cell(0, 0));
    EXPECT_EQ(deco->tileAt(cell(0, 0)), sprite);
    EXPECT_EQ(sprite->textureRect(), CGRectMake(103, 1, 32, 32));
    EXPECT_TRUE(atlasConsistent(deco));

    // Moving the sprite moves the cell's quad.
    sprite->setPositionInPixels(CGPointMake(5, 7));
    sprite->updateTransform();
    EXPECT_FLOAT_EQ(deco->textureAtlas()->quads()[0].bl.vertices.x, 5);

    // Emptying the cell takes the sprite away with its quad.
    const unsigned quads = deco->textureAtlas()->totalQuads();
    deco->removeTileAt(cell(0, 0));
    EXPECT_EQ(deco->getChildByTag(0), nullptr);
    EXPECT_EQ(deco->textureAtlas()->totalQuads(), quads - 1);
    EXPECT_TRUE(atlasConsistent(deco));
}

// Removing all of a layer's children takes the tile sprites away as
// removeChild does, one cell each, and leaves the other cells' quads: the
// batch node's own version would empty the atlas under the cell index, and
// the next change would write past the quads there are.
TEST_F(TMXTiledMapTest, RemovingAllTileSpritesEmptiesOnlyTheirCells)
{
    std::vector<uint32_t> gids = {3, 0, 0, 4, 0, 0, 5, 0, 6};
    CCTMXTiledMap* map = loadText(mapText(base64Layer("a", 3, 3, gids), "orthogonal", 3, 3, 32, 32, 3));
    ASSERT_NE(map, nullptr);
    CCTMXLayer* layer = map->layerNamed("a");
    ASSERT_NE(layer->tileAt(cell(0, 1)), nullptr);
    ASSERT_NE(layer->tileAt(cell(2, 2)), nullptr);

    layer->removeAllChildrenWithCleanup(true);
    EXPECT_EQ(layer->children()->count(), 0u);
    EXPECT_EQ(layer->descendants()->count(), 0u);
    EXPECT_EQ(layer->atlasIndexArray(), (std::vector<uint32_t>{0, 6}));
    EXPECT_TRUE(atlasConsistent(layer));

    // Later changes find the quads where the index says they are.
    layer->setTileGID(7, cell(2, 1));
    layer->setTileGID(8, cell(0, 2));
    layer->removeTileAt(cell(0, 0));
    EXPECT_EQ(layer->atlasIndexArray(), (std::vector<uint32_t>{5, 6}));
    EXPECT_TRUE(atlasConsistent(layer));
}

TEST_F(TMXTiledMapTest, AtlasStaysInCellOrderThroughARandomRun)
{
    CCTMXTiledMap* map = load("ortho.tmx");
    ASSERT_NE(map, nullptr);
    CCTMXLayer* layer = map->layerNamed("deco");
    std::mt19937 rng(20240518);
    std::uniform_int_distribution<int> coord(0, 9), op(0, 5), gid(0, 8);
    for (int step = 0; step < 600; ++step) {
        const CGPoint pos = cell(coord(rng), coord(rng));
        switch (op(rng)) {
        case 0:
        case 1: layer->setTileGID(static_cast<uint32_t>(gid(rng)), pos); break;
        case 2: layer->removeTileAt(pos); break;
        case 3:
        case 4: layer->tileAt(pos); break;
        case 5:
            if (CCSprite* sprite = layer->tileAt(pos)) layer->removeChild(sprite, true);
            break;
        }
        ASSERT_TRUE(atlasConsistent(layer)) << "after step " << step;
    }
}

TEST_F(TMXTiledMapTest, MisuseFailsItsAssertions)
{
    CCTMXTiledMap* map = load("ortho.tmx");
    ASSERT_NE(map, nullptr);
    CCTMXLayer* layer = map->layerNamed("ground");
    EXPECT_EQ(assertionMessage([&] { layer->tileGIDAt(cell(10, 0)); }), "TMXLayer: invalid position");
    EXPECT_EQ(assertionMessage([&] { layer->tileAt(cell(0, -1)); }), "TMXLayer: invalid position");
    EXPECT_EQ(assertionMessage([&] { layer->setTileGID(1, cell(3, 10)); }), "TMXLayer: invalid position");
    EXPECT_EQ(assertionMessage([&] { layer->addChild(CCSprite::spriteWithFile<CCSprite>(host::joinPath(dir_, "tiles.png")), 0, 0); }),
              "addChild: is not supported on CCTMXLayer. Instead use setTileGID:at:/tileAt:");
    EXPECT_EQ(assertionMessage([&] { layer->removeChild(CCSprite::spriteWithFile<CCSprite>(host::joinPath(dir_, "tiles.png")), true); }),
              "Tile does not belong to TMXLayer");
    EXPECT_EQ(assertionMessage([] { CCTMXTiledMap::tiledMapWithTMXFile<CCTMXTiledMap>(""); }),
              "TMXTiledMap: tmx file should not bi nil");

    const unsigned quads = layer->textureAtlas()->totalQuads();
    layer->releaseMap();
    EXPECT_EQ(layer->tiles(), nullptr);
    EXPECT_EQ(layer->textureAtlas()->totalQuads(), quads);  // still drawn
    for (const auto& call : std::vector<std::function<void()>>{[&] { layer->tileGIDAt(cell(1, 1)); },
                                                               [&] { layer->tileAt(cell(1, 1)); },
                                                               [&] { layer->setTileGID(2, cell(1, 1)); },
                                                               [&] { layer->removeTileAt(cell(1, 1)); }})
        EXPECT_EQ(assertionMessage(call), "TMXLayer: the tiles map has been released");
}

// A tile sprite's quad is the cell's: a sprite added under it would put a
// quad into the atlas that the cell index does not know about, and
// re-ordering a tile would take it out (emptying its cell) and fail to put
// it back. Both are refused before anything changes.
TEST_F(TMXTiledMapTest, TileSpritesTakeNoChildrenAndKeepTheirPlace)
{
    std::vector<uint32_t> gids = {3, 0, 0, 4, 0, 0, 5, 0, 6};
    CCTMXTiledMap* map = loadText(mapText(base64Layer("a", 3, 3, gids), "orthogonal", 3, 3, 32, 32, 3));
    ASSERT_NE(map, nullptr);
    CCTMXLayer* layer = map->layerNamed("a");
    CCSprite* tile = layer->tileAt(cell(0, 1));
    ASSERT_NE(tile, nullptr);
    ASSERT_NE(layer->tileAt(cell(2, 2)), nullptr);
    const std::vector<uint32_t> index = layer->atlasIndexArray();
    const unsigned quads = layer->textureAtlas()->totalQuads();

    const std::string refused = "addChild: is not supported on CCTMXLayer. Instead use setTileGID:at:/tileAt:";
    for (int z : {-1, 0, 1}) {
        SCOPED_TRACE(z);
        CCSprite* child = CCSprite::spriteWithTexture<CCSprite>(layer->texture(), CGRectMake(1, 1, 32, 32));
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(assertionMessage([&] { tile->addChild(child, z, 5); }), refused);
        EXPECT_EQ(child->parent(), nullptr);
        EXPECT_TRUE(tile->children() == nullptr || tile->children()->count() == 0);
        EXPECT_EQ(layer->descendants()->count(), 2u);
        EXPECT_EQ(layer->textureAtlas()->totalQuads(), quads);
        EXPECT_EQ(layer->atlasIndexArray(), index);
        EXPECT_TRUE(atlasConsistent(layer));
    }

    // Its own z order changes nothing; another one is refused and the tile stays.
    layer->reorderChild(tile, tile->zOrder());
    EXPECT_EQ(assertionMessage([&] { layer->reorderChild(tile, 0); }),
              "reorderChild: is not supported on CCTMXLayer. Instead use setTileGID:at:/tileAt:");
    EXPECT_EQ(tile->parent(), layer);
    EXPECT_EQ(layer->tileAt(cell(0, 1)), tile);
    EXPECT_EQ(layer->tileGIDAt(cell(0, 1)), 4u);
    EXPECT_EQ(layer->atlasIndexArray(), index);
    EXPECT_EQ(layer->textureAtlas()->totalQuads(), quads);
    EXPECT_TRUE(atlasConsistent(layer));

    // The layer goes on working.
    layer->setTileGID(7, cell(1, 1));
    layer->removeTileAt(cell(0, 1));
    EXPECT_EQ(layer->atlasIndexArray(), (std::vector<uint32_t>{0, 4, 6, 8}));
    EXPECT_TRUE(atlasConsistent(layer));
}

TEST_F(TMXTiledMapTest, RefusedMaps)
{
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    const std::string second = "<tileset name=\"u\" firstgid=\"5\" tilewidth=\"32\" tileheight=\"32\">"
                                "<image source=\"tiles.png\"/></tileset>";
    const std::vector<Case> cases = {
        {"no tile set", "<map width=\"2\" height=\"2\" tilewidth=\"32\" tileheight=\"32\">" +
                            base64Layer("a", 2, 2, {0, 0, 0, 0}) + "</map>",
         "TMXTiledMap: Map not found. Please check the filename."},
        {"two tile sets in one layer", mapText(second + base64Layer("a", 2, 2, {1, 5, 0, 0})),
         "TMX: Only 1 tilset per layer is supported (layer \"a\")"},
        {"tile-set image that does not load",
         "<map width=\"2\" height=\"2\" tilewidth=\"32\" tileheight=\"32\"><tileset name=\"t\" firstgid=\"1\">"
         "<image source=\"none.png\"/></tileset>" + base64Layer("a", 2, 2, {1, 0, 0, 0}) + "</map>",
         "cannot be loaded"},
        {"broken file", "<map>", "Error parsing file: "},
        // Nothing would draw these cells, and every later cell query would fail.
        {"GIDs below every tile set's first GID", mapText(base64Layer("a", 2, 2, {1, 4, 0, 2}), "orthogonal", 2, 2, 32, 32, 5),
         "layer \"a\": its GIDs lie below every tile set's first GID"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(loadText(c.text), nullptr) << c.what;
        bool found = false;
        for (const std::string& line : log.lines()) found = found || line.find(c.message) != std::string::npos;
        EXPECT_TRUE(found) << c.what << ": " << (log.lines().empty() ? "(nothing logged)" : log.lines().back());
    }
}

// Headless pictures of the three orientations, probed at cell centres.
TEST_F(TMXTiledMapTest, DrawsOrthogonalMap)
{
    CCTMXTiledMap* map = load("ortho.tmx");
    ASSERT_NE(map, nullptr);
    const float scale = 0.4f;
    draw(map, scale);
    for (int gy = 0; gy < 10; ++gy) {
        for (int gx = 0; gx < 10; ++gx) {
            // The deco layer, moved 2 cells right and 1 down, covers the ground.
            const int cx = gx - 2, cy = gy - 1;
            const bool covered = cx >= 0 && cy >= 0 && (cx * 3 + cy) % 7 == 0;
            const RGBA want = covered ? kPalette[1] : kPalette[(gx + gy) % 8];
            EXPECT_TRUE(texturetest::near(drawnAt(gx * 32 + 16.f, (9 - gy) * 32 + 16.f, scale), want, 2))
                << "cell " << gx << "," << gy;
        }
    }

    // A changed tile shows at the next draw; a removed one shows what lies below.
    CCTMXLayer* ground = map->layerNamed("ground");
    ground->setTileGID(8, cell(0, 0));
    map->layerNamed("deco")->removeTileAt(cell(0, 0));  // covered ground cell (2, 1)
    draw(map, scale);
    EXPECT_TRUE(texturetest::near(drawnAt(16, 9 * 32 + 16, scale), kPalette[7], 2));
    EXPECT_TRUE(texturetest::near(drawnAt(2 * 32 + 16, 8 * 32 + 16, scale), kPalette[3], 2));
}

// The map as the editor writes it: the external tile set's first GID stands
// on the map's element. Each cell shows its own tile, none one tile off.
TEST_F(TMXTiledMapTest, DrawsEditorMapWithAnExternalTileSet)
{
    CCTMXTiledMap* map = load("editor.tmx");
    ASSERT_NE(map, nullptr);
    CCTMXLayer* ground = map->layerNamed("ground");
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(ground->tileset()->firstGid(), 1u);
    const float scale = 0.5f;
    draw(map, scale);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_TRUE(texturetest::near(drawnAt(x * 32 + 16.f, (1 - y) * 32 + 16.f, scale), kPalette[x + 4 * y], 2))
                << "cell " << x << "," << y;
    EXPECT_EQ(ground->tileAt(cell(0, 0))->textureRect(), CGRectMake(1, 1, 32, 32));
    ASSERT_NE(map->propertiesForGID(3), nullptr);
    EXPECT_EQ(map->propertiesForGID(3)->stringForKey("kind"), "sand");
}

// Flipped cells draw their tile unflipped (not a hole, not another tile).
TEST_F(TMXTiledMapTest, FlippedTilesDrawUnflipped)
{
    CCTMXTiledMap* map = loadText(
        mapText(base64Layer("a", 3, 1, {0x80000002u, 0x40000003u, 0xE0000008u}), "orthogonal", 3, 1));
    ASSERT_NE(map, nullptr);
    CCTMXLayer* layer = map->layerNamed("a");
    EXPECT_EQ(layer->tileGIDAt(cell(2, 0)), 8u);
    EXPECT_EQ(layer->maxGID(), 8u);
    const float scale = 0.5f;
    draw(map, scale);
    const int tiles[] = {1, 2, 7};
    for (int x = 0; x < 3; ++x)
        EXPECT_TRUE(texturetest::near(drawnAt(x * 32 + 16.f, 16.f, scale), kPalette[tiles[x]], 2)) << "cell " << x;
    EXPECT_TRUE(atlasConsistent(layer));
}

TEST_F(TMXTiledMapTest, DrawsIsometricMap)
{
    CCTMXTiledMap* map = load("iso.tmx");
    ASSERT_NE(map, nullptr);
    const float scale = 0.2f;
    draw(map, scale);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const CGPoint at = map->layerNamed("floor")->positionAt(cell(x, y));
            EXPECT_TRUE(texturetest::near(drawnAt(at.x + 32, at.y + 16, scale), kIsoPalette[(x + y) % 2], 2))
                << "cell " << x << "," << y;
        }
    // Outside the diamond of the map: nothing drawn.
    EXPECT_TRUE(texturetest::near(drawnAt(8, 8, scale), RGBA{0, 0, 0, 0}));
}

TEST_F(TMXTiledMapTest, DrawsHexagonalMap)
{
    CCTMXTiledMap* map = load("hex.tmx");
    ASSERT_NE(map, nullptr);
    const float scale = 0.4f;
    draw(map, scale);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 10; ++x) {
            const float bottom = (9 - y) * 32.f - (x % 2 ? 16.f : 0.f);
            EXPECT_TRUE(texturetest::near(drawnAt(x * 24 + 16.f, bottom + 16, scale), kPalette[(x + 2 * y) % 8], 2))
                << "cell " << x << "," << y;
        }
}

}  // namespace
