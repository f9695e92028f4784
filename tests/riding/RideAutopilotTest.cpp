#include "RideTestSupport.h"

#include "LevelManagement/LevelVertices.h"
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
    // Above the cruise speed the steady style lets go, but not on the way to
    // a gap; the fast one never lets go.
    physics::setVelocity(chassis, cpv(3000, 0));
    pilot.drive(game);
    EXPECT_FALSE(pilot.throttle());
    RideAutopilot fast(RideAutopilot::Style::Fast);
    fast.drive(game);
    EXPECT_TRUE(fast.throttle());
    // The test track's crevasse: its lip is 10450 past the start, its far
    // wall 350 deep.
    const double lip = level()->vehicleStartPoint().x + 10450;
    struct Approach {
        double x, vx;
        bool throttle;
    };
    for (Approach a : {Approach{lip - 2000, 3000, true}, Approach{lip - 2000, 1000, true},
                       Approach{lip - 5000, 3000, false}, Approach{lip + 500, 3000, false}}) {
        SCOPED_TRACE(a.x - lip);
        physics::setPosition(chassis, cpv(a.x, p.y));
        physics::setVelocity(chassis, cpv(a.vx, 0));
        pilot.drive(game);
        EXPECT_EQ(pilot.throttle(), a.throttle);
    }
    EXPECT_TRUE(RideAutopilot::gapAhead(level(), lip - 10, lip + 400));
    EXPECT_FALSE(RideAutopilot::gapAhead(level(), lip + 400, lip - 10));
    EXPECT_FALSE(RideAutopilot::gapAhead(nullptr, lip - 10, lip + 400));
}

// The late style leans only once the chassis is 0.35 rad off the slope and
// keeps leaning until it is back within 0.1 rad; every style counts a lean
// correction each time a firm lean (1 rad/s or more) begins after the lean
// eased (0.3 rad/s or less).
TEST_F(Autopilot, LateStyleLeansOnlyWellOffTheSlopeAndCountsCorrections)
{
    ASSERT_NE(buildRace(), nullptr);
    cpBody* chassis = vehicle->vehicleBody();
    const double k = cpBodyGetMoment(chassis) / 1.2952e7;
    physics::setVelocity(chassis, cpv(0, 0));
    const double ground = RideAutopilot::groundAngleAt(level(), cpBodyGetPosition(chassis).x);
    RideAutopilot late(RideAutopilot::Style::Late), steady(RideAutopilot::Style::Steady);
    struct Step {
        double angle;          // chassis angle over the ground's
        double lateG;          // the late style's slider
        int lateCorrections;   // counted so far
        int steadyCorrections;
    };
    for (Step st : {Step{0.2, 0.5, 0, 0}, Step{0.5, 0.5 + 1.5 * k, 1, 1}, Step{0.2, 0.5 + 0.6 * k, 1, 1},
                    Step{0.05, 0.5, 1, 1}, Step{-0.4, 0.5 - 1.2 * k, 2, 2}, Step{-0.34, 0.5 - 1.02 * k, 2, 2},
                    Step{0.0, 0.5, 2, 2}, Step{0.34, 0.5, 2, 3}}) {
        SCOPED_TRACE(st.angle);
        physics::setAngle(chassis, ground + st.angle);
        late.drive(game);
        steady.drive(game);
        EXPECT_NEAR(late.riderPosition(), st.lateG, 1e-6);
        EXPECT_TRUE(late.throttle());
        EXPECT_EQ(late.leanCorrections(), st.lateCorrections);
        EXPECT_EQ(steady.leanCorrections(), st.steadyCorrections);
    }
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
