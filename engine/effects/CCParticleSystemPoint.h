#pragma once

#include "CCParticleSystem.h"

#include <GLES/gl.h>

#include <string>

// Draws each living particle as a GL point sprite (no rotation, at most 64
// pixels), through the point-sprite and point-size-array extensions. The
// points live in a GL buffer object refreshed after every update.
class CCParticleSystemPoint : public CCParticleSystem {
public:
    CCParticleSystemPoint();
    ~CCParticleSystemPoint() override;

    bool initWithTotalParticles(unsigned numberOfParticles) override;

    void updateQuadWithParticle(sCCParticle* particle, CGPoint newPosition) override;
    void postStep() override;
    void draw() override;

    // Points cannot spin, and their size is limited.
    void setStartSpin(float spin) override;
    void setStartSpinVar(float spinVar) override;
    void setEndSpin(float spin) override;
    void setEndSpinVar(float spinVar) override;
    void setStartSize(float size) override;
    void setEndSize(float size) override;

    const ccPointSprite* vertices() const { return vertices_; }
    GLuint verticesID() const { return verticesID_; }

protected:
    ccPointSprite* vertices_ = nullptr;  // owned
    GLuint verticesID_ = 0;
};
