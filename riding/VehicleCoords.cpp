/*
 * Turns poses into 60-byte little-endian records and back, and decides whether a run of records
 * could come from a ride. Every reading path decodes first and then goes through RideCheck: a
 * whole recording with a fresh check, a packet stream with one check that remembers the last
 * accepted record and the clock's direction. File reading tests the size before loading anything,
 * and a refusal leaves the caller with no records from the refused data.
 */
#include "VehicleCoords.h"

#include "EncryptedFileManager.h"
#include "Log.h"
#include "PhysicsAdapter.h"
#include "PlistArray.h"
#include "PlistDictionary.h"
#include "Support/GameAppDelegate.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vehiclecoords {

namespace {

// Shifting fixes the byte order whatever the machine's own: 250 is written as FA 00 00 00.
void putU32(std::uint8_t* out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t getU32(const std::uint8_t* in)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    return v;
}

void putF32(std::uint8_t* out, float f)
{
    // The bits are copied rather than converted, so every value, even one that is not a number,
    // reaches the record unchanged and can be judged after reading.
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    putU32(out, v);
}

float getF32(const std::uint8_t* in)
{
    const std::uint32_t v = getU32(in);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// The float fields in file order, with the one integer at offset 36.
template <class Coords, class F>
void eachFloat(Coords& c, F&& f)
{
    // Coords is deduced as const when encoding and as mutable when decoding, so one table of
    // offsets serves both directions and they cannot drift apart. Fourteen floats and the integer
    // at 36 fill the 60 bytes; a changed offset makes existing recordings unreadable.
    f(c.pVehicleBody.x, 0);
    f(c.pVehicleBody.y, 4);
    f(c.pFrontWheel.x, 8);
    f(c.pFrontWheel.y, 12);
    f(c.pRearWheel.x, 16);
    f(c.pRearWheel.y, 20);
    f(c.vehicleBodyRotation, 24);
    f(c.frontWheelRotation, 28);
    f(c.rearWeelRotation, 32);
    f(c.rearSuspensionAngle, 40);
    f(c.frontSuspensionScale, 44);
    f(c.timeStamp, 48);
    f(c.particleEmitterRate, 52);
    f(c.particleEmitterAngle, 56);
}
constexpr std::size_t kFrameIndexOffset = 36;

}  // namespace

void encode(const VehicleCoords& c, std::uint8_t* out)
{
    eachFloat(c, [out](float v, std::size_t at) { putF32(out + at, v); });
    putU32(out + kFrameIndexOffset, c.driverFrameIndex);
}

VehicleCoords decode(const std::uint8_t* in)
{
    VehicleCoords c;
    eachFloat(c, [in](float& v, std::size_t at) { v = getF32(in + at); });
    c.driverFrameIndex = getU32(in + kFrameIndexOffset);
    return c;
}

bool isFinite(const VehicleCoords& c)
{
    bool finite = true;
    eachFloat(c, [&finite](float v, std::size_t) { finite = finite && std::isfinite(v); });
    return finite;
}

// The bounds are written once, here: what the recorder holds a record to
// is what the reader takes.
void holdInRange(VehicleCoords& c)
{
    // The test for NaN comes first because clamp's comparisons are all false for it and would hand
    // it back as it is. Infinities end at the nearer bound.
    const auto hold = [](float& v, float low, float high) { v = std::isnan(v) ? 0 : std::clamp(v, low, high); };
    const float world = static_cast<float>(physics::kWorldLimit);
    for (CGPoint* p : {&c.pVehicleBody, &c.pFrontWheel, &c.pRearWheel}) {
        hold(p->x, -world, world);
        hold(p->y, -world, world);
    }
    for (float* a : {&c.vehicleBodyRotation, &c.frontWheelRotation, &c.rearWeelRotation, &c.rearSuspensionAngle,
                     &c.particleEmitterAngle})
        hold(*a, -kMaxRotationDegrees, kMaxRotationDegrees);
    hold(c.frontSuspensionScale, -kMaxSuspensionScale, kMaxSuspensionScale);
    hold(c.particleEmitterRate, -kMaxSprayRate, kMaxSprayRate);
    // Time has a lower bound of 0, unlike the fields above, whose bounds are symmetric. The rider
    // picture is not touched here.
    hold(c.timeStamp, 0, kMaxTimeStamp);
}

// In range: holding it changes nothing (a value past its bound, or no
// number, would be changed).
bool isInRange(const VehicleCoords& c)
{
    // A copy is held and both are compared as encoded bytes, which leaves no second list of bounds
    // to maintain. A time stamp of 90000 is held to 86400, so the bytes differ and the record is
    // out of range.
    VehicleCoords held = c;
    holdInRange(held);
    std::uint8_t given[kRecordSize], kept[kRecordSize];
    encode(c, given);
    encode(held, kept);
    return std::memcmp(given, kept, kRecordSize) == 0;
}

std::uint32_t configuredRiderPictures()
{
    // Every motorbike entry, read directly: an entry of a vehicle the
    // shipped configuration lacks is no missing key.
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    PlistDictionary* vehicles = app ? app->vehicleConfig() : nullptr;
    // Stays 0 without an application delegate or configuration; RideCheck then accepts only
    // picture 0 and kRiderGone. Lists of 12 and 15 names give 15, which allows indices 0 to 14.
    std::size_t most = 0;
    for (const std::string& key : vehicles ? vehicles->allKeys() : std::vector<std::string>{}) {
        PlistDictionary* entry = vehicles->dictionaryForKey(key);
        PlistDictionary* graphics = entry ? entry->dictionaryForKey("graphics") : nullptr;
        PlistDictionary* driver = graphics ? graphics->dictionaryForKey("dynamicDriver") : nullptr;
        for (const char* list : {"spriteFrameNames", "tintedSpriteFrameNames"})
            if (PlistArray* names = driver ? driver->arrayForKey(list) : nullptr) most = std::max(most, names->count());
    }
    return static_cast<std::uint32_t>(std::min<std::size_t>(most, UINT32_MAX));
}

std::string RideCheck::take(const VehicleCoords* records, std::size_t count)
{
    // A frame at 30 a second, with room for one slow one.
    constexpr double kFrameSlack = 1.0 / 15;
    // The loop works on copies of the members, so any early return leaves the check exactly as it
    // was before the call.
    bool hasBefore = hasLast_;
    VehicleCoords before = last_;
    int direction = direction_;
    for (std::size_t i = 0; i < count; ++i) {
        const VehicleCoords& c = records[i];
        // This and the negative time test would also fail isInRange below; they come first to give
        // a more exact reason.
        if (!isFinite(c)) return stringWithFormat("record %zu holds a value that is not a number", i);
        if (c.timeStamp < 0) return stringWithFormat("record %zu's time %g s is before the start", i, double(c.timeStamp));
        if (c.driverFrameIndex >= riderPictures_ && c.driverFrameIndex != 0 && c.driverFrameIndex != kRiderGone)
            return stringWithFormat("record %zu's rider picture %u is none the game has", i, c.driverFrameIndex);
        if (!isInRange(c)) return stringWithFormat("record %zu holds a value no ride makes", i);
        if (hasBefore) {
            const double step = double(c.timeStamp) - double(before.timeStamp);
            // The first step that is not zero fixes the direction, and a later step of the
            // opposite sign makes the product negative. Times 60, 60, 59.9 set -1; a following 60
            // is then refused. Equal times always pass.
            if (direction == 0 && step != 0) direction = step > 0 ? 1 : -1;
            if (step * direction < 0)
                return stringWithFormat("record %zu's time goes back from %g s to %g s%s", i, double(before.timeStamp),
                                        double(c.timeStamp), direction < 0 ? " on a clock counting down" : "");
            // The slack keeps the reach above zero when two records share a time. A step of 1/60 s
            // allows 1/60 + 1/15 = 1/12 s of travel at the speed limit. The absolute value serves
            // clocks that count down.
            const double reach = physics::kSpeedLimit * (std::fabs(step) + kFrameSlack);
            if (std::fabs(double(c.pVehicleBody.x) - before.pVehicleBody.x) > reach ||
                std::fabs(double(c.pVehicleBody.y) - before.pVehicleBody.y) > reach)
                return stringWithFormat("record %zu's chassis moves further than a bike can", i);
        }
        before = c;
        hasBefore = true;
    }
    // Reached only when every record passed, so the members always describe the last accepted one.
    // With a count of 0 they are written back unchanged.
    hasLast_ = hasBefore;
    last_ = before;
    direction_ = direction;
    return {};
}

std::string whyNotARide(const VehicleCoords* records, std::size_t count, std::uint32_t riderPictures)
{
    // A new check has no previous record, so the first one is tested for its own values but not
    // for time or movement.
    return RideCheck(riderPictures).take(records, count);
}

int timeDirection(const VehicleCoords* records, std::size_t count)
{
    // Each time is compared with the first record's, and the first difference decides: 5, 5, 4
    // gives -1. With fewer than two records the loop never runs and the answer is 0.
    for (std::size_t i = 1; i < count; ++i)
        if (records[i].timeStamp != records[0].timeStamp) return records[i].timeStamp > records[0].timeStamp ? 1 : -1;
    return 0;
}

std::vector<std::uint8_t> toBytes(const VehicleCoords* records, std::size_t count)
{
    std::vector<std::uint8_t> bytes(count * kRecordSize);
    for (std::size_t i = 0; i < count; ++i) encode(records[i], bytes.data() + i * kRecordSize);
    return bytes;
}

bool fromBytes(const std::uint8_t* data, std::size_t size, const std::string& name, std::vector<VehicleCoords>& out,
               std::uint32_t riderPictures, std::size_t maxRecords, std::string* why)
{
    out.clear();
    // Every refusal goes through here, so out is empty on each failure, even after records were
    // decoded into it.
    const auto refuse = [&](const std::string& reason) {
        if (why)
            *why = reason;
        else
            CCLog("recording %s refused: %s", name.c_str(), reason.c_str());
        out.clear();
        return false;
    };
    // Whole-number division drops a partial last record: 150 bytes give 2 records and 59 give
    // none. Null data counts as none too.
    const std::size_t count = data ? size / kRecordSize : 0;
    if (count == 0)
        return refuse(stringWithFormat("%zu byte%s, not one whole %zu-byte record", size, size == 1 ? "" : "s",
                                       kRecordSize));
    // Tested before the resize, so an oversized input costs no memory.
    if (count > maxRecords) return refuse(stringWithFormat("%zu records, at most %zu", count, maxRecords));
    out.resize(count);
    for (std::size_t i = 0; i < count; ++i) out[i] = decode(data + i * kRecordSize);
    if (std::string reason = whyNotARide(out.data(), count, riderPictures); !reason.empty()) return refuse(reason);
    return true;
}

bool fromBytesExactly(const std::uint8_t* data, std::size_t size, VehicleCoords* out, std::size_t count,
                      RideCheck& stream, std::string* why)
{
    if (!data || size != count * kRecordSize) {
        if (why) *why = stringWithFormat("%zu bytes, not %zu", size, count * kRecordSize);
        return false;
    }
    // Decoded into a separate buffer, because out must keep its old contents if any record is
    // refused.
    std::vector<VehicleCoords> records(count);
    for (std::size_t i = 0; i < count; ++i) records[i] = decode(data + i * kRecordSize);
    // Accepting the records moves the stream forward, so this has to stay the last test that can
    // fail.
    if (std::string reason = stream.take(records.data(), count); !reason.empty()) {
        if (why) *why = std::move(reason);
        return false;
    }
    std::copy(records.begin(), records.end(), out);
    return true;
}

std::optional<std::vector<VehicleCoords>> readRecordingFile(const std::string& name, bool setAside)
{
    // A documents folder's file is kept aside with the reason in its one
    // line; the bundle's is only refused.
    const auto refuse = [&name, setAside](const std::string& reason) {
        // With setAside false the file is never moved. The log line here is written only when no
        // move took place.
        if (!setAside || !EncryptedFileManager::moveDamagedFileAside(name, "recording refused: " + reason))
            CCLog("recording %s refused: %s", name.c_str(), reason.c_str());
        return std::nullopt;
    };
    const std::optional<std::uint64_t> size = EncryptedFileManager::sizeOfDataFile(name);
    if (!size) return std::nullopt;
    // The limit is 216000 x 60 = 12,960,000 bytes, compared before any of the file is read.
    if (*size > kMaxRecordingBytes)
        return refuse(stringWithFormat("%llu bytes, at most %zu records", static_cast<unsigned long long>(*size),
                                       kMaxRecords));
    // No more than was checked: a file that grew since is refused.
    const std::optional<std::vector<std::uint8_t>> bytes = EncryptedFileManager::readDataFromFile(name, *size);
    if (!bytes) return std::nullopt;
    std::vector<VehicleCoords> records;
    std::string why;
    // Passing why keeps fromBytes from logging, so the refusal is reported once, through refuse.
    if (!fromBytes(bytes->data(), bytes->size(), name, records, configuredRiderPictures(), kMaxRecords, &why))
        return refuse(why);
    return records;
}

bool writeRecordingFile(const std::string& name, const VehicleCoords* records, std::size_t count)
{
    // The same limit as in readRecordingFile goes to the file store, which keeps the written size
    // within what can be read back.
    return EncryptedFileManager::writeData(toBytes(records, count), name, kMaxRecordingBytes);
}

}  // namespace vehiclecoords
