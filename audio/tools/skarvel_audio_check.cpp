// Plays a short tone through the default sound device and says what OpenAL
// opened, so a player can tell whether the game will be heard.
#include "CDSoundEngine.h"
#include "HostAudio.h"
#include "RefPtr.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

int main()
{
    RefPtr<CDSoundEngine> engine(new CDSoundEngine);
    engine->release();  // the RefPtr holds the only reference
    engine->init();
    if (!engine->functioning()) {
        std::printf("skarvel-audio-check: no sound device could be opened; the game runs silently.\n"
                    "  Check that a sound server or ALSA device is available, or set SDL_AUDIODRIVER\n"
                    "  (e.g. SDL_AUDIODRIVER=pulseaudio or SDL_AUDIODRIVER=alsa) to pick a driver.\n");
        return 1;
    }
    std::printf("skarvel-audio-check: opened %s\n", engine->openALContext()->description().c_str());
    std::printf("  sources: %d, gain readback works: %s\n", engine->sourceTotal(), engine->getGainWorks() ? "yes" : "no");

    // One second of A4 (440 Hz) fading out, mono 16-bit.
    constexpr int kRate = 44100;
    std::vector<int16_t> tone(kRate);
    for (int i = 0; i < kRate; ++i) {
        const double t = double(i) / kRate;
        tone[std::size_t(i)] = int16_t(12000.0 * (1.0 - t) * std::sin(2.0 * M_PI * 440.0 * t));
    }
    if (!engine->loadBufferFromData(0, tone.data(), AL_FORMAT_MONO16, ALsizei(tone.size() * 2), kRate)) {
        std::printf("skarvel-audio-check: could not load the tone (OpenAL error 0x%x)\n", unsigned(engine->lastErrorCode()));
        return 1;
    }
    const ALuint source = engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, false);
    if (source == kCDSoundNotPlayed || source == kCDSoundNoSource) {
        std::printf("skarvel-audio-check: the tone did not start (0x%X)\n", unsigned(source));
        return 1;
    }
    std::printf("  playing a 440 Hz tone for one second on source %u ...\n", unsigned(source));
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    std::printf("skarvel-audio-check: done\n");
    return 0;
}
