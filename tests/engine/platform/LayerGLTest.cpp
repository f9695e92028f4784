#include "TextureTestSupport.h"

#include "CCLayer.h"
#include "DirectorLink.h"

using texturetest::NodeDrawingGLTest;
using texturetest::near;
using texturetest::RGBA;

namespace {

// Colour layers drawn into the 128 x 128 frame buffer with the director's
// standing state (the colour array on too) and read back.
class LayerGLTest : public NodeDrawingGLTest {
protected:
    // The standing state every draw must leave as it found it.
    void expectStandingState()
    {
        GLint src = 0, dst = 0;
        glGetIntegerv(GL_BLEND_SRC, &src);
        glGetIntegerv(GL_BLEND_DST, &dst);
        EXPECT_EQ(src, GL_ONE);
        EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
};

TEST_F(LayerGLTest, GradientCornersByPixelProbe)
{
    struct Case {
        const char* name;
        CGPoint vector;
        RGBA bottomLeft, bottomRight, topLeft, topRight;
    } cases[] = {
        {"start colour at the top", CGPointMake(0, -1), {37, 0, 217, 255}, {37, 0, 217, 255}, {217, 0, 37, 255},
         {217, 0, 37, 255}},
        {"start colour at the bottom", CGPointMake(0, 1), {217, 0, 37, 255}, {217, 0, 37, 255}, {37, 0, 217, 255},
         {37, 0, 217, 255}},
        {"start colour on the left", CGPointMake(1, 0), {217, 0, 37, 255}, {37, 0, 217, 255}, {217, 0, 37, 255},
         {37, 0, 217, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CCLayerGradient* layer = CCLayerGradient::layerWithColor<CCLayerGradient>(ccc4(255, 0, 0, 255), ccc4(0, 0, 255, 255), c.vector);
        layer->changeWidth(kSize, kSize);
        clear();
        layer->draw();
        // The pixel centres next to each corner, within the colour's
        // interpolation over one pixel.
        EXPECT_TRUE(near(probe(0, 0), c.bottomLeft, 3));
        EXPECT_TRUE(near(probe(kSize - 1, 0), c.bottomRight, 3));
        EXPECT_TRUE(near(probe(0, kSize - 1), c.topLeft, 3));
        EXPECT_TRUE(near(probe(kSize - 1, kSize - 1), c.topRight, 3));
        expectStandingState();
    }
}

TEST_F(LayerGLTest, ColourLayerBlendsByItsOpacityAndBlendFunction)
{
    struct Case {
        const char* name;
        ccColor4B color;
        ccBlendFunc blend;
        RGBA under, want;
    } cases[] = {
        {"opaque replaces", ccc4(0, 255, 0, 255), {GL_ONE, GL_ONE_MINUS_SRC_ALPHA}, {255, 0, 0, 255}, {0, 255, 0, 255}},
        // Not premultiplied: blended by its alpha.
        {"half opacity mixes", ccc4(0, 255, 0, 128), {GL_ONE, GL_ONE_MINUS_SRC_ALPHA}, {255, 0, 0, 255},
         {127, 128, 0, 191}},
        {"own blend function is used", ccc4(0, 100, 0, 255), {GL_ONE, GL_ONE}, {255, 0, 0, 255}, {255, 100, 0, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CCLayerColor* layer = CCLayerColor::layerWithColor<CCLayerColor>(c.color, 64, 32);
        layer->setBlendFunc(c.blend);
        glClearColor(c.under.r / 255.f, c.under.g / 255.f, c.under.b / 255.f, c.under.a / 255.f);
        glClear(GL_COLOR_BUFFER_BIT);
        layer->draw();
        EXPECT_TRUE(near(probe(10, 10), c.want, 2));
        // Outside the layer's 64 x 32 points nothing was drawn.
        EXPECT_TRUE(near(probe(70, 10), c.under, 0));
        EXPECT_TRUE(near(probe(10, 40), c.under, 0));
        expectStandingState();
    }
}

} // namespace
