/*
 * Decodes a TGA image from a file or stream into a newly allocated record. The header comes first,
 * since its type, depth and size decide whether the image is accepted, how large the pixel buffer
 * is and which pixel reader runs. The image ID and colour map are then skipped, the pixels read
 * with red and blue exchanged, and the rows reversed when the header marks them as top first.
 * Failures travel in loadStatus, and a failed record may still own a pixel buffer, so it too goes
 * to tgaFreeImage.
 */
#include "ImageTGA.h"

#include "CCFileUtils.h"
#include "ZipUtils.h"  // kCCMaxDecodedBytes

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr std::size_t kHeaderSize = 18;

// Low byte first whatever the host's byte order: bytes 0x40 0x01 give 0x0140, which is 320.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Reads exactly `n` bytes; false on a short read.
bool readExactly(FILE* file, void* into, std::size_t n)
{
    return n == 0 || std::fread(into, 1, n, file) == n;
}

// Reads and drops `n` bytes (the image ID and the colour map).
bool skipBytes(FILE* file, std::size_t n)
{
    uint8_t scratch[256];
    // Reads in pieces of at most 256 bytes: 600 bytes go as 256, 256 and 88.
    while (n > 0) {
        const std::size_t chunk = n < sizeof scratch ? n : sizeof scratch;
        if (!readExactly(file, scratch, chunk)) return false;
        n -= chunk;
    }
    return true;
}

std::size_t bytesPerPixel(const sImageTGA* info) { return info->bitsPerPixel / 8u; }

std::size_t pixelCount(const sImageTGA* info)
{
    // A negative dimension would turn into a huge unsigned value here, so tgaLoadStream refuses
    // sizes of 0 or less before it calls this.
    return static_cast<std::size_t>(info->imageWidth) * static_cast<std::size_t>(info->imageHeight);
}

bool supportedDepth(uint8_t bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// The file's blue, green, red (, alpha) become red, green, blue (, alpha).
void swapRedBlue(uint8_t* pixel, std::size_t bpp)
{
    if (bpp >= 3) {
        const uint8_t t = pixel[0];
        pixel[0] = pixel[2];
        pixel[2] = t;
    }
}

}  // namespace

bool tgaReadHeader(FILE* file, sImageTGA* info)
{
    uint8_t h[kHeaderSize];
    if (!readExactly(file, h, sizeof h)) return false;
    info->idLength = h[0];
    info->colorMapType = h[1];
    info->imageType = h[2];
    info->colorMapLength = le16(h + 5);
    info->colorMapEntrySize = h[7];
    // The stored value is unsigned but the field is signed: a width of 40000 becomes -25536, which
    // tgaLoadStream then refuses.
    info->imageWidth = static_cast<int16_t>(le16(h + 12));
    info->imageHeight = static_cast<int16_t>(le16(h + 14));
    info->bitsPerPixel = h[16];
    info->isFlipped = (h[17] & 0x20) ? 1 : 0;
    return true;
}

bool tgaReadRawPixels(FILE* file, sImageTGA* info)
{
    const std::size_t bpp = bytesPerPixel(info);
    const std::size_t total = pixelCount(info) * bpp;
    const std::size_t got = std::fread(info->pixelBuffer, 1, total, file);
    if (got < total) std::memset(info->pixelBuffer + got, 0, total - got);
    // Only pixels that arrived whole are swapped: with 3 bytes per pixel and 10 bytes read, i
    // takes 0, 3 and 6, and the tenth byte stays as read.
    for (std::size_t i = 0; i + bpp <= got; i += bpp) swapRedBlue(info->pixelBuffer + i, bpp);
    return got == total;
}

bool tgaReadRunLengthPixels(FILE* file, sImageTGA* info)
{
    const std::size_t bpp = bytesPerPixel(info);
    const std::size_t total = pixelCount(info);
    uint8_t pixel[4] = {};
    std::size_t remaining = 0;  // pixels left in the open packet
    bool run = false;
    // The loop counts output pixels, not packets, so a packet may run on across rows, and one that
    // claims more pixels than are left is cut off at the end of the buffer.
    for (std::size_t i = 0; i < total; ++i) {
        if (remaining == 0) {
            const int h = std::fgetc(file);
            if (h == EOF) {
                std::memset(info->pixelBuffer + i * bpp, 0, (total - i) * bpp);
                return false;
            }
            run = (h & 0x80) != 0;
            // The low seven bits hold the count less one: 0x83 opens a run of 4 pixels, 0x03 a
            // packet of 4 separate ones.
            remaining = run ? static_cast<std::size_t>(h - 128) + 1 : static_cast<std::size_t>(h) + 1;
            // Both kinds of packet have their first pixel read here. A run then repeats it,
            // already swapped, while the branch below reads each further pixel of the other kind.
            if (!readExactly(file, pixel, bpp)) {
                std::memset(info->pixelBuffer + i * bpp, 0, (total - i) * bpp);
                return false;
            }
            swapRedBlue(pixel, bpp);
        } else if (!run) {
            if (!readExactly(file, pixel, bpp)) {
                std::memset(info->pixelBuffer + i * bpp, 0, (total - i) * bpp);
                return false;
            }
            swapRedBlue(pixel, bpp);
        }
        std::memcpy(info->pixelBuffer + i * bpp, pixel, bpp);
        --remaining;
    }
    return true;
}

bool tgaFlipRows(sImageTGA* info)
{
    const std::size_t rowSize = static_cast<std::size_t>(info->imageWidth) * bytesPerPixel(info);
    const int height = info->imageHeight;
    // malloc(0) may return null, which would look like a failure, so at least one byte is asked
    // for.
    uint8_t* row = static_cast<uint8_t*>(std::malloc(rowSize ? rowSize : 1));
    if (!row) return false;
    // Rows change places in pairs from the outside in: with a height of 5, i takes 0 and 1, and
    // the middle row 2 stays.
    for (int i = 0; i < height / 2; ++i) {
        uint8_t* top = info->pixelBuffer + static_cast<std::size_t>(i) * rowSize;
        uint8_t* bottom = info->pixelBuffer + static_cast<std::size_t>(height - 1 - i) * rowSize;
        std::memcpy(row, top, rowSize);
        std::memcpy(top, bottom, rowSize);
        std::memcpy(bottom, row, rowSize);
    }
    std::free(row);
    info->isFlipped = 0;
    return true;
}

void tgaFreeImage(sImageTGA* info)
{
    if (!info) return;
    std::free(info->pixelBuffer);
    delete info;
}

sImageTGA* tgaLoadStream(FILE* file)
{
    sImageTGA* info = new (std::nothrow) sImageTGA;
    if (!info) return nullptr;

    if (!tgaReadHeader(file, info)) {
        info->loadStatus = TGA_ERROR_READING_FILE;
        return info;
    }

    if (info->imageType == 1) {
        info->loadStatus = TGA_ERROR_INDEXED_COLOR;
        return info;
    }
    if (info->imageType != 2 && info->imageType != 3 && info->imageType != 10) {
        info->loadStatus = TGA_ERROR_COMPRESSED_FILE;
        return info;
    }
    // Only whole-byte depths up to 32 bits and a positive size can be read.
    if (!supportedDepth(info->bitsPerPixel) || info->imageWidth <= 0 || info->imageHeight <= 0) {
        info->loadStatus = TGA_ERROR_COMPRESSED_FILE;
        return info;
    }

    const std::size_t size = pixelCount(info) * bytesPerPixel(info);
    // Tested before allocating, because the size comes from the file: 32767 by 32767 at 32 bits
    // would ask for about 4 GB.
    if (size > kCCMaxDecodedBytes) {
        info->loadStatus = TGA_ERROR_MEMORY;
        return info;
    }
    info->pixelBuffer = static_cast<uint8_t*>(std::calloc(size, 1));
    if (!info->pixelBuffer) {
        info->loadStatus = TGA_ERROR_MEMORY;
        return info;
    }

    // The image ID and any colour map stand between the header and the pixels.
    std::size_t skip = info->idLength;
    // Entry sizes round up to whole bytes: 256 entries of 15 bits take 2 bytes each, so 512 bytes
    // are skipped.
    if (info->colorMapType == 1)
        skip += static_cast<std::size_t>(info->colorMapLength) * ((info->colorMapEntrySize + 7u) / 8u);
    if (!skipBytes(file, skip)) {
        info->loadStatus = TGA_ERROR_READING_FILE;
        return info;
    }

    const bool complete = info->imageType == 10 ? tgaReadRunLengthPixels(file, info) : tgaReadRawPixels(file, info);
    if (!complete || std::ferror(file)) {
        info->loadStatus = TGA_ERROR_READING_FILE;
        return info;
    }

    info->loadStatus = TGA_OK;
    if (info->isFlipped && !tgaFlipRows(info)) info->loadStatus = TGA_ERROR_MEMORY;
    return info;
}

sImageTGA* tgaLoadFile(const char* path)
{
    // Read whole through the host, which opens only a regular file: a FIFO
    // at the name would hold fopen() until a writer came.
    std::vector<uint8_t> bytes;
    // The data pointer of an empty vector may be null, and fmemopen would then allocate a buffer
    // of its own; this byte gives it a real address.
    uint8_t none = 0;
    FILE* file = path && ccReadWholeFile(path, bytes) >= 0
                     ? fmemopen(bytes.empty() ? &none : bytes.data(), bytes.size(), "rb")
                     : nullptr;
    if (!file) {
        sImageTGA* info = new (std::nothrow) sImageTGA;
        if (info) info->loadStatus = TGA_ERROR_FILE_OPEN;
        return info;
    }
    sImageTGA* info = tgaLoadStream(file);
    // The stream reads directly from the vector's memory, so it is closed before the vector goes
    // out of scope.
    std::fclose(file);
    return info;
}
