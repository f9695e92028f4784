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

int CDBufferManager::bufferForFile(const std::string& filename, bool create)
{
    auto found = loadedBuffers_.find(filename);
    if (found != loadedBuffers_.end()) return found->second;
    if (!create || !soundEngine_) return -1;

    int soundId;
    if (!freedBuffers_.empty()) {
        soundId = freedBuffers_.back();
        freedBuffers_.pop_back();
    } else {
        soundId = nextBufferId_++;
    }
    if (!soundEngine_->loadBuffer(soundId, filename)) {
        // Tried again at the file's next use, on the same id.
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
    const std::vector<std::string> files = loadOrder_;
    for (const std::string& file : files) releaseBufferForFile(file);
}
