/*
 * Plays short sounds through OpenAL from a table of buffers, indexed by sound id, and a fixed set
 * of sources divided into groups. A load fills the id's buffer; a play checks its values and the
 * id, picks a source from the group in turn, attaches the buffer and starts it. A CDSoundSource
 * instead locks one source for itself until it is released. init must run first: it opens the
 * output and creates the buffers and sources, and when that fails functioning_ stays false and
 * loads and plays are refused. OpenAL errors are sticky, so many methods clear them before the
 * calls they want to judge.
 */
#include "CDSoundEngine.h"

#include "CDAsynchBufferLoader.h"
#include "CDBufferLoadRequest.h"
#include "CDPcmLoading.h"
#include "CDSoundSource.h"
#include "CDUtilities.h"
#include "HostAudio.h"
#include "NotificationCenter.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>
#include <numeric>

namespace {

std::mutex gMixerRateMutex;
float gMixerRate = 0;
// Tells a rate that a caller chose from the initial 0: _initOpenAL puts in 44100 only while this
// is false.
bool gMixerRateSet = false;

}  // namespace

// Only stores the rate. It reaches the host in _initOpenAL, just before a device is opened, so it
// has to be set before init to count for that engine.
void CDSoundEngine::setMixerSampleRate(float hertz)
{
    std::lock_guard<std::mutex> lock(gMixerRateMutex);
    gMixerRate = hertz;
    gMixerRateSet = true;
}

float CDSoundEngine::mixerSampleRate()
{
    std::lock_guard<std::mutex> lock(gMixerRateMutex);
    return gMixerRate;
}

// The buffer table gets its size before _initOpenAL, because _generateBuffers does nothing on an
// empty table.
bool CDSoundEngine::init()
{
    asynchLoadProgress_ = 0.0f;
    bufferTotal_ = kCDInitialBufferTotal;
    buffers_.assign(std::size_t(bufferTotal_), _bufferInfo{});

    // A missing device does not make init fail: the object stays usable but silent, and
    // functioning_ is what tells the two cases apart.
    if (!_initOpenAL()) {
        functioning_ = false;
        return true;
    }
    // One group with all the sources, so group 0 can play before anyone defines groups.
    const int all = sourceTotal_;
    _setUpSourceGroups(&all, 1);
    functioning_ = true;
    mute_ = false;
    enabled_ = true;
    // Read after mute_ is cleared, since masterGain returns preMuteGain_ itself while muted.
    preMuteGain_ = masterGain();
    _testGetGain();
    return true;
}

bool CDSoundEngine::_initOpenAL()
{
    output_.reset();
    double rate;
    {
        std::lock_guard<std::mutex> lock(gMixerRateMutex);
        if (!gMixerRateSet) {
            gMixerRate = 44100.0f;
            gMixerRateSet = true;
        }
        // Copied out so that the lock is not held during the calls to the host.
        rate = gMixerRate;
    }
    // Must come before the open below, because the rate applies to the next device opened.
    CDSetMixerRate(rate);

    output_ = host::AudioOutput::open();
    if (!output_) return false;
    if (!output_->makeCurrent()) {
        output_.reset();
        return false;
    }
    _generateBuffers(0, bufferTotal_ - 1);
    _generateSources();
    alGetError();
    return true;
}

// Fills the slots from startIndex to endIndex, both included. Buffers are made one at a time with
// an error check after each, so a failure marks only its own slot as failed and the others stay
// usable. The range must cover new slots only: a slot already in use would lose its buffer id.
void CDSoundEngine::_generateBuffers(int startIndex, int endIndex)
{
    if (buffers_.empty()) return;
    alGetError();
    for (int i = startIndex; i <= endIndex && i < int(buffers_.size()); ++i) {
        _bufferInfo& info = buffers_[std::size_t(i)];
        info.bufferId = 0;
        alGenBuffers(1, &info.bufferId);
        info.bufferData = nullptr;
        info.bufferState = alGetError() == AL_NO_ERROR ? kCDBufferStateEmpty : kCDBufferStateFailed;
    }
}

// Creates sources until the limit or the first refusal, as a device may offer fewer than the
// limit. The usable ones therefore fill indexes 0 to sourceTotal_ - 1 without gaps, and the loops
// over sources elsewhere rely on that.
void CDSoundEngine::_generateSources()
{
    sources_.assign(kCDSourceLimit, _sourceInfo{});
    sourceTotal_ = 0;
    alGetError();
    while (sourceTotal_ < kCDSourceLimit) {
        _sourceInfo& info = sources_[std::size_t(sourceTotal_)];
        alGenSources(1, &info.sourceId);
        if (alGetError() != AL_NO_ERROR) {
            info.usable = false;
            break;
        }
        // Detaching a buffer from a new source changes nothing and shows whether the source
        // accepts calls at all.
        alSourcei(info.sourceId, AL_BUFFER, 0);
        if (alGetError() != AL_NO_ERROR) {
            // The source exists but cannot be used: give it back.
            alDeleteSources(1, &info.sourceId);
            alGetError();
            info.usable = false;
            break;
        }
        info.usable = true;
        ++sourceTotal_;
    }
    for (int i = sourceTotal_; i < kCDSourceLimit; ++i) sources_[std::size_t(i)].usable = false;
}

// Checks that a gain can be read back. The 0 written first makes sure that a 0.7 read afterwards
// is not left over from before, and the exact comparison is meant, since the same float goes in
// and comes out. Source 0 keeps the 0.7 until a play sets its own gain.
void CDSoundEngine::_testGetGain()
{
    if (sourceTotal_ < 1) return;
    const ALuint source = sources_[0].sourceId;
    alSourcef(source, AL_GAIN, 0.0f);
    alSourcef(source, AL_GAIN, 0.7f);
    ALfloat read = 0.0f;
    alGetSourcef(source, AL_GAIN, &read);
    gainWorks_ = read == 0.7f;
}

// Deals the sources out to the groups in order. A status is the source index times two, with the
// low bit as the lock: sizes {2, 3} give the first group 0 and 2 and the second 4, 6 and 8, and
// locking source 3 turns its 6 into 7. The groups are built aside and moved in at the end, so a
// refusal leaves the present ones alone.
bool CDSoundEngine::_setUpSourceGroups(const int* sizes, int total)
{
    if (total < 0 || (total > 0 && !sizes)) return false;
    long sum = 0;
    for (int g = 0; g < total; ++g) {
        if (sizes[g] < 0) return false;
        sum += sizes[g];
    }
    // Every status names a created source; more members than sources would
    // send plays to slots that hold no source.
    if (sum > sourceTotal_) return false;

    std::vector<_sourceGroup> groups;
    try {
        groups.resize(std::size_t(total));
        int first = 0;
        for (int g = 0; g < total; ++g) {
            _sourceGroup& group = groups[std::size_t(g)];
            group.totalSources = sizes[g];
            group.sourceStatuses.resize(std::size_t(sizes[g]));
            for (int j = 0; j < sizes[g]; ++j) group.sourceStatuses[std::size_t(j)] = (first + j) * 2;
            first += sizes[g];
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    sourceGroups_ = std::move(groups);
    sourceGroupTotal_ = total;
    return true;
}

// Replaces the whole division into groups, which stops every sound. With 32 sources, {8, 24} is
// accepted, while {8, 25} is refused with the sounds still playing. The new groups start with
// default settings, so the non-interruptible and off flags have to be set again.
bool CDSoundEngine::_redefineSourceGroups(const int* sizes, int total)
{
    if (sourceGroupTotal_ > 0) {
        // Check before stopping anything: a refused definition changes nothing.
        long sum = 0;
        for (int g = 0; g < total && sizes; ++g) {
            if (sizes[g] < 0) return false;
            sum += sizes[g];
        }
        if (total < 0 || (total > 0 && !sizes) || sum > sourceTotal_) return false;
        stopAllSounds();
        _freeSourceGroups();
    }
    if (!_setUpSourceGroups(sizes, total)) return false;
    // The new statuses start unlocked; a source that a live sound source owns
    // stays its own, in whichever group now holds it.
    for (CDSoundSource* soundSource : soundSources_) _lockSource(soundSource->sourceIndex(), true);
    return true;
}

void CDSoundEngine::_freeSourceGroups()
{
    sourceGroups_.clear();
    sourceGroupTotal_ = 0;
}

bool CDSoundEngine::defineSourceGroups(const int* sizes, int total)
{
    return _redefineSourceGroups(sizes, total);
}

bool CDSoundEngine::defineSourceGroups(const std::vector<int>& sizes)
{
    return _redefineSourceGroups(sizes.data(), int(sizes.size()));
}

// Takes effect at the next choice of a source; sounds already playing are not touched.
void CDSoundEngine::setSourceGroupNonInterruptible(int sourceGroupId, bool isNonInterruptible)
{
    if (sourceGroupId < 0 || sourceGroupId >= sourceGroupTotal_) return;
    sourceGroups_[std::size_t(sourceGroupId)].nonInterruptible = isNonInterruptible;
}

void CDSoundEngine::setSourceGroupEnabled(int sourceGroupId, bool enabled)
{
    if (sourceGroupId < 0 || sourceGroupId >= sourceGroupTotal_) return;
    sourceGroups_[std::size_t(sourceGroupId)].off = !enabled;
    if (!enabled) stopSourceGroup(sourceGroupId);
}

bool CDSoundEngine::sourceGroupEnabled(int sourceGroupId) const
{
    if (sourceGroupId < 0 || sourceGroupId >= sourceGroupTotal_) return false;
    return !sourceGroups_[std::size_t(sourceGroupId)].off;
}

// The pointer leads into the table and goes stale when a load with a higher id makes the table
// grow.
const _bufferInfo* CDSoundEngine::bufferInfo(int soundId) const
{
    if (soundId < 0 || soundId >= int(buffers_.size())) return nullptr;
    return &buffers_[std::size_t(soundId)];
}

const _sourceInfo* CDSoundEngine::sourceInfo(int sourceIndex) const
{
    if (sourceIndex < 0 || sourceIndex >= int(sources_.size())) return nullptr;
    return &sources_[std::size_t(sourceIndex)];
}

// The pointer holds only until the groups are defined again.
const _sourceGroup* CDSoundEngine::sourceGroup(int sourceGroupId) const
{
    if (sourceGroupId < 0 || sourceGroupId >= sourceGroupTotal_) return nullptr;
    return &sourceGroups_[std::size_t(sourceGroupId)];
}

// ---- buffers ----

bool CDSoundEngine::loadBuffer(int soundId, const std::string& filePath)
{
    const std::string path = CDUtilities::fullPathFromRelativePath(filePath);
    if (path.empty()) return false;
    // Files that need converting are first decoded straight into the buffer's own storage, which
    // saves a copy of the whole sound in between. When that is not possible, the load below starts
    // over.
    if (CDLoadsPcmByConverting(path) && loadBufferInPlace(soundId, path)) return true;
    std::optional<CDPcmBlock> pcm = CDLoadPcmForUrl(path);
    if (!pcm) {
        // Record the failure on the id, as a load of no PCM does.
        return loadBufferFromData(soundId, nullptr, 0, 0, 0);
    }
    return loadBufferFromData(soundId, pcm->data.data(), pcm->format, pcm->size, pcm->frequency);
}

namespace {

// OpenAL Soft's map-buffer extension (still named as in progress in the
// versions at hand): a buffer's storage made without data and written in
// place.
#ifndef AL_MAP_WRITE_BIT_SOFT
#define AL_MAP_WRITE_BIT_SOFT 0x00000002
#endif
// The three pointers are either all set or all null, so a caller needs to test only one of them.
struct MapBufferFunctions {
    using Storage = void(AL_APIENTRY*)(ALuint, ALenum, const ALvoid*, ALsizei, ALsizei, unsigned);
    using Map = void*(AL_APIENTRY*)(ALuint, ALsizei, ALsizei, unsigned);
    using Unmap = void(AL_APIENTRY*)(ALuint);
    Storage storage = nullptr;
    Map map = nullptr;
    Unmap unmap = nullptr;
};

// The functions where the current context has the extension; all null
// otherwise.
MapBufferFunctions mapBufferFunctions()
{
    MapBufferFunctions f;
    if (!alIsExtensionPresent("AL_SOFT_map_buffer") && !alIsExtensionPresent("AL_SOFTX_map_buffer")) return f;
    f.storage = reinterpret_cast<MapBufferFunctions::Storage>(alGetProcAddress("alBufferStorageSOFT"));
    f.map = reinterpret_cast<MapBufferFunctions::Map>(alGetProcAddress("alMapBufferSOFT"));
    f.unmap = reinterpret_cast<MapBufferFunctions::Unmap>(alGetProcAddress("alUnmapBufferSOFT"));
    if (!f.storage || !f.map || !f.unmap) f = MapBufferFunctions{};
    return f;
}

}  // namespace

// Decodes a file straight into OpenAL's memory. The decoder calls the lambda with the announced
// format, size and rate; the lambda makes storage of that size, maps it and returns the address to
// write to. False means that nothing was loaded and the caller should load the usual way.
bool CDSoundEngine::loadBufferInPlace(int soundId, const std::string& path)
{
    alGetError();
    const MapBufferFunctions f = mapBufferFunctions();
    // Drops any error from the extension queries, so that the storage call in the lambda is judged
    // on its own.
    alGetError();
    if (!f.storage) return false;
    // Only into an id that holds nothing: one that holds a sound keeps it
    // until the file has been decoded, as the usual load does.
    _bufferInfo* info = _bufferFor(soundId);
    if (!info || info->bufferState != kCDBufferStateEmpty) return false;
    const ALuint buffer = info->bufferId;
    ALenum format = 0;
    ALsizei size = 0, freq = 0;
    void* mapped = nullptr;
    const bool decoded = CDConvertFileToPcm16In(path, [&](ALenum fileFormat, ALsizei bytes, ALsizei hertz) {
        format = fileFormat;
        size = bytes;
        freq = hertz;
        f.storage(buffer, format, nullptr, size, freq, AL_MAP_WRITE_BIT_SOFT);
        // A null place tells the decoder to give up, so decoded comes back false.
        if (alGetError() != AL_NO_ERROR) return static_cast<uint8_t*>(nullptr);
        mapped = f.map(buffer, 0, size, AL_MAP_WRITE_BIT_SOFT);
        alGetError();
        return static_cast<uint8_t*>(mapped);
    });
    // Unmapped before anything else, because OpenAL Soft refuses alBufferData on a buffer that is
    // still mapped.
    if (mapped) f.unmap(buffer);
    if (alGetError() != AL_NO_ERROR || !decoded) {
        // Whatever storage was made goes; the usual load follows.
        if (size > 0) alBufferData(buffer, format, nullptr, 0, freq);
        alGetError();
        return false;
    }
    lastErrorCode_ = AL_NO_ERROR;
    info->format = format;
    info->sizeInBytes = size;
    info->frequencyInHertz = freq;
    info->bufferState = kCDBufferStateLoaded;
    return true;
}

bool CDSoundEngine::_resizeBuffers(int increment)
{
    if (increment <= 0) return true;
    const int newTotal = bufferTotal_ + increment;
    // The vector grows before bufferTotal_ changes, so when memory runs out the count still
    // matches the table.
    try {
        buffers_.resize(std::size_t(newTotal));
    } catch (const std::bad_alloc&) {
        return false;
    }
    const int oldTotal = bufferTotal_;
    bufferTotal_ = newTotal;
    // Starts at the old total, so the ids already in use keep their buffers.
    _generateBuffers(oldTotal, newTotal - 1);
    return true;
}

// Finds the slot for an id, growing the table when the id lies past its end. Growth is rounded up
// to whole steps: if the step were 50 and the table held 100, id 149 would add 50 slots and id 150
// would add 100. The upper limit on the id keeps one stray number from claiming a huge table. The
// pointer is valid until the table next grows.
_bufferInfo* CDSoundEngine::_bufferFor(int soundId)
{
    if (!functioning_ || soundId < 0 || soundId > kCDMaxSoundId) return nullptr;
    if (soundId >= bufferTotal_) {
        const int missing = soundId + 1 - bufferTotal_;
        const int increment = (missing + kCDBufferTableGrowth - 1) / kCDBufferTableGrowth * kCDBufferTableGrowth;
        if (!_resizeBuffers(increment)) return nullptr;
    }
    return &buffers_[std::size_t(soundId)];
}

bool CDSoundEngine::loadBufferFromData(int soundId, const void* soundData, ALenum format, ALsizei size, ALsizei freq)
{
    _bufferInfo* info = _bufferFor(soundId);
    if (!info) return false;
    if (!soundData) {
        info->bufferState = kCDBufferStateFailed;
        return false;
    }
    // An id that holds a sound, or whose last load failed, is first emptied by unloadBuffer, which
    // also gives it a new buffer. A failed id can therefore be loaded again.
    if (info->bufferState != kCDBufferStateEmpty) {
        if (!unloadBuffer(soundId)) return false;
        info = &buffers_[std::size_t(soundId)];
    }
    alGetError();
    alBufferData(info->bufferId, format, soundData, size, freq);
    lastErrorCode_ = alGetError();
    if (lastErrorCode_ != AL_NO_ERROR) {
        info->bufferState = kCDBufferStateFailed;
        return false;
    }
    info->format = format;
    info->sizeInBytes = size;
    info->frequencyInHertz = freq;
    info->bufferState = kCDBufferStateLoaded;
    return true;
}

// Empties an id and leaves it ready for another load. OpenAL refuses to delete a buffer that a
// source still holds, so each source that holds it is stopped and detached first; then the buffer
// is deleted and a new one is made in its place. Sounds playing from this id are cut off.
bool CDSoundEngine::unloadBuffer(int soundId)
{
    if (soundId < 0 || soundId >= bufferTotal_) return false;
    _bufferInfo& info = buffers_[std::size_t(soundId)];
    alGetError();
    for (int i = 0; i < sourceTotal_; ++i) {
        _sourceInfo& source = sources_[std::size_t(i)];
        if (source.attachedBufferId != info.bufferId) continue;
        alSourceStop(source.sourceId);
        lastErrorCode_ = alGetError();
        alSourcei(source.sourceId, AL_BUFFER, 0);
        lastErrorCode_ = alGetError();
        // Cleared only when the detach worked, so the record goes on matching what the source
        // really holds.
        if (lastErrorCode_ == AL_NO_ERROR) source.attachedBufferId = 0;
    }
    alDeleteBuffers(1, &info.bufferId);
    lastErrorCode_ = alGetError();
    if (lastErrorCode_ != AL_NO_ERROR) {
        info.bufferState = kCDBufferStateFailed;
        return false;
    }
    info.bufferId = 0;
    alGenBuffers(1, &info.bufferId);
    lastErrorCode_ = alGetError();
    if (lastErrorCode_ != AL_NO_ERROR) {
        info.bufferState = kCDBufferStateFailed;
        return false;
    }
    info.bufferState = kCDBufferStateEmpty;
    return true;
}

// The test that plays and the buffer getters go through: the id must lie in the table and its last
// load must have succeeded.
bool CDSoundEngine::validateBufferId(int soundId) const
{
    const _bufferInfo* info = bufferInfo(soundId);
    return info && soundId < bufferTotal_ && info->bufferState == kCDBufferStateLoaded;
}

// Bytes divided by rate, times a factor of one over the bytes per sample frame: 176400 bytes of
// 16-bit stereo at 44100 hertz give 4 times 0.25, which is 1 second. An id that is not loaded
// gives -1, and an unknown format gives 0.
float CDSoundEngine::bufferDurationInSeconds(int soundId) const
{
    if (!validateBufferId(soundId)) return -1.0f;
    const _bufferInfo& info = buffers_[std::size_t(soundId)];
    if (info.frequencyInHertz <= 0) return -1.0f;
    float factor = 0.0f;
    switch (info.format) {
    case AL_FORMAT_MONO8: factor = 1.0f; break;
    case AL_FORMAT_MONO16:
    case AL_FORMAT_STEREO8: factor = 0.5f; break;
    case AL_FORMAT_STEREO16: factor = 0.25f; break;
    default: break;
    }
    return float(info.sizeInBytes) / float(info.frequencyInHertz) * factor;
}

ALsizei CDSoundEngine::bufferSizeInBytes(int soundId) const
{
    return validateBufferId(soundId) ? buffers_[std::size_t(soundId)].sizeInBytes : -1;
}

ALsizei CDSoundEngine::bufferFrequencyInHertz(int soundId) const
{
    return validateBufferId(soundId) ? buffers_[std::size_t(soundId)].frequencyInHertz : -1;
}

// ---- sources ----

bool CDSoundEngine::sourceIsLoopingAndPlaying(int sourceIndex) const
{
    const ALuint source = sources_[std::size_t(sourceIndex)].sourceId;
    ALint state = 0;
    ALint looping = AL_FALSE;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    alGetSourcei(source, AL_LOOPING, &looping);
    // A paused or finished loop does not count, so the round-robin may take its source.
    return state == AL_PLAYING && looping == AL_TRUE;
}

// Picks the next source of the group in turn and moves the turn past it. With three sources, the
// turn at 0 and a loop playing on source 0, successive calls return 1, 2 and then 1 again. Locked
// sources are passed over. A source that is returned may still be playing an ordinary sound, which
// the new one then cuts off.
int CDSoundEngine::_getSourceIndexForSourceGroup(int sourceGroupId)
{
    if (sourceGroupId < 0 || sourceGroupId >= sourceGroupTotal_) return int(kCDSoundNoSource);
    _sourceGroup& group = sourceGroups_[std::size_t(sourceGroupId)];
    if (group.totalSources <= 0) return int(kCDSoundNoSource);

    // A loop that is playing keeps its source: the round-robin passes over it
    // and takes it only when every unlocked source of the group is a loop
    // (else the engine sound and the music would die after 32 later plays).
    int firstLoop = -1;
    group.currentIndex = group.startIndex;
    // startIndex moves only on a return, so the loop visits each entry once and ends after a full
    // turn.
    do {
        const int entry = group.sourceStatuses[std::size_t(group.currentIndex)];
        if ((entry & 1) == 0) {
            const int index = entry >> 1;
            bool take;
            // Here a playing source is never taken, looping or not. firstLoop then stays at -1, so
            // a busy group gives no source.
            if (group.nonInterruptible) {
                ALint state = 0;
                alGetSourcei(sources_[std::size_t(index)].sourceId, AL_SOURCE_STATE, &state);
                take = state != AL_PLAYING;
            } else if (sourceIsLoopingAndPlaying(index)) {
                if (firstLoop < 0) firstLoop = group.currentIndex;
                take = false;
            } else {
                take = true;
            }
            if (take) {
                group.startIndex = group.currentIndex + 1 >= group.totalSources ? 0 : group.currentIndex + 1;
                return index;
            }
        }
        group.currentIndex = group.currentIndex + 1 >= group.totalSources ? 0 : group.currentIndex + 1;
    } while (group.currentIndex != group.startIndex);

    // Moves the turn past the loop that is given up, so the next call that must give one up starts
    // with a different loop.
    if (firstLoop >= 0) {
        group.startIndex = firstLoop + 1 >= group.totalSources ? 0 : firstLoop + 1;
        return group.sourceStatuses[std::size_t(firstLoop)] >> 1;
    }
    return int(kCDSoundNoSource);
}

// Sets or clears the low bit of the source's status. A source stands in one group at most, so the
// search ends at the first match; a source that no group holds is left as it is.
void CDSoundEngine::_lockSource(int sourceIndex, bool lock)
{
    for (_sourceGroup& group : sourceGroups_) {
        for (int& entry : group.sourceStatuses) {
            if ((entry >> 1) != sourceIndex) continue;
            entry = lock ? (entry | 1) : (entry & ~1);
            return;
        }
    }
}

// OpenAL refuses a new buffer on a source that is playing or paused.
void CDSoundEngine::stopIfBusy(ALuint sourceId) const
{
    ALint state = 0;
    alGetSourcei(sourceId, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING || state == AL_PAUSED) alSourceStop(sourceId);
}

// Makes the checks that playing and updating share and returns a source index, or -1 with the
// reason in refusal. The source is chosen last because choosing moves the group's turn, which a
// refused sound must not do.
int CDSoundEngine::sourceIndexForSound(int soundId, int sourceGroupId, ALuint& refusal)
{
    refusal = kCDSoundNotPlayed;
    if (!enabled_ || !functioning_ || !validateBufferId(soundId)) return -1;
    if (sourceGroupId < 0 || sourceGroupId >= sourceGroupTotal_) {
        refusal = kCDSoundNoSource;
        return -1;
    }
    if (sourceGroups_[std::size_t(sourceGroupId)].off) return -1;

    const int index = _getSourceIndexForSourceGroup(sourceGroupId);
    if (index == int(kCDSoundNoSource)) {
        refusal = kCDSoundNoSource;
        return -1;
    }
    return index;
}

// Ends a play or an update. The buffer is recorded on the source only on success, and unloadBuffer
// uses that record to find the sources to detach. The context is checked besides the error, and a
// lost one is announced to observers.
ALuint CDSoundEngine::finishStart(_sourceInfo& source, ALuint buffer, ALenum error)
{
    lastErrorCode_ = error;
    if (lastErrorCode_ == AL_NO_ERROR && host::hasCurrentAudioContext()) {
        source.attachedBufferId = buffer;
        return source.sourceId;
    }
    if (!host::hasCurrentAudioContext()) host::NotificationCenter::shared().post(kCDN_BadAlContext);
    return kCDSoundNoSource;
}

ALuint CDSoundEngine::playSound(int soundId, int sourceGroupId, float pitch, float pan, float gain, bool loop)
{
    // Refused before a source is chosen: the sound it plays goes on, and the
    // group's turn does not move.
    if (!valuesAllowed(pitch, pan, gain)) return kCDSoundNotPlayed;
    ALuint refusal = kCDSoundNotPlayed;
    const int index = sourceIndexForSound(soundId, sourceGroupId, refusal);
    if (index < 0) return refusal;

    _sourceInfo& source = sources_[std::size_t(index)];
    const ALuint buffer = buffers_[std::size_t(soundId)].bufferId;
    alGetError();
    // Has to come before the new buffer is attached, or OpenAL refuses it and the old sound goes
    // on.
    stopIfBusy(source.sourceId);
    alSourcei(source.sourceId, AL_BUFFER, ALint(buffer));
    alSourcef(source.sourceId, AL_PITCH, pitch);
    alSourcei(source.sourceId, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcef(source.sourceId, AL_GAIN, gain);
    // The pan is the x coordinate of the source. OpenAL positions mono sounds only, so a stereo
    // sound is not panned by it.
    alSource3f(source.sourceId, AL_POSITION, pan, 0.0f, 0.0f);
    // A parameter OpenAL did not take would leave the source with the last
    // play's value: such a sound is not started.
    ALenum error = alGetError();
    if (error == AL_NO_ERROR) {
        alSourcePlay(source.sourceId);
        error = alGetError();
    }
    return finishStart(source, buffer, error);
}

bool CDSoundEngine::valuesAllowed(float pitch, float pan, float gain)
{
    if (CDLevelIsValid(pitch) && CDPanIsValid(pan) && CDLevelIsValid(gain)) return true;
    // Recorded as if OpenAL had refused the value, though no OpenAL call was made.
    lastErrorCode_ = AL_INVALID_VALUE;
    return false;
}

// Prepares a source without starting it. It takes the group's next source as a play would, so the
// turn moves on and a sound on that source stops. The looping and the position stay as the source
// last had them.
ALuint CDSoundEngine::updateSound(int soundId, int sourceGroupId, float pitch, float pan, float gain)
{
    // The pan is not set here, but a pan no play would take is refused alike.
    if (!valuesAllowed(pitch, pan, gain)) return kCDSoundNotPlayed;
    ALuint refusal = kCDSoundNotPlayed;
    const int index = sourceIndexForSound(soundId, sourceGroupId, refusal);
    if (index < 0) return refusal;

    _sourceInfo& source = sources_[std::size_t(index)];
    const ALuint buffer = buffers_[std::size_t(soundId)].bufferId;
    alGetError();
    stopIfBusy(source.sourceId);
    alSourcei(source.sourceId, AL_BUFFER, ALint(buffer));
    alSourcef(source.sourceId, AL_PITCH, pitch);
    alSourcef(source.sourceId, AL_GAIN, gain);
    return finishStart(source, buffer, alGetError());
}

void CDSoundEngine::stopSound(ALuint sourceId)
{
    if (!functioning_) return;
    alSourceStop(sourceId);
    // Drops the error that an unknown source id causes, so that a later check does not take it for
    // its own.
    alGetError();
}

void CDSoundEngine::stopSourceGroup(int sourceGroupId)
{
    if (!functioning_ || sourceGroupId < 0 || sourceGroupId >= sourceGroupTotal_) return;
    // The shift drops the lock bit, so sources owned by a CDSoundSource are stopped as well.
    for (int entry : sourceGroups_[std::size_t(sourceGroupId)].sourceStatuses)
        alSourceStop(sources_[std::size_t(entry >> 1)].sourceId);
    alGetError();
}

void CDSoundEngine::stopAllSounds()
{
    // Goes over the sources and not the groups, so one that no group holds is stopped too.
    for (int i = 0; i < sourceTotal_; ++i) alSourceStop(sources_[std::size_t(i)].sourceId);
    alGetError();
}

// ---- sound sources ----

CDSoundSource* CDSoundEngine::soundSourceForSound(int soundId, int sourceGroupId)
{
    if (!functioning_) return nullptr;
    // Chosen by the same round-robin as a play, so an ordinary sound may be cut off to free the
    // source.
    const int index = _getSourceIndexForSourceGroup(sourceGroupId);
    if (index == int(kCDSoundNoSource)) return nullptr;

    auto* soundSource = new CDSoundSource;
    soundSource->init(sources_[std::size_t(index)].sourceId, index, this);
    // Registered and locked before the attach, because the release after a failed attach goes
    // through _soundSourcePreRelease, which unlocks only what it finds in this list. The list
    // holds plain pointers, so each sound source must be taken out before it dies.
    soundSources_.push_back(soundSource);
    _lockSource(index, true);
    if (!_soundSourceAttachToBuffer(soundSource, soundId)) {
        soundSource->release();  // unlocks the source again
        return nullptr;
    }
    // The source still has the values of whatever used it last, so they are set back to neutral.
    soundSource->setPitch(1.0f);
    soundSource->setPan(0.0f);
    soundSource->setGain(1.0f);
    soundSource->setLooping(false);
    return autoreleased(soundSource);
}

bool CDSoundEngine::_soundSourceAttachToBuffer(CDSoundSource* soundSource, int soundId)
{
    // The index is only good for the engine that gave it out, so a sound source of another engine
    // is refused.
    if (!soundSource || soundSource->engine() != this) return false;
    const int index = soundSource->sourceIndex();
    if (index < 0 || index >= sourceTotal_) return false;
    // An id outside the table has no buffer to attach.
    if (soundId < 0 || soundId >= bufferTotal_) return false;
    const ALuint source = sources_[std::size_t(index)].sourceId;
    const ALuint buffer = buffers_[std::size_t(soundId)].bufferId;
    stopIfBusy(source);
    alGetError();
    alSourcei(source, AL_BUFFER, ALint(buffer));
    lastErrorCode_ = alGetError();
    if (lastErrorCode_ != AL_NO_ERROR) return false;
    // Lets unloadBuffer find this source and detach it before the buffer is deleted.
    sources_[std::size_t(index)].attachedBufferId = buffer;
    soundSource->_setAttachedSoundId(soundId);
    return true;
}

// Takes a dying sound source off the list and returns its source to the round-robin. One that is
// not on the list is ignored, so a second call cannot unlock a source that has since gone to
// another owner.
void CDSoundEngine::_soundSourcePreRelease(CDSoundSource* soundSource)
{
    auto it = std::find(soundSources_.begin(), soundSources_.end(), soundSource);
    if (it == soundSources_.end()) return;
    soundSources_.erase(it);
    _lockSource(soundSource->sourceIndex(), false);
}

// ---- asynchronous loading ----

void CDSoundEngine::loadBuffersAsynchronously(const std::vector<RefPtr<CDBufferLoadRequest>>& loadRequests)
{
    // Main thread: the buffer table is only ever changed here, so the
    // loader needs no lock on the engine.
    setAsynchLoadProgress(0.0f);
    RefPtr<CDAsynchBufferLoader> loader(autoreleased(new CDAsynchBufferLoader));
    loader->init(loadRequests, this);
    loader->start();
}

// ---- gain, mute, enable ----

float CDSoundEngine::masterGain() const
{
    // The listener's own gain is 0 while muted, so the remembered one is returned.
    if (mute_) return preMuteGain_;
    ALfloat gain = 0.0f;
    alGetListenerf(AL_GAIN, &gain);
    return gain;
}

void CDSoundEngine::setMasterGain(float gain)
{
    // Never stored, muted or not: unmuting would hand it to the listener,
    // which refuses it and stays silent.
    if (!CDLevelIsValid(gain)) {
        lastErrorCode_ = AL_INVALID_VALUE;
        return;
    }
    // With a gain of 0.8, muting and then setting 0.3 leaves the listener at 0; masterGain already
    // returns 0.3, and unmuting applies it.
    if (mute_) {
        preMuteGain_ = gain;
        return;
    }
    alListenerf(AL_GAIN, gain);
}

void CDSoundEngine::setMute(bool mute)
{
    // Needed for more than speed: muting twice would read the listener's 0 and remember it as the
    // gain to restore.
    if (mute == mute_) return;
    if (mute) {
        ALfloat gain = 0.0f;
        alGetListenerf(AL_GAIN, &gain);
        preMuteGain_ = gain;
        mute_ = true;
        alListenerf(AL_GAIN, 0.0f);
    } else {
        mute_ = false;
        alListenerf(AL_GAIN, preMuteGain_);
    }
}

void CDSoundEngine::setEnabled(bool enabled)
{
    if (enabled == enabled_) return;
    enabled_ = enabled;
    // Disabling cuts off what is playing; enabling again restarts nothing.
    if (!enabled) stopAllSounds();
}

// ---- teardown ----

CDSoundEngine::~CDSoundEngine()
{
    // Sound sources still held elsewhere stop reaching for this engine and
    // its sources; they do nothing from now on.
    for (CDSoundSource* soundSource : soundSources_) soundSource->_engineWillBeDestroyed();
    soundSources_.clear();
    // Without an output there are no buffers or sources to give back.
    if (!output_) return;
    // Clean up on our own context, whatever is current now (an interruption
    // may have left none), and give back afterwards a context of someone
    // else that was current.
    void* previous = host::currentAudioContext();
    // Our own context is destroyed below, so it must not be made current again at the end.
    if (previous == output_->context()) previous = nullptr;
    output_->makeCurrent();
    stopAllSounds();
    _freeSourceGroups();
    for (int i = 0; i < sourceTotal_; ++i) {
        _sourceInfo& source = sources_[std::size_t(i)];
        // Sources are detached and deleted before the buffers, since OpenAL will not delete a
        // buffer that is still in use.
        alSourcei(source.sourceId, AL_BUFFER, 0);
        alDeleteSources(1, &source.sourceId);
        lastErrorCode_ = alGetError();
    }
    for (_bufferInfo& info : buffers_) {
        // An id of 0 means that no buffer was ever made for the slot.
        if (info.bufferId != 0) alDeleteBuffers(1, &info.bufferId);
    }
    alGetError();
    buffers_.clear();
    sources_.clear();
    // Destroys the engine's own context (never whichever happens to be
    // current) and closes its device.
    output_.reset();
    if (previous) host::makeAudioContextCurrent(previous);
}
