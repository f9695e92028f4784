/*
 * Checks how a sprite eases its shown position and rotation toward given targets, derives a
 * drawing order from depth and stretches between two physics bodies, and how a batch node drops
 * clear pixels. Most tests build sprites through the fixture's helper, call setters and compare
 * the getters. The last test instead renders into the framebuffer with a depth buffer attached and
 * reads pixels back. The pause switch is shared by all sprites, so the fixture turns it off after
 * each test.
 */
#include "Support/TolvaneSprite.h"
#include "Support/TolvaneSpriteBatchNode.h"

#include "engine/platform/SpriteGLSupport.h"

#include "PhysicsAdapter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using sprite_gl_test::SpriteGLTest;
using texturetest::RGBA;

class TolvaneSpriteTest : public SpriteGLTest {
protected:
    void TearDown() override
    {
        // The flag is static and would outlive the test. Resetting it here also covers a test that
        // stops early, which would otherwise leave the sprites of later tests frozen.
        TolvaneSprite::setAllSpritesPaused(false);
        SpriteGLTest::TearDown();
    }
    TolvaneSprite* sprite()
    {
        // The 8 pixel height matters: the dynamic scale test divides the distance between the
        // bodies by it.
        CCTexture2D* t = loadImage("white.png", 8, 8, [](int, int) { return 0xFFFFFFFFu; });
        return CCSprite::spriteWithTexture<TolvaneSprite>(t);
    }
};

TEST_F(TolvaneSpriteTest, PositionAndRotationEaseTowardWhatTheyAreGiven)
{
    TolvaneSprite* s = sprite();
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->positionAlpha(), 0.25f);
    EXPECT_FLOAT_EQ(s->rotationAlpha(), 0.35f);

    // The first value is shown as it is; then a quarter of the gap closes per call.
    s->setPosition(CGPointMake(0, 0));
    // Starting at 0 with target 100: 0 + 0.25 * 100 = 25, then 25 + 0.25 * 75 = 43.75, and so on.
    // The same target must be set again for each step, since the easing happens inside the setter.
    const float shown[] = {25, 43.75f, 57.8125f, 68.359375f};
    for (float want : shown) {
        s->setPosition(CGPointMake(100, -100));
        EXPECT_FLOAT_EQ(s->position().x, want);
        EXPECT_FLOAT_EQ(s->position().y, -want);
    }

    // Rotation: no wrap at 360; the first value is also the initial angle.
    s->setRotation(350);
    EXPECT_FLOAT_EQ(s->rotation(), 350);
    EXPECT_FLOAT_EQ(s->initialAngle(), 350);
    s->setRotation(10);
    // 350 + 0.35 * (10 - 350) = 231: the angle goes the long way down through 340 degrees, not the
    // short 20 degrees up across 360.
    EXPECT_FLOAT_EQ(s->rotation(), 231);
    EXPECT_FLOAT_EQ(s->initialAngle(), 350);

    // With an alpha of 1 the whole gap closes in one call, so the sprite lands exactly on its
    // target.
    s->setPositionAlpha(1);
    s->setPosition(CGPointMake(7, 8));
    EXPECT_TRUE(CGPointEqualToPoint(s->position(), CGPointMake(7, 8)));
}

TEST_F(TolvaneSpriteTest, APausedSpriteHoldsStillButCanBeForced)
{
    TolvaneSprite* never = sprite();
    TolvaneSprite* s = sprite();
    // Set before the pause, so these first values are taken unchanged and are the ones that must
    // hold through the loop.
    s->setPosition(CGPointMake(10, 20));
    s->setRotation(30);
    TolvaneSprite::setAllSpritesPaused(true);
    for (int i = 1; i <= 5; ++i) {
        s->setPosition(CGPointMake(10.0f * i, 99));
        s->setRotation(45.0f * i);
        never->setPosition(CGPointMake(5, 5));
    }
    EXPECT_TRUE(CGPointEqualToPoint(s->position(), CGPointMake(10, 20)));
    EXPECT_FLOAT_EQ(s->rotation(), 30);
    EXPECT_TRUE(CGPointEqualToPoint(never->position(), CGPointZero)) << "never positioned: the origin";
    EXPECT_FALSE(never->isPositionInitialized());

    // Forcing skips both the pause and the easing: the full value is shown at once.
    s->forceToPosition(CGPointMake(-4, 4));
    s->forceToRotation(-90);
    EXPECT_TRUE(CGPointEqualToPoint(s->position(), CGPointMake(-4, 4)));
    EXPECT_FLOAT_EQ(s->rotation(), -90);

    TolvaneSprite::setAllSpritesPaused(false);
    s->setPosition(CGPointMake(4, 4));
    // A quarter of the gap from -4 to 4 is 2, so x becomes -2. Easing from the held 10 would have
    // given 8.5.
    EXPECT_FLOAT_EQ(s->position().x, -2) << "eases on from the forced point";
}

TEST_F(TolvaneSpriteTest, DepthSetsTheDrawingOrderWithoutSorting)
{
    struct Case {
        float z;
        int order;
    };
    // The order is half the depth, cut toward zero: -3 gives -1.5 and so -1, and -35.7 gives
    // -17.85 and so -17. NaN and huge values have no int equivalent, so they must come out as 0
    // and as a bound of -1000000000.
    for (Case c : {Case{-1, 0}, Case{-3, -1}, Case{-35.7f, -17}, Case{4, 2}, Case{0.9f, 0}, Case{NAN, 0},
                   Case{-1e20f, -1000000000}}) {
        SCOPED_TRACE(c.z);
        TolvaneSprite* s = sprite();
        s->setVertexZ(c.z);
        EXPECT_EQ(s->zOrder(), c.order);
    }

    CCNode* parent = CCNode::node<CCNode>();
    TolvaneSprite* a = sprite();
    TolvaneSprite* b = sprite();
    parent->addChild(a, 5);
    parent->addChild(b, 6);
    // An order of 50 now exceeds the 6 of its sibling, so a sort by order would move this child to
    // index 1.
    a->setVertexZ(100);
    EXPECT_EQ(a->zOrder(), 50);
    EXPECT_EQ(parent->children()->objectAtIndex(0), a) << "the children keep their order";
}

TEST_F(TolvaneSpriteTest, DynamicScaleStretchesBetweenTwoBodies)
{
    TolvaneSprite* s = sprite();
    s->setRotation(30);
    s->updateDynamicSprite();  // no bodies: nothing
    EXPECT_FLOAT_EQ(s->scaleY(), 1);

    cpBody* a = physics::newBody(1, 1, "a");
    cpBody* b = physics::newBody(1, 1, "b");
    physics::setPosition(b, cpv(30, 40));
    s->setBodyA(a);
    s->setBodyB(b);
    s->updateDynamicSprite();
    EXPECT_FLOAT_EQ(s->scaleY(), 1) << "dynamic scale off";
    // Having both bodies is not enough; the stretch also needs this flag.
    s->setIsDynamicScale(true);
    s->updateDynamicSprite();
    // The offset (30, 40) is 50 long, and 50 / 8 = 6.25 makes the sprite span it. The rotation
    // stays at 30 rather than turning along the line between the bodies.
    EXPECT_FLOAT_EQ(s->scaleY(), 50.0f / 8);
    EXPECT_FLOAT_EQ(s->rotation(), 30);
    physics::freeBody(a);
    physics::freeBody(b);
}

// Pixels of alpha 0 are not drawn and leave the depth buffer alone: a quad
// drawn behind afterwards shows through them and only them.
TEST_F(TolvaneSpriteTest, TheBatchNodeDiscardsClearPixels)
{
    const host::GLFramebufferFunctions& fbo = host::glFramebufferFunctions();
    GLuint depth = 0;
    fbo.genRenderbuffers(1, &depth);
    // The depth test needs a depth attachment of the same size as the colour target, so one is
    // added for this test alone.
    fbo.bindRenderbuffer(GL_RENDERBUFFER_OES, depth);
    fbo.renderbufferStorage(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, kSize, kSize);
    fbo.framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, depth);
    ASSERT_EQ(fbo.checkFramebufferStatus(GL_FRAMEBUFFER_OES), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_OES));

    // Left half clear, right half opaque green.
    CCTexture2D* t = loadImage("half.png", 16, 16, [](int x, int) { return x < 8 ? 0x00000000u : 0x00FF00FFu; });
    struct Case {
        bool alphaTest;
        RGBA left;
    };
    // With the discard, the clear left half writes no depth and the red quad shows there. The
    // plain batch node is the control: its clear pixels still write depth, so red is rejected and
    // the cleared colour stays.
    for (Case c : {Case{true, RGBA{255, 0, 0, 255}}, Case{false, RGBA{0, 0, 0, 0}}}) {
        SCOPED_TRACE(c.alphaTest);
        CCSpriteBatchNode* batch = c.alphaTest ? CCSpriteBatchNode::batchNodeWithTexture<TolvaneSpriteBatchNode>(t)
                                               : CCSpriteBatchNode::batchNodeWithTexture<CCSpriteBatchNode>(t);
        ASSERT_NE(batch, nullptr);
        CCSprite* s = CCSprite::spriteWithTexture<CCSprite>(t);
        s->setAnchorPoint(CGPointZero);
        batch->addChild(s);

        clear();
        // Depth starts at the farthest value, so the sprite passes GL_LESS wherever it is drawn.
        glClearDepthf(1);
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        batch->visit();
        // Read straight after the visit, before other state changes: the batch node must not leave
        // the alpha test on for later drawing.
        GLboolean alphaTestLeftOn = glIsEnabled(GL_ALPHA_TEST);
        EXPECT_FALSE(alphaTestLeftOn);

        // A red quad behind (farther away) over the same place.
        const GLfloat quad[] = {0, 0, -0.5f, 16, 0, -0.5f, 0, 16, -0.5f, 16, 16, -0.5f};
        // Without texture and colour arrays the quad takes the plain red of glColor4f; an enabled
        // colour array would override it. The state is put back below for the next case.
        glDisable(GL_TEXTURE_2D);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glColor4f(1, 0, 0, 1);
        glVertexPointer(3, GL_FLOAT, 0, quad);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glColor4f(1, 1, 1, 1);
        glEnable(GL_TEXTURE_2D);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glDisable(GL_DEPTH_TEST);

        EXPECT_TRUE(texturetest::near(probe(3, 8), c.left));
        // The opaque half hides the red quad in both cases, which shows that depth is still
        // written where pixels are drawn.
        EXPECT_TRUE(texturetest::near(probe(12, 8), RGBA{0, 255, 0, 255}));
    }
    // Detached before deletion, so the framebuffer is not left referring to the renderbuffer.
    fbo.framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, 0);
    fbo.deleteRenderbuffers(1, &depth);
}

}  // namespace
