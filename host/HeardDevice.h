#pragma once

#include <functional>
#include <memory>
#include <string>

// The device the player hears, pulling stereo 32-bit float frames from the
// game when it needs them: a stream on the sound server, or an SDL audio
// device where there is no server to take it (or SDL_AUDIODRIVER names
// another of SDL's drivers: its "dummy" and "disk" drivers are the headless
// runs). The pull is called on the device's own thread, as often as the
// device mixes; nothing is queued ahead of it but what the device itself
// keeps.
namespace host {

class HeardDevice {
public:
    // Fills `frames` interleaved stereo frames.
    using Pull = std::function<void(float* interleaved, int frames)>;

    // Opens the default device, or the one named, at `rate`, paused (it
    // pulls nothing) if asked; nullptr when none opens.
    static std::unique_ptr<HeardDevice> open(const std::string& name, int rate, bool paused, Pull pull);
    // A thread that opened devices calls this before it ends: what the
    // drivers kept for it (their last error) goes with it.
    static void endOfThread();
    virtual ~HeardDevice() = default;

    // Whether the device has gone away (a sound server that stopped, a card
    // taken out): it pulls nothing more, and is to be opened again.
    virtual bool lost() const = 0;
    virtual void pause(bool paused) = 0;
    // The driver and device, for the logs.
    virtual std::string name() const = 0;
};

}  // namespace host
