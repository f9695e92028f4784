/*
 * Checks the time curves of the ease actions by wrapping a recording inner action in an ease,
 * stepping it through the action manager and reading which fraction reached the recorder. easeAt
 * does this for one curve and one time, and the two curve tests feed it tables of factories and
 * sample points. The other tests look at the ease objects themselves: the period an elastic ease
 * stores, the class and parameter of reverses and copies, stopping, refused arguments, and rates
 * set after creation. An action's first step sets its time to 0, so a zero tick comes before the
 * tick that carries the time.
 */
#include "ActionTestSupport.h"

#include "Assert.h"
#include "CCActionEase.h"

#include <cmath>
#include <functional>
#include <typeinfo>

using namespace action_test;

namespace {

using EaseMaker = std::function<CCActionEase*(CCActionInterval* inner)>;

class ActionEase : public ActionFixture {
protected:
    // Runs a fresh ease of a 1 s recorder on a node through the manager and
    // returns what the recorder was last updated with once the ease's time
    // fraction is t.
    float easeAt(const EaseMaker& make, float t)
    {
        // Held here because its last value is read at the end, after the ease has been stopped and
        // the node removed.
        RefPtr<Recorder> inner = Recorder::make(&journal, "A", 1);
        TestNode* n = node();
        CCActionEase* ease = make(inner);
        // An ease takes its duration from the action it wraps. At 1 s, the seconds ticked after
        // the first step equal the time fraction, so tick(0.25f) gives t = 0.25.
        EXPECT_FLOAT_EQ(ease->duration(), 1);
        n->runAction(ease);
        // The first step starts the clock and does not count its own length. For t = 0 it already
        // delivers the wanted sample, so no second tick follows.
        tick(0);
        if (t != 0) tick(t);
        // Below t = 1 the ease is still unfinished. Without this cleanup it would go on being
        // stepped by the ticks meant for the next sample.
        n->stopAllActions();
        n->removeFromParentAndCleanup(true);
        return inner->last;
    }
};

// One curve with its sample points. It holds a factory instead of an ease because easeAt needs a
// new action for each sample.
struct CurveRow {
    const char* name;
    EaseMaker make;
    std::vector<std::pair<float, float>> values;  // t -> f(t)
};

} // namespace

// The sample points pick out the branches of a curve. For bounce out, 0.2, 0.5, 0.8 and 0.95 fall
// on its four arcs: 0.2 gives 7.5625 * 0.2^2 = 0.3025, and 0.5 gives 7.5625 * (0.5 - 1.5 / 2.75)^2
// + 0.75 = 0.765625. Several elastic and back samples lie outside 0 to 1, so a clamp on the way to
// the inner action would be noticed.
TEST_F(ActionEase, CurvesPassTheirValuesToTheInnerAction)
{
    // In-out at rate 2 shows the mirroring: t = 0.25 doubles to 0.5 and 0.5^2 / 2 = 0.125, while t
    // = 0.75 gives 1 - 0.125 = 0.875. At rate 2.5 the second half is 1 - 0.5^2.5 / 2 = 0.911612; a
    // negative distance from the end raised to that power would be NaN. Exponential in is lowered
    // by 0.001, hence 0.03125 - 0.001 = 0.03025 in the middle and 0.999, not 1, at the end.
    const std::vector<CurveRow> rows = {
        {"in, rate 2", [](CCActionInterval* a) { return CCEaseIn::actionWithAction<CCEaseIn>(a, 2); },
         {{0, 0}, {0.5f, 0.25f}, {1, 1}}},
        {"in, rate 0.5", [](CCActionInterval* a) { return CCEaseIn::actionWithAction<CCEaseIn>(a, 0.5f); }, {{0.25f, 0.5f}}},
        {"out, rate 2", [](CCActionInterval* a) { return CCEaseOut::actionWithAction<CCEaseOut>(a, 2); },
         {{0, 0}, {0.25f, 0.5f}, {1, 1}}},
        {"in-out, rate 2", [](CCActionInterval* a) { return CCEaseInOut::actionWithAction<CCEaseInOut>(a, 2); },
         {{0, 0}, {0.25f, 0.125f}, {0.75f, 0.875f}, {1, 1}}},
        {"in-out, rate 3", [](CCActionInterval* a) { return CCEaseInOut::actionWithAction<CCEaseInOut>(a, 3); },
         {{0.75f, 0.9375f}, {1, 1}}},
        {"in-out, fractional rate 2.5 mirrors without NaN",
         [](CCActionInterval* a) { return CCEaseInOut::actionWithAction<CCEaseInOut>(a, 2.5f); },
         {{0.75f, 0.911612f}, {1, 1}}},
        {"exponential in", [](CCActionInterval* a) { return CCEaseExponentialIn::actionWithAction<CCEaseExponentialIn>(a); },
         {{0, 0}, {0.5f, 0.03025f}, {1, 0.999f}}},
        {"exponential out", [](CCActionInterval* a) { return CCEaseExponentialOut::actionWithAction<CCEaseExponentialOut>(a); },
         {{0, 0}, {0.1f, 0.5f}, {1, 1}}},
        {"exponential in-out", [](CCActionInterval* a) { return CCEaseExponentialInOut::actionWithAction<CCEaseExponentialInOut>(a); },
         {{0.25f, 0.015625f}, {0.5f, 0.5f}, {0.75f, 0.984375f}}},
        {"sine in", [](CCActionInterval* a) { return CCEaseSineIn::actionWithAction<CCEaseSineIn>(a); },
         {{0, 0}, {0.5f, 0.292893f}, {1, 1}}},
        {"sine out", [](CCActionInterval* a) { return CCEaseSineOut::actionWithAction<CCEaseSineOut>(a); },
         {{0, 0}, {0.5f, 0.707107f}, {1, 1}}},
        {"sine in-out", [](CCActionInterval* a) { return CCEaseSineInOut::actionWithAction<CCEaseSineInOut>(a); },
         {{0.25f, 0.146447f}, {0.5f, 0.5f}, {1, 1}}},
        {"elastic in, period 0.3", [](CCActionInterval* a) { return CCEaseElasticIn::actionWithAction<CCEaseElasticIn>(a); },
         {{0, 0}, {0.5f, -0.015625f}, {0.9f, -0.25f}, {1, 1}}},
        {"elastic out, period 0.3", [](CCActionInterval* a) { return CCEaseElasticOut::actionWithAction<CCEaseElasticOut>(a, 0.3f); },
         {{0, 0}, {0.1f, 1.25f}, {0.5f, 1.015625f}, {1, 1}}},
        {"elastic in-out, period 0 becomes 0.45",
         [](CCActionInterval* a) { return CCEaseElasticInOut::actionWithAction<CCEaseElasticInOut>(a, 0); },
         {{0, 0}, {0.25f, 0.011969f}, {0.75f, 0.988031f}, {1, 1}}},
        {"elastic in, period 0 becomes 0.3",
         [](CCActionInterval* a) { return CCEaseElasticIn::actionWithAction<CCEaseElasticIn>(a, 0); },
         {{0.5f, -0.015625f}, {0.9f, -0.25f}}},
        {"bounce out", [](CCActionInterval* a) { return CCEaseBounceOut::actionWithAction<CCEaseBounceOut>(a); },
         {{0, 0}, {0.2f, 0.3025f}, {0.5f, 0.765625f}, {0.8f, 0.94f}, {0.95f, 0.984531f}, {1, 1}}},
        {"bounce in", [](CCActionInterval* a) { return CCEaseBounceIn::actionWithAction<CCEaseBounceIn>(a); },
         {{0, 0}, {0.5f, 0.234375f}, {1, 1}}},
        {"bounce in-out", [](CCActionInterval* a) { return CCEaseBounceInOut::actionWithAction<CCEaseBounceInOut>(a); },
         {{0.25f, 0.1171875f}, {0.75f, 0.8828125f}, {1, 1}}},
        {"back in dips below 0", [](CCActionInterval* a) { return CCEaseBackIn::actionWithAction<CCEaseBackIn>(a); },
         {{0, 0}, {0.42f, -0.100004f}, {1, 1}}},
        {"back out overshoots", [](CCActionInterval* a) { return CCEaseBackOut::actionWithAction<CCEaseBackOut>(a); },
         {{0, 0}, {0.5f, 1.087697f}, {1, 1}}},
        {"back in-out", [](CCActionInterval* a) { return CCEaseBackInOut::actionWithAction<CCEaseBackInOut>(a); },
         {{0, 0}, {0.25f, -0.099682f}, {0.75f, 1.099682f}, {1, 1}}},
        {"plain ease passes t through", [](CCActionInterval* a) { return CCActionEase::actionWithAction<CCActionEase>(a); },
         {{0.3f, 0.3f}}},
    };
    for (const CurveRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The tolerance absorbs float rounding but stays below the 0.001 by which exponential in
        // misses 1, so that end value is still told apart from an exact 1.
        for (const auto& [t, f] : row.values) EXPECT_NEAR(easeAt(row.make, t), f, 2e-4f) << "t = " << t;
    }
}

// In the first three rows the ease under test is the inner one. Back in feeds it a fraction below
// 0: at t = 0.2 that is 0.2^2 * (2.70158 * 0.2 - 1.70158), about -0.0465. The last row runs
// elastic out on its own.
TEST_F(ActionEase, NoCurveHandsOnNaN)
{
    // Nested under an ease that goes below 0, a fractional power sees a
    // negative base; period 0 would divide by zero.
    const std::vector<CurveRow> rows = {
        {"in, rate 0.5, fed negative fractions",
         [](CCActionInterval* a) { return CCEaseBackIn::actionWithAction<CCEaseBackIn>(CCEaseIn::actionWithAction<CCEaseIn>(a, 0.5f)); },
         {{0.2f, 0}, {0.42f, 0}}},
        {"out, rate 3, fed negative fractions",
         [](CCActionInterval* a) { return CCEaseBackIn::actionWithAction<CCEaseBackIn>(CCEaseOut::actionWithAction<CCEaseOut>(a, 3)); },
         {{0.3f, 0}}},
        {"in-out, rate 1.5, fed negative fractions",
         [](CCActionInterval* a) { return CCEaseBackIn::actionWithAction<CCEaseBackIn>(CCEaseInOut::actionWithAction<CCEaseInOut>(a, 1.5f)); },
         {{0.3f, 0}}},
        {"elastic out, period 0", [](CCActionInterval* a) { return CCEaseElasticOut::actionWithAction<CCEaseElasticOut>(a, 0); },
         {{0.5f, 0}}},
    };
    for (const CurveRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Only finiteness counts here, so the loop uses a pair's t and leaves its second number
        // unread. std::isfinite refuses infinities as well as NaN.
        for (const auto& entry : row.values) EXPECT_TRUE(std::isfinite(easeAt(row.make, entry.first))) << entry.first;
    }
    // The negative base keeps its sign: -(|x|^0.5).
    const float backIn = 0.2f * 0.2f * (2.70158f * 0.2f - 1.70158f);
    // About -0.0465 goes in, and the root of its size with the sign put back is about -0.2155. A
    // result clamped to 0 would also be finite, so the loop above could not tell the two apart.
    EXPECT_NEAR(easeAt(rows[0].make, 0.2f), -std::sqrt(-backIn), 1e-4f);
}

// Pins down when the substitute period is written: during an update that needs the curve, not on
// creation. The value must then stay readable through period().
TEST_F(ActionEase, ElasticInOutKeepsTheReplacedPeriod)
{
    RefPtr<Recorder> inner = Recorder::make(&journal, "A", 1);
    RefPtr<CCEaseElasticInOut> ease = CCEaseElasticInOut::actionWithAction<CCEaseElasticInOut>(inner, 0);
    TestNode* n = node();
    n->runAction(ease);
    tick(0);
    EXPECT_EQ(ease->period(), 0);  // t = 0 passes through untouched
    tick(0.5f);
    // In float this product is one step above the literal 0.45f, so the exact comparison has to
    // use the product.
    EXPECT_EQ(ease->period(), 0.3f * 1.5f);
    EXPECT_FLOAT_EQ(ease->period(), 0.45000002f);
}

TEST_F(ActionEase, ReversesWrapTheInnerReverse)
{
    // reverseClass can be a reference because the objects typeid yields live until the program
    // ends.
    struct Row {
        const char* name;
        EaseMaker make;
        const std::type_info& reverseClass;
        float parameter;  // the reverse's rate or period; NaN: none
    };
    // NaN compares equal to nothing, so a row marked with it fails if its reverse turns out to
    // carry a rate or a period after all.
    const float none = std::nanf("");
    // The one-sided rate eases keep their class and invert the rate, as t^2 is undone by t^(1/2):
    // 2 becomes 0.5 and 4 becomes 0.25. The other one-sided eases swap in for out, and the elastic
    // ones carry their period over. The in-out eases return their own class with the parameter
    // unchanged.
    const std::vector<Row> rows = {
        {"ease", [](CCActionInterval* a) { return CCActionEase::actionWithAction<CCActionEase>(a); }, typeid(CCActionEase), none},
        {"in rate 2", [](CCActionInterval* a) { return CCEaseIn::actionWithAction<CCEaseIn>(a, 2); }, typeid(CCEaseIn), 0.5f},
        {"out rate 4", [](CCActionInterval* a) { return CCEaseOut::actionWithAction<CCEaseOut>(a, 4); }, typeid(CCEaseOut), 0.25f},
        {"in-out rate 3", [](CCActionInterval* a) { return CCEaseInOut::actionWithAction<CCEaseInOut>(a, 3); }, typeid(CCEaseInOut),
         3},
        {"exponential in", [](CCActionInterval* a) { return CCEaseExponentialIn::actionWithAction<CCEaseExponentialIn>(a); },
         typeid(CCEaseExponentialOut), none},
        {"exponential out", [](CCActionInterval* a) { return CCEaseExponentialOut::actionWithAction<CCEaseExponentialOut>(a); },
         typeid(CCEaseExponentialIn), none},
        {"exponential in-out", [](CCActionInterval* a) { return CCEaseExponentialInOut::actionWithAction<CCEaseExponentialInOut>(a); },
         typeid(CCEaseExponentialInOut), none},
        {"sine in", [](CCActionInterval* a) { return CCEaseSineIn::actionWithAction<CCEaseSineIn>(a); }, typeid(CCEaseSineOut), none},
        {"sine out", [](CCActionInterval* a) { return CCEaseSineOut::actionWithAction<CCEaseSineOut>(a); }, typeid(CCEaseSineIn), none},
        {"sine in-out", [](CCActionInterval* a) { return CCEaseSineInOut::actionWithAction<CCEaseSineInOut>(a); },
         typeid(CCEaseSineInOut), none},
        {"elastic in 0.4", [](CCActionInterval* a) { return CCEaseElasticIn::actionWithAction<CCEaseElasticIn>(a, 0.4f); },
         typeid(CCEaseElasticOut), 0.4f},
        {"elastic out 0.4", [](CCActionInterval* a) { return CCEaseElasticOut::actionWithAction<CCEaseElasticOut>(a, 0.4f); },
         typeid(CCEaseElasticIn), 0.4f},
        {"elastic in-out 0.4", [](CCActionInterval* a) { return CCEaseElasticInOut::actionWithAction<CCEaseElasticInOut>(a, 0.4f); },
         typeid(CCEaseElasticInOut), 0.4f},
        {"bounce in", [](CCActionInterval* a) { return CCEaseBounceIn::actionWithAction<CCEaseBounceIn>(a); }, typeid(CCEaseBounceOut),
         none},
        {"bounce out", [](CCActionInterval* a) { return CCEaseBounceOut::actionWithAction<CCEaseBounceOut>(a); }, typeid(CCEaseBounceIn),
         none},
        {"bounce in-out", [](CCActionInterval* a) { return CCEaseBounceInOut::actionWithAction<CCEaseBounceInOut>(a); },
         typeid(CCEaseBounceInOut), none},
        {"back in", [](CCActionInterval* a) { return CCEaseBackIn::actionWithAction<CCEaseBackIn>(a); }, typeid(CCEaseBackOut), none},
        {"back out", [](CCActionInterval* a) { return CCEaseBackOut::actionWithAction<CCEaseBackOut>(a); }, typeid(CCEaseBackIn), none},
        {"back in-out", [](CCActionInterval* a) { return CCEaseBackInOut::actionWithAction<CCEaseBackInOut>(a); },
         typeid(CCEaseBackInOut), none},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CCActionEase* ease = row.make(Recorder::make(&journal, "A", 2));
        auto* reverse = dynamic_cast<CCActionEase*>(ease->reverse());
        // Fatal, unlike the other checks, because the next lines dereference the pointer.
        ASSERT_NE(reverse, nullptr);
        // typeid compares the exact dynamic class; a dynamic_cast would also accept a subclass.
        EXPECT_EQ(typeid(*reverse), row.reverseClass);
        EXPECT_FLOAT_EQ(reverse->duration(), 2);
        // The recorder's reverse adds an apostrophe to its name, so this shows that the inner
        // action was reversed too, not merely wrapped again.
        EXPECT_EQ(static_cast<Recorder*>(reverse->other())->name(), "A'");
        // The casts select the rows that have a parameter; for the remaining classes both yield
        // null and the check is skipped.
        if (auto* rate = dynamic_cast<CCEaseRateAction*>(reverse)) {
            EXPECT_FLOAT_EQ(rate->rate(), row.parameter);
        }
        if (auto* elastic = dynamic_cast<CCEaseElastic*>(reverse)) {
            EXPECT_FLOAT_EQ(elastic->period(), row.parameter);
        }

        // A copy: same class and parameter, a copy of the inner action.
        auto* copy = static_cast<CCActionEase*>(ease->copy());
        EXPECT_EQ(typeid(*copy), typeid(*ease));
        // The inner action must be a separate object, or the ease and its copy would drive the
        // same one.
        EXPECT_NE(copy->other(), ease->other());
        EXPECT_EQ(static_cast<Recorder*>(copy->other())->name(), "A");
        if (auto* rate = dynamic_cast<CCEaseRateAction*>(ease)) {
            EXPECT_FLOAT_EQ(static_cast<CCEaseRateAction*>(copy)->rate(), rate->rate());
        }
        if (auto* elastic = dynamic_cast<CCEaseElastic*>(ease)) {
            EXPECT_FLOAT_EQ(static_cast<CCEaseElastic*>(copy)->period(), elastic->period());
        }
    }
}

TEST_F(ActionEase, EaseStopsItsInnerActionAndRefusesMisuse)
{
    TestNode* n = node();
    RefPtr<Recorder> inner = Recorder::make(&journal, "A", 0.5f);
    // Sine out maps 0 to 0 and 1 to 1, so the journal shows plain end values. When the ease
    // finishes in the second tick, its stop must reach the recorder, which then has no target.
    n->runAction(CCEaseSineOut::actionWithAction<CCEaseSineOut>(inner));
    tick(0);
    tick(0.5f);
    EXPECT_EQ(journal, (Journal{"A start", "A 0", "A 1", "A stop"}));
    EXPECT_EQ(inner->target(), nullptr);

    try {
        CCEaseIn::actionWithAction<CCEaseIn>(nullptr, 2);
        // Reached only if the factory returns, so a missing assertion fails the test instead of
        // passing unnoticed.
        ADD_FAILURE() << "an ease without an inner action";
    } catch (const AssertionFailure& e) {
        EXPECT_STREQ(e.what(), "Ease: arguments must be non-nil");
    }
    try {
        // The elastic base class can be created but has no reverse of its own; its derived classes
        // supply one.
        CCEaseElastic::actionWithAction<CCEaseElastic>(inner)->reverse();
        ADD_FAILURE() << "reverse of a plain elastic ease";
    } catch (const AssertionFailure& e) {
        EXPECT_STREQ(e.what(), "Override me");
    }
    auto* bounce = CCEaseBounce::actionWithAction<CCEaseBounce>(inner);
    // 1 lies on the last arc: 7.5625 * (1 - 2.625 / 2.75)^2 + 0.984375 = 0.015625 + 0.984375 = 1.
    EXPECT_FLOAT_EQ(bounce->bounceTime(1), 1);
    EXPECT_FLOAT_EQ(bounce->bounceTime(0.5f), 0.765625f);
}

TEST_F(ActionEase, RateEasesMadeWithoutARateTakeOneLater)
{
    struct Row {
        const char* name;
        std::function<CCEaseRateAction*(CCActionInterval*)> make;
        const std::type_info& expectedClass;
    };
    // The template argument must decide the class of the result, even where the factory is called
    // without a rate.
    const Row rows[] = {
        {"rate action", [](CCActionInterval* a) { return CCEaseRateAction::actionWithAction<CCEaseRateAction>(a); },
         typeid(CCEaseRateAction)},
        {"in", [](CCActionInterval* a) { return CCEaseIn::actionWithAction<CCEaseIn>(a); }, typeid(CCEaseIn)},
        {"out", [](CCActionInterval* a) { return CCEaseOut::actionWithAction<CCEaseOut>(a); }, typeid(CCEaseOut)},
        {"in-out", [](CCActionInterval* a) { return CCEaseInOut::actionWithAction<CCEaseInOut>(a); }, typeid(CCEaseInOut)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Recorder* inner = Recorder::make(&journal, "A", 2);
        CCEaseRateAction* ease = row.make(inner);
        EXPECT_EQ(typeid(*ease), row.expectedClass);
        // The rate stays 0 until setRate is called. These rows only inspect the eases and don't
        // run them.
        EXPECT_EQ(ease->rate(), 0);
        EXPECT_FLOAT_EQ(ease->duration(), 2);
        EXPECT_EQ(ease->other(), inner);
    }

    // The factory sets the rate before easeAt starts the ease, so the curve is 0.5^2 = 0.25.
    const float eased = easeAt(
        [](CCActionInterval* a) {
            CCEaseIn* e = CCEaseIn::actionWithAction<CCEaseIn>(a);
            e->setRate(2);
            return e;
        },
        0.5f);
    EXPECT_FLOAT_EQ(eased, 0.25f);

    try {
        CCEaseOut::actionWithAction<CCEaseOut>(nullptr);
        ADD_FAILURE() << "an ease without an inner action";
    } catch (const AssertionFailure& e) {
        EXPECT_STREQ(e.what(), "Ease: arguments must be non-nil");
    }
}
