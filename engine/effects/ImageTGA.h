#pragma once

#include <cstdint>
#include <cstdio>

// Reading of TGA images, used by the tile-map atlas as its map (one pixel
// per cell). Plain functions over one record; the loader allocates the record
// and tgaFreeImage frees it.

enum {
    TGA_OK = 0,
    TGA_ERROR_FILE_OPEN = 1,       // the file does not open
    TGA_ERROR_READING_FILE = 2,    // the file ends early or the stream reports an error
    TGA_ERROR_INDEXED_COLOR = 3,   // colour-mapped image (type 1)
    TGA_ERROR_MEMORY = 4,          // no memory for the pixels (or beyond the decoding cap)
    TGA_ERROR_COMPRESSED_FILE = 5, // any other unsupported type, depth or size
};

struct sImageTGA {
    int loadStatus = TGA_OK;
    uint8_t imageType = 0;
    uint8_t bitsPerPixel = 0;
    int16_t imageWidth = 0;
    int16_t imageHeight = 0;
    // imageWidth * imageHeight * (bitsPerPixel / 8) bytes, bottom row first;
    // 24 and 32 bits in red, green, blue (, alpha) order. From malloc.
    uint8_t* pixelBuffer = nullptr;
    // 1 while the rows are still top row first.
    int isFlipped = 0;

    // Bytes of image ID and colour map that follow the 18-byte header and
    // come before the pixels (kept so that they can be skipped).
    uint8_t idLength = 0;
    uint8_t colorMapType = 0;
    uint16_t colorMapLength = 0;
    uint8_t colorMapEntrySize = 0;
};

// A new record (nullptr only when the record cannot be allocated); every
// other failure is a record whose loadStatus is not TGA_OK.
sImageTGA* tgaLoadFile(const char* path);
// The same from an open stream positioned at the header (the caller closes it).
sImageTGA* tgaLoadStream(FILE* file);

// Reads the 18 header bytes into the record; false on a short read.
bool tgaReadHeader(FILE* file, sImageTGA* info);
// Reads the uncompressed pixels into pixelBuffer (which must be allocated);
// false, with the missing bytes zero, on a short read.
bool tgaReadRawPixels(FILE* file, sImageTGA* info);
// Decodes run-length packets into pixelBuffer; false, with the missing
// pixels zero, when the file ends before every pixel is decoded.
bool tgaReadRunLengthPixels(FILE* file, sImageTGA* info);
// Reverses the order of the rows; isFlipped becomes 0. False (nothing
// changed) when the temporary row cannot be allocated.
bool tgaFlipRows(sImageTGA* info);
// Frees the pixels and the record; nothing for nullptr.
void tgaFreeImage(sImageTGA* info);
