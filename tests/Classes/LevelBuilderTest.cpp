/*
 * Builds levels from script text with buildLevel and checks the resulting LevelVertices store, the
 * log and the builder's list of refused lines. A script's points lie between a fixed start and a
 * fixed finish platform, so the helpers cut those off or compare whole stores. The tests go from
 * the bare platforms through single commands to malformed lines, size caps and work budgets. The
 * builder makes a counting pass and then a writing pass, and several tests check that both come to
 * the same number of vertices.
 */
#include "CountingAllocator.h"
#include "LeakCheckedTest.h"
#include "LevelTestSupport.h"
#include "HostFiles.h"
#include "PlistArray.h"
#include "PlistDictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace {

class LevelBuilderTest : public LeakCheckedTest {};

// Track points of the fixed frame around every script.
constexpr std::size_t kStartPlatformPoints = 132;
// Together with the start platform this makes 296 points, or 592 vertices at two a point, which is
// the whole of a level without a script.
constexpr std::size_t kFinishPlatformPoints = 164;
// Where a script's first command continues the start platform.
constexpr CGPoint kScriptStart{30550, 51248.075f};

// The points a script added between the two platforms.
std::vector<CGPoint> scriptPoints(const LevelVertices& store)
{
    const std::vector<CGPoint> all = trackPoints(store);
    // A track shorter than both platforms would make the range below end before it starts, which
    // is undefined for a vector. A track of exactly 296 points gives an empty result either way.
    if (all.size() < kStartPlatformPoints + kFinishPlatformPoints)
        return {};
    return std::vector<CGPoint>(all.begin() + kStartPlatformPoints, all.end() - kFinishPlatformPoints);
}

void expectPoint(CGPoint actual, float x, float y, const char* what)
{
    // Coordinates around 50000 are stored as floats about 0.004 apart, so 0.01 allows for rounding
    // and still catches any real shift.
    EXPECT_NEAR(actual.x, x, 0.01) << what;
    EXPECT_NEAR(actual.y, y, 0.01) << what;
}

// The figures of a track with no script, derived by hand from the fixed
// platforms: the x values by adding their steps, the y values from the hill
// and jump formulas.
TEST_F(LevelBuilderTest, EmptyScriptIsTheTwoPlatforms)
{
    // A missing script and an empty one take different values into the builder but have to give
    // the same level, and neither may log anything.
    for (const std::optional<std::string>& text : {std::optional<std::string>(), std::optional<std::string>("")}) {
        SCOPED_TRACE(text ? "empty text" : "no script");
        BuiltLevel built = buildLevel(text);
        const LevelVertices& store = *built.store;
        EXPECT_TRUE(built.log.empty());
        EXPECT_EQ(store.physicsVertsIndex(), 592u);
        EXPECT_EQ(store.physicsVertsTotalCount(), 592u);
        EXPECT_EQ(trackPoints(store).size(), 296u);
        expectPoint(store.vehicleStartPoint(), 26200, 51017.466f, "vehicle start");
        // The finish lies 2000 to the right of the script start at 30550 and 200 below it. With a
        // script in between it moves along with the last script point.
        expectPoint(store.finishPoint(), 32550, 51048.075f, "finish");
        EXPECT_NEAR(store.scoreBillBoardPoint().x, 33750, 0.01);
        EXPECT_NEAR(store.scoreBillBoardPoint().y, 51248.075, 0.01);
        EXPECT_EQ(store.scoreBillBoardPoint().z, 0.0f);
        // Even indexes hold the upper edge of the ground and odd ones the lower edge at the same
        // x, so vertices 590 and 591 are the last point's pair, 20000 apart in y.
        expectPoint(store.physicsVerts()[590], 103900, 53379.790f, "last vertex");
        expectPoint(store.physicsVerts()[591], 103900, 33379.790f, "last bottom vertex");
        expectPoint(store.physicsVerts()[0], 0, 55000, "first vertex");
        expectPoint(store.physicsVerts()[1], 0, 30000, "first bottom vertex");
        expectPoint(built.builder->bearRagDollStoragePoint(), 21550, 55000, "rag-doll parking");
        expectPoint(built.builder->cannonBallStoragePoint(), 23450, 54000, "cannon-ball parking");
        EXPECT_EQ(store.groundCoverVertsCount(), 2079u);
        // In x the bounds reach 5000 past the track on either side: from 0 down to -5000 and from
        // 103900 up to 108900.
        expectPoint(store.getMinWorldCoords(), -5000, 46015.311f, "min bounds");
        expectPoint(store.getMaxWorldCoords(), 108900, 75000, "max bounds");
        expectPoint(trackPoints(store)[kStartPlatformPoints - 1], kScriptStart.x, kScriptStart.y, "script start");

        ASSERT_EQ(store.totalTrackObjects(), 1u);
        EXPECT_EQ(store.trackObjects()[0].type, 8);
        EXPECT_EQ(store.trackObjects()[0].objectMetaData, 0);
        expectPoint(store.trackObjects()[0].p1, 24000, 53800, "track object");
        ASSERT_NE(store.signLocations(), nullptr);
        // The start platform places this sign itself, so a race build has one sign before its
        // script adds any.
        ASSERT_EQ(store.signLocations()->count(), 1u);
        PlistDictionary* sign = store.signLocations()->dictionaryAtIndex(0);
        EXPECT_EQ(sign->intForKey("signNumber"), 1);
        EXPECT_NEAR(sign->floatForKey("x"), 28650, 0.01);
        EXPECT_NEAR(sign->floatForKey("y"), 51150.676, 0.01);
        EXPECT_EQ(sign->floatForKey("xOffset"), 1000);
        EXPECT_EQ(sign->floatForKey("zVertex"), -500);
        EXPECT_EQ(sign->floatForKey("scaleX"), 6);
        EXPECT_EQ(sign->floatForKey("scaleY"), 6);
        EXPECT_FALSE(sign->hasKey("text1"));
        EXPECT_EQ(store.totalTrees(), store.treeLocations().size());
        EXPECT_GT(store.totalTrees(), 0u);
        for (std::int32_t t : store.physicsVertType())
            EXPECT_EQ(t, 0);
    }
}

// Two stores hold the same level.
void expectSameStore(const LevelVertices& a, const LevelVertices& b)
{
    // The counts are asserted and not just expected, because the loops index both stores by the
    // first one's count. An ASSERT here leaves only this helper; the test that called it goes on.
    ASSERT_EQ(a.physicsVertsIndex(), b.physicsVertsIndex());
    EXPECT_EQ(a.physicsVertsTotalCount(), b.physicsVertsTotalCount());
    for (std::uint32_t i = 0; i < a.physicsVertsIndex(); ++i) {
        // Compared exactly and without a tolerance: the same accepted lines must go through the
        // same arithmetic, so even a rounding difference means that a refused line left something
        // behind.
        ASSERT_EQ(a.physicsVerts()[i].x, b.physicsVerts()[i].x) << i;
        ASSERT_EQ(a.physicsVerts()[i].y, b.physicsVerts()[i].y) << i;
    }
    EXPECT_EQ(a.physicsVertType(), b.physicsVertType());
    ASSERT_EQ(a.groundCoverVertsCount(), b.groundCoverVertsCount());
    for (std::uint32_t i = 0; i < a.groundCoverVertsCount(); ++i) {
        ASSERT_EQ(a.groundCoverVerts()[i].x, b.groundCoverVerts()[i].x) << i;
        ASSERT_EQ(a.groundCoverVerts()[i].y, b.groundCoverVerts()[i].y) << i;
    }
    EXPECT_EQ(a.typeOfGroundCover(), b.typeOfGroundCover());
    EXPECT_EQ(a.vehicleStartPoint().x, b.vehicleStartPoint().x);
    EXPECT_EQ(a.vehicleStartPoint().y, b.vehicleStartPoint().y);
    EXPECT_EQ(a.finishPoint().x, b.finishPoint().x);
    EXPECT_EQ(a.getMinWorldCoords().y, b.getMinWorldCoords().y);
    EXPECT_EQ(a.getMaxWorldCoords().y, b.getMaxWorldCoords().y);
    EXPECT_EQ(a.groundType(), b.groundType());
    EXPECT_EQ(a.bgImage1(), b.bgImage1());
    EXPECT_EQ(a.bgImage2(), b.bgImage2());
    EXPECT_EQ(a.bgImage1Z(), b.bgImage1Z());
    EXPECT_EQ(a.bgImage2Z(), b.bgImage2Z());
    EXPECT_EQ(a.bgImage1VertScale(), b.bgImage1VertScale());
    EXPECT_EQ(a.bgImage2VertScale(), b.bgImage2VertScale());
    EXPECT_EQ(a.bgImage1VertPos(), b.bgImage1VertPos());
    EXPECT_EQ(a.bgImage2VertPos(), b.bgImage2VertPos());
    EXPECT_EQ(a.bgImage1_r(), b.bgImage1_r());
    EXPECT_EQ(a.bgImage1_g(), b.bgImage1_g());
    EXPECT_EQ(a.bgImage1_b(), b.bgImage1_b());
    EXPECT_EQ(a.bgImage1_a(), b.bgImage1_a());
    EXPECT_EQ(a.bgImage2_r(), b.bgImage2_r());
    EXPECT_EQ(a.bgImage2_g(), b.bgImage2_g());
    EXPECT_EQ(a.bgImage2_b(), b.bgImage2_b());
    EXPECT_EQ(a.bgImage2_a(), b.bgImage2_a());
    ASSERT_EQ(a.totalTrees(), b.totalTrees());
    for (std::uint32_t i = 0; i < a.totalTrees(); ++i) {
        ASSERT_EQ(a.treeLocations()[i].x, b.treeLocations()[i].x) << i;
        ASSERT_EQ(a.treeLocations()[i].y, b.treeLocations()[i].y) << i;
    }
    EXPECT_EQ(a.totalTrackObjects(), b.totalTrackObjects());
    // The store can hold a null list where nothing was placed, and that counts as 0 here, the same
    // as an empty list.
    auto count = [](PlistArray* array) { return array ? array->count() : 0u; };
    ASSERT_EQ(count(a.signLocations()), count(b.signLocations()));
    for (std::size_t i = 0; i < count(a.signLocations()); ++i) {
        PlistDictionary* x = a.signLocations()->dictionaryAtIndex(i);
        PlistDictionary* y = b.signLocations()->dictionaryAtIndex(i);
        EXPECT_EQ(x->allKeys(), y->allKeys());
        // The values are compared as text whatever their type, so numbers and sign texts go
        // through the same check.
        for (const std::string& key : x->allKeys())
            EXPECT_EQ(x->stringForKey(key), y->stringForKey(key)) << key;
    }
    EXPECT_EQ(count(a.animatedCharacterPlacement()), count(b.animatedCharacterPlacement()));
}

// ---------------------------------------------------------------------------
// The edge cases of the commands.

struct EdgeCase {
    const char* name;
    std::string script;
    // Runs only after the script has been built; the loop at the end of the test has by then
    // checked that nothing was logged.
    std::function<void(const BuiltLevel&)> check;
};

// Each row is a script that must be accepted without a log line, with a check of what it left in
// the store. Points are measured from kScriptStart, where the first command picks up. Keywords
// have to match exactly: "Point", "points" and " point" with a leading space are passed over
// without a word.
TEST_F(LevelBuilderTest, CommandEdgeCases)
{
    auto addsNothing = [](const BuiltLevel& b) { EXPECT_TRUE(scriptPoints(*b.store).empty()); };
    // The start platform's own sign is included, so 1 means the script added none, and the
    // script's first sign is at index 1.
    auto signs = [](const BuiltLevel& b) { return b.store->signLocations() ? b.store->signLocations()->count() : 0u; };
    const EdgeCase cases[] = {
        {"hills with count 1 add nothing", "hillSegments,1,0,5~5,0~0,0~0,0~0,0~0,0~0,0~0,0~0", addsNothing},
        {"hills with count 0 add nothing", "hillSegments,0,0,5~5,0~0,0~0,0~0,0~0,0~0,0~0,0~0", addsNothing},
        {"hills with a negative count add nothing", "hillSegments,-4,0,5~5,0~0,0~0,0~0,0~0,0~0,0~0,0~0", addsNothing},
        {"hills with count 20 add 19 points 50 apart", "hillSegments,20,0.1,10~4,0~0,0~0,0~0,3~2,0~0,0~0,0~0",
         [](const BuiltLevel& b) {
             const auto points = scriptPoints(*b.store);
             ASSERT_EQ(points.size(), 19u);
             for (std::size_t g = 1; g <= points.size(); ++g) {
                 // The first pair, 10~4, gives the cosine term, the fifth, 3~2, the sine term, and
                 // the 0.1 is a slope over steps of 50. At g = 1 that is 2.93 + 3 + 5 = 10.93
                 // above the start, and at g = 4 it is 20 + 0 + 20 = 40.
                 const double y = kScriptStart.y + 10 * (1 - std::cos(std::numbers::pi * g / 4)) +
                                  3 * std::sin(std::numbers::pi * g / 2) + 0.1 * 50 * g;
                 expectPoint(points[g - 1], kScriptStart.x + 50.0f * g, static_cast<float>(y), "hill point");
             }
         }},
        {"a period factor of 0 or less counts as 1", "hillSegments,3,0,10~0,10~-2,0~0,0~0,0~0,0~0,0~0,0~0",
         [](const BuiltLevel& b) {
             const auto points = scriptPoints(*b.store);
             ASSERT_EQ(points.size(), 2u);
             // With both factors taken as 1 each pair adds 10 * (1 - cos(pi * g)): 20 at g = 1, so
             // 40 together, and 0 at g = 2. A factor of 0 used as it stands would be a division by
             // zero.
             expectPoint(points[0], kScriptStart.x + 50, kScriptStart.y + 40, "G 1");
             expectPoint(points[1], kScriptStart.x + 100, kScriptStart.y, "G 2");
         }},
        {"a jump of length 50 adds nothing", "smoothJump,50,300", addsNothing},
        {"a jump of length 20 adds nothing", "smoothJump,20,300", addsNothing},
        {"a jump of length 60 adds one point", "smoothJump,60,300",
         [](const BuiltLevel& b) {
             const auto points = scriptPoints(*b.store);
             ASSERT_EQ(points.size(), 1u);
             // Points come every 50 while they are short of the jump's length, so length 60 has
             // just the one at 50. The length is 1.2 steps, which puts the angle at 75 degrees and
             // the height at 300 * (1 - 0.259), about 222. The full height of 300 is not reached
             // by a point of the jump.
             const double y = kScriptStart.y + 300 * (1 - std::cos(2 * std::numbers::pi / (4 * 1.2)));
             expectPoint(points[0], kScriptStart.x + 50, static_cast<float>(y), "jump point");
         }},
        {"a falling jump follows the sine", "smoothJump,200,-100",
         [](const BuiltLevel& b) {
             const auto points = scriptPoints(*b.store);
             ASSERT_EQ(points.size(), 3u);
             for (int k = 1; k <= 3; ++k) {
                 // A length of 200 is four steps, so the quarter wave advances 22.5 degrees a
                 // point. The drops are about 38, 71 and 92, and the last 100 would fall on the
                 // point at 200, which is not added.
                 const double y = kScriptStart.y - 100 * std::sin(k * 2 * std::numbers::pi / 16);
                 expectPoint(points[k - 1], kScriptStart.x + 50.0f * k, static_cast<float>(y), "jump point");
             }
         }},
        {"a crevasse of 500 has no floor run", "crevas,500,30,100",
         [](const BuiltLevel& b) {
             const auto points = scriptPoints(*b.store);
             ASSERT_EQ(points.size(), 12u);
             // The walls fall 245 + depth + drop and rise 245 + depth.
             expectPoint(points[5], kScriptStart.x + 300, kScriptStart.y - 375, "floor");
             expectPoint(points[11], kScriptStart.x + 600, kScriptStart.y - 30, "exit");
         }},
        {"a crevasse of depth 100 keeps type 0", "crevas,550,0,100",
         [](const BuiltLevel& b) {
             EXPECT_EQ(scriptPoints(*b.store).size(), 22u);  // 12 wall points and a floor of 11 - 1
             for (std::int32_t t : b.store->physicsVertType())
                 EXPECT_EQ(t, 0);
         }},
        {"a crevasse deeper than 100 marks its floor", "crevas,550,0,101",
         [](const BuiltLevel& b) {
             const auto& types = b.store->physicsVertType();
             // From the first point below the rim to the last point before
             // the two exit steps.
             const std::size_t first = 2 * (kStartPlatformPoints + 3), end = 2 * (kStartPlatformPoints + 20);
             for (std::size_t i = 0; i < types.size(); ++i)
                 EXPECT_EQ(types[i], i >= first && i < end ? 1 : 0) << i;
         }},
        {"a sign with 7 fields does nothing", "sign,2,0,-100,6,6,a", [&](const BuiltLevel& b) { EXPECT_EQ(signs(b), 1u); }},
        {"a sign with 8 fields does nothing", "sign,2,0,-100,6,6,a,b", [&](const BuiltLevel& b) { EXPECT_EQ(signs(b), 1u); }},
        {"a sign with 6 fields has no texts", "sign,2,10,-100,4,5",
         [&](const BuiltLevel& b) {
             // The field count includes the keyword, so six fields are the five numbers alone.
             // Texts are read only when all three are there, which is why the rows with 7 and 8
             // fields leave the sign out altogether.
             ASSERT_EQ(signs(b), 2u);
             PlistDictionary* sign = b.store->signLocations()->dictionaryAtIndex(1);
             EXPECT_EQ(sign->intForKey("signNumber"), 2);
             EXPECT_EQ(sign->floatForKey("xOffset"), 10);
             EXPECT_EQ(sign->floatForKey("scaleY"), 5);
             // A sign stands at the current end of the track; here that is still the start
             // platform's last point.
             EXPECT_NEAR(sign->floatForKey("x"), kScriptStart.x, 0.01);
             EXPECT_FALSE(sign->hasKey("text1"));
         }},
        {"a sign with 9 fields has three texts", "sign,-3,0,-100,6,6,Hello, there ,",
         [&](const BuiltLevel& b) {
             ASSERT_EQ(signs(b), 2u);
             PlistDictionary* sign = b.store->signLocations()->dictionaryAtIndex(1);
             EXPECT_EQ(sign->intForKey("signNumber"), 0);  // negative becomes 0
             EXPECT_EQ(sign->stringForKey("text1"), "Hello");
             // Spaces around a text are kept. The comma at the end of the line makes a ninth,
             // empty field, which is stored as an empty text and not dropped.
             EXPECT_EQ(sign->stringForKey("text2"), " there ");
             EXPECT_TRUE(sign->hasKey("text3"));
             EXPECT_EQ(sign->stringForKey("text3"), "");
         }},
        {"rockGround after a point marks five vertices", "point,300,0\nrockGround",
         [](const BuiltLevel& b) {
             const auto& types = b.store->physicsVertType();
             // The marks begin at the point the step started from, 2 * 131 = 262. They cover both
             // vertices of that point and of the new one, and then one more, 266, which belongs to
             // the finish platform.
             const std::size_t first = 2 * (kStartPlatformPoints - 1);
             for (std::size_t i = 0; i < types.size(); ++i)
                 EXPECT_EQ(types[i], i >= first && i < first + 5 ? 2 : 0) << i;
         }},
        {"a point then vehicleStartPoint", "point,100,50\nvehicleStartPoint",
         [](const BuiltLevel& b) {
             expectPoint(b.store->vehicleStartPoint(), kScriptStart.x + 100, kScriptStart.y + 50, "vehicle start");
         }},
        {"animated characters are placed", "animatedCharacter,4,20,-300,2,3",
         [](const BuiltLevel& b) {
             ASSERT_NE(b.store->animatedCharacterPlacement(), nullptr);
             PlistDictionary* c = b.store->animatedCharacterPlacement()->dictionaryAtIndex(0);
             EXPECT_EQ(c->intForKey("characterNumber"), 4);
             EXPECT_EQ(c->floatForKey("xOffset"), 20);
             EXPECT_EQ(c->floatForKey("z"), -300);
             EXPECT_EQ(c->floatForKey("scaleX"), 2);
             EXPECT_EQ(c->floatForKey("scaleY"), 3);
         }},
        {"background lines set the store", "levelGroundType,green\nbgImage1,\nbgImage2,sky.png\nbgImage1Z,-20000\n"
                                            "bgImage2VertScale,5\nbgImage2VertPos,-80000\nbgImage1_r,155\nbgImage2_a,300",
         [](const BuiltLevel& b) {
             const LevelVertices& s = *b.store;
             // The script names a file with nothing after the comma for bgImage1. That is valid
             // and means an empty name, unlike a line without the comma, which is refused for a
             // missing field.
             EXPECT_EQ(s.groundType(), "green");
             EXPECT_EQ(s.bgImage1(), "");
             EXPECT_EQ(s.bgImage2(), "sky.png");
             EXPECT_EQ(s.bgImage1Z(), -20000);
             EXPECT_EQ(s.bgImage2VertScale(), 5);
             EXPECT_EQ(s.bgImage2VertPos(), -80000);
             EXPECT_EQ(s.bgImage1_r(), 155);
             EXPECT_EQ(s.bgImage2_a(), 300);  // held as read; the sprite wraps it to a byte
         }},
        {"unknown keywords, comments and case are ignored", "# a comment\nPoint,100,0\n\npoints,100,0\n point,100,0",
         addsNothing},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltLevel built = buildLevel(c.script);
        // The streamed front() is evaluated only when the check fails, that is when the log has a
        // line, so it is not called on an empty log.
        EXPECT_TRUE(built.log.empty()) << built.log.front();
        c.check(built);
    }
}

TEST_F(LevelBuilderTest, TreesFollowTheirTwoPlacementRules)
{
    // The trees a script placed: after the start platform's, before the
    // finish platform's (which lie more than 500 beyond the script's last
    // point).
    const BuiltLevel bare = buildLevel("");
    // Trees are stored in the order they are placed, so the count of those up to the script start
    // is also the index of the first tree a script can have placed.
    std::size_t startTrees = 0;
    for (const CGPoint& t : bare.store->treeLocations())
        startTrees += t.x <= kScriptStart.x ? 1 : 0;
    auto scriptTrees = [&](const std::string& script) {
        BuiltLevel built = buildLevel(script);
        EXPECT_TRUE(built.log.empty());
        const auto points = scriptPoints(*built.store);
        // A script that added no points ends where it starts. The margin of 500 used below leaves
        // room for a tree set past the last point but stays clear of the finish platform's trees.
        const float end = points.empty() ? kScriptStart.x : points.back().x;
        std::vector<CGPoint> trees;
        for (std::size_t i = startTrees; i < built.store->totalTrees(); ++i) {
            if (built.store->treeLocations()[i].x <= end + 500)
                trees.push_back(built.store->treeLocations()[i]);
        }
        return trees;
    };

    // A run of hills: a tree at a top vertex once it is half the spacing plus
    // a wobble away from the last one.
    {
        // 41 segments of zero height give 40 level points 50 apart, 2000 in all. With a spacing of
        // 400 the smallest gap allowed is half of it, 200, before the wobble is added.
        const auto trees = scriptTrees("hillSegments,41,0,0~0,0~0,0~0,0~0,0~0,0~0,0~0,0~0\ntrees,400");
        ASSERT_FALSE(trees.empty());
        for (std::size_t i = 1; i < trees.size(); ++i)
            EXPECT_GE(trees[i].x - trees[i - 1].x, 200.0f);
        for (const CGPoint& t : trees)
            EXPECT_EQ(std::fmod(t.x - kScriptStart.x, 50.0f), 0.0f);  // on track points
    }
    // One long step: trees now and then along it, from the unseeded
    // generator, always on the line.
    {
        const auto trees = scriptTrees("point,10000,1000\ntrees,500");
        ASSERT_FALSE(trees.empty());
        for (const CGPoint& t : trees) {
            // The step climbs 1000 over 10000, so a tree's height has to be a tenth of its
            // distance. The tolerance covers float rounding at these coordinates.
            EXPECT_NEAR(t.y - kScriptStart.y, (t.x - kScriptStart.x) * 0.1f, 0.05f);
            EXPECT_LT(t.x, kScriptStart.x + 10000);
        }
        // The same sequence gives the same trees.
        const auto again = scriptTrees("point,10000,1000\ntrees,500");
        ASSERT_EQ(again.size(), trees.size());
        EXPECT_EQ(again.back().x, trees.back().x);
    }
    // A step shorter than two spacings places nothing.
    EXPECT_TRUE(scriptTrees("point,999,0\ntrees,500").empty());
    // Offset to the left of a single step: one tree along its line.
    {
        const auto trees = scriptTrees("point,300,400\ntreeOffsetToLeft,100");
        ASSERT_EQ(trees.size(), 1u);
        // The step 300, 400 is 500 long, so its direction is 0.6, 0.8. The tree stands 600 along
        // that line from the script start, 500 for the step and 100 for the offset, which is 360
        // across and 480 up.
        expectPoint(trees[0], kScriptStart.x + 360, kScriptStart.y + 480, "offset tree");
    }
    // Offset over a run: walking back, a tree whenever a vertex is the
    // offset left of the last one.
    {
        const auto trees = scriptTrees("hillSegments,11,0,0~0,0~0,0~0,0~0,0~0,0~0,0~0,0~0\ntreeOffsetToLeft,100");
        // The 10 points lie at 50 to 500. Going back from 500 in strides of 100 puts trees at 400,
        // 300, 200 and 100, so the first tree stored is the rightmost.
        ASSERT_EQ(trees.size(), 4u);
        EXPECT_EQ(trees[0].x, kScriptStart.x + 400);
        EXPECT_EQ(trees[3].x, kScriptStart.x + 100);
    }
    // Spacing 0 and a zero-length step place nothing.
    EXPECT_TRUE(scriptTrees("point,10000,0\ntrees,0").empty());
    // Neither a spacing of 0 nor one of a fraction may turn a long step into a flood of trees.
    EXPECT_TRUE(scriptTrees("point,10000,0\ntrees,0.5").empty());
    EXPECT_TRUE(scriptTrees("point,0,0\ntreeOffsetToLeft,100").empty());
}

TEST_F(LevelBuilderTest, MapModeMarksDotsAndPlacesNothing)
{
    BuiltLevel built = buildLevel("point,100,0\ndot\ntrees,100\nsign,1,0,0,1,1\nrockGround\nanimatedCharacter,1,0,0,1,1",
                                  true);
    const LevelVertices& store = *built.store;
    EXPECT_TRUE(built.log.empty());
    // The upper vertex of the script's only point, and the single one that may carry a type: the
    // rockGround line further down the script must leave no marks in a map build.
    const std::size_t dot = 2 * kStartPlatformPoints;
    for (std::size_t i = 0; i < store.physicsVertType().size(); ++i)
        EXPECT_EQ(store.physicsVertType()[i], i == dot ? 5 : 0) << i;
    EXPECT_EQ(store.totalTrees(), 0u);
    EXPECT_EQ(store.totalTrackObjects(), 0u);
    // The list stays null and is not just empty, because a map build leaves out the start
    // platform's own sign as well as the script's. The same goes for the platforms' trees and
    // track object in the counts above.
    EXPECT_EQ(store.signLocations(), nullptr);
    EXPECT_EQ(store.animatedCharacterPlacement(), nullptr);
    EXPECT_EQ(store.groundCoverVertsCount(), 2081u);

    // Outside map mode "dot" does nothing.
    BuiltLevel race = buildLevel("point,100,0\ndot");
    for (std::int32_t t : race.store->physicsVertType())
        EXPECT_EQ(t, 0);
}

// ---------------------------------------------------------------------------
// Malformed lines: refused before anything changes, logged once.

TEST_F(LevelBuilderTest, MalformedLinesAreRefusedWithOneLogLine)
{
    const std::string before = "levelGroundType,green\nbgImage1,a.png\npoint,1000,0\n";
    const std::string after = "\npoint,500,100\ntrees,300\nsign,2,0,0,1,1";
    const BuiltLevel reference = buildLevel(before + after);
    ASSERT_TRUE(reference.log.empty());

    const char* hillPairs = "1~1,1~1,1~1,1~1,1~1,1~1,1~1";  // seven pairs: one short
    // The lines fall short of fields, hold numbers that are not finite or beyond a million either
    // way, ask for too many hill points, move left, name an image outside the bundle, or break a
    // pair. The steep hill has small numbers but a slope of 50000 over a step of 50, which is
    // already 2500000 up at its first point. The crevasse of 1001 is refused because its length is
    // not a multiple of the segment width.
    const std::string refused[] = {
        "point,1",
        "levelGroundType",
        "bgImage1",
        "bgImage2",
        "bgImage1Z", "bgImage2Z", "bgImage1VertScale", "bgImage2VertScale", "bgImage1VertPos", "bgImage2VertPos",
        "bgImage1_r", "bgImage1_g", "bgImage1_b", "bgImage1_a", "bgImage2_r", "bgImage2_g", "bgImage2_b", "bgImage2_a",
        "smoothJump,100",
        "trees",
        "treeOffsetToLeft",
        "animatedCharacter,1,0,0,1",
        "sign,1,0,0,1",
        "crevas,600,10",
        std::string("hillSegments,20,0,") + hillPairs,
        "point,1e39,0",
        "point,0,1e39",
        "point,2000000,0",
        "smoothJump,2000000,5",
        "bgImage1Z,1e39",
        "bgImage2_r,-1000001",
        "hillSegments,30000,0,1~1,1~1,1~1,1~1,1~1,1~1,1~1,1~1",
        "hillSegments,20,0,1~1,1~1,1~1,1~1,1~1,1~1,1~1,1~1e39",
        "hillSegments,20,50000,1~1,1~1,1~1,1~1,1~1,1~1,1~1,1~1",  // climbs past y 1000000
        "crevas,1001,10,10",
        "crevas,600,10,1e7",
        "point,-100,0",
        "bgImage1,../x.png",
        "bgImage1,/etc/passwd",
        "bgImage2,a/../../b.png",
        "hillSegments,20,0,5~1~2,1~1,1~1,1~1,1~1,1~1,1~1,1~1",
        "hillSegments,20,0,5,1~1,1~1,1~1,1~1,1~1,1~1,1~1",
        "sign,99999999999,0,0,1,1",
        "animatedCharacter,1,0,0,1,1e39",
        // The words for what is not a finite number, as 1e39 is.
        "point,inf,0",
        "point,nan,0",
        "point,abc,nan",
        "point,0,-Infinity",
        "smoothJump,NaN,5",
        "trees,inf",
        "sign,nan,0,0,1,1",
        "hillSegments,20,0,1~1,1~1,1~1,1~1,1~1,1~1,1~1,1~inf",
    };
    for (const std::string& line : refused) {
        SCOPED_TRACE(line);
        BuiltLevel built = buildLevel(before + line + after, false, "1_4");
        expectSameStore(*built.store, *reference.store);
        // Asserted, because the next lines read the first log entry. The count also shows that a
        // line met in both passes is reported once.
        ASSERT_EQ(built.log.size(), 1u);
        EXPECT_NE(built.log[0].find("line 4"), std::string::npos) << built.log[0];
        EXPECT_NE(built.log[0].find("1_4"), std::string::npos) << built.log[0];
        ASSERT_EQ(built.builder->refusals().size(), 1u);
        EXPECT_EQ(built.builder->refusals()[0].line, 4u);
    }

    // The message forms.
    EXPECT_EQ(buildLevel(before + "point,-100,0" + after, false, "1_4").log.at(0),
              "level script \"1_4\" line 4: point moves left (dx below 0); line skipped");
    EXPECT_EQ(buildLevel(before + "hillSegments,20,0,5,1~1,1~1,1~1,1~1,1~1,1~1,1~1" + after, false, "1_4").log.at(0),
              "hillSegments is not 2 elements in script 1_4 on line 4.");
    EXPECT_EQ(buildLevel(before + "crevas,1001,10,10" + after, false, "1_4").log.at(0),
              "level script \"1_4\" line 4: Crevas Segment Length = 1001.000000 is not a multiple of "
              "ARC_SEGMENT_WIDTH; line skipped");

    // Read as 0 by the lenient rule: the same level as "point,0,0".
    const BuiltLevel zero = buildLevel(before + "point,0,0" + after);
    for (const char* line : {"point,0x10,0", "point,-0,0", "point, ,-0x5", "point,abc,in"}) {
        SCOPED_TRACE(line);
        BuiltLevel built = buildLevel(before + line + after);
        EXPECT_TRUE(built.log.empty());
        expectSameStore(*built.store, *zero.store);
    }

    // Accepted with no effect.
    for (const char* line : {"trees,0", "trees,-5", "# comment", "Point,1,1", ""}) {
        SCOPED_TRACE(line);
        BuiltLevel built = buildLevel(before + line + after);
        EXPECT_TRUE(built.log.empty());
        expectSameStore(*built.store, *reference.store);
    }
}

TEST_F(LevelBuilderTest, CapsRefuseTheLineThatWouldPassThem)
{
    // x: the script starts at 30550, so 969 steps of 1000 fit under 1000000.
    std::string script;
    for (int i = 0; i < 1000; ++i)
        script += "point,1000,0\n";
    BuiltLevel built = buildLevel(script);
    const auto points = scriptPoints(*built.store);
    ASSERT_EQ(points.size(), 969u);
    EXPECT_EQ(points.back().x, 999550.0f);
    EXPECT_EQ(built.log.size(), 31u);
    EXPECT_NE(built.log.front().find("line 970: the track would pass x 1000000"), std::string::npos)
        << built.log.front();
    // The finish platform still follows.
    EXPECT_EQ(built.store->finishPoint().x, 1001550.0f);

    // Track points: 100000 in all, the start platform's 132 included.
    std::string many;
    // A dx of 0 keeps the track clear of the x cap, and a rise of 1 a line ends near y 151116,
    // well under the y cap, so only the number of points can stop it.
    for (int i = 0; i < 99870; ++i)
        many += "point,0,1\n";
    BuiltLevel crowded = buildLevel(many);
    // 100000 less the 132 of the start platform leaves 99868 for the script. The last two of the
    // 99870 lines are refused, and the finish platform's 164 points come on top of the cap.
    EXPECT_EQ(scriptPoints(*crowded.store).size(), 99868u);
    ASSERT_EQ(crowded.log.size(), 2u);
    EXPECT_NE(crowded.log[0].find("line 99869: the track would pass 100000 track points"), std::string::npos)
        << crowded.log[0];

    // A hill run past the per-command cap.
    BuiltLevel hills = buildLevel("hillSegments,20001,0,0~0,0~0,0~0,0~0,0~0,0~0,0~0,0~0\n"
                                  "hillSegments,19000,0,0~0,0~0,0~0,0~0,0~0,0~0,0~0,0~0");
    // The first run is refused whole and not cut to the cap, and it leaves the track where it was.
    // The second therefore starts at 30550 and its 18999 points end at 980500, inside the x cap.
    EXPECT_EQ(scriptPoints(*hills.store).size(), 18999u);
    EXPECT_EQ(hills.log.size(), 1u);
}

// The work a script may make the loader do: lines that walk the last
// addition (a run of 20000 hill points here) and geometry that is computed
// and then refused each draw on a budget per pass; a line that would pass it
// is refused, and both passes still agree.
TEST_F(LevelBuilderTest, WorkBudgetsRefuseTheLineThatWouldPassThem)
{
    namespace L = LevelScriptLimits;
    // The longest run that stays left of x 1000000.
    const std::string longHills = "hillSegments,19000,0,5~3,0~0,0~0,0~0,0~0,0~0,0~0,0~0\n";
    const std::uint64_t hillVertices = 2 * 18999;  // the run's track points, two vertices each
    struct Case {
        const char* what;
        std::string line;
        std::uint64_t cost;  // per line
    };
    const Case cases[] = {
        // The last addition's vertices and one more.
        {"rockGround", "rockGround\n", hillVertices + 1},
        // A tree test at every top vertex; a wide spacing places none.
        {"trees", "trees,900000\n", hillVertices / 2},
        {"treeOffsetToLeft", "treeOffsetToLeft,900000\n", hillVertices / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint64_t fit = L::kMaxPlacementWork / c.cost;
        std::string script = longHills;
        for (std::uint64_t i = 0; i < fit + 3; ++i)
            script += c.line;
        BuiltLevel built = buildLevel(script, false, "walk");
        ASSERT_EQ(built.builder->refusals().size(), 3u);
        EXPECT_EQ(built.builder->refusals()[0].line, fit + 2) << "line 1 is the hills";
        EXPECT_NE(built.log[0].find("placements would pass their budget"), std::string::npos) << built.log[0];
        // Both passes have to run out of budget at the same line. If one accepted a line that the
        // other refused, the vertices written would differ from the vertices counted.
        EXPECT_EQ(built.store->physicsVertsIndex(), built.store->physicsVertsTotalCount());
    }
    // rockGround still marks what it may.
    BuiltLevel rock = buildLevel(longHills + "rockGround\n");
    EXPECT_TRUE(rock.log.empty());
    // The run has 37998 vertices, and the mark reaches one vertex past it, which also explains the
    // 1 added to the cost above.
    EXPECT_EQ(std::count(rock.store->physicsVertType().begin(), rock.store->physicsVertType().end(),
                         LevelVertices::kRock),
              static_cast<std::ptrdiff_t>(hillVertices + 1));

    // Hill runs that climb past the world are computed before the climb
    // refuses them: after the budget's worth, the rest are refused unseen,
    // in both passes alike.
    const std::string climbing = "hillSegments,19000,60,0~0,0~0,0~0,0~0,0~0,0~0,0~0,0~0\n";
    // The slope of 60 over steps of 50 climbs 3000 a point, so a run passes y 1000000 near its
    // 317th point. It is still charged for all its 19000 segments, and as it adds nothing to the
    // track each later copy starts from the same place.
    std::string script;
    const std::uint64_t fit = L::kMaxGeometryWork / 19000;
    for (std::uint64_t i = 0; i < fit + 2; ++i)
        script += climbing;
    script += "point,50,0\n";
    BuiltLevel built = buildLevel(script, false, "climb");
    ASSERT_EQ(built.builder->refusals().size(), fit + 2);
    // Entry fit - 1 is the last run the budget could pay for, refused for its height. Entry fit is
    // the first that is turned away before its points are worked out, so the reason changes
    // between the two.
    EXPECT_NE(built.builder->refusals()[fit - 1].reason.find("would pass y"), std::string::npos);
    EXPECT_NE(built.builder->refusals()[fit].reason.find("geometry would pass its budget"), std::string::npos)
        << built.builder->refusals()[fit].reason;
    EXPECT_EQ(scriptPoints(*built.store).size(), 1u) << "a cheap line still runs";
    EXPECT_EQ(built.store->physicsVertsIndex(), built.store->physicsVertsTotalCount());
}

// Every placed object counts against the placement budget too: its sprite
// and set-up, and a sprite per byte of a sign's text. A script of signs
// (a received track of one-field sign lines, say) places fewer than one
// sprite batch addresses; the rest are refused with a line each.
TEST_F(LevelBuilderTest, PlacedObjectsCountAgainstThePlacementBudget)
{
    namespace L = LevelScriptLimits;
    struct Case {
        const char* what;
        std::string line;
        std::uint64_t cost;  // per line
        bool sign;
    };
    // A sign's cost grows with the bytes of its three texts: Twin, humps and ahead add 4 + 5 + 5 =
    // 14. Animated characters have no text and cost the flat amount.
    const Case cases[] = {
        {"one-field signs", "sign,1,0,0,1,1\n", L::kPlacedObjectWork, true},
        {"signs with text", "sign,2,0,-300,6,6,Twin,humps,ahead\n", L::kPlacedObjectWork + 4 + 5 + 5, true},
        {"animated characters", "animatedCharacter,1,0,-300,6,6\n", L::kPlacedObjectWork, false},
    };
    // The platforms' own placements, charged to nothing.
    const BuiltLevel bare = buildLevel("point,2000,0\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint64_t fit = L::kMaxPlacementWork / c.cost;
        std::string script = "point,2000,0\n";
        for (std::uint64_t i = 0; i < fit + 3; ++i)
            script += c.line;
        BuiltLevel built = buildLevel(script, false, "placements");
        ASSERT_EQ(built.builder->refusals().size(), 3u);
        EXPECT_EQ(built.builder->refusals()[0].line, fit + 2) << "line 1 is the point";
        EXPECT_NE(built.log[0].find("placements would pass their budget"), std::string::npos) << built.log[0];
        auto placed = [&](const BuiltLevel& b) -> std::size_t {
            PlistArray* list = c.sign ? b.store->signLocations() : b.store->animatedCharacterPlacement();
            // The bare level places no animated character and its list may be null, which counts
            // as 0.
            return list ? list->count() : 0;
        };
        EXPECT_EQ(placed(built), placed(bare) + fit);
    }
}

// A flood of bad lines lists a hundred and counts the rest in one line.
TEST_F(LevelBuilderTest, AFloodOfBadLinesIsListedInPart)
{
    std::string script;
    for (int i = 0; i < 5000; ++i)
        script += "point,-1,0\n";
    BuiltLevel built = buildLevel(script, false, "flood");
    // One entry for each listed line and a last one that sums up the rest: 5000 refused less 100
    // listed gives the 4900 in the message.
    ASSERT_EQ(built.builder->refusals().size(), LevelScriptLimits::kMaxListedRefusals + 1);
    EXPECT_EQ(built.log.size(), LevelScriptLimits::kMaxListedRefusals + 1);
    EXPECT_EQ(built.log.back(), "level script \"flood\": 4900 more lines refused, not listed");
    // The summary belongs to no single line, so it carries 0, which cannot be mistaken for a real
    // line as those count from 1.
    EXPECT_EQ(built.builder->refusals().back().line, 0u);
}

// A script of blank lines, or of one line of commas, at the size cap reads
// its lines one at a time: its allocations do not grow with them.
TEST_F(LevelBuilderTest, BlankLinesAndCommasCostNoMemoryPerLine)
{
    const std::size_t cap = LevelScriptLimits::kMaxScriptBytes;
    // The 11 taken off the commas is the length of the newline and "point,50,0", so the second
    // script is also exactly at the cap. Its point shows that reading goes on after a line of
    // nothing but separators.
    for (const std::string& script : {std::string(cap, '\n'), std::string(cap - 11, ',') + "\npoint,50,0"}) {
        RefPtr<LevelVertices> store = LevelVertices::node<LevelVertices>();
        RefPtr<LevelBuilder> builder = LevelBuilder::builderWithLevelVertices(store.get(), nullptr, false);
        const std::optional<std::string> text = script;
        // Counting is on only around the load. The script text, the store and the builder are made
        // beforehand, so their allocations stay out of the figure.
        allocationcount::gAllocations = 0;
        allocationcount::gCounting = true;
        builder->loadLevelWithScript("blank", text);
        allocationcount::gCounting = false;
        // The bound is a fixed number whatever the script's length. An allocation for each blank
        // line or each comma would pass it many times over.
        EXPECT_LT(allocationcount::gAllocations.load(), 5000) << "allocations for " << script.size() << " bytes";
        EXPECT_TRUE(builder->refusals().empty());
    }
}

TEST_F(LevelBuilderTest, OversizedScriptIsTreatedAsMissing)
{
    std::string script = "point,1000,0\n";
    // Doubles the text until it is over 2097152 bytes. The 13-byte line gets there after 18
    // rounds, and each line in it would be valid alone, so only the size can be the reason to
    // ignore it.
    while (script.size() <= 2 * 1024 * 1024)
        script += script;
    BuiltLevel built = buildLevel(script, false, "big");
    const BuiltLevel bare = buildLevel(std::nullopt);
    // The script is dropped whole: not even the lines that would fit under the cap are run.
    expectSameStore(*built.store, *bare.store);
    ASSERT_EQ(built.log.size(), 1u);
    EXPECT_NE(built.log[0].find("level script \"big\""), std::string::npos) << built.log[0];
    EXPECT_NE(built.log[0].find("script ignored"), std::string::npos) << built.log[0];

    // One byte under the cap is read.
    std::string fits(LevelScriptLimits::kMaxScriptBytes - 11, '#');
    fits += "\npoint,50,0";
    // The text is exactly as long as the cap allows, so the limit itself still counts as readable.
    // The long first line is a comment, and the one point after it shows that the end of the text
    // was reached.
    EXPECT_EQ(fits.size(), LevelScriptLimits::kMaxScriptBytes);
    EXPECT_EQ(scriptPoints(*buildLevel(fits).store).size(), 1u);
}

TEST_F(LevelBuilderTest, BothPassesAgreeOnEveryFixture)
{
    // A store whose counting pass sized it exactly: every vertex written.
    for (const char* fixture : {"hills", "jump", "crevasse_shallow", "crevasse_deep", "rockground", "signs", "trees",
                                "vehicle_start", "bad_lines"}) {
        SCOPED_TRACE(fixture);
        std::vector<uint8_t> bytes;
        const std::string path = testData(std::string("tracks/") + fixture);
        ASSERT_TRUE(host::readFile(path, bytes)) << path;
        BuiltLevel built = buildLevel(std::string(bytes.begin(), bytes.end()));
        // The total is what the counting pass found and the index is how far the writing pass got.
        // A smaller index would leave unset vertices at the end of the array, so the array's size
        // is compared as well.
        EXPECT_EQ(built.store->physicsVertsIndex(), built.store->physicsVertsTotalCount());
        EXPECT_EQ(built.store->physicsVerts().size(), built.store->physicsVertsTotalCount());
        EXPECT_GT(scriptPoints(*built.store).size(), 0u);
        // Only the bad-line fixture refuses lines.
        EXPECT_EQ(built.log.empty(), std::string(fixture) != "bad_lines");
    }
}

TEST_F(LevelBuilderTest, CrlfCopyGivesTheSameStore)
{
    std::vector<uint8_t> lf, crlf;
    ASSERT_TRUE(host::readFile(testData("tracks/signs"), lf));
    ASSERT_TRUE(host::readFile(testData("tracks/signs_crlf"), crlf));
    // If the two fixtures held the same bytes, for instance after a change of line endings, the
    // comparison below would prove nothing.
    ASSERT_NE(lf, crlf);
    const BuiltLevel a = buildLevel(std::string(lf.begin(), lf.end()));
    const BuiltLevel b = buildLevel(std::string(crlf.begin(), crlf.end()));
    EXPECT_TRUE(b.log.empty());
    expectSameStore(*a.store, *b.store);
    // The third text is the last field of its line, so a carriage return that was not removed
    // would show up here. Index 2 is the script's second sign, after the start platform's own.
    EXPECT_EQ(a.store->signLocations()->dictionaryAtIndex(2)->stringForKey("text3"),
              b.store->signLocations()->dictionaryAtIndex(2)->stringForKey("text3"));
}

}  // namespace
