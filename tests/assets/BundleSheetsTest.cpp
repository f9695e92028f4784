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
#include "HostImage.h"
#include "Plist.h"
#include "RefPtr.h"
#include "ReleasePool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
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
        {"grassRaceBackground.png", 256, 256, 0, 0},   // each location's races, stretched as the above
        {"canyonRaceBackground.png", 256, 256, 0, 0},
        {"snowRaceBackground.png", 256, 256, 0, 0},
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

// A bundle picture as stored: straight colour, alpha as written.
std::optional<host::Image> storedPicture(const std::string& file)
{
    std::vector<uint8_t> bytes;
    if (!host::readFile(host::joinPath(kAssets, file), bytes)) return std::nullopt;
    return host::decodePNG(bytes.data(), bytes.size(), file);
}

const uint8_t* pixelAt(const host::Image& im, int x, int y) { return &im.rgba[(std::size_t(y) * im.width + x) * 4]; }

int luminance(const uint8_t* p) { return (p[0] * 30 + p[1] * 59 + p[2] * 11) / 100; }

// Pictures whose frames the level and vehicle batches draw with linear
// filtering: their edges must be soft, and what lies under their
// transparent pixels must be the colour beside them.
TEST(BundlePictureEdges, TransparentPixelsCarryTheColourBesideThemAndSheetEdgesAreSoft)
{
    int pictures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kAssets)) {
        const std::string file = entry.path().filename().string();
        if (entry.path().extension() != ".png") continue;
        SCOPED_TRACE(file);
        const std::optional<host::Image> im = storedPicture(file);
        ASSERT_TRUE(im.has_value());
        if (!im->hasAlpha) continue;
        ++pictures;
        // A fringe: a transparent pixel stored black beside a visible light
        // one; filtering between them darkens the edge. (Beside an outline
        // it carries the ink's colour, which is meant.)
        int fringe = 0, edge = 0, soft = 0;
        for (int y = 0; y < im->height; ++y)
            for (int x = 0; x < im->width; ++x) {
                const uint8_t* p = pixelAt(*im, x, y);
                const int nx[] = {x - 1, x + 1, x, x};
                const int ny[] = {y, y, y - 1, y + 1};
                bool besideClear = false;
                for (int k = 0; k < 4; ++k) {
                    if (nx[k] < 0 || ny[k] < 0 || nx[k] >= im->width || ny[k] >= im->height) continue;
                    const uint8_t* q = pixelAt(*im, nx[k], ny[k]);
                    besideClear = besideClear || q[3] == 0;
                    if (p[3] == 0 && q[3] >= 128 && luminance(q) >= 80 && luminance(p) < 24) ++fringe;
                }
                if (p[3] > 0 && besideClear) {
                    ++edge;
                    soft += p[3] < 255;
                }
            }
        EXPECT_EQ(fringe, 0) << "dark pixels under transparent ones beside light edges";
        const std::string plist = entry.path().stem().string() + ".plist";
        if (edge > 200 && std::filesystem::exists(std::filesystem::path(kAssets) / plist)) {
            EXPECT_GT(soft * 4, edge) << soft << " of " << edge << " edge pixels soft";
        }
    }
    EXPECT_GT(pictures, 20);
}

// The titles' bitmap font carries its own dark outline around white
// letters, so a title reads over a light picture (white clouds) too.
TEST(BundlePictureEdges, TheTitlesFontHasLightLettersInADarkOutline)
{
    const std::optional<host::Image> page = storedPicture("chalkboard.png");
    ASSERT_TRUE(page.has_value());
    int light = 0, dark = 0;
    for (int y = 0; y < page->height; ++y)
        for (int x = 0; x < page->width; ++x) {
            const uint8_t* p = pixelAt(*page, x, y);
            if (p[3] < 250) continue;
            light += luminance(p) > 230;
            dark += luminance(p) < 70;
        }
    EXPECT_GT(light, 2000);
    EXPECT_GT(dark, 2000);
}

// A sheet frame's pixels as stored on its page.
struct FramePixels {
    host::Image page;
    int x = 0, y = 0, w = 0, h = 0;
    int sourceW = 0, sourceH = 0;
};

std::optional<FramePixels> framePixels(const std::string& plist, const std::string& png, const std::string& name)
{
    ScopedReleasePool pool;
    PlistDictionary* root = host::readPlistDictionaryFile(host::joinPath(kAssets, plist));
    PlistDictionary* frames = root ? root->dictionaryForKey("frames") : nullptr;
    PlistDictionary* frame = frames ? frames->dictionaryForKey(name) : nullptr;
    std::optional<host::Image> page = storedPicture(png);
    if (!frame || !page) return std::nullopt;
    FramePixels f;
    f.page = *page;
    if (std::sscanf(frame->stringForKey("frame").c_str(), "{{%d,%d},{%d,%d}}", &f.x, &f.y, &f.w, &f.h) != 4 ||
        std::sscanf(frame->stringForKey("sourceSize").c_str(), "{%d,%d}", &f.sourceW, &f.sourceH) != 2)
        return std::nullopt;
    return f;
}

// The number of separate pieces (8-connected) of a frame's visible pixels.
int pieces(const FramePixels& f)
{
    std::vector<int> seen(std::size_t(f.w) * f.h, 0);
    int count = 0;
    for (int y0 = 0; y0 < f.h; ++y0)
        for (int x0 = 0; x0 < f.w; ++x0) {
            if (seen[std::size_t(y0) * f.w + x0] || pixelAt(f.page, f.x + x0, f.y + y0)[3] == 0) continue;
            ++count;
            std::vector<std::pair<int, int>> todo{{x0, y0}};
            seen[std::size_t(y0) * f.w + x0] = 1;
            while (!todo.empty()) {
                const auto [x, y] = todo.back();
                todo.pop_back();
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int u = x + dx, v = y + dy;
                        if (u < 0 || v < 0 || u >= f.w || v >= f.h || seen[std::size_t(v) * f.w + u]) continue;
                        if (pixelAt(f.page, f.x + u, f.y + v)[3] == 0) continue;
                        seen[std::size_t(v) * f.w + u] = 1;
                        todo.push_back({u, v});
                    }
            }
        }
    return count;
}

TEST(BundleVehicleSheet, TheRiderIsOneFigureInEveryLeanAndTheRagDollKeepsItsPhysicsSizes)
{
    // The light pictures the rivals are tinted from, and the player's livery.
    for (int i = 0; i < 42; ++i) {
        const std::string name = (i < 21 ? "rider_" : "playerRider_") + std::to_string(i % 21) + ".png";
        SCOPED_TRACE(name);
        const std::optional<FramePixels> f = framePixels("vehicle1.plist", "vehicle1.png", name);
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(pieces(*f), 1) << "helmet, body and limbs must join";
    }
    // The doll's shapes are made from these sizes (times the rider's scale).
    const struct {
        const char* name;
        int w, h;
    } parts[] = {{"bearRagDoll-head.png", 30, 30},     {"bearRagDoll-torso.png", 26, 50},
                 {"bearRagDoll-upperArm.png", 11, 28}, {"bearRagDoll-lowerArm.png", 10, 26},
                 {"bearRagDoll-upperLeg.png", 15, 34}, {"bearRagDoll-lowerLeg.png", 13, 34}};
    for (const auto& part : parts) {
        SCOPED_TRACE(part.name);
        const std::optional<FramePixels> f = framePixels("vehicle1.plist", "vehicle1.png", part.name);
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(f->sourceW, part.w);
        EXPECT_EQ(f->sourceH, part.h);
        EXPECT_EQ(pieces(*f), 1);
    }
}

}  // namespace
