#pragma once

#include "CCNode.h"
#include "CCSprite.h"
#include "CCTexture2D.h"

#include <GLES/gl.h>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Image formats of the save operations: JPEG (also any other value), PNG, or
// the raw RGBA bytes, top row first.
enum : int {
    kCCImageFormatJPG = 0,
    kCCImageFormatPNG = 1,
    kCCImageFormatRawData = 2,
};

// A node that owns an off-screen texture with a frame buffer of its own.
// Between begin() and end() everything drawn lands in the texture; a child
// sprite shows it, and its content can be saved in the documents folder.
// begin() and end() come in pairs and do not nest: the saved frame buffer,
// matrix and clear colour are single slots.
class CCRenderTexture : public CCNode {
public:
    CCRenderTexture() = default;
    ~CCRenderTexture() override;

    // Held by the release pool; nullptr when the size is refused.
    template <std::derived_from<CCRenderTexture> T>
    static T* renderTextureWithWidth(int width, int height, int pixelFormat)
    {
        return made<T>([&](T* r) { return r->initWithWidth(width, height, pixelFormat); });
    }
    template <std::derived_from<CCRenderTexture> T>
    static T* renderTextureWithWidth(int width, int height)
    {
        return made<T>([&](T* r) { return r->initWithWidth(width, height); });
    }

    // Width and height in points. Pixel format 3 (A8) fails an assertion; a
    // frame buffer that cannot take the texture throws EngineException
    // ("Render Texture"). False for a size that is empty or larger than the
    // GL's textures.
    bool initWithWidth(int width, int height, int pixelFormat);
    bool initWithWidth(int width, int height);

    void begin();
    void beginWithClear(float r, float g, float b, float a);
    void end();
    // Fills the texture with a colour; the GL clear colour is kept.
    void clear(float r, float g, float b, float a);

    void saveGLstate();
    void restoreGLstate();

    // The texture's content encoded in `format`, or nothing when the pixels
    // cannot be held or encoded. Only RGBA8888 can be saved (assertion).
    std::optional<std::vector<uint8_t>> getUIImageAsDataFromBuffer(int format);
    // Written atomically to `name` in the documents folder. A name that is
    // empty or holds a path separator or ".." is refused (false).
    bool saveBuffer(const std::string& name, int format);
    bool saveBuffer(const std::string& name);

    CCSprite* sprite() const { return sprite_; }
    void setSprite(CCSprite* sprite) { sprite_ = sprite; }
    CCTexture2D* texture() const { return texture_; }
    GLuint fbo() const { return fbo_; }
    int pixelFormat() const { return static_cast<int>(pixelFormat_); }

protected:
    GLuint fbo_ = 0;
    GLint oldFBO_ = 0;
    CCTexture2D* texture_ = nullptr;  // not retained: the sprite holds it
    CCSprite* sprite_ = nullptr;      // not retained: a child
    uint32_t pixelFormat_ = 0;
    GLfloat clearColor_[4] = {};

private:
    bool rendering_ = false;
};
