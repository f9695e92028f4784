/*
 * Resolves a relative file name against the application bundle, answering the input itself when it
 * is absolute, empty, ends in a slash or matches no file there.
 */
#include "CDUtilities.h"

#include "HostFiles.h"

std::string CDUtilities::fullPathFromRelativePath(const std::string& relativePath)
{
    if (!relativePath.empty() && relativePath[0] == '/') return relativePath;
    if (relativePath.empty()) return relativePath;
    // Resource name = last component, looked up in the folder the others name.
    const std::string::size_type slash = relativePath.rfind('/');
    // "sfx/hit.wav" gives directory "sfx" and name "hit.wav"; "hit.wav" alone gives an empty
    // directory and is looked up in the bundle path itself.
    const std::string directory = slash == std::string::npos ? std::string() : relativePath.substr(0, slash);
    const std::string name = slash == std::string::npos ? relativePath : relativePath.substr(slash + 1);
    if (name.empty()) return relativePath;
    std::string folder = host::bundlePath();
    if (!directory.empty()) folder = host::joinPath(folder, directory);
    const std::string candidate = host::joinPath(folder, name);
    if (host::fileExists(candidate) && !host::isDirectory(candidate)) return candidate;
    return relativePath;
}
