#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Limit on what decoding and inflating of outside data may produce: a bad or
// hostile file fails instead of exhausting memory.
inline constexpr std::size_t kCCMaxDecodedBytes = 64u * 1024u * 1024u;

// Inflates zlib or gzip data held in memory (the header is recognised).
// Returns the inflated length with the bytes in `out`; 0 (and `out` empty)
// for corrupt or truncated data or output beyond kCCMaxDecodedBytes. The
// output buffer starts at 256 KiB and doubles as needed.
std::size_t ccInflateData(const uint8_t* in, std::size_t inLength, std::vector<uint8_t>& out);
