/*
 * Runs the sound engine and two long-audio channels as one shared instance and ties them to the
 * host's audio session. The instance is built on first use, either by the caller or by a
 * background thread, and end() lets it go. The mode picks the session category and whether music
 * may play. Resignation changes the category and may stop the channels, while an interruption
 * deactivates the session and detaches the OpenAL context; each has its own flag and its own way
 * back.
 */
#include "CDAudioManager.h"

#include "Assert.h"
#include "HostAudio.h"
#include "NotificationCenter.h"
#include "ReleasePool.h"
#include "RunLoop.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// Held through the whole construction, so a second caller of sharedManager() waits and then gets
// the finished instance.
std::mutex gClassLock;
// Atomic because existingManager() reads it without the lock. It is stored only after init()
// returns, so such a reader sees either null or a manager that has been set up.
std::atomic<CDAudioManager*> gSharedManager{nullptr};
int gConfiguredMode = kAMM_FxPlusMusicIfNoOtherAudio;
bool gConfigured = false;
std::atomic<int> gSharedManagerState{kAMStateUninitialised};

// The thread of initAsynchronously; joined by end() or at exit.
struct InitThread {
    std::mutex mutex;
    std::thread thread;
    void join()
    {
        // Moved out under the mutex and joined after it is freed, so the mutex is not held during
        // the wait. A second call finds an empty thread and returns.
        std::thread t;
        {
            std::lock_guard<std::mutex> lock(mutex);
            t = std::move(thread);
        }
        if (t.joinable()) t.join();
    }
    ~InitThread() { join(); }
};
InitThread gInitThread;

}  // namespace

// ---- class operations ----

CDAudioManager* CDAudioManager::sharedManager()
{
    std::lock_guard<std::mutex> lock(gClassLock);
    if (!gSharedManager.load()) {
        const int mode = gConfigured ? gConfiguredMode : kAMM_FxPlusMusicIfNoOtherAudio;
        auto* manager = new CDAudioManager;
        manager->init(mode);
        gSharedManager.store(manager);
        gSharedManagerState.store(kAMStateInitialised);
    }
    return gSharedManager.load();
}

CDAudioManager* CDAudioManager::existingManager()
{
    return gSharedManager.load();
}

int CDAudioManager::sharedManagerState()
{
    return gSharedManagerState.load();
}

void CDAudioManager::configure(int mode)
{
    // Read only when the shared manager is built; one that already exists keeps its mode until
    // setMode() is called.
    gConfiguredMode = mode;
    gConfigured = true;
}

void CDAudioManager::initAsynchronously(int mode)
{
    std::lock_guard<std::mutex> lock(gClassLock);
    // Also protects the assignment below: assigning over a std::thread that is still joinable ends
    // the program. The state goes back to uninitialised only in end(), which joins the thread
    // first.
    if (gSharedManagerState.load() != kAMStateUninitialised) return;
    gSharedManagerState.store(kAMStateInitialising);
    configure(mode);
    std::lock_guard<std::mutex> threadLock(gInitThread.mutex);
    gInitThread.thread = std::thread([] {
        // This thread has no run loop: its own pool gives back what it autoreleased.
        ScopedReleasePool pool;
        RefPtr<CDAsynchInitialiser> initialiser(autoreleased(new CDAsynchInitialiser));
        initialiser->main();
    });
}

void CDAudioManager::end()
{
    // Joined before the class lock is taken: the thread needs that lock in sharedManager(), so
    // waiting for it with the lock held would deadlock.
    gInitThread.join();
    CDAudioManager* manager;
    {
        std::lock_guard<std::mutex> lock(gClassLock);
        manager = gSharedManager.exchange(nullptr);
        gSharedManagerState.store(kAMStateUninitialised);
    }
    // Released outside the lock, because the destructor may run here and calls into other objects;
    // any of them asking for the shared manager would otherwise block on a mutex this thread
    // holds.
    if (manager) manager->release();
}

void CDAsynchInitialiser::main()
{
    // Called only for its effect of building the instance; the result is not needed.
    CDAudioManager::sharedManager();
}

// ---- instance ----

CDAudioManager::CDAudioManager()
{
    CCAssert(gSharedManager.load() == nullptr, "Attempted to allocate a second instance of a singleton.");
}

bool CDAudioManager::init(int mode)
{
    host::AudioSession::shared().setDelegate(this);
    mode_ = mode;
    backgroundMusicCompletionSelector_ = SEL_CallFunc();
    backgroundMusicCompletionListener_ = nullptr;
    isObservingAppEvents_ = false;
    mute_ = false;
    facadeMute_ = false;
    resigned_ = false;
    interrupted_ = false;
    enabled_ = true;
    audioSessionActive_ = false;
    setMode(mode);

    soundEngine_ = autoreleased(new CDSoundEngine);
    soundEngine_->init();

    audioSourceChannels_.clear();
    for (int channel = 0; channel < 2; ++channel) {
        RefPtr<CDLongAudioSource> source(autoreleased(new CDLongAudioSource));
        source->init();
        source->setBackgroundMusic(channel == kASC_Left);
        audioSourceChannels_.push_back(source);
    }
    // The same object as the left channel, so every loop over the channels reaches the music too.
    backgroundMusic_ = audioSourceChannels_[kASC_Left].get();
    backgroundMusic_->setDelegate(this);

    badContextObserver_ =
        host::NotificationCenter::shared().addObserver(kCDN_BadAlContext, [this](const std::string&) { badAlContextHandler(); });
    return true;
}

CDAudioManager::~CDAudioManager()
{
    // The timer's callback holds a bare pointer to this object, as do the observers removed below,
    // so none may outlive it.
    cancelActivationRetry();
    if (backgroundMusic_) stopBackgroundMusic();
    // The channels' players hold OpenAL objects on the engine's context: let
    // them go while it still exists.
    backgroundMusic_ = nullptr;
    audioSourceChannels_.clear();
    soundEngine_ = nullptr;
    if (badContextObserver_) host::NotificationCenter::shared().removeObserver(badContextObserver_);
    for (uint64_t id : appObservers_) host::NotificationCenter::shared().removeObserver(id);
    audioSessionSetActive(false);
    host::AudioSession& session = host::AudioSession::shared();
    // Cleared only if still ours: end() empties the shared pointer before releasing, so a newer
    // manager may already have registered itself.
    if (session.delegate() == this) session.setDelegate(nullptr);
}

void CDAudioManager::setMode(int mode)
{
    mode_ = mode;
    const char* category;
    switch (mode) {
    case kAMM_FxOnly:
        category = host::AudioSession::kCategoryAmbient;
        willPlayBackgroundMusic_ = false;
        break;
    case kAMM_FxPlusMusic:
        category = host::AudioSession::kCategorySoloAmbient;
        willPlayBackgroundMusic_ = true;
        break;
    case kAMM_MediaPlayback:
        category = host::AudioSession::kCategoryPlayback;
        willPlayBackgroundMusic_ = true;
        break;
    case kAMM_PlayAndRecord:
        category = host::AudioSession::kCategoryPlayAndRecord;
        willPlayBackgroundMusic_ = true;
        break;
    default:
        // Decided by what is playing at this moment. Coming back from resignation runs setMode()
        // again, so the same mode can allow music at one time and not at another.
        if (isOtherAudioPlaying()) {
            category = host::AudioSession::kCategoryAmbient;
            willPlayBackgroundMusic_ = false;
        } else {
            category = host::AudioSession::kCategorySoloAmbient;
            willPlayBackgroundMusic_ = true;
        }
        break;
    }
    audioSessionSetCategory(category);
}

bool CDAudioManager::audioSessionSetCategory(const std::string& category)
{
    // The remembered category changes only when the session accepts the new one.
    if (!host::AudioSession::shared().setCategory(category)) return false;
    audioSessionCategory_ = category;
    return true;
}

bool CDAudioManager::audioSessionSetActive(bool active)
{
    if (!host::AudioSession::shared().setActive(active)) return false;
    audioSessionActive_ = active;
    return true;
}

bool CDAudioManager::isOtherAudioPlaying() const
{
    return host::AudioSession::shared().isOtherAudioPlaying();
}

bool CDAudioManager::isDeviceMuted() const
{
    // An empty output route is taken to mean the device is muted.
    return host::AudioSession::shared().currentRoute().empty();
}

// ---- channels ----

CDLongAudioSource* CDAudioManager::audioSourceForChannel(int channel) const
{
    if (channel < 0 || channel >= int(audioSourceChannels_.size())) return nullptr;
    return audioSourceChannels_[std::size_t(channel)].get();
}

CDLongAudioSource* CDAudioManager::audioSourceLoad(const std::string& filePath, int channel)
{
    CDLongAudioSource* source = audioSourceForChannel(channel);
    if (source) source->load(filePath);
    return source;
}

void CDAudioManager::preloadBackgroundMusic(const std::string& filePath)
{
    if (backgroundMusic_) backgroundMusic_->load(filePath);
}

void CDAudioManager::playBackgroundMusic(const std::string& filePath, bool loop)
{
    if (!backgroundMusic_) return;
    // Loading comes before the mode and mute checks, so a call that may not play still hands its
    // file to the channel.
    backgroundMusic_->load(filePath);
    if (!willPlayBackgroundMusic_ || mute_ || facadeMute_) return;
    backgroundMusic_->setNumberOfLoops(loop ? -1 : 0);
    backgroundMusic_->play();
}

void CDAudioManager::stopBackgroundMusic()
{
    if (backgroundMusic_) backgroundMusic_->stop();
}

void CDAudioManager::pauseBackgroundMusic()
{
    if (backgroundMusic_) backgroundMusic_->pause();
}

void CDAudioManager::rewindBackgroundMusic()
{
    if (backgroundMusic_) backgroundMusic_->rewind();
}

void CDAudioManager::resumeBackgroundMusic()
{
    if (!willPlayBackgroundMusic_ || mute_ || facadeMute_ || !backgroundMusic_) return;
    backgroundMusic_->resume();
}

bool CDAudioManager::isBackgroundMusicPlaying() const
{
    return backgroundMusic_ && backgroundMusic_->isPlaying();
}

void CDAudioManager::setBackgroundMusicCompletionListener(Object* listener, SEL_CallFunc selector)
{
    backgroundMusicCompletionListener_ = listener;
    backgroundMusicCompletionSelector_ = selector;
}

void CDAudioManager::cdAudioSourceDidFinishPlaying(CDLongAudioSource* /*source*/)
{
    if (backgroundMusicCompletionSelector_ && backgroundMusicCompletionListener_)
        backgroundMusicCompletionSelector_(backgroundMusicCompletionListener_);
}

// ---- mute and enable ----

void CDAudioManager::applyMute()
{
    // Two independent mutes share one output, and only a change of the combined value is passed
    // on. With both set, clearing one leaves the result true and nobody is told; clearing the
    // second unmutes the engine and the channels.
    const bool muted = mute_ || facadeMute_;
    if (muted == engineMuted_) return;
    engineMuted_ = muted;
    if (soundEngine_) soundEngine_->setMute(muted);
    for (auto& channel : audioSourceChannels_) channel->setMute(muted);
}

void CDAudioManager::setMute(bool mute)
{
    if (mute == mute_) return;
    mute_ = mute;
    applyMute();
}

void CDAudioManager::setFacadeMute(bool mute)
{
    if (mute == facadeMute_) return;
    facadeMute_ = mute;
    applyMute();
}

void CDAudioManager::setEnabled(bool enabled)
{
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (soundEngine_) soundEngine_->setEnabled(enabled);
    for (auto& channel : audioSourceChannels_) channel->setEnabled(enabled);
}

// ---- resignation ----

void CDAudioManager::setResignBehavior(int resignBehavior, bool autoHandle)
{
    // Observers are added once. A later call changes only the behaviour, and passing false for
    // autoHandle does not remove them.
    if (autoHandle && !isObservingAppEvents_) {
        host::NotificationCenter& center = host::NotificationCenter::shared();
        appObservers_.push_back(center.addObserver(
            kCDApplicationWillResignActive, [this](const std::string& notice) { applicationWillResignActive(notice); }));
        appObservers_.push_back(center.addObserver(
            kCDApplicationDidBecomeActive, [this](const std::string& notice) { applicationDidBecomeActive(notice); }));
        appObservers_.push_back(center.addObserver(
            kCDApplicationWillTerminate, [this](const std::string& notice) { applicationWillTerminate(notice); }));
        isObservingAppEvents_ = true;
    }
    resignBehavior_ = resignBehavior;
}

void CDAudioManager::applicationWillResignActive()
{
    resigned_ = true;
    // Set directly rather than through setMode(), so mode_ keeps the value that becoming active
    // will restore.
    audioSessionSetCategory(host::AudioSession::kCategoryAmbient);
    switch (resignBehavior_) {
    case kAMRBStop:
        for (auto& channel : audioSourceChannels_) channel->stop();
        break;
    case kAMRBStopPlay:
        for (auto& channel : audioSourceChannels_) {
            // Noted before the stop, after which the channel would no longer count as playing.
            // Plain kAMRBStop makes no such note, so its channels are not resumed.
            channel->setSystemPaused(channel->isPlaying());
            channel->stop();
        }
        break;
    default: break;
    }
}

void CDAudioManager::applicationDidBecomeActive()
{
    if (!resigned_) return;
    resigned_ = false;
    // Must precede the check below, since it works out willPlayBackgroundMusic_ afresh. If other
    // audio started meanwhile, the default mode now forbids music and the channels stay stopped.
    setMode(mode_);
    if (resignBehavior_ == kAMRBStopPlay && willPlayBackgroundMusic_) {
        for (auto& channel : audioSourceChannels_) {
            if (!channel->systemPaused()) continue;
            channel->resume();
            channel->setSystemPaused(false);
        }
    }
}

void CDAudioManager::applicationWillTerminate()
{
    stopBackgroundMusic();
}

void CDAudioManager::applicationWillResignActive(const std::string& /*notification*/)
{
    applicationWillResignActive();
}

void CDAudioManager::applicationDidBecomeActive(const std::string& /*notification*/)
{
    applicationDidBecomeActive();
}

void CDAudioManager::applicationWillTerminate(const std::string& /*notification*/)
{
    applicationWillTerminate();
}

// ---- interruptions ----

void CDAudioManager::beginInterruption()
{
    audioSessionInterrupted();
}

void CDAudioManager::endInterruption()
{
    audioSessionResumed();
}

void CDAudioManager::endInterruptionWithFlags(int flags)
{
    // Any other flag value leaves interrupted_ set, so a later endInterruption() can still bring
    // the sound back.
    if (flags == host::AudioSession::kShouldResume) audioSessionResumed();
}

void CDAudioManager::audioSessionInterrupted()
{
    if (interrupted_) return;
    interrupted_ = true;
    // A retry left over from an earlier resume would otherwise activate the session in the middle
    // of this interruption.
    cancelActivationRetry();
    audioSessionSetActive(false);
    if (host::hasCurrentAudioContext()) {
        // Reading the error clears it, which needs a current context, so it is done before the
        // context is detached.
        alGetError();
        host::clearCurrentAudioContext();
    }
}

void CDAudioManager::audioSessionResumed()
{
    if (!interrupted_) return;
    interrupted_ = false;
    // The session may refuse activation for a while after an interruption.
    // The main thread must not sleep through that: the first attempt is made
    // now, the others from a timer, while sound comes back at once.
    cancelActivationRetry();
    // The immediate attempt counts as the first, so the timer makes at most kActivationAttempts -
    // 1 more.
    activationAttemptsMade_ = 1;
    if (!audioSessionSetActive(true)) {
        activationTimer_ =
            host::RunLoop::main().addTimer(kActivationRetryInterval, true, [this] { retryActivation(); });
    }
    // Done whether or not activation succeeded, and only if no context is current, so one already
    // in use is not replaced.
    if (!host::hasCurrentAudioContext() && soundEngine_ && soundEngine_->openALContext()) {
        soundEngine_->openALContext()->makeCurrent();
        alGetError();
    }
}

void CDAudioManager::retryActivation()
{
    ++activationAttemptsMade_;
    // Success or the last permitted attempt stops the repeating timer. After a final refusal,
    // audioSessionActive_ stays false.
    if (audioSessionSetActive(true) || activationAttemptsMade_ >= kActivationAttempts) cancelActivationRetry();
}

void CDAudioManager::cancelActivationRetry()
{
    // Zero stands for no timer, which makes repeated calls harmless.
    if (!activationTimer_) return;
    host::RunLoop::main().removeTimer(activationTimer_);
    activationTimer_ = 0;
}

void CDAudioManager::badAlContextHandler()
{
    // Treats a bad-context notice as a sign that the interruption is over. Resuming clears
    // interrupted_, so further notices do nothing until the next interruption.
    if (interrupted_ && !host::hasCurrentAudioContext()) audioSessionResumed();
}
