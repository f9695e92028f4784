#include "HeardDevice.h"

#include <SDL.h>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <strings.h>

namespace host {

namespace {

// How much the heard device keeps queued: what a process held up can ride
// out, against how late a sound is heard. The sound library's own device
// on a sound server refills its queue a step of 1024 frames (at 44.1 kHz)
// at a time, so a step's worth of it is often empty; the server's stream
// here is asked for a few hundred frames at a time, so it stays nearly
// full: a little longer queue than the library's is heard no later on
// average (measured through a server: about 2 ms earlier) and rides out
// longer hold-ups.
constexpr int kQueuedFrames44k = 3584;
constexpr int kAskedFrames44k = 256;
// SDL's devices refill half their buffer at a time; this buffer makes a
// sound heard through the server as late as through the library's own
// device.
constexpr int kSdlFrames44k = 2048;

int atRate(int frames44k, int rate)
{
    return std::max(64, int(std::int64_t(frames44k) * rate / 44100));
}

// A playback stream on the sound server, pulled by the server: each time it
// asks for more, the game's mix is rendered into the server's own memory.
class ServerStream final : public HeardDevice {
public:
    static std::unique_ptr<HeardDevice> open(const std::string& name, int rate, bool paused, Pull pull)
    {
        std::unique_ptr<ServerStream> stream(new ServerStream(std::move(pull)));
        if (!stream->connect(name, rate, paused)) return nullptr;
        return stream;
    }

    ~ServerStream() override
    {
        if (!loop_) return;
        pa_threaded_mainloop_lock(loop_);
        if (stream_) {
            pa_stream_set_write_callback(stream_, nullptr, nullptr);
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
        }
        if (context_) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        pa_threaded_mainloop_unlock(loop_);
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
    }

    bool lost() const override { return lost_.load(); }

    void pause(bool paused) override
    {
        pa_threaded_mainloop_lock(loop_);
        if (pa_operation* op = pa_stream_cork(stream_, paused ? 1 : 0, nullptr, nullptr)) pa_operation_unref(op);
        pa_threaded_mainloop_unlock(loop_);
    }

    std::string name() const override { return "sound server: " + (sinkName_.empty() ? "default" : sinkName_); }

private:
    explicit ServerStream(Pull pull) : pull_(std::move(pull)) {}

    bool connect(const std::string& name, int rate, bool paused)
    {
        sinkName_ = name;
        loop_ = pa_threaded_mainloop_new();
        if (!loop_) return false;
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Skarvel");
        if (!context_) return false;
        pa_context_set_state_callback(context_, &ServerStream::contextChanged, this);
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
        pa_threaded_mainloop_lock(loop_);
        const bool ok = pa_threaded_mainloop_start(loop_) >= 0 && waitForContext() && connectStream(name, rate, paused);
        pa_threaded_mainloop_unlock(loop_);
        return ok;
    }

    // With the loop locked.
    bool waitForContext()
    {
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY) return true;
            if (!PA_CONTEXT_IS_GOOD(state)) return false;
            pa_threaded_mainloop_wait(loop_);
        }
    }

    bool connectStream(const std::string& name, int rate, bool paused)
    {
        const pa_sample_spec format = {PA_SAMPLE_FLOAT32LE, uint32_t(rate), 2};
        stream_ = pa_stream_new(context_, "Skarvel", &format, nullptr);
        if (!stream_) return false;
        pa_stream_set_state_callback(stream_, &ServerStream::streamChanged, this);
        pa_stream_set_write_callback(stream_, &ServerStream::asked, this);
        const uint32_t frameBytes = 2 * sizeof(float);
        pa_buffer_attr attributes;
        attributes.maxlength = uint32_t(-1);
        attributes.tlength = uint32_t(atRate(kQueuedFrames44k, rate)) * frameBytes;
        attributes.prebuf = uint32_t(-1);
        attributes.minreq = uint32_t(atRate(kAskedFrames44k, rate)) * frameBytes;
        attributes.fragsize = uint32_t(-1);
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | (paused ? PA_STREAM_START_CORKED : 0));
        if (pa_stream_connect_playback(stream_, name.empty() ? nullptr : name.c_str(), &attributes, flags, nullptr,
                                       nullptr) < 0)
            return false;
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(stream_);
            if (state == PA_STREAM_READY) return true;
            if (!PA_STREAM_IS_GOOD(state)) return false;
            pa_threaded_mainloop_wait(loop_);
        }
    }

    static void contextChanged(pa_context* context, void* self)
    {
        auto* stream = static_cast<ServerStream*>(self);
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) stream->lost_.store(true);
        pa_threaded_mainloop_signal(stream->loop_, 0);
    }

    static void streamChanged(pa_stream* s, void* self)
    {
        auto* stream = static_cast<ServerStream*>(self);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s))) stream->lost_.store(true);
        pa_threaded_mainloop_signal(stream->loop_, 0);
    }

    // The server asks for `bytes` more: the mix is rendered straight into
    // its buffers.
    static void asked(pa_stream* s, size_t bytes, void* self)
    {
        auto* stream = static_cast<ServerStream*>(self);
        if (!stream->prioritySet_) {
            // the thread that pulls the mix is as urgent as SDL makes its
            // own audio threads, where the system lets it be
            SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL);
            stream->prioritySet_ = true;
        }
        const size_t frameBytes = 2 * sizeof(float);
        while (bytes >= frameBytes) {
            void* data = nullptr;
            size_t size = bytes;
            if (pa_stream_begin_write(s, &data, &size) < 0 || !data) return;
            size -= size % frameBytes;
            if (size == 0) {
                pa_stream_cancel_write(s);
                return;
            }
            stream->pull_(static_cast<float*>(data), int(size / frameBytes));
            if (pa_stream_write(s, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
            bytes -= std::min(bytes, size);
        }
    }

    Pull pull_;
    std::string sinkName_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    std::atomic<bool> lost_{false};
    bool prioritySet_ = false;  // on the loop's thread
};

// An SDL audio device, pulled by SDL's audio thread. Each holds SDL's audio
// subsystem while open, so when the last goes the driver goes with it, and
// the next one opened finds the driver anew (a sound server that restarted).
class SdlDevice final : public HeardDevice {
public:
    static std::unique_ptr<HeardDevice> open(const std::string& name, int rate, bool paused, Pull pull)
    {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
        std::unique_ptr<SdlDevice> device(new SdlDevice(std::move(pull)));
        SDL_AudioSpec want{};
        want.freq = rate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = Uint16(atRate(kSdlFrames44k, rate));
        want.callback = &SdlDevice::asked;
        want.userdata = device.get();
        SDL_AudioSpec got{};
        device->id_ = SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), 0, &want, &got, 0);
        if (!device->id_) return nullptr;
        const char* driver = SDL_GetCurrentAudioDriver();
        device->name_ = std::string(driver ? driver : "?") + ": " + (name.empty() ? "default" : name);
        SDL_PauseAudioDevice(device->id_, paused ? 1 : 0);
        return device;
    }

    ~SdlDevice() override
    {
        if (id_) SDL_CloseAudioDevice(id_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool lost() const override { return SDL_GetAudioDeviceStatus(id_) == SDL_AUDIO_STOPPED; }
    void pause(bool paused) override { SDL_PauseAudioDevice(id_, paused ? 1 : 0); }
    std::string name() const override { return name_; }

private:
    explicit SdlDevice(Pull pull) : pull_(std::move(pull)) {}

    static void SDLCALL asked(void* self, Uint8* stream, int length)
    {
        static_cast<SdlDevice*>(self)->pull_(reinterpret_cast<float*>(stream), length / int(2 * sizeof(float)));
    }

    Pull pull_;
    SDL_AudioDeviceID id_ = 0;
    std::string name_;
};

// Whether SDL_AUDIODRIVER leaves the choice to us, or names the server.
bool serverAllowed()
{
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    return !driver || !*driver || strcasecmp(driver, "pulseaudio") == 0 || strcasecmp(driver, "pulse") == 0;
}

}  // namespace

std::unique_ptr<HeardDevice> HeardDevice::open(const std::string& name, int rate, bool paused, Pull pull)
{
    if (rate <= 0 || !pull) return nullptr;
    if (serverAllowed())
        if (auto stream = ServerStream::open(name, rate, paused, pull)) return stream;
    return SdlDevice::open(name, rate, paused, std::move(pull));
}

void HeardDevice::endOfThread()
{
    SDL_TLSCleanup();
}

}  // namespace host
