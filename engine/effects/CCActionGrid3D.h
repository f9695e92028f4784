#pragma once

#include "CCActionGrid.h"
#include "CGGeometry.h"

// The 3-D grid effects: each update recomputes the mesh from the grid's
// original vertices, so the mesh at progress t depends only on t (the lens
// recomputes only after its position changes; the shaky effect draws fresh
// random offsets every frame). Arithmetic is single precision throughout.

// Waves running diagonally across the mesh, moving vertices along z.
class CCWaves3D : public CCAmplitudeEffect<CCGrid3DAction> {
public:
    template <std::derived_from<CCWaves3D> T>
    static T* actionWithWaves(int waves, float amplitude, ccGridSize gridSize, float duration)
    {
        return made<T>([&](T* a) { return a->initWithWaves(waves, amplitude, gridSize, duration); });
    }
    bool initWithWaves(int waves, float amplitude, ccGridSize gridSize, float duration);

    void update(float t) override;
    CCWaves3D* copyWithZone() const override;

protected:
    int waves_ = 0;
};

// Flips a 1 by 1 mesh about its vertical middle.
class CCFlipX3D : public CCGrid3DAction {
public:
    template <std::derived_from<CCFlipX3D> T>
    static T* actionWithDuration(float duration)
    {
        return made<T>([&](T* a) { return a->initWithDuration(duration); });
    }
    bool initWithDuration(float duration);
    // Any size but 1 by 1 throws EngineException("FlipX3D", "Grid size must be (1,1)").
    bool initWithSize(ccGridSize gridSize, float duration) override;

    void update(float t) override;
    CCFlipX3D* copyWithZone() const override;

protected:
    // Both flips: the half of the 1 by 1 mesh beyond its middle swings over
    // the other along the coordinate `across` (x or y); FlipY3D's corners are
    // FlipX3D's with i and j swapped (`transposed`).
    void flip(float t, float ccVertex3F::*across, bool transposed);
};

// Flips a 1 by 1 mesh about its horizontal middle.
class CCFlipY3D : public CCFlipX3D {
public:

    void update(float t) override;
    CCFlipY3D* copyWithZone() const override;
};

// A lens bulging the mesh toward the viewer inside a radius (pixels) about a
// centre (points). Recomputes only in the first update after the centre moved.
class CCLens3D : public CCGrid3DAction {
public:
    template <std::derived_from<CCLens3D> T>
    static T* actionWithPosition(CGPoint position, float radius, ccGridSize gridSize, float duration)
    {
        return made<T>([&](T* a) { return a->initWithPosition(position, radius, gridSize, duration); });
    }
    bool initWithPosition(CGPoint position, float radius, ccGridSize gridSize, float duration);

    void update(float t) override;
    CCLens3D* copyWithZone() const override;

    CGPoint position() const { return position_; }
    void setPosition(CGPoint position);
    float lensEffect() const { return lensEffect_; }
    void setLensEffect(float lensEffect) { lensEffect_ = lensEffect; }

protected:
    CGPoint position_ = CGPointZero;
    CGPoint positionInPixels_ = CGPointZero;
    float radius_ = 0;
    float lensEffect_ = 0.7f;
    bool dirty_ = false;
};

// Circular waves about a centre, fading toward the rim of a radius.
class CCRipple3D : public CCAmplitudeEffect<CCGrid3DAction> {
public:
    template <std::derived_from<CCRipple3D> T>
    static T* actionWithPosition(CGPoint position, float radius, int waves, float amplitude, ccGridSize gridSize,
                                 float duration)
    {
        return made<T>(
            [&](T* a) { return a->initWithPosition(position, radius, waves, amplitude, gridSize, duration); });
    }
    bool initWithPosition(CGPoint position, float radius, int waves, float amplitude, ccGridSize gridSize,
                          float duration);

    void update(float t) override;
    CCRipple3D* copyWithZone() const override;

    CGPoint position() const { return position_; }
    void setPosition(CGPoint position);

protected:
    CGPoint position_ = CGPointZero;
    CGPoint positionInPixels_ = CGPointZero;
    float radius_ = 0;
    int waves_ = 0;
};

// Random whole-pixel offsets from -range to range - 1 on every vertex, new
// each frame, from the process-wide rand().
class CCShaky3D : public CCGrid3DAction {
public:
    // nullptr / false for a range below 1.
    template <std::derived_from<CCShaky3D> T>
    static T* actionWithRange(int range, bool shakeZ, ccGridSize gridSize, float duration)
    {
        return made<T>([&](T* a) { return a->initWithRange(range, shakeZ, gridSize, duration); });
    }
    bool initWithRange(int range, bool shakeZ, ccGridSize gridSize, float duration);

    void update(float t) override;
    CCShaky3D* copyWithZone() const override;

protected:
    int randrange = 1;
    bool shakeZ = false;
};

// Inner vertices swaying in x and y; the border stays.
class CCLiquid : public CCAmplitudeEffect<CCGrid3DAction> {
public:
    template <std::derived_from<CCLiquid> T>
    static T* actionWithWaves(int waves, float amplitude, ccGridSize gridSize, float duration)
    {
        return made<T>([&](T* a) { return a->initWithWaves(waves, amplitude, gridSize, duration); });
    }
    bool initWithWaves(int waves, float amplitude, ccGridSize gridSize, float duration);

    void update(float t) override;
    CCLiquid* copyWithZone() const override;

protected:
    int waves_ = 0;
};

// Waves across (vertical: x moves with y) and along (horizontal: y moves with x).
class CCWaves : public CCAmplitudeEffect<CCGrid3DAction> {
public:
    template <std::derived_from<CCWaves> T>
    static T* actionWithWaves(int waves, float amplitude, bool horizontal, bool vertical, ccGridSize gridSize,
                              float duration)
    {
        return made<T>(
            [&](T* a) { return a->initWithWaves(waves, amplitude, horizontal, vertical, gridSize, duration); });
    }
    bool initWithWaves(int waves, float amplitude, bool horizontal, bool vertical, ccGridSize gridSize,
                       float duration);

    void update(float t) override;
    CCWaves* copyWithZone() const override;

protected:
    int waves_ = 0;
    bool vertical_ = false;
    bool horizontal_ = false;
};

// Turns each vertex about a centre by an angle growing with its distance in
// cells from the grid's middle.
class CCTwirl : public CCAmplitudeEffect<CCGrid3DAction> {
public:
    template <std::derived_from<CCTwirl> T>
    static T* actionWithPosition(CGPoint position, int twirls, float amplitude, ccGridSize gridSize, float duration)
    {
        return made<T>([&](T* a) { return a->initWithPosition(position, twirls, amplitude, gridSize, duration); });
    }
    bool initWithPosition(CGPoint position, int twirls, float amplitude, ccGridSize gridSize, float duration);

    void update(float t) override;
    CCTwirl* copyWithZone() const override;

    CGPoint position() const { return position_; }
    void setPosition(CGPoint position);

protected:
    CGPoint position_ = CGPointZero;
    CGPoint positionInPixels_ = CGPointZero;
    int twirls_ = 0;
};

// Curls the mesh like a page turned about a cone.
class CCPageTurn3D : public CCGrid3DAction {
public:

    void update(float t) override;
    CCPageTurn3D* copyWithZone() const override;
};
