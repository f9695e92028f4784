/*
 * Wraps one long-audio player and keeps the volume, mute, loop count and enabled flag outside it,
 * so they survive a change of file. Loading replaces the player and applies the kept settings to
 * the new one. Transport calls are passed on to the player and do nothing without one. The player
 * reports back through its delegate pointer, and the end of a file is handed on to this source's
 * own delegate.
 */
#include "CDLongAudioSource.h"

#include "CDAudioManager.h"
#include "CDUtilities.h"

CDLongAudioSource::~CDLongAudioSource()
{
    // The release pool may keep the player longer than this source, and its delegate pointer is
    // not retained.
    if (audioSourcePlayer_) audioSourcePlayer_->setDelegate(nullptr);
}

// The player is made autoreleased, so the release pool may keep it until the
// end of the run loop's pass: it is silenced here, not when it goes.
void CDLongAudioSource::dropPlayer()
{
    if (!audioSourcePlayer_) return;
    audioSourcePlayer_->setDelegate(nullptr);
    audioSourcePlayer_->stop();
    audioSourcePlayer_ = nullptr;
}

bool CDLongAudioSource::init()
{
    state_ = kLASNotLoaded;
    volume_ = 1.0f;
    mute_ = false;
    enabled_ = true;
    return true;
}

void CDLongAudioSource::load(const std::string& filePath)
{
    // Loading the same path again keeps the decoded player and only returns it, paused, to the
    // start.
    if (state_ == kLASLoaded && filePath == audioSourceFilePath_) {
        pause();
        rewind();
    } else {
        if (state_ == kLASLoaded) {
            dropPlayer();
            audioSourceFilePath_.clear();
        }
        audioSourceFilePath_ = filePath;
        const std::string path = CDUtilities::fullPathFromRelativePath(filePath);
        audioSourcePlayer_ = CDLongAudioPlayer::playerWithContentsOfFile<CDLongAudioPlayer>(path);
        if (audioSourcePlayer_) {
            audioSourcePlayer_->prepareToPlay();
            audioSourcePlayer_->setDelegate(this);
            if (delegate_) delegate_->cdAudioSourceFileDidChange(this);
        }
    }
    // A new player starts at volume 1 with no loops, so the kept settings are applied here.
    if (audioSourcePlayer_) {
        audioSourcePlayer_->setVolume(mute_ ? 0.0f : volume_);
        audioSourcePlayer_->setNumberOfLoops(numberOfLoops_);
    }
    // Set even when no player could be made, which is why other methods test the pointer too.
    state_ = kLASLoaded;
}

void CDLongAudioSource::play()
{
    if (!enabled_) return;
    systemPaused_ = false;
    if (audioSourcePlayer_) audioSourcePlayer_->play();
}

void CDLongAudioSource::stop()
{
    if (audioSourcePlayer_) audioSourcePlayer_->stop();
}

void CDLongAudioSource::pause()
{
    if (audioSourcePlayer_) audioSourcePlayer_->pause();
}

void CDLongAudioSource::rewind()
{
    if (audioSourcePlayer_) audioSourcePlayer_->setCurrentTime(0);
}

void CDLongAudioSource::resume()
{
    if (audioSourcePlayer_) audioSourcePlayer_->play();
}

bool CDLongAudioSource::isPlaying() const
{
    if (state_ == kLASNotLoaded || !audioSourcePlayer_) return false;
    return audioSourcePlayer_->isPlaying();
}

void CDLongAudioSource::setVolume(float volume)
{
    // Refused, muted or not: the last good volume stays.
    if (!CDLevelIsValid(volume)) return;
    volume_ = volume;
    // While muted the volume is only stored: setting 0.5 leaves the player at 0, and unmuting then
    // sends it 0.5.
    if (state_ == kLASLoaded && !mute_ && audioSourcePlayer_) audioSourcePlayer_->setVolume(volume);
}

void CDLongAudioSource::setNumberOfLoops(int loops)
{
    if (audioSourcePlayer_) audioSourcePlayer_->setNumberOfLoops(loops);
    numberOfLoops_ = loops;
}

void CDLongAudioSource::setMute(bool mute)
{
    if (mute == mute_) return;
    if (audioSourcePlayer_) audioSourcePlayer_->setVolume(mute ? 0.0f : volume_);
    mute_ = mute;
}

void CDLongAudioSource::setEnabled(bool enabled)
{
    if (enabled == enabled_) return;
    enabled_ = enabled;
    // Enabling again starts nothing; the next play begins from the top.
    if (!enabled) {
        pause();
        rewind();
    }
}

void CDLongAudioSource::audioPlayerDidFinishPlaying(CDLongAudioPlayer* /*player*/, bool /*successfully*/)
{
    if (delegate_) delegate_->cdAudioSourceDidFinishPlaying(this);
}

void CDLongAudioSource::audioPlayerBeginInterruption(CDLongAudioPlayer* /*player*/)
{
}

void CDLongAudioSource::audioPlayerEndInterruption(CDLongAudioPlayer* player)
{
    // Uses existingManager so that the end of an interruption never creates a manager. Background
    // music stays paused when the manager does not mean to play it, while other sources continue.
    CDAudioManager* manager = CDAudioManager::existingManager();
    if (backgroundMusic_ && manager && !manager->willPlayBackgroundMusic()) return;
    if (player) player->play();
}
