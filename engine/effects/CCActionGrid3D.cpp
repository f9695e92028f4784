/*
 * Displaces the vertices of a continuous mesh to make waves, flips, lenses, ripples, twirls and
 * page turns. Every update starts from originalVertex and writes the result with setVertex, so
 * displacement does not pile up from frame to frame. Initialisers set grid size and duration
 * first, then the effect's own values, and copyWithZone passes those values through the same
 * initialiser. Positions are given in points but kept in pixels as well, since the mesh is
 * compared in pixels.
 */
#include "CCActionGrid3D.h"
#include "ccUtils.h"

#include "CGPointExtension.h"
#include "ContentScaleFactor.h"
#include "EngineException.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

using cc::kPi;
constexpr float kHalfPi = 1.5707964f;

// Calls fn(i, j) for every vertex of the action's grid size, i outer.
template <typename Fn>
void eachVertex(ccGridSize size, Fn fn)
{
    // A grid of n cells has n + 1 vertices along that side, so a 2 x 3 grid makes 3 * 4 = 12
    // calls.
    for (int i = 0; i < size.x + 1; ++i)
        for (int j = 0; j < size.y + 1; ++j) fn(i, j);
}

} // namespace

// ---------------------------------------------------------------- waves 3-D

bool CCWaves3D::initWithWaves(int waves, float amplitude, ccGridSize gridSize, float duration)
{
    if (!initWithSize(gridSize, duration)) return false;
    waves_ = waves;
    // Also puts the amplitude rate back to 1, so a rate left by an earlier wrapper does not carry
    // over.
    initAmplitude(amplitude);
    return true;
}

void CCWaves3D::update(float t)
{
    // The sine runs through `waves_` full cycles as t goes from 0 to 1: with 2 waves, t 0.5 gives
    // a phase of 2 pi, one whole cycle.
    const float phase = kPi * t * static_cast<float>(waves_) * 2;
    eachVertex(gridSize_, [&](int i, int j) {
        ccVertex3F v = originalVertex(ccg(i, j));
        // Height depends on x + y, so crests lie along diagonals, about 628 units of x + y apart
        // (2 pi / 0.01). Only z moves.
        v.z += sinf(phase + (v.x + v.y) * 0.01f) * amplitude_ * amplitudeRate_;
        setVertex(ccg(i, j), v);
    });
}

CCWaves3D* CCWaves3D::copyWithZone() const
{
    auto* copy = new CCWaves3D;
    // Passes the plain amplitude, not its product with the current rate; the copy starts with rate
    // 1.
    copy->initWithWaves(waves_, amplitude_, gridSize_, duration_);
    return copy;
}

// ---------------------------------------------------------------- flips

bool CCFlipX3D::initWithDuration(float duration) { return CCGrid3DAction::initWithSize(ccg(1, 1), duration); }

bool CCFlipX3D::initWithSize(ccGridSize gridSize, float duration)
{
    // flip() places exactly four corners, so no finer mesh is accepted.
    if (gridSize.x != 1 || gridSize.y != 1) throw EngineException("FlipX3D", "Grid size must be (1,1)");
    return CCGrid3DAction::initWithSize(gridSize, duration);
}

void CCFlipX3D::update(float t) { flip(t, &ccVertex3F::x, false); }

// Serves both flips: `across` picks the coordinate that turns over, and `transposed` swaps the
// grid indices so that the same corner logic works along the other axis.
void CCFlipX3D::flip(float t, float ccVertex3F::*across, bool transposed)
{
    auto at = [transposed](int i, int j) { return transposed ? ccg(j, i) : ccg(i, j); };
    const float angle = kPi * t;
    const float mz = sinf(angle);
    // Over the action this falls from 1 to 0, while mz rises from 0 to 1 at the middle and returns
    // to 0.
    const float mx = cosf(angle / 2);

    const float c0 = originalVertex(ccg(1, 1)).*across;
    const float c1 = originalVertex(ccg(0, 0)).*across;
    ccGridSize a, b, c, d;
    float edge;
    // Finds which side has the larger original coordinate, as a mesh may run either way.
    // Afterwards a and b are the corners on the low side, c and d those on the high side. Corners
    // (0,0) and (1,1) are unchanged by transposing, so the test suits both axes.
    if (c0 > c1) {
        a = at(0, 0), b = at(0, 1), c = at(1, 0), d = at(1, 1);
        edge = c0;
    } else {
        a = at(1, 0), b = at(1, 1), c = at(0, 0), d = at(0, 1);
        edge = c1;
    }
    // With edge 480 at t 0.5, mx is about 0.707 and delta about 140.6, while dz below is 120. The
    // low side moves to 140.6 and rises by 120; the high side moves to 339.4 and sinks by 120. At
    // t 1 the sides have changed places.
    const float delta = edge - edge * mx;
    const float dz = fabsf(floorf(edge * mz * 0.25f));

    for (ccGridSize p : {a, b}) {
        ccVertex3F v = originalVertex(p);
        // Assigned, not added: the low side is taken to start at 0.
        v.*across = delta;
        v.z += dz;
        setVertex(p, v);
    }
    for (ccGridSize p : {c, d}) {
        ccVertex3F v = originalVertex(p);
        v.*across -= delta;
        v.z -= dz;
        setVertex(p, v);
    }
}

CCFlipX3D* CCFlipX3D::copyWithZone() const
{
    auto* copy = new CCFlipX3D;
    copy->initWithSize(gridSize_, duration_);
    return copy;
}

void CCFlipY3D::update(float t) { flip(t, &ccVertex3F::y, true); }

CCFlipY3D* CCFlipY3D::copyWithZone() const
{
    auto* copy = new CCFlipY3D;
    copy->initWithSize(gridSize_, duration_);
    return copy;
}

// ---------------------------------------------------------------- lens

bool CCLens3D::initWithPosition(CGPoint position, float radius, ccGridSize gridSize, float duration)
{
    if (!initWithSize(gridSize, duration)) return false;
    // setPosition returns early for an unchanged position, so the old one is replaced first to
    // have the pixel position computed.
    position_ = CGPointMake(-1, -1);
    setPosition(position);
    radius_ = radius;
    lensEffect_ = 0.7f;
    // Forces the first update to write the mesh even if nothing moves afterwards.
    dirty_ = true;
    return true;
}

void CCLens3D::setPosition(CGPoint position)
{
    if (position.x == position_.x && position.y == position_.y) return;
    position_ = position;
    const float scale = ccContentScaleFactor();
    // Must stay in step with position_: a point (100, 50) at scale 2 becomes (200, 100) in pixels.
    positionInPixels_ = CGPointMake(position.x * scale, position.y * scale);
    dirty_ = true;
}

void CCLens3D::update(float)
{
    // The lens does not depend on time, so the mesh is rewritten only after initialisation or a
    // move.
    if (!dirty_) return;
    eachVertex(gridSize_, [&](int i, int j) {
        ccVertex3F v = originalVertex(ccg(i, j));
        const CGPoint d = CGPointMake(positionInPixels_.x - v.x, positionInPixels_.y - v.y);
        const float r = ccPointLength(d);
        if (r < radius_) {
            float p = (radius_ - r) / radius_;
            // Keeps zero away from the logarithm below.
            if (p == 0) p = 0.001f;
            // Raises p to the power lensEffect_. With radius 100 and a vertex 50 away, p is 0.5
            // and newR about 61.6, which lifts z by about 43.1.
            const float newR = expf(logf(p) * lensEffect_) * radius_;
            // A vertex exactly on the centre has no direction to normalise and keeps its original
            // height.
            if (ccPointLength(d) > 0) {
                const CGPoint unit = ccPointUnitVector(d);
                const CGPoint scaled = CGPointMake(unit.x * newR, unit.y * newR);
                v.z += ccPointLength(scaled) * lensEffect_;
            }
        }
        // Vertices outside the radius are written as well, so those the lens has moved away from
        // return to their original place.
        setVertex(ccg(i, j), v);
    });
    dirty_ = false;
}

CCLens3D* CCLens3D::copyWithZone() const
{
    auto* copy = new CCLens3D;
    copy->initWithPosition(position_, radius_, gridSize_, duration_);
    return copy;
}

// ---------------------------------------------------------------- ripple

bool CCRipple3D::initWithPosition(CGPoint position, float radius, int waves, float amplitude, ccGridSize gridSize,
                                  float duration)
{
    if (!initWithSize(gridSize, duration)) return false;
    setPosition(position);
    radius_ = radius;
    waves_ = waves;
    initAmplitude(amplitude);
    return true;
}

void CCRipple3D::setPosition(CGPoint position)
{
    position_ = position;
    const float scale = ccContentScaleFactor();
    positionInPixels_ = CGPointMake(position.x * scale, position.y * scale);
}

void CCRipple3D::update(float t)
{
    const float phase = kPi * t * static_cast<float>(waves_) * 2;
    eachVertex(gridSize_, [&](int i, int j) {
        ccVertex3F v = originalVertex(ccg(i, j));
        const float r = ccPointLength(CGPointMake(positionInPixels_.x - v.x, positionInPixels_.y - v.y));
        if (r < radius_) {
            const float fromRim = radius_ - r;
            const float q = fromRim / radius_;
            // The squared falloff brings the wave to zero at the rim, so there is no step there:
            // halfway out the factor is 0.25.
            const float rate = q * q;
            // Using the distance from the rim makes the rings travel outward as the phase grows,
            // when `waves_` is positive. Rings are about 63 pixels apart (2 pi / 0.1).
            v.z += sinf(phase + fromRim * 0.1f) * amplitude_ * amplitudeRate_ * rate;
        }
        setVertex(ccg(i, j), v);
    });
}

CCRipple3D* CCRipple3D::copyWithZone() const
{
    auto* copy = new CCRipple3D;
    copy->initWithPosition(position_, radius_, waves_, amplitude_, gridSize_, duration_);
    return copy;
}

// ---------------------------------------------------------------- shaky

bool CCShaky3D::initWithRange(int range, bool shake, ccGridSize gridSize, float duration)
{
    // The offsets are taken modulo 2 range.
    if (range < 1) return false;
    if (!initWithSize(gridSize, duration)) return false;
    randrange = range;
    shakeZ = shake;
    return true;
}

void CCShaky3D::update(float)
{
    // Range 5 gives whole numbers from -5 to 4; the upper end is one short of the range. A new
    // value is drawn for each coordinate on every update, so the shaking ignores t.
    auto offset = [this] { return static_cast<float>(rand() % (randrange * 2) - randrange); };
    eachVertex(gridSize_, [&](int i, int j) {
        ccVertex3F v = originalVertex(ccg(i, j));
        v.x += offset();
        v.y += offset();
        if (shakeZ) v.z += offset();
        setVertex(ccg(i, j), v);
    });
}

CCShaky3D* CCShaky3D::copyWithZone() const
{
    auto* copy = new CCShaky3D;
    copy->initWithRange(randrange, shakeZ, gridSize_, duration_);
    return copy;
}

// ---------------------------------------------------------------- liquid

bool CCLiquid::initWithWaves(int waves, float amplitude, ccGridSize gridSize, float duration)
{
    if (!initWithSize(gridSize, duration)) return false;
    waves_ = waves;
    initAmplitude(amplitude);
    return true;
}

void CCLiquid::update(float t)
{
    const float phase = kPi * t * static_cast<float>(waves_) * 2;
    // Both loops skip the border, so the outer edge of the picture stays put. A 3 x 3 grid moves
    // its 4 inner vertices, and a grid one cell wide moves none.
    for (int i = 1; i < gridSize_.x; ++i) {
        for (int j = 1; j < gridSize_.y; ++j) {
            ccVertex3F v = originalVertex(ccg(i, j));
            // Both sines are taken from the original x and y before either is changed.
            const float sx = sinf(phase + v.x * 0.01f);
            const float sy = sinf(phase + v.y * 0.01f);
            v.x += sx * amplitude_ * amplitudeRate_;
            v.y += sy * amplitude_ * amplitudeRate_;
            setVertex(ccg(i, j), v);
        }
    }
}

CCLiquid* CCLiquid::copyWithZone() const
{
    auto* copy = new CCLiquid;
    copy->initWithWaves(waves_, amplitude_, gridSize_, duration_);
    return copy;
}

// ---------------------------------------------------------------- waves

bool CCWaves::initWithWaves(int waves, float amplitude, bool horizontal, bool vertical, ccGridSize gridSize,
                            float duration)
{
    if (!initWithSize(gridSize, duration)) return false;
    waves_ = waves;
    initAmplitude(amplitude);
    horizontal_ = horizontal;
    vertical_ = vertical;
    return true;
}

void CCWaves::update(float t)
{
    const float phase = kPi * t * static_cast<float>(waves_) * 2;
    eachVertex(gridSize_, [&](int i, int j) {
        ccVertex3F v = originalVertex(ccg(i, j));
        // The order matters when both directions are on: the second line then takes its sine from
        // the x already shifted here.
        if (vertical_) v.x += sinf(phase + v.y * 0.01f) * amplitude_ * amplitudeRate_;
        if (horizontal_) v.y += sinf(phase + v.x * 0.01f) * amplitude_ * amplitudeRate_;
        setVertex(ccg(i, j), v);
    });
}

CCWaves* CCWaves::copyWithZone() const
{
    auto* copy = new CCWaves;
    copy->initWithWaves(waves_, amplitude_, horizontal_, vertical_, gridSize_, duration_);
    return copy;
}

// ---------------------------------------------------------------- twirl

bool CCTwirl::initWithPosition(CGPoint position, int twirls, float amplitude, ccGridSize gridSize, float duration)
{
    if (!initWithSize(gridSize, duration)) return false;
    setPosition(position);
    twirls_ = twirls;
    initAmplitude(amplitude);
    return true;
}

void CCTwirl::setPosition(CGPoint position)
{
    position_ = position;
    const float scale = ccContentScaleFactor();
    positionInPixels_ = CGPointMake(position.x * scale, position.y * scale);
}

void CCTwirl::update(float t)
{
    const CGPoint c = positionInPixels_;
    // The cosine of a quarter turn plus an angle is minus its sine, so the twist is practically
    // zero at the start and end and swings both ways in between. With one twirl it is -1 at t 0.25
    // and 1 at t 0.75.
    const float turn = cosf(kHalfPi + kPi * t * static_cast<float>(twirls_) * 2);
    const float amp = amplitude_ * 0.1f * amplitudeRate_;
    eachVertex(gridSize_, [&](int i, int j) {
        ccVertex3F v = originalVertex(ccg(i, j));
        // Measured in cells from the middle of the grid, not in pixels from the twirl's centre, so
        // the turning angle grows toward the corners. In a 12 x 8 grid, corner (0,0) is at (-6,
        // -4), with r about 7.2.
        const CGPoint fromMiddle = CGPointMake(static_cast<float>(i) - static_cast<float>(gridSize_.x) * 0.5f,
                                               static_cast<float>(j) - static_cast<float>(gridSize_.y) * 0.5f);
        const float r = ccPointLength(fromMiddle);
        const float a = (r * turn) * amp;
        // Both offsets are taken before v.x is overwritten, as each new coordinate needs both.
        const float dx = v.x - c.x;
        const float dy = v.y - c.y;
        // Rotates the vertex about the centre by angle a, keeping its distance from it.
        v.x = c.x + dx * cosf(a) + dy * sinf(a);
        v.y = c.y + dy * cosf(a) - dx * sinf(a);
        setVertex(ccg(i, j), v);
    });
}

CCTwirl* CCTwirl::copyWithZone() const
{
    auto* copy = new CCTwirl;
    copy->initWithPosition(position_, twirls_, amplitude_, gridSize_, duration_);
    return copy;
}

// ---------------------------------------------------------------- page turn

void CCPageTurn3D::update(float t)
{
    const float tt = std::max(0.0f, t - 0.25f);
    // The tip waits at -100 for the first quarter, then drops ever faster: at t 1, tt is 0.75 and
    // ay is -381.25.
    const float ay = -100 - tt * tt * 500;
    // The square root makes the curl quick at first: theta has halved to a quarter of pi by t
    // 0.25.
    const float theta = kHalfPi + (-kHalfPi * sqrtf(t));
    const float sinTheta = sinf(theta);
    const float cosTheta = cosf(theta);

    eachVertex(gridSize_, [&](int i, int j) {
        ccVertex3F v = originalVertex(ccg(i, j));
        // Distance from the tip, at least 100 for a vertex with y of 0 or more, so the division
        // below has no zero divisor.
        const float R = sqrtf(v.x * v.x + (v.y - ay) * (v.y - ay));
        const float r = R * sinTheta;
        const float alpha = asinf(v.x / R);
        // The same arc length spans a wider angle on the narrower cone: at theta of pi / 6 the
        // angle doubles.
        const float beta = alpha / sinTheta;
        const float cosBeta = cosf(beta);

        // Past half a turn the page would wrap round the cone again, so x is held at 0.
        v.x = static_cast<double>(beta) > M_PI ? 0.0f : r * sinf(beta);
        v.y = R + ay - r * (1 - cosBeta) * sinTheta;
        // Dividing by 7 keeps the curl shallow in depth.
        v.z = r * (1 - cosBeta) * cosTheta / 7;
        // Flat parts are raised to 0.5 too, so no page vertex with a computed height lies at or
        // below z 0.
        if (v.z < 0.5f) v.z = 0.5f;
        setVertex(ccg(i, j), v);
    });
}

CCPageTurn3D* CCPageTurn3D::copyWithZone() const
{
    auto* copy = new CCPageTurn3D;
    copy->initWithSize(gridSize_, duration_);
    return copy;
}
