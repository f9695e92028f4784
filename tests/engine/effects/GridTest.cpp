// Grids: the mesh layouts, size checks, bounds of the vertex and tile
// accessors, flipping, reuse, the frame grabber and the projections the grid
// switches to.

#include "GridTestSupport.h"
#include "HostGL.h"

#include <cmath>
#include <cstdio>

using namespace gridtest;

namespace {

using GridMeshTest = GridFixture;

// The one-argument maker builds its own texture from the window, while the other tests pass one
// in. The figures follow from a 320 x 480 portrait window cut into 10 columns and 3 rows: the step
// is 320 / 10 = 32 by 480 / 3 = 160.
TEST_F(GridMeshTest, WindowSizedGrid3DOfTheIntroHas44VerticesAnd180Indices)
{
    CCGrid3D* grid = CCGrid3D::gridWithSize<CCGrid3D>(ccg(10, 3));
    ASSERT_NE(grid, nullptr);
    // The 320 x 480 window raised to powers of two, in the view's 16-bit format.
    CCTexture2D* texture = grid->texture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->pixelsWide(), 512u);
    EXPECT_EQ(texture->pixelsHigh(), 512u);
    EXPECT_EQ(texture->pixelFormat(), kCCTexture2DPixelFormat_RGB565);
    EXPECT_EQ(texture->contentSizeInPixels().width, 320);
    EXPECT_EQ(texture->contentSizeInPixels().height, 480);
    EXPECT_FALSE(grid->active());
    EXPECT_EQ(grid->reuseGrid(), 0);
    EXPECT_FALSE(grid->isTextureFlipped());
    EXPECT_EQ(grid->step().x, 32);
    EXPECT_EQ(grid->step().y, 160);

    // A mesh of x by y cells shares its corners, so it has (x + 1)(y + 1) vertices: 11 * 4 = 44,
    // with two texture coordinates for every vertex. The indices are per cell, two triangles each:
    // 10 * 3 * 6 = 180.
    EXPECT_EQ(grid->vertices().size(), 44u);
    EXPECT_EQ(grid->originalVertices().size(), 44u);
    EXPECT_EQ(grid->texCoordinates().size(), 88u);
    EXPECT_EQ(grid->indices().size(), 180u);
    EXPECT_TRUE(nearVertex(grid->vertex(ccg(0, 0)), {0, 0, 0}));
    EXPECT_TRUE(nearVertex(grid->vertex(ccg(10, 3)), {320, 480, 0}));

    // Vertex (i, j) is element i (y + 1) + j; texture coordinate (x / W, y / H).
    struct Case {
        int i, j;
    };
    for (Case c : {Case{0, 0}, Case{3, 2}, Case{10, 0}, Case{7, 3}}) {
        SCOPED_TRACE(::testing::Message() << "vertex " << c.i << "," << c.j);
        // Vertex (3, 2) is element 3 * 4 + 2 = 14 and lies at (96, 320). Its texture coordinates
        // are 96 / 512 and 320 / 512, divided by the full texture size and not by the content
        // size.
        const size_t n = static_cast<size_t>(c.i * 4 + c.j);
        const ccVertex3F v = grid->vertices()[n];
        EXPECT_TRUE(nearVertex(v, {32.0f * c.i, 160.0f * c.j, 0}));
        EXPECT_FLOAT_EQ(grid->texCoordinates()[n * 2], v.x / 512);
        EXPECT_FLOAT_EQ(grid->texCoordinates()[n * 2 + 1], v.y / 512);
    }
    // Cell (i, j): indices a, b, d, b, c, d from element 6 (j x + i).
    for (Case c : {Case{0, 0}, Case{9, 2}, Case{4, 1}}) {
        SCOPED_TRACE(::testing::Message() << "cell " << c.i << "," << c.j);
        // Vertices run up a column first, so d is a + 1 and b is a whole column of 4 further on.
        // Cell (4, 1) has a = 17, b = 21, cc = 22 and d = 18.
        const int a = c.i * 4 + c.j, b = (c.i + 1) * 4 + c.j, cc = b + 1, d = a + 1;
        // Cells are stored along a row first, the other way round from the vertices. Cell (4, 1)
        // starts at index 6 * (1 * 10 + 4) = 84. Code that walks both arrays must not share one
        // running counter.
        const GLushort* cell = &grid->indices()[static_cast<size_t>(6 * (c.j * 10 + c.i))];
        EXPECT_EQ(std::vector<int>(cell, cell + 6), (std::vector<int>{a, b, d, b, cc, d}));
    }
}

TEST_F(GridMeshTest, FlippedTextureCoordinatesRunDownFromTheTopOfTheContent)
{
    // The content is smaller than the texture on both axes, so flipping about the texture's height
    // instead of the content's would show. The bottom vertex must get 50 / 64, not 1.
    CCTexture2D* texture = blankTexture(128, 64, CGSizeMake(100, 50));
    CCGrid3D* grid = CCGrid3D::gridWithSize<CCGrid3D>(ccg(4, 2), texture, true);
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->isTextureFlipped());
    const std::vector<GLfloat>& t = grid->texCoordinates();
    // (0, 0) -> (0, Hc / H); (x, y) -> (Wc / W, 0).
    EXPECT_FLOAT_EQ(t[0], 0);
    EXPECT_FLOAT_EQ(t[1], 50.0f / 64);
    // Vertex (4, 2), the far corner: element 4 * 3 + 2 = 14, since a grid of 2 rows has 3 vertices
    // in a column.
    const size_t last = static_cast<size_t>(4 * 3 + 2);
    EXPECT_FLOAT_EQ(t[last * 2], 100.0f / 128);
    EXPECT_FLOAT_EQ(t[last * 2 + 1], 0);

    CCTiledGrid3D* tiled = CCTiledGrid3D::gridWithSize<CCTiledGrid3D>(ccg(4, 2), texture, true);
    ASSERT_NE(tiled, nullptr);
    // Tile (0, 0): bl, br, tl, tr.
    const std::vector<GLfloat> want = {0, 50.0f / 64, 25.0f / 128, 50.0f / 64, 0, 25.0f / 64, 25.0f / 128, 25.0f / 64};
    // A tile holds eight floats, s and t for four corners. With a step of 25 x 25 the flipped
    // bottom edge reads 50 / 64 and the top edge 50 - 25 = 25, so 25 / 64.
    for (size_t k = 0; k < 8; ++k) EXPECT_FLOAT_EQ(tiled->texCoordinates()[k], want[k]) << k;
}

TEST_F(GridMeshTest, TiledGridOf2By2HasFourTilesSixteenCornersAnd24Indices)
{
    CCTiledGrid3D* grid = CCTiledGrid3D::gridWithSize<CCTiledGrid3D>(ccg(2, 2), blankTexture(128, 128, CGSizeMake(100, 100)), false);
    ASSERT_NE(grid, nullptr);
    // Tiles share no corners, so that they can move apart. An element here is a whole quad, which
    // is why the count is 4 while the 16 corners give 32 texture coordinates.
    EXPECT_EQ(grid->vertices().size(), 4u);
    EXPECT_EQ(grid->texCoordinates().size(), 32u);
    EXPECT_EQ(grid->indices().size(), 24u);
    // Tile (1, 0) is element 2.
    const ccQuad3 q = grid->vertices()[2];
    EXPECT_TRUE(nearVertex(q.bl, {50, 0, 0}));
    EXPECT_TRUE(nearVertex(q.br, {100, 0, 0}));
    EXPECT_TRUE(nearVertex(q.tl, {50, 50, 0}));
    EXPECT_TRUE(nearVertex(q.tr, {100, 50, 0}));
    EXPECT_TRUE(nearVertex(grid->tile(ccg(1, 0)).tr, {100, 50, 0}));
    // Tile 2 starts at index 2 * 6 = 12 and owns corners 2 * 4 = 8 to 11 in the order bl, br, tl,
    // tr. The triangles are bl, br, tl and br, tl, tr, sharing the diagonal from 9 to 10.
    const GLushort* idx = &grid->indices()[12];
    EXPECT_EQ(std::vector<int>(idx, idx + 6), (std::vector<int>{8, 9, 10, 9, 10, 11}));
    EXPECT_FLOAT_EQ(grid->texCoordinates()[2 * 8 + 2], 100.0f / 128);   // br.s
}

TEST_F(GridMeshTest, SizesTheMeshCannotExpressAreRefused)
{
    // Held by a RefPtr because the loop drains the release pool after every case, and the later
    // cases still need this texture.
    RefPtr<CCTexture2D> texture = blankTexture(64, 64, CGSizeMake(64, 64));
    struct Case {
        ccGridSize size;
        bool grid3D;   // else tiled
        bool made;
    };
    // The limit comes from GLushort indices, which reach 65536 vertices. 255 x 255 needs 256 * 256
    // = 65536 and fits; 256 x 255 needs 65792 and does not. Tiles use four corners apiece: 128 *
    // 128 * 4 = 65536 fits, 129 * 128 * 4 = 66048 does not. For 65536 x 65536 tiles the corner
    // count is 2^34, which would wrap to 0 in 32 bits and look small, so the check has to hold up
    // against overflow.
    const Case cases[] = {
        {ccg(0, 3), true, false},     {ccg(3, 0), true, false},     {ccg(-2, 4), true, false},
        {ccg(255, 255), true, true},  {ccg(256, 255), true, false}, {ccg(1, 32767), true, true},  {ccg(1, 32768), true, false},
        {ccg(0, 1), false, false},    {ccg(128, 128), false, true}, {ccg(129, 128), false, false},
        {ccg(1 << 16, 1 << 16), false, false}, {ccg(1 << 16, 1 << 16), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.grid3D ? "3-D " : "tiled ") << c.size.x << "x" << c.size.y);
        // The two makers return unrelated pointer types, so one arm is cast to the common base to
        // give the conditional a single type.
        CCGridBase* grid = c.grid3D ? static_cast<CCGridBase*>(CCGrid3D::gridWithSize<CCGrid3D>(c.size, texture, false))
                                    : CCTiledGrid3D::gridWithSize<CCTiledGrid3D>(c.size, texture, false);
        EXPECT_EQ(grid != nullptr, c.made);
        ReleasePool::drain();
    }
    // The window-sized initialiser checks the same way.
    EXPECT_EQ(CCGrid3D::gridWithSize<CCGrid3D>(ccg(0, 0)), nullptr);
}

TEST_F(GridMeshTest, AccessorsOutsideTheMeshReadZeroAndWriteNothing)
{
    CCGrid3D* grid = CCGrid3D::gridWithSize<CCGrid3D>(ccg(2, 2), blankTexture(128, 128, CGSizeMake(100, 100)), false);
    CCTiledGrid3D* tiled = CCTiledGrid3D::gridWithSize<CCTiledGrid3D>(ccg(2, 2), blankTexture(128, 128, CGSizeMake(100, 100)), false);
    ASSERT_TRUE(grid && tiled);
    // Full copies taken before the writes, since a stray write could land on some other vertex
    // than the one asked for.
    const std::vector<ccVertex3F> before = grid->vertices();
    const std::vector<ccQuad3> tilesBefore = tiled->vertices();
    const ccVertex3F marker{7, 7, 7};
    const ccQuad3 quad{marker, marker, marker, marker};
    // Bounds have to be tested per axis, not on the flattened index: (0, 3) would flatten to 0 * 3
    // + 3 = 3, a valid element that belongs to vertex (1, 0). Vertices run 0..x inclusive, so 3 is
    // the first value outside a 2 x 2 grid.
    for (ccGridSize p : {ccg(-1, 0), ccg(0, -1), ccg(3, 0), ccg(0, 3), ccg(3, 3), ccg(100000, 0)}) {
        SCOPED_TRACE(::testing::Message() << p.x << "," << p.y);
        EXPECT_TRUE(nearVertex(grid->vertex(p), {0, 0, 0}));
        EXPECT_TRUE(nearVertex(grid->originalVertex(p), {0, 0, 0}));
        grid->setVertex(p, marker);
    }
    // Tiles run 0..x - 1: (2, 0) is already outside.
    for (ccGridSize p : {ccg(2, 0), ccg(0, 2), ccg(-1, 1)}) {
        EXPECT_TRUE(nearVertex(tiled->tile(p).tr, {0, 0, 0}));
        EXPECT_TRUE(nearVertex(tiled->originalTile(p).bl, {0, 0, 0}));
        tiled->setTile(p, quad);
    }
    for (size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(nearVertex(grid->vertices()[i], before[i])) << i;
    for (size_t i = 0; i < tilesBefore.size(); ++i) EXPECT_TRUE(nearVertex(tiled->vertices()[i].tr, tilesBefore[i].tr));

    // Inside, the writer stores and the original stays.
    grid->setVertex(ccg(2, 2), marker);
    EXPECT_TRUE(nearVertex(grid->vertex(ccg(2, 2)), marker));
    EXPECT_TRUE(nearVertex(grid->originalVertex(ccg(2, 2)), {100, 100, 0}));
    tiled->setTile(ccg(1, 1), quad);
    EXPECT_TRUE(nearVertex(tiled->tile(ccg(1, 1)).bl, marker));
    EXPECT_TRUE(nearVertex(tiled->originalTile(ccg(1, 1)).bl, {50, 50, 0}));
}

TEST_F(GridMeshTest, FlippingRebuildsAFlatMeshOnlyWhenTheValueChanges)
{
    CCGrid3D* grid = CCGrid3D::gridWithSize<CCGrid3D>(ccg(2, 2), blankTexture(128, 128, CGSizeMake(100, 100)), false);
    ASSERT_NE(grid, nullptr);
    // The height of 30 is a marker: it survives as long as the mesh is left alone and falls back
    // to 0 when the mesh is rebuilt. Setting the flag therefore discards any displacement, but
    // just when the value changes.
    grid->setVertex(ccg(1, 1), {50, 50, 30});
    grid->setIsTextureFlipped(false);
    EXPECT_TRUE(nearVertex(grid->vertex(ccg(1, 1)), {50, 50, 30}));
    grid->setIsTextureFlipped(true);
    EXPECT_TRUE(nearVertex(grid->vertex(ccg(1, 1)), {50, 50, 0}));
    EXPECT_FLOAT_EQ(grid->texCoordinates()[1], 100.0f / 128);
}

TEST_F(GridMeshTest, ANewTextureKeepsTheOldTextureCoordinatesUntilTheMeshIsRebuilt)
{
    CCGrid3D* grid = CCGrid3D::gridWithSize<CCGrid3D>(ccg(2, 2), blankTexture(128, 128, CGSizeMake(100, 100)), false);
    ASSERT_NE(grid, nullptr);
    const std::vector<GLfloat> before = grid->texCoordinates();
    CCTexture2D* other = blankTexture(256, 64, CGSizeMake(200, 60));
    grid->setTexture(other);
    EXPECT_EQ(grid->texture(), other);
    EXPECT_EQ(grid->texCoordinates(), before);
    // Rebuilt with the new texture's proportions, the old step.
    grid->setIsTextureFlipped(true);
    // The step is still 100 / 2 = 50 from the first texture, so vertex (2, 2) stays at x = 100 and
    // is divided by the new width of 256. A step taken from the new content would have given 200 /
    // 256.
    EXPECT_FLOAT_EQ(grid->texCoordinates()[(2 * 3 + 2) * 2], 100.0f / 256);
}

TEST_F(GridMeshTest, ReuseCopiesThePresentMeshOnlyWhileCountsRemain)
{
    struct Case {
        int reuse;
        bool copies;
        int left;
    };
    // A count of 2 allows one copy and drops to 1. A count of 0 copies nothing and stays at 0
    // rather than going negative.
    for (Case c : {Case{0, false, 0}, Case{2, true, 1}, Case{1, true, 0}}) {
        SCOPED_TRACE(c.reuse);
        CCGrid3D* grid = CCGrid3D::gridWithSize<CCGrid3D>(ccg(2, 2), blankTexture(128, 128, CGSizeMake(100, 100)), false);
        CCTiledGrid3D* tiled =
            CCTiledGrid3D::gridWithSize<CCTiledGrid3D>(ccg(2, 2), blankTexture(128, 128, CGSizeMake(100, 100)), false);
        ASSERT_TRUE(grid && tiled);
        grid->setReuseGrid(c.reuse);
        tiled->setReuseGrid(c.reuse);
        grid->setVertex(ccg(2, 1), {1, 2, 3});
        // The tile is a copy, so the changed corner has to be written back with setTile before
        // reuse can see it.
        ccQuad3 q = tiled->tile(ccg(1, 1));
        q.tr.z = 9;
        tiled->setTile(ccg(1, 1), q);
        grid->reuse();
        tiled->reuse();
        EXPECT_EQ(grid->reuseGrid(), c.left);
        EXPECT_EQ(tiled->reuseGrid(), c.left);
        // When nothing is copied, the original keeps its flat place: vertex (2, 1) with a step of
        // 50 is (100, 50, 0).
        EXPECT_TRUE(nearVertex(grid->originalVertex(ccg(2, 1)), c.copies ? ccVertex3F{1, 2, 3} : ccVertex3F{100, 50, 0}));
        EXPECT_FLOAT_EQ(tiled->originalTile(ccg(1, 1)).tr.z, c.copies ? 9.0f : 0.0f);
        ReleasePool::drain();
    }
}

TEST_F(GridMeshTest, TheBaseGridIsAbstract)
{
    CCTexture2D* texture = blankTexture(64, 64, CGSizeMake(64, 64));
    // Its initialiser ends by building the mesh, which only the two meshes can.
    EXPECT_EQ(engineExceptionOf([&] { CCGridBase::gridWithSize<CCGridBase>(ccg(2, 2), texture, false); }),
              "GridBase: Abstract class needs implementation");
    // Built without an initialiser, because that would raise before the methods below could be
    // called one by one.
    RefPtr<CCGridBase> base = autoreleased(new CCGridBase);
    EXPECT_EQ(engineExceptionOf([&] { base->blit(); }), "GridBase: Abstract class needs implementation");
    EXPECT_EQ(engineExceptionOf([&] { base->reuse(); }), "GridBase: Abstract class needs implementation");
    EXPECT_EQ(engineExceptionOf([&] { base->calculateVertexPoints(); }),
              "GridBase: Abstract class needs implementation");
}

TEST_F(GridMeshTest, ATextureTheGrabberCannotDrawIntoRaisesFrameGrabber)
{
    // A texture object never given pixels has no GL name to attach.
    RefPtr<CCTexture2D> empty = autoreleased(new CCTexture2D);
    EXPECT_EQ(engineExceptionOf([&] { CCGrid3D::gridWithSize<CCGrid3D>(ccg(2, 2), empty, false); }),
              "Frame Grabber: Could not attach texture to framebuffer");
    EXPECT_EQ(engineExceptionOf([&] { CCTiledGrid3D::gridWithSize<CCTiledGrid3D>(ccg(2, 2), nullptr, false); }),
              "Frame Grabber: Could not attach texture to framebuffer");
    // The binding found before is back.
    GLint bound = -1;
    // Making a grid sets up a framebuffer of its own for the grabber. The binding is read on both
    // sides of that, as drawing would otherwise go on into the wrong target.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
    CCGrid3D* grid = CCGrid3D::gridWithSize<CCGrid3D>(ccg(1, 1));
    ASSERT_NE(grid, nullptr);
    GLint after = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &after);
    EXPECT_EQ(after, bound);
    EXPECT_NE(grid->grabber()->fbo(), 0u);
}

TEST_F(GridMeshTest, DescriptionNamesClassAndDimensions)
{
    CCGrid3D* grid = CCGrid3D::gridWithSize<CCGrid3D>(ccg(10, 3));
    ASSERT_NE(grid, nullptr);
    char address[32];
    std::snprintf(address, sizeof address, "%08lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(grid)));
    EXPECT_EQ(grid->description(), std::string("<CCGrid3D = ") + address + " | Dimensions = 10x3>");
}

using GridProjectionTest = GridFixture;

TEST_F(GridProjectionTest, SwitchingOffOrDestroyingAGridReappliesTheDirectorsProjection)
{
    // The 2D projection is picked so that the grid's perspective can be told apart from the
    // director's matrix.
    director->setProjection(kCCDirectorProjection2D);
    const std::vector<GLfloat> projection = glMatrix(GL_PROJECTION_MATRIX);
    {
        RefPtr<CCGrid3D> grid = CCGrid3D::gridWithSize<CCGrid3D>(ccg(2, 2));
        // Draining drops the pool's reference, so the RefPtr is what keeps the grid alive and the
        // end of the block destroys it.
        ReleasePool::drain();
        ASSERT_NE(grid, nullptr);
        grid->setActive(true);
        grid->set3DProjection();
        EXPECT_FALSE(sameMatrix(glMatrix(GL_PROJECTION_MATRIX), projection));
        grid->setActive(false);
        EXPECT_TRUE(sameMatrix(glMatrix(GL_PROJECTION_MATRIX), projection));
        EXPECT_EQ(director->projection(), kCCDirectorProjection2D);

        // Leaves the perspective in place on a grid that is already off, so the check after the
        // block depends on the destructor alone.
        grid->set3DProjection();   // never switched on again
    }
    EXPECT_TRUE(sameMatrix(glMatrix(GL_PROJECTION_MATRIX), projection));
}

TEST_F(GridProjectionTest, LandscapeUsesTheTurnedWindowToGrabAndTheSurfaceToShow)
{
    // The orientation must be set before the grid is made, because the grid sizes its texture from
    // the window at that moment: 480 x 320 here instead of 320 x 480.
    director->setDeviceOrientation(kCCDeviceOrientationLandscapeLeft);
    CCGrid3D* grid = CCGrid3D::gridWithSize<CCGrid3D>(ccg(4, 4));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->texture()->contentSizeInPixels().width, 480);
    EXPECT_EQ(grid->texture()->contentSizeInPixels().height, 320);

    GLint viewport[4];
    grid->set2DProjection();
    host::surfaceViewport(viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, 480, 320}));
    // Orthographic 0..480 x 0..320, depth -1024..1024, identity model view.
    const std::vector<GLfloat> ortho = {2.0f / 480, 0, 0, 0, 0, 2.0f / 320, 0, 0, 0, 0, -1.0f / 1024, 0, -1, -1, 0, 1};
    GLfloat projection[16];
    host::surfaceProjection(projection);
    // Matrices are column by column, so the last four values are the translation. For x, 0 gives
    // -1 and 480 gives 480 * 2 / 480 - 1 = 1; the depth range of 2048 gives the scale -2 / 2048.
    EXPECT_TRUE(sameMatrix(std::vector<GLfloat>(projection, projection + 16), ortho));
    const std::vector<GLfloat> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_TRUE(sameMatrix(glMatrix(GL_MODELVIEW_MATRIX), identity));

    grid->set3DProjection();
    host::surfaceViewport(viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, 320, 480}));
    // The eye looks down at the surface's middle from the director's distance.
    const std::vector<GLfloat> look = glMatrix(GL_MODELVIEW_MATRIX);
    EXPECT_NEAR(look[12], -160, 1e-3);
    EXPECT_NEAR(look[13], -240, 1e-3);
    EXPECT_NEAR(look[14], -director->getZEye(), 1e-2);

    // Turned by -90 degrees about (160, 240): the landscape scene's origin
    // lands at the surface's top left, its far corner at the bottom right.
    glLoadIdentity();
    // Starting from the identity leaves this turn alone in the matrix. It maps (x, y) to (y, 480 -
    // x): (0, 0) goes to (0, 480), which is the top left as y grows upwards, and (480, 320) goes
    // to (320, 0).
    grid->applyLandscape();
    const std::vector<GLfloat> m = glMatrix(GL_MODELVIEW_MATRIX);
    auto apply = [&](float x, float y) { return CGPointMake(m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13]); };
    const CGPoint origin = apply(0, 0);
    EXPECT_NEAR(origin.x, 0, 1e-3);
    EXPECT_NEAR(origin.y, 480, 1e-3);
    const CGPoint corner = apply(480, 320);
    EXPECT_NEAR(corner.x, 320, 1e-3);
    EXPECT_NEAR(corner.y, 0, 1e-3);
}

TEST_F(GridProjectionTest, AGrabbedFrameLeavesTheClearColourTransparentBlack)
{
    CCGrid3D* grid = CCGrid3D::gridWithSize<CCGrid3D>(ccg(2, 2));
    ASSERT_NE(grid, nullptr);
    // An opaque colour with no zero part, so that every component has to change for the last check
    // to pass.
    glClearColor(0.2f, 0.4f, 0.6f, 1);
    glPushMatrix();
    grid->beforeDraw();
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), grid->grabber()->fbo());
    // Rendering goes to the grabber's framebuffer from beforeDraw until this call, so the two must
    // be paired. An empty node is enough, as the state left behind is what counts.
    grid->afterDraw(CCNode::node<CCNode>());
    glPopMatrix();
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
    EXPECT_NE(static_cast<GLuint>(bound), grid->grabber()->fbo());
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    // The caller's clear colour is not restored, so code that clears after a grabbed frame must
    // set its own. The drawing tests use the leftover alpha of 0 as the sign that a frame went
    // through the grabber.
    EXPECT_EQ(std::vector<GLfloat>(clear, clear + 4), (std::vector<GLfloat>{0, 0, 0, 0}));
}

} // namespace
