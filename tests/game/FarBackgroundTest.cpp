/*
 * Tests a background layer that spans the level's world bounds, made first directly through
 * layerWithRect and then by the level's static objects from nested ground type settings. Each test
 * reads the result back from the finished layer: size and position in the first, z values in the
 * second, corner colour bytes in both.
 */
#include "GameplayTestSupport.h"
#include "LevelManagement/BackgroundFar.h"

#include <gtest/gtest.h>

namespace {

using gameplaytest::GameplayFixture;

class FarBackground : public GameplayFixture {};

// Floats hold whole numbers exactly up to 16777216, so the sums near ten million can be compared
// with EXPECT_EQ.
struct Placed {
    float width, height, x, y;
};

Placed placed(BackgroundFar* layer)
{
    return {layer->contentSize().width, layer->contentSize().height, layer->position().x, layer->position().y};
}

// The layer takes the level's world bounds and reaches ten million units below
// them; without a gameplay layer the bounds are (0, 0) to (0, 0).
TEST_F(FarBackground, SizesItselfToTheWorldBoundsAndReachesTenMillionBelow)
{
    const ccColor4B top = ccc4(1, 2, 3, 4), bottom = ccc4(5, 6, 7, 8);
    // Made before buildRace, while no race supplies bounds. The 99 by 99 rectangle must leave no
    // trace in the result.
    BackgroundFar* none = BackgroundFar::layerWithRect(CGRectMake(0, 0, 99, 99), top, bottom);
    ASSERT_NE(none, nullptr);
    const Placed a = placed(none);
    EXPECT_EQ(a.width, 0);
    EXPECT_EQ(a.height, 10000000);
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, -10000000);

    useTrack("tracks/hills");
    GameNode* game = buildRace();
    ASSERT_NE(game, nullptr);
    LevelVertices* store = game->levelContainer()->levelVertices();
    // Set before the layer is made, which takes its size from them: width 65000 + 5000 = 70000,
    // height 75000 + 5000 + 10000000 = 10080000, y -5000 - 10000000 = -10005000.
    store->setMinWorldCoord(CGPointMake(-5000, -5000));
    store->setMaxWorldCoord(CGPointMake(65000, 75000));
    BackgroundFar* level = BackgroundFar::layerWithRect(CGRectMake(0, 0, 99, 99), top, bottom);
    const Placed b = placed(level);
    EXPECT_EQ(b.width, 70000);
    EXPECT_EQ(b.height, 10080000);
    EXPECT_EQ(b.x, -5000);
    EXPECT_EQ(b.y, -10005000);

    // The colour given as the top one lies along the lower edge.
    const GLubyte* c = level->squareColors();
    // Each corner takes four bytes, red at offset 0 and alpha at 3. Corner 2 starts at byte 8 and
    // is the first to expect the bottom colour, red 5 and alpha 8.
    for (int corner = 0; corner < 4; ++corner) {
        const ccColor4B want = corner < 2 ? top : bottom;
        EXPECT_EQ(c[corner * 4 + 0], want.r) << corner;
        EXPECT_EQ(c[corner * 4 + 3], want.a) << corner;
    }
}

// The ground type's "background" -> "gradient" settings make the layer, which
// goes under the level container at z -51 with its vertex z.
TEST_F(FarBackground, TheStaticObjectsAddTheConfiguredGradientBelowEverything)
{
    useTrack("tracks/hills");
    GameNode* game = buildRace();
    ASSERT_NE(game, nullptr);
    LevelContainer* container = game->levelContainer();
    LevelStaticObjects* objects = container->levelStaticObjects();
    ASSERT_NE(objects, nullptr);

    RefPtr<PlistDictionary> gradient = PlistDictionary::dictionary();
    gradient->setReal(-300, "gradientVertexZ");
    gradient->setInteger(200, "topColor_r");
    gradient->setInteger(255, "topColor_a");
    gradient->setInteger(30, "bottomColor_b");
    gradient->setInteger(128, "bottomColor_a");
    RefPtr<PlistDictionary> background = PlistDictionary::dictionary();
    background->setObject(gradient.get(), "gradient");
    RefPtr<PlistDictionary> type = PlistDictionary::dictionary();
    type->setObject(background.get(), "background");
    RefPtr<PlistDictionary> types = PlistDictionary::dictionary();
    // Filed under the level's own ground type, so the test doesn't depend on which one the track
    // has.
    types->setObject(type.get(), container->levelVertices()->groundType());
    objects->setLevelGroundTypes(types);

    // A null child list counts as zero children.
    const std::size_t before = container->children() ? container->children()->count() : 0;
    objects->addFarBackgroundGradientLayer();
    ASSERT_EQ(container->children()->count(), before + 1);
    // Found by type, so the test presumes no index among the children.
    BackgroundFar* far = nullptr;
    for (unsigned i = 0; i < container->children()->count(); ++i)
        if (auto* l = dynamic_cast<BackgroundFar*>(container->children()->objectAtIndex(i))) far = l;
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->zOrder(), -51);
    EXPECT_EQ(far->vertexZ(), -300);
    const GLubyte* c = far->squareColors();
    EXPECT_EQ(c[0], 200);  // bottom-left: the top colour
    EXPECT_EQ(c[3], 255);
    EXPECT_EQ(c[8 + 2], 30);  // top-left: the bottom colour
    EXPECT_EQ(c[8 + 3], 128);
}

}  // namespace
