/*
 * Tests the quad and point renderers of the particle engine at three depths: the vertex data
 * written for a particle, the blend function that follows from texture and additive flag, and the
 * pixels that come out of a draw. steadyEmitter() gives particles that stand still and keep their
 * size and colour, so the drawn place can be told in advance. The pixel tests run update() before
 * visit(), since update() fills the vertices that the draw uses. After a draw,
 * expectStandingState() checks that the GL state is what the engine's other drawing expects.
 */
#include "EffectsTestSupport.h"

#include "Assert.h"
#include "CCActionManager.h"
#include "CCParticleSystemPoint.h"
#include "CCParticleSystemQuad.h"
#include "CCScheduler.h"
#include "CCSpriteFrame.h"
#include "HostImage.h"
#include "Log.h"
#include "RefPtr.h"

#include <cmath>
#include <functional>
#include <string>

using namespace texturetest;

using effects_test::assertionOf;

namespace {

// Makes a system of the given pool size, or gives null when the class refuses it; the refused
// object goes with the autorelease pool.
template <typename T>
RefPtr<T> makeSystem(unsigned total)
{
    RefPtr<T> system = autoreleased(new T);
    if (!system->initWithTotalParticles(total)) return nullptr;
    return system;
}

// The particle tests' GL fixture: the engine's standing draw state includes
// the colour array; no shared object may outlive a test.
class ParticleGLTest : public effects_test::EffectsGLTest {
protected:
    ParticleGLTest() : EffectsGLTest(true) {}

    void SetUp() override
    {
        EffectsGLTest::SetUp();
        // Births draw their spreads from random(), so a fixed seed gives the pixel tests the same
        // particles on each run.
        srandom(1);
    }

    // A white square texture whose colour is not premultiplied (made from raw
    // data) or premultiplied (made from an image with alpha).
    RefPtr<CCTexture2D> whiteTexture(unsigned side, bool premultiplied)
    {
        RefPtr<CCTexture2D> texture = autoreleased(new CCTexture2D);
        if (premultiplied) {
            host::Image image;
            image.width = image.height = static_cast<int>(side);
            image.rgba.assign(side * side * 4, 255);
            // An image marked as having alpha becomes a premultiplied texture. With all bytes at
            // 255 the colours are the same in both kinds, and the flag is the difference.
            image.hasAlpha = true;
            EXPECT_TRUE(texture->initWithImage(image));
        } else {
            std::vector<uint8_t> white(side * side * 4, 255);
            EXPECT_TRUE(texture->initWithData(white.data(), kCCTexture2DPixelFormat_RGBA8888, side, side,
                                              CGSizeMake(static_cast<float>(side), static_cast<float>(side))));
        }
        // The blend tests depend on this flag, so a texture of the wrong kind is reported here and
        // not as a wrong blend.
        EXPECT_EQ(texture->hasPremultipliedAlpha(), premultiplied);
        return texture;
    }

    // A steady emitter of opaque particles of `size` pixels that stay where
    // they are born, around the node's origin.
    template <typename T>
    RefPtr<T> steadyEmitter(unsigned total, float size, ccColor4F color)
    {
        RefPtr<T> s = makeSystem<T>(total);
        s->setDuration(kCCParticleDurationInfinity);
        // One birth per millisecond, so an update of 0.05 s gives about 50.
        s->setEmissionRate(1000);
        s->setLife(100);
        s->setStartSize(size);
        // With this marker for the size and one colour for both ends, nothing changes with age,
        // and a test can name the exact pixel colour.
        s->setEndSize(kCCParticleStartSizeEqualToEndSize);
        s->setStartColor(color);
        s->setEndColor(color);
        // Grouped particles go with the node, so moving the emitter moves what is drawn.
        s->setPositionType(kCCPositionTypeGrouped);
        return s;
    }

    // clear() leaves all four components at 0, so opaque black counts as drawn.
    bool isBackground(RGBA p) { return p.r == 0 && p.g == 0 && p.b == 0 && p.a == 0; }
};

// Feeds hand-made particles to updateQuadWithParticle() and checks the four corners. Spin is in
// degrees, positive clockwise: with size 10 at (20, 30) the bottom-left corner lies at offset (-5,
// -5), and a quarter turn clockwise takes it to (-5, 5), which is (15, 35).
TEST_F(ParticleGLTest, QuadCornersAtSpinZeroAndNinety)
{
    struct Case {
        const char* what;
        float spin, size;
        CGPoint at;
        ccVertex2F bl, br, tl, tr;
    };
    const Case cases[] = {
        {"spin 0: axis-aligned square", 0, 10, {20, 30}, {15, 25}, {25, 25}, {15, 35}, {25, 35}},
        {"spin 90: a quarter turn clockwise", 90, 10, {20, 30}, {15, 35}, {15, 25}, {25, 35}, {25, 25}},
        {"spin -90: a quarter turn counter-clockwise", -90, 4, {0, 0}, {2, -2}, {2, 2}, {-2, -2}, {-2, 2}},
    };
    RefPtr<CCParticleSystemQuad> s = makeSystem<CCParticleSystemQuad>(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sCCParticle p{};
        p.currentSize = c.size;
        p.currentSpin = c.spin;
        p.currentColor = ccColor4F{0.1f, 0.2f, 0.3f, 0.4f};
        // No update has run on this system, so each case writes to quad 0 again.
        s->updateQuadWithParticle(&p, c.at);
        const ccV2F_C4F_T2F_Quad& q = s->quads()[0];
        auto expectAt = [](ccVertex2F got, ccVertex2F want) {
            // Sine and cosine of 90 degrees are not exact in floats, hence the tolerance.
            EXPECT_NEAR(got.x, want.x, 1e-3);
            EXPECT_NEAR(got.y, want.y, 1e-3);
        };
        expectAt(q.bl.vertices, c.bl);
        expectAt(q.br.vertices, c.br);
        expectAt(q.tl.vertices, c.tl);
        expectAt(q.tr.vertices, c.tr);
        // All four corners carry the particle's colour, so the quad is filled evenly.
        for (const ccV2F_C4F_T2F* v : {&q.bl, &q.br, &q.tl, &q.tr}) EXPECT_TRUE(ccc4FEqual(v->colors, p.currentColor));
    }
}

// Checks the fixed index pattern and how texture rectangles become coordinates.
TEST_F(ParticleGLTest, QuadIndicesAndTextureCoordinates)
{
    RefPtr<CCParticleSystemQuad> s = makeSystem<CCParticleSystemQuad>(3);
    // Two triangles per quad that share the edge between its vertices 1 and 2. Quad n adds 4n to
    // the pattern 0 1 2 3 2 1, as each quad owns four vertices.
    const GLushort expected[] = {0, 1, 2, 3, 2, 1, 4, 5, 6, 7, 6, 5, 8, 9, 10, 11, 10, 9};
    for (int i = 0; i < 18; ++i) EXPECT_EQ(s->indices()[i], expected[i]) << i;
    for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(s->quads()[i].tr.texCoords.u, 0) << "zero-filled without a texture";

    struct Coords {
        float left, right, top, bottom;
    };
    // Goes through the whole pool, as a change of texture has to reach quads that hold no particle
    // yet.
    auto expectCoords = [&](Coords c) {
        for (unsigned i = 0; i < 3; ++i) {
            const ccV2F_C4F_T2F_Quad& q = s->quads()[i];
            EXPECT_FLOAT_EQ(q.bl.texCoords.u, c.left);
            EXPECT_FLOAT_EQ(q.bl.texCoords.v, c.bottom);
            EXPECT_FLOAT_EQ(q.br.texCoords.u, c.right);
            EXPECT_FLOAT_EQ(q.br.texCoords.v, c.bottom);
            EXPECT_FLOAT_EQ(q.tl.texCoords.u, c.left);
            EXPECT_FLOAT_EQ(q.tl.texCoords.v, c.top);
            EXPECT_FLOAT_EQ(q.tr.texCoords.u, c.right);
            EXPECT_FLOAT_EQ(q.tr.texCoords.v, c.top);
        }
    };
    RefPtr<CCTexture2D> a = whiteTexture(16, false);
    s->setTexture(a);
    expectCoords({0, 1, 0, 1});
    s->setTexture(a, CGRectMake(0, 0, 8, 16));
    expectCoords({0, 0.5f, 0, 1});
    // On the 16-pixel texture: left 4 / 16 = 0.25, right 8 / 16 = 0.5, top 8 / 16 = 0.5, bottom 12
    // / 16 = 0.75.
    s->setTexture(a, CGRectMake(4, 8, 4, 4));
    expectCoords({0.25f, 0.5f, 0.5f, 0.75f});
    s->setTexture(a);  // the same texture still resets to the whole of it
    expectCoords({0, 1, 0, 1});
    EXPECT_EQ(s->texture(), a.get());

    // The rectangle is in points: at a content scale of 2 the whole texture
    // is half as many points.
    ccSetContentScaleFactor(2);
    // 4 x 8 points at scale 2 are 8 x 16 pixels, half the texture's width and its full height.
    s->setTexture(a, CGRectMake(0, 0, 4, 8));
    expectCoords({0, 0.5f, 0, 1});
    s->setTexture(a);
    expectCoords({0, 1, 0, 1});
    // The scale is global; the rectangles below count one point as one pixel again.
    ccSetContentScaleFactor(1);

    // Display frames: only their texture counts.
    RefPtr<CCTexture2D> b = whiteTexture(32, false);
    // Half the texture serves as a mark: if the next frame, which has the same texture, reset the
    // coordinates, the mark would be lost.
    s->setTexture(a, CGRectMake(0, 0, 8, 16));
    s->setDisplayFrame(CCSpriteFrame::frameWithTexture<CCSpriteFrame>(a, CGRectMake(0, 0, 4, 4)));
    expectCoords({0, 0.5f, 0, 1});
    EXPECT_EQ(s->texture(), a.get());
    // Another texture resets to the whole image; the frame's own rectangle would have given 0.25
    // to 0.375.
    s->setDisplayFrame(CCSpriteFrame::frameWithTexture<CCSpriteFrame>(b, CGRectMake(8, 8, 4, 4)));
    EXPECT_EQ(s->texture(), b.get());
    expectCoords({0, 1, 0, 1});
    CCSpriteFrame* offset =
        CCSpriteFrame::frameWithTexture<CCSpriteFrame>(a, CGRectMake(0, 0, 4, 4), false, CGPointMake(1, 0), CGSizeMake(6, 4));
    EXPECT_EQ(assertionOf([&] { s->setDisplayFrame(offset); }),
              "QuadParticle only supports SpriteFrames with no offsets");
    // The refusal comes before the change: the frame carried texture a, yet b is still in place.
    EXPECT_EQ(s->texture(), b.get());
}

// Plays short sequences of setter calls on a new system and compares the resulting blend. Setting
// a straight texture replaces the default blend alone; turning additive off chooses between the
// normal and the straight blend by the texture held at that moment.
TEST_F(ParticleGLTest, BlendFunctionFollowsTextureAndAdditiveFlag)
{
    const ccBlendFunc normal{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    const ccBlendFunc straight{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    const ccBlendFunc additive{GL_SRC_ALPHA, GL_ONE};
    const ccBlendFunc custom{GL_DST_COLOR, GL_ZERO};
    enum Tex { kNone, kPremultiplied, kStraight };
    enum Step { kSetTexture, kAdditiveOn, kAdditiveOff };
    struct Case {
        const char* what;
        ccBlendFunc before;
        // Applied in order; kNone fills the second slot of the steps that take no texture.
        std::vector<std::pair<Step, Tex>> steps;
        ccBlendFunc expected;
        bool isAdditive;
    };
    // Order matters in these rows: after a straight texture, a premultiplied one finds source
    // alpha in place, no longer the default, and leaves it there.
    const Case cases[] = {
        {"default", normal, {}, normal, false},
        {"premultiplied texture keeps the default", normal, {{kSetTexture, kPremultiplied}}, normal, false},
        {"straight texture switches to source alpha", normal, {{kSetTexture, kStraight}}, straight, false},
        {"straight texture keeps a chosen blend", custom, {{kSetTexture, kStraight}}, custom, false},
        {"straight texture keeps additive", additive, {{kSetTexture, kStraight}}, additive, true},
        {"additive without texture", normal, {{kAdditiveOn, kNone}}, additive, true},
        {"additive off without texture", additive, {{kAdditiveOff, kNone}}, normal, false},
        {"additive off, premultiplied", normal,
         {{kSetTexture, kPremultiplied}, {kAdditiveOn, kNone}, {kAdditiveOff, kNone}}, normal, false},
        {"additive off, straight", normal,
         {{kSetTexture, kStraight}, {kAdditiveOn, kNone}, {kAdditiveOff, kNone}}, straight, false},
        {"additive on, then a straight texture", normal, {{kAdditiveOn, kNone}, {kSetTexture, kStraight}}, additive,
         true},
        {"straight then premultiplied keeps source alpha", normal,
         {{kSetTexture, kStraight}, {kSetTexture, kPremultiplied}}, straight, false},
    };
    RefPtr<CCTexture2D> premultiplied = whiteTexture(8, true);
    RefPtr<CCTexture2D> plain = whiteTexture(8, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New for each case, since blend and texture would carry over; the two textures are
        // shared.
        RefPtr<CCParticleSystemQuad> s = makeSystem<CCParticleSystemQuad>(1);
        s->setBlendFunc(c.before);
        for (auto [step, tex] : c.steps) {
            if (step == kSetTexture) s->setTexture(tex == kPremultiplied ? premultiplied.get() : plain.get());
            else s->setBlendAdditive(step == kAdditiveOn);
        }
        EXPECT_EQ(s->blendFunc(), c.expected);
        // The flag follows from the factors: a row that puts the additive blend in with
        // setBlendFunc() must report it too.
        EXPECT_EQ(s->blendAdditive(), c.isAdditive);
    }
}

// Starts from 0, so a query that the GL refuses gives 0 and leaves its error for glGetError().
GLint glInt(GLenum what)
{
    GLint value = 0;
    glGetIntegerv(what, &value);
    return value;
}

// What the engine assumes between two draws: premultiplied blend, no bound buffer, the three
// common arrays on and the point features off. A draw that changes one of them has to put it back.
void expectStandingState()
{
    EXPECT_EQ(glInt(GL_BLEND_SRC), GL_ONE);
    EXPECT_EQ(glInt(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
    // With a buffer still bound, later vertex pointers would be taken as offsets into it.
    EXPECT_EQ(glInt(GL_ARRAY_BUFFER_BINDING), 0);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    EXPECT_TRUE(glIsEnabled(GL_COLOR_ARRAY));
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_POINT_SIZE_ARRAY_OES));
    EXPECT_FALSE(glIsEnabled(GL_POINT_SPRITE_OES));
    // Asked last, so that it covers the queries above as well as the draw.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Draws a band of red quads and probes pixels in and around it, then kills the particles and draws
// again.
TEST_F(ParticleGLTest, QuadEmitterScreenshotShowsParticlesWhereTheyAre)
{
    RefPtr<CCTexture2D> texture = whiteTexture(8, false);
    RefPtr<CCParticleSystemQuad> s = steadyEmitter<CCParticleSystemQuad>(50, 12, ccColor4F{1, 0, 0, 1});
    s->setTexture(texture);
    s->setBlendAdditive(true);  // and the draw puts the standing blend back
    s->setPosition(CGPointMake(40, 90));
    s->setPosVar(CGPointMake(10, 0));
    s->update(0.05f);
    // About 50 births are due in 0.05 s; the bound is loose because the exact number is not the
    // point here.
    ASSERT_GT(s->particleCount(), 20u);

    clear();
    s->visit();
    expectStandingState();
    // Particles lie within x 30..50 (plus half a size) around y 90.
    int lit = 0;
    // The outermost quads reach 6 pixels past their centres: 30 - 6 = 24 and 50 + 6 = 56.
    for (int x = 24; x <= 56; ++x) {
        const RGBA p = probe(x, 90);
        if (!isBackground(p)) {
            ++lit;
            // Overlapping quads add up, but red is capped at 255 and green has nothing to add, so
            // the number of layers does not show.
            EXPECT_EQ(p.r, 255);
            EXPECT_EQ(p.g, 0);
        }
    }
    // The 33 probes need not all be lit, as the births fall at random places in the band.
    EXPECT_GE(lit, 20);
    EXPECT_TRUE(near(probe(40, 90), RGBA{255, 0, 0, 255}));
    // The band is 12 pixels high, from 84 to 96, and runs from x 24 to 56 at most, so these points
    // lie outside it.
    for (auto [x, y] : {std::pair{10, 10}, {100, 90}, {40, 60}, {40, 120}, {20, 90}})
        EXPECT_TRUE(isBackground(probe(x, y))) << x << "," << y;

    // Dead particles are not drawn: after they die nothing shows.
    s->stopSystem();
    // Twice the life of 100 s, so the whole pool dies in one step.
    s->update(200);
    EXPECT_EQ(s->particleCount(), 0u);
    clear();
    s->visit();
    EXPECT_TRUE(isBackground(probe(40, 90)));
    expectStandingState();
}

// A particle added by hand has no quad until update() has processed it, so a draw in between is
// refused.
TEST_F(ParticleGLTest, QuadDrawOutsideTheUpdateAssertsAndLeavesStateAlone)
{
    RefPtr<CCParticleSystemQuad> s = makeSystem<CCParticleSystemQuad>(4);
    s->draw();  // no particles: a draw of no indices
    expectStandingState();
    s->addParticle();
    EXPECT_EQ(assertionOf([&] { s->draw(); }), "Abnormal error in particle quad");
    // The assertion may not leave arrays, buffer or blend half set up.
    expectStandingState();
}

// Four vertices per quad and 65536 values in a 16-bit index leave room for 65536 / 4 = 16384
// quads.
TEST_F(ParticleGLTest, QuadPoolIsLimitedBySixteenBitIndices)
{
    // In place before the refused init, to catch its message.
    LogCapture log;
    EXPECT_FALSE(makeSystem<CCParticleSystemQuad>(kCCParticleQuadMaxParticles + 1));
    EXPECT_TRUE(log.contains("16384"));
    EXPECT_TRUE(makeSystem<CCParticleSystemQuad>(kCCParticleQuadMaxParticles));
}

// Calls the setters one after another on a single system; a refused value must leave the stored
// one as it was.
TEST_F(ParticleGLTest, PointSettersRefuseSpinAndLargeSizes)
{
    RefPtr<CCParticleSystemPoint> s = makeSystem<CCParticleSystemPoint>(4);
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* message;  // "" when it passes
    };
    const char* spin = "PointParticleSystem doesn't support spinning";
    const char* size = "PointParticleSystem only supports 0 <= size <= 64";
    // The lambdas act on the same s in this order, so the last accepted calls decide the final
    // values.
    const Case cases[] = {
        {"start spin 0", [&] { s->setStartSpin(0); }, ""},
        {"start spin 5", [&] { s->setStartSpin(5); }, spin},
        {"start spin var", [&] { s->setStartSpinVar(1); }, spin},
        {"end spin", [&] { s->setEndSpin(-1); }, spin},
        {"end spin var", [&] { s->setEndSpinVar(2); }, spin},
        {"start size 64", [&] { s->setStartSize(64); }, ""},
        {"start size 0", [&] { s->setStartSize(0); }, ""},
        {"start size 65", [&] { s->setStartSize(65); }, size},
        {"start size -1", [&] { s->setStartSize(-1); }, size},
        {"end size -1 (same as start)", [&] { s->setEndSize(-1); }, ""},
        {"end size 65", [&] { s->setEndSize(65); }, size},
        {"end size -2", [&] { s->setEndSize(-2); }, size},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(assertionOf(c.call), c.message);
    }
    // For the start size 64 and then 0 were accepted, 65 and -1 refused, so 0 stands. For the end
    // size -1 is a valid marker, and 65 and -2 did not replace it.
    EXPECT_EQ(s->startSize(), 0);
    EXPECT_EQ(s->endSize(), -1);
    EXPECT_EQ(s->startSpin(), 0);
}

// Point sprites and per-vertex point sizes are extensions of GL ES 1.1; Mesa
// serves both, but a driver without them cannot run the point renderer.
bool pointSpritesServed()
{
    // Needs a current GL context, so it is called from the test body, after SetUp().
    const std::string extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return extensions.find("GL_OES_point_sprite") != std::string::npos &&
           extensions.find("GL_OES_point_size_array") != std::string::npos;
}

// The same round for the point renderer: an empty draw, one step of births, then probes on and
// beside the sprite.
TEST_F(ParticleGLTest, PointEmitterScreenshotShowsPointSprites)
{
    // Skipped and not failed, as the extensions are a matter of the driver.
    if (!pointSpritesServed()) GTEST_SKIP() << "the GL serves no point sprites or point-size arrays";
    RefPtr<CCTexture2D> texture = whiteTexture(8, true);
    RefPtr<CCParticleSystemPoint> s = steadyEmitter<CCParticleSystemPoint>(10, 16, ccColor4F{0, 1, 0, 1});
    s->setTexture(texture);
    s->setPosition(CGPointMake(80, 40));

    clear();
    s->visit();  // nothing alive: returns at once
    EXPECT_TRUE(isBackground(probe(80, 40)));
    expectStandingState();

    // Several are born within 5 ms, all at the node's origin, so their sprites cover each other
    // and look like one.
    s->update(0.005f);
    ASSERT_GT(s->particleCount(), 0u);
    EXPECT_EQ(s->vertices()[0].size, 16);
    clear();
    s->visit();
    expectStandingState();
    // One 16-pixel point sprite centred on (80, 40).
    EXPECT_TRUE(near(probe(80, 40), RGBA{0, 255, 0, 255}));
    // The sprite covers x 72 to 88 and y 32 to 48. This probe and the next lie near opposite
    // corners, which shows a filled square and not a disc.
    EXPECT_TRUE(near(probe(73, 33), RGBA{0, 255, 0, 255}));
    EXPECT_TRUE(near(probe(86, 46), RGBA{0, 255, 0, 255}));
    // Two pixels past each edge, and one point far away.
    for (auto [x, y] : {std::pair{70, 40}, {90, 40}, {80, 30}, {80, 50}, {10, 10}})
        EXPECT_TRUE(isBackground(probe(x, y))) << x << "," << y;
}

} // namespace
