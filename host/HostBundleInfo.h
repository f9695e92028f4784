#pragma once

#include <string>

class PlistDictionary;

// The bundle's "Info.plist": facts about the application itself, written
// into the bundle when the game is built (its version comes from the
// project's version).
namespace host {

// The bundle's Info.plist (autoreleased), read anew on each call; nullptr,
// with a log line, when it is missing or unreadable.
PlistDictionary* bundleInfoDictionary();
// Its "CFBundleVersion"; empty when the file or the key is missing.
std::string bundleVersion();

}  // namespace host
