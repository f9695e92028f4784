#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Sound files decoded with libsndfile. The format is found from the content,
// not the name, so WAV, FLAC or Ogg Vorbis data kept under the game's ".m4v"
// and ".caf" names reads as it is. Decoders trust nothing in the file: the
// PCM is collected from what is actually read (a header may claim any size),
// it is capped, and a sample rate of 0 or more than two channels is refused.
// A file is opened through openRegularFile (HostFiles.h), so only a regular
// file is ever opened: a FIFO or a device is refused at once.
// Every file that does not load gives one log line naming it and saying why.
namespace host {

struct SoundFilePcm {
    std::vector<uint8_t> bytes;  // interleaved samples
    int channels = 0;            // 1 or 2
    int bitsPerSample = 0;       // 8 (unsigned) or 16 (signed, native byte order)
    int sampleRate = 0;          // hertz, > 0
};

// The most PCM one file may decode to (about twelve minutes of 44.1 kHz stereo).
constexpr std::size_t kMaxSoundFilePcmBytes = std::size_t(128) << 20;

// Decodes any file libsndfile reads into 16-bit PCM (float samples scaled
// from -1..1 and clipped). False on any failure (unreadable, undecodable,
// more than two channels, rate 0, no frames, over the cap); `out` is then
// empty.
bool decodeSoundFileToPcm16(const std::string& path, SoundFilePcm& out);

// What a file's header says it decodes to as 16-bit PCM.
struct SoundFileShape {
    int channels = 0;       // 1 or 2
    int sampleRate = 0;     // hertz, > 0
    std::size_t bytes = 0;  // the announced frames, > 0 and within the cap
};

// Decodes the file as decodeSoundFileToPcm16 does (the same samples), but
// straight into memory the caller owns: for a reader that keeps the samples
// elsewhere (a sound library's own buffer) and would otherwise hold them
// twice while it copies them. `place` is told the shape the header announces
// and returns where those bytes go (nullptr: nowhere). True only when the
// file decoded to exactly that length; false, with nothing logged, when the
// header gives no usable length, the place is refused, or the file decoded
// to something else or not at all (what was written is then not a sound):
// the caller decodes the file as usual, which logs any failure.
bool decodeSoundFileToPcm16In(const std::string& path, const std::function<uint8_t*(const SoundFileShape&)>& place);

// Reads the sample data of an uncompressed PCM file (WAV, AIFF, CAF and the
// like) as stored, with no conversion: only 8-bit unsigned or 16-bit
// little-endian samples, one or two channels; other stored samples (24-bit,
// float, big-endian) are refused. A compressed file (FLAC, Ogg, ...) has no
// stored samples to read: it is decoded as decodeSoundFileToPcm16 does.
bool readSoundFilePcm(const std::string& path, SoundFilePcm& out);

}  // namespace host
