#include "SoundFile.h"

#include "HostFiles.h"
#include "Log.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace host {

namespace {

struct SndFileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndFilePtr = std::unique_ptr<SNDFILE, SndFileCloser>;

// One line per file that does not load, so that a sound missing from the
// game can be traced to its file.
void logFailure(const std::string& path, const std::string& why)
{
    CCLog("Sound: cannot load %s: %s", path.c_str(), why.c_str());
}

std::string libraryReason(SNDFILE* file)
{
    std::string why = sf_strerror(file);
    while (!why.empty() && (why.back() == '.' || why.back() == '\n')) why.pop_back();
    return why;
}

// A sound file open in libsndfile through a descriptor of our own, opened
// as every file of the bundle is: only a regular file is opened at all, so a
// FIFO or a device at the name is refused at once instead of holding the
// game in open() for a writer that never comes. libsndfile never opens the
// path itself. The samples are read from the file as they are decoded, never
// held whole beside the decoded ones.
class OpenSoundFile {
public:
    OpenSoundFile() = default;
    OpenSoundFile(const OpenSoundFile&) = delete;
    OpenSoundFile& operator=(const OpenSoundFile&) = delete;
    ~OpenSoundFile()
    {
        file_.reset();
        if (fd_ >= 0) ::close(fd_);
    }

    // False, with why, when the file cannot be opened or libsndfile finds no
    // sound in it.
    bool open(const std::string& path, SF_INFO& info, std::string& why)
    {
        info = SF_INFO{};
        fd_ = openRegularFile(path);
        if (fd_ < 0) {
            why = errno == EINVAL ? "not a regular file" : std::strerror(errno);
            return false;
        }
        file_.reset(sf_open_fd(fd_, SFM_READ, &info, SF_FALSE));
        if (!file_) why = libraryReason(nullptr);
        return bool(file_);
    }
    SNDFILE* get() const { return file_.get(); }

private:
    int fd_ = -1;
    SndFilePtr file_;
};

// Opens the file with its format found from the content, not the name, and
// refuses shapes nothing here plays; every failure is logged.
bool openForReading(const std::string& path, OpenSoundFile& file, SF_INFO& info)
{
    std::string why;
    if (!file.open(path, info, why)) {
        logFailure(path, why);
        return false;
    }
    if (info.channels < 1 || info.channels > 2) {
        logFailure(path, stringWithFormat("%d channels (only mono and stereo play)", info.channels));
        return false;
    }
    if (info.samplerate <= 0) {
        logFailure(path, "no sample rate");
        return false;
    }
    return true;
}

bool isFloatData(const SF_INFO& info)
{
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

// Whether the file's data chunk is the samples themselves, so that a raw read
// returns PCM: uncompressed samples in a container that stores them as they
// are. Anything compressed (FLAC, Vorbis, ALAC, ADPCM ...) is not.
bool isStoredPcm(const SF_INFO& info)
{
    switch (info.format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_W64:
    case SF_FORMAT_RF64:
    case SF_FORMAT_AIFF:
    case SF_FORMAT_CAF: break;
    default: return false;
    }
    switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE: return true;
    default: return false;
    }
}

// Float samples run from -1 to 1; beyond that they are clipped, and a value
// that is not a number is taken as silence.
short floatToShort(float v)
{
    if (std::isnan(v)) return 0;
    if (v >= 1.0f) return 32767;
    if (v <= -1.0f) return -32767;
    return short(std::lrintf(v * 32767.0f));
}

// Reads up to `frames` frames of an opened file as 16-bit PCM into `out`
// through libsndfile's decoding read: the frames read, or a negative count on
// a failure. Integer data is read as shorts, which libsndfile scales; float
// data is read as floats into `floatBlock` and scaled here, because
// libsndfile would convert it to shorts unscaled (every sample rounding to
// -1, 0 or 1).
sf_count_t readPcm16(SNDFILE* file, bool floats, short* out, sf_count_t frames, int channels,
                     std::vector<float>& floatBlock)
{
    if (!floats) return sf_readf_short(file, out, frames);
    const std::size_t samples = std::size_t(frames) * std::size_t(channels);
    if (floatBlock.size() < samples) floatBlock.resize(samples);
    const sf_count_t got = sf_readf_float(file, floatBlock.data(), frames);
    for (std::size_t i = 0; got > 0 && i < std::size_t(got) * std::size_t(channels); ++i)
        out[i] = floatToShort(floatBlock[i]);
    return got;
}

constexpr sf_count_t kBlockFrames = 16384;

// Reads every frame of an opened file as 16-bit PCM.
bool decodeOpened(const std::string& path, SNDFILE* file, const SF_INFO& info, SoundFilePcm& out)
{
    const bool floats = isFloatData(info);
    // Read in blocks rather than trusting the frame count of the header.
    const std::size_t frameBytes = sizeof(short) * std::size_t(info.channels);
    std::vector<float> floatBlock;
    std::vector<uint8_t> pcm;
    for (;;) {
        const std::size_t used = pcm.size();
        pcm.resize(used + std::size_t(kBlockFrames) * frameBytes);
        auto* shorts = reinterpret_cast<short*>(pcm.data() + used);
        const sf_count_t got = readPcm16(file, floats, shorts, kBlockFrames, info.channels, floatBlock);
        if (got < 0) {
            logFailure(path, libraryReason(file));
            return false;
        }
        pcm.resize(used + std::size_t(got) * frameBytes);
        if (pcm.size() > kMaxSoundFilePcmBytes) {
            logFailure(path, stringWithFormat("decodes to more than %zu bytes", kMaxSoundFilePcmBytes));
            return false;
        }
        if (got < kBlockFrames) break;
    }
    if (sf_error(file) != SF_ERR_NO_ERROR) {
        logFailure(path, libraryReason(file));
        return false;
    }
    if (pcm.empty()) {
        logFailure(path, "no sound data");
        return false;
    }

    out.bytes = std::move(pcm);
    out.channels = info.channels;
    out.bitsPerSample = 16;
    out.sampleRate = info.samplerate;
    return true;
}

const char* storedSampleName(int subtype)
{
    switch (subtype) {
    case SF_FORMAT_PCM_S8: return "signed 8-bit";
    case SF_FORMAT_PCM_24: return "24-bit";
    case SF_FORMAT_PCM_32: return "32-bit";
    case SF_FORMAT_FLOAT: return "32-bit float";
    case SF_FORMAT_DOUBLE: return "64-bit float";
    default: return "unusual";
    }
}

}  // namespace

bool decodeSoundFileToPcm16(const std::string& path, SoundFilePcm& out)
{
    out = SoundFilePcm{};
    SF_INFO info;
    OpenSoundFile file;
    return openForReading(path, file, info) && decodeOpened(path, file.get(), info, out);
}

bool decodeSoundFileToPcm16In(const std::string& path, const std::function<uint8_t*(const SoundFileShape&)>& place)
{
    SF_INFO info{};
    OpenSoundFile file;
    std::string why;
    if (!file.open(path, info, why) || info.channels < 1 || info.channels > 2 || info.samplerate <= 0) return false;
    // The header's length is only a claim: it is used for the size of the
    // place, and the file must then decode to exactly that many frames.
    const std::size_t frameBytes = sizeof(short) * std::size_t(info.channels);
    if (info.frames <= 0 || std::uint64_t(info.frames) > kMaxSoundFilePcmBytes / frameBytes) return false;
    const SoundFileShape shape{info.channels, info.samplerate, std::size_t(info.frames) * frameBytes};
    uint8_t* const out = place(shape);
    if (!out) return false;

    const bool floats = isFloatData(info);
    std::vector<float> floatBlock;
    for (sf_count_t done = 0; done < info.frames;) {
        const sf_count_t want = std::min(kBlockFrames, info.frames - done);
        auto* shorts = reinterpret_cast<short*>(out + std::size_t(done) * frameBytes);
        if (readPcm16(file.get(), floats, shorts, want, info.channels, floatBlock) != want) return false;
        done += want;
    }
    // Nothing may follow the announced frames.
    short extra[2];
    return readPcm16(file.get(), floats, extra, 1, info.channels, floatBlock) == 0 &&
           sf_error(file.get()) == SF_ERR_NO_ERROR;
}

bool readSoundFilePcm(const std::string& path, SoundFilePcm& out)
{
    out = SoundFilePcm{};
    SF_INFO info;
    OpenSoundFile file;
    if (!openForReading(path, file, info)) return false;
    // A raw read of compressed data would be its encoded bytes, played as noise.
    if (!isStoredPcm(info)) return decodeOpened(path, file.get(), info, out);

    int bits = 0;
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    switch (subtype) {
    case SF_FORMAT_PCM_U8: bits = 8; break;
    case SF_FORMAT_PCM_16: bits = 16; break;
    default:
        logFailure(path, stringWithFormat("%s samples (read as stored, only 8-bit unsigned and 16-bit play)",
                                          storedSampleName(subtype)));
        return false;
    }
    // Samples that would need their bytes swapped are big-endian in the file.
    if (bits == 16 && sf_command(file.get(), SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0) == SF_TRUE) {
        logFailure(path, "big-endian samples (read as stored, only little-endian play)");
        return false;
    }

    const std::size_t frameBytes = std::size_t(bits / 8) * std::size_t(info.channels);
    constexpr std::size_t kBlockBytes = 65536 - 65536 % 4;  // whole frames for every accepted shape
    std::vector<uint8_t> pcm;
    for (;;) {
        const std::size_t used = pcm.size();
        pcm.resize(used + kBlockBytes);
        const sf_count_t got = sf_read_raw(file.get(), pcm.data() + used, sf_count_t(kBlockBytes));
        if (got < 0) {
            logFailure(path, libraryReason(file.get()));
            return false;
        }
        pcm.resize(used + std::size_t(got));
        if (pcm.size() > kMaxSoundFilePcmBytes) {
            logFailure(path, stringWithFormat("holds more than %zu bytes of samples", kMaxSoundFilePcmBytes));
            return false;
        }
        if (std::size_t(got) < kBlockBytes) break;
    }
    pcm.resize(pcm.size() - pcm.size() % frameBytes);  // a torn last frame is dropped
    if (pcm.empty()) {
        logFailure(path, "no sound data");
        return false;
    }

    out.bytes = std::move(pcm);
    out.channels = info.channels;
    out.bitsPerSample = bits;
    out.sampleRate = info.samplerate;
    return true;
}

}  // namespace host
