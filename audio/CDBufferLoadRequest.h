#pragma once

#include "Object.h"

#include <string>

// One file to load into one sound id, for the asynchronous loader.
class CDBufferLoadRequest : public Object {
public:
    static CDBufferLoadRequest* requestWithSoundId(int soundId, const std::string& filePath);
    bool init(int soundId, const std::string& filePath);

    const std::string& filePath() const { return filePath_; }
    int soundId() const { return soundId_; }

private:
    std::string filePath_;
    int soundId_ = 0;
};
