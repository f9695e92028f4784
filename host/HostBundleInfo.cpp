/*
 * Reads the bundle's Info.plist and picks out the version, giving an empty string when there is no
 * dictionary.
 */
#include "HostBundleInfo.h"

#include "HostFiles.h"
#include "Plist.h"

namespace host {

PlistDictionary* bundleInfoDictionary() { return readPlistDictionaryFile(joinPath(bundlePath(), "Info.plist")); }

std::string bundleVersion()
{
    PlistDictionary* info = bundleInfoDictionary();
    return info ? info->stringForKey("CFBundleVersion") : std::string();
}

}  // namespace host
