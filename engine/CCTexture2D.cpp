/*
 * Turns raw pixels, decoded images, drawn text and PVR data into GL textures, then filters and
 * draws them. Images and text are padded to power-of-two sides, laid out in a buffer and passed to
 * initWithData, which makes the GL name and records the sizes; the two PVR loaders fill the same
 * fields themselves. Loading, filtering, drawing and destruction all issue GL calls, so the
 * calling thread needs a current context. Two process-wide settings, the default alpha format and
 * the PVR premultiplied flag, are read at load time, so changing them leaves loaded textures as
 * they are.
 */
#include "CCTexture2D.h"

#include "Assert.h"
#include "CCConfiguration.h"
#include "CCTextureCache.h"
#include "CCTexturePVR.h"
#include "ClassName.h"
#include "ContentScaleFactor.h"
#include "EngineException.h"
#include "HostGL.h"
#include "HostImage.h"
#include "HostText.h"
#include "Log.h"
#include "RefPtr.h"
#include "ccUtils.h"

#include <GLES/glext.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Atomic because CCTextureCache also loads images on background threads while another thread may
// set the default.
std::atomic<int> gDefaultAlphaPixelFormat{kCCTexture2DPixelFormat_RGBA8888};
std::atomic<bool> gPVRHaveAlphaPremultiplied{false};

// A power of two has a single bit set, so clearing the lowest one leaves nothing: 64 & 63 is 0,
// but 48 & 47 is 32. Zero would pass that test too, hence the separate check.
bool isPOT(unsigned v) { return v != 0 && (v & (v - 1)) == 0; }

struct GLFormat {
    GLenum format;
    GLenum type;
};

// Returns false and leaves `out` untouched for a format not listed, so the caller can refuse it
// before making any GL call.
bool glFormatFor(int pixelFormat, GLFormat& out)
{
    switch (pixelFormat) {
    case kCCTexture2DPixelFormat_RGBA8888: out = {GL_RGBA, GL_UNSIGNED_BYTE}; return true;
    case kCCTexture2DPixelFormat_RGB565: out = {GL_RGB, GL_UNSIGNED_SHORT_5_6_5}; return true;
    case kCCTexture2DPixelFormat_A8: out = {GL_ALPHA, GL_UNSIGNED_BYTE}; return true;
    case kCCTexture2DPixelFormat_RGBA4444: out = {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4}; return true;
    case kCCTexture2DPixelFormat_RGB5A1: out = {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1}; return true;
    default: return false;
    }
}

}  // namespace

CCTexture2D::CCTexture2D() = default;

CCTexture2D::~CCTexture2D()
{
    // Drops the cache's record of a texture it has let go of. That record does not keep the
    // texture alive, so it must go before the object does.
    CCTextureCache::textureGone(this);
    if (name_) glDeleteTextures(1, &name_);
}

bool CCTexture2D::initWithData(const void* data, int pixelFormat, unsigned pixelsWide, unsigned pixelsHigh,
                               const CGSize& contentSizeInPixels)
{
    GLFormat gl{};
    // Checked before the old name is deleted, so a refused format leaves an already loaded texture
    // intact.
    if (!glFormatFor(pixelFormat, gl)) throw EngineException("InternalInconsistency", "");

    if (name_) glDeleteTextures(1, &name_);
    glGenTextures(1, &name_);
    glBindTexture(GL_TEXTURE_2D, name_);
    // Replaces the GL's default minifying filter, which expects mipmaps and would leave a
    // single-level texture incomplete. The clamp modes satisfy the assertion in setTexParameters
    // although the new sizes are not stored yet.
    setAntiAliasTexParameters();

    // Rows are tightly packed; narrow 8- and 16-bit rows are not 4-aligned.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // An A8 row 2 texels wide is 2 bytes; at an alignment of 4 the GL would skip 2 more bytes
    // after it and skew the picture. An RGBA8888 row is a multiple of 4 at any width. The earlier
    // alignment is put back afterwards, as it is state shared by the whole context.
    const bool packed = (pixelsWide * ccBytesPerPixel(pixelFormat)) % 4 != 0;
    if (packed) glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(gl.format), static_cast<GLsizei>(pixelsWide),
                 static_cast<GLsizei>(pixelsHigh), 0, gl.format, gl.type, data);
    if (packed) glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);

    size_ = contentSizeInPixels;
    width_ = pixelsWide;
    height_ = pixelsHigh;
    format_ = pixelFormat;
    // The fraction of the texture the content covers: 100 pixels in a 128-pixel texture give
    // 0.78125.
    maxS_ = contentSizeInPixels.width / static_cast<float>(pixelsWide);
    maxT_ = contentSizeInPixels.height / static_cast<float>(pixelsHigh);
    hasPremultipliedAlpha_ = false;
    // Set after setAntiAliasTexParameters, which clears it; otherwise no fresh upload would count
    // as unchanged.
    asMade_ = true;
    return true;
}

void CCTexture2D::releaseData(void* data) { std::free(data); }

void* CCTexture2D::keepData(void* data, unsigned) { return data; }

bool CCTexture2D::initWithImage(const host::Image& image)
{
    // No reusable buffer: the caller's image is const, so its pixels have to survive the load.
    return initWithImage(image, nullptr);
}

bool CCTexture2D::initWithImage(host::Image&& image)
{
    // Both arguments refer to the same pixels, so the shared loader must finish reading image.rgba
    // before it lays them out in place.
    return initWithImage(image, &image.rgba);
}

bool CCTexture2D::initWithImage(const host::Image& image, std::vector<uint8_t>* reusable)
{
    // The layout reads four bytes per pixel, so a 100x50 image must hold at least 20000 bytes. The
    // product is taken in size_t so that large sides do not overflow an int.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() < static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
        return false;

    const unsigned imageWidth = static_cast<unsigned>(image.width);
    const unsigned imageHeight = static_cast<unsigned>(image.height);
    const unsigned W = ccNextPowerOfTwo(imageWidth);
    const unsigned H = ccNextPowerOfTwo(imageHeight);
    const GLint maxSize = CCConfiguration::sharedConfiguration()->maxTextureSize();
    // The padded sides are what count: with a maximum of 1024, an image 1100 pixels wide pads to
    // 2048 and is refused.
    if (W == 0 || H == 0 || H > static_cast<unsigned>(maxSize) || W > static_cast<unsigned>(maxSize)) return false;

    int format;
    // The order matters: a mask wins over the default format, and an opaque image with 8 bits per
    // component still takes the default rather than RGB565.
    if (image.mask) format = kCCTexture2DPixelFormat_A8;
    else if (image.hasAlpha || image.bitsPerComponent >= 8) format = defaultAlphaPixelFormat();
    else format = kCCTexture2DPixelFormat_RGB565;

    // setDefaultAlphaPixelFormat stores any number, so a bad default comes to light here, before a
    // layout is attempted.
    if (ccBytesPerPixel(format) == 0)
        throw EngineException("InternalInconsistency", "Invalid pixel format");

    // Padding is transparent; so is a mask. (Read before a layout in place.)
    bool opaque = !image.mask && W == imageWidth && H == imageHeight;
    // An image without alpha needs no scan. Otherwise the alpha byte of each pixel is read
    // (offsets 3, 7, 11 and so on) until one differs from 255.
    if (opaque && image.hasAlpha) {
        const std::size_t count = static_cast<std::size_t>(imageWidth) * imageHeight;
        const uint8_t* rgba = image.rgba.data();
        for (std::size_t i = 0; i < count && opaque; ++i) opaque = rgba[i * 4 + 3] == 255;
    }

    CCImagePixels pixels;
    if (reusable) {
        ccLayoutImagePixelsInPlace(*reusable, imageWidth, imageHeight, image.hasAlpha, format, W, H, pixels,
                                   image.premultiplied);
    } else {
        ccLayoutImagePixels(image.rgba.data(), imageWidth, imageHeight, image.hasAlpha, format, W, H, pixels,
                            image.premultiplied);
    }
    // The content size is the unpadded one, so a 100x50 image in a 128x64 texture gets maxS and
    // maxT of 0.78125 and the padding is not drawn.
    initWithData(pixels.data.data(), format, W, H, CGSizeMake(static_cast<float>(imageWidth), static_cast<float>(imageHeight)));
    // Must follow initWithData, which resets the flag to false.
    hasPremultipliedAlpha_ = pixels.premultiplied;
    hasAlpha_ = !opaque;
    return true;
}

bool CCTexture2D::initWithString(const std::string& text, const CGSize& dimensions, int alignment,
                                 const host::Font* font)
{
    CCAssert(font != nullptr, "Invalid font");
    // The box cut to whole pixels toward zero, padded to powers of two; a
    // box the GL cannot hold is refused before any pixel memory is taken.
    const GLint maxSize = CCConfiguration::sharedConfiguration()->maxTextureSize();
    // Yields 0 for a side that cannot be used. Writing the test as !(v >= 1) also catches NaN, and
    // the upper bound keeps the cast to unsigned in range. A side of 100.7 is cut to 100 and
    // padded to 128; 0.9 gives 0.
    auto side = [&](float v) -> unsigned {
        if (!(v >= 1.0f) || v > static_cast<float>(maxSize)) return 0;
        return ccNextPowerOfTwo(static_cast<unsigned>(v));
    };
    const unsigned W = side(dimensions.width);
    const unsigned H = side(dimensions.height);
    // The padded side is tested again because, if the limit is not itself a power of two, padding
    // can lift a fitting side above it.
    if (W == 0 || H == 0 || W > static_cast<unsigned>(maxSize) || H > static_cast<unsigned>(maxSize)) return false;

    // One byte per texel, all zero, so an empty text yields a fully transparent texture.
    std::vector<uint8_t> coverage(static_cast<std::size_t>(W) * H, 0);
    if (!text.empty())
        font->draw(text, dimensions.width, dimensions.height, alignment, coverage.data(), static_cast<int>(W),
                   static_cast<int>(H));
    // The uncut dimensions are passed on, so a fractional box shows in maxS: 100.5 in 128 gives
    // about 0.785.
    initWithData(coverage.data(), kCCTexture2DPixelFormat_A8, W, H, dimensions);
    return true;
}

bool CCTexture2D::initWithString(const std::string& text, const CGSize& dimensions, int alignment,
                                 const std::string& fontName, float fontSize)
{
    const std::shared_ptr<host::Font> font = host::Font::find(fontName, fontSize);
    // An unknown font returns false here instead of reaching the "Invalid font" assertion. The
    // shared pointer keeps the font alive for the whole call below.
    if (!font) return false;
    return initWithString(text, dimensions, alignment, font.get());
}

bool CCTexture2D::initWithString(const std::string& text, const std::string& fontName, float fontSize)
{
    const std::shared_ptr<host::Font> font = host::Font::find(fontName, fontSize);
    if (!font) return false;
    const host::TextExtent extent = font->measure(text);
    // A text that measures less than one pixel on either side gives false, since the box must cut
    // to at least 1.
    return initWithString(text, CGSizeMake(static_cast<float>(extent.width), static_cast<float>(extent.height)),
                          host::kTextAlignmentCenter, font.get());
}

bool CCTexture2D::initWithPVRFile(const std::string& path)
{
    // Released here rather than through the pool: a reader that failed
    // deletes its GL name, which must happen while this thread's context is
    // current.
    RefPtr<CCTexturePVR> pvr = new CCTexturePVR;
    pvr->release();
    if (!pvr->initWithContentsOfFile(path)) return false;

    // The GL name passes to this object, whose destructor deletes it; the reader is destroyed on
    // return and must leave the name alone.
    pvr->setRetainName(true);
    if (name_) glDeleteTextures(1, &name_);
    name_ = pvr->name();
    // The picture fills its whole texture, so no padding has to be cut off.
    maxS_ = maxT_ = 1;
    width_ = pvr->width();
    height_ = pvr->height();
    size_ = CGSizeMake(static_cast<float>(width_), static_cast<float>(height_));
    hasPremultipliedAlpha_ = gPVRHaveAlphaPremultiplied.load();
    // Zero is none of the formats initWithData accepts (1 to 5); the same mark is used for PVRTC
    // data.
    format_ = 0;
    // Has to come after name_ is assigned, because it binds that name.
    setAntiAliasTexParameters();
    return true;
}

bool CCTexture2D::initWithPVRTCData(const void* data, int level, int bpp, bool hasAlpha, int length,
                                    std::size_t dataLength)
{
    if (!CCConfiguration::sharedConfiguration()->supportsPVRTC()) return false;
    // Every refusal comes before the old GL name is deleted, so a failed call leaves the present
    // texture usable.
    if (!data || length <= 0 || length > 65536 || (bpp != 2 && bpp != 4)) return false;
    const long n = length;
    // A side of 256 at 4 bits per pixel takes 256 * 256 * 4 / 8 = 32768 bytes. A side of 8 at 2
    // bits would come to 16, but PVRTC data takes at least 32 bytes, so that is the floor.
    const long byteSize = std::max(n * n * bpp / 8, 32L);
    // The GL reads byteSize bytes whatever the buffer holds, so a shorter buffer is refused here.
    if (static_cast<std::size_t>(byteSize) > dataLength) {
        CCLog("CCTexture2D: %dx%d PVRTC data needs %ld bytes, %zu given", length, length, byteSize, dataLength);
        return false;
    }

    if (name_) glDeleteTextures(1, &name_);
    glGenTextures(1, &name_);
    glBindTexture(GL_TEXTURE_2D, name_);
    setAntiAliasTexParameters();

    const GLsizei size = static_cast<GLsizei>(byteSize);
    GLenum format;
    if (hasAlpha) format = bpp == 4 ? GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG : GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG;
    else format = bpp == 4 ? GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG : GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG;
    glCompressedTexImage2D(GL_TEXTURE_2D, level, format, length, length, 0, size, data);

    size_ = CGSizeMake(static_cast<float>(length), static_cast<float>(length));
    width_ = height_ = static_cast<unsigned>(length);
    maxS_ = maxT_ = 1;
    hasPremultipliedAlpha_ = gPVRHaveAlphaPremultiplied.load();
    format_ = 0;
    return true;
}

void CCTexture2D::PVRImagesHavePremultipliedAlpha(bool haveAlphaPremultiplied)
{
    gPVRHaveAlphaPremultiplied = haveAlphaPremultiplied;
}

CGSize CCTexture2D::contentSize() const
{
    // With a scale factor of 2, a texture with 200 pixels of content reports 100 points.
    const float scale = ccContentScaleFactor();
    return CGSizeMake(size_.width / scale, size_.height / scale);
}

std::string CCTexture2D::description() const
{
    return stringWithFormat("<%s = %08lX | Name = %i | Dimensions = %ix%i | Coordinates = (%.2f, %.2f)>",
                            classNameOf(this).c_str(), static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)),
                            static_cast<int>(name_), static_cast<int>(width_), static_cast<int>(height_), maxS_, maxT_);
}

void CCTexture2D::drawAtPoint(const CGPoint& point) const
{
    // The first two vertices, at the smaller y, take maxT, and the last two take 0. The first row
    // of the pixel data is therefore drawn at the larger y, which is upright where y grows
    // upwards.
    const GLfloat coordinates[] = {0, maxT_, maxS_, maxT_, 0, 0, maxS_, 0};
    // Gives back the content's width in pixels: 128 * 0.78125 is 100. A change through setMaxS
    // thus alters both the drawn size and the part of the texture shown.
    const GLfloat width = static_cast<GLfloat>(width_) * maxS_;
    const GLfloat height = static_cast<GLfloat>(height_) * maxT_;
    const GLfloat vertices[] = {
        point.x, point.y, 0, width + point.x, point.y, 0, point.x, height + point.y, 0, width + point.x, height + point.y, 0,
    };
    glBindTexture(GL_TEXTURE_2D, name_);
    // The arrays live on the stack and are read by glDrawArrays. No vertex buffer may be bound at
    // this point, or the GL would take these addresses as offsets into it.
    glVertexPointer(3, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, coordinates);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void CCTexture2D::drawInRect(const CGRect& rect) const
{
    const GLfloat coordinates[] = {0, maxT_, maxS_, maxT_, 0, 0, maxS_, 0};
    // Two floats per vertex, in strip order. The content is stretched to the rectangle, whatever
    // its own size.
    const GLfloat vertices[] = {
        rect.origin.x, rect.origin.y,
        rect.origin.x + rect.size.width, rect.origin.y,
        rect.origin.x, rect.origin.y + rect.size.height,
        rect.origin.x + rect.size.width, rect.origin.y + rect.size.height,
    };
    glBindTexture(GL_TEXTURE_2D, name_);
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, coordinates);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void CCTexture2D::setTexParameters(const ccTexParams& params)
{
    // The cache reads this flag through isAsMade and will not take back a texture whose parameters
    // have been changed.
    asMade_ = false;
    CCAssert((isPOT(width_) && isPOT(height_)) || (params.wrapS == GL_CLAMP_TO_EDGE && params.wrapT == GL_CLAMP_TO_EDGE),
             "GL_CLAMP_TO_EDGE should be used in NPOT textures");
    glBindTexture(GL_TEXTURE_2D, name_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(params.minFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(params.magFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(params.wrapS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(params.wrapT));
}

void CCTexture2D::setAliasTexParameters()
{
    // Also resets both wrap modes to clamping, so a repeat mode set earlier is lost. Clamping is
    // what lets this work for sides that are not powers of two.
    setTexParameters(ccTexParams{GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE});
}

void CCTexture2D::setAntiAliasTexParameters()
{
    setTexParameters(ccTexParams{GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE});
}

void CCTexture2D::generateMipmap()
{
    asMade_ = false;
    CCAssert(isPOT(width_) && isPOT(height_), "Mimpap texture only works in POT textures");
    // Only the smaller levels are made; the minifying filter stays as it was. They are not sampled
    // until setTexParameters selects a mipmap filter.
    glBindTexture(GL_TEXTURE_2D, name_);
    // The entry point can be null; the texture then keeps its single level and a message is
    // logged.
    const auto generate = host::glFramebufferFunctions().generateMipmap;
    if (generate) generate(GL_TEXTURE_2D);
    else CCLog("CCTexture2D: this GL cannot generate mipmaps");
}

void CCTexture2D::setDefaultAlphaPixelFormat(int format) { gDefaultAlphaPixelFormat = format; }

int CCTexture2D::defaultAlphaPixelFormat() { return gDefaultAlphaPixelFormat.load(); }
