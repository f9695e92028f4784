// The reader of recordings and position packets: any bytes as a recording
// (whole records or a refusal, every accepted float a number), as a
// two-record packet (exactly 120 bytes or nothing changes) and as a stream
// of packets checked as one ride (a refused packet changes nothing); and
// every record, held as the recorder holds what it writes, is one the
// reader takes.
#include "Log.h"
#include "VehicleCoords.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The shipped configuration's rider pictures.
constexpr std::uint32_t kRiderPictures = 21;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setLogHook([](const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<VehicleCoords> records;
    const bool ok = vehiclecoords::fromBytes(data, size, "fuzz", records, kRiderPictures, 1000);
    if (ok != !records.empty() || records.size() > 1000 || (ok && records.size() != size / 60)) std::abort();
    for (const VehicleCoords& c : records)
        if (!vehiclecoords::isFinite(c)) std::abort();
    VehicleCoords pair[2];
    pair[0].timeStamp = 7;
    vehiclecoords::RideCheck one(kRiderPictures);
    if (!vehiclecoords::fromBytesExactly(data, size, pair, 2, one) && pair[0].timeStamp != 7) std::abort();
    vehiclecoords::RideCheck stream(kRiderPictures);
    for (size_t at = 0; at + 120 <= size; at += 120) {
        VehicleCoords before[2] = {pair[0], pair[1]};
        if (!vehiclecoords::fromBytesExactly(data + at, 120, pair, 2, stream) &&
            std::memcmp(before, pair, sizeof pair) != 0)
            std::abort();
        for (const VehicleCoords& c : pair)
            if (!vehiclecoords::isFinite(c)) std::abort();
    }
    for (size_t at = 0; at + 60 <= size; at += 60) {
        VehicleCoords c = vehiclecoords::decode(data + at);
        vehiclecoords::holdInRange(c);
        if (!vehiclecoords::isInRange(c)) std::abort();
    }
    return 0;
}
