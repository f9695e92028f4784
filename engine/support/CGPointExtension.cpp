/*
 * Float vector helpers on CGPoint, from length and angle to rotation about a pivot and line
 * intersection, with angles in radians.
 */
#include "CGPointExtension.h"

#include <cfloat>
#include <cmath>

float ccPointLength(CGPoint v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

CGPoint ccPointUnitVector(CGPoint v)
{
    // Needs a vector of non-zero length; (3, 4) has length 5 and becomes (0.6, 0.8).
    const float k = 1.0f / ccPointLength(v);
    return CGPointMake(v.x * k, v.y * k);
}

float ccPointToAngle(CGPoint v)
{
    return std::atan2(v.y, v.x);
}

CGPoint ccPointBlend(CGPoint a, CGPoint b, float t)
{
    // Values of t outside 0 to 1 extrapolate beyond a or b.
    return CGPointMake(a.x * (1.0f - t) + b.x * t, a.y * (1.0f - t) + b.y * t);
}

bool ccPointNearlyEqual(CGPoint a, CGPoint b, float tolerance)
{
    // Each axis is checked separately and inclusively, so this is a square around a, not a circle.
    return a.x - tolerance <= b.x && b.x <= a.x + tolerance && a.y - tolerance <= b.y && b.y <= a.y + tolerance;
}

CGPoint ccPointComponentProduct(CGPoint a, CGPoint b)
{
    return CGPointMake(a.x * b.x, a.y * b.y);
}

CGPoint ccPointRotateAroundPivot(CGPoint v, CGPoint pivot, float angle)
{
    const float dx = v.x - pivot.x;
    const float dy = v.y - pivot.y;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return CGPointMake(pivot.x + dx * c - dy * s, pivot.y + dx * s + dy * c);
}

// Solves p1 + s(p2 - p1) = p3 + t(p4 - p3) for infinite lines, so s and t may fall outside 0 to 1.
// Both stay unwritten when false is returned.
bool ccLineIntersection(CGPoint p1, CGPoint p2, CGPoint p3, CGPoint p4, float& s, float& t)
{
    const float epsilon = FLT_EPSILON;
    const CGPoint u = CGPointMake(p4.x - p3.x, p4.y - p3.y);
    if (ccPointNearlyEqual(u, CGPointZero, epsilon)) return false;
    const CGPoint v = CGPointMake(p2.x - p1.x, p2.y - p1.y);
    if (ccPointNearlyEqual(v, CGPointZero, epsilon)) return false;
    const CGPoint w = CGPointMake(p1.x - p3.x, p1.y - p3.y);

    const float uu = u.x * u.x + u.y * u.y;
    const float uv = u.x * v.x + u.y * v.y;
    const float vv = v.x * v.x + v.y * v.y;
    const float wu = w.x * u.x + w.y * u.y;
    const float wv = w.x * v.x + w.y * v.y;

    // Zero for parallel lines, which have no single crossing.
    const float denominator = vv * uu - uv * uv;
    if (std::fabs(static_cast<double>(denominator)) < epsilon) return false;

    s = (wu * uv - wv * uu) / denominator;
    t = (wu + uv * s) / uu;
    return true;
}
