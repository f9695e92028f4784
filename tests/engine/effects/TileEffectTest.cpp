// Tile effects: tile corners at chosen moments, the shuffle's deltas and
// seeded orders, the fade-out tests and shrinking, turning tiles off in
// order, waves and jumps in z, split rows and columns, refused ranges, and
// restarts that rebuild the order arrays in place.

#include "GridTestSupport.h"

#include "CCActionTiledGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

using namespace gridtest;

namespace {

using TileEffectTest = GridFixture;

// The 320 x 480 window: a node of that size and a tiled grid of `size`.
RefPtr<CCNode> makeNode() { return RefPtr<CCNode>(CCNode::node<CCNode>()); }

::testing::AssertionResult sameQuad(const ccQuad3& got, const ccQuad3& want, float tolerance = 1e-3f)
{
    // Both arrays list the corners in the same order, so index k pairs a corner with its
    // counterpart and with its name in the message below.
    const ccVertex3F g[] = {got.bl, got.br, got.tl, got.tr};
    const ccVertex3F w[] = {want.bl, want.br, want.tl, want.tr};
    const char* names[] = {"bl", "br", "tl", "tr"};
    for (int k = 0; k < 4; ++k) {
        ::testing::AssertionResult r = nearVertex(g[k], w[k], tolerance);
        // The first corner that differs ends the comparison, so a failure message names one corner
        // even when several are wrong.
        if (!r) return ::testing::AssertionFailure() << names[k] << ": " << r.message();
    }
    return ::testing::AssertionSuccess();
}

// The quad is taken by value, so a tile passed in, such as an original that later checks need, is
// not changed. Offsets are in pixels and are the same for all four corners, so the shape is kept.
ccQuad3 moved(ccQuad3 q, float dx, float dy, float dz = 0)
{
    for (ccVertex3F* c : {&q.bl, &q.br, &q.tl, &q.tr}) {
        c->x += dx;
        c->y += dy;
        c->z += dz;
    }
    return q;
}

// A tile counts as off only when its four corners all lie exactly at the origin. The tolerance is
// 0, so a tile shrunk to a point at its own centre would not pass.
bool isOff(const ccQuad3& q) { return sameQuad(q, ccQuad3{}, 0); }

// A shuffle whose order is simply reversed, so deltas can be worked out by hand.
struct ReversedShuffle : CCShuffleTiles {
    // Overrides the random shuffle and draws nothing from rand(), so the order depends on the
    // count alone.
    void shuffle(int* array, int count) override
    {
        // The two indexes close in from the ends: {0, 1, 2, 3} becomes {3, 2, 1, 0}. With an odd
        // count they meet in the middle and that element stays, so {0, 1, 2} becomes {2, 1, 0}.
        for (int a = 0, b = count - 1; a < b; ++a, --b) std::swap(array[a], array[b]);
    }
};

// A delta is the drawn tile's cell minus the tile's own cell, and an update moves the tile by that
// delta times t, measured in cells.
TEST_F(TileEffectTest, ShuffleDeltasOfAReversedOrderAndHalfWayDisplacement)
{
    RefPtr<CCNode> node = makeNode();
    RefPtr<ReversedShuffle> shuffle = autoreleased(new ReversedShuffle);
    ASSERT_TRUE(shuffle->initWithSeed(-1, ccg(2, 2), 1));
    shuffle->startWithTarget(node);
    // Tiles are numbered column by column, x * rows + y. Number 1 is tile (0,1); it draws 2, which
    // is tile (1,0), hence the delta (1,-1) below.
    ASSERT_EQ(shuffle->tilesOrder(), (std::vector<int>{3, 2, 1, 0}));

    struct Case {
        ccGridSize tile;
        ccGridSize delta;
    };
    // The cases must stay in tile-number order, because index n also picks the record in tiles().
    const Case cases[] = {{ccg(0, 0), ccg(1, 1)}, {ccg(0, 1), ccg(1, -1)}, {ccg(1, 0), ccg(-1, 1)}, {ccg(1, 1), ccg(-1, -1)}};
    shuffle->update(0.5f);
    ASSERT_EQ(shuffle->tiles().size(), 4u);
    for (size_t n = 0; n < 4; ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(testing::Message() << "tile " << c.tile.x << "," << c.tile.y);
        // getDelta() works the delta out for a cell, while the record holds the one stored at the
        // start; both have to agree.
        EXPECT_TRUE(shuffle->getDelta(c.tile) == c.delta);
        const ccTileMotion& m = shuffle->tiles()[n];
        EXPECT_TRUE(m.delta == c.delta);
        EXPECT_EQ(m.cell.x, c.tile.x);
        EXPECT_EQ(m.cell.y, c.tile.y);
        // The record's offset is in cells, not pixels: a delta of -1 at t = 0.5 gives -0.5.
        // Scaling by the cell size only shows up in the tile's corners.
        EXPECT_FLOAT_EQ(m.offset.x, c.delta.x * 0.5f);
        // Cells of 160 x 240: half a cell each way.
        EXPECT_TRUE(sameQuad(shuffle->tile(c.tile),
                             moved(shuffle->originalTile(c.tile), 80.0f * c.delta.x, 120.0f * c.delta.y)));
    }
    // At the end every tile lies on the place of the tile it drew.
    shuffle->update(1);
    // Tile (0,0) is number 0 and drew 3, the place of (1,1). Tile (1,0) is number 2 and drew 1,
    // the place of (0,1).
    EXPECT_TRUE(sameQuad(shuffle->tile(ccg(0, 0)), shuffle->originalTile(ccg(1, 1))));
    EXPECT_TRUE(sameQuad(shuffle->tile(ccg(1, 0)), shuffle->originalTile(ccg(0, 1))));
}

// With the order {2, 1, 0} the outer tiles have deltas of 2 and -2 columns, and the middle one
// drew itself.
TEST_F(TileEffectTest, ShuffleOffsetsAreTruncatedToWholePixels)
{
    RefPtr<CCNode> node = makeNode();
    RefPtr<ReversedShuffle> shuffle = autoreleased(new ReversedShuffle);
    // 3 columns of 106.67 pixels: a third of a cell is not a whole number.
    ASSERT_TRUE(shuffle->initWithSeed(-1, ccg(3, 1), 1));
    shuffle->startWithTarget(node);
    ASSERT_EQ(shuffle->tilesOrder(), (std::vector<int>{2, 1, 0}));
    shuffle->update(0.5f);
    const float step = node->grid()->step().x;
    // Two columns at half time are one step, 106.67 pixels, cut to 106.
    const float dx = std::trunc(2 * 0.5f * step);
    // Guards the premise: if the step were a whole number, the checks below would pass without any
    // truncation.
    EXPECT_NE(dx, step);
    EXPECT_TRUE(sameQuad(shuffle->tile(ccg(0, 0)), moved(shuffle->originalTile(ccg(0, 0)), dx, 0)));
    // Truncation goes toward zero, so the move to the left is -106. Rounding down would give -107
    // and fail here.
    EXPECT_TRUE(sameQuad(shuffle->tile(ccg(2, 0)), moved(shuffle->originalTile(ccg(2, 0)), -dx, 0)));
    EXPECT_TRUE(sameQuad(shuffle->tile(ccg(1, 0)), shuffle->originalTile(ccg(1, 0))));
}

// Pins down how many values a shuffle draws and in what sequence, since a seeded order repeats
// only while both stay the same.
TEST_F(TileEffectTest, ShuffleStepsAndSeededOrdersRepeat)
{
    // n = 1 draws one value and leaves the array alone.
    RefPtr<CCShuffleTiles> shuffle = CCShuffleTiles::actionWithSeed<CCShuffleTiles>(5, ccg(4, 3), 1);
    int one[] = {42};
    srand(9);
    rand();
    // The second value after seeding with 9. If the shuffle of one element draws exactly one
    // value, the next rand() after it must return this one.
    const int expectedNext = rand();
    srand(9);
    shuffle->shuffle(one, 1);
    EXPECT_EQ(one[0], 42);
    EXPECT_EQ(rand(), expectedNext) << "exactly one value drawn";

    // The steps: k from n down to 1, element k - 1 swapped with rand() mod k.
    srand(77);
    std::vector<int> want = {0, 1, 2, 3, 4, 5};
    // The last round, k = 1, swaps element 0 with itself but still draws a value. Leaving it out
    // would give the same array yet move the generator on by one value fewer.
    for (int k = 6; k >= 1; --k) std::swap(want[k - 1], want[rand() % k]);
    // Seeding again puts the generator back to where the hand-written loop began, so both shuffles
    // see the same draws.
    srand(77);
    std::vector<int> got = {0, 1, 2, 3, 4, 5};
    shuffle->shuffle(got.data(), 6);
    EXPECT_EQ(got, want);

    // The same seed gives the same order, whatever ran before; a restart
    // seeds again and rebuilds the arrays in place.
    RefPtr<CCNode> a = makeNode(), b = makeNode();
    RefPtr<CCShuffleTiles> first = CCShuffleTiles::actionWithSeed<CCShuffleTiles>(1234, ccg(6, 5), 1);
    RefPtr<CCShuffleTiles> second = CCShuffleTiles::actionWithSeed<CCShuffleTiles>(1234, ccg(6, 5), 1);
    first->startWithTarget(a);
    // These draws move the shared generator between the two starts. The orders can then only match
    // if the second start seeds for itself.
    rand();
    rand();
    second->startWithTarget(b);
    EXPECT_EQ(first->tilesOrder(), second->tilesOrder());
    EXPECT_EQ(first->tilesCount(), 30);
    // Sorting a copy leaves 0 to 29 exactly when no tile number is missing or drawn twice.
    std::vector<int> sorted = first->tilesOrder();
    std::sort(sorted.begin(), sorted.end());
    for (int k = 0; k < 30; ++k) EXPECT_EQ(sorted[static_cast<size_t>(k)], k) << "a permutation";

    // Held by value, so that a restart rewriting the effect's own array cannot change what it is
    // compared with.
    const std::vector<int> order = first->tilesOrder();
    // Several restarts in a row would show arrays that grow by 30 entries each time, or an order
    // shuffled on top of the previous one.
    for (int restart = 0; restart < 3; ++restart) {
        first->startWithTarget(a);
        EXPECT_EQ(first->tilesOrder(), order);
        EXPECT_EQ(first->tiles().size(), 30u);
        EXPECT_EQ(first->tilesOrder().size(), 30u);
    }

    // Seed -1 leaves the generator alone: after srand(1234) it matches.
    RefPtr<CCShuffleTiles> unseeded = CCShuffleTiles::actionWithSeed<CCShuffleTiles>(-1, ccg(6, 5), 1);
    // Seeds by hand with the value the first effect used. The unseeded effect must start drawing
    // from exactly this state, so no rand() call may come in between.
    srand(1234);
    unseeded->startWithTarget(makeNode());
    EXPECT_EQ(unseeded->tilesOrder(), order);

    // A copy keeps the class, seed, grid and duration; no arrays until started.
    RefPtr<CCShuffleTiles> copy = static_cast<CCShuffleTiles*>(first->copy());
    // The source has already been started and holds 30 entries, so the empty order below shows
    // that a copy takes the settings but not the running state.
    EXPECT_EQ(copy->seed(), 1234);
    EXPECT_TRUE(copy->gridSize() == ccg(6, 5));
    EXPECT_FLOAT_EQ(copy->duration(), 1);
    EXPECT_TRUE(copy->tilesOrder().empty());
}

// setGridSize() changes the size while the arrays still belong to the old grid; only
// startWithTarget() brings them back in line. Updates in between must cope with 64 records against
// a grid of 6 tiles.
TEST_F(TileEffectTest, RestartingOnAnotherGridSizeRebuildsTheArrays)
{
    RefPtr<CCNode> node = makeNode();
    RefPtr<CCShuffleTiles> shuffle = CCShuffleTiles::actionWithSeed<CCShuffleTiles>(3, ccg(8, 8), 1);
    shuffle->startWithTarget(node);
    shuffle->update(0.3f);
    EXPECT_EQ(shuffle->tiles().size(), 64u);
    shuffle->setGridSize(ccg(2, 3));
    // Until restarted, the old records do not fit the new size: nothing moves.
    shuffle->update(0.6f);
    shuffle->startWithTarget(node);
    EXPECT_EQ(shuffle->tilesCount(), 6);
    EXPECT_EQ(shuffle->tiles().size(), 6u);
    EXPECT_EQ(shuffle->tilesOrder().size(), 6u);
    shuffle->update(1);

    RefPtr<CCTurnOffTiles> off = CCTurnOffTiles::actionWithSeed<CCTurnOffTiles>(3, ccg(8, 8), 1);
    off->startWithTarget(node);
    off->update(0.5f);
    off->setGridSize(ccg(2, 2));
    off->update(0.5f);  // the order is for 64 tiles: nothing is touched
    off->startWithTarget(node);
    EXPECT_EQ(off->tilesOrder().size(), 4u);
    // At t = 1 all 4 tiles are off, so the check does not depend on which order the seed gave.
    off->update(1);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) EXPECT_TRUE(isOff(off->tile(ccg(i, j))));
}

// The number of tiles off is t times the tile count, cut to a whole number, and those tiles are
// taken from the front of the order.
TEST_F(TileEffectTest, TurnOffTilesHidesTheFirstTilesOfItsOrder)
{
    RefPtr<CCNode> node = makeNode();
    // 10 tiles: at t = 0.25, 2.5 truncated = 2 tiles are off.
    RefPtr<CCTurnOffTiles> off = CCTurnOffTiles::actionWithSeed<CCTurnOffTiles>(11, ccg(2, 5), 1);
    off->startWithTarget(node);
    ASSERT_EQ(off->tilesCount(), 10);
    struct Case {
        float t;
        int offCount;
    };
    // 0.99 gives 9.9, cut to 9, so the last tile goes only at t = 1. The final case steps back
    // from 1 to 0.1 and needs nine tiles turned on again, so an update must restore tiles as well
    // as hide them.
    for (const Case& c : {Case{0, 0}, Case{0.25f, 2}, Case{0.5f, 5}, Case{0.99f, 9}, Case{1, 10}, Case{0.1f, 1}}) {
        SCOPED_TRACE(c.t);
        off->update(c.t);
        for (int k = 0; k < 10; ++k) {
            // The entry is a tile number, not a position. With 5 rows to a column, number 7 is
            // tile (1,2).
            const int number = off->tilesOrder()[static_cast<size_t>(k)];
            const ccGridSize tile = ccg(number / 5, number % 5);
            if (k < c.offCount) EXPECT_TRUE(isOff(off->tile(tile))) << "k " << k;
            else EXPECT_TRUE(sameQuad(off->tile(tile), off->originalTile(tile))) << "k " << k;
        }
    }

    // Made by size alone it seeds with 0: the order of an explicit seed 0.
    RefPtr<CCTurnOffTiles> bySize = CCTurnOffTiles::actionWithSize<CCTurnOffTiles>(ccg(6, 4), 1);
    RefPtr<CCTurnOffTiles> seedZero = CCTurnOffTiles::actionWithSeed<CCTurnOffTiles>(0, ccg(6, 4), 1);
    EXPECT_EQ(bySize->seed(), 0);
    bySize->startWithTarget(makeNode());
    // Moves the generator on between the two starts, so that equal orders must come from seeding
    // with 0 and not from a shared state.
    rand();
    seedZero->startWithTarget(makeNode());
    EXPECT_EQ(bySize->tilesOrder(), seedZero->tilesOrder());
    RefPtr<CCTurnOffTiles> copy = static_cast<CCTurnOffTiles*>(off->copy());
    EXPECT_EQ(copy->seed(), 11);
    EXPECT_TRUE(copy->tilesOrder().empty());
}

// The result is a scale: 0 turns a tile off, 1 or more leaves it whole, and values between shrink
// it. The wanted numbers are sixth powers of a ratio. For TR at 0.5, tile (1,1) gives (1 + 1) / (2
// + 2) = 0.5, and 0.5 to the sixth is 0.015625.
TEST_F(TileEffectTest, FadeOutTestFunctions)
{
    using Make = std::function<CCFadeOutTRTiles*()>;
    // Each call builds a new effect. The four makers share one signature because the other three
    // classes convert to CCFadeOutTRTiles.
    const Make tr = [] { return CCFadeOutTRTiles::actionWithSize<CCFadeOutTRTiles>(ccg(4, 4), 1); };
    const Make bl = [] { return CCFadeOutBLTiles::actionWithSize<CCFadeOutBLTiles>(ccg(4, 4), 1); };
    const Make up = [] { return CCFadeOutUpTiles::actionWithSize<CCFadeOutUpTiles>(ccg(4, 4), 1); };
    const Make down = [] { return CCFadeOutDownTiles::actionWithSize<CCFadeOutDownTiles>(ccg(4, 4), 1); };
    struct Case {
        const char* what;
        Make make;
        ccGridSize tile;
        float t;
        float want;
    };
    // TR and Up fade out from the low corner or row, BL and Down toward it. The ratio turns over
    // as well: BL at (1,1) half-way is 4 / 2 = 2, and 2 to the sixth is 64. The corner and row 0
    // would divide by zero there, and they are expected to stay at 1 to the end.
    const Case cases[] = {
        {"TR at 0: every tile on", tr, ccg(3, 3), 0, 1},
        {"TR at 0: even the corner", tr, ccg(0, 0), 0, 1},
        {"TR half-way: corner off", tr, ccg(0, 0), 0.5f, 0},
        {"TR half-way: (1,1) almost a point", tr, ccg(1, 1), 0.5f, 0.015625f},
        {"TR half-way: (2,2) on", tr, ccg(2, 2), 0.5f, 1},
        {"TR half-way: (3,3) on", tr, ccg(3, 3), 0.5f, 11.390625f},
        {"BL: corner on at 0.5", bl, ccg(0, 0), 0.5f, 1},
        {"BL: corner on at the end", bl, ccg(0, 0), 1, 1},
        {"BL half-way: (1,1)", bl, ccg(1, 1), 0.5f, 64},
        {"BL half-way: (2,2)", bl, ccg(2, 2), 0.5f, 1},
        {"BL at the end: (3,0) off", bl, ccg(3, 0), 1, 0},
        {"Up at 0", up, ccg(2, 3), 0, 1},
        {"Up half-way: row 0 off", up, ccg(3, 0), 0.5f, 0},
        {"Up half-way: row 1", up, ccg(0, 1), 0.5f, 0.015625f},
        {"Up half-way: row 2 on", up, ccg(0, 2), 0.5f, 1},
        {"Down: row 0 on at the end", down, ccg(1, 0), 1, 1},
        {"Down half-way: row 2", down, ccg(1, 2), 0.5f, 1},
        {"Down half-way: row 3", down, ccg(1, 3), 0.5f, std::pow(2.0f / 3.0f, 6.0f)},
        {"Down at the end: row 1 off", down, ccg(0, 1), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No target is needed: the function is asked before any start and depends on the grid
        // size, the tile and the time.
        RefPtr<CCFadeOutTRTiles> effect = c.make();
        // The tolerance grows with the wanted value, 6.4e-4 for 64, because float error does too.
        // It stays at 1e-5 for values up to 1, so a wanted 0 still has some room.
        EXPECT_NEAR(effect->testFunc(c.tile, c.t), c.want, 1e-5f * std::max(1.0f, c.want));
    }
}

// Applies the scale from the test functions to real corners, for a tile that is off, one that is
// whole and one in between.
TEST_F(TileEffectTest, FadeOutTilesShrinkTowardTheirCentres)
{
    RefPtr<CCNode> node = makeNode();
    // 4 x 4 on 320 x 480: cells of 80 x 120.
    RefPtr<CCFadeOutTRTiles> tr = CCFadeOutTRTiles::actionWithSize<CCFadeOutTRTiles>(ccg(4, 4), 1);
    tr->startWithTarget(node);
    tr->update(0.5f);
    EXPECT_TRUE(isOff(tr->tile(ccg(0, 0))));
    EXPECT_TRUE(sameQuad(tr->tile(ccg(2, 2)), tr->originalTile(ccg(2, 2))));
    // The share of the half cell by which each corner moves inward. It is 0.984375 here, so
    // corners move 39.375 of 40 pixels across and 59.0625 of 60 up or down.
    const float k = 1 - 0.015625f;
    ccQuad3 want = tr->originalTile(ccg(1, 1));
    want.bl.x += 40 * k, want.bl.y += 60 * k;
    want.br.x -= 40 * k, want.br.y += 60 * k;
    want.tl.x += 40 * k, want.tl.y -= 60 * k;
    want.tr.x -= 40 * k, want.tr.y -= 60 * k;
    EXPECT_TRUE(sameQuad(tr->tile(ccg(1, 1)), want));
    // Going back to t = 0 must bring back a tile that was off, so it has to be rebuilt from the
    // original corners.
    tr->update(0);
    EXPECT_TRUE(sameQuad(tr->tile(ccg(0, 0)), tr->originalTile(ccg(0, 0)))) << "turned on again";

    // Up shrinks only vertically.
    RefPtr<CCFadeOutUpTiles> up = CCFadeOutUpTiles::actionWithSize<CCFadeOutUpTiles>(ccg(4, 4), 1);
    up->startWithTarget(node);
    up->update(0.5f);
    ccQuad3 row1 = up->originalTile(ccg(3, 1));
    // Only y changes. The tile keeps its full width and closes to a thin strip along its middle.
    row1.bl.y += 60 * k, row1.br.y += 60 * k, row1.tl.y -= 60 * k, row1.tr.y -= 60 * k;
    EXPECT_TRUE(sameQuad(up->tile(ccg(3, 1)), row1));
    EXPECT_TRUE(isOff(up->tile(ccg(2, 0))));

    // Down keeps row 0 on to the end; a copy is of the receiver's class.
    RefPtr<CCFadeOutDownTiles> down = CCFadeOutDownTiles::actionWithSize<CCFadeOutDownTiles>(ccg(4, 4), 1);
    down->startWithTarget(node);
    down->update(1);
    EXPECT_TRUE(sameQuad(down->tile(ccg(2, 0)), down->originalTile(ccg(2, 0))));
    EXPECT_TRUE(isOff(down->tile(ccg(2, 3))));
    // The copy comes back as a plain CCAction, so only a dynamic_cast can tell whether the derived
    // class was kept.
    RefPtr<CCAction> copy = down->copy();
    EXPECT_NE(dynamic_cast<CCFadeOutDownTiles*>(copy.get()), nullptr);
    RefPtr<CCAction> blCopy = CCFadeOutBLTiles::actionWithSize<CCFadeOutBLTiles>(ccg(3, 3), 2)->copy();
    EXPECT_NE(dynamic_cast<CCFadeOutBLTiles*>(blCopy.get()), nullptr);
}

TEST_F(TileEffectTest, ShakingEffectsDrawBoundedOffsetsAndRefuseAnEmptyRange)
{
    // A range of zero or less yields a null pointer instead of an effect, with or without z, so
    // callers must test the result.
    EXPECT_EQ(CCShakyTiles3D::actionWithRange<CCShakyTiles3D>(0, false, ccg(2, 2), 1), nullptr);
    EXPECT_EQ(CCShakyTiles3D::actionWithRange<CCShakyTiles3D>(-4, true, ccg(2, 2), 1), nullptr);
    EXPECT_EQ(CCShatteredTiles3D::actionWithRange<CCShatteredTiles3D>(0, false, ccg(2, 2), 1), nullptr);
    EXPECT_EQ(CCShatteredTiles3D::actionWithRange<CCShatteredTiles3D>(-1, true, ccg(2, 2), 1), nullptr);

    RefPtr<CCNode> node = makeNode();
    RefPtr<CCShakyTiles3D> shaky = CCShakyTiles3D::actionWithRange<CCShakyTiles3D>(3, false, ccg(3, 3), 1);
    ASSERT_NE(shaky, nullptr);
    shaky->startWithTarget(node);
    // Seeded directly before the update, so that the same seed further down replays the same
    // draws.
    srand(21);
    shaky->update(0.1f);
    const ccQuad3 first = shaky->tile(ccg(1, 2));
    bool anyMoved = false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const ccQuad3 q = shaky->tile(ccg(i, j)), o = shaky->originalTile(ccg(i, j));
            const ccVertex3F got[] = {q.bl, q.br, q.tl, q.tr}, orig[] = {o.bl, o.br, o.tl, o.tr};
            for (int c = 0; c < 4; ++c) {
                const float dx = got[c].x - orig[c].x, dy = got[c].y - orig[c].y;
                // A range of 3 allows the six whole offsets from -3 to 2. The upper end is one
                // short of the range, so the bounds are not symmetric.
                EXPECT_GE(dx, -3);
                EXPECT_LE(dx, 2);
                EXPECT_GE(dy, -3);
                EXPECT_LE(dy, 2);
                EXPECT_EQ(dx, std::floor(dx));
                EXPECT_EQ(got[c].z, orig[c].z) << "no z without shakeZ";
                // A single corner may well draw an offset of 0, so movement is asked of the grid
                // as a whole and not of each tile.
                anyMoved = anyMoved || dx != 0 || dy != 0;
            }
        }
    EXPECT_TRUE(anyMoved);
    // The draws follow the generator: the same seed, the same corners.
    srand(21);
    // The time differs from the first update on purpose. Equal corners then show that offsets
    // depend on the draws alone and are added to the original tiles, not to the already shaken
    // ones.
    shaky->update(0.7f);
    EXPECT_TRUE(sameQuad(shaky->tile(ccg(1, 2)), first, 0));

    // Shattered: broken once, then left alone for the rest of the run.
    RefPtr<CCShatteredTiles3D> shattered = CCShatteredTiles3D::actionWithRange<CCShatteredTiles3D>(5, true, ccg(3, 3), 1);
    shattered->startWithTarget(node);
    shattered->update(0.1f);
    const ccQuad3 broken = shattered->tile(ccg(2, 2));
    EXPECT_FALSE(sameQuad(broken, shattered->originalTile(ccg(2, 2)), 0));
    // No seeding comes before this call. If the effect drew again, the corners would take new
    // values and the exact comparison would fail.
    shattered->update(0.9f);
    EXPECT_TRUE(sameQuad(shattered->tile(ccg(2, 2)), broken, 0));
    RefPtr<CCShatteredTiles3D> copy = static_cast<CCShatteredTiles3D*>(shattered->copy());
    copy->startWithTarget(node);
    copy->update(0.5f);
    // Whether the tiles are already broken is not carried over to the copy; otherwise its first
    // update would leave them in place.
    EXPECT_FALSE(sameQuad(copy->tile(ccg(2, 2)), copy->originalTile(ccg(2, 2)), 0)) << "a copy shatters afresh";
}

// Jumps add to the original z while waves replace it. The two can only be told apart on a mesh
// whose original z is not 0, which the first half prepares.
TEST_F(TileEffectTest, WavesSetZAndJumpsAddItInOppositePhase)
{
    RefPtr<CCNode> node = makeNode();
    // Lift the mesh first and keep it, so the original tiles have z.
    RefPtr<CCJumpTiles3D> lift = CCJumpTiles3D::actionWithJumps<CCJumpTiles3D>(1, 5, ccg(4, 4), 1);
    lift->startWithTarget(node);
    lift->update(0.25f);  // sin(pi / 2) = 1: even tiles +5, odd tiles -5
    // A tile is even when x + y is even, so (0,0) and (1,1) rise while (0,1) sinks. All corners of
    // a tile move together; a different one is sampled each time.
    EXPECT_NEAR(lift->tile(ccg(0, 0)).tr.z, 5, 1e-4);
    EXPECT_NEAR(lift->tile(ccg(0, 1)).bl.z, -5, 1e-4);
    EXPECT_NEAR(lift->tile(ccg(1, 1)).br.z, 5, 1e-4);
    lift->update(0);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(lift->tile(ccg(i, j)).tl.z, 0, 1e-5) << "flat up to float error";
    // Raises the tiles again after the flat check, as this is the shape the waves are to start
    // from.
    lift->update(0.25f);
    lift->setAmplitudeRate(0.5f);
    EXPECT_FLOAT_EQ(lift->amplitudeRate(), 0.5f);

    RefPtr<CCReuseGrid> reuse = CCReuseGrid::actionWithTimes<CCReuseGrid>(1);
    // Must run after the last lift and before the waves start. It makes the next effect take the
    // present mesh as its original tiles instead of a flat one.
    reuse->startWithTarget(node);
    RefPtr<CCWavesTiles3D> waves = CCWavesTiles3D::actionWithWaves<CCWavesTiles3D>(2, 10, ccg(4, 4), 1);
    waves->startWithTarget(node);
    // Stops here if the lifted mesh was not kept, because with an original z of 0 the checks below
    // could not tell setting from adding.
    ASSERT_NEAR(waves->originalTile(ccg(0, 0)).bl.z, 5, 1e-4);
    waves->update(0.3f);
    for (ccGridSize tile : {ccg(0, 0), ccg(0, 1), ccg(3, 2)}) {
        const ccQuad3 o = waves->originalTile(tile);
        // The phase is pi * t * waves * 2, plus 0.01 for each pixel of x + y at the bottom-left
        // corner. Tile (0,0) gets sin(1.2 pi) * 10, about -5.88; added to its original 5 it would
        // be -0.88.
        const float z = sinf(3.1415927f * 0.3f * 2 * 2 + (o.bl.x + o.bl.y) * 0.01f) * 10;
        const ccQuad3 q = waves->tile(tile);
        // One height is worked out per tile, so all four corners share it and the tile stays
        // level.
        for (float got : {q.bl.z, q.br.z, q.tl.z, q.tr.z}) EXPECT_NEAR(got, z, 1e-4) << "set, not added";
        EXPECT_EQ(q.br.x, o.br.x);
        EXPECT_EQ(q.tl.y, o.tl.y);
    }
}

// Neighbouring rows or columns move in opposite directions: even ones to the left or down, odd
// ones to the right or up.
TEST_F(TileEffectTest, SplitRowsAndColumnsSlideAWholeWindowApart)
{
    RefPtr<CCNode> node = makeNode();
    const CGSize win = director->winSizeInPixels();
    RefPtr<CCSplitRows> rows = CCSplitRows::actionWithRows<CCSplitRows>(3, 1);
    EXPECT_TRUE(rows->gridSize() == ccg(1, 3));
    rows->startWithTarget(node);
    rows->update(1);
    // At t = 1 the shift is the full window width, 320 pixels, which carries each row just out of
    // view.
    EXPECT_TRUE(sameQuad(rows->tile(ccg(0, 0)), moved(rows->originalTile(ccg(0, 0)), -win.width, 0)));
    EXPECT_TRUE(sameQuad(rows->tile(ccg(0, 1)), moved(rows->originalTile(ccg(0, 1)), win.width, 0)));
    EXPECT_TRUE(sameQuad(rows->tile(ccg(0, 2)), moved(rows->originalTile(ccg(0, 2)), -win.width, 0)));
    rows->update(0.25f);
    // A quarter of the way is 80 pixels from the original place, although the previous update had
    // already moved the row by 320.
    EXPECT_TRUE(sameQuad(rows->tile(ccg(0, 1)), moved(rows->originalTile(ccg(0, 1)), win.width / 4, 0)));

    RefPtr<CCSplitCols> cols = CCSplitCols::actionWithCols<CCSplitCols>(3, 1);
    EXPECT_TRUE(cols->gridSize() == ccg(3, 1));
    cols->startWithTarget(node);
    cols->update(1);
    // Columns slide by the window height, 480 pixels, not by their own width.
    EXPECT_TRUE(sameQuad(cols->tile(ccg(0, 0)), moved(cols->originalTile(ccg(0, 0)), 0, -win.height)));
    EXPECT_TRUE(sameQuad(cols->tile(ccg(1, 0)), moved(cols->originalTile(ccg(1, 0)), 0, win.height)));
    EXPECT_TRUE(sameQuad(cols->tile(ccg(2, 0)), moved(cols->originalTile(ccg(2, 0)), 0, -win.height)));
    RefPtr<CCAction> copy = cols->copy();
    auto* copied = dynamic_cast<CCSplitCols*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->gridSize() == ccg(3, 1));
}

// One size has no columns and the other no rows; either way the tile count is 0. Starting and
// updating must both get through without an order or any tile to work on.
TEST_F(TileEffectTest, AGridWithoutTilesIsLeftAlone)
{
    RefPtr<CCShuffleTiles> shuffle = CCShuffleTiles::actionWithSeed<CCShuffleTiles>(1, ccg(0, 4), 1);
    RefPtr<CCTurnOffTiles> off = CCTurnOffTiles::actionWithSeed<CCTurnOffTiles>(1, ccg(3, 0), 1);
    RefPtr<CCNode> node = makeNode();
    // The grid refuses a size without cells; the effects shuffle nothing.
    shuffle->startWithTarget(node);
    EXPECT_EQ(shuffle->tilesCount(), 0);
    shuffle->update(0.5f);
    off->startWithTarget(node);
    EXPECT_EQ(off->tilesCount(), 0);
    off->update(0.5f);
    EXPECT_TRUE(off->tilesOrder().empty());
}

} // namespace
