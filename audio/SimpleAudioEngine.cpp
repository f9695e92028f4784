/*
 * Gives the game one front for sound effects and background music, passing the work to the audio
 * manager, its sound engine and a buffer manager held in file-level pointers. The init run by
 * sharedEngine fills those pointers and end clears them, so the forwarding calls check for null
 * first. Effects go from file path to sound id through the buffer manager, then to the engine as
 * plays on one source group. Music calls go to the manager.
 */
#include "SimpleAudioEngine.h"

#include "Assert.h"
#include "CDAudioManager.h"
#include "CDBufferManager.h"
#include "CDSoundEngine.h"
#include "RefPtr.h"

#include <atomic>
#include <mutex>

namespace {

// Source group every facade play goes to: the group of all sources.
constexpr int kFacadeSourceGroup = 0;

std::mutex gClassLock;
std::atomic<SimpleAudioEngine*> gSharedEngine{nullptr};
CDAudioManager* gAudioManager = nullptr;  // the manager owns itself (sharedManager/end)
CDSoundEngine* gSoundEngine = nullptr;    // owned by the manager
RefPtr<CDBufferManager> gBufferManager;

}  // namespace

// Creation and init both happen under the lock, so a second thread gets the same finished engine.
// Nothing called from init may come back to sharedEngine, because the mutex is not recursive.
SimpleAudioEngine* SimpleAudioEngine::sharedEngine()
{
    std::lock_guard<std::mutex> lock(gClassLock);
    if (!gSharedEngine.load()) {
        auto* engine = new SimpleAudioEngine;
        engine->init();
        gSharedEngine.store(engine);
    }
    return gSharedEngine.load();
}

// Clears the raw pointers before ending the manager that owns their objects, so that later calls
// find null instead of freed memory. The exchange hands the engine to one caller, so two calls to
// end release it once; with no engine the manager is still ended.
void SimpleAudioEngine::end()
{
    SimpleAudioEngine* engine;
    {
        std::lock_guard<std::mutex> lock(gClassLock);
        gAudioManager = nullptr;
        gSoundEngine = nullptr;
        engine = gSharedEngine.exchange(nullptr);
    }
    CDAudioManager::end();
    gBufferManager = nullptr;
    if (engine) engine->release();
}

CDBufferManager* SimpleAudioEngine::bufferManager()
{
    return gBufferManager.get();
}

SimpleAudioEngine::SimpleAudioEngine()
{
    CCAssert(gSharedEngine.load() == nullptr, "Attempted to allocate a second instance of a singleton.");
}

bool SimpleAudioEngine::init()
{
    gAudioManager = CDAudioManager::sharedManager();
    gSoundEngine = gAudioManager->soundEngine();
    // The local RefPtr and then gBufferManager hold references of their own, so the buffer manager
    // outlives the draining of the autorelease pool.
    RefPtr<CDBufferManager> buffers(autoreleased(new CDBufferManager));
    buffers->initWithEngine(gSoundEngine);
    gBufferManager = buffers;
    mute_ = false;
    enabled_ = true;
    return true;
}

void SimpleAudioEngine::preloadEffect(const std::string& filePath)
{
    if (gBufferManager) gBufferManager->bufferForFile(filePath, true);
}

ALuint SimpleAudioEngine::playEffect(const std::string& filePath)
{
    return playEffect(filePath, 1.0f, 0.0f, 1.0f);
}

ALuint SimpleAudioEngine::playEffect(const std::string& filePath, float pitch, float pan, float gain)
{
    return playEffect(filePath, pitch, pan, gain, false);
}

ALuint SimpleAudioEngine::playEffect(const std::string& filePath, float pitch, float pan, float gain, bool loop)
{
    if (!gBufferManager || !gSoundEngine) return kCDSoundNotPlayed;
    const int soundId = gBufferManager->bufferForFile(filePath, true);
    // With no sound id for the file, the caller gets the same sentinel the engine uses for a play
    // that did not happen.
    if (soundId == -1) return kCDSoundNotPlayed;
    return gSoundEngine->playSound(soundId, kFacadeSourceGroup, pitch, pan, gain, loop);
}

ALuint SimpleAudioEngine::updateEffect(const std::string& filePath, float pitch, float pan, float gain)
{
    if (!gBufferManager || !gSoundEngine) return kCDSoundNotPlayed;
    const int soundId = gBufferManager->bufferForFile(filePath, false);
    if (soundId == -1) return kCDSoundNotPlayed;
    return gSoundEngine->updateSound(soundId, kFacadeSourceGroup, pitch, pan, gain);
}

// The argument goes to the engine as an OpenAL source name, the value playEffect returned, not as
// a buffer's sound id.
void SimpleAudioEngine::stopEffect(ALuint soundId)
{
    if (gSoundEngine) gSoundEngine->stopSound(soundId);
}

void SimpleAudioEngine::unloadEffect(const std::string& filePath)
{
    if (gBufferManager) gBufferManager->releaseBufferForFile(filePath);
}

void SimpleAudioEngine::unloadAllEffects()
{
    if (gBufferManager) gBufferManager->freeAllSoundBuffers();
}

// The returned object is autoreleased and keeps its source locked while it lives, so a caller who
// stores it must retain it. With 32 sources and 2 such objects alive, plays have 30 left to choose
// from.
CDSoundSource* SimpleAudioEngine::soundSourceForFile(const std::string& filePath)
{
    if (!gBufferManager || !gSoundEngine) return nullptr;
    const int soundId = gBufferManager->bufferForFile(filePath, true);
    if (soundId == -1) return nullptr;
    return gSoundEngine->soundSourceForSound(soundId, kFacadeSourceGroup);
}

float SimpleAudioEngine::effectsVolume() const
{
    return gSoundEngine ? gSoundEngine->masterGain() : 0.0f;
}

void SimpleAudioEngine::setEffectsVolume(float volume)
{
    if (gSoundEngine) gSoundEngine->setMasterGain(volume);
}

float SimpleAudioEngine::backgroundMusicVolume() const
{
    CDLongAudioSource* music = gAudioManager ? gAudioManager->backgroundMusic() : nullptr;
    return music ? music->volume() : 0.0f;
}

// The volume belongs to the manager's music object, looked up at each call; without one the value
// is dropped, not kept for later.
void SimpleAudioEngine::setBackgroundMusicVolume(float volume)
{
    CDLongAudioSource* music = gAudioManager ? gAudioManager->backgroundMusic() : nullptr;
    if (music) music->setVolume(volume);
}

void SimpleAudioEngine::preloadBackgroundMusic(const std::string& filePath)
{
    if (gAudioManager) gAudioManager->preloadBackgroundMusic(filePath);
}

void SimpleAudioEngine::playBackgroundMusic(const std::string& filePath)
{
    playBackgroundMusic(filePath, true);
}

void SimpleAudioEngine::playBackgroundMusic(const std::string& filePath, bool loop)
{
    if (gAudioManager) gAudioManager->playBackgroundMusic(filePath, loop);
}

void SimpleAudioEngine::stopBackgroundMusic()
{
    if (gAudioManager) gAudioManager->stopBackgroundMusic();
}

void SimpleAudioEngine::pauseBackgroundMusic()
{
    if (gAudioManager) gAudioManager->pauseBackgroundMusic();
}

void SimpleAudioEngine::resumeBackgroundMusic()
{
    if (gAudioManager) gAudioManager->resumeBackgroundMusic();
}

void SimpleAudioEngine::rewindBackgroundMusic()
{
    if (gAudioManager) gAudioManager->rewindBackgroundMusic();
}

bool SimpleAudioEngine::isBackgroundMusicPlaying() const
{
    return gAudioManager && gAudioManager->isBackgroundMusicPlaying();
}

bool SimpleAudioEngine::willPlayBackgroundMusic() const
{
    return gAudioManager && gAudioManager->willPlayBackgroundMusic();
}

void SimpleAudioEngine::setMute(bool mute)
{
    if (mute == mute_) return;
    mute_ = mute;
    // The facade's mute (the race pause) is its own reason for silence; it
    // never overrides the player's choice made on the manager.
    if (gAudioManager) gAudioManager->setFacadeMute(mute);
}

void SimpleAudioEngine::setEnabled(bool enabled)
{
    if (enabled == enabled_) return;
    enabled_ = enabled;
    // Unlike mute, this has no separate facade setting on the manager: it goes to the manager's
    // own setEnabled.
    if (gAudioManager) gAudioManager->setEnabled(enabled);
}
