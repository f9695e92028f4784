#include "SoundFile.h"

#include <sndfile.h>

#include <memory>

namespace host {

namespace {

struct SndFileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndFilePtr = std::unique_ptr<SNDFILE, SndFileCloser>;

SndFilePtr openForReading(const std::string& path, SF_INFO& info)
{
    info = SF_INFO{};  // format 0: let libsndfile find it from the content
    return SndFilePtr(sf_open(path.c_str(), SFM_READ, &info));
}

bool acceptableShape(const SF_INFO& info)
{
    return info.channels >= 1 && info.channels <= 2 && info.samplerate > 0;
}

}  // namespace

bool decodeSoundFileToPcm16(const std::string& path, SoundFilePcm& out)
{
    out = SoundFilePcm{};
    SF_INFO info;
    SndFilePtr file = openForReading(path, info);
    if (!file || !acceptableShape(info)) return false;

    // Read in blocks rather than trusting the frame count of the header.
    const std::size_t frameBytes = sizeof(short) * std::size_t(info.channels);
    constexpr sf_count_t kBlockFrames = 16384;
    std::vector<uint8_t> pcm;
    for (;;) {
        const std::size_t used = pcm.size();
        pcm.resize(used + std::size_t(kBlockFrames) * frameBytes);
        const sf_count_t got = sf_readf_short(file.get(), reinterpret_cast<short*>(pcm.data() + used), kBlockFrames);
        if (got < 0) return false;
        pcm.resize(used + std::size_t(got) * frameBytes);
        if (pcm.size() > kMaxSoundFilePcmBytes) return false;
        if (got < kBlockFrames) break;
    }
    if (sf_error(file.get()) != SF_ERR_NO_ERROR || pcm.empty()) return false;

    out.bytes = std::move(pcm);
    out.channels = info.channels;
    out.bitsPerSample = 16;
    out.sampleRate = info.samplerate;
    return true;
}

bool readSoundFilePcm(const std::string& path, SoundFilePcm& out)
{
    out = SoundFilePcm{};
    SF_INFO info;
    SndFilePtr file = openForReading(path, info);
    if (!file || !acceptableShape(info)) return false;

    int bits = 0;
    switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8: bits = 8; break;
    case SF_FORMAT_PCM_16: bits = 16; break;
    default: return false;  // signed 8-bit, 24/32-bit, float, compressed
    }
    // Samples that would need their bytes swapped are big-endian in the file.
    if (bits == 16 && sf_command(file.get(), SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0) == SF_TRUE) return false;

    const std::size_t frameBytes = std::size_t(bits / 8) * std::size_t(info.channels);
    constexpr std::size_t kBlockBytes = 65536 - 65536 % 4;  // whole frames for every accepted shape
    std::vector<uint8_t> pcm;
    for (;;) {
        const std::size_t used = pcm.size();
        pcm.resize(used + kBlockBytes);
        const sf_count_t got = sf_read_raw(file.get(), pcm.data() + used, sf_count_t(kBlockBytes));
        if (got < 0) return false;
        pcm.resize(used + std::size_t(got));
        if (pcm.size() > kMaxSoundFilePcmBytes) return false;
        if (std::size_t(got) < kBlockBytes) break;
    }
    pcm.resize(pcm.size() - pcm.size() % frameBytes);  // a torn last frame is dropped
    if (pcm.empty()) return false;

    out.bytes = std::move(pcm);
    out.channels = info.channels;
    out.bitsPerSample = bits;
    out.sampleRate = info.samplerate;
    return true;
}

}  // namespace host
