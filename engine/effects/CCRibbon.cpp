/*
 * Builds a textured strip through a sequence of points and fades it by age. addPointAt() turns
 * each new location into two vertices across the direction of travel and appends them to the
 * newest segment; update() only advances the clock; draw() has each segment compute its alphas and
 * drop its faded points. Drawing therefore also changes state: it marks segments finished, and
 * addPointAt() later takes those back for reuse. Initialisation must succeed first, as
 * addPointAt() needs a segment to exist.
 */
#include "CCRibbon.h"

#include "CCTextureCache.h"
#include "CGPointExtension.h"
#include "ClassName.h"
#include "ContentScaleFactor.h"
#include "Log.h"

#include <cmath>
#include <cstring>

// ---------------------------------------------------------------- segment

CCRibbonSegment::CCRibbonSegment()
{
    std::memset(verts, 0, sizeof verts);
    std::memset(coords, 0, sizeof coords);
    std::memset(colors, 0, sizeof colors);
    std::memset(creationTime, 0, sizeof creationTime);
}

bool CCRibbonSegment::init()
{
    reset();
    return true;
}

void CCRibbonSegment::reset()
{
    // The arrays keep their old contents, which nothing draws while end is 0.
    end = 0;
    begin = 0;
    finished = false;
}

void CCRibbonSegment::draw(float curTime, float fadeTime, ccColor4B color)
{
    // Reached only when all points have been added and faded, so a partly filled segment is never
    // finished. The flag is set one draw after the last point fades.
    if (begin >= kPoints) {
        finished = true;
        return;
    }
    if (curTime == 0) {
        // Never updated: the whole segment in the flat colour, nothing fades.
        glColor4ub(color.r, color.g, color.b, color.a);
    } else {
        glEnableClientState(GL_COLOR_ARRAY);
        const uint32_t first = begin;
        for (uint32_t i = first; i < end; ++i) {
            GLubyte* c = &colors[i * 8];
            c[0] = c[4] = color.r;
            c[1] = c[5] = color.g;
            c[2] = c[6] = color.b;
            // 0 for a new point, 1 at the fade time: half a second at a fade time of 2 gives 0.25
            // and alpha 191.
            const float age = (curTime - creationTime[i]) / fadeTime;
            if (age > 1) {
                c[3] = c[7] = 0;
                // Points are stored oldest first, so with a clock that moves forward the faded
                // ones form a run at the front, and counting them is enough to skip them.
                ++begin;
            } else {
                c[3] = c[7] = static_cast<GLubyte>(static_cast<int>(255 - age * 255));
            }
        }
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, &colors[begin * 8]);
    }
    if (end <= begin) return;
    glVertexPointer(3, GL_FLOAT, 0, &verts[begin * 6]);
    glTexCoordPointer(2, GL_FLOAT, 0, &coords[begin * 4]);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>((end - begin) * 2));
}

std::string CCRibbonSegment::description() const
{
    return stringWithFormat("<%s = %08lX | end = %u, begin = %u>", classNameOf(this).c_str(),
                            static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)), end, begin);
}

// ---------------------------------------------------------------- ribbon

namespace {

constexpr float kHalfPi = 1.5707964f;

CCRibbonSegment* newSegment()
{
    auto* segment = new CCRibbonSegment;
    segment->init();
    return autoreleased(segment);
}

// Writes point `index` of a segment: its time, both vertices and both
// texture coordinates along t.
void writePoint(CCRibbonSegment* s, uint32_t index, float time, CGPoint a, CGPoint b, float t)
{
    s->creationTime[index] = time;
    GLfloat* v = &s->verts[index * 6];
    v[0] = a.x;
    v[1] = a.y;
    v[2] = 0;
    v[3] = b.x;
    v[4] = b.y;
    v[5] = 0;
    GLfloat* c = &s->coords[index * 4];
    c[0] = 0;
    c[1] = t;
    c[2] = 1;
    c[3] = t;
}

} // namespace

CCRibbon::CCRibbon() = default;

bool CCRibbon::initWithWidth(float width, const std::string& image, float length, ccColor4B color, float fade)
{
    // A length of 0 makes every texture coordinate infinite; a fade time of 0
    // makes every age infinite and a negative one gives alphas above 255.
    if (length == 0 || !std::isfinite(length) || !(fade > 0)) return false;
    if (!CCNode::init()) return false;

    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(image);
    if (!texture) return false;

    segments_.clear();
    deletedSegments_.clear();
    // addPointAt() takes segments_.back() without a test, so one empty segment has to be there
    // from the start.
    segments_.push_back(RefPtr<CCRibbonSegment>(newSegment()));
    textureLength_ = length;
    color_ = color;
    fadeTime_ = fade;
    lastLocation_ = CGPointZero;
    lastWidth_ = width * 0.5f;
    texVPos_ = 0;
    curTime_ = 0;
    pastFirstPoint_ = false;
    blendFunc_ = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    setTexture(texture);
    // The band's image repeats along its length.
    texture->setTexParameters({GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT});
    return true;
}

void CCRibbon::setTexture(CCTexture2D* texture)
{
    texture_ = texture;
    if (texture) setContentSizeInPixels(texture->contentSizeInPixels());
}

CGPoint CCRibbon::rotatePoint(CGPoint p, float rotation) const
{
    const float s = sinf(rotation), c = cosf(rotation);
    return CGPointMake(p.x * c - p.y * s, p.x * s + p.y * c);
}

float CCRibbon::sideOfLine(CGPoint p, CGPoint l1, CGPoint l2) const
{
    // A cross product, 0 on the line: for l1 (0, 0), l2 (1, 0) and p (0, 1) it is -1, so the left
    // of the way from l1 to l2 is negative.
    return (l1.x - l2.x) * (p.y - l1.y) - (l1.y - l2.y) * (p.x - l1.x);
}

void CCRibbon::addPointAt(CGPoint location, float width)
{
    const float scale = ccContentScaleFactor();
    const CGPoint p = CGPointMake(location.x * scale, location.y * scale);
    const float hw = width * 0.5f;

    // One point has no direction, so it is only remembered; its vertices are written with the
    // second point.
    if (!pastFirstPoint_) {
        lastWidth_ = hw;
        lastLocation_ = p;
        pastFirstPoint_ = true;
        return;
    }

    const CGPoint back = CGPointMake(lastLocation_.x - p.x, lastLocation_.y - p.y);
    // A quarter turn from the line of travel gives the direction across the band. At content scale
    // 1, moving from (0, 0) to (10, 0) with width 4 puts the vertices at (10, 2) and (10, -2).
    const float r = ccPointToAngle(back) + kHalfPi;
    const CGPoint da = rotatePoint(CGPointMake(-hw, 0), r);
    const CGPoint db = rotatePoint(CGPointMake(hw, 0), r);
    // The image repeats every textureLength_ pixels: 10 pixels at a length of 20 add 0.5. A
    // repeated location adds 0 but still takes up a point.
    const float tEnd = texVPos_ + ccPointLength(back) / textureLength_;

    // Finished segments other than the newest go to the reuse list.
    RefPtr<CCRibbonSegment> s = segments_.back();
    // The newest segment stays even when finished, since a full one still supplies the first point
    // of its successor.
    for (size_t i = 0; i + 1 < segments_.size(); ++i)
        if (segments_[i]->finished) deletedSegments_.push_back(segments_[i]);
    std::erase_if(segments_, [&](const RefPtr<CCRibbonSegment>& seg) { return seg != s && seg->finished; });

    if (s->end >= CCRibbonSegment::kPoints) {
        RefPtr<CCRibbonSegment> next;
        if (!deletedSegments_.empty()) {
            next = deletedSegments_.front();
            deletedSegments_.erase(deletedSegments_.begin());
            // Clears the finished flag and begin, which a used segment still carries at 50.
            next->reset();
        } else {
            next = newSegment();
        }
        // The new segment starts on the last point of the full one, so the
        // strip has no gap.
        const uint32_t last = s->end - 1;
        // The copied point takes one of the 50 places, so a follow-on segment has room for 49 new
        // ones.
        next->creationTime[0] = s->creationTime[last];
        std::memcpy(&next->verts[0], &s->verts[last * 6], 6 * sizeof(GLfloat));
        std::memcpy(&next->coords[0], &s->coords[last * 4], 4 * sizeof(GLfloat));
        next->end = 1;
        segments_.push_back(next);
        s = next;
    }

    if (s->end == 0) {
        // The ribbon's first segment: the previous point, turned the new way.
        const CGPoint a = rotatePoint(CGPointMake(-lastWidth_, 0), r);
        const CGPoint b = rotatePoint(CGPointMake(lastWidth_, 0), r);
        // The remembered point gets the time before the last update, so it fades slightly ahead of
        // the new one.
        writePoint(s, 0, curTime_ - delta_, CGPointMake(lastLocation_.x + a.x, lastLocation_.y + a.y),
                   CGPointMake(lastLocation_.x + b.x, lastLocation_.y + b.y), texVPos_);
        s->end = 1;
    }

    const CGPoint pa = CGPointMake(p.x + da.x, p.y + da.y);
    const CGPoint pb = CGPointMake(p.x + db.x, p.y + db.y);
    writePoint(s, s->end, curTime_, pa, pb, tEnd);
    texVPos_ = tEnd;
    lastLocation_ = p;
    lastPoint1_ = pa;
    lastPoint2_ = pb;
    lastWidth_ = hw;
    s->end += 1;
}

void CCRibbon::update(float dt)
{
    curTime_ += dt;
    delta_ = dt;
}

void CCRibbon::draw()
{
    if (segments_.empty()) return;

    // A segment drawn in the flat colour sets the current colour, and one
    // drawn from the colour array leaves it undefined: keep it for later draws.
    GLfloat current[4] = {1, 1, 1, 1};
    glGetFloatv(GL_CURRENT_COLOR, current);

    // A segment in the flat colour needs this array off; fading ones switch it on themselves.
    glDisableClientState(GL_COLOR_ARRAY);
    glBindTexture(GL_TEXTURE_2D, texture_ ? texture_->name() : 0);
    const bool ownBlend = blendFunc_.src != GL_ONE || blendFunc_.dst != GL_ONE_MINUS_SRC_ALPHA;
    if (ownBlend) glBlendFunc(blendFunc_.src, blendFunc_.dst);

    for (const RefPtr<CCRibbonSegment>& segment : segments_) segment->draw(curTime_, fadeTime_, color_);

    if (ownBlend) glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Turned back on because other drawing, such as the progress timer's, expects it enabled.
    glEnableClientState(GL_COLOR_ARRAY);
    glColor4f(current[0], current[1], current[2], current[3]);
}
