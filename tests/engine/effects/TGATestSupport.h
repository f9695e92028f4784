#pragma once

// TGA files made in the tests: an 18-byte header and the bytes after it.

#include <cstdint>
#include <vector>

namespace tgatest {

struct Header {
    uint8_t idLength = 0;
    uint8_t colorMapType = 0;
    uint8_t imageType = 2;
    uint16_t colorMapLength = 0;
    uint8_t colorMapEntrySize = 0;
    int16_t width = 0;
    int16_t height = 0;
    uint8_t bitsPerPixel = 24;
    uint8_t descriptor = 0;
};

inline std::vector<uint8_t> makeTGA(const Header& h, const std::vector<uint8_t>& body)
{
    auto le16 = [](std::vector<uint8_t>& out, uint16_t v) {
        out.push_back(static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    std::vector<uint8_t> out = {h.idLength, h.colorMapType, h.imageType};
    le16(out, 0);
    le16(out, h.colorMapLength);
    out.push_back(h.colorMapEntrySize);
    le16(out, 0);
    le16(out, 0);
    le16(out, static_cast<uint16_t>(h.width));
    le16(out, static_cast<uint16_t>(h.height));
    out.push_back(h.bitsPerPixel);
    out.push_back(h.descriptor);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Uncompressed 24-bit pixels as a file stores them (blue, green, red), rows
// given top first; written bottom row first unless `topFirst`.
inline std::vector<uint8_t> rawBGR(const std::vector<std::vector<uint32_t>>& rowsTopFirst, bool topFirst)
{
    std::vector<uint8_t> out;
    const std::size_t n = rowsTopFirst.size();
    for (std::size_t k = 0; k < n; ++k) {
        const auto& row = rowsTopFirst[topFirst ? k : n - 1 - k];
        for (uint32_t rgb : row) {
            out.push_back(static_cast<uint8_t>(rgb & 0xFF));
            out.push_back(static_cast<uint8_t>((rgb >> 8) & 0xFF));
            out.push_back(static_cast<uint8_t>(rgb >> 16));
        }
    }
    return out;
}

}  // namespace tgatest
