/*
 * Turns file names into full paths and reads whole files. fullPathFromRelativePath looks a name up
 * in the bundle, while names found inside data files go through fullPathFromDataFileName, which
 * first rejects absolute names and those with a ".." component. Both end in
 * getDoubleResolutionImage, which at content scale 2 prefers an "-hd" sibling when it exists;
 * ccPathWithoutHDSuffix undoes that naming. The small helpers above them work on the text of a
 * path alone.
 */
#include "CCFileUtils.h"

#include "Assert.h"
#include "ContentScaleFactor.h"
#include "HostFiles.h"
#include "Log.h"

namespace {

// Splits at the last "/": ("dir", "name"); the folder is empty when there is none.
void splitLast(const std::string& path, std::string& folder, std::string& last)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder.clear();
        last = path;
    } else {
        folder = path.substr(0, slash);
        last = path.substr(slash + 1);
        // Without this "/a.png" would come out with an empty folder, which joinFolder takes as
        // none, and lose its slash.
        if (folder.empty()) folder.assign(1, '/');  // a file at the root
    }
}

std::string joinFolder(const std::string& folder, const std::string& last)
{
    if (folder.empty()) return last;
    return host::joinPath(folder, last);
}

// The extension of the last component ("png"), empty when there is none.
std::string extensionOf(const std::string& path)
{
    std::string folder, last;
    splitLast(path, folder, last);
    const auto dot = last.rfind('.');
    // A leading dot starts a hidden name, not an extension, so ".fonts" has none.
    if (dot == std::string::npos || dot == 0) return {};
    return last.substr(dot + 1);
}

std::string withoutExtension(const std::string& path)
{
    const std::string ext = extensionOf(path);
    if (ext.empty()) return path;
    return path.substr(0, path.size() - ext.size() - 1);
}

std::string lastComponent(const std::string& path)
{
    std::string folder, last;
    splitLast(path, folder, last);
    return last;
}

}  // namespace

long long ccReadWholeFile(const std::string& path, std::vector<uint8_t>& out)
{
    if (!host::readFile(path, out)) {
        // Drops what a failed read may have left; -1 sets failure apart from 0, an empty file.
        out.clear();
        return -1;
    }
    return static_cast<long long>(out.size());
}

std::string ccPathWithoutHDSuffix(const std::string& path)
{
    if (ccContentScaleFactor() != 2.0f) return path;
    std::string folder, last;
    splitLast(path, folder, last);
    if (last.find("-hd") == std::string::npos) return path;
    std::string stripped;
    // Removes each "-hd" in the last component only: "art-hd/hero-hd.png" becomes
    // "art-hd/hero.png".
    for (std::size_t i = 0; i < last.size();) {
        if (last.compare(i, 3, "-hd") == 0) {
            i += 3;
        } else {
            stripped += last[i++];
        }
    }
    return joinFolder(folder, stripped);
}

std::string CCFileUtils::getDoubleResolutionImage(const std::string& path)
{
    if (ccContentScaleFactor() != 2.0f) return path;

    std::string base = withoutExtension(path);
    // A name already marked is left alone, so a second pass does not look for "hero-hd-hd.png".
    if (lastComponent(base).find("-hd") != std::string::npos) return path;

    std::string ext = extensionOf(path);
    if (ext == "ccz" || ext == "gz") {
        // Compressed files keep their inner extension: a.pvr.ccz -> a-hd.pvr.ccz.
        const std::string inner = extensionOf(base);
        base = withoutExtension(base);
        ext = stringWithFormat("%s.%s", inner.c_str(), ext.c_str());
    }

    std::string candidate = base + "-hd";
    if (!ext.empty()) candidate += "." + ext;
    return host::fileExists(candidate) ? candidate : path;
}

std::string CCFileUtils::fullPathFromRelativePath(const std::string& relPath)
{
    if (relPath.empty()) {
        CCLog("WTF");
        CCAssert(false, "CCFileUtils: Invalid path");
    }

    std::string fullPath = relPath;
    // Absolute paths skip the bundle; a relative one not found there is kept as given.
    if (relPath.front() != '/') {
        const std::string inBundle = host::joinPath(host::bundlePath(), relPath);
        if (host::fileExists(inBundle) && !host::isDirectory(inBundle)) fullPath = inBundle;
    }
    return getDoubleResolutionImage(fullPath);
}

bool CCFileUtils::isSafeDataFileName(const std::string& name)
{
    // A NUL is refused because C file calls would stop at it and open a shorter name than the one
    // checked.
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string::npos) return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        // Only a whole component counts: "a/../b.png" is refused, "a..b.png" passes.
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

std::string CCFileUtils::fullPathFromDataFileName(const std::string& name, const std::string& namingFile)
{
    if (!isSafeDataFileName(name)) {
        CCLog("Refusing the file name \"%s\" read from %s: it must be relative and stay inside its folder",
              name.c_str(), namingFile.empty() ? "a data file" : namingFile.c_str());
        // An empty result tells the caller the name was refused.
        return {};
    }
    if (!namingFile.empty()) {
        std::string folder, last;
        splitLast(namingFile, folder, last);
        // "a.png" named by "fonts/a.fnt" is tried as "fonts/a.png"; the "-hd" choice comes first
        // so that the existence test covers the path returned.
        const std::string beside = getDoubleResolutionImage(joinFolder(folder, name));
        if (host::fileExists(beside)) return beside;
    }
    // Never the bare name: that would resolve against the working folder.
    return getDoubleResolutionImage(host::joinPath(host::bundlePath(), name));
}
