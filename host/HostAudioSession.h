#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Stand-in for the device's audio session. A desktop has no session to
// negotiate, so this records what the audio manager asks for (category,
// activation) and reports what a setting says about other applications'
// audio. Interruptions (a call on the phone) never happen on their own here;
// tests begin and end them through the hooks below. While one lasts the
// sound outputs are suspended: nothing is heard.
namespace host {

// The session's delegate: told when an interruption begins and ends.
class AudioSessionDelegate {
public:
    virtual ~AudioSessionDelegate() = default;
    virtual void beginInterruption() {}
    virtual void endInterruption() {}
    // `flags` 1: the session may resume.
    virtual void endInterruptionWithFlags(int flags) { (void)flags; }
};

class AudioSession {
public:
    // Category names, as the manager chooses them.
    static constexpr const char* kCategoryAmbient = "ambient";
    static constexpr const char* kCategorySoloAmbient = "solo ambient";
    static constexpr const char* kCategoryPlayback = "playback";
    static constexpr const char* kCategoryPlayAndRecord = "play and record";
    // The flag an interruption's end carries when the session may resume.
    static constexpr int kShouldResume = 1;

    static AudioSession& shared();

    void setDelegate(AudioSessionDelegate* delegate);  // not owned
    AudioSessionDelegate* delegate() const;

    // Records the category; false for a name that is not one of the four.
    bool setCategory(const std::string& category);
    std::string category() const;
    // Activation fails while an interruption is in progress, as on the device.
    bool setActive(bool active);
    bool isActive() const;
    // Another application's audio playing: from the environment variable
    // SKARVEL_OTHER_AUDIO_PLAYING ("1": yes) at first use, NO otherwise.
    bool isOtherAudioPlaying() const;
    void setOtherAudioPlaying(bool playing);
    // The current output route; the desktop always has one.
    std::string currentRoute() const;

    // Hooks: begin an interruption (the session goes inactive, the sound
    // outputs are suspended, the observers and then the delegate hear of it)
    // and end it (the outputs resume, the delegate hears
    // endInterruptionWithFlags with `flags`, then the observers).
    void beginInterruption();
    void endInterruption(int flags = kShouldResume);
    bool isInterrupted() const;

    // Others told of interruptions besides the delegate (the long-audio
    // players): `began` true when one begins, false when it ends, with the
    // end's flags. An observer may remove itself or others while called.
    using InterruptionObserver = std::function<void(bool began, int flags)>;
    uint64_t addInterruptionObserver(InterruptionObserver observer);
    void removeInterruptionObserver(uint64_t id);

    // Counters tests read: how many activation attempts were made, and how
    // many failed.
    int activationAttempts() const;
    int failedActivations() const;
    // Back to the state at start-up (tests).
    void reset();

private:
    AudioSession();
    struct State;
    State* state_;
};

}  // namespace host
