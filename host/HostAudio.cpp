#include "HostAudio.h"

#include "Log.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <iterator>
#include <mutex>

namespace host {

namespace {

std::mutex gChoiceMutex;
bool gLoopback = false;
int gLoopbackRate = 44100;
std::string gDeviceName;
double gMixerRate = 0;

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
        if (mixerRate >= 1 && mixerRate <= 192000) {
            attributes[0] = ALC_FREQUENCY;
            attributes[1] = ALCint(mixerRate);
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
    return out;
}

AudioOutput::~AudioOutput()
{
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
    loopbackApi().renderSamples(static_cast<ALCdevice*>(device_), interleaved, frames);
    return true;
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
