#pragma once

#include <cstdint>
#include <vector>

// The pixel work behind CCTexture2D::initWithImage: laying a decoded image
// into a power-of-two buffer, premultiplying, and cutting to 16 bits.

// Pixel formats of textures (the value is what every texture operation takes
// and stores).
inline constexpr int kCCTexture2DPixelFormat_RGBA8888 = 1;
inline constexpr int kCCTexture2DPixelFormat_RGB565 = 2;
inline constexpr int kCCTexture2DPixelFormat_A8 = 3;
inline constexpr int kCCTexture2DPixelFormat_RGBA4444 = 4;
inline constexpr int kCCTexture2DPixelFormat_RGB5A1 = 5;

// Channels cut to their top bits, no rounding or dithering.
inline uint16_t ccPackRGB565(uint8_t r, uint8_t g, uint8_t b)
{
    return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}
inline uint16_t ccPackRGBA4444(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return static_cast<uint16_t>((r >> 4) << 12 | (g >> 4) << 8 | (b >> 4) << 4 | (a >> 4));
}
inline uint16_t ccPackRGB5A1(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return static_cast<uint16_t>((r >> 3) << 11 | (g >> 3) << 6 | (b >> 3) << 1 | (a >> 7));
}

// Colour multiplied by alpha, rounded to nearest.
inline uint8_t ccPremultiply(uint8_t c, uint8_t a) { return static_cast<uint8_t>((c * a + 127) / 255); }

struct CCImagePixels {
    std::vector<uint8_t> data;  // W x H pixels of the format, top row first
    bool premultiplied = false; // colour already multiplied by alpha
};

// Lays a straight-alpha RGBA8 image (w x h, top row first) into the top-left
// corner of a W x H buffer of the given format, the rest transparent black.
// With alpha the RGBA formats are premultiplied; without it every image pixel
// is opaque (alpha 255) whatever the source's alpha bytes say. A8 keeps the
// alpha (the coverage of a mask). Pixels that are `alreadyPremultiplied`
// (read back from GL) are not multiplied again. W >= w and H >= h; false for
// another format.
bool ccLayoutImagePixels(const uint8_t* rgba, unsigned w, unsigned h, bool hasAlpha, int format, unsigned W,
                         unsigned H, CCImagePixels& out, bool alreadyPremultiplied = false);
// The same layout, made in the image's own buffer where it can be (RGBA8888
// filling the whole W x H buffer: a large sheet is then not held twice);
// `rgba` (w x h x 4 bytes) is then moved into `out` and left empty.
// Otherwise it is laid out as above and `rgba` is left as it is.
bool ccLayoutImagePixelsInPlace(std::vector<uint8_t>& rgba, unsigned w, unsigned h, bool hasAlpha, int format,
                                unsigned W, unsigned H, CCImagePixels& out, bool alreadyPremultiplied = false);

// Bytes per pixel of a texture format, 0 for a value outside 1 to 5.
unsigned ccBytesPerPixel(int format);
