/*
 * Runs movement, rotation, scale, colour, opacity and blink actions on nodes of a live scene and
 * compares the node's readings with hand-computed values. Property tables pair a setup, an action
 * factory and a reader with the expected readings, and one loop moves the shared scheduler to each
 * listed fraction and checks there. Other tests cover a second run of the same action, copies and
 * reverses, and the conversion of floats to colour bytes. Time moves only through tick, and the
 * first tick after an action is added applies fraction 0 whatever its length, so runs that need
 * exact end values begin with tick(0).
 */
#include "ActionTestSupport.h"

#include "Assert.h"
#include "CCActionInstant.h"
#include "CCRepeatForever.h"

#include <functional>
#include <limits>
#include <typeinfo>

using namespace action_test;

namespace {

// What a row reads back from the node.
using Reading = std::function<std::vector<float>(TestNode*)>;

// The readers return a vector of floats, even for one value, so that a single comparison loop
// serves properties of one, two or three components.
std::vector<float> readRotation(TestNode* n) { return {n->rotation()}; }
std::vector<float> readPosition(TestNode* n) { return {n->position().x, n->position().y}; }
std::vector<float> readScale(TestNode* n) { return {n->scaleX(), n->scaleY()}; }
std::vector<float> readOpacity(TestNode* n) { return {static_cast<float>(n->opacity())}; }
std::vector<float> readColor(TestNode* n)
{
    return {static_cast<float>(n->color().r), static_cast<float>(n->color().g), static_cast<float>(n->color().b)};
}
std::vector<float> readVisible(TestNode* n) { return {n->visible() ? 1.0f : 0.0f}; }

// One action under test. A null setup leaves the new node at its defaults. The action comes from a
// factory, so it is created only after the node has been set up.
struct PropertyRow {
    const char* name;
    std::function<void(TestNode*)> setup;
    std::function<CCFiniteTimeAction*()> make;
    Reading read;
    // Fractions must ascend, because the difference between neighbours becomes the length of a
    // tick. Leaving out 0 is fine: the zero tick happens anyway and is just not checked.
    std::vector<std::pair<float, std::vector<float>>> expected;  // fraction -> reading
};

class ActionProperty : public ActionFixture {
protected:
    // Plays each row on its own node: set up, run through the fractions, compare at each one, then
    // clear away. The row's name is put on the trace, so a failure tells which action it came
    // from.
    void runRows(const std::vector<PropertyRow>& rows)
    {
        for (const PropertyRow& row : rows) {
            SCOPED_TRACE(row.name);
            TestNode* n = node();
            if (row.setup) row.setup(n);
            std::vector<float> fractions;
            for (const auto& e : row.expected) fractions.push_back(e.first);
            // The check is called once for each fraction in order, so this counter stays in step
            // with the expected readings.
            size_t i = 0;
            runThrough(n, row.make(), fractions, [&](float f) {
                std::vector<float> got = row.read(n);
                const std::vector<float>& want = row.expected[i++].second;
                // A failed ASSERT returns from the lambda only. It keeps the loop below from
                // indexing past the shorter vector, and the run goes on to the next fraction.
                ASSERT_EQ(got.size(), want.size());
                for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-3f) << "at fraction " << f;
            });
            // The rows share one scheduler and manager, so an action that float rounding left just
            // short of its end would otherwise be ticked along with the next row's.
            n->stopAllActions();
            n->removeFromParentAndCleanup(true);
        }
    }
};

void rotation(TestNode* n, float r) { n->setRotation(r); }

} // namespace

// The target is not normalised: the action adds a turn of at most 180 degrees, so 350 to 10 is a
// difference of -340, becomes +20 and ends at 370. The start is first reduced to within one turn,
// which makes -370 into -10; the difference to 170 is then exactly 180 and keeps its sign. Only
// one full turn is taken off, so 720 from 0 still turns by 360.
TEST_F(ActionProperty, RotateToTakesTheShortWayWithinOneTurn)
{
    runRows({
        {"350 to 10 turns +20 through 360", [](TestNode* n) { rotation(n, 350); },
         [] { return CCRotateTo::actionWithDuration<CCRotateTo>(1, 10); }, readRotation,
         {{0, {350}}, {0.5f, {360}}, {1, {370}}}},
        {"10 to 350 turns -20", [](TestNode* n) { rotation(n, 10); },
         [] { return CCRotateTo::actionWithDuration<CCRotateTo>(1, 350); }, readRotation, {{0.5f, {0}}, {1, {-10}}}},
        {"-370 (start -10) to 170 turns +180", [](TestNode* n) { rotation(n, -370); },
         [] { return CCRotateTo::actionWithDuration<CCRotateTo>(1, 170); }, readRotation,
         {{0, {-10}}, {0.5f, {80}}, {1, {170}}}},
        {"0 to 720 turns once fully, to 360", nullptr, [] { return CCRotateTo::actionWithDuration<CCRotateTo>(1, 720); },
         readRotation, {{1, {360}}}},
        {"rotate by -90 from 30", [](TestNode* n) { rotation(n, 30); },
         [] { return CCRotateBy::actionWithDuration<CCRotateBy>(2, -90); }, readRotation, {{0.5f, {-15}}, {1, {-60}}}},
    });
}

// The relative and absolute forms of a movement are given matching numbers where possible, so that
// they must end at the same point from the same start at (10, 20).
TEST_F(ActionProperty, PositionsAlongLinesJumpsAndCurves)
{
    ccBezierConfig curve;
    curve.controlPoint_1 = CGPointMake(0, 100);
    curve.controlPoint_2 = CGPointMake(100, 100);
    curve.endPosition = CGPointMake(100, 0);
    // These are the points of the relative curve with the start (10, 20) added, so both bezier
    // rows expect the same path.
    ccBezierConfig absolute;
    absolute.controlPoint_1 = CGPointMake(10, 120);
    absolute.controlPoint_2 = CGPointMake(110, 120);
    absolute.endPosition = CGPointMake(110, 20);
    auto at = [](float x, float y) { return [x, y](TestNode* n) { n->setPosition(CGPointMake(x, y)); }; };

    // The two jumps of height 50 ride on the straight line: at 1/4 the line is at (35, 30), and
    // the top of the first jump lifts it to 80; at 3/4 it is 20 + 30 + 50 = 100. At one half the
    // bezier weights are 1/8, 3/8, 3/8, 1/8, which gives x = 37.5 + 12.5 = 50 and y = 37.5 + 37.5
    // = 75 from the start.
    runRows({
        {"move to", at(10, 20), [] { return CCMoveTo::actionWithDuration<CCMoveTo>(1, CGPointMake(110, -20)); }, readPosition,
         {{0, {10, 20}}, {0.25f, {35, 10}}, {1, {110, -20}}}},
        {"move by", at(10, 20), [] { return CCMoveBy::actionWithDuration<CCMoveBy>(1, CGPointMake(100, -40)); }, readPosition,
         {{0.5f, {60, 0}}, {1, {110, -20}}}},
        {"jump by: 50 above the line at 1/4 and 3/4, on it at 0, 1/2 and 1", at(10, 20),
         [] { return CCJumpBy::actionWithDuration<CCJumpBy>(1, CGPointMake(100, 40), 50, 2); }, readPosition,
         {{0, {10, 20}}, {0.25f, {35, 80}}, {0.5f, {60, 40}}, {0.75f, {85, 100}}, {1, {110, 60}}}},
        {"jump to an end point", at(10, 20),
         [] { return CCJumpTo::actionWithDuration<CCJumpTo>(1, CGPointMake(110, 60), 50, 1); }, readPosition,
         {{0.5f, {60, 90}}, {1, {110, 60}}}},
        {"bezier by: start + (50, 75) at one half", at(10, 20),
         [curve] { return CCBezierBy::actionWithDuration<CCBezierBy>(1, curve); }, readPosition,
         {{0, {10, 20}}, {0.5f, {60, 95}}, {1, {110, 20}}}},
        {"bezier to absolute points", at(10, 20), [absolute] { return CCBezierTo::actionWithDuration<CCBezierTo>(1, absolute); },
         readPosition, {{0.5f, {60, 95}}, {1, {110, 20}}}},
    });
}

// Colour and opacity are whole bytes, so readings between the ends are truncated and not rounded:
// half of 255 is 127.5 and reads 127.
TEST_F(ActionProperty, ScaleFadeTintAndBlink)
{
    auto scale = [](float x, float y) {
        return [x, y](TestNode* n) {
            n->setScaleX(x);
            n->setScaleY(y);
        };
    };
    auto opacity = [](GLubyte o) { return [o](TestNode* n) { n->setOpacity(o); }; };
    auto color = [](GLubyte r, GLubyte g, GLubyte b) { return [=](TestNode* n) { n->setColor(ccc3(r, g, b)); }; };

    // Tint by goes past the byte range on purpose: red 10 - 20 = -10 reads 246, while blue at 1/4
    // is 200 + 13.75 and reads 213. Scale by multiplies, so 1.5 by 2 covers a distance of 1.5 and
    // stands at 2.25 halfway; its reverse uses the factor 1/2. Fade in begins at 0 even though the
    // node had opacity 9.
    runRows({
        {"scale to", scale(1, 2), [] { return CCScaleTo::actionWithDuration<CCScaleTo>(1, 3, 0); }, readScale,
         {{0.5f, {2, 1}}, {1, {3, 0}}}},
        {"scale by 2 from 1.5 ends at 3", scale(1.5f, 1.5f), [] { return CCScaleBy::actionWithDuration<CCScaleBy>(1, 2); },
         readScale, {{0.5f, {2.25f, 2.25f}}, {1, {3, 3}}}},
        {"scale by 2 reversed halves", scale(3, 3), [] { return CCScaleBy::actionWithDuration<CCScaleBy>(1, 2)->reverse(); },
         readScale, {{1, {1.5f, 1.5f}}}},
        {"fade in: 127 at one half", opacity(9), [] { return CCFadeIn::actionWithDuration<CCFadeIn>(1); }, readOpacity,
         {{0, {0}}, {0.5f, {127}}, {1, {255}}}},
        {"fade out: 127 at one half", nullptr, [] { return CCFadeOut::actionWithDuration<CCFadeOut>(1); }, readOpacity,
         {{0, {255}}, {0.5f, {127}}, {1, {0}}}},
        {"fade to from 200 down to 100", opacity(200), [] { return CCFadeTo::actionWithDuration<CCFadeTo>(1, 100); },
         readOpacity, {{0.25f, {175}}, {1, {100}}}},
        {"tint to", color(0, 100, 255), [] { return CCTintTo::actionWithDuration<CCTintTo>(1, 255, 0, 55); }, readColor,
         {{0.5f, {127, 50, 155}}, {1, {255, 0, 55}}}},
        {"tint by -20 on red 10 wraps to 246", color(10, 100, 200),
         [] { return CCTintBy::actionWithDuration<CCTintBy>(1, -20, 30, 55); }, readColor,
         {{0.25f, {5, 107, 213}}, {1, {246, 130, 255}}}},
        {"tint by reversed", color(50, 50, 50), [] { return CCTintBy::actionWithDuration<CCTintBy>(1, 20, -30, 0)->reverse(); },
         readColor, {{1, {30, 80, 50}}}},
        {"blink once: hidden in the first half, visible in the second", nullptr,
         [] { return CCBlink::actionWithDuration<CCBlink>(1, 1); }, readVisible,
         {{0.25f, {0}}, {0.75f, {1}}, {1, {1}}}},
    });
}

// The same blink leaves a different final visibility depending on whether it runs by itself or
// inside a sequence. Each of the two blinks lasts one second, hidden first and then visible.
TEST_F(ActionProperty, BlinkAloneEndsVisibleAndLastInASequenceHidden)
{
    // Run on its own with short frames, the last effective update falls late
    // in the last slice: the node stays visible.
    TestNode* alone = node();
    alone->runAction(CCBlink::actionWithDuration<CCBlink>(2, 2));
    // 130 frames are about 2.17 seconds, enough to pass the 2 second duration although the first
    // frame does not count.
    for (int i = 0; i < 130; ++i) tick(1.0f / 60);
    EXPECT_EQ(running(alone), 0u);
    EXPECT_TRUE(alone->visible());

    // As the last member of a sequence it gets the update with 1: hidden.
    TestNode* last = node();
    last->runAction(CCSequence::actionOne<CCSequence>(CCDelayTime::actionWithDuration<CCDelayTime>(0.1f), CCBlink::actionWithDuration<CCBlink>(2, 2)));
    // The sequence lasts 2.1 seconds, and 140 frames come to about 2.33.
    for (int i = 0; i < 140; ++i) tick(1.0f / 60);
    EXPECT_EQ(running(last), 0u);
    EXPECT_FALSE(last->visible());
}

// A repeat starts the same action object again on the same node, so each start must take its
// values from the node as it then is. Relative forms add their change a second time; absolute
// forms must work out afresh how far they still have to go, which is nothing in the second round.
TEST_F(ActionProperty, ByFormsAccumulateOverRestartsAndToFormsDoNot)
{
    ccBezierConfig absolute;
    absolute.controlPoint_1 = CGPointMake(0, 50);
    absolute.controlPoint_2 = CGPointMake(50, 50);
    absolute.endPosition = CGPointMake(50, 0);

    struct Row {
        const char* name;
        std::function<CCFiniteTimeAction*()> make;
        std::vector<float> end;  // the reading after two runs
        Reading read;
    };
    // From the start at (5, 5), two moves by 100 end at x = 205, and two jumps by (30, 10) end at
    // (65, 25). Scaling by (2, 3) twice multiplies to (4, 9) and does not add up to (4, 6).
    const std::vector<Row> rows = {
        {"move by (100, 0) twice", [] { return CCMoveBy::actionWithDuration<CCMoveBy>(1, CGPointMake(100, 0)); }, {205, 5},
         readPosition},
        {"move to (100, 0) twice", [] { return CCMoveTo::actionWithDuration<CCMoveTo>(1, CGPointMake(100, 0)); }, {100, 0},
         readPosition},
        {"jump by twice", [] { return CCJumpBy::actionWithDuration<CCJumpBy>(1, CGPointMake(30, 10), 20, 3); }, {65, 25},
         readPosition},
        {"jump to twice stays at its end point", [] { return CCJumpTo::actionWithDuration<CCJumpTo>(1, CGPointMake(30, 10), 20, 3); },
         {30, 10}, readPosition},
        {"bezier to twice stays at its end point", [absolute] { return CCBezierTo::actionWithDuration<CCBezierTo>(1, absolute); },
         {50, 0}, readPosition},
        {"rotate by twice", [] { return CCRotateBy::actionWithDuration<CCRotateBy>(1, 100); }, {200}, readRotation},
        {"scale by twice", [] { return CCScaleBy::actionWithDuration<CCScaleBy>(1, 2, 3); }, {4, 9}, readScale},
        {"tint by twice", [] { return CCTintBy::actionWithDuration<CCTintBy>(1, 10, 20, 30); }, {20, 40, 60}, readColor},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestNode* n = node();
        // Tint by needs a dark start: from the default white, two additions would overflow the
        // byte.
        n->setColor(ccBLACK);
        // Not at the origin, so that offsets and end points differ.
        n->setPosition(CGPointMake(5, 5));
        n->runAction(CCRepeat::actionWithAction<CCRepeat>(row.make(), 2));
        // The zero tick uses up the first step, so the four half seconds that follow cover both
        // one-second rounds in full.
        tick(0);
        for (int i = 0; i < 4; ++i) tick(0.5f);
        EXPECT_EQ(running(n), 0u);
        const std::vector<float> got = row.read(n);
        ASSERT_EQ(got.size(), row.end.size());
        for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], row.end[k], 1e-3f);
        n->removeFromParentAndCleanup(true);
    }

    // A copy made after a run still goes to the absolute point, from wherever the node is.
    TestNode* n = node();
    auto* jump = CCJumpTo::actionWithDuration<CCJumpTo>(1, CGPointMake(30, 10), 20, 1);
    // The extra reference keeps the action alive after its run has ended, since it is copied only
    // then.
    RefPtr<CCAction> keep = jump;
    n->runAction(jump);
    tick(0);
    tick(1);
    // Moving the node away tells an end point from an offset: a copy that replayed the distance of
    // the first run would miss (30, 10).
    n->setPosition(CGPointMake(-50, -50));
    n->runAction(jump->copy());
    tick(0);
    tick(1);
    EXPECT_FLOAT_EQ(n->position().x, 30);
    EXPECT_FLOAT_EQ(n->position().y, 10);
}

// For each action, a copy and the reverse run on separate nodes from the same setup. The original
// itself is never run, so both must work from what it was created with.
TEST_F(ActionProperty, CopiesAndReversesOfTransformActions)
{
    struct Row {
        const char* name;
        CCFiniteTimeAction* action;
        std::function<void(TestNode*)> setup;
        Reading read;
        std::vector<float> afterCopy;     // running a copy from the setup
        std::vector<float> afterReverse;  // running the reverse from the setup; empty: no reverse
    };
    // The start values are neither 0 nor 1, so absolute and relative results cannot coincide by
    // chance. From rotation 10, rotating by 40 gives 50 and its reverse -30; from scale 2, scaling
    // by 4 gives 8 and its reverse 0.5.
    auto at = [](TestNode* n) {
        n->setPosition(CGPointMake(10, 10));
        n->setRotation(10);
        n->setScale(2);
        n->setOpacity(100);
        n->setColor(ccc3(100, 100, 100));
    };
    ccBezierConfig curve;
    curve.controlPoint_1 = CGPointMake(0, 10);
    curve.controlPoint_2 = CGPointMake(10, 10);
    curve.endPosition = CGPointMake(10, 0);
    const std::vector<Row> rows = {
        {"rotate to", CCRotateTo::actionWithDuration<CCRotateTo>(1, 40), at, readRotation, {40}, {}},
        {"rotate by", CCRotateBy::actionWithDuration<CCRotateBy>(1, 40), at, readRotation, {50}, {-30}},
        {"move to", CCMoveTo::actionWithDuration<CCMoveTo>(1, CGPointMake(5, 5)), at, readPosition, {5, 5}, {}},
        {"move by", CCMoveBy::actionWithDuration<CCMoveBy>(1, CGPointMake(5, 5)), at, readPosition, {15, 15}, {5, 5}},
        {"jump by", CCJumpBy::actionWithDuration<CCJumpBy>(1, CGPointMake(5, 5), 9, 2), at, readPosition, {15, 15}, {5, 5}},
        {"bezier by", CCBezierBy::actionWithDuration<CCBezierBy>(1, curve), at, readPosition, {20, 10}, {0, 10}},
        {"scale to", CCScaleTo::actionWithDuration<CCScaleTo>(1, 3), at, readScale, {3, 3}, {}},
        {"scale by", CCScaleBy::actionWithDuration<CCScaleBy>(1, 4), at, readScale, {8, 8}, {0.5f, 0.5f}},
        {"fade in", CCFadeIn::actionWithDuration<CCFadeIn>(1), at, readOpacity, {255}, {0}},
        {"fade out", CCFadeOut::actionWithDuration<CCFadeOut>(1), at, readOpacity, {0}, {255}},
        {"fade to", CCFadeTo::actionWithDuration<CCFadeTo>(1, 7), at, readOpacity, {7}, {}},
        {"tint to", CCTintTo::actionWithDuration<CCTintTo>(1, 1, 2, 3), at, readColor, {1, 2, 3}, {}},
        {"tint by", CCTintBy::actionWithDuration<CCTintBy>(1, 1, 2, 3), at, readColor, {101, 102, 103}, {99, 98, 97}},
    };
    // Uses a new node each time, so the reverse does not begin where the copy ended. One tick of
    // the whole duration after the zero tick must finish the action, and the reading is taken
    // before the node is removed.
    auto runOn = [this](const Row& row, CCFiniteTimeAction* action) {
        TestNode* n = node();
        row.setup(n);
        n->runAction(action);
        tick(0);
        tick(action->duration());
        EXPECT_EQ(running(n), 0u);
        std::vector<float> got = row.read(n);
        n->removeFromParentAndCleanup(true);
        return got;
    };
    auto near = [](const std::vector<float>& got, const std::vector<float>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-3f);
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The tag is set only to show that a copy does not carry it over.
        row.action->setTag(9);
        auto* copy = static_cast<CCFiniteTimeAction*>(row.action->copy());
        EXPECT_NE(copy, row.action);
        // Applying typeid to the dereferenced pointers compares the real classes. The pointers
        // have a base type, so a copy made as the wrong class would go unnoticed without this.
        EXPECT_EQ(typeid(*copy), typeid(*row.action));
        EXPECT_EQ(copy->tag(), kCCActionTagInvalid);
        EXPECT_FLOAT_EQ(copy->duration(), 1);
        near(runOn(row, copy), row.afterCopy);
        // An action that knows only its destination cannot tell where to go back to, so asking for
        // its reverse must raise an assertion.
        if (row.afterReverse.empty()) {
            EXPECT_THROW(row.action->reverse(), AssertionFailure);
        } else {
            CCFiniteTimeAction* reverse = row.action->reverse();
            EXPECT_FLOAT_EQ(reverse->duration(), 1);
            near(runOn(row, reverse), row.afterReverse);
        }
    }
    // The fades reverse into each other; the relative forms into their own class.
    EXPECT_EQ(typeid(*CCFadeIn::actionWithDuration<CCFadeIn>(1)->reverse()), typeid(CCFadeOut));
    EXPECT_EQ(typeid(*CCFadeOut::actionWithDuration<CCFadeOut>(1)->reverse()), typeid(CCFadeIn));
    EXPECT_EQ(typeid(*CCMoveBy::actionWithDuration<CCMoveBy>(1, CGPointZero)->reverse()), typeid(CCMoveBy));
    // Unlike the absolute forms in the rows above, jump to has a reverse, and it stays in its own
    // class.
    EXPECT_EQ(typeid(*CCJumpTo::actionWithDuration<CCJumpTo>(1, CGPointZero, 1, 1)->reverse()), typeid(CCJumpTo));
    EXPECT_EQ(typeid(*CCBlink::actionWithDuration<CCBlink>(1, 3)->reverse()), typeid(CCBlink));
}

// The fraction is cut off towards zero and the low eight bits are kept: 300.5 becomes 300 and then
// 300 - 256 = 44; -257 becomes -257 + 512 = 255; -0.5 becomes 0. A plain cast of NaN, infinity or
// 1e20 to an integer is undefined in C++, so the rows pin the result for these at 0.
TEST(ActionLowByte, ColourValuesWrapInTheirLowByte)
{
    const std::pair<float, GLubyte> rows[] = {
        {0, 0}, {127.9f, 127}, {255, 255}, {256, 0}, {300.5f, 44}, {-10, 246}, {-0.5f, 0}, {-256, 0}, {-257, 255},
        {1e20f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}, {std::numeric_limits<float>::infinity(), 0},
    };
    for (const auto& [value, byte] : rows) EXPECT_EQ(ccLowByte(value), byte) << value;
}
