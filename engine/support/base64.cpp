/*
 * Converts between bytes and base64 text. Decoding looks each byte up in a table built at compile
 * time, gathers four 6-bit values into a 24-bit group and writes three bytes per group. The
 * allocating variant puts a size limit and all-or-nothing results around the plain decoder, which
 * keeps the groups it completed before an error.
 */
#include "base64.h"

#include "Log.h"

#include <array>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of each byte in the alphabet; -1 for bytes outside it.
constexpr std::array<int8_t, 256> makeTable()
{
    std::array<int8_t, 256> table{};
    for (auto& v : table) v = -1;
    for (int i = 0; i < 64; ++i) table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
    return table;
}

constexpr std::array<int8_t, 256> kDecode = makeTable();

}  // namespace

int base64Decode(const uint8_t* in, std::size_t inLength, std::vector<uint8_t>& out)
{
    out.clear();
    if (!in) inLength = 0;
    out.reserve(inLength / 4 * 3 + 2);

    uint32_t bits = 0;
    int k = 0;
    bool padded = false;
    int errors = 0;

    for (std::size_t i = 0; i < inLength; ++i) {
        const uint8_t c = in[i];
        if (c == '=') {
            padded = true;
            break;
        }
        const int value = kDecode[c];
        if (value < 0) continue;
        // The group shifts left by 6 after each of its first three characters. "TWFu" has the
        // values 19, 22, 5 and 46, which add up to 0x4D616E, the bytes of "Man".
        bits += static_cast<uint32_t>(value);
        if (++k == 4) {
            out.push_back(static_cast<uint8_t>(bits >> 16));
            out.push_back(static_cast<uint8_t>(bits >> 8));
            out.push_back(static_cast<uint8_t>(bits));
            bits = 0;
            k = 0;
        } else {
            bits <<= 6;
        }
    }

    if (padded) {
        switch (k) {
        case 1:
            CCLog("base64Decode: encoding incomplete: at least 2 bits missing");
            errors++;
            break;
        case 2:
            // Two characters carry 12 bits, already shifted by 6 for a third, so the byte starts
            // at bit 10: "TQ==" holds 78848 here, and 78848 >> 10 is 77, "M".
            out.push_back(static_cast<uint8_t>(bits >> 10));
            break;
        case 3:
            out.push_back(static_cast<uint8_t>(bits >> 16));
            out.push_back(static_cast<uint8_t>(bits >> 8));
            break;
        default:
            break;
        }
    } else if (k != 0) {
        CCLog("base64 encoding incomplete: at least %d bits truncated", (4 - k) * 6);
        errors++;
    }
    return errors;
}

std::size_t base64DecodeAlloc(const uint8_t* in, std::size_t inLength, std::vector<uint8_t>& out)
{
    out.clear();
    // Sized in integers: every 4 characters give at most 3 bytes.
    const std::size_t bound = inLength / 4 * 3 + 2;
    // The bound counts skipped characters too, so text with many line breaks can be refused
    // although its decoded bytes would fit.
    if (bound > kCCMaxDecodedBytes + 2) {
        CCLog("Base64Utils: error decoding: %zu bytes of text is beyond the %zu-byte limit", inLength,
              kCCMaxDecodedBytes);
        return 0;
    }
    if (base64Decode(in, inLength, out) != 0 || out.size() > kCCMaxDecodedBytes) {
        CCLog("Base64Utils: error decoding");
        out.clear();
        return 0;
    }
    // Text without any data also returns 0, so the count alone does not tell it from an error.
    return out.size();
}

std::string base64EncodeLines(const uint8_t* in, std::size_t inLength)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((inLength + 2) / 3 * 4 + (inLength / 48) * 2);
    std::size_t column = 0;
    auto put = [&](char c) {
        // Breaking before the 65th character, not after the 64th, keeps a full last line free of a
        // trailing CR LF.
        if (column == 64) {
            out += "\r\n";
            column = 0;
        }
        out += c;
        ++column;
    };
    for (std::size_t i = 0; i < inLength; i += 3) {
        // Bytes past the end count as zero: a lone "M" makes the group 0x4D0000, written as
        // "TQ==".
        const uint32_t b0 = in[i], b1 = i + 1 < inLength ? in[i + 1] : 0, b2 = i + 2 < inLength ? in[i + 2] : 0;
        const uint32_t group = (b0 << 16) | (b1 << 8) | b2;
        put(alphabet[(group >> 18) & 63]);
        put(alphabet[(group >> 12) & 63]);
        put(i + 1 < inLength ? alphabet[(group >> 6) & 63] : '=');
        put(i + 2 < inLength ? alphabet[group & 63] : '=');
    }
    return out;
}
