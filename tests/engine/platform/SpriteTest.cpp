/*
 * Checks sprites against a live GL context: the quads and colours they compute, the pixels they
 * draw, and how they behave inside a batch node. The first group works on sprites that draw
 * themselves, comparing each quad with hand-worked tables or probing the frame buffer after a
 * visit. The second group shares one batch node per test and reads results out of its texture
 * atlas, where transforms normally land only once the batch is drawn. Objects come from
 * autoreleasing factories, so whatever must last through a test is held by a RefPtr or used before
 * the pool is drained. Tests that alter shared caches or the GL blend state tidy up after
 * themselves.
 */
#include "SpriteGLSupport.h"

#include "Assert.h"
#include "CCConfiguration.h"
#include "CCSprite.h"
#include "CCSpriteBatchNode.h"
#include "CCSpriteFrame.h"
#include "CCSpriteFrameCache.h"
#include "Log.h"
#include "RefPtr.h"
#include "ReleasePool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <regex>
#include <string>

using namespace sprite_gl_test;

namespace {

// Expected texture coordinates of the four corners. The tables fill this by position, so the order
// bl, br, tl, tr must not change without reordering every row.
struct Corners {
    ccTex2F bl, br, tl, tr;
};

::testing::AssertionResult texIs(ccTex2F got, ccTex2F want)
{
    // The coordinates under test are fractions of a 256-pixel texture, where one pixel is about
    // 0.0039, so a tolerance of 1e-6 forgives float rounding but not a shift of even a small part
    // of a pixel.
    if (std::fabs(got.u - want.u) < 1e-6f && std::fabs(got.v - want.v) < 1e-6f) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.u << ", " << got.v << ") want (" << want.u << ", " << want.v
                                         << ")";
}

::testing::AssertionResult at(const ccV3F_C4B_T2F& v, float x, float y)
{
    // Positions are in pixels and may have gone through a sine and cosine, hence the wider
    // tolerance than for texture coordinates. Only x and y are compared; z is ignored.
    if (std::fabs(v.vertices.x - x) < 1e-3f && std::fabs(v.vertices.y - y) < 1e-3f) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "corner at (" << v.vertices.x << ", " << v.vertices.y << ") want (" << x
                                         << ", " << y << ")";
}

class SpriteTest : public SpriteGLTest {};

// A 256x256 texture and the pixel rectangle (64, 32, 32, 16), shown as a
// trimmed frame (the trim must not move the texture coordinates), upright or
// stored turned, with every combination of flips.
TEST_F(SpriteTest, TextureCoordinatesOfTrimmedAndTurnedFramesUnderFlips)
{
    CCTexture2D* texture = blankTexture(256, 256);
    struct Case {
        bool rotated, flipX, flipY;
        Corners want;
    };
    // Edges of the pixel rectangle divided by 256: 64/256 = 0.25, (64 + 32)/256 = 0.375, 32/256 =
    // 0.125 and (32 + 16)/256 = 0.1875. The top has the smaller v because texture rows count
    // downwards.
    const float l = 0.25f, r = 0.375f, t = 0.125f, b = 0.1875f;   // upright
    // A turned frame keeps its origin but takes up 16 across and 32 down in the texture, so the
    // right edge is (64 + 16)/256 = 0.3125 and the bottom is (32 + 32)/256 = 0.25.
    const float rl = 0.25f, rr = 0.3125f, rt = 0.125f, rb = 0.25f;  // turned
    // In the upright rows flipX swaps l with r and flipY swaps t with b. In the turned rows the
    // picture's horizontal axis runs along the texture's v, so flipX swaps rt with rb and flipY
    // swaps rl with rr.
    const Case cases[] = {
        {false, false, false, {{l, b}, {r, b}, {l, t}, {r, t}}},
        {false, true, false, {{r, b}, {l, b}, {r, t}, {l, t}}},
        {false, false, true, {{l, t}, {r, t}, {l, b}, {r, b}}},
        {false, true, true, {{r, t}, {l, t}, {r, b}, {l, b}}},
        {true, false, false, {{rl, rt}, {rl, rb}, {rr, rt}, {rr, rb}}},
        {true, true, false, {{rl, rb}, {rl, rt}, {rr, rb}, {rr, rt}}},
        {true, false, true, {{rr, rt}, {rr, rb}, {rl, rt}, {rl, rb}}},
        {true, true, true, {{rr, rb}, {rr, rt}, {rl, rb}, {rl, rt}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rotated " << c.rotated << " flipX " << c.flipX << " flipY " << c.flipY);
        CCSprite* s = CCSprite::spriteWithTexture<CCSprite>(texture);
        s->setDisplayFrame(CCSpriteFrame::frameWithTexture<CCSpriteFrame>(texture, CGRectMake(64, 32, 32, 16), c.rotated,
                                                           CGPointMake(2, -3), CGSizeMake(40, 40)));
        s->setFlipX(c.flipX);
        s->setFlipY(c.flipY);
        const ccV3F_C4B_T2F_Quad q = s->quad();
        EXPECT_TRUE(texIs(q.bl.texCoords, c.want.bl));
        EXPECT_TRUE(texIs(q.br.texCoords, c.want.br));
        EXPECT_TRUE(texIs(q.tl.texCoords, c.want.tl));
        EXPECT_TRUE(texIs(q.tr.texCoords, c.want.tr));
    }
}

// A 30 x 20 picture trimmed from 40 x 40 with offset (2, -3) sits at (7, 7)
// in its box; a flip mirrors it inside the same box.
TEST_F(SpriteTest, TrimmedFramesSitInTheirUntrimmedBoxAndMirrorInIt)
{
    CCTexture2D* texture = blankTexture(64, 64);
    struct Case {
        bool flipX, flipY;
        CGPoint offset;
    };
    // Unflipped, the offset is half the spare room plus the trim offset: (40 - 30)/2 + 2 = 7 and
    // (40 - 20)/2 - 3 = 7. A flip negates the trim offset on its axis, giving 5 - 2 = 3 for x and
    // 10 + 3 = 13 for y.
    const Case cases[] = {
        {false, false, CGPointMake(7, 7)},
        {true, false, CGPointMake(3, 7)},
        {false, true, CGPointMake(7, 13)},
        {true, true, CGPointMake(3, 13)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flipX " << c.flipX << " flipY " << c.flipY);
        CCSprite* s = CCSprite::spriteWithTexture<CCSprite>(texture);
        s->setDisplayFrame(CCSpriteFrame::frameWithTexture<CCSpriteFrame>(texture, CGRectMake(0, 0, 30, 20), false, CGPointMake(2, -3),
                                                           CGSizeMake(40, 40)));
        s->setFlipX(c.flipX);
        s->setFlipY(c.flipY);
        // The content size is the untrimmed 40 x 40 box, while the quad below spans only the 30 x
        // 20 picture placed at the offset.
        EXPECT_EQ(s->contentSizeInPixels(), CGSizeMake(40, 40));
        EXPECT_EQ(s->offsetPositionInPixels(), c.offset);
        const ccV3F_C4B_T2F_Quad q = s->quad();
        EXPECT_TRUE(at(q.bl, c.offset.x, c.offset.y));
        EXPECT_TRUE(at(q.br, c.offset.x + 30, c.offset.y));
        EXPECT_TRUE(at(q.tl, c.offset.x, c.offset.y + 20));
        EXPECT_TRUE(at(q.tr, c.offset.x + 30, c.offset.y + 20));
        // Setting the same flip again changes nothing.
        s->setContentSizeInPixels(CGSizeMake(50, 50));
        // The size was changed by hand just before, so if this repeated flip laid the sprite out
        // again from its frame, 50 x 50 would be overwritten and the next check would fail.
        s->setFlipX(c.flipX);
        EXPECT_EQ(s->contentSizeInPixels(), CGSizeMake(50, 50));
    }
}

// Uses one loaded picture and one texture built from raw data to show that the texture decides
// both the default blend function and whether opacity is multiplied into the vertex colour.
TEST_F(SpriteTest, ColourIsPremultipliedOnlyForPremultipliedTextures)
{
    // The pixel value is RGBA with the alpha in the lowest byte, so this is white at alpha 128.
    CCTexture2D* premultiplied = loadImage("white.png", 8, 8, [](int, int) { return 0xFFFFFF80u; });
    ASSERT_NE(premultiplied, nullptr);
    ASSERT_TRUE(premultiplied->hasPremultipliedAlpha());

    CCSprite* s = CCSprite::spriteWithTexture<CCSprite>(premultiplied);
    EXPECT_EQ(s->blendFunc(), (ccBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA}));
    EXPECT_TRUE(s->doesOpacityModifyRGB());
    s->setOpacity(128);
    s->setColor(ccc3(200, 100, 50));
    // Each channel is scaled by opacity/255 and cut to a whole number: 200 * 128/255 is about
    // 100.4, 100 gives 50.2 and 50 gives 25.1, hence (100, 50, 25).
    EXPECT_EQ(s->quad().bl.colors, ccc4(100, 50, 25, 128));
    EXPECT_EQ(s->quad().tr.colors, ccc4(100, 50, 25, 128));
    // The getter returns the colour as it was set, not the scaled one, so reading a colour and
    // setting it again does not darken the sprite step by step.
    EXPECT_EQ(s->color(), ccc3(200, 100, 50));
    // Switching the mode must rewrite the quad at once from the unscaled colour; no colour or
    // opacity setter is called in between.
    s->setOpacityModifyRGB(false);
    EXPECT_EQ(s->quad().br.colors, ccc4(200, 100, 50, 128));

    CCSprite* straight = CCSprite::spriteWithTexture<CCSprite>(blankTexture(8, 8));
    EXPECT_EQ(straight->blendFunc(), (ccBlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}));
    straight->setOpacity(128);
    straight->setColor(ccc3(200, 100, 50));
    EXPECT_EQ(straight->quad().tl.colors, ccc4(200, 100, 50, 128));
}

// Drawn over black: a straight-alpha texture blends with its alpha and the
// standing blend function is back afterwards.
TEST_F(SpriteTest, DrawBlendsStraightTexturesWithTheirAlphaAndRestoresTheBlend)
{
    std::vector<uint8_t> red(16 * 16 * 4);
    // Only red and alpha are written; green and blue keep the zero the vector was filled with. The
    // red stays at 255 beside an alpha of 128, which is what makes the data straight rather than
    // premultiplied.
    for (size_t i = 0; i < red.size(); i += 4) red[i] = 255, red[i + 3] = 128;
    auto* texture = autoreleased(new CCTexture2D);
    ASSERT_TRUE(texture->initWithData(red.data(), kCCTexture2DPixelFormat_RGBA8888, 16, 16, CGSizeMake(16, 16)));
    texture->setAliasTexParameters();

    CCSprite* s = CCSprite::spriteWithTexture<CCSprite>(texture);
    s->setPosition(CGPointMake(20, 20));
    s->visit();
    // With GL_SRC_ALPHA as source factor, red becomes 255 * 128/255 = 128, and alpha is scaled by
    // itself too: 128 * 128/255 is about 64. The tolerance of 2 covers rounding in the GL.
    EXPECT_TRUE(near(probe(20, 20), RGBA{128, 0, 0, 64}, 2));
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    // The sprite's own source factor is GL_SRC_ALPHA, so finding GL_ONE here shows that the draw
    // put the standing pair back.
    EXPECT_EQ(src, GL_ONE);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);

    CCTexture2D* premultiplied = loadImage("half-red.png", 16, 16, [](int, int) { return 0xFF000080u; });
    CCSprite* p = CCSprite::spriteWithTexture<CCSprite>(premultiplied);
    p->setPosition(CGPointMake(60, 20));
    p->visit();
    // Here the red was already scaled to 128 on loading and the source factor is GL_ONE, so colour
    // and alpha arrive unchanged. The alpha of 128 against 64 above tells the two blend paths
    // apart.
    EXPECT_TRUE(near(probe(60, 20), RGBA{128, 0, 0, 128}, 2));
}

// A picture with no transparent pixel that fills its texture has no alpha;
// one with a see-through pixel, one padded to a power of two (the padding is
// transparent) and a texture not made from a picture have.
TEST_F(SpriteTest, APictureKnowsWhetherItHasAlpha)
{
    // The second row differs from the first by a single pixel whose alpha is 254, the smallest
    // step below opaque, so a check that sampled only some pixels or allowed a margin would be
    // caught. In the third row a width of 12 has to be padded to 16.
    const struct {
        const char* name;
        int w, h;
        uint32_t corner;  // the pixel at (0, 0); the others are opaque green
        bool hasAlpha;
    } cases[] = {
        {"opaque.png", 16, 8, 0x00FF00FFu, false},
        {"one-see-through.png", 16, 8, 0x00FF00FEu, true},
        {"padded.png", 12, 8, 0x00FF00FFu, true},
    };
    for (const auto& c : cases) {
        CCTexture2D* t = loadImage(c.name, c.w, c.h, [&](int x, int y) { return x == 0 && y == 0 ? c.corner : 0x00FF00FFu; });
        ASSERT_NE(t, nullptr) << c.name;
        EXPECT_EQ(t->hasAlpha(), c.hasAlpha) << c.name;
    }
    EXPECT_TRUE(blankTexture(8, 8)->hasAlpha());
}

// Drawn with a standing blend that keeps what is behind (a stand-in that
// shows whether blending is on): a sprite of an opaque picture at full
// opacity draws with blending off, so it shows; a see-through picture, or the
// opaque one faded, blends and leaves the black behind. Blending is on again
// after each draw.
TEST_F(SpriteTest, AnOpaquePictureAtFullOpacityIsDrawnWithoutBlending)
{
    CCTexture2D* opaque = loadImage("opaque-red.png", 16, 16, [](int, int) { return 0xFF0000FFu; });
    CCTexture2D* seeThrough = loadImage("nearly-red.png", 16, 16, [](int, int) { return 0xFF0000FEu; });
    ASSERT_FALSE(opaque->hasAlpha());
    ASSERT_TRUE(seeThrough->hasAlpha());
    const struct {
        CCTexture2D* texture;
        GLubyte opacity;
        bool shows;
    } cases[] = {{opaque, 255, true}, {seeThrough, 255, false}, {opaque, 254, false}};
    float x = 20;
    for (const auto& c : cases) {
        CCSprite* s = CCSprite::spriteWithTexture<CCSprite>(c.texture);
        s->setOpacity(c.opacity);
        s->setPosition(CGPointMake(x, 20));
        glEnable(GL_BLEND);
        // Source factor zero and destination factor one discard whatever is drawn while blending
        // is on. This works because loaded pictures use the same premultiplied pair that normally
        // stands, so the sprites leave the blend function as they find it.
        glBlendFunc(GL_ZERO, GL_ONE);
        s->visit();
        // The opaque case switches blending off for its draw, so this is where a missing switch
        // back on would show.
        EXPECT_TRUE(glIsEnabled(GL_BLEND)) << x;
        const RGBA shown = probe(int(x), 20);
        EXPECT_EQ(shown.r > 200, c.shows) << x << ": " << int(shown.r);
        // Each sprite is 16 pixels wide and the next sits 30 further on, so a probe cannot pick up
        // red left by an earlier case.
        x += 30;
    }
    // The pair set for the experiment would make later blended draws invisible, so the usual
    // premultiplied pair is put back.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

// Covers the round trip from a frame to a sprite and back: the frame handed out must carry the
// turn, trim offset and original size, not only the rectangle and texture that the comparison
// looks at.
TEST_F(SpriteTest, FramesAreComparedByRectangleAndTextureAndTheShownFrameComesBackWhole)
{
    CCTexture2D* one = blankTexture(64, 64);
    CCTexture2D* other = blankTexture(64, 64);
    CCSprite* s = CCSprite::spriteWithTexture<CCSprite>(one);
    CCSpriteFrame* shown = CCSpriteFrame::frameWithTexture<CCSpriteFrame>(one, CGRectMake(4, 8, 10, 6), true, CGPointMake(1, -1),
                                                           CGSizeMake(14, 10));
    s->setDisplayFrame(shown);
    EXPECT_TRUE(s->isFrameDisplayed(shown));
    // Same rectangle, different texture: both textures are 64 x 64, so only their identity can
    // tell the frames apart.
    EXPECT_FALSE(s->isFrameDisplayed(CCSpriteFrame::frameWithTexture<CCSpriteFrame>(other, CGRectMake(4, 8, 10, 6))));
    // The rectangles are compared exactly, so a height that differs by 0.0001 already counts as
    // another frame.
    EXPECT_FALSE(s->isFrameDisplayed(CCSpriteFrame::frameWithTexture<CCSpriteFrame>(one, CGRectMake(4, 8, 10, 6.0001f))));

    CCSpriteFrame* back = s->displayedFrame();
    EXPECT_TRUE(s->isFrameDisplayed(back));
    EXPECT_TRUE(back->rotated());
    EXPECT_EQ(back->offsetInPixels(), CGPointMake(1, -1));
    EXPECT_EQ(back->originalSizeInPixels(), CGSizeMake(14, 10));

    const ccV3F_C4B_T2F_Quad before = s->quad();
    // An upright, untrimmed 3 x 3 frame changes every property in between, so the quad can only
    // match again if the frame handed out restores all of them.
    s->setDisplayFrame(CCSpriteFrame::frameWithTexture<CCSpriteFrame>(one, CGRectMake(0, 0, 3, 3)));
    s->setDisplayFrame(back);
    EXPECT_TRUE(sameQuad(s->quad(), before));
}

// Descriptions name the object by its address in upper-case hexadecimal, at
// least eight digits, as every engine class does.
TEST_F(SpriteTest, DescriptionsOfSpritesBatchNodesFramesAndTheFrameCache)
{
    CCTexture2D* texture = blankTexture(64, 64);
    CCSprite* sprite = CCSprite::spriteWithTexture<CCSprite>(texture, CGRectMake(1, 2, 30, 40));
    sprite->setTag(7);
    CCSpriteBatchNode* batch = CCSpriteBatchNode::batchNodeWithTexture<CCSpriteBatchNode>(texture);
    batch->setTag(3);
    CCSpriteFrame* frame = CCSpriteFrame::frameWithTexture<CCSpriteFrame>(texture, CGRectMake(4, 8, 10, 6));
    CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
    // The cache is shared by the whole process, so it is emptied first; otherwise frames left by
    // other tests would be counted in its description.
    cache->removeSpriteFrames();
    cache->addSpriteFrame(frame, "a");

    // The GL chooses the texture's name at run time, so it is spliced into the frame's pattern
    // instead of being written out.
    const std::string name = std::to_string(texture->name());
    struct Case {
        std::string got;
        std::string pattern;
    };
    // The patterns fix the number format to two decimals, and the atlas index of -1 belongs to a
    // sprite that is in no batch. Brackets and bars are escaped because they have a meaning in a
    // regular expression.
    const Case cases[] = {
        {sprite->description(),
         "<CCSprite = [0-9A-F]{8,} \\| Rect = \\(1\\.00,2\\.00,30\\.00,40\\.00\\) \\| tag = 7 \\| atlasIndex = -1>"},
        {batch->description(), "<CCSpriteBatchNode = [0-9A-F]{8,} \\| Tag = 3>"},
        {frame->description(),
         "<CCSpriteFrame = [0-9A-F]{8,} \\| TextureName=" + name + ", Rect = \\(4\\.00,8\\.00,10\\.00,6\\.00\\)>"},
        {cache->description(), "<CCSpriteFrameCache = [0-9A-F]{8,} \\| num of sprite frames =  1>"},
    };
    // The match has to cover the whole string, so extra text before or after the description fails
    // as well.
    for (const Case& c : cases) EXPECT_TRUE(std::regex_match(c.got, std::regex(c.pattern))) << c.got;
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
}

// Separates two kinds of failure: a file that cannot be found yields a null sprite, while a wrong
// argument or a call in the wrong mode raises an assertion whose exact text is compared.
TEST_F(SpriteTest, CreationFailuresAndMisuse)
{
    EXPECT_EQ(CCSprite::spriteWithFile<CCSprite>("missing.png"), nullptr);
    EXPECT_EQ(assertionOf([] { CCSprite::spriteWithFile<CCSprite>(""); }), "Invalid filename for sprite");
    EXPECT_EQ(assertionOf([] { CCSprite::spriteWithTexture<CCSprite>(nullptr); }), "Invalid texture for sprite");
    EXPECT_EQ(assertionOf([] { CCSprite::spriteWithSpriteFrame<CCSprite>(nullptr); }), "Invalid spriteFrame for sprite");
    // An unknown name passes the name check and fails later, when the lookup yields no frame, so
    // the message speaks of the frame. The empty name below is refused earlier, with a message of
    // its own.
    EXPECT_EQ(assertionOf([] { CCSprite::spriteWithSpriteFrameName<CCSprite>("unknown"); }), "Invalid spriteFrame for sprite");
    EXPECT_EQ(assertionOf([] { CCSprite::node<CCSprite>()->initWithSpriteFrameName(""); }),
              "Invalid spriteFrameName for sprite");
    EXPECT_EQ(assertionOf([] { CCSprite::spriteWithCGImage<CCSprite>(nullptr); }), "Invalid CGImageRef for sprite");

    CCTexture2D* texture = blankTexture(64, 64);
    CCSpriteBatchNode* batch = CCSpriteBatchNode::batchNodeWithTexture<CCSpriteBatchNode>(texture);
    CCSprite* batched = CCSprite::spriteWithTexture<CCSprite>(texture, CGRectMake(0, 0, 8, 8));
    // From here on this sprite is rendered by the batch, while the next one uses the same texture
    // but draws itself. The checks below call on each what only the other mode allows.
    batch->addChild(batched);
    CCSprite* self = CCSprite::spriteWithTexture<CCSprite>(texture);
    EXPECT_EQ(assertionOf([&] { self->updateTransform(); }),
              "updateTransform is only valid when CCSprite is being renderd using an CCSpriteBatchNode");
    EXPECT_EQ(assertionOf([&] { batched->draw(); }),
              "If CCSprite is being rendered by CCSpriteBatchNode, CCSprite#draw SHOULD NOT be called");
    EXPECT_EQ(assertionOf([&] { batched->setIsRelativeAnchorPoint(false); }),
              "relativeTransformAnchor is invalid in CCSprite");
    // The texture passed is the one the sprite already has, so the refusal depends on the batch
    // mode alone and not on a difference of textures.
    EXPECT_EQ(assertionOf([&] { batched->setTexture(texture); }),
              "CCSprite: setTexture doesn't work when the sprite is rendered using a CCSpriteBatchNode");
    EXPECT_EQ(assertionOf([&] { batched->addChild(CCNode::node<CCNode>()); }),
              "CCSprite only supports CCSprites as children when using CCSpriteBatchNode");
    CCSprite* foreign = CCSprite::spriteWithTexture<CCSprite>(blankTexture(8, 8));
    EXPECT_EQ(assertionOf([&] { batched->addChild(foreign); }), "CCSprite is not using the same texture id");
    EXPECT_EQ(foreign->parent(), nullptr);  // refused before it was attached
    EXPECT_EQ(assertionOf([&] { batched->reorderChild(foreign, 1); }), "Child doesn't belong to Sprite");
}

// Every image handle gives a sprite: without a key of the caller's, the
// texture is cached under the handle's address; an image the GL cannot take
// gives a sprite without a texture and with a zero rectangle.
TEST_F(SpriteTest, EveryImageHandleGivesASprite)
{
    // Read from the running GL rather than fixed, so the last case is one pixel over the limit on
    // whatever machine runs the test.
    const int tooWide = CCConfiguration::sharedConfiguration()->maxTextureSize() + 1;
    struct Case {
        const char* what;
        int width, height;
        std::size_t bytes;   // of pixels actually present
        const char* key;     // nullptr: the handle's address
        bool textured;
    };
    // A pixel takes four bytes. The third case supplies 4 * 3 * 4 = 48 bytes where 4 x 4 pixels
    // need 64, so the last row is missing.
    const Case cases[] = {
        {"the handle's address as key", 3, 5, 3 * 5 * 4, nullptr, true},
        {"no pixels", 0, 0, 0, "empty", false},
        {"fewer pixels than its size", 4, 4, 4 * 3 * 4, nullptr, false},
        {"wider than a texture may be", tooWide, 1, static_cast<std::size_t>(tooWide) * 4, "wide", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host::Image image;
        image.width = c.width;
        image.height = c.height;
        image.rgba.assign(c.bytes, 255);
        CCSprite* s = c.key ? CCSprite::spriteWithCGImage<CCSprite>(&image, c.key) : CCSprite::spriteWithCGImage<CCSprite>(&image);
        // A non-fatal check, because a fatal one would leave the loop before the clean-up at its
        // end. The branches below test the pointer again for the same reason.
        EXPECT_NE(s, nullptr);
        // Rebuilds the key the sprite factory derives by itself: the handle's address in
        // upper-case hexadecimal, padded with zeros to at least eight digits.
        const std::string key = c.key ? std::string(c.key)
                                      : stringWithFormat("%08llX", static_cast<unsigned long long>(
                                                                       reinterpret_cast<std::uintptr_t>(&image)));
        CCTexture2D* cached = CCTextureCache::sharedTextureCache()->textureForKey(key);
        if (s && c.textured) {
            EXPECT_NE(s->texture(), nullptr);
            EXPECT_EQ(cached, s->texture());
            // The rectangle is the picture's own 3 x 5, whatever size the texture is padded to.
            EXPECT_EQ(s->textureRect(), CGRectMake(0, 0, static_cast<float>(c.width), static_cast<float>(c.height)));
        } else if (s) {
            EXPECT_EQ(s->texture(), nullptr);
            EXPECT_EQ(cached, nullptr);
            EXPECT_EQ(s->textureRect(), CGRectZero);
            EXPECT_EQ(s->contentSize(), CGSizeZero);
        }
        // The image is local to the loop, so the next round may place another at the same address
        // and derive the same key. Without emptying the cache, the case with too few pixels could
        // then find the first case's texture. Nothing autoreleased in this round may be used after
        // the drain.
        CCTextureCache::sharedTextureCache()->removeAllTextures();
        ReleasePool::drain();
    }
}

// The plain successful path with a key of the caller's own: the sprite shows the full picture and
// shares the texture the cache holds under that key.
TEST_F(SpriteTest, ImagesBecomeSprites)
{
    host::Image image;
    image.width = 4;
    image.height = 2;
    image.rgba.assign(4 * 2 * 4, 255);
    CCSprite* s = CCSprite::spriteWithCGImage<CCSprite>(&image, "made-in-test");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->textureRect(), CGRectMake(0, 0, 4, 2));
    EXPECT_EQ(CCTextureCache::sharedTextureCache()->textureForKey("made-in-test"), s->texture());
}

// ---- batch-mode transforms ---------------------------------------------------

class BatchSpriteTest : public SpriteGLTest {
protected:
    void SetUp() override
    {
        SpriteGLTest::SetUp();
        // A fatal check in the base fixture returns only from the base function, so this has to
        // stop here rather than create textures without a working GL.
        if (HasFatalFailure()) return;
        batch_ = CCSpriteBatchNode::batchNodeWithTexture<CCSpriteBatchNode>(blankTexture(64, 64));
    }
    // Takes the batch's own texture, since a sprite with another texture is not accepted into the
    // batch.
    CCSprite* sprite(float w, float h) { return CCSprite::spriteWithTexture<CCSprite>(batch_->texture(), CGRectMake(0, 0, w, h)); }
    void TearDown() override
    {
        // Lets go of the batch before the base fixture tears down, so its GL objects are released
        // while the fixture's set-up still stands.
        batch_ = nullptr;
        SpriteGLTest::TearDown();
    }
    // Returns a copy, so a quad read before a change can be compared with the slot afterwards.
    ccV3F_C4B_T2F_Quad slot(unsigned i) { return batch_->textureAtlas()->quads()[i]; }

    RefPtr<CCSpriteBatchNode> batch_;
};

TEST_F(BatchSpriteTest, AQuarterTurnClockwiseAroundTheAnchor)
{
    CCSprite* s = sprite(40, 40);
    s->setPosition(CGPointMake(100, 50));
    s->setRotation(90);
    batch_->addChild(s);
    batch_->draw();
    // The anchor is the sprite's centre, so the bottom-left corner starts at (-20, -20) from it. A
    // clockwise quarter turn maps (x, y) to (y, -x), giving (-20, 20), and adding (100, 50) gives
    // (80, 70).
    EXPECT_TRUE(at(slot(0).bl, 80, 70));
    EXPECT_TRUE(at(slot(0).tr, 120, 30));
    EXPECT_FALSE(s->dirty());
}

// Hiding must not move other sprites in the atlas: the slot stays reserved and its corners
// collapse to one point, so the indices of later sprites remain valid.
TEST_F(BatchSpriteTest, AHiddenSpriteKeepsItsSlotWithNoArea)
{
    CCSprite* a = sprite(10, 10);
    CCSprite* b = sprite(10, 10);
    a->setPosition(CGPointMake(20, 20));
    batch_->addChild(a);
    batch_->addChild(b);
    batch_->draw();
    const ccV3F_C4B_T2F_Quad shown = slot(0);

    a->setVisible(false);
    batch_->draw();
    EXPECT_EQ(batch_->textureAtlas()->totalQuads(), 2u);
    EXPECT_EQ(a->atlasIndex(), 0u);
    const ccV3F_C4B_T2F_Quad hidden = slot(0);
    for (const ccV3F_C4B_T2F* v : {&hidden.tl, &hidden.bl, &hidden.tr, &hidden.br}) EXPECT_TRUE(at(*v, 0, 0));

    a->setVisible(true);
    // Showing the sprite again only marks it; its slot still holds the collapsed quad until the
    // next draw rebuilds it.
    EXPECT_TRUE(a->dirty());
    batch_->draw();
    EXPECT_TRUE(sameQuad(slot(0), shown));
}

// Parent P (40 x 40, anchor in pixels (20, 20)) at (50, 60), turned 90 and
// scaled 2; child C (10 x 10) at (10, 5): C's bottom-left corner goes to
// (5, 0) in P's space, and P's level does the rest as far as C honours it.
TEST_F(BatchSpriteTest, NestedSpritesTakeWhatTheyHonourOfTheirParent)
{
    struct Case {
        int honour;
        CGPoint bl;
    };
    // P's anchor is taken off whatever is honoured: (5, 0) - (20, 20) = (-15, -20). Translating
    // adds (50, 60) for (35, 40); scaling doubles it to (-30, -40). With everything honoured,
    // (-30, -40) turns clockwise into (-40, 30), and adding (50, 60) gives (10, 90).
    const Case cases[] = {
        {0, CGPointMake(-15, -20)},
        {CC_HONOR_PARENT_TRANSFORM_TRANSLATE, CGPointMake(35, 40)},
        {CC_HONOR_PARENT_TRANSFORM_SCALE, CGPointMake(-30, -40)},
        {CC_HONOR_PARENT_TRANSFORM_ALL, CGPointMake(10, 90)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.honour);
        // Removes the last round's pair, so that the new parent takes slot 0 and its child slot 1.
        batch_->removeAllChildrenWithCleanup(true);
        CCSprite* p = sprite(40, 40);
        p->setPosition(CGPointMake(50, 60));
        p->setRotation(90);
        p->setScale(2);
        CCSprite* child = sprite(10, 10);
        child->setPosition(CGPointMake(10, 5));
        child->setHonorParentTransform(c.honour);
        // The child is attached before its parent joins the batch, so adding the parent has to
        // bring the whole subtree into the atlas.
        p->addChild(child);
        batch_->addChild(p);
        batch_->draw();
        EXPECT_EQ(child->atlasIndex(), 1u);
        EXPECT_TRUE(at(slot(1).bl, c.bl.x, c.bl.y));
    }
}

// Counts how often its subtree is walked.
class WalkCountingSprite : public CCSprite {
public:
    void setDirtyRecursively(bool dirty) override
    {
        // Counts calls with either flag value, so a walk that clears the mark would be counted
        // too.
        ++walks;
        CCSprite::setDirtyRecursively(dirty);
    }
    int walks = 0;
};

TEST_F(BatchSpriteTest, MovingAParentTwiceBeforeADrawWalksItsChildrenOnce)
{
    CCSprite* p = sprite(10, 10);
    auto* child = CCSprite::spriteWithTexture<WalkCountingSprite>(batch_->texture(), CGRectMake(0, 0, 4, 4));
    p->addChild(child);
    batch_->addChild(p);
    batch_->draw();

    p->setPosition(CGPointMake(5, 5));
    p->setRotation(10);
    // The first move marks the subtree; the rotation finds the parent already marked and skips the
    // walk. Since the count starts at zero, this also shows that adding the child and the first
    // draw made no such call.
    EXPECT_EQ(child->walks, 1);
    EXPECT_TRUE(child->dirty());
    batch_->draw();
    EXPECT_FALSE(child->dirty());
    p->setScale(3);
    // The draw cleared the marks, so the next change must walk the children again, or they would
    // stay at their old place.
    EXPECT_EQ(child->walks, 2);
}

TEST_F(BatchSpriteTest, ColourChangesGoStraightIntoTheSlot)
{
    CCSprite* s = sprite(10, 10);
    batch_->addChild(s);
    batch_->draw();
    s->setColor(ccc3(1, 2, 3));
    EXPECT_FALSE(s->dirty());
    // No draw happens between setting the colour and reading the slot: a sprite with a slot writes
    // its colours there at once and needs no new transform.
    EXPECT_EQ(slot(0).br.colors, ccc4(1, 2, 3, 255));

    // Made for the batch but never added to it, so it has no slot to write to; the count of one
    // quad confirms that the atlas was left alone.
    CCSprite* loose = CCSprite::spriteWithBatchNode<CCSprite>(batch_, CGRectMake(0, 0, 4, 4));
    loose->setOpacity(9);  // no slot yet: only marked
    EXPECT_TRUE(loose->dirty());
    EXPECT_EQ(batch_->textureAtlas()->totalQuads(), 1u);
}

}  // namespace
