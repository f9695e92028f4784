/*
 * Loads sprite sheets, each a property list beside an image, through the shared frame cache, and
 * checks which image is taken, which are refused, and what the sprites look like on screen. Each
 * test writes its files into the temporary bundle first and then loads the list by its name there.
 * The image painter and the list writer describe the same three frames and must be changed
 * together, as the expected pixels at the end rest on both.
 */
#include "SpriteGLSupport.h"

#include "CCSprite.h"
#include "CCSpriteBatchNode.h"
#include "CCSpriteFrameCache.h"
#include "HostFiles.h"
#include "Log.h"
#include "RefPtr.h"

#include <gtest/gtest.h>

#include <string>

using namespace sprite_gl_test;

namespace {

// Packed as 0xRRGGBBAA, the layout that writeImage takes apart.
constexpr uint32_t kRed = 0xFF0000FFu, kYellow = 0xFFFF00FFu, kGreen = 0x00FF00FFu, kBlue = 0x0000FFFFu,
                   kWhite = 0xFFFFFFFFu, kClear = 0;

// The race sheet, 64 x 64:
// - "flag": (0, 16, 8, 8), left half red, right half yellow; trimmed from
//   16 x 16 with offset (2, -3);
// - "arrow": upright 8 wide and 16 tall, green above blue, stored turned a
//   quarter turn clockwise at (16, 0, 16 x 8): green on the right;
// - "white": (32, 0, 8, 8).
uint32_t racePixel(int x, int y)
{
    if (x < 8 && y >= 16 && y < 24) return x < 4 ? kRed : kYellow;
    // The stored picture is 16 wide and 8 tall, while the list gives the frame's upright size of 8
    // by 16 and marks it as rotated. Turning it back brings the green right half to the top.
    if (x >= 16 && x < 32 && y < 8) return x >= 24 ? kGreen : kBlue;
    if (x >= 32 && x < 40 && y < 8) return kWhite;
    return kClear;
}

std::string raceSheet(const std::string& textureFileName)
{
    std::string meta = "<key>metadata</key><dict><key>format</key><integer>2</integer>";
    // An empty name leaves the key out altogether, which is how a test makes the loader fall back
    // on the sheet's own name.
    if (!textureFileName.empty()) meta += "<key>textureFileName</key><string>" + textureFileName + "</string>";
    meta += "</dict>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>frames</key><dict>"
           "<key>flag</key><dict><key>frame</key><string>{{0,16},{8,8}}</string><key>offset</key><string>{2,-3}</string>"
           "<key>sourceSize</key><string>{16,16}</string></dict>"
           "<key>arrow</key><dict><key>frame</key><string>{{16,0},{8,16}}</string><key>rotated</key><true/>"
           "<key>offset</key><string>{0,0}</string><key>sourceSize</key><string>{8,16}</string></dict>"
           "<key>white</key><dict><key>frame</key><string>{{32,0},{8,8}}</string>"
           "<key>sourceSize</key><string>{8,8}</string></dict>"
           "</dict>" + meta + "</dict></plist>";
}

class SpriteSheetFileTest : public SpriteGLTest {
protected:
    // Makes the folder first, so a name such as inner/evil.plist needs no other preparation.
    void writeSheet(const std::string& name, const std::string& xml)
    {
        const std::string path = host::joinPath(dir_, name);
        host::createDirectories(path.substr(0, path.rfind('/')));
        ASSERT_TRUE(host::writeFileAtomically(path, xml));
    }
    // Fetched anew at each call, since the shared cache is purged between tests and a stored
    // pointer would go stale.
    CCSpriteFrameCache* cache() { return CCSpriteFrameCache::sharedSpriteFrameCache(); }
};

TEST_F(SpriteSheetFileTest, TheImageIsTheOneNamedBesideTheSheetAndSharedWithBatchNodes)
{
    writeImage("sheets/race.png", 64, 64, racePixel);
    // The name in the list counts from the sheet's folder, so race.png here means sheets/race.png.
    writeSheet("sheets/race.plist", raceSheet("race.png"));
    cache()->addSpriteFramesWithFile("sheets/race.plist");
    CCSpriteFrame* flag = cache()->spriteFrameByName("flag");
    ASSERT_NE(flag, nullptr);
    // The batch node names the image as the game does and gets the same texture.
    RefPtr<CCSpriteBatchNode> batch = CCSpriteBatchNode::batchNodeWithFile<CCSpriteBatchNode>("sheets/race.png");
    EXPECT_EQ(batch->texture(), flag->texture());
    // A batch asserts that its children use its own texture, so this would throw if the image had
    // been loaded twice.
    EXPECT_NO_THROW(batch->addChild(CCSprite::spriteWithSpriteFrameName<CCSprite>("arrow")));
}

TEST_F(SpriteSheetFileTest, WithoutATextureNameTheImageIsTheSheetsNameAsPNG)
{
    writeImage("plain.png", 64, 64, racePixel);
    writeSheet("plain.plist", raceSheet(""));
    cache()->addSpriteFramesWithFile("plain.plist");
    ASSERT_NE(cache()->spriteFrameByName("white"), nullptr);
    // The cache returns the texture it already has for a name, so equal pointers show that
    // plain.plist led to plain.png.
    EXPECT_EQ(cache()->spriteFrameByName("white")->texture(), CCTextureCache::sharedTextureCache()->addImage("plain.png"));
}

TEST_F(SpriteSheetFileTest, TextureNamesLeavingTheSheetsFolderAreRefused)
{
    // The image really exists one level above the sheet, so a refusal can't be put down to a
    // missing file.
    writeImage("outside.png", 64, 64, racePixel);
    // Three ways out of the folder: a step up, an absolute path, and a path that goes down once
    // and up twice, which ends at the same place as the first.
    for (const std::string& name : {std::string("../outside.png"), host::joinPath(dir_, "outside.png"), std::string("a/../../outside.png")}) {
        SCOPED_TRACE(name);
        writeSheet("inner/evil.plist", raceSheet(name));
        LogCapture log;
        cache()->addSpriteFramesWithFile("inner/evil.plist");
        EXPECT_EQ(cache()->frameCount(), 0u);
        EXPECT_TRUE(log.contains("outside its folder")) << testing::PrintToString(log.lines());
    }
    // The refusal must come before the image is loaded, so the texture cache stays empty as well.
    EXPECT_EQ(CCTextureCache::sharedTextureCache()->keys().size(), 0u);
}

TEST_F(SpriteSheetFileTest, AMissingImageOrListFailsWithALoggedReason)
{
    writeSheet("lonely.plist", raceSheet("absent.png"));
    LogCapture log;
    cache()->addSpriteFramesWithFile("lonely.plist");
    EXPECT_EQ(cache()->frameCount(), 0u);
    EXPECT_TRUE(log.contains("couldn't load texture file")) << testing::PrintToString(log.lines());

    writeSheet("broken.plist", "<plist><dict><key>frames</key>");
    // The image for the cut-off list is there, so the lack of frames comes from the list alone.
    writeImage("broken.png", 8, 8, [](int, int) { return kWhite; });
    EXPECT_NO_THROW(cache()->addSpriteFramesWithFile("broken.plist"));
    EXPECT_EQ(cache()->frameCount(), 0u);
}

// Trimmed, turned, flipped and tinted sprites of the sheet, drawn by
// themselves and through a batch node: the pixels show each picture placed,
// turned and coloured as it should be.
TEST_F(SpriteSheetFileTest, SheetSpritesDrawTrimmedTurnedFlippedAndTinted)
{
    writeImage("race.png", 64, 64, racePixel);
    writeSheet("race.plist", raceSheet("race.png"));
    cache()->addSpriteFramesWithFile("race.plist");
    CCSpriteFrame* any = cache()->spriteFrameByName("flag");
    ASSERT_NE(any, nullptr);
    // The frames share one texture, so this turns smoothing off for all three; blended edges would
    // upset the probes.
    any->texture()->setAliasTexParameters();

    // Both ways of drawing must meet the same probes, so there is one set of expected pixels.
    for (bool batched : {false, true}) {
        SCOPED_TRACE(batched ? "batched" : "self-rendered");
        RefPtr<CCNode> root = batched ? static_cast<CCNode*>(CCSpriteBatchNode::batchNodeWithFile<CCSpriteBatchNode>("race.png"))
                                      : CCNode::node<CCNode>();
        auto add = [&](const char* frame, CGPoint at) {
            CCSprite* s = CCSprite::spriteWithSpriteFrameName<CCSprite>(frame);
            s->setPosition(at);
            root->addChild(s);
            return s;
        };
        // The offset counts from the centred place in the box: 12 + (16 - 8) / 2 + 2 = 18 across,
        // and 92 + 4 - 3 = 93 up.
        add("flag", CGPointMake(20, 100));                   // box 12..28; quad 18..26 x 93..101
        // Flipping also mirrors the offset, so the box from 52 gives 52 + 4 - 2 = 54, and yellow
        // is now on the left.
        add("flag", CGPointMake(60, 100))->setFlipX(true);   // mirrored in its box: quad 54..62
        add("arrow", CGPointMake(20, 40));                   // 16..24 x 32..48
        add("arrow", CGPointMake(60, 40))->setFlipY(true);
        add("white", CGPointMake(100, 100))->setColor(ccc3(0, 128, 255));
        CCSprite* faded = add("white", CGPointMake(100, 40));
        // The image is premultiplied, so opacity scales the colour too: 255 * 128 / 255 = 128 for
        // red and green, with alpha 128 over the cleared frame.
        faded->setColor(ccc3(255, 255, 0));
        faded->setOpacity(128);

        clear();
        root->visit();
        struct Probe {
            int x, y;
            RGBA want;
        };
        // Heights count from the bottom. Besides the coloured halves, some probes look at places
        // that must stay empty: (14, 97) and (19, 103) lie inside the flag's box but outside its
        // trimmed quad, and (63, 97) is just past the mirrored one.
        const Probe probes[] = {
            {19, 97, {255, 0, 0, 255}},   {24, 97, {255, 255, 0, 255}}, {14, 97, {0, 0, 0, 0}},
            {19, 103, {0, 0, 0, 0}},      {27, 97, {0, 0, 0, 0}},       {55, 97, {255, 255, 0, 255}},
            {60, 97, {255, 0, 0, 255}},   {63, 97, {0, 0, 0, 0}},       {20, 44, {0, 255, 0, 255}},
            {20, 35, {0, 0, 255, 255}},   {60, 44, {0, 0, 255, 255}},   {60, 35, {0, 255, 0, 255}},
            {100, 100, {0, 128, 255, 255}}, {100, 40, {128, 128, 0, 128}},
        };
        for (const Probe& p : probes) EXPECT_TRUE(near(probe(p.x, p.y), p.want, 2)) << "at " << p.x << ", " << p.y;
    }
}

}  // namespace
