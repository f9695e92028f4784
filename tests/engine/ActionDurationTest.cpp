/*
 * Checks that an interval action with a negative, NaN or infinite duration behaves like one with
 * duration 0. The main test builds each kind of action twice through a Make function, once with 0
 * and once with the odd value, and runs the two on separate nodes side by side. After every tick
 * it compares whether they still run and what stateOf reads from their nodes. The reference is
 * thus the engine's own result for 0, so a row needs no expected numbers. The last test sets the
 * duration on a finished object instead of passing it to the factory.
 */
#include "ActionTestSupport.h"

#include "CCActionCamera.h"
#include "CCActionEase.h"
#include "CCActionInstant.h"
#include "CCActionTransform.h"
#include "CCActionTween.h"
#include "CCCamera.h"

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace action_test;

namespace {

// Everything an action of the engine can change on a node.
std::vector<float> stateOf(TestNode* n)
{
    float ex, ey, ez;
    n->camera()->eyeX(ex, ey, ez);
    // The order matters when reading a failure, which reports only an index: 0 and 1 are the
    // position, 2 the rotation, 3 and 4 the scale, 5 the opacity, 6 to 8 the colour, 9 the
    // visibility and 10 to 12 the camera's eye.
    return {n->position().x, n->position().y, n->rotation(), n->scaleX(), n->scaleY(),
            static_cast<float>(n->opacity()), static_cast<float>(n->color().r), static_cast<float>(n->color().g),
            static_cast<float>(n->color().b), n->visible() ? 1.0f : 0.0f, ex, ey, ez};
}

using Make = std::function<CCFiniteTimeAction*(float duration)>;

// Fixes everything but the duration, so that one row can build the same action for 0 and for each
// odd value. The arguments are copied into the function, which may be called any number of times.
template <typename T, typename... Args>
Make with(Args... args)
{
    return [=](float d) -> CCFiniteTimeAction* { return T::template actionWithDuration<T>(d, args...); };
}

// Wraps what `inner` makes for the same duration.
Make eased(const Make& inner, const std::function<CCFiniteTimeAction*(CCActionInterval*)>& wrap)
{
    // Copies both functions, so the result may outlive the arguments. The cast is unchecked: inner
    // must make a CCActionInterval, as moveTo does.
    return [=](float d) { return wrap(static_cast<CCActionInterval*>(inner(d))); };
}

using ActionDuration = ActionFixture;

} // namespace

// A duration that is not a positive finite number (negative, NaN, either
// infinity) acts as 0 for every interval action and every composite made of
// them: the action ends on the same tick, in the same end state, as with a
// duration of 0 (its second step), never at its start and never running on.
TEST_F(ActionDuration, ADurationThatIsNotPositiveAndFiniteActsAsZero)
{
    ccBezierConfig bezier;
    bezier.controlPoint_1 = CGPointMake(10, 40);
    bezier.controlPoint_2 = CGPointMake(30, 40);
    bezier.endPosition = CGPointMake(40, 0);
    const Make moveTo = with<CCMoveTo>(CGPointMake(30, -20));
    const struct {
        const char* name;
        Make make;
    } rows[] = {
        {"MoveTo", moveTo},
        {"MoveBy", with<CCMoveBy>(CGPointMake(5, 7))},
        {"RotateTo", with<CCRotateTo>(90.0f)},
        {"RotateBy", with<CCRotateBy>(45.0f)},
        {"ScaleTo", with<CCScaleTo>(2.0f)},
        {"ScaleBy", with<CCScaleBy>(3.0f, 0.5f)},
        {"JumpTo", with<CCJumpTo>(CGPointMake(50, 0), 20.0f, 2)},
        {"JumpBy", with<CCJumpBy>(CGPointMake(-50, 0), 20.0f, 3)},
        {"BezierTo", with<CCBezierTo>(bezier)},
        {"BezierBy", with<CCBezierBy>(bezier)},
        {"Blink", with<CCBlink>(3u)},
        {"FadeIn", with<CCFadeIn>()},
        {"FadeOut", with<CCFadeOut>()},
        {"FadeTo", with<CCFadeTo>(GLubyte(100))},
        {"TintTo", with<CCTintTo>(GLubyte(10), GLubyte(20), GLubyte(30))},
        {"TintBy", with<CCTintBy>(int16_t(-10), int16_t(-20), int16_t(-30))},
        {"DelayTime", with<CCDelayTime>()},
        {"OrbitCamera", with<CCOrbitCamera>(1.0f, 2.0f, 0.0f, 90.0f, 0.0f, 45.0f)},
        {"ActionTween", with<CCActionTween>(std::string("rotation"), 10.0f, 20.0f)},
        {"Sequence", [moveTo](float d) {
             // A sequence splits its time by the ratio of its durations, and here both count as 0,
             // so the row covers a split that no plain division can give.
             return CCSequence::actions<CCSequence>({moveTo(d), CCRotateBy::actionWithDuration<CCRotateBy>(d, 30)});
         }},
        {"Spawn", [moveTo](float d) {
             return CCSpawn::actions<CCSpawn>({moveTo(d), CCScaleTo::actionWithDuration<CCScaleTo>(d, 4)});
         }},
        {"Spawn of one finite and one odd duration", [moveTo](float d) {
             // Only the move gets the odd duration; the scale keeps 0. The spawn has to work out
             // its padding from two values that differ as given but count as equal.
             return CCSpawn::actions<CCSpawn>({moveTo(d), CCScaleTo::actionWithDuration<CCScaleTo>(0, 4)});
         }},
        {"Repeat", [](float d) {
             return CCRepeat::actionWithAction<CCRepeat>(CCMoveBy::actionWithDuration<CCMoveBy>(d, CGPointMake(3, 0)), 4);
         }},
        {"ReverseTime", [moveTo](float d) { return CCReverseTime::actionWithAction<CCReverseTime>(moveTo(d)); }},
        {"EaseIn", eased(moveTo, [](CCActionInterval* a) { return CCEaseIn::actionWithAction<CCEaseIn>(a, 2); })},
        {"EaseExponentialOut", eased(moveTo, [](CCActionInterval* a) {
             return CCEaseExponentialOut::actionWithAction<CCEaseExponentialOut>(a);
         })},
        {"EaseSineInOut", eased(moveTo, [](CCActionInterval* a) {
             return CCEaseSineInOut::actionWithAction<CCEaseSineInOut>(a);
         })},
        {"EaseElasticOut", eased(moveTo, [](CCActionInterval* a) {
             return CCEaseElasticOut::actionWithAction<CCEaseElasticOut>(a, 0.3f);
         })},
        {"EaseBounceIn", eased(moveTo, [](CCActionInterval* a) {
             return CCEaseBounceIn::actionWithAction<CCEaseBounceIn>(a);
         })},
        {"EaseBackInOut", eased(moveTo, [](CCActionInterval* a) {
             return CCEaseBackInOut::actionWithAction<CCEaseBackInOut>(a);
         })},
    };
    const float odd[] = {-1.0f, std::nanf(""), -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::infinity()};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (const float d : odd) {
            SCOPED_TRACE(d);
            TestNode* zero = node();
            TestNode* other = node();
            // Read before any action runs, for the MoveTo check at the end of the loop.
            const std::vector<float> start = stateOf(zero);
            zero->runAction(row.make(0));
            other->runAction(row.make(d));
            // The first tick applies 0, the second applies 1 and ends the action, and the third
            // shows that nothing changes afterwards. The loop variable hides the fixture's method
            // of the same name, hence the qualified call below.
            for (int tick = 1; tick <= 3; ++tick) {
                SCOPED_TRACE(tick);
                ActionFixture::tick(0.1f);
                EXPECT_EQ(running(other), running(zero));
                const std::vector<float> want = stateOf(zero), got = stateOf(other);
                ASSERT_EQ(got.size(), want.size());
                // A NaN that reached the node fails here too, as its difference from any number is
                // never within the tolerance.
                for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-4) << "value " << i;
            }
            EXPECT_EQ(running(other), 0u) << "done";
            // Converted to a string because comparing two char pointers would compare addresses
            // and not text.
            if (std::string(row.name) == "MoveTo") {
                // Not left at its start: at the end, as 0 leaves it.
                EXPECT_NE(stateOf(other), start);
                EXPECT_EQ(other->position(), CGPointMake(30, -20));
            }
            zero->removeFromParentAndCleanup(true);
            other->removeFromParentAndCleanup(true);
        }
    }
}

// The same rule for a duration set after the action was made.
TEST_F(ActionDuration, ADurationSetLaterFollowsTheSameRule)
{
    for (const float d : {-1.0f, std::nanf("")}) {
        SCOPED_TRACE(d);
        TestNode* n = node();
        auto* move = CCMoveTo::actionWithDuration<CCMoveTo>(1, CGPointMake(8, 9));
        // Replaces the 1 s given to the factory. If the old value still counted, the two ticks of
        // 0.1 s would leave the move running at a tenth of its way.
        move->setDuration(d);
        n->runAction(move);
        tick(0.1f);
        tick(0.1f);
        EXPECT_EQ(running(n), 0u);
        EXPECT_EQ(n->position(), CGPointMake(8, 9));
        n->removeFromParentAndCleanup(true);
    }
}
