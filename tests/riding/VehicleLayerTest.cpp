// The motorbike's properties and its assembly.

#include "RideTestSupport.h"

#include "Log.h"
#include "Support/TolvaneSprite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

namespace {

using ridetest::RideFixture;

// The dictionary at a slash-separated path of an entry.
PlistDictionary* at(PlistDictionary* entry, const std::string& path)
{
    // Each pass takes one name off the path and steps down into that dictionary, so
    // "physics/damage" looks up "physics" and then "damage" inside it. A null lookup ends the loop
    // and is returned, and an empty path gives back the entry itself. The callers below use the
    // result unchecked, so their paths must exist.
    std::stringstream parts(path);
    std::string part;
    PlistDictionary* d = entry;
    while (d && std::getline(parts, part, '/')) d = d->dictionaryForKey(part);
    return d;
}

// ---- Properties ---------------------------------------------------------

class VehicleProperties_ : public RideFixture {};

// Two entries are read, one as shipped and one with its scale doubled, and each field is compared
// as a ratio between them. The expected factor is 2 for a scaled field and 1 for one the scale
// must leave alone.
TEST_F(VehicleProperties_, LengthsAndSurfacesScaleSpeedsAreCutToWholeNumbers)
{
    PlistDictionary* entry = shippedVehicle();
    at(entry, "graphics")->setReal(2.0, "scale");
    // The fractions are picked to tell truncation from other conversions: 150.9 would round to
    // 151, and -3.7 would become -4 by either rounding or flooring, while cutting gives 150 and
    // -3.
    at(entry, "physics/damage")->setReal(150.9, "minimumDamageSpeed");
    at(entry, "physics/damage")->setReal(-3.7, "catastrophicDamageSpeed");
    at(entry, "physics/cannon")->setReal(4.8, "numberOfCannonBalls");
    const VehicleProperties base = VehicleProperties::read(shippedVehicle());
    const VehicleProperties p = VehicleProperties::read(entry);
    // The edits above must not have reached the second entry. If both reads saw scale 2, the
    // ratios below would prove nothing.
    EXPECT_EQ(base.vehicleScale, 1.0f);

    struct Case {
        const char* key;
        // A pointer to member lets one loop read the same field from both property sets.
        float VehicleProperties::*field;
        float factor;
    };
    // The body's friction and elasticity scale along with the lengths, while the wheel friction,
    // masses, torque and spring constant do not.
    for (Case c : {Case{"vehicleLength", &VehicleProperties::vehicleLength, 2},
                   Case{"vehicleHeight", &VehicleProperties::vehicleHeight, 2},
                   Case{"vehicleFriction", &VehicleProperties::vehicleFriction, 2},
                   Case{"vehicleElasticity", &VehicleProperties::vehicleElasticity, 2},
                   Case{"wheelRadius", &VehicleProperties::wheelRadius, 2},
                   Case{"frontWheelOffsetX", &VehicleProperties::frontWheelOffsetX, 2},
                   Case{"rearSuspensionMountOffsetOnVehicleX", &VehicleProperties::rearSuspensionMountOffsetOnVehicleX, 2},
                   Case{"driverHeight", &VehicleProperties::driverHeight, 2},
                   Case{"driverSeatX", &VehicleProperties::driverSeatX, 2},
                   Case{"vehicleMass", &VehicleProperties::vehicleMass, 1},
                   Case{"wheelMass", &VehicleProperties::wheelMass, 1},
                   Case{"frontWheelFriction", &VehicleProperties::frontWheelFriction, 1},
                   Case{"maxWheelTorque", &VehicleProperties::maxWheelTorque, 1},
                   Case{"springConstantRearWheel", &VehicleProperties::springConstantRearWheel, 1}}) {
        SCOPED_TRACE(c.key);
        // A field that is zero would meet the ratio below with whatever factor is listed.
        EXPECT_NE(base.*c.field, 0.0f);
        EXPECT_FLOAT_EQ(p.*c.field, base.*c.field * c.factor);
    }
    EXPECT_EQ(p.minimumDamageSpeed, 150);
    EXPECT_EQ(p.catastrophicDamageSpeed, -3);
    EXPECT_EQ(p.numberOfCannonBalls, 4u);
    EXPECT_EQ(p.frontWheelSpriteName, "vehicleWheel.png");
    EXPECT_NE(p.dynamicDriver, nullptr);
}

TEST_F(VehicleProperties_, TheVehicleNumberChoosesAnEntryAndABadOneFallsBackToTheFirst)
{
    RefPtr<PlistDictionary> vehicles = PlistDictionary::dictionary();
    // The nested dictionaries are copied before the mass is changed and the copies are then hung
    // back into the entry, so a dictionary shared with another entry keeps its own mass. Each call
    // must yield a separate entry, since 30, 33 and 35 are stored side by side.
    auto withMass = [&](double mass) {
        PlistDictionary* entry = shippedVehicle();
        RefPtr<PlistDictionary> body = at(entry, "physics/vehicleBodyPhysics")->copy();
        body->setReal(mass, "vehicleMass");
        RefPtr<PlistDictionary> physics = at(entry, "physics")->copy();
        physics->setObject(body, "vehicleBodyPhysics");
        entry->setObject(physics, "physics");
        return entry;
    };
    vehicles->setObject(withMass(30), "vehicle1");
    // The data-driven schema: no "physics" -> "vehicleBodyPhysics" masses.
    RefPtr<PlistDictionary> foreign = PlistDictionary::dictionary();
    foreign->setReal(1.0, "scale");
    foreign->setObject(PlistDictionary::dictionary(), "physics");
    // This entry is present but unusable, whereas "vehicle4" is never added. The two cases reach
    // the fallback by different routes.
    vehicles->setObject(foreign, "vehicle2");
    vehicles->setObject(withMass(33), "vehicle3");
    vehicles->setObject(withMass(35), "vehicle5");

    struct Case {
        unsigned number;
        float mass;
        const char* logged;  // the key a fallback names, or nullptr
    };
    // Numbers 0 and 6 quietly get the first vehicle. Numbers 2 and 4 also end at mass 30, but must
    // log the key that could not be used.
    for (Case c : {Case{0, 30, nullptr}, Case{1, 30, nullptr}, Case{2, 30, "vehicle2"}, Case{3, 33, nullptr},
                   Case{4, 30, "vehicle4"}, Case{5, 35, nullptr}, Case{6, 30, nullptr}}) {
        SCOPED_TRACE(c.number);
        // A fresh capture for each case keeps an earlier fallback's line from satisfying or
        // spoiling this one.
        LogCapture log;
        const VehicleProperties p = vehiclePropertiesForNumber(vehicles, c.number);
        EXPECT_FLOAT_EQ(p.vehicleMass, c.mass);
        EXPECT_TRUE(p.faults().empty());
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged));
        } else {
            EXPECT_TRUE(log.lines().empty());
        }
    }
}

// With nothing to build from, the refused values become 1 and a race still
// builds a vehicle the physics accepts.
TEST_F(VehicleProperties_, AnEmptySectionBuildsABikeOfOnesInsteadOfStoppingTheGame)
{
    // The empty section goes in before the race is built, so that buildRace() meets it as well as
    // the direct read below.
    app->setVehicleConfig(PlistDictionary::dictionary());
    LogCapture log;
    const VehicleProperties p = vehiclePropertiesForNumber(app->vehicleConfig(), 1);
    EXPECT_TRUE(p.faults().empty());
    EXPECT_EQ(p.vehicleMass, 1.0f);
    EXPECT_EQ(p.wheelRadius, 1.0f);
    EXPECT_TRUE(log.contains("vehicleMass"));
    EXPECT_TRUE(log.contains("wheelRadius"));

    ASSERT_NE(buildRace(), nullptr);
    // Thirty frames of 1/60 s give the physics half a second, in which an unusable mass or radius
    // would turn the position into NaN or infinity.
    frame(1.0f / 60, 30);
    EXPECT_TRUE(std::isfinite(cpBodyGetPosition(vehicle->vehicleBody()).y));
}

// ---- Assembly -----------------------------------------------------------

class VehicleAssembly : public RideFixture {};

// Everything is checked straight after the build, before a frame runs, so the bodies still stand
// at their starting positions and the chassis is unrotated.
TEST_F(VehicleAssembly, ShapesJointsAndMotorsAreBuiltAsTheBikeNeedsThem)
{
    ASSERT_NE(buildRace(), nullptr);
    const VehicleProperties& p = vehicle->properties();
    cpBody* chassis = vehicle->vehicleBody();
    cpSpace* space = game->space();

    // Bodies: owners, masses, moments, the chassis's spin limit, positions.
    for (cpBody* body : {chassis, vehicle->frontWheelBody(), vehicle->rearWheelBody()}) {
        EXPECT_EQ(physics::bodyOwner(body), static_cast<Object*>(vehicle.get()));
        EXPECT_EQ(cpBodyGetSpace(body), space);
    }
    EXPECT_FLOAT_EQ(float(cpBodyGetMass(chassis)), p.vehicleMass);
    // A solid L by H box has the moment m(L² + H²) / 12. Dividing by 3 makes the chassis four
    // times as hard to turn as its box shape suggests.
    EXPECT_NEAR(cpBodyGetMoment(chassis), p.vehicleMass * (p.vehicleLength * p.vehicleLength + p.vehicleHeight * p.vehicleHeight) / 3, 1);
    // The wheel turns like a solid disc of one twentieth of its mass: mass 20 and radius 10 give 1
    // * 100 / 2 = 50, not 1000.
    EXPECT_NEAR(cpBodyGetMoment(vehicle->frontWheelBody()), p.wheelMass / 20 * p.wheelRadius * p.wheelRadius / 2, 1e-3);
    EXPECT_EQ(physics::bodyRecord(chassis)->angularVelocityLimit, 2.0);
    EXPECT_EQ(physics::bodyRecord(vehicle->frontWheelBody())->angularVelocityLimit, INFINITY);
    const CGPoint start = game->levelContainer()->getVehicleStartPoint();
    EXPECT_NEAR(cpBodyGetPosition(chassis).x, start.x, 1e-3);
    // The chassis starts 300 above the level's start point, and the wheel offsets count from
    // there.
    EXPECT_NEAR(cpBodyGetPosition(chassis).y, start.y + 300, 1e-3);
    EXPECT_NEAR(cpBodyGetPosition(vehicle->rearWheelBody()).x, start.x + p.rearWheelOffsetX, 1e-3);
    EXPECT_NEAR(cpBodyGetPosition(vehicle->rearWheelBody()).y, start.y + 300 + p.rearWheelOffsetY, 1e-3);

    // Shapes, by collision type: every one in group 2 with all categories.
    struct Want {
        cpCollisionType type;
        cpFloat radius;  // 0: the box
        cpVect offset;
        bool sprite;
    };
    const float L = p.vehicleLength, H = p.vehicleHeight, d = p.driverHeight;
    // With a driver height of 40, the type 6 circle spans 20 to 100 above the chassis centre and
    // the smaller type 4 circle 20 to 60, so both begin at the same height. The last two circles
    // cap the ends of the box and reach H / 2 beyond it.
    const std::vector<Want> chassisShapes = {
        {5, 10, cpvzero, true},
        {4, 0, cpvzero, false},
        {6, d, cpv(p.driverSeatX, d + 20), false},
        {4, d / 2, cpv(p.driverSeatX, d / 2 + 20), false},
        {4, H / 2, cpv(L / 2, 0), false},
        // The rear bumper gets a positive radius, as the front one.
        {4, H / 2, cpv(-L / 2, 0), false},
    };
    std::vector<cpShape*> shapes;
    // Chipmunk takes a plain function pointer, so the lambda captures nothing and the vector
    // travels through the void pointer.
    cpBodyEachShape(
        chassis, [](cpBody*, cpShape* s, void* out) { static_cast<std::vector<cpShape*>*>(out)->push_back(s); },
        &shapes);
    ASSERT_EQ(shapes.size(), chassisShapes.size());
    // Four of the wanted shapes share type 4. Marking each match, together with the equal counts,
    // makes the pairing one to one.
    std::vector<bool> matched(shapes.size(), false);
    for (const Want& w : chassisShapes) {
        SCOPED_TRACE(testing::Message() << "type " << w.type << " radius " << w.radius);
        bool found = false;
        for (std::size_t i = 0; i < shapes.size() && !found; ++i) {
            cpShape* s = shapes[i];
            if (matched[i] || cpShapeGetCollisionType(s) != w.type) continue;
            // Shapes are told apart by their bounds: circles' are square.
            const cpBB bb = cpShapeGetBB(s);
            // This works only while L and H differ, as a square box would be taken for a circle.
            const bool square = std::fabs((bb.r - bb.l) - (bb.t - bb.b)) < 1e-6;
            if (w.radius > 0) {
                // The circle getters below must not be called on the box, so this test has to come
                // first.
                if (!square) continue;
                // Bounds are in world coordinates. Taking off the body's position gives an offset
                // comparable with the shape's own, so both the stored offset and the placed bounds
                // are checked.
                const cpVect centre = cpvsub(cpv((bb.l + bb.r) / 2, (bb.b + bb.t) / 2), cpBodyGetPosition(chassis));
                if (std::fabs(cpCircleShapeGetRadius(s) - w.radius) > 1e-4 ||
                    cpvdist(cpCircleShapeGetOffset(s), w.offset) > 1e-4 || cpvdist(centre, w.offset) > 1e-3)
                    continue;
            } else {
                if (square) continue;
                EXPECT_NEAR(bb.r - bb.l, L, 1e-3);
                EXPECT_NEAR(bb.t - bb.b, H, 1e-3);
            }
            // User data is an untyped pointer, so the sprite is cast to Object* first to compare
            // the same base address.
            EXPECT_EQ(cpShapeGetUserData(s), w.sprite ? static_cast<Object*>(vehicle->vehicleSprite()) : nullptr);
            matched[i] = found = true;
        }
        EXPECT_TRUE(found);
    }
    for (cpShape* s : shapes) {
        const cpShapeFilter f = cpShapeGetFilter(s);
        // Chipmunk skips collisions between shapes of the same nonzero group. The wheels share
        // group 2 too, so the bike's overlapping parts do not push each other apart.
        EXPECT_EQ(f.group, cpGroup(2));
        EXPECT_EQ(f.categories, CP_ALL_CATEGORIES);
        EXPECT_EQ(f.mask, CP_ALL_CATEGORIES);
    }
    EXPECT_EQ(cpShapeGetCollisionType(vehicle->driverShape()), cpCollisionType(6));
    struct WheelWant {
        cpShape* shape;
        cpCollisionType type;
        float friction;
    };
    for (WheelWant w : {WheelWant{vehicle->frontWheelShape(), 10, p.frontWheelFriction},
                        WheelWant{vehicle->rearWheelShape(), 11, p.rearWheelFriction}}) {
        EXPECT_EQ(cpShapeGetCollisionType(w.shape), w.type);
        EXPECT_FLOAT_EQ(float(cpCircleShapeGetRadius(w.shape)), p.wheelRadius);
        EXPECT_FLOAT_EQ(float(cpShapeGetFriction(w.shape)), w.friction);
        EXPECT_FLOAT_EQ(float(cpShapeGetElasticity(w.shape)), p.wheelElasticity);
        EXPECT_EQ(cpShapeGetFilter(w.shape).group, cpGroup(2));
    }
    EXPECT_EQ(cpShapeGetUserData(vehicle->frontWheelShape()), static_cast<Object*>(vehicle->frontWheelSprite()));
    EXPECT_EQ(cpShapeGetUserData(vehicle->rearWheelShape()), static_cast<Object*>(vehicle->rearWheelSprite()));

    // Joints in the space's order: front groove, front spring, rear groove,
    // rear spring, front motor, rear motor.
    std::vector<cpConstraint*> joints;
    // Chipmunk visits constraints in the order they were added and solves them in that order too,
    // so reordering them can change how the bike rides.
    cpSpaceEachConstraint(
        space, [](cpConstraint* c, void* out) { static_cast<std::vector<cpConstraint*>*>(out)->push_back(c); }, &joints);
    const std::vector<cpConstraint*> order = {
        vehicle->frontSuspensionGrooveJoint(), vehicle->frontSuspensionSpringJoint(),
        vehicle->rearSuspensionGrooveJoint(),  vehicle->rearSuspensionSpringJoint(),
        vehicle->frontWheelDriveMotorJoint(),  vehicle->rearWheelDriveMotorJoint()};
    // Comparing whole vectors also fails on an extra or missing joint.
    EXPECT_EQ(joints, order);
    EXPECT_TRUE(cpConstraintIsGrooveJoint(order[0]) && cpConstraintIsDampedSpring(order[1]));
    EXPECT_TRUE(cpConstraintIsSimpleMotor(order[4]) && cpConstraintIsSimpleMotor(order[5]));
    const cpVect mount = cpv(p.frontSuspensionMountOffsetOnVehicleX, p.frontSuspensionMountOffsetOnVehicleY);
    const cpVect offset = cpv(p.frontWheelOffsetX, p.frontWheelOffsetY);
    // The groove runs from 30 below the mount to the wheel's offset: a mount at (40, -10) starts
    // it at (40, -40).
    EXPECT_TRUE(cpveql(cpGrooveJointGetGrooveA(order[0]), cpv(mount.x, mount.y - 30)));
    EXPECT_TRUE(cpveql(cpGrooveJointGetGrooveB(order[0]), offset));
    // A mount at (40, 0) and a wheel offset of (60, -48) give a rest length of 52.
    EXPECT_FLOAT_EQ(vehicle->frontSuspensionRestLength(), float(cpvdist(mount, offset)));
    EXPECT_FLOAT_EQ(float(cpDampedSpringGetRestLength(order[1])), vehicle->frontSuspensionRestLength());
    EXPECT_FLOAT_EQ(float(cpDampedSpringGetStiffness(order[1])), p.springConstantFrontWheel);
    EXPECT_FLOAT_EQ(float(cpDampedSpringGetDamping(order[3])), p.springDampingRearWheel);
    EXPECT_TRUE(cpveql(cpDampedSpringGetAnchorA(order[1]), mount));
    for (cpConstraint* motor : {order[4], order[5]}) {
        // A motor at rate 0 is not idle: it resists the wheel's spin relative to the chassis with
        // up to its maximum force.
        EXPECT_EQ(cpSimpleMotorGetRate(motor), 0);
        EXPECT_FLOAT_EQ(float(cpConstraintGetMaxForce(motor)), p.maxWheelTorque);
    }
    EXPECT_EQ(vehicle->landMineImpulseMagnitude(), 100.0f);
    EXPECT_EQ(vehicle->vehicleRaceState(), int(VehicleLayer::kRacing));
    EXPECT_TRUE(CGPointEqualToPoint(vehicle->trackEndPoint(), game->levelContainer()->getVehicleFinishPoint()));
}

}  // namespace
