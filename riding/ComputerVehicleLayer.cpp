/*
 * Replays recorded poses on a set of motorbike sprites. initVehicle builds the sprites hidden;
 * playRecording or setComputerVehicleData then supplies records, and setIsVehicleRunning starts
 * the replay, which it refuses while there are none. playVehicleCoords_ points either into
 * ownedCoords_ or into another object's records, so it must be renewed whenever that storage
 * changes. Each running frame, updateCharacterGraphics poses the sprites from the record at
 * playVehicleCoordIndex_ and then moves the index along the race clock, unless the parent picks
 * it. Changes for the spray and the shadow are gathered in spray_ and shadow_ and passed on by
 * sprayChanged and shadowChanged.
 */
#include "ComputerVehicleLayer.h"

#include "CCArray.h"
#include "CCSpriteBatchNode.h"
#include "CCSpriteFrame.h"
#include "CCSpriteFrameCache.h"
#include "CCTexture2D.h"
#include "VehicleTexture.h"
#include "CharacterShadowGL.h"
#include "GameConfiguration.h"
#include "GameNode.h"
#include "LevelManagement/LevelContainer.h"
#include "LevelManagement/LevelDynamicObjects.h"
#include "LevelManagement/LevelVertices.h"
#include "Log.h"
#include "PlistDictionary.h"
#include "SelectLevelNode.h"
#include "Support/GameAppDelegate.h"
#include "Support/TolvaneSprite.h"
#include "Support/TolvaneSpriteBatchNode.h"
#include "WheelParticleEmitter.h"

#include <algorithm>

namespace {

// The level container's tag of the vehicle sheet's batch.
constexpr int kVehicleBatchTag = 4;

// The frame is looked up before the sprite is made, so a name the cache lacks gives null; the code
// that uses these sprites tests for that.
TolvaneSprite* frameSprite(const std::string& name)
{
    if (name.empty() || !CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name)) return nullptr;
    return TolvaneSprite::spriteWithSpriteFrameName<TolvaneSprite>(name);
}

ccColor3B rgb(ccColor4B c) { return ccColor3B{c.r, c.g, c.b}; }

// The record's value pulled 30 % of the way from the last shown one.
CGPoint eased(CGPoint record, CGPoint last)
{
    // The share is per call, not per second, so the lag depends on the frame rate. From 100
    // towards a record held at 110 the value goes to 103, then 105.1.
    return CGPointMake(static_cast<float>(static_cast<double>(record.x) * 0.3 + static_cast<double>(last.x) * 0.7),
                       static_cast<float>(static_cast<double>(record.y) * 0.3 + static_cast<double>(last.y) * 0.7));
}

}  // namespace

ComputerVehicleLayer::ComputerVehicleLayer() = default;

// The batch keeps the sprites it shows; the records go with this object
// unless another owns them.
ComputerVehicleLayer::~ComputerVehicleLayer()
{
    // The spray and the shadow go with the vehicle they follow.
    if (sprayEmitter_) sprayEmitter_->removeFromParentAndCleanup(true);
    if (shadowNode_) shadowNode_->removeFromParentAndCleanup(true);
}

// Larger stamps make a slower rival: a record at 60 s is due at 64.8 s on level 1 and at 69 s on
// any level other than 0 and 1.
float ComputerVehicleLayer::skillFactor(float skillLevel)
{
    if (skillLevel == 0) return 1.0f;
    return skillLevel == 1 ? 1.08f : 1.15f;
}

// The steps depend on their order. The configuration gives the scales used on the sprites, the
// batch step loads the sheet's frames before sprites are made from them, and the shadow is placed
// from the finished body sprite. A missing level, batch or picture does not make the call fail.
bool ComputerVehicleLayer::initVehicle(unsigned vehicleNumber, const std::string& vehicleName, ccVertex3F position,
                                       ccColor4B playerColor, ccColor4B vehicleColor, float playerScale)
{
    (void)playerScale;
    // 1.
    if (!Character::init()) return false;
    const CGPoint at = CGPointMake(position.x, position.y);
    const float z = position.z;
    zVertex_ = z;
    // All start at one point, so an update before the vehicle has moved gives a velocity of zero.
    lastPosition_ = previousPoint_ = currentPoint_ = at;
    isVehicleRunning_ = false;
    vehicleName_ = vehicleName;
    isPassedFinishLine_ = false;
    isComputerVehicle_ = vehicleName == "Red Computer" || vehicleName == "Yellow Computer";
    LevelContainer* level = game_ ? game_->levelContainer() : nullptr;
    LevelVertices* store = level ? level->levelVertices() : nullptr;
    finishLineX_ = store ? store->finishPoint().x : 0;
    // 2.
    // The light pictures that take this rider's tint, where the player's own
    // wear a livery.
    driverAnimation_ = levelDynamicObjects_ ? levelDynamicObjects_->animationForKey("tintedDriver") : nullptr;
    if (!driverAnimation_ && levelDynamicObjects_) driverAnimation_ = levelDynamicObjects_->animationForKey("dynamicDriver");
    // The middle picture, index 10 of 21, stands for an upright start; showRiderFrame goes back to
    // it when the rider is gone.
    riderLeanFrameIndex_ = driverAnimation_ ? driverAnimation_->count() / 2 : 0;
    playVehicleCoords_ = nullptr;
    playCoordCount_ = 0;
    // 3.
    loadVehicleProperitesFile(static_cast<int>(vehicleNumber));
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    PlistDictionary* graphics = cfgDict(cfgDict(app ? app->vehicleConfig() : nullptr, "vehicle1"), "graphics");
    PlistDictionary* driverConfig = cfgDict(graphics, "dynamicDriver");
    PlistDictionary* suspensionConfig = cfgDict(graphics, "dynamicSuspension");
    // Vehicles of one level share this batch: the first one built adds it under the tag, and later
    // ones find it here.
    batch_ = level ? dynamic_cast<CCSpriteBatchNode*>(level->getChildByTag(kVehicleBatchTag)) : nullptr;
    if (level && !batch_) {
        const std::string plist = cfgString(graphics, "image_plist"), png = cfgString(graphics, "image_png");
        if (!plist.empty()) CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(plist);
        batch_ = png.empty() ? nullptr : TolvaneSpriteBatchNode::batchNodeWithFile<TolvaneSpriteBatchNode>(png, 10);
        if (batch_) {
            smoothVehicleTexture(batch_->texture());
            level->addChild(batch_, 0, kVehicleBatchTag);
        }
    }
    // 4.
    vehicleRider_ = frameSprite("rider_10.png");
    vehicleSprite_ = frameSprite(kTintedBodyFrame);
    vehicleFrontWheelSprite_ = frameSprite("vehicleWheel.png");
    vehicleRearWheelSprite_ = frameSprite("vehicleWheelPaddles.png");
    // Plain copies for the loops below. The RefPtr members own the sprites, so this array has to
    // be filled after they are assigned.
    TolvaneSprite* wheels[] = {vehicleFrontWheelSprite_, vehicleRearWheelSprite_};
    for (TolvaneSprite* s : {vehicleRider_.get(), vehicleSprite_.get(), wheels[0], wheels[1]})
        if (s) s->setPositionAlpha(1.0f);
    // 5.
    if (vehicleSprite_) {
        vehicleSprite_->setColor(rgb(vehicleColor));
        vehicleSprite_->setVertexZ(z);
        vehicleSprite_->setScale(vehicleScale_);
    }
    if (vehicleRider_) vehicleRider_->setVertexZ(z + 20);
    // Scales the picture so that its half width equals the physics radius: a radius of 30 and a
    // picture 100 wide give 0.6. Both wheels use the front picture's width; without it, or with a
    // width of zero, the scale is left alone and nothing is divided by zero.
    const float halfWidth = wheels[0] ? wheels[0]->contentSize().width / 2 : 0;
    for (TolvaneSprite* wheel : wheels) {
        if (!wheel) continue;
        wheel->setVertexZ(z - 10);
        if (halfWidth > 0) wheel->setScale(wheelRadius_ / halfWidth);
    }
    // 6.
    if (vehicleRider_) {
        // These offsets are in the body's space, because the rider becomes the body's child. It
        // moves and turns with the body, so a replayed record only has to change its picture.
        vehicleRider_->setColor(rgb(playerColor));
        vehicleRider_->setPosition(CGPointMake(cfgFloat(driverConfig, "offsetX"), cfgFloat(driverConfig, "offsetY")));
        vehicleRider_->setScaleX(cfgFloat(driverConfig, "scaleX"));
        vehicleRider_->setScaleY(cfgFloat(driverConfig, "scaleY"));
        vehicleRider_->setAnchorPoint(CGPointMake(cfgFloat(driverConfig, "anchor_x"), cfgFloat(driverConfig, "anchor_y")));
        vehicleRider_->setRotation(cfgFloat(driverConfig, "angle"));
        if (vehicleSprite_) vehicleSprite_->addChild(vehicleRider_, 0);
    }
    // 7.
    const int zOrder = static_cast<int>(z);
    if (vehicleSprite_) {
        vehicleSprite_->forceToPosition(at);
        if (batch_) batch_->addChild(vehicleSprite_, zOrder);
    }
    // The wheels join the batch beside the body instead of becoming its children, since each
    // record gives them positions and angles of their own.
    for (TolvaneSprite* wheel : wheels) {
        if (!wheel) continue;
        wheel->forceToPosition(at);
        if (batch_) batch_->addChild(wheel, zOrder - 10);
    }
    lastPositionFrontWheel_ = lastPositionRearWheel_ = at;
    // 8. A frame the sheet lacks leaves its sprite out.
    struct Arm {
        const char* prefix;
        // A reference, so that filling the loop's copy of an Arm sets the member itself.
        RefPtr<TolvaneSprite>& sprite;
        float zOffset;
    };
    for (Arm arm : {Arm{"front", vehicleDynamicFrontSuspensionSprite_, 20}, Arm{"rear", vehicleDynamicRearSuspensionSprite_, 30}}) {
        const std::string p = arm.prefix;
        arm.sprite = frameSprite(cfgString(suspensionConfig, p + "SuspensionSpriteFrameName"));
        if (!arm.sprite) continue;
        arm.sprite->setPosition(CGPointMake(cfgFloat(suspensionConfig, p + "SuspensionX"), cfgFloat(suspensionConfig, p + "SuspensionY")));
        arm.sprite->setAnchorPoint(
            CGPointMake(cfgFloat(suspensionConfig, p + "SuspensionAnchorX"), cfgFloat(suspensionConfig, p + "SuspensionAnchorY")));
        arm.sprite->setRotation(cfgFloat(suspensionConfig, p + "Angle"));
        arm.sprite->setVertexZ(z + arm.zOffset);
        if (vehicleSprite_) vehicleSprite_->addChild(arm.sprite, 3);
    }
    // Records only turn the rear arm, so this stretch lasts through a replay; the front arm's
    // vertical scale comes from each record.
    if (vehicleDynamicRearSuspensionSprite_) vehicleDynamicRearSuspensionSprite_->setScaleY(1.2f);
    // 9. The ghost's wheels and arms are black.
    if (vehicleName_ == "Ghost") {
        for (TolvaneSprite* s : {wheels[0], wheels[1], vehicleDynamicFrontSuspensionSprite_.get(),
                                 vehicleDynamicRearSuspensionSprite_.get()})
            if (s) s->setColor(ccColor3B{0, 0, 0});
    } else if (vehicleDynamicFrontSuspensionSprite_) {
        vehicleDynamicFrontSuspensionSprite_->setColor(rgb(vehicleColor));
    }
    // 10.
    initCharacterShadowWithZOrder(0, shadowScale_);
    setVehicleVisible(false);
    // Cleared so that a vehicle built again after a failed load can be shown. While the flag is
    // set, setVehicleVisible keeps everything hidden.
    failedToLoadVehicleData_ = false;
    setupWheelParticleEmitterWithVehicleZVertex(z);
    return true;
}

void ComputerVehicleLayer::loadVehicleProperitesFile(int vehicleNumber)
{
    (void)vehicleNumber;
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    PlistDictionary* entry = cfgDict(app ? app->vehicleConfig() : nullptr, "vehicle1");
    wheelRadius_ = cfgFloat(cfgDict(cfgDict(entry, "physics"), "wheelPhysics"), "wheelRadius");
    PlistDictionary* graphics = cfgDict(entry, "graphics");
    vehicleScale_ = cfgFloat(graphics, "scale");
    shadowScale_ = cfgFloat(graphics, "shadowScale");
}

void ComputerVehicleLayer::initCharacterShadowWithZOrder(unsigned zOrder, float shadowScale)
{
    (void)zOrder;
    shadow_.scale = shadowScale;
    moveShadowToBody();
}

void ComputerVehicleLayer::setupWheelParticleEmitterWithVehicleZVertex(float zVertex)
{
    // Starts at the rear wheel with a rate of zero; the first record replayed by
    // updateCharacterGraphics brings the real rate, angle and place.
    spray_.position = vehicleRearWheelSprite_ ? vehicleRearWheelSprite_->position() : lastPosition_;
    spray_.rate = 0;
    spray_.zVertex = zVertex;
    sprayChanged();
}

// ---- Recordings -------------------------------------------------------------

bool ComputerVehicleLayer::loadRecordingFile()
{
    // Nothing is replaced until the file has been read, so a failure leaves the present records
    // and the pointer to them as they were.
    std::optional<std::vector<VehicleCoords>> records = vehiclecoords::readRecordingFile(vehicleCoordDataFileName_);
    if (!records) return false;
    ownedCoords_ = std::move(*records);
    // A ride recorded on a count-down clock holds the seconds that were
    // left; it replays on the seconds run since its first record, the
    // clock's start, as a ride recorded counting up does, whichever way the
    // clock of this race counts.
    if (vehiclecoords::timeDirection(ownedCoords_.data(), ownedCoords_.size()) < 0) {
        // Copied first, because the loop turns the front record's own stamp into 0. With a start
        // of 60, a stamp of 57.5 becomes 2.5.
        const double start = ownedCoords_.front().timeStamp;
        for (VehicleCoords& c : ownedCoords_) c.timeStamp = static_cast<float>(start - double(c.timeStamp));
    }
    // The move above gave ownedCoords_ new storage, so the old pointer must not be used past this
    // point.
    playVehicleCoords_ = ownedCoords_.data();
    playCoordCount_ = static_cast<std::uint32_t>(ownedCoords_.size());
    return true;
}

void ComputerVehicleLayer::stretchForSkill()
{
    // Multiplies the loaded stamps in place, so it may run only once for each load: twice at 1.08
    // would stretch by 1.1664. This is why a new skill level reads the file again. Vehicles other
    // than the computer rivals keep their recorded times.
    if (isComputerVehicle_ && computerRacerSkillLevel_ != 0) {
        const float factor = skillFactor(computerRacerSkillLevel_);
        for (VehicleCoords& c : ownedCoords_) c.timeStamp *= factor;
    }
    vehicleTrackTime_ = ownedCoords_.empty() ? 0 : ownedCoords_.back().timeStamp;
}

void ComputerVehicleLayer::playRecording(const std::string& prefix, unsigned number)
{
    // 1.
    vehicleCoordDataFileName_ = stringWithFormat("%s_%u_%u_%u", prefix.c_str(), number,
                                                 SelectLevelNode::getTerrainNumber(), SelectLevelNode::getLevelNumber());
    // 2, 3. A file without one whole, sound record counts as missing.
    if (!loadRecordingFile()) {
        // Within this class only initVehicle clears the flag, so a later successful load alone
        // does not bring the vehicle back into view.
        failedToLoadVehicleData_ = true;
        setVehicleVisible(false);
        return;
    }
    isFramesControledByParent_ = false;
    playVehicleCoordIndex_ = 0;
    // 4, 6.
    computerRacerSkillLevel_ = static_cast<float>(optionsSkillLevel());
    // Needs both the fresh records and the skill level set just above.
    stretchForSkill();
    // 5.
    setVehicleVisible(true);
    applyFirstRecord();
}

void ComputerVehicleLayer::reloadRecordingDataAndSetNewSkillLevel()
{
    const float level = static_cast<float>(optionsSkillLevel());
    if (level == computerRacerSkillLevel_) return;
    // Stored before the load, so a file that fails is not tried again until the level changes once
    // more.
    computerRacerSkillLevel_ = level;
    // A failed reload keeps the records already loaded.
    if (!loadRecordingFile()) {
        failedToLoadVehicleData_ = true;
        return;
    }
    stretchForSkill();
}

void ComputerVehicleLayer::setComputerVehicleData(const VehicleCoords* data, std::uint32_t length,
                                                  bool controlledByParent)
{
    // Frees the loaded recording, so `data` must not point into this object's own records.
    ownedCoords_ = {};
    playVehicleCoords_ = data;
    // A null pointer counts as no records whatever the length says. The vehicle then stops but
    // stays visible in its last pose.
    playCoordCount_ = data ? length : 0;
    playVehicleCoordIndex_ = 0;
    isFramesControledByParent_ = controlledByParent;
    // Records to show make the vehicle visible, as a loaded recording does;
    // with none left it stops.
    if (playCoordCount_ > 0)
        setVehicleVisible(true);
    else if (isVehicleRunning_)
        setIsVehicleRunning(false);
}

// Takes any value; updateCharacterGraphics pulls an index past the end back to the last record.
void ComputerVehicleLayer::setVehicleDataIndex(std::uint32_t index) { playVehicleCoordIndex_ = index; }

void ComputerVehicleLayer::applyFirstRecord()
{
    if (!playVehicleCoords_ || playCoordCount_ == 0) return;
    const VehicleCoords& c = playVehicleCoords_[0];
    showRiderFrame(c.driverFrameIndex);
    if (vehicleSprite_) {
        vehicleSprite_->forceToPosition(c.pVehicleBody);
        vehicleSprite_->forceToRotation(c.vehicleBodyRotation);
    }
    if (vehicleFrontWheelSprite_) {
        vehicleFrontWheelSprite_->forceToPosition(c.pFrontWheel);
        vehicleFrontWheelSprite_->forceToRotation(c.frontWheelRotation);
    }
    if (vehicleRearWheelSprite_) {
        vehicleRearWheelSprite_->forceToPosition(c.pRearWheel);
        vehicleRearWheelSprite_->forceToRotation(c.rearWeelRotation);
    }
    // The easing starts from these points. Setting them to the record keeps the first running
    // frames from sliding the vehicle in from where it was built.
    lastPositionFrontWheel_ = c.pFrontWheel;
    lastPositionRearWheel_ = c.pRearWheel;
    if (vehicleDynamicFrontSuspensionSprite_) vehicleDynamicFrontSuspensionSprite_->setScaleY(c.frontSuspensionScale);
    if (vehicleDynamicRearSuspensionSprite_) vehicleDynamicRearSuspensionSprite_->forceToRotation(c.rearSuspensionAngle);
    lastPosition_ = c.pVehicleBody;
    moveShadowToBody();
}

// 250 hides the rider (its lean goes to the middle); an index past the
// pictures shows the last one; with no pictures nothing changes.
void ComputerVehicleLayer::showRiderFrame(std::uint32_t index)
{
    const std::uint32_t count = driverAnimation_ ? driverAnimation_->count() : 0;
    // Tested before the picture count, so the rider is hidden even with no pictures. An ordinary
    // index later does not show it again; that takes setVehicleVisible or setVehicleRiderVisible.
    if (index == vehiclecoords::kRiderGone) {
        if (vehicleRider_) vehicleRider_->setVisible(false);
        riderLeanFrameIndex_ = count / 2;
        return;
    }
    if (count == 0) return;
    // The count is above zero here, so subtracting one cannot wrap. With 21 pictures, index 30
    // shows picture 20.
    const std::uint32_t shown = std::min(index, count - 1);
    auto* frame = dynamic_cast<CCSpriteFrame*>(driverAnimation_->objectAtIndex(shown));
    if (vehicleRider_ && frame) vehicleRider_->setDisplayFrame(frame);
    riderLeanFrameIndex_ = shown;
}

void ComputerVehicleLayer::moveShadowToBody()
{
    shadow_.position = vehicleSprite_ ? vehicleSprite_->position() : lastPosition_;
    shadow_.zVertex = zVertex_;
    shadowChanged();
}

// ---- The frame --------------------------------------------------------------

void ComputerVehicleLayer::updateCharacterGraphics(float dt)
{
    // 1. A frame of no time (after a resume) keeps the last velocity.
    const CGPoint current = vehicleSprite_ ? vehicleSprite_->position() : lastPosition_;
    currentPoint_ = current;
    // Measures the move the sprite made since the last update: from x 100 to 105 in 0.02 s is 250
    // per second. The test also avoids dividing by zero.
    if (dt > 0)
        velocity_ = CGPointMake((current.x - previousPoint_.x) / dt, (current.y - previousPoint_.y) / dt);
    previousPoint_ = current;
    Character::updateCharacterGraphics(dt);
    // 2.
    if (!isVehicleRunning_ || !playVehicleCoords_ || playCoordCount_ == 0) return;
    // The index can lie past the end after setVehicleDataIndex, or after a reload that gave fewer
    // records.
    if (playVehicleCoordIndex_ >= playCoordCount_) playVehicleCoordIndex_ = playCoordCount_ - 1;
    const VehicleCoords& c = playVehicleCoords_[playVehicleCoordIndex_];
    // 3.
    showRiderFrame(c.driverFrameIndex);
    // 4.
    lastPosition_ = eased(c.pVehicleBody, lastPosition_);
    lastPositionFrontWheel_ = eased(c.pFrontWheel, lastPositionFrontWheel_);
    lastPositionRearWheel_ = eased(c.pRearWheel, lastPositionRearWheel_);
    if (vehicleSprite_) {
        vehicleSprite_->setPosition(lastPosition_);
        // Angles are taken straight from the record, while positions are eased. The same blend
        // between 359 and 1 degrees would give 251.6 and swing the body round.
        vehicleSprite_->setRotation(c.vehicleBodyRotation);
    }
    if (vehicleFrontWheelSprite_) {
        vehicleFrontWheelSprite_->setPosition(lastPositionFrontWheel_);
        vehicleFrontWheelSprite_->setRotation(c.frontWheelRotation);
    }
    if (vehicleRearWheelSprite_) {
        vehicleRearWheelSprite_->setPosition(lastPositionRearWheel_);
        vehicleRearWheelSprite_->setRotation(c.rearWeelRotation);
    }
    if (vehicleDynamicFrontSuspensionSprite_) vehicleDynamicFrontSuspensionSprite_->setScaleY(c.frontSuspensionScale);
    if (vehicleDynamicRearSuspensionSprite_) vehicleDynamicRearSuspensionSprite_->forceToRotation(c.rearSuspensionAngle);
    // 5.
    spray_.rate = c.particleEmitterRate;
    spray_.angle = c.particleEmitterAngle;
    // Follows the eased wheel, not the raw record, so the spray stays with the sprite: 10 behind
    // the hub and one wheel radius below it.
    spray_.position = CGPointMake(lastPositionRearWheel_.x - 10, lastPositionRearWheel_.y - wheelRadius_);
    sprayChanged();
    moveShadowToBody();
    // 6.
    if (isFramesControledByParent_) return;
    // 7. Catch up with the race clock; after the finish at most one record
    // a frame.
    const double t = hudRaceTime();
    // Steps until the record is at most 0.02 s behind the clock. At 1.00 s, with stamps 0.95, 0.97
    // and 0.99, it moves from the first to the third. The pose was set above, so the new record
    // shows next frame. The index stops at the last record, which holds the final pose.
    while (t - playVehicleCoords_[playVehicleCoordIndex_].timeStamp > 0.02 &&
           playVehicleCoordIndex_ < playCoordCount_ - 1) {
        ++playVehicleCoordIndex_;
        if (isPassedFinishLine_) break;
        const VehicleCoords& next = playVehicleCoords_[playVehicleCoordIndex_];
        if (next.pVehicleBody.x > finishLineX_) {
            // Set along with the report, so the finish goes to the HUD only once. The time given
            // is the record's stamp, not the clock, and includes a rival's stretch: 40 s recorded
            // is 43.2 s on level 1.
            isPassedFinishLine_ = true;
            hudReportFinish(next.timeStamp);
            break;
        }
    }
}

// ---- Running and visibility -------------------------------------------------

// A vehicle with no records to replay (its recording missing, refused or
// taken away) stays still: the race start does not set it running, and the
// mini-map, which shows running riders only, gives it no dot.
void ComputerVehicleLayer::setIsVehicleRunning(bool running)
{
    // Supplying records later does not start the vehicle, so this has to be called after them. The
    // spray follows the resulting flag, not the value asked for.
    isVehicleRunning_ = running && playVehicleCoords_ && playCoordCount_ > 0;
    spray_.running = isVehicleRunning_;
    sprayChanged();
}

void ComputerVehicleLayer::setVehicleVisible(bool visible)
{
    const bool shown = visible && !failedToLoadVehicleData_;
    // This includes a rider hidden by a record; if the current record still says it is gone, the
    // next running update hides it again.
    for (TolvaneSprite* s : {vehicleRider_.get(), vehicleSprite_.get(), vehicleFrontWheelSprite_.get(),
                             vehicleRearWheelSprite_.get(), vehicleDynamicFrontSuspensionSprite_.get(),
                             vehicleDynamicRearSuspensionSprite_.get()})
        if (s) s->setVisible(shown);
    shadow_.visible = shown;
    shadowChanged();
    // A hidden vehicle throws no spray either.
    spray_.visible = shown;
    sprayChanged();
}

void ComputerVehicleLayer::setVehicleRiderVisible(bool visible)
{
    if (vehicleRider_) vehicleRider_->setVisible(visible && !failedToLoadVehicleData_);
}

// ---- The track builder's picture ----------------------------------------------

void ComputerVehicleLayer::makeVehicleSingleStaticImage()
{
    setVehicleVisible(true);
    setVehicleRiderVisible(true);
    if (!vehicleSprite_) return;
    // Puts the anchor a fifth of the picture's height below its lower edge, so the body is placed
    // and turned about a point underneath it.
    vehicleSprite_->setAnchorPoint(CGPointMake(0.5f, -0.2f));
    struct Placed {
        TolvaneSprite* wheel;
        CGPoint at;
    };
    for (Placed p : {Placed{vehicleRearWheelSprite_, CGPointMake(-10, 20)}, Placed{vehicleFrontWheelSprite_, CGPointMake(310, 20)}}) {
        if (!p.wheel) continue;
        RefPtr<TolvaneSprite> keep = p.wheel;
        // A node can have only one parent, so the wheel leaves the batch before it joins the body;
        // `keep` holds it in between.
        if (p.wheel->parent()) p.wheel->parent()->removeChild(p.wheel, false);
        vehicleSprite_->addChild(p.wheel, -1);
        // As a child the wheel is also scaled by the body. Dividing cancels that: a wheel at 0.6
        // on a body at 0.5 gets 1.2 and still shows at 0.6. A second call would divide again, so
        // this method is meant to run once per build.
        if (vehicleScale_ != 0) p.wheel->setScale(p.wheel->scale() / vehicleScale_);
        p.wheel->forceToPosition(p.at);
    }
    for (TolvaneSprite* arm : {vehicleDynamicFrontSuspensionSprite_.get(), vehicleDynamicRearSuspensionSprite_.get()})
        if (arm) arm->setScale(1.0f);
}

void ComputerVehicleLayer::setVehiclePosition(CGPoint position, float rotation)
{
    if (!vehicleSprite_) return;
    // Moves the body alone, 100 to the left of the given x: 500 becomes 400. The wheels follow
    // only once makeVehicleSingleStaticImage has made them its children.
    vehicleSprite_->forceToPosition(CGPointMake(position.x - 100, position.y));
    vehicleSprite_->forceToRotation(rotation);
}
