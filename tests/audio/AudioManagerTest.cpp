/*
 * Checks the audio manager against a simulated audio session, a loopback device and a manual
 * clock: the category it picks, and how music, effects and mute fare through resigning,
 * interruptions and restarts. Tests move the world by hand: render() plays audio, advance() runs
 * timers and deliverPending() hands posted notices to their observers, so a result that depends on
 * one of these shows only after that call. The manager is made on demand, so session state meant
 * to shape its start must be set before a test first asks for it. Teardown ends it and resets the
 * shared host objects.
 */
#include "AudioTestSupport.h"
#include "Assert.h"
#include "CDAudioManager.h"
#include "HostAudioSession.h"
#include "HostFiles.h"
#include "NotificationCenter.h"
#include "ReleasePool.h"
#include "RunLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

using namespace audiotest;

// Derives from Object so that it can be held by RefPtr and called through a selector; the count
// shows both a lost call and a repeated one.
class Listener : public Object {
public:
    void musicDone() { ++calls; }
    int calls = 0;
};

class AudioManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::RunLoop::main().reset();
        // Timers fire only when a test calls advance(), so polling and retry intervals can be
        // counted exactly and cost no real waiting.
        host::RunLoop::main().setManualClock(true);
        host::NotificationCenter::shared().reset();
        host::AudioSession::shared().reset();
        // The default mode gives up music when other audio plays, so a test that wants music
        // relies on this being false when the manager is made.
        host::AudioSession::shared().setOtherAudioPlaying(false);
        host::selectLoopbackAudioDevice(kRate);
        host::setBundlePath(dir_.path());
        // The lengths matter to the tests: tone.m4v lasts half a second, music.m4v one second and
        // short.m4v a tenth, and rendered frame counts are chosen against them.
        writeWav(dir_.file("tone.m4v"), sine(kRate / 2, 441.0));
        ASSERT_TRUE(writeWithSndfile(dir_.file("music.m4v"), SF_FORMAT_OGG | SF_FORMAT_VORBIS, sine(kRate, 441.0), 2));
        ASSERT_TRUE(writeWithSndfile(dir_.file("short.m4v"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, sine(kRate / 10, 441.0), 1));
    }
    void TearDown() override
    {
        CDAudioManager::end();
        // The configured mode outlives the manager; the next test's manager
        // is made in the default mode, whatever this one configured.
        CDAudioManager::configure(kAMM_FxPlusMusicIfNoOtherAudio);
        ReleasePool::drain();
        host::setBundlePath("");
        host::selectDefaultAudioDevice();
        host::NotificationCenter::shared().reset();
        host::RunLoop::main().reset();
        host::AudioSession::shared().reset();
    }
    // The first call in a test creates the manager, and creation already reads the session, so
    // what is set up after that call comes too late for it.
    CDAudioManager* manager() { return CDAudioManager::sharedManager(); }
    CDSoundEngine* engine() { return manager()->soundEngine(); }
    Block render(int frames) { return audiotest::render(engine()->openALContext(), frames); }
    // Loads into buffer 0, the id the tests then pass to playSound. A failure gives -1, which
    // their assertion on 0 catches.
    int loadTone()
    {
        return engine()->loadBuffer(0, "tone.m4v") ? 0 : -1;
    }

    TempDir dir_;
};

TEST_F(AudioManagerTest, ModesChooseTheSessionCategory)
{
    struct Case {
        int mode;
        bool otherAudio;
        const char* category;
        bool music;
    };
    // Other audio matters only to kAMM_FxPlusMusicIfNoOtherAudio and to unknown modes, which act
    // like it: 9 with other audio gives ambient and no music, -1 without it gives solo ambient and
    // music.
    const Case cases[] = {
        {kAMM_FxOnly, false, host::AudioSession::kCategoryAmbient, false},
        {kAMM_FxPlusMusic, true, host::AudioSession::kCategorySoloAmbient, true},
        {kAMM_FxPlusMusicIfNoOtherAudio, false, host::AudioSession::kCategorySoloAmbient, true},
        {kAMM_FxPlusMusicIfNoOtherAudio, true, host::AudioSession::kCategoryAmbient, false},
        {kAMM_MediaPlayback, false, host::AudioSession::kCategoryPlayback, true},
        {kAMM_PlayAndRecord, false, host::AudioSession::kCategoryPlayAndRecord, true},
        {9, true, host::AudioSession::kCategoryAmbient, false},
        {-1, false, host::AudioSession::kCategorySoloAmbient, true},
    };
    for (const Case& c : cases) {
        host::AudioSession::shared().setOtherAudioPlaying(c.otherAudio);
        // One manager serves all rows. Two rows in succession set the same mode with different
        // other audio, so setMode must decide afresh even when the mode itself does not change.
        manager()->setMode(c.mode);
        EXPECT_EQ(host::AudioSession::shared().category(), c.category) << c.mode << " " << c.otherAudio;
        EXPECT_EQ(manager()->willPlayBackgroundMusic(), c.music) << c.mode << " " << c.otherAudio;
    }
    // The manager does not activate the session on its own.
    EXPECT_FALSE(host::AudioSession::shared().isActive());
    EXPECT_FALSE(manager()->isDeviceMuted());
}

TEST_F(AudioManagerTest, SharedManagerIsMadeOnceInModeTwo)
{
    EXPECT_EQ(CDAudioManager::sharedManagerState(), kAMStateUninitialised);
    // Set before the manager exists, so that its very creation has to take other audio into
    // account and choose the ambient category.
    host::AudioSession::shared().setOtherAudioPlaying(true);
    CDAudioManager* m = manager();
    EXPECT_EQ(CDAudioManager::sharedManagerState(), kAMStateInitialised);
    EXPECT_EQ(m->mode(), kAMM_FxPlusMusicIfNoOtherAudio);
    EXPECT_EQ(host::AudioSession::shared().category(), host::AudioSession::kCategoryAmbient);
    EXPECT_EQ(CDAudioManager::sharedManager(), m);
    EXPECT_EQ(m->backgroundMusic(), m->audioSourceForChannel(kASC_Left));
    EXPECT_TRUE(m->audioSourceForChannel(kASC_Left)->backgroundMusic());
    EXPECT_FALSE(m->audioSourceForChannel(kASC_Right)->backgroundMusic());
    // Channel numbers are checked at both ends: one past the last channel and a negative one each
    // give null.
    EXPECT_EQ(m->audioSourceForChannel(2), nullptr);
    EXPECT_EQ(m->audioSourceForChannel(-1), nullptr);
    try {
        CDAudioManager second;
        FAIL() << "a second manager was made";
    } catch (const AssertionFailure& failure) {
        EXPECT_STREQ(failure.what(), "Attempted to allocate a second instance of a singleton.");
    }
}

TEST_F(AudioManagerTest, MusicIsLoadedButNotPlayedWhenOtherAudioPlays)
{
    host::AudioSession::shared().setOtherAudioPlaying(true);
    manager()->playBackgroundMusic("music.m4v", true);
    EXPECT_EQ(manager()->backgroundMusic()->state(), kLASLoaded);
    EXPECT_NE(manager()->backgroundMusic()->audioSourcePlayer(), nullptr);
    EXPECT_FALSE(manager()->isBackgroundMusicPlaying());
    // Resuming must not be a way round the rule that refused the play, even though a player is
    // loaded and ready.
    manager()->resumeBackgroundMusic();
    EXPECT_FALSE(manager()->isBackgroundMusicPlaying());

    host::AudioSession::shared().setOtherAudioPlaying(false);
    // Whether music may play is decided when the mode is set, so the same mode is set again to
    // make the manager notice that the other audio has gone.
    manager()->setMode(kAMM_FxPlusMusicIfNoOtherAudio);
    manager()->playBackgroundMusic("music.m4v", true);
    EXPECT_TRUE(manager()->isBackgroundMusicPlaying());
    EXPECT_GT(render(4096).rms(), 0.01);
}

TEST_F(AudioManagerTest, LoadingTheSameFileAgainPausesAndRewinds)
{
    CDLongAudioSource* music = manager()->backgroundMusic();
    manager()->playBackgroundMusic("music.m4v", true);
    CDLongAudioPlayer* player = music->audioSourcePlayer();
    // A quarter of a second is played, so the position is well past the 0.1 checked next and the
    // rewind has something to undo.
    render(kRate / 4);
    EXPECT_GT(player->currentTime(), 0.1);
    music->load("music.m4v");
    // Loading the same path keeps the player object, so a pointer taken earlier stays good; only
    // its position and playing state change.
    EXPECT_EQ(music->audioSourcePlayer(), player);
    EXPECT_FALSE(music->isPlaying());
    EXPECT_NEAR(player->currentTime(), 0.0, 1e-6);
    // Another file replaces the player.
    music->load("short.m4v");
    EXPECT_NE(music->audioSourcePlayer(), nullptr);
    EXPECT_EQ(music->audioSourceFilePath(), "short.m4v");
    // A file that cannot be opened still leaves the channel loaded, silent.
    music->load("missing.m4v");
    EXPECT_EQ(music->state(), kLASLoaded);
    EXPECT_EQ(music->audioSourcePlayer(), nullptr);
    // The channel counts as loaded but has no player, so play() has to cope with null and leave
    // the channel not playing.
    music->play();
    EXPECT_FALSE(music->isPlaying());
}

// A tune that another takes the place of, or that a stop ends, is silent at
// once: the release pool may hold its player until the run loop's next pass,
// which these steps never reach.
TEST_F(AudioManagerTest, AReplacedOrStoppedTuneIsSilentAtOnce)
{
    // This file opens and plays like any other but holds only zeros, so sound heard after the
    // switch can come only from the tune it replaced.
    writeWav(dir_.file("silence.m4v"), std::vector<double>(kRate / 2, 0.0));
    struct Case {
        const char* name;
        std::function<void(CDAudioManager*)> after;  // music.m4v plays on the left channel
    };
    const Case cases[] = {
        {"another tune, then a stop",
         [](CDAudioManager* m) {
             m->playBackgroundMusic("short.m4v", true);
             m->stopBackgroundMusic();
         }},
        {"a silent tune in its place", [](CDAudioManager* m) { m->playBackgroundMusic("silence.m4v", true); }},
        {"a file that cannot be opened in its place",
         [](CDAudioManager* m) { m->playBackgroundMusic("missing.m4v", true); }},
        {"the channel loads another file", [](CDAudioManager* m) { m->audioSourceLoad("silence.m4v", kASC_Left); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager()->playBackgroundMusic("music.m4v", true);
        // Proves that the old tune was audible, since otherwise the silence expected below would
        // prove nothing.
        ASSERT_GT(render(2048).rms(), 0.1);
        c.after(manager());
        EXPECT_EQ(render(2048).peak(), 0.0);
        // The pool is drained only after the silence was measured, so a player still held by it
        // had its chance to be heard.
        manager()->stopBackgroundMusic();
        ReleasePool::drain();
    }
}

TEST_F(AudioManagerTest, FinishedMusicTellsTheCompletionListener)
{
    RefPtr<Listener> listener(autoreleased(new Listener));
    manager()->setBackgroundMusicCompletionListener(listener, CC_SELECTOR(&Listener::musicDone));
    manager()->playBackgroundMusic("short.m4v", false);
    ASSERT_TRUE(manager()->isBackgroundMusicPlaying());
    // One poll while the music still plays: the timer must not report an end that has not come.
    host::RunLoop::main().advance(CDLongAudioPlayer::kPollInterval);
    EXPECT_EQ(listener->calls, 0);
    render(kRate / 5);  // twice the file
    // The end is visible at once in the playing state, but the listener hears of it only from the
    // next poll, so the clock has to advance before its count rises.
    EXPECT_FALSE(manager()->isBackgroundMusicPlaying());
    host::RunLoop::main().advance(CDLongAudioPlayer::kPollInterval);
    EXPECT_EQ(listener->calls, 1);
    // A further second lets the poll timer run again if it is still going; the end must be
    // reported once and not at each poll.
    host::RunLoop::main().advance(1.0);
    EXPECT_EQ(listener->calls, 1);

    // Looping music does not finish.
    manager()->playBackgroundMusic("short.m4v", true);
    // A whole second is ten times the file, so a player that ignored the loop request would have
    // ended long before the check.
    render(kRate);
    host::RunLoop::main().advance(1.0);
    EXPECT_TRUE(manager()->isBackgroundMusicPlaying());
    EXPECT_EQ(listener->calls, 1);
}

TEST_F(AudioManagerTest, MusicAskedToLoopLoopsWhateverTheFileWasDoing)
{
    // The same file asked to play once, then asked to loop while it still
    // plays, is paused, or has ended.
    enum class Before { Playing, Paused, Ended };
    for (Before before : {Before::Playing, Before::Paused, Before::Ended}) {
        manager()->playBackgroundMusic("short.m4v", false);
        // Half of the file has been played here, so the second request arrives in the middle of a
        // pass unless the case pauses or ends it first.
        render(kRate / 20);
        if (before == Before::Paused) manager()->pauseBackgroundMusic();
        if (before == Before::Ended) render(kRate / 5);
        manager()->playBackgroundMusic("short.m4v", true);
        render(kRate / 2);  // five times the file
        EXPECT_TRUE(manager()->isBackgroundMusicPlaying()) << int(before);
        EXPECT_GT(render(2048).rms(), 0.05) << int(before);
        manager()->stopBackgroundMusic();
    }
}

TEST_F(AudioManagerTest, LoopCountSetWhileTheFilePlaysCountsFromThePassUnderWay)
{
    // short.m4v lasts ten blocks of 441 frames.
    constexpr int kBlock = 441;
    constexpr int kBlocksPerPass = 10;
    struct Case {
        const char* name;
        int loops;          // when play starts
        int changeAfter;    // blocks
        int newLoops;
        bool paused;        // the change is made while paused
        int passes;         // heard in all; -1: still playing after ten
    };
    // A new count is added to the pass being played. For ever, then one more: after 15 blocks the
    // second pass is under way, and one more makes 3 in all. Four more, then none: the change also
    // falls in the second pass, which becomes the last, so 2.
    const Case cases[] = {
        {"once, then for ever", 0, 5, -1, false, -1},
        {"once, then two more", 0, 5, 2, false, 3},
        {"for ever, then none more", -1, 15, 0, false, 2},
        {"for ever, then one more", -1, 15, 1, false, 3},
        {"four more, then none", 4, 15, 0, false, 2},
        {"three more, then one", 3, 5, 1, false, 2},
        {"paused once, then for ever", 0, 5, -1, true, -1},
        {"paused four more, then none", 4, 15, 0, true, 2},
        {"paused once, then one more", 0, 5, 1, true, 2},
    };
    CDLongAudioSource* channel = manager()->audioSourceLoad("short.m4v", kASC_Right);
    for (const Case& c : cases) {
        // The previous case may have left the channel stopped or at its end, so count and position
        // are set before play starts.
        channel->setNumberOfLoops(c.loops);
        channel->rewind();
        channel->play();
        int heard = 0;
        // Each audible block adds one, so dividing the total by ten gives the passes heard.
        for (int i = 0; i < c.changeAfter; ++i) heard += render(kBlock).rms() > 0.05;
        if (c.paused) {
            channel->pause();
            // A paused block is silent and uses up nothing of the file, so it is checked for
            // silence but left out of the count.
            EXPECT_EQ(render(kBlock).peak(), 0.0) << c.name;
        }
        channel->setNumberOfLoops(c.newLoops);
        if (c.paused) channel->play();
        // Counting stops at 100 blocks, ten passes. Endless looping must fill them all, 100 of
        // 100, while the finite cases end far earlier, the longest after 3 passes or 30 blocks.
        const int limit = 10 * kBlocksPerPass;
        for (int i = c.changeAfter; i < limit; ++i) heard += render(kBlock).rms() > 0.05;
        if (c.passes < 0) {
            EXPECT_EQ(heard, limit) << c.name;
            EXPECT_TRUE(channel->isPlaying()) << c.name;
        } else {
            EXPECT_NEAR(heard, c.passes * kBlocksPerPass, 1) << c.name;
            EXPECT_FALSE(channel->isPlaying()) << c.name;
        }
        channel->stop();
    }
}

TEST_F(AudioManagerTest, MuteReachesTheEngineAndBothChannels)
{
    ASSERT_EQ(loadTone(), 0);
    // Gain and volume differ from each other and from 1, so an unmute that restored a default or
    // mixed up the two would be caught below.
    engine()->setMasterGain(0.8f);
    manager()->backgroundMusic()->setVolume(0.5f);
    manager()->audioSourceLoad("short.m4v", kASC_Right);
    manager()->playBackgroundMusic("music.m4v", true);
    manager()->setMute(true);
    EXPECT_TRUE(engine()->mute());
    for (int c : {kASC_Left, kASC_Right}) EXPECT_TRUE(manager()->audioSourceForChannel(c)->mute());
    // A play while muted still gets a source; it is merely silent, and it can be heard once the
    // mute is lifted.
    ASSERT_TRUE(played(engine()->playSound(0, 0, 1.0f, 0.0f, 1.0f, true)));
    render(2048);
    EXPECT_EQ(render(2048).peak(), 0.0);

    manager()->setMute(false);
    EXPECT_FLOAT_EQ(engine()->masterGain(), 0.8f);
    EXPECT_FLOAT_EQ(manager()->backgroundMusic()->audioSourcePlayer()->volume(), 0.5f);
    EXPECT_FLOAT_EQ(manager()->audioSourceForChannel(kASC_Right)->audioSourcePlayer()->volume(), 1.0f);
    render(2048);
    EXPECT_GT(render(2048).rms(), 0.01);

    // Disabling goes further than muting: the music stops and new effects are refused instead of
    // playing silently.
    manager()->setEnabled(false);
    EXPECT_FALSE(engine()->enabled());
    EXPECT_FALSE(manager()->isBackgroundMusicPlaying());
    EXPECT_EQ(engine()->playSound(0, 0, 1.0f, 0.0f, 1.0f, false), kCDSoundNotPlayed);
    manager()->setEnabled(true);
    EXPECT_TRUE(played(engine()->playSound(0, 0, 1.0f, 0.0f, 1.0f, false)));
}

TEST_F(AudioManagerTest, ResignStopsPlayingChannelsAndResumesThemOnReturn)
{
    manager()->setResignBehavior(kAMRBStopPlay, true);
    // A second registration would have each notice handled twice, so the observer counts must stay
    // at 1.
    manager()->setResignBehavior(kAMRBStopPlay, true);  // observes once
    EXPECT_EQ(host::NotificationCenter::shared().observerCount(kCDApplicationWillResignActive), 1u);
    EXPECT_EQ(host::NotificationCenter::shared().observerCount(kCDApplicationDidBecomeActive), 1u);

    manager()->playBackgroundMusic("music.m4v", true);
    // Only a channel that was playing at the moment of resigning may be started on return, so this
    // one must still be silent at the end of the round.
    manager()->audioSourceLoad("short.m4v", kASC_Right);  // loaded, never played
    host::NotificationCenter::shared().post(kCDApplicationWillResignActive);
    host::NotificationCenter::shared().deliverPending();
    EXPECT_TRUE(manager()->isResigned());
    EXPECT_EQ(host::AudioSession::shared().category(), host::AudioSession::kCategoryAmbient);
    EXPECT_FALSE(manager()->isBackgroundMusicPlaying());

    host::NotificationCenter::shared().post(kCDApplicationDidBecomeActive);
    host::NotificationCenter::shared().deliverPending();
    EXPECT_FALSE(manager()->isResigned());
    EXPECT_EQ(host::AudioSession::shared().category(), host::AudioSession::kCategorySoloAmbient);
    EXPECT_TRUE(manager()->isBackgroundMusicPlaying());
    EXPECT_FALSE(manager()->audioSourceForChannel(kASC_Right)->isPlaying());

    // When other audio started meanwhile, nothing resumes.
    manager()->applicationWillResignActive();
    // The other audio begins while the application is inactive. The return looks at it again, so
    // music is no longer allowed and the channel stopped by the resign stays stopped.
    host::AudioSession::shared().setOtherAudioPlaying(true);
    manager()->applicationDidBecomeActive();
    EXPECT_FALSE(manager()->isBackgroundMusicPlaying());
    EXPECT_FALSE(manager()->willPlayBackgroundMusic());

    // Behaviour 2 stops for good; the new behaviour is stored without new observers.
    host::AudioSession::shared().setOtherAudioPlaying(false);
    manager()->setResignBehavior(kAMRBStop, true);
    EXPECT_EQ(manager()->resignBehavior(), kAMRBStop);
    EXPECT_EQ(host::NotificationCenter::shared().observerCount(kCDApplicationWillResignActive), 1u);
    manager()->playBackgroundMusic("music.m4v", true);
    manager()->applicationWillResignActive();
    manager()->applicationDidBecomeActive();
    EXPECT_FALSE(manager()->isBackgroundMusicPlaying());
}

TEST_F(AudioManagerTest, TerminationNoticeStopsTheBackgroundMusic)
{
    manager()->playBackgroundMusic("music.m4v", true);
    ASSERT_TRUE(manager()->isBackgroundMusicPlaying());
    // Not yet observing: the notice goes unheard.
    host::NotificationCenter::shared().post(kCDApplicationWillTerminate);
    host::NotificationCenter::shared().deliverPending();
    EXPECT_TRUE(manager()->isBackgroundMusicPlaying());

    // kAMRBDoNothing concerns resigning only: asking for observation with it still registers for
    // termination, and that notice stops the music.
    manager()->setResignBehavior(kAMRBDoNothing, true);
    EXPECT_EQ(host::NotificationCenter::shared().observerCount(kCDApplicationWillTerminate), 1u);
    host::NotificationCenter::shared().post(kCDApplicationWillTerminate);
    host::NotificationCenter::shared().deliverPending();
    EXPECT_FALSE(manager()->isBackgroundMusicPlaying());
}

TEST_F(AudioManagerTest, ResignWithNoLongAudioChangesOnlyTheCategory)
{
    // With false no observer is registered, so the handlers are called directly below.
    manager()->setResignBehavior(kAMRBStopPlay, false);
    EXPECT_EQ(host::NotificationCenter::shared().observerCount(kCDApplicationWillResignActive), 0u);
    manager()->applicationDidBecomeActive();  // not resigned: nothing
    EXPECT_FALSE(manager()->isResigned());
    manager()->applicationWillResignActive();
    EXPECT_EQ(host::AudioSession::shared().category(), host::AudioSession::kCategoryAmbient);
    manager()->applicationDidBecomeActive();
    EXPECT_EQ(host::AudioSession::shared().category(), host::AudioSession::kCategorySoloAmbient);
    EXPECT_FALSE(manager()->isBackgroundMusicPlaying());
    // Resigning and returning must not create a player on a channel that had none.
    EXPECT_EQ(manager()->backgroundMusic()->state(), kLASNotLoaded);
}

TEST_F(AudioManagerTest, InterruptionFailedPlayRecoveryAndNextPlay)
{
    ASSERT_EQ(loadTone(), 0);
    host::AudioSession::shared().beginInterruption();
    EXPECT_TRUE(manager()->isInterrupted());
    EXPECT_FALSE(host::hasCurrentAudioContext());
    // The interruption ends, but the manager never hears of it.
    host::AudioSession::shared().setDelegate(nullptr);
    host::AudioSession::shared().endInterruption();
    host::AudioSession::shared().setDelegate(manager());
    EXPECT_TRUE(manager()->isInterrupted());

    // The play fails, and its notice brings the context back.
    EXPECT_EQ(engine()->playSound(0, 0, 1.0f, 0.0f, 1.0f, false), kCDSoundNoSource);
    // The failed play only posted a notice; the recovery happens when it is delivered. The sound
    // that failed is lost, and a new play is needed to hear something.
    host::NotificationCenter::shared().deliverPending();
    EXPECT_FALSE(manager()->isInterrupted());
    EXPECT_TRUE(engine()->openALContext()->isCurrent());

    const ALuint s = engine()->playSound(0, 0, 1.0f, 0.0f, 1.0f, false);
    ASSERT_TRUE(played(s));
    render(1024);
    EXPECT_GT(render(2048).rms(), 0.05);
}

TEST_F(AudioManagerTest, InterruptionSilencesEverySoundUntilItEnds)
{
    // A looping effect and looping music play; an interruption comes. When it
    // ends the effect carries on, and the music plays on unless other audio
    // began meanwhile, so that the manager no longer plays music.
    for (bool otherAudioMeanwhile : {false, true}) {
        host::AudioSession& session = host::AudioSession::shared();
        session.setOtherAudioPlaying(false);
        // The second round inherits the first one's manager, so other audio is cleared and then
        // the mode set, in that order, to allow music again.
        manager()->setMode(kAMM_FxPlusMusicIfNoOtherAudio);
        ASSERT_EQ(loadTone(), 0);
        const ALuint effect = engine()->playSound(0, 0, 1.0f, 0.0f, 1.0f, true);
        ASSERT_TRUE(played(effect));
        manager()->playBackgroundMusic("music.m4v", true);
        ASSERT_TRUE(manager()->isBackgroundMusicPlaying());
        render(1024);
        ASSERT_GT(render(2048).rms(), 0.05);

        session.beginInterruption();
        EXPECT_EQ(render(4096).peak(), 0.0) << otherAudioMeanwhile;
        if (otherAudioMeanwhile) {
            session.setOtherAudioPlaying(true);
            // The mode is set during the interruption, so the manager has already given up music
            // when the interruption ends and must not restart it.
            manager()->setMode(kAMM_FxPlusMusicIfNoOtherAudio);
        }
        session.endInterruption(host::AudioSession::kShouldResume);
        ASSERT_TRUE(engine()->openALContext()->isCurrent());
        EXPECT_EQ(manager()->isBackgroundMusicPlaying(), !otherAudioMeanwhile) << otherAudioMeanwhile;
        render(1024);
        const Block both = render(2048);
        // Stopping the effect separates the two sounds. The block before holds the effect with any
        // music, the one after only the music, which must be silent if other audio began.
        engine()->stopSound(effect);
        render(1024);
        const Block music = render(2048);
        EXPECT_GT(both.rms(), 0.05) << otherAudioMeanwhile;
        if (otherAudioMeanwhile)
            EXPECT_EQ(music.peak(), 0.0);
        else
            EXPECT_GT(music.rms(), 0.05);
        manager()->stopBackgroundMusic();
    }
}

// Counts the calls and restarts the player when the interruption ends, so a player that plays
// again afterwards shows that the end reached its delegate.
class InterruptionRecorder : public CDLongAudioPlayerDelegate {
public:
    void audioPlayerBeginInterruption(CDLongAudioPlayer*) override { ++begins; }
    void audioPlayerEndInterruption(CDLongAudioPlayer* player) override
    {
        ++ends;
        if (player) player->play();
    }
    int begins = 0;
    int ends = 0;
};

TEST_F(AudioManagerTest, LongAudioPlayerHearsInterruptionsItWasPlayingThrough)
{
    struct Case {
        const char* name;
        bool playing;     // when the interruption begins
        int endFlags;
        int begins, ends;
        bool playingAfter;
    };
    // The delegate hears the begin only if the player was playing, and the end only if the resume
    // flag came too: playing without the flag gives 1 begin and 0 ends, and paused gives none of
    // either.
    const Case cases[] = {
        {"playing, may resume", true, host::AudioSession::kShouldResume, 1, 1, true},
        {"playing, may not resume", true, 0, 1, 0, false},
        {"paused", false, host::AudioSession::kShouldResume, 0, 0, false},
    };
    // Called for its side effect: the manager and its engine exist before the first player is
    // opened.
    manager();
    for (const Case& c : cases) {
        RefPtr<CDLongAudioPlayer> player(CDLongAudioPlayer::playerWithContentsOfFile<CDLongAudioPlayer>(dir_.file("music.m4v")));
        ASSERT_TRUE(player) << c.name;
        InterruptionRecorder recorder;
        player->setDelegate(&recorder);
        player->setNumberOfLoops(-1);
        player->play();
        if (!c.playing) player->pause();
        render(2048);
        // The position is taken just before the interruption. Nothing is rendered after it, so the
        // player must still stand there at the end, whether resumed or not.
        const double before = player->currentTime();

        host::AudioSession::shared().beginInterruption();
        EXPECT_EQ(recorder.begins, c.begins) << c.name;
        // Resumed or not, the manager brings its context back for the check.
        host::AudioSession::shared().endInterruption(c.endFlags);
        manager()->audioSessionResumed();
        EXPECT_EQ(recorder.ends, c.ends) << c.name;
        EXPECT_EQ(player->isPlaying(), c.playingAfter) << c.name;
        // Paused, it stood where the interruption found it.
        EXPECT_NEAR(player->currentTime(), before, 0.01) << c.name;
        // The recorder lives on the stack and is destroyed before the player, which must not be
        // left pointing at it.
        player->setDelegate(nullptr);
    }
}

TEST_F(AudioManagerTest, InterruptionEndsOnlyWithTheResumeFlag)
{
    CDAudioManager* m = manager();
    host::AudioSession::shared().beginInterruption();
    // Without the resume flag the manager stays interrupted and its context stays detached,
    // although the session itself has let go.
    host::AudioSession::shared().endInterruption(0);
    EXPECT_TRUE(m->isInterrupted());
    EXPECT_FALSE(host::hasCurrentAudioContext());
    host::AudioSession::shared().beginInterruption();  // already interrupted: no change
    host::AudioSession::shared().endInterruption(host::AudioSession::kShouldResume);
    EXPECT_FALSE(m->isInterrupted());
    EXPECT_TRUE(engine()->openALContext()->isCurrent());
    // The flagged end brings back all three: the current context, the manager's own active state
    // and the session's activation.
    EXPECT_TRUE(m->audioSessionActive());
    EXPECT_TRUE(host::AudioSession::shared().isActive());
}

TEST_F(AudioManagerTest, SessionActivationIsRetriedFromATimerNotBySleeping)
{
    ASSERT_EQ(loadTone(), 0);
    host::AudioSession& session = host::AudioSession::shared();
    session.beginInterruption();
    ASSERT_TRUE(manager()->isInterrupted());
    const int attemptsBefore = session.activationAttempts();

    // Recovery runs while the session still refuses activation: sound is
    // back at once, the activation waits for the timer.
    EXPECT_EQ(engine()->playSound(0, 0, 1.0f, 0.0f, 1.0f, false), kCDSoundNoSource);
    // Delivery runs the recovery, which makes the context current and tries to activate the
    // session once. The refusal costs no sound, as the play two lines on shows.
    host::NotificationCenter::shared().deliverPending();
    EXPECT_TRUE(engine()->openALContext()->isCurrent());
    EXPECT_TRUE(played(engine()->playSound(0, 0, 1.0f, 0.0f, 1.0f, false)));
    EXPECT_EQ(session.activationAttempts(), attemptsBefore + 1);
    EXPECT_FALSE(session.isActive());

    // One interval gives exactly one more attempt, the second in all, and it is refused because
    // the interruption still holds the session.
    host::RunLoop::main().advance(CDAudioManager::kActivationRetryInterval);
    EXPECT_EQ(session.activationAttempts(), attemptsBefore + 2);
    EXPECT_FALSE(session.isActive());

    // The flag is 0, so this end does not make the manager resume; it is the next timer attempt
    // that activates the session.
    session.endInterruption(0);  // the system lets go
    host::RunLoop::main().advance(CDAudioManager::kActivationRetryInterval);
    EXPECT_TRUE(session.isActive());
    EXPECT_TRUE(manager()->audioSessionActive());
    const int attemptsAfter = session.activationAttempts();
    // After success the timer must be gone: ten more seconds may not add an attempt.
    host::RunLoop::main().advance(10.0);
    EXPECT_EQ(session.activationAttempts(), attemptsAfter);
}

TEST_F(AudioManagerTest, SessionActivationGivesUpAfterElevenAttempts)
{
    CDAudioManager* m = manager();
    host::AudioSession& session = host::AudioSession::shared();
    session.beginInterruption();
    ASSERT_TRUE(m->isInterrupted());
    // Taken before the first direct attempt, so the limit counts that one together with the timed
    // retries.
    const int before = session.activationAttempts();
    manager()->audioSessionResumed();
    // The session refuses throughout, and thirty intervals are far more than the retries need, so
    // a timer that went on past its limit would push the count too high.
    for (int i = 0; i < 30; ++i) host::RunLoop::main().advance(CDAudioManager::kActivationRetryInterval);
    EXPECT_EQ(session.activationAttempts() - before, CDAudioManager::kActivationAttempts);
    EXPECT_FALSE(session.isActive());
    EXPECT_TRUE(engine()->openALContext()->isCurrent());
}

TEST_F(AudioManagerTest, AsynchronousInitialisationEndsInitialised)
{
    CDAudioManager::initAsynchronously(kAMM_FxPlusMusic);
    EXPECT_NE(CDAudioManager::sharedManagerState(), kAMStateUninitialised);
    // The state has already left uninitialised when the first call returns, so this one is
    // ignored, and the mode found at the end is the first call's.
    CDAudioManager::initAsynchronously(kAMM_FxOnly);  // only once
    // The work finishes on its own time, so the state is polled once a millisecond, up to 10000
    // times or about ten seconds, and the assertion after the loop reports a start that never
    // ended.
    for (int i = 0; i < 10000 && CDAudioManager::sharedManagerState() != kAMStateInitialised; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(CDAudioManager::sharedManagerState(), kAMStateInitialised);
    EXPECT_EQ(manager()->mode(), kAMM_FxPlusMusic);
    EXPECT_TRUE(engine()->functioning());
}

TEST_F(AudioManagerTest, EndTearsDownAndANewManagerStartsAfresh)
{
    CDAudioManager* first = manager();
    manager()->playBackgroundMusic("music.m4v", true);
    CDAudioManager::end();
    ReleasePool::drain();  // the engine was handed over autoreleased
    EXPECT_EQ(CDAudioManager::sharedManagerState(), kAMStateUninitialised);
    EXPECT_FALSE(host::hasCurrentAudioContext());
    // The notification centre and the session outlive the manager, so it must have left both;
    // otherwise a later notice or interruption would reach a freed object.
    EXPECT_EQ(host::NotificationCenter::shared().observerCount(kCDN_BadAlContext), 0u);
    EXPECT_EQ(host::AudioSession::shared().delegate(), nullptr);
    (void)first;
    CDAudioManager* second = manager();
    EXPECT_TRUE(second->soundEngine()->functioning());
    // Exactly one observer again: the new manager registered itself, and nothing of the old one
    // was left to add to the count.
    EXPECT_EQ(host::NotificationCenter::shared().observerCount(kCDN_BadAlContext), 1u);
}

}  // namespace
