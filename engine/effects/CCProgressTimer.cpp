/*
 * Turns a percentage into a small triangle mesh cut from a sprite's texture and draws it with
 * OpenGL ES. A new percentage is clamped and sent by type to the radial or the bar builder; both
 * work in texture coordinates, from which setVertex() derives the positions. The mesh is shared
 * state: a builder reuses it when it can and moves only the vertices that follow the percentage.
 * Changing the sprite or the type frees it, and draw() shows nothing until a builder has run
 * again.
 */
#include "CCProgressTimer.h"

#include "Assert.h"
#include "CCTexture2D.h"
#include "CCTextureCache.h"
#include "CGPointExtension.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>

namespace {

// A full turn as the timer has always computed it (single precision).
constexpr float kTwoPi = 6.28319f;

} // namespace

CCProgressTimer::~CCProgressTimer() { std::free(vertexData_); }

bool CCProgressTimer::initWithFile(const std::string& filename)
{
    return initWithTexture(CCTextureCache::sharedTextureCache()->addImage(filename));
}

bool CCProgressTimer::initWithTexture(CCTexture2D* texture)
{
    if (!CCNode::init()) return false;
    // Without an image there is nothing the timer could show.
    CCSprite* sprite = texture ? CCSprite::spriteWithTexture<CCSprite>(texture) : nullptr;
    if (!sprite) return false;
    setSprite(sprite);
    percentage_ = 0;
    discardVertexData();
    setAnchorPoint(CGPointMake(0.5f, 0.5f));
    setContentSize(sprite_->contentSize());
    type_ = kCCProgressTimerTypeRadialCCW;
    return true;
}

void CCProgressTimer::setPercentage(float percentage)
{
    if (percentage_ == percentage) return;
    percentage_ = std::clamp(percentage, 0.0f, 100.0f);
    updateProgress();
}

void CCProgressTimer::setSprite(CCSprite* sprite)
{
    if (sprite_ == sprite) return;
    sprite_ = sprite;
    discardVertexData();
}

void CCProgressTimer::setType(int type)
{
    if (type == type_) return;
    // updateBar() reuses whatever block it finds, so one laid out for the old type must not
    // survive.
    discardVertexData();
    type_ = type;
}

void CCProgressTimer::discardVertexData()
{
    std::free(vertexData_);
    vertexData_ = nullptr;
    vertexDataCount_ = 0;
}

void CCProgressTimer::allocateVertexData(int count)
{
    // Overwrites the pointer without freeing it, so callers discard the old block first.
    vertexData_ = static_cast<ccV2F_C4F_T2F*>(std::calloc(static_cast<std::size_t>(count), sizeof(ccV2F_C4F_T2F)));
    CCAssert(vertexData_ != nullptr, "CCProgressTimer. Not enough memory");
    vertexDataCount_ = count;
}

ccVertex2F CCProgressTimer::vertexFromTexCoord(CGPoint texCoord) const
{
    CCTexture2D* texture = sprite_ ? sprite_->texture() : nullptr;
    if (!texture) return ccVertex2F{0, 0};
    const CGSize size = texture->contentSizeInPixels();
    // maxS and maxT bound the part of the texture the image fills, and t runs down while y runs
    // up. With both at 0.75 and a 90 x 60 pixel image, (0.375, 0) gives the position (45, 60), the
    // middle of the top edge.
    const CGPoint fraction = CGPointMake(texCoord.x / texture->maxS(), 1 - texCoord.y / texture->maxT());
    return ccVertex2F{fraction.x * size.width, fraction.y * size.height};
}

CGPoint CCProgressTimer::boundaryTexCoord(int8_t index) const
{
    if (index < 0 || index > 3) return CGPointZero;
    // Corners in the order the sweep meets them from the top, as fractions of the image with t = 0
    // at its top. Callers scale them by maxS and maxT.
    static const CGPoint counterClockwise[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    static const CGPoint clockwise[4] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
    if (type_ == kCCProgressTimerTypeRadialCCW) return counterClockwise[index];
    if (type_ == kCCProgressTimerTypeRadialCW) return clockwise[index];
    return CGPointZero;
}

void CCProgressTimer::updateColor()
{
    if (!sprite_ || !vertexData_) return;
    const ccColor3B c = sprite_->color();
    const float alpha = sprite_->opacity() / 255.0f;
    ccColor4F color{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, alpha};
    CCTexture2D* texture = sprite_->texture();
    // Such a texture holds colours already multiplied by alpha, so the tint must be too: at
    // opacity 51 alpha is 0.2 and a red of 255 becomes 0.2.
    if (texture && texture->hasPremultipliedAlpha()) {
        color.r *= alpha;
        color.g *= alpha;
        color.b *= alpha;
    }
    for (int i = 0; i < vertexDataCount_; ++i) vertexData_[i].colors = color;
}

void CCProgressTimer::updateProgress()
{
    switch (type_) {
    case kCCProgressTimerTypeRadialCCW:
    case kCCProgressTimerTypeRadialCW:
        updateRadial();
        break;
    case kCCProgressTimerTypeHorizontalBarLR:
    case kCCProgressTimerTypeHorizontalBarRL:
    case kCCProgressTimerTypeVerticalBarBT:
    case kCCProgressTimerTypeVerticalBarTB:
        updateBar();
        break;
    default:
        break;
    }
}

ccTex2F CCProgressTimer::mirrored(CGPoint texCoord) const
{
    CCTexture2D* texture = sprite_ ? sprite_->texture() : nullptr;
    // With maxS 0.75, 0.3 becomes 0.45 and stays inside the part the image fills.
    if (texture && sprite_->flipX()) texCoord.x = texture->maxS() - texCoord.x;
    if (texture && sprite_->flipY()) texCoord.y = texture->maxT() - texCoord.y;
    return ccTex2F{texCoord.x, texCoord.y};
}

void CCProgressTimer::setVertex(int index, CGPoint texCoord)
{
    // The position comes from the unmirrored coordinate, so a flipped sprite
    // shows its mirrored image inside the same shape.
    vertexData_[index].vertices = vertexFromTexCoord(texCoord);
    vertexData_[index].texCoords = mirrored(texCoord);
}

void CCProgressTimer::updateRadial()
{
    CCTexture2D* texture = sprite_ ? sprite_->texture() : nullptr;
    if (!texture) return;
    const CGPoint tMax = CGPointMake(texture->maxS(), texture->maxT());
    const float alpha = percentage_ / 100.0f;

    const CGPoint centre = ccPointComponentProduct(anchorPoint_, tMax);
    const CGPoint top = CGPointMake(centre.x, 0);
    // t points down, so a growing angle turns clockwise on the screen. At 25% the clockwise type
    // rotates by a quarter turn, to the right of the centre, the other by three quarters, to its
    // left.
    const float angle = kTwoPi * (type_ == kCCProgressTimerTypeRadialCW ? alpha : 1 - alpha);
    const CGPoint p = ccPointRotateAroundPivot(top, centre, angle);

    int index = 0;
    CGPoint hit = top;
    // At both ends the ray points at the spot where the halves of the top edge meet, and rounding
    // could pick either one, so the answer is fixed.
    if (alpha == 0) {
        index = 0;
        hit = top;
    } else if (alpha == 1) {
        index = 4;
        hit = top;
    } else {
        float best = FLT_MAX;
        for (int i = 0; i <= 4; ++i) {
            // Edge i joins corner i to the corner before it, so the number of the edge hit is also
            // the number of corners passed.
            CGPoint a = ccPointComponentProduct(boundaryTexCoord(static_cast<int8_t>(i % 4)), tMax);
            CGPoint b = ccPointComponentProduct(boundaryTexCoord(static_cast<int8_t>((i + 3) % 4)), tMax);
            // Edges 0 and 4 are the two halves of the top edge, which meet
            // straight above the centre.
            if (i == 0) b = ccPointBlend(a, b, 0.5f);
            if (i == 4) a = ccPointBlend(a, b, 0.5f);
            float s = 0, t = 0;
            if (!ccLineIntersection(a, b, centre, p, s, t)) continue;
            // Both halves lie on one line, so only s tells them apart. The other edges need no
            // test: from a centre inside the image, the nearest line ahead is the edge really hit.
            if ((i == 0 || i == 4) && !(s >= 0 && s <= 1)) continue;
            if (!(t >= 0)) continue;
            if (t < best) {
                best = t;
                index = i;
            }
        }
        hit = CGPointMake(centre.x + (p.x - centre.x) * best, centre.y + (p.y - centre.y) * best);
    }

    // Centre, top, the corners passed and the hit. At 25% clockwise the ray meets edge 1, which
    // makes 4 vertices; at 100% there are 7.
    const int count = index + 3;
    // While the ray stays on one edge only the last vertex moves; passing a corner changes the
    // count and forces a rebuild.
    if (vertexDataCount_ != count) discardVertexData();
    if (!vertexData_) {
        allocateVertexData(count);
        updateColor();
        setVertex(0, centre);
        setVertex(1, top);
        for (int i = 0; i < index; ++i)
            setVertex(i + 2, ccPointComponentProduct(boundaryTexCoord(static_cast<int8_t>(i)), tMax));
    }
    setVertex(count - 1, hit);
}

void CCProgressTimer::updateBar()
{
    CCTexture2D* texture = sprite_ ? sprite_->texture() : nullptr;
    if (!texture) return;
    const float maxS = texture->maxS();
    const float maxT = texture->maxT();
    const float alpha = percentage_ / 100.0f;

    // The two vertices on the edge the bar grows from are set once; the switch further down moves
    // the other two. In every bar type 0 and 1 lie on the left and 2 and 3 on the right, which
    // keeps the strip's zigzag.
    if (!vertexData_) {
        allocateVertexData(4);
        switch (type_) {
        case kCCProgressTimerTypeHorizontalBarLR:
            setVertex(0, CGPointMake(0, 0));
            setVertex(1, CGPointMake(0, maxT));
            break;
        case kCCProgressTimerTypeHorizontalBarRL:
            setVertex(2, CGPointMake(maxS, maxT));
            setVertex(3, CGPointMake(maxS, 0));
            break;
        case kCCProgressTimerTypeVerticalBarBT:
            setVertex(1, CGPointMake(0, maxT));
            setVertex(3, CGPointMake(maxS, maxT));
            break;
        case kCCProgressTimerTypeVerticalBarTB:
            setVertex(0, CGPointMake(0, 0));
            setVertex(2, CGPointMake(maxS, 0));
            break;
        default:
            break;
        }
        updateColor();
    }

    switch (type_) {
    case kCCProgressTimerTypeHorizontalBarLR:
        setVertex(3, CGPointMake(maxS * alpha, maxT));
        setVertex(2, CGPointMake(maxS * alpha, 0));
        break;
    case kCCProgressTimerTypeHorizontalBarRL: {
        const float x = maxS * (1 - alpha);
        setVertex(1, CGPointMake(x, 0));
        setVertex(0, CGPointMake(x, maxT));
        break;
    }
    case kCCProgressTimerTypeVerticalBarBT: {
        const float y = maxT * (1 - alpha);
        setVertex(0, CGPointMake(0, y));
        setVertex(2, CGPointMake(maxS, y));
        break;
    }
    case kCCProgressTimerTypeVerticalBarTB: {
        const float y = maxT * alpha;
        setVertex(1, CGPointMake(0, y));
        setVertex(3, CGPointMake(maxS, y));
        break;
    }
    default:
        break;
    }
}

void CCProgressTimer::draw()
{
    if (!vertexData_ || !sprite_) return;
    GLenum mode = 0;
    // The range test for the bars needs their type values to stay consecutive.
    if (type_ == kCCProgressTimerTypeRadialCCW || type_ == kCCProgressTimerTypeRadialCW)
        mode = GL_TRIANGLE_FAN;
    else if (type_ >= kCCProgressTimerTypeHorizontalBarLR && type_ <= kCCProgressTimerTypeVerticalBarTB)
        mode = GL_TRIANGLE_STRIP;
    else
        return;

    const ccBlendFunc blend = sprite_->blendFunc();
    const bool newBlend = blend.src != GL_ONE || blend.dst != GL_ONE_MINUS_SRC_ALPHA;
    // GL_ONE with GL_ONE_MINUS_SRC_ALPHA is taken as the blend in force between draws, so only
    // another one is set and put back.
    if (newBlend) glBlendFunc(blend.src, blend.dst);

    CCTexture2D* texture = sprite_->texture();
    glBindTexture(GL_TEXTURE_2D, texture ? texture->name() : 0);
    constexpr GLsizei stride = sizeof(ccV2F_C4F_T2F);
    // The three arrays must already be enabled, since nothing here turns them on.
    glVertexPointer(2, GL_FLOAT, stride, &vertexData_[0].vertices);
    glTexCoordPointer(2, GL_FLOAT, stride, &vertexData_[0].texCoords);
    glColorPointer(4, GL_FLOAT, stride, &vertexData_[0].colors);
    glDrawArrays(mode, 0, vertexDataCount_);

    if (newBlend) glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}
