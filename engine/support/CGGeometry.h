/*
 * Provides plain float value types for points, sizes, rectangles and affine transforms, with
 * inline functions that build, compare and combine them. The functions take their inputs by value
 * or const reference and return new values, so nothing here holds state. Rectangle tests go
 * through the min/max accessors, which lets them accept negative sizes. Transform composition
 * rests on CGAffineTransformConcat, and the translate, scale and rotate helpers place their new
 * step before the existing transform.
 */
#pragma once

#include <cmath>

// Two-dimensional float geometry in points. Affine transforms {a, b, c, d, tx, ty}
// map (x, y) to (a*x + c*y + tx, b*x + d*y + ty).

struct CGPoint {
    float x = 0, y = 0;
};

struct CGSize {
    float width = 0, height = 0;
};

struct CGRect {
    CGPoint origin;
    CGSize size;
};

// A default-constructed transform is the identity, not all zeros.
struct CGAffineTransform {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

inline constexpr CGPoint CGPointZero{0, 0};
inline constexpr CGSize CGSizeZero{0, 0};
inline constexpr CGRect CGRectZero{{0, 0}, {0, 0}};
inline constexpr CGAffineTransform CGAffineTransformIdentity{1, 0, 0, 1, 0, 0};

inline CGPoint CGPointMake(float x, float y) { return CGPoint{x, y}; }
inline CGSize CGSizeMake(float w, float h) { return CGSize{w, h}; }
inline CGRect CGRectMake(float x, float y, float w, float h) { return CGRect{{x, y}, {w, h}}; }

// Exact float comparison with no tolerance: values that differ by rounding are unequal, and a NaN
// coordinate makes a point unequal even to itself.
inline bool CGPointEqualToPoint(const CGPoint& p, const CGPoint& q) { return p.x == q.x && p.y == q.y; }
inline bool CGSizeEqualToSize(const CGSize& s, const CGSize& t) { return s.width == t.width && s.height == t.height; }
// Compares the stored fields, not the area covered: {10, 0, -10, 5} and {0, 0, 10, 5} span the
// same region but are unequal.
inline bool CGRectEqualToRect(const CGRect& r, const CGRect& s)
{
    return CGPointEqualToPoint(r.origin, s.origin) && CGSizeEqualToSize(r.size, s.size);
}
inline bool operator==(const CGPoint& p, const CGPoint& q) { return CGPointEqualToPoint(p, q); }
inline bool operator!=(const CGPoint& p, const CGPoint& q) { return !(p == q); }
inline bool operator==(const CGSize& s, const CGSize& t) { return CGSizeEqualToSize(s, t); }
inline bool operator!=(const CGSize& s, const CGSize& t) { return !(s == t); }
inline bool operator==(const CGRect& r, const CGRect& s) { return CGRectEqualToRect(r, s); }
inline bool operator!=(const CGRect& r, const CGRect& s) { return !(r == s); }

// Rectangles may have negative sizes; the min/max accessors standardise.
inline float CGRectGetMinX(const CGRect& r) { return std::fmin(r.origin.x, r.origin.x + r.size.width); }
inline float CGRectGetMaxX(const CGRect& r) { return std::fmax(r.origin.x, r.origin.x + r.size.width); }
// Needs no standardising, as half of a signed width leads to the middle either way: origin 10 with
// width -4 gives 8, midway between 6 and 10.
inline float CGRectGetMidX(const CGRect& r) { return r.origin.x + r.size.width / 2; }
inline float CGRectGetMinY(const CGRect& r) { return std::fmin(r.origin.y, r.origin.y + r.size.height); }
inline float CGRectGetMaxY(const CGRect& r) { return std::fmax(r.origin.y, r.origin.y + r.size.height); }
inline float CGRectGetMidY(const CGRect& r) { return r.origin.y + r.size.height / 2; }
inline float CGRectGetWidth(const CGRect& r) { return std::fabs(r.size.width); }
inline float CGRectGetHeight(const CGRect& r) { return std::fabs(r.size.height); }
// Only an exact zero counts as empty; a negative size does not.
inline bool CGRectIsEmpty(const CGRect& r) { return r.size.width == 0 || r.size.height == 0; }

// Half-open on the maximum edges.
inline bool CGRectContainsPoint(const CGRect& r, const CGPoint& p)
{
    // A rectangle from 0 to 10 contains 0 but not 10, so a point on the edge shared by two
    // adjoining rectangles belongs to just one of them.
    return p.x >= CGRectGetMinX(r) && p.x < CGRectGetMaxX(r) && p.y >= CGRectGetMinY(r) && p.y < CGRectGetMaxY(r);
}

inline bool CGRectIntersectsRect(const CGRect& r, const CGRect& s)
{
    if (CGRectIsEmpty(r) || CGRectIsEmpty(s)) return false;
    // Strict comparisons, so rectangles that merely touch along an edge do not intersect.
    return CGRectGetMinX(r) < CGRectGetMaxX(s) && CGRectGetMinX(s) < CGRectGetMaxX(r) &&
           CGRectGetMinY(r) < CGRectGetMaxY(s) && CGRectGetMinY(s) < CGRectGetMaxY(r);
}

inline CGRect CGRectUnion(const CGRect& r, const CGRect& s)
{
    // An empty rectangle adds nothing, not even its origin; the other one is returned as stored,
    // with any negative size kept. If both are empty, s is returned.
    if (CGRectIsEmpty(r)) return s;
    if (CGRectIsEmpty(s)) return r;
    const float x0 = std::fmin(CGRectGetMinX(r), CGRectGetMinX(s));
    const float y0 = std::fmin(CGRectGetMinY(r), CGRectGetMinY(s));
    const float x1 = std::fmax(CGRectGetMaxX(r), CGRectGetMaxX(s));
    const float y1 = std::fmax(CGRectGetMaxY(r), CGRectGetMaxY(s));
    // The result has non-negative sizes: {0, 0, 10, 10} with {5, 5, 10, 10} gives {0, 0, 15, 15}.
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

inline CGAffineTransform CGAffineTransformMake(float a, float b, float c, float d, float tx, float ty)
{
    return CGAffineTransform{a, b, c, d, tx, ty};
}
inline CGAffineTransform CGAffineTransformMakeTranslation(float tx, float ty) { return {1, 0, 0, 1, tx, ty}; }
inline CGAffineTransform CGAffineTransformMakeScale(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
inline CGAffineTransform CGAffineTransformMakeRotation(float radians)
{
    const float c = std::cos(radians), s = std::sin(radians);
    // Takes (1, 0) to (cos, sin), so a positive angle turns the x axis towards the y axis.
    return {c, s, -s, c, 0, 0};
}

// t1 then t2.
inline CGAffineTransform CGAffineTransformConcat(const CGAffineTransform& t1, const CGAffineTransform& t2)
{
    // The order matters, since t2 also acts on the translation of t1. Moving by 3 and then scaling
    // by 2 gives tx 6, while scaling first and then moving gives tx 3.
    return {t1.a * t2.a + t1.b * t2.c,
            t1.a * t2.b + t1.b * t2.d,
            t1.c * t2.a + t1.d * t2.c,
            t1.c * t2.b + t1.d * t2.d,
            t1.tx * t2.a + t1.ty * t2.c + t2.tx,
            t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}
inline CGAffineTransform CGAffineTransformTranslate(const CGAffineTransform& t, float tx, float ty)
{
    // The translation reaches points before t does, so it is measured in the units of t's input:
    // with t scaling by 2, a move of 3 takes x = 1 to 8.
    return CGAffineTransformConcat(CGAffineTransformMakeTranslation(tx, ty), t);
}
inline CGAffineTransform CGAffineTransformScale(const CGAffineTransform& t, float sx, float sy)
{
    return CGAffineTransformConcat(CGAffineTransformMakeScale(sx, sy), t);
}
inline CGAffineTransform CGAffineTransformRotate(const CGAffineTransform& t, float radians)
{
    return CGAffineTransformConcat(CGAffineTransformMakeRotation(radians), t);
}
// A singular transform is returned unchanged.
inline CGAffineTransform CGAffineTransformInvert(const CGAffineTransform& t)
{
    const float det = t.a * t.d - t.b * t.c;
    // Callers that need to know whether an inverse exists must test the determinant themselves, as
    // the return value does not tell.
    if (det == 0) return t;
    const float inv = 1.0f / det;
    // The translation is inverted through the inverse matrix, not just negated: a uniform scale of
    // 2 with tx 6 inverts to a scale of 0.5 with tx -3, taking 8 back to 1.
    return {t.d * inv, -t.b * inv, -t.c * inv, t.a * inv,
            (t.c * t.ty - t.d * t.tx) * inv, (t.b * t.tx - t.a * t.ty) * inv};
}
inline bool CGAffineTransformEqualToTransform(const CGAffineTransform& t, const CGAffineTransform& u)
{
    return t.a == u.a && t.b == u.b && t.c == u.c && t.d == u.d && t.tx == u.tx && t.ty == u.ty;
}
inline bool CGAffineTransformIsIdentity(const CGAffineTransform& t)
{
    return CGAffineTransformEqualToTransform(t, CGAffineTransformIdentity);
}

inline CGPoint CGPointApplyAffineTransform(const CGPoint& p, const CGAffineTransform& t)
{
    return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}
inline CGSize CGSizeApplyAffineTransform(const CGSize& s, const CGAffineTransform& t)
{
    // Translation is left out because a size has no position. Components can turn negative: a
    // quarter turn maps (w, h) to (-h, w).
    return {t.a * s.width + t.c * s.height, t.b * s.width + t.d * s.height};
}
// The bounding box of the transformed corners.
inline CGRect CGRectApplyAffineTransform(const CGRect& r, const CGAffineTransform& t)
{
    const float x0 = CGRectGetMinX(r), y0 = CGRectGetMinY(r), x1 = CGRectGetMaxX(r), y1 = CGRectGetMaxY(r);
    // All four corners are needed, since rotation or skew can make any of them the extreme. A
    // quarter turn of {0, 0, 4, 2} gives {-2, 0, 2, 4}.
    const CGPoint p[4] = {CGPointApplyAffineTransform({x0, y0}, t), CGPointApplyAffineTransform({x1, y0}, t),
                          CGPointApplyAffineTransform({x0, y1}, t), CGPointApplyAffineTransform({x1, y1}, t)};
    float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    for (const CGPoint& q : p) {
        minX = std::fmin(minX, q.x);
        maxX = std::fmax(maxX, q.x);
        minY = std::fmin(minY, q.y);
        maxY = std::fmax(maxY, q.y);
    }
    return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}
