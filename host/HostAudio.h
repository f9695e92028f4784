#pragma once

#include <memory>
#include <string>

// The OpenAL device and context for the sound engine. Only this file talks
// to OpenAL's context API (alc*); the audio code makes its al* calls on
// whatever context is current.
//
// Which device opens is a process-wide choice: the default output device
// (normally), or OpenAL Soft's loopback device at a given rate, which mixes
// only when asked to render, so tests can measure what would be heard.
//
// What the player hears passes the output limiter (OutputLimiter.h), which
// holds it under the project's ceiling of -1 dBFS: the library's own limiter
// cannot (its threshold is the output's full scale, and it lets the first
// moment of a sudden peak reach full scale). So the context the game's
// sounds play on is mixed on a loopback device, and the heard device (an
// SDL audio device) pulls each block of that mix through the limiter when
// it needs it. A heard device that goes away is asked for again until one
// is back; meanwhile the game goes on silent.
namespace host {

// The default output device. A non-empty name asks for that device by name
// (a name no backend knows is how tests reproduce a machine with no device).
// `onLibraryDevice`: the context plays on the sound library's own device, as
// it does where no heard device can pull the limited mix (the fallback,
// which tests measure the heard device against).
void selectDefaultAudioDevice(const std::string& deviceName = std::string(), bool onLibraryDevice = false);
// The loopback device: stereo 32-bit float at `sampleRate`, rendered on demand.
void selectLoopbackAudioDevice(int sampleRate);
bool loopbackAudioSelected();

// Stand-in for the platform's mixer-output-rate extension: the rate at which
// the default device is opened (0: the device's own choice).
void setMixerOutputRate(double hertz);
double mixerOutputRate();

// One opened device with one context on it. Closing destroys the context
// (making no context current first when it is the current one) and closes
// the device.
class AudioOutput {
public:
    struct Sink;  // the heard device that pulls the limited mix (HostAudio.cpp)

    // Opens the selected device and creates a context on it; nullptr when
    // there is no device or no context can be made. The context is not made
    // current.
    static std::unique_ptr<AudioOutput> open();
    ~AudioOutput();

    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    bool makeCurrent();
    bool isCurrent() const;
    // The context, as an opaque handle for makeAudioContextCurrent().
    void* context() const { return context_; }
    bool isLoopback() const { return loopback_; }
    // Mixing rate of the device in hertz.
    int frequency() const;
    // Whether the output limiter holds what is heard under the ceiling: on
    // for the default device, off for the loopback device (whose tests
    // measure the mix unaltered).
    bool limitsOutput() const;
    // What was opened: the heard device's name, mixing rate and the
    // library's version and renderer strings (of the current context).
    std::string description() const;

    // Loopback only: mixes `frames` stereo frames into `interleaved`
    // (2 * frames floats). False on a device that is not a loopback device.
    // While outputs are suspended it gives silence and the sounds stand still.
    bool render(float* interleaved, int frames);

private:
    AudioOutput();
    void applySuspension(bool suspended);
    friend void suspendAudioOutputs(bool suspended);
    void* device_ = nullptr;   // ALCdevice*: the device the context mixes on
    void* context_ = nullptr;  // ALCcontext*
    bool loopback_ = false;
    // The default device's: the heard device that pulls the limited mix of
    // device_ (nullptr: the context is on the sound library's own device,
    // where no heard device or no loopback device could be had).
    std::unique_ptr<Sink> sink_;
};

// What an audio interruption does to the sound (the audio session calls it):
// every open output, and any opened meanwhile, stops mixing until resumed,
// so nothing is heard and every sound stands still where it was.
void suspendAudioOutputs(bool suspended);
bool audioOutputsSuspended();

// Whether any OpenAL context is current in the process.
bool hasCurrentAudioContext();
// Makes no context current (what an audio interruption does).
void clearCurrentAudioContext();
// The current context as an opaque handle (nullptr: none), and making such a
// handle current again; a handle must belong to a context still open.
void* currentAudioContext();
bool makeAudioContextCurrent(void* context);

}  // namespace host
