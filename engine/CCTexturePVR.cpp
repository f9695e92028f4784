/*
 * Turns a PVR file into one GL texture in three steps: the file's extension picks a reader that
 * yields the container bytes, unpackPVRData() turns the header into a format row and a list of
 * level pointers, and createGLTexture() uploads through those pointers. The last two steps talk
 * only through the members, so parsing has to come first. The level pointers borrow from the file
 * buffer, so the upload must finish before that buffer goes. The decompressors are free functions
 * that report a length or -1 and grow their output step by step.
 */
#include "CCTexturePVR.h"
#include "ccUtils.h"

#include "CCConfiguration.h"
#include "CCFileUtils.h"
#include "Log.h"

#include <GLES/glext.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

constexpr std::size_t kHeaderLength = 52;
constexpr uint32_t kPVRTag = 0x21525650;  // "PVR!" read little-endian

// Values of the low byte of the header's flags. 0x14 and 0x15 have no entry here and no row in
// kFormats, so a file using them is refused as an unknown pixel type.
enum : uint32_t {
    kPVRTypeRGBA4444 = 0x10,
    kPVRTypeRGBA5551 = 0x11,
    kPVRTypeRGBA8888 = 0x12,
    kPVRTypeRGB565 = 0x13,
    kPVRTypeI8 = 0x16,
    kPVRTypeAI88 = 0x17,
    kPVRTypePVRTC2 = 0x18,
    kPVRTypePVRTC4 = 0x19,
    kPVRTypeBGRA8888 = 0x1A,
    kPVRTypeA8 = 0x1B,
};

// One row serves both steps: bpp sizes the levels while parsing, the GL enums feed the upload.
// Compressed rows leave format and glType at 0 because glCompressedTexImage2D() takes only the
// internal format.
struct PVRFormat {
    uint32_t type;
    GLenum internalFormat;
    GLenum format;
    GLenum glType;
    uint32_t bpp;
    bool compressed;
};

// Used only as the layout of the incoming pixels; the texture itself stays GL_RGBA. It needs a GL
// extension, which is why unpackPVRData() asks the configuration before it accepts such a file.
constexpr GLenum kGLBGRA = 0x80E1;

// Searched in this order.
const PVRFormat kFormats[] = {
    {kPVRTypeRGBA4444, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 16, false},
    {kPVRTypeRGBA5551, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 16, false},
    {kPVRTypeRGBA8888, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 32, false},
    {kPVRTypeRGB565, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 16, false},
    {kPVRTypeI8, GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 8, false},
    {kPVRTypeAI88, GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 16, false},
    {kPVRTypePVRTC2, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0, 0, 2, true},
    {kPVRTypePVRTC4, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0, 0, 4, true},
    {kPVRTypeBGRA8888, GL_RGBA, kGLBGRA, GL_UNSIGNED_BYTE, 32, false},
    {kPVRTypeA8, GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 8, false},
};
constexpr uint32_t kFormatCount = sizeof(kFormats) / sizeof(kFormats[0]);

// Built byte by byte, so neither the machine's byte order nor the pointer's alignment matters. The
// top byte is widened to unsigned first: a value of 0x80 or more shifted by 24 would not fit an
// int.
uint32_t readLE32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint32_t readBE32(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
uint16_t readBE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// Zero passes this test too (0 & 0xFFFFFFFF is 0), so callers have to refuse an empty size on
// their own.
bool isPowerOfTwo(uint32_t v) { return (v & (v - 1)) == 0; }

using cc::endsWith;

using cc::lowercase;

}  // namespace

bool CCTexturePVR::initWithContentsOfURL(const std::string& url)
{
    static const std::string scheme = "file://";
    if (url.compare(0, scheme.size(), scheme) != 0) return false;
    return initWithContentsOfFile(url.substr(scheme.size()));
}

// A retained name belongs to whoever asked for it and outlives this object. Otherwise the texture
// is deleted here, which needs its GL context to be current.
CCTexturePVR::~CCTexturePVR()
{
    if (name_ != 0 && !retainName_) glDeleteTextures(1, &name_);
}

// Only forgets the name, without deleting it, so the caller must have released the texture first.
// The format index becomes a value no table row has, which makes createGLTexture() refuse until a
// header is parsed.
void CCTexturePVR::reset()
{
    numberOfMipmaps_ = 0;
    name_ = 0;
    width_ = height_ = 0;
    tableFormatIndex_ = 0xFFFFFFFFu;
    hasAlpha_ = false;
    retainName_ = false;
}

bool CCTexturePVR::initWithContentsOfFile(const std::string& path)
{
    std::vector<uint8_t> data;
    const std::string lower = lowercase(path);
    long length;
    if (endsWith(lower, ".ccz")) length = ccReadCCZFile(path, data);
    else if (endsWith(lower, ".gz")) length = ccReadGzipFile(path, data);
    else length = static_cast<long>(ccReadWholeFile(path, data));
    // Leaving before the reset keeps a texture from an earlier init usable when the new file
    // cannot be read. A file that reads but does not parse still costs the old texture.
    if (length < 0) {
        CCLog("CCTexturePVR: cannot read %s", path.c_str());
        return false;
    }

    // Release any texture an earlier init made before starting over.
    if (name_ != 0 && !retainName_) glDeleteTextures(1, &name_);
    reset();

    // The upload runs only after a successful parse. Afterwards numberOfMipmaps() still tells the
    // level count, but the addresses are null, so the levels cannot be uploaded again without
    // another init.
    const bool ok = unpackPVRData(data.data(), static_cast<std::size_t>(length)) && createGLTexture();
    // The level pointers point into the data, which goes now.
    for (CCPVRMipmap& level : mipmaps_) level = CCPVRMipmap{};
    if (!ok) CCLog("CCTexturePVR: %s is not a usable PVR file", path.c_str());
    return ok;
}

// Checks everything it needs from the header before it walks the levels. Each failure inside the
// walk sets the level count back to 0, so a createGLTexture() called regardless finds nothing to
// upload.
bool CCTexturePVR::unpackPVRData(const uint8_t* data, std::size_t length)
{
    numberOfMipmaps_ = 0;
    if (!data || length < kHeaderLength) {
        CCLog("CCTexturePVR: %zu bytes is shorter than the %zu-byte header", length, kHeaderLength);
        return false;
    }
    // Height is stored before width. The last field read ends at byte 48, inside the 52 bytes
    // checked above.
    const uint32_t height = readLE32(data + 4);
    const uint32_t width = readLE32(data + 8);
    const uint32_t flags = readLE32(data + 16);
    const uint32_t dataLength = readLE32(data + 20);
    const uint32_t alphaMask = readLE32(data + 40);
    const uint32_t tag = readLE32(data + 44);

    if (tag != kPVRTag) {
        CCLog("CCTexturePVR: missing the PVR! tag");
        return false;
    }
    if (!isPowerOfTwo(width) || !isPowerOfTwo(height)) {
        CCLog("CCTexturePVR: %ux%u is not a power-of-two size", width, height);
        return false;
    }
    if (width == 0 || height == 0) {
        CCLog("CCTexturePVR: empty size %ux%u", width, height);
        return false;
    }

    // Only the low byte names the pixel type; the higher flag bits are ignored. Flags of 0x8019,
    // for example, select the 0x19 row.
    const uint32_t pixelType = flags & 0xFF;
    uint32_t row = 0;
    while (row < kFormatCount && kFormats[row].type != pixelType) ++row;
    if (row == kFormatCount) {
        CCLog("CCTexturePVR: unknown pixel type 0x%02X", pixelType);
        return false;
    }
    tableFormatIndex_ = row;
    const PVRFormat& format = kFormats[row];

    // The header's data length is a claim; the bytes present are the truth.
    if (dataLength > length - kHeaderLength) {
        CCLog("CCTexturePVR: header claims %u bytes of levels, the file has %zu", dataLength, length - kHeaderLength);
        return false;
    }

    width_ = width;
    height_ = height;
    hasAlpha_ = alphaMask != 0;

    // Each pass cuts one level and halves the size, until the header's data length is used up. A
    // length of 0 cuts none and is refused after the loop.
    uint64_t w = width, h = height;
    uint64_t offset = 0;
    while (offset < dataLength) {
        uint64_t blockSize, blocksAcross, blocksDown;
        switch (format.type) {
        case kPVRTypePVRTC4:
            // A 4bpp block covers 4 x 4 pixels in 16 * 4 / 8 = 8 bytes, so a 256 x 256 level is 64
            // * 64 * 8 = 32768 bytes. The 2bpp block covers 8 x 4 pixels in the same 8 bytes.
            blockSize = 4 * 4;
            blocksAcross = w / 4;
            blocksDown = h / 4;
            break;
        case kPVRTypePVRTC2:
            blockSize = 8 * 4;
            blocksAcross = w / 8;
            blocksDown = h / 4;
            break;
        case kPVRTypeBGRA8888:
            if (!CCConfiguration::sharedConfiguration()->supportsBGRA8888()) {
                CCLog("CCTexturePVR: this GL has no BGRA8888 textures");
                numberOfMipmaps_ = 0;
                return false;
            }
            [[fallthrough]];
        default:
            blockSize = 1;
            blocksAcross = w;
            blocksDown = h;
            break;
        }
        // PVRTC stores at least 2 x 2 blocks. A 4 x 4 level at 4bpp divides to a single block but
        // takes 2 * 2 * 8 = 32 bytes, and a 2-pixel side would even divide to 0.
        blocksAcross = std::max<uint64_t>(blocksAcross, 2);
        blocksDown = std::max<uint64_t>(blocksDown, 2);
        const uint64_t levelSize = blocksAcross * blocksDown * (blockSize * format.bpp / 8);

        if (numberOfMipmaps_ + 1 >= CC_PVRMIPMAP_MAX) {
            CCLog("CCTexturePVR: more than %d levels", CC_PVRMIPMAP_MAX - 1);
            numberOfMipmaps_ = 0;
            return false;
        }
        // A short last level would make GL read past the data.
        if (levelSize > dataLength - offset) {
            CCLog("CCTexturePVR: level %d needs %llu bytes, %llu are left", numberOfMipmaps_,
                  static_cast<unsigned long long>(levelSize), static_cast<unsigned long long>(dataLength - offset));
            numberOfMipmaps_ = 0;
            return false;
        }
        mipmaps_[numberOfMipmaps_].address = data + kHeaderLength + offset;
        mipmaps_[numberOfMipmaps_].len = static_cast<uint32_t>(levelSize);
        ++numberOfMipmaps_;

        offset += levelSize;
        // The floor of 1 keeps the short side of an oblong texture from vanishing: 8 x 2 goes to 4
        // x 1, 2 x 1, 1 x 1.
        w = std::max<uint64_t>(w / 2, 1);
        h = std::max<uint64_t>(h / 2, 1);
    }

    if (numberOfMipmaps_ == 0) {
        CCLog("CCTexturePVR: the file holds no level");
        return false;
    }
    return true;
}

bool CCTexturePVR::createGLTexture()
{
    if (numberOfMipmaps_ == 0 || tableFormatIndex_ >= kFormatCount) return false;
    const PVRFormat& format = kFormats[tableFormatIndex_];
    if (format.compressed && !CCConfiguration::sharedConfiguration()->supportsPVRTC()) {
        CCLog("CCTexturePVR: this GL has no PVRTC textures");
        return false;
    }

    // Clears errors left by earlier GL calls; otherwise the check after the first level would
    // blame this file for them.
    while (glGetError() != GL_NO_ERROR) {
    }
    if (name_ != 0) glDeleteTextures(1, &name_);
    glGenTextures(1, &name_);
    // The new texture is still bound to GL_TEXTURE_2D when this returns.
    glBindTexture(GL_TEXTURE_2D, name_);

    // Levels are stored tightly packed, whatever the row length.
    GLint alignment = 4;
    // The alignment is shared context state, so it is saved here and put back after the loop, also
    // when a level fails. With an alignment of 4, a 1-pixel RGB565 row of 2 bytes would be read as
    // 4.
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    bool ok = true;
    // Halved by the same rule as in unpackPVRData(); the two must stay in step, or a level's
    // dimensions would no longer match its bytes.
    GLsizei w = static_cast<GLsizei>(width_), h = static_cast<GLsizei>(height_);
    for (int i = 0; i < numberOfMipmaps_ && ok; ++i) {
        const CCPVRMipmap& level = mipmaps_[i];
        if (format.compressed)
            glCompressedTexImage2D(GL_TEXTURE_2D, i, format.internalFormat, w, h, 0, static_cast<GLsizei>(level.len),
                                   level.address);
        else
            glTexImage2D(GL_TEXTURE_2D, i, static_cast<GLint>(format.internalFormat), w, h, 0, format.format,
                         format.glType, level.address);
        const GLenum error = glGetError();
        if (error != GL_NO_ERROR) {
            CCLog("CCTexturePVR: OpenGL error 0x%04X loading level %d (%dx%d)", error, i, w, h);
            ok = false;
        }
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    // After a failed level the partly filled texture stays in name_, where the next init or the
    // destructor deletes it unless the name is retained.
    return ok;
}

namespace {

bool isGzip(const uint8_t* bytes, std::size_t length) { return length >= 2 && bytes[0] == 0x1f && bytes[1] == 0x8b; }

// The bytes of a gzip file inflated as gzread() reads them: member after
// member; bytes that are not gzip at all are taken as they stand.
long inflateGzip(const std::vector<uint8_t>& in, const std::string& path, std::vector<uint8_t>& out)
{
    out.clear();
    auto tooLarge = [&path] {
        CCLog("ccReadGzipFile: %s inflates beyond %zu bytes", path.c_str(), kCCPVRMaxFileBytes);
        return -1L;
    };
    // An empty file also goes this way and gives length 0, which the PVR header check then
    // refuses.
    if (!isGzip(in.data(), in.size())) {
        if (in.size() > kCCPVRMaxFileBytes) return tooLarge();
        out = in;
        return static_cast<long>(out.size());
    }
    z_stream stream{};
    // 15 + 16: a 32 KiB window, a gzip header and trailer.
    if (inflateInit2(&stream, 15 + 16) != Z_OK) return -1;
    stream.next_in = const_cast<Bytef*>(in.data());
    stream.avail_in = static_cast<uInt>(in.size());  // within the whole-file reader's cap
    // The buffer grows geometrically, never past the cap (one byte beyond
    // it tells an image that is too large).
    std::vector<uint8_t> buffer(std::min<std::size_t>(512 * 1024, kCCPVRMaxFileBytes + 1));
    std::size_t total = 0;
    int status = Z_OK;
    for (;;) {
        // The buffer doubles from 512 KiB up to 128 MiB and then gains one last byte. Filling that
        // byte too proves the output is over the limit.
        if (total == buffer.size()) {
            if (total > kCCPVRMaxFileBytes) break;
            buffer.resize(std::min(buffer.size() * 2, kCCPVRMaxFileBytes + 1));
        }
        stream.next_out = buffer.data() + total;
        stream.avail_out = static_cast<uInt>(buffer.size() - total);
        status = inflate(&stream, Z_NO_FLUSH);
        total = buffer.size() - stream.avail_out;
        if (status == Z_STREAM_END) {
            // Bytes after a member that do not start another one are ignored. If another does
            // start, its output is appended, and damage in it fails the whole file.
            if (!isGzip(stream.next_in, stream.avail_in)) break;
            inflateReset(&stream);  // another member follows
        } else if (status != Z_OK && !(status == Z_BUF_ERROR && stream.avail_out == 0)) {
            break;  // corrupt, or cut short
        }
    }
    inflateEnd(&stream);
    if (total > kCCPVRMaxFileBytes) return tooLarge();
    if (status != Z_STREAM_END) return -1;
    buffer.resize(total);
    out.swap(buffer);
    return static_cast<long>(total);
}

}  // namespace

long ccReadGzipFile(const std::string& path, std::vector<uint8_t>& out)
{
    // Read whole through the host, which opens only a regular file (a FIFO
    // at the name would hold gzopen() until a writer came), then inflated.
    std::vector<uint8_t> file;
    if (ccReadWholeFile(path, file) < 0) {
        out.clear();
        return -1;
    }
    return inflateGzip(file, path, out);
}

// The 16-byte header holds the signature, compression type at 4, version at 6 and inflated length
// at 12, with the zlib stream right behind it. The output must match that length exactly.
long ccInflateCCZData(const uint8_t* data, std::size_t length, std::vector<uint8_t>& out)
{
    out.clear();
    if (!data || length < 16) {
        CCLog("ccInflateCCZData: %zu bytes is shorter than the header", length);
        return -1;
    }
    if (std::memcmp(data, "CCZ!", 4) != 0) {
        CCLog("ccInflateCCZData: missing the CCZ! signature");
        return -1;
    }
    const uint16_t compression = readBE16(data + 4);
    const uint16_t version = readBE16(data + 6);
    const uint32_t expected = readBE32(data + 12);
    if (compression != 0) {
        CCLog("ccInflateCCZData: unknown compression type %u", compression);
        return -1;
    }
    if (version > 2) {
        CCLog("ccInflateCCZData: unsupported version %u", version);
        return -1;
    }
    if (expected > kCCPVRMaxFileBytes) {
        CCLog("ccInflateCCZData: %u bytes is beyond the %zu-byte limit", expected, kCCPVRMaxFileBytes);
        return -1;
    }

    // Grow toward the header's length as the stream delivers, so a header
    // that lies about its length costs no more than the stream holds.
    z_stream stream{};
    stream.next_in = const_cast<Bytef*>(data + 16);
    stream.avail_in = static_cast<uInt>(std::min<std::size_t>(length - 16, UINT32_MAX));
    if (inflateInit(&stream) != Z_OK) return -1;

    std::size_t produced = 0;
    // Starts at 1 MiB at most and doubles: for a stated 5 MiB the sizes are 1, 2, 4 and 5 MiB. A
    // stated length of 0 goes straight to the probe below.
    out.resize(std::min<std::size_t>(expected, 1u << 20));
    int result = Z_OK;
    for (;;) {
        if (produced == out.size()) {
            if (out.size() == expected) {
                // The buffer is full at the header's length: the stream must
                // end here, with no more data to give.
                uint8_t probe = 0;
                // One spare byte lets inflate() read the stream's trailer and report the end even
                // though the real buffer is full. If that byte gets written, the stream is longer
                // than stated.
                stream.next_out = &probe;
                stream.avail_out = 1;
                result = inflate(&stream, Z_NO_FLUSH);
                if (result == Z_STREAM_END && stream.avail_out == 1) break;
                result = Z_DATA_ERROR;
                break;
            }
            out.resize(std::min<std::size_t>(expected, out.size() * 2));
        }
        stream.next_out = out.data() + produced;
        stream.avail_out = static_cast<uInt>(out.size() - produced);
        result = inflate(&stream, Z_NO_FLUSH);
        produced = out.size() - stream.avail_out;
        if (result == Z_STREAM_END) break;
        if (result != Z_OK) break;  // Z_BUF_ERROR here means the input ran out
    }
    inflateEnd(&stream);

    if (result != Z_STREAM_END) {
        CCLog("ccInflateCCZData: corrupt or truncated zlib stream");
        out.clear();
        return -1;
    }
    // Only a stream that ended early gets here, since the probe has already caught longer ones.
    if (produced != expected) {
        CCLog("ccInflateCCZData: inflated %zu bytes, the header says %u", produced, expected);
        out.clear();
        return -1;
    }
    return static_cast<long>(expected);
}

long ccReadCCZFile(const std::string& path, std::vector<uint8_t>& out)
{
    // The compressed bytes stay in memory beside the inflated ones until this returns, so the peak
    // is the sum of both.
    std::vector<uint8_t> file;
    if (ccReadWholeFile(path, file) < 0) {
        out.clear();
        return -1;
    }
    return ccInflateCCZData(file.data(), file.size(), out);
}
