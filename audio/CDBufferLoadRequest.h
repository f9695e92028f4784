#pragma once

#include "Object.h"

#include <string>

// One file to load into one sound id, for the asynchronous loader.
class CDBufferLoadRequest : public Object {
public:
    template <std::derived_from<CDBufferLoadRequest> T>
    static T* requestWithSoundId(int soundId, const std::string& filePath)
    {
        return made<T>([&](T* r) { r->init(soundId, filePath); });
    }
    bool init(int soundId, const std::string& filePath);

    const std::string& filePath() const { return filePath_; }
    int soundId() const { return soundId_; }

private:
    std::string filePath_;
    int soundId_ = 0;
};
