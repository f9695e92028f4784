#include "HostAudio.h"

#include "Log.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <mutex>
#include <set>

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

}  // namespace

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

    ALCdevice* device = nullptr;
    ALCint attributes[7] = {0};
    if (loopback) {
        const LoopbackApi& api = loopbackApi();
        if (!api.ok() || loopbackRate <= 0) return nullptr;
        device = api.openDevice(nullptr);
        if (!device) return nullptr;
        if (!api.formatSupported(device, loopbackRate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
            alcCloseDevice(device);
            return nullptr;
        }
        const ALCint loopAttributes[7] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                          ALC_FREQUENCY, loopbackRate, 0};
        std::copy(std::begin(loopAttributes), std::end(loopAttributes), attributes);
    } else {
        device = alcOpenDevice(name.empty() ? nullptr : name.c_str());
        if (!device) return nullptr;
        // The library's output limiter, asked for rather than left to the
        // library's default (which may depend on its version, its
        // configuration and the device's sample type): the bundle's sounds
        // are mixed loud, and the rare moment when a hard crash, the rider's
        // cries and the engine at full throttle meet over the music at the
        // player's full volume would pass full scale and clip in the
        // system's mixer. The limiter holds the sum under full scale; below
        // it, as in every ordinary moment of play, it leaves the mix alone.
        ALCint* attribute = attributes;
        *attribute++ = ALC_OUTPUT_LIMITER_SOFT;
        *attribute++ = ALC_TRUE;
        if (mixerRate >= 1 && mixerRate <= 192000) {
            *attribute++ = ALC_FREQUENCY;
            *attribute++ = ALCint(mixerRate);
        }
    }

    ALCcontext* context = alcCreateContext(device, attributes[0] ? attributes : nullptr);
    if (!context) {
        alcCloseDevice(device);
        return nullptr;
    }
    std::unique_ptr<AudioOutput> out(new AudioOutput);
    out->device_ = device;
    out->context_ = context;
    out->loopback_ = loopback;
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
    auto* context = static_cast<ALCcontext*>(context_);
    if (context) {
        if (alcGetCurrentContext() == context) alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
    }
    if (device_) alcCloseDevice(static_cast<ALCdevice*>(device_));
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
    ALCint limiter = ALC_FALSE;
    alcGetIntegerv(static_cast<ALCdevice*>(device_), ALC_OUTPUT_LIMITER_SOFT, 1, &limiter);
    return limiter == ALC_TRUE;
}

int AudioOutput::frequency() const
{
    ALCint hz = 0;
    alcGetIntegerv(static_cast<ALCdevice*>(device_), ALC_FREQUENCY, 1, &hz);
    return hz;
}

std::string AudioOutput::description() const
{
    auto* device = static_cast<ALCdevice*>(device_);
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
    // A loopback device mixes only in render(), which reads the flag; a
    // playback device is paused in the library so that it stops mixing.
    if (loopback_) return;
    auto* device = static_cast<ALCdevice*>(device_);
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
