#include "HostAudio.h"

#include "Log.h"
#include "HeardDevice.h"
#include "OutputLimiter.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

namespace host {

namespace {

std::mutex gChoiceMutex;
bool gLoopback = false;
int gLoopbackRate = 44100;
std::string gDeviceName;
bool gOnLibraryDevice = false;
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

// A context on the sound library's own device, under the library's own
// limiter, at the mixer rate asked for, if any.
ALCcontext* createDeviceContext(ALCdevice* device, double mixerRate)
{
    ALCint attributes[5] = {ALC_OUTPUT_LIMITER_SOFT, ALC_TRUE, 0, 0, 0};
    if (mixerRate >= 1 && mixerRate <= 192000) {
        attributes[2] = ALC_FREQUENCY;
        attributes[3] = ALCint(mixerRate);
    }
    return alcCreateContext(device, attributes);
}

// A context on a loopback device, mixing stereo floats at `rate`.
ALCcontext* createLoopbackContext(ALCdevice* device, int rate)
{
    const ALCint attributes[7] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                  ALC_FREQUENCY, rate, 0};
    return alcCreateContext(device, attributes);
}

// The heard device's rate where the game asks for none.
constexpr int kHeardRate = 44100;

}  // namespace

// The heard device pulls the game's mix, rendered on the loopback device
// and limited, when it needs it: nothing stands between them but the
// limiter's look-ahead, no queue of ours, and no thread of ours that must
// keep up with the device.
//
// A device that goes away (a sound server that stops, a card taken out) is
// noticed by the outputs' watcher, which closes it and, about once a
// second, asks for a device again until one is there. Meanwhile nothing
// pulls the mix, so the game's sounds stand still, silent, as in an
// interruption, and nothing spins.
struct AudioOutput::Sink {
    ALCdevice* mixer = nullptr;  // the loopback device (AudioOutput's device_)
    int rate = 0;
    std::string name;  // the device asked for ("": the default one)
    std::unique_ptr<OutputLimiter> limiter;
    std::unique_ptr<HeardDevice> device;  // nullptr while there is none

    void pull(float* interleaved, int frames)
    {
        loopbackApi().renderSamples(mixer, interleaved, frames);
        limiter->process(interleaved, frames);
    }

    // Opens the heard device, playing unless the outputs are suspended;
    // false when there is none. The caller holds the sinks' lock.
    bool openDevice()
    {
        device = HeardDevice::open(name, rate, gSuspended.load(),
                                   [this](float* interleaved, int frames) { pull(interleaved, frames); });
        return device != nullptr;
    }
};

namespace {

// The open heard devices and their watcher.
std::mutex gSinksMutex;
std::set<AudioOutput::Sink*> gSinks;
std::thread gWatcher;
std::condition_variable gWatcherWake;
bool gWatcherStopping = false;

constexpr auto kWatchPeriod = std::chrono::milliseconds(250);
constexpr auto kRetryPeriod = std::chrono::milliseconds(1000);

void watchSinks()
{
    std::unique_lock<std::mutex> lock(gSinksMutex);
    auto nextTry = std::chrono::steady_clock::now();
    while (!gWatcherStopping) {
        gWatcherWake.wait_for(lock, kWatchPeriod);
        if (gWatcherStopping) break;
        bool lost = false;
        for (AudioOutput::Sink* sink : gSinks) {
            if (sink->device && sink->device->lost()) {
                CCLog("sound: the output device (%s) is gone; the game goes on silent until one is back",
                      sink->device->name().c_str());
                sink->device.reset();
                nextTry = std::chrono::steady_clock::now() + kRetryPeriod;
            }
            if (!sink->device) lost = true;
        }
        if (!lost || std::chrono::steady_clock::now() < nextTry) continue;
        nextTry = std::chrono::steady_clock::now() + kRetryPeriod;
        for (AudioOutput::Sink* sink : gSinks)
            if (!sink->device && sink->openDevice())
                CCLog("sound: an output device is back (%s)", sink->device->name().c_str());
    }
    HeardDevice::endOfThread();
}

void stopWatcher(std::unique_lock<std::mutex>& lock)
{
    if (!gWatcher.joinable()) return;
    gWatcherStopping = true;
    gWatcherWake.notify_all();
    std::thread watcher = std::move(gWatcher);
    lock.unlock();
    watcher.join();
    lock.lock();
    gWatcherStopping = false;
}

// Opens `sink`'s heard device and keeps it watched; false when no device
// opens (the sink is then not kept).
bool addSink(AudioOutput::Sink* sink)
{
    std::unique_lock<std::mutex> lock(gSinksMutex);
    if (!sink->openDevice()) return false;
    gSinks.insert(sink);
    if (!gWatcher.joinable()) {
        // The process may end with an output still open (no one closed
        // it): its device stops pulling the mix before the sound
        // library's own clean-up at exit takes away what the mixing uses.
        static std::once_flag atExit;
        std::call_once(atExit, [] {
            std::atexit([] {
                std::unique_lock<std::mutex> lock(gSinksMutex);
                stopWatcher(lock);
                for (AudioOutput::Sink* sink : gSinks) sink->device.reset();
            });
        });
        gWatcher = std::thread(watchSinks);
    }
    return true;
}

void removeSink(AudioOutput::Sink* sink)
{
    std::unique_lock<std::mutex> lock(gSinksMutex);
    sink->device.reset();
    gSinks.erase(sink);
    if (gSinks.empty()) stopWatcher(lock);
}

void pauseSink(AudioOutput::Sink* sink, bool paused)
{
    std::lock_guard<std::mutex> lock(gSinksMutex);
    if (sink->device) sink->device->pause(paused);
}

}  // namespace

AudioOutput::AudioOutput() = default;

void selectDefaultAudioDevice(const std::string& deviceName, bool onLibraryDevice)
{
    std::lock_guard<std::mutex> lock(gChoiceMutex);
    gLoopback = false;
    gDeviceName = deviceName;
    gOnLibraryDevice = onLibraryDevice;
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
    bool onLibraryDevice;
    {
        std::lock_guard<std::mutex> lock(gChoiceMutex);
        onLibraryDevice = gOnLibraryDevice;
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
        out->context_ = createLoopbackContext(device, loopbackRate);
        if (!out->context_) return nullptr;
    } else {
        auto sink = std::make_unique<Sink>();
        sink->rate = mixerRate >= 1 && mixerRate <= 192000 ? int(mixerRate) : kHeardRate;
        sink->name = name;
        sink->limiter = std::make_unique<OutputLimiter>(sink->rate);
        sink->mixer = onLibraryDevice ? nullptr : openLoopback(sink->rate);
        if (sink->mixer) out->context_ = createLoopbackContext(sink->mixer, sink->rate);
        if (out->context_ && addSink(sink.get())) {
            out->device_ = sink->mixer;
            out->sink_ = std::move(sink);
        } else {
            // No heard device the mix can be pulled to (or no loopback
            // device to mix on): the game's context goes on the sound
            // library's own device, under the library's limiter, which
            // holds full scale at least.
            if (out->context_) alcDestroyContext(static_cast<ALCcontext*>(out->context_));
            out->context_ = nullptr;
            if (sink->mixer) alcCloseDevice(sink->mixer);
            sink.reset();
            ALCdevice* heard = alcOpenDevice(name.empty() ? nullptr : name.c_str());
            if (!heard) return nullptr;
            out->device_ = heard;
            out->context_ = createDeviceContext(heard, mixerRate);
            if (!out->context_) return nullptr;
        }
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
    // the heard device pulls the mix: it goes before the mix's device
    if (sink_) removeSink(sink_.get());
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
    return sink_ != nullptr;
}

int AudioOutput::frequency() const
{
    ALCint hz = 0;
    alcGetIntegerv(static_cast<ALCdevice*>(device_), ALC_FREQUENCY, 1, &hz);
    return hz;
}

std::string AudioOutput::description() const
{
    std::string heard;
    if (sink_) {
        std::lock_guard<std::mutex> lock(gSinksMutex);
        heard = sink_->device ? sink_->device->name() : "none (gone)";
    } else {
        const ALCchar* deviceName = alcGetString(static_cast<ALCdevice*>(device_), ALC_DEVICE_SPECIFIER);
        heard = deviceName ? deviceName : "?";
    }
    std::string text =
        stringWithFormat("device \"%s\"%s at %d Hz", heard.c_str(), loopback_ ? " (loopback)" : "", frequency());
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
    // heard device that pulls the mix is paused (it plays silence and pulls
    // nothing), and the library's own device is paused so that it stops
    // mixing.
    if (loopback_) return;
    if (sink_) {
        pauseSink(sink_.get(), suspended);
        return;
    }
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
