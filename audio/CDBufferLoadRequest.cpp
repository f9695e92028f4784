/*
 * Copies a sound id and file path into the request unchecked, so init always succeeds.
 */
#include "CDBufferLoadRequest.h"

bool CDBufferLoadRequest::init(int soundId, const std::string& filePath)
{
    soundId_ = soundId;
    filePath_ = filePath;
    return true;
}
