// Grid actions: how they give a node its grid, the reuse chain, stopping,
// the amplitude wrappers, two grid actions on one node, and the 3-D effects'
// vertices at chosen moments.

#include "GridTestSupport.h"

#include "CCActionManager.h"
#include "CCActionTiledGrid.h"
#include "CCScheduler.h"

#include <cmath>
#include <cstdlib>
#include <utility>

using namespace gridtest;

namespace {

using GridActionTest = GridFixture;

// A node, kept by the test.
RefPtr<CCNode> makeNode() { return RefPtr<CCNode>(CCNode::node<CCNode>()); }

// Runs on a 320 x 480 window, so an action started on a bare node lays its mesh over that area.
// The cast to CCGrid3D checks the kind of grid as well as its presence.
TEST_F(GridActionTest, StartingGivesTheNodeAnActiveGridOfTheActionsKindAndSize)
{
    RefPtr<CCNode> node = makeNode();
    RefPtr<CCGrid3DAction> wave = CCGrid3DAction::actionWithSize<CCGrid3DAction>(ccg(10, 3), 1);
    wave->startWithTarget(node);
    auto* grid = dynamic_cast<CCGrid3D*>(node->grid());
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->active());
    EXPECT_TRUE(grid->gridSize() == ccg(10, 3));

    // A second grid action not marked for reuse replaces it, switching the old one off.
    director->setProjection(kCCDirectorProjection2D);
    // The 2-D projection is recorded before the old grid sets its own 3-D one. Replacing that grid
    // must bring this matrix back, otherwise later drawing would keep the grid's projection.
    const std::vector<GLfloat> projection = glMatrix(GL_PROJECTION_MATRIX);
    // Holds a reference of the test's own, because the node drops this grid when the second action
    // starts and active() is still read after that.
    RefPtr<CCGridBase> old = grid;
    RefPtr<CCTiledGrid3DAction> tiles = CCTiledGrid3DAction::actionWithSize<CCTiledGrid3DAction>(ccg(4, 4), 1);
    old->set3DProjection();
    tiles->startWithTarget(node);
    EXPECT_FALSE(old->active());
    EXPECT_TRUE(sameMatrix(glMatrix(GL_PROJECTION_MATRIX), projection));
    auto* tiled = dynamic_cast<CCTiledGrid3D*>(node->grid());
    ASSERT_NE(tiled, nullptr);
    EXPECT_TRUE(tiled->active());
    // Four tiles a side over 320 x 480 make tiles of 80 x 120, so the first tile's top right
    // corner is at (80, 120).
    EXPECT_TRUE(nearVertex(tiled->tile(ccg(0, 0)).tr, {80, 120, 0}));
}

// Each start looks at the grid on the node: with a reuse count above zero the grid is kept and the
// count drops by one, with zero a new grid is made. The steps must run in this order, since each
// start depends on the count the one before left.
TEST_F(GridActionTest, ReuseChainContinuesOnTheSameMeshThenAThirdActionGetsAFreshGrid)
{
    RefPtr<CCNode> node = makeNode();
    RefPtr<CCWaves3D> first = CCWaves3D::actionWithWaves<CCWaves3D>(4, 75, ccg(10, 3), 10);
    first->startWithTarget(node);
    RefPtr<CCGridBase> grid = node->grid();
    // Four waves at t = 0.0625 give a phase of 2 pi * 4 / 16 = pi / 2. The sine is 1 there, so the
    // vertex at the origin rises by the full amplitude of 75.
    first->update(0.0625f);
    const ccVertex3F waved = first->vertex(ccg(0, 0));
    EXPECT_NEAR(waved.z, 75, 1e-3);

    RefPtr<CCReuseGrid> reuse = CCReuseGrid::actionWithTimes<CCReuseGrid>(1);
    reuse->startWithTarget(node);
    // CCReuseGrid makes no grid itself; it puts its count on the one the node already has.
    EXPECT_EQ(grid->reuseGrid(), 1);

    RefPtr<CCWaves3D> second = CCWaves3D::actionWithWaves<CCWaves3D>(4, 75, ccg(10, 3), 10);
    second->startWithTarget(node);
    EXPECT_EQ(node->grid(), grid.get());
    // The single permitted reuse is used up by this start, so the next action can't take the grid
    // over.
    EXPECT_EQ(grid->reuseGrid(), 0);
    EXPECT_TRUE(grid->active());
    // The second starts from the shape the first left.
    EXPECT_TRUE(nearVertex(second->originalVertex(ccg(0, 0)), waved));

    RefPtr<CCWaves3D> third = CCWaves3D::actionWithWaves<CCWaves3D>(4, 75, ccg(10, 3), 10);
    third->startWithTarget(node);
    // The test's reference keeps the old grid alive, so a new grid can't happen to get the same
    // address and the comparison of pointers is sound.
    EXPECT_NE(node->grid(), grid.get());
    EXPECT_FALSE(grid->active());
    // The fresh mesh is flat again: had it inherited the wave, this vertex would have z = 75.
    EXPECT_TRUE(nearVertex(third->originalVertex(ccg(0, 0)), {0, 0, 0}));
}

// When the reuse count is above zero, a start needs an active grid of the same size and kind, and
// otherwise throws. Every case begins from an active 10 x 3 mesh and breaks one of those
// conditions.
TEST_F(GridActionTest, AGridMarkedForReuseRefusesAnotherSizeKindOrAnInactiveGrid)
{
    struct Case {
        const char* what;
        // Makes the second action on demand, so that it is created after the case's first action
        // has been started.
        std::function<CCGridAction*()> next;
        bool deactivate;
    };
    const Case cases[] = {
        {"other size", [] { return CCGrid3DAction::actionWithSize<CCGrid3DAction>(ccg(5, 5), 1); }, false},
        {"other kind", [] { return CCTiledGrid3DAction::actionWithSize<CCTiledGrid3DAction>(ccg(10, 3), 1); }, false},
        {"inactive", [] { return CCGrid3DAction::actionWithSize<CCGrid3DAction>(ccg(10, 3), 1); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefPtr<CCNode> node = makeNode();
        RefPtr<CCGrid3DAction> first = CCGrid3DAction::actionWithSize<CCGrid3DAction>(ccg(10, 3), 1);
        first->startWithTarget(node);
        RefPtr<CCGridBase> grid = node->grid();
        // Sets the count directly on the grid, without going through a CCReuseGrid action.
        grid->setReuseGrid(1);
        if (c.deactivate) grid->setActive(false);
        RefPtr<CCGridAction> next = c.next();
        EXPECT_EQ(engineExceptionOf([&] { next->startWithTarget(node); }), "GridBase: Cannot reuse grid");
        // A refused start must change nothing: the node keeps its grid, and the count isn't used
        // up.
        EXPECT_EQ(node->grid(), grid.get());
        EXPECT_EQ(grid->reuseGrid(), 1);
        // Lets go of the case's autoreleased objects before the next case begins; those still
        // needed here are held by the RefPtr variables until the end of the loop body.
        ReleasePool::drain();
    }
}

// Both instant actions act on the grid they find when started. They must cope with a node that has
// no grid and with a grid that is switched off.
TEST_F(GridActionTest, StopGridSwitchesAnActiveGridOffAndLeavesOthersAlone)
{
    RefPtr<CCNode> bare = makeNode();
    RefPtr<CCStopGrid> stop = CCStopGrid::action<CCStopGrid>();
    stop->startWithTarget(bare);
    EXPECT_EQ(bare->grid(), nullptr);
    // On the bare node this passes if the start simply returns. The same action is started again
    // below on a node with a grid, as it keeps nothing but its count.
    RefPtr<CCReuseGrid> reuse = CCReuseGrid::actionWithTimes<CCReuseGrid>(2);
    reuse->startWithTarget(bare);

    RefPtr<CCNode> node = makeNode();
    RefPtr<CCGrid3DAction> action = CCGrid3DAction::actionWithSize<CCGrid3DAction>(ccg(2, 2), 1);
    action->startWithTarget(node);
    CCGridBase* grid = node->grid();
    grid->setActive(false);
    // Reuse counts only on an active grid.
    reuse->startWithTarget(node);
    EXPECT_EQ(grid->reuseGrid(), 0);
    grid->setActive(true);
    reuse->startWithTarget(node);
    EXPECT_EQ(grid->reuseGrid(), 2);

    // Puts the grid's 3-D projection in force, so that stopping has something to undo.
    grid->set3DProjection();
    stop->startWithTarget(node);
    EXPECT_FALSE(grid->active());
    EXPECT_EQ(node->grid(), grid);
    const std::vector<GLfloat> mine = glMatrix(GL_PROJECTION_MATRIX);
    // Applying the director's current projection again must leave the matrix as it was, which
    // shows that stopping had already restored it.
    director->setProjection(director->projection());
    EXPECT_TRUE(sameMatrix(glMatrix(GL_PROJECTION_MATRIX), mine));
}

// The base class leaves the making of a grid to its subclasses and throws when asked for one. That
// happens before anything is put on the node, so the node still has no grid afterwards.
TEST_F(GridActionTest, TheAbstractGridActionHasNoGrid)
{
    RefPtr<CCNode> node = makeNode();
    RefPtr<CCGridAction> action = CCGridAction::actionWithSize<CCGridAction>(ccg(2, 2), 1);
    EXPECT_EQ(engineExceptionOf([&] { action->startWithTarget(node); }), "GridBase: Abstract class needs implementation");
    EXPECT_EQ(node->grid(), nullptr);
}

// The actions reach the grid through their target and check its kind at each access, so a grid
// swapped or removed under a started action makes reads give zeros and writes do nothing.
TEST_F(GridActionTest, AccessorsOfTheWrongKindOrWithoutAGridReadZeros)
{
    RefPtr<CCNode> node = makeNode();
    RefPtr<CCTiledGrid3DAction> tiles = CCTiledGrid3DAction::actionWithSize<CCTiledGrid3DAction>(ccg(3, 3), 1);
    RefPtr<CCGrid3DAction> mesh = CCGrid3DAction::actionWithSize<CCGrid3DAction>(ccg(3, 3), 1);
    tiles->startWithTarget(node);
    // Keeps the tiled grid alive after the mesh action has replaced it on the node, so that its
    // tiles can still be read directly.
    RefPtr<CCGridBase> tiled = node->grid();
    // No 3-D mesh on the node: the mesh action reads zeros and writes nothing.
    EXPECT_TRUE(nearVertex(mesh->vertex(ccg(1, 1)), {0, 0, 0}));
    // This puts a mesh on the node both actions share. From here the tile action finds a grid of
    // the wrong kind, so its write of nines must be dropped.
    mesh->startWithTarget(node);
    tiles->setTile(ccg(1, 1), ccQuad3{{9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}});
    EXPECT_TRUE(nearVertex(tiles->tile(ccg(1, 1)).bl, {0, 0, 0}));
    // The replaced grid still has its own corner for tile (1, 1), one third of 320 across and one
    // third of 480 up, so the nines didn't land there either.
    EXPECT_TRUE(nearVertex(static_cast<CCTiledGrid3D*>(tiled.get())->tile(ccg(1, 1)).bl, {320.0f / 3, 160, 0}));
    EXPECT_TRUE(nearVertex(mesh->vertex(ccg(3, 3)), {320, 480, 0}));

    // With the grid gone, the far corner that read (320, 480) a moment ago must read zeros, and
    // the write must return without touching anything.
    node->setGrid(nullptr);
    mesh->setVertex(ccg(0, 0), {1, 1, 1});
    EXPECT_TRUE(nearVertex(mesh->originalVertex(ccg(3, 3)), {0, 0, 0}));
}

// Vertex access has to check the bounds of the grid that is there now, not the size the action was
// made with: the larger effects go up to index 12 on each axis while the mesh ends at 2.
TEST_F(GridActionTest, TwoConcurrentGridActionsStayInsideTheSmallerMesh)
{
    CCScene* scene = CCScene::node<CCScene>();
    CCNode* node = CCNode::node<CCNode>();
    scene->addChild(node);
    director->runWithScene(scene);
    frame();
    node->runAction(CCWaves3D::actionWithWaves<CCWaves3D>(2, 20, ccg(12, 12), 1));
    node->runAction(CCLiquid::actionWithWaves<CCLiquid>(2, 20, ccg(12, 12), 1));
    node->runAction(CCShaky3D::actionWithRange<CCShaky3D>(3, true, ccg(12, 12), 1));
    // The last to start gives the node a much smaller mesh; the others keep
    // walking their 13 x 13 vertices over it.
    node->runAction(CCTwirl::actionWithPosition<CCTwirl>(CGPointMake(160, 240), 1, 2, ccg(2, 2), 1));
    // No frame has run since the actions were added, so this also shows that runAction starts them
    // at once and that the last start decides the grid.
    auto* grid = dynamic_cast<CCGrid3D*>(node->grid());
    ASSERT_NE(grid, nullptr);
    for (int i = 0; i < 5; ++i) frame();
    // Two steps a side need 3 x 3 = 9 vertices. The writes beyond them must neither grow the mesh
    // nor make the node change its grid.
    EXPECT_EQ(grid->vertices().size(), 9u);
    EXPECT_EQ(node->grid(), grid);
}

// Records what the wrapper hands its inner action.
class RateProbe : public CCActionInterval {
public:
    static RateProbe* make()
    {
        auto* probe = new RateProbe;
        // The probe lasts 1 second while the wrappers around it are given 2, so the duration read
        // from a wrapper can't be the inner one by accident.
        probe->initWithDuration(1);
        return autoreleased(probe);
    }
    // The comma joins both steps in one statement: the call is logged as text for the order check,
    // and the number is kept for the comparison with a tolerance.
    void setAmplitudeRate(float rate) override { calls.push_back("rate " + std::to_string(rate)), last = rate; }
    void update(float t) override { calls.push_back("update " + std::to_string(t)); }
    void startWithTarget(Object* target) override
    {
        // The base start comes first so that the probe has its target set like any other interval
        // action.
        CCActionInterval::startWithTarget(target);
        calls.push_back("start");
    }
    std::vector<std::string> calls;
    // Lies outside the 0 to 1 that the cases expect, so a wrapper that sets no rate fails the
    // comparison.
    float last = -1;
};

// With f = t for Accel and f = 1 - t for Deccel, the inner rate is f to the power of the wrapper's
// rate. AccelDeccel doubles t and folds it back past the middle: t = 0.75 gives 1.5, which folds
// to 0.5. With rate 2, t = 0.25 gives 0.5 squared, or 0.25.
TEST_F(GridActionTest, AmplitudeWrappersDriveTheInnerRate)
{
    enum Kind { AccelDeccel, Accel, Deccel };
    struct Case {
        Kind kind;
        float rate;
        float t;
        float want;
    };
    const Case cases[] = {
        {AccelDeccel, 1, 0, 0},     {AccelDeccel, 1, 0.25f, 0.5f}, {AccelDeccel, 1, 0.5f, 1},
        {AccelDeccel, 1, 0.75f, 0.5f}, {AccelDeccel, 1, 1, 0},    {AccelDeccel, 2, 0.25f, 0.25f},
        {Accel, 2, 0.5f, 0.25f},    {Accel, 1, 0, 0},           {Accel, 1, 1, 1},
        {Deccel, 2, 0.5f, 0.25f},   {Deccel, 2, 0, 1},          {Deccel, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " rate " << c.rate << " t " << c.t);
        RefPtr<RateProbe> inner = RateProbe::make();
        RefPtr<CCAmplitudeAction> wrapper;
        switch (c.kind) {
        case AccelDeccel: wrapper = CCAccelDeccelAmplitude::actionWithAction<CCAccelDeccelAmplitude>(inner, 2); break;
        case Accel: wrapper = CCAccelAmplitude::actionWithAction<CCAccelAmplitude>(inner, 2); break;
        case Deccel: wrapper = CCDeccelAmplitude::actionWithAction<CCDeccelAmplitude>(inner, 2); break;
        }
        // The exponent is 1 until setRate is called, which makes the ramp linear.
        EXPECT_EQ(wrapper->rate(), 1.0f);
        EXPECT_EQ(wrapper->duration(), 2.0f);
        wrapper->setRate(c.rate);
        RefPtr<CCNode> node = makeNode();
        wrapper->startWithTarget(node);
        wrapper->update(c.t);
        EXPECT_NEAR(inner->last, c.want, 1e-6);
        // Started with the wrapper; the rate comes before the update.
        ASSERT_EQ(inner->calls.size(), 3u);
        EXPECT_EQ(inner->calls[0], "start");
        // rfind with position 0 can match only at the start of the string, so this is a test for
        // the prefix; the value itself has been compared above.
        EXPECT_EQ(inner->calls[1].rfind("rate ", 0), 0u);
        // The inner action gets the time unchanged, for the wrapper bends the amplitude and not
        // the time.
        EXPECT_EQ(inner->calls[2], "update " + std::to_string(c.t));
        ReleasePool::drain();
    }
}

TEST_F(GridActionTest, WrappingAnActionWithoutAmplitudeFailsAtItsFirstUpdate)
{
    RefPtr<CCNode> node = makeNode();
    // Making and starting the wrapper both succeed, as neither touches the amplitude. The first
    // update passes a rate to the delay, whose inherited setAmplitudeRate throws.
    RefPtr<CCAccelAmplitude> wrapper = CCAccelAmplitude::actionWithAction<CCAccelAmplitude>(CCDelayTime::actionWithDuration<CCDelayTime>(1), 1);
    wrapper->startWithTarget(node);
    EXPECT_EQ(engineExceptionOf([&] { wrapper->update(0.5f); }),
              "IntervalAction (Amplitude): Abstract class needs implementation");
    // The effects with an amplitude take the rate through setAmplitudeRate
    // and read it through their own amplitudeRate; the base's reader stays
    // abstract on every one of them.
    const std::pair<const char*, RefPtr<CCActionInterval>> effects[] = {
        {"waves 3-D", CCWaves3D::actionWithWaves<CCWaves3D>(1, 1, ccg(1, 1), 1)},
        {"ripple", CCRipple3D::actionWithPosition<CCRipple3D>(CGPointZero, 10, 1, 1, ccg(1, 1), 1)},
        {"liquid", CCLiquid::actionWithWaves<CCLiquid>(1, 1, ccg(1, 1), 1)},
        {"waves", CCWaves::actionWithWaves<CCWaves>(1, 1, true, true, ccg(1, 1), 1)},
        {"twirl", CCTwirl::actionWithPosition<CCTwirl>(CGPointZero, 1, 1, ccg(1, 1), 1)},
        {"waves tiles", CCWavesTiles3D::actionWithWaves<CCWavesTiles3D>(1, 1, ccg(1, 1), 1)},
        {"jump tiles", CCJumpTiles3D::actionWithJumps<CCJumpTiles3D>(1, 1, ccg(1, 1), 1)},
    };
    for (const auto& [what, effect] : effects) {
        SCOPED_TRACE(what);
        // Called through the CCActionInterval pointer, so it is the effect's override that accepts
        // the rate, while getAmplitudeRate on the same pointer still ends in the base.
        effect->setAmplitudeRate(0.5f);
        EXPECT_EQ(engineExceptionOf([&] { (void)effect->getAmplitudeRate(); }),
                  "IntervalAction (Amplitude): Abstract class needs implementation");
    }
}

TEST_F(GridActionTest, AWrappedWavesEffectMovesWithTheRate)
{
    RefPtr<CCNode> node = makeNode();
    RefPtr<CCWaves3D> waves = CCWaves3D::actionWithWaves<CCWaves3D>(4, 75, ccg(2, 2), 1);
    RefPtr<CCDeccelAmplitude> wrapper = CCDeccelAmplitude::actionWithAction<CCDeccelAmplitude>(waves, 1);
    wrapper->setRate(2);
    wrapper->startWithTarget(node);
    wrapper->update(0.0625f);
    // Rate (1 - 1/16)^2 of the full 75 at the waves' crest.
    EXPECT_NEAR(waves->amplitudeRate(), 0.87890625f, 1e-6);
    // 0.9375 squared is 0.87890625, so the crest is at about 65.92 in place of 75.
    EXPECT_NEAR(waves->vertex(ccg(0, 0)).z, 75 * 0.87890625f, 1e-3);

    // Reversed: a wrapper of the same kind around the reversed effect, rate 1.
    RefPtr<CCFiniteTimeAction> back = wrapper->reverse();
    auto* reversed = dynamic_cast<CCDeccelAmplitude*>(back.get());
    ASSERT_NE(reversed, nullptr);
    EXPECT_EQ(reversed->rate(), 1.0f);
    // The inner effect is wrapped in a CCReverseTime, while the amplitude wrapper is made anew and
    // so doesn't carry over the rate of 2 set above.
    EXPECT_NE(dynamic_cast<CCReverseTime*>(reversed->other()), nullptr);
    EXPECT_EQ(reversed->duration(), 1.0f);
}

// CCReverseTime hands its inner action 1 - t. Updating at 0.9375 therefore puts the waves at
// 0.0625, their crest at the origin.
TEST_F(GridActionTest, ReverseOfAGridActionPlaysItBackwardsOnANewGrid)
{
    RefPtr<CCNode> node = makeNode();
    RefPtr<CCWaves3D> waves = CCWaves3D::actionWithWaves<CCWaves3D>(4, 75, ccg(2, 2), 1);
    RefPtr<CCFiniteTimeAction> back = waves->reverse();
    ASSERT_NE(dynamic_cast<CCReverseTime*>(back.get()), nullptr);
    // Starting the reversed action starts the waves inside it on the same node, and that is what
    // makes the grid; the waves object can then read its vertex through the node.
    back->startWithTarget(node);
    ASSERT_NE(node->grid(), nullptr);
    back->update(1 - 0.0625f);
    EXPECT_NEAR(waves->vertex(ccg(0, 0)).z, 75, 1e-3);
}

// Effects on a 2 x 2 mesh over a 100 x 100 content: vertex (i, j) at (50 i, 50 j).
class GridEffectTest : public GridFixture {
protected:
    // The base fixture is set up first and the node made after it; TearDown goes in the opposite
    // order, so the node and its grid are gone before the base fixture is taken down.
    void SetUp() override
    {
        GridFixture::SetUp();
        node_ = CCNode::node<CCNode>();
    }
    void TearDown() override
    {
        node_ = nullptr;
        GridFixture::TearDown();
    }
    // Starts the action (which makes its window-sized grid), then hands the
    // node the 100 x 100 mesh the action then reaches through the node.
    void start(CCGrid3DAction* action)
    {
        // The start has to come before the swap: a start makes a grid of its own and would replace
        // a mesh already on the node.
        action->startWithTarget(node_);
        ccGridSize size = action->gridSize();
        // Each grid step covers 50 units of content, whatever the size. A 2 x 2 action gets 100 x
        // 100, while the flips, which are 1 x 1, get 50 x 50.
        RefPtr<CCGrid3D> grid = CCGrid3D::gridWithSize<CCGrid3D>(size, blankTexture(128, 128, CGSizeMake(50.0f * size.x, 50.0f * size.y)), false);
        grid->setActive(true);
        node_->setGrid(grid);
    }
    // The cast is unchecked, so this may be called only after start() has put a mesh on the node.
    CCGrid3D* mesh() { return static_cast<CCGrid3D*>(node_->grid()); }
    RefPtr<CCNode> node_;
};

// Each case makes a new action, gives the shared node a new flat mesh, runs one update and
// compares one vertex. The cases are independent, since nothing from an earlier update is left on
// the mesh.
TEST_F(GridEffectTest, EffectVerticesAtChosenMoments)
{
    struct Case {
        const char* what;
        std::function<CCGrid3DAction*()> make;
        float t;
        ccGridSize at;
        // For the waves at t = 0.0625 the phase is pi / 2 plus 0.01 for each unit of x + y, which
        // turns the sine into a cosine. At (50, 50) that is 75 * cos(1), about 40.52, and at (100,
        // 100) it is 75 * cos(2), about -31.21.
        ccVertex3F want;
    };
    // Half way through a flip the width of 50 shrinks by cos(pi / 4), about 0.7071. The edges then
    // stand at about 14.64 and 35.36, and their z is a quarter of 50 rounded down, 12, with
    // opposite signs.
    const float c45 = std::cos(3.1415927f / 4);
    // The lens vertex is 10 from a centre with radius 40, so its height starts from 30 / 40 = 0.75
    // and comes to about 22.9. The ripple's corner is 70.71 from the centre, leaving 29.29 of the
    // radius; the squared falloff 0.0858 makes z about -0.84, and at the radius itself it is 0.
    // With both waves on, y is computed from the x already shifted: 55.40 gives about 108.50.
    const Case cases[] = {
        {"waves3D t 0", [] { return CCWaves3D::actionWithWaves<CCWaves3D>(4, 75, ccg(2, 2), 10); }, 0, ccg(0, 0), {0, 0, 0}},
        {"waves3D crest", [] { return CCWaves3D::actionWithWaves<CCWaves3D>(4, 75, ccg(2, 2), 10); }, 0.0625f, ccg(0, 0), {0, 0, 75}},
        {"waves3D (50,50)", [] { return CCWaves3D::actionWithWaves<CCWaves3D>(4, 75, ccg(2, 2), 10); }, 0.0625f, ccg(1, 1),
         {50, 50, 75 * std::cos(1.0f)}},
        {"waves3D border", [] { return CCWaves3D::actionWithWaves<CCWaves3D>(4, 75, ccg(2, 2), 10); }, 0.0625f, ccg(2, 2),
         {100, 100, 75 * std::cos(2.0f)}},
        {"flipX t 0", [] { return CCFlipX3D::actionWithDuration<CCFlipX3D>(1); }, 0, ccg(0, 1), {0, 50, 0}},
        {"flipX half left", [] { return CCFlipX3D::actionWithDuration<CCFlipX3D>(1); }, 0.5f, ccg(0, 0), {50 - 50 * c45, 0, 12}},
        {"flipX half right", [] { return CCFlipX3D::actionWithDuration<CCFlipX3D>(1); }, 0.5f, ccg(1, 1), {50 * c45, 50, -12}},
        {"flipY half bottom", [] { return CCFlipY3D::actionWithDuration<CCFlipY3D>(1); }, 0.5f, ccg(1, 0), {50, 50 - 50 * c45, 12}},
        {"flipY half top", [] { return CCFlipY3D::actionWithDuration<CCFlipY3D>(1); }, 0.5f, ccg(0, 1), {0, 50 * c45, -12}},
        {"lens inside", [] { return CCLens3D::actionWithPosition<CCLens3D>(CGPointMake(60, 50), 40, ccg(2, 2), 1); }, 0.3f,
         ccg(1, 1), {50, 50, std::pow(0.75f, 0.7f) * 40 * 0.7f}},
        {"lens outside", [] { return CCLens3D::actionWithPosition<CCLens3D>(CGPointMake(60, 50), 40, ccg(2, 2), 1); }, 0.3f,
         ccg(0, 0), {0, 0, 0}},
        {"ripple centre", [] { return CCRipple3D::actionWithPosition<CCRipple3D>(CGPointMake(50, 50), 100, 1, 10, ccg(2, 2), 1); },
         0, ccg(1, 1), {50, 50, 10 * std::sin(10.0f)}},
        {"ripple diagonal",
         [] { return CCRipple3D::actionWithPosition<CCRipple3D>(CGPointMake(50, 50), 100, 1, 10, ccg(2, 2), 1); }, 0.25f, ccg(2, 2),
         {100, 100,
          std::sin(3.1415927f * 0.5f + (100 - std::sqrt(5000.0f)) * 0.1f) * 10 *
              std::pow((100 - std::sqrt(5000.0f)) / 100, 2.0f)}},
        {"ripple at the radius",
         [] { return CCRipple3D::actionWithPosition<CCRipple3D>(CGPointMake(0, 0), 100, 1, 10, ccg(2, 2), 1); }, 0.3f, ccg(2, 0),
         {100, 0, 0}},
        {"liquid inner", [] { return CCLiquid::actionWithWaves<CCLiquid>(4, 10, ccg(2, 2), 1); }, 0.0625f, ccg(1, 1),
         {50 + 10 * std::cos(0.5f), 50 + 10 * std::cos(0.5f), 0}},
        {"waves off", [] { return CCWaves::actionWithWaves<CCWaves>(4, 10, false, false, ccg(2, 2), 1); }, 0.3f, ccg(1, 2),
         {50, 100, 0}},
        {"waves vertical", [] { return CCWaves::actionWithWaves<CCWaves>(4, 10, false, true, ccg(2, 2), 1); }, 0.0625f,
         ccg(1, 2), {50 + 10 * std::cos(1.0f), 100, 0}},
        {"waves both", [] { return CCWaves::actionWithWaves<CCWaves>(4, 10, true, true, ccg(2, 2), 1); }, 0.0625f, ccg(1, 2),
         {50 + 10 * std::cos(1.0f), 100 + 10 * std::cos((50 + 10 * std::cos(1.0f)) * 0.01f), 0}},
        {"twirl middle", [] { return CCTwirl::actionWithPosition<CCTwirl>(CGPointMake(30, 30), 1, 10, ccg(2, 2), 1); }, 0.3f,
         ccg(1, 1), {50, 50, 0}},
        {"page turn t 0", [] { return CCPageTurn3D::actionWithSize<CCPageTurn3D>(ccg(2, 2), 1); }, 0, ccg(2, 1), {100, 50, 0.5f}},
        // t = 0.25: theta = pi / 4 and the cone's apex at y = -100; the
        // bottom-right corner curls up and in.
        {"page turn quarter", [] { return CCPageTurn3D::actionWithSize<CCPageTurn3D>(ccg(2, 2), 1); }, 0.25f, ccg(2, 0),
         {89.6019f, 2.1073f, 5.6163f}},
        {"page turn quarter, left edge stays", [] { return CCPageTurn3D::actionWithSize<CCPageTurn3D>(ccg(2, 2), 1); }, 0.25f,
         ccg(0, 2), {0, 100, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefPtr<CCGrid3DAction> action = c.make();
        ASSERT_NE(action, nullptr);
        start(action);
        action->update(c.t);
        // The tolerance is wider than the default would need for the formulas, because the
        // page-turn values are written out to four decimals.
        EXPECT_TRUE(nearVertex(mesh()->vertex(c.at), c.want, 2e-3f));
        ReleasePool::drain();
    }
}

TEST_F(GridEffectTest, LiquidNeverWritesTheBorderAndWavesWriteEveryVertex)
{
    RefPtr<CCLiquid> liquid = CCLiquid::actionWithWaves<CCLiquid>(4, 10, ccg(2, 2), 1);
    start(liquid);
    // No effect here would leave a vertex at this spot, so a vertex that still has it was not
    // written by the update.
    const ccVertex3F marker{-5, -5, -5};
    for (int i = 0; i <= 2; ++i)
        for (int j = 0; j <= 2; ++j) mesh()->setVertex(ccg(i, j), marker);
    liquid->update(0.0625f);
    for (int i = 0; i <= 2; ++i)
        for (int j = 0; j <= 2; ++j) {
            // In a 2 x 2 mesh the vertex (1, 1) is the one that is not on the border.
            const bool inner = i == 1 && j == 1;
            EXPECT_EQ(nearVertex(mesh()->vertex(ccg(i, j)), marker), !inner) << i << "," << j;
        }

    RefPtr<CCWaves3D> waves = CCWaves3D::actionWithWaves<CCWaves3D>(4, 75, ccg(2, 2), 1);
    // Gives the node a new mesh, so the markers have to be set again. The waves compute from the
    // original vertices, so the markers don't enter the result.
    start(waves);
    for (int i = 0; i <= 2; ++i)
        for (int j = 0; j <= 2; ++j) mesh()->setVertex(ccg(i, j), marker);
    waves->update(0.3f);
    for (int i = 0; i <= 2; ++i)
        for (int j = 0; j <= 2; ++j) EXPECT_FALSE(nearVertex(mesh()->vertex(ccg(i, j)), marker)) << i << "," << j;
}

// The lens keeps a flag that a new position sets and an update clears. Without it the unchanged
// bulge would be computed again on every frame.
TEST_F(GridEffectTest, LensRecomputesOnlyAfterItsCentreMoves)
{
    RefPtr<CCLens3D> lens = CCLens3D::actionWithPosition<CCLens3D>(CGPointMake(60, 50), 40, ccg(2, 2), 1);
    EXPECT_FLOAT_EQ(lens->lensEffect(), 0.7f);
    start(lens);
    lens->update(0.1f);
    const float bulge = mesh()->vertex(ccg(1, 1)).z;
    EXPECT_GT(bulge, 0);
    // Plants a height the lens would not produce. As long as it is still there, no update has
    // recomputed the mesh.
    mesh()->setVertex(ccg(1, 1), {50, 50, 3});
    lens->update(0.2f);
    // Setting the position it already has must not count as a move.
    lens->setPosition(CGPointMake(60, 50));
    lens->update(0.3f);
    EXPECT_FLOAT_EQ(mesh()->vertex(ccg(1, 1)).z, 3);
    // The new centre is also 10 away from the vertex at (50, 50), so the recomputed height must
    // equal the first one.
    lens->setPosition(CGPointMake(50, 60));
    lens->update(0.4f);
    EXPECT_FLOAT_EQ(mesh()->vertex(ccg(1, 1)).z, bulge);
    EXPECT_TRUE(lens->position() == CGPointMake(50, 60));
}

TEST_F(GridEffectTest, TwirlTurnsVerticesAboutItsCentre)
{
    RefPtr<CCTwirl> twirl = CCTwirl::actionWithPosition<CCTwirl>(CGPointMake(30, 30), 1, 10, ccg(2, 2), 1);
    start(twirl);
    twirl->update(0.3f);
    // The middle vertex is left out because the twirl doesn't move it, even though it lies away
    // from the centre at (30, 30).
    for (ccGridSize p : {ccg(0, 0), ccg(2, 0), ccg(2, 2)}) {
        const ccVertex3F from = mesh()->originalVertex(p);
        const ccVertex3F to = mesh()->vertex(p);
        EXPECT_FALSE(nearVertex(to, from, 0.5f)) << p.x << "," << p.y;
        // An equal distance from the centre before and after, together with the move checked
        // above, means the vertex was turned and not shifted or scaled.
        EXPECT_NEAR(std::hypot(to.x - 30, to.y - 30), std::hypot(from.x - 30, from.y - 30), 1e-3);
    }
}

TEST_F(GridEffectTest, ShakyOffsetsAreWholeNumbersInRangeAndFollowTheSeed)
{
    // A range of 0 would make the draw a remainder by zero, so the factory returns null instead of
    // an action.
    EXPECT_EQ(CCShaky3D::actionWithRange<CCShaky3D>(0, true, ccg(2, 2), 1), nullptr);
    RefPtr<CCShaky3D> shaky = CCShaky3D::actionWithRange<CCShaky3D>(3, false, ccg(2, 2), 1);
    start(shaky);
    // Seeding before each update makes both runs draw the same numbers. The lambda returns the
    // vertices by value, so the second update can't alter the first snapshot.
    auto snapshot = [&] {
        srand(11);
        shaky->update(0.5f);
        return mesh()->vertices();
    };
    const std::vector<ccVertex3F> first = snapshot();
    const std::vector<ccVertex3F> again = snapshot();
    for (size_t n = 0; n < first.size(); ++n) {
        const ccVertex3F o = mesh()->originalVertices()[n];
        const float dx = first[n].x - o.x, dy = first[n].y - o.y;
        EXPECT_GE(dx, -3);
        // An offset is rand() % 6 - 3 for a range of 3, so it goes from -3 to 2 and does not reach
        // 3.
        EXPECT_LE(dx, 2);
        EXPECT_GE(dy, -3);
        EXPECT_LE(dy, 2);
        EXPECT_EQ(dx, std::floor(dx));
        EXPECT_EQ(first[n].z, 0);
        // Equal snapshots also show that the offsets are added to the original vertices; added to
        // the shaken ones, they would pile up.
        EXPECT_TRUE(nearVertex(again[n], first[n], 0));
    }
    // Two draws a vertex, in loop order: the first vertex takes the seed's first two.
    srand(11);
    const int rx = rand() % 6 - 3;
    const int ry = rand() % 6 - 3;
    EXPECT_EQ(first[0].x, static_cast<float>(rx));
    EXPECT_EQ(first[0].y, static_cast<float>(ry));

    // With z shaken, three draws a vertex in the order x, y, z.
    RefPtr<CCShaky3D> shakyZ = CCShaky3D::actionWithRange<CCShaky3D>(3, true, ccg(2, 2), 1);
    start(shakyZ);
    srand(11);
    shakyZ->update(0.5f);
    srand(11);
    // A braced list is evaluated from left to right, so the six draws are sure to be in the order
    // in which the action takes them.
    const int draws[6] = {rand() % 6 - 3, rand() % 6 - 3, rand() % 6 - 3, rand() % 6 - 3, rand() % 6 - 3,
                          rand() % 6 - 3};
    const ccVertex3F v0 = mesh()->vertex(ccg(0, 0));
    // The inner loop runs over y, so the second vertex to be shaken is (0, 1) and not (1, 0); it
    // takes draws 3 to 5.
    const ccVertex3F v1 = mesh()->vertex(ccg(0, 1));
    const ccVertex3F o1 = mesh()->originalVertex(ccg(0, 1));
    EXPECT_TRUE(nearVertex(v0, {static_cast<float>(draws[0]), static_cast<float>(draws[1]),
                                static_cast<float>(draws[2])}, 0));
    EXPECT_TRUE(nearVertex(v1, {o1.x + draws[3], o1.y + draws[4], o1.z + draws[5]}, 0));
}

// An effect's copy is built from the arguments of its factory, so values set later, such as the
// amplitude rate or the lens effect, go back to their defaults. An amplitude wrapper differs: its
// copy keeps the rate.
TEST_F(GridEffectTest, CopiesStartAgainFromTheirArguments)
{
    RefPtr<CCWaves3D> waves = CCWaves3D::actionWithWaves<CCWaves3D>(4, 75, ccg(10, 3), 10);
    waves->setAmplitudeRate(0.25f);
    // copyWithZone leaves the caller with a reference to give up. autoreleased() passes that one
    // to the pool, while the RefPtr keeps the copy alive for the checks.
    RefPtr<CCWaves3D> wavesCopy = autoreleased(waves->copyWithZone());
    EXPECT_EQ(wavesCopy->amplitudeRate(), 1.0f);
    EXPECT_EQ(wavesCopy->amplitude(), 75);
    EXPECT_TRUE(wavesCopy->gridSize() == ccg(10, 3));
    EXPECT_EQ(wavesCopy->duration(), 10);

    RefPtr<CCLens3D> lens = CCLens3D::actionWithPosition<CCLens3D>(CGPointMake(5, 6), 40, ccg(2, 2), 1);
    lens->setLensEffect(0.2f);
    RefPtr<CCLens3D> lensCopy = autoreleased(lens->copyWithZone());
    EXPECT_FLOAT_EQ(lensCopy->lensEffect(), 0.7f);
    EXPECT_TRUE(lensCopy->position() == CGPointMake(5, 6));

    RefPtr<CCFiniteTimeAction> flipY = autoreleased(CCFlipY3D::actionWithDuration<CCFlipY3D>(2)->copyWithZone());
    EXPECT_NE(dynamic_cast<CCFlipY3D*>(flipY.get()), nullptr);
    RefPtr<CCRipple3D> ripple = CCRipple3D::actionWithPosition<CCRipple3D>(CGPointMake(1, 2), 10, 2, 3, ccg(2, 2), 1);
    ripple->setAmplitudeRate(0);
    EXPECT_EQ(RefPtr<CCRipple3D>(autoreleased(ripple->copyWithZone()))->amplitudeRate(), 1.0f);
    RefPtr<CCAccelAmplitude> wrapper = CCAccelAmplitude::actionWithAction<CCAccelAmplitude>(waves, 3);
    wrapper->setRate(2);
    RefPtr<CCAccelAmplitude> wrapperCopy = autoreleased(wrapper->copyWithZone());
    EXPECT_EQ(wrapperCopy->rate(), 2);
    // The wrapper copies its inner action too, so that two running wrappers don't set the rate of
    // one shared effect.
    EXPECT_NE(wrapperCopy->other(), waves.get());
    EXPECT_NE(dynamic_cast<CCWaves3D*>(wrapperCopy->other()), nullptr);
    RefPtr<CCReuseGrid> reuse = autoreleased(CCReuseGrid::actionWithTimes<CCReuseGrid>(3)->copyWithZone());
    EXPECT_EQ(reuse->times(), 3);
}

TEST_F(GridEffectTest, FlipSizesOtherThanOneByOneAreRefused)
{
    // Made without the factory, which takes only a duration, so that initWithSize can be given a
    // size of the test's choosing.
    RefPtr<CCFlipX3D> flip = autoreleased(new CCFlipX3D);
    EXPECT_EQ(engineExceptionOf([&] { flip->initWithSize(ccg(2, 1), 1); }), "FlipX3D: Grid size must be (1,1)");
    RefPtr<CCFlipY3D> flipY = autoreleased(new CCFlipY3D);
    EXPECT_EQ(engineExceptionOf([&] { flipY->initWithSize(ccg(1, 2), 1); }), "FlipX3D: Grid size must be (1,1)");
    // The refusal leaves the object usable: the same flip accepts the right size afterwards.
    EXPECT_TRUE(flip->initWithSize(ccg(1, 1), 1));
}

} // namespace
