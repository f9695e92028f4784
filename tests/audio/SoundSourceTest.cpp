/*
 * Takes sound sources that a CDSoundEngine hands out to a caller, drives them on a loopback
 * device, and checks the getters, the OpenAL state and the samples rendered. The first fixture
 * works on the engine itself, the second goes through the SimpleAudioEngine facade with a WAV file
 * on disk, and the last tests drive interrupt target groups without setting up a device.
 * References decide much of what is checked: a source stays locked while somebody holds it, and a
 * dropped reference may still sit in the release pool. That is why the tests drain the pool before
 * they look at locks, reuse a source or replace an engine.
 */
#include "AudioTestSupport.h"
#include "CDAudioInterruptTargetGroup.h"
#include "CDAudioManager.h"
#include "CDBufferManager.h"
#include "CDSoundEngine.h"
#include "CDSoundSource.h"
#include "HostAudio.h"
#include "HostAudioSession.h"
#include "HostFiles.h"
#include "NotificationCenter.h"
#include "RefPtr.h"
#include "ReleasePool.h"
#include "RunLoop.h"
#include "SimpleAudioEngine.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace audiotest;

// A sound engine on the loopback device with a 441 Hz tone as sound id 0 and
// a half-second 882 Hz tone as id 1.
class SoundSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::NotificationCenter::shared().reset();
        // The loopback device has to be selected before the engine is initialised, so that the
        // engine's context is one render() can pull samples from.
        host::selectLoopbackAudioDevice(kRate);
        engine_ = autoreleased(new CDSoundEngine);
        engine_->init();
        // After this drain engine_ is the only owner left, so clearing it later really ends the
        // engine.
        ReleasePool::drain();
        ASSERT_TRUE(engine_->functioning());
        ASSERT_EQ(engine_->sourceTotal(), kCDSourceLimit);
        ASSERT_TRUE(loadTone(0, 441.0, kRate));
        // kRate / 2 frames at kRate frames a second last 0.5 s, the duration the tests expect of
        // sound 1; sound 0 lasts a full second.
        ASSERT_TRUE(loadTone(1, 882.0, kRate / 2));
    }
    void TearDown() override
    {
        // Sources still in the pool are let go while the engine exists, and the engine goes before
        // the device under it is switched.
        ReleasePool::drain();
        engine_ = nullptr;
        host::selectDefaultAudioDevice();
        host::NotificationCenter::shared().reset();
    }

    bool loadTone(int soundId, double hz, int frames) { return audiotest::loadTone(engine_, soundId, hz, frames); }
    Block render(int frames) { return audiotest::render(engine_->openALContext(), frames); }
    Block steady(int frames = 8820) { return audiotest::steady(engine_->openALContext(), frames); }
    // Asks OpenAL for the state of each source instead of relying on the engine's records, so
    // sources held by a caller are counted too.
    int playingCount() const
    {
        int n = 0;
        for (int i = 0; i < engine_->sourceTotal(); ++i) {
            ALint s = 0;
            alGetSourcei(engine_->sourceInfo(i)->sourceId, AL_SOURCE_STATE, &s);
            if (s == AL_PLAYING) ++n;
        }
        return n;
    }
    // A status entry is the source's index times two, with the low bit set while the source is
    // locked: source 3 reads 6 when free and 7 when held. Looks at group 0 alone.
    bool anyLocked() const
    {
        for (int entry : engine_->sourceGroup(0)->sourceStatuses)
            if (entry & 1) return true;
        return false;
    }

    RefPtr<CDSoundEngine> engine_;
};

TEST_F(SoundSourceTest, HandedOutLockedAttachedAndReset)
{
    // Leave odd settings behind on every source; the cursor comes back to 0.
    for (int i = 0; i < kCDSourceLimit; ++i) ASSERT_TRUE(played(engine_->playSound(0, 0, 2.0f, 0.5f, 0.3f, true)));
    // Only the sound stops here. Pitch 2, pan 0.5, gain 0.3 and looping stay on the sources, so
    // the defaults checked below must come from the hand-out itself.
    engine_->stopAllSounds();
    RefPtr<CDSoundSource> source = engine_->soundSourceForSound(1, 0);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->sourceIndex(), 0);
    EXPECT_EQ(source->sourceId(), engine_->sourceInfo(0)->sourceId);
    EXPECT_EQ(source->soundId(), 1);
    EXPECT_EQ(engine_->sourceInfo(0)->attachedBufferId, engine_->bufferInfo(1)->bufferId);
    EXPECT_EQ(engine_->sourceGroup(0)->sourceStatuses[0], 0 * 2 + 1);
    EXPECT_FLOAT_EQ(source->pitch(), 1.0f);
    EXPECT_FLOAT_EQ(source->pan(), 0.0f);
    EXPECT_FLOAT_EQ(source->gain(), 1.0f);
    EXPECT_FALSE(source->looping());
    EXPECT_FALSE(source->isPlaying());
    EXPECT_FLOAT_EQ(source->durationInSeconds(), 0.5f);
    EXPECT_TRUE(source->enabled());
    EXPECT_FALSE(source->mute());

    // Giving up the last reference unlocks the source.
    source = nullptr;
    ReleasePool::drain();
    EXPECT_FALSE(anyLocked());
}

TEST_F(SoundSourceTest, ThirtyOneHeldSourcesLeaveOneForPlaysAndThirtyTwoLeaveNone)
{
    std::vector<RefPtr<CDSoundSource>> held;
    // A name handed out twice would shrink the set, so its size proves that the held sources are
    // all different.
    std::set<ALuint> heldNames;
    for (int i = 0; i < kCDSourceLimit - 1; ++i) {
        RefPtr<CDSoundSource> s = engine_->soundSourceForSound(0, 0);
        ASSERT_TRUE(s) << i;
        heldNames.insert(s->sourceId());
        held.push_back(s);
    }
    ASSERT_EQ(heldNames.size(), std::size_t(kCDSourceLimit - 1));

    // Every play takes the one source left, cutting off the play before.
    const ALuint a = engine_->playSound(0, 0, 1.0f, 0.0f, 1.0f, false);
    ASSERT_TRUE(played(a));
    EXPECT_EQ(heldNames.count(a), 0u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(engine_->playSound(1, 0, 1.0f, 0.0f, 1.0f, false), a);
        EXPECT_EQ(playingCount(), 1);
    }
    // The held sources were never touched by those plays.
    for (const auto& s : held) EXPECT_FALSE(s->isPlaying());

    // The one free source was found playing just now and is handed out all the same. With it gone,
    // a play returns kCDSoundNoSource and a request for a source returns null.
    RefPtr<CDSoundSource> last = engine_->soundSourceForSound(0, 0);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->sourceId(), a);
    EXPECT_EQ(engine_->playSound(0, 0, 1.0f, 0.0f, 1.0f, false), kCDSoundNoSource);
    EXPECT_EQ(engine_->soundSourceForSound(0, 0), nullptr);

    // One given back: plays have a source again.
    const ALuint freed = held.front()->sourceId();
    // Erasing drops the reference that kept this source locked, so its name has to be read
    // beforehand.
    held.erase(held.begin());
    ReleasePool::drain();
    EXPECT_EQ(engine_->playSound(0, 0, 1.0f, 0.0f, 1.0f, false), freed);
}

TEST_F(SoundSourceTest, FailedAttachGivesNothingAndLeavesTheSourceFree)
{
    // An id beyond the buffer table has no buffer to attach.
    EXPECT_EQ(engine_->soundSourceForSound(engine_->bufferTotal() + 5, 0), nullptr);
    EXPECT_EQ(engine_->soundSourceForSound(-1, 0), nullptr);
    EXPECT_EQ(engine_->soundSourceForSound(0, 3), nullptr);  // no such group
    ReleasePool::drain();
    // A lock taken before a failed attach and never given back would show here; it would cost the
    // group that source for all later plays.
    EXPECT_FALSE(anyLocked());
}

TEST_F(SoundSourceTest, TransportGainPanAndLoopingAreHeard)
{
    RefPtr<CDSoundSource> source = engine_->soundSourceForSound(0, 0);
    ASSERT_TRUE(source);
    // Looping keeps the one-second tone sounding through all the blocks measured below.
    source->setLooping(true);
    EXPECT_TRUE(source->looping());
    ASSERT_TRUE(source->play());
    EXPECT_TRUE(source->isPlaying());
    const Block full = steady();
    EXPECT_GT(full.rms(), 0.05);
    EXPECT_NEAR(full.frequency(), 441.0, 10.0);

    source->setGain(0.5f);
    EXPECT_FLOAT_EQ(source->gain(), 0.5f);
    const Block half = steady();
    // Levels are compared as a ratio to the first block, so the check does not depend on how loud
    // the tone itself is.
    EXPECT_NEAR(half.rms() / full.rms(), 0.5, 0.1);

    // Hard right: the left channel goes (nearly) quiet.
    source->setGain(1.0f);
    source->setPan(1.0f);
    EXPECT_FLOAT_EQ(source->pan(), 1.0f);
    const Block right = steady();
    // rms(true) measures the right channel; rms(false), like a plain rms(), measures the left.
    EXPECT_GT(right.rms(true), 2.0 * right.rms(false));
    source->setPan(0.0f);

    // Pitch 2 doubles the frequency.
    source->setPitch(2.0f);
    EXPECT_FLOAT_EQ(source->pitch(), 2.0f);
    EXPECT_NEAR(steady().frequency(), 882.0, 20.0);
    source->setPitch(1.0f);

    EXPECT_TRUE(source->pause());
    EXPECT_FALSE(source->isPlaying());
    EXPECT_LT(steady().peak(), 1e-4);
    EXPECT_TRUE(source->play());
    EXPECT_TRUE(source->rewind());
    // The source was rewound just before and is no longer playing. OpenAL takes a stop in that
    // state as a legal call without effect, so stop() still reports success.
    EXPECT_TRUE(source->stop());
    EXPECT_FALSE(source->isPlaying());
    EXPECT_LT(steady().peak(), 1e-4);
}

TEST_F(SoundSourceTest, OpenALErrorsLandInLastError)
{
    RefPtr<CDSoundSource> source = engine_->soundSourceForSound(0, 0);
    ASSERT_TRUE(source);
    source->setPitch(-1.0f);  // OpenAL refuses a negative pitch
    EXPECT_EQ(source->lastError(), AL_INVALID_VALUE);
    // The error is gone once the getter has run and been asked about, so lastError() has to be
    // read straight after the setter it is meant for.
    EXPECT_FLOAT_EQ(source->pitch(), 1.0f);
    EXPECT_EQ(source->lastError(), AL_NO_ERROR);
    source->setGain(-0.5f);
    EXPECT_EQ(source->lastError(), AL_INVALID_VALUE);
}

TEST_F(SoundSourceTest, SettersRefuseValuesOutsideTheRuleMutedOrNot)
{
    RefPtr<CDSoundSource> source = engine_->soundSourceForSound(0, 0);
    ASSERT_TRUE(source);
    // Pitch, gain and pan are all moved off their defaults of 1, 1 and 0, so a refusal that reset
    // a value would show as clearly as one that let the bad value through.
    source->setPitch(1.5f);
    source->setGain(0.5f);
    source->setPan(-0.25f);  // to the left: the channel measured
    source->setLooping(true);
    ASSERT_TRUE(source->play());
    const Block before = steady();
    // This level is the divisor of the ratios below, so a silent block has to end the test here.
    ASSERT_GT(before.rms(), 0.02);

    for (float level : kRefusedLevels) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        source->setPitch(level);
        EXPECT_EQ(source->lastError(), AL_INVALID_VALUE);
        EXPECT_FLOAT_EQ(source->pitch(), 1.5f);
        source->setGain(level);
        EXPECT_EQ(source->lastError(), AL_INVALID_VALUE);
        EXPECT_FLOAT_EQ(source->gain(), 0.5f);

        // Muted, the gain is kept aside: a refused one is not, and unmuting
        // brings back the last good gain.
        source->setMute(true);
        source->setGain(level);
        EXPECT_EQ(source->lastError(), AL_INVALID_VALUE);
        EXPECT_FLOAT_EQ(source->gain(), 0.5f);
        source->setMute(false);
        EXPECT_FLOAT_EQ(source->gain(), 0.5f);
        // Measures the output as well as the getter: the old gain must be back on the OpenAL
        // source, not just in the object's own record.
        EXPECT_NEAR(steady().rms() / before.rms(), 1.0, 0.05);
    }
    for (float pan : kRefusedPans) {
        SCOPED_TRACE(testing::Message() << "pan " << pan);
        source->setPan(pan);
        EXPECT_EQ(source->lastError(), AL_INVALID_VALUE);
        EXPECT_FLOAT_EQ(source->pan(), -0.25f);
    }
}

TEST_F(SoundSourceTest, HeldSourceStaysHeldAcrossARedefinitionOfTheGroups)
{
    RefPtr<CDSoundSource> held = engine_->soundSourceForSound(0, 0);
    ASSERT_TRUE(held);
    const ALuint heldName = held->sourceId();

    // The sizes add up to all 32 sources in the first three rounds and to 2 in the last, so the
    // held source is tried both where the groups claim everything and where they claim very
    // little.
    for (const std::vector<int>& sizes : {std::vector<int>{kCDSourceLimit}, {16, 16}, {4, 28}, {2}}) {
        SCOPED_TRACE(testing::Message() << sizes.size() << " groups, the first of " << sizes.front());
        ASSERT_TRUE(engine_->defineSourceGroups(sizes));
        for (int g = 0; g < int(sizes.size()); ++g) {
            // Twice the source limit makes 64 plays, enough to go round even the largest group
            // more than once and so past any place where the held source might be picked.
            for (int i = 0; i < 2 * kCDSourceLimit; ++i) {
                const ALuint s = engine_->playSound(0, g, 1.0f, 0.0f, 1.0f, false);
                ASSERT_TRUE(played(s));
                EXPECT_NE(s, heldName);
            }
        }
        EXPECT_NE(engine_->soundSourceForSound(0, 0)->sourceId(), heldName);
        // Lets go of the source handed out on the line before, so that just the held one is locked
        // when the groups are defined again.
        ReleasePool::drain();
    }

    // Given back after a redefinition, it is handed out again.
    held = nullptr;
    ReleasePool::drain();
    // One group of one source leaves the play no choice: it gets the first source, which is the
    // one that was held.
    ASSERT_TRUE(engine_->defineSourceGroups({1}));
    EXPECT_EQ(engine_->playSound(0, 0, 1.0f, 0.0f, 1.0f, false), heldName);
}

TEST_F(SoundSourceTest, MutedSourceKeepsGainAsideAndStaysSilent)
{
    RefPtr<CDSoundSource> source = engine_->soundSourceForSound(0, 0);
    ASSERT_TRUE(source);
    source->setLooping(true);
    ASSERT_TRUE(source->play());
    const Block full = steady();

    source->setMute(true);
    source->setGain(0.8f);
    EXPECT_FLOAT_EQ(source->gain(), 0.8f);
    EXPECT_LT(steady().peak(), 1e-4);

    source->setMute(false);
    EXPECT_FLOAT_EQ(source->gain(), 0.8f);
    // The full block was measured at the default gain of 1, so a ratio of 0.8 shows that the gain
    // set during the mute reached the output after it.
    EXPECT_NEAR(steady().rms() / full.rms(), 0.8, 0.1);
}

TEST_F(SoundSourceTest, DisabledSourceDoesNotPlayAndDisablingStopsIt)
{
    RefPtr<CDSoundSource> source = engine_->soundSourceForSound(0, 0);
    ASSERT_TRUE(source);
    // A looping source does not end by itself, so it must be setEnabled(false) that stops it
    // below.
    source->setLooping(true);
    ASSERT_TRUE(source->play());
    source->setEnabled(false);
    EXPECT_FALSE(source->isPlaying());
    EXPECT_FALSE(source->play());
    EXPECT_FALSE(source->isPlaying());
    source->setEnabled(true);
    EXPECT_TRUE(source->play());
}

TEST_F(SoundSourceTest, SetSoundIdAttachesAnotherSound)
{
    RefPtr<CDSoundSource> source = engine_->soundSourceForSound(0, 0);
    ASSERT_TRUE(source);
    ASSERT_TRUE(source->play());
    source->setSoundId(1);
    EXPECT_EQ(source->soundId(), 1);
    EXPECT_FALSE(source->isPlaying());  // stopped for the new buffer
    // The length follows the attached buffer: 0.5 s for sound 1, where sound 0 gave 1 s.
    EXPECT_FLOAT_EQ(source->durationInSeconds(), 0.5f);
    EXPECT_EQ(engine_->sourceInfo(source->sourceIndex())->attachedBufferId, engine_->bufferInfo(1)->bufferId);
    source->setLooping(true);
    ASSERT_TRUE(source->play());
    EXPECT_NEAR(steady().frequency(), 882.0, 20.0);

    // Unloading the attached sound stops the source and detaches it.
    ASSERT_TRUE(engine_->unloadBuffer(1));
    // The source was looping, so nothing but the unload can have stopped it.
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(SoundSourceTest, PlayWithNoContextPostsBadContext)
{
    RefPtr<CDSoundSource> source = engine_->soundSourceForSound(0, 0);
    ASSERT_TRUE(source);
    int notices = 0;
    // The lambda counts into a local of this test, so it must not be called once the test body has
    // returned.
    host::NotificationCenter::shared().addObserver(kCDN_BadAlContext, [&](const std::string&) { ++notices; });
    host::clearCurrentAudioContext();
    EXPECT_FALSE(source->play());
    // Notices wait in the centre until they are delivered, so the count is read after this call.
    host::NotificationCenter::shared().deliverPending();
    EXPECT_EQ(notices, 1);
    // With the context current again the same source plays, which shows that the missing context
    // alone made play() fail.
    ASSERT_TRUE(engine_->openALContext()->makeCurrent());
    EXPECT_TRUE(source->play());
}

TEST_F(SoundSourceTest, SourceThatOutlivesItsEngineDoesNothing)
{
    RefPtr<CDSoundSource> orphan = engine_->soundSourceForSound(0, 0);
    ASSERT_TRUE(orphan);
    // Slot 0 is also where the new engine puts its first play, so a stray call from the orphan
    // would hit the very source that is checked below.
    ASSERT_EQ(orphan->sourceIndex(), 0);
    engine_ = nullptr;
    ReleasePool::drain();

    // A new engine may hand out the same OpenAL names; the orphan must not
    // reach its sources.
    engine_ = autoreleased(new CDSoundEngine);
    engine_->init();
    ReleasePool::drain();
    ASSERT_TRUE(engine_->functioning());
    ASSERT_TRUE(loadTone(0, 441.0, kRate));
    const ALuint other = engine_->playSound(0, 0, 1.0f, 0.0f, 0.25f, true);
    ASSERT_TRUE(played(other));

    // A source does not keep its engine alive. Once the engine has gone, engine() is null and the
    // transport calls return false.
    EXPECT_EQ(orphan->engine(), nullptr);
    EXPECT_FALSE(orphan->play());
    EXPECT_FALSE(orphan->stop());
    EXPECT_FALSE(orphan->isPlaying());
    // These values differ from the gain of 0.25 and pitch of 1 used by the new engine's play, so a
    // write that got through under a shared OpenAL name would show.
    orphan->setGain(0.0f);
    orphan->setPitch(3.0f);
    orphan->setSoundId(0);
    orphan->setEnabled(false);
    EXPECT_FLOAT_EQ(orphan->durationInSeconds(), 0.0f);
    // The new engine's first source (the orphan's old slot) keeps its own
    // settings.
    ALfloat gain = 0, pitch = 0;
    alGetSourcef(other, AL_GAIN, &gain);
    alGetSourcef(other, AL_PITCH, &pitch);
    EXPECT_FLOAT_EQ(gain, 0.25f);
    EXPECT_FLOAT_EQ(pitch, 1.0f);
    // The new play loops, so it is still running unless the orphan's stop() or setEnabled(false)
    // reached it.
    EXPECT_EQ(playingCount(), 1);
    orphan = nullptr;  // its release must not reach the new engine either
    ReleasePool::drain();
    EXPECT_FALSE(anyLocked());
}

// ---- the facade ----

class SoundSourceFacadeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::RunLoop::main().reset();
        host::NotificationCenter::shared().reset();
        host::AudioSession::shared().reset();
        host::selectLoopbackAudioDevice(kRate);
        host::setBundlePath(dir_.path());
        // The data is WAV whatever the extension says, and kRate / 4 frames give the 0.25 s
        // expected below.
        writeWav(dir_.file("bear1.m4v"), sine(kRate / 4, 441.0));
        audio_ = SimpleAudioEngine::sharedEngine();
    }
    void TearDown() override
    {
        // The pool is drained while the shared engine still exists, and again after end() so that
        // nothing it left there outlives the loopback device.
        ReleasePool::drain();
        SimpleAudioEngine::end();
        ReleasePool::drain();
        host::setBundlePath("");
        host::selectDefaultAudioDevice();
        host::NotificationCenter::shared().reset();
        host::RunLoop::main().reset();
    }

    TempDir dir_;
    // Not owned here: end() in TearDown() finishes the shared engine, and the pointer is of no use
    // after that.
    SimpleAudioEngine* audio_ = nullptr;
};

TEST_F(SoundSourceFacadeTest, SoundSourceForFileLoadsTheFileOrGivesNothing)
{
    // No reference is taken, so the pool must not be drained while the test still uses this
    // pointer.
    CDSoundSource* source = audio_->soundSourceForFile("bear1.m4v");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->soundId(), SimpleAudioEngine::bufferManager()->bufferForFile("bear1.m4v", false));
    EXPECT_FLOAT_EQ(source->durationInSeconds(), 0.25f);
    EXPECT_TRUE(source->play());
    EXPECT_EQ(audio_->soundSourceForFile("missing.m4v"), nullptr);
}

// ---- interrupt target groups ----

class Member : public Object, public CDAudioInterruptProtocol {
public:
    bool mute() const override { return mute_; }
    void setMute(bool mute) override
    {
        mute_ = mute;
        ++calls;
    }
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override
    {
        enabled_ = enabled;
        ++calls;
    }
    bool mute_ = false;
    bool enabled_ = true;
    // Goes up on each setter call, even one that repeats the old value, which lets the test see
    // whether the group passed anything on.
    int calls = 0;
};

TEST(InterruptTargetGroupTest, MembersTakeTheGroupsStateAndFollowItsChanges)
{
    RefPtr<CDAudioInterruptTargetGroup> group(autoreleased(new CDAudioInterruptTargetGroup));
    group->init();
    EXPECT_FALSE(group->mute());
    EXPECT_TRUE(group->enabled());

    RefPtr<Member> a(autoreleased(new Member));
    group->addAudioInterruptTarget(a.get());
    EXPECT_FALSE(a->mute());

    group->setMute(true);
    EXPECT_TRUE(a->mute());
    RefPtr<Member> b(autoreleased(new Member));
    group->addAudioInterruptTarget(b.get());
    EXPECT_TRUE(b->mute());  // muted at once on joining

    group->setEnabled(false);
    EXPECT_FALSE(a->enabled());
    EXPECT_FALSE(b->enabled());

    // Unchanged values are not passed on again.
    const int callsBefore = a->calls;
    group->setMute(true);
    group->setEnabled(false);
    EXPECT_EQ(a->calls, callsBefore);

    group->setMute(false);
    group->setEnabled(true);
    for (Member* m : {a.get(), b.get()}) {
        EXPECT_FALSE(m->mute());
        EXPECT_TRUE(m->enabled());
    }

    // Removing takes that very member out; the group no longer drives it.
    group->removeAudioInterruptTarget(a.get());
    EXPECT_EQ(group->count(), 1u);
    group->setMute(true);
    // This member was unmuted before it left, so false here means that the group's new mute passed
    // it by.
    EXPECT_FALSE(a->mute());
    EXPECT_TRUE(b->mute());
}

TEST(InterruptTargetGroupTest, GroupKeepsItsMembers)
{
    RefPtr<CDAudioInterruptTargetGroup> group(autoreleased(new CDAudioInterruptTargetGroup));
    group->init();
    // Starts with one reference, owned by the test. Joining the group adds a second, and release()
    // takes the count back to one.
    Member* member = new Member;
    group->addAudioInterruptTarget(member);
    member->release();  // the group's reference is the only one left
    ReleasePool::drain();
    ASSERT_EQ(member->retainCount(), 1u);
    group->setMute(true);
    EXPECT_TRUE(member->mute());
    // The group's reference was what kept the member alive, so the raw pointer must not be used
    // from here on.
    group = nullptr;
    ReleasePool::drain();
}

}  // namespace
