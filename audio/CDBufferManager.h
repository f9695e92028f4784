#pragma once

#include "CDPcmLoading.h"
#include "Object.h"

#include <string>
#include <unordered_map>
#include <vector>

class CDSoundEngine;

// Maps file names to sound ids of the engine: hands out ids (the last one
// given back first, else a new one), loads files into them, takes them back.
class CDBufferManager : public Object {
public:
    bool initWithEngine(CDSoundEngine* soundEngine);

    // The file's sound id, loading it first when `create`; -1 when it is not
    // loaded (or cannot be).
    int bufferForFile(const std::string& filename, bool create);
    // The file's sound id, its buffer filled from samples decoded elsewhere
    // (a loader thread); an already loaded file keeps its buffer. -1 when the
    // samples are missing or the engine refuses them.
    int bufferForFileWithPcm(const std::string& filename, const CDPcmBlock* pcm);
    void releaseBufferForFile(const std::string& filename);
    void freeAllSoundBuffers();

    int nextBufferId() const { return nextBufferId_; }
    const std::vector<int>& freedBuffers() const { return freedBuffers_; }

private:
    int takeId();
    std::unordered_map<std::string, int> loadedBuffers_;
    std::vector<std::string> loadOrder_;  // file names in the order they were loaded
    std::vector<int> freedBuffers_;
    CDSoundEngine* soundEngine_ = nullptr;  // not retained
    int nextBufferId_ = 0;
};
