#pragma once

#include <cstddef>
#include <vector>

// How far apart two signs beside the road must stand for neither to hide the
// other. Signs stand at different depths of the back layer (the start sign
// 500 deep, the shipped tracks' 300, the player's own tracks' 100), and the
// race camera slides along the road in front of them: a nearer sign moves
// across the window faster than a farther one and passes over it. Seen from
// an eye E in front of a sign's plane, a point x of it shows at (x - eye) /
// (E - z) of the window's half width over its projection's eye distance; two
// signs whose edges are a gap G apart along the road meet in the window
// where that ratio is G over their depths' difference, whatever the zoom.
// The window ends at 240 / 277 of it (0.87; 0.77 on the tablet), so with
// G at least kSight times the depths' difference they never meet in view.
// kGap more keeps a little road between them at the closest zoom. The rule
// looks along the road only: signs apart in height are held to it as well.
// tools/make_tracks.py keeps the shipped tracks' signs to the same rule.
namespace signspacing {

// A little over the window's half width over the projection's eye
// distance, for the camera's slight look down onto the road.
constexpr float kSight = 0.9f;
// World units of road between two signs at the same depth (about 40
// points at the race's closest zoom).
constexpr float kGap = 200.0f;
// A sign is kept clear of this many signs placed before it: a track places
// its signs along the road, so those are the ones beside it, and a script
// of thousands of signs costs a few comparisons a sign.
constexpr std::size_t kNeighbours = 8;

// A sign along the road: its middle, width and depth (world units).
struct Span {
    float x = 0, width = 0, z = 0;
};

// Whether the two can both be in view without either covering the other.
bool standClear(const Span& a, const Span& b);

// The middle at or after `sign.x` at which `sign` stands clear of the last
// kNeighbours spans of `placed`: moved on along the road past each one it
// would cover.
float clearX(const std::vector<Span>& placed, Span sign);

}  // namespace signspacing
