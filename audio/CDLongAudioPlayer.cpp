#include "CDLongAudioPlayer.h"
#include "CDUtilities.h"

#include "HostAudio.h"
#include "HostAudioSession.h"
#include "RunLoop.h"
#include "SoundFile.h"

#include "RefPtr.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {
// A counted loop is a queue of copies of the one buffer; beyond this many the
// count is taken as this many (hours of music).
constexpr int kMaxQueuedPlays = 1024;
}  // namespace

int CDLongAudioPlayer::maxQueuedPlays() const
{
    // Positions in the queue are counted in frames in an ALint.
    const int byLength = frames_ > 0 ? int(std::min<long long>(INT32_MAX / frames_, kMaxQueuedPlays)) : 1;
    return std::max(1, byLength);
}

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
    interruptionObserver_ = host::AudioSession::shared().addInterruptionObserver(
        [this](bool began, int flags) { interruption(began, flags); });
    frames_ = int(pcm.bytes.size() / std::size_t(2 * pcm.channels));
    duration_ = double(frames_) / double(pcm.sampleRate);
    return alGetError() == AL_NO_ERROR;
}

CDLongAudioPlayer::~CDLongAudioPlayer()
{
    if (interruptionObserver_) host::AudioSession::shared().removeInterruptionObserver(interruptionObserver_);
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
    // Always a queue, even of one entry for a loop for ever, so that a new
    // count can add entries while it plays.
    alSourcei(source_, AL_LOOPING, numberOfLoops_ < 0 ? AL_TRUE : AL_FALSE);
    queuePlays(numberOfLoops_ < 0 ? 1 : std::min(numberOfLoops_, maxQueuedPlays() - 1) + 1);
    queued_ = true;
    requeueOnPlay_ = false;
}

void CDLongAudioPlayer::queuePlays(int plays)
{
    if (plays <= 0) return;
    std::vector<ALuint> queue(std::size_t(plays), buffer_);
    alSourceQueueBuffers(source_, ALsizei(plays), queue.data());
}

void CDLongAudioPlayer::passPosition(int& pass, int& frame) const
{
    ALint queued = 0, offset = 0;
    alGetSourcei(source_, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(source_, AL_SAMPLE_OFFSET, &offset);
    pass = frames_ > 0 ? std::clamp(offset / frames_, 0, std::max(0, queued - 1)) : 0;
    frame = std::clamp(offset - pass * frames_, 0, std::max(0, frames_ - 1));
}

void CDLongAudioPlayer::applyLoopCount(ALint state)
{
    if (numberOfLoops_ < 0) {
        // Looping the queue from where it is loops the file: every entry is
        // the same buffer.
        alSourcei(source_, AL_LOOPING, AL_TRUE);
        requeueOnPlay_ = false;
        return;
    }
    alSourcei(source_, AL_LOOPING, AL_FALSE);
    ALint queued = 0;
    alGetSourcei(source_, AL_BUFFERS_QUEUED, &queued);
    int pass = 0, frame = 0;
    passPosition(pass, frame);
    // The pass under way counts as the first of the new count.
    const int wanted = std::min(numberOfLoops_, maxQueuedPlays() - 1 - pass);
    const int following = queued - 1 - pass;
    if (following <= wanted) {
        queuePlays(wanted - following);
        requeueOnPlay_ = false;
        return;
    }
    // Fewer passes than are waiting: entries cannot be taken off a queue
    // before they are played, so the queue is built anew from the current
    // position; a paused source waits for play() to do that.
    if (state == AL_PAUSED) {
        requeueOnPlay_ = true;
        return;
    }
    requeueFrom(frame);
    alSourcePlay(source_);
}

void CDLongAudioPlayer::requeueFrom(int frame)
{
    queueForPlay();
    alSourcei(source_, AL_SAMPLE_OFFSET, frame);
}

bool CDLongAudioPlayer::play()
{
    if (!source_) return false;
    alGetError();
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) return true;
    // Paused: continue where it was. Otherwise a fresh run from the top.
    if (!queued_ || state != AL_PAUSED) {
        queueForPlay();
    } else if (requeueOnPlay_) {
        int pass = 0, frame = 0;
        passPosition(pass, frame);
        requeueFrom(frame);
    }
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
    if (!CDLevelIsValid(volume)) return;  // the last good volume stays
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
    // While the file plays or is paused the new count applies to it at once;
    // otherwise the next run is queued with it.
    if (queued_ && (state == AL_PLAYING || state == AL_PAUSED))
        applyLoopCount(state);
    else
        queued_ = false;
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

void CDLongAudioPlayer::interruption(bool began, int flags)
{
    // The delegate may release this player.
    RefPtr<CDLongAudioPlayer> keep(this);
    if (began) {
        if (!isPlaying()) return;
        pause();
        interrupted_ = true;
        if (delegate_) delegate_->audioPlayerBeginInterruption(this);
        return;
    }
    if (!interrupted_) return;
    interrupted_ = false;
    if (flags == host::AudioSession::kShouldResume && delegate_) delegate_->audioPlayerEndInterruption(this);
}
