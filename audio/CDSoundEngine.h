#pragma once

#include "CDAudioInterruptProtocol.h"
#include "Object.h"
#include "RefPtr.h"

#include <AL/al.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {
class AudioOutput;
}
class CDBufferLoadRequest;
class CDSoundSource;

// What a play returns when it did not play: nothing played (engine or group
// off, not functioning, sound not loaded) ...
constexpr ALuint kCDSoundNotPlayed = 0xFEEDBAB;
// ... or no source could be had, or starting it failed.
constexpr ALuint kCDSoundNoSource = 0xFEEDFAC;
// Posted when a play fails while no OpenAL context is current.
constexpr const char* kCDN_BadAlContext = "cdbadalcontext";

constexpr int kCDSourceLimit = 32;
constexpr int kCDInitialBufferTotal = 64;
constexpr int kCDBufferTableGrowth = 16;
// Sound ids beyond this are refused rather than growing the table without end.
constexpr int kCDMaxSoundId = 65535;

enum {
    kCDBufferStateEmpty = 0,
    kCDBufferStateLoaded = 1,
    kCDBufferStateFailed = 2,
};

// One record per sound id.
struct _bufferInfo {
    ALuint bufferId = 0;
    int bufferState = kCDBufferStateEmpty;
    void* bufferData = nullptr;  // always null: PCM is never kept after OpenAL has it
    ALenum format = 0;
    ALsizei sizeInBytes = 0;
    ALsizei frequencyInHertz = 0;
};

// One record per source slot.
struct _sourceInfo {
    bool usable = false;
    ALuint sourceId = 0;
    ALuint attachedBufferId = 0;
};

// A group of consecutive sources. Each status is source index * 2, plus 1
// while the source is locked.
struct _sourceGroup {
    int startIndex = 0;       // where the next search starts
    int currentIndex = 0;     // position being examined during a search
    int totalSources = 0;
    bool off = false;         // plays on the group do nothing
    bool nonInterruptible = false;
    std::vector<int> sourceStatuses;
};

// Plays every sound of the game on a fixed pool of at most 32 OpenAL sources
// split into groups, from a growable table of OpenAL buffers indexed by
// sound id. Errors never throw: plays answer with a source name or one of
// the two sentinels above.
class CDSoundEngine : public Object, public CDAudioInterruptProtocol {
public:
    static void setMixerSampleRate(float hertz);
    static float mixerSampleRate();

    CDSoundEngine() = default;
    ~CDSoundEngine() override;

    // Starts OpenAL on the selected device and defines one group of all
    // sources. The engine exists either way; without a device or context it
    // is not functioning for good.
    bool init();

    // Replaces the groups. Refused (false, old groups kept) when a size is
    // negative or the sizes add up to more than the sources there are.
    bool defineSourceGroups(const int* sizes, int total);
    bool defineSourceGroups(const std::vector<int>& sizes);
    int sourceGroupTotal() const { return sourceGroupTotal_; }
    int sourceTotal() const { return sourceTotal_; }
    void setSourceGroupNonInterruptible(int sourceGroupId, bool isNonInterruptible);
    // true enables the group; false switches it off and stops its sources.
    void setSourceGroupEnabled(int sourceGroupId, bool enabled);
    bool sourceGroupEnabled(int sourceGroupId) const;

    host::AudioOutput* openALContext() const { return output_.get(); }
    bool functioning() const { return functioning_; }
    ALenum lastErrorCode() const { return lastErrorCode_; }
    bool getGainWorks() const { return gainWorks_; }
    float asynchLoadProgress() const { return asynchLoadProgress_.load(); }
    void setAsynchLoadProgress(float progress) { asynchLoadProgress_.store(progress); }

    bool loadBuffer(int soundId, const std::string& filePath);
    // The caller keeps the PCM.
    bool loadBufferFromData(int soundId, const void* soundData, ALenum format, ALsizei size, ALsizei freq);
    // Loads the files on a thread of their own; asynchLoadProgress goes from
    // 0 to 1.0 as they land in their buffers (on the main run loop). Do not
    // play, load or unload the ids until it reads 1.0.
    void loadBuffersAsynchronously(const std::vector<RefPtr<CDBufferLoadRequest>>& loadRequests);
    bool unloadBuffer(int soundId);
    bool validateBufferId(int soundId) const;
    float bufferDurationInSeconds(int soundId) const;
    ALsizei bufferSizeInBytes(int soundId) const;
    ALsizei bufferFrequencyInHertz(int soundId) const;
    int bufferTotal() const { return bufferTotal_; }

    // A pitch, pan or gain outside the audio engine's rule (CDUtilities.h)
    // answers kCDSoundNotPlayed and touches no source.
    ALuint playSound(int soundId, int sourceGroupId, float pitch, float pan, float gain, bool loop);
    // Prepares a source without starting it.
    ALuint updateSound(int soundId, int sourceGroupId, float pitch, float pan, float gain);
    void stopSound(ALuint sourceId);
    void stopSourceGroup(int sourceGroupId);
    void stopAllSounds();

    // A new autoreleased sound source owning a source of the group, locked,
    // with the sound attached, pitch 1, pan 0, gain 1, not looping; nullptr
    // when not functioning, no source is free or the attach fails.
    CDSoundSource* soundSourceForSound(int soundId, int sourceGroupId);

    float masterGain() const;
    // A gain outside the rule is refused: the last good gain stays.
    void setMasterGain(float gain);

    bool mute() const override { return mute_; }
    void setMute(bool mute) override;
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override;

    // The records, for sound sources and tests; nullptr out of range.
    const _bufferInfo* bufferInfo(int soundId) const;
    const _sourceInfo* sourceInfo(int sourceIndex) const;
    const _sourceGroup* sourceGroup(int sourceGroupId) const;

    // Index of the source the next play on the group takes, or
    // kCDSoundNoSource. Moves the group's cursor past it.
    int _getSourceIndexForSourceGroup(int sourceGroupId);
    // Locks or unlocks the first status entry naming the source.
    void _lockSource(int sourceIndex, bool lock);
    void _dumpSourceGroupsInfo() const {}
    // For sound sources: attaches the id's buffer to the source (stopping it
    // first); false on an OpenAL error. And the unlock when one goes.
    bool _soundSourceAttachToBuffer(CDSoundSource* soundSource, int soundId);
    void _soundSourcePreRelease(CDSoundSource* soundSource);

private:
    bool _initOpenAL();
    void _generateBuffers(int startIndex, int endIndex);
    void _generateSources();
    void _testGetGain();
    bool _setUpSourceGroups(const int* sizes, int total);
    bool _redefineSourceGroups(const int* sizes, int total);
    void _freeSourceGroups();
    bool _resizeBuffers(int increment);
    // The id's entry, the table grown to hold it; nullptr when the engine is
    // not working or the id is out of range.
    _bufferInfo* _bufferFor(int soundId);
    // Decodes the file straight into the buffer's own storage where the
    // sound library can hand that out, so that a long sound (the race music)
    // is not held twice while the library copies it. False when that cannot
    // be done; the file is then loaded as usual.
    bool loadBufferInPlace(int soundId, const std::string& path);
    bool sourceIsLoopingAndPlaying(int sourceIndex) const;
    void stopIfBusy(ALuint sourceId) const;
    // The source a play or update of the sound takes in the group: its
    // index, or -1 with the code to answer in `refusal`.
    int sourceIndexForSound(int soundId, int sourceGroupId, ALuint& refusal);
    // After the calls that start a sound on a source, given the OpenAL error
    // they left: the source's id with the buffer noted as attached, or
    // kCDSoundNoSource on an error (telling the application when the context
    // has gone).
    ALuint finishStart(_sourceInfo& source, ALuint buffer, ALenum error);
    // Whether the values follow the audio engine's rule (CDUtilities.h);
    // lastErrorCode is AL_INVALID_VALUE when they do not.
    bool valuesAllowed(float pitch, float pan, float gain);

    std::vector<_bufferInfo> buffers_;
    std::vector<_sourceInfo> sources_;
    std::vector<_sourceGroup> sourceGroups_;
    std::unique_ptr<host::AudioOutput> output_;
    int sourceGroupTotal_ = 0;
    bool mute_ = false;
    bool enabled_ = false;
    float preMuteGain_ = 1.0f;
    ALenum lastErrorCode_ = AL_NO_ERROR;
    bool functioning_ = false;
    std::atomic<float> asynchLoadProgress_{0.0f};
    bool gainWorks_ = false;
    int sourceTotal_ = 0;
    int bufferTotal_ = 0;
    // Sound sources alive on this engine (not retained), cut loose by the
    // teardown so that none reaches a freed engine.
    std::vector<CDSoundSource*> soundSources_;
};
