/*
 * Turns each living particle into four coloured, textured corners and draws them all as indexed
 * triangles. Indices and texture coordinates are laid out ahead of time, so an update rewrites
 * just the corner positions and colours in the slot numbered particleIdx_. postStep then copies
 * the living quads to the GL buffer, from which draw takes the vertices. Texture changes go
 * through the two setTexture overloads, which recompute the coordinates in client memory; these
 * reach GL with the next postStep.
 */
#include "CCParticleSystemQuad.h"
#include "ccUtils.h"

#include "Assert.h"
#include "CCSpriteFrame.h"
#include "CCTexture2D.h"
#include "ContentScaleFactor.h"
#include "Log.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>

namespace {
}

CCParticleSystemQuad::CCParticleSystemQuad() = default;

CCParticleSystemQuad::~CCParticleSystemQuad()
{
    std::free(quads_);
    std::free(indices_);
    // The name stays 0 if initialisation was refused before glGenBuffers, and then there is
    // nothing to delete.
    if (quadsID_) glDeleteBuffers(1, &quadsID_);
}

bool CCParticleSystemQuad::initWithTotalParticles(unsigned numberOfParticles)
{
    // Past this the 16-bit indices would wrap and draw other particles' corners.
    if (numberOfParticles > kCCParticleQuadMaxParticles) {
        CCLog("CCParticleSystemQuad: %u particles is more than 16-bit indices address (%u)", numberOfParticles,
              kCCParticleQuadMaxParticles);
        return false;
    }
    if (!CCParticleSystem::initWithTotalParticles(numberOfParticles)) return false;

    // At least one element, since calloc may return null for zero bytes and an empty pool would
    // then look like a failed allocation.
    const std::size_t count = numberOfParticles ? numberOfParticles : 1;
    quads_ = static_cast<ccV2F_C4F_T2F_Quad*>(std::calloc(count, sizeof(ccV2F_C4F_T2F_Quad)));
    indices_ = static_cast<GLushort*>(std::calloc(count * 6, sizeof(GLushort)));
    if (!quads_ || !indices_) {
        CCLog("Nimbra: Particle system: not enough memory");
        // One of the two may have been allocated. Both pointers are cleared after freeing so that
        // the destructor does not free them again.
        std::free(quads_);
        std::free(indices_);
        quads_ = nullptr;
        indices_ = nullptr;
        // The scheduler's registration would otherwise keep the refused
        // system alive for good.
        unscheduleUpdate();
        return false;
    }

    CCTexture2D* texture = texture_;
    initTexCoordsWithRect(CGRectMake(0, 0, texture ? static_cast<float>(texture->pixelsWide()) : 0,
                                     texture ? static_cast<float>(texture->pixelsHigh()) : 0));
    initIndices();

    glGenBuffers(1, &quadsID_);
    glBindBuffer(GL_ARRAY_BUFFER, quadsID_);
    // Allocates the full pool up front; postStep later replaces the contents without resizing.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(ccV2F_C4F_T2F_Quad) * totalParticles_), quads_,
                 GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

void CCParticleSystemQuad::initIndices()
{
    // Two triangles per particle share the edge between vertices 1 and 2. Particle 1 fills index
    // slots 6 to 11 with 4, 5, 6 and 7, 6, 5. The last particle allowed, 16383, starts at vertex
    // 65532 and ends at 65535, the largest 16-bit value.
    for (unsigned i = 0; i < totalParticles_; ++i) {
        const unsigned i6 = i * 6;
        const auto i4 = static_cast<GLushort>(i * 4);
        indices_[i6 + 0] = i4 + 0;
        indices_[i6 + 1] = i4 + 1;
        indices_[i6 + 2] = i4 + 2;
        indices_[i6 + 3] = i4 + 3;
        indices_[i6 + 4] = i4 + 2;
        indices_[i6 + 5] = i4 + 1;
    }
}

void CCParticleSystemQuad::initTexCoordsWithRect(const CGRect& pointRect)
{
    // Without a texture there is nothing to map to; the coordinates are
    // written once one is set.
    CCTexture2D* texture = texture_;
    if (!texture || texture->pixelsWide() == 0 || texture->pixelsHigh() == 0) return;

    // Points become pixels, then fractions of the texture. With a scale of 2 and a 128 by 64
    // texture, a rectangle at (16, 0) of 32 by 32 points covers 64 by 64 pixels from x 32, giving
    // left 0.25, right 0.75, top 0 and bottom 1.
    const float s = ccContentScaleFactor();
    const CGRect rect = CGRectMake(pointRect.origin.x * s, pointRect.origin.y * s, pointRect.size.width * s,
                                   pointRect.size.height * s);
    const auto wide = static_cast<float>(texture->pixelsWide());
    const auto high = static_cast<float>(texture->pixelsHigh());

    const float left = rect.origin.x / wide;
    const float top = rect.origin.y / high;
    const float right = left + rect.size.width / wide;
    const float bottom = top + rect.size.height / high;

    // Covers the allocated pool rather than totalParticles_, which can be lowered and raised again
    // later. Updates never write these coordinates, so a slot has to hold them before a particle
    // first uses it.
    for (unsigned i = 0; i < allocatedCount(); ++i) {
        quads_[i].bl.texCoords = tex2(left, bottom);
        quads_[i].br.texCoords = tex2(right, bottom);
        quads_[i].tl.texCoords = tex2(left, top);
        quads_[i].tr.texCoords = tex2(right, top);
    }
}

void CCParticleSystemQuad::setTexture(CCTexture2D* texture, const CGRect& rect)
{
    // Textures are compared by GL name, with 0 standing for none. If the names match, the texture
    // object already held is kept and only the rectangle takes effect.
    CCTexture2D* current = texture_;
    const GLuint currentName = current ? current->name() : 0;
    const GLuint newName = texture ? texture->name() : 0;
    if (newName != currentName) CCParticleSystem::setTexture(texture);
    initTexCoordsWithRect(rect);
}

void CCParticleSystemQuad::setTexture(CCTexture2D* texture)
{
    // Divides by the scale because initTexCoordsWithRect multiplies by it: 64 pixels at scale 2
    // become 32 points, then 64 pixels again, so the coordinates span 0 to 1. A null texture
    // leaves the old coordinates in place.
    const float s = ccContentScaleFactor();
    CGRect rect = CGRectZero;
    if (texture)
        rect = CGRectMake(0, 0, static_cast<float>(texture->pixelsWide()) / s,
                          static_cast<float>(texture->pixelsHigh()) / s);
    setTexture(texture, rect);
}

void CCParticleSystemQuad::setDisplayFrame(CCSpriteFrame* spriteFrame)
{
    CCAssert(spriteFrame && CGPointEqualToPoint(spriteFrame->offsetInPixels(), CGPointZero),
             "QuadParticle only supports SpriteFrames with no offsets");
    CCTexture2D* current = texture_;
    CCTexture2D* frameTexture = spriteFrame->texture();
    const GLuint currentName = current ? current->name() : 0;
    const GLuint frameName = frameTexture ? frameTexture->name() : 0;
    // Goes through the one-argument overload, so the quads map the whole texture. A frame on the
    // texture already in use changes nothing, including any rectangle set earlier.
    if (frameName != currentName) setTexture(frameTexture);
}

void CCParticleSystemQuad::updateQuadWithParticle(sCCParticle* particle, CGPoint newPosition)
{
    ccV2F_C4F_T2F_Quad& quad = quads_[particleIdx_];
    const ccColor4F color = particle->currentColor;
    quad.bl.colors = color;
    quad.br.colors = color;
    quad.tl.colors = color;
    quad.tr.colors = color;

    const float x = newPosition.x;
    const float y = newPosition.y;
    // The position is the centre of the square, so corners lie half a size away on each axis.
    const float h = particle->currentSize / 2;

    // Unspun particles skip the sine and cosine.
    if (particle->currentSpin == 0) {
        quad.bl.vertices = vertex2(x - h, y - h);
        quad.br.vertices = vertex2(x + h, y - h);
        quad.tl.vertices = vertex2(x - h, y + h);
        quad.tr.vertices = vertex2(x + h, y + h);
    } else {
        // A positive spin turns the square clockwise.
        const float a = -particle->currentSpin * cc::kParticleDegreesToRadians;
        // Each corner offset is rotated by a about the centre. With h = 2 and a spin of 90, hc is
        // 0 and hs is -2, so bl lands at (x - 2, y + 2), where tl sits without spin.
        const float hc = h * std::cos(a);
        const float hs = h * std::sin(a);
        quad.bl.vertices = vertex2(x - hc + hs, y - hs - hc);
        quad.br.vertices = vertex2(x + hc + hs, y + hs - hc);
        quad.tl.vertices = vertex2(x - hc - hs, y - hs + hc);
        quad.tr.vertices = vertex2(x + hc - hs, y + hs + hc);
    }
}

void CCParticleSystemQuad::postStep()
{
    glBindBuffer(GL_ARRAY_BUFFER, quadsID_);
    // Only the living quads at the front are sent, each with its texture coordinates.
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(sizeof(ccV2F_C4F_T2F_Quad) * particleCount_), quads_);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void CCParticleSystemQuad::draw()
{
    // Checked before any GL state changes, so a failure leaves the state as
    // it was.
    CCAssert(particleIdx_ == particleCount_, "Abnormal error in particle quad");

    CCTexture2D* texture = texture_;
    glBindTexture(GL_TEXTURE_2D, texture ? texture->name() : 0);
    glBindBuffer(GL_ARRAY_BUFFER, quadsID_);

    // The stride is one corner, not one quad: the buffer is read as a plain run of vertices, four
    // per particle, matching the numbering in initIndices.
    constexpr GLsizei stride = sizeof(ccV2F_C4F_T2F);
    glVertexPointer(2, GL_FLOAT, stride, reinterpret_cast<const GLvoid*>(offsetof(ccV2F_C4F_T2F, vertices)));
    glColorPointer(4, GL_FLOAT, stride, reinterpret_cast<const GLvoid*>(offsetof(ccV2F_C4F_T2F, colors)));
    glTexCoordPointer(2, GL_FLOAT, stride, reinterpret_cast<const GLvoid*>(offsetof(ccV2F_C4F_T2F, texCoords)));

    const bool newBlend = blendFunc_.src != GL_ONE || blendFunc_.dst != GL_ONE_MINUS_SRC_ALPHA;
    if (newBlend) glBlendFunc(blendFunc_.src, blendFunc_.dst);

    // Three particles draw 18 indices, or six triangles. indices_ is a client memory address, so
    // no element array buffer may be bound here; GL would take the pointer as an offset into it.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(particleIdx_ * 6), GL_UNSIGNED_SHORT, indices_);

    // Puts back the blend function that the test above treats as the default, since nodes using it
    // do not set it themselves.
    if (newBlend) glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}
