// What the player hears, through a real sound server (SoundServer.h): the
// game's output, whose heard device pulls the limited mix, measured against
// the sound library's own device playing the same sounds at the same time in
// the same process (the context on the device, as the game's sound was
// before it was limited). The two play on different channels of one sink,
// so one recording shows both under the same conditions: how much later the
// game's output sounds, and how many gaps each has when the process is held
// up. And a server that goes away and comes back: the output waits without
// spinning and sounds again.
//
// The sound library and SDL read which server they use from the
// environment, so the playing is done by this same test in a child process.

#include "HostAudio.h"
#include "SoundServer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <AL/al.h>
#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace soundserver;
using Clock = std::chrono::steady_clock;

const char* const kChildVariable = "SKARVEL_HEARD_OUTPUT_CHILD";
const char* const kFolderVariable = "SKARVEL_HEARD_OUTPUT_FOLDER";

// The game's output on the right channel, the library's own device on the
// left.
enum Side { kLibrary = 0, kGame = 1 };

std::string childFolder()
{
    const char* folder = std::getenv(kFolderVariable);
    return folder ? folder : "";
}

bool exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

void touch(const std::string& path)
{
    std::ofstream(path) << "1\n";
}

// A stereo 16-bit buffer sounding on one side only, played on `output` with
// its channels straight to the output's; the source.
ALuint playOnOneSide(host::AudioOutput& output, Side side, const std::vector<float>& mono, bool loop)
{
    EXPECT_TRUE(output.makeCurrent());
    std::vector<int16_t> pcm(mono.size() * 2, 0);
    for (std::size_t i = 0; i < mono.size(); ++i) pcm[2 * i + side] = int16_t(std::lround(mono[i] * 32767.0f));
    ALuint buffer = 0, source = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_STEREO16, pcm.data(), ALsizei(pcm.size() * 2), output.frequency());
    alGenSources(1, &source);
    alSourcei(source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    alSourcei(source, AL_BUFFER, ALint(buffer));
    alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    return source;
}

void replay(host::AudioOutput& output, ALuint source)
{
    output.makeCurrent();
    alSourceRewind(source);
    alSourcePlay(source);
}

// One second of a 441 Hz tone (a whole number of cycles: it loops without a
// seam), never silent for two samples running.
std::vector<float> tone(int rate)
{
    std::vector<float> samples(std::size_t(rate), 0.0f);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.25f * float(std::sin(2.0 * M_PI * 441.0 * double(i) / rate + 0.3));
    return samples;
}

// A 30 ms burst of a 1 kHz tone that starts at its loudest.
std::vector<float> click(int rate)
{
    std::vector<float> samples(std::size_t(rate * 3 / 100), 0.0f);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * float(std::cos(2.0 * M_PI * 1000.0 * double(i) / rate));
    return samples;
}

struct Outputs {
    std::unique_ptr<host::AudioOutput> game, library;
};

void openOutputs(Outputs& outputs, bool withLibrary)
{
    host::selectDefaultAudioDevice();
    outputs.game = host::AudioOutput::open();
    ASSERT_TRUE(outputs.game);
    ASSERT_TRUE(outputs.game->limitsOutput()) << outputs.game->description();
    std::fprintf(stderr, "game's output: %s\n", outputs.game->description().c_str());
    if (!withLibrary) return;
    host::selectDefaultAudioDevice({}, true);
    outputs.library = host::AudioOutput::open();
    host::selectDefaultAudioDevice();
    ASSERT_TRUE(outputs.library);
    ASSERT_FALSE(outputs.library->limitsOutput());
    std::fprintf(stderr, "library's device: %s\n", outputs.library->description().c_str());
}

// The children.

// Clicks on both outputs at once, alternating which is started first. The
// library's own device mixes in steps, so a sound started on it waits up to
// a step: the mean of a few is what its path costs.
constexpr int kClicks = 16;

void playClicks()
{
    Outputs outputs;
    ASSERT_NO_FATAL_FAILURE(openOutputs(outputs, true));
    const ALuint game = playOnOneSide(*outputs.game, kGame, click(outputs.game->frequency()), false);
    const ALuint library = playOnOneSide(*outputs.library, kLibrary, click(outputs.library->frequency()), false);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    for (int i = 0; i < kClicks; ++i) {
        if (i % 2) {
            replay(*outputs.game, game);
            replay(*outputs.library, library);
        } else {
            replay(*outputs.library, library);
            replay(*outputs.game, game);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(450));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

// A tone on the game's output (and on the library's device), until told
// to stop.
void playTones(bool withLibrary)
{
    Outputs outputs;
    ASSERT_NO_FATAL_FAILURE(openOutputs(outputs, withLibrary));
    replay(*outputs.game, playOnOneSide(*outputs.game, kGame, tone(outputs.game->frequency()), true));
    if (withLibrary)
        replay(*outputs.library, playOnOneSide(*outputs.library, kLibrary, tone(outputs.library->frequency()), true));
    touch(childFolder() + "/playing");
    while (!exists(childFolder() + "/stop")) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// The parent's side.

class HeardOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv(kChildVariable)) {
            // The child and every thread it starts from here on (both
            // outputs' threads among them) run as high as the test may
            // put them: what they meet is the hold-ups the test makes, not
            // whatever else the machine is running.
            ::setpriority(PRIO_PROCESS, 0, -20);
            return;
        }
        if (!SoundServer::canStart()) GTEST_SKIP() << "no PulseAudio server or parec here";
        folder_ = (std::filesystem::temp_directory_path() /
                   ("skarvel-heard-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                      .string();
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        server_ = std::make_unique<SoundServer>(folder_);
        ASSERT_TRUE(server_->start()) << "see " << folder_ << "/server.log";
    }
    void TearDown() override
    {
        if (child_) endProcess(child_, SIGKILL);
        server_.reset();
        if (!HasFailure() && !folder_.empty()) std::filesystem::remove_all(folder_);
    }

    bool isChild(const char* mode) const
    {
        const char* child = std::getenv(kChildVariable);
        return child && std::string(child) == mode;
    }

    // Starts this test again as a child playing `mode` through the server.
    void startChild(const char* mode)
    {
        const std::string filter =
            std::string("--gtest_filter=HeardOutput.") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        child_ = spawn({"/proc/self/exe", filter},
                       environmentWith({std::string(kChildVariable) + "=" + mode,
                                        std::string(kFolderVariable) + "=" + folder_, server_->serverVariable(),
                                        "SDL_AUDIODRIVER=pulseaudio", "ALSOFT_DRIVERS=pulse"}),
                       folder_ + "/child.out", folder_ + "/child.log");
        ASSERT_NE(child_, 0);
    }
    void waitUntilPlaying()
    {
        for (int i = 0; i < 600 && !exists(folder_ + "/playing"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(exists(folder_ + "/playing")) << "see " << folder_ << "/child.log";
    }
    // Tells the child to stop and waits for it to end well.
    void endChild()
    {
        touch(folder_ + "/stop");
        int status = 0;
        ASSERT_EQ(::waitpid(child_, &status, 0), child_);
        child_ = 0;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed; see " << folder_ << "/child.log";
    }

    std::string folder_;
    std::unique_ptr<SoundServer> server_;
    pid_t child_ = 0;
};

// The frames of one side of a recording.
std::vector<float> side(const std::vector<float>& recording, Side which)
{
    std::vector<float> out(recording.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = recording[2 * i + which];
    return out;
}

// Where each click starts: a sample over a tenth of full scale after a
// tenth of a second quiet.
std::vector<std::size_t> onsets(const std::vector<float>& samples)
{
    std::vector<std::size_t> found;
    std::size_t quiet = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) > 0.1f) {
            if (quiet >= kRate / 10) found.push_back(i);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return found;
}

// Runs of 256 frames or more of digital silence in [from, to).
int gaps(const std::vector<float>& samples, std::size_t from, std::size_t to)
{
    int count = 0;
    std::size_t run = 0;
    for (std::size_t i = from; i < std::min(to, samples.size()); ++i) {
        if (samples[i] == 0.0f) {
            if (++run == 256) ++count;
        } else {
            run = 0;
        }
    }
    return count;
}

// The first frame from which both sides have sounded, or the recording's end.
std::size_t bothSounding(const std::vector<float>& left, const std::vector<float>& right)
{
    std::size_t l = 0, r = 0;
    while (l < left.size() && left[l] == 0.0f) ++l;
    while (r < right.size() && right[r] == 0.0f) ++r;
    return std::max(l, r);
}

TEST_F(HeardOutput, SoundsStartNoMoreThanTenMillisecondsLaterThanOnTheLibrarysOwnDevice)
{
    if (isChild("clicks")) return playClicks();
    ASSERT_TRUE(server_->record(folder_ + "/clicks.raw"));
    ASSERT_NO_FATAL_FAILURE(startChild("clicks"));
    int status = 0;
    ASSERT_EQ(::waitpid(child_, &status, 0), child_);
    child_ = 0;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "see " << folder_ << "/child.log";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    server_->stopRecording();

    const std::vector<float> recording = server_->recorded();
    const std::vector<std::size_t> game = onsets(side(recording, kGame)), library = onsets(side(recording, kLibrary));
    ASSERT_EQ(game.size(), std::size_t(kClicks)) << "see " << folder_;
    ASSERT_EQ(library.size(), std::size_t(kClicks)) << "see " << folder_;
    std::vector<double> later;
    for (std::size_t i = 0; i < game.size(); ++i) later.push_back((double(game[i]) - double(library[i])) * 1000.0 / kRate);
    const double mean = std::accumulate(later.begin(), later.end(), 0.0) / double(later.size());
    std::string each;
    for (double ms : later) each += " " + std::to_string(ms);
    std::printf("the game's output sounds %.1f ms later than the library's own device (each:%s)\n", mean, each.c_str());
    EXPECT_LE(mean, 10.0) << each;
}

// The process held up (stopped) for 20 or 40 ms every half second, as a
// busy machine does to a game: the game's output has no more gaps than the
// library's own device, playing beside it.
TEST_F(HeardOutput, AProcessHeldUpHasNoMoreGapsThanOnTheLibrarysOwnDevice)
{
    if (isChild("tones")) return playTones(true);
    const struct {
        int heldMs;
    } cases[] = {{20}, {40}};
    for (const auto& c : cases) {
        SCOPED_TRACE("held up " + std::to_string(c.heldMs) + " ms");
        std::filesystem::remove(folder_ + "/playing");
        std::filesystem::remove(folder_ + "/stop");
        const std::string file = folder_ + "/held-" + std::to_string(c.heldMs) + ".raw";
        ASSERT_TRUE(server_->record(file));
        ASSERT_NO_FATAL_FAILURE(startChild("tones"));
        ASSERT_NO_FATAL_FAILURE(waitUntilPlaying());
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        auto tick = Clock::now();
        for (int i = 0; i < 40; ++i) {
            tick += std::chrono::milliseconds(500);
            std::this_thread::sleep_until(tick);
            ::kill(child_, SIGSTOP);
            std::this_thread::sleep_for(std::chrono::milliseconds(c.heldMs));
            ::kill(child_, SIGCONT);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        server_->stopRecording();
        ASSERT_NO_FATAL_FAILURE(endChild());

        const std::vector<float> recording = server_->recorded();
        const std::vector<float> game = side(recording, kGame), library = side(recording, kLibrary);
        const std::size_t from = bothSounding(library, game) + kRate / 2;
        ASSERT_LT(from + std::size_t(kRate) * 15, game.size()) << "see " << file;
        const int gameGaps = gaps(game, from, game.size()), libraryGaps = gaps(library, from, library.size());
        std::printf("held up %d ms every 0.5 s: %d gaps on the game's output, %d on the library's own device\n",
                    c.heldMs, gameGaps, libraryGaps);
        EXPECT_LE(gameGaps, libraryGaps);
    }
}

// CPU time the process has used, in seconds.
double cpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::vector<std::string> fields;
    std::string field;
    for (std::size_t i = close + 2; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += text[i];
        }
    }
    // utime and stime: the 14th and 15th fields, counted from the pid
    if (fields.size() < 13) return -1;
    return (std::stod(fields[11]) + std::stod(fields[12])) / double(::sysconf(_SC_CLK_TCK));
}

// The first frame of the game's side that sounds, or none.
std::optional<std::size_t> firstSound(const SoundServer& server)
{
    const std::vector<float> game = side(server.recorded(), kGame);
    const auto found = std::find_if(game.begin(), game.end(), [](float s) { return std::fabs(s) > 0.1f; });
    if (found == game.end()) return std::nullopt;
    return std::size_t(found - game.begin());
}

TEST_F(HeardOutput, AServerThatGoesAwayIsWaitedForWithoutSpinningAndHeardAgainWhenItIsBack)
{
    if (isChild("tone")) return playTones(false);
    ASSERT_TRUE(server_->record(folder_ + "/before.raw"));
    ASSERT_NO_FATAL_FAILURE(startChild("tone"));
    ASSERT_NO_FATAL_FAILURE(waitUntilPlaying());
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(firstSound(*server_)) << "see " << folder_;

    server_->stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double before = cpuSeconds(child_);
    std::this_thread::sleep_for(std::chrono::seconds(6));
    const double gone = cpuSeconds(child_) - before;
    std::printf("with the server gone for 6 s, the game used %.2f s of processor time\n", gone);
    EXPECT_LT(gone, 0.6) << "the output spins while there is no device";

    ASSERT_TRUE(server_->start());
    const auto back = Clock::now();
    // the recording's first frame is taken as played when it began
    ASSERT_TRUE(server_->record(folder_ + "/after.raw"));
    const double recording = std::chrono::duration<double>(Clock::now() - back).count();
    std::optional<std::size_t> heard;
    while (!(heard = firstSound(*server_)) && Clock::now() - back < std::chrono::seconds(15))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(heard) << "not heard again 15 s after the server came back; see " << folder_;
    const double seconds = recording + double(*heard) / kRate;
    std::printf("heard again %.1f s after the server came back\n", seconds);
    EXPECT_LT(seconds, 5.0) << "see " << folder_;
    ASSERT_NO_FATAL_FAILURE(endChild());
}

}  // namespace
