#pragma once

#include "CCTexturePixels.h"
#include "CGGeometry.h"
#include "Object.h"

#include <GLES/gl.h>
#include <cstddef>
#include <cstdint>
#include <string>

namespace host {
struct Image;
class Font;
}

// Filter and wrap modes of a texture, in the order GL takes them.
struct ccTexParams {
    GLuint minFilter;
    GLuint magFilter;
    GLuint wrapS;
    GLuint wrapT;
};

// One GL ES 1.1 two-dimensional texture and the sizes needed to map it: the
// texture's size in pixels (a power of two when made from an image), the
// content's size, and the fractions (maxS, maxT) of the texture the content
// fills. Owns its GL name; keeps no copy of the pixels.
class CCTexture2D : public Object {
public:
    CCTexture2D();
    ~CCTexture2D() override;

    // The designated initialiser: uploads `data` (the caller's; may be null
    // for an uninitialised texture) of `pixelFormat` (1 to 5). Another format
    // throws EngineException("InternalInconsistency", "").
    bool initWithData(const void* data, int pixelFormat, unsigned pixelsWide, unsigned pixelsHigh,
                      const CGSize& contentSizeInPixels);

    // Pixel buffers from malloc handed to a texture after their upload:
    // releaseData frees one; keepData keeps nothing and returns it as it is.
    void releaseData(void* data);
    void* keepData(void* data, unsigned length);

    // Image loading: the image padded to powers of two, in the class-wide
    // default alpha format (RGB565 for an opaque image of fewer than 8 bits per
    // component; A8 for a mask image, whatever the default); false when its
    // padded size exceeds the GL's maximum.
    bool initWithImage(const host::Image& image);
    // The same, laying the pixels out in the image's own buffer where the
    // format allows (the image's pixels are then spent): a decoded sheet is
    // not held twice on its way to the GL.
    bool initWithImage(host::Image&& image);

    // Text rendering: a white-on-transparent A8 mask of the text, wrapped at
    // words inside a box of `dimensions` pixels, lines placed by `alignment`
    // (0 left, 1 centre, 2 right), in a power-of-two texture. A null font
    // fails the assertion "Invalid font"; dimensions that cut to 0, or a
    // texture larger than the GL allows, give false.
    bool initWithString(const std::string& text, const CGSize& dimensions, int alignment, const host::Font* font);
    // The font looked up by name and size in pixels (false when unknown).
    bool initWithString(const std::string& text, const CGSize& dimensions, int alignment,
                        const std::string& fontName, float fontSize);
    // The box is the text's measured size, the text centred in it.
    bool initWithString(const std::string& text, const std::string& fontName, float fontSize);

    // PVR support.
    bool initWithPVRFile(const std::string& path);
    // `dataLength` is the number of bytes at `data`: a side length that needs
    // more is refused.
    bool initWithPVRTCData(const void* data, int level, int bpp, bool hasAlpha, int length, std::size_t dataLength);
    static void PVRImagesHavePremultipliedAlpha(bool haveAlphaPremultiplied);

    // Content size in points (pixels divided by the content scale factor).
    CGSize contentSize() const;
    CGSize contentSizeInPixels() const { return size_; }
    int pixelFormat() const { return format_; }
    unsigned pixelsWide() const { return width_; }
    unsigned pixelsHigh() const { return height_; }
    GLuint name() const { return name_; }
    float maxS() const { return maxS_; }
    void setMaxS(float maxS)
    {
        maxS_ = maxS;
        asMade_ = false;
    }
    float maxT() const { return maxT_; }
    void setMaxT(float maxT)
    {
        maxT_ = maxT;
        asMade_ = false;
    }
    bool hasPremultipliedAlpha() const { return hasPremultipliedAlpha_; }
    // False when every texel is opaque: a picture with no transparent pixel
    // that fills its texture (no padding). What is drawn with it alone, at
    // full opacity, looks the same without blending. True for every texture
    // not loaded from such a picture.
    bool hasAlpha() const { return hasAlpha_; }

    std::string description() const;

    // Immediate drawing (the caller's client arrays and colour apply).
    void drawAtPoint(const CGPoint& point) const;
    void drawInRect(const CGRect& rect) const;

    // GL filtering.
    void setTexParameters(const ccTexParams& params);
    void setAliasTexParameters();
    void setAntiAliasTexParameters();
    void generateMipmap();
    // Whether the texture is still as its initialiser left it: no filtering,
    // mipmaps or fractions set since (what a second load of its file would
    // give).
    bool isAsMade() const { return asMade_; }

    // The format for images with alpha or 8 or more bits per component;
    // checked only when an image is next loaded.
    static void setDefaultAlphaPixelFormat(int format);
    static int defaultAlphaPixelFormat();

private:
    // `reusable`: the image's own pixels, to be laid out in place (or null).
    bool initWithImage(const host::Image& image, std::vector<uint8_t>* reusable);

    GLuint name_ = 0;
    CGSize size_;
    unsigned width_ = 0;
    unsigned height_ = 0;
    int format_ = 0;
    float maxS_ = 0;
    float maxT_ = 0;
    bool hasPremultipliedAlpha_ = false;
    bool hasAlpha_ = true;
    bool asMade_ = true;
};

namespace cc {
// The GL name of a texture, 0 for none.
inline GLuint textureGLName(const CCTexture2D* texture) { return texture ? texture->name() : 0; }
}  // namespace cc
