#pragma once

#include "CCActionInstant.h"
#include "CCActionInterval.h"
#include "CCGrid3D.h"
#include "CCTiledGrid3D.h"
#include "RefPtr.h"

class CCNode;

// An interval action that gives its target node a grid when it starts (or
// continues on the node's present one when that is marked for reuse) and
// moves the grid's vertices on every update.
class CCGridAction : public CCActionInterval {
public:
    CCGridAction() = default;

    template <std::derived_from<CCGridAction> T>
    static T* actionWithSize(ccGridSize gridSize, float duration)
    {
        return made<T>([&](T* a) { return a->initWithSize(gridSize, duration); });
    }
    virtual bool initWithSize(ccGridSize gridSize, float duration);

    // A node whose grid is marked for reuse but is inactive, of another size
    // or of another kind throws EngineException("GridBase", "Cannot reuse
    // grid") and keeps its grid.
    void startWithTarget(Object* target) override;
    CCFiniteTimeAction* reverse() const override;
    CCGridAction* copyWithZone() const override;

    // A new window-sized grid of the action's kind and size, held by the
    // release pool; here the abstract one throws EngineException("GridBase", ...).
    virtual CCGridBase* grid();

    ccGridSize gridSize() const { return gridSize_; }
    void setGridSize(ccGridSize gridSize) { gridSize_ = gridSize; }

protected:
    // Whether the node's present grid is of this action's kind.
    virtual bool isGridOfKind(CCGridBase* grid) const;
    // The target's grid, asked anew on every call (a node may answer it from
    // a field of its own).
    CCGridBase* targetGrid() const;

    ccGridSize gridSize_;
};

// Grid actions on a continuous mesh.
class CCGrid3DAction : public CCGridAction {
public:
    CCGrid3DAction() = default;

    CCGridBase* grid() override;
    CCGrid3DAction* copyWithZone() const override;

    // The target's mesh. With no grid of this kind the readers give
    // (0, 0, 0) and the writer does nothing; positions outside the node's
    // actual mesh likewise.
    ccVertex3F vertex(ccGridSize pos) const;
    ccVertex3F originalVertex(ccGridSize pos) const;
    void setVertex(ccGridSize pos, const ccVertex3F& vertex);

protected:
    bool isGridOfKind(CCGridBase* grid) const override;
    CCGrid3D* mesh() const;
};

// Grid actions on separate tiles.
class CCTiledGrid3DAction : public CCGridAction {
public:
    CCTiledGrid3DAction() = default;

    CCGridBase* grid() override;
    CCTiledGrid3DAction* copyWithZone() const override;

    // The target's tiles; twelve zeros and no write without a tiled grid or
    // outside it.
    ccQuad3 tile(ccGridSize pos) const;
    ccQuad3 originalTile(ccGridSize pos) const;
    void setTile(ccGridSize pos, const ccQuad3& coords);

protected:
    bool isGridOfKind(CCGridBase* grid) const override;
    CCTiledGrid3D* mesh() const;
};

// A grid effect of kind Base (continuous or tiled) whose displacement is its
// amplitude times a rate: 1 on its own, set on every update by the amplitude
// wrappers below.
template <typename Base>
class CCAmplitudeEffect : public Base {
public:
    float amplitude() const { return amplitude_; }
    void setAmplitude(float amplitude) { amplitude_ = amplitude; }
    float amplitudeRate() const { return amplitudeRate_; }
    void setAmplitudeRate(float amplitudeRate) override { amplitudeRate_ = amplitudeRate; }

protected:
    // For the initialisers: the amplitude given, the rate back at 1.
    void initAmplitude(float amplitude)
    {
        amplitude_ = amplitude;
        amplitudeRate_ = 1.0f;
    }

    float amplitude_ = 0;
    float amplitudeRate_ = 1.0f;
};

// Drives an inner effect's amplitude rate over time: the rate is set first,
// then the inner action is updated with the same t. The inner action is
// started with the wrapper and updated only through it.
class CCAmplitudeAction : public CCActionInterval {
public:
    template <std::derived_from<CCAmplitudeAction> T>
    static T* actionWithAction(CCActionInterval* action, float duration)
    {
        return made<T>([&](T* a) { a->initWithAction(action, duration); });
    }
    bool initWithAction(CCActionInterval* action, float duration);

    void startWithTarget(Object* target) override;
    void update(float t) override;

    float rate() const { return rate_; }
    void setRate(float rate) { rate_ = rate; }
    CCActionInterval* other() const { return other_; }

protected:
    // The amplitude rate at t, before the exponent.
    virtual float curve(float t) const = 0;
    // A wrapper of the same class around `action`.
    virtual CCAmplitudeAction* make() const = 0;
    CCFiniteTimeAction* reverseWrapper() const;
    CCAmplitudeAction* copyWrapper() const;

    float rate_ = 1.0f;
    RefPtr<CCActionInterval> other_;
};

// Rate rises from 0 to 1 at the middle and falls back to 0.
class CCAccelDeccelAmplitude : public CCAmplitudeAction {
public:
    CCFiniteTimeAction* reverse() const override { return reverseWrapper(); }
    CCAccelDeccelAmplitude* copyWithZone() const override;

protected:
    float curve(float t) const override;
    CCAmplitudeAction* make() const override { return new CCAccelDeccelAmplitude; }
};

// Rate rises from 0 to 1.
class CCAccelAmplitude : public CCAmplitudeAction {
public:
    CCFiniteTimeAction* reverse() const override { return reverseWrapper(); }
    CCAccelAmplitude* copyWithZone() const override;

protected:
    float curve(float t) const override { return t; }
    CCAmplitudeAction* make() const override { return new CCAccelAmplitude; }
};

// Rate falls from 1 to 0.
class CCDeccelAmplitude : public CCAmplitudeAction {
public:
    CCFiniteTimeAction* reverse() const override { return reverseWrapper(); }
    CCDeccelAmplitude* copyWithZone() const override;

protected:
    float curve(float t) const override { return 1 - t; }
    CCAmplitudeAction* make() const override { return new CCDeccelAmplitude; }
};

// Switches the target's active grid off (the director's projection comes back).
class CCStopGrid : public CCActionInstant {
public:
    void startWithTarget(Object* target) override;
    CCStopGrid* copyWithZone() const override { return new CCStopGrid; }
};

// Lets the next `times` grid actions on the target continue from its present
// mesh instead of a fresh grid.
class CCReuseGrid : public CCActionInstant {
public:
    template <std::derived_from<CCReuseGrid> T>
    static T* actionWithTimes(int times) { return made<T>([&](T* a) { a->initWithTimes(times); }); }
    bool initWithTimes(int times);
    void startWithTarget(Object* target) override;
    CCReuseGrid* copyWithZone() const override;

    int times() const { return t; }

protected:
    int t = 0;
};
