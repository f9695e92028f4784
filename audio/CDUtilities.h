#pragma once

#include <string>

class CDUtilities {
public:
    // An absolute path as it is; otherwise the file of that relative name in
    // the application bundle when it exists there, else the path unchanged.
    static std::string fullPathFromRelativePath(const std::string& relativePath);
};
