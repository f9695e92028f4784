// The other riders the player's motorbike brings into a race: two computer
// rivals and the ghost replaying recordings, and the other device's rider in
// a two-player race.

#include "BearRagDoll.h"
#include "ComputerVehicleLayer.h"
#include "LevelManagement/LevelContainer.h"
#include "LevelManagement/LevelDynamicObjects.h"
#include "LevelManagement/LevelVertices.h"
#include "Support/GameAppDelegate.h"
#include "Support/OptionsConfiguration.h"
#include "Support/TolvaneSprite.h"
#include "VehicleLayer.h"

namespace {

// These names are also keys: makeReplayedVehicle stores each vehicle in levelDynamicObjects_ under
// its name, and the methods that start, stop or hide a vehicle find it again by the same name.
constexpr const char* kRed = "Red Computer";
constexpr const char* kYellow = "Yellow Computer";
constexpr const char* kGhost = "Ghost";
constexpr const char* kPlayer2 = "player2";

// Gives null without a container or when the object found is not a ComputerVehicleLayer, so
// callers skip a rival that was not made.
ComputerVehicleLayer* replayed(LevelDynamicObjects* objects, const char* name)
{
    return objects ? dynamic_cast<ComputerVehicleLayer*>(objects->objectForKey(name)) : nullptr;
}

}  // namespace

bool VehicleLayer::makesRivalsAndGhost() const
{
    // False just for a joining device in an active two-player session on terrain 3; the host
    // there, and a single player on any terrain, get true.
    return !(currentTerrain_ == 3 && sessionIsMultiPlayerActive() && !sessionIsHost());
}

ComputerVehicleLayer* VehicleLayer::makeReplayedVehicle(const std::string& name, CGPoint at, float z, ccColor4B color)
{
    ComputerVehicleLayer* vehicle = made<ComputerVehicleLayer>([&](ComputerVehicleLayer* c) {
        return c->initVehicle(5, name, ccVertex3F{at.x, at.y, z}, color, color, riderScaleX_);
    });
    // Without a container the vehicle is still returned, but later lookups by name will not find
    // it.
    if (vehicle && levelDynamicObjects_) levelDynamicObjects_->setObject(vehicle, name);
    return vehicle;
}

namespace {

CGPoint levelStart(LevelContainer* level, CGPoint fallback)
{
    LevelVertices* store = level ? level->levelVertices() : nullptr;
    return store ? store->vehicleStartPoint() : fallback;
}

}  // namespace

void VehicleLayer::initComputerVehicles()
{
    // Both rivals start from the same point and differ in depth, tint and recording number. Their
    // running flag is set later, by startTheComputerVehiclesAndGhostRecorder.
    const CGPoint start = levelStart(levelContainer_, startPoint_);
    if (ComputerVehicleLayer* red = makeReplayedVehicle(kRed, start, zVertexRedComputer_, ccColor4B{255, 0, 0, 255}))
        red->playRecording("computer", 0);
    if (ComputerVehicleLayer* yellow =
            makeReplayedVehicle(kYellow, start, zVertexGreyComputer_, ccColor4B{255, 255, 0, 255}))
        yellow->playRecording("computer", 1);
}

void VehicleLayer::playVehicleGhost()
{
    const CGPoint start = levelStart(levelContainer_, startPoint_);
    if (ComputerVehicleLayer* ghost = makeReplayedVehicle(kGhost, start, zVertexPlayer1Ghost_, ccColor4B{10, 10, 10, 155}))
        ghost->playRecording("ghost", 0);
    // Has to follow the making of the ghost, since the update finds it by name.
    updateVehicleGhostVisibility();
}

// Rereads the option on each call, so it can run again after the setting changes: the ghost stays
// in place and is only shown or hidden. Missing options count as off.
void VehicleLayer::updateVehicleGhostVisibility()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    OptionsConfiguration* options = app ? app->optionsConfig() : nullptr;
    isGhostRiderRacing_ = options && options->isPlayGhostRider();
    if (ComputerVehicleLayer* ghost = replayed(levelDynamicObjects_, kGhost)) {
        ghost->setVehicleRiderVisible(isGhostRiderRacing_);
        ghost->setVehicleVisible(isGhostRiderRacing_);
    }
}

ccColor3B VehicleLayer::twoPlayerTint(bool host) { return host ? ccColor3B{0, 255, 0} : ccColor3B{224, 40, 143}; }

// The other device's rider, parked out of sight until its first packet; the
// host's rider is green on both devices, the joiner's magenta.
void VehicleLayer::playPlayer2()
{
    // The other player's packets are checked against this game's rider
    // pictures, from the race's first packet.
    player2Stream_ = vehiclecoords::RideCheck(vehiclecoords::configuredRiderPictures());
    refusedPackets_ = 0;
    nextRefusedPacketsLine_ = 10;
    sessionSetRaceDataReceiver(true);
    // Negated because this vehicle stands for the other device: on the host, twoPlayerTint gets
    // false and the rival is magenta (224, 40, 143).
    player2Tint_ = twoPlayerTint(!sessionIsHost());
    const ccColor4B tint{player2Tint_.r, player2Tint_.g, player2Tint_.b, 255};
    const CGPoint start = levelStart(levelContainer_, startPoint_);
    // 5000 left of the start and 5000 up: a start at (100, 200) parks it at (-4900, 5200).
    player2ComputerVehicle_ = makeReplayedVehicle(kPlayer2, CGPointMake(start.x - 5000, start.y + 5000), zVertexPlayer2_, tint);
    if (player2ComputerVehicle_) {
        // The vehicle gets a raw pointer into player2DataToPlay_; releaseRemotePlayer replaces it
        // with null.
        player2ComputerVehicle_->setComputerVehicleData(player2DataToPlay_.data(), 2, true);
        player2ComputerVehicle_->setIsVehicleRunning(true);
    }
    const float scale = props_.vehicleScale * riderScaleX_;
    BearRagDoll* doll = made<BearRagDoll>([&](BearRagDoll* d) {
        return d->initWithZVertex(zVertexPlayer2_ + 15, scale, ccColor3B{tint.r, tint.g, tint.b}, 2);
    });
    setPlayer2RagDoll(doll);
    if (doll) addChild(doll);
}

void VehicleLayer::releaseRemotePlayer()
{
    // The data is detached while the pointer is still at hand. The entry stored under the
    // vehicle's name in levelDynamicObjects_ is not touched here.
    if (player2ComputerVehicle_) player2ComputerVehicle_->setComputerVehicleData(nullptr, 0, true);
    player2ComputerVehicle_ = nullptr;
    sessionSetRaceDataReceiver(false);
}

void VehicleLayer::startTheComputerVehiclesAndGhostRecorder()
{
    // The ghost is recorded only if its buffer was set up beforehand. The other player's vehicle
    // is not in the list below because playPlayer2 sets it running itself.
    if (initedRecordGhostCordBuffer_) isRecordVehicleGhost_ = true;
    for (const char* name : {kGhost, kRed, kYellow})
        if (ComputerVehicleLayer* vehicle = replayed(levelDynamicObjects_, name)) vehicle->setIsVehicleRunning(true);
}

void VehicleLayer::stopComputerWheelParticleEmitters()
{
    // Clears the running flag of the two rivals; the ghost is left as it was.
    for (const char* name : {kRed, kYellow})
        if (ComputerVehicleLayer* vehicle = replayed(levelDynamicObjects_, name)) vehicle->setIsVehicleRunning(false);
}

void VehicleLayer::hideRemoteRider()
{
    // Hides the rider alone; the vehicle's own visibility is a separate switch and stays
    // unchanged.
    if (player2ComputerVehicle_) player2ComputerVehicle_->setVehicleRiderVisible(false);
}
