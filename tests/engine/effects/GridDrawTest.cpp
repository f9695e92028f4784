// Drawing through grids, read back from the offscreen device surface: a flat
// grid shows what direct drawing shows (portrait and landscape), a picture
// under the intro's waving effect is displaced and not blank, through the
// frame grabber and through a node that draws its own grid as the game's
// intro does.

#include "GridTestSupport.h"

#include "HostImage.h"

#include <cmath>

using namespace gridtest;
using namespace director_test;

namespace {

struct Colour {
    int r, g, b;
};

Colour colourAt(const host::PixelImage& image, int x, int y)
{
    const uint32_t p = image.pixel(x, y);
    return Colour{static_cast<int>(p >> 24), static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF)};
}

bool near(Colour a, Colour b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// A full-window picture: red grows to the right, green upwards, blue is full,
// so every pixel of it tells where it came from and none is black.
class GradientNode : public CCNode {
public:
    static GradientNode* make(CGSize size)
    {
        GradientNode* node = GradientNode::node<GradientNode>();
        node->setContentSize(size);
        return node;
    }
    void draw() override
    {
        const float w = contentSizeInPixels_.width, h = contentSizeInPixels_.height;
        const GLfloat vertices[] = {0, 0, w, 0, 0, h, w, h};
        const GLubyte colors[] = {0, 0, 255, 255, 255, 0, 255, 255, 0, 255, 255, 255, 255, 255, 255, 255};
        glDisable(GL_TEXTURE_2D);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(2, GL_FLOAT, 0, vertices);
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, colors);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnable(GL_TEXTURE_2D);
    }
};

// Where a gradient colour came from, in the picture's pixels.
CGPoint sourceOf(Colour c, CGSize size)
{
    return CGPointMake(c.r * size.width / 255, c.g * size.height / 255);
}

// The picture plus a white square with sharp edges at a known place.
struct Picture {
    CCNode* root;
    CGRect square;
};

Picture makePicture(CGSize window)
{
    CCNode* root = GradientNode::make(window);
    const CGRect square = CGRectMake(window.width * 0.3f, window.height * 0.55f, 40, 30);
    root->addChild(ColorQuad::make({255, 255, 255, 255}, square.origin, square.size));
    return Picture{root, square};
}

using GridDrawTest = GridFixture;

TEST_F(GridDrawTest, AFlatGridShowsWhatDirectDrawingShows)
{
    for (int orientation : {kCCDeviceOrientationPortrait, kCCDeviceOrientationLandscapeLeft}) {
        SCOPED_TRACE(::testing::Message() << "orientation " << orientation);
        director->setDeviceOrientation(orientation);
        const CGSize window = director->winSize();
        CCScene* scene = CCScene::node<CCScene>();
        Picture picture = makePicture(window);
        scene->addChild(picture.root);
        if (director->runningScene()) director->replaceScene(scene);
        else director->runWithScene(scene);
        frame();
        const host::PixelImage direct = surface();

        CCGrid3D* grid = CCGrid3D::gridWithSize<CCGrid3D>(ccg(10, 3));
        ASSERT_NE(grid, nullptr);
        picture.root->setGrid(grid);
        grid->setActive(true);
        glClearColor(0, 0, 0, 1);
        frame();
        const host::PixelImage through = surface();
        // The frame went through the grabber.
        GLfloat clear[4];
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        EXPECT_EQ(clear[3], 0);

        int compared = 0, differing = 0;
        for (int y = 4; y < through.height - 4; y += 12)
            for (int x = 4; x < through.width - 4; x += 12) {
                ++compared;
                if (!near(colourAt(through, x, y), colourAt(direct, x, y), 12)) ++differing;
            }
        // Only pixels on the square's edges may fall either way.
        EXPECT_GT(compared, 800);
        EXPECT_LE(differing, 4) << "of " << compared;

        // The square's edges, 2 pixels in and out, in the scene's coordinates
        // turned to the surface's.
        const CGRect s = picture.square;
        struct Probe {
            float x, y;
            bool white;
        };
        const Probe probes[] = {
            {s.origin.x + 2, s.origin.y + 2, true},
            {s.origin.x + s.size.width - 3, s.origin.y + s.size.height - 3, true},
            {s.origin.x - 3, s.origin.y + 10, false},
            {s.origin.x + s.size.width + 2, s.origin.y + 10, false},
            {s.origin.x + 10, s.origin.y - 3, false},
            {s.origin.x + 10, s.origin.y + s.size.height + 2, false},
        };
        for (const Probe& p : probes) {
            // Scene point -> surface pixel (row 0 at the top).
            int sx, sy;
            if (orientation == kCCDeviceOrientationLandscapeLeft) {
                sx = static_cast<int>(p.y);
                sy = static_cast<int>(p.x);
            } else {
                sx = static_cast<int>(p.x);
                sy = 479 - static_cast<int>(p.y);
            }
            const Colour c = colourAt(through, sx, sy);
            EXPECT_EQ(near(c, Colour{255, 255, 255}, 6), p.white) << p.x << "," << p.y;
            EXPECT_TRUE(near(c, colourAt(direct, sx, sy), 12)) << p.x << "," << p.y;
        }
        ReleasePool::drain();
    }
}

// Checks a waving mesh drawn over a gradient picture: points inside each
// triangle of the mesh, projected as the perspective shows them (about the
// window's middle, scaled by the eye's distance over the distance to the
// point), must show the colour of the picture where they came from; points
// moved further than twice the tolerance must be nearer their source's
// colour than to the colour of where they landed. Counts the points moved 20
// pixels or more. `colourAt(x, y)` reads the window at a scene
// point; `tolerance` is the decoding error the 16-bit colours allow.
struct WaveCheck {
    int displaced = 0;
    int checked = 0;
};

WaveCheck checkWaving(CCGrid3D* grid, CGSize window, float eye, float tolerance,
                      const std::function<Colour(float, float)>& colourAt)
{
    WaveCheck result;
    const float k = 240 * 1.7320508f;   // half the surface's height over tan(30 degrees)
    const ccGridSize size = grid->gridSize();
    const float weights[3][3] = {{0.8f, 0.1f, 0.1f}, {0.1f, 0.8f, 0.1f}, {0.1f, 0.1f, 0.8f}};
    for (int i = 0; i < size.x; ++i)
        for (int j = 0; j < size.y; ++j) {
            const ccGridSize a = ccg(i, j), b = ccg(i + 1, j), c = ccg(i + 1, j + 1), d = ccg(i, j + 1);
            const ccGridSize triangles[2][3] = {{a, b, d}, {b, c, d}};
            for (const auto& tri : triangles)
                for (const auto& w : weights) {
                    ccVertex3F p{}, src{};
                    for (int m = 0; m < 3; ++m) {
                        const ccVertex3F v = grid->vertex(tri[m]);
                        const ccVertex3F o = grid->originalVertex(tri[m]);
                        p.x += w[m] * v.x, p.y += w[m] * v.y, p.z += w[m] * v.z;
                        src.x += w[m] * o.x, src.y += w[m] * o.y;
                    }
                    const float scale = k / (eye - p.z);
                    const float ax = window.width / 2 + (p.x - window.width / 2) * scale;
                    const float ay = window.height / 2 + (p.y - window.height / 2) * scale;
                    if (ax < 3 || ay < 3 || ax > window.width - 3 || ay > window.height - 3) continue;
                    const CGPoint from = sourceOf(colourAt(ax, ay), window);
                    const float offSource = std::hypot(from.x - src.x, from.y - src.y);
                    const float moved = std::hypot(ax - src.x, ay - src.y);
                    ++result.checked;
                    EXPECT_LE(offSource, tolerance) << "point from (" << src.x << ", " << src.y << ") shown at (" << ax
                                                    << ", " << ay << ") has the colour of (" << from.x << ", "
                                                    << from.y << ")";
                    if (moved >= 20) ++result.displaced;
                    if (moved > 2 * tolerance) {
                        EXPECT_LT(offSource, std::hypot(from.x - ax, from.y - ay));
                    }
                }
        }
    return result;
}

// Runs frames until the waving action on `node` is past `progress`.
void runUntil(GridFixture& fixture, CCWaves3D* waves, float progress)
{
    for (int i = 0; i < 200 && waves->elapsed() < progress * waves->duration(); ++i) fixture.frame();
}

TEST_F(GridDrawTest, APictureUnderTheIntrosWavesIsDisplacedAndNotBlank)
{
    const CGSize window = director->winSize();
    CCScene* scene = CCScene::node<CCScene>();
    CCNode* picture = GradientNode::make(window);
    scene->addChild(picture);
    director->runWithScene(scene);
    RefPtr<CCWaves3D> waves = CCWaves3D::actionWithWaves<CCWaves3D>(4, 75, ccg(10, 3), 10);
    picture->runAction(waves);
    // Geometry is under test, not the 16-bit surface's dithering.
    glDisable(GL_DITHER);
    runUntil(*this, waves, 0.06f);
    auto* grid = dynamic_cast<CCGrid3D*>(picture->grid());
    ASSERT_NE(grid, nullptr);
    const host::PixelImage shown = surface();

    const WaveCheck check = checkWaving(grid, window, director->getZEye(), 12, [&](float x, float y) {
        return colourAt(shown, static_cast<int>(x), 479 - static_cast<int>(y));
    });
    EXPECT_GE(check.displaced, 10);
    EXPECT_GE(check.checked, 60);

    int picturePixels = 0, total = 0;
    for (int y = 0; y < shown.height; y += 8)
        for (int x = 0; x < shown.width; x += 8) {
            ++total;
            if (colourAt(shown, x, y).b > 200) ++picturePixels;
        }
    EXPECT_GT(picturePixels, total / 2);
}

// The game's intro node: keeps the grid an effect gives it in a field of its
// own, hands it the picture's texture flipped, and draws the picture through
// the mesh itself while the grid is on (the plain picture otherwise).
class OwnGridNode : public CCNode {
public:
    static OwnGridNode* make(CCTexture2D* texture)
    {
        OwnGridNode* node = OwnGridNode::node<OwnGridNode>();
        node->texture_ = texture;
        return node;
    }
    CCGridBase* grid() const override { return ownGrid_; }
    void setGrid(CCGridBase* grid) override
    {
        if (grid) {
            grid->setIsTextureFlipped(true);
            grid->setTexture(texture_);
        }
        ownGrid_ = grid;
    }
    void draw() override
    {
        glColor4f(1, 1, 1, 1);
        glBindTexture(GL_TEXTURE_2D, texture_->name());
        if (ownGrid_ && ownGrid_->active()) {
            ownGrid_->blit();
        } else {
            glDisableClientState(GL_COLOR_ARRAY);
            texture_->drawAtPoint(CGPointZero);
            glEnableClientState(GL_COLOR_ARRAY);
        }
    }

private:
    RefPtr<CCTexture2D> texture_;
    RefPtr<CCGridBase> ownGrid_;
};

// The same gradient as GradientNode, as an image (row 0 at the top).
RefPtr<CCTexture2D> gradientTexture(int w, int h)
{
    host::Image image;
    image.width = w;
    image.height = h;
    image.bitsPerComponent = 8;
    image.rgba.resize(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &image.rgba[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = static_cast<uint8_t>(255 * x / (w - 1));
            p[1] = static_cast<uint8_t>(255 * (h - 1 - y) / (h - 1));
            p[2] = 255;
            p[3] = 255;
        }
    RefPtr<CCTexture2D> texture = autoreleased(new CCTexture2D);
    if (!texture->initWithImage(image)) return nullptr;
    return texture;
}

TEST_F(GridDrawTest, TheIntrosOwnGridShowsItsPictureWavingInLandscape)
{
    director->setDeviceOrientation(kCCDeviceOrientationLandscapeLeft);
    RefPtr<CCTexture2D> texture = gradientTexture(480, 320);
    ASSERT_NE(texture, nullptr);
    CCScene* scene = CCScene::node<CCScene>();
    OwnGridNode* intro = OwnGridNode::make(texture);
    scene->addChild(intro);
    director->runWithScene(scene);
    frame();
    const host::PixelImage plain = window();

    // Started and stopped before its first update, the effect leaves the
    // node a flat mesh.
    RefPtr<CCWaves3D> waves = CCWaves3D::actionWithWaves<CCWaves3D>(4, 75, ccg(10, 3), 10);
    intro->runAction(waves);
    intro->stopAllActions();
    // The node's own grid field stays empty: the intro is never grabbed.
    ASSERT_NE(intro->grid(), nullptr);
    EXPECT_TRUE(intro->grid()->active());
    EXPECT_TRUE(intro->grid()->isTextureFlipped());
    EXPECT_EQ(intro->grid()->texture(), texture.get());
    glClearColor(0, 0, 0, 1);
    frame();
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[3], 1);
    const host::PixelImage flat = window();

    // Upright in the landscape window: window pixel (x, y from the top) shows
    // picture pixel (x, y), in the plain drawing and on the flat mesh alike.
    ASSERT_EQ(flat.width, 480);
    ASSERT_EQ(flat.height, 320);
    int compared = 0;
    for (int y = 10; y < 320; y += 20)
        for (int x = 10; x < 480; x += 20) {
            ++compared;
            const Colour want{255 * x / 479, 255 * (319 - y) / 319, 255};
            EXPECT_TRUE(near(colourAt(plain, x, y), want, 14)) << "plain " << x << "," << y;
            EXPECT_TRUE(near(colourAt(flat, x, y), want, 14)) << "flat " << x << "," << y;
        }
    ASSERT_GT(compared, 300);

    waves = CCWaves3D::actionWithWaves<CCWaves3D>(4, 75, ccg(10, 3), 10);
    intro->runAction(waves);
    glDisable(GL_DITHER);
    runUntil(*this, waves, 0.06f);
    const host::PixelImage waving = window();
    auto* grid = dynamic_cast<CCGrid3D*>(intro->grid());
    ASSERT_NE(grid, nullptr);
    // Scene (x, y) is window pixel (x, 319 - y); the eye looks at the middle.
    const WaveCheck check = checkWaving(grid, CGSizeMake(480, 320), director->getZEye(), 16, [&](float x, float y) {
        return colourAt(waving, static_cast<int>(x), 319 - static_cast<int>(y));
    });
    EXPECT_GE(check.displaced, 10) << "the picture is displaced";
    EXPECT_GE(check.checked, 60);
    int picturePixels = 0, total = 0;
    for (int y = 4; y < 320; y += 8)
        for (int x = 4; x < 480; x += 8) {
            ++total;
            if (colourAt(waving, x, y).b > 200) ++picturePixels;
        }
    EXPECT_GT(picturePixels, total / 2) << "the picture is not blank";

    // Switched off, the node shows the plain picture again.
    RefPtr<CCStopGrid> stop = CCStopGrid::action<CCStopGrid>();
    intro->stopAllActions();
    stop->startWithTarget(intro);
    frame();
    const host::PixelImage after = window();
    for (int x = 20; x < 480; x += 60) EXPECT_TRUE(near(colourAt(after, x, 160), colourAt(plain, x, 160), 14)) << x;
}

} // namespace
