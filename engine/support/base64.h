#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ZipUtils.h"  // kCCMaxDecodedBytes

// Decoding of standard (RFC 4648) base64 text, as embedded in data files.
// Bytes outside the alphabet (line breaks, spaces) are skipped; "=" ends the
// text. Decoded output is capped at kCCMaxDecodedBytes.

// Decodes into `out` (replacing its contents) and returns the number of
// errors (0 or 1): an unfinished last group is an error and writes nothing.
int base64Decode(const uint8_t* in, std::size_t inLength, std::vector<uint8_t>& out);

// The decoded bytes in `out` and their count; 0 (and `out` empty) on error.
std::size_t base64DecodeAlloc(const uint8_t* in, std::size_t inLength, std::vector<uint8_t>& out);

// Standard base64 with "=" padding, broken into lines of 64 characters by
// CR LF (none after the last line).
std::string base64EncodeLines(const uint8_t* in, std::size_t inLength);
