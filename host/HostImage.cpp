/*
 * Turns PNG and JPEG bytes into RGBA8 images and back, through libpng and libjpeg, and remembers
 * the pixels of files that are read repeatedly. A decoder works in two phases, each in a helper
 * with its own setjmp: the header gives the size, the caller checks it and allocates, then the
 * rows are read into the image's own buffer. Encoders check the image first and build the result
 * in a local vector, which replaces the caller's only on success. decodeImageFile() sits on top
 * and shares one mutex-guarded table between threads; the mutex is not held while a file is read
 * and decoded.
 */
#include "HostImage.h"

#include "HostFiles.h"
#include "Log.h"

#include <png.h>
#include <stdio.h>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <sys/stat.h>

// libpng and libjpeg report errors by longjmp. Every function below that
// calls setjmp holds only plain C values in its frame, and everything with a
// destructor (pixel buffers, row tables, the output) lives in the caller,
// allocated before the jump can happen: a jump never skips a C++ destructor.

namespace {

constexpr uint8_t kPNGSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Both sides must lie in 1 to kMaxImageSide. The bound also limits the buffer: 16384 x 16384 x 4
// is 1073741824 bytes, which fits even a 32-bit std::size_t.
bool sizeIsSane(long width, long height)
{
    return width > 0 && height > 0 && width <= host::kMaxImageSide && height <= host::kMaxImageSide;
}

// Both encoders call this before they form row pointers. Those step through the buffer by width *
// 4 bytes, so a buffer shorter than the size claims would be read past its end.
bool checkImage(const host::Image& image, const char* what)
{
    if (!sizeIsSane(image.width, image.height)) {
        CCLog("Image: cannot encode %s: bad size %dx%d", what, image.width, image.height);
        return false;
    }
    // The sides are known to be positive here; a negative one would turn into a huge value in
    // these casts.
    const std::size_t expected = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4;
    if (image.rgba.size() != expected) {
        CCLog("Image: cannot encode %s: %zu pixel bytes for %dx%d", what, image.rgba.size(), image.width,
              image.height);
        return false;
    }
    return true;
}

// Straight colour from colour multiplied by alpha (rounded; alpha 0 is black).
std::vector<uint8_t> unpremultiplied(const std::vector<uint8_t>& rgba)
{
    std::vector<uint8_t> out(rgba);
    for (std::size_t i = 0; i + 3 < out.size(); i += 4) {
        const unsigned a = out[i + 3];
        for (int c = 0; c < 3; ++c) {
            const unsigned v = out[i + c];
            // Adding a / 2 rounds to nearest: v = 64 at a = 128 gives (16320 + 64) / 128 = 128. A
            // colour greater than its alpha would pass 255 (v = 120 at a = 100 gives 306), hence
            // the clamp. Alpha 0 is taken first because it would divide by zero.
            out[i + c] = a == 0 ? 0 : static_cast<uint8_t>(std::min(255u, (v * 255u + a / 2) / a));
        }
    }
    return out;
}

// ---------------------------------------------------------------- PNG

struct PNGState {
    // The first three fields serve reading. The bytes are borrowed from the caller, and position
    // never passes size.
    const uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;
    // Used for writing only; the vector belongs to encodePNG().
    std::vector<uint8_t>* output = nullptr;
    char message[256] = {};
};

// Must not return, as libpng cannot go on after an error. The text is copied into the state first,
// so that the caller can log it once the jump has landed.
void pngError(png_structp png, png_const_charp message)
{
    auto* state = static_cast<PNGState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message ? message : "error");
    png_longjmp(png, 1);
}

// With no handler given, libpng would print its warnings to stderr.
void pngWarning(png_structp, png_const_charp) {}

void pngRead(png_structp png, png_bytep out, png_size_t count)
{
    auto* state = static_cast<PNGState*>(png_get_io_ptr(png));
    // Compared by subtraction, because position + count could overflow. With 10 bytes of which 8
    // are consumed, a request for 4 fails and one for 2 passes. png_error() ends in pngError() and
    // does not come back.
    if (count > state->size - state->position) png_error(png, "truncated data");
    std::memcpy(out, state->data + state->position, count);
    state->position += count;
}

void pngWrite(png_structp png, png_bytep bytes, png_size_t count)
{
    auto* state = static_cast<PNGState*>(png_get_io_ptr(png));
    state->output->insert(state->output->end(), bytes, bytes + count);
}

// A vector has nothing to flush, but the callback is still needed: given null, libpng falls back
// on its stdio flush and would treat the PNGState as a FILE.
void pngFlush(png_structp) {}

struct PNGHeader {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    bool hasAlpha = false;
    // Bytes in a row after the conversions, not as stored in the file.
    std::size_t rowBytes = 0;
};

// Reads the header and sets the conversions that turn every kind of PNG
// (palette, grey, 1 to 16 bits, interlaced, transparent colour) into RGBA8.
bool pngReadHeader(png_structp png, png_infop info, PNGHeader* header)
{
    // Errors raised below land here. The target is valid only until this function returns, so each
    // later phase sets its own.
    if (setjmp(png_jmpbuf(png))) return false;
    // Makes png_read_info() raise an error for a larger picture, so an oversized file normally
    // fails here with libpng's own message.
    png_set_user_limits(png, host::kMaxImageSide, host::kMaxImageSide);
    png_read_info(png, info);
    int interlace = 0;
    png_get_IHDR(png, info, &header->width, &header->height, &header->bitDepth, &header->colorType, &interlace,
                 nullptr, nullptr);
    // Palette, grey and RGB files can carry transparency in a tRNS chunk although their colour
    // type has no alpha bit.
    const bool transparentColour = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    header->hasAlpha = (header->colorType & PNG_COLOR_MASK_ALPHA) != 0 || transparentColour;

    if (header->colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (header->colorType == PNG_COLOR_TYPE_GRAY && header->bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (transparentColour) png_set_tRNS_to_alpha(png);
    if (header->bitDepth == 16) png_set_scale_16(png);
    if (header->colorType == PNG_COLOR_TYPE_GRAY || header->colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    // Opaque files get a fourth byte of 255, so every kind ends up with four bytes per pixel.
    if (!header->hasAlpha) png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    // Has to precede png_read_update_info(), so that png_read_image() merges the passes of an
    // interlaced file into whole rows.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Valid only after png_read_update_info(). A palette picture 100 pixels wide now reports 400
    // bytes, not 100.
    header->rowBytes = png_get_rowbytes(png, info);
    return true;
}

bool pngReadRows(png_structp png, png_bytepp rows)
{
    // On failure some rows may already be filled; decodePNG() drops the whole image then.
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    // A file that stops before its end chunk is truncated, even when the
    // pixels happened to arrive whole.
    png_read_end(png, nullptr);
    return true;
}

bool pngWriteRows(png_structp png, png_infop info, const host::Image* image, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png))) return false;
    // hasAlpha alone picks the file's layout: RGBA with it, RGB without.
    png_set_IHDR(png, info, static_cast<png_uint_32>(image->width), static_cast<png_uint_32>(image->height), 8,
                 image->hasAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Comes before png_set_filler(), which when writing depends on the colour type recorded by
    // this call.
    png_write_info(png, info);
    // Without alpha the fourth byte of each pixel is dropped on the way out.
    if (!image->hasAlpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

// ---------------------------------------------------------------- JPEG

struct JPEGError {
    // Has to stay the first member: libjpeg hands back only a pointer to the manager, and
    // jpegErrorExit() casts it to the whole structure.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default handler, which would end the process. The message is formatted before
// the jump, while the error's parameters are still in place.
[[noreturn]] void jpegErrorExit(j_common_ptr cinfo)
{
    auto* error = reinterpret_cast<JPEGError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, error->message);
    std::longjmp(error->jump, 1);
}

// Warnings are quiet, except running out of data: the library would fill the
// rest of the picture with grey and call it success; a truncated file fails.
void jpegEmitMessage(j_common_ptr cinfo, int level)
{
    // Warnings arrive with level -1, trace messages with 0 or more.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) jpegErrorExit(cinfo);
}

void jpegQuiet(j_common_ptr) {}

void setUpJPEGError(JPEGError& error)
{
    // Fills in every handler, so the replacements have to follow it.
    jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegErrorExit;
    error.manager.emit_message = jpegEmitMessage;
    error.manager.output_message = jpegQuiet;
    error.message[0] = '\0';
}

struct JPEGHeader {
    JDIMENSION width = 0;
    JDIMENSION height = 0;
    bool supported = false;
};

// First phase of decoding. cinfo->err must already be set, since creating the decompressor can
// itself report an error.
bool jpegReadHeader(jpeg_decompress_struct* cinfo, JPEGError* error, const uint8_t* bytes, unsigned long size,
                    JPEGHeader* header)
{
    if (setjmp(error->jump)) return false;
    jpeg_create_decompress(cinfo);
    // Keeps a pointer and copies nothing, so the bytes must stay alive until jpegReadRows() is
    // done.
    jpeg_mem_src(cinfo, bytes, size);
    jpeg_read_header(cinfo, TRUE);
    header->width = cinfo->image_width;
    header->height = cinfo->image_height;
    // Other colour spaces, such as CMYK and YCCK, have no conversion to RGBA in the library;
    // decodeJPEG() reports them by this flag.
    header->supported = cinfo->jpeg_color_space == JCS_GRAYSCALE || cinfo->jpeg_color_space == JCS_YCbCr ||
                        cinfo->jpeg_color_space == JCS_RGB;
    // Set after jpeg_read_header(), which puts its own default here, and before decompression
    // starts, which fixes the output layout.
    cinfo->out_color_space = JCS_EXT_RGBA;  // alpha bytes come out as 255
    return true;
}

bool jpegReadRows(jpeg_decompress_struct* cinfo, JPEGError* error, uint8_t* pixels, JDIMENSION width,
                  JDIMENSION height)
{
    if (setjmp(error->jump)) return false;
    jpeg_start_decompress(cinfo);
    // The caller allocated width * height * 4 bytes from the header, so any other output layout
    // would write outside that buffer.
    if (cinfo->output_width != width || cinfo->output_height != height || cinfo->output_components != 4) {
        std::snprintf(error->message, sizeof error->message, "unexpected output layout");
        return false;
    }
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    // The library advances output_scanline as rows are delivered, so it serves as both loop
    // counter and row index.
    while (cinfo->output_scanline < height) {
        JSAMPROW row = pixels + stride * cinfo->output_scanline;
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1) {
            std::snprintf(error->message, sizeof error->message, "truncated data");
            return false;
        }
    }
    // Reads on to the end marker, so a file cut off after its last row still meets the end-of-data
    // warning and fails.
    jpeg_finish_decompress(cinfo);
    return true;
}

// A destination that appends to a vector, so nothing leaks or dangles when
// the encoder stops half way.
struct JPEGVectorDestination {
    // First member, so that the callbacks can cast cinfo->dest back to this structure.
    jpeg_destination_mgr manager;
    std::vector<uint8_t>* output;
    JOCTET buffer[16384];
};

void jpegInitDestination(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<JPEGVectorDestination*>(cinfo->dest);
    dest->manager.next_output_byte = dest->buffer;
    dest->manager.free_in_buffer = sizeof dest->buffer;
}

boolean jpegEmptyBuffer(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<JPEGVectorDestination*>(cinfo->dest);
    // The whole buffer is taken without looking at free_in_buffer: libjpeg calls this when the
    // buffer counts as full, and the counter need not be up to date.
    dest->output->insert(dest->output->end(), dest->buffer, dest->buffer + sizeof dest->buffer);
    dest->manager.next_output_byte = dest->buffer;
    dest->manager.free_in_buffer = sizeof dest->buffer;
    return TRUE;
}

// Runs from jpeg_finish_compress() and adds the last, partly filled buffer: with 16000 of 16384
// bytes free, 384 are appended.
void jpegTermDestination(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<JPEGVectorDestination*>(cinfo->dest);
    const std::size_t used = sizeof dest->buffer - dest->manager.free_in_buffer;
    dest->output->insert(dest->output->end(), dest->buffer, dest->buffer + used);
}

// Sets *created once the compressor exists. The flag lives in the caller's frame, so it keeps its
// value across a jump.
bool jpegWriteRows(jpeg_compress_struct* cinfo, JPEGError* error, JPEGVectorDestination* dest,
                   const host::Image* image, int quality, bool* created)
{
    if (setjmp(error->jump)) return false;
    jpeg_create_compress(cinfo);
    *created = true;
    dest->manager.init_destination = jpegInitDestination;
    dest->manager.empty_output_buffer = jpegEmptyBuffer;
    dest->manager.term_destination = jpegTermDestination;
    // Follows jpeg_create_compress(), which clears the structure apart from its error manager.
    cinfo->dest = &dest->manager;
    cinfo->image_width = static_cast<JDIMENSION>(image->width);
    cinfo->image_height = static_cast<JDIMENSION>(image->height);
    cinfo->input_components = 4;
    cinfo->in_color_space = JCS_EXT_RGBA;  // the alpha byte is ignored
    // Chooses the file's colour space from in_color_space, which must therefore be set already. It
    // also resets the quality, so jpeg_set_quality() comes after it.
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    jpeg_start_compress(cinfo, TRUE);
    const std::size_t stride = static_cast<std::size_t>(image->width) * 4;
    while (cinfo->next_scanline < cinfo->image_height) {
        // The cast only satisfies the C interface; the encoder reads the row and leaves it
        // unchanged.
        JSAMPROW row = const_cast<JSAMPLE*>(image->rgba.data() + stride * cinfo->next_scanline);
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

}  // namespace

namespace host {

ImageFormat imageFormatOf(const uint8_t* bytes, std::size_t size)
{
    if (!bytes) return ImageFormat::Unknown;
    if (size >= sizeof kPNGSignature && std::memcmp(bytes, kPNGSignature, sizeof kPNGSignature) == 0)
        return ImageFormat::PNG;
    // The start-of-image marker followed by the first byte of the next marker. The size test comes
    // first, so short input is not read past its end.
    if (size >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff) return ImageFormat::JPEG;
    return ImageFormat::Unknown;
}

std::optional<Image> decodePNG(const uint8_t* bytes, std::size_t size, const std::string& sourceName)
{
    if (imageFormatOf(bytes, size) != ImageFormat::PNG) {
        CCLog("Image: cannot decode %s: not a PNG file", sourceName.c_str());
        return std::nullopt;
    }
    PNGState state;
    state.data = bytes;
    state.size = size;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Holds the addresses of both pointers, so it also cleans up when only the first structure
    // could be made. It is declared after state and therefore runs while state still exists.
    struct Guard {
        png_structp* png;
        png_infop* info;
        ~Guard() { png_destroy_read_struct(png, info, nullptr); }
    } guard{&png, &info};
    if (!png || !info) {
        CCLog("Image: cannot decode %s: out of memory", sourceName.c_str());
        return std::nullopt;
    }
    png_set_read_fn(png, &state, pngRead);

    PNGHeader header;
    if (!pngReadHeader(png, info, &header)) {
        CCLog("Image: cannot decode %s: %s", sourceName.c_str(), state.message);
        return std::nullopt;
    }
    if (!sizeIsSane(header.width, header.height)) {
        CCLog("Image: cannot decode %s: bad size %ux%u", sourceName.c_str(), header.width, header.height);
        return std::nullopt;
    }
    // Row pointers and buffer size both assume four bytes per pixel, so a conversion that gave
    // anything else stops here.
    if (header.rowBytes != static_cast<std::size_t>(header.width) * 4) {
        CCLog("Image: cannot decode %s: unexpected row layout", sourceName.c_str());
        return std::nullopt;
    }

    Image image;
    image.width = static_cast<int>(header.width);
    image.height = static_cast<int>(header.height);
    image.hasAlpha = header.hasAlpha;
    // The stored depth of a palette file is that of its indices; the colours themselves have 8
    // bits.
    image.bitsPerComponent = header.colorType == PNG_COLOR_TYPE_PALETTE ? 8 : header.bitDepth;
    image.rgba.assign(header.rowBytes * header.height, 0);
    std::vector<png_bytep> rows(header.height);
    // The rows point into image.rgba, which must not be resized until reading is over.
    for (png_uint_32 y = 0; y < header.height; ++y) rows[y] = image.rgba.data() + header.rowBytes * y;
    if (!pngReadRows(png, rows.data())) {
        CCLog("Image: cannot decode %s: %s", sourceName.c_str(), state.message);
        return std::nullopt;
    }
    return image;
}

std::optional<Image> decodeJPEG(const uint8_t* bytes, std::size_t size, const std::string& sourceName)
{
    if (imageFormatOf(bytes, size) != ImageFormat::JPEG) {
        CCLog("Image: cannot decode %s: not a JPEG file", sourceName.c_str());
        return std::nullopt;
    }
    JPEGError error;
    setUpJPEGError(error);
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = &error.manager;
    // Safe on a structure that was never created: it is all zeros then.
    struct Guard {
        jpeg_decompress_struct* cinfo;
        ~Guard() { jpeg_destroy_decompress(cinfo); }
    } guard{&cinfo};

    JPEGHeader header;
    if (!jpegReadHeader(&cinfo, &error, bytes, static_cast<unsigned long>(size), &header)) {
        CCLog("Image: cannot decode %s: %s", sourceName.c_str(), error.message);
        return std::nullopt;
    }
    if (!header.supported) {
        CCLog("Image: cannot decode %s: unsupported JPEG colour space", sourceName.c_str());
        return std::nullopt;
    }
    if (!sizeIsSane(header.width, header.height)) {
        CCLog("Image: cannot decode %s: bad size %ux%u", sourceName.c_str(), header.width, header.height);
        return std::nullopt;
    }
    Image image;
    image.width = static_cast<int>(header.width);
    image.height = static_cast<int>(header.height);
    image.hasAlpha = false;
    image.bitsPerComponent = 8;
    image.rgba.assign(static_cast<std::size_t>(header.width) * header.height * 4, 0);
    if (!jpegReadRows(&cinfo, &error, image.rgba.data(), header.width, header.height)) {
        CCLog("Image: cannot decode %s: %s", sourceName.c_str(), error.message);
        return std::nullopt;
    }
    return image;
}

// Only picks the decoder. Each decoder tests the signature again because it can also be called
// directly.
std::optional<Image> decodeImage(const uint8_t* bytes, std::size_t size, const std::string& sourceName)
{
    switch (imageFormatOf(bytes, size)) {
    case ImageFormat::PNG: return decodePNG(bytes, size, sourceName);
    case ImageFormat::JPEG: return decodeJPEG(bytes, size, sourceName);
    case ImageFormat::Unknown: break;
    }
    CCLog("Image: cannot decode %s: not a PNG or JPEG file", sourceName.c_str());
    return std::nullopt;
}

std::optional<Image> decodeImage(const std::vector<uint8_t>& bytes, const std::string& sourceName)
{
    return decodeImage(bytes.data(), bytes.size(), sourceName);
}

namespace {

// What identifies a file's content: its size, modification time and inode.
struct FileIdentity {
    off_t size = 0;
    timespec modified{};
    ino_t inode = 0;
    bool operator==(const FileIdentity& o) const
    {
        return size == o.size && inode == o.inode && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec;
    }
};

// False for a missing path and for anything but a regular file. decodeImageFile() still tries to
// read such a path but does not remember it.
bool identify(const std::string& path, FileIdentity& out)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    out = {st.st_size, st.st_mtim, st.st_ino};
    return true;
}

struct KeptImage {
    FileIdentity file;
    std::optional<Image> image;  // none: decoded once so far
    // Value of KeptImages::reads at the latest use; the smallest one is evicted first.
    uint64_t lastRead = 0;
};
struct KeptImages {
    // Guards every other member.
    std::mutex lock;
    std::unordered_map<std::string, KeptImage> byPath;
    // Sum of rgba.size() over the entries that hold pixels; each change to an entry's image has to
    // adjust it.
    std::size_t bytes = 0;
    uint64_t reads = 0;
    KeptImageStats stats;
};
KeptImages& keptImages()
{
    // Created once even when threads race to it. It is not destroyed at exit, so late calls still
    // find it.
    static KeptImages* kept = new KeptImages;  // lives as long as the process
    return *kept;
}

}  // namespace

// For an unchanged file of modest size the first call decodes and leaves an entry without pixels,
// the second decodes and stores them, the third copies them. Threads that miss together may each
// decode the same file; the later one replaces the entry.
std::optional<Image> decodeImageFile(const std::string& path)
{
    FileIdentity file;
    const bool known = identify(path, file);
    KeptImages& kept = keptImages();
    bool seenOnce = false;
    if (known) {
        std::lock_guard<std::mutex> guard(kept.lock);
        auto it = kept.byPath.find(path);
        if (it != kept.byPath.end() && it->second.file == file) {
            if (it->second.image) {
                it->second.lastRead = ++kept.reads;
                ++kept.stats.copies;
                // The copy is made before the guard unlocks, so no other thread can evict the
                // pixels meanwhile.
                return it->second.image;
            }
            seenOnce = true;
        }
    }
    std::vector<uint8_t> bytes;
    if (!readFile(path, bytes)) {
        CCLog("Image: cannot read %s: no such file or not readable", path.c_str());
        return std::nullopt;
    }
    std::optional<Image> image = decodeImage(bytes, path);
    std::lock_guard<std::mutex> guard(kept.lock);
    // Counts failed decodes too, but not files that could not be read.
    ++kept.stats.decodes;
    // Only what is still the file stat() saw is remembered.
    FileIdentity after;
    // An entry left from before stays as it is. Its identity is compared on the next read, so it
    // cannot answer for a changed file.
    if (!image || !known || !identify(path, after) || !(after == file)) return image;
    auto old = kept.byPath.find(path);
    if (old != kept.byPath.end()) {
        if (old->second.image) kept.bytes -= old->second.image->rgba.size();
        kept.byPath.erase(old);
    }
    const std::size_t size = image->rgba.size();
    // The limit is 8388608 bytes for one image: 2048 x 1024 is just kept, 2048 x 2048 is decoded
    // on every read. This stops one large picture from pushing out most of the others.
    if (!seenOnce || size > kKeptImageBytes / 4) {
        kept.byPath.emplace(path, KeptImage{file, std::nullopt, ++kept.reads});
        return image;
    }
    // With 30 MB kept and 4 MB to add, images go until at most 28 MB remain.
    while (kept.bytes + size > kKeptImageBytes) {
        auto oldest = kept.byPath.end();
        for (auto it = kept.byPath.begin(); it != kept.byPath.end(); ++it)
            if (it->second.image && (oldest == kept.byPath.end() || it->second.lastRead < oldest->second.lastRead))
                oldest = it;
        if (oldest == kept.byPath.end()) break;
        kept.bytes -= oldest->second.image->rgba.size();
        // Only the pixels go. The entry stays, so the next read of that unchanged file counts as a
        // second one and may store them again.
        oldest->second.image.reset();
    }
    kept.byPath.emplace(path, KeptImage{file, image, ++kept.reads});
    kept.bytes += size;
    return image;
}

KeptImageStats keptImageStats()
{
    KeptImages& kept = keptImages();
    std::lock_guard<std::mutex> guard(kept.lock);
    return kept.stats;
}

// The counters and the read clock run on; every file starts again as never read.
void forgetKeptImages()
{
    KeptImages& kept = keptImages();
    std::lock_guard<std::mutex> guard(kept.lock);
    kept.byPath.clear();
    kept.bytes = 0;
}

bool encodePNG(const Image& image, std::vector<uint8_t>& out)
{
    if (!checkImage(image, "PNG")) return false;
    // Straight colour for the file; only the copy is changed.
    std::vector<uint8_t> straight;
    const uint8_t* pixels = image.rgba.data();
    // Without hasAlpha the alpha byte is not written, so the colours are taken as they are.
    if (image.premultiplied && image.hasAlpha) {
        straight = unpremultiplied(image.rgba);
        pixels = straight.data();
    }
    const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
    // libpng copies each row before converting it, so the caller's pixels stay untouched.
    for (int y = 0; y < image.height; ++y) rows[y] = const_cast<png_bytep>(pixels + stride * y);

    std::vector<uint8_t> encoded;
    PNGState state;
    state.output = &encoded;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    struct Guard {
        png_structp* png;
        png_infop* info;
        ~Guard() { png_destroy_write_struct(png, info); }
    } guard{&png, &info};
    if (!png || !info) {
        CCLog("Image: cannot encode PNG: out of memory");
        return false;
    }
    png_set_write_fn(png, &state, pngWrite, pngFlush);
    if (!pngWriteRows(png, info, &image, rows.data())) {
        CCLog("Image: cannot encode PNG: %s", state.message);
        return false;
    }
    out = std::move(encoded);
    return true;
}

bool encodeJPEG(const Image& image, float quality, std::vector<uint8_t>& out)
{
    if (!checkImage(image, "JPEG")) return false;
    // Written as a negation because every comparison with NaN is false.
    if (!(quality >= 0.0f)) quality = 0.0f;  // also NaN
    if (quality > 1.0f) quality = 1.0f;
    // Scales to libjpeg's range: 0.666 becomes 67. The library itself raises 0 to 1.
    const int libQuality = static_cast<int>(std::lround(quality * 100.0f));

    std::vector<uint8_t> encoded;
    JPEGError error;
    setUpJPEGError(error);
    jpeg_compress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = &error.manager;
    auto dest = std::make_unique<JPEGVectorDestination>();
    dest->output = &encoded;
    bool created = false;
    const bool ok = jpegWriteRows(&cinfo, &error, dest.get(), &image, libQuality, &created);
    // Needed after success and failure alike, but only for a compressor that was really created.
    if (created) jpeg_destroy_compress(&cinfo);
    if (!ok) {
        CCLog("Image: cannot encode JPEG: %s", error.message);
        return false;
    }
    out = std::move(encoded);
    return true;
}

// Encodes fully in memory first, so a failed encode leaves an existing file at path alone.
bool writePNGFile(const Image& image, const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!encodePNG(image, bytes)) return false;
    if (!writeFileAtomically(path, bytes)) {
        CCLog("Image: cannot write %s", path.c_str());
        return false;
    }
    return true;
}

bool writeJPEGFile(const Image& image, float quality, const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!encodeJPEG(image, quality, bytes)) return false;
    if (!writeFileAtomically(path, bytes)) {
        CCLog("Image: cannot write %s", path.c_str());
        return false;
    }
    return true;
}

}  // namespace host
