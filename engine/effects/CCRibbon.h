#pragma once

#include "CCNode.h"
#include "CCProtocols.h"
#include "CCTexture2D.h"
#include "CGGeometry.h"
#include "RefPtr.h"
#include "ccTypes.h"

#include <GLES/gl.h>
#include <cstdint>
#include <string>
#include <vector>

// A fixed block of up to 50 ribbon points, drawn as one triangle strip
// straight from its arrays. Each point has two vertices, one either side of
// the direction of travel.
class CCRibbonSegment : public Object {
public:
    static constexpr unsigned kPoints = 50;

    CCRibbonSegment();

    bool init();
    void reset();
    // Fades the points by their age at `curTime` (skipping those older than
    // `fadeTime`) and draws the rest; once all 50 have faded the segment is
    // finished. At time 0 (a ribbon never updated) the whole segment is drawn
    // in the flat colour.
    void draw(float curTime, float fadeTime, ccColor4B color);
    std::string description() const;

    GLfloat verts[kPoints * 6];
    GLfloat coords[kPoints * 4];
    GLubyte colors[kPoints * 8];
    float creationTime[kPoints];
    bool finished = false;
    uint32_t end = 0;
    uint32_t begin = 0;
};

// A textured band through a sequence of points that fade out with age. The
// points live in segments of 50; segments whose points have all faded are
// kept and reused. The ribbon's time moves only by update(), which its owner
// calls.
class CCRibbon : public CCNode, public CCTextureProtocol {
public:
    CCRibbon();

    // Held by the release pool; nullptr when refused (below).
    template <std::derived_from<CCRibbon> T>
    static T* ribbonWithWidth(float width, const std::string& image, float length, ccColor4B color, float fade)
    {
        return made<T>([&](T* r) { return r->initWithWidth(width, image, length, color, fade); });
    }
    // False for a texture length of 0 (an infinite texture coordinate), a
    // fade time of 0 or less (every point's age infinite or negative), or an
    // image that cannot be loaded.
    bool initWithWidth(float width, const std::string& image, float length, ccColor4B color, float fade);

    // A point in points (stored in pixels) and the band's full width there.
    void addPointAt(CGPoint location, float width);
    void update(float dt) override;
    // Leaves the GL current colour as it found it.
    void draw() override;

    // p turned by `rotation` radians.
    CGPoint rotatePoint(CGPoint p, float rotation) const;
    // The side of the line through l1 and l2 on which p lies, by sign.
    float sideOfLine(CGPoint p, CGPoint l1, CGPoint l2) const;

    CCTexture2D* texture() const override { return texture_; }
    // Also takes the texture's content size in pixels as the node's.
    void setTexture(CCTexture2D* texture) override;
    ccBlendFunc blendFunc() const override { return blendFunc_; }
    void setBlendFunc(ccBlendFunc blendFunc) override { blendFunc_ = blendFunc; }
    ccColor4B color() const { return color_; }
    void setColor(ccColor4B color) { color_ = color; }
    float textureLength() const { return textureLength_; }
    void setTextureLength(float length) { textureLength_ = length; }

    // The segments as they stand, oldest first, and those kept for reuse.
    const std::vector<RefPtr<CCRibbonSegment>>& segments() const { return segments_; }
    const std::vector<RefPtr<CCRibbonSegment>>& deletedSegments() const { return deletedSegments_; }
    float curTime() const { return curTime_; }
    float texVPos() const { return texVPos_; }
    CGPoint lastLocation() const { return lastLocation_; }

protected:
    std::vector<RefPtr<CCRibbonSegment>> segments_;
    std::vector<RefPtr<CCRibbonSegment>> deletedSegments_;
    CGPoint lastPoint1_ = CGPointZero;
    CGPoint lastPoint2_ = CGPointZero;
    CGPoint lastLocation_ = CGPointZero;
    int vertCount_ = 0;
    float texVPos_ = 0;
    float curTime_ = 0;
    float fadeTime_ = 0;
    float delta_ = 0;
    float lastWidth_ = 0;
    float lastSign_ = 0;
    bool pastFirstPoint_ = false;
    RefPtr<CCTexture2D> texture_;
    float textureLength_ = 0;
    ccColor4B color_ = {255, 255, 255, 255};
    ccBlendFunc blendFunc_ = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
};
