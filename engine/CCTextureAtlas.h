#pragma once

#include "CCTexture2D.h"
#include "Object.h"
#include "RefPtr.h"
#include "ccTypes.h"

#include <GLES/gl.h>
#include <cstdint>
#include <string>

// Indices are 16-bit, so one atlas addresses at most this many quads.
inline constexpr unsigned kCCTextureAtlasMaxQuads = 16384;

// An array of textured, coloured quads sharing one texture, drawn from the
// front with one indexed draw call. The quads live in client memory and are
// copied into a vertex buffer at each draw; the index buffer is built once
// per capacity.
class CCTextureAtlas : public Object {
public:
    template <std::derived_from<CCTextureAtlas> T>
    static T* textureAtlasWithFile(const std::string& file, unsigned capacity)
    {
        return made<T>([&](T* t) { return t->initWithFile(file, capacity); });
    }
    template <std::derived_from<CCTextureAtlas> T>
    static T* textureAtlasWithTexture(CCTexture2D* texture, unsigned capacity)
    {
        return made<T>([&](T* t) { return t->initWithTexture(texture, capacity); });
    }

    CCTextureAtlas();
    ~CCTextureAtlas() override;

    bool initWithFile(const std::string& file, unsigned capacity);
    // False for a capacity beyond kCCTextureAtlasMaxQuads.
    bool initWithTexture(CCTexture2D* texture, unsigned capacity);

    std::string description() const;

    unsigned totalQuads() const { return totalQuads_; }
    unsigned capacity() const { return capacity_; }
    CCTexture2D* texture() const { return texture_; }
    void setTexture(CCTexture2D* texture) { texture_ = texture; }
    ccV3F_C4B_T2F_Quad* quads() const { return quads_; }
    // Replaces the quad array without copying: the atlas takes the block
    // (capacity quads, from malloc) and frees it when it goes.
    void setQuads(ccV3F_C4B_T2F_Quad* quads) { quads_ = quads; }

    void updateQuad(const ccV3F_C4B_T2F_Quad* quad, unsigned index);
    void insertQuad(const ccV3F_C4B_T2F_Quad* quad, unsigned index);
    void insertQuadFromIndex(unsigned oldIndex, unsigned newIndex);
    void removeQuadAtIndex(unsigned index);
    void removeAllQuads() { totalQuads_ = 0; }
    // New slots are zeroed. False (atlas unchanged) beyond
    // kCCTextureAtlasMaxQuads; false with an empty atlas of capacity 0 when
    // memory runs out.
    bool resizeCapacity(unsigned newCapacity);

    void drawQuads();
    void drawNumberOfQuads(unsigned n);

    const GLushort* indices() const { return indices_; }

private:
    void initIndices();

    unsigned totalQuads_ = 0;
    unsigned capacity_ = 0;
    ccV3F_C4B_T2F_Quad* quads_ = nullptr;
    GLushort* indices_ = nullptr;
    RefPtr<CCTexture2D> texture_;
    GLuint buffersVBO_[2] = {0, 0};
};
