// The motorbike's pictures on the shipped vehicle sheet, and the shipped
// vehicle's rules.

#include "RideTestSupport.h"

#include "CCSpriteBatchNode.h"
#include "CCSpriteFrame.h"
#include "GameConfiguration.h"
#include "Support/TolvaneSprite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using ridetest::RideFixture;

// ---- Rider and suspension pictures -----------------------------------------

class VehicleSprites : public RideFixture {};

TEST_F(VehicleSprites, TheRiderSitsOnTheChassisWithTheFramesTheCacheHas)
{
    ASSERT_NE(buildRace(), nullptr);
    CCArray* frames = objects->animationForKey("dynamicDriver");
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(frames->count(), 21u);
    EXPECT_EQ(vehicle->dynamicDriverFrameCount(), 21);
    ASSERT_NE(vehicle->dynamicDriver(), nullptr);
    EXPECT_EQ(vehicle->dynamicDriver()->parent(), vehicle->vehicleSprite());
    EXPECT_FLOAT_EQ(vehicle->dynamicDriver()->vertexZ(), -190.0f);
    // Upright, the middle picture, at first.
    EXPECT_EQ(vehicle->dynamicDriverCurrentFrameIndex(), 10);
    EXPECT_TRUE(vehicle->dynamicDriver()->isFrameDisplayed(static_cast<CCSpriteFrame*>(frames->objectAtIndex(10))));
    ASSERT_NE(vehicle->dynamicFrontSuspensionSprite(), nullptr);
    ASSERT_NE(vehicle->dynamicRearSuspensionSprite(), nullptr);
    EXPECT_EQ(vehicle->dynamicRearSuspensionSprite()->parent(), vehicle->vehicleSprite());
    ASSERT_NE(vehicle->vehicleBatch(), nullptr);
    EXPECT_EQ(game->levelContainer()->getChildByTag(VehicleLayer::kBatchTag), static_cast<CCNode*>(vehicle->vehicleBatch()));
    EXPECT_EQ(vehicle->vehicleSprite()->parent(), static_cast<CCNode*>(vehicle->vehicleBatch()));
    // The wheels are scaled to the wheel radius.
    EXPECT_NEAR(vehicle->frontWheelSprite()->contentSize().width / 2 * vehicle->frontWheelSprite()->scale(),
                vehicle->properties().wheelRadius, 1e-3);
}

TEST_F(VehicleSprites, MissingRiderFramesAreLeftOutAndNoneMeansNoRider)
{
    struct Case {
        std::vector<std::string> names;
        int count;
    };
    for (const Case& c : {Case{{"rider_0.png", "noSuchFrame.png", "rider_20.png"}, 2}, Case{{"noSuchFrame.png"}, 0},
                          Case{{}, 0}}) {
        SCOPED_TRACE(c.count);
        TearDown();
        SetUp();
        useVehicle([&](PlistDictionary* entry) {
            RefPtr<PlistArray> names = PlistArray::array();
            for (const std::string& n : c.names) names->addString(n);
            entry->dictionaryForKey("graphics")->dictionaryForKey("dynamicDriver")->setObject(names, "spriteFrameNames");
        });
        ASSERT_NE(buildRace(), nullptr);
        EXPECT_EQ(vehicle->dynamicDriverFrameCount(), c.count);
        EXPECT_EQ(vehicle->dynamicDriver() != nullptr, c.count > 0);
        // Leaning and letting go: the pictures that exist are shown, and
        // with none the frame runs on without one; the camera stays on the
        // chassis.
        slide(0, 100, 100, true);
        frame(1.0f / 60, 6);
        slide(0, 100, 100, false);
        frame(1.0f / 60, 6);
        EXPECT_LE(vehicle->dynamicDriverCurrentFrameIndex(), std::max(c.count - 1, 0));
        EXPECT_FLOAT_EQ(objects->cameraFocalPoint().x, float(cpBodyGetPosition(vehicle->vehicleBody()).x));
    }
}

// Held, the picture steps toward the rider's position every second frame;
// let go, it drifts back to the middle one step a frame.
TEST_F(VehicleSprites, RiderPicturesStepTowardTheLean)
{
    ASSERT_NE(buildRace(), nullptr);
    physics::setGravity(game->space(), cpvzero, "test");
    slide(0, 100, 100, true);  // fully forward: picture 21 wanted, 20 shown at most
    std::vector<int> held;
    for (int i = 0; i < 24; ++i) {
        vehicle->updateVehicleControls();
        held.push_back(vehicle->dynamicDriverCurrentFrameIndex());
    }
    EXPECT_EQ(vehicle->desiredDynamicDriverFrameIndex(), 21);
    EXPECT_EQ((std::vector<int>(held.begin(), held.begin() + 6)), (std::vector<int>{10, 11, 11, 12, 12, 13}));
    EXPECT_EQ(held.back(), 20);
    slide(0, 100, 100, false);
    std::vector<int> released;
    for (int i = 0; i < 12; ++i) {
        vehicle->updateVehicleControls();
        released.push_back(vehicle->dynamicDriverCurrentFrameIndex());
    }
    EXPECT_EQ(released, (std::vector<int>{19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 10, 10}));
    EXPECT_TRUE(vehicle->dynamicDriver()->isFrameDisplayed(
        static_cast<CCSpriteFrame*>(objects->animationForKey("dynamicDriver")->objectAtIndex(10))));
    EXPECT_EQ(physics::torque(vehicle->vehicleBody()), 0);
}

// The fork stretches as the front wheel drops away from the chassis; the
// swing arm shows its rest angle when the rear spring ratio is 1.
TEST_F(VehicleSprites, SuspensionPicturesFollowTheSprings)
{
    ASSERT_NE(buildRace(), nullptr);
    physics::setGravity(game->space(), cpvzero, "test");
    cpBody* chassis = vehicle->vehicleBody();
    const VehicleProperties& p = vehicle->properties();
    const cpVect c = cpBodyGetPosition(chassis);
    auto forkScale = [&](cpFloat drop) {
        physics::setPosition(vehicle->frontWheelBody(), cpv(c.x + p.frontWheelOffsetX, c.y + p.frontWheelOffsetY - drop));
        vehicle->updateDynamicSuspensionSprites();
        return vehicle->dynamicFrontSuspensionSprite()->scaleY();
    };
    const float pressed = forkScale(-20), rest = forkScale(0), dropped = forkScale(30);
    EXPECT_LT(pressed, rest);
    EXPECT_LT(rest, dropped);
    // The ratio at rest: groove start (mount, 30 lower) to the wheel centre.
    const double q = cpvdist(cpv(p.frontSuspensionMountOffsetOnVehicleX, p.frontSuspensionMountOffsetOnVehicleY - 30),
                             cpv(p.frontWheelOffsetX, p.frontWheelOffsetY)) /
                     vehicle->frontSuspensionRestLength();
    EXPECT_NEAR(rest, 0.5 * (1 + q), 1e-4);  // the shipped factor 0.5

    // Rear wheel placed at the rest length from the groove start: ratio 1.
    // (The smoothed sprite shows a given angle at once with a factor of 1.)
    vehicle->dynamicRearSuspensionSprite()->setRotationAlpha(1);
    const cpVect start = cpv(c.x + p.rearSuspensionMountOffsetOnVehicleX, c.y + p.rearSuspensionMountOffsetOnVehicleY - 30);
    physics::setPosition(vehicle->rearWheelBody(), cpv(start.x, start.y - vehicle->rearSuspensionRestLength()));
    vehicle->updateDynamicSuspensionSprites();
    EXPECT_NEAR(vehicle->dynamicRearSuspensionSprite()->rotation(), -41.0f, 1e-3);
    // Pressed in, it turns by the sweep times the change of ratio.
    physics::setPosition(vehicle->rearWheelBody(), cpv(start.x, start.y - 0.5 * vehicle->rearSuspensionRestLength()));
    vehicle->updateDynamicSuspensionSprites();
    EXPECT_NEAR(vehicle->dynamicRearSuspensionSprite()->rotation(), -41.0f + 0.5f * 30.0f, 1e-3);
}

// ---- The shipped vehicle -----------------------------------------------------

// The rules the shipped "vehicle1" keeps so that it rides: see
// tools/config/vehicles.py.
TEST_F(VehicleSprites, TheShippedVehicleKeepsItsRules)
{
    const VehicleProperties p = VehicleProperties::read(app->vehicleConfig()->dictionaryForKey("vehicle1"));
    EXPECT_TRUE(p.faults().empty());
    EXPECT_GT(p.wheelRadius * p.vehicleScale, 0);
    EXPECT_GE(p.maxForwardWheelSpeedScale * p.maxWheelRate, 7.0f);
    const float g = std::fabs(cfgFloat(app->levelGroundConfig(), "kGravity_y"));
    ASSERT_GT(g, 0);
    // The rear drive lifts the bike up a 50 % slope (sine 0.45).
    const float weight = (p.vehicleMass + 2 * p.wheelMass) * g;
    EXPECT_GE(5 * p.maxWheelTorque / p.wheelRadius, weight * 0.45f);
    // A full lean reaches the spin limit.
    const float I = p.chassisMoment();
    EXPECT_LE(I, 3.2e6f);
    EXPECT_GE(0.5 * 1.2952e7 / I, 2.0);
    // Springs: hold each wheel's share of the weight within the groove, and
    // stay stable at the longest sub-step.
    struct Spring {
        float k, mountX, mountY, wheelX, wheelY;
    };
    for (Spring s : {Spring{p.springConstantFrontWheel, p.frontSuspensionMountOffsetOnVehicleX,
                            p.frontSuspensionMountOffsetOnVehicleY, p.frontWheelOffsetX, p.frontWheelOffsetY},
                     Spring{p.springConstantRearWheel, p.rearSuspensionMountOffsetOnVehicleX,
                            p.rearSuspensionMountOffsetOnVehicleY, p.rearWheelOffsetX, p.rearWheelOffsetY}}) {
        const float groove = std::hypot(s.wheelX - s.mountX, s.wheelY - (s.mountY - 30));
        EXPECT_GE(s.k * groove, weight / 2);
        EXPECT_LT(s.k * 0.01f * 0.01f / p.wheelMass, 1.0f);
    }
    EXPECT_FALSE(p.vehicleHasACannon);
    EXPECT_NE(p.dynamicDriver, nullptr);
}

}  // namespace
