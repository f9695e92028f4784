#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Image files: PNG (libpng) and JPEG (libjpeg-turbo) decoded to and encoded
// from one pixel layout, RGBA with 8 bits per channel, top row first.
//
// Decoding fails cleanly (nullopt and one log line naming the source and the
// reason) for unknown formats, corrupt or truncated files and images larger
// than kMaxImageSide on a side, which are refused before any pixel memory is
// allocated.
namespace host {

constexpr int kMaxImageSide = 16384;

struct Image {
    int width = 0;
    int height = 0;
    // width * height * 4 bytes: R, G, B, A per pixel, rows top first, no padding.
    std::vector<uint8_t> rgba;
    // Whether the source has an alpha channel or a transparent colour; an
    // image without it has every alpha byte 255.
    bool hasAlpha = false;
    // Bits per channel of the source file (1, 2, 4, 8 or 16; 8 for palette
    // images and JPEG). The pixels are always 8-bit.
    int bitsPerComponent = 8;
    // Decoders give straight (unmultiplied) colour. Set this on pixels read
    // back from GL, whose colour is already multiplied by alpha; the encoders
    // then divide it out, as PNG stores straight colour.
    bool premultiplied = false;
    // An image mask: no colour space, only the alpha bytes (coverage) count.
    // Textures made from one are alpha-only, whatever the default format.
    bool mask = false;
};

enum class ImageFormat { Unknown, PNG, JPEG };

// The format by the file's first bytes (its signature), not its name.
ImageFormat imageFormatOf(const uint8_t* bytes, std::size_t size);

std::optional<Image> decodeImage(const uint8_t* bytes, std::size_t size, const std::string& sourceName = "data");
std::optional<Image> decodeImage(const std::vector<uint8_t>& bytes, const std::string& sourceName = "data");
// A file's decoded image. A file read once keeps nothing: a caller that
// uploads the pixels lets them go with the image. A file decoded a second
// time, unchanged (the same size, modification time and inode), keeps its
// pixels (up to kKeptImageBytes in all, the least recently read going
// first), and later reads copy them: a session that comes back to a picture
// (each race loads its sheets anew) does not decode it a third time, and a
// session's first use of a picture costs no memory beyond its texture.
std::optional<Image> decodeImageFile(const std::string& path);
constexpr std::size_t kKeptImageBytes = 32u << 20;
// Reads of decodeImageFile answered from kept pixels, and decodes.
struct KeptImageStats {
    long copies = 0;
    long decodes = 0;
};
KeptImageStats keptImageStats();
// Lets go of every kept image, and of what was read once.
void forgetKeptImages();
std::optional<Image> decodePNG(const uint8_t* bytes, std::size_t size, const std::string& sourceName = "data");
std::optional<Image> decodeJPEG(const uint8_t* bytes, std::size_t size, const std::string& sourceName = "data");

// Encoders refuse (false, logged) an image whose size and pixel count do not
// agree. PNG keeps alpha when the image has it (RGBA) and drops it otherwise
// (RGB). JPEG has no alpha: the colour bytes are written as they are.
// `quality` runs from 0 (smallest) to 1 (best).
bool encodePNG(const Image& image, std::vector<uint8_t>& out);
bool encodeJPEG(const Image& image, float quality, std::vector<uint8_t>& out);
// The same, written atomically (host::writeFileAtomically).
bool writePNGFile(const Image& image, const std::string& path);
bool writeJPEGFile(const Image& image, float quality, const std::string& path);

}  // namespace host
