#pragma once

#include "CDAudioInterruptProtocol.h"
#include "Object.h"

#include <AL/al.h>

#include <string>

class CDAudioManager;
class CDBufferManager;
class CDSoundEngine;
class CDSoundSource;

// The one object through which the game plays, stops and sets the volume of
// its sounds, named by file. A play returns the OpenAL source name playing
// the sound (the game's effect id), or kCDSoundNotPlayed / kCDSoundNoSource.
class SimpleAudioEngine : public Object, public CDAudioInterruptProtocol {
public:
    static SimpleAudioEngine* sharedEngine();
    static void end();

    // A second instance while the shared one exists fails the assertion.
    SimpleAudioEngine();
    bool init();

    void preloadEffect(const std::string& filePath);
    ALuint playEffect(const std::string& filePath);
    ALuint playEffect(const std::string& filePath, float pitch, float pan, float gain);
    ALuint playEffect(const std::string& filePath, float pitch, float pan, float gain, bool loop);
    ALuint updateEffect(const std::string& filePath, float pitch, float pan, float gain);
    void stopEffect(ALuint soundId);
    void unloadEffect(const std::string& filePath);
    void unloadAllEffects();
    // Loads the file and hands out a sound source of group 0 playing nothing
    // yet (autoreleased); nullptr when the file cannot be loaded or no
    // source is free.
    CDSoundSource* soundSourceForFile(const std::string& filePath);

    float effectsVolume() const;
    void setEffectsVolume(float volume);
    float backgroundMusicVolume() const;
    void setBackgroundMusicVolume(float volume);

    void preloadBackgroundMusic(const std::string& filePath);
    void playBackgroundMusic(const std::string& filePath);  // loops
    void playBackgroundMusic(const std::string& filePath, bool loop);
    void stopBackgroundMusic();
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void rewindBackgroundMusic();
    bool isBackgroundMusicPlaying() const;
    bool willPlayBackgroundMusic() const;

    bool mute() const override { return mute_; }
    void setMute(bool mute) override;
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override;

    // The engine's map of files to sound ids (tests).
    static CDBufferManager* bufferManager();

private:
    bool mute_ = false;
    bool enabled_ = true;
};
