/*
 * Exercises CDSoundEngine by playing generated tones and measuring what comes out. The fixture
 * starts an engine on the loopback device, where a test pulls blocks of audio itself with render()
 * or steady(), so playback advances only when a test asks for it; sources started without
 * rendering in between therefore stay in the playing state. Tests combine measured level and
 * frequency with the engine's own records and with direct OpenAL queries. The device choice, the
 * current context, the notification center and the release pool are shared beyond a single engine,
 * so tests set them before init and put them back afterwards. The tests at the end build their own
 * engines on other devices.
 */
#include "AllocatedBytes.h"
#include "AudioTestSupport.h"
#include "CDSoundEngine.h"
#include "HostAudio.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "RefPtr.h"
#include "ReleasePool.h"
#include "SoundFile.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <set>

namespace {

using namespace audiotest;

// A sound engine on the loopback device, with a 441 Hz mono tone of one
// second loaded as sound id 0.
class SoundEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Observers and pending notices left by an earlier test must not reach this one.
        host::NotificationCenter::shared().reset();
        // Has to come before init, which opens the selected device.
        host::selectLoopbackAudioDevice(kRate);
        engine_ = new CDSoundEngine;
        // The new object starts with one reference and engine_ takes another. Dropping the first
        // leaves engine_ as sole owner, so that setting it to nullptr destroys the engine at once;
        // one test below depends on that.
        engine_->release();
        engine_->init();
        ASSERT_TRUE(engine_->functioning());
        ASSERT_EQ(engine_->sourceTotal(), kCDSourceLimit);
        ASSERT_TRUE(loadTone(0, 441.0, kRate));
    }
    // The engine goes first, while its loopback device is still the selected one. The notification
    // center is reset because a test's observer may capture that test's locals by reference, and
    // the pool is drained last to let go of autoreleased objects.
    void TearDown() override
    {
        engine_ = nullptr;
        host::selectDefaultAudioDevice();
        host::NotificationCenter::shared().reset();
        ReleasePool::drain();
    }

    bool loadTone(int soundId, double hz, int frames) { return audiotest::loadTone(engine_, soundId, hz, frames); }
    Block render(int frames) { return audiotest::render(engine_->openALContext(), frames); }
    Block steady(int frames = 8820) { return audiotest::steady(engine_->openALContext(), frames); }
    // Turns the source name that playSound returns into the engine's index. An unknown name gives
    // -1, which would satisfy checks such as "not index 5" or "below 4", so those tests assert
    // played() first.
    int indexOf(ALuint sourceName) const
    {
        for (int i = 0; i < engine_->sourceTotal(); ++i)
            if (engine_->sourceInfo(i)->sourceId == sourceName) return i;
        return -1;
    }
    ALint state(ALuint source) const
    {
        // Stays 0 if the query fails, and 0 is none of the OpenAL source states, so a failed query
        // cannot pass for playing or stopped.
        ALint s = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &s);
        return s;
    }

    RefPtr<CDSoundEngine> engine_;
};

// Levels and pitches are compared as ratios to the first, full-gain block, so the test does not
// depend on the absolute level of the device.
TEST_F(SoundEngineTest, GainScalesTheLevelAndPitchScalesTheFrequency)
{
    ALuint s = engine_->playSound(0, 0, 1.0f, 0.0f, 1.0f, false);
    ASSERT_TRUE(played(s));
    const Block full = steady();
    engine_->stopSound(s);
    // Also keeps the ratios below from dividing by nearly nothing.
    ASSERT_GT(full.rms(), 0.05);
    EXPECT_NEAR(full.frequency(), 441.0, 10.0);

    s = engine_->playSound(0, 0, 1.0f, 0.0f, 0.5f, false);
    ASSERT_TRUE(played(s));
    const Block half = steady();
    engine_->stopSound(s);
    EXPECT_NEAR(half.rms() / full.rms(), 0.5, 0.02);

    s = engine_->playSound(0, 0, 2.0f, 0.0f, 1.0f, false);
    ASSERT_TRUE(played(s));
    // At pitch 2 the one-second tone lasts only half a second, so the window is half the default
    // length.
    const Block octave = steady(4410);
    EXPECT_NEAR(octave.frequency() / full.frequency(), 2.0, 0.05);
}

TEST_F(SoundEngineTest, PanToOneSideSilencesTheOther)
{
    struct Case {
        float pan;
        bool silentLeft;
    };
    for (const Case c : {Case{1.0f, true}, Case{-1.0f, false}}) {
        const ALuint s = engine_->playSound(0, 0, 1.0f, c.pan, 1.0f, false);
        ASSERT_TRUE(played(s));
        const Block b = steady();
        engine_->stopSound(s);
        // The argument of rms picks the channel, true being the right one: for pan 1 the left side
        // must be silent, so the right is the one heard.
        const double heard = c.silentLeft ? b.rms(true) : b.rms(false);
        const double other = c.silentLeft ? b.rms(false) : b.rms(true);
        EXPECT_GT(heard, 0.05) << "pan " << c.pan;
        // One percent of the heard side, about 40 dB below it.
        EXPECT_LT(other, heard * 0.01) << "pan " << c.pan;
    }
}

TEST_F(SoundEngineTest, StopGivesSilenceInTheNextBlock)
{
    // Looped, so that the silence measured later can come only from the stop and not from the tone
    // running out.
    const ALuint s = engine_->playSound(0, 0, 1.0f, 0.0f, 1.0f, true);
    ASSERT_TRUE(played(s));
    ASSERT_GT(steady(2048).rms(), 0.05);
    engine_->stopSound(s);
    EXPECT_EQ(render(2048).peak(), 0.0);
}

// Both halves render half a second from a buffer of a tenth of a second. The loop must have
// wrapped about five times and still sound; the one-shot must be silent and have reached
// AL_STOPPED without a stop call.
TEST_F(SoundEngineTest, LoopPlaysPastItsBufferAndOneShotEnds)
{
    ASSERT_TRUE(loadTone(1, 441.0, kRate / 10));  // 0.1 s
    const ALuint loop = engine_->playSound(1, 0, 1.0f, 0.0f, 1.0f, true);
    ASSERT_TRUE(played(loop));
    render(kRate / 2);  // five times the buffer
    EXPECT_GT(render(2048).rms(), 0.05);
    EXPECT_EQ(state(loop), AL_PLAYING);
    engine_->stopSound(loop);

    const ALuint once = engine_->playSound(1, 0, 1.0f, 0.0f, 1.0f, false);
    ASSERT_TRUE(played(once));
    render(kRate / 2);
    EXPECT_EQ(render(2048).peak(), 0.0);
    EXPECT_EQ(state(once), AL_STOPPED);
}

TEST_F(SoundEngineTest, MuteSilencesAndUnmuteRestoresTheMasterGain)
{
    engine_->setMasterGain(0.4f);
    const ALuint s = engine_->playSound(0, 0, 1.0f, 0.0f, 1.0f, true);
    ASSERT_TRUE(played(s));
    const double before = steady().rms();
    ASSERT_GT(before, 0.02);

    engine_->setMute(true);
    EXPECT_EQ(steady().peak(), 0.0);
    // Muting changes the listener's gain but not the master gain the engine reports.
    EXPECT_FLOAT_EQ(engine_->masterGain(), 0.4f);
    engine_->setMasterGain(0.6f);  // while muted: kept aside, still silent
    EXPECT_EQ(steady().peak(), 0.0);
    // Starts at a value the check refuses, so a query that writes nothing cannot look like a muted
    // listener.
    ALfloat listener = -1;
    alGetListenerf(AL_GAIN, &listener);
    EXPECT_EQ(listener, 0.0f);

    engine_->setMute(false);
    EXPECT_FLOAT_EQ(engine_->masterGain(), 0.6f);
    // The gain set while muted takes effect now: 0.6 over 0.4 makes the tone 1.5 times as loud as
    // before.
    EXPECT_NEAR(steady().rms() / before, 0.6 / 0.4, 0.03);

    // The second round changes the gain while unmuted and then mutes and unmutes with no change
    // between, which must bring back the same 0.4.
    engine_->setMasterGain(0.4f);
    engine_->setMute(true);
    engine_->setMute(false);
    EXPECT_NEAR(steady().rms() / before, 1.0, 0.02);
}

// Every value the rule refuses, each alone beside good ones.
std::vector<std::array<float, 3>> refusedPitchPanGain()
{
    std::vector<std::array<float, 3>> cases;
    // Pitch and gain share one list of refused levels, so each level gives two rows, one in each
    // position; pan has its own list. Keeping the other two values good shows that every check
    // works alone.
    for (float level : kRefusedLevels) {
        cases.push_back({level, 0.0f, 1.0f});
        cases.push_back({1.0f, 0.0f, level});
    }
    for (float pan : kRefusedPans) cases.push_back({1.0f, pan, 1.0f});
    return cases;
}

TEST_F(SoundEngineTest, PlayAndUpdateRefuseValuesOutsideTheRuleAndTouchNoSource)
{
    // Every source has played the tone at full gain: a play that kept the
    // last play's values would be heard.
    for (int i = 0; i < kCDSourceLimit; ++i) ASSERT_TRUE(played(engine_->playSound(0, 0, 1.0f, 0.0f, 1.0f, false)));
    engine_->stopAllSounds();
    // The group's round-robin position. A refused play must leave it alone, which shows that no
    // source was taken from the rotation.
    const int cursor = engine_->sourceGroup(0)->startIndex;

    for (const auto& [pitch, pan, gain] : refusedPitchPanGain()) {
        SCOPED_TRACE(testing::Message() << "pitch " << pitch << " pan " << pan << " gain " << gain);
        // Asks for a loop, so that a sound started by mistake would still be audible when the
        // block is measured below.
        EXPECT_EQ(engine_->playSound(0, 0, pitch, pan, gain, true), kCDSoundNotPlayed);
        EXPECT_EQ(engine_->lastErrorCode(), AL_INVALID_VALUE);
        EXPECT_EQ(engine_->updateSound(0, 0, pitch, pan, gain), kCDSoundNotPlayed);
        EXPECT_EQ(engine_->lastErrorCode(), AL_INVALID_VALUE);
        EXPECT_EQ(engine_->sourceGroup(0)->startIndex, cursor);
        // The error codes alone would not show a source started with the values of its previous
        // play; the silence does.
        EXPECT_EQ(steady(2048).peak(), 0.0);
    }

    // The edges of the rule play: silence, a standing pitch, a loud gain and
    // a pan far off to one side.
    for (const auto& [pitch, pan, gain] : std::vector<std::array<float, 3>>{
             {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {1.0f, 1e30f, 4.0f}, {1.0f, -1e30f, 1.0f}}) {
        // Huge but finite pans are accepted, and so are 0 for pitch or gain and a gain above 1.
        // The last error must read AL_NO_ERROR again, although the refusals above left
        // AL_INVALID_VALUE.
        SCOPED_TRACE(testing::Message() << "pitch " << pitch << " pan " << pan << " gain " << gain);
        const ALuint s = engine_->playSound(0, 0, pitch, pan, gain, false);
        EXPECT_TRUE(played(s));
        EXPECT_EQ(engine_->lastErrorCode(), AL_NO_ERROR);
        engine_->stopSound(s);
    }
}

// Muted and unmuted paths are both tried, because a gain set while muted is only kept aside and a
// bad one would come to light only at the unmute.
TEST_F(SoundEngineTest, RefusedMasterGainIsNeverStoredMutedOrNot)
{
    const ALuint s = engine_->playSound(0, 0, 1.0f, 0.0f, 1.0f, true);
    ASSERT_TRUE(played(s));
    engine_->setMasterGain(0.4f);
    const double before = steady().rms();
    ASSERT_GT(before, 0.02);

    for (float gain : kRefusedLevels) {
        SCOPED_TRACE(testing::Message() << "gain " << gain);
        engine_->setMasterGain(gain);
        EXPECT_EQ(engine_->lastErrorCode(), AL_INVALID_VALUE);
        EXPECT_FLOAT_EQ(engine_->masterGain(), 0.4f);

        engine_->setMute(true);
        engine_->setMasterGain(gain);
        EXPECT_FLOAT_EQ(engine_->masterGain(), 0.4f);
        engine_->setMute(false);
        // After the unmute three things have to agree on 0.4: the engine's value, OpenAL's
        // listener gain and the level heard.
        ALfloat listener = -1;
        alGetListenerf(AL_GAIN, &listener);
        EXPECT_EQ(listener, 0.4f);
        EXPECT_NEAR(steady().rms() / before, 1.0, 0.02);
    }
}

// The table starts at 64 ids and grows to the next multiple of 16 above the requested id: 63 still
// fits in 64, 64 needs 80, 79 fits in that, and 130 jumps straight from 96 to 144.
TEST_F(SoundEngineTest, BufferTableGrowsInStepsOfSixteen)
{
    struct Step {
        int soundId;
        int totalAfter;
    };
    for (const Step step : {Step{63, 64}, Step{64, 80}, Step{79, 80}, Step{80, 96}, Step{130, 144}}) {
        ASSERT_TRUE(loadTone(step.soundId, 441.0, 1000)) << step.soundId;
        EXPECT_EQ(engine_->bufferTotal(), step.totalAfter) << step.soundId;
        EXPECT_TRUE(engine_->validateBufferId(step.soundId));
    }
    // The new ids hold working buffers; the ids in between are empty ones.
    EXPECT_TRUE(played(engine_->playSound(80, 0, 1.0f, 0.0f, 1.0f, false)));
    // Id 100 came into being when the table grew from 96 to 144 for id 130. It already has an
    // OpenAL buffer name but no samples, so it cannot be played.
    EXPECT_EQ(engine_->bufferInfo(100)->bufferState, kCDBufferStateEmpty);
    EXPECT_NE(engine_->bufferInfo(100)->bufferId, 0u);
    EXPECT_EQ(engine_->playSound(100, 0, 1.0f, 0.0f, 1.0f, false), kCDSoundNotPlayed);
    // Ids out of reach are refused without growing.
    EXPECT_FALSE(loadTone(-1, 441.0, 100));
    EXPECT_FALSE(loadTone(kCDMaxSoundId + 1, 441.0, 100));
    EXPECT_EQ(engine_->bufferTotal(), 144);
    // Playing an id beyond the table is refused; only loading makes the table grow.
    EXPECT_EQ(engine_->playSound(100000, 0, 1.0f, 0.0f, 1.0f, false), kCDSoundNotPlayed);
    EXPECT_EQ(engine_->playSound(-3, 0, 1.0f, 0.0f, 1.0f, false), kCDSoundNotPlayed);
}

TEST_F(SoundEngineTest, BufferRecordsDurationAndUnload)
{
    // A 16-bit stereo frame takes 4 bytes, so 88200 bytes are 22050 frames, which at 22050 Hz last
    // exactly one second.
    std::vector<uint8_t> pcm(88200, 0);
    ASSERT_TRUE(engine_->loadBufferFromData(5, pcm.data(), AL_FORMAT_STEREO16, 88200, 22050));
    EXPECT_FLOAT_EQ(engine_->bufferDurationInSeconds(5), 1.0f);
    EXPECT_EQ(engine_->bufferSizeInBytes(5), 88200);
    EXPECT_EQ(engine_->bufferFrequencyInHertz(5), 22050);
    // The answer is -1 both for an id in the table with nothing loaded, as here, and for id 1000,
    // which lies outside the table.
    EXPECT_FLOAT_EQ(engine_->bufferDurationInSeconds(6), -1.0f);
    EXPECT_EQ(engine_->bufferSizeInBytes(6), -1);
    EXPECT_FLOAT_EQ(engine_->bufferDurationInSeconds(1000), -1.0f);

    // No PCM: the id is marked failed.
    EXPECT_FALSE(engine_->loadBufferFromData(6, nullptr, AL_FORMAT_MONO16, 0, kRate));
    EXPECT_EQ(engine_->bufferInfo(6)->bufferState, kCDBufferStateFailed);
    // A failed id loads again.
    EXPECT_TRUE(loadTone(6, 441.0, 100));

    // Reloading an id a loop is playing stops that source and leaves it with
    // no buffer.
    const ALuint loop = engine_->playSound(0, 0, 1.0f, 0.0f, 1.0f, true);
    ASSERT_TRUE(played(loop));
    // OpenAL refuses new data for a buffer that is still attached to a source, so the reload has
    // to stop the loop and detach the buffer first.
    ASSERT_TRUE(loadTone(0, 882.0, 1000));
    EXPECT_NE(state(loop), AL_PLAYING);
    // Checks the engine's own record, and the query after it checks OpenAL's; if the two drifted
    // apart, later reloads would detach the wrong sources.
    EXPECT_EQ(engine_->sourceInfo(indexOf(loop))->attachedBufferId, 0u);
    ALint buffer = -1;
    alGetSourcei(loop, AL_BUFFER, &buffer);
    EXPECT_EQ(buffer, 0);

    EXPECT_TRUE(engine_->unloadBuffer(0));
    EXPECT_EQ(engine_->bufferInfo(0)->bufferState, kCDBufferStateEmpty);
    EXPECT_EQ(engine_->playSound(0, 0, 1.0f, 0.0f, 1.0f, false), kCDSoundNotPlayed);
    EXPECT_FALSE(engine_->unloadBuffer(-1));
    // The total is the first index past the end of the table.
    EXPECT_FALSE(engine_->unloadBuffer(engine_->bufferTotal()));
}

TEST_F(SoundEngineTest, UndecodableFileFailsTheIdAndPlaysNothing)
{
    TempDir dir;
    writeWav(dir.file("deep.wav"), sine(1000, 441.0), 1, 24);
    EXPECT_FALSE(engine_->loadBuffer(3, dir.file("deep.wav")));
    EXPECT_EQ(engine_->bufferInfo(3)->bufferState, kCDBufferStateFailed);
    EXPECT_EQ(engine_->playSound(3, 0, 1.0f, 0.0f, 1.0f, false), kCDSoundNotPlayed);

    writeWav(dir.file("ok.m4v"), sine(1000, 441.0), 2, 8);
    EXPECT_TRUE(engine_->loadBuffer(3, dir.file("ok.m4v")));
    EXPECT_EQ(engine_->bufferInfo(3)->format, AL_FORMAT_STEREO16);
    EXPECT_TRUE(played(engine_->playSound(3, 0, 1.0f, 0.0f, 1.0f, false)));
}

TEST_F(SoundEngineTest, EveryStoredFormPlaysItsTone)
{
    // The same half-second 441 Hz tone at half scale, stored every way a
    // sound file may come: each must be heard as loud as the tone made in
    // memory (sound id 0), at its pitch.
    struct Case {
        const char* name;
        const char* fileName;
        int format;  // libsndfile's
    };
    constexpr int kFlac = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    const Case cases[] = {
        {"16-bit wav", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"16-bit wav under .m4v", "a.m4v", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"float wav under .caf", "a.caf", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"float wav under .m4v", "a.m4v", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"double wav under .m4v", "a.m4v", SF_FORMAT_WAV | SF_FORMAT_DOUBLE},
        {"float caf", "a.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT},
        {"alac caf", "a.caf", SF_FORMAT_CAF | SF_FORMAT_ALAC_16},
        {"flac named .wav", "a.wav", kFlac},
        {"flac with no extension", "tone", kFlac},
        {"ogg named .wav", "a.wav", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    };
    // The tone made in memory gives the reference level. It is looped, like the file versions
    // below, so that both are measured under the same conditions.
    ALuint s = engine_->playSound(0, 0, 1.0f, 0.0f, 1.0f, true);
    ASSERT_TRUE(played(s));
    const Block reference = steady();
    engine_->stopSound(s);
    ASSERT_GT(reference.rms(), 0.05);

    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.file(c.fileName);
        ASSERT_TRUE(writeWithSndfile(path, c.format, sine(kRate / 2, 441.0), 1)) << c.name;
        const bool loaded = engine_->loadBuffer(1, path);
        EXPECT_TRUE(loaded) << c.name;
        // Goes on to the next form instead of ending the test, so one run reports every form that
        // fails to load.
        if (!loaded) continue;
        s = engine_->playSound(1, 0, 1.0f, 0.0f, 1.0f, true);
        ASSERT_TRUE(played(s)) << c.name;
        const Block b = steady();
        engine_->stopSound(s);
        EXPECT_NEAR(b.rms() / reference.rms(), 1.0, 0.03) << c.name;
        EXPECT_NEAR(b.frequency(), 441.0, 10.0) << c.name;
    }
}

// A file is decoded straight into the sound library's buffer: its load
// holds the samples once (the race music's 10 MB were held twice while the
// library copied them), and what is heard is, sample for sample, what the
// decoder gives. A file that decodes to another length than its header
// announces, or not at all, loads as before.
TEST_F(SoundEngineTest, AFileIsDecodedIntoItsBufferOnceAndHeardAsDecoded)
{
    struct Case {
        const char* name;
        const char* fileName;
        int format;          // libsndfile's
        std::uintmax_t cut;  // bytes cut off the file's end
    };
    const Case cases[] = {
        {"ogg vorbis", "race.m4v", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0},
        {"flac", "loop.caf", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0},
        {"float wav", "effect.caf", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0},
        {"flac cut short", "short.m4v", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 20000},
        {"float wav cut short", "short.caf", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 20000},
    };
    // Twelve seconds in two channels of 16 bits come to 48 * kRate bytes, large enough for the
    // samples to dominate the memory measured during a load.
    const std::vector<double> tone = sine(kRate * 12, 441.0);
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.file(c.fileName);
        ASSERT_TRUE(writeWithSndfile(path, c.format, tone, 2)) << c.name;
        // The header still announces the full length, so the decoded length need not match it.
        if (c.cut) std::filesystem::resize_file(path, std::filesystem::file_size(path) - c.cut);
        LogCapture log;
        host::SoundFilePcm decoded;
        // An independent decode of the same file. It says whether the load should succeed,
        // supplies the bytes to compare with, and shows how many log lines the decoder writes by
        // itself.
        const bool decodes = host::decodeSoundFileToPcm16(path, decoded);
        const std::size_t decoderLines = log.lines().size();

        std::size_t peak = 0;
        bool loaded = false;
        {
            // The inner scope limits the watch to the load alone, and the peak is read before the
            // watch ends.
            allocatedbytes::PeakWatch watch;
            loaded = engine_->loadBuffer(2, path);
            peak = watch.peak();
        }
        // A file that does not decode fails to load with the decoder's one line.
        EXPECT_EQ(loaded, decodes) << c.name;
        // The capture already holds the lines of the direct decode, so the load must add just as
        // many: none for a clean file, and no message of its own on top of the decoder's.
        EXPECT_EQ(log.lines().size(), 2 * decoderLines) << c.name;
        if (!decodes) continue;
        ASSERT_EQ(engine_->bufferSizeInBytes(2), ALsizei(decoded.bytes.size())) << c.name;
        EXPECT_EQ(engine_->bufferInfo(2)->format, AL_FORMAT_STEREO16) << c.name;
        if (allocatedbytes::kPeaksWatched && !c.cut) {
            // A quarter above the size of the samples leaves room for decoder state, while a
            // second full copy would reach twice the size and fail. Shortened files are exempt,
            // since their length differs from the announced one.
            EXPECT_LT(peak, decoded.bytes.size() * 5 / 4) << c.name << ": the load held " << peak << " bytes";
        }

        ASSERT_TRUE(engine_->loadBufferFromData(3, decoded.bytes.data(), AL_FORMAT_STEREO16,
                                                ALsizei(decoded.bytes.size()), decoded.sampleRate));
        std::vector<Block> heard;
        // Id 2 holds the file loaded by the engine and id 3 the bytes of the direct decode. Both
        // are rendered from their first frame with the same settings, so the blocks can be
        // compared exactly, without a tolerance.
        for (int id : {2, 3}) {
            const ALuint s = engine_->playSound(id, 0, 1.0f, 0.0f, 1.0f, false);
            ASSERT_TRUE(played(s)) << c.name;
            heard.push_back(render(4096));
            engine_->stopSound(s);
            render(4096);  // the stop dies away
        }
        EXPECT_GT(heard[0].rms(), 0.05) << c.name;
        EXPECT_EQ(heard[0].left, heard[1].left) << c.name;
        EXPECT_EQ(heard[0].right, heard[1].right) << c.name;
        EXPECT_TRUE(engine_->unloadBuffer(2));
        EXPECT_TRUE(engine_->unloadBuffer(3));
    }
}

// Every failure must be traceable from a single line that names both the path and the reason. The
// ids differ in nothing else: all cases load into id 4, which then refuses to play.
TEST_F(SoundEngineTest, FileThatCannotBeDecodedFailsWithOneLogLine)
{
    struct Case {
        const char* name;
        const char* fileName;
        std::vector<uint8_t> bytes;  // empty: no file
        const char* why;
    };
    const Case cases[] = {
        {"IMA4 caf", "ima.caf", cafBytes("ima4", 34, 64, 34 * 20), "unsupported encoding"},
        {"AAC caf", "aac.caf", cafBytes("aac ", 0, 1024, 400), "unsupported encoding"},
        {"AAC in MPEG-4", "music.m4v", mp4AudioBytes(), "not recognised"},
        {"24-bit wav", "deep.wav", wavBytes(sine(100, 441.0), 1, 24, kRate), "24-bit"},
        {"three channels", "wide.caf", wavBytes(sine(100, 441.0), 3, 16, kRate), "3 channels"},
        {"missing", "none.caf", {}, "No such file"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.file(c.fileName);
        if (!c.bytes.empty()) writeBytes(path, c.bytes);
        LogCapture log;
        EXPECT_FALSE(engine_->loadBuffer(4, path)) << c.name;
        EXPECT_EQ(engine_->playSound(4, 0, 1.0f, 0.0f, 1.0f, false), kCDSoundNotPlayed) << c.name;
        // Read after the play attempt as well, so a second message from the refused playSound
        // would be counted too.
        const std::vector<std::string> lines = log.lines();
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_NE(lines[0].find(path), std::string::npos) << c.name << ": " << lines[0];
        EXPECT_NE(lines[0].find(c.why), std::string::npos) << c.name << ": " << lines[0];
    }
}

// One play more than there are sources: the first kCDSourceLimit names must all differ and follow
// index order, and the extra one must come back to the first source, which is still playing
// because nothing was rendered.
TEST_F(SoundEngineTest, RoundRobinHandsOutEverySourceThenWraps)
{
    std::vector<ALuint> names;
    for (int i = 0; i < kCDSourceLimit + 1; ++i) names.push_back(engine_->playSound(0, 0, 1.0f, 0.0f, 1.0f, false));
    EXPECT_EQ(std::set<ALuint>(names.begin(), names.end() - 1).size(), std::size_t(kCDSourceLimit));
    for (int i = 0; i < kCDSourceLimit; ++i) EXPECT_EQ(names[std::size_t(i)], engine_->sourceInfo(i)->sourceId);
    EXPECT_EQ(names.front(), names.back());
}

TEST_F(SoundEngineTest, LockedSourcesAreSkippedPlayingOrNot)
{
    engine_->_lockSource(1, true);
    engine_->_lockSource(5, true);
    // Three full rounds take the cursor past both locked indices several times. In the first round
    // the sources are idle, in the later ones they are playing, and the lock has to hold in both.
    for (int i = 0; i < 3 * kCDSourceLimit; ++i) {
        const ALuint s = engine_->playSound(0, 0, 1.0f, 0.0f, 1.0f, false);
        ASSERT_TRUE(played(s));
        EXPECT_NE(indexOf(s), 1);
        EXPECT_NE(indexOf(s), 5);
    }
    engine_->_lockSource(1, false);
    std::set<int> seen;
    // One round is enough to reach every unlocked source, so index 1 must turn up again while 5,
    // still locked, must not.
    for (int i = 0; i < kCDSourceLimit; ++i) seen.insert(indexOf(engine_->playSound(0, 0, 1.0f, 0.0f, 1.0f, false)));
    EXPECT_TRUE(seen.count(1));
    EXPECT_FALSE(seen.count(5));
}

TEST_F(SoundEngineTest, NonInterruptibleGroupThatIsFullAnswersNoSource)
{
    // Group 0 gets indices 0 to 3 and group 1 starts at 4, which the index checks below rely on.
    ASSERT_TRUE(engine_->defineSourceGroups({4, 28}));
    engine_->setSourceGroupNonInterruptible(0, true);
    std::set<ALuint> group0;
    for (int i = 0; i < 4; ++i) {
        const ALuint s = engine_->playSound(0, 0, 1.0f, 0.0f, 1.0f, false);
        ASSERT_TRUE(played(s));
        group0.insert(s);
        EXPECT_LT(indexOf(s), 4);
    }
    EXPECT_EQ(group0.size(), 4u);
    const int cursor = engine_->sourceGroup(0)->startIndex;
    // A full group answers kCDSoundNoSource, not kCDSoundNotPlayed, so a caller can tell a lack of
    // sources from a refused play. The cursor must not move either.
    EXPECT_EQ(engine_->playSound(0, 0, 1.0f, 0.0f, 1.0f, false), kCDSoundNoSource);
    EXPECT_EQ(engine_->sourceGroup(0)->startIndex, cursor);
    // Group 1 is unaffected and uses its own sources.
    const ALuint other = engine_->playSound(0, 1, 1.0f, 0.0f, 1.0f, false);
    ASSERT_TRUE(played(other));
    EXPECT_GE(indexOf(other), 4);
    // A source that finishes becomes free again.
    engine_->stopSound(*group0.begin());
    // Only one source is free, so the search has to find it wherever the cursor stands.
    EXPECT_EQ(engine_->playSound(0, 0, 1.0f, 0.0f, 1.0f, false), *group0.begin());
}

// One-shots may take over other one-shots but must step over sources that are looping. The
// protection ends when the loop stops, and it gives way when nothing but loops is left, since a
// play must still get a source then.
TEST_F(SoundEngineTest, PlayingLoopsKeepTheirSourcesUnlessEverySourceLoops)
{
    const ALuint music = engine_->playSound(0, 0, 1.0f, 0.0f, 0.3f, true);
    const ALuint motor = engine_->playSound(0, 0, 1.0f, 0.0f, 1.0f, true);
    ASSERT_TRUE(played(music) && played(motor));
    // Three rounds, so that the cursor meets both loops repeatedly while all the other sources are
    // being reused.
    for (int i = 0; i < 3 * kCDSourceLimit; ++i) {
        const ALuint s = engine_->playSound(0, 0, 1.0f, 0.0f, 1.0f, false);
        ASSERT_TRUE(played(s));
        EXPECT_NE(s, music);
        EXPECT_NE(s, motor);
    }
    EXPECT_EQ(state(music), AL_PLAYING);
    EXPECT_EQ(state(motor), AL_PLAYING);

    // A stopped loop gives its source back to the round-robin.
    engine_->stopSound(motor);
    std::set<ALuint> seen;
    for (int i = 0; i < kCDSourceLimit; ++i) seen.insert(engine_->playSound(0, 0, 1.0f, 0.0f, 1.0f, false));
    EXPECT_TRUE(seen.count(motor));
    EXPECT_FALSE(seen.count(music));

    // When every source loops, a play still gets one.
    engine_->stopAllSounds();
    // Fills every source with a loop, so the one-shot below can be served only by taking one of
    // them over.
    for (int i = 0; i < kCDSourceLimit; ++i) ASSERT_TRUE(played(engine_->playSound(0, 0, 1.0f, 0.0f, 1.0f, true)));
    EXPECT_TRUE(played(engine_->playSound(0, 0, 1.0f, 0.0f, 1.0f, false)));
}

TEST_F(SoundEngineTest, PausedSourceIsStoppedBeforeItIsReused)
{
    // A group of a single source forces the second play to reuse the paused one.
    ASSERT_TRUE(engine_->defineSourceGroups({1}));
    const ALuint first = engine_->playSound(0, 0, 1.0f, 0.0f, 1.0f, false);
    ASSERT_TRUE(played(first));
    // Paused through OpenAL directly, without the engine being told. OpenAL refuses to change the
    // buffer of a paused source, so the engine has to look at the real state and stop it first.
    alSourcePause(first);
    ASSERT_EQ(state(first), AL_PAUSED);
    EXPECT_EQ(engine_->playSound(0, 0, 1.0f, 0.0f, 1.0f, false), first);
    EXPECT_EQ(state(first), AL_PLAYING);
    alSourcePause(first);
    EXPECT_EQ(engine_->updateSound(0, 0, 1.0f, 0.0f, 1.0f), first);
    EXPECT_EQ(engine_->lastErrorCode(), AL_NO_ERROR);
}

// Only group 0 exists here, so the indices cover a negative one, the first past the end, one
// further out and a huge one. The setters and the stop return nothing; for them the test is that
// the calls leave everything unharmed.
TEST_F(SoundEngineTest, GroupsOutOfRangeAnswerTheSentinel)
{
    for (int group : {-1, 1, 7, 1 << 30}) {
        EXPECT_EQ(engine_->playSound(0, group, 1.0f, 0.0f, 1.0f, false), kCDSoundNoSource) << group;
        EXPECT_EQ(engine_->updateSound(0, group, 1.0f, 0.0f, 1.0f), kCDSoundNoSource) << group;
        EXPECT_EQ(engine_->_getSourceIndexForSourceGroup(group), int(kCDSoundNoSource)) << group;
        EXPECT_FALSE(engine_->sourceGroupEnabled(group));
        engine_->setSourceGroupEnabled(group, false);
        engine_->setSourceGroupNonInterruptible(group, true);
        engine_->stopSourceGroup(group);
    }
    // Definitions that do not fit the sources are refused and change nothing.
    EXPECT_FALSE(engine_->defineSourceGroups({20, 20}));
    // The sum is only 3 and would fit, so negative sizes have to be refused on their own account.
    // The definition before it fails because 20 + 20 exceeds the sources there are.
    EXPECT_FALSE(engine_->defineSourceGroups({-1, 4}));
    EXPECT_EQ(engine_->sourceGroupTotal(), 1);
    EXPECT_EQ(engine_->sourceGroup(0)->totalSources, kCDSourceLimit);
    // An empty group has no source to give.
    ASSERT_TRUE(engine_->defineSourceGroups({0, 8}));
    EXPECT_EQ(engine_->playSound(0, 0, 1.0f, 0.0f, 1.0f, false), kCDSoundNoSource);
    EXPECT_TRUE(played(engine_->playSound(0, 1, 1.0f, 0.0f, 1.0f, false)));
}

// Disabling has to stop what is already playing as well as refuse new plays, first for one group
// and then for the whole engine. Enabling again does not restart anything; it only lets new plays
// through.
TEST_F(SoundEngineTest, DisabledGroupAndEngineStopAndPlayNothing)
{
    const ALuint s = engine_->playSound(0, 0, 1.0f, 0.0f, 1.0f, true);
    ASSERT_TRUE(played(s));
    EXPECT_TRUE(engine_->sourceGroupEnabled(0));
    engine_->setSourceGroupEnabled(0, false);
    EXPECT_FALSE(engine_->sourceGroupEnabled(0));
    EXPECT_EQ(state(s), AL_STOPPED);
    EXPECT_EQ(engine_->playSound(0, 0, 1.0f, 0.0f, 1.0f, false), kCDSoundNotPlayed);
    engine_->setSourceGroupEnabled(0, true);
    EXPECT_TRUE(engine_->sourceGroupEnabled(0));
    const ALuint again = engine_->playSound(0, 0, 1.0f, 0.0f, 1.0f, true);
    ASSERT_TRUE(played(again));

    engine_->setEnabled(false);
    EXPECT_EQ(state(again), AL_STOPPED);
    EXPECT_EQ(engine_->playSound(0, 0, 1.0f, 0.0f, 1.0f, false), kCDSoundNotPlayed);
    EXPECT_EQ(engine_->updateSound(0, 0, 1.0f, 0.0f, 1.0f), kCDSoundNotPlayed);
    engine_->setEnabled(true);
    EXPECT_TRUE(played(engine_->playSound(0, 0, 1.0f, 0.0f, 1.0f, false)));
}

TEST_F(SoundEngineTest, PlayWithNoCurrentContextFailsAndTellsTheManager)
{
    int notices = 0;
    // The lambda counts into a local by reference. Notices are queued when posted and reach it
    // only in deliverPending, which is why each count is read after such a call.
    host::NotificationCenter::shared().addObserver(kCDN_BadAlContext, [&](const std::string&) { ++notices; });
    host::clearCurrentAudioContext();
    EXPECT_EQ(engine_->playSound(0, 0, 1.0f, 0.0f, 1.0f, false), kCDSoundNoSource);
    host::NotificationCenter::shared().deliverPending();
    EXPECT_EQ(notices, 1);
    // The engine does not recover the context by itself in this test; once it is current again a
    // play works, and the count staying at 1 shows that a good play posts nothing.
    ASSERT_TRUE(engine_->openALContext()->makeCurrent());
    EXPECT_TRUE(played(engine_->playSound(0, 0, 1.0f, 0.0f, 1.0f, false)));
    host::NotificationCenter::shared().deliverPending();
    EXPECT_EQ(notices, 1);
}

TEST_F(SoundEngineTest, TeardownDestroysOnlyTheEnginesOwnContext)
{
    // A second engine made later is current; destroying the first leaves it
    // current and working.
    RefPtr<CDSoundEngine> second(autoreleased(new CDSoundEngine));
    second->init();
    ASSERT_TRUE(second->functioning());
    ASSERT_TRUE(second->openALContext()->isCurrent());
    // Destroys the fixture's engine right here, since engine_ holds its only reference. Its
    // context is not the current one, so the teardown must leave the second engine's context in
    // place.
    engine_ = nullptr;
    EXPECT_TRUE(second->openALContext()->isCurrent());
    std::vector<int16_t> pcm(1000, 1000);
    ASSERT_TRUE(second->loadBufferFromData(0, pcm.data(), AL_FORMAT_MONO16, 2000, kRate));
    EXPECT_TRUE(played(second->playSound(0, 0, 1.0f, 0.0f, 1.0f, false)));
    // Destroying the engine whose context is current leaves none current.
    second = nullptr;
    // The pool still holds a reference to the autoreleased second engine, so clearing the pointer
    // is not enough; the drain is what destroys it.
    ReleasePool::drain();
    EXPECT_FALSE(host::hasCurrentAudioContext());
}

// init answers true even when the device cannot be opened, so callers have to ask functioning().
// Each public call made here must then be harmless and report failure where it has a result.
TEST(SoundEngineWithoutDevice, IsNotFunctioningAndPlaysNothing)
{
    host::selectDefaultAudioDevice("no such sound device");
    RefPtr<CDSoundEngine> engine(autoreleased(new CDSoundEngine));
    EXPECT_TRUE(engine->init());
    // Put back straight after init, before the first check, so that a later test does not inherit
    // the device name that cannot be opened.
    host::selectDefaultAudioDevice();
    EXPECT_FALSE(engine->functioning());
    EXPECT_EQ(engine->sourceTotal(), 0);
    EXPECT_EQ(engine->openALContext(), nullptr);
    std::vector<int16_t> pcm(100, 0);
    EXPECT_FALSE(engine->loadBufferFromData(0, pcm.data(), AL_FORMAT_MONO16, 200, kRate));
    EXPECT_FALSE(engine->loadBuffer(0, "anything.m4v"));
    EXPECT_EQ(engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, false), kCDSoundNotPlayed);
    EXPECT_EQ(engine->updateSound(0, 0, 1.0f, 0.0f, 1.0f), kCDSoundNotPlayed);
    engine->stopSound(1);
    engine->stopSourceGroup(0);
    engine->stopAllSounds();
    engine->setMute(true);
    engine->setMute(false);
    EXPECT_FALSE(engine->validateBufferId(0));
    ReleasePool::drain();
}

}  // namespace

namespace {

TEST(SoundEngineMixerRate, TheRateSetBeforeStartUpIsTheDevicesRate)
{
    host::selectDefaultAudioDevice();
    // The rate is a static setting read when an engine starts. It returns to 44100 directly after
    // init, which must not alter the device already open, and before the ASSERT, which could leave
    // the test early.
    CDSoundEngine::setMixerSampleRate(22050.0f);
    RefPtr<CDSoundEngine> engine(autoreleased(new CDSoundEngine));
    engine->init();
    CDSoundEngine::setMixerSampleRate(44100.0f);
    ASSERT_TRUE(engine->functioning());  // the null backend of the tests
    EXPECT_EQ(engine->openALContext()->frequency(), 22050);
    EXPECT_FLOAT_EQ(float(host::mixerOutputRate()), 22050.0f);
    engine = nullptr;
    ReleasePool::drain();
}

// The player's device plays through the output limiter (the bundle's mix is
// loud enough that its rare loudest moment would pass the ceiling); the
// loopback device, on which the tests measure the mix, has none.
TEST(SoundEngineOutputLimiter, IsOnForThePlayersDeviceAndOffForTheLoopback)
{
    const struct {
        bool loopback;
        bool limited;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loopback ? "loopback device" : "default device");
        if (c.loopback)
            host::selectLoopbackAudioDevice(kRate);
        else
            host::selectDefaultAudioDevice();
        RefPtr<CDSoundEngine> engine(autoreleased(new CDSoundEngine));
        engine->init();
        // Restored before the ASSERT below, so a failure cannot leave the loopback device selected
        // for other tests. The engine keeps the device it opened in init.
        host::selectDefaultAudioDevice();
        ASSERT_TRUE(engine->functioning());  // the null backend of the tests
        EXPECT_EQ(engine->openALContext()->limitsOutput(), c.limited);
        engine = nullptr;
        // Destroys this pass's engine before the next pass opens another device.
        ReleasePool::drain();
    }
}

}  // namespace
