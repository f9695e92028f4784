#pragma once

#include <cstdint>

// The smallest power of two >= x, in unsigned 32-bit arithmetic: 0 gives 0,
// and any value above 2^31 gives 0.
inline uint32_t ccNextPowerOfTwo(uint32_t x)
{
    x = x - 1;
    x = x | (x >> 1);
    x = x | (x >> 2);
    x = x | (x >> 4);
    x = x | (x >> 8);
    x = x | (x >> 16);
    return x + 1;
}
