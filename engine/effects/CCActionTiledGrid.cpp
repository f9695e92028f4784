/*
 * Animates a grid whose tiles move separately: shaking, shuffling, fading, turning off, waving,
 * jumping and splitting. The init methods store the parameters, startWithTarget prepares what is
 * fixed for one run (a shuffled order, the window size), and update(t) writes the quads. Positions
 * are computed from the original tiles, never from the last frame, so offsets do not pile up. The
 * two effects that use a tile order do nothing in update until startWithTarget has built it. The
 * random effects share the process-wide rand(), so seeding one influences the others.
 */
#include "CCActionTiledGrid.h"
#include "ccUtils.h"

#include "CCDirector.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

using cc::kPi;

// Calls fn(i, j) for every tile of the grid size, i outer.
template <typename Fn>
void eachTile(ccGridSize size, Fn fn)
{
    // Tiles come column by column, so tile (i, j) is call number i * size.y + j. The shuffle
    // effect relies on this order to match its records to tiles. A zero or negative size makes no
    // calls.
    for (int i = 0; i < size.x; ++i)
        for (int j = 0; j < size.y; ++j) fn(i, j);
}

// A whole number from -range to range - 1 from the process-wide generator.
float randomOffset(int range) { return static_cast<float>(rand() % (range * 2) - range); }

// The shaking of both shaking effects: x of the four corners, then y, then z.
ccQuad3 shaken(ccQuad3 q, int range, bool z)
{
    // The draws follow this corner order axis by axis, so a tile uses 8 values of rand(), or 12
    // with z. Reordering them would change the picture a given seed produces.
    ccVertex3F* corners[] = {&q.bl, &q.br, &q.tl, &q.tr};
    for (ccVertex3F* c : corners) c->x += randomOffset(range);
    for (ccVertex3F* c : corners) c->y += randomOffset(range);
    if (z)
        for (ccVertex3F* c : corners) c->z += randomOffset(range);
    return q;
}

// The number of tiles of a grid size; none for a size without cells.
int tileCountOf(ccGridSize size) { return size.x > 0 && size.y > 0 ? size.x * size.y : 0; }

// The shuffle of both shuffling effects.
void shuffleArray(int* array, int count)
{
    // Fisher-Yates from the back: slot k - 1 swaps with a random slot from 0 to k - 1 and is then
    // final. With a count of 0 the loop never runs, so the remainder never divides by zero.
    for (int k = count; k >= 1; --k) {
        const int r = rand() % k;
        std::swap(array[k - 1], array[r]);
    }
}

// Builds (or rebuilds in place) the identity order of `count` tiles and
// shuffles it.
void freshOrder(std::vector<int>& order, int count, int seed)
{
    // A seed of -1 leaves the generator as it stands; any other value reseeds it for the whole
    // process and makes the order repeatable. The order is still sorted on return, and the callers
    // pass it to their shuffle method next.
    if (seed != -1) srand(static_cast<unsigned>(seed));
    order.resize(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) order[static_cast<size_t>(k)] = k;
}

} // namespace

// ---------------------------------------------------------------- shaky tiles

bool CCShakyTiles3D::initWithRange(int range, bool shake, ccGridSize gridSize, float duration)
{
    // A range of 0 would make the random offset take a remainder by zero.
    if (range < 1) return false;
    if (!initWithSize(gridSize, duration)) return false;
    randrange = range;
    shakeZ = shake;
    return true;
}

void CCShakyTiles3D::update(float)
{
    eachTile(gridSize_, [&](int i, int j) {
        setTile(ccg(i, j), shaken(originalTile(ccg(i, j)), randrange, shakeZ));
    });
}

CCShakyTiles3D* CCShakyTiles3D::copyWithZone() const
{
    auto* copy = new CCShakyTiles3D;
    copy->initWithRange(randrange, shakeZ, gridSize_, duration_);
    return copy;
}

// ---------------------------------------------------------------- shattered tiles

bool CCShatteredTiles3D::initWithRange(int range, bool shatter, ccGridSize gridSize, float duration)
{
    if (range < 1) return false;
    if (!initWithSize(gridSize, duration)) return false;
    randrange = range;
    // Cleared here so that an action initialised again scatters its tiles again; update sets it
    // after the first pass and then leaves the mesh as it is.
    once = false;
    shatterZ = shatter;
    return true;
}

void CCShatteredTiles3D::update(float)
{
    if (once) return;
    eachTile(gridSize_, [&](int i, int j) {
        setTile(ccg(i, j), shaken(originalTile(ccg(i, j)), randrange, shatterZ));
    });
    once = true;
}

CCShatteredTiles3D* CCShatteredTiles3D::copyWithZone() const
{
    auto* copy = new CCShatteredTiles3D;
    copy->initWithRange(randrange, shatterZ, gridSize_, duration_);
    return copy;
}

// ---------------------------------------------------------------- shuffle

bool CCShuffleTiles::initWithSeed(int seed, ccGridSize gridSize, float duration)
{
    if (!initWithSize(gridSize, duration)) return false;
    seed_ = seed;
    return true;
}

void CCShuffleTiles::startWithTarget(Object* target)
{
    CCTiledGrid3DAction::startWithTarget(target);
    tilesCount_ = tileCountOf(gridSize_);
    freshOrder(tilesOrder_, tilesCount_, seed_);
    // Must come before the loop below, because getDelta reads each tile's destination from the
    // shuffled order.
    shuffle(tilesOrder_.data(), tilesCount_);

    tiles_.clear();
    tiles_.reserve(static_cast<size_t>(tilesCount_));
    if (tilesCount_ == 0) return;
    eachTile(gridSize_, [&](int i, int j) {
        ccTileMotion motion;
        motion.cell = CGPointMake(static_cast<float>(i), static_cast<float>(j));
        motion.offset = motion.cell;
        motion.delta = getDelta(ccg(i, j));
        tiles_.push_back(motion);
    });
}

void CCShuffleTiles::shuffle(int* array, int count) { shuffleArray(array, count); }

ccGridSize CCShuffleTiles::getDelta(ccGridSize pos) const
{
    // The order's entry k at this index is the tile's destination, numbered the same way. In a 4
    // by 3 grid, tile (1, 2) has index 5; if the entry there is 7, the destination is column 7 / 3
    // = 2, row 7 % 3 = 1, and the delta is (1, -1). The check below keeps out an index past the
    // order and a zero divisor.
    const size_t index = static_cast<size_t>(pos.x * gridSize_.y + pos.y);
    if (gridSize_.y <= 0 || index >= tilesOrder_.size()) return ccg(0, 0);
    const int k = tilesOrder_[index];
    const float x = static_cast<float>(k / gridSize_.y) - static_cast<float>(pos.x);
    const float y = static_cast<float>(k % gridSize_.y) - static_cast<float>(pos.y);
    return ccg(static_cast<int>(x), static_cast<int>(y));
}

void CCShuffleTiles::placeTile(ccGridSize pos, const ccTileMotion& tile)
{
    ccQuad3 coords = originalTile(pos);
    CCGridBase* grid = targetGrid();
    // Offsets are in cells, and the step scales them to mesh units. An offset of 1.5 with a step
    // of 21 moves the tile by 31, and -1.5 by -31. Without a grid the step is zero and nothing
    // moves.
    const CGPoint step = grid ? grid->step() : CGPointZero;
    // Whole pixels, truncated toward zero.
    const float dx = std::trunc(tile.offset.x * step.x);
    const float dy = std::trunc(tile.offset.y * step.y);
    for (ccVertex3F* c : {&coords.bl, &coords.br, &coords.tl, &coords.tr}) {
        c->x += dx;
        c->y += dy;
    }
    setTile(pos, coords);
}

void CCShuffleTiles::update(float t)
{
    // The records were laid out for the grid size at start.
    if (tiles_.empty() || tiles_.size() != static_cast<size_t>(tileCountOf(gridSize_))) return;
    // Walks the records in the order startWithTarget appended them, which holds only while both
    // use eachTile.
    size_t n = 0;
    eachTile(gridSize_, [&](int i, int j) {
        ccTileMotion& motion = tiles_[n++];
        // A delta of (1, -1) gives (0.5, -0.5) at t = 0.5; at t = 1 the tile has covered the whole
        // way to its destination cell.
        motion.offset = CGPointMake(static_cast<float>(motion.delta.x) * t, static_cast<float>(motion.delta.y) * t);
        placeTile(ccg(i, j), motion);
    });
}

CCShuffleTiles* CCShuffleTiles::copyWithZone() const
{
    auto* copy = new CCShuffleTiles;
    copy->initWithSeed(seed_, gridSize_, duration_);
    return copy;
}

// ---------------------------------------------------------------- fade-out family

float CCFadeOutTRTiles::testFunc(ccGridSize pos, float time) const
{
    // The result is the share of the tile still shown: 0 or less than 1 fades it, 1 or more leaves
    // it whole. In an 8 by 8 grid at time 0.5, n is 8, so tile (2, 2) gets (4 / 8)^6, about 0.016,
    // and tile (4, 4) gets 1. At time 0 n is 0, and the early return keeps every tile on.
    const float n = static_cast<float>(gridSize_.x) * time + static_cast<float>(gridSize_.y) * time;
    if (n == 0) return 1.0f;
    return powf(static_cast<float>(pos.x + pos.y) / n, 6);
}

void CCFadeOutTRTiles::turnOnTile(ccGridSize pos) { setTile(pos, originalTile(pos)); }

// All corners fall on one point, so the tile covers no area.
void CCFadeOutTRTiles::turnOffTile(ccGridSize pos) { setTile(pos, ccQuad3{}); }

void CCFadeOutTRTiles::transformTile(ccGridSize pos, float distance)
{
    ccQuad3 coords = originalTile(pos);
    CCGridBase* grid = targetGrid();
    const CGPoint step = grid ? grid->step() : CGPointZero;
    // Each edge moves inward by this much, shrinking the tile about its centre. With a step of 20
    // and a distance of 0.5 the inset is 5 per side, leaving 10 by 10; a distance of 1 changes
    // nothing.
    const float hx = step.x / 2.0f * (1.0f - distance);
    const float hy = step.y / 2.0f * (1.0f - distance);
    coords.bl.x += hx;
    coords.bl.y += hy;
    coords.br.x -= hx;
    coords.br.y += hy;
    coords.tl.x += hx;
    coords.tl.y -= hy;
    coords.tr.x -= hx;
    coords.tr.y -= hy;
    setTile(pos, coords);
}

void CCFadeOutTRTiles::update(float t)
{
    eachTile(gridSize_, [&](int i, int j) {
        const float distance = testFunc(ccg(i, j), t);
        // The fade variants share this loop and differ in testFunc, which sets the direction, and
        // for the upward one also in transformTile.
        if (distance == 0) turnOffTile(ccg(i, j));
        else if (distance < 1) transformTile(ccg(i, j), distance);
        else turnOnTile(ccg(i, j));
    });
}

CCFadeOutTRTiles* CCFadeOutTRTiles::copyWithZone() const
{
    // The derived copy methods static_cast this result to their own type, so makeEmpty has to
    // return an object of the class being copied.
    CCFadeOutTRTiles* copy = makeEmpty();
    copy->initWithSize(gridSize_, duration_);
    return copy;
}

float CCFadeOutBLTiles::testFunc(ccGridSize pos, float time) const
{
    // Tile (0, 0) would divide by zero, so it stays on throughout. The others fade from the far
    // corner inward: in an 8 by 8 grid at time 0.75, n is 4 and tile (4, 4) gets (4 / 8)^6. At
    // time 1 n is 0 and they are all off.
    const int sum = pos.x + pos.y;
    if (sum == 0) return 1.0f;
    const float n = static_cast<float>(gridSize_.x) * (1.0f - time) + static_cast<float>(gridSize_.y) * (1.0f - time);
    return powf(n / static_cast<float>(sum), 6);
}

CCFadeOutBLTiles* CCFadeOutBLTiles::copyWithZone() const
{
    return static_cast<CCFadeOutBLTiles*>(CCFadeOutTRTiles::copyWithZone());
}

float CCFadeOutUpTiles::testFunc(ccGridSize pos, float time) const
{
    // Only the row counts, so whole rows fade together from row 0 upward. With 10 rows at time
    // 0.5, n is 5: row 4 gets 0.8^6, about 0.26, and rows from 5 on stay whole.
    const float n = static_cast<float>(gridSize_.y) * time;
    if (n == 0) return 1.0f;
    return powf(static_cast<float>(pos.y) / n, 6);
}

void CCFadeOutUpTiles::transformTile(ccGridSize pos, float distance)
{
    ccQuad3 coords = originalTile(pos);
    CCGridBase* grid = targetGrid();
    const CGPoint step = grid ? grid->step() : CGPointZero;
    // Only the height shrinks, so a row closes like a slat toward its middle line at full width.
    const float hy = step.y / 2.0f * (1.0f - distance);
    coords.bl.y += hy;
    coords.br.y += hy;
    coords.tl.y -= hy;
    coords.tr.y -= hy;
    setTile(pos, coords);
}

CCFadeOutUpTiles* CCFadeOutUpTiles::copyWithZone() const
{
    return static_cast<CCFadeOutUpTiles*>(CCFadeOutTRTiles::copyWithZone());
}

float CCFadeOutDownTiles::testFunc(ccGridSize pos, float time) const
{
    // Row 0 stays on and avoids a division by zero; the rows above it fade from the highest down.
    if (pos.y == 0) return 1.0f;
    return powf(static_cast<float>(gridSize_.y) * (1.0f - time) / static_cast<float>(pos.y), 6);
}

CCFadeOutDownTiles* CCFadeOutDownTiles::copyWithZone() const
{
    return static_cast<CCFadeOutDownTiles*>(CCFadeOutTRTiles::copyWithZone());
}

// ---------------------------------------------------------------- turn off tiles

bool CCTurnOffTiles::initWithSeed(int seed, ccGridSize gridSize, float duration)
{
    if (!initWithSize(gridSize, duration)) return false;
    seed_ = seed;
    return true;
}

void CCTurnOffTiles::startWithTarget(Object* target)
{
    CCTiledGrid3DAction::startWithTarget(target);
    tilesCount_ = tileCountOf(gridSize_);
    freshOrder(tilesOrder_, tilesCount_, seed_);
    shuffle(tilesOrder_.data(), tilesCount_);
}

void CCTurnOffTiles::shuffle(int* array, int count) { shuffleArray(array, count); }

void CCTurnOffTiles::turnOnTile(ccGridSize pos) { setTile(pos, originalTile(pos)); }

void CCTurnOffTiles::turnOffTile(ccGridSize pos) { setTile(pos, ccQuad3{}); }

void CCTurnOffTiles::update(float t)
{
    // Stops when the grid size no longer fits the order built at start. A count of at least 1 also
    // means gridSize_.y is positive, so the divisions below are valid.
    if (tilesCount_ < 1 || tilesCount_ != tileCountOf(gridSize_)) return;
    // Truncated, so 12 tiles at t = 0.3 give 3 turned off. Every tile is written each time, so a t
    // that runs backward turns tiles on again.
    const int l = static_cast<int>(t * static_cast<float>(tilesCount_));
    for (int k = 0; k < tilesCount_; ++k) {
        const int number = tilesOrder_[static_cast<size_t>(k)];
        const ccGridSize tile = ccg(number / gridSize_.y, number % gridSize_.y);
        if (k < l) turnOffTile(tile);
        else turnOnTile(tile);
    }
}

CCTurnOffTiles* CCTurnOffTiles::copyWithZone() const
{
    auto* copy = new CCTurnOffTiles;
    copy->initWithSeed(seed_, gridSize_, duration_);
    return copy;
}

// ---------------------------------------------------------------- waves tiles

bool CCWavesTiles3D::initWithWaves(int waves, float amplitude, ccGridSize gridSize, float duration)
{
    if (!initWithSize(gridSize, duration)) return false;
    waves_ = waves;
    initAmplitude(amplitude);
    return true;
}

void CCWavesTiles3D::update(float t)
{
    // Each wave is one full turn over the duration: 2 waves at t = 0.25 give a phase of pi.
    const float phase = kPi * t * static_cast<float>(waves_) * 2;
    eachTile(gridSize_, [&](int i, int j) {
        ccQuad3 coords = originalTile(ccg(i, j));
        // One height, taken from the bottom left corner, serves all four corners, so the tile
        // stays flat. Tiles whose x + y differ by 100 are one radian apart, which makes the wave
        // travel across the grid.
        const float z = sinf(phase + (coords.bl.x + coords.bl.y) * 0.01f) * amplitude_ * amplitudeRate_;
        coords.bl.z = z;
        coords.br.z = z;
        coords.tl.z = z;
        coords.tr.z = z;
        setTile(ccg(i, j), coords);
    });
}

CCWavesTiles3D* CCWavesTiles3D::copyWithZone() const
{
    auto* copy = new CCWavesTiles3D;
    copy->initWithWaves(waves_, amplitude_, gridSize_, duration_);
    return copy;
}

// ---------------------------------------------------------------- jump tiles

bool CCJumpTiles3D::initWithJumps(int jumps, float amplitude, ccGridSize gridSize, float duration)
{
    if (!initWithSize(gridSize, duration)) return false;
    jumps_ = jumps;
    initAmplitude(amplitude);
    return true;
}

void CCJumpTiles3D::update(float t)
{
    const float turns = t * static_cast<float>(jumps_) * 2;
    const float sinz = sinf(kPi * turns) * amplitude_ * amplitudeRate_;
    // Half a turn ahead of sinz, hence its opposite: tiles with an even i + j rise while their
    // neighbours sink, like a chequerboard. With one jump at t = 0.25, turns is 0.5 and the two
    // groups are at plus and minus the full height.
    const float sinz2 = sinf(kPi * (turns + 1)) * amplitude_ * amplitudeRate_;
    eachTile(gridSize_, [&](int i, int j) {
        ccQuad3 coords = originalTile(ccg(i, j));
        const float lift = (i + j) % 2 == 0 ? sinz : sinz2;
        coords.bl.z += lift;
        coords.br.z += lift;
        coords.tl.z += lift;
        coords.tr.z += lift;
        setTile(ccg(i, j), coords);
    });
}

CCJumpTiles3D* CCJumpTiles3D::copyWithZone() const
{
    auto* copy = new CCJumpTiles3D;
    copy->initWithJumps(jumps_, amplitude_, gridSize_, duration_);
    return copy;
}

// ---------------------------------------------------------------- split rows and columns

bool CCSplitRows::initWithRows(int rows, float duration)
{
    rows_ = rows;
    // One column, so each tile is a strip across the whole grid width.
    return initWithSize(ccg(1, rows), duration);
}

void CCSplitRows::startWithTarget(Object* target)
{
    CCTiledGrid3DAction::startWithTarget(target);
    // Read once per run; a window size changed later takes effect at the next start.
    winSize_ = CCDirector::sharedDirector()->winSizeInPixels();
}

void CCSplitRows::update(float t)
{
    for (int j = 0; j < gridSize_.y; ++j) {
        ccQuad3 coords = originalTile(ccg(0, j));
        // Even rows go toward negative x, odd ones toward positive x. With a width of 480, t = 0.5
        // puts row 0 at -240 and row 1 at +240 from their original places.
        const float direction = j % 2 == 0 ? -1.0f : 1.0f;
        const float dx = direction * winSize_.width * t;
        coords.bl.x += dx;
        coords.br.x += dx;
        coords.tl.x += dx;
        coords.tr.x += dx;
        setTile(ccg(0, j), coords);
    }
}

CCSplitRows* CCSplitRows::copyWithZone() const
{
    auto* copy = new CCSplitRows;
    copy->initWithRows(rows_, duration_);
    return copy;
}

bool CCSplitCols::initWithCols(int cols, float duration)
{
    cols_ = cols;
    return initWithSize(ccg(cols, 1), duration);
}

void CCSplitCols::startWithTarget(Object* target)
{
    CCTiledGrid3DAction::startWithTarget(target);
    winSize_ = CCDirector::sharedDirector()->winSizeInPixels();
}

void CCSplitCols::update(float t)
{
    for (int i = 0; i < gridSize_.x; ++i) {
        ccQuad3 coords = originalTile(ccg(i, 0));
        // As for the rows, but along y: even columns move toward negative y and odd ones toward
        // positive y, by the full window height at t = 1.
        const float direction = i % 2 == 0 ? -1.0f : 1.0f;
        const float dy = direction * winSize_.height * t;
        coords.bl.y += dy;
        coords.br.y += dy;
        coords.tl.y += dy;
        coords.tr.y += dy;
        setTile(ccg(i, 0), coords);
    }
}

CCSplitCols* CCSplitCols::copyWithZone() const
{
    auto* copy = new CCSplitCols;
    copy->initWithCols(cols_, duration_);
    return copy;
}
