/*
 * Checks which frame an animation shows at a given time, what it puts back when it stops, and how
 * animations, their cache and sprites store and look up frames. The frames have no texture and
 * differ in the x of their rectangle, so the sprite's texture rectangle tells which one is shown.
 * The playback tests need no scheduler: they call startWithTarget first, then update or step, and
 * stop where the end state matters. Refused calls are checked through the text of the assertion
 * they raise.
 */
#include "SpriteSupport.h"

#include "Assert.h"
#include "CCAnimate.h"
#include "CCAnimation.h"
#include "CCAnimationCache.h"
#include "CCSprite.h"
#include "CCSpriteFrame.h"
#include "CCTextureCache.h"
#include "RefPtr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <vector>

using namespace sprite_test;

namespace {

// Counts the frames it is asked to show.
class CountingSprite : public CCSprite {
public:
    using CCSprite::setDisplayFrame;
    // Overriding this overload alone would hide the base class's other ones, such as the one
    // taking a name and an index; the using-declaration keeps them callable. The call is counted
    // before it is passed on.
    void setDisplayFrame(CCSpriteFrame* frame) override
    {
        ++shown;
        CCSprite::setDisplayFrame(frame);
    }
    int shown = 0;
};

// Runs the callable and returns the text of the assertion it raises. If none is raised, the
// placeholder text makes the comparison fail readably; other exceptions pass through to the test
// framework.
template <typename F>
std::string assertionOf(F f)
{
    try {
        f();
    } catch (const AssertionFailure& e) {
        return e.what();
    }
    return "(no assertion)";
}

// Compares bytes, with no tolerance for rounding: even 0.0 and -0.0 would count as different. That
// fits a restore that must bring back the very same vertices.
bool sameQuad(const ccV3F_C4B_T2F_Quad& a, const ccV3F_C4B_T2F_Quad& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class AnimateTest : public SpriteObjectsTest {
protected:
    // Frames without a texture, told apart by their rectangles: frame i is
    // (i, 0, 10, 10) in pixels.
    std::vector<CCSpriteFrame*> frames(int n)
    {
        std::vector<CCSpriteFrame*> out;
        for (int i = 0; i < n; ++i) out.push_back(CCSpriteFrame::frameWithTexture<CCSpriteFrame>(nullptr, CGRectMake(i, 0, 10, 10)));
        return out;
    }
    CountingSprite* sprite() { return CountingSprite::node<CountingSprite>(); }
    // For a frame from frames() this is its index. A sprite given some other rectangle reports
    // that x, which the tests use to recognise a sprite that was not touched.
    static int shownIndex(CCSprite* s) { return static_cast<int>(s->textureRect().origin.x); }
};

// The index is the fraction times the number of frames, cut down to a whole number and held
// between 0 and the last frame. With 3 frames, 0.3333 gives 0.9999 and still shows frame 0, while
// 0.34 gives 1.02 and shows frame 1. With 10 frames, 1.0 would give index 10 and is held at 9.
TEST_F(AnimateTest, FrameIndexFollowsTheTimeFractionAndClampsAtTheEnd)
{
    struct Case {
        int frames;
        float t;
        int shown;
    };
    const Case cases[] = {
        {10, 0.0f, 0}, {10, 0.5f, 5}, {10, 0.95f, 9}, {10, 1.0f, 9},  {10, -0.2f, 0},
        {3, 0.3333f, 0}, {3, 0.34f, 1}, {3, 0.67f, 2}, {1, 0.99f, 0}, {10, 7.0f, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames at t=" << c.t);
        CountingSprite* s = sprite();
        // No frame has x = 100, so the cases that expect frame 0 pass only if it was really set.
        s->setTextureRectInPixels(CGRectMake(100, 0, 10, 10), false, CGSizeMake(10, 10));
        RefPtr<CCAnimate> animate = CCAnimate::actionWithAnimation<CCAnimate>(CCAnimation::animationWithFrames<CCAnimation>(frames(c.frames), 0.1f));
        // Without an explicit duration, the length is the number of frames times the delay.
        EXPECT_FLOAT_EQ(animate->duration(), c.frames * 0.1f);
        animate->startWithTarget(s);
        animate->update(c.t);
        EXPECT_EQ(shownIndex(s), c.shown);
    }
}

// Of the six updates, the first three fall on frame 0 and the last three on frame 1, so the sprite
// may be asked to change only twice.
TEST_F(AnimateTest, AFrameAlreadyShownIsNotSetAgain)
{
    CountingSprite* s = sprite();
    RefPtr<CCAnimate> animate = CCAnimate::actionWithAnimation<CCAnimate>(CCAnimation::animationWithFrames<CCAnimation>(frames(2), 0.5f), false);
    animate->startWithTarget(s);
    for (float t : {0.0f, 0.1f, 0.2f, 0.6f, 0.9f, 1.0f}) animate->update(t);
    EXPECT_EQ(s->shown, 2);
    EXPECT_EQ(shownIndex(s), 1);
}

// The start frame is turned, has an offset and was trimmed from 14 by 10 to 10 by 6. The
// animation's own frames have none of this, so putting back only the rectangle would leave the
// turn, offset, size or vertices wrong.
TEST_F(AnimateTest, RestoreBringsBackTheTrimmedTurnedFrameExactly)
{
    CountingSprite* s = sprite();
    RefPtr<CCSpriteFrame> start =
        CCSpriteFrame::frameWithTexture<CCSpriteFrame>(nullptr, CGRectMake(4, 8, 10, 6), true, CGPointMake(1, -1), CGSizeMake(14, 10));
    s->setDisplayFrame(start);
    // The flip changes the vertices, so the comparison of quads also shows that restoring respects
    // it.
    s->setFlipX(true);
    const ccV3F_C4B_T2F_Quad quadBefore = s->quad();
    const CGPoint offsetBefore = s->offsetPositionInPixels();
    const CGSize sizeBefore = s->contentSizeInPixels();

    // The second round starts from the sprite as the first one restored it, so an incomplete
    // restore would also carry over.
    for (bool byStop : {false, true}) {
        SCOPED_TRACE(byStop ? "stopped midway" : "run to the end");
        RefPtr<CCAnimate> animate = CCAnimate::actionWithAnimation<CCAnimate>(CCAnimation::animationWithFrames<CCAnimation>(frames(3), 0.1f));
        animate->startWithTarget(s);
        animate->step(0);  // the first step applies t = 0
        animate->step(0.1f);
        // The extra second goes far past the 0.3 second duration; without it the action is stopped
        // while a middle frame is showing.
        if (!byStop) animate->step(1.0f);
        // Confirms that the start frame, at x = 4, had been replaced; otherwise the checks below
        // would pass without any restore.
        EXPECT_NE(shownIndex(s), 4);
        animate->stop();

        EXPECT_EQ(s->textureRect(), CGRectMake(4, 8, 10, 6));
        EXPECT_TRUE(s->textureRectRotated());
        EXPECT_EQ(s->offsetPositionInPixels(), offsetBefore);
        EXPECT_EQ(s->contentSizeInPixels(), sizeBefore);
        EXPECT_TRUE(sameQuad(s->quad(), quadBefore));
    }
}

// With restoring turned off, stop must leave the sprite on the last of the four frames, index 3.
TEST_F(AnimateTest, WithoutRestoreTheLastFrameStays)
{
    CountingSprite* s = sprite();
    RefPtr<CCAnimate> animate = CCAnimate::actionWithAnimation<CCAnimate>(CCAnimation::animationWithFrames<CCAnimation>(frames(4), 0.1f), false);
    animate->startWithTarget(s);
    animate->update(1.0f);
    animate->stop();
    EXPECT_EQ(shownIndex(s), 3);
}

// With no frames there is no index to clamp to, so updates must leave the sprite alone. The
// duration is given explicitly because zero frames times a delay would make it 0.
TEST_F(AnimateTest, AnAnimationWithoutFramesDoesNothing)
{
    CountingSprite* s = sprite();
    s->setTextureRectInPixels(CGRectMake(7, 0, 10, 10), false, CGSizeMake(10, 10));
    RefPtr<CCAnimate> animate = CCAnimate::actionWithDuration<CCAnimate>(1.0f, CCAnimation::animation<CCAnimation>(), false);
    animate->startWithTarget(s);
    for (float t : {0.0f, 0.5f, 1.0f}) animate->update(t);
    animate->stop();
    EXPECT_EQ(s->shown, 0);
    EXPECT_EQ(shownIndex(s), 7);
}

// A copy points to the same animation object, while the reverse gets a new animation with copied
// frames. The explicit 2 seconds, which differ from 3 frames of 0.2, must survive both.
TEST_F(AnimateTest, CopiesShareTheAnimationAndReverseCopiesFramesBackwards)
{
    std::vector<CCSpriteFrame*> abc = frames(3);
    CCAnimation* animation = CCAnimation::animationWithFrames<CCAnimation>(abc, 0.2f);
    RefPtr<CCAnimate> animate = CCAnimate::actionWithDuration<CCAnimate>(2.0f, animation, false);

    RefPtr<CCAnimate> copy = animate->copy() ? static_cast<CCAnimate*>(animate->copy()) : nullptr;
    ASSERT_NE(copy.get(), nullptr);
    EXPECT_EQ(copy->animation(), animation);
    EXPECT_FLOAT_EQ(copy->duration(), 2.0f);
    // Added after the copy was made, so the copy can show it only through the shared animation. At
    // fraction 1 the last of now four frames is shown, the one with x = 9.
    animation->addFrame(CCSpriteFrame::frameWithTexture<CCSpriteFrame>(nullptr, CGRectMake(9, 0, 10, 10)));
    CountingSprite* second = sprite();
    copy->startWithTarget(second);
    copy->update(1.0f);
    EXPECT_EQ(shownIndex(second), 9);  // the frame added through the original

    // Reversed after the frame was added, so the new list has four entries and begins with 9.
    RefPtr<CCAnimate> reversed = static_cast<CCAnimate*>(animate->reverse());
    EXPECT_FLOAT_EQ(reversed->duration(), 2.0f);
    EXPECT_FALSE(reversed->restoresOriginalFrame());
    CCAnimation* back = reversed->animation();
    EXPECT_NE(back, animation);
    EXPECT_FLOAT_EQ(back->delay(), 0.2f);
    ASSERT_EQ(back->frameCount(), 4u);
    const int order[] = {9, 2, 1, 0};
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(static_cast<int>(back->frameAtIndex(i)->rect().origin.x), order[i]);
        EXPECT_NE(back->frameAtIndex(i), animation->frameAtIndex(3 - i));  // copies
    }
}

// Both ways of creating the action, with and without an explicit duration, must refuse a null
// animation with the same message.
TEST_F(AnimateTest, RefusesToAnimateNothing)
{
    EXPECT_EQ(assertionOf([] { CCAnimate::actionWithAnimation<CCAnimate>(nullptr); }), "Animate: argument Animation must be non-nil");
    EXPECT_EQ(assertionOf([] { CCAnimate::actionWithDuration<CCAnimate>(1, nullptr, true); }),
              "Animate: argument Animation must be non-nil");
}

// The list is copied but the frames in it are not: index 1 gives the very pointer passed in, and
// shortening the caller's vector leaves the count at 2. An index past the end gives null and
// raises no assertion.
TEST_F(AnimateTest, AnimationsKeepAnOwnListOfTheGivenFrames)
{
    std::vector<CCSpriteFrame*> list = frames(2);
    CCAnimation* named = CCAnimation::animationWithName<CCAnimation>("run", 0.25f, list);
    EXPECT_EQ(named->name(), "run");
    EXPECT_FLOAT_EQ(named->delay(), 0.25f);
    EXPECT_EQ(named->frameAtIndex(1), list[1]);
    EXPECT_EQ(named->frameAtIndex(2), nullptr);
    list.pop_back();
    EXPECT_EQ(named->frameCount(), 2u);
    EXPECT_EQ(CCAnimation::animation<CCAnimation>()->frameCount(), 0u);
    EXPECT_EQ(CCAnimation::animationWithName<CCAnimation>("x")->name(), "x");
}

// A file that cannot be loaded still takes up a place in the animation, so the count and the
// positions of later frames do not depend on whether the image was found.
TEST_F(AnimateTest, FramesAddedOneByOneAreAppendedEvenWithoutAnImage)
{
    CCAnimation* animation = CCAnimation::animationWithFrames<CCAnimation>(frames(1), 0.1f);
    animation->addFrameWithTexture(nullptr, CGRectMake(5, 6, 7, 8));
    animation->addFrameWithFilename("no-such-image.png");
    ASSERT_EQ(animation->frameCount(), 3u);
    EXPECT_EQ(animation->frameAtIndex(1)->rect(), CGRectMake(5, 6, 7, 8));
    // No texture resulted: a zero frame is appended all the same.
    EXPECT_EQ(animation->frameAtIndex(2)->texture(), nullptr);
    EXPECT_EQ(animation->frameAtIndex(2)->rect(), CGRectZero);
    // Drops the shared texture cache, so that it does not carry over into later tests.
    CCTextureCache::purgeSharedTextureCache();
}

// The expressions must match the whole text. The range of 8 to 16 digits allows for addresses of
// 32 and 64 bits, the delay has six decimals, and the cache's count is padded, hence the two
// spaces before the 1.
TEST_F(AnimateTest, DescriptionsShowTheAddressInUpperCaseHex)
{
    CCAnimation* animation = CCAnimation::animationWithFrames<CCAnimation>(frames(2), 0.25f);
    CCAnimationCache* cache = CCAnimationCache::sharedAnimationCache();
    cache->addAnimation(animation, "a");
    struct Row {
        std::string text;
        const char* pattern;
    };
    const Row rows[] = {
        {animation->description(), "<CCAnimation = [0-9A-F]{8,16} \\| frames=2, delay:0\\.250000>"},
        {cache->description(), "<CCAnimationCache = [0-9A-F]{8,16} \\| num of animations =  1>"},
    };
    for (const Row& row : rows) EXPECT_TRUE(std::regex_match(row.text, std::regex(row.pattern))) << row.text;
}

// Adding under a name already in use replaces the earlier entry. After removal the lookup gives
// null, so the first animation does not come back.
TEST_F(AnimateTest, AnimationCacheKeepsTheLastAnimationOfAName)
{
    CCAnimationCache* cache = CCAnimationCache::sharedAnimationCache();
    CCAnimation* first = CCAnimation::animationWithFrames<CCAnimation>(frames(1), 0.1f);
    CCAnimation* second = CCAnimation::animationWithFrames<CCAnimation>(frames(2), 0.1f);
    cache->addAnimation(first, "lights");
    cache->addAnimation(second, "lights");
    EXPECT_EQ(cache->animationByName("lights"), second);
    cache->removeAnimationByName("lights");
    EXPECT_EQ(cache->animationByName("lights"), nullptr);

    // The shared cache already exists at this point, so constructing another must raise the
    // assertion. The release is reached only if it does not, and then disposes of the extra
    // object.
    EXPECT_EQ(assertionOf([] {
                  auto* other = new CCAnimationCache;
                  other->release();
              }),
              "Attempted to allocate a second instance of a singleton.");
}

// A sprite looks up names in two separate places: its own animations through setDisplayFrame, and
// the shared cache through setDisplayFrameWithAnimationName.
TEST_F(AnimateTest, SpritesShowFramesOfNamedAnimationsAndCheckTheIndex)
{
    CountingSprite* s = sprite();
    s->addAnimation(CCAnimation::animationWithName<CCAnimation>("own", 0.1f, frames(3)));
    EXPECT_NE(s->animationByName("own"), nullptr);
    EXPECT_EQ(s->animationByName("other"), nullptr);
    s->setDisplayFrame("own", 2);
    EXPECT_EQ(shownIndex(s), 2);

    CCAnimationCache::sharedAnimationCache()->addAnimation(CCAnimation::animationWithFrames<CCAnimation>(frames(2), 0.1f), "shared");
    s->setDisplayFrameWithAnimationName("shared", 1);
    EXPECT_EQ(shownIndex(s), 1);

    struct Case {
        std::function<void()> call;
        const char* message;
    };
    // With 3 frames, index 3 is the first one past the end. A missing name among the sprite's own
    // animations gives the same message as a bad index, whereas a name missing from the shared
    // cache has its own.
    const Case cases[] = {
        {[&] { s->setDisplayFrame("own", 3); }, "CCSprite#setDisplayFrame. Invalid frame"},
        {[&] { s->setDisplayFrame("own", -1); }, "CCSprite#setDisplayFrame. Invalid frame"},
        {[&] { s->setDisplayFrame("missing", 0); }, "CCSprite#setDisplayFrame. Invalid frame"},
        {[&] { s->setDisplayFrameWithAnimationName("shared", 2); }, "CCSprite#setDisplayFrame. Invalid frame"},
        {[&] { s->setDisplayFrameWithAnimationName("missing", 0); },
         "CCSprite#setDisplayFrameWithAnimationName: Frame not found"},
        {[&] { s->setDisplayFrameWithAnimationName("", 0); },
         "CCSprite#setDisplayFrameWithAnimationName. animationName must not be nil"},
        {[&] { s->animationByName(""); }, "animationName parameter must be non nil"},
    };
    for (const Case& c : cases) EXPECT_EQ(assertionOf(c.call), c.message);
    // None of the refused calls may have changed the frame set before them.
    EXPECT_EQ(shownIndex(s), 1);
}

}  // namespace
