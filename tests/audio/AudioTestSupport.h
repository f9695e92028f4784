#pragma once

// Sounds made inside the tests and measurements of what the loopback device
// renders.

#include "CDSoundEngine.h"
#include "HostAudio.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace audiotest {

constexpr int kRate = 44100;

// A temporary folder removed at the end of the test.
class TempDir {
public:
    TempDir()
    {
        char tmpl[] = "/tmp/skarvel-audio-XXXXXX";
        if (::mkdtemp(tmpl)) path_ = tmpl;
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline void put16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void put32(std::vector<uint8_t>& b, uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Sine samples in -1..1: `frames` frames of `hz`, the same in every channel.
inline std::vector<double> sine(int frames, double hz, int rate = kRate, double amplitude = 0.5)
{
    std::vector<double> s(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) s[std::size_t(i)] = amplitude * std::sin(2.0 * M_PI * hz * i / rate);
    return s;
}

// A WAV file written byte by byte. `dataSizeClaim` replaces the data chunk's
// size (a header that lies); `bits` 8 (unsigned) or 16 or 24.
inline std::vector<uint8_t> wavBytes(const std::vector<double>& samples, int channels, int bits, int rate,
                                     int64_t dataSizeClaim = -1)
{
    std::vector<uint8_t> data;
    for (double v : samples) {
        for (int c = 0; c < channels; ++c) {
            if (bits == 8) {
                data.push_back(uint8_t(std::lround(128 + v * 127)));
            } else if (bits == 16) {
                put16(data, uint16_t(int16_t(std::lround(v * 32767))));
            } else {
                const int32_t x = int32_t(std::lround(v * 8388607));
                data.push_back(uint8_t(x));
                data.push_back(uint8_t(x >> 8));
                data.push_back(uint8_t(x >> 16));
            }
        }
    }
    const uint32_t claimed = dataSizeClaim >= 0 ? uint32_t(dataSizeClaim) : uint32_t(data.size());
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F'};
    put32(b, 36 + claimed);
    for (char c : std::string("WAVEfmt ")) b.push_back(uint8_t(c));
    put32(b, 16);
    put16(b, 1);  // PCM
    put16(b, uint32_t(channels));
    put32(b, uint32_t(rate));
    put32(b, uint32_t(rate * channels * bits / 8));
    put16(b, uint32_t(channels * bits / 8));
    put16(b, uint32_t(bits));
    for (char c : std::string("data")) b.push_back(uint8_t(c));
    put32(b, claimed);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

inline void putBE(std::vector<uint8_t>& b, uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}

// A mono CAF file at 44.1 kHz whose description names `formatId` (four
// characters, e.g. "ima4" or "aac "), with `dataBytes` bytes of packets: the
// header is real, the packets are filler.
inline std::vector<uint8_t> cafBytes(const char* formatId, uint32_t bytesPerPacket, uint32_t framesPerPacket,
                                     std::size_t dataBytes)
{
    std::vector<uint8_t> b = {'c', 'a', 'f', 'f'};
    putBE(b, 1, 2);  // version
    putBE(b, 0, 2);  // flags
    for (char c : std::string("desc")) b.push_back(uint8_t(c));
    putBE(b, 32, 8);
    uint64_t rateBits;
    const double rate = kRate;
    std::memcpy(&rateBits, &rate, sizeof rateBits);
    putBE(b, rateBits, 8);
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(formatId[i]));
    for (uint32_t field : {0u, bytesPerPacket, framesPerPacket, 1u, 0u}) putBE(b, field, 4);
    for (char c : std::string("data")) b.push_back(uint8_t(c));
    putBE(b, 4 + dataBytes, 8);
    putBE(b, 0, 4);  // edit count
    b.insert(b.end(), dataBytes, 0x11);
    return b;
}

// The start of an MPEG-4 audio file (file-type box, then an empty media box).
inline std::vector<uint8_t> mp4AudioBytes()
{
    std::vector<uint8_t> b;
    putBE(b, 24, 4);
    for (char c : std::string("ftypM4A ")) b.push_back(uint8_t(c));
    putBE(b, 0, 4);
    for (char c : std::string("M4A mp42")) b.push_back(uint8_t(c));
    putBE(b, 16, 4);
    for (char c : std::string("mdat")) b.push_back(uint8_t(c));
    putBE(b, 0, 8);
    return b;
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void writeWav(const std::string& path, const std::vector<double>& samples, int channels = 1, int bits = 16,
                     int rate = kRate)
{
    writeBytes(path, wavBytes(samples, channels, bits, rate));
}

// A file written by libsndfile itself (FLAC, Ogg Vorbis, big-endian WAV ...).
inline bool writeWithSndfile(const std::string& path, int format, const std::vector<double>& samples, int channels,
                             int rate = kRate)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    std::vector<double> interleaved;
    for (double v : samples)
        for (int c = 0; c < channels; ++c) interleaved.push_back(v);
    const sf_count_t n = sf_writef_double(f, interleaved.data(), sf_count_t(samples.size()));
    sf_close(f);
    return n == sf_count_t(samples.size());
}

// One rendered block of stereo float frames.
struct Block {
    std::vector<float> left, right;
    double rms(bool rightChannel = false) const
    {
        const std::vector<float>& v = rightChannel ? right : left;
        double sum = 0;
        for (float x : v) sum += double(x) * x;
        return v.empty() ? 0 : std::sqrt(sum / double(v.size()));
    }
    double peak() const
    {
        double p = 0;
        for (float x : left) p = std::max(p, double(std::fabs(x)));
        for (float x : right) p = std::max(p, double(std::fabs(x)));
        return p;
    }
    // Frequency from the sign changes of the left channel.
    double frequency(int rate = kRate) const
    {
        int crossings = 0;
        for (std::size_t i = 1; i < left.size(); ++i)
            if ((left[i - 1] < 0) != (left[i] < 0)) ++crossings;
        return crossings / 2.0 / (double(left.size()) / rate);
    }
};

inline Block render(host::AudioOutput* output, int frames)
{
    std::vector<float> interleaved(std::size_t(frames) * 2);
    Block b;
    if (!output || !output->render(interleaved.data(), frames)) return b;
    for (int i = 0; i < frames; ++i) {
        b.left.push_back(interleaved[std::size_t(2 * i)]);
        b.right.push_back(interleaved[std::size_t(2 * i + 1)]);
    }
    return b;
}

// A block after the first, so that gain ramps at the start are over.
inline Block steady(host::AudioOutput* output, int frames = 8820)
{
    render(output, 1024);
    return render(output, frames);
}

// A mono 16-bit tone of `frames` frames at `hz` loaded into the engine as the sound id.
inline bool loadTone(CDSoundEngine* engine, int soundId, double hz, int frames = kRate)
{
    std::vector<int16_t> pcm(static_cast<std::size_t>(frames));
    const std::vector<double> s = sine(frames, hz);
    for (int i = 0; i < frames; ++i) pcm[std::size_t(i)] = int16_t(std::lround(s[std::size_t(i)] * 32767));
    return engine->loadBufferFromData(soundId, pcm.data(), AL_FORMAT_MONO16, ALsizei(frames * 2), kRate);
}

// Whether a play call started the sound on a source.
inline bool played(ALuint result)
{
    return result != kCDSoundNotPlayed && result != kCDSoundNoSource;
}

// Values that the audio engine's rule refuses for a gain, volume or pitch
// (no finite number, or below 0) and for a pan (no finite number).
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kRefusedLevels[] = {kNaN, -0.5f, -kInfinity, kInfinity};
constexpr float kRefusedPans[] = {kNaN, kInfinity, -kInfinity};

}  // namespace audiotest
