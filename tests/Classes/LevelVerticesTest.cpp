/*
 * Checks the vertex store of a level: its initial state, the ground cover derived from the track
 * surface, and the lookup from an x position to a cover index. Track vertices come in pairs, the
 * top at even and the bottom at odd positions. Filling a store takes a fixed order: set the total
 * count, reinitialise the arrays to that size, write vertices and types, set the index to the
 * number written, then create the cover. The cover step also settles the world bounds.
 */
#include "LeakCheckedTest.h"
#include "LevelManagement/LevelVertices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

class LevelVerticesTest : public LeakCheckedTest {};

// A new store has two vertices, one top and bottom pair, while its index is still 0.
TEST_F(LevelVerticesTest, StartsWithRoomForTheCurrentPointAndFullColour)
{
    RefPtr<LevelVertices> store = LevelVertices::node<LevelVertices>();
    EXPECT_EQ(store->physicsVertsTotalCount(), 2u);
    EXPECT_EQ(store->physicsVerts().size(), 2u);
    EXPECT_EQ(store->physicsVertsIndex(), 0u);
    EXPECT_TRUE(store->physicsVertType().empty());
    EXPECT_TRUE(store->groundCoverVerts().empty());
    EXPECT_TRUE(store->treeLocations().empty());
    EXPECT_TRUE(store->trackObjects().empty());
    EXPECT_EQ(store->signLocations(), nullptr);
    EXPECT_EQ(store->animatedCharacterPlacement(), nullptr);
    for (float c : {store->bgImage1_r(), store->bgImage1_g(), store->bgImage1_b(), store->bgImage1_a(),
                    store->bgImage2_r(), store->bgImage2_g(), store->bgImage2_b(), store->bgImage2_a()})
        EXPECT_EQ(c, 255.0f);
    EXPECT_EQ(store->bgImage1Z(), 0.0f);
    EXPECT_EQ(store->groundType(), "");

    store->setPhysicsVertsTotalCount(6);
    // Leaves a mark in the old array, so the zero read below proves that reinitialising clears
    // previous contents as well as resizing.
    store->physicsVerts()[0] = CGPoint{1, 2};
    store->reinitializeVerticyArraysIfNotCalculatingArraySizes();
    ASSERT_EQ(store->physicsVerts().size(), 6u);
    ASSERT_EQ(store->physicsVertType().size(), 6u);
    EXPECT_EQ(store->physicsVerts()[0].x, 0.0f);
    for (std::int32_t t : store->physicsVertType())
        EXPECT_EQ(t, 0);
}

// One surface with the cover, cover types and world bounds expected from it.
struct CoverCase {
    const char* name;
    std::vector<CGPoint> tops;         // track points; bottoms are added 20000 lower
    std::vector<std::int32_t> types;   // per track point (both of its vertices)
    std::uint32_t extraCapacity;       // vertices allocated but never written
    std::vector<CGPoint> cover;
    std::vector<std::int32_t> coverTypes;
    CGPoint min, max;
};

// Each stretch between track points adds its start and then further points 50 apart, as many in
// total as whole fifties fit in its width, but at least one. A width of 150 gives x = 0, 50 and
// 100; the end is left to the next stretch, and the last track point is never added. Heights
// follow the slope: from (100, 0) to (0, 10) it is -0.1, so the step to x = 150 gives y = -5.
TEST_F(LevelVerticesTest, GroundCoverResamplesTheWrittenSurface)
{
    // Bounds start from a minimum of 100000 and a maximum of 0, then get margins: 5000 off the
    // minimum, 5000 on the maximum x and 20000 on the maximum y. With too few vertices just the
    // margins act, giving 95000 and 5000, 20000. Starting the maximum at 0 is also why a surface
    // lying wholly at negative x ends at 5000.
    const CoverCase cases[] = {
        {"fewer than four vertices", {{10, 10}}, {0}, 0, {}, {}, {95000, 95000}, {5000, 20000}},
        {"60 wide adds only its start", {{0, 0}, {60, 10}}, {0, 0}, 0, {{0, 0}}, {0}, {-5000, -5000}, {5060, 20010}},
        {"100 wide adds its start and one more", {{0, 0}, {100, 10}}, {0, 0}, 0, {{0, 0}, {50, 5}}, {0, 0},
         {-5000, -5000}, {5100, 20010}},
        {"inner points take the end's type", {{0, 0}, {150, 30}}, {2, 1}, 0, {{0, 0}, {50, 10}, {100, 20}}, {2, 1, 1},
         {-5000, -5000}, {5150, 20030}},
        {"the step is +50 whatever the direction", {{100, 0}, {0, 10}}, {0, 0}, 0, {{100, 0}, {150, -5}}, {0, 0},
         {-5000, -5000}, {5100, 20010}},
        {"a zero-width step adds its start", {{0, 0}, {0, 100}, {100, 100}}, {0, 0, 0}, 0,
         {{0, 0}, {0, 100}, {50, 100}}, {0, 0, 0}, {-5000, -5000}, {5100, 20100}},
        {"only the vertices written are read", {{0, 0}, {100, 0}}, {0, 0}, 4, {{0, 0}, {50, 0}}, {0, 0},
         {-5000, -5000}, {5100, 20000}},
        {"bounds take every top vertex", {{-300, 200000}, {-250, -7}}, {0, 0}, 0, {{-300, 200000}}, {0},
         {-5300, -5007}, {5000, 220000}},
    };
    for (const CoverCase& c : cases) {
        SCOPED_TRACE(c.name);
        RefPtr<LevelVertices> store = LevelVertices::node<LevelVertices>();
        const auto written = static_cast<std::uint32_t>(c.tops.size() * 2);
        store->setPhysicsVertsTotalCount(written + c.extraCapacity);
        // Must follow the total count, which it uses as the size, and precede the writes, which it
        // would wipe.
        store->reinitializeVerticyArraysIfNotCalculatingArraySizes();
        for (std::size_t i = 0; i < c.tops.size(); ++i) {
            store->physicsVerts()[2 * i] = c.tops[i];
            // The bottoms lie far below the expected minimum, so a bounds calculation that took
            // them in would fail: for the 60 wide case y would be -25000 instead of -5000.
            store->physicsVerts()[2 * i + 1] = CGPoint{c.tops[i].x, c.tops[i].y - 20000};
            store->physicsVertType()[2 * i] = store->physicsVertType()[2 * i + 1] = c.types[i];
        }
        // Unwritten capacity holds a far point that must not be read.
        for (std::uint32_t i = written; i < written + c.extraCapacity; ++i)
            store->physicsVerts()[i] = CGPoint{90000, 90000};
        // Marks where the written vertices end. Were the spare capacity read as well, the far
        // point would push the maximum x to 95000 instead of 5100.
        store->setPhysicsVertsIndex(written);
        store->createGroundCoveringArray();

        // Both sizes are asserted, not just expected, because the loop below indexes by the
        // expected length.
        ASSERT_EQ(store->groundCoverVertsCount(), c.cover.size());
        ASSERT_EQ(store->groundCoverVerts().size(), c.cover.size());
        for (std::size_t i = 0; i < c.cover.size(); ++i) {
            EXPECT_FLOAT_EQ(store->groundCoverVerts()[i].x, c.cover[i].x) << i;
            EXPECT_FLOAT_EQ(store->groundCoverVerts()[i].y, c.cover[i].y) << i;
            EXPECT_EQ(store->typeOfGroundCover()[i], c.coverTypes[i]) << i;
        }
        EXPECT_EQ(store->getMinWorldCoords().x, c.min.x);
        EXPECT_EQ(store->getMinWorldCoords().y, c.min.y);
        EXPECT_EQ(store->getMaxWorldCoords().x, c.max.x);
        EXPECT_EQ(store->getMaxWorldCoords().y, c.max.y);
        // Two sets of accessors expose the same bounds and have to agree.
        EXPECT_EQ(store->minWorldCoord().x, store->getMinWorldCoords().x);
        EXPECT_EQ(store->maxWorldCoord().y, store->getMaxWorldCoords().y);
    }
}

// The index is x divided by 50, rounded down, so 149.9 gives 2 and 50 gives 1. Negative values and
// NaN give 0, and quotients too large for 32 bits give the highest index: 3e11 / 50 is 6e9, above
// 4294967295. These need handling before the conversion, since C++ leaves casting such a float to
// an unsigned integer undefined.
TEST(LevelVerticesIndex, GroundCoverIndexIsDefinedForEveryFloat)
{
    const float inf = std::numeric_limits<float>::infinity();
    const std::uint32_t top = std::numeric_limits<std::uint32_t>::max();
    const struct {
        float x;
        std::uint32_t index;
    } cases[] = {
        {149.9f, 2},        {-10, 0},      {0, 0},      {49.99f, 0}, {50, 1},
        {1e10f, 200000000}, {3e11f, top},  {inf, top},  {-inf, 0},   {std::nanf(""), 0},
        {-0.0f, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LevelVertices::getGroundCoverIndexForXValue(c.x), c.index) << c.x;
}

}  // namespace
