#include "CDBufferLoadRequest.h"

CDBufferLoadRequest* CDBufferLoadRequest::requestWithSoundId(int soundId, const std::string& filePath)
{
    auto* request = new CDBufferLoadRequest;
    request->init(soundId, filePath);
    return autoreleased(request);
}

bool CDBufferLoadRequest::init(int soundId, const std::string& filePath)
{
    soundId_ = soundId;
    filePath_ = filePath;
    return true;
}
