// The rear wheel's spray, the shadow under the bike and the flip
// achievements, on the test track and on hand-made ground.

#include "RideTestSupport.h"

#include "CCLayer.h"
#include "CharacterShadowGL.h"
#include "HostGL.h"
#include "HostImage.h"
#include "LeaderboardService.h"
#include "LevelManagement/LevelVertices.h"
#include "RunLoop.h"
#include "Support/TolvaneSprite.h"
#include "WheelParticleEmitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using ridetest::RideFixture;

constexpr float kFrame = 1.0f / 60;

// ---- Spray -----------------------------------------------------------------

class VehicleSpray : public RideFixture {
protected:
    // Moves the whole bike so its rear wheel's centre is at `to`, turned by
    // `angle` about that wheel, at rest.
    void place(cpVect to, double angle)
    {
        const cpVect pivot = cpBodyGetPosition(vehicle->rearWheelBody());
        for (cpBody* body : {vehicle->vehicleBody(), vehicle->frontWheelBody(), vehicle->rearWheelBody()}) {
            const cpVect d = cpvrotate(cpvsub(cpBodyGetPosition(body), pivot), cpvforangle(angle));
            physics::setPosition(body, cpvadd(to, d));
            physics::setAngle(body, cpBodyGetAngle(body) + angle);
            physics::setVelocity(body, cpvzero);
            physics::setAngularVelocity(body, 0);
        }
    }
};

TEST_F(VehicleSpray, TheRearWheelSpraysOnlyWhenItSpinsAgainstTheGround)
{
    ASSERT_NE(buildRace(), nullptr);
    WheelParticleEmitter* spray = vehicle->rearWheelParticleEmitter();
    ASSERT_NE(spray, nullptr);
    EXPECT_EQ(spray->parent(), game->levelContainer());
    EXPECT_EQ(spray->zOrder(), 10);
    EXPECT_EQ(spray->vertexZ(), -200);
    EXPECT_EQ(spray->emissionRate(), 0);
    EXPECT_GT(spray->totalParticles(), 0u) << "the ground type's look";

    // No contact yet: no ground direction, so the spray leaves at 160 degrees.
    vehicle->updateWheelParticleEmitters(kFrame);
    EXPECT_FLOAT_EQ(spray->angle(), 160);

    frame(kFrame, 60);
    ASSERT_TRUE(vehicle->rearWheelTrackContact());
    // Along the ground under the wheel: the cover's segment there.
    const auto& cover = game->levelContainer()->levelVertices()->groundCoverVerts();
    const std::size_t k = LevelVertices::getGroundCoverIndexForXValue(float(cpBodyGetPosition(vehicle->rearWheelBody()).x));
    ASSERT_LT(k + 1, cover.size());
    const double slope = std::atan2(cover[k + 1].y - cover[k].y, cover[k + 1].x - cover[k].x) * 180 / M_PI;
    EXPECT_NEAR(spray->angle(), 160 + slope, 0.5);
    const float r = vehicle->properties().wheelRadius;
    const cpVect wheel = cpBodyGetPosition(vehicle->rearWheelBody());
    EXPECT_NEAR(spray->position().x, wheel.x, 1e-3);
    EXPECT_NEAR(spray->position().y, wheel.y - r, 1e-2) << "the contact point under the wheel";

    struct Case {
        const char* what;
        double speed, spin;  // chassis speed; rear wheel's angular velocity
        bool sprays;
    };
    const Case cases[] = {
        {"rolling freely", 600, -600 / r, false},
        {"spinning from standing", 0, -30, true},
        {"spinning backwards from standing", 0, 30, true},
        {"locked while sliding", 600, -5.5, true},
        {"slipping by less than 50", 300, -(300 + 40) / r, false},
        {"slower than 5 per second", 0, -4.9, false},
    };
    const double scale = spray->wheelSpinThresholdScale(), perUnit = spray->emissionScaleFactor();
    ASSERT_GT(scale * perUnit, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        physics::setVelocity(vehicle->vehicleBody(), cpv(c.speed, 0));
        physics::setAngularVelocity(vehicle->rearWheelBody(), c.spin);
        vehicle->updateWheelParticleEmitters(kFrame);
        const double slip = std::fabs(c.speed - std::fabs(c.spin * r)) * scale;
        EXPECT_NEAR(spray->emissionRate(), c.sprays ? slip * perUnit : 0, 1e-3);
    }
}

TEST_F(VehicleSpray, TheSprayTakesItsLookFromTheTracksGroundType)
{
    ASSERT_NE(buildRace(), nullptr);
    PlistDictionary* look = WheelParticleEmitter::groundTypeLook(game);
    ASSERT_NE(look, nullptr) << "track 0_0's ground type has a spray";
    look->setInteger(60, "numberOfParticles");
    look->setInteger(200, "dirtColor_r");
    look->setInteger(100, "dirtColor_g");
    look->setInteger(50, "dirtColor_b");
    look->setInteger(255, "dirtColor_a");
    look->setReal(18, "startSize");
    struct Case {
        double life;
        float rate;
    };
    // A spray that lives no time emits nothing instead of dividing by zero.
    for (const Case& c : {Case{0.5, 120}, Case{0, 0}}) {
        SCOPED_TRACE(c.life);
        look->setReal(c.life, "life");
        RefPtr<WheelParticleEmitter> e = WheelParticleEmitter::emitterWithPosition(CGPointMake(5, 6));
        ASSERT_TRUE(e);
        EXPECT_EQ(e->totalParticles(), 60u);
        EXPECT_FLOAT_EQ(e->emissionRate(), c.rate);
        EXPECT_EQ(e->position().x, 5);
        EXPECT_FLOAT_EQ(e->startColor().r, 200 / 255.0f);
        EXPECT_FLOAT_EQ(e->endColor().g, 100 / 255.0f);
        EXPECT_FLOAT_EQ(e->startColorVar().b, 20 / 255.0f);
        EXPECT_EQ(e->startColorVar().a, 0);
        EXPECT_EQ(e->endColorVar().r, 0);
        EXPECT_EQ(e->startSizeVar(), 18);
        EXPECT_EQ(e->endSize(), kCCParticleStartSizeEqualToEndSize);
        EXPECT_NE(e->texture(), nullptr) << "fire.png";
    }
}

TEST_F(VehicleSpray, AWheelSpinningInTheAirStopsSprayingNineFramesAfterItsLastContact)
{
    ASSERT_NE(buildRace(), nullptr);
    WheelParticleEmitter* spray = vehicle->rearWheelParticleEmitter();
    ASSERT_NE(spray, nullptr);
    press("throttle", true);
    frame(kFrame, 60);
    ASSERT_TRUE(vehicle->rearWheelTrackContact());
    place(cpvadd(cpBodyGetPosition(vehicle->rearWheelBody()), cpv(0, 2000)), 0);
    physics::setAngularVelocity(vehicle->rearWheelBody(), -40);
    std::vector<bool> touching, spraying;
    for (int i = 1; i <= 12; ++i) {
        frame(kFrame);
        touching.push_back(vehicle->rearWheelTrackContact());
        spraying.push_back(spray->emissionRate() > 0);
        ASSERT_GT(std::fabs(cpBodyGetAngularVelocity(vehicle->rearWheelBody())), 5) << "the throttle keeps it spinning";
    }
    // The frame of the lift still saw the contact; eight more count.
    const std::vector<bool> expected = {true, true, true, true, true, true, true, true, false, false, false, false};
    EXPECT_EQ(touching, expected);
    EXPECT_EQ(spraying, expected);
}

TEST_F(VehicleSpray, OnATenDegreeSlopeTheSprayLeavesAt170Degrees)
{
    ASSERT_NE(buildRace(), nullptr);
    WheelParticleEmitter* spray = vehicle->rearWheelParticleEmitter();
    ASSERT_NE(spray, nullptr);
    // A wide board high above the track, rising 10 degrees to the right,
    // made as the track's ground is (type 3, the ground's group).
    const double slope = 10 * M_PI / 180;
    const cpVect centre = cpv(0, 20000);
    const cpVect corners[4] = {cpv(-3000, -50), cpv(3000, -50), cpv(3000, 50), cpv(-3000, 50)};
    cpShape* board = cpPolyShapeNew(cpSpaceGetStaticBody(game->space()), 4, corners, cpTransformRigid(centre, slope), 0);
    cpShapeSetCollisionType(board, 3);
    cpShapeSetFilter(board, cpShapeFilterNew(4, CP_ALL_CATEGORIES, CP_ALL_CATEGORIES));
    cpShapeSetFriction(board, 1);
    physics::addStaticShape(game->space(), board);

    const double r = vehicle->properties().wheelRadius;
    place(cpvadd(centre, cpvrotate(cpv(0, 50 + r + 2), cpvforangle(slope))), slope);
    frame(kFrame, 20);
    ASSERT_TRUE(vehicle->rearWheelTrackContact());
    const CGPoint along = vehicle->rearWheelParticleEmitterRot();
    EXPECT_NEAR(std::atan2(along.y, along.x) * 180 / M_PI, 10, 0.01) << "forward along the board";
    EXPECT_NEAR(spray->angle(), 170, 0.01);
}

// ---- Shadow ----------------------------------------------------------------

// A shadow outside any race, on hand-made ground: 100 cover points 50 apart.
class ShadowFixture : public RideFixture {
protected:
    void SetUp() override
    {
        RideFixture::SetUp();
        for (int i = 0; i < 100; ++i) cover.push_back(CGPointMake(50.0f * i, ground(50.0f * i)));
        shadow = CharacterShadowGL::node<CharacterShadowGL>();
        ASSERT_TRUE(shadow);
        shadow->setGroundCover(cover.data(), unsigned(cover.size()));
    }
    void TearDown() override
    {
        shadow = nullptr;
        RideFixture::TearDown();
    }
    // Flat at 100 up to x 2000, then rising 1 in 2.
    static float ground(float x) { return x <= 2000 ? 100 : 100 + (x - 2000) / 2; }

    std::vector<CGPoint> cover;
    RefPtr<CharacterShadowGL> shadow;
};

TEST_F(ShadowFixture, TheOutlineKeepsLinesOfExactlyThreeFiniteNumbers)
{
    std::string many;
    for (int i = 0; i < 5000; ++i) many += std::to_string(i) + ",0,0\n";
    struct Case {
        const char* what;
        std::string text;
        std::vector<ccVertex3F> points;  // scaled by 2
    };
    const Case cases[] = {
        {"blank last line", "1,2,3\n4,5,6\n\n", {{2, 4, 6}, {8, 10, 12}}},
        {"no line feed at the end", "1,2,3\n-4.5,0,1e1", {{2, 4, 6}, {-9, 0, 20}}},
        {"two fields", "1,2\n1,2,3\n", {{2, 4, 6}}},
        {"four fields", "1,2,3,4\n1,2,3\n", {{2, 4, 6}}},
        {"not a number", "1,x,3\n1,2,3abc\n1,2,3\n", {{2, 4, 6}}},
        {"not finite", "nan,0,0\n1,inf,0\n1,2,3\n", {{2, 4, 6}}},
        {"empty field", "1,,3\n,,\n1,2,3\n", {{2, 4, 6}}},
        {"carriage returns", "1,2,3\r\n4,5,6\r\n", {{2, 4, 6}, {8, 10, 12}}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shadow->loadShadowVertsFromText(c.text, 2);
        ASSERT_EQ(shadow->characterCoordCount(), c.points.size());
        ASSERT_EQ(shadow->characterCoords().size(), c.points.size());
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_EQ(shadow->characterShape()[i].x, c.points[i].x);
            EXPECT_EQ(shadow->characterShape()[i].y, c.points[i].y);
            EXPECT_EQ(shadow->characterShape()[i].z, c.points[i].z);
            const ccColor4B color = shadow->characterCoords()[i].color;
            EXPECT_EQ(color.r, 20);
            EXPECT_EQ(color.a, 164);
        }
    }
    // A long outline stops at the cap; a file past the size limit is not read.
    shadow->loadShadowVertsFromText(many, 1);
    EXPECT_EQ(shadow->characterCoordCount(), CharacterShadowGL::kMaxPoints);
    EXPECT_EQ(shadow->characterShape().back().x, float(CharacterShadowGL::kMaxPoints - 1));
    shadow->loadShadowVertsFromText(std::string(CharacterShadowGL::kMaxFileBytes + 1, '\n'), 1);
    EXPECT_EQ(shadow->characterCoordCount(), 0u);
}

TEST_F(ShadowFixture, TheOutlineFileIsFoundInTheDocumentsBeforeTheBundle)
{
    shadow->loadShadowVertsWithFileName("shadow", 1);
    EXPECT_EQ(shadow->characterCoordCount(), 32u) << "the bundle's outline";
    gametest::writeAll(doc("shadow"), std::vector<uint8_t>{'1', ',', '2', ',', '3', '\n'});
    shadow->loadShadowVertsWithFileName("shadow", 1);
    EXPECT_EQ(shadow->characterCoordCount(), 1u) << "the documents' copy";
    shadow->loadShadowVertsWithFileName("no-such-outline", 1);
    EXPECT_EQ(shadow->characterCoordCount(), 0u);
}

TEST_F(ShadowFixture, TheOutlineLiesOnTheGroundUnderTheVehicle)
{
    // Points at the vehicle, 30 to its left and right, and one 1000 to its
    // right, beyond the 31-point window.
    shadow->loadShadowVertsFromText("0,0,0\n-30,1,5\n30,0,-5\n1000,0,0\n", 1);
    struct Case {
        const char* what;
        float x, y;
    };
    const Case cases[] = {
        {"on the flat, high in the air", 1500, 900},
        {"across the bend", 2010, 400},
        {"on the rise", 2600, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shadow->updateShadowPosition(ccVertex3F{c.x, c.y, -200});
        const auto& v = shadow->characterCoords();
        const float xs[3] = {c.x, c.x - 30, c.x + 30};
        const float lifts[3] = {0, 1, 0};
        const float zs[3] = {-200, -195, -205};
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(v[i].position.x, xs[i]);
            // Between two cover points the ground is their straight line.
            const float k = std::floor(xs[i] / 50) * 50;
            const float h = ground(k) + (xs[i] - k) * (ground(k + 50) - ground(k)) / 50;
            EXPECT_NEAR(v[i].position.y, h + 2 + lifts[i], 1e-3) << "2 above the surface";
            EXPECT_FLOAT_EQ(v[i].position.z, zs[i]);
        }
        // The last window point is at x - 600 + 1500 (rounded down to the
        // cover); beyond it the last segment's line goes on.
        const float last = std::floor((c.x - 600) / 50) * 50 + 1500;
        const float slope = (ground(last) - ground(last - 50)) / 50;
        EXPECT_NEAR(v[3].position.y, ground(last) + (c.x + 1000 - last) * slope + 2, 1e-2);
        EXPECT_EQ(shadow->shadowWorldCoord().x, std::floor((c.x - 600) / 50) * 50 + 50);
    }

    // Within 25 cover points of either end it stays where it was.
    const std::vector<CharacterShadowGL::Vertex> before = shadow->characterCoords();
    for (float x : {0.0f, 1249.0f, 3800.0f, 4900.0f, 1e9f, -500.0f}) {
        shadow->updateShadowPosition(ccVertex3F{x, 0, -200});
        for (std::size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(shadow->characterCoords()[i].position.x, before[i].position.x) << x;
    }
    // Cover shorter than 25 points: nowhere is far enough from both ends.
    shadow->setGroundCover(cover.data(), 20);
    shadow->updateShadowPosition(ccVertex3F{500, 0, -200});
    EXPECT_EQ(shadow->characterCoords()[0].position.x, before[0].position.x);
}

TEST_F(ShadowFixture, TheShadowDarkensTheGroundUnderIt)
{
    // A rectangle 200 wide and 100 high, laid on the flat ground (y 100) at
    // x 1540, seen through a layer moved so that x 1540 is the window's 240.
    shadow->loadShadowVertsFromText("-100,0,0\n-100,100,0\n100,0,0\n100,100,0\n", 1);
    shadow->updateShadowPosition(ccVertex3F{1540, 0, 0});
    RefPtr<CCScene> scene = CCScene::node<CCScene>();
    // Exact in the 16-bit (5-6-5) surface the game draws on.
    const ccColor4B groundColor = {99, 182, 247, 255};
    CCLayerColor* backdrop = CCLayerColor::layerWithColor<CCLayerColor>(groundColor);
    ASSERT_NE(backdrop, nullptr);
    scene->addChild(backdrop, -10);
    RefPtr<CCNode> world = CCNode::node<CCNode>();
    world->setPosition(CGPointMake(-1300, 0));
    world->addChild(shadow.get(), -5);
    scene->addChild(world.get(), 0);
    director()->replaceScene(scene);
    frames(3);
    host::PixelImage image;
    ASSERT_TRUE(host::GLDisplay::shared()->readWindow(image));
    auto channel = [](uint32_t pixel, int shift) { return int((pixel >> shift) & 0xFF); };
    const uint32_t under = image.pixel(240, 319 - 150);
    // Within one step of the surface's 5 and 6 bits; a shadow blended by
    // its alpha instead would read 7 lower.
    EXPECT_NEAR(channel(under, 24), 20 + 0.357 * groundColor.r, 8.3);
    EXPECT_NEAR(channel(under, 16), 20 + 0.357 * groundColor.g, 4.1);
    EXPECT_NEAR(channel(under, 8), 20 + 0.357 * groundColor.b, 8.3);
    const uint32_t beside = image.pixel(240, 319 - 60);
    EXPECT_NEAR(channel(beside, 24), groundColor.r, 1) << "below the rectangle";
    EXPECT_NEAR(channel(image.pixel(400, 319 - 150), 24), groundColor.r, 1) << "right of it";
    world->removeAllChildrenWithCleanup(true);
    director()->replaceScene(CCScene::node<CCScene>());
    frames(2);
}

TEST_F(VehicleSpray, ThePlayersShadowIsLaidUnderTheChassisEveryFrame)
{
    ASSERT_NE(buildRace(), nullptr);
    CharacterShadowGL* shadow = vehicle->characterShadow();
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->parent(), objects);
    EXPECT_EQ(shadow->zOrder(), -5);
    EXPECT_EQ(shadow->characterCoordCount(), 32u) << "the shipped outline";
    // Far enough along the track the outline follows the chassis' x.
    press("throttle", true);
    // The gameplay layer's drawing moves the sprites to their bodies.
    const float startX = float(cpBodyGetPosition(vehicle->vehicleBody()).x);
    for (int i = 0; i < 600 && vehicle->vehicleSprite()->position().x < startX + 1000; ++i) {
        frame(kFrame);
        game->draw();
    }
    const float x = vehicle->vehicleSprite()->position().x;
    ASSERT_GT(x, startX + 1000);
    frame(kFrame);
    float lo = 1e9f, hi = -1e9f;
    for (const auto& v : shadow->characterCoords()) {
        lo = std::min(lo, v.position.x);
        hi = std::max(hi, v.position.x);
    }
    const float half = 120 * vehicle->properties().vehicleScale;
    EXPECT_FLOAT_EQ(lo, x - half);
    EXPECT_FLOAT_EQ(hi, x + half);
}

// ---- Flips -----------------------------------------------------------------

class VehicleFlips : public RideFixture {
protected:
    bool unlocked(const char* id)
    {
        host::LeaderboardService* service = host::LeaderboardService::sharedService();
        for (int i = 0; i < 3 && service; ++i) {
            service->waitForIdle();
            host::RunLoop::main().runPosted();
        }
        return service && service->achievementForTesting(id).has_value();
    }
};

TEST_F(VehicleFlips, ATurnLandedOnTheRearWheelUnlocksItsFlipAndTwoTurnsNothing)
{
    ASSERT_NE(buildRace(), nullptr);
    ASSERT_NE(host::LeaderboardService::sharedService(), nullptr);
    frame(kFrame, 120);
    ASSERT_TRUE(vehicle->rearWheelTrackContact());
    struct Case {
        const char* what;
        double turns;  // counter-clockwise
        bool back, front;
    };
    const Case cases[] = {
        {"two turns backwards", 2, false, false},
        {"one turn backwards", 1, true, false},
        {"one turn forwards", -1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Lifted just after a check, so the frames a wheel still counts as
        // touching after leaving the ground hold no check.
        for (int i = 0; i < 120 && vehicle->checkForAchievementCount() != 0; ++i) frame(kFrame);
        ASSERT_EQ(vehicle->checkForAchievementCount(), 0u);
        const float before = vehicle->previousVehicleRotation();
        // High up, the whole bike turned by whole turns: it falls for more
        // than a second, so the frame count passes 60 in the air.
        cpBody* chassis = vehicle->vehicleBody();
        const cpVect lift = cpv(0, 2000);
        for (cpBody* body : {chassis, vehicle->frontWheelBody(), vehicle->rearWheelBody()}) {
            physics::setPosition(body, cpvadd(cpBodyGetPosition(body), lift));
            physics::setAngle(body, cpBodyGetAngle(body) + c.turns * 2 * M_PI);
            physics::setVelocity(body, cpvzero);
            physics::setAngularVelocity(body, 0);
        }
        int airborne = 0;
        while (airborne < 600) {
            frame(kFrame);
            if (vehicle->rearWheelTrackContact() && vehicle->checkForAchievementCount() == 0) break;
            ++airborne;
            ASSERT_EQ(vehicle->previousVehicleRotation(), before) << "checked in the air";
        }
        EXPECT_GT(airborne, 60) << "no check while the rear wheel is in the air";
        EXPECT_NEAR(vehicle->previousVehicleRotation(), cpBodyGetAngle(chassis) * 180 / M_PI, 1e-3);
        EXPECT_EQ(unlocked(VehicleLayer::kBackFlipAchievement), c.back);
        EXPECT_EQ(unlocked(VehicleLayer::kFrontFlipAchievement), c.front);
        frame(kFrame, 120);
    }
}

}  // namespace
