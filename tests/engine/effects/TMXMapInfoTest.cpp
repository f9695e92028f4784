// The TMX reader: what each element and attribute becomes, tile rectangles,
// and the files it refuses (outside input: none may stop the program, read
// out of bounds or reach outside the map's folder).
#include "CCTMXMapInfo.h"
#include "CCTMXObjectGroup.h"
#include "HostFiles.h"
#include "Log.h"
#include "ReleasePool.h"
#include "TMXTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tmxtest;

namespace {

class TMXMapInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = makeMapFolder("tmxinfo");
        // Images are found beside the map (the reader does not open them).
        writeText(dir_, "tiles.png", "");
        writeText(dir_, "iso.png", "");
    }
    void TearDown() override { ReleasePool::drain(); }

    CCTMXMapInfo* read(const std::string& name) { return CCTMXMapInfo::formatWithTMXFile<CCTMXMapInfo>(host::joinPath(dir_, name)); }

    static CCTMXLayerInfo* layerAt(CCTMXMapInfo* info, unsigned i)
    {
        return static_cast<CCTMXLayerInfo*>(info->layers()->objectAtIndex(i));
    }
    static CCTMXTilesetInfo* tilesetAt(CCTMXMapInfo* info, unsigned i)
    {
        return static_cast<CCTMXTilesetInfo*>(info->tilesets()->objectAtIndex(i));
    }

    std::string dir_;
};

TEST_F(TMXMapInfoTest, OrthogonalMapAttributes)
{
    CCTMXMapInfo* info = read("ortho.tmx");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->orientation(), CCTMXOrientationOrtho);
    EXPECT_EQ(info->mapSize(), CGSizeMake(10, 10));
    EXPECT_EQ(info->tileSize(), CGSizeMake(32, 32));
    EXPECT_EQ(info->properties()->stringForKey("title"), "ortho test");

    ASSERT_EQ(info->tilesets()->count(), 1u);
    CCTMXTilesetInfo* ts = tilesetAt(info, 0);
    EXPECT_EQ(ts->name(), "ground");
    EXPECT_EQ(ts->firstGid(), 1u);
    EXPECT_EQ(ts->spacing(), 2u);
    EXPECT_EQ(ts->margin(), 1u);
    EXPECT_EQ(ts->tileSize(), CGSizeMake(32, 32));
    EXPECT_EQ(ts->sourceImage(), host::joinPath(dir_, "tiles.png"));

    // Tile id 4 of a tile set starting at GID 1: GID 5.
    ASSERT_EQ(info->tileProperties().size(), 1u);
    ASSERT_TRUE(info->tileProperties().count(5));
    EXPECT_EQ(info->tileProperties().at(5)->stringForKey("kind"), "water");

    ASSERT_EQ(info->layers()->count(), 3u);
    CCTMXLayerInfo* ground = layerAt(info, 0);
    EXPECT_EQ(ground->name(), "ground");
    EXPECT_EQ(ground->layerSize(), CGSizeMake(10, 10));
    EXPECT_TRUE(ground->visible());
    EXPECT_EQ(ground->opacity(), 255);
    EXPECT_EQ(ground->offset(), CGPointZero);
    EXPECT_EQ(ground->properties()->stringForKey("solid"), "yes");
    EXPECT_EQ(ground->properties()->count(), 1u);
    EXPECT_TRUE(ground->ownTiles());
    ASSERT_NE(ground->tiles(), nullptr);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_EQ(ground->tiles()[x + y * 10], 1u + (x + y) % 8) << x << "," << y;

    CCTMXLayerInfo* hidden = layerAt(info, 1);
    EXPECT_FALSE(hidden->visible());
    EXPECT_EQ(hidden->opacity(), 127);  // 0.5 x 255, truncated
    EXPECT_EQ(hidden->properties()->count(), 0u);  // the previous layer's do not leak
    ASSERT_NE(hidden->tiles(), nullptr);
    EXPECT_EQ(hidden->tiles()[99], 1u);

    CCTMXLayerInfo* deco = layerAt(info, 2);
    EXPECT_EQ(deco->offset(), CGPointMake(2, 1));
    ASSERT_NE(deco->tiles(), nullptr);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_EQ(deco->tiles()[x + y * 10], (x * 3 + y) % 7 == 0 ? 2u : 0u);

    ASSERT_EQ(info->objectGroups()->count(), 1u);
    auto* group = static_cast<CCTMXObjectGroup*>(info->objectGroups()->objectAtIndex(0));
    EXPECT_EQ(group->groupName(), "spawns");
    EXPECT_EQ(group->positionOffset(), CGPointMake(64, 0));  // x 2 on 32-pixel tiles
    ASSERT_NE(group->propertyNamed("team"), nullptr);
    EXPECT_EQ(group->propertyNamed("team")->stringValue(), "red");
    EXPECT_EQ(group->propertyNamed("speed"), nullptr);

    PlistDictionary* start = group->objectNamed("start");
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->stringForKey("type"), "spawn");
    EXPECT_EQ(start->intForKey("x"), 74);   // 10 + the group's 64
    EXPECT_EQ(start->intForKey("y"), 304);  // lower edge from the bottom: 320 - 0 - 16
    EXPECT_EQ(start->objectForKey("x")->type(), PlistValue::Type::Integer);
    EXPECT_EQ(start->stringForKey("width"), "16");
    EXPECT_EQ(start->stringForKey("height"), "16");
    EXPECT_EQ(start->stringForKey("speed"), "3");

    PlistDictionary* finish = group->objectNamed("finish");
    ASSERT_NE(finish, nullptr);
    EXPECT_EQ(finish->intForKey("y"), 120);  // 320 - 200, no height
    EXPECT_FALSE(finish->hasKey("type"));
    EXPECT_FALSE(finish->hasKey("width"));
    EXPECT_EQ(group->objectNamed("nobody"), nullptr);
}

TEST_F(TMXMapInfoTest, OrientationsAndExternalTileSet)
{
    struct Case {
        const char* file;
        int orientation;
        CGSize tileSize;
    };
    for (const Case& c : {Case{"ortho.tmx", CCTMXOrientationOrtho, {32, 32}}, Case{"iso.tmx", CCTMXOrientationIso, {64, 32}},
                          Case{"hex.tmx", CCTMXOrientationHex, {32, 32}}}) {
        CCTMXMapInfo* info = read(c.file);
        ASSERT_NE(info, nullptr) << c.file;
        EXPECT_EQ(info->orientation(), c.orientation) << c.file;
        EXPECT_EQ(info->tileSize(), c.tileSize) << c.file;
    }

    // The external tile set is read in place; its image and tile ids
    // resolve as if they stood in the map.
    CCTMXMapInfo* iso = read("iso.tmx");
    ASSERT_EQ(iso->tilesets()->count(), 1u);
    CCTMXTilesetInfo* ts = tilesetAt(iso, 0);
    EXPECT_EQ(ts->name(), "iso");
    EXPECT_EQ(ts->firstGid(), 1u);
    EXPECT_EQ(ts->tileSize(), CGSizeMake(64, 32));
    EXPECT_EQ(ts->sourceImage(), host::joinPath(dir_, "iso.png"));
    ASSERT_TRUE(iso->tileProperties().count(2));
    EXPECT_EQ(iso->tileProperties().at(2)->stringForKey("kind"), "hill");
    EXPECT_EQ(layerAt(iso, 0)->tiles()[1], 2u);

    // A map that names no orientation is orthogonal.
    const std::string text = "<map width=\"2\" height=\"2\" tilewidth=\"32\" tileheight=\"32\">"
                             "<tileset name=\"t\" firstgid=\"1\"/>" + base64Layer("a", 2, 2, {1, 1, 1, 1}) + "</map>";
    CCTMXMapInfo* info = CCTMXMapInfo::formatWithTMXFile<CCTMXMapInfo>(writeText(dir_, "plain.tmx", text));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->orientation(), CCTMXOrientationOrtho);
}

// The editor writes an external tile set's first GID on the map's element
// and never inside the tile-set file; a first GID inside the file (older
// files) still wins.
TEST_F(TMXMapInfoTest, ExternalTileSetTakesItsFirstGidFromTheMapsElement)
{
    struct Case {
        const char* what;
        std::string file;
        uint32_t firstGid;
        uint32_t propertyGid;  // the tile set's tile with properties
        const char* kind;
    };
    const std::vector<uint32_t> gids = {9, 10, 11, 12};
    const Case cases[] = {
        {"editor's fixture", host::joinPath(dir_, "editor.tmx"), 1, 3, "sand"},
        {"first GID 9 on the map's element",
         writeText(dir_, "nine.tmx", mapText("<tileset firstgid=\"9\" source=\"editor.tsx\"/>" + base64Layer("a", 2, 2, gids))),
         9, 11, "sand"},
        {"first GID inside the file wins",
         writeText(dir_, "inside.tmx", mapText("<tileset firstgid=\"9\" source=\"iso.tsx\"/>" + base64Layer("a", 2, 2, gids))),
         1, 2, "hill"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCTMXMapInfo* info = CCTMXMapInfo::formatWithTMXFile<CCTMXMapInfo>(c.file);
        ASSERT_NE(info, nullptr);
        CCTMXTilesetInfo* external = tilesetAt(info, info->tilesets()->count() - 1);
        EXPECT_EQ(external->firstGid(), c.firstGid);
        ASSERT_TRUE(info->tileProperties().count(c.propertyGid));
        EXPECT_EQ(info->tileProperties().at(c.propertyGid)->stringForKey("kind"), c.kind);
    }

    // The editor's map: GID 1 is the image's first tile, GID 8 its last.
    CCTMXMapInfo* editor = read("editor.tmx");
    ASSERT_NE(editor, nullptr);
    CCTMXTilesetInfo* ts = tilesetAt(editor, 0);
    EXPECT_EQ(ts->name(), "ground");
    EXPECT_EQ(ts->sourceImage(), host::joinPath(dir_, "tiles.png"));
    ts->setImageSize(CGSizeMake(136, 68));
    EXPECT_EQ(ts->rectForGID(layerAt(editor, 0)->tiles()[0]), CGRectMake(1, 1, 32, 32));
    EXPECT_EQ(ts->rectForGID(layerAt(editor, 0)->tiles()[7]), CGRectMake(103, 35, 32, 32));
}

// The top three bits of a GID are the editor's flips (horizontal, vertical,
// diagonal). They are not drawn: the tile reads (and draws) unflipped, and
// the map says so once.
TEST_F(TMXMapInfoTest, FlipBitsAreMaskedOffAndLoggedOncePerMap)
{
    const uint32_t h = 0x80000000u, v = 0x40000000u, d = 0x20000000u;
    const std::string flipped = writeText(dir_, "flipped.tmx",
                                          mapText(base64Layer("a", 2, 2, {h | 1, v | 2, d | 3, h | v | d | 8}) +
                                                  gzipLayer("b", 2, 2, {0, h | v | 5, 6, 0})));
    LogCapture log;
    CCTMXMapInfo* info = CCTMXMapInfo::formatWithTMXFile<CCTMXMapInfo>(flipped);
    ASSERT_NE(info, nullptr);
    const uint32_t* a = layerAt(info, 0)->tiles();
    const uint32_t* b = layerAt(info, 1)->tiles();
    EXPECT_EQ(std::vector<uint32_t>(a, a + 4), (std::vector<uint32_t>{1, 2, 3, 8}));
    EXPECT_EQ(std::vector<uint32_t>(b, b + 4), (std::vector<uint32_t>{0, 5, 6, 0}));
    int notes = 0;
    for (const std::string& line : log.lines())
        if (line.find("flipped tiles are drawn unflipped") != std::string::npos) {
            ++notes;
            EXPECT_NE(line.find(flipped), std::string::npos) << line;
        }
    EXPECT_EQ(notes, 1);

    // Read again: the note comes again, once; a map without flips has none.
    log.clear();
    ASSERT_NE(CCTMXMapInfo::formatWithTMXFile<CCTMXMapInfo>(flipped), nullptr);
    EXPECT_TRUE(log.contains("TMX: \"" + flipped + "\": flipped tiles are drawn unflipped (flips are not supported)"));
    log.clear();
    ASSERT_NE(read("ortho.tmx"), nullptr);
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

// Features of the format this reader does not have are refused by name,
// with the file and the layer.
TEST_F(TMXMapInfoTest, UnsupportedFeaturesAreRefusedByName)
{
    const std::vector<uint32_t> four = {1, 1, 1, 1};
    const std::string chunk = "<chunk x=\"0\" y=\"0\" width=\"2\" height=\"2\">" + base64(gidBytes(four)) + "</chunk>";
    auto infinite = [](std::string text) { return text.replace(text.find("<map "), 5, "<map infinite=\"1\" "); };
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {mapText(layer("a", 2, 2, "encoding=\"base64\" compression=\"zlib\"", base64(zlib(gidBytes(four))))),
         "layer \"a\": zlib compression is not supported"},
        {mapText(layer("a", 2, 2, "encoding=\"base64\" compression=\"zstd\"", base64(gidBytes(four)))),
         "layer \"a\": zstd compression is not supported"},
        {mapText(layer("a", 2, 2, "encoding=\"csv\"", "1,1,1,1")), "layer \"a\": csv encoding is not supported"},
        {mapText(base64Layer("a", 2, 2, four) + layer("b", 2, 2, "", "<tile gid=\"1\"/>")),
         "layer \"b\": XML tile encoding is not supported"},
        {mapText(layer("a", 2, 2, "encoding=\"base64\"", chunk)), "layer \"a\": infinite map with chunks is not supported"},
        {infinite(mapText(layer("a", 2, 2, "encoding=\"csv\"", "<chunk x=\"0\" y=\"0\" width=\"2\" height=\"2\">1,1,1,1</chunk>"))),
         "layer \"a\": infinite map with chunks is not supported"},
        {mapText(base64Layer("a", 2, 2, four), "staggered"), "staggered orientation is not supported"},
        {mapText(base64Layer("a", 2, 2, four), "diagonal"), "diagonal orientation is not supported"},
    };
    for (const Case& c : cases) {
        const std::string path = writeText(dir_, "unsupported.tmx", c.text);
        LogCapture log;
        EXPECT_EQ(CCTMXMapInfo::formatWithTMXFile<CCTMXMapInfo>(path), nullptr) << c.message;
        bool found = false;
        for (const std::string& line : log.lines())
            found = found || (line.find(c.message) != std::string::npos && line.find("\"" + path + "\"") != std::string::npos);
        EXPECT_TRUE(found) << c.message << ": " << (log.lines().empty() ? "(nothing logged)" : log.lines().back());
        ReleasePool::drain();
    }
}

TEST_F(TMXMapInfoTest, TileRectanglesWithMarginAndSpacing)
{
    auto* ts = autoreleased(new CCTMXTilesetInfo);
    ts->setFirstGid(1);
    ts->setTileSize(CGSizeMake(32, 32));
    ts->setMargin(1);
    ts->setSpacing(2);
    ts->setImageSize(CGSizeMake(256, 256));
    // (256 - 2 + 2) / 34 = 7.53: 7 columns.
    struct Case {
        uint32_t gid;
        CGRect rect;
    };
    for (const Case& c : {Case{1, CGRectMake(1, 1, 32, 32)}, Case{2, CGRectMake(35, 1, 32, 32)},
                          Case{7, CGRectMake(205, 1, 32, 32)}, Case{8, CGRectMake(1, 35, 32, 32)},
                          Case{10, CGRectMake(69, 35, 32, 32)}, Case{0, CGRectZero}})
        EXPECT_EQ(ts->rectForGID(c.gid), c.rect) << c.gid;

    // Without margin and spacing the tiles sit edge to edge.
    ts->setMargin(0);
    ts->setSpacing(0);
    ts->setFirstGid(11);
    EXPECT_EQ(ts->rectForGID(11 + 9), CGRectMake(32, 32, 32, 32));
    // A GID of an earlier tile set is not turned into a huge index.
    EXPECT_EQ(ts->rectForGID(10), CGRectZero);
    // An image narrower than one tile has no column to divide by.
    ts->setImageSize(CGSizeMake(20, 20));
    EXPECT_EQ(ts->rectForGID(12), CGRectZero);
    ts->setImageSize(CGSizeZero);
    ts->setTileSize(CGSizeZero);
    EXPECT_EQ(ts->rectForGID(12), CGRectZero);
}

TEST_F(TMXMapInfoTest, EachLayerReadsWithItsOwnEncoding)
{
    // A gzip layer, then a plain base64 one: the second is not inflated.
    const std::string path = writeText(
        dir_, "mixed.tmx", mapText(gzipLayer("a", 2, 2, {1, 2, 3, 4}) + base64Layer("b", 2, 2, {4, 3, 2, 1})));
    CCTMXMapInfo* info = CCTMXMapInfo::formatWithTMXFile<CCTMXMapInfo>(path);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(layerAt(info, 0)->tiles()[0], 1u);
    EXPECT_EQ(layerAt(info, 1)->tiles()[0], 4u);
    EXPECT_EQ(layerAt(info, 1)->tiles()[3], 1u);
}

TEST_F(TMXMapInfoTest, ElementsBeforeTheirOwnerAreIgnored)
{
    const std::string text =
        "<?xml version=\"1.0\"?>\n"
        "<map orientation=\"orthogonal\" width=\"2\" height=\"2\" tilewidth=\"32\" tileheight=\"32\">\n"
        "<image source=\"early.png\"/>\n"
        "<tile id=\"3\"><properties><property name=\"orphan\" value=\"tile\"/></properties></tile>\n"
        "<object name=\"early\" x=\"1\" y=\"1\"><properties><property name=\"orphan\" value=\"object\"/></properties></object>\n"
        "<data encoding=\"base64\">AQAAAA==</data>\n"
        "<tileset name=\"t\" firstgid=\"1\" tilewidth=\"32\" tileheight=\"32\"><image source=\"tiles.png\"/></tileset>\n" +
        base64Layer("a", 2, 2, {1, 1, 1, 1}) + "</map>\n";
    LogCapture log;
    CCTMXMapInfo* info = CCTMXMapInfo::formatWithTMXFile<CCTMXMapInfo>(writeText(dir_, "orphans.tmx", text));
    ASSERT_NE(info, nullptr) << (log.lines().empty() ? "" : log.lines().back());
    EXPECT_EQ(info->tileProperties().size(), 0u);
    EXPECT_EQ(info->objectGroups()->count(), 0u);
    EXPECT_EQ(info->properties()->count(), 0u);  // the orphans' properties went nowhere
    EXPECT_EQ(tilesetAt(info, 0)->sourceImage(), host::joinPath(dir_, "tiles.png"));
    ASSERT_EQ(info->layers()->count(), 1u);
    EXPECT_EQ(layerAt(info, 0)->tiles()[3], 1u);
}

TEST_F(TMXMapInfoTest, RefusedFiles)
{
    const std::vector<uint32_t> four = {1, 1, 1, 1};
    // A gzip stream that inflates beyond the decoding cap (65 MiB of zeros).
    const std::vector<uint8_t> bomb = gzip(std::vector<uint8_t>(65u << 20, 0));

    writeText(dir_, "a.tsx", "<tileset source=\"b.tsx\"/>");
    writeText(dir_, "b.tsx", "<tileset source=\"a.tsx\"/>");
    for (int i = 0; i < 6; ++i)
        writeText(dir_, "deep" + std::to_string(i) + ".tsx",
                  "<tileset source=\"deep" + std::to_string(i + 1) + ".tsx\"/>");
    writeText(dir_, "deep6.tsx", "<tileset name=\"t\" firstgid=\"1\"/>");
    const std::string outside = uniqueFolder("tmxoutside");
    writeText(outside, "out.tsx", "<tileset name=\"x\" firstgid=\"1\"/>");

    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"data shorter than the layer", mapText(base64Layer("a", 2, 2, {1, 1, 1})), "has 12 bytes of tile data"},
        {"data longer than the layer", mapText(gzipLayer("a", 2, 2, {1, 1, 1, 1, 1})), "has 20 bytes of tile data"},
        {"layer of zero width", mapText(base64Layer("a", 0, 2, four)), "has 16 bytes of tile data"},
        {"layer of negative height", mapText(base64Layer("a", 2, -2, four)), "has 16 bytes of tile data"},
        {"layer far larger than its data", mapText(base64Layer("a", 5000, 5000, four)), "has 16 bytes of tile data"},
        {"data inflating beyond the cap", mapText(layer("a", 4096, 4096, "encoding=\"base64\" compression=\"gzip\"", base64(bomb))),
         "does not inflate"},
        {"corrupt gzip", mapText(layer("a", 2, 2, "encoding=\"base64\" compression=\"gzip\"", base64(gidBytes(four)))),
         "does not inflate"},
        {"unfinished base64", mapText(layer("a", 2, 2, "encoding=\"base64\"", "AQAAAAE")), "is not valid base64"},
        {"layer without data", mapText("<layer name=\"a\" width=\"2\" height=\"2\"/>"), "layer \"a\" has no tile data"},
        {"tile-set cycle", mapText("<tileset source=\"a.tsx\"/>" + base64Layer("a", 2, 2, four)), "includes itself"},
        {"map naming itself", mapText("<tileset source=\"self.tmx\"/>" + base64Layer("a", 2, 2, four)), "includes itself"},
        {"tile sets nested too deeply", mapText("<tileset source=\"deep0.tsx\"/>" + base64Layer("a", 2, 2, four)),
         "nested too deeply"},
        {"tile set outside the folder",
         mapText("<tileset source=\"../" + host::joinPath(outside, "out.tsx").substr(outside.rfind('/') + 1) +
                 "\"/>" + base64Layer("a", 2, 2, four)),
         "must be a file inside the map's folder"},
        {"tile set by absolute path",
         mapText("<tileset source=\"" + host::joinPath(outside, "out.tsx") + "\"/>" + base64Layer("a", 2, 2, four)),
         "must be a file inside the map's folder"},
        {"missing tile-set file", mapText("<tileset source=\"none.tsx\"/>" + base64Layer("a", 2, 2, four)),
         "must be a file inside the map's folder"},
        {"image outside the folder", "<map><tileset name=\"t\"><image source=\"../x.png\"/></tileset></map>",
         "is not accepted"},
        {"malformed XML", "<map><layer></map>", "Error parsing file: "},
        {"entity expansion",
         "<?xml version=\"1.0\"?><!DOCTYPE map [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><map>&b;</map>",
         "entity declarations are not accepted"},
    };
    for (const Case& c : cases) {
        const std::string path = writeText(dir_, "self.tmx", c.text);
        LogCapture log;
        EXPECT_EQ(CCTMXMapInfo::formatWithTMXFile<CCTMXMapInfo>(path), nullptr) << c.what;
        bool found = false;
        for (const std::string& line : log.lines()) found = found || line.find(c.message) != std::string::npos;
        EXPECT_TRUE(found) << c.what << ": " << (log.lines().empty() ? "(nothing logged)" : log.lines().back());
        ReleasePool::drain();
    }

    LogCapture log;
    EXPECT_EQ(read("missing.tmx"), nullptr);
    EXPECT_TRUE(log.contains("Error parsing file: " + host::joinPath(dir_, "missing.tmx") + "."));
}

}  // namespace
