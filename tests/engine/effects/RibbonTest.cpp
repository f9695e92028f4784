// Ribbon and motion streak: points and their two vertices, segment rollover
// and reuse of faded segments, fading alphas, the GL state a draw leaves,
// refused settings, content scale and the streak's threshold.

#include "engine/platform/DirectorTestSupport.h"

#include "CCMotionStreak.h"
#include "CCRibbon.h"
#include "ContentScaleFactor.h"

#include <GLES/gl.h>

#include <cmath>

namespace {

using namespace director_test;

using RibbonTest = DirectorFixture;

const ccColor4B kWhite = {255, 255, 255, 255};

CGPoint vertexOf(const CCRibbonSegment* s, unsigned point, int side)
{
    // Each point takes 6 floats, two vertices of x, y and z: side 1 of point 1 starts at float 1 x
    // 6 + 1 x 3 = 9.
    const GLfloat* v = &s->verts[point * 6 + side * 3];
    return CGPointMake(v[0], v[1]);
}

::testing::AssertionResult near(CGPoint got, CGPoint want, float tolerance = 1e-3f)
{
    if (std::fabs(got.x - want.x) > tolerance || std::fabs(got.y - want.y) > tolerance)
        return ::testing::AssertionFailure() << "got (" << got.x << ", " << got.y << ") want (" << want.x << ", "
                                             << want.y << ")";
    return ::testing::AssertionSuccess();
}

TEST_F(RibbonTest, PointsBecomeTwoVerticesAcrossTheDirectionOfTravel)
{
    // Width 10, 20 pixels of travel for each repeat of the texture, and 2 seconds to fade. The
    // widths passed to addPointAt are the ones the vertices below follow.
    RefPtr<CCRibbon> ribbon = CCRibbon::ribbonWithWidth<CCRibbon>(10, "fire.png", 20, kWhite, 2);
    ASSERT_NE(ribbon, nullptr);
    ASSERT_EQ(ribbon->segments().size(), 1u);
    CCRibbonSegment* s = ribbon->segments()[0];

    ribbon->addPointAt(CGPointMake(0, 0), 10);
    // One point has no direction, so there is nothing yet to lay the band across; its vertices are
    // made when the second point arrives.
    EXPECT_EQ(s->end, 0u) << "the first point only sets the start";

    // Moving right along x: the band lies across it, from y = +w/2 to -w/2.
    ribbon->update(0.5f);
    ribbon->addPointAt(CGPointMake(40, 0), 6);
    ASSERT_EQ(s->end, 2u);
    // Point 0 is the first point, rebuilt with the new direction and its own width.
    EXPECT_TRUE(near(vertexOf(s, 0, 0), CGPointMake(0, 5)));
    EXPECT_TRUE(near(vertexOf(s, 0, 1), CGPointMake(0, -5)));
    EXPECT_TRUE(near(vertexOf(s, 1, 0), CGPointMake(40, 3)));
    EXPECT_TRUE(near(vertexOf(s, 1, 1), CGPointMake(40, -3)));
    EXPECT_FLOAT_EQ(s->creationTime[0], 0.0f) << "the time before the last update";
    // The newer point takes the current time, so along the band the older end fades first.
    EXPECT_FLOAT_EQ(s->creationTime[1], 0.5f);
    // 40 pixels of a texture length of 20: t runs to 2.
    EXPECT_FLOAT_EQ(s->coords[1], 0);
    // Four floats for each point, two (s, t) pairs: s is 0 on one side and 1 on the other, t grows
    // along the band.
    EXPECT_FLOAT_EQ(s->coords[4], 0);
    EXPECT_FLOAT_EQ(s->coords[5], 2);
    EXPECT_FLOAT_EQ(s->coords[6], 1);
    EXPECT_FLOAT_EQ(s->coords[7], 2);
    // Kept as a running value, so the next point's t goes on from 2.
    EXPECT_FLOAT_EQ(ribbon->texVPos(), 2);
    // Both points' four vertices lie flat at z = 0.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(s->verts[k * 3 + 2], 0) << "z";
    EXPECT_EQ(s->description().find("<CCRibbonSegment = "), 0u);
    EXPECT_NE(s->description().find("| end = 2, begin = 0>"), std::string::npos);
}

TEST_F(RibbonTest, AFullSegmentIsFollowedByOneStartingOnItsLastPoint)
{
    RefPtr<CCRibbon> ribbon = CCRibbon::ribbonWithWidth<CCRibbon>(8, "fire.png", 64, kWhite, 100);
    ASSERT_NE(ribbon, nullptr);
    // The first point makes no vertices but the second makes both, so from then on end equals the
    // number of points added: 50 here, a full segment.
    for (int n = 0; n < 50; ++n) {
        ribbon->update(0.01f);
        ribbon->addPointAt(CGPointMake(n * 3.0f, n * 1.0f), 8);
    }
    ASSERT_EQ(ribbon->segments().size(), 1u);
    CCRibbonSegment* first = ribbon->segments()[0];
    EXPECT_EQ(first->end, 50u);

    ribbon->update(0.01f);
    ribbon->addPointAt(CGPointMake(150, 50), 8);
    ASSERT_EQ(ribbon->segments().size(), 2u);
    CCRibbonSegment* second = ribbon->segments()[1];
    // One point was added but two are held: a copy of the first segment's last point, then the new
    // one.
    EXPECT_EQ(second->end, 2u);
    // The shared point keeps its time as well as its place, so both sides of the joint fade
    // together and no gap or step shows.
    EXPECT_EQ(second->creationTime[0], first->creationTime[49]);
    // Point 49 is the last of the 50, and its 6 floats start at 49 x 6 = 294.
    for (int k = 0; k < 6; ++k) EXPECT_EQ(second->verts[k], first->verts[49 * 6 + k]);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(second->coords[k], first->coords[49 * 4 + k]);

    // 49 new points fit in each further segment.
    for (int n = 0; n < 48; ++n) ribbon->addPointAt(CGPointMake(153.0f + n, 50), 8);
    // 2 points already there and 48 more.
    EXPECT_EQ(second->end, 50u);
    EXPECT_EQ(ribbon->segments().size(), 2u);
    ribbon->addPointAt(CGPointMake(300, 50), 8);
    EXPECT_EQ(ribbon->segments().size(), 3u);
}

TEST_F(RibbonTest, FadedSegmentsAreSetAsideAndReused)
{
    director->runWithScene(CCScene::node<CCScene>());
    frame();
    RefPtr<CCRibbon> ribbon = CCRibbon::ribbonWithWidth<CCRibbon>(8, "fire.png", 64, kWhite, 1);
    ASSERT_NE(ribbon, nullptr);
    // 50 points fill the first segment and the 51st opens a second, which is needed because the
    // newest segment is never set aside.
    for (int n = 0; n < 51; ++n) {
        ribbon->update(0.01f);
        ribbon->addPointAt(CGPointMake(n * 2.0f, 0), 8);
    }
    ASSERT_EQ(ribbon->segments().size(), 2u);
    // Held so that the later checks compare the same object, wherever the ribbon moves it.
    RefPtr<CCRibbonSegment> old = ribbon->segments()[0];

    // Long after: every point of the first segment is older than the fade.
    ribbon->update(5);
    ribbon->draw();
    // begin has moved past all 50 points and now equals end, so nothing is left to draw. The draw
    // that moves it there doesn't yet set finished; the next one finds the segment empty and does.
    EXPECT_EQ(old->begin, 50u);
    EXPECT_FALSE(old->finished) << "marked by the draw after its last point faded";
    ribbon->draw();
    EXPECT_TRUE(old->finished);

    // The next point moves it aside; the newest segment stays even when finished.
    ribbon->addPointAt(CGPointMake(200, 0), 8);
    // One segment fewer although a point was added: that point went into the remaining segment,
    // which still had room.
    ASSERT_EQ(ribbon->segments().size(), 1u);
    ASSERT_EQ(ribbon->deletedSegments().size(), 1u);
    EXPECT_EQ(ribbon->deletedSegments()[0].get(), old.get());

    // Filling the live segment takes the old one back, reset.
    CCRibbonSegment* live = ribbon->segments()[0];
    while (live->end < 50) ribbon->addPointAt(CGPointMake(200.0f + live->end, 0), 8);
    // The live segment is full at 50, so this point needs another one; it comes from the set-aside
    // list and not from a new allocation.
    ribbon->addPointAt(CGPointMake(400, 0), 8);
    ASSERT_EQ(ribbon->segments().size(), 2u);
    EXPECT_EQ(ribbon->segments()[1].get(), old.get());
    EXPECT_TRUE(ribbon->deletedSegments().empty());
    EXPECT_FALSE(old->finished);
    // Without the reset, begin would still be 50 and the reused segment's new points would count
    // as faded.
    EXPECT_EQ(old->begin, 0u);
    // The joint's copied point and the new one, as with a freshly made segment.
    EXPECT_EQ(old->end, 2u);
}

TEST_F(RibbonTest, PointsFadeWithAgeAndTheDrawLeavesTheGLStateAsItFoundIt)
{
    director->runWithScene(CCScene::node<CCScene>());
    frame();
    RefPtr<CCRibbon> ribbon = CCRibbon::ribbonWithWidth<CCRibbon>(8, "fire.png", 64, ccc4(10, 20, 30, 200), 2);
    ASSERT_NE(ribbon, nullptr);
    ribbon->addPointAt(CGPointMake(0, 0), 8);
    ribbon->addPointAt(CGPointMake(10, 0), 8);
    CCRibbonSegment* s = ribbon->segments()[0];

    // Values the ribbon doesn't use itself: its blend source is GL_SRC_ALPHA by default and its
    // colour is 10, 20, 30. A draw that forgot to restore them would show in checkState.
    glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnableClientState(GL_COLOR_ARRAY);
    auto checkState = [] {
        GLfloat colour[4];
        glGetFloatv(GL_CURRENT_COLOR, colour);
        // GL may keep the current colour at lower precision, hence the tolerance.
        EXPECT_NEAR(colour[0], 0.25f, 1e-3);
        EXPECT_NEAR(colour[1], 0.5f, 1e-3);
        EXPECT_NEAR(colour[2], 0.75f, 1e-3);
        EXPECT_NEAR(colour[3], 1.0f, 1e-3);
        GLint src = 0, dst = 0;
        glGetIntegerv(GL_BLEND_SRC, &src);
        glGetIntegerv(GL_BLEND_DST, &dst);
        EXPECT_EQ(src, GL_ONE);
        EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
        EXPECT_TRUE(glIsEnabled(GL_COLOR_ARRAY));
    };

    // Never updated: flat colour, which must not leak into later draws.
    ribbon->draw();
    checkState();

    // Fade time 2, one second later: (int)(255 - 0.5 x 255) = 127.
    ribbon->update(1);
    ribbon->draw();
    checkState();
    EXPECT_EQ(s->colors[0], 10);
    EXPECT_EQ(s->colors[1], 20);
    EXPECT_EQ(s->colors[2], 30);
    // The fade starts from 255 and not from the colour's own alpha of 200, which would give 100 at
    // half time.
    EXPECT_EQ(s->colors[3], 127);
    // The alpha of the point's other vertex; both sides of the band fade alike.
    EXPECT_EQ(s->colors[7], 127);
    // At age 1 of 2 seconds no point has faded out, so none is skipped.
    EXPECT_EQ(s->begin, 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RibbonTest, RefusedSettingsAndContentScale)
{
    struct Case {
        const char* what;
        float length;
        float fade;
        const char* image;
    };
    // Each row breaks one setting and leaves the rest usable, so a null result can be traced to
    // that setting.
    const Case refused[] = {
        {"texture length 0", 0, 1, "fire.png"},
        {"fade time 0", 10, 0, "fire.png"},
        {"negative fade time", 10, -1, "fire.png"},
        {"missing image", 10, 1, "no-such-image.png"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CCRibbon::ribbonWithWidth<CCRibbon>(4, c.image, c.length, kWhite, c.fade), nullptr);
        // The streak takes its fade time first and then the threshold, here 3; it fails whenever
        // the ribbon inside it would.
        EXPECT_EQ(CCMotionStreak::streakWithFade<CCMotionStreak>(c.fade, 3, c.image, 4, c.length, kWhite), nullptr);
    }

    RefPtr<CCRibbon> ribbon = CCRibbon::ribbonWithWidth<CCRibbon>(4, "fire.png", 10, kWhite, 1);
    ASSERT_NE(ribbon, nullptr);
    EXPECT_EQ(ribbon->blendFunc().src, static_cast<GLenum>(GL_SRC_ALPHA));
    EXPECT_EQ(ribbon->blendFunc().dst, static_cast<GLenum>(GL_ONE_MINUS_SRC_ALPHA));
    ASSERT_NE(ribbon->texture(), nullptr);
    EXPECT_EQ(ribbon->contentSizeInPixels().width, ribbon->texture()->contentSizeInPixels().width);

    // Set after the ribbon was made, so the scale has to be applied as each point arrives: (10,
    // 20) points become (20, 40) pixels.
    ccSetContentScaleFactor(2);
    ribbon->addPointAt(CGPointMake(10, 20), 4);
    EXPECT_TRUE(near(ribbon->lastLocation(), CGPointMake(20, 40)));
    ribbon->addPointAt(CGPointMake(10, 30), 4);
    // Straight up: the band is 4 pixels wide (the width is not scaled).
    const CGPoint a = vertexOf(ribbon->segments()[0], 1, 0), b = vertexOf(ribbon->segments()[0], 1, 1);
    // The absolute distance, because which side comes first is not what is tested here.
    EXPECT_NEAR(std::fabs(a.x - b.x), 4, 1e-3);
    EXPECT_TRUE(near(CGPointMake((a.x + b.x) / 2, (a.y + b.y) / 2), CGPointMake(20, 60)));
}

TEST_F(RibbonTest, StreakAddsAPointOnlyPastItsThreshold)
{
    CCScene* scene = CCScene::node<CCScene>();
    director->runWithScene(scene);
    frame();
    // Fades in 2 seconds, with a threshold of 5, a width of 6 and a texture length of 32.
    CCMotionStreak* streak = CCMotionStreak::streakWithFade<CCMotionStreak>(2, 5, "fire.png", 6, 32, kWhite);
    ASSERT_NE(streak, nullptr);
    scene->addChild(streak);
    CCRibbon* ribbon = streak->ribbon();
    ASSERT_NE(ribbon, nullptr);
    EXPECT_EQ(ribbon->parent(), streak);
    EXPECT_EQ(streak->texture(), ribbon->texture());

    struct Step {
        CGPoint to;
        bool adds;
        CGPoint last;  // the ribbon's last point afterwards
    };
    // Distance is measured from the last point added, not from the last position: (8, 8) is 2 from
    // (6, 8) and adds nothing, while (12, 8) is 6 from it and does.
    const Step steps[] = {
        {CGPointMake(3, 4), false, CGPointZero},      // exactly 5 from the origin: not past it
        {CGPointMake(6, 8), true, CGPointMake(6, 8)},  // 10 from the origin
        {CGPointMake(8, 8), false, CGPointMake(6, 8)},
        {CGPointMake(12, 8), true, CGPointMake(12, 8)},  // 6 from the last point
    };
    int added = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.to.x << "," << s.to.y);
        streak->setPosition(s.to);
        const float before = ribbon->curTime();
        frame();  // the scheduler updates the streak
        EXPECT_GT(ribbon->curTime(), before) << "the ribbon is updated every frame";
        // The ribbon is the streak's child but its points are absolute. Moving it back by the
        // streak's position cancels the parent's movement, so the band already laid stays in
        // place.
        EXPECT_TRUE(near(ribbon->position(), CGPointMake(-s.to.x, -s.to.y)));
        added += s.adds;
        EXPECT_TRUE(near(ribbon->lastLocation(), s.last));
    }
    // The first point only started the band; the second made two.
    EXPECT_EQ(added, 2);
    // (6, 8) gave the start and (12, 8) completed the first pair, so the two refused steps left no
    // trace.
    EXPECT_EQ(ribbon->segments()[0]->end, 2u);

    // Set on the streak, read from the ribbon: the streak passes the setting on to the node that
    // draws.
    streak->setBlendFunc(ccBlendFunc{GL_ONE, GL_ONE});
    EXPECT_EQ(ribbon->blendFunc().dst, static_cast<GLenum>(GL_ONE));
}

} // namespace
