#pragma once

#include <AL/al.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A block of PCM ready for an OpenAL buffer.
struct CDPcmBlock {
    std::vector<uint8_t> data;
    ALenum format = 0;      // AL_FORMAT_MONO8 .. AL_FORMAT_STEREO16
    ALsizei size = 0;       // bytes
    ALsizei frequency = 0;  // hertz
};

// The file's samples as stored: 8-bit unsigned or 16-bit little-endian
// linear PCM, one or two channels; nothing on any other file.
std::optional<CDPcmBlock> CDReadWholePcmFile(const std::string& path);
// Any readable file converted to 16-bit PCM, one or two channels.
std::optional<CDPcmBlock> CDConvertFileToPcm16(const std::string& path);
// The whole-file reader for names with no extension or ".wav" (any case),
// the converter for every other extension (the game's ".m4v" and ".caf").
std::optional<CDPcmBlock> CDLoadPcmForUrl(const std::string& path);
// Whether CDLoadPcmForUrl converts the file (rather than reading it as stored).
bool CDLoadsPcmByConverting(const std::string& path);
// Where a file's 16-bit PCM is to go, given its format, its size in bytes (as
// the file announces it) and its rate; nullptr: nowhere.
using CDPcmPlace = std::function<uint8_t*(ALenum format, ALsizei size, ALsizei frequency)>;
// The PCM CDConvertFileToPcm16 gives, decoded straight into the place: true
// only when the file decoded to exactly the announced size. False with
// nothing logged otherwise; the file is then loaded as usual.
bool CDConvertFileToPcm16In(const std::string& path, const CDPcmPlace& place);
// The rate the next device opens at.
void CDSetMixerRate(double hertz);
