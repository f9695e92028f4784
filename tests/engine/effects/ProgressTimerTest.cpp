/*
 * Checks a progress timer from three sides: the vertices it builds for a percentage, the pixels
 * they leave in the frame buffer, and the actions that move the percentage over time. A 48 x 48
 * image of four coloured quadrants is the picture shown, so a wrong region, flip or direction
 * appears as a wrong colour. Geometry is built when the percentage changes, not when the type or
 * sprite does, so the tests set type, flips and colours first and the percentage last.
 */
#include "EffectsTestSupport.h"

#include "CCActionProgressTimer.h"
#include "CCProgressTimer.h"
#include "CCActionManager.h"
#include "CCScheduler.h"
#include "CCSprite.h"
#include "HostImage.h"
#include "RefPtr.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace texturetest;

namespace {

// 48 divides evenly by 4, so the bars at 25 and 50 percent end on whole pixels, 12 and 24.
constexpr int kSide = 48;  // the image; its texture is 64 x 64, so maxS = maxT = 0.75

// A 48 x 48 picture of four quadrants: top left red, top right green, bottom
// left blue, bottom right white.
host::Image quadrantImage()
{
    host::Image image;
    image.width = image.height = kSide;
    image.hasAlpha = true;
    // Four bytes for each pixel, rows stored top first.
    image.rgba.resize(kSide * kSide * 4);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // Columns and rows 0 to 23 count as left and top, 24 to 47 as right and bottom.
            const bool right = x >= kSide / 2, bottom = y >= kSide / 2;
            uint8_t r = 0, g = 0, b = 0;
            if (!right && !bottom) r = 255;
            if (right && !bottom) g = 255;
            if (!right && bottom) b = 255;
            if (right && bottom) r = g = b = 255;
            // For example pixel (24, 0), the first of the green quadrant, starts at byte (0 * 48 +
            // 24) * 4 = 96.
            uint8_t* p = &image.rgba[(y * kSide + x) * 4];
            p[0] = r;
            p[1] = g;
            p[2] = b;
            // With full alpha, premultiplying leaves the colours as they are, so probes can expect
            // the plain values.
            p[3] = 255;
        }
    }
    return image;
}

// Gives each test the quadrant texture and helpers to make, draw and inspect a timer.
class ProgressTimerTest : public effects_test::EffectsGLTest {
protected:
    ProgressTimerTest() : EffectsGLTest(true) {}

    void SetUp() override
    {
        EffectsGLTest::SetUp();
        texture_ = autoreleased(new CCTexture2D);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a texture
        // that failed to load.
        ASSERT_TRUE(texture_->initWithImage(quadrantImage()));
        // Nearest-texel sampling keeps neighbouring quadrants from blending where they meet.
        texture_->setAliasTexParameters();
        // 48 of 64 texels are used. Because this is not 1, a timer that ignored the padding would
        // fail the texture coordinate test.
        ASSERT_FLOAT_EQ(texture_->maxS(), 0.75f);
    }
    void TearDown() override
    {
        // The reference goes before the base class tears down, the reverse of the order in SetUp.
        texture_ = nullptr;
        EffectsGLTest::TearDown();
    }

    // A timer whose content covers the frame buffer's (0, 0)-(48, 48).
    RefPtr<CCProgressTimer> timer()
    {
        RefPtr<CCProgressTimer> t = CCProgressTimer::progressWithTexture<CCProgressTimer>(texture_);
        // The anchor is the middle of the node, so placing it at (24, 24) puts the lower left
        // corner at the origin. Vertex positions in node space are then also frame buffer pixels.
        t->setPosition(CGPointMake(kSide / 2.0f, kSide / 2.0f));
        return t;
    }

    void draw(CCProgressTimer* t)
    {
        // Clearing first lets a timer that draws nothing read back as zeros, not as the pixels of
        // an earlier draw.
        clear();
        t->visit();
    }

    std::vector<CGPoint> positions(const CCProgressTimer* t)
    {
        std::vector<CGPoint> out;
        for (int i = 0; i < t->vertexDataCount(); ++i)
            out.push_back(CGPointMake(t->vertexData()[i].vertices.x, t->vertexData()[i].vertices.y));
        return out;
    }

    RefPtr<CCTexture2D> texture_;
};

// Lists the points in drawing order for failure messages.
std::string describe(const std::vector<CGPoint>& points)
{
    std::string s;
    for (CGPoint p : points) s += "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") ";
    return s;
}

::testing::AssertionResult samePoints(const std::vector<CGPoint>& got, const std::vector<CGPoint>& want)
{
    bool same = got.size() == want.size();
    // The size comparison guards the indexing of both lists, and the loop ends at the first
    // difference. Order matters: the same points in another order do not match.
    for (std::size_t i = 0; same && i < got.size(); ++i)
        same = std::abs(got[i].x - want[i].x) < 1e-3f && std::abs(got[i].y - want[i].y) < 1e-3f;
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << describe(got) << "want " << describe(want);
}

// Follows the geometry through its life: absent at first, built by a changed percentage, and
// dropped again by a new type or sprite.
TEST_F(ProgressTimerTest, ANewTimerHasNoGeometryUntilItsPercentageChanges)
{
    RefPtr<CCProgressTimer> t = timer();
    EXPECT_EQ(t->type(), kCCProgressTimerTypeRadialCCW);
    EXPECT_EQ(t->percentage(), 0);
    EXPECT_EQ(t->vertexData(), nullptr);
    EXPECT_FLOAT_EQ(t->anchorPoint().x, 0.5f);
    EXPECT_FLOAT_EQ(t->contentSize().width, kSide);
    EXPECT_FLOAT_EQ(t->contentSize().height, kSide);
    ASSERT_NE(t->sprite(), nullptr);
    EXPECT_EQ(t->sprite()->texture(), texture_.get());

    t->setPercentage(0);  // the same value: nothing
    EXPECT_EQ(t->vertexData(), nullptr);
    t->setType(kCCProgressTimerTypeHorizontalBarLR);
    t->setPercentage(100);
    draw(t);
    // Frame buffer y grows upwards, so (12, 36) is the middle of the top left quadrant, which is
    // red.
    EXPECT_TRUE(near(probe(12, 36), {255, 0, 0, 255}));

    // A change of type or sprite discards the geometry: nothing is drawn.
    t->setType(kCCProgressTimerTypeVerticalBarBT);
    EXPECT_EQ(t->vertexData(), nullptr);
    draw(t);
    EXPECT_TRUE(near(probe(12, 36), {0, 0, 0, 0}));
    // The percentage stayed at 100 through the change of type, so setting 100 again is no change
    // and builds nothing.
    t->setPercentage(100);  // unchanged value: still nothing
    EXPECT_EQ(t->vertexData(), nullptr);
    // Any value other than the stored 100 brings the geometry back.
    t->setPercentage(99);
    EXPECT_NE(t->vertexData(), nullptr);
    t->setSprite(CCSprite::spriteWithTexture<CCSprite>(texture_));
    EXPECT_EQ(t->vertexData(), nullptr);
}

// The clamp to 0 is tried after 100 has been stored; on a new timer, already at 0, an ignored call
// would look the same. 42.5 has an exact float form, so it can be compared for equality.
TEST_F(ProgressTimerTest, PercentagesAreClamped)
{
    RefPtr<CCProgressTimer> t = timer();
    t->setPercentage(150);
    EXPECT_EQ(t->percentage(), 100);
    t->setPercentage(-5);
    EXPECT_EQ(t->percentage(), 0);
    t->setPercentage(42.5f);
    EXPECT_EQ(t->percentage(), 42.5f);
}

TEST_F(ProgressTimerTest, RadialVertexListsFollowThePercentage)
{
    // Positions in pixels of the node's space: (0, 0) bottom left, 48 wide.
    const CGPoint c{24, 24}, top{24, 48}, tl{0, 48}, bl{0, 0}, br{48, 0}, tr{48, 48};
    struct Case {
        int type;
        float percentage;
        std::vector<CGPoint> want;
    };
    const Case cases[] = {
        {kCCProgressTimerTypeRadialCCW, 0, {c, top, top}},
        {kCCProgressTimerTypeRadialCW, 0, {c, top, top}},
        {kCCProgressTimerTypeRadialCW, 25, {c, top, tr, {48, 24}}},
        {kCCProgressTimerTypeRadialCCW, 25, {c, top, tl, {0, 24}}},
        {kCCProgressTimerTypeRadialCW, 50, {c, top, tr, br, {24, 0}}},
        {kCCProgressTimerTypeRadialCCW, 50, {c, top, tl, bl, {24, 0}}},
        {kCCProgressTimerTypeRadialCW, 75, {c, top, tr, br, bl, {0, 24}}},
        {kCCProgressTimerTypeRadialCCW, 100, {c, top, tl, bl, br, tr, top}},
        {kCCProgressTimerTypeRadialCW, 100, {c, top, tr, br, bl, tl, top}},
    };
    for (const Case& k : cases) {
        RefPtr<CCProgressTimer> t = timer();
        t->setType(k.type);
        // A new timer is already at 0 and would build nothing if set to 0. Going to 1 first builds
        // the list, and the step back to 0 then moves its last vertex onto the top middle.
        t->setPercentage(k.percentage == 0 ? 1 : k.percentage);
        if (k.percentage == 0) t->setPercentage(0);
        EXPECT_TRUE(samePoints(positions(t), k.want)) << "type " << k.type << " at " << k.percentage;
    }
}

// The count is 3 plus the corners passed: 20 and 30 percent are both past only the corner at 12.5,
// 60 is also past the one at 37.5, and 10 is past none.
TEST_F(ProgressTimerTest, RadialCountChangesRebuildAndTheLastVertexFollows)
{
    RefPtr<CCProgressTimer> t = timer();
    t->setType(kCCProgressTimerTypeRadialCW);
    t->setPercentage(20);
    ASSERT_EQ(t->vertexDataCount(), 4);
    t->setPercentage(30);  // same edge: only the last vertex moves
    ASSERT_EQ(t->vertexDataCount(), 4);
    EXPECT_FLOAT_EQ(t->vertexData()[3].vertices.x, 48);
    // 30 percent is 108 degrees clockwise from the top, so the end point is on the right edge at
    // about y = 16, below the middle.
    EXPECT_LT(t->vertexData()[3].vertices.y, 24);
    t->setPercentage(60);
    EXPECT_EQ(t->vertexDataCount(), 5);
    t->setPercentage(10);
    EXPECT_EQ(t->vertexDataCount(), 3);
}

// The expected bounds are the percentage of 48 pixels measured from the starting edge: at 25
// percent a bar from the left spans x 0 to 12, and one from the right spans 36 to 48.
TEST_F(ProgressTimerTest, BarsShowTheRectangleGrowingFromTheirEdge)
{
    struct Case {
        int type;
        float percentage;
        float minX, maxX, minY, maxY;
    };
    const Case cases[] = {
        {kCCProgressTimerTypeHorizontalBarLR, 25, 0, 12, 0, 48},
        {kCCProgressTimerTypeHorizontalBarLR, 50, 0, 24, 0, 48},
        {kCCProgressTimerTypeHorizontalBarLR, 100, 0, 48, 0, 48},
        {kCCProgressTimerTypeHorizontalBarRL, 25, 36, 48, 0, 48},
        {kCCProgressTimerTypeHorizontalBarRL, 50, 24, 48, 0, 48},
        {kCCProgressTimerTypeHorizontalBarRL, 100, 0, 48, 0, 48},
        {kCCProgressTimerTypeVerticalBarBT, 25, 0, 48, 0, 12},
        {kCCProgressTimerTypeVerticalBarBT, 50, 0, 48, 0, 24},
        {kCCProgressTimerTypeVerticalBarBT, 100, 0, 48, 0, 48},
        {kCCProgressTimerTypeVerticalBarTB, 25, 0, 48, 36, 48},
        {kCCProgressTimerTypeVerticalBarTB, 50, 0, 48, 24, 48},
        {kCCProgressTimerTypeVerticalBarTB, 100, 0, 48, 0, 48},
    };
    for (const Case& k : cases) {
        RefPtr<CCProgressTimer> t = timer();
        t->setType(k.type);
        t->setPercentage(k.percentage);
        // Fatal, because the checks below index vertices 0 to 3.
        ASSERT_EQ(t->vertexDataCount(), 4);
        const std::vector<CGPoint> p = positions(t);
        // The starting bounds lie far outside the image, so the first vertex replaces all four.
        float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
        for (CGPoint q : p) {
            minX = std::min(minX, q.x);
            maxX = std::max(maxX, q.x);
            minY = std::min(minY, q.y);
            maxY = std::max(maxY, q.y);
        }
        const std::string what = "type " + std::to_string(k.type) + " at " + std::to_string(k.percentage) + ": " +
                                 describe(p);
        EXPECT_FLOAT_EQ(minX, k.minX) << what;
        EXPECT_FLOAT_EQ(maxX, k.maxX) << what;
        EXPECT_FLOAT_EQ(minY, k.minY) << what;
        EXPECT_FLOAT_EQ(maxY, k.maxY) << what;
        // A strip of four covers the rectangle only with vertices 0 and 3
        // on opposite corners, and 1 and 2 on the other two.
        EXPECT_TRUE((p[0].x != p[3].x && p[0].y != p[3].y) || k.percentage == 0) << what;
        // Triangles 0-1-2 and 1-2-3 share the side from 1 to 2, which therefore has to be a
        // diagonal of the rectangle.
        EXPECT_TRUE(p[1].x != p[2].x && p[1].y != p[2].y) << what;
    }
}

// Recomputes each texture coordinate from the vertex position, so one rule covers bars and radial
// shapes alike. Every type number from 0 to 5 must build vertices.
TEST_F(ProgressTimerTest, TextureCoordinatesMatchPositionsAndFlipsMirrorThem)
{
    const float maxS = texture_->maxS(), maxT = texture_->maxT();
    for (int type = 0; type <= 5; ++type) {
        // The two low bits choose the flips: 1 is X, 2 is Y, 3 is both.
        for (int flip = 0; flip < 4; ++flip) {
            RefPtr<CCProgressTimer> t = timer();
            t->sprite()->setFlipX(flip & 1);
            t->sprite()->setFlipY(flip & 2);
            t->setType(type);
            t->setPercentage(65);
            ASSERT_GT(t->vertexDataCount(), 0);
            for (int i = 0; i < t->vertexDataCount(); ++i) {
                const ccV2F_C4F_T2F& v = t->vertexData()[i];
                // A bar from the left at 65 percent ends at x = 31.2, which gives u = 0.65 * 0.75
                // = 0.4875, or 0.75 - 0.4875 = 0.2625 when flipped in X.
                float u = v.vertices.x / kSide * maxS;
                // Texture rows run downwards while y runs upwards, so y = 0 maps to maxT and y =
                // 48 maps to 0.
                float w = (1 - v.vertices.y / kSide) * maxT;
                // The mirror is taken within maxS and maxT, not within 1, so that flipped
                // coordinates stay off the padding.
                if (flip & 1) u = maxS - u;
                if (flip & 2) w = maxT - w;
                EXPECT_NEAR(v.texCoords.u, u, 1e-5f) << "type " << type << " flip " << flip << " vertex " << i;
                EXPECT_NEAR(v.texCoords.v, w, 1e-5f) << "type " << type << " flip " << flip << " vertex " << i;
            }
        }
    }
}

// Compares rendered colours with the source quadrants, which also catches right vertices drawn in
// a wrong way. Each probe is 12 pixels from the nearest quadrant border, so rounding at an edge
// cannot change the result.
TEST_F(ProgressTimerTest, DrawnPixelsShowTheChosenPart)
{
    const RGBA red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255},
        none{0, 0, 0, 0};
    // Probe points: the middle of each quadrant of the drawn image.
    struct Case {
        int type;
        float percentage;
        bool flipX;
        RGBA topLeft, topRight, bottomLeft, bottomRight;
    };
    const Case cases[] = {
        {kCCProgressTimerTypeHorizontalBarLR, 50, false, red, none, blue, none},
        {kCCProgressTimerTypeHorizontalBarRL, 50, false, none, green, none, white},
        {kCCProgressTimerTypeVerticalBarBT, 50, false, none, none, blue, white},
        {kCCProgressTimerTypeVerticalBarTB, 50, false, red, green, none, none},
        {kCCProgressTimerTypeRadialCW, 25, false, none, green, none, none},
        {kCCProgressTimerTypeRadialCCW, 25, false, red, none, none, none},
        {kCCProgressTimerTypeRadialCW, 100, false, red, green, blue, white},
        // Flipped: the same region, the mirrored image inside it.
        {kCCProgressTimerTypeHorizontalBarLR, 50, true, green, none, white, none},
    };
    for (const Case& k : cases) {
        RefPtr<CCProgressTimer> t = timer();
        t->sprite()->setFlipX(k.flipX);
        t->setType(k.type);
        t->setPercentage(k.percentage);
        draw(t);
        const std::string what = "type " + std::to_string(k.type) + " at " + std::to_string(k.percentage);
        // The upper quadrants are probed at y = 36 and the lower ones at y = 12, since y grows
        // upwards.
        EXPECT_TRUE(near(probe(12, 36), k.topLeft)) << what << " top left";
        EXPECT_TRUE(near(probe(36, 36), k.topRight)) << what << " top right";
        EXPECT_TRUE(near(probe(12, 12), k.bottomLeft)) << what << " bottom left";
        EXPECT_TRUE(near(probe(36, 12), k.bottomRight)) << what << " bottom right";
        // (60, 60) lies beyond the 48 pixel content and must stay clear even at 100 percent.
        EXPECT_TRUE(near(probe(60, 60), none)) << what << " outside";
    }
}

// The sprite's colour and opacity are copied into the vertices when these are built. Later
// percentage changes that keep the geometry keep the old colours too.
TEST_F(ProgressTimerTest, VertexColoursComeFromTheSpriteWhenBuilt)
{
    RefPtr<CCProgressTimer> t = timer();
    t->sprite()->setColor(ccc3(255, 0, 102));
    t->sprite()->setOpacity(51);
    t->setType(kCCProgressTimerTypeHorizontalBarLR);
    t->setPercentage(50);
    // The expected values below hold only for a premultiplied texture, where the colour is scaled
    // by the opacity.
    ASSERT_TRUE(texture_->hasPremultipliedAlpha());
    // 51 / 255 is 0.2, so red becomes 1 * 0.2 = 0.2 and blue 102 / 255 * 0.2 = 0.08.
    const float a = 51 / 255.0f;
    for (int i = 0; i < 4; ++i) {
        const ccColor4F c = t->vertexData()[i].colors;
        EXPECT_NEAR(c.r, 1.0f * a, 1e-5f);
        EXPECT_NEAR(c.g, 0, 1e-5f);
        EXPECT_NEAR(c.b, 0.4f * a, 1e-5f);
        EXPECT_NEAR(c.a, a, 1e-5f);
    }
    // Later colour changes show only after a rebuild.
    t->sprite()->setOpacity(255);
    // The bar only grows here, so its vertices keep the alpha of 0.2.
    t->setPercentage(60);
    EXPECT_NEAR(t->vertexData()[0].colors.a, a, 1e-5f);
    // The new type discards the geometry, and the next percentage builds it with the full opacity.
    t->setType(kCCProgressTimerTypeHorizontalBarRL);
    t->setPercentage(70);
    EXPECT_NEAR(t->vertexData()[0].colors.a, 1, 1e-5f);
}

// With an unknown type a changed percentage leaves the vertex data null, and visiting such a timer
// must still work.
TEST_F(ProgressTimerTest, AnUnknownTypeBuildsAndDrawsNothing)
{
    RefPtr<CCProgressTimer> t = timer();
    t->setType(9);
    t->setPercentage(50);
    EXPECT_EQ(t->vertexData(), nullptr);
    draw(t);
    EXPECT_TRUE(near(probe(12, 12), {0, 0, 0, 0}));
}

// A timer made from a file shares its texture with the texture cache. A missing file or a null
// texture yields nullptr instead of an empty timer.
TEST_F(ProgressTimerTest, TimersFromFiles)
{
    std::vector<uint8_t> png;
    ASSERT_TRUE(host::encodePNG(quadrantImage(), png));
    write("bar.png", png);
    CCProgressTimer* t = CCProgressTimer::progressWithFile<CCProgressTimer>("bar.png");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->sprite()->texture(), CCTextureCache::sharedTextureCache()->addImage("bar.png"));
    EXPECT_EQ(CCProgressTimer::progressWithFile<CCProgressTimer>("missing.png"), nullptr);
    EXPECT_EQ(CCProgressTimer::progressWithTexture<CCProgressTimer>(nullptr), nullptr);
}

// The percentage moves linearly from the timer's value at the start to the target: 60 to 30 at
// half time is 60 - 30 * 0.5 = 45. A start at 100 counts as 0, so 100 to 100 gives 50 half way.
TEST_F(ProgressTimerTest, ProgressToRunsFromTheTimersPercentage)
{
    struct Case {
        float start, to, t, want;
    };
    const Case cases[] = {
        {60, 30, 0.5f, 45},
        {0, 100, 0.25f, 25},
        {100, 100, 0.5f, 50},  // a full timer runs again from empty
        {100, 40, 1, 40},
    };
    for (const Case& k : cases) {
        RefPtr<CCProgressTimer> t = timer();
        // Has to come before startWithTarget, as the action takes its starting value from the
        // timer there.
        t->setPercentage(k.start);
        RefPtr<CCProgressTo> action = CCProgressTo::actionWithDuration<CCProgressTo>(2, k.to);
        action->startWithTarget(t);
        // update takes the fraction of the run, 0 to 1, not seconds, so the duration of 2 has no
        // effect on the result.
        action->update(k.t);
        EXPECT_FLOAT_EQ(t->percentage(), k.want) << k.start << " to " << k.to;
        action->stop();
    }
    RefPtr<CCProgressTo> action = CCProgressTo::actionWithDuration<CCProgressTo>(2, 70);
    RefPtr<CCProgressTo> copy = dynamic_cast<CCProgressTo*>(action->copy());
    EXPECT_FLOAT_EQ(copy->duration(), 2);
    EXPECT_FLOAT_EQ(copy->to(), 70);
}

// Unlike the action above, this one brings its own start: the timer's 33 is ignored, and a quarter
// of the way from 0 to 100 is 25.
TEST_F(ProgressTimerTest, ProgressFromToAndItsReverse)
{
    RefPtr<CCProgressTimer> t = timer();
    t->setPercentage(33);
    RefPtr<CCProgressFromTo> action = CCProgressFromTo::actionWithDuration<CCProgressFromTo>(3, 0, 100);
    action->startWithTarget(t);
    action->update(0.25f);
    EXPECT_FLOAT_EQ(t->percentage(), 25);

    RefPtr<CCFiniteTimeAction> back = action->reverse();
    // reverse returns the general action type. The plain pointer from the cast is valid as long as
    // back holds the object.
    auto* reverse = dynamic_cast<CCProgressFromTo*>(back.get());
    ASSERT_NE(reverse, nullptr);
    EXPECT_FLOAT_EQ(reverse->duration(), 3);
    reverse->startWithTarget(t);
    reverse->update(0.25f);
    // The reversed action runs from 100 to 0, so a quarter of the way is 75.
    EXPECT_FLOAT_EQ(t->percentage(), 75);
    reverse->update(1);
    EXPECT_FLOAT_EQ(t->percentage(), 0);

    // Taken after the action has run, which must not have altered the range or duration that the
    // copy receives.
    RefPtr<CCProgressFromTo> copy = dynamic_cast<CCProgressFromTo*>(action->copy());
    EXPECT_FLOAT_EQ(copy->from(), 0);
    EXPECT_FLOAT_EQ(copy->to(), 100);
    EXPECT_FLOAT_EQ(copy->duration(), 3);
}

// A duration that is not a positive finite number acts as 0: the timer's
// action ends on its second step at its end percentage.
TEST_F(ProgressTimerTest, ProgressActionsOfAnOddDurationEndAtOnceAtTheirEnd)
{
    // Elapsed time never reaches infinity, and a comparison with NaN is false, so an action that
    // kept such a duration would have no end.
    for (const float d : {-1.0f, std::nanf(""), std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(d);
        for (const bool fromTo : {false, true}) {
            RefPtr<CCProgressTimer> t = timer();
            // 10 differs from both the start of 20 and the end of 80, so reaching 80 shows that
            // the action wrote it.
            t->setPercentage(10);
            RefPtr<CCActionInterval> action;
            if (fromTo) action = CCProgressFromTo::actionWithDuration<CCProgressFromTo>(d, 20, 80);
            else action = CCProgressTo::actionWithDuration<CCProgressTo>(d, 80);
            action->startWithTarget(t);
            action->step(0.1f);
            // Even with a duration of 0 the first step does not finish the action, so a caller
            // needs two steps before it may rely on isDone.
            EXPECT_FALSE(action->isDone());
            action->step(0.1f);
            EXPECT_TRUE(action->isDone());
            EXPECT_FLOAT_EQ(t->percentage(), 80);
            action->stop();
        }
    }
}

} // namespace
