/*
 * Plays effects and music through the shared sound facade on a loopback device, with real files in
 * a temporary bundle, and judges the result by buffer ids, OpenAL source state and rendered
 * samples. The fixture makes the facade only once device and bundle are in place, and ends it
 * before they are put back, so mute and volume settings do not leak from one test into the next.
 * Playback advances only when a test renders, so a started sound does not run out between two
 * calls. The last test does without the fixture, because it needs an engine that has no device.
 */
#include "AudioTestSupport.h"
#include "Assert.h"
#include "CDAudioManager.h"
#include "CDBufferManager.h"
#include "CDPcmLoading.h"
#include "HostAudioSession.h"
#include "HostFiles.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "ReleasePool.h"
#include "RunLoop.h"
#include "SimpleAudioEngine.h"

#include "SpecialFiles.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace audiotest;

// The facade on the loopback device, with a bundle of generated sounds under
// the game's kinds of names.
class AudioFacadeTest : public ::testing::Test {
protected:
    // The facade comes last: the device is chosen when the engine behind it is made, and the
    // closing assertion stops a test whose engine did not open one.
    void SetUp() override
    {
        host::RunLoop::main().reset();
        host::NotificationCenter::shared().reset();
        host::AudioSession::shared().reset();
        host::selectLoopbackAudioDevice(kRate);
        host::setBundlePath(dir_.path());
        // The names do not tell the format: the three m4v files hold WAV, Ogg Vorbis and FLAC
        // data, so the loader has to recognise them by content.
        writeWav(dir_.file("buttonPress1.m4v"), sine(kRate / 4, 441.0));
        writeWav(dir_.file("C5.caf"), sine(kRate / 4, 523.0), 2, 8);
        ASSERT_TRUE(writeWithSndfile(dir_.file("race1.m4v"), SF_FORMAT_OGG | SF_FORMAT_VORBIS, sine(kRate, 441.0), 2));
        ASSERT_TRUE(writeWithSndfile(dir_.file("motor1.m4v"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, sine(kRate / 2, 110.0), 1));
        audio_ = SimpleAudioEngine::sharedEngine();
        ASSERT_TRUE(CDAudioManager::sharedManager()->soundEngine()->functioning());
    }
    // The facade ends first and the pool is drained next, so objects released late are gone before
    // the bundle path and device change under them.
    void TearDown() override
    {
        SimpleAudioEngine::end();
        ReleasePool::drain();
        host::setBundlePath("");
        host::selectDefaultAudioDevice();
        host::NotificationCenter::shared().reset();
        host::RunLoop::main().reset();
    }
    CDSoundEngine* engine() const { return CDAudioManager::sharedManager()->soundEngine(); }
    // The qualified name is needed: inside the class, plain render would find this one-argument
    // member and hide the free function.
    Block render(int frames) { return audiotest::render(engine()->openALContext(), frames); }
    // OpenAL leaves the output alone when the query fails, so an invalid source yields 0, which
    // equals neither AL_PLAYING nor AL_STOPPED.
    ALint state(ALuint source) const
    {
        ALint s = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &s);
        return s;
    }

    TempDir dir_;
    SimpleAudioEngine* audio_ = nullptr;
};

TEST_F(AudioFacadeTest, FileNamesGetSoundIdsAndFreedIdsAreReusedLastFirst)
{
    CDBufferManager* buffers = SimpleAudioEngine::bufferManager();
    ASSERT_TRUE(played(audio_->playEffect("buttonPress1.m4v")));
    ASSERT_TRUE(played(audio_->playEffect("C5.caf")));
    // With false as second argument the lookup only asks: an unknown name gives -1 and is not
    // loaded, so these checks do not disturb the ids they inspect.
    EXPECT_EQ(buffers->bufferForFile("buttonPress1.m4v", false), 0);
    EXPECT_EQ(buffers->bufferForFile("C5.caf", false), 1);
    audio_->unloadEffect("buttonPress1.m4v");
    EXPECT_EQ(buffers->bufferForFile("buttonPress1.m4v", false), -1);
    ASSERT_TRUE(played(audio_->playEffect("race1.m4v", 1.0f, 0.0f, 0.3f, true)));
    // buttonPress1.m4v gave back id 0, so race1.m4v gets 0 although the next unused id is 2.
    EXPECT_EQ(buffers->bufferForFile("race1.m4v", false), 0);

    // After unloading everything, the ids come back last freed first.
    audio_->unloadAllEffects();
    EXPECT_EQ(buffers->bufferForFile("race1.m4v", false), -1);
    // C5.caf holds 1 and was loaded before race1.m4v, which holds 0. Freed in that order they
    // leave {1, 0}, and the next load takes from the back, so motor1.m4v gets 0 and {1} remains.
    EXPECT_EQ(buffers->freedBuffers(), (std::vector<int>{1, 0}));  // released in load order
    audio_->preloadEffect("motor1.m4v");
    EXPECT_EQ(buffers->bufferForFile("motor1.m4v", false), 0);
    EXPECT_EQ(buffers->freedBuffers(), (std::vector<int>{1}));
    // Reusing a freed id does not move the counter: only ids 0 and 1 were ever handed out, so 2 is
    // still the next new one.
    EXPECT_EQ(buffers->nextBufferId(), 2);
}

TEST_F(AudioFacadeTest, MissingFileAnswersNotPlayedAndReusesItsId)
{
    EXPECT_EQ(audio_->playEffect("nothing.m4v"), kCDSoundNotPlayed);
    EXPECT_EQ(audio_->playEffect("nothing.m4v"), kCDSoundNotPlayed);
    // The first failure takes id 0 and gives it back, and the second takes the same 0 again. A
    // lost id would show here as 2.
    EXPECT_EQ(SimpleAudioEngine::bufferManager()->nextBufferId(), 1);
    // A file never played is not loaded by an update.
    EXPECT_EQ(audio_->updateEffect("C5.caf", 1.0f, 0.0f, 1.0f), kCDSoundNotPlayed);
    EXPECT_EQ(SimpleAudioEngine::bufferManager()->bufferForFile("C5.caf", false), -1);
    // The id given back by the failure serves the next file.
    ASSERT_TRUE(played(audio_->playEffect("C5.caf")));
    EXPECT_EQ(SimpleAudioEngine::bufferManager()->bufferForFile("C5.caf", false), 0);
    EXPECT_TRUE(played(audio_->updateEffect("C5.caf", 1.0f, 0.0f, 1.0f)));
}

TEST_F(AudioFacadeTest, FirstAndThirtyThirdPlaysShareASource)
{
    const ALuint first = audio_->playEffect("buttonPress1.m4v");
    ALuint last = 0;
    // This makes 32 further plays, 33 in all. Nothing is rendered in between, so no press has
    // ended by itself, and the last one must take over the source of the first.
    for (int i = 1; i < 33; ++i) last = audio_->playEffect("buttonPress1.m4v");
    EXPECT_EQ(first, last);
}

TEST_F(AudioFacadeTest, EngineSoundAndMusicSurviveManyLaterPlays)
{
    const ALuint music = audio_->playEffect("race1.m4v", 1.0f, 0.0f, 0.3f, true);
    const ALuint motor = audio_->playEffect("motor1.m4v", 1.0f, 0.0f, 1.0f, true);
    ASSERT_TRUE(played(music) && played(motor));
    // A hundred presses go round the 32 shared sources about three times, so a loop that could be
    // taken over would have lost its source by the end.
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(played(audio_->playEffect("buttonPress1.m4v", 1.0f, 0.0f, 0.1f)));
    // Still playing, and still the loops (not a press that took the source).
    for (ALuint loop : {music, motor}) {
        EXPECT_EQ(state(loop), AL_PLAYING);
        ALint looping = AL_FALSE;
        alGetSourcei(loop, AL_LOOPING, &looping);
        EXPECT_EQ(looping, AL_TRUE);
    }
    audio_->stopEffect(motor);
    EXPECT_EQ(state(motor), AL_STOPPED);
    audio_->stopEffect(kCDSoundNoSource);  // a sentinel is ignored
    audio_->stopEffect(kCDSoundNotPlayed);
}

TEST_F(AudioFacadeTest, MuteAndEffectsVolume)
{
    audio_->setEffectsVolume(0.4f);
    EXPECT_FLOAT_EQ(audio_->effectsVolume(), 0.4f);
    const ALuint s = audio_->playEffect("race1.m4v", 1.0f, 0.0f, 1.0f, true);
    ASSERT_TRUE(played(s));
    // The block rendered right after each change is thrown away, so the measurement covers the
    // settled level and not the transition to it.
    render(2048);
    const double before = render(8192).rms();
    ASSERT_GT(before, 0.01);

    audio_->setMute(true);
    // Muting twice is the risky case: if the second call stored the silenced gain as the level to
    // restore, the 0.4 would be gone after unmuting.
    audio_->setMute(true);
    EXPECT_TRUE(audio_->mute());
    EXPECT_FLOAT_EQ(audio_->effectsVolume(), 0.4f);
    render(2048);
    EXPECT_EQ(render(2048).peak(), 0.0);
    audio_->setMute(false);
    EXPECT_FLOAT_EQ(audio_->effectsVolume(), 0.4f);
    render(2048);
    EXPECT_NEAR(render(8192).rms() / before, 1.0, 0.05);
}

// The manager and the facade each hold a mute of their own, and the engine is silent while either
// is set. Clearing one must leave the other alone, so sound returns only when both are off.
TEST_F(AudioFacadeTest, ResumingARaceDoesNotUnmuteAPlayerWhoMuted)
{
    CDAudioManager* manager = CDAudioManager::sharedManager();
    manager->setMute(true);            // the player's sound toggle
    audio_->setMute(true);             // pausing the race
    audio_->setMute(false);            // resuming it
    EXPECT_TRUE(manager->mute());
    EXPECT_TRUE(engine()->mute());
    ASSERT_TRUE(played(audio_->playEffect("race1.m4v", 1.0f, 0.0f, 1.0f, true)));
    render(2048);
    EXPECT_EQ(render(2048).peak(), 0.0);

    // The player unmutes while the race is paused: still silent until resumed.
    audio_->setMute(true);
    // Now only the facade's mute is left, which is enough to keep the engine muted until the next
    // call clears it.
    manager->setMute(false);
    EXPECT_TRUE(engine()->mute());
    audio_->setMute(false);
    EXPECT_FALSE(engine()->mute());
    render(2048);
    EXPECT_GT(render(2048).rms(), 0.01);
}

TEST_F(AudioFacadeTest, BackgroundMusicCallsActOnAnEmptyChannel)
{
    EXPECT_FALSE(audio_->isBackgroundMusicPlaying());
    EXPECT_FLOAT_EQ(audio_->backgroundMusicVolume(), 1.0f);
    // The channel has no player yet, so the volume must be kept by the channel itself to be read
    // back.
    audio_->setBackgroundMusicVolume(0.3f);
    EXPECT_FLOAT_EQ(audio_->backgroundMusicVolume(), 0.3f);
    audio_->stopBackgroundMusic();
    audio_->pauseBackgroundMusic();
    audio_->resumeBackgroundMusic();
    audio_->rewindBackgroundMusic();
    EXPECT_FALSE(audio_->isBackgroundMusicPlaying());
    EXPECT_TRUE(audio_->willPlayBackgroundMusic());
}

TEST_F(AudioFacadeTest, VolumesAndPlaysOutsideTheRuleAreRefused)
{
    audio_->setEffectsVolume(0.4f);
    audio_->setBackgroundMusicVolume(0.6f);
    for (float level : kRefusedLevels) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        // A refused level must leave the previous one in place, neither clamping it nor resetting
        // it, so 0.4 and 0.6 are expected after each round.
        audio_->setEffectsVolume(level);
        EXPECT_FLOAT_EQ(audio_->effectsVolume(), 0.4f);
        audio_->setBackgroundMusicVolume(level);
        EXPECT_FLOAT_EQ(audio_->backgroundMusicVolume(), 0.6f);
        EXPECT_EQ(audio_->playEffect("race1.m4v", level, 0.0f, 1.0f, true), kCDSoundNotPlayed);
        EXPECT_EQ(audio_->playEffect("race1.m4v", 1.0f, 0.0f, level), kCDSoundNotPlayed);
        EXPECT_EQ(audio_->updateEffect("race1.m4v", 1.0f, 0.0f, level), kCDSoundNotPlayed);
    }
    for (float pan : kRefusedPans)
        EXPECT_EQ(audio_->playEffect("race1.m4v", 1.0f, pan, 1.0f), kCDSoundNotPlayed) << pan;
    // The refused plays with a level asked for looping, so one that had started in spite of its
    // answer would still be audible here.
    render(2048);
    EXPECT_EQ(render(2048).peak(), 0.0);
}

TEST_F(AudioFacadeTest, SecondInstanceIsRefused)
{
    try {
        SimpleAudioEngine second;
        FAIL() << "a second facade was made";
    } catch (const AssertionFailure& failure) {
        EXPECT_STREQ(failure.what(), "Attempted to allocate a second instance of a singleton.");
    }
    // The failed constructor must not have replaced or cleared the shared pointer on its way out.
    EXPECT_EQ(SimpleAudioEngine::sharedEngine(), audio_);
}

// What is not a regular file at a sound's name in the bundle: each sound
// reader refuses it at once with one line naming it, where a FIFO held the
// game in open() for good. The suite runs under a short time limit of its
// own (tests/audio/CMakeLists.txt): a read that waits runs past it.
class BundleSpecialFiles : public AudioFacadeTest {};

TEST_F(BundleSpecialFiles, ASoundThatIsNoRegularFileIsRefusedAtOnce)
{
    // plays reports whether the reader accepted the sound, so the test expects false from each of
    // them.
    struct Reader {
        const char* name;
        std::function<bool(SimpleAudioEngine*, const std::string&)> plays;
    };
    const Reader readers[] = {
        // Effects decoded, as the game plays its menu music and its sounds.
        {"menuAudio.m4v", [](SimpleAudioEngine* a, const std::string&) {
             return played(a->playEffect("menuAudio.m4v", 1.0f, 0, 0.35f, false));
         }},
        {"buttonPress1.m4v", [](SimpleAudioEngine* a, const std::string&) { return played(a->playEffect("buttonPress1.m4v")); }},
        {"start.m4v", [](SimpleAudioEngine* a, const std::string&) {
             a->preloadEffect("start.m4v");
             // Preloading returns nothing, so the buffer table is asked instead: a refused file
             // must not have kept an id.
             return SimpleAudioEngine::bufferManager()->bufferForFile("start.m4v", false) >= 0;
         }},
        // Background music, and a sound read with its samples as stored.
        {"race1.m4v", [](SimpleAudioEngine* a, const std::string& path) {
             a->playBackgroundMusic(path);  // the music source keeps a name it failed on
             return a->isBackgroundMusicPlaying();
         }},
        {"tone.wav", [](SimpleAudioEngine*, const std::string& path) { return CDLoadPcmForUrl(path).has_value(); }},
    };
    for (const auto& [kindName, kind] : specialfiles::kKinds) {
        // A bundle of each kind's own: a sound the engine failed to load
        // under one path is not loaded again from that path.
        const std::string bundle = dir_.file(kindName);
        ASSERT_TRUE(host::createDirectories(bundle));
        host::setBundlePath(bundle);
        for (const Reader& reader : readers) {
            SCOPED_TRACE(std::string(reader.name) + ", " + kindName);
            const std::string path = host::joinPath(bundle, reader.name);
            // An assertion that fails inside a helper returns only from the helper; the wrapper
            // ends this test as well, before a reader runs on a path that was not set up.
            ASSERT_NO_FATAL_FAILURE(specialfiles::plant(path, kind, host::joinPath(bundle, "elsewhere.fifo")));
            // The capture begins after planting and is new for each reader, so the expected line
            // must come from this very read.
            LogCapture log;
            EXPECT_FALSE(reader.plays(audio_, path));
            EXPECT_TRUE(log.contains("Sound: cannot load " + path + ": ")) << testing::PrintToString(log.lines());
            // Music and effects are cleared after each reader, so the next one starts with an
            // empty channel and no loaded buffers.
            audio_->stopBackgroundMusic();
            audio_->unloadAllEffects();
            ReleasePool::drain();
        }
    }
}

// A plain test, since the fixture's setup insists on a working engine.
TEST(AudioFacadeWithoutDevice, PlaysAnswerNotPlayedWithoutCrashing)
{
    host::selectDefaultAudioDevice("no such sound device");
    SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine();
    // The engine has already tried the bad name by now, so the default can be restored at once,
    // and a failing check below cannot leave it selected for later tests.
    host::selectDefaultAudioDevice();
    EXPECT_FALSE(CDAudioManager::sharedManager()->soundEngine()->functioning());
    EXPECT_EQ(audio->playEffect("buttonPress1.m4v"), kCDSoundNotPlayed);
    EXPECT_EQ(audio->playEffect("race1.m4v", 1.0f, 0.0f, 0.3f, true), kCDSoundNotPlayed);
    audio->stopEffect(kCDSoundNotPlayed);
    audio->setEffectsVolume(0.5f);
    audio->setMute(true);
    audio->setMute(false);
    audio->unloadAllEffects();
    // Without a fixture the shared facade has to be ended here, or the next test would inherit an
    // engine that does not work.
    SimpleAudioEngine::end();
    ReleasePool::drain();
}

}  // namespace
