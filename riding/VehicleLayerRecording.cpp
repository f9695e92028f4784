// The motorbike's recording of its run (saved as the track's ghost or as a
// computer rival) and its pose stream to the other device of a two-player
// race.

#include "CCScheduler.h"
#include "ComputerVehicleLayer.h"
#include "EncryptedFileManager.h"
#include "GameConfiguration.h"
#include "GameHUD.h"
#include "Log.h"
#include "Support/GameAppDelegate.h"
#include "Support/TolvaneSprite.h"
#include "VehicleLayer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

std::string VehicleLayer::recordingFileName(const char* prefix, unsigned number) const
{
    return stringWithFormat("%s_%u_%u_%u", prefix, number, currentTerrain_, currentTrack_);
}

void VehicleLayer::initRecorder() { initVehicleGhostCoordRecorder(); }

// The capacity is configuration: an hour of frames at most. It is reserved
// up front, so that a frame never allocates, but not filled: the system
// gives the memory a page at a time as frames are recorded (a 30 s race
// takes some 100 KB of the default ten minutes' 2 MB).
void VehicleLayer::initVehicleGhostCoordRecorder()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    const unsigned configured =
        unsigned(cfgBounded(app ? app->levelGroundConfig() : nullptr, configrange::kMaxVehicleGhostCoords));
    maxVehicleGhostChords_ = static_cast<unsigned>(std::min<std::size_t>(configured, vehiclecoords::kMaxRecords));
    vehicleRecordGhostCoords_.clear();
    vehicleRecordGhostCoords_.reserve(maxVehicleGhostChords_);
    vehicleGhostCoordIndex_ = 0;
    isScheduledToStopRecording_ = false;
    initedRecordGhostCordBuffer_ = true;
}

void VehicleLayer::currentCoords(VehicleCoords& c) const
{
    c = VehicleCoords{};
    if (vehicleSprite_) {
        c.pVehicleBody = vehicleSprite_->position();
        c.vehicleBodyRotation = vehicleSprite_->rotation();
    }
    if (frontWheelSprite_) {
        c.pFrontWheel = frontWheelSprite_->position();
        c.frontWheelRotation = frontWheelSprite_->rotation();
    }
    if (rearWheelSprite_) {
        c.pRearWheel = rearWheelSprite_->position();
        c.rearWeelRotation = rearWheelSprite_->rotation();
    }
    if (dynamicFrontSuspensionSprite_) c.frontSuspensionScale = dynamicFrontSuspensionSprite_->scaleY();
    if (dynamicRearSuspensionSprite_) c.rearSuspensionAngle = dynamicRearSuspensionSprite_->rotation();
    // After the finish every frame carries the finish time.
    if (hud_)
        c.timeStamp = hud_->isShowingPlayNextLevel() ? trackTimeThisVehicle_ : static_cast<float>(hud_->levelTimeDuration());
    rearSprayRateAndAngle(c.particleEmitterRate, c.particleEmitterAngle);
    c.driverFrameIndex = static_cast<std::uint32_t>(std::max(dynamicDriverCurrentFrameIndex_, 0));
    // The ghost, the rival and the other player read it back.
    vehiclecoords::holdInRange(c);
}

// The frame that finished the run records the chassis and the wheels where
// the race judged them, past the line, not where their sprites show them:
// the sprites trail the bodies by a few frames, and a replay reports its
// finish at the first record past the line. So every recording saved after
// the finish holds it, however soon the recording is cut ("Save Ghost" in
// the finish menu's first frame stops it there and then) and whatever the
// frames after it would have held.
void VehicleLayer::finishingCoords(VehicleCoords& c) const
{
    auto pose = [](cpBody* body, CGPoint& position, float& rotation) {
        if (!body) return;
        const cpVect p = cpBodyGetPosition(body);
        position = CGPointMake(static_cast<float>(p.x), static_cast<float>(p.y));
        // As the sprites are turned toward it.
        rotation = static_cast<float>(-cpBodyGetAngle(body) * 57.29578);
    };
    pose(vehicleBody_, c.pVehicleBody, c.vehicleBodyRotation);
    pose(frontWheelBody_, c.pFrontWheel, c.frontWheelRotation);
    pose(rearWheelBody_, c.pRearWheel, c.rearWeelRotation);
    // Past the line in single precision too, as the replay compares it.
    if (vehicleBody_ && !(c.pVehicleBody.x > trackEndPoint_.x))
        c.pVehicleBody.x = std::nextafter(trackEndPoint_.x, std::numeric_limits<float>::infinity());
    vehiclecoords::holdInRange(c);
}

void VehicleLayer::recordVehicleFrame() { updateGhostRiderData(); }

void VehicleLayer::updateGhostRiderData()
{
    // The stop is scheduled in the frame of the finish, after its record.
    const bool finishing = isRecordVehicleGhost_ && !isScheduledToStopRecording_ && vehicleRaceState_ == kFinished;
    if (isRecordVehicleGhost_ && vehicleGhostCoordIndex_ < maxVehicleGhostChords_) {
        VehicleCoords& c = vehicleRecordGhostCoords_.emplace_back();
        currentCoords(c);
        if (finishing) finishingCoords(c);
        if (isVehicleExploded_) c.driverFrameIndex = vehiclecoords::kRiderGone;
        ++vehicleGhostCoordIndex_;
    }
    // Recording goes on for 10 s after the finish (race time, so a pause
    // holds it).
    if (!isScheduledToStopRecording_ && isRecordVehicleGhost_ && vehicleRaceState_ == kFinished) {
        isScheduledToStopRecording_ = true;
        GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
        CCScheduler::sharedScheduler()->scheduleSelector(CC_SELECTOR(&VehicleLayer::stopRecordingGhost), this, 10.0f,
                                                         app && app->isPaused());
    }
}

void VehicleLayer::stopRecordingGhost(float)
{
    CCScheduler::sharedScheduler()->unscheduleSelector(CC_SELECTOR(&VehicleLayer::stopRecordingGhost), this);
    isRecordVehicleGhost_ = false;
}

void VehicleLayer::stopRecording()
{
    if (isRecordVehicleGhost_) stopRecordingGhost();
}

bool VehicleLayer::saveVehicleCoordsToGhostRider()
{
    stopRecordingGhost();
    if (initedRecordGhostCordBuffer_ && alreadySavedTheGhostCoords_) return ghostCoordsWritten_;
    alreadySavedTheGhostCoords_ = true;
    // An empty recording would replace a good ghost with nothing.
    if (vehicleGhostCoordIndex_ == 0) return false;
    ghostCoordsWritten_ = vehiclecoords::writeRecordingFile(recordingFileName("ghost", 0),
                                                           vehicleRecordGhostCoords_.data(), vehicleGhostCoordIndex_);
    return ghostCoordsWritten_;
}

namespace {

// The documents file's modification time; nothing when it cannot be read.
std::optional<std::filesystem::file_time_type> modified(const std::string& name)
{
    const auto path = EncryptedFileManager::fullFilePathToDocumentsDirectoryFileWithBaseFileName(name);
    if (!path) return std::nullopt;
    std::error_code error;
    const auto time = std::filesystem::last_write_time(*path, error);
    if (error) return std::nullopt;
    return time;
}

}  // namespace

void VehicleLayer::saveVehicleCoordsToComputerRacer()
{
    if (sessionIsJoiningGame() || vehicleGhostCoordIndex_ == 0) return;
    const std::string second = recordingFileName("computer", 1), first = recordingFileName("computer", 0);
    std::string chosen;
    if (!EncryptedFileManager::doesFileExistInDocuments(second)) {
        chosen = second;
    } else if (!EncryptedFileManager::doesFileExistInDocuments(first)) {
        chosen = first;
    } else {
        // The older one; a tie replaces rival 0.
        const auto a = modified(second), b = modified(first);
        chosen = a && b && *a < *b ? second : first;
    }
    vehiclecoords::writeRecordingFile(chosen, vehicleRecordGhostCoords_.data(), vehicleGhostCoordIndex_);
}

// ---- The two-player position stream -------------------------------------------

void VehicleLayer::updatePlayer2Data()
{
    if (!isPlayer2Racing_) return;
    // 1. Nothing advances the index: the first record of the last packet shows.
    player2PlayDataIndex_ = std::min(player2PlayDataIndex_, 1u);
    if (player2ComputerVehicle_) player2ComputerVehicle_->setVehicleDataIndex(player2PlayDataIndex_);
    // 2, 3. A packet of the last two frames every second frame.
    currentCoords(player2DataToSend_[player2SendDataIndex_]);
    if (++player2SendDataIndex_ >= 2) {
        player2SendDataIndex_ = 0;
        sendCharacterDataToHost();
    }
}

std::vector<std::uint8_t> VehicleLayer::getCharacterDataToSendToRemotePeer()
{
    return vehiclecoords::toBytes(player2DataToSend_.data(), player2DataToSend_.size());
}

// The other player's packets are one ride, checked as they come: a packet
// that cannot follow the last one taken is dropped and the remote rider
// keeps showing that one. The first refusal is logged with its reason, then
// the 10th, the 100th and so on with the count, so a flood of them costs
// a handful of lines.
void VehicleLayer::recievedData(const std::uint8_t* data, std::size_t size, std::uint32_t packetType)
{
    if (packetType != 3) return;
    std::string why;
    if (!vehiclecoords::fromBytesExactly(data, size, player2DataToPlay_.data(), player2DataToPlay_.size(),
                                         player2Stream_, &why)) {
        ++refusedPackets_;
        if (refusedPackets_ == 1) {
            CCLog("vehicle: position packet from the other device refused: %s", why.c_str());
        } else if (refusedPackets_ == nextRefusedPacketsLine_) {
            CCLog("vehicle: %llu position packets from the other device refused so far; the last: %s",
                  static_cast<unsigned long long>(refusedPackets_), why.c_str());
            nextRefusedPacketsLine_ *= 10;
        }
        return;
    }
    player2PlayDataIndex_ = 0;
}
