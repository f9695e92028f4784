// The sheet packer, run as the asset driver runs it, and its output read
// back through the engine: trimmed frames keep their place in the untrimmed
// picture, edges are extruded into the padding, pages are powers of two,
// PVR pages load, and the check mode reports the breaches the game would
// suffer from.

#include "SpriteGLSupport.h"

#include "CCSprite.h"
#include "CCSpriteFrame.h"
#include "CCSpriteFrameCache.h"
#include "CGGeometryStrings.h"
#include "HostFiles.h"
#include "HostImage.h"
#include "Plist.h"
#include "ReleasePool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

using namespace sprite_gl_test;

namespace {

// Each colour is packed as 0xRRGGBBAA, the layout the pixel lambda of the padding test rebuilds
// from page bytes, so the two compare directly. kBlue, for one, is blue 255 with alpha 255, and
// kClear has alpha 0 too.
constexpr uint32_t kRed = 0xFF0000FFu, kBlue = 0x0000FFFFu, kGreen = 0x00FF00FFu, kClear = 0;

// The status is the exit code, or -1 when the tool could not be started or ended without one; the
// output holds both of its streams.
struct ToolRun {
    int status;
    std::string output;
};

// The arguments go through the shell as they stand, which splits them at spaces; the call returns
// only after the tool has ended, so a test can read its files at once.
ToolRun sheetpack(const std::string& args)
{
    // popen hands over standard output alone; joining the error stream to it lets the tests search
    // the messages of a refusal.
    const std::string command = std::string(SHEETPACK) + " " + args + " 2>&1";
    ToolRun run{-1, ""};
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buf[512];
    while (std::fgets(buf, sizeof buf, pipe)) run.output += buf;
    // pclose returns a wait status, not the exit code, so it has to be unpacked before a test can
    // compare it with 0 or 1.
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The tests write pictures under dir_, pack them with the tool, then read the sheet back. The
// image writer and the frame cache take names relative to that folder, while the tool is given
// full paths from path().
class SheetPackTest : public SpriteGLTest {
protected:
    // Frames: "a.png" 16 x 16 with a red 4 x 6 block at (10, 2) (y from the
    // top) and clear elsewhere; "b.png" 8 x 8 blue; "c.png" 40 x 4 green.
    void writeFrames(const std::string& folder)
    {
        // The upper bounds are exclusive: columns 10 to 13 and rows 2 to 7 are red, which makes
        // the block 4 x 6.
        writeImage(folder + "/a.png", 16, 16,
                   [](int x, int y) { return x >= 10 && x < 14 && y >= 2 && y < 8 ? kRed : kClear; });
        writeImage(folder + "/b.png", 8, 8, [](int, int) { return kBlue; });
        writeImage(folder + "/c.png", 40, 4, [](int, int) { return kGreen; });
    }
    std::string path(const std::string& name) const { return host::joinPath(dir_, name); }
};

TEST_F(SheetPackTest, TrimmedFramesDrawWhereTheyStoodInTheirPicture)
{
    writeFrames("frames");
    // The second argument is a stem, not a file: the packer adds the endings, here sheet.plist and
    // sheet.png.
    const ToolRun run = sheetpack("pack " + path("frames") + " " + path("sheet"));
    ASSERT_EQ(run.status, 0) << run.output;

    CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
    cache->addSpriteFramesWithFile("sheet.plist");
    CCSpriteFrame* a = cache->spriteFrameByName("a.png");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->rect().size, CGSizeMake(4, 6));
    EXPECT_EQ(a->originalSizeInPixels(), CGSizeMake(16, 16));
    EXPECT_EQ(a->offsetInPixels(), CGPointMake(4, 3));  // block centre (12, 5) from the picture's (8, 8), y up
    // With nearest filtering a probe one pixel outside the block reads pure clear, not a blend
    // with the red beside it.
    a->texture()->setAliasTexParameters();

    CCSprite* sprite = CCSprite::spriteWithSpriteFrame<CCSprite>(a);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->contentSize(), CGSizeMake(16, 16));
    // The block starts 10 from the left and 2 from the top, so it covers x 66 to 69 and y 64 to 69
    // on screen, y up.
    sprite->setPosition(CGPointMake(64, 64));  // picture box 56..72 both ways
    clear();
    sprite->visit();
    EXPECT_TRUE(near(probe(67, 66), {255, 0, 0, 255}));   // picture (11, 5)
    EXPECT_TRUE(near(probe(69, 69), {255, 0, 0, 255}));   // picture (13, 2)
    // This probe catches a lost offset: a 4 x 6 block centred on the sprite's position would cover
    // x 62 to 65 and y 61 to 66, and turn it red.
    EXPECT_TRUE(near(probe(64, 64), {0, 0, 0, 0}));
    EXPECT_TRUE(near(probe(65, 66), {0, 0, 0, 0}));       // just left of the block
    EXPECT_TRUE(near(probe(67, 70), {0, 0, 0, 0}));       // just above it
}

TEST_F(SheetPackTest, PagesArePowersOfTwoWithEdgesExtrudedIntoThePadding)
{
    writeFrames("frames");
    ASSERT_EQ(sheetpack("pack " + path("frames") + " " + path("sheet")).status, 0);
    std::optional<host::Image> page = host::decodeImageFile(path("sheet.png"));
    ASSERT_TRUE(page.has_value());
    // Clearing the lowest set bit of a power of two leaves nothing: 64 & 63 is 0, but 40 & 39 is
    // 32. Zero would pass that test as well, so it is excluded first.
    auto pot = [](int v) { return v > 0 && (v & (v - 1)) == 0; };
    EXPECT_TRUE(pot(page->width));
    EXPECT_TRUE(pot(page->height));

    ScopedReleasePool pool;
    PlistDictionary* sheet = host::readPlistDictionaryFile(path("sheet.plist"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->dictionaryForKey("metadata")->int64ForKey("format"), 2);
    EXPECT_EQ(sheet->dictionaryForKey("metadata")->stringForKey("textureFileName"), "sheet.png");
    PlistDictionary* b = sheet->dictionaryForKey("frames")->dictionaryForKey("b.png");
    ASSERT_NE(b, nullptr);
    // The side checks below take the frame as upright on the page.
    EXPECT_FALSE(b->boolForKey("rotated"));
    std::optional<CGRect> rect = CGRectFromSheetString(b->stringForKey("frame"));
    ASSERT_TRUE(rect.has_value());
    const int x = int(rect->origin.x), y = int(rect->origin.y);
    auto pixel = [&](int px, int py) {
        const uint8_t* p = &page->rgba[(std::size_t(py) * page->width + px) * 4];
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    // two pixels of the frame's own edge on every side, then whatever is next
    for (int d = 1; d <= 2; ++d) {
        // The frame's last column is x + 7, so the right side reads x + 8 and x + 9. Linear
        // filtering at a frame's edge reaches into these pixels, and a copy of the edge colour
        // keeps foreign colour out.
        EXPECT_EQ(pixel(x - d, y + 3), kBlue) << d;
        EXPECT_EQ(pixel(x + 8 - 1 + d, y + 3), kBlue) << d;
        EXPECT_EQ(pixel(x + 3, y - d), kBlue) << d;
        EXPECT_EQ(pixel(x + 3, y + 8 - 1 + d), kBlue) << d;
    }
}

TEST_F(SheetPackTest, RefusesWhatCannotMakeASheet)
{
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string extra;
        std::string says;
    };
    // The wide case fails on size alone: its picture is opaque, but 40 pixels cannot fit a page
    // limited to 32.
    const Case cases[] = {
        {"fully transparent frame",
         [this] { writeImage("bad/empty.png", 8, 8, [](int, int) { return kClear; }); }, "",
         "fully transparent"},
        {"too big for the largest page",
         [this] { writeImage("bad/wide.png", 40, 4, [](int, int) { return kGreen; }); }, " --max 32",
         "do not fit"},
        {"empty folder", [] {}, "", "no frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder that exists; otherwise an earlier picture would
        // remain, and the last case, which adds nothing, would not be empty.
        std::filesystem::remove_all(path("bad"));
        host::createDirectories(path("bad"));
        c.make();
        const ToolRun run = sheetpack("pack " + path("bad") + " " + path("out") + c.extra);
        // A tool that never started gives -1 and passes here too; the message checked next shows
        // that the packer itself refused.
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_FALSE(std::filesystem::exists(path("out.plist")));
    }
}

TEST_F(SheetPackTest, PVRPagesLoadThroughTheFrameCache)
{
    writeFrames("frames");
    ASSERT_EQ(sheetpack("pack " + path("frames") + " " + path("far") + " --pvr").status, 0);
    EXPECT_TRUE(std::filesystem::exists(path("far.pvr")));
    // With no PNG beside it, the page the frame cache loads has to be the PVR one.
    EXPECT_FALSE(std::filesystem::exists(path("far.png")));
    CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile("far.plist");
    CCSpriteFrame* b = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("b.png");
    ASSERT_NE(b, nullptr);
    b->texture()->setAliasTexParameters();
    CCSprite* sprite = CCSprite::spriteWithSpriteFrame<CCSprite>(b);
    sprite->setPosition(CGPointMake(64, 64));
    clear();
    sprite->visit();
    EXPECT_TRUE(near(probe(64, 64), {0, 0, 255, 255}));
    // The 8 x 8 frame covers 60 to 67, so x = 70 lies outside the sprite.
    EXPECT_TRUE(near(probe(70, 64), {0, 0, 0, 0}));
}

TEST_F(SheetPackTest, CheckReportsWhatTheGameWouldLose)
{
    // A bundle with an equipment sheet and a HUD sheet.
    writeImage("eq/startLightTall.png", 4, 8, [](int, int) { return kGreen; });
    writeImage("hud/hintGas.png", 4, 4, [](int, int) { return kRed; });
    writeImage("build/builderPlus.png", 4, 4, [](int, int) { return kBlue; });
    ASSERT_EQ(sheetpack("pack " + path("eq") + " " + path("bundle/trackEquipment")).status, 0);
    ASSERT_EQ(sheetpack("pack " + path("hud") + " " + path("bundle/buttons")).status, 0);
    ASSERT_EQ(sheetpack("pack " + path("build") + " " + path("bundle/buildTrackButtons")).status, 0);

    ToolRun run = sheetpack("check " + path("bundle"));
    // The exact code 1 tells a reported breach from the -1 of a tool that did not run.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("no frame named with \"sign\""), std::string::npos) << run.output;

    // Packing the same folder again replaces only the equipment sheet; the other two stay as they
    // were for the later checks.
    writeImage("eq/sign1.png", 8, 8, [](int, int) { return kGreen; });
    ASSERT_EQ(sheetpack("pack " + path("eq") + " " + path("bundle/trackEquipment")).status, 0);
    // One entry is plain and one is flagged as a builder sprite, so both ways of looking up a
    // frame are used, and each name is on its proper sheet.
    const std::string good =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>GameHUD</key><dict>"
        "<key>feedbackObjects</key><dict>"
        "<key>forwardPad</key><dict><key>spriteImageFrameName</key><string>hintGas.png</string></dict>"
        "<key>zoomIn</key><dict><key>isLevelBuilderSprite</key><true/>"
        "<key>spriteImageFrameName</key><string>builderPlus.png</string></dict>"
        "</dict></dict></dict></plist>";
    write("good.plist", std::vector<uint8_t>(good.begin(), good.end()));
    run = sheetpack("check " + path("bundle") + " --config " + path("good.plist"));
    EXPECT_EQ(run.status, 0) << run.output;

    // a builder picture on the HUD sheet, and a name nothing holds
    std::string bad = good;
    // The 15 is the length of "builderPlus.png". The builder flag stays, so the entry now names a
    // frame that exists, but on the wrong sheet.
    bad.replace(bad.find("builderPlus.png"), 15, "hintGas.png");
    // Replacing zero characters inserts the entry, just before the tag that closes
    // feedbackObjects.
    bad.replace(bad.find("</dict></dict></dict></plist>"), 0,
                "<key>extra</key><dict><key>spriteImageFrameName</key><string>nowhere.png</string></dict>");
    write("bad.plist", std::vector<uint8_t>(bad.begin(), bad.end()));
    run = sheetpack("check " + path("bundle") + " --config " + path("bad.plist"));
    EXPECT_EQ(run.status, 1);
    // Both messages are expected from a single run, so the check must go on after the first breach
    // it finds.
    EXPECT_NE(run.output.find("\"hintGas.png\" is not on buildTrackButtons"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"nowhere.png\" is neither a frame of a sheet nor a file"), std::string::npos)
        << run.output;
}

}  // namespace
