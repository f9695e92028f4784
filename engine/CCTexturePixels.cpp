/*
 * Converts a decoded RGBA8 image into the bytes of one texture format, padded on the right and
 * below to the buffer size. ccLayoutImagePixels writes into a fresh buffer and handles every
 * format. ccLayoutImagePixelsInPlace rewrites the image's own bytes when size and format already
 * match, and hands other cases to the first function. The two must keep agreeing pixel for pixel,
 * so a change to the alpha rules in one belongs in the other too.
 */
#include "CCTexturePixels.h"

#include <cstring>
#include <utility>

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
    // Refused before `out` is touched, so a caller that gets false still has its old contents.
    if (bpp == 0 || w > W || h > H) return false;

    // The zero fill is relied on below: padding and skipped clear pixels are never written. The
    // cast makes the multiplication run in size_t rather than unsigned.
    out.data.assign(static_cast<std::size_t>(W) * H * bpp, 0);
    // An RGBA layout keeps the image's alpha with premultiplied colour. RGB565
    // has no alpha: a transparent image lands composited over black, which
    // is the same premultiplied colour with the alpha dropped.
    const bool keepsAlpha = hasAlpha && format != kCCTexture2DPixelFormat_RGB565 && format != kCCTexture2DPixelFormat_A8;
    // A8 stores no colour, so multiplying for it would be wasted work.
    const bool premultiply = hasAlpha && !alreadyPremultiplied && format != kCCTexture2DPixelFormat_A8;
    // Describes the result, not the work done: RGB565 reports false even when its colours were
    // multiplied above black.
    out.premultiplied = keepsAlpha;

    if (format == kCCTexture2DPixelFormat_RGBA8888) {
        // The common layout, row by row: opaque and clear pixels need no
        // arithmetic (an opaque colour premultiplies to itself, a clear one
        // to black).
        for (unsigned y = 0; y < h; ++y) {
            const uint8_t* src = rgba + static_cast<std::size_t>(y) * w * 4;
            uint8_t* p = out.data.data() + static_cast<std::size_t>(y) * W * 4;
            // Image alpha with colour already multiplied: the bytes are final. Rows are copied one
            // at a time because the source advances by w pixels and the buffer by W.
            if (!premultiply && keepsAlpha) {
                std::memcpy(p, src, static_cast<std::size_t>(w) * 4);
                continue;
            }
            for (unsigned x = 0; x < w; ++x, src += 4, p += 4) {
                const uint8_t a = src[3];
                // Within this format, getting here without premultiplying means the image has no
                // alpha, so its alpha byte is ignored and 255 is stored.
                if (!premultiply) {
                    p[0] = src[0]; p[1] = src[1]; p[2] = src[2]; p[3] = 255;
                } else if (a == 255) {
                    p[0] = src[0]; p[1] = src[1]; p[2] = src[2]; p[3] = 255;
                } else if (a != 0) {
                    // For example, colour 200 at alpha 128 gives (25600 + 127) / 255 = 100.
                    p[0] = ccPremultiply(src[0], a);
                    p[1] = ccPremultiply(src[1], a);
                    p[2] = ccPremultiply(src[2], a);
                    p[3] = a;
                }  // a clear pixel stays the buffer's black
            }
        }
        return true;
    }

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
            // Must follow the multiplication, which needs the source alpha. With 255 here, RGB5A1
            // gets its alpha bit set and RGBA4444 gets alpha 15.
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
                // Read straight from the source, so hasAlpha has no influence on an A8 result.
                row[x] = src[3];
                break;
            default: {
                // Only the three 16-bit formats arrive here, since an unknown one was refused at
                // the top. For RGB565, (255, 128, 0) becomes 31 << 11 | 32 << 5 | 0 = 0xFC00.
                const uint16_t v = format == kCCTexture2DPixelFormat_RGB565   ? ccPackRGB565(r, g, b)
                                   : format == kCCTexture2DPixelFormat_RGBA4444 ? ccPackRGBA4444(r, g, b, a)
                                                                                  : ccPackRGB5A1(r, g, b, a);
                // Stores the value in the machine's own byte order without treating the byte
                // buffer as uint16_t.
                std::memcpy(row + x * 2, &v, 2);
                break;
            }
            }
        }
    }
    return true;
}

bool ccLayoutImagePixelsInPlace(std::vector<uint8_t>& rgba, unsigned w, unsigned h, bool hasAlpha, int format,
                                unsigned W, unsigned H, CCImagePixels& out, bool alreadyPremultiplied)
{
    // The buffer can be handed over whole only if it has exactly the bytes of the result, hence
    // the size test beside the dimensions.
    if (format != kCCTexture2DPixelFormat_RGBA8888 || w != W || h != H ||
        rgba.size() != static_cast<std::size_t>(w) * h * 4)
        return ccLayoutImagePixels(rgba.data(), w, h, hasAlpha, format, W, H, out, alreadyPremultiplied);
    // Each pixel becomes what ccLayoutImagePixels makes of it, where it is.
    const bool premultiply = hasAlpha && !alreadyPremultiplied;
    uint8_t* p = rgba.data();
    const std::size_t count = static_cast<std::size_t>(w) * h;
    // The case with no branch, alpha that is already premultiplied, needs no change to the bytes.
    if (!hasAlpha) {
        for (std::size_t i = 0; i < count; ++i, p += 4) p[3] = 255;
    } else if (premultiply) {
        for (std::size_t i = 0; i < count; ++i, p += 4) {
            const uint8_t a = p[3];
            if (a == 255) continue;
            if (a == 0) {
                // Colour hidden under zero alpha is cleared, matching the black that the copying
                // version leaves.
                p[0] = p[1] = p[2] = 0;
                continue;
            }
            p[0] = ccPremultiply(p[0], a);
            p[1] = ccPremultiply(p[1], a);
            p[2] = ccPremultiply(p[2], a);
        }
    }
    out.data = std::move(rgba);
    // A moved-from vector is valid but its contents are unspecified; clearing it guarantees the
    // empty `rgba` that callers are promised.
    rgba.clear();
    out.premultiplied = hasAlpha;
    return true;
}
