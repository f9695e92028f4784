/*
 * Decides whether the bundle holds what the game needs first, and gives the answer as text. The
 * folder is settled before its contents: the property lists come next, then the pictures, then the
 * fixed menu files. The pictures have to follow the configuration, since their names are read from
 * it. The first failure ends the check, so a message names one problem even when several files are
 * missing.
 */
#include "LaunchBundleCheck.h"

#include "EncryptedFileManager.h"
#include "HostBundleInfo.h"
#include "HostFiles.h"
#include "Plist.h"
#include "ReleasePool.h"

#include <unistd.h>

#include <vector>

namespace {

// The configuration file that marks a folder as the game's bundle, and its
// encrypted form, read first where the bundle has it.
constexpr const char* kLaunchConfiguration = "configuration.plist";
constexpr const char* kLaunchEncryptedConfiguration = "configuration.plist.aaa";

// What the menus draw with from the first screen on.
constexpr const char* kLaunchMenuFiles[] = {"buttons.plist", "buttons.png", "chalkboard.fnt", "chalkboard.png",
                                      "fonts/fonts.txt"};

bool launchFileReadable(const std::string& path)
{
    // Opening is the whole test; the contents are not read here.
    const int fd = host::openRegularFile(path);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::string folderList(const std::vector<std::string>& folders)
{
    std::string list;
    // The separator is chosen before the append, so "a" and "b" give "a, b" with no leading comma.
    for (const std::string& folder : folders) list += (list.empty() ? "" : ", ") + folder;
    return list;
}

}  // namespace

std::string launchBundleProblem()
{
    ScopedReleasePool pool;
    const std::string bundle = host::bundlePath();
    // Either form of the configuration is enough to accept the folder; whether it parses is
    // settled below.
    if (!host::isDirectory(bundle) || (!launchFileReadable(host::joinPath(bundle, kLaunchConfiguration)) &&
                                       !launchFileReadable(host::joinPath(bundle, kLaunchEncryptedConfiguration))))
        return std::string("no bundle (a folder with ") + kLaunchConfiguration + ") in " + folderList(host::bundleFoldersLookedIn()) +
               "; give --bundle DIR";

    auto lacks = [&](const std::string& name) { return "the bundle " + bundle + " has no readable " + name; };
    PlistDictionary* configuration = EncryptedFileManager::readEncryptedDictionaryFileName(kLaunchEncryptedConfiguration, 1);
    if (!configuration) configuration = EncryptedFileManager::loadPlistFromResourceBundle(kLaunchConfiguration);
    if (!configuration) return lacks(kLaunchConfiguration);
    if (!EncryptedFileManager::loadPlistFromResourceBundle("options.plist")) return lacks("options.plist");
    if (!host::bundleInfoDictionary()) return lacks("Info.plist");

    // The intro's picture, for either kind of device, as the configuration
    // names it.
    PlistDictionary* general = configuration->dictionaryForKey("General");
    for (const char* key : {"iPhoneBackgroundImage", "iPadBackgroundImage"}) {
        // A missing "General" section gives an empty name, so it is reported as a missing picture
        // instead of dereferencing null.
        const std::string name = general ? general->stringForKey(key) : std::string();
        if (name.empty()) return lacks(std::string("picture for the first scene (General/") + key + ")");
        if (!launchFileReadable(host::joinPath(bundle, name))) return lacks(name);
    }
    for (const char* name : kLaunchMenuFiles)
        if (!launchFileReadable(host::joinPath(bundle, name))) return lacks(name);
    return {};
}
