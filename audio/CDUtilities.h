#pragma once

#include <cmath>
#include <string>

// The one rule for every gain, volume, pitch and pan the audio engine takes:
// a gain, volume or pitch is a finite number not below 0, and a pan a finite
// number. A value that breaks it is refused, never clamped: a play or update
// answers kCDSoundNotPlayed and starts nothing, and a setter keeps the value
// it had (recording AL_INVALID_VALUE where its object keeps a last error).
inline bool CDLevelIsValid(float level) { return std::isfinite(level) && level >= 0.0f; }
inline bool CDPanIsValid(float pan) { return std::isfinite(pan); }

class CDUtilities {
public:
    // An absolute path as it is; otherwise the file of that relative name in
    // the application bundle when it exists there, else the path unchanged.
    static std::string fullPathFromRelativePath(const std::string& relativePath);
};
