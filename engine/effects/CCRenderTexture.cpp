/*
 * Redirects drawing into a texture through a frame buffer of its own, and reads the pixels back
 * for saving. Initialisation makes the pixel buffer, texture, frame buffer and display sprite in
 * that order, then rebinds the frame buffer it found. begin() saves the clear colour, matrix and
 * bound frame buffer and switches to the texture; end() puts them back. clear() and the read-back
 * run such a pair themselves, so neither may be called while one is open. saveBuffer() chains the
 * name check, read-back, encoding and file write.
 */
#include "CCRenderTexture.h"

#include "Assert.h"
#include "CCConfiguration.h"
#include "CCDirector.h"
#include "ContentScaleFactor.h"
#include "EngineException.h"
#include "HostFiles.h"
#include "HostGL.h"
#include "HostImage.h"
#include "Log.h"
#include "ccUtils.h"

#include <GLES/glext.h>

#include <cstdlib>
#include <cstring>

namespace {

// A save name is one file in the documents folder, never a path.
bool isSafeSaveName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return false;
    // Refuses two dots anywhere, so "a..png" is turned down as well.
    if (name.find("..") != std::string::npos) return false;
    // A std::string may hold a zero byte, at which a C path would end early.
    if (name.find('\0') != std::string::npos) return false;
    return true;
}

} // namespace

CCRenderTexture::~CCRenderTexture()
{
    const host::GLFramebufferFunctions& gl = host::glFramebufferFunctions();
    // The function is tested because the GL may not offer frame buffers; fbo_ stays 0 until one is
    // made.
    if (fbo_ && gl.deleteFramebuffers) gl.deleteFramebuffers(1, &fbo_);
}

bool CCRenderTexture::initWithWidth(int width, int height)
{
    return initWithWidth(width, height, kCCTexture2DPixelFormat_RGBA8888);
}

bool CCRenderTexture::initWithWidth(int width, int height, int pixelFormat)
{
    if (!CCNode::init()) return false;
    CCAssert(pixelFormat != kCCTexture2DPixelFormat_A8, "only RGB and RGBA formats are valid for a render texture");

    const host::GLFramebufferFunctions& gl = host::glFramebufferFunctions();
    if (gl.bindFramebuffer) glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &oldFBO_);

    const float scale = ccContentScaleFactor();
    const int w = static_cast<int>(static_cast<float>(width) * scale);
    const int h = static_cast<int>(static_cast<float>(height) * scale);
    // The pixel buffer is checked before it is made: an empty size, or one
    // beyond what the GL's textures hold, is refused.
    const GLint maxSide = CCConfiguration::sharedConfiguration()->maxTextureSize();
    // 100 x 60 points at scale 2 are 200 x 120 pixels, held in a 256 x 128 texture of 131072
    // bytes. A negative or zero size gives 0 and is refused below.
    const uint32_t w2 = w > 0 ? ccNextPowerOfTwo(static_cast<uint32_t>(w)) : 0;
    const uint32_t h2 = h > 0 ? ccNextPowerOfTwo(static_cast<uint32_t>(h)) : 0;
    if (w2 == 0 || h2 == 0 || (maxSide > 0 && (w2 > static_cast<uint32_t>(maxSide) || h2 > static_cast<uint32_t>(maxSide)))) {
        CCLog("CCRenderTexture: a %d x %d pixel texture cannot be made", w, h);
        return false;
    }
    // Widening before the product matters where size_t has 64 bits: 32768 x 32768 x 4 would wrap
    // to 0 in 32.
    const std::size_t bytes = static_cast<std::size_t>(w2) * h2 * 4;
    void* data = std::calloc(bytes, 1);
    if (!data) {
        CCLog("CCRenderTexture: not enough memory for a %d x %d pixel texture", w, h);
        return false;
    }
    pixelFormat_ = static_cast<uint32_t>(pixelFormat);
    RefPtr<CCTexture2D> texture = autoreleased(new CCTexture2D);
    const bool made = texture->initWithData(data, pixelFormat, w2, h2,
                                            CGSizeMake(static_cast<float>(w), static_cast<float>(h)));
    std::free(data);
    if (!made) return false;
    texture_ = texture;

    // Stays 0 when a frame buffer function is absent, which then fails like an incomplete frame
    // buffer and throws.
    GLenum status = 0;
    if (gl.genFramebuffers && gl.bindFramebuffer && gl.framebufferTexture2D && gl.checkFramebufferStatus) {
        gl.genFramebuffers(1, &fbo_);
        gl.bindFramebuffer(GL_FRAMEBUFFER_OES, fbo_);
        gl.framebufferTexture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, texture_->name(), 0);
        status = gl.checkFramebufferStatus(GL_FRAMEBUFFER_OES);
    }
    if (status != GL_FRAMEBUFFER_COMPLETE_OES) {
        // Rebound before the throw, or later drawing would go to the unusable frame buffer.
        if (gl.bindFramebuffer) gl.bindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(oldFBO_));
        throw EngineException("Render Texture", "Could not attach texture to framebuffer");
    }
    texture_->setAliasTexParameters();

    sprite_ = CCSprite::spriteWithTexture<CCSprite>(texture_);
    if (!sprite_) {
        gl.bindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(oldFBO_));
        return false;
    }
    // GL renders with the bottom row first in the texture, while an image's texture starts with
    // the top row, so the sprite is turned over to show upright.
    sprite_->setScaleY(-1);
    addChild(sprite_);
    sprite_->setBlendFunc(ccBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA});

    gl.bindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(oldFBO_));
    return true;
}

void CCRenderTexture::saveGLstate() { glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor_); }

void CCRenderTexture::restoreGLstate() { glClearColor(clearColor_[0], clearColor_[1], clearColor_[2], clearColor_[3]); }

void CCRenderTexture::begin()
{
    CCAssert(!rendering_, "CCRenderTexture: begin called again before end");
    CCAssert(texture_ != nullptr, "CCRenderTexture: not initialised");
    rendering_ = true;
    saveGLstate();

    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);

    // The texture covers part of the display: scale the drawing so that the
    // display's pixels land 1:1 in it.
    const CGSize texSize = texture_->contentSizeInPixels();
    const CGSize size = CCDirector::sharedDirector()->displaySizeInPixels();
    // For a 480 x 320 display and 240 x 160 content both ratios are 2. The projection bounds
    // become -0.5 to 0.5, which doubles the drawing, and the smaller viewport halves it again.
    const float widthRatio = size.width / texSize.width;
    const float heightRatio = size.height / texSize.height;
    glPushMatrix();
    glOrthof(-1.0f / widthRatio, 1.0f / widthRatio, -1.0f / heightRatio, 1.0f / heightRatio, -1, 1);
    host::setSurfaceViewport(0, 0, static_cast<GLsizei>(texSize.width), static_cast<GLsizei>(texSize.height));

    // Read again here, because another frame buffer may be bound now than during initialisation.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &oldFBO_);
    host::glFramebufferFunctions().bindFramebuffer(GL_FRAMEBUFFER_OES, fbo_);

    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
}

void CCRenderTexture::beginWithClear(float r, float g, float b, float a)
{
    // begin() comes first: it saves the old clear colour before the next line replaces it, and
    // binds the frame buffer that glClear() is to fill.
    begin();
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void CCRenderTexture::end()
{
    CCAssert(rendering_, "CCRenderTexture: end called without begin");
    rendering_ = false;
    host::glFramebufferFunctions().bindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(oldFBO_));
    // Matches the push in begin(), so drawing in between must leave the matrix mode and stack
    // depth as it found them.
    glPopMatrix();
    const CGSize size = CCDirector::sharedDirector()->displaySizeInPixels();
    host::setSurfaceViewport(0, 0, static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height));
    restoreGLstate();
}

void CCRenderTexture::clear(float r, float g, float b, float a)
{
    beginWithClear(r, g, b, a);
    end();
}

std::optional<std::vector<uint8_t>> CCRenderTexture::getUIImageAsDataFromBuffer(int format)
{
    CCAssert(pixelFormat_ == static_cast<uint32_t>(kCCTexture2DPixelFormat_RGBA8888),
             "only RGBA8888 can be saved as image");
    if (!texture_) return std::nullopt;
    const CGSize size = texture_->contentSizeInPixels();
    const int w = static_cast<int>(size.width);
    const int h = static_cast<int>(size.height);
    if (w <= 0 || h <= 0) return std::nullopt;
    // Four bytes per pixel make each row a multiple of 4, so the pack alignment below adds no
    // padding: 200 x 120 pixels give rows of 800 bytes and 96000 in all.
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    const std::size_t total = row * static_cast<std::size_t>(h);

    std::vector<uint8_t> read, flipped;
    // Both buffers are made before begin(), so running out of memory here cannot leave a begin()
    // without its end().
    try {
        read.resize(total);
        flipped.resize(total);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }

    begin();
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
    end();

    // GL reads the bottom row first; the result starts with the top row.
    for (int i = 0; i < h; ++i)
        std::memcpy(&flipped[row * static_cast<std::size_t>(h - 1 - i)], &read[row * static_cast<std::size_t>(i)], row);
    read.clear();
    read.shrink_to_fit();

    if (format == kCCImageFormatRawData) return flipped;

    host::Image image;
    image.width = w;
    image.height = h;
    image.rgba = std::move(flipped);
    image.hasAlpha = true;
    image.bitsPerComponent = 8;
    // Read-back colour is multiplied by alpha; the encoders divide it out.
    image.premultiplied = true;
    std::vector<uint8_t> encoded;
    const bool ok = format == kCCImageFormatPNG ? host::encodePNG(image, encoded)
                                                : host::encodeJPEG(image, 1.0f, encoded);
    if (!ok) return std::nullopt;
    return encoded;
}

bool CCRenderTexture::saveBuffer(const std::string& name, int format)
{
    if (!isSafeSaveName(name)) {
        CCLog("CCRenderTexture: refused to save under the name \"%s\"", name.c_str());
        return false;
    }
    std::optional<std::vector<uint8_t>> data = getUIImageAsDataFromBuffer(format);
    if (!data) return false;
    return host::writeFileAtomically(host::joinPath(host::documentsPath(), name), *data);
}

// The name's ending is not looked at: "shot.png" saved this way holds JPEG data.
bool CCRenderTexture::saveBuffer(const std::string& name) { return saveBuffer(name, kCCImageFormatJPG); }
