// Every sound file of the bundle decodes through the audio engine under the
// name the game asks for, lasts as long as its use needs, and is heard
// (measured on the loopback device); the engine loop repeats without a step.

#include "AudioTestSupport.h"
#include "CDPcmLoading.h"
#include "CDSoundEngine.h"
#include "HostAudio.h"
#include "HostFiles.h"
#include "NotificationCenter.h"
#include "RefPtr.h"
#include "ReleasePool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace audiotest;

const std::string kAssets = SKARVEL_ASSETS_DIR;

struct SoundCase {
    std::string file;
    int channels;
    double minSeconds, maxSeconds;
};

std::vector<SoundCase> soundCases()
{
    std::vector<SoundCase> cases = {
        {"buttonPress1.m4v", 1, 0.02, 0.2},   {"buttonPress2.m4v", 1, 0.02, 0.2},
        {"C5.m4v", 1, 0.15, 0.6},             {"start.m4v", 1, 0.1, 0.5},
        {"motor1.m4v", 1, 0.5, 2.0},          {"bikeCrash1.m4v", 1, 0.3, 1.0},
        {"bikeCrash3.m4v", 1, 0.3, 1.0},      {"bikeCrash4.m4v", 1, 0.3, 1.0},
        {"bikeCrash5.m4v", 1, 0.3, 1.0},      {"bear1.m4v", 1, 0.15, 1.0},
        {"bear2.m4v", 1, 0.15, 1.0},          {"bear3.m4v", 1, 0.15, 1.0},
        {"bearOuch1.m4v", 1, 0.15, 1.0},      {"bearOuch2.m4v", 1, 0.15, 1.0},
        {"bearOuch3.m4v", 1, 0.15, 1.0},      {"bearOuch4.m4v", 1, 0.15, 1.0},
        {"impact.m4v", 1, 0.1, 0.5},          {"cannotBuild.m4v", 1, 0.1, 0.5},
        {"clack.m4v", 1, 0.03, 0.2},          {"clickClack.m4v", 1, 0.08, 0.3},
        {"C5.caf", 1, 0.3, 2.0},              {"E5.caf", 1, 0.3, 2.0},
        {"G5.caf", 1, 0.3, 2.0},              {"CannonFire_S08WA.101.caf", 1, 0.3, 2.0},
        {"menuAudio.m4v", 1, 30, 40},
    };
    // a race loop lasts at least a minute, and no longer than the memory
    // a decoded loop may hold allows
    for (int i = 1; i <= 17; ++i) cases.push_back({"race" + std::to_string(i) + ".m4v", 2, 60, 66});
    // the hand-drum grooves follow one another on a 5.0 s timer: each lasts
    // exactly that, neither cut off by the next nor leaving a gap before it
    for (int i = 2; i <= 5; ++i)
        cases.push_back({"Bongo Groove 0" + std::to_string(i) + ".caf", 2, 5.0 - 1e-4, 5.0 + 1e-4});
    return cases;
}

class BundleSoundsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::NotificationCenter::shared().reset();
        host::selectLoopbackAudioDevice(kRate);
        engine_ = new CDSoundEngine;
        engine_->release();
        engine_->init();
        ASSERT_TRUE(engine_->functioning());
    }
    void TearDown() override
    {
        engine_ = nullptr;
        host::selectDefaultAudioDevice();
        host::NotificationCenter::shared().reset();
        ReleasePool::drain();
    }

    RefPtr<CDSoundEngine> engine_;
};

TEST_F(BundleSoundsTest, EverySoundDecodesLastsAndIsHeard)
{
    int id = 0;
    for (const SoundCase& c : soundCases()) {
        SCOPED_TRACE(c.file);
        const std::string path = host::joinPath(kAssets, c.file);
        std::optional<CDPcmBlock> pcm = CDLoadPcmForUrl(path);
        ASSERT_TRUE(pcm.has_value());
        EXPECT_EQ(pcm->format, c.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16);
        ASSERT_GT(pcm->frequency, 0);
        const double seconds = double(pcm->size) / (2.0 * c.channels * pcm->frequency);
        EXPECT_GE(seconds, c.minSeconds);
        EXPECT_LE(seconds, c.maxSeconds);

        ASSERT_TRUE(engine_->loadBuffer(id, path));
        EXPECT_NEAR(engine_->bufferDurationInSeconds(id), seconds, 0.01);
        const ALuint source = engine_->playSound(id, 0, 1.0f, 0.0f, 1.0f, false);
        ASSERT_TRUE(played(source));
        // the first 0.1 s (or the whole of a shorter sound) as the device mixes it
        const int frames = int(std::min(0.1, seconds) * kRate);
        const Block heard = render(engine_->openALContext(), frames);
        engine_->stopSound(source);
        // the files' levels differ by design (the mix sets them), but none
        // is silent or near it at full gain
        EXPECT_GT(heard.rms(), 0.02) << "too quiet to be heard";
        EXPECT_LT(heard.peak(), 1.0) << "clips";
        EXPECT_TRUE(engine_->unloadBuffer(id));
        ++id;
    }
}

TEST_F(BundleSoundsTest, TheEngineLoopEndsWhereItStarts)
{
    // The engine sound loops for the whole race: the step from its last
    // sample back to its first must be an ordinary step of the waveform,
    // not a click.
    std::optional<CDPcmBlock> pcm = CDLoadPcmForUrl(host::joinPath(kAssets, "motor1.m4v"));
    ASSERT_TRUE(pcm.has_value());
    std::vector<int16_t> s(std::size_t(pcm->size) / 2);
    std::memcpy(s.data(), pcm->data.data(), s.size() * 2);
    ASSERT_GT(s.size(), 1000u);
    std::vector<int> steps;
    for (std::size_t i = 1; i < s.size(); ++i) steps.push_back(std::abs(int(s[i]) - int(s[i - 1])));
    std::sort(steps.begin(), steps.end());
    const int typical = steps[steps.size() * 9 / 10];
    EXPECT_LE(std::abs(int(s.front()) - int(s.back())), typical);

    // and played looped it keeps sounding across the seam
    ASSERT_TRUE(engine_->loadBuffer(0, host::joinPath(kAssets, "motor1.m4v")));
    const ALuint source = engine_->playSound(0, 0, 1.0f, 0.0f, 1.0f, true);
    ASSERT_TRUE(played(source));
    const int length = int(s.size() * kRate / pcm->frequency);
    render(engine_->openALContext(), length - 2205);
    const Block seam = render(engine_->openALContext(), 4410);
    // as loud across the seam as the loop is on the whole (a mono source
    // reaches each side at about 0.7)
    double sum = 0;
    for (int16_t v : s) sum += double(v) * v;
    const double loopRms = std::sqrt(sum / double(s.size())) / 32768.0;
    EXPECT_GT(seam.rms(), 0.5 * loopRms);
    engine_->stopSound(source);
}

}  // namespace
