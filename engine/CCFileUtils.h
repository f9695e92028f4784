#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Files and resource names. Resource names are resolved in the application
// bundle; at a content scale factor of exactly 2 a name with "-hd" before the
// extension is preferred when that file exists.

// Reads a whole file into `out`; returns its length, or -1 (and `out` empty)
// when it cannot be read.
long long ccReadWholeFile(const std::string& path, std::vector<uint8_t>& out);

// The texture cache's key: at content scale 2, the path with every "-hd"
// removed from its last component; otherwise the path unchanged.
std::string ccPathWithoutHDSuffix(const std::string& path);

class CCFileUtils {
public:
    CCFileUtils() = delete;

    // The full path of a resource: found in the bundle (by its relative
    // path), else the path itself; then the "-hd" variant when it applies.
    // An empty path fails the assertion "CCFileUtils: Invalid path".
    static std::string fullPathFromRelativePath(const std::string& relPath);

    // At content scale 2, the "-hd" variant of a full path when that file
    // exists ("a.pvr.ccz" looks for "a-hd.pvr.ccz"); otherwise the path.
    static std::string getDoubleResolutionImage(const std::string& path);

    // A file name read from a data file (a sheet's texture, a font page, a
    // particle texture, a map's tile set): it must be relative and may not
    // step out with "..". It is looked up beside the file that named it
    // (`namingFile`, a full path; may be empty), else taken in the bundle
    // (the "-hd" rule applies to both). Returns the full path (which may not
    // exist: the loader then fails as for any missing file), or an empty
    // string for a refused name.
    static std::string fullPathFromDataFileName(const std::string& name, const std::string& namingFile);

    // Whether a name read from a data file may be used: non-empty, relative,
    // no ".." component, no NUL byte.
    static bool isSafeDataFileName(const std::string& name);
};
