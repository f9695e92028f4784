#pragma once

#include "Object.h"

#include <AL/al.h>

#include <cstdint>
#include <string>

class CDLongAudioPlayer;

// Told when a long-audio player reaches the end of what it was asked to play.
class CDLongAudioPlayerDelegate {
public:
    virtual ~CDLongAudioPlayerDelegate() = default;
    virtual void audioPlayerDidFinishPlaying(CDLongAudioPlayer* player, bool successfully)
    {
        (void)player;
        (void)successfully;
    }
    virtual void audioPlayerBeginInterruption(CDLongAudioPlayer* player) { (void)player; }
    virtual void audioPlayerEndInterruption(CDLongAudioPlayer* player) { (void)player; }
};

// A minimal player for long files (music): the file is decoded with
// libsndfile into one buffer played on an OpenAL source of its own, outside
// the sound engine's pool. The end of playback is noticed by polling the
// source from the main run loop while it plays. An audio-session
// interruption pauses a playing player and tells its delegate; when the
// interruption ends with leave to resume, the delegate is told again and may
// play it on.
class CDLongAudioPlayer : public Object {
public:
    // nullptr when the file cannot be decoded or no OpenAL context is current.
    template <std::derived_from<CDLongAudioPlayer> T>
    static T* playerWithContentsOfFile(const std::string& path)
    {
        return made<T>([&](T* p) { return p->initWithContentsOfFile(path); });
    }
    ~CDLongAudioPlayer() override;

    bool prepareToPlay();
    // Starts, or continues after pause or stop.
    bool play();
    void pause();
    // Stops playing; the position is kept, as with pause.
    void stop();
    bool isPlaying() const;
    // Seconds; only 0 (rewinding) and positions inside the file are used.
    void setCurrentTime(double seconds);
    double currentTime() const;
    double duration() const { return duration_; }

    float volume() const { return volume_; }
    void setVolume(float volume);
    // 0 plays once, n plays n + 1 times, a negative count loops for ever.
    // Set while the file plays or is paused, the count starts from the pass
    // under way: 0 ends the file at the end of this pass.
    int numberOfLoops() const { return numberOfLoops_; }
    void setNumberOfLoops(int loops);

    CDLongAudioPlayerDelegate* delegate() const { return delegate_; }
    void setDelegate(CDLongAudioPlayerDelegate* delegate) { delegate_ = delegate; }  // not retained

    ALuint sourceId() const { return source_; }

    // How often the run loop looks for the end of playback, in seconds.
    static constexpr double kPollInterval = 0.1;

private:
    // Made only by its factory.
    template <class T, class Init>
    friend T* made(Init&& init);
    CDLongAudioPlayer() = default;
    bool initWithContentsOfFile(const std::string& path);
    void queueForPlay();
    void queuePlays(int plays);
    int maxQueuedPlays() const;
    // Which copy of the file in the queue plays, and the frame in it.
    void passPosition(int& pass, int& frame) const;
    void applyLoopCount(ALint state);
    void requeueFrom(int frame);
    void startPolling();
    void stopPolling();
    void poll();
    void interruption(bool began, int flags);

    ALuint source_ = 0;
    ALuint buffer_ = 0;
    double duration_ = 0;
    int frames_ = 0;
    float volume_ = 1.0f;
    int numberOfLoops_ = 0;
    bool queued_ = false;       // the source holds the queue for the current run
    bool requeueOnPlay_ = false;  // paused with more passes queued than the count wants
    bool started_ = false;      // play() was called and the end not yet reported
    uint64_t pollTimer_ = 0;
    uint64_t interruptionObserver_ = 0;
    bool interrupted_ = false;  // paused by an interruption that has not ended
    CDLongAudioPlayerDelegate* delegate_ = nullptr;
};
