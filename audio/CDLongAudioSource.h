#pragma once

#include "CDAudioInterruptProtocol.h"
#include "CDLongAudioPlayer.h"
#include "Object.h"
#include "RefPtr.h"

#include <string>

class CDLongAudioSource;

class CDLongAudioSourceDelegate {
public:
    virtual ~CDLongAudioSourceDelegate() = default;
    virtual void cdAudioSourceDidFinishPlaying(CDLongAudioSource* source) { (void)source; }
    virtual void cdAudioSourceFileDidChange(CDLongAudioSource* source) { (void)source; }
};

enum {
    kLASNotLoaded = 0,
    kLASLoaded = 1,
};

// A channel for long audio (music): one player, its file, volume, loops,
// mute and enable.
class CDLongAudioSource : public Object, public CDLongAudioPlayerDelegate, public CDAudioInterruptProtocol {
public:
    CDLongAudioSource() = default;
    ~CDLongAudioSource() override;
    bool init();

    // Loads the file (the same file again: pause and rewind instead). The
    // source is loaded afterwards even when the file could not be opened;
    // then it plays nothing.
    void load(const std::string& filePath);
    void play();
    void stop();
    void pause();
    void rewind();
    void resume();
    bool isPlaying() const;

    float volume() const { return volume_; }
    // A volume outside the audio engine's rule (CDUtilities.h) is refused.
    void setVolume(float volume);
    int numberOfLoops() const { return numberOfLoops_; }
    void setNumberOfLoops(int loops);

    bool mute() const override { return mute_; }
    void setMute(bool mute) override;
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override;

    CDLongAudioPlayer* audioSourcePlayer() const { return audioSourcePlayer_.get(); }
    const std::string& audioSourceFilePath() const { return audioSourceFilePath_; }
    CDLongAudioSourceDelegate* delegate() const { return delegate_; }
    void setDelegate(CDLongAudioSourceDelegate* delegate) { delegate_ = delegate; }  // not retained
    bool backgroundMusic() const { return backgroundMusic_; }
    void setBackgroundMusic(bool backgroundMusic) { backgroundMusic_ = backgroundMusic; }
    bool systemPaused() const { return systemPaused_; }
    void setSystemPaused(bool paused) { systemPaused_ = paused; }
    int state() const { return state_; }

    // The player's delegate.
    void audioPlayerDidFinishPlaying(CDLongAudioPlayer* player, bool successfully) override;
    void audioPlayerBeginInterruption(CDLongAudioPlayer* player) override;
    void audioPlayerEndInterruption(CDLongAudioPlayer* player) override;

private:
    // Stops the player and lets go of it.
    void dropPlayer();

    RefPtr<CDLongAudioPlayer> audioSourcePlayer_;
    std::string audioSourceFilePath_;
    int numberOfLoops_ = 0;
    float volume_ = 1.0f;
    CDLongAudioSourceDelegate* delegate_ = nullptr;
    bool mute_ = false;
    bool enabled_ = true;
    bool backgroundMusic_ = false;
    bool systemPaused_ = false;
    int state_ = kLASNotLoaded;
};
