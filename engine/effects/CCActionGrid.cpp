/*
 * Connects timed actions to the grid of a node. Starting a grid action either continues on the
 * node's present grid or gives the node a new one; subclasses choose the kind through grid() and
 * isGridOfKind(), then reach vertices or tiles through mesh(). The amplitude wrappers drive
 * another action and scale its strength over time. CCReuseGrid and CCStopGrid run between effects,
 * to mark the present grid for continuation or to switch it off.
 */
#include "CCActionGrid.h"

#include "CCNode.h"
#include "EngineException.h"

#include <cmath>

namespace {

CCGridBase* gridOf(Object* target)
{
    auto* node = dynamic_cast<CCNode*>(target);
    return node ? node->grid() : nullptr;
}

// The action is returned as created, not handed to the release pool, so the caller of copyWithZone
// owns it.
template <typename T>
T* initialised(T* action, ccGridSize gridSize, float duration)
{
    action->initWithSize(gridSize, duration);
    return action;
}

} // namespace

// ---------------------------------------------------------------- grid action

bool CCGridAction::initWithSize(ccGridSize gridSize, float duration)
{
    if (!initWithDuration(duration)) return false;
    gridSize_ = gridSize;
    return true;
}

void CCGridAction::startWithTarget(Object* target)
{
    CCActionInterval::startWithTarget(target);
    auto* node = dynamic_cast<CCNode*>(target);
    if (!node) return;

    // Made before the reuse test, so the abstract grid() throws here even when the node's grid is
    // marked for reuse.
    RefPtr<CCGridBase> newGrid = grid();
    CCGridBase* present = node->grid();
    if (present && present->reuseGrid() > 0) {
        // All three must hold: the effect writes by grid position and through a cast to its own
        // kind, so another size or kind could not carry on from the present mesh.
        if (present->active() && present->gridSize() == gridSize_ && isGridOfKind(present)) {
            present->reuse();
            return;
        }
        throw EngineException("GridBase", "Cannot reuse grid");
    }
    // The old grid is switched off while the node still holds it, before the replacement below.
    if (present && present->active()) present->setActive(false);
    node->setGrid(newGrid);
    // The grid is asked back from the node rather than taken from newGrid, because a node may
    // answer grid() with one of its own.
    if (CCGridBase* given = node->grid()) given->setActive(true);
}

CCFiniteTimeAction* CCGridAction::reverse() const
{
    // Wraps this very action, not a copy; the const_cast is there because the wrapper takes a
    // non-const action.
    return CCReverseTime::actionWithAction<CCReverseTime>(const_cast<CCGridAction*>(this));
}

CCGridAction* CCGridAction::copyWithZone() const { return initialised(new CCGridAction, gridSize_, duration_); }

CCGridBase* CCGridAction::grid() { throw EngineException("GridBase", "Abstract class needs implementation"); }

// A subclass that does not override this can never continue on a reused grid.
bool CCGridAction::isGridOfKind(CCGridBase*) const { return false; }

CCGridBase* CCGridAction::targetGrid() const { return gridOf(target_); }

// ---------------------------------------------------------------- 3-D

CCGridBase* CCGrid3DAction::grid() { return CCGrid3D::gridWithSize<CCGrid3D>(gridSize_); }

CCGrid3DAction* CCGrid3DAction::copyWithZone() const { return initialised(new CCGrid3DAction, gridSize_, duration_); }

bool CCGrid3DAction::isGridOfKind(CCGridBase* grid) const { return dynamic_cast<CCGrid3D*>(grid) != nullptr; }

// Null for a missing target, a missing grid or a grid of another kind; the accessors below turn
// that into zeros or a skipped write.
CCGrid3D* CCGrid3DAction::mesh() const { return dynamic_cast<CCGrid3D*>(targetGrid()); }

ccVertex3F CCGrid3DAction::vertex(ccGridSize pos) const
{
    CCGrid3D* g = mesh();
    return g ? g->vertex(pos) : ccVertex3F{};
}

ccVertex3F CCGrid3DAction::originalVertex(ccGridSize pos) const
{
    CCGrid3D* g = mesh();
    return g ? g->originalVertex(pos) : ccVertex3F{};
}

void CCGrid3DAction::setVertex(ccGridSize pos, const ccVertex3F& vertex)
{
    if (CCGrid3D* g = mesh()) g->setVertex(pos, vertex);
}

// ---------------------------------------------------------------- tiled

CCGridBase* CCTiledGrid3DAction::grid() { return CCTiledGrid3D::gridWithSize<CCTiledGrid3D>(gridSize_); }

CCTiledGrid3DAction* CCTiledGrid3DAction::copyWithZone() const
{
    return initialised(new CCTiledGrid3DAction, gridSize_, duration_);
}

bool CCTiledGrid3DAction::isGridOfKind(CCGridBase* grid) const
{
    return dynamic_cast<CCTiledGrid3D*>(grid) != nullptr;
}

// Looked up by cast on each access, so a continuous mesh on the node gives null here.
CCTiledGrid3D* CCTiledGrid3DAction::mesh() const { return dynamic_cast<CCTiledGrid3D*>(targetGrid()); }

ccQuad3 CCTiledGrid3DAction::tile(ccGridSize pos) const
{
    CCTiledGrid3D* g = mesh();
    return g ? g->tile(pos) : ccQuad3{};
}

ccQuad3 CCTiledGrid3DAction::originalTile(ccGridSize pos) const
{
    CCTiledGrid3D* g = mesh();
    return g ? g->originalTile(pos) : ccQuad3{};
}

void CCTiledGrid3DAction::setTile(ccGridSize pos, const ccQuad3& coords)
{
    if (CCTiledGrid3D* g = mesh()) g->setTile(pos, coords);
}

// ---------------------------------------------------------------- amplitude wrappers

bool CCAmplitudeAction::initWithAction(CCActionInterval* action, float duration)
{
    // On failure the inner action is not stored, and update() then does nothing.
    if (!initWithDuration(duration)) return false;
    rate_ = 1.0f;
    other_ = action;
    return true;
}

void CCAmplitudeAction::startWithTarget(Object* target)
{
    CCActionInterval::startWithTarget(target);
    if (other_) other_->startWithTarget(target);
}

void CCAmplitudeAction::update(float t)
{
    if (!other_) return;
    // The rate must be set before the inner update that reads it. The exponent bends the curve: a
    // curve value of 0.5 with rate_ 2 gives 0.25, and rate_ 1 leaves it unchanged.
    other_->setAmplitudeRate(powf(curve(t), rate_));
    other_->update(t);
}

CCFiniteTimeAction* CCAmplitudeAction::reverseWrapper() const
{
    CCAmplitudeAction* wrapper = make();
    // If the inner action's reverse is not an interval action, the cast gives null and the wrapper
    // runs its duration without effect.
    auto* inner = other_ ? dynamic_cast<CCActionInterval*>(other_->reverse()) : nullptr;
    wrapper->initWithAction(inner, duration_);
    return autoreleased(wrapper);
}

CCAmplitudeAction* CCAmplitudeAction::copyWrapper() const
{
    CCAmplitudeAction* wrapper = make();
    // The fresh copy goes to the release pool, while other_ holds its own reference.
    wrapper->initWithAction(other_ ? autoreleased(other_->copyWithZone()) : nullptr, duration_);
    // Set after initWithAction, which puts the exponent back to 1.
    wrapper->rate_ = rate_;
    return wrapper;
}

float CCAccelDeccelAmplitude::curve(float t) const
{
    float f = t * 2;
    // Folds the second half back: t 0.25 gives 0.5, and t 0.75 gives 1.5, folded to 0.5.
    if (f > 1) f = 1 - (f - 1);
    return f;
}

CCAccelDeccelAmplitude* CCAccelDeccelAmplitude::copyWithZone() const
{
    // The cast is valid because make() in this class creates exactly this type.
    return static_cast<CCAccelDeccelAmplitude*>(copyWrapper());
}

CCAccelAmplitude* CCAccelAmplitude::copyWithZone() const { return static_cast<CCAccelAmplitude*>(copyWrapper()); }

CCDeccelAmplitude* CCDeccelAmplitude::copyWithZone() const { return static_cast<CCDeccelAmplitude*>(copyWrapper()); }

// ---------------------------------------------------------------- stop and reuse

void CCStopGrid::startWithTarget(Object* target)
{
    CCActionInstant::startWithTarget(target);
    CCGridBase* grid = gridOf(target);
    // An inactive grid is left alone, so stopping twice has no further effect.
    if (grid && grid->active()) grid->setActive(false);
}

bool CCReuseGrid::initWithTimes(int times)
{
    t = times;
    return true;
}

void CCReuseGrid::startWithTarget(Object* target)
{
    CCActionInstant::startWithTarget(target);
    CCGridBase* grid = gridOf(target);
    // Adds to the remaining count rather than replacing it: reuse for 1 and then 2 allows three
    // more grid actions. A missing or inactive grid is not marked.
    if (grid && grid->active()) grid->setReuseGrid(grid->reuseGrid() + t);
}

CCReuseGrid* CCReuseGrid::copyWithZone() const
{
    auto* copy = new CCReuseGrid;
    copy->initWithTimes(t);
    return copy;
}
