/*
 * Exercises small support pieces one by one: typed selectors, the two error types, log capture
 * with printf-style formatting, and affine geometry. The tests share no fixture or state. Walker,
 * Base and Derived serve as selector targets whose fields record which method ran and with what
 * argument.
 */
#include "Assert.h"
#include "CGGeometry.h"
#include "EngineException.h"
#include "Log.h"
#include "Object.h"
#include "Selector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

struct Walker : Object {
    int steps = 0;
    float lastDt = 0;
    Object* sender = nullptr;
    void update(float dt) { ++steps; lastDt = dt; }
    void tick(float dt) { lastDt = -dt; }
    void clicked(Object* s) { sender = s; }
};

// Base adds 1 and Derived adds 100, so the total tells which body ran.
struct Base : Object {
    virtual void update(float) { calls += 1; }
    int calls = 0;
};
struct Derived : Base {
    void update(float) override { calls += 100; }
};

TEST(Selector, EqualByMethodNameAcrossClasses)
{
    SEL_SCHEDULE a = CC_SELECTOR(&Walker::update);
    SEL_SCHEDULE b = CC_SELECTOR(&Base::update);
    SEL_SCHEDULE c = CC_SELECTOR(&Walker::tick);
    EXPECT_STREQ(a.name(), "update");
    // Only the method name is compared, so selectors taken from unrelated classes are equal.
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_TRUE(SEL_SCHEDULE().isNull());
}

TEST(Selector, InvokesTheMethodOnTheTarget)
{
    Walker w;
    SEL_SCHEDULE s = CC_SELECTOR(&Walker::update);
    s(&w, 0.25f);
    EXPECT_EQ(w.steps, 1);
    EXPECT_FLOAT_EQ(w.lastDt, 0.25f);

    SEL_MenuHandler m = CC_SELECTOR(&Walker::clicked);
    m(&w, &w);
    EXPECT_EQ(w.sender, &w);

    // A virtual method dispatches to the override.
    Derived d;
    // Taken from Base but called on a Derived, so 100 proves that the call went through virtual
    // dispatch.
    SEL_SCHEDULE v = CC_SELECTOR(&Base::update);
    v(&d, 0);
    EXPECT_EQ(d.calls, 100);

    // A null target does nothing.
    s(nullptr, 1.0f);
}

TEST(Errors, AssertionCarriesTheWholeFormattedMessage)
{
    try {
        CCAssert(1 + 1 == 3, "Device type could not be identified and/or unknown screen size: (%.2f,%.2f)", 10.0, 20.5);
        FAIL() << "no assertion";
    } catch (const AssertionFailure& e) {
        EXPECT_STREQ(e.what(), "Device type could not be identified and/or unknown screen size: (10.00,20.50)");
    }
    EXPECT_NO_THROW(CCAssert(true, "never"));
}

TEST(Errors, EngineExceptionKeepsNameAndReason)
{
    EngineException e("GridBase", "Abstract class needs implementation");
    EXPECT_EQ(e.name(), "GridBase");
    EXPECT_EQ(e.reason(), "Abstract class needs implementation");
}

TEST(Logging, CaptureHookSeesFormattedLinesWithoutDoubledNewline)
{
    LogCapture capture;
    // %04X pads 0x502 to 0502, and the trailing newline is missing from the captured line.
    CCLog("OpenGL error 0x%04X in %s\n", 0x502, "setup");
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0], "OpenGL error 0x0502 in setup");
    EXPECT_EQ(stringWithFormat("%d_%d", 2, 7), "2_7");
    // Long enough to expose a formatter that cuts its result to a small fixed buffer.
    EXPECT_EQ(stringWithFormat("%s", std::string(5000, 'x').c_str()).size(), 5000u);
}

TEST(Geometry, TransformsComposeAndInvert)
{
    // The unequal scales 2 and 3 combined with a rotation make the order of composition matter, so
    // an inverse built in the wrong order would not lead back to p.
    const CGAffineTransform t = CGAffineTransformTranslate(
        CGAffineTransformScale(CGAffineTransformMakeRotation(float(M_PI / 2)), 2, 3), 5, 7);
    const CGPoint p = CGPointMake(1.5f, -2);
    const CGPoint q = CGPointApplyAffineTransform(CGPointApplyAffineTransform(p, t), CGAffineTransformInvert(t));
    EXPECT_NEAR(q.x, p.x, 1e-4);
    EXPECT_NEAR(q.y, p.y, 1e-4);

    const CGRect r = CGRectMake(0, 0, 10, 20);
    EXPECT_TRUE(CGRectContainsPoint(r, CGPointMake(0, 0)));
    // The low edges belong to the rectangle and the high ones do not: x = 10 is outside a width of
    // 10. Likewise, rectangles that merely share an edge do not intersect.
    EXPECT_FALSE(CGRectContainsPoint(r, CGPointMake(10, 5)));
    EXPECT_TRUE(CGRectIntersectsRect(r, CGRectMake(9, 19, 5, 5)));
    EXPECT_FALSE(CGRectIntersectsRect(r, CGRectMake(10, 0, 5, 5)));
    // A quarter turn maps (x, y) to (-y, x), so y from 0 to 20 becomes x from -20 to 0 and the
    // width becomes 20.
    const CGRect rotated = CGRectApplyAffineTransform(r, CGAffineTransformMakeRotation(float(M_PI / 2)));
    EXPECT_NEAR(rotated.size.width, 20, 1e-4);
    EXPECT_NEAR(rotated.origin.x, -20, 1e-4);
}

}  // namespace
