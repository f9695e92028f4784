// The loudest moment a crash can make, as the player hears it: the crash,
// the rider's cry and his ouch at full gain (a source's gain stops at 1),
// started together over the engine at full throttle and the race music near
// its loudest, at the player's full volume, played on the default device and
// written to a file by SDL's disk driver (as tools/record-race-mix.sh records
// a race). Read back, it stays under the project's ceiling of -1 dBFS and is
// still loud.
//
// The driver is chosen from the environment, so the playing is done by this
// same test in a child process of its own.

#include "CDSoundEngine.h"
#include "ChildProcess.h"
#include "HostAudio.h"
#include "HostFiles.h"
#include "NotificationCenter.h"
#include "RefPtr.h"
#include "ReleasePool.h"
#include "SoundFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::string kAssets = SKARVEL_ASSETS_DIR;
const char* const kChildVariable = "SKARVEL_HEARD_MIX_CHILD";

int peakOf(const host::SoundFilePcm& pcm)
{
    int peak = 0;
    const auto* s = reinterpret_cast<const int16_t*>(pcm.bytes.data());
    for (std::size_t i = 0; i < pcm.bytes.size() / 2; ++i) peak = std::max(peak, std::abs(int(s[i])));
    return peak;
}

// Of the files a play draws from, the one whose samples reach highest.
std::string loudest(const std::vector<std::string>& names)
{
    std::string best;
    int bestPeak = -1;
    for (const std::string& name : names) {
        host::SoundFilePcm pcm;
        if (!host::decodeSoundFileToPcm16(host::joinPath(kAssets, name), pcm)) continue;
        const int peak = peakOf(pcm);
        if (peak > bestPeak) {
            best = name;
            bestPeak = peak;
        }
    }
    return best;
}

// The child: plays the race, then the crash, and waits until it is heard.
void playTheLoudestCrash()
{
    host::NotificationCenter::shared().reset();
    host::selectDefaultAudioDevice();
    RefPtr<CDSoundEngine> engine(new CDSoundEngine);
    engine->release();
    ASSERT_TRUE(engine->init());
    ASSERT_TRUE(engine->functioning());
    ASSERT_TRUE(engine->openALContext()->limitsOutput());
    engine->setMasterGain(1.0f);  // the player's volume at full

    const std::string music = "race1.m4v";
    const std::string sounds[] = {music, "motor1.m4v",
                                  loudest({"bikeCrash1.m4v", "bikeCrash3.m4v", "bikeCrash4.m4v", "bikeCrash5.m4v"}),
                                  loudest({"bear1.m4v", "bear2.m4v", "bear3.m4v"}),
                                  loudest({"bearOuch1.m4v", "bearOuch2.m4v", "bearOuch3.m4v", "bearOuch4.m4v"})};
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(engine->loadBuffer(i, host::joinPath(kAssets, sounds[i]))) << sounds[i];

    // the music from a little before its highest sample, as the race plays
    // it, and the engine at full throttle
    host::SoundFilePcm pcm;
    ASSERT_TRUE(host::decodeSoundFileToPcm16(host::joinPath(kAssets, music), pcm));
    const auto* s = reinterpret_cast<const int16_t*>(pcm.bytes.data());
    const std::size_t samples = pcm.bytes.size() / 2;
    const std::size_t highest = std::size_t(std::max_element(s, s + samples, [](int16_t a, int16_t b) {
                                                return std::abs(int(a)) < std::abs(int(b));
                                            }) - s);
    const int lead = pcm.sampleRate / 2;
    const int from = std::max(0, int(highest / std::size_t(pcm.channels)) - lead);
    const ALuint race = engine->playSound(0, 0, 1.0f, 0.0f, 0.3f, true);
    ASSERT_TRUE(race != kCDSoundNotPlayed && race != kCDSoundNoSource);
    alSourcei(race, AL_SAMPLE_OFFSET, from);
    const ALuint motor = engine->playSound(1, 0, 1.45f, 0.0f, 1.0f, true);
    ASSERT_TRUE(motor != kCDSoundNotPlayed && motor != kCDSoundNoSource);
    std::this_thread::sleep_for(std::chrono::milliseconds(lead * 1000 / pcm.sampleRate));

    // the crash with the cry and the ouch, all at full gain
    const ALuint crash = engine->playSound(2, 0, 1.0f, 0.0f, 1.0f, false);
    ASSERT_TRUE(crash != kCDSoundNotPlayed && crash != kCDSoundNoSource);
    engine->playSound(3, 0, 1.0f, 0.0f, 1.0f, false);
    engine->playSound(4, 0, 1.0f, 0.0f, 1.0f, false);
    // until the crash has been mixed through, and the stream has played it
    ALint state = AL_PLAYING;
    while (state == AL_PLAYING) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        alGetSourcei(crash, AL_SOURCE_STATE, &state);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    engine = nullptr;
    ReleasePool::drain();
}

TEST(HeardMixCeiling, TheLoudestCrashOverTheRaceStaysUnderMinusOneDbfs)
{
    if (std::getenv(kChildVariable)) {
        playTheLoudestCrash();
        return;
    }
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("skarvel-heard-mix-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string raw = (folder / "heard.raw").string();

    pid_t pid = childprocess::spawn(
        {"/proc/self/exe", "--gtest_filter=HeardMixCeiling.TheLoudestCrashOverTheRaceStaysUnderMinusOneDbfs"},
        childprocess::environmentWith({"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + raw, std::string(kChildVariable) + "=1"}));
    ASSERT_NE(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the playing child failed";

    // the device's stereo float frames, as they were handed to it
    std::ifstream in(raw, std::ios::binary);
    float sample = 0, peak = 0;
    std::size_t samples = 0;
    while (in.read(reinterpret_cast<char*>(&sample), sizeof sample)) {
        peak = std::max(peak, std::fabs(sample));
        ++samples;
    }
    ASSERT_GT(samples, 44100u) << "nothing was heard";
    const double peakDb = 20 * std::log10(std::max(peak, 1e-6f));
    EXPECT_LT(peakDb, -1.0) << "the crash's loudest moment passes the ceiling";
    EXPECT_GT(peakDb, -3.0) << "the crash was not heard at its full loudness";
    std::filesystem::remove_all(folder);
}

}  // namespace
