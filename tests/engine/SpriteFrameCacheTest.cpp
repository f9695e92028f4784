/*
 * Checks how textual geometry becomes points, sizes and rectangles, how a sprite frame keeps point
 * and pixel values, and how the shared frame cache loads and removes frames. The sheet tests
 * mostly build a plist as XML text, parse it into a dictionary, load that into the cache and read
 * the frames back by name. The cache is one shared object, so sheets loaded within a test add up
 * and later checks depend on earlier loads and removals. Failures are observed in two ways:
 * malformed sheet data leaves a log line, while misuse of the API throws AssertionFailure.
 */
#include "SpriteSupport.h"

#include "Assert.h"
#include "CCAnimation.h"
#include "CCSpriteFrame.h"
#include "CCSpriteFrameCache.h"
#include "CGGeometryStrings.h"
#include "ContentScaleFactor.h"
#include "Log.h"
#include "RefPtr.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace sprite_test;

namespace {

// ---- textual geometry ----------------------------------------------------------

TEST(SheetGeometryStrings, ReadsTheThreeFormsAndRefusesAnythingElse)
{
    struct Case {
        const char* text;
        // An empty optional means the parser must refuse the text, which keeps a refusal distinct
        // from a valid all-zero rectangle.
        std::optional<CGRect> rect;
    };
    // Spaces around any token, signs and exponents are accepted, so "3e1" reads as 30 and "+4" as
    // 4. Wrong nesting, a missing number or brace, trailing text and non-finite values each refuse
    // the whole string; no partial rectangle comes back.
    const Case cases[] = {
        {"{{10,20},{30,40}}", CGRectMake(10, 20, 30, 40)},
        {" { { 1.5 , -2 } , { 3e1 , +4 } } ", CGRectMake(1.5f, -2, 30, 4)},
        {"{{0,0},{0,0}}", CGRectZero},
        {"{{10,20},{30}}", std::nullopt},
        {"{{10,20},{30,40}", std::nullopt},
        {"{{10,20},{30,40}}x", std::nullopt},
        {"{10,20,30,40}", std::nullopt},
        {"{{10;20},{30,40}}", std::nullopt},
        {"{{nan,20},{30,40}}", std::nullopt},
        {"{{inf,20},{30,40}}", std::nullopt},
        {"{{1e39,0},{1,1}}", std::nullopt},  // beyond a float
        {"", std::nullopt},
        {"{{", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<CGRect> got = CGRectFromSheetString(c.text);
        // This has to be an ASSERT: once both sides agree on having a value, checking got alone
        // makes it legal to dereference c.rect too.
        ASSERT_EQ(got.has_value(), c.rect.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.rect);
        }
    }

    EXPECT_EQ(CGPointFromSheetString("{2,-3}"), std::optional<CGPoint>(CGPointMake(2, -3)));
    EXPECT_EQ(CGSizeFromSheetString(" {40 , 40} "), std::optional<CGSize>(CGSizeMake(40, 40)));
    // The point and size parsers are as strict as the rectangle one: a single number, a whole
    // rectangle or a missing closing brace gives no value.
    EXPECT_FALSE(CGPointFromSheetString("{2}").has_value());
    EXPECT_FALSE(CGPointFromSheetString("{{2,3},{4,5}}").has_value());
    EXPECT_FALSE(CGSizeFromSheetString("{2,3").has_value());
}

// ---- frames ----------------------------------------------------------------------

class SpriteFrameTest : public SpriteObjectsTest {};

TEST_F(SpriteFrameTest, PointAndPixelRectanglesFollowTheContentScale)
{
    // The scale must be set before the frames are made, because creation converts between points
    // and pixels with it.
    ccSetContentScaleFactor(2);
    // The short factory form takes points. At scale 2 a 10 by 10 rectangle becomes 20 by 20
    // pixels, and the original size defaults to that same pixel size.
    RefPtr<CCSpriteFrame> fromPoints = CCSpriteFrame::frameWithTexture<CCSpriteFrame>(nullptr, CGRectMake(0, 0, 10, 10));
    EXPECT_EQ(fromPoints->rectInPixels(), CGRectMake(0, 0, 20, 20));
    EXPECT_EQ(fromPoints->originalSizeInPixels(), CGSizeMake(20, 20));
    EXPECT_FALSE(fromPoints->rotated());
    EXPECT_EQ(fromPoints->offsetInPixels(), CGPointZero);

    // The long form takes pixels, along with rotation, offset and original size, so the conversion
    // runs the other way: 20 pixels at scale 2 give 10 points.
    RefPtr<CCSpriteFrame> fromPixels = CCSpriteFrame::frameWithTexture<CCSpriteFrame>(nullptr, CGRectMake(0, 0, 20, 20), true,
                                                                       CGPointMake(1, 2), CGSizeMake(24, 22));
    EXPECT_EQ(fromPixels->rect(), CGRectMake(0, 0, 10, 10));

    // A copy recomputes the point rectangle from the pixel one.
    fromPixels->setRect(CGRectMake(5, 5, 5, 5));
    RefPtr<CCSpriteFrame> copy = fromPixels->copy();
    // The 5 by 5 point rectangle set just before is not carried over: the copy starts from the
    // untouched 20 pixels and divides by 2, giving 10.
    EXPECT_EQ(copy->rect(), CGRectMake(0, 0, 10, 10));
    EXPECT_TRUE(copy->rotated());
    EXPECT_EQ(copy->offsetInPixels(), CGPointMake(1, 2));
    EXPECT_EQ(copy->originalSizeInPixels(), CGSizeMake(24, 22));
}

// ---- sheets ----------------------------------------------------------------------

struct ExpectedFrame {
    const char* name;
    // The rectangle, offset and original size are all in pixels, since they are compared with the
    // frame's pixel accessors.
    CGRect rect;
    bool rotated;
    CGPoint offset;
    CGSize original;
};

// Looks each frame up by name in the shared cache, so the sheet must be loaded first. Frames that
// are not listed go unnoticed; tests that care about extras check frameNames or frameCount
// themselves.
void expectFrames(const std::vector<ExpectedFrame>& expected)
{
    CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
    for (const ExpectedFrame& e : expected) {
        SCOPED_TRACE(e.name);
        CCSpriteFrame* f = cache->spriteFrameByName(e.name);
        // A missing frame ends this helper, not the test that called it, so the remaining expected
        // frames go unchecked while the caller carries on.
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->rectInPixels(), e.rect);
        EXPECT_EQ(f->rotated(), e.rotated);
        EXPECT_EQ(f->offsetInPixels(), e.offset);
        EXPECT_EQ(f->originalSizeInPixels(), e.original);
    }
}

class SpriteSheetDictionaryTest : public SpriteObjectsTest {
protected:
    // Parses the XML and loads it with a null texture, which is enough here because the tests
    // compare geometry and names rather than pixels. If parsing fails, the ASSERT leaves only this
    // helper, and the calling test goes on with the cache as it was.
    void add(const std::string& xml)
    {
        PlistDictionary* d = sheetDictionary(xml);
        ASSERT_NE(d, nullptr);
        CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithDictionary(d, nullptr, "test sheet");
    }
    CCSpriteFrameCache* cache() { return CCSpriteFrameCache::sharedSpriteFrameCache(); }
};

TEST_F(SpriteSheetDictionaryTest, FormatZeroReadsNumbersAndTakesTheAbsoluteOriginalSize)
{
    // The original size loses its sign and its fraction: -40 becomes 40 and 40.7 becomes 40. The
    // offset keeps its sign, so -3 stays -3. In the second entry the absent position, offset and
    // original size all read as zero.
    add(sheetXML({{"trimmed.png", dict({entry("x", real(1)), entry("y", integer(2)), entry("width", integer(30)),
                                        entry("height", integer(20)), entry("offsetX", real(2)),
                                        entry("offsetY", real(-3)), entry("originalWidth", integer(-40)),
                                        entry("originalHeight", real(40.7))})},
                  {"bare.png", dict({entry("width", integer(8)), entry("height", integer(8))})}},
                 {}));  // no metadata: format 0
    expectFrames({{"trimmed.png", CGRectMake(1, 2, 30, 20), false, CGPointMake(2, -3), CGSizeMake(40, 40)},
                  {"bare.png", CGRectMake(0, 0, 8, 8), false, CGPointZero, CGSizeZero}});
}

TEST_F(SpriteSheetDictionaryTest, FormatsOneAndTwoReadStringsAndOnlyTwoTurns)
{
    // The same entry is loaded under both formats, so a difference in the result can only come
    // from the format number: "one.png" asks for rotation but comes out upright, while "two.png"
    // is turned.
    const auto frame = [](bool rotated) {
        return dict({entry("frame", str("{{10,20},{30,40}}")), entry("offset", str("{1,-2}")),
                     entry("sourceSize", str("{32,44}")), entry("rotated", boolean(rotated))});
    };
    add(sheetXML({{"one.png", frame(true)}}, {entry("format", integer(1))}));
    add(sheetXML({{"two.png", frame(true)}, {"upright.png", frame(false)}}, {entry("format", integer(2))}));
    expectFrames({{"one.png", CGRectMake(10, 20, 30, 40), false, CGPointMake(1, -2), CGSizeMake(32, 44)},
                  {"two.png", CGRectMake(10, 20, 30, 40), true, CGPointMake(1, -2), CGSizeMake(32, 44)},
                  {"upright.png", CGRectMake(10, 20, 30, 40), false, CGPointMake(1, -2), CGSizeMake(32, 44)}});
}

TEST_F(SpriteSheetDictionaryTest, FormatThreeTakesTheSpriteSizeAndEntersAliases)
{
    // The 99 by 99 size inside textureRect is a decoy. Only the origin (10,20) is taken from it,
    // and the size comes from spriteSize, giving 30 by 40.
    add(sheetXML({{"wheel.png", dict({entry("textureRect", str("{{10,20},{99,99}}")),
                                      entry("spriteSize", str("{30,40}")), entry("spriteOffset", str("{-1,3}")),
                                      entry("spriteSourceSize", str("{34,48}")), entry("textureRotated", boolean(true)),
                                      entry("aliases", array({str("tyre"), str("rim")}))})}},
                 {entry("format", integer(3))}));
    expectFrames({{"wheel.png", CGRectMake(10, 20, 30, 40), true, CGPointMake(-1, 3), CGSizeMake(34, 48)}});
    CCSpriteFrame* wheel = cache()->spriteFrameByName("wheel.png");
    // An alias resolves to the very same frame object, not to a copy, and frameCount counts the
    // frame once however many aliases it has.
    EXPECT_EQ(cache()->spriteFrameByName("tyre"), wheel);
    EXPECT_EQ(cache()->spriteFrameByName("rim"), wheel);
    EXPECT_EQ(cache()->frameCount(), 1u);
    EXPECT_EQ(cache()->spriteFrameByName("nothing"), nullptr);
}

TEST_F(SpriteSheetDictionaryTest, FramesKeepFileOrderAndALaterSheetReplacesByName)
{
    const auto f = [](int w) { return dict({entry("width", integer(w)), entry("height", integer(1))}); };
    // The names are deliberately out of alphabetical order, so a container that sorts its keys
    // would fail the next check.
    add(sheetXML({{"zeta", f(1)}, {"alpha", f(2)}, {"mid", f(3)}}, {}));
    EXPECT_EQ(cache()->frameNames(), (std::vector<std::string>{"zeta", "alpha", "mid"}));

    // Holding a reference keeps the old frame alive through the replacement. It also stops its
    // address from being reused, which the pointer comparison below relies on.
    RefPtr<CCSpriteFrame> before = cache()->spriteFrameByName("alpha");
    add(sheetXML({{"alpha", f(5)}, {"new", f(6)}}, {}));
    // The replaced "alpha" keeps its second place, and only the unknown name "new" goes to the
    // end.
    EXPECT_EQ(cache()->frameNames(), (std::vector<std::string>{"zeta", "alpha", "mid", "new"}));
    EXPECT_NE(cache()->spriteFrameByName("alpha"), before.get());
    EXPECT_EQ(cache()->spriteFrameByName("alpha")->rectInPixels().size.width, 5);
    EXPECT_EQ(before->rectInPixels().size.width, 2);  // the old frame lives on while held
}

TEST_F(SpriteSheetDictionaryTest, MalformedEntriesAreSkippedWithALogLineAndTheRestLoads)
{
    const std::string good = dict({entry("frame", str("{{0,0},{4,4}}"))});
    struct Bad {
        const char* name;
        std::string xml;
    };
    // The first entry is not a dictionary at all; each of the others spoils one field. The
    // optional offset and sourceSize count as well: when present but unreadable they drop the
    // frame instead of falling back to a default.
    const Bad bad[] = {
        {"not-a-dict", str("{{0,0},{4,4}}")},
        {"short-rect", dict({entry("frame", str("{{0,0},{4}}"))})},
        {"rect-number", dict({entry("frame", integer(4))})},
        {"nan-offset", dict({entry("frame", str("{{0,0},{4,4}}")), entry("offset", str("{nan,0}"))})},
        {"negative-size", dict({entry("frame", str("{{0,0},{-4,4}}"))})},
        {"bad-source", dict({entry("frame", str("{{0,0},{4,4}}")), entry("sourceSize", str("4x4"))})},
    };
    // The bad entries sit between two good ones, so finding "last" proves that loading continued
    // past every failure.
    std::vector<std::pair<std::string, std::string>> frames = {{"first", good}};
    for (const Bad& b : bad) frames.emplace_back(b.name, b.xml);
    frames.emplace_back("last", good);

    // The capture has to exist before the sheet is loaded, as the skip messages are written during
    // loading.
    LogCapture log;
    add(sheetXML(frames, {entry("format", integer(2))}));
    EXPECT_EQ(cache()->frameNames(), (std::vector<std::string>{"first", "last"}));
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        EXPECT_TRUE(log.contains(std::string("skipping frame \"") + b.name + "\"")) << testing::PrintToString(log.lines());
    }
}

TEST_F(SpriteSheetDictionaryTest, MalformedFormatZeroAndThreeEntries)
{
    LogCapture log;
    // A number given as text is accepted when it parses, so "12" gives a width of 12 while "wide"
    // drops the frame. The value 1e30 would fit a float, yet it is refused as well.
    add(sheetXML({{"text-width", dict({entry("width", str("wide"))})},
                  {"string-number", dict({entry("width", str("12")), entry("height", integer(3))})},
                  {"huge", dict({entry("x", real(1e30))})}},
                 {}));
    EXPECT_EQ(cache()->frameNames(), (std::vector<std::string>{"string-number"}));
    EXPECT_EQ(cache()->spriteFrameByName("string-number")->rectInPixels(), CGRectMake(0, 0, 12, 3));

    add(sheetXML({{"bad-alias", dict({entry("spriteSize", str("{1,1}")), entry("aliases", array({integer(3)}))})},
                  {"alias-not-array", dict({entry("spriteSize", str("{1,1}")), entry("aliases", str("x"))})}},
                 {entry("format", integer(3))}));
    // The one frame left is "string-number" from the first sheet. A bad alias list drops its whole
    // frame, even though spriteSize is valid.
    EXPECT_EQ(cache()->frameCount(), 1u);
    EXPECT_TRUE(log.contains("skipping frame \"bad-alias\""));
    EXPECT_TRUE(log.contains("skipping frame \"alias-not-array\""));
}

TEST_F(SpriteSheetDictionaryTest, UnsupportedFormatsRefuseTheSheetWithoutAnAssertion)
{
    // 4294967298 is 2^32 + 2, so cutting it to 32 bits would yield 2 and pass as a supported
    // format. The range check therefore has to happen on the full value.
    for (long long format : {4LL, -1LL, 4294967298LL}) {
        SCOPED_TRACE(format);
        // A fresh capture for each format keeps the warning from an earlier round from satisfying
        // this one.
        LogCapture log;
        EXPECT_NO_THROW(add(sheetXML({{"a", dict({})}}, {entry("format", integer(format))})));
        EXPECT_TRUE(log.contains(
            "Nimbra: WARNING: format is not supported for CCSpriteFrameCache addSpriteFramesWithDictionary:texture:"));
        EXPECT_EQ(cache()->frameCount(), 0u);
    }
    LogCapture log;
    // Here "frames" exists but holds a string, which is reported the same way as having no frames
    // dictionary.
    add("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>frames</key><string>x</string></dict></plist>");
    EXPECT_TRUE(log.contains("no \"frames\" dictionary"));
}

TEST_F(SpriteSheetDictionaryTest, AliasesAndRemovals)
{
    const auto f = [](const std::vector<std::string>& aliases) {
        std::vector<std::string> names;
        for (const auto& a : aliases) names.push_back(str(a));
        return dict({entry("spriteSize", str("{2,2}")), entry("aliases", array(names))});
    };
    add(sheetXML({{"a", f({"a1", "a2"})}, {"b", f({})}, {"c", f({})}}, {entry("format", integer(3))}));

    // createSpriteWithFrameName does not consult aliases: an alias is no frame.
    EXPECT_NE(cache()->spriteFrameByName("a1"), nullptr);
    // The lookup by name follows the alias, but making a sprite from it throws. Reaching
    // ADD_FAILURE means that no exception came.
    try {
        cache()->createSpriteWithFrameName("a1");
        ADD_FAILURE() << "an alias made a sprite";
    } catch (const AssertionFailure& e) {
        EXPECT_STREQ(e.what(), "Invalid spriteFrame for sprite");
    }

    // Removing by an alias removes the frame and that alias; the other alias
    // is left pointing at nothing.
    cache()->removeSpriteFrameByName("a1");
    EXPECT_EQ(cache()->spriteFrameByName("a"), nullptr);
    EXPECT_EQ(cache()->spriteFrameByName("a1"), nullptr);
    EXPECT_EQ(cache()->spriteFrameByName("a2"), nullptr);

    // Unused frames go; a frame an animation lists stays.
    RefPtr<CCAnimation> animation = CCAnimation::animationWithFrames<CCAnimation>({cache()->spriteFrameByName("b")}, 0.1f);
    // References still waiting in the pool could make "c" look used, and it would then survive the
    // removal below.
    ReleasePool::drain();  // as after a frame: only the cache and the animation hold frames
    cache()->removeUnusedSpriteFrames();
    EXPECT_NE(cache()->spriteFrameByName("b"), nullptr);
    EXPECT_EQ(cache()->spriteFrameByName("c"), nullptr);

    // Removal by name does not ask whether the frame is in use, unlike the sweep above. With "a"
    // and "c" already gone, this empties the cache.
    cache()->removeSpriteFrameByName("b");
    EXPECT_EQ(cache()->frameCount(), 0u);
    EXPECT_EQ(animation->frameCount(), 1u);  // the animation keeps its frame
}

TEST_F(SpriteSheetDictionaryTest, RemovingByDictionaryAndByTexture)
{
    const std::string one = dict({entry("width", integer(1))});
    PlistDictionary* first = sheetDictionary(sheetXML({{"p", one}, {"q", one}}, {}));
    cache()->addSpriteFramesWithDictionary(first, nullptr);
    cache()->addSpriteFrame(CCSpriteFrame::frameWithTexture<CCSpriteFrame>(nullptr, CGRectMake(0, 0, 1, 1)), "own");
    // Matching goes by frame name: this is a different dictionary from the one loaded, yet its "q"
    // removes the cached "q" and leaves "p" and "own" alone.
    cache()->removeSpriteFramesFromDictionary(sheetDictionary(sheetXML({{"q", one}}, {})));
    EXPECT_EQ(cache()->frameNames(), (std::vector<std::string>{"p", "own"}));
    // Null works as a texture to match. Both remaining frames were made with a null texture, so
    // both go.
    cache()->removeSpriteFramesFromTexture(nullptr);
    EXPECT_EQ(cache()->frameCount(), 0u);
}

TEST_F(SpriteSheetDictionaryTest, OneCacheAtATime)
{
    CCSpriteFrameCache* shared = CCSpriteFrameCache::sharedSpriteFrameCache();
    EXPECT_EQ(CCSpriteFrameCache::sharedSpriteFrameCache(), shared);
    try {
        // The constructor itself refuses while a shared cache exists. The release is reached only
        // if it wrongly succeeds, so that the extra object does not leak.
        auto* second = new CCSpriteFrameCache;
        second->release();
        ADD_FAILURE() << "a second cache was made";
    } catch (const AssertionFailure& e) {
        EXPECT_STREQ(e.what(), "Attempted to allocate a second instance of a singleton.");
    }
    // After the purge the pointer in shared must not be used again; the accessor has to be asked
    // anew, and it must hand out an empty cache without tripping the single-instance check.
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    EXPECT_EQ(CCSpriteFrameCache::sharedSpriteFrameCache()->frameCount(), 0u);
}

}  // namespace
