#pragma once

#include "CCActionGrid.h"
#include "CGGeometry.h"

#include <vector>

// The tile effects: grid actions on separate tiles that move, shrink, hide or
// lift whole tiles on every update. Tiles are visited column by column (i
// outer, j inner). Random numbers come from the process-wide rand(), seeded
// with srand() where an effect has a seed, so a seed repeats its pattern.

// What the shuffle keeps per tile: where it is now (in cells), its own cell
// and how many cells it travels.
struct ccTileMotion {
    CGPoint offset;
    CGPoint cell;
    ccGridSize delta;
};

// Every corner of every tile moved by its own whole-pixel random offset,
// anew each update.
class CCShakyTiles3D : public CCTiledGrid3DAction {
public:
    // nullptr / false for a range below 1 (the offsets are taken modulo 2 range).
    template <std::derived_from<CCShakyTiles3D> T>
    static T* actionWithRange(int range, bool shake, ccGridSize gridSize, float duration)
    {
        return made<T>([&](T* a) { return a->initWithRange(range, shake, gridSize, duration); });
    }
    bool initWithRange(int range, bool shakeZ, ccGridSize gridSize, float duration);

    void update(float t) override;
    CCShakyTiles3D* copyWithZone() const override;

protected:
    int randrange = 1;
    bool shakeZ = false;
};

// The tiles broken apart once, at the first update, and left so.
class CCShatteredTiles3D : public CCTiledGrid3DAction {
public:
    // nullptr / false for a range below 1.
    template <std::derived_from<CCShatteredTiles3D> T>
    static T* actionWithRange(int range, bool shatter, ccGridSize gridSize, float duration)
    {
        return made<T>([&](T* a) { return a->initWithRange(range, shatter, gridSize, duration); });
    }
    bool initWithRange(int range, bool shatterZ, ccGridSize gridSize, float duration);

    void update(float t) override;
    CCShatteredTiles3D* copyWithZone() const override;

protected:
    int randrange = 1;
    bool once = false;
    bool shatterZ = false;
};

// Every tile slides in a straight line to the place of another, drawn by a
// shuffle of the tile numbers at start.
class CCShuffleTiles : public CCTiledGrid3DAction {
public:
    // A seed of -1 leaves the generator as it is.
    template <std::derived_from<CCShuffleTiles> T>
    static T* actionWithSeed(int seed, ccGridSize gridSize, float duration)
    {
        return made<T>([&](T* a) { return a->initWithSeed(seed, gridSize, duration); });
    }
    bool initWithSeed(int seed, ccGridSize gridSize, float duration);

    // Shuffles anew on every start; the arrays of an earlier start are reused.
    void startWithTarget(Object* target) override;
    void update(float t) override;
    CCShuffleTiles* copyWithZone() const override;

    // In place: k from n down to 1, the element at k - 1 swapped with the one
    // at rand() mod k.
    virtual void shuffle(int* array, int count);
    // Cells from the tile to the place of the tile number it drew.
    ccGridSize getDelta(ccGridSize pos) const;
    // The tile at its displacement, truncated to whole pixels.
    void placeTile(ccGridSize pos, const ccTileMotion& tile);

    int seed() const { return seed_; }
    int tilesCount() const { return tilesCount_; }
    const std::vector<int>& tilesOrder() const { return tilesOrder_; }
    const std::vector<ccTileMotion>& tiles() const { return tiles_; }

protected:
    int seed_ = -1;
    int tilesCount_ = 0;
    std::vector<int> tilesOrder_;
    std::vector<ccTileMotion> tiles_;
};

// Tiles shrink to their centres and vanish from the bottom-left corner toward
// the top-right; the subclasses change the test (and the shrinking) only.
class CCFadeOutTRTiles : public CCTiledGrid3DAction {
public:

    void update(float t) override;
    CCFadeOutTRTiles* copyWithZone() const override;

    // 0: the tile is off; below 1: shrunk by that much; 1 or more (or not a
    // number): on.
    virtual float testFunc(ccGridSize pos, float time) const;
    void turnOnTile(ccGridSize pos);
    // All twelve coordinates 0.
    void turnOffTile(ccGridSize pos);
    virtual void transformTile(ccGridSize pos, float distance);

protected:
    // A new, uninitialised action of the receiver's class.
    virtual CCFadeOutTRTiles* makeEmpty() const { return new CCFadeOutTRTiles; }
};

// Tiles vanish from the top-right corner toward the bottom-left.
class CCFadeOutBLTiles : public CCFadeOutTRTiles {
public:
    float testFunc(ccGridSize pos, float time) const override;
    CCFadeOutBLTiles* copyWithZone() const override;

protected:
    CCFadeOutTRTiles* makeEmpty() const override { return new CCFadeOutBLTiles; }
};

// Rows vanish from the bottom upward, shrinking vertically only.
class CCFadeOutUpTiles : public CCFadeOutTRTiles {
public:
    float testFunc(ccGridSize pos, float time) const override;
    void transformTile(ccGridSize pos, float distance) override;
    CCFadeOutUpTiles* copyWithZone() const override;

protected:
    CCFadeOutTRTiles* makeEmpty() const override { return new CCFadeOutUpTiles; }
};

// Rows vanish from the top downward.
class CCFadeOutDownTiles : public CCFadeOutUpTiles {
public:
    float testFunc(ccGridSize pos, float time) const override;
    CCFadeOutDownTiles* copyWithZone() const override;

protected:
    CCFadeOutTRTiles* makeEmpty() const override { return new CCFadeOutDownTiles; }
};

// Tiles switched off one by one in a shuffled order: at progress t the first
// t x count tiles of the order are off.
class CCTurnOffTiles : public CCTiledGrid3DAction {
public:
    // Made by size alone the seed is 0: the same order every time.
    template <std::derived_from<CCTurnOffTiles> T>
    static T* actionWithSeed(int seed, ccGridSize gridSize, float duration)
    {
        return made<T>([&](T* a) { return a->initWithSeed(seed, gridSize, duration); });
    }
    bool initWithSeed(int seed, ccGridSize gridSize, float duration);

    // Shuffles anew on every start; the array of an earlier start is reused.
    void startWithTarget(Object* target) override;
    void update(float t) override;
    CCTurnOffTiles* copyWithZone() const override;

    virtual void shuffle(int* array, int count);
    void turnOnTile(ccGridSize pos);
    void turnOffTile(ccGridSize pos);

    int seed() const { return seed_; }
    int tilesCount() const { return tilesCount_; }
    const std::vector<int>& tilesOrder() const { return tilesOrder_; }

protected:
    int seed_ = 0;
    int tilesCount_ = 0;
    std::vector<int> tilesOrder_;
};

// Each tile lifted in z as a flat piece by a wave phased by its corner.
class CCWavesTiles3D : public CCAmplitudeEffect<CCTiledGrid3DAction> {
public:
    template <std::derived_from<CCWavesTiles3D> T>
    static T* actionWithWaves(int waves, float amplitude, ccGridSize gridSize, float duration)
    {
        return made<T>([&](T* a) { return a->initWithWaves(waves, amplitude, gridSize, duration); });
    }
    bool initWithWaves(int waves, float amplitude, ccGridSize gridSize, float duration);

    void update(float t) override;
    CCWavesTiles3D* copyWithZone() const override;

protected:
    int waves_ = 0;
};

// Tiles jumping in z, neighbours in opposite phase like a chessboard.
class CCJumpTiles3D : public CCAmplitudeEffect<CCTiledGrid3DAction> {
public:
    template <std::derived_from<CCJumpTiles3D> T>
    static T* actionWithJumps(int jumps, float amplitude, ccGridSize gridSize, float duration)
    {
        return made<T>([&](T* a) { return a->initWithJumps(jumps, amplitude, gridSize, duration); });
    }
    bool initWithJumps(int jumps, float amplitude, ccGridSize gridSize, float duration);

    void update(float t) override;
    CCJumpTiles3D* copyWithZone() const override;

protected:
    int jumps_ = 0;
};

// Rows sliding out sideways, even rows to the left, odd to the right, a whole
// window width at the end.
class CCSplitRows : public CCTiledGrid3DAction {
public:
    template <std::derived_from<CCSplitRows> T>
    static T* actionWithRows(int rows, float duration)
    {
        return made<T>([&](T* a) { return a->initWithRows(rows, duration); });
    }
    bool initWithRows(int rows, float duration);

    // Reads the window size in pixels.
    void startWithTarget(Object* target) override;
    void update(float t) override;
    CCSplitRows* copyWithZone() const override;

protected:
    int rows_ = 0;
    CGSize winSize_ = CGSizeZero;
};

// Columns sliding out, even columns down, odd up, a whole window height at
// the end.
class CCSplitCols : public CCTiledGrid3DAction {
public:
    template <std::derived_from<CCSplitCols> T>
    static T* actionWithCols(int cols, float duration)
    {
        return made<T>([&](T* a) { return a->initWithCols(cols, duration); });
    }
    bool initWithCols(int cols, float duration);

    void startWithTarget(Object* target) override;
    void update(float t) override;
    CCSplitCols* copyWithZone() const override;

protected:
    int cols_ = 0;
    CGSize winSize_ = CGSizeZero;
};
