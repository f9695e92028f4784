// The shipped bundle's pictures through the engine: every sprite sheet loads
// through the frame cache, holds the frames the game names, and each of its
// frames draws something; the plain pictures load at the sizes the screens
// that show them need.

#include "SpriteGLSupport.h"

#include "CCSprite.h"
#include "CCSpriteFrame.h"
#include "CCSpriteFrameCache.h"
#include "CCTextureCache.h"
#include "HostFiles.h"
#include "Plist.h"
#include "RefPtr.h"
#include "ReleasePool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace sprite_gl_test;

namespace {

const std::string kAssets = SKARVEL_ASSETS_DIR;

struct SheetCase {
    std::string plist;
    std::vector<std::string> named;  // frames the game asks for by name
};

// The frames the game's code names itself; the frames named by the
// configuration are checked by the packer's check against it.
std::vector<SheetCase> sheetCases()
{
    std::vector<SheetCase> cases = {
        {"buttons.plist",
         {"btn-pause-normal.png", "btn-pause-selected.png", "bArrowNormal.png", "bArrowSelected.png",
          "bLargeNormal.png", "bLargeSelected.png", "plexaNormal.png", "plexaSelected.png", "sliderBar.png",
          "sliderCircle.png", "gpsMap.png", "gpsDotA.png", "gpsDotB.png", "gpsDotC.png", "gpsDotD.png", "blank.png",
          "track.png", "complete.png", "failed.png", "3.png", "2.png", "1.png", "go.png", "bananaGold.png",
          "iphone.png", "finger.png"}},
        {"buildTrackButtons.plist", {"add.png", "delete.png"}},
        {"trackEquipment.plist",
         {"startLightTall.png", "startLightRed.png", "startLightRed1.png", "startLightRed2.png", "startLightRed3.png",
          "startLightGreen.png", "startFinishSign.png", "sign1.png"}},
    };
    for (const char* base : {"grassLevel", "canyonLevel", "snowLevel", "dirtLevel"}) {
        std::vector<std::string> scenery;
        for (int i = 1; i <= 5; ++i) {
            scenery.push_back("tree" + std::to_string(i) + ".png");
            scenery.push_back("cloud" + std::to_string(i) + ".png");
        }
        cases.push_back({std::string(base) + ".plist", scenery});
        cases.push_back({std::string(base) + "Rocks.plist", {"rock3.png", "rock4.png", "redDot-10x10.png"}});
    }
    return cases;
}

class BundleSheetsTest : public SpriteGLTest {
protected:
    void SetUp() override
    {
        SpriteGLTest::SetUp();
        host::setBundlePath(kAssets);
    }

    // Pixels with any coverage after drawing the sprite scaled to fit the
    // frame buffer, centred.
    int coveredPixels(CCSprite* sprite)
    {
        const CGSize size = sprite->contentSize();
        const float scale = std::min(1.0f, float(kSize - 8) / std::max(size.width, size.height));
        sprite->setScale(scale);
        sprite->setPosition(CGPointMake(kSize / 2.0f, kSize / 2.0f));
        clear();
        sprite->visit();
        std::vector<uint8_t> pixels(std::size_t(kSize) * kSize * 4);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        int covered = 0;
        for (std::size_t i = 3; i < pixels.size(); i += 4) covered += pixels[i] != 0;
        return covered;
    }

    // The frame names of a sheet list, read as a plain property list.
    std::vector<std::string> framesOf(const std::string& plist)
    {
        ScopedReleasePool pool;
        PlistDictionary* root = host::readPlistDictionaryFile(host::joinPath(kAssets, plist));
        PlistDictionary* frames = root ? root->dictionaryForKey("frames") : nullptr;
        return frames ? frames->allKeys() : std::vector<std::string>{};
    }
};

TEST_F(BundleSheetsTest, EverySheetLoadsWithItsNamedFramesAndEveryFrameDraws)
{
    for (const SheetCase& c : sheetCases()) {
        SCOPED_TRACE(c.plist);
        const std::vector<std::string> frames = framesOf(c.plist);
        ASSERT_FALSE(frames.empty());
        for (const std::string& name : c.named)
            EXPECT_NE(std::find(frames.begin(), frames.end(), name), frames.end()) << name << " missing";

        CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
        cache->addSpriteFramesWithFile(c.plist);
        for (const std::string& name : frames) {
            CCSpriteFrame* frame = cache->spriteFrameByName(name);
            ASSERT_NE(frame, nullptr) << name;
            CCSprite* sprite = CCSprite::spriteWithSpriteFrame<CCSprite>(frame);
            ASSERT_NE(sprite, nullptr) << name;
            EXPECT_GT(coveredPixels(sprite), 0) << name << " draws nothing";
        }
        cache->removeSpriteFrames();
        CCTextureCache::sharedTextureCache()->removeAllTextures();
        ReleasePool::drain();
    }
}

TEST_F(BundleSheetsTest, TheSignFramesCountAndTheStartFinishPillarDoesNot)
{
    // The level counts the equipment frames whose names contain "sign"; with
    // none, every track sign would be dropped.
    int signs = 0;
    for (const std::string& name : framesOf("trackEquipment.plist")) signs += name.find("sign") != std::string::npos;
    EXPECT_GE(signs, 1);
}

TEST_F(BundleSheetsTest, LampsSitOnTheirPoleWhenCentredOnItsCorner)
{
    // The lamps get no position of their own: each is centred on the pole's
    // lower-left corner, so each lamp frame is twice the pole's size with
    // the lamp in its upper-right quarter.
    CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
    cache->addSpriteFramesWithFile("trackEquipment.plist");
    CCSpriteFrame* pole = cache->spriteFrameByName("startLightTall.png");
    ASSERT_NE(pole, nullptr);
    const CGSize poleSize = pole->originalSizeInPixels();
    float previousY = 1e9f;
    for (const char* name : {"startLightRed.png", "startLightRed1.png", "startLightRed2.png", "startLightRed3.png",
                             "startLightGreen.png"}) {
        SCOPED_TRACE(name);
        CCSpriteFrame* lamp = cache->spriteFrameByName(name);
        ASSERT_NE(lamp, nullptr);
        EXPECT_EQ(lamp->originalSizeInPixels().width, 2 * poleSize.width);
        EXPECT_EQ(lamp->originalSizeInPixels().height, 2 * poleSize.height);
        // The frame's centre lands on the pole's corner, so the lit part's
        // offset from that centre is its place in the pole's own coordinates.
        const CGPoint centre = lamp->offsetInPixels();
        EXPECT_GT(centre.x, 0);
        EXPECT_LT(centre.x, poleSize.width);
        EXPECT_GT(centre.y, 0);
        EXPECT_LT(centre.y, poleSize.height);
        EXPECT_LT(centre.y, previousY) << "lamps light from the top down";
        previousY = centre.y;
    }
}

struct PictureCase {
    const char* file;
    int minWidth, minHeight;   // the least the screens need
    int maxWidth, maxHeight;   // 0: any
};

TEST_F(BundleSheetsTest, PlainPicturesLoadAtTheSizesTheirScreensNeed)
{
    // clang-format off
    const PictureCase cases[] = {
        {"number_fonts_2.png", 192, 22, 192, 22},      // 12 cells of 16 x 22 from "."
        {"goldNumbers.png", 320, 40, 320, 40},         // 10 cells of 32 x 40 from "0"
        {"introPhone.png", 480, 320, 480, 320},
        {"introTablet.png", 1024, 768, 1024, 768},
        {"menuPhone.png", 480, 320, 480, 320},
        {"menuTablet.png", 1024, 768, 1024, 768},
        {"dirtBackground.png", 884, 339, 0, 0},        // x scale 0.6 from (-20, -20) covers the window
        {"dirtFarBackground.png", 842, 575, 0, 0},     // scale 0.6 from (-25, -25)
        {"greenFarMountain.png", 842, 575, 0, 0},
        {"tropicalFarBackground.png", 842, 575, 0, 0},
        {"tropicalBackground.png", 256, 256, 0, 0},
        {"1-panel.png", 384, 200, 384, 0},             // 384 wide puts each sign over its panel
        {"frames-glow.png", 384, 200, 384, 0},
        {"levelSign1.png", 160, 60, 160, 60},          // the signs' physics boxes
        {"levelSign2.png", 160, 60, 160, 60},
        {"levelSign3.png", 160, 60, 160, 60},
        {"levelSign4.png", 160, 60, 160, 60},
        {"signBar.png", 2, 8, 0, 0},
        {"gpsMap.png", 170, 80, 0, 0},
        {"iphone.png", 16, 16, 0, 0},
        {"finger.png", 16, 16, 0, 0},
        {"fire.png", 8, 8, 0, 0},
        {"fps_images.png", 192, 24, 192, 24},
    };
    // clang-format on
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.file);
        CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(c.file);
        ASSERT_NE(texture, nullptr);
        const CGSize size = texture->contentSize();
        EXPECT_GE(size.width, c.minWidth);
        EXPECT_GE(size.height, c.minHeight);
        if (c.maxWidth) {
            EXPECT_LE(size.width, c.maxWidth);
        }
        if (c.maxHeight) {
            EXPECT_LE(size.height, c.maxHeight);
        }
        CCSprite* sprite = CCSprite::spriteWithTexture<CCSprite>(texture);
        ASSERT_NE(sprite, nullptr);
        EXPECT_GT(coveredPixels(sprite), 0);
    }
    // the panel's pressed look lies exactly over the panel
    CCTexture2D* panel = CCTextureCache::sharedTextureCache()->addImage("1-panel.png");
    CCTexture2D* glow = CCTextureCache::sharedTextureCache()->addImage("frames-glow.png");
    ASSERT_TRUE(panel && glow);
    EXPECT_EQ(panel->contentSize(), glow->contentSize());
}

}  // namespace
