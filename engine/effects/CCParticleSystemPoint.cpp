/*
 * Keeps an array of point sprites in step with the particle pool and draws it from a GL buffer in
 * one call. During an update each living particle's position, colour and size go into the slot
 * numbered particleIdx_; postStep then uploads the filled front of the array, and draw reads the
 * buffer alone. Initialisation has to succeed first, since it creates both the array and the
 * buffer. The spin and size setters assert that a value is one these points can show.
 */
#include "CCParticleSystemPoint.h"

#include "Assert.h"
#include "CCTexture2D.h"
#include "Log.h"

#include <cstddef>
#include <cstdlib>

CCParticleSystemPoint::CCParticleSystemPoint() = default;

CCParticleSystemPoint::~CCParticleSystemPoint()
{
    std::free(vertices_);
    // Still 0 when initialisation never got as far as glGenBuffers.
    if (verticesID_) glDeleteBuffers(1, &verticesID_);
}

bool CCParticleSystemPoint::initWithTotalParticles(unsigned numberOfParticles)
{
    // The base goes first because it sets up the pool and the count that sizes the GL buffer. A
    // request for 0 particles still allocates one point: calloc may return null for zero bytes,
    // which would read as a lack of memory.
    if (!CCParticleSystem::initWithTotalParticles(numberOfParticles)) return false;

    // Zero-filled so that the first upload sends defined bytes.
    vertices_ = static_cast<ccPointSprite*>(std::calloc(numberOfParticles ? numberOfParticles : 1, sizeof(ccPointSprite)));
    if (!vertices_) {
        CCLog("Nimbra: Particle system: not enough memory");
        // The scheduler's registration would otherwise keep the refused
        // system alive for good.
        unscheduleUpdate();
        return false;
    }

    glGenBuffers(1, &verticesID_);
    glBindBuffer(GL_ARRAY_BUFFER, verticesID_);
    // Sized for the whole pool at once, as the glBufferSubData in postStep can rewrite storage but
    // not enlarge it.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(ccPointSprite) * totalParticles_), vertices_,
                 GL_DYNAMIC_DRAW);
    // While a buffer is bound, GL takes array pointers as offsets into it, which would break code
    // that draws from client memory.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

void CCParticleSystemPoint::updateQuadWithParticle(sCCParticle* particle, CGPoint newPosition)
{
    ccPointSprite& point = vertices_[particleIdx_];
    point.pos = vertex2(newPosition.x, newPosition.y);
    point.colors = particle->currentColor;
    point.size = particle->currentSize;
}

void CCParticleSystemPoint::postStep()
{
    glBindBuffer(GL_ARRAY_BUFFER, verticesID_);
    // Slots past particleCount_ keep stale points, which draw does not reach.
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(sizeof(ccPointSprite) * particleCount_), vertices_);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void CCParticleSystemPoint::draw()
{
    if (particleIdx_ == 0) return;

    // GL_COORD_REPLACE_OES makes GL generate the coordinates across each point, so no array
    // supplies them. The array is switched on again at the end for the nodes drawn next.
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    CCTexture2D* texture = texture_;
    glBindTexture(GL_TEXTURE_2D, texture ? texture->name() : 0);
    glEnable(GL_POINT_SPRITE_OES);
    glTexEnvi(GL_POINT_SPRITE_OES, GL_COORD_REPLACE_OES, GL_TRUE);

    constexpr GLsizei stride = sizeof(ccPointSprite);
    glBindBuffer(GL_ARRAY_BUFFER, verticesID_);
    glVertexPointer(2, GL_FLOAT, stride, reinterpret_cast<const GLvoid*>(offsetof(ccPointSprite, pos)));
    glColorPointer(4, GL_FLOAT, stride, reinterpret_cast<const GLvoid*>(offsetof(ccPointSprite, colors)));
    glEnableClientState(GL_POINT_SIZE_ARRAY_OES);
    glPointSizePointerOES(GL_FLOAT, stride, reinterpret_cast<const GLvoid*>(offsetof(ccPointSprite, size)));

    const bool newBlend = blendFunc_.src != GL_ONE || blendFunc_.dst != GL_ONE_MINUS_SRC_ALPHA;
    if (newBlend) glBlendFunc(blendFunc_.src, blendFunc_.dst);
    glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(particleIdx_));
    if (newBlend) glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisableClientState(GL_POINT_SIZE_ARRAY_OES);
    glDisable(GL_POINT_SPRITE_OES);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

// The four spin setters accept only 0, because updateQuadWithParticle passes on no rotation.
void CCParticleSystemPoint::setStartSpin(float spin)
{
    CCAssert(spin == 0, "PointParticleSystem doesn't support spinning");
    CCParticleSystem::setStartSpin(spin);
}

void CCParticleSystemPoint::setStartSpinVar(float spinVar)
{
    CCAssert(spinVar == 0, "PointParticleSystem doesn't support spinning");
    CCParticleSystem::setStartSpinVar(spinVar);
}

void CCParticleSystemPoint::setEndSpin(float spin)
{
    CCAssert(spin == 0, "PointParticleSystem doesn't support spinning");
    CCParticleSystem::setEndSpin(spin);
}

void CCParticleSystemPoint::setEndSpinVar(float spinVar)
{
    CCAssert(spinVar == 0, "PointParticleSystem doesn't support spinning");
    CCParticleSystem::setEndSpinVar(spinVar);
}

void CCParticleSystemPoint::setStartSize(float size)
{
    CCAssert(size >= 0 && size <= 64, "PointParticleSystem only supports 0 <= size <= 64");
    CCParticleSystem::setStartSize(size);
}

void CCParticleSystemPoint::setEndSize(float size)
{
    // The -1 marker is let through here, unlike in setStartSize: -1 and 64 pass, -2 and 65 assert.
    CCAssert(size == kCCParticleStartSizeEqualToEndSize || (size >= 0 && size <= 64),
             "PointParticleSystem only supports 0 <= size <= 64");
    CCParticleSystem::setEndSize(size);
}
