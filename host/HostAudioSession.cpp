/*
 * Keeps one process-wide record of the audio category, activation and interruption, guarded by a
 * single mutex. An interruption's begin and end change that record under the lock, then suspend or
 * resume the outputs and call out with the lock released, so a callback may query or change the
 * session. The two sequences mirror each other: observers before the delegate at the start, the
 * delegate before the observers at the end. In between, activation is refused and counted as a
 * failure.
 */
#include "HostAudioSession.h"

#include "HostAudio.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace host {

struct AudioSession::State {
    mutable std::mutex mutex;
    AudioSessionDelegate* delegate = nullptr;
    std::string category = AudioSession::kCategorySoloAmbient;
    bool active = false;
    bool interrupted = false;
    bool otherAudioPlaying = false;
    int attempts = 0;
    int failures = 0;
    std::map<uint64_t, InterruptionObserver> observers;
    // Ids start at 1 and keep rising, even across reset(), so an old id cannot remove an observer
    // registered later.
    uint64_t nextObserver = 1;

    // Calls each observer registered now and still registered when its turn comes.
    void tellObservers(bool began, int flags)
    {
        // Only the ids are gathered here, and each callback is looked up again at its turn. With
        // 1, 2 and 3 registered, if 1 removes 2 then 3 is called next; an observer added meanwhile
        // waits for the next interruption event.
        std::vector<uint64_t> ids;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (const auto& entry : observers) ids.push_back(entry.first);
        }
        for (uint64_t id : ids) {
            InterruptionObserver observer;
            {
                std::lock_guard<std::mutex> lock(mutex);
                auto found = observers.find(id);
                if (found == observers.end()) continue;
                // The copy keeps the callable alive if the observer removes itself while running.
                // The lock ends before the call because the mutex is not recursive: removing an
                // observer from inside would otherwise deadlock.
                observer = found->second;
            }
            observer(began, flags);
        }
    }
};

namespace {

bool otherAudioFromEnvironment()
{
    const char* v = std::getenv("SKARVEL_OTHER_AUDIO_PLAYING");
    return v && std::strcmp(v, "1") == 0;
}

}  // namespace

AudioSession::AudioSession() : state_(new State)
{
    state_->otherAudioPlaying = otherAudioFromEnvironment();
}

AudioSession& AudioSession::shared()
{
    // Lives for the process, like the device's session.
    static AudioSession* session = new AudioSession;
    return *session;
}

void AudioSession::setDelegate(AudioSessionDelegate* delegate)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->delegate = delegate;
}

AudioSessionDelegate* AudioSession::delegate() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->delegate;
}

bool AudioSession::setCategory(const std::string& category)
{
    for (const char* known : {kCategoryAmbient, kCategorySoloAmbient, kCategoryPlayback, kCategoryPlayAndRecord}) {
        // Compares the text, not the pointer. An unknown name leaves the recorded category as it
        // was.
        if (category == known) {
            std::lock_guard<std::mutex> lock(state_->mutex);
            state_->category = category;
            return true;
        }
    }
    return false;
}

std::string AudioSession::category() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->category;
}

bool AudioSession::setActive(bool active)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Only requests to activate count as attempts. During an interruption setActive(true) adds one
    // to both counters and returns false, while setActive(false) still succeeds and touches
    // neither.
    if (active) {
        ++state_->attempts;
        if (state_->interrupted) {
            ++state_->failures;
            return false;
        }
    }
    state_->active = active;
    return true;
}

bool AudioSession::isActive() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->active;
}

bool AudioSession::isOtherAudioPlaying() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->otherAudioPlaying;
}

void AudioSession::setOtherAudioPlaying(bool playing)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->otherAudioPlaying = playing;
}

std::string AudioSession::currentRoute() const
{
    return "Speaker";
}

void AudioSession::beginInterruption()
{
    AudioSessionDelegate* delegate;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->interrupted = true;
        state_->active = false;
        // Copied under the lock for use after it is released. The state is already changed by
        // then, so a callback that asks sees the session interrupted and inactive.
        delegate = state_->delegate;
    }
    suspendAudioOutputs(true);
    // The players first, while the sound engine's context is still current.
    state_->tellObservers(true, 0);
    if (delegate) delegate->beginInterruption();
}

void AudioSession::endInterruption(int flags)
{
    AudioSessionDelegate* delegate;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        // Cleared before anyone is told, so that a setActive(true) made from a callback succeeds.
        // The active flag is not restored here: it stays false until someone activates the
        // session.
        state_->interrupted = false;
        delegate = state_->delegate;
    }
    suspendAudioOutputs(false);
    // The delegate first, so that the context is back before the players restart.
    if (delegate) delegate->endInterruptionWithFlags(flags);
    state_->tellObservers(false, flags);
}

uint64_t AudioSession::addInterruptionObserver(InterruptionObserver observer)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    const uint64_t id = state_->nextObserver++;
    state_->observers[id] = std::move(observer);
    return id;
}

void AudioSession::removeInterruptionObserver(uint64_t id)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->observers.erase(id);
}

bool AudioSession::isInterrupted() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->interrupted;
}

int AudioSession::activationAttempts() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->attempts;
}

int AudioSession::failedActivations() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->failures;
}

void AudioSession::reset()
{
    // Done before the lock is taken, as in the interruption hooks. The delegate and the observers
    // stay registered through a reset.
    suspendAudioOutputs(false);
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->category = kCategorySoloAmbient;
    state_->active = false;
    state_->interrupted = false;
    state_->otherAudioPlaying = otherAudioFromEnvironment();
    state_->attempts = 0;
    state_->failures = 0;
}

}  // namespace host
