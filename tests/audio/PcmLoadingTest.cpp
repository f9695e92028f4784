/*
 * Checks how sound files turn into PCM blocks. A table of cases drives one parameterized test:
 * each case writes a file into its own temporary directory, loads it through CDLoadPcmForUrl and
 * compares success, format, rate and byte count with the row. The tests after it compare decoded
 * sample values, between the two readers and against worked numbers for floating-point input. The
 * last one checks which relative names resolve to a path inside the bundle; it sets the bundle
 * path, which outlives the test, and clears it at the end.
 */
#include "AudioTestSupport.h"
#include "CDPcmLoading.h"
#include "CDUtilities.h"
#include "HostFiles.h"

#include <gtest/gtest.h>

namespace {

using namespace audiotest;

// Selects the writer for a case's file. Bytes writes data that is no sound at all, and None writes
// nothing, so that the load meets a path with no file behind it.
enum class Maker { Wav, Sndfile, Bytes, None };

// One row of the table. bits and claim are read only for Maker::Wav, sndFormat only for
// Maker::Sndfile, and format and size only when ok is true, so the other rows fill them with 0.
struct DecoderCase {
    const char* name;
    const char* fileName;
    Maker maker;
    int channels;
    int bits;          // WAV writer
    int sndFormat;     // libsndfile writer
    int rate;
    int frames;
    // The reader has to go by the data present, not by this number: a claim of 0x7FFFFF00 over 300
    // mono 16-bit frames must give 600 bytes, and over no frames a failed load.
    int64_t claim;     // WAV data size claimed by the header (-1: true size)
    bool ok;
    ALenum format;
    // Frames times channels times bytes per output sample. The converter always gives two bytes a
    // sample here, so 1000 stereo frames stored as 8-bit come out as 4000 bytes, and 1000 mono
    // frames stored as 24-bit as 2000.
    ALsizei size;      // expected bytes; -1: only check that it is positive
};

// Readable test names in CTest's list instead of the record's bytes.
void PrintTo(const DecoderCase& c, std::ostream* os)
{
    *os << c.name;
}

class DecoderTable : public ::testing::TestWithParam<DecoderCase> {};

TEST_P(DecoderTable, FileGivesFormatOrCleanFailure)
{
    const DecoderCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file(c.fileName);
    // A rate of 0 cannot shape a sine, so kRate stands in for making the samples; the header
    // written below still carries the 0 under test.
    const std::vector<double> samples = sine(c.frames, 441.0, c.rate > 0 ? c.rate : kRate);
    switch (c.maker) {
    case Maker::Wav: writeBytes(path, wavBytes(samples, c.channels, c.bits, c.rate, c.claim)); break;
    case Maker::Sndfile: ASSERT_TRUE(writeWithSndfile(path, c.sndFormat, samples, c.channels, c.rate)); break;
    case Maker::Bytes: writeBytes(path, std::vector<uint8_t>(4000, 0x5A)); break;
    case Maker::None: break;
    }

    std::optional<CDPcmBlock> pcm = CDLoadPcmForUrl(path);
    // Has to be an ASSERT: with a mismatch the lines below would dereference an empty optional.
    ASSERT_EQ(pcm.has_value(), c.ok) << c.name;
    if (!c.ok) return;
    EXPECT_EQ(pcm->format, c.format) << c.name;
    EXPECT_EQ(pcm->frequency, c.rate) << c.name;
    EXPECT_EQ(std::size_t(pcm->size), pcm->data.size()) << c.name;
    if (c.size >= 0)
        EXPECT_EQ(pcm->size, c.size) << c.name;
    else
        EXPECT_GT(pcm->size, 0) << c.name;
}

constexpr int kFlac = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
constexpr int kOgg = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
// The big-endian flag makes libsndfile write a RIFX header in place of RIFF, which the whole-file
// reader is expected to refuse.
constexpr int kRifx16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_BIG;
constexpr int kWavFloat = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

// clang-format off
const DecoderCase kDecoderCases[] = {
    // Whole-file reader (".wav" or no extension): samples as stored.
    {"8-bit mono wav",          "a.wav",   Maker::Wav, 1, 8,  0, 22050, 1000, -1, true,  AL_FORMAT_MONO8,    1000},
    {"8-bit stereo wav",        "a.wav",   Maker::Wav, 2, 8,  0, 22050, 1000, -1, true,  AL_FORMAT_STEREO8,  2000},
    {"16-bit mono wav",         "a.wav",   Maker::Wav, 1, 16, 0, 44100, 1000, -1, true,  AL_FORMAT_MONO16,   2000},
    {"16-bit stereo wav",       "a.wav",   Maker::Wav, 2, 16, 0, 44100, 1000, -1, true,  AL_FORMAT_STEREO16, 4000},
    {"capital WAV extension",   "a.WAV",   Maker::Wav, 1, 8,  0, 11025, 500,  -1, true,  AL_FORMAT_MONO8,    500},
    {"no extension",            "tone",    Maker::Wav, 2, 8,  0, 11025, 500,  -1, true,  AL_FORMAT_STEREO8,  1000},
    {"flac named .wav",         "a.wav",   Maker::Sndfile, 1, 0, kFlac, 44100, 4410, -1, true, AL_FORMAT_MONO16, 8820},
    {"flac with no extension",  "tone",    Maker::Sndfile, 2, 0, kFlac, 22050, 2205, -1, true, AL_FORMAT_STEREO16, 8820},
    {"24-bit wav refused",      "a.wav",   Maker::Wav, 1, 24, 0, 44100, 1000, -1, false, 0, 0},
    {"float wav refused",       "a.wav",   Maker::Sndfile, 1, 0, kWavFloat, 44100, 1000, -1, false, 0, 0},
    {"big-endian wav refused",  "a.wav",   Maker::Sndfile, 1, 0, kRifx16, 44100, 1000, -1, false, 0, 0},
    {"three channels refused",  "a.wav",   Maker::Wav, 3, 16, 0, 44100, 100,  -1, false, 0, 0},
    {"rate 0 refused",          "a.wav",   Maker::Wav, 1, 16, 0, 0,     100,  -1, false, 0, 0},
    {"huge claim, no data",     "a.wav",   Maker::Wav, 1, 16, 0, 44100, 0,    0x7FFFFF00, false, 0, 0},
    {"huge claim, 300 frames",  "a.wav",   Maker::Wav, 1, 16, 0, 44100, 300,  0x7FFFFF00, true, AL_FORMAT_MONO16, 600},
    // The converter (any other extension): content decides, 16-bit out.
    {"wav under .m4v",          "a.m4v",   Maker::Wav, 1, 16, 0, 44100, 1000, -1, true,  AL_FORMAT_MONO16,   2000},
    {"8-bit stereo under .caf", "a.caf",   Maker::Wav, 2, 8,  0, 22050, 1000, -1, true,  AL_FORMAT_STEREO16, 4000},
    {"24-bit wav under .caf",   "a.caf",   Maker::Wav, 1, 24, 0, 44100, 1000, -1, true,  AL_FORMAT_MONO16,   2000},
    {"flac under .m4v",         "a.m4v",   Maker::Sndfile, 1, 0, kFlac, 44100, 4410, -1, true, AL_FORMAT_MONO16, 8820},
    {"ogg under .m4v",          "a.m4v",   Maker::Sndfile, 2, 0, kOgg,  44100, 4410, -1, true, AL_FORMAT_STEREO16, -1},
    {"ogg under .caf",          "a.caf",   Maker::Sndfile, 1, 0, kOgg,  22050, 2205, -1, true, AL_FORMAT_MONO16, -1},
    {"three channels .caf",     "a.caf",   Maker::Wav, 3, 16, 0, 44100, 100,  -1, false, 0, 0},
    {"rate 0 under .m4v",       "a.m4v",   Maker::Wav, 1, 16, 0, 0,     100,  -1, false, 0, 0},
    {"huge claim .m4v no data", "a.m4v",   Maker::Wav, 2, 16, 0, 44100, 0,    0x7FFFFF00, false, 0, 0},
    {"huge claim .m4v 300",     "a.m4v",   Maker::Wav, 1, 16, 0, 44100, 300,  0x7FFFFF00, true, AL_FORMAT_MONO16, 600},
    {"not a sound .m4v",        "a.m4v",   Maker::Bytes, 0, 0, 0, 44100, 0,   -1, false, 0, 0},
    {"not a sound .wav",        "a.wav",   Maker::Bytes, 0, 0, 0, 44100, 0,   -1, false, 0, 0},
    {"missing .caf",            "none.caf", Maker::None, 0, 0, 0, 44100, 0,   -1, false, 0, 0},
    {"missing .wav",            "none.wav", Maker::None, 0, 0, 0, 44100, 0,   -1, false, 0, 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Inputs, DecoderTable, ::testing::ValuesIn(kDecoderCases),
                         [](const ::testing::TestParamInfo<DecoderCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // needs the names to be unique, so "8-bit mono wav" becomes
                             // "8_bit_mono_wav". Two case names that differ only in punctuation
                             // would collide.
                             std::string n = info.param.name;
                             // The cast inside the loop matters because isalnum is undefined for
                             // negative char values.
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST(PcmLoading, DecodedSamplesKeepTheirValues)
{
    // A 16-bit WAV read raw and through the converter gives the same samples.
    TempDir dir;
    // Both files get the same bytes; only the extension differs, and that alone sends them to
    // different readers.
    const std::vector<double> samples = sine(500, 1000.0);
    writeWav(dir.file("t.wav"), samples);
    writeWav(dir.file("t.m4v"), samples);
    std::optional<CDPcmBlock> raw = CDLoadPcmForUrl(dir.file("t.wav"));
    std::optional<CDPcmBlock> converted = CDLoadPcmForUrl(dir.file("t.m4v"));
    ASSERT_TRUE(raw && converted);
    EXPECT_EQ(raw->data, converted->data);

    // 8-bit data stays unsigned as OpenAL wants it: silence is 128.
    writeWav(dir.file("quiet.wav"), std::vector<double>(10, 0.0), 1, 8);
    std::optional<CDPcmBlock> quiet = CDLoadPcmForUrl(dir.file("quiet.wav"));
    ASSERT_TRUE(quiet);
    for (uint8_t b : quiet->data) EXPECT_EQ(b, 128);
}

// The expected numbers fit a scale of 32767 with rounding: 0.25 gives 8191.75 and is stored as
// 8192. Anything beyond full scale stops at 32767 or -32767, so -32768 does not occur, and NaN
// becomes 0.
TEST(PcmLoading, FloatSamplesAreScaledAndClipped)
{
    TempDir dir;
    const std::vector<double> stored = {0.5, -0.5, 0.25, 1.0, -1.0, 1.5, -2.0, std::nan("")};
    const std::vector<int16_t> expected = {16384, -16384, 8192, 32767, -32767, 32767, -32767, 0};
    // Both formats go under the same .caf name, the second replacing the first, so the WAV pass
    // also shows that content and not extension picks the decoder.
    for (int format : {SF_FORMAT_WAV | SF_FORMAT_FLOAT, SF_FORMAT_CAF | SF_FORMAT_DOUBLE}) {
        const std::string path = dir.file("f.caf");
        ASSERT_TRUE(writeWithSndfile(path, format, stored, 1));
        std::optional<CDPcmBlock> pcm = CDLoadPcmForUrl(path);
        ASSERT_TRUE(pcm) << format;
        // Guards the memcpy below, which copies as many bytes as were decoded into a vector sized
        // for the expected samples.
        ASSERT_EQ(pcm->data.size(), expected.size() * 2) << format;
        std::vector<int16_t> samples(expected.size());
        std::memcpy(samples.data(), pcm->data.data(), pcm->data.size());
        EXPECT_EQ(samples, expected) << format;
    }
}

TEST(PcmLoading, RelativeNamesAreLookedUpInTheBundle)
{
    TempDir bundle;
    std::filesystem::create_directories(bundle.file("sounds"));
    // A directory with a sound's name: a lookup that tested only for existence would wrongly
    // accept it.
    std::filesystem::create_directories(bundle.file("folder.caf"));
    writeWav(bundle.file("motor1.m4v"), sine(10, 441.0));
    writeWav(bundle.file("sounds/C5.caf"), sine(10, 441.0));
    host::setBundlePath(bundle.path());
    struct Case {
        std::string given;
        std::string expected;
    };
    const Case cases[] = {
        {"motor1.m4v", bundle.file("motor1.m4v")},
        {"sounds/C5.caf", bundle.file("sounds/C5.caf")},
        {"C5.caf", "C5.caf"},                    // not at the top of the bundle
        {"missing.m4v", "missing.m4v"},          // unknown: unchanged
        {"sounds/motor1.m4v", "sounds/motor1.m4v"},
        {"folder.caf", "folder.caf"},            // a folder is not a sound
        {"/abs/motor1.m4v", "/abs/motor1.m4v"},  // absolute: as it is
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CDUtilities::fullPathFromRelativePath(c.given), c.expected) << c.given;
    // The EXPECT in the loop does not leave the test on a mismatch, so this line is reached and
    // later tests do not inherit the temporary path.
    host::setBundlePath("");
}

}  // namespace
