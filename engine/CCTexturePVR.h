#pragma once

#include "Object.h"

#include <GLES/gl.h>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Room for levels of a PVR file; a file whose chain reaches this many levels
// is refused (at most 15 load, enough for a 16384-pixel texture).
inline constexpr int CC_PVRMIPMAP_MAX = 16;

// Decompressed files are refused beyond this size (a 4096 x 4096 RGBA8888
// chain needs about 86 MB).
inline constexpr std::size_t kCCPVRMaxFileBytes = 128u << 20;

struct CCPVRMipmap {
    const uint8_t* address = nullptr;  // into the file data being loaded
    uint32_t len = 0;
};

// A PowerVR texture container (version 2: 52-byte header, then every level),
// plain, gzip-compressed (".gz") or in the CCZ container (".ccz"), uploaded
// level by level into one GL texture. The file is outside input: every field
// is checked against the bytes present and a bad file is refused with a
// logged reason.
class CCTexturePVR : public Object {
public:
    template <std::derived_from<CCTexturePVR> T>
    static T* pvrTextureWithContentsOfFile(const std::string& path)
    {
        return made<T>([&](T* t) { return t->initWithContentsOfFile(path); });
    }
    // A "file://" URL reads that file; any other URL gives nothing.
    template <std::derived_from<CCTexturePVR> T>
    static T* pvrTextureWithContentsOfURL(const std::string& url)
    {
        return made<T>([&](T* t) { return t->initWithContentsOfURL(url); });
    }

    bool initWithContentsOfFile(const std::string& path);
    bool initWithContentsOfURL(const std::string& url);
    ~CCTexturePVR() override;

    // Parses the header and cuts the levels from `data` (which must outlive
    // the level pointers). False, with the reason logged, for a bad file.
    bool unpackPVRData(const uint8_t* data, std::size_t length);
    // Uploads the parsed levels on the current GL context.
    bool createGLTexture();

    GLuint name() const { return name_; }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    bool hasAlpha() const { return hasAlpha_; }
    bool retainName() const { return retainName_; }
    void setRetainName(bool retain) { retainName_ = retain; }

    int numberOfMipmaps() const { return numberOfMipmaps_; }
    const CCPVRMipmap& mipmap(int level) const { return mipmaps_[level]; }
    uint32_t tableFormatIndex() const { return tableFormatIndex_; }

private:
    void reset();

    CCPVRMipmap mipmaps_[CC_PVRMIPMAP_MAX];
    int numberOfMipmaps_ = 0;
    uint32_t tableFormatIndex_ = 0xFFFFFFFFu;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    GLuint name_ = 0;
    bool hasAlpha_ = false;
    bool retainName_ = false;
};

// Reads a gzip file whole; the length, or -1 (out emptied) when it cannot be
// read, is corrupt or inflates beyond kCCPVRMaxFileBytes.
long ccReadGzipFile(const std::string& path, std::vector<uint8_t>& out);
// Reads a CCZ file ("CCZ!", type 0, version <= 2, big-endian length, zlib
// stream) and inflates it; the uncompressed length, or -1 (out emptied).
long ccReadCCZFile(const std::string& path, std::vector<uint8_t>& out);
// The CCZ container decoded from bytes in memory, checked the same way.
long ccInflateCCZData(const uint8_t* data, std::size_t length, std::vector<uint8_t>& out);
