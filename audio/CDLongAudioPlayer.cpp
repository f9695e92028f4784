#include "CDLongAudioPlayer.h"

#include "HostAudio.h"
#include "RunLoop.h"
#include "SoundFile.h"

#include "RefPtr.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// A counted loop is a queue of copies of the one buffer; beyond this many the
// count is taken as this many (hours of music).
constexpr int kMaxQueuedPlays = 1024;
}  // namespace

bool CDLongAudioPlayer::initWithContentsOfFile(const std::string& path)
{
    if (!host::hasCurrentAudioContext()) return false;
    host::SoundFilePcm pcm;
    if (!host::decodeSoundFileToPcm16(path, pcm)) return false;
    alGetError();
    alGenBuffers(1, &buffer_);
    if (alGetError() != AL_NO_ERROR) {
        buffer_ = 0;
        return false;
    }
    const ALenum format = pcm.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    alBufferData(buffer_, format, pcm.bytes.data(), ALsizei(pcm.bytes.size()), pcm.sampleRate);
    if (alGetError() != AL_NO_ERROR) return false;
    alGenSources(1, &source_);
    if (alGetError() != AL_NO_ERROR) {
        source_ = 0;
        return false;
    }
    // Music is not placed in space.
    alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source_, AL_POSITION, 0, 0, 0);
    alSourcef(source_, AL_GAIN, volume_);
    duration_ = double(pcm.bytes.size()) / double(2 * pcm.channels) / double(pcm.sampleRate);
    return alGetError() == AL_NO_ERROR;
}

CDLongAudioPlayer::~CDLongAudioPlayer()
{
    stopPolling();
    if (source_) {
        alSourceStop(source_);
        alSourcei(source_, AL_BUFFER, 0);
        alDeleteSources(1, &source_);
    }
    if (buffer_) alDeleteBuffers(1, &buffer_);
    alGetError();
}

bool CDLongAudioPlayer::prepareToPlay()
{
    return source_ != 0;
}

void CDLongAudioPlayer::queueForPlay()
{
    alSourceStop(source_);
    alSourcei(source_, AL_BUFFER, 0);
    if (numberOfLoops_ < 0) {
        alSourcei(source_, AL_LOOPING, AL_TRUE);
        alSourcei(source_, AL_BUFFER, ALint(buffer_));
    } else {
        alSourcei(source_, AL_LOOPING, AL_FALSE);
        const int plays = std::min(numberOfLoops_, kMaxQueuedPlays - 1) + 1;
        std::vector<ALuint> queue(std::size_t(plays), buffer_);
        alSourceQueueBuffers(source_, ALsizei(plays), queue.data());
    }
    queued_ = true;
}

bool CDLongAudioPlayer::play()
{
    if (!source_) return false;
    alGetError();
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) return true;
    // Paused: continue where it was. Otherwise a fresh run from the top.
    if (!queued_ || state != AL_PAUSED) queueForPlay();
    alSourcePlay(source_);
    if (alGetError() != AL_NO_ERROR) return false;
    started_ = true;
    startPolling();
    return true;
}

void CDLongAudioPlayer::pause()
{
    if (!source_) return;
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) alSourcePause(source_);
    alGetError();
}

void CDLongAudioPlayer::stop()
{
    pause();
}

bool CDLongAudioPlayer::isPlaying() const
{
    if (!source_) return false;
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

void CDLongAudioPlayer::setCurrentTime(double seconds)
{
    if (!source_) return;
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    if (seconds <= 0) {
        if (state == AL_PLAYING || state == AL_PAUSED) {
            alSourcef(source_, AL_SEC_OFFSET, 0.0f);
        } else {
            // Stopped or never started: the next play starts from the top.
            queued_ = false;
            alSourceRewind(source_);
        }
    } else if (seconds < duration_ && (state == AL_PLAYING || state == AL_PAUSED)) {
        alSourcef(source_, AL_SEC_OFFSET, float(seconds));
    }
    alGetError();
}

double CDLongAudioPlayer::currentTime() const
{
    if (!source_) return 0;
    ALfloat seconds = 0;
    alGetSourcef(source_, AL_SEC_OFFSET, &seconds);
    return duration_ > 0 ? std::fmod(double(seconds), duration_) : 0;
}

void CDLongAudioPlayer::setVolume(float volume)
{
    volume_ = volume;
    if (source_) alSourcef(source_, AL_GAIN, volume);
    alGetError();
}

void CDLongAudioPlayer::setNumberOfLoops(int loops)
{
    numberOfLoops_ = loops;
    if (!source_) return;
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    // A loop for ever can be switched on or off while it plays; a new count
    // takes effect at the next fresh run.
    if (state == AL_PLAYING || state == AL_PAUSED) {
        ALint looping = AL_FALSE;
        alGetSourcei(source_, AL_LOOPING, &looping);
        if (looping == AL_TRUE && loops >= 0) alSourcei(source_, AL_LOOPING, AL_FALSE);
    } else {
        queued_ = false;
    }
    alGetError();
}

void CDLongAudioPlayer::startPolling()
{
    if (pollTimer_) return;
    pollTimer_ = host::RunLoop::main().addTimer(kPollInterval, true, [this] { poll(); });
}

void CDLongAudioPlayer::stopPolling()
{
    if (!pollTimer_) return;
    host::RunLoop::main().removeTimer(pollTimer_);
    pollTimer_ = 0;
}

void CDLongAudioPlayer::poll()
{
    if (!source_ || !host::hasCurrentAudioContext()) return;  // interrupted: look again later
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    if (state != AL_STOPPED) return;
    stopPolling();
    if (!started_) return;
    started_ = false;
    // The delegate may release this player.
    RefPtr<CDLongAudioPlayer> keep(this);
    if (delegate_) delegate_->audioPlayerDidFinishPlaying(this, true);
}
