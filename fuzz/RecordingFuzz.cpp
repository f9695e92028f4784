// The reader of recordings and position packets: any bytes as a recording
// (whole records or a refusal, every accepted float a number) and as a
// two-record packet (exactly 120 bytes or nothing changes).
#include "Log.h"
#include "VehicleCoords.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setLogHook([](const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<VehicleCoords> records;
    const bool ok = vehiclecoords::fromBytes(data, size, "fuzz", records, 1000);
    if (ok != !records.empty() || records.size() > 1000 || (ok && records.size() != size / 60)) std::abort();
    for (const VehicleCoords& c : records)
        if (!vehiclecoords::isFinite(c)) std::abort();
    VehicleCoords pair[2];
    pair[0].timeStamp = 7;
    if (!vehiclecoords::fromBytesExactly(data, size, pair, 2) && pair[0].timeStamp != 7) std::abort();
    return 0;
}
