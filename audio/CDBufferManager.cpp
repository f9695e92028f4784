/*
 * Keeps one engine sound id per loaded file name. Lookups answer from the map. A miss takes an id,
 * has the engine fill it and records the name only on success, while releasing a file unloads it
 * and puts its id up for reuse. The map and the load-order list must change together, since
 * freeing everything walks the list and looks each name up in the map.
 */
#include "CDBufferManager.h"

#include "CDSoundEngine.h"

#include <algorithm>

bool CDBufferManager::initWithEngine(CDSoundEngine* soundEngine)
{
    soundEngine_ = soundEngine;
    loadedBuffers_.clear();
    loadedBuffers_.reserve(64);
    loadOrder_.clear();
    freedBuffers_.clear();
    nextBufferId_ = 0;
    return true;
}

// The last id given back, else a new one.
int CDBufferManager::takeId()
{
    // If files given ids 0, 1 and 2 are loaded and 0 then 1 is released, the next loads get 1,
    // then 0, then 3.
    if (freedBuffers_.empty()) return nextBufferId_++;
    const int soundId = freedBuffers_.back();
    freedBuffers_.pop_back();
    return soundId;
}

int CDBufferManager::bufferForFile(const std::string& filename, bool create)
{
    auto found = loadedBuffers_.find(filename);
    if (found != loadedBuffers_.end()) return found->second;
    // Checked before an id is taken, so a plain lookup uses none up.
    if (!create || !soundEngine_) return -1;

    const int soundId = takeId();
    if (!soundEngine_->loadBuffer(soundId, filename)) {
        // Tried again at the file's next use, on the same id.
        freedBuffers_.push_back(soundId);
        return -1;
    }
    loadedBuffers_[filename] = soundId;
    loadOrder_.push_back(filename);
    return soundId;
}

int CDBufferManager::bufferForFileWithPcm(const std::string& filename, const CDPcmBlock* pcm)
{
    auto found = loadedBuffers_.find(filename);
    if (found != loadedBuffers_.end()) return found->second;
    if (!pcm || !soundEngine_) return -1;
    const int soundId = takeId();
    if (!soundEngine_->loadBufferFromData(soundId, pcm->data.data(), pcm->format, pcm->size, pcm->frequency)) {
        freedBuffers_.push_back(soundId);
        return -1;
    }
    loadedBuffers_[filename] = soundId;
    loadOrder_.push_back(filename);
    return soundId;
}

void CDBufferManager::releaseBufferForFile(const std::string& filename)
{
    const int soundId = bufferForFile(filename, false);
    if (soundId == -1) return;
    if (soundEngine_) soundEngine_->unloadBuffer(soundId);
    loadedBuffers_.erase(filename);
    loadOrder_.erase(std::remove(loadOrder_.begin(), loadOrder_.end(), filename), loadOrder_.end());
    freedBuffers_.push_back(soundId);
}

void CDBufferManager::freeAllSoundBuffers()
{
    // A copy, because each release erases its name from loadOrder_, which would upset a loop over
    // the list itself.
    const std::vector<std::string> files = loadOrder_;
    for (const std::string& file : files) releaseBufferForFile(file);
}
