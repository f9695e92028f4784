#include "VehicleCoords.h"

#include "EncryptedFileManager.h"
#include "Log.h"
#include "PhysicsAdapter.h"

#include <cmath>
#include <cstring>

namespace vehiclecoords {

namespace {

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

bool isInRange(const VehicleCoords& c)
{
    if (!isFinite(c)) return false;
    for (const CGPoint& p : {c.pVehicleBody, c.pFrontWheel, c.pRearWheel})
        if (!physics::isInWorld(cpv(p.x, p.y))) return false;
    for (float a : {c.vehicleBodyRotation, c.frontWheelRotation, c.rearWeelRotation, c.rearSuspensionAngle,
                    c.particleEmitterAngle})
        if (std::fabs(a) > kMaxRotationDegrees) return false;
    return std::fabs(c.frontSuspensionScale) <= kMaxSuspensionScale && std::fabs(c.particleEmitterRate) <= kMaxSprayRate &&
           std::fabs(c.timeStamp) <= kMaxTimeStamp;
}

std::vector<std::uint8_t> toBytes(const VehicleCoords* records, std::size_t count)
{
    std::vector<std::uint8_t> bytes(count * kRecordSize);
    for (std::size_t i = 0; i < count; ++i) encode(records[i], bytes.data() + i * kRecordSize);
    return bytes;
}

bool fromBytes(const std::uint8_t* data, std::size_t size, const std::string& name, std::vector<VehicleCoords>& out,
               std::size_t maxRecords)
{
    out.clear();
    const std::size_t count = data ? size / kRecordSize : 0;
    if (count == 0) return false;
    if (count > maxRecords) {
        CCLog("recording %s refused: %zu records, at most %zu", name.c_str(), count, maxRecords);
        return false;
    }
    out.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = decode(data + i * kRecordSize);
        if (!isFinite(out[i])) {
            CCLog("recording %s refused: record %zu holds a value that is not a number", name.c_str(), i);
            out.clear();
            return false;
        }
    }
    return true;
}

bool fromBytesExactly(const std::uint8_t* data, std::size_t size, VehicleCoords* out, std::size_t count)
{
    if (!data || size != count * kRecordSize) return false;
    for (std::size_t i = 0; i < count; ++i)
        if (!isInRange(decode(data + i * kRecordSize))) return false;
    for (std::size_t i = 0; i < count; ++i) out[i] = decode(data + i * kRecordSize);
    return true;
}

std::optional<std::vector<VehicleCoords>> readRecordingFile(const std::string& name)
{
    const std::optional<std::uint64_t> size = EncryptedFileManager::sizeOfDataFile(name);
    if (!size) return std::nullopt;
    if (*size > kMaxRecordingBytes) {
        CCLog("recording %s refused: %llu bytes, at most %zu records", name.c_str(),
              static_cast<unsigned long long>(*size), kMaxRecords);
        return std::nullopt;
    }
    // No more than was checked: a file that grew since is refused.
    const std::optional<std::vector<std::uint8_t>> bytes = EncryptedFileManager::readDataFromFile(name, *size);
    if (!bytes) return std::nullopt;
    std::vector<VehicleCoords> records;
    if (!fromBytes(bytes->data(), bytes->size(), name, records)) return std::nullopt;
    return records;
}

bool writeRecordingFile(const std::string& name, const VehicleCoords* records, std::size_t count)
{
    return EncryptedFileManager::writeData(toBytes(records, count), name, kMaxRecordingBytes);
}

}  // namespace vehiclecoords
