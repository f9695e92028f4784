#include "RideTestSupport.h"

#include "RideAutopilot.h"
#include "Support/ScriptRunner.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using ridetest::RideFixture;

class Autopilot : public RideFixture {
protected:
    const LevelVertices* level() { return game->levelContainer()->levelVertices(); }
};

// It leans so that the bike turns toward the ground's slope: level on the
// flat, nose-down (forward) when the nose is up, at most the spin limit.
TEST_F(Autopilot, LeansTowardTheSlopeAheadAndHoldsTheThrottle)
{
    ASSERT_NE(buildRace(), nullptr);
    cpBody* chassis = vehicle->vehicleBody();
    const double I = cpBodyGetMoment(chassis);
    RideAutopilot pilot(RideAutopilot::Style::Steady);
    const cpVect p = cpBodyGetPosition(chassis);
    ASSERT_NEAR(RideAutopilot::groundAngleAt(level(), p.x), 0, 0.2);
    const double ground = RideAutopilot::groundAngleAt(level(), p.x);
    struct Case {
        double angle;  // chassis angle over the ground's
        double g;
    };
    for (Case c : {Case{0, 0.5}, Case{0.3, 0.5 + 0.9 * I / 1.2952e7}, Case{-0.2, 0.5 - 0.6 * I / 1.2952e7},
                   Case{3.0, 0.5 + 2.0 * I / 1.2952e7}}) {
        SCOPED_TRACE(c.angle);
        physics::setAngle(chassis, ground + c.angle);
        pilot.drive(game);
        EXPECT_NEAR(pilot.riderPosition(), c.g, 1e-6);
        PlistDictionary* slider = hud->userControls()->dictionaryForKey("horizontalRiderPositionSlider");
        ASSERT_NE(slider, nullptr);
        EXPECT_TRUE(slider->boolForKey("touchDown"));
        EXPECT_NEAR(slider->doubleForKey("currentTouch_x"), c.g, 1e-6);
        EXPECT_TRUE(hud->userControls()->dictionaryForKey("throttle")->boolForKey("touchDown"));
    }
    // Above the cruise speed the steady style lets go; the fast one never.
    physics::setVelocity(chassis, cpv(3000, 0));
    pilot.drive(game);
    EXPECT_FALSE(pilot.throttle());
    RideAutopilot fast(RideAutopilot::Style::Fast);
    fast.drive(game);
    EXPECT_TRUE(fast.throttle());
}

TEST_F(Autopilot, WaitsForTheControls)
{
    ASSERT_NE(buildRace(), nullptr);
    clearPads();
    hud->setIsUserControlsEnabled(false);
    RideAutopilot pilot;
    pilot.drive(game);
    EXPECT_EQ(hud->userControls()->count(), 0u);
    hud->setIsUserControlsEnabled(true);
    pilot.drive(game);
    EXPECT_NE(hud->userControls()->dictionaryForKey("throttle"), nullptr);
}

// Over the test track's hills, drop, crevasse and climb to the finish, in
// process, at 30 frames a second.
TEST_F(Autopilot, RidesTheTestTrackToTheFinish)
{
    ASSERT_NE(buildRace(), nullptr);
    RideAutopilot pilot(RideAutopilot::Style::Steady);
    int frames = 0;
    for (; frames < 30 * 60 && vehicle->vehicleRaceState() == VehicleLayer::kRacing; ++frames) {
        pilot.drive(game);
        frame(1.0f / 30);
    }
    EXPECT_EQ(vehicle->vehicleRaceState(), int(VehicleLayer::kFinished));
    EXPECT_GT(vehicle->trackTimeThisVehicle(), 3.0f);
    EXPECT_EQ(vehicle->riderContactCount(), 0);
}

TEST(AutopilotScript, StepsReadOnOffAndAStyle)
{
    registerAutopilotScriptSteps();
    struct Case {
        const char* text;
        bool ok;
    };
    for (Case c : {Case{"autopilot on\n", true}, Case{"autopilot on fast\nautopilot off\n", true},
                   Case{"autopilot on steady\n", true}, Case{"autopilot\n", false},
                   Case{"autopilot on sideways\n", false}, Case{"autopilot off fast\n", false},
                   Case{"autopilot maybe\n", false}}) {
        SCOPED_TRACE(c.text);
        ScriptRunner runner;
        std::string error;
        EXPECT_EQ(runner.parse(c.text, "ride.script", error), c.ok) << error;
        if (!c.ok) {
            EXPECT_NE(error.find("ride.script:"), std::string::npos);
        }
    }
}

}  // namespace
