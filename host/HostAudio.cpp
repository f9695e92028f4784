#include "HostAudio.h"

#include "Log.h"
#include "OutputLimiter.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace host {

namespace {

std::mutex gChoiceMutex;
bool gLoopback = false;
int gLoopbackRate = 44100;
std::string gDeviceName;
double gMixerRate = 0;

// The open outputs, for suspending them all; the flag is read by render().
std::mutex gOutputsMutex;
std::set<AudioOutput*> gOutputs;
std::atomic<bool> gSuspended{false};

struct LoopbackApi {
    LPALCLOOPBACKOPENDEVICESOFT openDevice = nullptr;
    LPALCISRENDERFORMATSUPPORTEDSOFT formatSupported = nullptr;
    LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
    bool ok() const { return openDevice && formatSupported && renderSamples; }
};

const LoopbackApi& loopbackApi()
{
    static const LoopbackApi api = [] {
        LoopbackApi a;
        if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return a;
        a.openDevice = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        a.formatSupported =
            reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
        a.renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        return a;
    }();
    return api;
}

struct PauseApi {
    LPALCDEVICEPAUSESOFT pause = nullptr;
    LPALCDEVICERESUMESOFT resume = nullptr;
};

PauseApi pauseApi(ALCdevice* device)
{
    PauseApi a;
    if (!alcIsExtensionPresent(device, "ALC_SOFT_pause_device")) return a;
    a.pause = reinterpret_cast<LPALCDEVICEPAUSESOFT>(alcGetProcAddress(device, "alcDevicePauseSOFT"));
    a.resume = reinterpret_cast<LPALCDEVICERESUMESOFT>(alcGetProcAddress(device, "alcDeviceResumeSOFT"));
    return a;
}

// A loopback device mixing stereo floats at `rate`; nullptr where there is
// none.
ALCdevice* openLoopback(int rate)
{
    const LoopbackApi& api = loopbackApi();
    if (!api.ok() || rate <= 0) return nullptr;
    ALCdevice* device = api.openDevice(nullptr);
    if (!device) return nullptr;
    if (!api.formatSupported(device, rate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
        alcCloseDevice(device);
        return nullptr;
    }
    return device;
}

// Making a context current on one thread only (the feed's), leaving the
// process's current context to the game.
PFNALCSETTHREADCONTEXTPROC setThreadContextApi()
{
    static const PFNALCSETTHREADCONTEXTPROC api = [] {
        if (!alcIsExtensionPresent(nullptr, "ALC_EXT_thread_local_context")) return PFNALCSETTHREADCONTEXTPROC(nullptr);
        return reinterpret_cast<PFNALCSETTHREADCONTEXTPROC>(alcGetProcAddress(nullptr, "alcSetThreadContext"));
    }();
    return api;
}

// A context on the heard device, with the library's own limiter on or off
// and the mixer rate asked for, if any.
ALCcontext* createHeardContext(ALCdevice* device, bool libraryLimiter, double mixerRate)
{
    ALCint attributes[9] = {0};
    ALCint* attribute = attributes;
    *attribute++ = ALC_OUTPUT_LIMITER_SOFT;
    *attribute++ = libraryLimiter ? ALC_TRUE : ALC_FALSE;
    // the stream of the limited mix is played as it is, not through a
    // head-related filter
    *attribute++ = ALC_HRTF_SOFT;
    *attribute++ = ALC_FALSE;
    if (mixerRate >= 1 && mixerRate <= 192000) {
        *attribute++ = ALC_FREQUENCY;
        *attribute++ = ALCint(mixerRate);
    }
    return alcCreateContext(device, attributes);
}

ALCint deviceInteger(ALCdevice* device, ALCenum what)
{
    ALCint value = 0;
    alcGetIntegerv(device, what, 1, &value);
    return value;
}

}  // namespace

// The default device's output: the mix of the game's context (on a loopback
// device) rendered a block at a time, limited, and queued on one stream of
// the heard device, whose samples reach each output channel as they are.
// A few blocks stay queued ahead of what the heard device mixes, as little
// as it needs to mix without running dry: the limiter's look-ahead and this
// queue are what the sound is heard later by.
struct AudioOutput::Feed {
    static constexpr int kBlocks = 4;

    ALCdevice* heard = nullptr;
    ALCcontext* heardContext = nullptr;
    ALCdevice* mixer = nullptr;  // the loopback device (AudioOutput's device_)
    int rate = 0;
    int blockFrames = 0;
    ALuint stream = 0;
    std::array<ALuint, kBlocks> buffers{};
    std::unique_ptr<OutputLimiter> limiter;
    std::vector<float> block;
    std::atomic<bool> held{false};  // an interruption: nothing is mixed

    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;

    // The stream and its buffers on the heard context, the buffers queued
    // with silence; false when the heard device cannot play the mix's
    // samples as they are.
    bool prepare()
    {
        const PFNALCSETTHREADCONTEXTPROC setThreadContext = setThreadContextApi();
        if (!setThreadContext || !setThreadContext(heardContext)) return false;
        bool ok = alIsExtensionPresent("AL_EXT_FLOAT32") && alIsExtensionPresent("AL_SOFT_direct_channels");
        alGetError();
        if (ok) {
            alGenSources(1, &stream);
            alGenBuffers(kBlocks, buffers.data());
            alSourcei(stream, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
            alSourcei(stream, AL_SOURCE_RELATIVE, AL_TRUE);
            alSourcef(stream, AL_ROLLOFF_FACTOR, 0.0f);
            block.assign(2 * std::size_t(blockFrames), 0.0f);
            for (ALuint buffer : buffers) upload(buffer);
            alSourceQueueBuffers(stream, kBlocks, buffers.data());
            alSourcePlay(stream);
            ok = alGetError() == AL_NO_ERROR;
        }
        setThreadContext(nullptr);
        return ok;
    }

    void upload(ALuint buffer)
    {
        alBufferData(buffer, AL_FORMAT_STEREO_FLOAT32, block.data(), ALsizei(block.size() * sizeof(float)), rate);
    }

    void start()
    {
        limiter = std::make_unique<OutputLimiter>(rate);
        thread = std::thread([this] { run(); });
    }

    void run()
    {
        setThreadContextApi()(heardContext);
        // about twice per block: a block is mixed well before the queue
        // runs out
        const auto period = std::chrono::microseconds(std::int64_t(blockFrames) * 500000 / rate);
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping) {
            wake.wait_for(lock, period);
            if (stopping) break;
            lock.unlock();
            refill();
            lock.lock();
        }
        setThreadContextApi()(nullptr);
    }

    // Every block the heard device has played is filled with the next
    // block of the mix, limited, and queued again; a stream that ran dry
    // (a thread held up) plays on from what is queued.
    void refill()
    {
        if (held.load()) return;
        ALint done = 0;
        alGetSourcei(stream, AL_BUFFERS_PROCESSED, &done);
        for (; done > 0; --done) {
            ALuint buffer = 0;
            alSourceUnqueueBuffers(stream, 1, &buffer);
            loopbackApi().renderSamples(mixer, block.data(), blockFrames);
            limiter->process(block.data(), blockFrames);
            upload(buffer);
            alSourceQueueBuffers(stream, 1, &buffer);
        }
        ALint state = AL_PLAYING;
        alGetSourcei(stream, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING) alSourcePlay(stream);
    }

    void stop()
    {
        if (thread.joinable()) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                stopping = true;
            }
            wake.notify_all();
            thread.join();
        }
    }

    ~Feed()
    {
        stop();
        if (heardContext) {
            const PFNALCSETTHREADCONTEXTPROC setThreadContext = setThreadContextApi();
            if (setThreadContext && setThreadContext(heardContext)) {
                if (stream) alDeleteSources(1, &stream);
                if (buffers[0]) alDeleteBuffers(kBlocks, buffers.data());
                setThreadContext(nullptr);
            }
            alcDestroyContext(heardContext);
        }
        if (heard) alcCloseDevice(heard);
    }
};

AudioOutput::AudioOutput() = default;

void selectDefaultAudioDevice(const std::string& deviceName)
{
    std::lock_guard<std::mutex> lock(gChoiceMutex);
    gLoopback = false;
    gDeviceName = deviceName;
}

void selectLoopbackAudioDevice(int sampleRate)
{
    std::lock_guard<std::mutex> lock(gChoiceMutex);
    gLoopback = true;
    gLoopbackRate = sampleRate;
}

bool loopbackAudioSelected()
{
    std::lock_guard<std::mutex> lock(gChoiceMutex);
    return gLoopback;
}

void setMixerOutputRate(double hertz)
{
    std::lock_guard<std::mutex> lock(gChoiceMutex);
    gMixerRate = hertz;
}

double mixerOutputRate()
{
    std::lock_guard<std::mutex> lock(gChoiceMutex);
    return gMixerRate;
}

std::unique_ptr<AudioOutput> AudioOutput::open()
{
    bool loopback;
    int loopbackRate;
    std::string name;
    double mixerRate;
    {
        std::lock_guard<std::mutex> lock(gChoiceMutex);
        loopback = gLoopback;
        loopbackRate = gLoopbackRate;
        name = gDeviceName;
        mixerRate = gMixerRate;
    }

    std::unique_ptr<AudioOutput> out(new AudioOutput);
    out->loopback_ = loopback;
    if (loopback) {
        ALCdevice* device = openLoopback(loopbackRate);
        if (!device) return nullptr;
        out->device_ = device;
    } else {
        ALCdevice* heard = alcOpenDevice(name.empty() ? nullptr : name.c_str());
        if (!heard) return nullptr;
        auto feed = std::make_unique<Feed>();
        feed->heard = heard;
        feed->heardContext = createHeardContext(heard, false, mixerRate);
        if (!feed->heardContext) return nullptr;
        feed->rate = deviceInteger(heard, ALC_FREQUENCY);
        // blocks of half the heard device's mixing step: when it has mixed
        // a step from the queue, a whole step is still queued while the
        // feed renders the next
        const ALCint refresh = deviceInteger(heard, ALC_REFRESH);
        feed->blockFrames = std::max(64, refresh > 0 ? feed->rate / refresh / 2 : 512);
        feed->mixer = feed->rate > 0 ? openLoopback(feed->rate) : nullptr;
        if (feed->mixer && feed->prepare()) {
            out->device_ = feed->mixer;
            out->feed_ = std::move(feed);
        } else {
            // No loopback device to mix on: the game's context goes on the
            // heard device itself, under the library's limiter, which holds
            // full scale at least.
            if (feed->mixer) alcCloseDevice(feed->mixer);
            feed.reset();
            heard = alcOpenDevice(name.empty() ? nullptr : name.c_str());
            if (!heard) return nullptr;
            out->device_ = heard;
            out->context_ = createHeardContext(heard, true, mixerRate);
            if (!out->context_) return nullptr;
        }
    }

    if (!out->context_) {
        const ALCint attributes[7] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                      ALC_FREQUENCY, loopback ? loopbackRate : out->feed_->rate, 0};
        out->context_ = alcCreateContext(static_cast<ALCdevice*>(out->device_), attributes);
        if (!out->context_) return nullptr;
    }
    if (out->feed_) {
        // An output still open when the process exits (no one closed it)
        // stops feeding before the sound library's own clean-up at exit
        // takes away what the feed's calls into it use.
        static std::once_flag atExit;
        std::call_once(atExit, [] {
            std::atexit([] {
                std::lock_guard<std::mutex> lock(gOutputsMutex);
                for (AudioOutput* output : gOutputs)
                    if (output->feed_) output->feed_->stop();
            });
        });
        out->feed_->start();
    }
    {
        std::lock_guard<std::mutex> lock(gOutputsMutex);
        gOutputs.insert(out.get());
        if (gSuspended.load()) out->applySuspension(true);
    }
    return out;
}

AudioOutput::~AudioOutput()
{
    {
        std::lock_guard<std::mutex> lock(gOutputsMutex);
        gOutputs.erase(this);
    }
    // the feed renders the mix: it stops before the mix's device goes
    if (feed_) feed_->stop();
    auto* context = static_cast<ALCcontext*>(context_);
    if (context) {
        if (alcGetCurrentContext() == context) alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
    }
    if (device_) alcCloseDevice(static_cast<ALCdevice*>(device_));
    feed_.reset();
}

bool AudioOutput::makeCurrent()
{
    return alcMakeContextCurrent(static_cast<ALCcontext*>(context_)) == ALC_TRUE;
}

bool AudioOutput::isCurrent() const
{
    return context_ && alcGetCurrentContext() == static_cast<ALCcontext*>(context_);
}

bool AudioOutput::limitsOutput() const
{
    return feed_ != nullptr;
}

int AudioOutput::frequency() const
{
    ALCint hz = 0;
    alcGetIntegerv(static_cast<ALCdevice*>(device_), ALC_FREQUENCY, 1, &hz);
    return hz;
}

std::string AudioOutput::description() const
{
    auto* device = static_cast<ALCdevice*>(feed_ ? feed_->heard : device_);
    const ALCchar* deviceName = alcGetString(device, ALC_DEVICE_SPECIFIER);
    std::string text = stringWithFormat("device \"%s\"%s at %d Hz", deviceName ? deviceName : "?",
                                        loopback_ ? " (loopback)" : "", frequency());
    if (isCurrent()) {
        const ALchar* version = alGetString(AL_VERSION);
        const ALchar* renderer = alGetString(AL_RENDERER);
        text += stringWithFormat(", OpenAL %s, renderer %s", version ? version : "?", renderer ? renderer : "?");
    }
    return text;
}

bool AudioOutput::render(float* interleaved, int frames)
{
    if (!loopback_ || !interleaved || frames <= 0) return false;
    if (gSuspended.load()) {
        // A suspended device does not mix: silence, and no sound moves on.
        std::fill(interleaved, interleaved + 2 * std::size_t(frames), 0.0f);
        return true;
    }
    loopbackApi().renderSamples(static_cast<ALCdevice*>(device_), interleaved, frames);
    return true;
}

void AudioOutput::applySuspension(bool suspended)
{
    // A loopback device mixes only in render(), which reads the flag; the
    // feed stops rendering the mix, and a playback device is paused in the
    // library so that it stops mixing.
    if (loopback_) return;
    if (feed_) feed_->held.store(suspended);
    auto* device = static_cast<ALCdevice*>(feed_ ? feed_->heard : device_);
    const PauseApi api = pauseApi(device);
    if (suspended && api.pause) api.pause(device);
    if (!suspended && api.resume) api.resume(device);
}

void suspendAudioOutputs(bool suspended)
{
    std::lock_guard<std::mutex> lock(gOutputsMutex);
    if (gSuspended.exchange(suspended) == suspended) return;
    for (AudioOutput* output : gOutputs) output->applySuspension(suspended);
}

bool audioOutputsSuspended()
{
    return gSuspended.load();
}

bool hasCurrentAudioContext()
{
    return alcGetCurrentContext() != nullptr;
}

void clearCurrentAudioContext()
{
    alcMakeContextCurrent(nullptr);
}

void* currentAudioContext()
{
    return alcGetCurrentContext();
}

bool makeAudioContextCurrent(void* context)
{
    return alcMakeContextCurrent(static_cast<ALCcontext*>(context)) == ALC_TRUE;
}

}  // namespace host
