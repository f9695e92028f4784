#pragma once

#include "CDAudioInterruptProtocol.h"
#include "CDAudioTransportProtocol.h"
#include "Object.h"

#include <AL/al.h>

class CDSoundEngine;

// One OpenAL source of the sound engine, owned for as long as this object
// lives: the engine keeps the source locked so that plays and its own source
// choice pass it over, and gives it back when the object goes. Hands out
// transport, pitch, gain, pan and looping on that source.
//
// A sound source that outlives its engine is cut loose by the engine's
// teardown: from then on every call does nothing and reads as zero.
class CDSoundSource : public Object, public CDAudioTransportProtocol, public CDAudioInterruptProtocol {
public:
    CDSoundSource() = default;
    ~CDSoundSource() override;

    // The source's OpenAL name, its index in the engine's source table and
    // the engine (not retained). Enabled, not muted.
    bool init(ALuint sourceId, int sourceIndex, CDSoundEngine* soundEngine);

    // A pitch, gain or pan outside the audio engine's rule (CDUtilities.h) is
    // refused: the value stays and lastError() reads AL_INVALID_VALUE.
    float pitch() const;
    void setPitch(float pitch);
    // While muted the gain is kept aside and the source stays silent.
    float gain() const;
    void setGain(float gain);
    float pan() const;
    void setPan(float pan);
    bool looping() const;
    void setLooping(bool looping);
    bool isPlaying() const;

    // Attaches another sound through the engine.
    int soundId() const { return soundId_; }
    void setSoundId(int soundId);
    float durationInSeconds() const;
    ALenum lastError() const { return lastError_; }

    // Disabled: play() refuses. A failed play with no OpenAL context current
    // posts "cdbadalcontext".
    bool play() override;
    bool pause() override;
    bool stop() override;
    bool rewind() override;

    bool mute() const override { return mute_; }
    void setMute(bool mute) override;
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override;

    ALuint sourceId() const { return sourceId_; }
    int sourceIndex() const { return sourceIndex_; }
    CDSoundEngine* engine() const { return engine_; }

    // For the engine only: the sound attached by its attach, and the cut
    // when the engine goes first.
    void _setAttachedSoundId(int soundId) { soundId_ = soundId; }
    void _engineWillBeDestroyed() { engine_ = nullptr; }

private:
    // Reads the OpenAL error that followed the last call into lastError_.
    bool noError() const;
    // True, with lastError_ AL_INVALID_VALUE, when a value breaks the audio
    // engine's rule (CDUtilities.h); the setter then changes nothing.
    bool refused(bool valid) const;

    mutable ALenum lastError_ = AL_NO_ERROR;
    ALuint sourceId_ = 0;
    int sourceIndex_ = 0;
    CDSoundEngine* engine_ = nullptr;  // not retained; nullptr once the engine is gone
    int soundId_ = -1;
    float preMuteGain_ = 1.0f;
    bool enabled_ = true;
    bool mute_ = false;
};
