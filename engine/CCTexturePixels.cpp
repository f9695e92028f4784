#include "CCTexturePixels.h"

#include <cstring>

unsigned ccBytesPerPixel(int format)
{
    switch (format) {
    case kCCTexture2DPixelFormat_RGBA8888: return 4;
    case kCCTexture2DPixelFormat_RGB565:
    case kCCTexture2DPixelFormat_RGBA4444:
    case kCCTexture2DPixelFormat_RGB5A1: return 2;
    case kCCTexture2DPixelFormat_A8: return 1;
    default: return 0;
    }
}

bool ccLayoutImagePixels(const uint8_t* rgba, unsigned w, unsigned h, bool hasAlpha, int format, unsigned W,
                         unsigned H, CCImagePixels& out, bool alreadyPremultiplied)
{
    const unsigned bpp = ccBytesPerPixel(format);
    if (bpp == 0 || w > W || h > H) return false;

    out.data.assign(static_cast<std::size_t>(W) * H * bpp, 0);
    // An RGBA layout keeps the image's alpha with premultiplied colour. RGB565
    // has no alpha: a transparent image lands composited over black, which
    // is the same premultiplied colour with the alpha dropped.
    const bool keepsAlpha = hasAlpha && format != kCCTexture2DPixelFormat_RGB565 && format != kCCTexture2DPixelFormat_A8;
    const bool premultiply = hasAlpha && !alreadyPremultiplied && format != kCCTexture2DPixelFormat_A8;
    out.premultiplied = keepsAlpha;

    for (unsigned y = 0; y < h; ++y) {
        const uint8_t* src = rgba + static_cast<std::size_t>(y) * w * 4;
        uint8_t* row = out.data.data() + static_cast<std::size_t>(y) * W * bpp;
        for (unsigned x = 0; x < w; ++x, src += 4) {
            uint8_t r = src[0], g = src[1], b = src[2], a = src[3];
            if (premultiply) {
                r = ccPremultiply(r, a);
                g = ccPremultiply(g, a);
                b = ccPremultiply(b, a);
            }
            if (!keepsAlpha && format != kCCTexture2DPixelFormat_A8) {
                a = 255;
            }
            switch (format) {
            case kCCTexture2DPixelFormat_RGBA8888: {
                uint8_t* p = row + x * 4;
                p[0] = r; p[1] = g; p[2] = b; p[3] = a;
                break;
            }
            case kCCTexture2DPixelFormat_A8:
                row[x] = src[3];
                break;
            default: {
                const uint16_t v = format == kCCTexture2DPixelFormat_RGB565   ? ccPackRGB565(r, g, b)
                                   : format == kCCTexture2DPixelFormat_RGBA4444 ? ccPackRGBA4444(r, g, b, a)
                                                                                  : ccPackRGB5A1(r, g, b, a);
                std::memcpy(row + x * 2, &v, 2);
                break;
            }
            }
        }
    }
    return true;
}
