/*
 * Forwards transport, pitch, gain, pan and looping calls to one OpenAL source, and leaves sound
 * changes and the final give-back of the source to the engine. The OpenAL calls share one pattern:
 * skip when the engine pointer is null, clear the pending error with alGetError, make the call,
 * then let noError store what it left. Without the clearing step an older failure would be blamed
 * on the new call. Muting sets the source's gain to 0 and keeps the audible gain in preMuteGain_
 * until unmute.
 */
#include "CDSoundSource.h"

#include "CDSoundEngine.h"
#include "CDUtilities.h"
#include "HostAudio.h"
#include "NotificationCenter.h"

bool CDSoundSource::init(ALuint sourceId, int sourceIndex, CDSoundEngine* soundEngine)
{
    sourceId_ = sourceId;
    sourceIndex_ = sourceIndex;
    engine_ = soundEngine;
    enabled_ = true;
    mute_ = false;
    soundId_ = -1;
    preMuteGain_ = 1.0f;
    if (engine_) {
        alGetError();
        ALfloat gain = 1.0f;
        alGetSourcef(sourceId_, AL_GAIN, &gain);
        // Taken only when the read succeeded; otherwise the 1.0 set above stands.
        if (noError()) preMuteGain_ = gain;
    }
    return true;
}

CDSoundSource::~CDSoundSource()
{
    if (engine_) engine_->_soundSourcePreRelease(this);
}

bool CDSoundSource::noError() const
{
    lastError_ = alGetError();
    return lastError_ == AL_NO_ERROR;
}

float CDSoundSource::pitch() const
{
    if (!engine_) return 0.0f;
    ALfloat value = 0.0f;
    alGetError();
    alGetSourcef(sourceId_, AL_PITCH, &value);
    noError();
    return value;
}

// Takes the result of the check and answers its opposite, so setters return on true. A valid value
// leaves lastError_ as it was.
bool CDSoundSource::refused(bool valid) const
{
    if (!valid) lastError_ = AL_INVALID_VALUE;
    return !valid;
}

void CDSoundSource::setPitch(float pitch)
{
    if (!engine_ || refused(CDLevelIsValid(pitch))) return;
    alGetError();
    alSourcef(sourceId_, AL_PITCH, pitch);
    noError();
}

float CDSoundSource::gain() const
{
    if (!engine_) return 0.0f;
    if (mute_) return preMuteGain_;
    ALfloat value = 0.0f;
    alGetError();
    alGetSourcef(sourceId_, AL_GAIN, &value);
    noError();
    return value;
}

void CDSoundSource::setGain(float gain)
{
    // Refused while muted too: unmuting would hand it to OpenAL, which
    // refuses it and leaves the source silent.
    if (!engine_ || refused(CDLevelIsValid(gain))) return;
    if (mute_) {
        preMuteGain_ = gain;
        return;
    }
    alGetError();
    alSourcef(sourceId_, AL_GAIN, gain);
    noError();
}

float CDSoundSource::pan() const
{
    if (!engine_) return 0.0f;
    ALfloat x = 0.0f, y = 0.0f, z = 0.0f;
    alGetError();
    alGetSource3f(sourceId_, AL_POSITION, &x, &y, &z);
    noError();
    return x;
}

// Pan is the x coordinate of the source's position, with y and z at 0, so pan() reads x alone.
void CDSoundSource::setPan(float pan)
{
    if (!engine_ || refused(CDPanIsValid(pan))) return;
    alGetError();
    alSource3f(sourceId_, AL_POSITION, pan, 0.0f, 0.0f);
    noError();
}

bool CDSoundSource::looping() const
{
    if (!engine_) return false;
    ALint value = AL_FALSE;
    alGetError();
    alGetSourcei(sourceId_, AL_LOOPING, &value);
    noError();
    return value == AL_TRUE;
}

void CDSoundSource::setLooping(bool looping)
{
    if (!engine_) return;
    alGetError();
    alSourcei(sourceId_, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
    noError();
}

bool CDSoundSource::isPlaying() const
{
    if (!engine_) return false;
    ALint state = 0;
    alGetError();
    alGetSourcei(sourceId_, AL_SOURCE_STATE, &state);
    noError();
    return state == AL_PLAYING;
}

void CDSoundSource::setSoundId(int soundId)
{
    if (engine_) engine_->_soundSourceAttachToBuffer(this, soundId);
}

float CDSoundSource::durationInSeconds() const
{
    return engine_ ? engine_->bufferDurationInSeconds(soundId_) : 0.0f;
}

bool CDSoundSource::play()
{
    if (!engine_ || !enabled_) return false;
    alGetError();
    alSourcePlay(sourceId_);
    // Without a current context OpenAL may not even report the call.
    if (noError() && host::hasCurrentAudioContext()) return true;
    // An ordinary OpenAL error with a context still current returns false without a post.
    if (!host::hasCurrentAudioContext()) host::NotificationCenter::shared().post(kCDN_BadAlContext);
    return false;
}

bool CDSoundSource::pause()
{
    if (!engine_) return false;
    alGetError();
    alSourcePause(sourceId_);
    return noError();
}

bool CDSoundSource::stop()
{
    if (!engine_) return false;
    alGetError();
    alSourceStop(sourceId_);
    return noError();
}

bool CDSoundSource::rewind()
{
    if (!engine_) return false;
    alGetError();
    alSourceRewind(sourceId_);
    return noError();
}

// The order around mute_ matters, because gain() and setGain() use preMuteGain_ instead of OpenAL
// while it is true. With gain 0.8, muting saves 0.8 and writes 0 to the source; setGain(0.5) then
// changes only the saved value, and unmuting writes 0.5.
void CDSoundSource::setMute(bool mute)
{
    if (mute == mute_) return;
    if (mute) {
        preMuteGain_ = gain();
        setGain(0.0f);
        mute_ = true;
    } else {
        mute_ = false;
        setGain(preMuteGain_);
    }
}

void CDSoundSource::setEnabled(bool enabled)
{
    if (enabled == enabled_) return;
    enabled_ = enabled;
    // Enabling again does not restart what was stopped here.
    if (!enabled) stop();
}
