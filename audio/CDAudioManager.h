#pragma once

#include "CDAudioInterruptProtocol.h"
#include "CDLongAudioSource.h"
#include "CDSoundEngine.h"
#include "HostAudioSession.h"
#include "Object.h"
#include "RefPtr.h"
#include "Selector.h"

#include <cstdint>
#include <string>
#include <vector>

// Modes: which audio-session category the manager asks for.
enum tAudioManagerMode {
    kAMM_FxOnly = 0,                    // ambient, no music of our own
    kAMM_FxPlusMusic = 1,               // solo ambient
    kAMM_FxPlusMusicIfNoOtherAudio = 2, // solo ambient unless other audio plays
    kAMM_MediaPlayback = 3,             // playback
    kAMM_PlayAndRecord = 4,             // play and record
};

// What happens to the long-audio channels when the application resigns.
enum tAudioManagerResignBehavior {
    kAMRBDoNothing = 0,
    kAMRBStopPlay = 1,  // stopped, and resumed on reactivation
    kAMRBStop = 2,      // stopped for good
};

enum tAudioManagerState {
    kAMStateUninitialised = 0,
    kAMStateInitialising = 1,
    kAMStateInitialised = 2,
};

enum {
    kASC_Left = 0,   // channel 0: background music
    kASC_Right = 1,
};

// The application's lifecycle notices, posted through the host's
// notification centre by whoever runs the application.
constexpr const char* kCDApplicationWillResignActive = "applicationWillResignActive";
constexpr const char* kCDApplicationDidBecomeActive = "applicationDidBecomeActive";
constexpr const char* kCDApplicationWillTerminate = "applicationWillTerminate";

// The one owner of the process's audio: the session category, the sound
// engine, two long-audio channels, and what happens on resignation,
// interruptions and a lost OpenAL context.
class CDAudioManager : public Object,
                       public CDLongAudioSourceDelegate,
                       public CDAudioInterruptProtocol,
                       public host::AudioSessionDelegate {
public:
    // Creates the instance on first use, in the configured mode (2 unless
    // configure() was called).
    static CDAudioManager* sharedManager();
    // The instance when there is one; never creates it.
    static CDAudioManager* existingManager();
    static int sharedManagerState();
    static void configure(int mode);
    // Creates the manager on a thread of its own; state 1 until it exists.
    static void initAsynchronously(int mode);
    // Releases the instance and forgets it.
    static void end();

    // A second instance while one exists fails the assertion.
    CDAudioManager();
    ~CDAudioManager() override;
    bool init(int mode);

    void setMode(int mode);
    int mode() const { return mode_; }
    bool audioSessionSetCategory(const std::string& category);
    bool audioSessionSetActive(bool active);
    bool isOtherAudioPlaying() const;
    bool isDeviceMuted() const;

    CDSoundEngine* soundEngine() const { return soundEngine_.get(); }
    CDLongAudioSource* backgroundMusic() const { return backgroundMusic_; }
    bool willPlayBackgroundMusic() const { return willPlayBackgroundMusic_; }

    // nullptr for a channel other than 0 or 1.
    CDLongAudioSource* audioSourceForChannel(int channel) const;
    CDLongAudioSource* audioSourceLoad(const std::string& filePath, int channel);
    void preloadBackgroundMusic(const std::string& filePath);
    void playBackgroundMusic(const std::string& filePath, bool loop);
    void stopBackgroundMusic();
    void pauseBackgroundMusic();
    void rewindBackgroundMusic();
    void resumeBackgroundMusic();
    bool isBackgroundMusicPlaying() const;
    // The listener is not retained.
    void setBackgroundMusicCompletionListener(Object* listener, SEL_CallFunc selector);

    // The player's own choice (the menus' sound toggle).
    bool mute() const override { return mute_; }
    void setMute(bool mute) override;
    // The facade's mute (the race pause), kept apart from the player's
    // choice: sound is heard only when neither asks for silence.
    bool facadeMute() const { return facadeMute_; }
    void setFacadeMute(bool mute);
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override;

    void setResignBehavior(int resignBehavior, bool autoHandle);
    int resignBehavior() const { return resignBehavior_; }
    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void applicationWillTerminate();
    // The same as observers of the application's notices, given the notice.
    void applicationWillResignActive(const std::string& notification);
    void applicationDidBecomeActive(const std::string& notification);
    void applicationWillTerminate(const std::string& notification);

    void cdAudioSourceDidFinishPlaying(CDLongAudioSource* source) override;

    // The session's delegate.
    void beginInterruption() override;
    void endInterruption() override;
    void endInterruptionWithFlags(int flags) override;

    void audioSessionInterrupted();
    void audioSessionResumed();
    void badAlContextHandler();
    bool isInterrupted() const { return interrupted_; }
    bool isResigned() const { return resigned_; }
    bool audioSessionActive() const { return audioSessionActive_; }

    // Activation after an interruption is tried at once and then from a
    // timer this far apart, up to this many attempts in all.
    static constexpr double kActivationRetryInterval = 0.5;
    static constexpr int kActivationAttempts = 11;

private:
    void applyMute();
    void retryActivation();
    void cancelActivationRetry();

    RefPtr<CDSoundEngine> soundEngine_;
    CDLongAudioSource* backgroundMusic_ = nullptr;  // held by the channel array
    std::vector<RefPtr<CDLongAudioSource>> audioSourceChannels_;
    std::string audioSessionCategory_;
    int mode_ = kAMM_FxPlusMusicIfNoOtherAudio;
    SEL_CallFunc backgroundMusicCompletionSelector_;
    Object* backgroundMusicCompletionListener_ = nullptr;
    bool willPlayBackgroundMusic_ = false;
    bool mute_ = false;
    bool facadeMute_ = false;
    bool resigned_ = false;
    bool interrupted_ = false;
    bool audioSessionActive_ = false;
    bool enabled_ = true;
    bool isObservingAppEvents_ = false;
    int resignBehavior_ = kAMRBDoNothing;

    bool engineMuted_ = false;  // what was last passed to the engine and channels
    uint64_t badContextObserver_ = 0;
    std::vector<uint64_t> appObservers_;
    uint64_t activationTimer_ = 0;
    int activationAttemptsMade_ = 0;
};

// Creates the shared manager on its own thread.
class CDAsynchInitialiser : public Object {
public:
    void main();
};
