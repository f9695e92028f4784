/*
 * Draws GradientLayer and FastGrid nodes and checks the colours read back from the window. The
 * gradient is probed at its corners and its middle. The grid tests use the picture from stripes(),
 * whose hard edges make a bent mesh show as changed pixels, and follow a grid through an effect
 * until it is switched off, or set it before there is a texture. Positions have y pointing up, as
 * in the engine.
 */
#include "WidgetTestSupport.h"

#include "CCActionGrid.h"
#include "CCActionGrid3D.h"
#include "CCActionInterval.h"
#include "CCGrid3D.h"
#include "FastGrid.h"
#include "GradientLayer.h"

namespace {

using widget_test::channel;
using widget_test::WidgetFixture;

class GradientAndGridTest : public WidgetFixture {};

TEST_F(GradientAndGridTest, GradientIsRedAlongItsBottomAndBlueAlongItsTop)
{
    GradientLayer* layer = GradientLayer::layerWithColor(ccc4(0, 0, 0, 0));
    ASSERT_NE(layer, nullptr);
    layer->changeWidth(200, 100);
    // With its lower left corner here, the 200 x 100 layer covers x 100 to 300 and y 100 to 200;
    // the corner probes lie just inside those edges, and (90, 90) lies outside.
    layer->setPosition(CGPointMake(100, 100));
    layer->setBottomColor(ccc4(255, 0, 0, 255), ccc4(0, 0, 255, 255));
    scene->addChild(layer);
    frame();
    struct Probe {
        float x, y;
        int minRed, maxRed, minBlue, maxBlue;
    } const probes[] = {
        {101, 101, 245, 255, 0, 10},   // bottom-left corner
        {298, 101, 245, 255, 0, 10},   // bottom-right corner
        {101, 199, 0, 10, 245, 255},   // top-left corner
        {298, 199, 0, 10, 245, 255},   // top-right corner
        {200, 150, 110, 145, 110, 145}, // halfway up: half of each
    };
    for (const Probe& p : probes) {
        const uint32_t c = shownAt(p.x, p.y);
        // The second argument is the channel's shift in the 32-bit colour: 24 for red, 8 for blue.
        EXPECT_GE(channel(c, 24), p.minRed) << p.x << "," << p.y;
        EXPECT_LE(channel(c, 24), p.maxRed) << p.x << "," << p.y;
        EXPECT_GE(channel(c, 8), p.minBlue) << p.x << "," << p.y;
        EXPECT_LE(channel(c, 8), p.maxBlue) << p.x << "," << p.y;
    }
    EXPECT_EQ(shownAt(90, 90), widget_test::kBlack) << "nothing outside the layer";
}

// A 128 x 64 picture of vertical stripes 8 wide, red and blue.
CCTexture2D* stripes()
{
    // The vector starts as zeros, so green, which the loop does not write, stays 0.
    std::vector<uint8_t> pixels(128 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) {
            uint8_t* p = &pixels[std::size_t(y * 128 + x) * 4];
            // x / 8 numbers the stripes and even ones are red: x = 4 is in stripe 0, red, and x =
            // 12 in stripe 1, blue.
            const bool red = (x / 8) % 2 == 0;
            p[0] = red ? 255 : 0;
            p[2] = red ? 0 : 255;
            p[3] = 255;
        }
    auto* t = new CCTexture2D;
    EXPECT_TRUE(t->initWithData(pixels.data(), kCCTexture2DPixelFormat_RGBA8888, 128, 64, CGSizeMake(128, 64)));
    return autoreleased(t);
}

TEST_F(GradientAndGridTest, FastGridIsPlainThenRippledThroughItsOwnGridThenPlainAgain)
{
    FastGrid* node = FastGrid::gridWithTexture(stripes());
    ASSERT_NE(node, nullptr);
    node->setPosition(CGPointMake(100, 100));
    scene->addChild(node);
    frame();
    const host::PixelImage plain = window();
    // Image rows count down from the top of the 320-high window, so y = 132 reads row 188.
    auto at = [](const host::PixelImage& image, int x, int y) { return image.pixel(x, 320 - y); };
    // The picture covers x 100 to 228 and y 100 to 164. Point 104 is 4 pixels in, in red stripe 0;
    // 112 is in blue stripe 1; 224 is 124 pixels in, in blue stripe 15. The last two probes are
    // outside.
    EXPECT_EQ(at(plain, 104, 132), widget_test::kRed);
    EXPECT_EQ(at(plain, 112, 132), widget_test::kBlue);
    EXPECT_EQ(at(plain, 224, 160), widget_test::kBlue);
    EXPECT_EQ(at(plain, 240, 132), widget_test::kBlack);
    EXPECT_EQ(at(plain, 104, 170), widget_test::kBlack);

    // Differing pixels inside the picture's area and around it.
    auto changed = [&](const host::PixelImage& image) {
        int n = 0;
        for (int y = 90; y < 175; ++y)
            for (int x = 90; x < 240; ++x) n += at(image, x, y) != at(plain, x, y);
        return n;
    };
    // The waves last one second and CCStopGrid then switches the grid off. The checks after 15
    // frames fall within the effect, those 60 frames later after its end.
    node->runAction(CCSequence::actionOne<CCSequence>(CCWaves3D::actionWithWaves<CCWaves3D>(2, 12, ccg(8, 8), 1.0f), CCStopGrid::action<CCStopGrid>()));
    for (int i = 0; i < 15; ++i) frame();
    ASSERT_NE(node->grid(), nullptr);
    EXPECT_TRUE(node->grid()->active());
    EXPECT_EQ(node->grid()->texture(), node->texture()) << "the grid draws the node's own texture";
    EXPECT_TRUE(node->grid()->isTextureFlipped());
    // The qualified call asks the base class for its own grid, which must stay null because
    // FastGrid keeps its grid apart from it.
    EXPECT_EQ(node->CCNode::grid(), nullptr) << "never captured through the engine's grid";
    const host::PixelImage rippled = window();
    EXPECT_GT(changed(rippled), 200);
    // The mesh covers the picture's own size, not the window's.
    EXPECT_EQ(at(rippled, 400, 280), widget_test::kBlack);
    EXPECT_EQ(at(rippled, 300, 132), widget_test::kBlack);
    int coloured = 0;
    // Looks at 110 points across the picture and wants more than 100 coloured, which leaves the
    // waves room for a few black ones.
    for (int x = 110; x < 220; ++x) coloured += at(rippled, x, 132) != widget_test::kBlack;
    EXPECT_GT(coloured, 100);

    for (int i = 0; i < 60; ++i) frame();
    // The grid object stays on the node after the effect; it is only inactive, and the node draws
    // plainly.
    ASSERT_NE(node->grid(), nullptr);
    EXPECT_FALSE(node->grid()->active());
    EXPECT_EQ(changed(window()), 0) << "plain again once the grid is off";
}

TEST_F(GradientAndGridTest, AGridSetBeforeTheTextureReceivesItLater)
{
    FastGrid* node = FastGrid::gridWithTexture(nullptr);
    ASSERT_NE(node, nullptr);
    CCGrid3D* grid = CCGrid3D::gridWithSize<CCGrid3D>(ccg(4, 4));
    ASSERT_NE(grid, nullptr);
    node->setGrid(grid);
    EXPECT_EQ(node->grid(), grid);
    EXPECT_TRUE(grid->isTextureFlipped());
    CCTexture2D* picture = stripes();
    node->setTexture(picture);
    EXPECT_EQ(grid->texture(), picture);
    // The step is the picture's size over the grid's: 128 / 4 = 32 and 64 / 4 = 16. It can only be
    // right if it was worked out when the texture arrived.
    EXPECT_EQ(grid->step(), CGPointMake(32, 16)) << "the mesh is laid over the picture";
    EXPECT_EQ(node->CCNode::grid(), nullptr);
}

}  // namespace
