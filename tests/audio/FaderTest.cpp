/*
 * Checks volume fades from the bare curve up to audible sound. The first tests ask interpolators
 * for single values; the next put a modifier on a plain float, first driven by hand and then by an
 * action; the rest fade a sound source, the engine's master gain and the music channel. The
 * fixture points the shared audio objects at a loopback device, and fades advance only when a test
 * ticks the scheduler, so a step's value can be worked out beforehand. A running fade spends its
 * first tick showing its start, so the tests give it one tick before they measure progress.
 */
#include "AudioTestSupport.h"
#include "CCActionManager.h"
#include "CCScheduler.h"
#include "CDAudioManager.h"
#include "CDFloatInterpolator.h"
#include "CDPropertyModifier.h"
#include "CDSoundEngine.h"
#include "CDSoundSource.h"
#include "CDXPropertyModifierAction.h"
#include "HostAudioSession.h"
#include "HostFiles.h"
#include "NotificationCenter.h"
#include "RefPtr.h"
#include "ReleasePool.h"
#include "RunLoop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace audiotest;

// ---- the curves ----

struct CurveCase {
    const char* what;
    // A plain int, so that a case can pass a type that is none of the known curves, such as 7.
    int type;
    float start, end, t, expected;
};

// The S-curve share is 3t² - 2t³: at 0.25 that is 0.1875 - 0.03125 = 0.15625. The rising
// exponential share is 2^(10(t-1)) - 0.001, so half way gives 0.03125 - 0.001 = 0.03025, while the
// falling one leaves 2^-5 = 0.03125 without that offset. An unknown type yields 0 during the run,
// even outside its ends, yet still lands on the end value at t = 1.
TEST(FloatInterpolatorTest, CurvesGiveTheirValues)
{
    const CurveCase cases[] = {
        {"linear falling, a quarter in", kIT_Linear, 1.0f, 0.0f, 0.25f, 0.75f},
        {"linear falling at the end is the end exactly", kIT_Linear, 1.0f, 0.0f, 1.0f, 0.0f},
        {"past the end is the end", kIT_Linear, 0.2f, 0.9f, 1.5f, 0.9f},
        {"S-curve half way", kIT_SCurve, 0.0f, 1.0f, 0.5f, 0.5f},
        {"S-curve a quarter in", kIT_SCurve, 0.0f, 1.0f, 0.25f, 0.15625f},
        {"exponential rising at 0", kIT_Exponential, 0.0f, 1.0f, 0.0f, 0.0f},
        {"exponential rising half way", kIT_Exponential, 0.0f, 1.0f, 0.5f, 0.030250f},
        {"exponential falling half way", kIT_Exponential, 1.0f, 0.0f, 0.5f, 0.03125f},
        {"exponential with equal ends, start", kIT_Exponential, 0.4f, 0.4f, 0.0f, 0.4f},
        {"exponential with equal ends, middle", kIT_Exponential, 0.4f, 0.4f, 0.3f, 0.4f},
        {"exponential with equal ends, late", kIT_Exponential, 0.4f, 0.4f, 0.9f, 0.4f},
        {"unknown type", 7, 0.3f, 0.8f, 0.5f, 0.0f},
        {"unknown type at the end", 7, 0.3f, 0.8f, 1.0f, 0.8f},
    };
    for (const CurveCase& c : cases) {
        RefPtr<CDFloatInterpolator> curve(autoreleased(new CDFloatInterpolator));
        curve->init(c.type, c.start, c.end);
        EXPECT_NEAR(curve->interpolate(c.t), c.expected, 1e-6f) << c.what;
    }
    // Each RefPtr has already let go at the end of its pass; the pool's own references to the
    // curves last until this drain.
    ReleasePool::drain();
}

// The results are held between the smaller and the larger end. For 0.5 to 1.0 at t = 0.002 the raw
// share is about -0.00001, which would give 0.499995 and not 0.5; the float comparison is tight
// enough to notice that.
TEST(FloatInterpolatorTest, CurvesNeverLeaveTheRangeOfTheirEnds)
{
    // Just after t = 0 the rising exponential's formula gives a negative
    // share (2^-10 is below 0.001): a gain faded up from 0 would go negative.
    const CurveCase cases[] = {
        {"rising exponential just after 0, from silence", kIT_Exponential, 0.0f, 1.0f, 0.001f, 0.0f},
        {"rising exponential just after 0, from a gain", kIT_Exponential, 0.5f, 1.0f, 0.002f, 0.5f},
        {"time before the start, linear", kIT_Linear, 0.2f, 1.0f, -0.5f, 0.2f},
        {"time before the start, S-curve", kIT_SCurve, 0.2f, 1.0f, -0.5f, 0.2f},
        {"time before the start, falling exponential", kIT_Exponential, 1.0f, 0.0f, -0.5f, 1.0f},
    };
    for (const CurveCase& c : cases) {
        RefPtr<CDFloatInterpolator> curve(autoreleased(new CDFloatInterpolator));
        curve->init(c.type, c.start, c.end);
        EXPECT_FLOAT_EQ(curve->interpolate(c.t), c.expected) << c.what;
    }
    // Over the whole run, for every type, rising and falling.
    for (int type : {kIT_Linear, kIT_SCurve, kIT_Exponential}) {
        // A full rise, a full fall and a partial range, so that a result clamped to 0..1 and not
        // to the curve's own ends would show up in the third pair.
        for (auto [s, e] : {std::pair{0.0f, 1.0f}, std::pair{1.0f, 0.0f}, std::pair{0.3f, 0.6f}}) {
            RefPtr<CDFloatInterpolator> curve(autoreleased(new CDFloatInterpolator));
            curve->init(type, s, e);
            // Steps of 0.001 with both ends included. The rising exponential's raw share is
            // negative below about t = 0.0034, so i = 0 to 3 fall in the stretch where the clamp
            // matters.
            for (int i = 0; i <= 1000; ++i) {
                const float v = curve->interpolate(float(i) / 1000.0f);
                EXPECT_GE(v, std::min(s, e)) << type << " " << s << "->" << e << " at " << i;
                EXPECT_LE(v, std::max(s, e)) << type << " " << s << "->" << e << " at " << i;
            }
        }
    }
    ReleasePool::drain();
}

// ---- modifiers and the fade action ----

// A target whose property is a plain float.
class Dial : public Object {
public:
    float value = 0;
    // Set by the modifier's stop hook and not cleared again, so a test can tell whether a stop has
    // happened up to that point.
    bool stopped = false;
};

// Connects the modifier's three hooks to a Dial. The casts are unchecked, so the target given to
// init must be a Dial.
class DialModifier : public CDPropertyModifier {
public:
    void _setTargetProperty(float v) override { static_cast<Dial*>(target())->value = v; }
    float _getTargetProperty() const override { return static_cast<Dial*>(target())->value; }
    void _stopTarget() override { static_cast<Dial*>(target())->stopped = true; }
};

// Gives each test fresh shared state and a loopback device. The helpers fetch the engine through
// the shared manager on every call, so the fixture holds no engine pointer past the end of the
// manager.
class FaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::RunLoop::main().reset();
        host::NotificationCenter::shared().reset();
        host::AudioSession::shared().reset();
        host::AudioSession::shared().setOtherAudioPlaying(false);
        // Chosen here, before a test body first asks for the audio manager, so that the engine's
        // output is the one the tests render from.
        host::selectLoopbackAudioDevice(kRate);
        host::setBundlePath(dir_.path());
    }
    // The order matters: actions and scheduler go first, so no fade is left to step a source or
    // engine after the audio manager has ended. The pool is drained before that end and once more
    // after it, to drop references put there meanwhile.
    void TearDown() override
    {
        CCActionManager::purgeSharedManager();
        CCScheduler::purgeSharedScheduler();
        ReleasePool::drain();
        CDAudioManager::end();
        ReleasePool::drain();
        host::setBundlePath("");
        host::selectDefaultAudioDevice();
        host::NotificationCenter::shared().reset();
        host::RunLoop::main().reset();
        host::AudioSession::shared().reset();
    }

    CDSoundEngine* engine() { return CDAudioManager::sharedManager()->soundEngine(); }
    // The qualified name is needed, because this member hides the free function it forwards to.
    Block render(int frames) { return audiotest::render(engine()->openALContext(), frames); }
    Block steady(int frames = 8820) { return audiotest::steady(engine()->openALContext(), frames); }
    bool loadTone(int soundId, double hz) { return audiotest::loadTone(engine(), soundId, hz); }
    static void frame(float dt) { CCScheduler::sharedScheduler()->tick(dt); }
    // Asks OpenAL about the source itself and not the engine's wrapper. The initial 0 is no OpenAL
    // source state, so a failed query matches neither playing nor stopped.
    static ALint state(ALuint source)
    {
        ALint s = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &s);
        return s;
    }

    // As a member it exists before SetUp and is removed only after TearDown has cleared the bundle
    // path that names it.
    TempDir dir_;
};

TEST_F(FaderTest, ModifierFollowsItsCurveAndStopsTheTargetAtTheEndWhenAsked)
{
    RefPtr<Dial> dial(autoreleased(new Dial));
    RefPtr<DialModifier> modifier(autoreleased(new DialModifier));
    modifier->init(dial, kIT_Linear, 0.0f, 1.0f);
    // Drops the pool's references, so the count of 2 below is exactly this test's RefPtr and the
    // modifier.
    ReleasePool::drain();
    EXPECT_FALSE(modifier->stopTargetWhenComplete());
    EXPECT_EQ(dial->retainCount(), 2u);  // the modifier keeps its target

    modifier->modify(0.5f);
    EXPECT_FLOAT_EQ(dial->value, 0.5f);
    modifier->setEndValue(3.0f);  // reaches the curve too
    modifier->modify(0.5f);
    EXPECT_FLOAT_EQ(dial->value, 1.5f);
    // The range is now 1 to 3, so an S-curve share of 0.15625 gives 1 + 0.15625 * 2 = 1.3125.
    modifier->setStartValue(1.0f);
    modifier->setInterpolationType(kIT_SCurve);
    EXPECT_EQ(modifier->interpolationType(), kIT_SCurve);
    modifier->modify(0.25f);
    EXPECT_FLOAT_EQ(dial->value, 1.0f + 0.15625f * 2.0f);

    modifier->modify(1.0f);
    EXPECT_FLOAT_EQ(dial->value, 3.0f);
    EXPECT_FALSE(dial->stopped);
    modifier->setStopTargetWhenComplete(true);
    // Just short of the end must not stop the target, even with the flag set; only reaching 1.0
    // does.
    modifier->modify(0.99f);
    EXPECT_FALSE(dial->stopped);
    modifier->modify(1.0f);
    EXPECT_TRUE(dial->stopped);
}

TEST_F(FaderTest, ActionFadesFrameByFrameAndCopiesShareTheModifier)
{
    RefPtr<Dial> dial(autoreleased(new Dial));
    dial->value = 1.0f;
    RefPtr<DialModifier> modifier(autoreleased(new DialModifier));
    modifier->init(dial, kIT_Linear, 1.0f, 0.0f);
    RefPtr<CDXPropertyModifierAction> action = CDXPropertyModifierAction::actionWithDuration<CDXPropertyModifierAction>(1.0f, modifier);
    EXPECT_FLOAT_EQ(action->lastSetValue(), 1.0f);

    RefPtr<CDXPropertyModifierAction> copy(action->copyWithZone());
    // The copy arrives with a reference owned by the caller and the RefPtr added its own; this
    // gives up the first and leaves the RefPtr as owner.
    copy->release();
    EXPECT_EQ(copy->modifier(), action->modifier());
    EXPECT_FLOAT_EQ(copy->duration(), 1.0f);

    CCActionManager::sharedManager()->addAction(action, dial, false);
    frame(0.1f);  // the first step shows the start
    EXPECT_FLOAT_EQ(dial->value, 1.0f);
    // Elapsed time counts from here, the earlier 0.1 being spent on the first step: 0.25, 0.75 and
    // 1.0 seconds give 0.75, 0.25 and 0.
    frame(0.25f);
    EXPECT_FLOAT_EQ(dial->value, 0.75f);
    frame(0.5f);
    EXPECT_FLOAT_EQ(dial->value, 0.25f);
    frame(0.25f);
    EXPECT_FLOAT_EQ(dial->value, 0.0f);
    EXPECT_EQ(CCActionManager::sharedManager()->numberOfRunningActionsInTarget(dial), 0u);
}

// A fade compares the target's present value with the one it set last, and gives way when they
// differ. That lets a direct change of gain win without the caller having to cancel the fade.
TEST_F(FaderTest, HandSetGainEndsARunningFade)
{
    ASSERT_TRUE(loadTone(0, 441.0));
    RefPtr<CDSoundSource> source = engine()->soundSourceForSound(0, 0);
    ASSERT_TRUE(source);
    // Looping rules out the tone ending by itself, so the playing check at the end speaks only
    // about the fade.
    source->setLooping(true);
    ASSERT_TRUE(source->play());

    CDXPropertyModifierAction::fadeSoundEffect(1.0f, 0.0f, kIT_Linear, true, source);
    CCActionManager* actions = CCActionManager::sharedManager();
    ASSERT_EQ(actions->numberOfRunningActionsInTarget(source), 1u);
    frame(0.1f);
    frame(0.5f);
    EXPECT_FLOAT_EQ(source->gain(), 0.5f);

    source->setGain(0.9f);  // someone else's change
    // The fade left 0.5 and now finds 0.9, so it ends without writing; had it gone on, the gain
    // would be 0.4 at 0.6 seconds.
    frame(0.1f);
    EXPECT_EQ(actions->numberOfRunningActionsInTarget(source), 0u);
    EXPECT_FLOAT_EQ(source->gain(), 0.9f);
    // Long enough to pass the fade's full second, when it would have reached 0 and stopped the
    // source.
    frame(1.0f);
    EXPECT_FLOAT_EQ(source->gain(), 0.9f);
    EXPECT_TRUE(source->isPlaying());  // the abandoned fade does not stop it either
}

TEST_F(FaderTest, SourceFadeEndsAtItsVolumeAndStopsWhenAsked)
{
    ASSERT_TRUE(loadTone(0, 441.0));
    RefPtr<CDSoundSource> source = engine()->soundSourceForSound(0, 0);
    ASSERT_TRUE(source);
    source->setLooping(true);
    ASSERT_TRUE(source->play());
    CDXPropertyModifierAction::fadeSoundEffect(0.5f, 0.0f, kIT_Exponential, true, source);
    frame(0.0f);
    frame(0.25f);
    // Half of the 0.5 seconds has passed, so the falling exponential leaves 2^-5 = 0.03125 of the
    // gain.
    EXPECT_FLOAT_EQ(source->gain(), 1.0f - (1.0f - std::exp2(-5.0f)));
    frame(0.25f);
    EXPECT_FLOAT_EQ(source->gain(), 0.0f);
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(FaderTest, FadingTheMasterGainToSilenceWithStopStopsEverySound)
{
    ASSERT_TRUE(engine()->functioning());
    ASSERT_TRUE(loadTone(0, 441.0));
    ASSERT_TRUE(loadTone(1, 882.0));
    const ALuint a = engine()->playSound(0, 0, 1.0f, 0.0f, 0.5f, true);
    const ALuint b = engine()->playSound(1, 0, 1.0f, 0.0f, 0.5f, true);
    ASSERT_TRUE(played(a));
    ASSERT_TRUE(played(b));
    const Block full = steady();
    // Also guards the ratio below, which divides by this level.
    ASSERT_GT(full.rms(), 0.05);

    CDXPropertyModifierAction::fadeSoundEffects(1.0f, 0.0f, kIT_Linear, true);
    frame(0.0f);
    frame(0.5f);
    EXPECT_FLOAT_EQ(engine()->masterGain(), 0.5f);
    // The rendered level must follow the gain, not just the stored number. Comparing with the
    // earlier block cancels the tones' own loudness.
    EXPECT_NEAR(steady().rms() / full.rms(), 0.5, 0.1);
    EXPECT_EQ(state(a), AL_PLAYING);

    frame(0.5f);
    EXPECT_FLOAT_EQ(engine()->masterGain(), 0.0f);
    EXPECT_EQ(state(a), AL_STOPPED);
    EXPECT_EQ(state(b), AL_STOPPED);
    EXPECT_EQ(CCActionManager::sharedManager()->numberOfRunningActionsInTarget(engine()), 0u);

    // Stopped, not just silent: with the gain back nothing is heard.
    engine()->setMasterGain(1.0f);
    EXPECT_LT(steady().peak(), 1e-4);
}

TEST_F(FaderTest, MasterGainFadeWithoutStopLeavesSoundsPlaying)
{
    ASSERT_TRUE(loadTone(0, 441.0));
    const ALuint a = engine()->playSound(0, 0, 1.0f, 0.0f, 1.0f, true);
    ASSERT_TRUE(played(a));
    engine()->setMasterGain(0.2f);
    CDXPropertyModifierAction::fadeSoundEffects(0.4f, 0.8f, kIT_SCurve, false);
    frame(0.0f);
    // The fade starts from the gain in force when it was made, 0.2, and not from full volume.
    EXPECT_FLOAT_EQ(engine()->masterGain(), 0.2f);
    frame(0.4f);
    EXPECT_FLOAT_EQ(engine()->masterGain(), 0.8f);
    EXPECT_EQ(state(a), AL_PLAYING);
}

TEST_F(FaderTest, FadeToAVolumeOutsideTheRuleStartsNothing)
{
    ASSERT_TRUE(loadTone(0, 441.0));
    RefPtr<CDSoundSource> source = engine()->soundSourceForSound(0, 0);
    ASSERT_TRUE(source);
    CDLongAudioSource* music = CDAudioManager::sharedManager()->audioSourceForChannel(kASC_Left);
    ASSERT_NE(music, nullptr);
    // Three different levels, so that a refused fade that still moved one of its targets would be
    // seen.
    engine()->setMasterGain(0.7f);
    source->setGain(0.6f);
    music->setVolume(0.5f);

    for (float volume : kRefusedLevels) {
        SCOPED_TRACE(testing::Message() << "volume " << volume);
        CDXPropertyModifierAction::fadeSoundEffects(1.0f, volume, kIT_Linear, false);
        CDXPropertyModifierAction::fadeSoundEffect(1.0f, volume, kIT_Linear, false, source.get());
        CDXPropertyModifierAction::fadeBackgroundMusic(1.0f, volume, kIT_Linear, false);
        // These ticks cover the first step and the whole second, so a fade that had been started
        // would have run to its end.
        frame(0.0f);
        frame(0.5f);
        frame(0.5f);
        EXPECT_FLOAT_EQ(engine()->masterGain(), 0.7f);
        EXPECT_FLOAT_EQ(source->gain(), 0.6f);
        EXPECT_FLOAT_EQ(music->volume(), 0.5f);
    }
}

TEST_F(FaderTest, BackgroundMusicFadeMovesTheChannelVolume)
{
    CDLongAudioSource* music = CDAudioManager::sharedManager()->audioSourceForChannel(kASC_Left);
    ASSERT_NE(music, nullptr);
    music->setVolume(0.6f);
    CDXPropertyModifierAction::fadeBackgroundMusic(1.0f, 0.1f, kIT_Linear, true);
    frame(0.0f);
    frame(0.5f);
    // Half way from 0.6 down to 0.1 is 0.6 - 0.25 = 0.35.
    EXPECT_FLOAT_EQ(music->volume(), 0.35f);
    frame(0.5f);
    EXPECT_FLOAT_EQ(music->volume(), 0.1f);
    EXPECT_FALSE(music->isPlaying());
}

}  // namespace
