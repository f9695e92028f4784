// The motorbike's construction: its properties, bodies, shapes, suspension,
// motors and collision handlers.

#include "VehicleLayer.h"

#include "CCSpriteBatchNode.h"
#include "CCSpriteFrameCache.h"
#include "CCTexture2D.h"
#include "ComputerVehicleLayer.h"
#include "VehicleTexture.h"
#include "GameConfiguration.h"
#include "GameNode.h"
#include "LevelManagement/LevelContainer.h"
#include "Log.h"
#include "PhysicsAdapter.h"
#include "PlistArray.h"
#include "PlistDictionary.h"
#include "SelectLevelNode.h"
#include "Support/GameAppDelegate.h"
#include "Support/TolvaneSprite.h"
#include "Support/TolvaneSpriteBatchNode.h"

#include <cmath>

// ---- Properties ------------------------------------------------------------

VehicleProperties VehicleProperties::read(const PlistDictionary* entry)
{
    // Splits the entry into its sections and copies each value across. Nothing is judged here: a
    // refused value is stored as read, and faults() decides later whether the result can be built.
    VehicleProperties p;
    PlistDictionary* graphics = cfgDict(entry, "graphics");
    PlistDictionary* physics = cfgDict(entry, "physics");
    PlistDictionary* body = cfgDict(physics, "vehicleBodyPhysics");
    PlistDictionary* wheel = cfgDict(physics, "wheelPhysics");
    PlistDictionary* driver = cfgDict(physics, "staticDriver");
    PlistDictionary* cannon = cfgDict(physics, "cannon");
    PlistDictionary* damage = cfgDict(physics, "damage");
    PlistDictionary* sounds = cfgDict(entry, "sounds");

    p.imagePlist = cfgString(graphics, "image_plist");
    p.imagePng = cfgString(graphics, "image_png");
    p.wheelZOrder = cfgInt(graphics, "wheelZOrder");
    // The scale has to be read before any length, because each later product uses it. With a scale
    // of 0.5 a wheelRadius of 40 is stored as 20, and code that uses the stored lengths must not
    // scale them again.
    const float s = p.vehicleScale = cfgFloat(graphics, "scale");
    p.frontWheelSpriteName = cfgString(graphics, "frontWheelSpriteName");
    p.rearWheelSpriteName = cfgString(graphics, "rearWheelSpriteName");
    p.vehicleBodySpriteName = cfgString(graphics, "vehicleBodySpriteName");
    p.dynamicDriver = cfgDict(graphics, "dynamicDriver");
    p.dynamicSuspension = cfgDict(graphics, "dynamicSuspension");

    // Masses are stored as read, so changing the scale resizes the bike without changing its
    // weight.
    p.vehicleMass = cfgFloat(body, "vehicleMass");
    p.vehicleLength = cfgFloat(body, "vehicleLength") * s;
    p.vehicleHeight = cfgFloat(body, "vehicleHeight") * s;
    p.vehicleElasticity = cfgFloat(body, "vehicleElasticity") * s;
    p.vehicleFriction = cfgFloat(body, "vehicleFriction") * s;
    p.rollCageMass = cfgFloat(body, "rollCageMass");
    p.rollCageXoffset = cfgFloat(body, "rollCageXoffset") * s;
    p.rollCageLength = cfgFloat(body, "rollCageLength") * s;
    p.rollCageHeight = cfgFloat(body, "rollCageHeight") * s;

    p.frontWheelDriveEnabled = cfgBool(wheel, "frontWheelDriveEnabled");
    p.rearWheelDriveEnabled = cfgBool(wheel, "rearWheelDriveEnabled");
    p.wheelRadius = cfgFloat(wheel, "wheelRadius") * s;
    p.wheelMass = cfgFloat(wheel, "wheelMass");
    p.wheelElasticity = cfgFloat(wheel, "wheelElasticity");
    p.frontWheelFriction = cfgFloat(wheel, "frontWheelFriction");
    p.rearWheelFriction = cfgFloat(wheel, "rearWheelFriction");
    p.maxWheelTorque = cfgFloat(wheel, "maxWheelTorque");
    p.maxWheelRate = cfgFloat(wheel, "maxWheelRate");
    p.frontSuspensionMountOffsetOnVehicleX = cfgFloat(wheel, "frontSuspensionMountOffsetOnVehicleX") * s;
    p.frontSuspensionMountOffsetOnVehicleY = cfgFloat(wheel, "frontSuspensionMountOffsetOnVehicleY") * s;
    p.frontWheelOffsetX = cfgFloat(wheel, "frontWheelOffsetX") * s;
    p.frontWheelOffsetY = cfgFloat(wheel, "frontWheelOffsetY") * s;
    p.rearSuspensionMountOffsetOnVehicleX = cfgFloat(wheel, "rearSuspensionMountOffsetOnVehicleX") * s;
    p.rearSuspensionMountOffsetOnVehicleY = cfgFloat(wheel, "rearSuspensionMountOffsetOnVehicleY") * s;
    p.rearWheelOffsetX = cfgFloat(wheel, "rearWheelOffsetX") * s;
    p.rearWheelOffsetY = cfgFloat(wheel, "rearWheelOffsetY") * s;
    p.springConstantFrontWheel = cfgFloat(wheel, "springConstantFrontWheel");
    p.springConstantRearWheel = cfgFloat(wheel, "springConstantRearWheel");
    p.springDampingFrontWheel = cfgFloat(wheel, "springDampingFrontWheel");
    p.springDampingRearWheel = cfgFloat(wheel, "springDampingRearWheel");
    p.explosionRemovesWheels = cfgBool(wheel, "explosionRemovesWheels");
    p.maxForwardWheelSpeedScale = cfgFloat(wheel, "maxForwardWheelSpeedScale");
    p.maxReverseWheelSpeedScale = cfgFloat(wheel, "maxReverseWheelSpeedScale");

    p.driverMass = cfgFloat(driver, "driverMass");
    p.driverLength = cfgFloat(driver, "driverLength") * s;
    p.driverHeight = cfgFloat(driver, "driverHeight") * s;
    p.driverSeatX = cfgFloat(driver, "driverSeatX") * s;
    p.driverSeatY = cfgFloat(driver, "driverSeatY") * s;
    p.driverMaxVertBounce = cfgFloat(driver, "driverMaxVertBounce") * s;
    p.driverSuspensionConstant = cfgFloat(driver, "driverSuspensionConstant") * s;
    p.driverSuspensionDamping = cfgFloat(driver, "driverSuspensionDamping") * s;
    p.driverSuspensionRotConstant = cfgFloat(driver, "driverSuspensionRotConstant") * s;
    p.driverSuspensionRotDamping = cfgFloat(driver, "driverSuspensionRotDamping") * s;

    p.vehicleHasACannon = cfgBool(cannon, "vehicleHasACannon");
    // The cast relies on a value of at least 0, as -1 would turn into 4294967295 with a 32-bit
    // unsigned.
    p.numberOfCannonBalls = unsigned(cfgBounded(cannon, configrange::kNumberOfCannonBalls));
    p.cannonRotarySpringConstant = cfgFloat(cannon, "cannonRotarySpringConstant");
    p.cannonRotarySpringDamping = cfgFloat(cannon, "cannonRotarySpringDamping");
    p.cannonMass = cfgFloat(cannon, "cannonMass");
    p.cannonXOffsetToPivotPoint = cfgFloat(cannon, "cannonXOffsetToPivotPoint") * s;
    p.cannonXOffsetFromVehicleCenter = cfgFloat(cannon, "cannonXOffsetFromVehicleCenter") * s;
    p.cannonYOffsetFromVehicleCenter = cfgFloat(cannon, "cannonYOffsetFromVehicleCenter") * s;

    // Speeds kept as whole numbers, cut toward zero (and kept in range).
    auto truncated = [](float v) {
        // Converting a float outside the int range is undefined, so the size is tested first; 2e9
        // stays just below the 32-bit limit of 2147483647. 99.9 becomes 99, while 3e9, infinity
        // and NaN become 0.
        return std::isfinite(v) && std::fabs(v) < 2e9f ? static_cast<int>(v) : 0;
    };
    p.minimumExplosionSpeed = cfgFloat(damage, "minimumExplosionSpeed");
    // These two whole-number speeds are the thresholds riderBegin compares the chassis speed with.
    p.minimumDamageSpeed = truncated(cfgFloat(damage, "minimumDamageSpeed"));
    p.catastrophicDamageSpeed = truncated(cfgFloat(damage, "catastrophicDamageSpeed"));
    p.catastrophicDamageNumberOfHits = cfgBounded(damage, configrange::kCatastrophicDamageNumberOfHits);
    p.startSmokeHitLimit = unsigned(cfgBounded(damage, configrange::kStartSmokeHitLimit));
    p.startFireHitLimit = unsigned(cfgBounded(damage, configrange::kStartFireHitLimit));
    p.frontTopHitLimit = unsigned(cfgBounded(damage, configrange::kFrontTopHitLimit));
    p.frontBumperHitLimit = unsigned(cfgBounded(damage, configrange::kFrontBumperHitLimit));
    p.rearBumperHitLimit = unsigned(cfgBounded(damage, configrange::kRearBumperHitLimit));
    p.topHitLimit = unsigned(cfgBounded(damage, configrange::kTopHitLimit));
    p.isRandomDelayToExplodeAfterCrash = cfgBool(damage, "isRandomDelayToExplodeAfterCrash");

    p.enginePitch = cfgFloat(sounds, "enginePitch");
    p.pitchRange = cfgFloat(sounds, "pitchRange");
    p.pitchStepWhenWheelOffGrond = cfgFloat(sounds, "pitchStepWhenWheelOffGrond");
    p.idleSoundGain = cfgFloat(sounds, "idleSoundGain");
    p.drivingSoundGain = cfgFloat(sounds, "drivingSoundGain");
    p.startEnginePitch = cfgFloat(sounds, "startEnginePitch");
    p.rpmRollOffFactor = cfgFloat(sounds, "rpmRollOffFactor");
    p.rpmRollUpFactor = cfgFloat(sounds, "rpmRollUpFactor");
    p.engineType = cfgUnsigned(sounds, "engineType");
    return p;
}

namespace {

// The values the library needs finite and above 0, by key.
struct Positive {
    // The name reported in the log when the field is refused.
    const char* key;
    // A pointer to member, so one loop can test or overwrite the field on whichever object it is
    // applied to with this->*.
    float VehicleProperties::*field;
};
// faults() and replaceFaults() both walk this table, which keeps the check and the repair in step.
// The values are tested after scaling, so a scale of 0 also turns up vehicleLength, vehicleHeight,
// wheelRadius and driverHeight. driverHeight belongs here because makeShapes uses it as a circle's
// radius.
constexpr Positive kPositive[] = {
    {"scale", &VehicleProperties::vehicleScale},
    {"vehicleMass", &VehicleProperties::vehicleMass},
    {"vehicleLength", &VehicleProperties::vehicleLength},
    {"vehicleHeight", &VehicleProperties::vehicleHeight},
    {"wheelRadius", &VehicleProperties::wheelRadius},
    {"wheelMass", &VehicleProperties::wheelMass},
    {"driverHeight", &VehicleProperties::driverHeight},
};

// The other numbers that reach the library: finite, and the ones it needs
// not negative (grip, bounce, force) at least 0.
struct Finite {
    const char* key;
    float VehicleProperties::*field;
    // When false, a negative value is accepted: offsets may point left or down, and a rate may
    // have either sign.
    bool notNegative;
};
// A field newly handed to the physics library needs a row here or in kPositive, or neither the
// check nor the repair will see it.
constexpr Finite kFinite[] = {
    {"vehicleElasticity", &VehicleProperties::vehicleElasticity, true},
    {"vehicleFriction", &VehicleProperties::vehicleFriction, true},
    {"wheelElasticity", &VehicleProperties::wheelElasticity, true},
    {"frontWheelFriction", &VehicleProperties::frontWheelFriction, true},
    {"rearWheelFriction", &VehicleProperties::rearWheelFriction, true},
    {"maxWheelTorque", &VehicleProperties::maxWheelTorque, true},
    {"maxWheelRate", &VehicleProperties::maxWheelRate, false},
    {"maxForwardWheelSpeedScale", &VehicleProperties::maxForwardWheelSpeedScale, false},
    {"frontSuspensionMountOffsetOnVehicleX", &VehicleProperties::frontSuspensionMountOffsetOnVehicleX, false},
    {"frontSuspensionMountOffsetOnVehicleY", &VehicleProperties::frontSuspensionMountOffsetOnVehicleY, false},
    {"frontWheelOffsetX", &VehicleProperties::frontWheelOffsetX, false},
    {"frontWheelOffsetY", &VehicleProperties::frontWheelOffsetY, false},
    {"rearSuspensionMountOffsetOnVehicleX", &VehicleProperties::rearSuspensionMountOffsetOnVehicleX, false},
    {"rearSuspensionMountOffsetOnVehicleY", &VehicleProperties::rearSuspensionMountOffsetOnVehicleY, false},
    {"rearWheelOffsetX", &VehicleProperties::rearWheelOffsetX, false},
    {"rearWheelOffsetY", &VehicleProperties::rearWheelOffsetY, false},
    {"springConstantFrontWheel", &VehicleProperties::springConstantFrontWheel, false},
    {"springConstantRearWheel", &VehicleProperties::springConstantRearWheel, false},
    {"springDampingFrontWheel", &VehicleProperties::springDampingFrontWheel, false},
    {"springDampingRearWheel", &VehicleProperties::springDampingRearWheel, false},
    {"driverSeatX", &VehicleProperties::driverSeatX, false},
};

// NaN already fails the comparison with 0; the finite test is what turns away positive infinity.
bool positive(float v) { return std::isfinite(v) && v > 0; }

}  // namespace

float VehicleProperties::chassisMoment() const
{
    // makeBodies uses this same result, so the value checked in faults() is the value the body
    // gets. For mass 12, length 20 and height 10 a box has 12 x (400 + 100) / 12 = 500, giving
    // 2000 here.
    return static_cast<float>(4 * physics::momentForBox(vehicleMass, vehicleLength, vehicleHeight));
}

// Collects the refused keys in table order, kPositive first. An empty list means the entry can be
// built, and the caller logs the first key when it falls back to another entry.
std::vector<std::string> VehicleProperties::faults() const
{
    std::vector<std::string> keys;
    for (const Positive& p : kPositive)
        if (!positive(this->*p.field)) keys.push_back(p.key);
    for (const Finite& f : kFinite) {
        const float v = this->*f.field;
        // NaN is not less than 0, so the sign test alone would let it through.
        if (!std::isfinite(v) || (f.notNegative && v < 0)) keys.push_back(f.key);
    }
    // Two finite factors can still overflow when multiplied: 1e20 x 1e20 is 1e40, above the float
    // limit of about 3.4e38.
    if (!std::isfinite(maxForwardWheelSpeedScale * maxWheelRate))
        keys.push_back("maxForwardWheelSpeedScale x maxWheelRate");
    // Tested only when nothing else failed, since a bad mass or side would spoil the moment too
    // and add a second report of the same cause. It catches sides that pass alone but not when
    // squared: with mass 1 and length 1e20 the moment exceeds the float range.
    if (keys.empty() && !positive(chassisMoment())) keys.push_back("vehicle moment");
    return keys;
}

// Works on the stored, already scaled values, so a replacement of 1 is final and is not multiplied
// by the scale. With a scale of -2 and a wheelRadius of 10, the stored -2 and -20 both become 1.
void VehicleProperties::replaceFaults()
{
    for (const Positive& p : kPositive)
        if (!positive(this->*p.field)) this->*p.field = 1.0f;
    for (const Finite& f : kFinite) {
        // Taken by reference, so the assignment below changes the property itself and not a copy.
        float& v = this->*f.field;
        if (!std::isfinite(v) || (f.notNegative && v < 0)) v = 1.0f;
    }
    // Runs after the loop, when both factors are finite, so only an overflowing product is left to
    // catch. Neither factor is wrong alone, so both are reset.
    if (!std::isfinite(maxForwardWheelSpeedScale * maxWheelRate)) maxForwardWheelSpeedScale = maxWheelRate = 1.0f;
}

// Tries the requested entry, then "vehicle1", then "vehicle1" with its refused values replaced. It
// therefore returns properties on each path and has no failure result for the caller to test.
VehicleProperties vehiclePropertiesForNumber(const PlistDictionary* vehicles, unsigned number)
{
    const std::string name = number >= 2 && number <= 5 ? stringWithFormat("vehicle%u", number) : "vehicle1";
    VehicleProperties props = VehicleProperties::read(cfgDict(vehicles, name));
    std::vector<std::string> faults = props.faults();
    if (faults.empty()) return props;
    // When "vehicle1" was the entry just read, reading it again would give the same faults, so
    // control goes straight to the replacement.
    if (name != "vehicle1") {
        CCLog("vehicle: \"%s\" cannot be built (%s); \"vehicle1\" used", name.c_str(), faults.front().c_str());
        props = VehicleProperties::read(cfgDict(vehicles, "vehicle1"));
        // Overwrites the first entry's faults, so the keys logged below belong to "vehicle1".
        faults = props.faults();
        if (faults.empty()) return props;
    }
    for (const std::string& key : faults) CCLog("vehicle: \"vehicle1\" %s refused; 1.0 used", key.c_str());
    props.replaceFaults();
    return props;
}

// ---- Construction ----------------------------------------------------------

namespace {

// Shared by the shapes makeShapes adds, so the parts of the bike have one filter and differ only
// in collision type.
void setFilterAndType(cpShape* shape, cpCollisionType type)
{
    // Chipmunk never collides two shapes of the same non-zero group. Group 2 thus lets the wheels,
    // chassis and rider overlap without pushing each other apart, while the full category masks
    // leave them open to other shapes.
    cpShapeSetFilter(shape, cpShapeFilterNew(2, CP_ALL_CATEGORIES, CP_ALL_CATEGORIES));
    cpShapeSetCollisionType(shape, type);
}

}  // namespace

// Must run before the sprites, bodies and shapes are made: they read props_, and addSprites looks
// its pictures up among the frames registered here.
void VehicleLayer::loadVehicleProperitesFile(unsigned vehicleNumber)
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    props_ = vehiclePropertiesForNumber(app ? app->vehicleConfig() : nullptr, vehicleNumber);
    // Starts at the entry's torque. makeSuspension later passes this variable, not the property,
    // to both motors as their force limit.
    variableMaxWheelTorque_ = props_.maxWheelTorque;

    if (!props_.imagePlist.empty())
        CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(props_.imagePlist);
    // Without a level container no batch is made here, and addSprites tests vehicleBatch_ before
    // adding a picture.
    if (!props_.imagePng.empty() && levelContainer_) {
        vehicleBatch_ = TolvaneSpriteBatchNode::batchNodeWithFile<TolvaneSpriteBatchNode>(props_.imagePng, 7);
        if (vehicleBatch_) {
            smoothVehicleTexture(vehicleBatch_->texture());
            // The container keeps the node alive; vehicleBatch_ is a plain pointer and is good
            // only as long as the container holds it.
            levelContainer_->addChild(vehicleBatch_, 0, kBatchTag);
        }
    }
}

// Builds the bike in dependency order. Sprites come before shapes because a shape stores its
// sprite, bodies before the shapes and joints attached to them, and the handlers after the parts
// they push.
void VehicleLayer::initVehiclePhysics()
{
    // 1.
    space_ = game_ ? game_->space() : nullptr;
    direction_ = 1.0f;
    loadVehicleProperitesFile(SelectLevelNode::getVehicleNumber());
    // The properties are loaded by now, so properties() is filled even without a space. The
    // bodies, shapes and joints are then not built.
    if (!space_) return;
    addSprites();     // 2.
    makeBodies();     // 3, 4.
    makeShapes();     // 5.
    makeSuspension();  // 6 to 8.
    // 9.
    initWheelParticleEmitters();
    clearFireAndSmokeEmitters();
    initCollisionDetection();
    // Caps the chassis spin at 2 radians a second, on top of the damping torque set below.
    physics::setAngularVelocityLimit(vehicleBody_, kMaxChassisSpin);
    // The spin damping is worked out in every sub-step from the spin then:
    // held for a whole frame it reverses the spin each frame at 60 frames a
    // second and leaves a centred rider wobbling at the limit at 30.
    physics::setSubStepTorque(vehicleBody_, &VehicleLayer::chassisSpinDamping, this);
}

cpFloat VehicleLayer::chassisSpinDamping(cpBody* body, void*)
{
    // The moment cancels out when torque becomes angular acceleration, so each bike slows alike: a
    // spin of 2 gives -200 radians per second squared. Over a step of 1/60 s that is a change of
    // -3.3, enough to turn 2 into -1.3; the spin keeps its sign only for steps shorter than 1/100
    // s.
    return kSpinDamping * cpBodyGetMoment(body) * cpBodyGetAngularVelocity(body);
}

void VehicleLayer::addSprites()
{
    // Gives null for an empty name or a frame the cache does not hold, so a missing picture leaves
    // the bike without that sprite but still rideable. Users of the three sprite members must
    // allow for null.
    auto sprite = [](const std::string& name) -> TolvaneSprite* {
        if (name.empty() || !CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name)) return nullptr;
        TolvaneSprite* s = TolvaneSprite::spriteWithSpriteFrameName<TolvaneSprite>(name);
        if (s) s->setPositionAlpha(0.25f);
        return s;
    };
    frontWheelSprite_ = sprite(props_.frontWheelSpriteName);
    rearWheelSprite_ = sprite(props_.rearWheelSpriteName);
    // A two-player race draws both bikes from the light picture, each in its
    // player's colour on both screens.
    vehicleSprite_ = sprite(isPlayer2Racing_ ? std::string(ComputerVehicleLayer::kTintedBodyFrame)
                                             : props_.vehicleBodySpriteName);
    // The same depth serves twice: as the vertex z and, cut to an int, as the child order in the
    // batch. At the default -200, a wheelZOrder of -1 puts the wheels at -201, before the chassis
    // in that order.
    const int z = static_cast<int>(zVertexPlayer1_);
    if (vehicleSprite_) {
        vehicleSprite_->setVertexZ(zVertexPlayer1_);
        // Multiplies the sprite's present scale instead of replacing it, so a scale set at
        // creation is kept.
        vehicleSprite_->setScale(vehicleSprite_->scale() * props_.vehicleScale);
        if (vehicleBatch_) vehicleBatch_->addChild(vehicleSprite_, z);
    }
    // Both wheels are sized from the front picture. If that one is missing the width is 0, and the
    // rear wheel keeps its own scale instead of being divided by zero.
    const float halfWidth = frontWheelSprite_ ? frontWheelSprite_->contentSize().width / 2 : 0;
    for (TolvaneSprite* wheel : {frontWheelSprite_, rearWheelSprite_}) {
        if (!wheel) continue;
        wheel->setVertexZ(zVertexPlayer1_ - 10);
        // Makes the drawn wheel as wide as its physics circle: a picture 64 wide has a half width
        // of 32, and a radius of 16 gives a scale of 0.5 and a drawn width of 32.
        if (halfWidth > 0) wheel->setScale(props_.wheelRadius / halfWidth);
        if (vehicleBatch_) vehicleBatch_->addChild(wheel, z + props_.wheelZOrder);
    }
}

void VehicleLayer::makeBodies()
{
    const VehicleProperties& p = props_;
    vehicleBody_ = physics::newBody(p.vehicleMass, p.chassisMoment(), "vehicleMass");
    // The moment is worked out from a twentieth of the mass, while the bodies below get the full
    // mass. The wheels weigh what the entry says but take a twentieth of the torque to spin up.
    const cpFloat wheelMoment = physics::momentForCircle(p.wheelMass / 20, 0, p.wheelRadius, cpvzero);
    frontWheelBody_ = physics::newBody(p.wheelMass, wheelMoment, "wheelMass");
    rearWheelBody_ = physics::newBody(p.wheelMass, wheelMoment, "wheelMass");

    const cpFloat x = startPoint_.x, y = startPoint_.y + 300;
    physics::setPosition(vehicleBody_, cpv(x, y));
    // The wheels start at the same offsets that makeSuspension uses for the groove ends and spring
    // lengths, so the joints begin unstrained. From a start point of (100, 50) the chassis is at
    // (100, 350), and a front offset of (30, -20) puts that wheel at (130, 330).
    physics::setPosition(frontWheelBody_, cpv(x + p.frontWheelOffsetX, y + p.frontWheelOffsetY));
    physics::setPosition(rearWheelBody_, cpv(x + p.rearWheelOffsetX, y + p.rearWheelOffsetY));
    for (cpBody* body : {vehicleBody_, frontWheelBody_, rearWheelBody_}) {
        physics::setBodyOwner(body, this);
        // game_ is not tested here because initVehiclePhysics goes on only with a space, which it
        // gets from game_.
        game_->chipmunkAddDynamicBody(body);
    }
}

// Attaches eight shapes: six to the chassis body and one to each wheel body. The order of the add
// calls is the order in which the space receives them.
void VehicleLayer::makeShapes()
{
    const VehicleProperties& p = props_;
    // Filter, type and sprite are set before the shape enters the space, so it is never there
    // without them. Shapes without a picture leave their user data unset.
    auto add = [this](cpShape* shape, cpCollisionType type, Object* sprite) {
        setFilterAndType(shape, type);
        if (sprite) cpShapeSetUserData(shape, sprite);
        game_->chipmunkAddShape(shape);
        return shape;
    };
    auto withChassisSurface = [&p](cpShape* shape) {
        physics::setElasticity(shape, p.vehicleElasticity, "vehicleElasticity");
        physics::setFriction(shape, p.vehicleFriction, "vehicleFriction");
        return shape;
    };
    // 1, 2: the centre circle carries the chassis sprite; the box has none.
    add(physics::newCircleShape(vehicleBody_, 10, cpvzero, "chassis"), 5, vehicleSprite_);
    // initCollisionDetection registers ground handlers for types 6, 10 and 11. Types 4 and 5 get
    // none there, so this box can rest on the track without adding to the rider's hits.
    add(physics::newBoxShape(vehicleBody_, p.vehicleLength, p.vehicleHeight, "vehicleLength"), 4, nullptr);
    // 3, 4: the wheels.
    frontWheelShape_ = physics::newCircleShape(frontWheelBody_, p.wheelRadius, cpvzero, "wheelRadius");
    physics::setElasticity(frontWheelShape_, p.wheelElasticity, "wheelElasticity");
    // Grip is set per wheel, while radius and elasticity are shared by both.
    physics::setFriction(frontWheelShape_, p.frontWheelFriction, "frontWheelFriction");
    add(frontWheelShape_, 10, frontWheelSprite_);
    rearWheelShape_ = physics::newCircleShape(rearWheelBody_, p.wheelRadius, cpvzero, "wheelRadius");
    physics::setElasticity(rearWheelShape_, p.wheelElasticity, "wheelElasticity");
    physics::setFriction(rearWheelShape_, p.rearWheelFriction, "rearWheelFriction");
    add(rearWheelShape_, 11, rearWheelSprite_);
    // 5, 6: the rider, and a small circle under it.
    driverShape_ = withChassisSurface(
        physics::newCircleShape(vehicleBody_, p.driverHeight, cpv(p.driverSeatX, p.driverHeight + 20), "driverHeight"));
    // Type 6 is what makes a ground touch run riderBegin, so this is the circle whose contacts can
    // count as rider damage.
    add(driverShape_, 6, nullptr);
    // Both rider circles have their lowest point 20 above the chassis centre, whatever the height.
    // A driverHeight of 30 makes the large one span 20 to 80 and this one 20 to 50. Being type 4,
    // it does not run riderBegin.
    add(withChassisSurface(physics::newCircleShape(vehicleBody_, p.driverHeight / 2,
                                                   cpv(p.driverSeatX, p.driverHeight / 2 + 20), "driverHeight")),
        4, nullptr);
    // 7, 8: the bumpers. The rear one gets the front one's positive radius:
    // a negative radius makes no contact in the older model, but in this
    // library it collides once its centre is deep enough.
    add(withChassisSurface(
            physics::newCircleShape(vehicleBody_, p.vehicleHeight / 2, cpv(p.vehicleLength / 2, 0), "vehicleHeight")),
        4, nullptr);
    // Mirrors the front bumper about the chassis centre. With length 80 and height 20 both have
    // radius 10 and sit at x = 40 and -40, so they round off the box and reach 10 past its ends.
    add(withChassisSurface(
            physics::newCircleShape(vehicleBody_, p.vehicleHeight / 2, cpv(-p.vehicleLength / 2, 0), "vehicleHeight")),
        4, nullptr);
}

void VehicleLayer::makeSuspension()
{
    const VehicleProperties& p = props_;
    struct Side {
        cpBody* wheel;
        cpVect mount, offset;
        float stiffness, damping;
        // References to the vehicle's own members: the loop below stores each new joint and rest
        // length straight into them.
        cpConstraint*& groove;
        cpConstraint*& spring;
        float& restLength;
    };
    // The values are matched to Side by position, so a reordered or added field must be changed in
    // both rows.
    Side sides[2] = {
        {frontWheelBody_, cpv(p.frontSuspensionMountOffsetOnVehicleX, p.frontSuspensionMountOffsetOnVehicleY),
         cpv(p.frontWheelOffsetX, p.frontWheelOffsetY), p.springConstantFrontWheel, p.springDampingFrontWheel,
         frontSuspensionGrooveJoint_, frontSuspensionSpringJoint_, frontSuspensionRestLength_},
        {rearWheelBody_, cpv(p.rearSuspensionMountOffsetOnVehicleX, p.rearSuspensionMountOffsetOnVehicleY),
         cpv(p.rearWheelOffsetX, p.rearWheelOffsetY), p.springConstantRearWheel, p.springDampingRearWheel,
         rearSuspensionGrooveJoint_, rearSuspensionSpringJoint_, rearSuspensionRestLength_},
    };
    for (Side& side : sides) {
        // The wheel's centre slides along a line fixed to the chassis, from 30 below the mount to
        // the wheel offset. With the mount at (30, 20) and the offset at (30, -30) it runs from y
        // = -10 to y = -30, a travel of 20, and the wheel starts at the lower end.
        side.groove = cpGrooveJointNew(vehicleBody_, side.wheel, cpv(side.mount.x, side.mount.y - 30), side.offset,
                                       cpvzero);
        // The distance at the starting pose, so the spring exerts no force until the wheel moves.
        // In the example above it is 50, and the spring is 20 short of it when the wheel reaches
        // the groove's upper end.
        side.restLength = static_cast<float>(cpvdist(side.mount, side.offset));
        side.spring =
            cpDampedSpringNew(vehicleBody_, side.wheel, side.mount, cpvzero, side.restLength, side.stiffness, side.damping);
    }
    // A motor of rate 0 is not idle: it resists the wheel turning relative to the chassis, up to
    // its maximum force.
    frontWheelDriveMotorJoint_ = cpSimpleMotorNew(vehicleBody_, frontWheelBody_, 0);
    rearWheelDriveMotorJoint_ = cpSimpleMotorNew(vehicleBody_, rearWheelBody_, 0);
    for (cpConstraint* c : {frontSuspensionGrooveJoint_, frontSuspensionSpringJoint_, rearSuspensionGrooveJoint_,
                            rearSuspensionSpringJoint_, frontWheelDriveMotorJoint_, rearWheelDriveMotorJoint_})
        physics::addConstraint(space_, c);
    for (cpConstraint* motor : {frontWheelDriveMotorJoint_, rearWheelDriveMotorJoint_}) {
        cpSimpleMotorSetRate(motor, 0);
        // A Chipmunk constraint starts with an infinite force limit, which at rate 0 would lock
        // the wheel to the chassis. This limit lets the ground still turn it.
        physics::setConstraintMaxForce(motor, variableMaxWheelTorque_, "maxWheelTorque");
    }
}

// ---- Collision handlers ----------------------------------------------------

// The handlers against track ground (type 3). The normal points from the
// vehicle's shape toward the ground: resting on the track it points down.
// Ground that touches from above or exactly from the side is not solved:
// each body is pushed off along the normal instead.
struct VehicleHandlers {
    // The pointer is the one initCollisionDetection passes as the handlers' data, so it has to be
    // a VehicleLayer.
    static VehicleLayer* vehicle(void* data) { return static_cast<VehicleLayer*>(data); }

    // False (the contact is ignored) when the ground touches from above or
    // from the side, after the push-off.
    static bool fromBelow(VehicleLayer* v, cpArbiter* arbiter)
    {
        const cpVect n = cpArbiterGetNormal(arbiter);
        // Only the vertical sign matters. A slope with normal (0.6, -0.8) is accepted; a wall with
        // (1, 0) or a ceiling with (0, 1) is not.
        if (n.y < 0) return true;
        // The three bodies receive the same impulse, so the change of speed depends on mass: 100
        // adds 20 to a body of mass 5 and 2 to one of mass 50.
        const cpVect impulse = cpvmult(n, v->landMineImpulseMagnitude_);
        for (cpBody* body : {v->vehicleBody_, v->frontWheelBody_, v->rearWheelBody_})
            physics::applyImpulse(body, impulse, "push-off");
        // A begin handler that returns false makes Chipmunk ignore the pair until the shapes
        // separate, so the pre-solve handlers do not run for that touch either.
        return false;
    }

    static cpBool riderBegin(cpArbiter* arbiter, cpSpace*, cpDataPointer data)
    {
        VehicleLayer* v = vehicle(data);
        if (!v) return cpTrue;
        if (!fromBelow(v, arbiter)) return cpFalse;
        // The speed of the chassis in whatever direction it moves, not just the part directed into
        // the ground.
        const cpFloat speed = cpvlength(cpBodyGetVelocity(v->vehicleBody_));
        // Stands outside the damage lock, so a fast touch asks for the sound even when it adds no
        // hits.
        if (speed > 100) v->playCrashSound();
        v->vehicleBodyTrackContact_ = true;
        ++v->riderContactCount_;
        // One tumble can begin several contacts in quick succession; the lock makes them count as
        // a single impact.
        if (!v->isVehicleOnFire_ && v->secondsCannotHitFrontTop_ <= 0) {
            // The higher threshold is tested first because such a speed passes the lower one too.
            // With thresholds 200 and 600 and 5 hits, a speed of 700 adds 5, 300 adds 1 and 150
            // adds none; exactly 600 adds 1.
            if (speed > v->props_.catastrophicDamageSpeed)
                v->frontTopHitCount_ += v->props_.catastrophicDamageNumberOfHits;
            else if (speed > v->props_.minimumDamageSpeed)
                v->frontTopHitCount_ += 1;
            // Set for slow touches as well, so a gentle touch also shields the rider from damage
            // for the next half second.
            v->secondsCannotHitFrontTop_ = VehicleLayer::kRiderHitLockSeconds;
        }
        return cpTrue;
    }

    static cpBool frontBegin(cpArbiter* arbiter, cpSpace*, cpDataPointer data)
    {
        VehicleLayer* v = vehicle(data);
        if (!v) return cpTrue;
        if (!fromBelow(v, arbiter)) return cpFalse;
        // Reached only for an accepted contact; ground touching from above leaves the front
        // wheel's clock as it was.
        v->secondsSinceFrontWheelStoppedContactingTrack_ = 0;
        return cpTrue;
    }
    static cpBool frontPreSolve(cpArbiter* arbiter, cpSpace*, cpDataPointer data)
    {
        VehicleLayer* v = vehicle(data);
        if (!v) return cpTrue;
        // Begin runs once per touch, pre-solve in each step while it lasts. Without this reset a
        // wheel rolling steadily would run past kWheelContactSeconds and be taken for airborne.
        v->secondsSinceFrontWheelStoppedContactingTrack_ = 0;
        v->recordSprayGroundDirection(arbiter, false);
        return cpTrue;
    }

    static cpBool rearBegin(cpArbiter* arbiter, cpSpace*, cpDataPointer data)
    {
        VehicleLayer* v = vehicle(data);
        if (!v) return cpTrue;
        v->secondsSinceRearWheelStoppedContactingTrack_ = 0;
        return fromBelow(v, arbiter) ? cpTrue : cpFalse;
    }
    static cpBool rearPreSolve(cpArbiter* arbiter, cpSpace*, cpDataPointer data)
    {
        VehicleLayer* v = vehicle(data);
        if (!v) return cpTrue;
        v->secondsSinceRearWheelStoppedContactingTrack_ = 0;
        // The flag picks the wheel: true for the rear here, false for the front in frontPreSolve.
        v->recordSprayGroundDirection(arbiter, true);
        return cpTrue;
    }
    // Nothing is needed when a wheel leaves the ground, since the time since contact simply counts
    // on from the last pre-solve reset.
    static void separate(cpArbiter*, cpSpace*, cpDataPointer) {}
};

void VehicleLayer::initCollisionDetection()
{
    // Set before the space is tested, so the getter gives 100 even without physics. fromBelow
    // reads it at each contact, so a later setter call takes effect at once.
    landMineImpulseMagnitude_ = 100.0f;
    if (!space_) return;
    // The vehicle's type comes first and the ground's second; swapping them would reverse the
    // normal that fromBelow tests. The rider has only a begin handler, so a touch is counted once
    // and not in each step. The handlers keep a plain pointer to this layer, which must outlive
    // their use.
    physics::addCollisionHandler(space_, 6, 3, &VehicleHandlers::riderBegin, nullptr, nullptr, nullptr, this);
    physics::addCollisionHandler(space_, 10, 3, &VehicleHandlers::frontBegin, &VehicleHandlers::frontPreSolve,
                                 nullptr, &VehicleHandlers::separate, this);
    physics::addCollisionHandler(space_, 11, 3, &VehicleHandlers::rearBegin, &VehicleHandlers::rearPreSolve, nullptr,
                                 &VehicleHandlers::separate, this);
}
