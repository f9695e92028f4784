#pragma once

#include "CGGeometry.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The pose of one motorbike in one frame: what a recording file holds per
// frame and what the two-player position packet carries. Positions and
// rotations are the ones its sprites show, except in the record of the
// frame that finished a recorded run: there they are its bodies', past the
// line (the sprites trail them). Stored as 60 bytes, fifteen 4-byte fields
// in this order, floats in IEEE single precision, little-endian whatever
// the machine.
struct VehicleCoords {
    CGPoint pVehicleBody;       // chassis sprite position, world points
    CGPoint pFrontWheel;
    CGPoint pRearWheel;
    float vehicleBodyRotation = 0;  // sprite rotations, degrees clockwise
    float frontWheelRotation = 0;
    float rearWeelRotation = 0;
    std::uint32_t driverFrameIndex = 0;  // rider picture; kRiderGone: no rider
    float rearSuspensionAngle = 0;
    float frontSuspensionScale = 0;
    float timeStamp = 0;  // race time of the frame, seconds
    float particleEmitterRate = 0;
    float particleEmitterAngle = 0;
};

namespace vehiclecoords {

constexpr std::size_t kRecordSize = 60;
// One hour at 60 frames a second: a longer recording is refused.
constexpr std::size_t kMaxRecords = 216000;
// The largest recording file: what is read back and what may be written.
constexpr std::uint64_t kMaxRecordingBytes = std::uint64_t(kMaxRecords) * kRecordSize;
// The rider picture index of a frame after the bike exploded.
constexpr std::uint32_t kRiderGone = 250;

void encode(const VehicleCoords& c, std::uint8_t* out);
VehicleCoords decode(const std::uint8_t* in);
// Whether every float field is a number.
bool isFinite(const VehicleCoords& c);
// Whether every field is one a ride can make: the points inside the physics
// world, rotations and angles (degrees, growing with every wheel turn) below
// a day of spinning, a sprite scale and a spray rate of sane size, a race
// time from 0 to a day. (Which rider pictures are the game's is
// RideCheck's to say: it depends on the configuration.)
bool isInRange(const VehicleCoords& c);
inline constexpr float kMaxRotationDegrees = 1.0e9f;
inline constexpr float kMaxSuspensionScale = 100.0f;
inline constexpr float kMaxSprayRate = 1.0e6f;
inline constexpr float kMaxTimeStamp = 86400.0f;
// `c` held within what isInRange takes: each value past its bound at the
// bound, one that is no number at 0. A configuration may ask for a spray, a
// fork's length or a swing arm's angle past those bounds; every record a
// ride makes is held so, so that what the game writes it reads back.
void holdInRange(VehicleCoords& c);

// The rider pictures a record of this game's rides may name: as many as the
// longest list of rider pictures (plain or tinted) of a motorbike in the
// configuration. A ride records the index of the picture it shows in one of
// those lists, or kRiderGone.
std::uint32_t configuredRiderPictures();

// The one check of what a ride of this game makes, over a recording read
// whole or the other player's stream taken a packet at a time:
// - every record in range (isInRange), with a rider picture the game has:
//   below `riderPictures`, 0 (what a rider with no pictures records) or
//   kRiderGone;
// - time never going back in its clock's direction. A race clock counts up
//   from 0 or, configured so, down from its start, and the time stamps are
//   its readings; the direction is the one the records' time first takes,
//   not the configuration's, so a ride recorded on one clock stays a ride
//   when the clock is configured the other way (or the other player's is);
// - a chassis that moves from one record to the next no further on either
//   axis than the physics' speed limit allows over the time between them,
//   and a slow frame more (every frame after the finish carries the finish
//   time, and a packet may be lost).
class RideCheck {
public:
    explicit RideCheck(std::uint32_t riderPictures = 0) : riderPictures_(riderPictures) {}
    // Why `count` records, following those taken before, cannot be a ride's;
    // empty when they can, and then they are taken: the next ones are checked
    // from the last of them. A refusal leaves the check as it was.
    std::string take(const VehicleCoords* records, std::size_t count);

private:
    std::uint32_t riderPictures_;
    bool hasLast_ = false;
    VehicleCoords last_;
    int direction_ = 0;  // 1: the time taken counts up; -1: down; 0: not changed yet
};

// Why `count` records cannot be a ride's (RideCheck over them alone), or
// empty when they can.
std::string whyNotARide(const VehicleCoords* records, std::size_t count, std::uint32_t riderPictures);
// The direction the records' time takes: 1 up, -1 down, 0 never changing.
int timeDirection(const VehicleCoords* records, std::size_t count);
std::vector<std::uint8_t> toBytes(const VehicleCoords* records, std::size_t count);

// The one reader of every recording: size / 60 whole records (a partial last
// one ignored) into out, which is cleared first. False (out empty) when there
// is not one whole record, more than `maxRecords`, or records that cannot be
// a ride's with `riderPictures` (whyNotARide). Each refusal is logged with
// `name`, or, given `why`, said there and not logged.
bool fromBytes(const std::uint8_t* data, std::size_t size, const std::string& name, std::vector<VehicleCoords>& out,
               std::uint32_t riderPictures, std::size_t maxRecords = kMaxRecords, std::string* why = nullptr);
// The next packet of a stream into a fixed array of exactly `count`
// records: the size must be count x 60 and the records must go on the ride
// `stream` took so far (RideCheck::take). Nothing in `out` or `stream`
// changes unless every record is accepted; nothing is logged (the caller
// logs a refusal, with `why`).
bool fromBytesExactly(const std::uint8_t* data, std::size_t size, VehicleCoords* out, std::size_t count,
                      RideCheck& stream, std::string* why = nullptr);

// The recording file `name` (documents folder, else bundle) read through the
// file store, refused from its size alone when it is over
// kMaxRecordingBytes, or checked with the configuration's rider pictures.
// Nothing when it is missing or refused. A documents folder's recording that
// is refused (an empty one and one shorter than a record too) is moved aside
// as damaged, with one line, so the race runs without it and the file is
// kept to look at; a check of the folder (`setAside` false) only reads, and
// logs why.
std::optional<std::vector<VehicleCoords>> readRecordingFile(const std::string& name, bool setAside = true);
// `count` records saved as the documents folder's recording `name` through
// the file store; refused (one line, the old file kept) when they are more
// than readRecordingFile takes back. False when nothing was written.
bool writeRecordingFile(const std::string& name, const VehicleCoords* records, std::size_t count);

}  // namespace vehiclecoords
