// A race frame allocates nothing in steady state: the vehicle's frame
// update, counted with replaced allocation functions.

#include "CountingAllocator.h"
#include "CharacterShadowGL.h"
#include "RaceTrackGPSMapLayer.h"
#include "RideTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using allocationcount::gAllocations;
using allocationcount::gCounting;
using ridetest::RideFixture;

class VehicleAllocations : public RideFixture {};

// Holds the vehicle's update to zero allocations over 120 frames while slider and brake keep
// changing, so branches taken only on a change of input are counted too.
TEST_F(VehicleAllocations, TheVehiclesFrameUpdateAllocatesNothingAfterTheFirstFrame)
{
    ASSERT_NE(buildRace(), nullptr);
    press("throttle", true);
    slide(0, 100, 70, true);
    // Two uncounted frames come first, so that whatever is allocated on first use stays out of the
    // sum.
    frame(1.0f / 60, 2);
    long counted = 0;
    for (int i = 0; i < 120; ++i) {
        // The pads change as a player's would, between frames.
        slide(0, 100, i % 40 < 20 ? 20 : 80, i % 60 < 50);
        // The brake is down for one frame in 30 (0, 30, 60, 90) with the throttle held throughout.
        press("footBreak", i % 30 == 0);
        game->update(1.0f / 60);  // physics first, outside the count
        gAllocations = 0;
        gCounting = true;
        vehicle->updateCharacterGraphics(1.0f / 60);
        gCounting = false;
        // The counter is zeroed on each pass, so the sum is what lets an allocation in any one
        // frame fail the test.
        counted += gAllocations;
    }
    EXPECT_EQ(counted, 0);
}

// The shadow is laid in its own arrays, whatever the outline's size.
TEST_F(VehicleAllocations, LayingTheShadowAllocatesNothing)
{
    std::vector<CGPoint> cover;
    // Ground points 50 apart reach x = 19950, beyond the last shadow position below, 1300 + 80 *
    // 199 = 17220.
    for (int i = 0; i < 400; ++i) cover.push_back(CGPointMake(50.0f * i, 100.0f + 30.0f * std::sin(i * 0.3f)));
    RefPtr<CharacterShadowGL> shadow = CharacterShadowGL::node<CharacterShadowGL>();
    ASSERT_TRUE(shadow);
    shadow->setGroundCover(cover.data(), unsigned(cover.size()));
    std::string outline;
    // Fills the outline to its limit; x runs from -150 to 149, then starts again at i = 300.
    for (std::size_t i = 0; i < CharacterShadowGL::kMaxPoints; ++i) outline += std::to_string(int(i % 300) - 150) + ",0,5\n";
    shadow->loadShadowVertsFromText(outline, 1);
    ASSERT_EQ(shadow->characterCoordCount(), CharacterShadowGL::kMaxPoints);
    gAllocations = 0;
    gCounting = true;
    for (int i = 0; i < 200; ++i) shadow->updateShadowPosition(ccVertex3F{1300.0f + 80.0f * i, 0, -200});
    gCounting = false;
    EXPECT_EQ(gAllocations, 0);
    EXPECT_GT(shadow->shadowWorldCoord().x, 1300.0f) << "it was laid";
}

TEST_F(VehicleAllocations, TheMiniMapsUpdateAllocatesNothing)
{
    ASSERT_NE(buildRace(), nullptr);
    hud->addGPSMapAfterLevelHasBeenCreated();
    RaceTrackGPSMapLayer* map = hud->gpsMap();
    ASSERT_NE(map, nullptr);
    // One update outside the count absorbs first-use allocations.
    map->updateMap(0.05f);
    gAllocations = 0;
    gCounting = true;
    for (int i = 0; i < 20; ++i) map->updateMap(0.05f);
    gCounting = false;
    EXPECT_EQ(gAllocations, 0);
    // Updates that did nothing would also count zero, so the map must have moved past point 0.
    EXPECT_GT(map->mapPointIndex(), 0);
}

}  // namespace
