#pragma once

#include "CGGeometry.h"

// Two-dimensional point arithmetic in single precision. Points are taken by
// value; every function returns a new point or a scalar.

float ccPointLength(CGPoint v);
// v scaled to length 1; a zero vector gives not-a-number coordinates.
CGPoint ccPointUnitVector(CGPoint v);
// atan2(v.y, v.x), radians in (-pi, pi].
float ccPointToAngle(CGPoint v);
// a at t = 0, b at t = 1.
CGPoint ccPointBlend(CGPoint a, CGPoint b, float t);
// Both coordinates of b within tolerance of a's (bounds inclusive; NaN gives false).
bool ccPointNearlyEqual(CGPoint a, CGPoint b, float tolerance);
CGPoint ccPointComponentProduct(CGPoint a, CGPoint b);
// Counter-clockwise about the pivot for a positive angle (radians).
CGPoint ccPointRotateAroundPivot(CGPoint v, CGPoint pivot, float angle);
// Where the line through p1, p2 meets the line through p3, p4:
// p1 + s (p2 - p1) = p3 + t (p4 - p3). False for a degenerate line or
// parallel lines (s and t are then left alone). Whether the segments cross
// is the caller's test (0 <= s, t <= 1).
bool ccLineIntersection(CGPoint p1, CGPoint p2, CGPoint p3, CGPoint p4, float& s, float& t);
