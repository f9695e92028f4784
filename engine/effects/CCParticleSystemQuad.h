#pragma once

#include "CCParticleSystem.h"

#include <GLES/gl.h>

#include <string>

class CCSpriteFrame;

// The largest pool a quad system takes: its triangle indices are 16-bit and
// each particle has four vertices.
inline constexpr unsigned kCCParticleQuadMaxParticles = 16384;

// Draws each living particle as a textured, coloured square that may be
// rotated. The quads live in a GL buffer object made once at the pool's full
// size and refreshed with the living particles after every update; the
// triangle indices are computed once and drawn from client memory.
class CCParticleSystemQuad : public CCParticleSystem {
public:
    CCParticleSystemQuad();
    ~CCParticleSystemQuad() override;

    // False when the base refuses, the pool is larger than 16-bit indices
    // address, or the quads cannot be allocated.
    bool initWithTotalParticles(unsigned numberOfParticles) override;

    void initIndices();
    // Texture coordinates of every quad of the pool from a rectangle in points.
    void initTexCoordsWithRect(const CGRect& rect);
    void setTexture(CCTexture2D* texture, const CGRect& rect);
    void setTexture(CCTexture2D* texture) override;
    // Only the frame's texture is taken; its rectangle is not applied.
    void setDisplayFrame(CCSpriteFrame* spriteFrame);

    void updateQuadWithParticle(sCCParticle* particle, CGPoint newPosition) override;
    void postStep() override;
    void draw() override;

    const ccV2F_C4F_T2F_Quad* quads() const { return quads_; }
    const GLushort* indices() const { return indices_; }
    GLuint quadsID() const { return quadsID_; }

protected:
    ccV2F_C4F_T2F_Quad* quads_ = nullptr;  // owned
    GLushort* indices_ = nullptr;          // owned
    GLuint quadsID_ = 0;
};
